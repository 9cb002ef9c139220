#!/usr/bin/env python3
"""Draws the welcome banner and the application icons as 16-colour palette PNGs.

A developer tool: the build uses the committed PNGs and never runs this script. It needs only
the Python standard library, and every random choice comes from a fixed seed, so it writes the
same bytes on every run.

    scripts/make-artwork.py                      # rewrites assets/banner.png and the icons
    scripts/make-artwork.py --preview /tmp/art   # also writes enlarged copies for viewing
"""

import argparse
import math
import pathlib
import random
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
SEED = 20240517
ICON_SIZES = (32, 48, 64, 128, 256)

# ------------------------------------------------------------------------------------------
# Palettes: 16 colours each, (r, g, b, alpha).

BANNER_PALETTE = [
    (255, 253, 243, 255),  # 0 paper, lightest
    (250, 246, 228, 255),  # 1 paper
    (243, 236, 212, 255),  # 2 paper, shaded
    (231, 221, 190, 255),  # 3 paper, dark fibre
    (203, 189, 154, 255),  # 4 drop shadow, flight trail
    (122, 108, 82, 255),   # 5 soft edge of black on paper
    (0, 0, 0, 255),        # 6 black
    (255, 247, 150, 255),  # 7 yellow highlight
    (255, 221, 0, 255),    # 8 yellow
    (222, 156, 0, 255),    # 9 gold shade
    (214, 40, 30, 255),    # 10 red
    (0, 128, 0, 255),      # 11 green
    (40, 72, 224, 255),    # 12 blue
    (28, 36, 100, 255),    # 13 navy
    (150, 154, 178, 255),  # 14 soft edge of navy on paper
    (206, 226, 243, 255),  # 15 wing
]

ICON_PALETTE = [
    (0, 0, 0, 0),          # 0 transparent
    (0, 0, 0, 255),        # 1 black
    (0, 0, 0, 150),        # 2 soft black edge
    (0, 0, 0, 60),         # 3 faint black edge
    (255, 247, 150, 255),  # 4 yellow highlight
    (255, 221, 0, 255),    # 5 yellow
    (222, 156, 0, 255),    # 6 gold shade
    (240, 248, 255, 255),  # 7 wing highlight
    (206, 226, 243, 255),  # 8 wing
    (168, 196, 222, 255),  # 9 wing shade
    (78, 92, 118, 255),    # 10 wing edge
    (78, 92, 118, 130),    # 11 soft wing edge
    (255, 255, 255, 255),  # 12 eye shine
    (122, 108, 82, 255),   # 13 dark brown
    (206, 226, 243, 140),  # 14 soft wing
    (255, 221, 0, 140),    # 15 soft yellow
]

# Colours by role, so one drawing routine serves both palettes.
INK = {
    "black": (0, 0, 0, 255),
    "yellow": (255, 221, 0, 255),
    "yellow_light": (255, 247, 150, 255),
    "gold": (222, 156, 0, 255),
    "wing": (206, 226, 243, 255),
    "wing_light": (240, 248, 255, 255),
    "wing_shade": (168, 196, 222, 255),
    "wing_edge": (78, 92, 118, 255),
    "shine": (255, 255, 255, 255),
    "red": (214, 40, 30, 255),
    "green": (0, 128, 0, 255),
    "blue": (40, 72, 224, 255),
    "navy": (28, 36, 100, 255),
    "shadow": (203, 189, 154, 255),
}

# ------------------------------------------------------------------------------------------
# PNG output


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def write_indexed_png(path, width, height, indices, palette):
    """Writes a 4-bit palette PNG; palette entries with alpha below 255 go to tRNS."""
    if len(palette) > 16:
        raise ValueError("a 4-bit PNG holds at most 16 colours")
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # filter type: none
        row = indices[y * width:(y + 1) * width] + [0]
        for x in range(0, width, 2):
            raw.append(row[x] << 4 | (row[x + 1] if x + 1 < width else 0))
    chunks = [
        png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 4, 3, 0, 0, 0)),
        png_chunk(b"PLTE", bytes(c for r, g, b, _ in palette for c in (r, g, b))),
    ]
    alphas = [a for *_, a in palette]
    if min(alphas) < 255:
        last = max(i for i, a in enumerate(alphas) if a < 255)
        chunks.append(png_chunk(b"tRNS", bytes(alphas[:last + 1])))
    chunks.append(png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
    chunks.append(png_chunk(b"IEND", b""))
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + b"".join(chunks))


def enlarge(width, height, indices, zoom):
    """Nearest-neighbour enlargement, for looking at small pictures."""
    out = []
    for y in range(height * zoom):
        row = indices[(y // zoom) * width:(y // zoom + 1) * width]
        out.extend(i for i in row for _ in range(zoom))
    return out


# ------------------------------------------------------------------------------------------
# Supersampled canvas: each pixel holds ss x ss samples; shapes paint samples in painter's
# order, and the samples are averaged and matched to the palette at the end.


class Canvas:
    def __init__(self, width, height, ss, background=(0, 0, 0, 0)):
        self.width, self.height, self.ss = width, height, ss
        self.sw, self.sh = width * ss, height * ss
        self.samples = [background] * (self.sw * self.sh)

    def set_pixel(self, x, y, colour):
        ss = self.ss
        for sy in range(y * ss, (y + 1) * ss):
            base = sy * self.sw
            self.samples[base + x * ss:base + (x + 1) * ss] = [colour] * ss

    def paint(self, bbox, shade):
        """shade(x, y) gives a colour or None at a sample centre, in pixel coordinates."""
        ss = self.ss
        x0, y0, x1, y1 = bbox
        sx0, sx1 = max(0, math.floor(x0 * ss)), min(self.sw, math.ceil(x1 * ss) + 1)
        sy0, sy1 = max(0, math.floor(y0 * ss)), min(self.sh, math.ceil(y1 * ss) + 1)
        samples = self.samples
        for sy in range(sy0, sy1):
            y = (sy + 0.5) / ss
            base = sy * self.sw
            for sx in range(sx0, sx1):
                colour = shade((sx + 0.5) / ss, y)
                if colour is not None:
                    samples[base + sx] = colour

    def quantize(self, palette):
        """Averages each pixel's samples (alpha-weighted) and picks the nearest palette entry."""
        ss, n = self.ss, self.ss * self.ss
        targets = [(r * a / 255, g * a / 255, b * a / 255, a) for r, g, b, a in palette]
        cache = {}
        out = []
        for y in range(self.height):
            for x in range(self.width):
                acc = [0.0, 0.0, 0.0, 0.0]
                for sy in range(y * ss, (y + 1) * ss):
                    base = sy * self.sw + x * ss
                    for r, g, b, a in self.samples[base:base + ss]:
                        acc[0] += r * a
                        acc[1] += g * a
                        acc[2] += b * a
                        acc[3] += a
                key = tuple(round(v / n / 255 if i < 3 else v / n) for i, v in enumerate(acc))
                if key not in cache:
                    cache[key] = min(range(len(targets)), key=lambda i: sum(
                        (p - q) ** 2 for p, q in zip(key, targets[i])))
                out.append(cache[key])
        return out


# ------------------------------------------------------------------------------------------
# Shapes, each an inside test with a bounding box.


def ellipse(cx, cy, rx, ry, angle=0.0):
    c, s = math.cos(math.radians(angle)), math.sin(math.radians(angle))

    def inside(x, y):
        dx, dy = x - cx, y - cy
        u, v = dx * c + dy * s, -dx * s + dy * c
        return (u / rx) ** 2 + (v / ry) ** 2 <= 1.0

    r = max(rx, ry)
    return (cx - r, cy - r, cx + r, cy + r), inside


def segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
    return math.hypot(x - ax - t * dx, y - ay - t * dy)


def stroke(points, radius):
    """A round-capped line through the points."""
    segments = list(zip(points, points[1:])) or [(points[0], points[0])]
    xs, ys = [p[0] for p in points], [p[1] for p in points]

    def inside(x, y):
        return any(segment_distance(x, y, *a, *b) <= radius for a, b in segments)

    return (min(xs) - radius, min(ys) - radius, max(xs) + radius, max(ys) + radius), inside


def arc(cx, cy, rx, ry, a0, a1, steps=16):
    """Points on an elliptic arc from angle a0 to a1 (degrees, counter-clockwise with y up)."""
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / steps)))
            for i in range(steps + 1)]


class Placement:
    """Maps a figure drawn in its own coordinates onto the canvas: moved, turned and scaled."""

    def __init__(self, canvas, centre, scale, angle, origin):
        self.canvas, self.centre, self.scale, self.origin = canvas, centre, scale, origin
        self.c, self.s = math.cos(math.radians(angle)), math.sin(math.radians(angle))

    def to_canvas(self, x, y):
        dx, dy = (x - self.origin[0]) * self.scale, (y - self.origin[1]) * self.scale
        return (self.centre[0] + dx * self.c - dy * self.s,
                self.centre[1] + dx * self.s + dy * self.c)

    def to_figure(self, x, y):
        dx, dy = x - self.centre[0], y - self.centre[1]
        u, v = dx * self.c + dy * self.s, -dx * self.s + dy * self.c
        return self.origin[0] + u / self.scale, self.origin[1] + v / self.scale

    def paint(self, shape, colour):
        (x0, y0, x1, y1), inside = shape
        corners = [self.to_canvas(x, y) for x in (x0, x1) for y in (y0, y1)]
        bbox = (min(p[0] for p in corners), min(p[1] for p in corners),
                max(p[0] for p in corners), max(p[1] for p in corners))
        to_figure = self.to_figure
        if callable(colour):
            def shade(x, y):
                u, v = to_figure(x, y)
                return colour(u, v) if inside(u, v) else None
        else:
            def shade(x, y):
                return colour if inside(*to_figure(x, y)) else None
        self.canvas.paint(bbox, shade)


# ------------------------------------------------------------------------------------------
# The flitter: a striped yellow body with a black head, two pairs of pale wings and antennae,
# drawn in a 32 x 32 box centred on (16, 16).


def draw_flitter(canvas, centre, scale, angle=0.0, flap=0.0):
    f = Placement(canvas, centre, scale, angle, (16.0, 16.0))
    edge = 0.85

    def wing(cx, cy, rx, ry, tilt, side):
        f.paint(ellipse(cx, cy, rx + edge, ry + edge, tilt), INK["wing_edge"])
        f.paint(ellipse(cx, cy, rx, ry, tilt), INK["wing"])
        # The far half of each wing is a little darker, the near half has a highlight.
        f.paint(ellipse(cx + side * rx * 0.35, cy + ry * 0.25, rx * 0.55, ry * 0.5, tilt),
                INK["wing_shade"])
        f.paint(ellipse(cx - side * rx * 0.2, cy - ry * 0.3, rx * 0.45, ry * 0.32, tilt),
                INK["wing_light"])

    for side in (-1, 1):
        wing(16 + side * 8.4, 18.6, 4.6, 2.9, side * (-18 + flap * 0.5), side)
        wing(16 + side * 8.0, 12.6, 7.0, 4.1, side * (28 + flap), side)

    # Antennae, drawn before the head so they grow out of it.
    for side in (-1, 1):
        tip = (16 + side * 5.8, 1.6)
        f.paint(stroke([(16 + side * 1.6, 7.0), (16 + side * 3.4, 3.6), tip], 0.6), INK["black"])
        f.paint(ellipse(*tip, 1.25, 1.25), INK["black"])

    # Abdomen: black rim, shaded yellow, three black stripes and a short sting.
    bx, by, brx, bry = 16.0, 20.0, 5.9, 8.6
    f.paint(stroke([(16, 28.0), (16, 30.6)], 0.7), INK["black"])
    f.paint(ellipse(bx, by, brx + 1.1, bry + 1.1), INK["black"])

    def body(x, y):
        u, v = (x - bx) / brx, (y - by) / bry
        for band in (-0.12, 0.34, 0.76):
            if abs(v - band) < 0.13:
                return INK["black"]
        light = -0.62 * u - 0.5 * v
        if light > 0.42:
            return INK["yellow_light"]
        if light < -0.5:
            return INK["gold"]
        return INK["yellow"]

    f.paint(ellipse(bx, by, brx, bry), body)

    # Head with two shining eyes.
    f.paint(ellipse(16, 8.6, 4.4, 4.0), INK["black"])
    for side in (-1, 1):
        f.paint(ellipse(16 + side * 1.9, 7.7, 0.85, 0.85), INK["shine"])


def draw_food(canvas, centre, radius):
    x, y = centre
    canvas.paint(*_swap(ellipse(x, y, radius, radius), INK["blue"]))
    canvas.paint(*_swap(ellipse(x, y, radius * 0.68, radius * 0.68), INK["green"]))


def _swap(shape, colour):
    bbox, inside = shape
    return bbox, (lambda x, y: colour if inside(x, y) else None)


# ------------------------------------------------------------------------------------------
# Lettering: a rounded monoline alphabet of just the letters the banner uses. Glyphs are
# polylines in units where capitals are 10 high, the x-height is 7 and y points up.

GLYPHS = {
    "A": (9.0, [[(0, 0), (4.5, 10), (9, 0)], [(1.9, 3.6), (7.1, 3.6)]]),
    "F": (6.0, [[(6, 10), (0, 10), (0, 0)], [(0, 5.2), (5, 5.2)]]),
    "L": (6.0, [[(0, 10), (0, 0), (6, 0)]]),
    "N": (8.0, [[(0, 0), (0, 10), (8, 0), (8, 10)]]),
    "P": (6.5, [[(0, 0), (0, 10), (3.5, 10)] + arc(3.5, 7.5, 3.0, 2.5, 90, -90)[1:]
                + [(0, 5)]]),
    "W": (12.0, [[(0, 10), (3, 0), (6, 8.5), (9, 0), (12, 10)]]),
    "b": (7.0, [[(0, 0), (0, 10.5)], arc(3.5, 3.5, 3.5, 3.5, 0, 360, 24)]),
    "c": (6.5, [arc(3.5, 3.5, 3.5, 3.5, 42, 318, 20)]),
    "e": (7.0, [[(0, 3.5), (7, 3.5)] + arc(3.5, 3.5, 3.5, 3.5, 0, 318, 24)[1:]]),
    "f": (5.0, [[(1.5, 0), (1.5, 8)] + arc(3.5, 8, 2.0, 2.5, 180, 90, 8)[1:] + [(5, 10.5)],
                [(0, 7), (4.5, 7)]]),
    "g": (7.0, [arc(3.5, 3.5, 3.5, 3.5, 0, 360, 24),
                [(7, 7), (7, -1)] + arc(3.5, -1, 3.5, 2.8, 0, -160, 12)[1:]]),
    "i": (0.0, [[(0, 0), (0, 7)], [(0, 9.8)]]),
    "l": (0.0, [[(0, 0), (0, 10.5)]]),
    "m": (10.0, [[(0, 0), (0, 7)], arc(2.5, 4.5, 2.5, 2.5, 180, 0, 10) + [(5, 0)],
                 arc(7.5, 4.5, 2.5, 2.5, 180, 0, 10) + [(10, 0)]]),
    "n": (6.0, [[(0, 0), (0, 7)], arc(3, 4, 3, 3, 180, 0, 12) + [(6, 0)]]),
    "o": (7.0, [arc(3.5, 3.5, 3.5, 3.5, 0, 360, 24)]),
    "p": (7.0, [[(0, -3.5), (0, 7)], arc(3.5, 3.5, 3.5, 3.5, 0, 360, 24)]),
    "r": (4.5, [[(0, 0), (0, 7)], arc(3.2, 3.8, 3.2, 3.2, 180, 55, 10)]),
    "s": (5.6, [arc(2.8, 5.25, 2.8, 1.75, 25, 270, 12)
                + arc(2.8, 1.75, 2.8, 1.75, 90, -155, 12)[1:]]),
    "t": (4.5, [[(1.5, 9.5), (1.5, 2)] + arc(3.5, 2, 2.0, 2.0, 180, 270, 6)[1:] + [(4.5, 0)],
                [(0, 7), (4.3, 7)]]),
    "w": (9.0, [[(0, 7), (2.2, 0), (4.5, 5.6), (6.8, 0), (9, 7)]]),
    " ": (2.0, []),
}


def lay_out(text, gap):
    """Polylines of the text in units, the pen advancing by each glyph's width plus gap."""
    lines, pen = [], 0.0
    for ch in text:
        width, strokes = GLYPHS[ch]
        lines.extend([(pen + x, y) for x, y in s] for s in strokes)
        pen += width + gap
    return lines, pen - gap


class Lettering:
    """A distance field of a line of text on the sample grid, for outlined and shaded letters."""

    def __init__(self, canvas, text, centre_x, baseline, cap_height, gap, reach):
        self.canvas = canvas
        unit = cap_height / 10.0
        lines, width = lay_out(text, gap)
        left = centre_x - width * unit / 2
        self.lines = [[(left + x * unit, baseline - y * unit) for x, y in s] for s in lines]
        self.reach = reach
        ss = canvas.ss
        xs = [p[0] for s in self.lines for p in s]
        ys = [p[1] for s in self.lines for p in s]
        self.sx0 = max(0, math.floor((min(xs) - reach) * ss))
        self.sy0 = max(0, math.floor((min(ys) - reach) * ss))
        self.sx1 = min(canvas.sw, math.ceil((max(xs) + reach) * ss) + 1)
        self.sy1 = min(canvas.sh, math.ceil((max(ys) + reach) * ss) + 1)
        self.fw = self.sx1 - self.sx0
        self.field = [math.inf] * (self.fw * (self.sy1 - self.sy0))
        for s in self.lines:
            for a, b in list(zip(s, s[1:])) or [(s[0], s[0])]:
                self._add_segment(a, b)

    def _add_segment(self, a, b):
        ss, reach = self.canvas.ss, self.reach
        x0 = max(self.sx0, math.floor((min(a[0], b[0]) - reach) * ss))
        x1 = min(self.sx1, math.ceil((max(a[0], b[0]) + reach) * ss) + 1)
        y0 = max(self.sy0, math.floor((min(a[1], b[1]) - reach) * ss))
        y1 = min(self.sy1, math.ceil((max(a[1], b[1]) + reach) * ss) + 1)
        field, fw = self.field, self.fw
        for sy in range(y0, y1):
            y = (sy + 0.5) / ss
            row = (sy - self.sy0) * fw - self.sx0
            for sx in range(x0, x1):
                d = segment_distance((sx + 0.5) / ss, y, *a, *b)
                if d < field[row + sx]:
                    field[row + sx] = d

    def distance(self, sx, sy):
        if self.sx0 <= sx < self.sx1 and self.sy0 <= sy < self.sy1:
            return self.field[(sy - self.sy0) * self.fw + sx - self.sx0]
        return math.inf

    def paint(self, layers):
        """layers: functions (distance at a sample offset) -> colour or None, in order."""
        canvas, ss = self.canvas, self.canvas.ss
        pad = 6 * ss
        for layer in layers:
            for sy in range(max(0, self.sy0 - pad), min(canvas.sh, self.sy1 + pad)):
                base = sy * canvas.sw
                for sx in range(max(0, self.sx0 - pad), min(canvas.sw, self.sx1 + pad)):
                    def at(dx, dy):
                        return self.distance(sx - round(dx * ss), sy - round(dy * ss))
                    colour = layer(at)
                    if colour is not None:
                        canvas.samples[base + sx] = colour


def outlined_title(canvas, text, centre_x, baseline, cap_height):
    unit = cap_height / 10.0
    core, rim, drop = 1.0 * unit, 0.52 * unit, 0.75 * unit
    bevel = 0.45 * core
    letters = Lettering(canvas, text, centre_x, baseline, cap_height, 3.1, core + rim + 1)

    def shadow(d):
        return INK["shadow"] if d(drop, drop) <= core + rim else None

    def outline(d):
        return INK["black"] if d(0, 0) <= core + rim else None

    def fill(d):
        if d(0, 0) > core:
            return None
        if d(0, -bevel) > core:  # the letter ends just below: its lower rim
            return INK["gold"]
        if d(0, bevel) > core:  # the letter ends just above: its upper rim
            return INK["yellow_light"]
        return INK["yellow"]

    letters.paint([shadow, outline, fill])


def plain_text(canvas, text, centre_x, baseline, cap_height, weight, colour):
    letters = Lettering(canvas, text, centre_x, baseline, cap_height, 2.6, weight + 1)
    letters.paint([lambda d: colour if d(0, 0) <= weight else None])


# ------------------------------------------------------------------------------------------
# Paper: value noise, linen threads and a few fibres, dithered over four pale tones.


def value_noise(width, height, rng, cell):
    gw, gh = width // cell + 2, height // cell + 2
    grid = [[rng.random() for _ in range(gw)] for _ in range(gh)]

    def smooth(t):
        return t * t * (3 - 2 * t)

    out = []
    for y in range(height):
        gy, ty = divmod(y / cell, 1.0)
        gy, ty = int(gy), smooth(ty)
        for x in range(width):
            gx, tx = divmod(x / cell, 1.0)
            gx, tx = int(gx), smooth(tx)
            top = grid[gy][gx] * (1 - tx) + grid[gy][gx + 1] * tx
            bottom = grid[gy + 1][gx] * (1 - tx) + grid[gy + 1][gx + 1] * tx
            out.append(top * (1 - ty) + bottom * ty)
    return out


BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def paper(canvas, rng):
    w, h = canvas.width, canvas.height
    octaves = [(value_noise(w, h, rng, cell), amp) for cell, amp in ((48, 0.9), (16, 0.5),
                                                                      (5, 0.35))]
    rows = [rng.gauss(0, 0.16) for _ in range(h)]
    cols = [rng.gauss(0, 0.16) for _ in range(w)]
    tone = [0.0] * (w * h)
    for y in range(h):
        for x in range(w):
            i = y * w + x
            t = 1.0 + sum(n[i] * amp for n, amp in octaves) - 0.85 + rows[y] + cols[x]
            # Darker towards the edges, like an old sheet.
            ex, ey = (x - w / 2) / (w / 2), (y - h / 2) / (h / 2)
            t += 0.9 * max(0.0, (ex * ex + ey * ey) ** 1.5 - 0.35)
            tone[i] = t
    for _ in range(70):  # fibres: short gentle curves, a shade darker or lighter
        x, y = rng.uniform(0, w), rng.uniform(0, h)
        heading, bend = rng.uniform(0, math.tau), rng.uniform(-0.08, 0.08)
        shift = rng.choice((0.7, 0.7, -0.6))
        for _ in range(rng.randint(6, 22)):
            xi, yi = int(x), int(y)
            if 0 <= xi < w and 0 <= yi < h:
                tone[yi * w + xi] += shift
            x, y = x + math.cos(heading), y + math.sin(heading)
            heading += bend
    papers = BANNER_PALETTE[:4]
    for y in range(h):
        for x in range(w):
            level = tone[y * w + x] + BAYER4[y % 4][x % 4] / 16 - 0.5
            canvas.set_pixel(x, y, papers[max(0, min(3, round(level)))])




# ------------------------------------------------------------------------------------------
# The pictures


def trail(canvas, points, spacing):
    """A dotted flight path along a smooth curve through the points."""
    dots = []
    for (ax, ay), (bx, by), (cx, cy) in zip(points, points[1:], points[2:]):
        for i in range(40):
            t = i / 40
            # Quadratic curve through the midpoints, so the path has no corners.
            p0 = ((ax + bx) / 2, (ay + by) / 2)
            p2 = ((bx + cx) / 2, (by + cy) / 2)
            x = (1 - t) ** 2 * p0[0] + 2 * (1 - t) * t * bx + t * t * p2[0]
            y = (1 - t) ** 2 * p0[1] + 2 * (1 - t) * t * by + t * t * p2[1]
            dots.append((x, y))
    walked, last = spacing, dots[0]
    for p in dots:
        walked += math.dist(p, last)
        last = p
        if walked >= spacing:
            walked = 0.0
            canvas.paint(*_swap(ellipse(p[0], p[1], 1.1, 1.1), INK["shadow"]))


def make_banner():
    rng = random.Random(SEED)
    canvas = Canvas(300, 200, 4)
    paper(canvas, rng)

    # Dotted paths lead up to the tails of the flitters that flew them.
    trail(canvas, [(-6, 60), (4, 42), (14, 50), (22, 38), (28, 40)], 5.0)
    trail(canvas, [(306, 72), (296, 58), (288, 62), (278, 48), (274, 44)], 5.0)
    trail(canvas, [(120, 206), (96, 192), (80, 200), (62, 184), (52, 182)], 5.0)

    for x, y, r in ((84, 22, 3.6), (98, 12, 2.9), (214, 16, 3.2), (262, 180, 3.8),
                    (244, 190, 3.0), (284, 162, 2.8), (12, 150, 2.8), (286, 116, 2.6)):
        draw_food(canvas, (x, y), r)

    draw_flitter(canvas, (44, 27), 1.0, 62)
    draw_flitter(canvas, (258, 31), 0.95, -58, flap=8)
    draw_flitter(canvas, (34, 171), 0.9, 76, flap=-6)

    plain_text(canvas, "Welcome to", 150, 48, 9, 0.85, INK["navy"])
    outlined_title(canvas, "ALife", 150, 99, 36)
    outlined_title(canvas, "Flitters", 150, 152, 36)
    plain_text(canvas, "Press New to begin", 150, 188, 8, 0.8, INK["navy"])
    return canvas.quantize(BANNER_PALETTE)


def make_icon(size):
    canvas = Canvas(size, size, max(2, 256 // size))
    draw_flitter(canvas, (size / 2, size / 2), size / 32)
    return canvas.quantize(ICON_PALETTE)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=pathlib.Path, default=ROOT / "assets",
                        help="folder for the pictures (default: the project's assets)")
    parser.add_argument("--preview", type=pathlib.Path,
                        help="also write enlarged copies into this folder")
    args = parser.parse_args()

    pictures = [("banner.png", 300, 200, make_banner(), BANNER_PALETTE, 3)]
    for size in ICON_SIZES:
        name = f"icons/hicolor/{size}x{size}/apps/aflitters.png"
        pictures.append((name, size, size, make_icon(size), ICON_PALETTE, max(1, 256 // size)))
    icon32 = next(p for p in pictures if p[0].startswith("icons/hicolor/32x32"))
    pictures.append(("icon.png",) + icon32[1:])

    for name, w, h, indices, palette, zoom in pictures:
        write_indexed_png(args.out / name, w, h, indices, palette)
        if args.preview:
            flat = name.replace("/", "-")
            write_indexed_png(args.preview / flat, w * zoom, h * zoom,
                              enlarge(w, h, indices, zoom), palette)


if __name__ == "__main__":
    main()
