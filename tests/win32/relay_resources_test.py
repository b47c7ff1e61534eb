#!/usr/bin/env python3
"""quorvellin-relay.exe's resources read back with wrestool: the program's icon, image for image,
and the version record of Quorvellin.exe, the same version, with the names that are the relay's.
Exits 0 when every check passed.
"""
import argparse
import struct
import subprocess
import sys

RELAY_NAMES = {
    "FileDescription": "Quorvellin relay: UDP datagrams to a serial port, without a window",
    "InternalName": "quorvellin-relay",
    "OriginalFilename": "quorvellin-relay.exe",
}


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def resources(program):
    """The resources of a PE file by (type, name): their bytes."""
    found = {}
    listing = subprocess.run(["wrestool", "-l", program], check=True, capture_output=True,
                             text=True).stdout
    for line in listing.splitlines():
        fields = dict(f[2:].split("=", 1) for f in line.split() if f.startswith("--"))
        key = (fields["type"], fields["name"])
        found[key] = subprocess.run(
            ["wrestool", "-x", "--raw", "--type=" + key[0], "--name=" + key[1], program],
            check=True, capture_output=True).stdout
    return found


def version_record(data):
    """A VS_VERSIONINFO: its fixed part's bytes and its strings by key."""
    strings = {}
    fixed = None

    def block(offset, depth):
        nonlocal fixed
        length, value_length, kind = struct.unpack_from("<HHH", data, offset)
        end = offset + length
        key_end = offset + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[offset + 6:key_end].decode("utf-16-le")
        value = (key_end + 2 + 3) & ~3
        if depth == 0:
            fixed = data[value:value + value_length]
            children = (value + value_length + 3) & ~3
        elif depth == 3:
            # A string: its length counts UTF-16 units, with the closing NUL.
            text = data[value:value + 2 * value_length].decode("utf-16-le").rstrip("\0")
            strings[key] = text
            return end
        else:
            children = value + (value_length if kind == 0 else 0)
            children = (children + 3) & ~3
            if depth == 1 and key != "StringFileInfo":
                return end
        while children < end:
            children = (block(children, depth + 1) + 3) & ~3
        return end

    block(0, 0)
    return fixed, strings


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--relay", required=True)
    parser.add_argument("--program", required=True)
    args = parser.parse_args()
    try:
        relay = resources(args.relay)
        program = resources(args.program)
        icons = lambda found: {k: v for k, v in found.items() if k[0] in ("3", "14")}
        check(icons(relay) and icons(relay) == icons(program),
              "the relay's icons are the program's: %s" % sorted(icons(relay)))
        check(("16", "1") in relay, "the relay has a version record: %s" % sorted(relay))
        relay_fixed, relay_strings = version_record(relay[("16", "1")])
        program_fixed, program_strings = version_record(program[("16", "1")])
        check(struct.unpack_from("<I", relay_fixed)[0] == 0xFEEF04BD, "the fixed part's signature")
        check(relay_fixed == program_fixed, "the fixed part (versions, flags) is the program's")
        want = dict(program_strings, **RELAY_NAMES)
        check(relay_strings == want, "the strings: %s, not %s" % (relay_strings, want))
        check(relay_strings["FileVersion"] and relay_strings["ProductVersion"],
              "the record says its version")
    except (Failure, subprocess.CalledProcessError) as failure:
        print("FAILED: %s" % failure)
        return 1
    print("passed: the relay's icon and version record, version %s" % relay_strings["FileVersion"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
