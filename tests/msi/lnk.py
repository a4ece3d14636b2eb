#!/usr/bin/env python3
"""Prints a Windows shortcut's target, working directory, description and
icon, one "field=value" line each, for the MSI tests to compare.
Usage: lnk.py FILE.lnk"""
import struct
import sys

HAS_ID_LIST = 0x01
HAS_LINK_INFO = 0x02
STRING_FLAGS = [(0x04, "description"), (0x08, "relative_path"), (0x10, "workdir"),
                (0x20, "arguments"), (0x40, "icon")]
IS_UNICODE = 0x80
LINK_CLSID = bytes.fromhex("0114020000000000c000000000000046")


class BadLink(Exception):
    pass


def c_string(data, offset, wide):
    if wide:
        end = offset
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[offset:end].decode("utf-16-le")
    # The tests' Wine runs in a Czech locale, whose ANSI code page is 1250.
    return data[offset:data.index(b"\0", offset)].decode("cp1250")


def link_target(data, offset):
    """The local base path of the LinkInfo block at offset, and its end."""
    size, header_size, flags, _, base_offset = struct.unpack_from("<5I", data, offset)
    if not flags & 1:
        raise BadLink("the link has no local target")
    if header_size >= 0x24:
        wide_offset = struct.unpack_from("<I", data, offset + 0x1C)[0]
        return c_string(data, offset + wide_offset, True), offset + size
    return c_string(data, offset + base_offset, False), offset + size


def parse(data):
    if len(data) < 0x4C or struct.unpack_from("<I", data)[0] != 0x4C or data[4:20] != LINK_CLSID:
        raise BadLink("not a shell link")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    fields = {}
    offset = 0x4C
    if flags & HAS_ID_LIST:
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    if flags & HAS_LINK_INFO:
        fields["target"], offset = link_target(data, offset)
    wide = bool(flags & IS_UNICODE)
    for flag, name in STRING_FLAGS:
        if flags & flag:
            count = struct.unpack_from("<H", data, offset)[0]
            offset += 2
            length = count * 2 if wide else count
            raw = data[offset:offset + length]
            # Wine counts a terminating NUL in the length; Windows does not.
            fields[name] = (raw.decode("utf-16-le") if wide else raw.decode("cp1250")).rstrip("\0")
            offset += length
    return fields


def main():
    with open(sys.argv[1], "rb") as link:
        fields = parse(link.read())
    for name, value in fields.items():
        print(f"{name}={value}")


if __name__ == "__main__":
    try:
        main()
    except (BadLink, struct.error, ValueError) as error:
        sys.exit(f"lnk.py: {error}")
