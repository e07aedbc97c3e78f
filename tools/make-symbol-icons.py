#!/usr/bin/env python3
"""Draws the small symbol icons the windows fall back on when the desktop's icon
theme has none of a symbol's names (see src/ui/common/SymbolIcons.cpp).

Each symbol is a few plain shapes in one ink colour (a few carry a colour of
their own: the green check, the amber warning, the red remove). The PNGs under
data/symbols are this script's output; run it again after a change:
    python3 tools/make-symbol-icons.py data/symbols
"""
import math
import os
import struct
import sys
import zlib

SIZES = (32, 64)
SAMPLES = 3  # per axis, for smooth edges
W = 0.075  # stroke width, in units of the icon's side

INK = (70, 72, 80)
GREEN = (52, 168, 83)
AMBER = (240, 160, 30)
RED = (214, 64, 64)
WHITE = (255, 255, 255)
CLEAR = None  # erases what lies below


# Signed distances: negative inside, positive outside.
def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def segment(ax, ay, bx, by, w=W):
    def d(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) - w / 2
    return d


def polyline(points, w=W):
    parts = [segment(*points[i], *points[i + 1], w=w) for i in range(len(points) - 1)]
    return union(*parts)


def capsule(ax, ay, bx, by, r):
    return segment(ax, ay, bx, by, w=2 * r)


def rrect(left, top, right, bottom, radius=0.06):
    cx, cy = (left + right) / 2, (top + bottom) / 2
    hx, hy = (right - left) / 2 - radius, (bottom - top) / 2 - radius

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius
    return d


def polygon(points):
    def d(x, y):
        best = float("inf")
        inside = False
        n = len(points)
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            dx, dy = bx - ax, by - ay
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
            best = min(best, math.hypot(x - (ax + t * dx), y - (ay + t * dy)))
            if (ay > y) != (by > y) and x < ax + (y - ay) * dx / dy:
                inside = not inside
        return -best if inside else best
    return d


def outline(shape, w=W):
    return lambda x, y: abs(shape(x, y)) - w / 2


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def grow(shape, by):
    return lambda x, y: shape(x, y) - by


def dashed(shape, period=0.125):
    def d(x, y):
        if (math.floor(x / period) + math.floor(y / period)) % 2:
            return 1.0
        return shape(x, y)
    return d


def star(cx, cy, outer, inner, points, turn=-math.pi / 2):
    return polygon([(cx + (outer if i % 2 == 0 else inner) * math.cos(turn + i * math.pi / points),
                     cy + (outer if i % 2 == 0 else inner) * math.sin(turn + i * math.pi / points))
                    for i in range(2 * points)])


def arc(cx, cy, r, start, end, w=W):
    """A ring from angle start to end (degrees, clockwise from three o'clock)."""
    ring = outline(circle(cx, cy, r), w)
    a0, a1 = math.radians(start), math.radians(end)
    ends = union(circle(cx + r * math.cos(a0), cy + r * math.sin(a0), w / 2),
                 circle(cx + r * math.cos(a1), cy + r * math.sin(a1), w / 2))

    def d(x, y):
        a = math.atan2(y - cy, x - cx) % (2 * math.pi)
        lo, hi = a0 % (2 * math.pi), a1 % (2 * math.pi)
        within = lo <= a <= hi if lo <= hi else (a >= lo or a <= hi)
        return ring(x, y) if within else ends(x, y)
    return d


def gear(cx, cy, radius, teeth, depth, hole):
    def d(x, y):
        a = math.atan2(y - cy, x - cx)
        tooth = max(-1.0, min(1.0, 2.5 * math.cos(teeth * a)))
        return math.hypot(x - cx, y - cy) - (radius + depth * tooth)
    return d, circle(cx, cy, hole)


def page(left, top, right, bottom):
    return outline(rrect(left, top, right, bottom, 0.05))


def lines(left, right, ys, w=W):
    return union(*[segment(left, y, right, y, w) for y in ys])


def check(w=0.09):
    return polyline([(0.30, 0.52), (0.44, 0.66), (0.70, 0.37)], w)


def pin_parts():
    head = rrect(0.33, 0.10, 0.67, 0.22, 0.04)
    body = polygon([(0.38, 0.22), (0.62, 0.22), (0.69, 0.50), (0.31, 0.50)])
    base = rrect(0.22, 0.50, 0.78, 0.59, 0.04)
    needle = segment(0.5, 0.59, 0.5, 0.92, 0.065)
    return union(head, body, base), needle


def symbols():
    """Symbol name -> list of (shape, colour) layers, painted in order."""
    gear_shape, gear_hole = gear(0.5, 0.5, 0.33, 8, 0.07, 0.13)
    pin_body, pin_needle = pin_parts()
    magnifier = union(outline(circle(0.42, 0.42, 0.24), 0.09),
                      segment(0.60, 0.60, 0.86, 0.86, 0.12))
    doc_lines = lines(0.33, 0.67, (0.38, 0.52, 0.66))
    return {
        "text.alignleft": [(lines(0.15, 0.85, (0.25, 0.58)), INK),
                           (lines(0.15, 0.60, (0.42,)), INK), (lines(0.15, 0.50, (0.75,)), INK)],
        "text.quote": [(union(circle(0.33, 0.43, 0.1), segment(0.42, 0.44, 0.27, 0.70, 0.08),
                              circle(0.63, 0.43, 0.1), segment(0.72, 0.44, 0.57, 0.70, 0.08)),
                        INK)],
        "doc.richtext": [(page(0.2, 0.1, 0.8, 0.9), INK), (rrect(0.31, 0.22, 0.48, 0.38, 0.02), INK),
                         (lines(0.55, 0.69, (0.26, 0.34)), INK), (lines(0.31, 0.69, (0.52, 0.66, 0.78)), INK)],
        "link": [(outline(capsule(0.26, 0.74, 0.44, 0.56, 0.13)), INK),
                 (outline(capsule(0.56, 0.44, 0.74, 0.26, 0.13)), INK),
                 (segment(0.40, 0.60, 0.60, 0.40), INK)],
        "photo": [(outline(rrect(0.1, 0.2, 0.9, 0.8, 0.08)), INK),
                  (polygon([(0.2, 0.72), (0.42, 0.44), (0.58, 0.64), (0.68, 0.54), (0.82, 0.72)]), INK),
                  (circle(0.68, 0.36, 0.07), INK)],
        "doc": [(page(0.2, 0.1, 0.8, 0.9), INK), (doc_lines, INK)],
        "doc.on.doc": [(page(0.32, 0.08, 0.86, 0.74), INK), (rrect(0.12, 0.24, 0.70, 0.94), CLEAR),
                       (page(0.16, 0.28, 0.66, 0.90), INK)],
        "doc.on.clipboard": [(page(0.18, 0.14, 0.82, 0.92), INK),
                             (rrect(0.34, 0.06, 0.66, 0.24, 0.04), INK), (doc_lines, INK)],
        "paintpalette": [(outline(circle(0.5, 0.5, 0.38)), INK),
                         (union(circle(0.34, 0.38, 0.065), circle(0.5, 0.29, 0.065),
                                circle(0.66, 0.38, 0.065), circle(0.68, 0.58, 0.065)), INK),
                         (circle(0.38, 0.64, 0.09), INK)],
        "pin": [(outline(pin_body), INK), (pin_needle, INK)],
        "pin.fill": [(pin_body, INK), (pin_needle, INK)],
        "pin.slash": [(outline(pin_body), INK), (pin_needle, INK),
                      (segment(0.14, 0.14, 0.86, 0.86, 0.2), CLEAR),
                      (segment(0.14, 0.14, 0.86, 0.86), INK)],
        "tray.full": [(polyline([(0.1, 0.56), (0.1, 0.88), (0.9, 0.88), (0.9, 0.56)]), INK),
                      (polyline([(0.1, 0.56), (0.32, 0.56), (0.38, 0.68), (0.62, 0.68),
                                 (0.68, 0.56), (0.9, 0.56)]), INK),
                      (lines(0.25, 0.75, (0.16, 0.29, 0.42)), INK)],
        "magnifyingglass": [(magnifier, INK)],
        "sparkle.magnifyingglass": [(magnifier, INK), (star(0.42, 0.42, 0.13, 0.04, 4), INK)],
        "exclamationmark.triangle.fill": [
            (grow(polygon([(0.5, 0.12), (0.9, 0.84), (0.1, 0.84)]), 0.04), AMBER),
            (segment(0.5, 0.38, 0.5, 0.6, 0.09), WHITE), (circle(0.5, 0.72, 0.05), WHITE)],
        "info.circle": [(outline(circle(0.5, 0.5, 0.38)), INK),
                        (segment(0.5, 0.46, 0.5, 0.72, 0.09), INK), (circle(0.5, 0.31, 0.055), INK)],
        "checkmark.circle.fill": [(circle(0.5, 0.5, 0.42), GREEN), (check(), WHITE)],
        "checkmark.seal.fill": [(grow(star(0.5, 0.5, 0.44, 0.37, 12), 0.0), GREEN), (check(), WHITE)],
        "minus.circle.fill": [(circle(0.5, 0.5, 0.4), RED), (segment(0.3, 0.5, 0.7, 0.5, 0.1), WHITE)],
        "calendar": [(outline(rrect(0.12, 0.18, 0.88, 0.88)), INK), (rrect(0.12, 0.18, 0.88, 0.36), INK),
                     (union(segment(0.32, 0.1, 0.32, 0.24), segment(0.68, 0.1, 0.68, 0.24)), INK),
                     (union(*[circle(x, y, 0.045) for x in (0.32, 0.5, 0.68) for y in (0.52, 0.7)]), INK)],
        "clock.arrow.circlepath": [
            (arc(0.5, 0.52, 0.34, 250, 200), INK),
            (polygon([(0.12, 0.30), (0.34, 0.34), (0.2, 0.50)]), INK),
            (polyline([(0.5, 0.34), (0.5, 0.53), (0.63, 0.61)]), INK)],
        "square.stack": [(outline(rrect(0.28, 0.12, 0.88, 0.72)), INK), (rrect(0.08, 0.24, 0.76, 0.92), CLEAR),
                         (outline(rrect(0.12, 0.28, 0.72, 0.88)), INK)],
        "square.grid.2x2": [(union(*[rrect(x, y, x + 0.31, y + 0.31, 0.05)
                                     for x in (0.14, 0.55) for y in (0.14, 0.55)]), INK)],
        "list.bullet": [(union(*[circle(0.2, y, 0.06) for y in (0.27, 0.5, 0.73)]), INK),
                        (lines(0.36, 0.86, (0.27, 0.5, 0.73)), INK)],
        "line.3.horizontal.decrease": [(lines(0.14, 0.86, (0.3,)), INK), (lines(0.26, 0.74, (0.5,)), INK),
                                       (lines(0.40, 0.60, (0.7,)), INK)],
        "arrow.up.arrow.down": [(polyline([(0.33, 0.84), (0.33, 0.16)]), INK),
                                (polyline([(0.17, 0.32), (0.33, 0.16), (0.49, 0.32)]), INK),
                                (polyline([(0.67, 0.16), (0.67, 0.84)]), INK),
                                (polyline([(0.51, 0.68), (0.67, 0.84), (0.83, 0.68)]), INK)],
        "arrow.down.circle": [(outline(circle(0.5, 0.5, 0.4)), INK), (segment(0.5, 0.27, 0.5, 0.7), INK),
                              (polyline([(0.34, 0.56), (0.5, 0.72), (0.66, 0.56)]), INK)],
        "trash": [(segment(0.14, 0.25, 0.86, 0.25), INK), (outline(rrect(0.38, 0.1, 0.62, 0.25, 0.04)), INK),
                  (outline(polygon([(0.22, 0.3), (0.78, 0.3), (0.72, 0.9), (0.28, 0.9)])), INK),
                  (union(segment(0.41, 0.42, 0.42, 0.78, 0.06), segment(0.59, 0.42, 0.58, 0.78, 0.06)), INK)],
        "gearshape": [(gear_shape, INK), (gear_hole, CLEAR)],
        "lock.shield": [(outline(polygon([(0.5, 0.08), (0.85, 0.2), (0.8, 0.58), (0.5, 0.92),
                                          (0.2, 0.58), (0.15, 0.2)])), INK),
                        (rrect(0.37, 0.46, 0.63, 0.68, 0.03), INK),
                        (arc(0.5, 0.46, 0.085, 180, 360, 0.06), INK)],
        "hand.raised": [(union(rrect(0.27, 0.44, 0.75, 0.88, 0.16),
                               capsule(0.33, 0.24, 0.33, 0.5, 0.055), capsule(0.45, 0.14, 0.45, 0.5, 0.055),
                               capsule(0.57, 0.16, 0.57, 0.5, 0.055), capsule(0.69, 0.26, 0.69, 0.5, 0.055),
                               capsule(0.16, 0.50, 0.3, 0.66, 0.055)), INK)],
        "hand.point.up.left": [(union(capsule(0.2, 0.18, 0.5, 0.5, 0.065),
                                      rrect(0.42, 0.44, 0.84, 0.86, 0.16)), INK)],
        "camera.viewfinder": [(union(polyline([(0.1, 0.3), (0.1, 0.1), (0.3, 0.1)]),
                                     polyline([(0.7, 0.1), (0.9, 0.1), (0.9, 0.3)]),
                                     polyline([(0.9, 0.7), (0.9, 0.9), (0.7, 0.9)]),
                                     polyline([(0.3, 0.9), (0.1, 0.9), (0.1, 0.7)])), INK),
                              (outline(rrect(0.28, 0.36, 0.72, 0.7, 0.05), 0.06), INK),
                              (rrect(0.41, 0.3, 0.59, 0.37, 0.02), INK),
                              (outline(circle(0.5, 0.53, 0.09), 0.06), INK)],
        "menubar.rectangle": [(outline(rrect(0.1, 0.18, 0.9, 0.82)), INK), (rrect(0.1, 0.18, 0.9, 0.33), INK)],
        "app": [(outline(rrect(0.15, 0.15, 0.85, 0.85, 0.18)), INK)],
        "app.dashed": [(dashed(outline(rrect(0.15, 0.15, 0.85, 0.85, 0.18))), INK)],
        "cpu": [(outline(rrect(0.24, 0.24, 0.76, 0.76, 0.06)), INK), (rrect(0.38, 0.38, 0.62, 0.62, 0.03), INK),
                (union(*[s for p in (0.38, 0.5, 0.62) for s in (
                    segment(p, 0.1, p, 0.24, 0.05), segment(p, 0.76, p, 0.9, 0.05),
                    segment(0.1, p, 0.24, p, 0.05), segment(0.76, p, 0.9, p, 0.05))]), INK)],
    }


def render(layers, size):
    rows = []
    offsets = [(i + 0.5) / SAMPLES for i in range(SAMPLES)]
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for oy in offsets:
                for ox in offsets:
                    x, y = (px + ox) / size, (py + oy) / size
                    colour, alpha = (0, 0, 0), 0.0
                    for shape, paint in layers:
                        if shape(x, y) <= 0:
                            if paint is CLEAR:
                                colour, alpha = (0, 0, 0), 0.0
                            else:
                                colour, alpha = paint, 1.0
                    for i in range(3):
                        acc[i] += colour[i] * alpha
                    acc[3] += alpha
            n = SAMPLES * SAMPLES
            a = acc[3] / n
            if a > 0:
                row += bytes(int(round(acc[i] / acc[3])) for i in range(3)) + bytes([int(round(a * 255))])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return png(size, b"".join(rows))


def png(size, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "data/symbols"
    os.makedirs(folder, exist_ok=True)
    for name, layers in symbols().items():
        for size in SIZES:
            with open(os.path.join(folder, f"{name}-{size}.png"), "wb") as out:
                out.write(render(layers, size))


if __name__ == "__main__":
    main()
