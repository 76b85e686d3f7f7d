#!/usr/bin/env python3
# Writes a zip archive that depends on the files' contents alone: members in
# sorted order, every time stamp SOURCE_DATE_EPOCH's (the last commit's), no
# owner, fixed modes, so two builds of the same source give the same bytes.
# Usage: write_zip.py ARCHIVE FILE...  (members named by their base names)
import os
import sys
import time
import zipfile


def main(argv):
    if len(argv) < 3:
        print("usage: write_zip.py ARCHIVE FILE...", file=sys.stderr)
        return 2
    archive, files = argv[1], sorted(argv[2:], key=os.path.basename)
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    # A zip stores local DOS time from 1980 on, at two-second steps.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    temporary = archive + ".part"
    with zipfile.ZipFile(temporary, "w") as out:
        for path in files:
            member = zipfile.ZipInfo(os.path.basename(path), date_time=stamp)
            member.create_system = 0  # MS-DOS attributes: what Windows reads
            member.external_attr = 0x20  # FILE_ATTRIBUTE_ARCHIVE, as Explorer writes it
            member.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as source:
                out.writestr(member, source.read(), compresslevel=9)
    os.replace(temporary, archive)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
