#!/usr/bin/env python3
"""Runs a udev rule file against a table of serial devices, as udev would
see them, and checks which of them it tags "uaccess": the USB boards and
cables, and nothing else.

A small interpreter of the part of udev's rule language the file uses: it
refuses any key, operator or line it does not know, so the file cannot grow
a rule this check would not understand. It reads the file and matches as
udev does (a rule's keys are ANDed; KERNELS/SUBSYSTEMS/DRIVERS must all hold
on one device, the event's own or a parent; GOTO skips to its LABEL;
patterns are shell globs with "|" between alternatives). It does not replace
udev itself: it checks what the rules say, on devices described by hand.

Usage: check_rule.py RULES_FILE      Exit status 0 when every case holds.
"""
import fnmatch
import os
import re
import sys

TOKEN = re.compile(r'\s*([A-Z]+)(?:\{([A-Za-z_]+)\})?\s*(==|!=|\+=|=)\s*"([^"]*)"\s*(,|$)')
MATCH_KEYS = {"ACTION", "SUBSYSTEM", "KERNEL", "ENV", "SUBSYSTEMS", "DRIVERS", "KERNELS"}
PARENT_KEYS = {"SUBSYSTEMS", "DRIVERS", "KERNELS"}


class RuleError(Exception):
    pass


def parse(text):
    """The rules as lists of (key, attribute, operator, value), one per line."""
    rules = []
    for number, line in enumerate(text.splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        pairs, position = [], 0
        while position < len(line):
            token = TOKEN.match(line, position)
            if not token:
                raise RuleError("line %d: cannot read %r" % (number, line[position:]))
            key, attribute, operator, value, _ = token.groups()
            if key == "IMPORT":
                known = attribute == "builtin" and operator == "=" and value == "usb_id"
            elif key in MATCH_KEYS:
                known = operator in ("==", "!=") and (attribute is not None) == (key == "ENV")
            else:
                known = attribute is None and (key, operator) in (("TAG", "+="), ("GOTO", "="), ("LABEL", "="))
            if not known:
                raise RuleError("line %d: %s%s%s is not a key this check knows" %
                                (number, key, "{%s}" % attribute if attribute else "", operator))
            pairs.append((key, attribute, operator, value))
            position = token.end()
        rules.append((number, pairs))
    labels = {value for _, pairs in rules for key, _, _, value in pairs if key == "LABEL"}
    for number, pairs in rules:
        for key, _, _, value in pairs:
            if key == "GOTO" and value not in labels:
                raise RuleError("line %d: GOTO %s has no LABEL" % (number, value))
    return rules


def glob(pattern, value):
    return value is not None and any(fnmatch.fnmatchcase(value, p) for p in pattern.split("|"))


def holds(operator, pattern, value):
    return glob(pattern, value) == (operator == "==")


def apply(rules, device):
    """The tags the rules give a device: a dict with action, kernel, subsystem,
    chain (the event's device and its parents, each (kernel, subsystem,
    driver)), and usb_id (what IMPORT{builtin}="usb_id" adds)."""
    env, tags, skip_to = {}, set(), None
    for _, pairs in rules:
        if skip_to is not None:
            if any(key == "LABEL" and value == skip_to for key, _, _, value in pairs):
                skip_to = None
            continue
        own = {"ACTION": device["action"], "KERNEL": device["kernel"], "SUBSYSTEM": device["subsystem"]}
        matched = True
        for key, attribute, operator, value in pairs:
            if key in own:
                matched = holds(operator, value, own[key])
            elif key == "ENV":
                matched = holds(operator, value, env.get(attribute))
            if not matched:
                break
        parent_keys = [(k, o, v) for k, _, o, v in pairs if k in PARENT_KEYS]
        if matched and parent_keys:
            field = {"KERNELS": 0, "SUBSYSTEMS": 1, "DRIVERS": 2}
            matched = any(all(holds(o, v, node[field[k]]) for k, o, v in parent_keys) for node in device["chain"])
        if not matched:
            continue
        for key, attribute, operator, value in pairs:
            if key == "TAG":
                tags.add(value)
            elif key == "IMPORT":
                env.update(device.get("usb_id", {}))
            elif key == "GOTO":
                skip_to = value
    return tags


# The kernel's device chains (the tty, then its parents) for each kind of port.
def acm(interfaces, action="add"):
    return {"action": action, "kernel": "ttyACM0", "subsystem": "tty",
            "chain": [("ttyACM0", "tty", None), ("1-1:1.0", "usb", "cdc_acm"), ("1-1", "usb", "usb")],
            "usb_id": {"ID_USB_INTERFACES": interfaces}}


def usb_serial(driver, interface_driver):
    return {"action": "add", "kernel": "ttyUSB0", "subsystem": "tty",
            "chain": [("ttyUSB0", "tty", None), ("ttyUSB0", "usb-serial", driver),
                      ("1-2:1.0", "usb", interface_driver), ("1-2", "usb", "usb")],
            "usb_id": {"ID_USB_INTERFACES": ":ffffff:"}}


def plain(kernel, chain):
    return {"action": "add", "kernel": kernel, "subsystem": "tty", "chain": [(kernel, "tty", None)] + chain}


UNO = ":020201:0a0000:"
CASES = [
    # (what, device, tagged)
    ("Uno R3 (ATmega16U2, cdc_acm)", acm(UNO), True),
    ("Uno R3, change event", acm(UNO, "change"), True),
    ("FTDI FT232R adapter or Nano", usb_serial("ftdi_sio", "ftdi_sio"), True),
    ("CH340 Nano clone", usb_serial("ch341-uart", "ch341"), True),
    ("CP2102 adapter", usb_serial("cp210x", "cp210x"), True),
    ("PL2303 cable", usb_serial("pl2303", "pl2303"), True),
    ("Uno R3 unplugged (remove)", acm(UNO, "remove"), False),
    ("mobile-broadband modem on option", usb_serial("option1", "option"), False),
    ("Qualcomm modem on qcserial", usb_serial("qcserial", "qcserial"), False),
    ("Sierra modem", usb_serial("sierra", "sierra"), False),
    ("cdc_acm modem with MBIM", acm(":020201:0a0000:020e00:0a0002:"), False),
    ("cdc_acm phone with a vendor function", acm(":020201:0a0000:ff0000:"), False),
    ("cdc_acm board with HID beside it", acm(":020201:0a0000:030000:"), False),
    ("cdc_acm device usb_id cannot read", acm(None), False),
    ("built-in UART ttyS0", plain("ttyS0", [("serial8250", "platform", "serial8250")]), False),
    ("ttyS4 on a PCI card", plain("ttyS4", [("0000:03:00.0", "pci", "serial")]), False),
    ("on-board UART ttyAMA0", plain("ttyAMA0", [("fe201000.serial", "amba", "uart-pl011")]), False),
    ("Bluetooth rfcomm0", plain("rfcomm0", []), False),
    ("gadget port ttyGS0", plain("ttyGS0", []), False),
    ("virtual console tty1", plain("tty1", []), False),
    ("the cdc_acm USB interface itself", {"action": "add", "kernel": "1-1:1.0", "subsystem": "usb",
                                          "chain": [("1-1:1.0", "usb", "cdc_acm"), ("1-1", "usb", "usb")],
                                          "usb_id": {"ID_USB_INTERFACES": UNO}}, False),
]


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    path = argv[1]
    number = re.match(r"(\d+)-", os.path.basename(path))
    if not number or int(number.group(1)) >= 73:
        print("FAIL %s: uaccess must be tagged before 73-seat-late.rules" % path)
        return 1
    try:
        with open(path) as rules_file:
            rules = parse(rules_file.read())
    except RuleError as error:
        print("FAIL %s: %s" % (path, error))
        return 1
    failures = 0
    for what, device, tagged in CASES:
        got = "uaccess" in apply(rules, device)
        if got != tagged:
            failures += 1
            print("FAIL %s: %s" % (what, "tagged uaccess" if got else "not tagged uaccess"))
        else:
            print("ok   %-40s %s" % (what, "uaccess" if got else "left alone"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
