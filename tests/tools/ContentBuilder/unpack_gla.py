#!/usr/bin/env python3
"""Unpacks the members of ".gla" package archives into a folder, one
subfolder per package, so that other programs can read them.

A package: a 16-byte big-endian header (unused, end of the name block,
start of the name block, entry count), 16-byte entries (offset, size, name
offset in the name block, flags), the zero-terminated names, the data.
Every entry is checked against the file before it is used."""
import os
import struct
import sys


def unpack(path, out_root):
    data = open(path, "rb").read()
    if len(data) < 16:
        sys.exit(f"{path}: shorter than its header")
    _, names_end, names_start, count = struct.unpack(">4I", data[:16])
    if names_start != 16 + 16 * count or not names_start <= names_end <= len(data):
        sys.exit(f"{path}: header does not match the file")
    folder = os.path.join(out_root, os.path.basename(path))
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        offset, size, name_offset, flags = struct.unpack(">4I", data[16 + 16 * i:32 + 16 * i])
        end = data.find(b"\0", names_start + name_offset, names_end)
        if end < 0:
            sys.exit(f"{path}: entry {i} names nothing")
        name = data[names_start + name_offset:end].decode("latin-1")
        if flags != 0 or offset + size > len(data) or "/" in name or name in (".", ".."):
            sys.exit(f"{path}: entry {i} ({name}) lies outside the file")
        with open(os.path.join(folder, name), "wb") as member:
            member.write(data[offset:offset + size])
    print(f"{path}: {count} members")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: unpack_gla.py OUT PACKAGE.gla...")
    for package in sys.argv[2:]:
        unpack(package, sys.argv[1])
