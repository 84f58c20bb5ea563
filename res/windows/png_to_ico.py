#!/usr/bin/env python3
"""Writes a Windows icon file (.ico) holding one image: the PNG given, as a
24-bit colour bitmap with a 1-bit transparency mask, the form the oldest
icon readers take. Only the standard library is used, so the build needs
nothing beyond a Python 3 interpreter.

usage: png_to_ico.py INPUT.png OUTPUT.ico
"""
import struct
import sys
import zlib


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path}: not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if header is None:
        raise SystemExit(f"{path}: no IHDR chunk")
    width, height, depth, colour, _, _, interlace = header
    channels = {2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        raise SystemExit(f"{path}: only 8-bit RGB or RGBA PNGs without interlacing are read")
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        rows.append([tuple(line[x * channels:(x + 1) * channels]) for x in range(width)])
        prev = line
    return width, height, rows


def ico_bytes(width, height, rows):
    colour_stride = (width * 3 + 3) & ~3
    mask_stride = ((width + 31) // 32) * 4
    colour, mask = bytearray(), bytearray()
    for row in reversed(rows):  # bitmaps run bottom-up
        line, bits = bytearray(), bytearray(mask_stride)
        for x, px in enumerate(row):
            transparent = len(px) == 4 and px[3] < 128
            r, g, b = (0, 0, 0) if transparent else px[:3]
            line += bytes((b, g, r))
            if transparent:
                bits[x // 8] |= 0x80 >> (x % 8)
        colour += line + bytes(colour_stride - len(line))
        mask += bits
    info = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 24, 0,
                       len(colour) + len(mask), 0, 0, 0, 0)
    image = info + colour + mask
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 24, len(image), 22)
    return struct.pack("<HHH", 0, 1, 1) + entry + image


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    width, height, rows = read_png(sys.argv[1])
    with open(sys.argv[2], "wb") as f:
        f.write(ico_bytes(width, height, rows))


if __name__ == "__main__":
    main()
