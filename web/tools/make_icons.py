#!/usr/bin/env python3
"""Draws the web app's icons from the game's own look: the grass of the board, a road with its lane
dashes, and two buildings in the colours of the first two car types (content/car_types.json), joined by
the road.

usage: make_icons.py CONTENT_DIR OUT_DIR

Writes OUT_DIR/icon-192.png, icon-512.png (rounded, for "any" purpose) and icon-maskable-512.png (full
bleed, everything that matters inside the central safe circle of 80% of the size). Nothing is
downloaded and no image library is needed: shapes are signed distance functions, antialiased by their
distance to the pixel centre, and the PNGs are written with zlib.
"""

import json
import math
import os
import struct
import sys
import zlib

GRASS = "#7ecea1"  # the page's background and theme colour, the board's ground
ROAD = "#50555e"
DASH = "#f4f4f0"
SHADOW = (0.0, 0.0, 0.0, 0.18)


def rgb(text):
    text = text.lstrip("#")
    return tuple(int(text[i : i + 2], 16) / 255.0 for i in (0, 2, 4))


def shade(c, f):
    return tuple(min(1.0, v * f) for v in c)


def tint(c, t):
    return tuple(v + (1.0 - v) * t for v in c)


class Polygon:
    """A convex polygon; its distance is the largest of its edges' signed distances (exact inside, a
    close bound outside, which is all antialiasing needs)."""

    def __init__(self, points):
        self.edges = []
        n = len(points)
        area = sum(points[i][0] * points[(i + 1) % n][1] - points[(i + 1) % n][0] * points[i][1] for i in range(n))
        sign = 1.0 if area > 0 else -1.0
        for i in range(n):
            (x0, y0), (x1, y1) = points[i], points[(i + 1) % n]
            nx, ny = (y1 - y0) * sign, -(x1 - x0) * sign
            length = math.hypot(nx, ny)
            nx, ny = nx / length, ny / length
            self.edges.append((nx, ny, nx * x0 + ny * y0))
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        self.box = (min(xs), min(ys), max(xs), max(ys))

    def distance(self, x, y):
        return max(nx * x + ny * y - c for nx, ny, c in self.edges)


class Capsule:
    """A segment with round ends, `radius` wide on each side."""

    def __init__(self, a, b, radius):
        self.a, self.b, self.r = a, b, radius
        self.box = (min(a[0], b[0]) - radius, min(a[1], b[1]) - radius, max(a[0], b[0]) + radius,
                    max(a[1], b[1]) + radius)

    def distance(self, x, y):
        (ax, ay), (bx, by) = self.a, self.b
        dx, dy = bx - ax, by - ay
        t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)
        t = max(0.0, min(1.0, t))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - self.r


class RoundedRect:
    def __init__(self, x0, y0, x1, y1, radius):
        self.c = ((x0 + x1) / 2, (y0 + y1) / 2)
        self.h = ((x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius)
        self.r = radius
        self.box = (x0, y0, x1, y1)

    def distance(self, x, y):
        qx = abs(x - self.c[0]) - self.h[0]
        qy = abs(y - self.c[1]) - self.h[1]
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - self.r


def house(cx, cy, w, colour):
    """A house standing at (cx, cy) (the middle of its footprint's front), `w` wide: a body and a roof."""
    body_h = w * 0.72
    roof_h = w * 0.52
    top = cy - body_h
    body = RoundedRect(cx - w / 2, top, cx + w / 2, cy, w * 0.06)
    roof = Polygon([(cx - w * 0.62, top + w * 0.04), (cx, top - roof_h), (cx + w * 0.62, top + w * 0.04)])
    door = RoundedRect(cx - w * 0.13, cy - w * 0.36, cx + w * 0.13, cy, w * 0.04)
    shadow = RoundedRect(cx - w * 0.56, cy - w * 0.06, cx + w * 0.62, cy + w * 0.12, w * 0.09)
    return [
        (shadow, SHADOW[:3], SHADOW[3]),
        (body, colour, 1.0),
        (roof, shade(colour, 0.72), 1.0),
        (door, shade(colour, 0.5), 1.0),
    ]


def scene(colours, scale):
    """The icon's shapes in unit coordinates (0..1, y down), drawn in order; `scale` shrinks them about
    the centre (the maskable icon keeps them inside its safe circle)."""
    first, second = colours

    def s(p):
        return (0.5 + (p[0] - 0.5) * scale, 0.5 + (p[1] - 0.5) * scale)

    shapes = []
    road_w = 0.075 * scale
    path = [s((0.30, 0.72)), s((0.70, 0.72)), s((0.70, 0.40))]
    for a, b in zip(path, path[1:]):
        shapes.append((Capsule(a, b, road_w), rgb(ROAD), 1.0))
    # Lane dashes down the middle of the road.
    dash, gap = 0.045 * scale, 0.035 * scale
    for a, b in zip(path, path[1:]):
        length = math.hypot(b[0] - a[0], b[1] - a[1])
        ux, uy = (b[0] - a[0]) / length, (b[1] - a[1]) / length
        t = gap
        while t + dash < length - gap:
            p = (a[0] + ux * t, a[1] + uy * t)
            q = (a[0] + ux * (t + dash), a[1] + uy * (t + dash))
            shapes.append((Capsule(p, q, 0.009 * scale), rgb(DASH), 1.0))
            t += dash + gap
    cx, cy = s((0.28, 0.74))
    shapes += house(cx, cy, 0.24 * scale, first)
    cx, cy = s((0.70, 0.40))
    shapes += house(cx, cy, 0.24 * scale, second)
    return shapes


def render(size, colours, maskable):
    pixels = [[(0.0, 0.0, 0.0, 0.0)] * size for _ in range(size)]
    grass = rgb(GRASS)
    background = RoundedRect(0, 0, 1, 1, 0.0 if maskable else 0.19)
    shapes = [(background, grass, 1.0)]
    if not maskable:  # a lighter inner square, the board's edge
        shapes.append((RoundedRect(0.04, 0.04, 0.96, 0.96, 0.16), tint(grass, 0.12), 0.35))
    shapes += scene(colours, 0.74 if maskable else 0.92)
    px = 1.0 / size
    for shape, colour, opacity in shapes:
        x0, y0, x1, y1 = shape.box
        i0, i1 = max(0, int(x0 * size) - 2), min(size, int(math.ceil(x1 * size)) + 2)
        j0, j1 = max(0, int(y0 * size) - 2), min(size, int(math.ceil(y1 * size)) + 2)
        for j in range(j0, j1):
            row = pixels[j]
            y = (j + 0.5) * px
            for i in range(i0, i1):
                d = shape.distance((i + 0.5) * px, y) / px  # in pixels
                cover = 0.5 - d
                if cover <= 0.0:
                    continue
                a = min(1.0, cover) * opacity
                r, g, b, da = row[i]
                out_a = a + da * (1.0 - a)
                if out_a <= 0.0:
                    continue
                k = da * (1.0 - a)
                row[i] = (
                    (colour[0] * a + r * k) / out_a,
                    (colour[1] * a + g * k) / out_a,
                    (colour[2] * a + b * k) / out_a,
                    out_a,
                )
    return pixels


def write_png(path, pixels):
    size = len(pixels)
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((round(r * 255), round(g * 255), round(b * 255), round(a * 255)))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(png)
    os.replace(tmp, path)


def car_colours(content_dir):
    path = os.path.join(content_dir, "car_types.json")
    try:
        with open(path, encoding="utf-8") as f:
            types = json.load(f)
        colours = [rgb(t["color"]) for t in types.values()]
    except (OSError, ValueError, KeyError, TypeError, AttributeError) as e:
        sys.exit(f"make_icons.py: {path}: expected car types with colours ({e})")
    if len(colours) < 2:
        sys.exit(f"make_icons.py: {path}: expected at least two car types")
    return colours[0], colours[1]


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_icons.py CONTENT_DIR OUT_DIR")
    content_dir, out_dir = sys.argv[1], sys.argv[2]
    colours = car_colours(content_dir)
    os.makedirs(out_dir, exist_ok=True)
    for name, size, maskable in (
        ("icon-192.png", 192, False),
        ("icon-512.png", 512, False),
        ("icon-maskable-512.png", 512, True),
    ):
        write_png(os.path.join(out_dir, name), render(size, colours, maskable))


if __name__ == "__main__":
    main()
