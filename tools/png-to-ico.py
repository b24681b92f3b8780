#!/usr/bin/env python3
"""png-to-ico.py OUT.ico IN.png...: an icon file holding the PNG pictures as they are
(Windows Vista and later read PNG-compressed icon images)."""
import struct
import sys


def size_of(png):
    width, height = struct.unpack(">II", png[16:24])
    return width, height


def main():
    out, pngs = sys.argv[1], [open(p, "rb").read() for p in sys.argv[2:]]
    header = struct.pack("<HHH", 0, 1, len(pngs))
    offset = 6 + 16 * len(pngs)
    entries, images = b"", b""
    for png in pngs:
        w, h = size_of(png)
        entries += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
        images += png
    with open(out, "wb") as f:
        f.write(header + entries + images)


main()
