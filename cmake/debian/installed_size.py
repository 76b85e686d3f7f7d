#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Sets a .deb's Installed-Size from its members alone, in place.

CPack sums the sizes that the build's file system reports for every file and
directory it packs, so a directory counts 4 KiB on ext4 and a few dozen bytes
on tmpfs: the same source gave 1083 on one machine and 977 on another. This
counts the way dpkg-gencontrol does, from what the package holds: a regular
file its size in KiB rounded up, a symbolic link the length of its target
likewise, a hard link nothing more, anything else (a directory) 1 KiB.

Only the control member changes; every other byte of the package stays as
CPack wrote it.

Usage: installed_size.py PACKAGE.deb
Prints the size it set.
"""
import gzip
import io
import math
import re
import sys
import tarfile

AR_MAGIC = b"!<arch>\n"
HEADER_SIZE = 60  # name 16, mtime 12, uid 6, gid 6, mode 8, size 10, "`\n"
SIZE_FIELD = slice(48, 58)


def read_ar(data):
    """The members of an ar archive as [header, body] pairs."""
    if not data.startswith(AR_MAGIC):
        sys.exit("installed_size.py: not an ar archive")
    members = []
    at = len(AR_MAGIC)
    while at < len(data):
        header = data[at:at + HEADER_SIZE]
        size = int(header[SIZE_FIELD].decode("ascii"))
        body = data[at + HEADER_SIZE:at + HEADER_SIZE + size]
        members.append([header, body])
        at += HEADER_SIZE + size + (size & 1)  # bodies are padded to even
    return members


def write_ar(members):
    out = bytearray(AR_MAGIC)
    for header, body in members:
        size = str(len(body)).encode("ascii").ljust(SIZE_FIELD.stop - SIZE_FIELD.start)
        out += header[:SIZE_FIELD.start] + size + header[SIZE_FIELD.stop:]
        out += body
        if len(body) & 1:
            out += b"\n"
    return bytes(out)


def member_name(header):
    return header[:16].decode("ascii").rstrip(" ").rstrip("/")


def installed_kib(data_tar):
    total = 0
    with tarfile.open(fileobj=io.BytesIO(data_tar), mode="r:*") as tar:
        for entry in tar:
            if entry.isreg():
                total += math.ceil(entry.size / 1024)
            elif entry.issym():
                total += math.ceil(len(entry.linkname.encode()) / 1024)
            elif entry.islnk():
                pass  # its file is counted once, where it first appears
            else:
                total += 1
    return total


def with_installed_size(control_tar_gz, kib):
    """control.tar.gz again, its control file's Installed-Size set to kib."""
    old = gzip.decompress(control_tar_gz)
    gzip_mtime = int.from_bytes(control_tar_gz[4:8], "little")
    new = io.BytesIO()
    with tarfile.open(fileobj=io.BytesIO(old), mode="r:") as source, \
            tarfile.open(fileobj=new, mode="w:", format=tarfile.GNU_FORMAT) as target:
        found = False
        for entry in source:
            body = source.extractfile(entry).read() if entry.isreg() else None
            if entry.isreg() and entry.name.lstrip("./") == "control":
                text, count = re.subn(rb"(?m)^Installed-Size: *\d+$",
                                      b"Installed-Size: %d" % kib, body)
                if count != 1:
                    sys.exit("installed_size.py: the control file has no Installed-Size line")
                body = text
                entry.size = len(body)
                found = True
            target.addfile(entry, io.BytesIO(body) if body is not None else None)
        if not found:
            sys.exit("installed_size.py: no control file in control.tar.gz")
    return gzip.compress(new.getvalue(), compresslevel=9, mtime=gzip_mtime)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: installed_size.py PACKAGE.deb")
    path = sys.argv[1]
    with open(path, "rb") as f:
        members = read_ar(f.read())
    names = [member_name(header) for header, _ in members]
    data = next((body for (header, body), name in zip(members, names) if name.startswith("data.tar")), None)
    control = next((i for i, name in enumerate(names) if name == "control.tar.gz"), None)
    if data is None or control is None:
        sys.exit(f"installed_size.py: {path} has members {names}, not a data.tar and a control.tar.gz")
    kib = installed_kib(data)
    members[control][1] = with_installed_size(members[control][1], kib)
    with open(path, "wb") as f:
        f.write(write_ar(members))
    print(kib)


if __name__ == "__main__":
    main()
