#!/usr/bin/env python3
"""Wraps a PNG of at most 256x256 pixels into a one-image .ico (Windows reads PNG entries)."""
import struct
import sys

png = open(sys.argv[1], "rb").read()
if png[:8] != b"\x89PNG\r\n\x1a\n":
    sys.exit("png-to-ico: not a PNG: " + sys.argv[1])
width, height = struct.unpack(">II", png[16:24])
if width > 256 or height > 256:
    sys.exit("png-to-ico: larger than 256x256")
header = struct.pack("<HHH", 0, 1, 1)
entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(png), 6 + 16)
open(sys.argv[2], "wb").write(header + entry + png)
