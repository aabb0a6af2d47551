#!/usr/bin/env python3
"""Prints the colour of one pixel of an XWD image (as `xwd -silent` writes it) as "R G B".

usage: xwd -id WINDOW -silent | xwd_pixel.py X Y
Reads the true-colour images of 24 and 32 bits per pixel that Xvfb gives.
"""
import struct
import sys


def main():
    x, y = int(sys.argv[1]), int(sys.argv[2])
    data = sys.stdin.buffer.read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks, colours = fields[14:17], fields[19]
    if not (0 <= x < width and 0 <= y < height) or bits_per_pixel not in (24, 32):
        sys.exit(f"xwd_pixel: no pixel {x},{y} in a {width} x {height} image "
                 f"of {bits_per_pixel} bits per pixel")
    size = bits_per_pixel // 8
    at = header_size + 12 * colours + y * bytes_per_line + x * size
    value = int.from_bytes(data[at:at + size], "big" if byte_order else "little")
    rgb = []
    for mask in masks:
        shift = (mask & -mask).bit_length() - 1
        rgb.append(str((value & mask) >> shift))
    print(" ".join(rgb))


main()
