#!/usr/bin/env python3
"""Saves KWin's whole workspace as a PNG file, through its ScreenShot2 D-Bus interface on the
session bus (KWin must run with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1).

usage: kwin_screenshot.py OUTPUT.png
"""
import os
import struct
import sys
import threading
import zlib

import dbus


def main():
    read_end, write_end = os.pipe()
    chunks = []
    reader = threading.Thread(target=lambda: chunks.extend(iter(lambda: os.read(read_end, 1 << 20), b"")))
    reader.start()
    shot = dbus.SessionBus().get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2")
    info = shot.CaptureWorkspace({"native-resolution": True}, dbus.types.UnixFd(write_end),
                                 dbus_interface="org.kde.KWin.ScreenShot2")
    os.close(write_end)
    reader.join()
    data = b"".join(chunks)
    width, height, stride = int(info["width"]), int(info["height"]), int(info["stride"])
    # Premultiplied ARGB32 in memory order B G R A; the workspace is opaque.
    rows = []
    for y in range(height):
        row = data[y * stride:y * stride + width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3] = row[2::4]
        rgb[1::3] = row[1::4]
        rgb[2::3] = row[0::4]
        rows.append(b"\0" + bytes(rgb))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))
    with open(sys.argv[1], "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main()
