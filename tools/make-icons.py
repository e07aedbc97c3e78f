#!/usr/bin/env python3
"""Draws Quillark's application icon (a clipboard with a quill) into PNG files.

The PNGs under data/icons are this script's output; run it again after a change:
    python3 tools/make-icons.py data/icons
"""
import math
import struct
import sys
import zlib

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
SAMPLES = 4  # per axis, for smooth edges


def rounded_rect(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and left <= x <= right and top <= y <= bottom


def segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def colour_at(x, y):
    """Colour (r, g, b, a) of the point (x, y) in the unit square."""
    # Quill: a dark stroke across the board, tapering to its nib.
    d = segment_distance(x, y, 0.30, 0.80, 0.80, 0.22)
    t = max(0.0, min(1.0, (0.80 - y) / 0.58))
    if d <= 0.015 + 0.05 * t and t > 0.0:
        return (40, 52, 72, 255)
    # Clip at the top of the board.
    if rounded_rect(x, y, 0.36, 0.08, 0.64, 0.22, 0.04):
        return (70, 84, 104, 255)
    # Paper.
    if rounded_rect(x, y, 0.22, 0.16, 0.78, 0.90, 0.05):
        return (250, 250, 247, 255)
    # Board.
    if rounded_rect(x, y, 0.12, 0.12, 0.88, 0.96, 0.10):
        return (196, 140, 76, 255)
    return (0, 0, 0, 0)


def render(size):
    rows = []
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES) / size,
                                  (py + (sy + 0.5) / SAMPLES) / size)
                    for i in range(3):
                        acc[i] += c[i] * c[3]
                    acc[3] += c[3]
            alpha = acc[3] / (SAMPLES * SAMPLES)
            if acc[3] > 0:
                row += bytes(int(acc[i] / acc[3]) for i in range(3)) + bytes([int(alpha)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "data/icons"
    for size in SIZES:
        with open(f"{folder}/quillark-{size}.png", "wb") as out:
            out.write(png(size, render(size)))


if __name__ == "__main__":
    main()
