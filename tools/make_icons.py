#!/usr/bin/env python3
"""Draws the programs' icons (16, 32 and 48 pixels, 32-bit with alpha) into res/*.ico.

Pure Python, no imaging library: each picture is a function from a point of the unit square to a
colour, sampled 4x4 per pixel. Run it again after changing a drawing; the .ico files are committed.
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
RES = os.path.join(HERE, "..", "res")


def blend(dst, src):
    """src over dst, colours as (r, g, b, a) with a in 0..1."""
    sr, sg, sb, sa = src
    dr, dg, db, da = dst
    a = sa + da * (1 - sa)
    if a == 0:
        return (0, 0, 0, 0)
    return ((sr * sa + dr * da * (1 - sa)) / a, (sg * sa + dg * da * (1 - sa)) / a,
            (sb * sa + db * da * (1 - sa)) / a, a)


def lerp(c1, c2, t):
    t = max(0.0, min(1.0, t))
    return tuple(a + (b - a) * t for a, b in zip(c1, c2))


def dist_segment(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - (ax + t * vx), py - (ay + t * vy))


def scanner(x, y):
    """A shield, blue fading to teal, with a white tick."""
    c = (0, 0, 0, 0)
    # Shield outline: flat top, sides curving to a point at the bottom.
    top, bottom = 0.06, 0.95
    if top <= y <= bottom:
        if y < 0.55:
            half = 0.42
        else:
            t = (y - 0.55) / (bottom - 0.55)
            half = 0.42 * math.sqrt(max(0.0, 1 - t * t))
        if abs(x - 0.5) <= half:
            edge = half - abs(x - 0.5)
            body = lerp((0.10, 0.35, 0.80, 1), (0.05, 0.65, 0.60, 1), (y - top) / (bottom - top))
            c = (0.04, 0.15, 0.40, 1) if edge < 0.045 or y - top < 0.045 else body
            if edge > 0.045 and y - top > 0.045 and x < 0.5:
                c = lerp(c, (1, 1, 1, 1), 0.12)  # light from the left
    d = min(dist_segment(x, y, 0.28, 0.50, 0.44, 0.68), dist_segment(x, y, 0.44, 0.68, 0.74, 0.30))
    if d < 0.075 and c[3] > 0:
        c = (1, 1, 1, 1)
    return c


def probe(x, y):
    """A page with lines of text and a magnifying glass over it."""
    c = (0, 0, 0, 0)
    if 0.10 <= x <= 0.70 and 0.04 <= y <= 0.90:
        border = min(x - 0.10, 0.70 - x, y - 0.04, 0.90 - y) < 0.035
        c = (0.35, 0.38, 0.45, 1) if border else (0.98, 0.98, 0.96, 1)
        if not border and 0.20 <= x <= 0.60 and any(abs(y - ly) < 0.025 for ly in (0.18, 0.30, 0.42)):
            c = (0.55, 0.60, 0.70, 1)
    # Handle, then the lens ring with a tinted glass.
    if dist_segment(x, y, 0.66, 0.68, 0.90, 0.92) < 0.07:
        c = blend(c, (0.30, 0.18, 0.08, 1))
    r = math.hypot(x - 0.52, y - 0.52)
    if r < 0.17:
        c = blend(c, (0.55, 0.80, 1.0, 0.45))
    elif r < 0.24:
        c = blend(c, (0.08, 0.28, 0.65, 1))
    return c


def render(draw, size, samples=4):
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    r, g, b, a = draw((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = samples * samples
            a = acc[3] / n
            if a > 0:
                row.append((acc[0] / acc[3], acc[1] / acc[3], acc[2] / acc[3], a))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def ico_image(rows):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        for r, g, b, a in row:
            pixels += bytes((round(b * 255), round(g * 255), round(r * 255), round(a * 255)))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a < 0.5:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(pixels) + bytes(mask)


def write_ico(path, draw, sizes=(16, 32, 48)):
    images = [ico_image(render(draw, s)) for s in sizes]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for s, img in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    for img in images:
        out += img
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    os.makedirs(RES, exist_ok=True)
    write_ico(os.path.join(RES, "ovanantimal.ico"), scanner)
    write_ico(os.path.join(RES, "sumprobe.ico"), probe)
