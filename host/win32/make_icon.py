#!/usr/bin/env python3
"""Draws the app's icon (a rounded square with a "T" of two bars, in one of
seven colour variants; Lilac unless told) at 16, 24, 32, 48, 64, 128 and
256 pixels and packs the seven 32-bit PNG images into one .ico file; with a
second file, also writes a 104-pixel PNG preview of it.

  make_icon.py [--variant ID] OUT.ico [PREVIEW.png]
"""
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 128, 256)
PREVIEW = 104
SAMPLES = 4                 # per axis, for smooth edges

# id: fill, edge, mark
VARIANTS = {
    "default": ((0x9B, 0x7B, 0xE0), (0x6E, 0x52, 0xB8), (0xFA, 0xF7, 0xF2)),   # Lilac
    "midnight": ((0x23, 0x27, 0x4A), (0x10, 0x12, 0x2A), (0xC9, 0xD2, 0xFF)),
    "pastel": ((0xF6, 0xC6, 0xDA), (0xC9, 0xA3, 0xE8), (0x5A, 0x4A, 0x78)),
    "ocean": ((0x2F, 0x8F, 0xD0), (0x1C, 0x5F, 0x9A), (0xF2, 0xFA, 0xFF)),
    "rose": ((0xE2, 0x6D, 0x8E), (0xB2, 0x45, 0x6A), (0xFF, 0xF3, 0xF6)),
    "mint": ((0x5F, 0xD3, 0xA8), (0x2E, 0x9C, 0x78), (0x0F, 0x3D, 0x2E)),
    "sunset": ((0xF5, 0x9A, 0x4A), (0xD2, 0x55, 0x3A), (0xFF, 0xF6, 0xE6)),
}
FILL, EDGE, MARK = VARIANTS["default"]


def rounded(px, py, x0, y0, x1, y1, r):
    """Whether the point lies in the rounded rectangle."""
    cx = min(max(px, x0 + r), x1 - r)
    cy = min(max(py, y0 + r), y1 - r)
    return (px - cx) ** 2 + (py - cy) ** 2 <= r * r and x0 <= px <= x1 and y0 <= py <= y1


def pixel(u, v):
    """Colour and coverage at a point of the unit square."""
    if not rounded(u, v, 0.03, 0.03, 0.97, 0.97, 0.24):
        return None
    if rounded(u, v, 0.25, 0.25, 0.75, 0.38, 0.06) or rounded(u, v, 0.435, 0.25, 0.565, 0.76, 0.06):
        return MARK
    if not rounded(u, v, 0.07, 0.07, 0.93, 0.93, 0.2):
        return EDGE
    return FILL


def draw(size):
    rows = []
    for y in range(size):
        row = bytearray([0])  # filter: none
        for x in range(size):
            r = g = b = a = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = pixel((x + (sx + 0.5) / SAMPLES) / size, (y + (sy + 0.5) / SAMPLES) / size)
                    if c:
                        r += c[0]; g += c[1]; b += c[2]; a += 1
            if a:
                row += bytes((r // a, g // a, b // a, a * 255 // (SAMPLES * SAMPLES)))
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return png(size, b"".join(rows))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(size, raw):
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    global FILL, EDGE, MARK
    args = sys.argv[1:]
    variant = "default"
    if len(args) >= 2 and args[0] == "--variant":
        variant = args[1]
        args = args[2:]
    if variant not in VARIANTS or not 1 <= len(args) <= 2:
        sys.exit("usage: make_icon.py [--variant ID] OUT.ico [PREVIEW.png]")
    FILL, EDGE, MARK = VARIANTS[variant]
    images = [draw(s) for s in SIZES]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for data in images:
        out += data
    with open(args[0], "wb") as f:
        f.write(out)
    if len(args) == 2:
        with open(args[1], "wb") as f:
            f.write(draw(PREVIEW))


if __name__ == "__main__":
    main()
