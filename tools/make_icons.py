#!/usr/bin/env python3
"""Draws the programs' icons and pictures (32-bit with alpha) into res/*.ico.

The program icons come in 16, 32 and 48 pixels; the image buttons' pictures in 32, 40 and 48 (96,
120 and 144 DPI) and the small pictures in 16, 20 and 24, so each DPI gets a picture drawn for it.
The finish window's emblem comes in 48, 60, 72 and 96; the bands and lines around these pictures
(the finish window's banner, the report window's title bar) are drawn by the windows themselves at
the screen's DPI.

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


def gear(x, y, body=(0.85, 0.50, 0.10, 1), dark=(0.45, 0.22, 0.02, 1), teeth=8):
    """A cog wheel with a hole, lit from the upper left."""
    dx, dy = x - 0.5, y - 0.5
    r = math.hypot(dx, dy)
    a = math.atan2(dy, dx)
    outer = 0.46 if math.cos(teeth * a) > 0.25 else 0.36
    if r > outer or r < 0.13:
        return (0, 0, 0, 0)
    if r > outer - 0.05 or r < 0.18:
        return dark
    light = max(0.0, min(1.0, 0.5 - (dx + dy)))
    return lerp(body, (1, 0.9, 0.6, 1), light * 0.6)


def lens(c, x, y, cx, cy, radius):
    """A magnifying glass over `c`: a tinted glass in a dark ring and a handle to the lower right."""
    h = radius * 0.95
    if dist_segment(x, y, cx + h * 0.7, cy + h * 0.7, cx + h * 1.55, cy + h * 1.55) < radius * 0.28:
        c = blend(c, (0.25, 0.15, 0.08, 1))
    r = math.hypot(x - cx, y - cy)
    if r < radius * 0.78:
        c = blend(c, (0.75, 0.90, 1.0, 0.55))
    elif r < radius:
        c = blend(c, (0.12, 0.12, 0.18, 1))
    return c


def btn_scanner(x, y):
    """The shield of the program with a magnifying glass: the scanner panel."""
    c = scanner(x * 1.15 - 0.02, y * 1.15 - 0.02)
    return lens(c, x, y, 0.60, 0.58, 0.22)


def btn_settings(x, y):
    """Two cogs: the settings panel."""
    c = gear(x * 1.35 - 0.02, y * 1.35 - 0.02)
    small = gear((x - 0.52) * 2.1, (y - 0.52) * 2.1, body=(0.35, 0.55, 0.85, 1), dark=(0.10, 0.20, 0.45, 1),
                 teeth=7)
    return blend(c, small) if small[3] > 0 else c


def btn_hide(x, y):
    """A window dropping into the notification area: hide to the tray."""
    c = (0, 0, 0, 0)
    # The task bar strip with the notification area at its right.
    if 0.80 <= y <= 0.96 and 0.04 <= x <= 0.96:
        c = lerp((0.20, 0.40, 0.80, 1), (0.10, 0.22, 0.55, 1), (y - 0.80) / 0.16)
        if 0.62 <= x <= 0.92 and 0.83 <= y <= 0.93:
            c = (0.55, 0.75, 0.95, 1)
    # The window, title bar and body.
    if 0.06 <= x <= 0.62 and 0.06 <= y <= 0.56:
        border = min(x - 0.06, 0.62 - x, y - 0.06, 0.56 - y) < 0.03
        if border:
            c = (0.10, 0.20, 0.45, 1)
        elif y < 0.18:
            c = lerp((0.25, 0.50, 0.95, 1), (0.10, 0.30, 0.75, 1), x)
        else:
            c = (0.97, 0.97, 0.95, 1)
    # A green arrow from the window down to the tray.
    if dist_segment(x, y, 0.77, 0.18, 0.77, 0.56) < 0.06 or (
            0.56 <= y <= 0.74 and abs(x - 0.77) <= (0.74 - y) * 0.9):
        c = (0.10, 0.62, 0.20, 1)
    return c


def disc(x, y, outer, rim_width, rim, top, bottom, top_y, height):
    """A round badge: transparent outside `outer`, a rim of `rim`, inside a gradient from `top`
    (at top_y) to `bottom` (height further down)."""
    r = math.hypot(x - 0.5, y - 0.5)
    if r > outer:
        return (0, 0, 0, 0)
    if r > outer - rim_width:
        return rim
    return lerp(top, bottom, (y - top_y) / height)


def btn_exit(x, y):
    """A red round button with the power sign: end the program."""
    dx, dy = x - 0.5, y - 0.5
    r = math.hypot(dx, dy)
    c = disc(x, y, 0.46, 0.04, (0.45, 0.02, 0.02, 1), (0.98, 0.40, 0.35, 1), (0.70, 0.05, 0.05, 1), 0.04, 0.9)
    if r > 0.42:
        return c
    # The power sign: an open ring and a bar through its gap.
    a = math.degrees(math.atan2(dx, -dy))
    if abs(r - 0.22) < 0.045 and abs(a) > 38:
        c = (1, 1, 1, 1)
    if dist_segment(x, y, 0.5, 0.20, 0.5, 0.48) < 0.045:
        c = (1, 1, 1, 1)
    return c


def page(x, y, lines=(0.30, 0.45, 0.60)):
    """A sheet of paper with lines of text."""
    c = (0, 0, 0, 0)
    if 0.14 <= x <= 0.80 and 0.04 <= y <= 0.96:
        border = min(x - 0.14, 0.80 - x, y - 0.04, 0.96 - y) < 0.07
        c = (0.35, 0.38, 0.45, 1) if border else (0.99, 0.99, 0.97, 1)
        if not border and 0.26 <= x <= 0.68 and any(abs(y - ly) < 0.04 for ly in lines):
            c = (0.45, 0.55, 0.75, 1)
    return c


def ver_signature(x, y):
    """A page with a red seal: the signature list."""
    c = page(x, y)
    if math.hypot(x - 0.68, y - 0.76) < 0.22:
        c = blend(c, (0.80, 0.10, 0.10, 1))
        if math.hypot(x - 0.68, y - 0.76) < 0.10:
            c = (0.98, 0.75, 0.20, 1)
    return c


def window_list(x, y):
    """A window with rows of a list: the process explorer."""
    if not (0.04 <= x <= 0.96 and 0.08 <= y <= 0.92):
        return (0, 0, 0, 0)
    if min(x - 0.04, 0.96 - x, y - 0.08, 0.92 - y) < 0.07:
        return (0.10, 0.20, 0.45, 1)
    if y < 0.32:
        return lerp((0.30, 0.55, 0.95, 1), (0.10, 0.30, 0.75, 1), x)
    for ly in (0.45, 0.62, 0.78):
        if abs(y - ly) < 0.05:
            return (0.20, 0.60, 0.25, 1) if x < 0.30 else (0.55, 0.60, 0.70, 1)
    return (0.98, 0.98, 0.98, 1)


def gauge(x, y):
    """A speed gauge with its needle up to the right: the system optimizer."""
    dx, dy = x - 0.5, y - 0.62
    r = math.hypot(dx, dy)
    if r > 0.46 or dy > 0.16:
        return (0, 0, 0, 0)
    if r > 0.40:
        return (0.25, 0.25, 0.30, 1)
    a = math.degrees(math.atan2(dy, dx))  # -180 left, -90 up, 0 right
    c = (0.97, 0.97, 0.95, 1)
    if r > 0.28 and dy < 0:
        c = (0.20, 0.70, 0.25, 1) if a < -120 else (0.95, 0.80, 0.10, 1) if a < -60 else (0.85, 0.15, 0.10, 1)
    if dist_segment(x, y, 0.5, 0.62, 0.72, 0.36) < 0.05:
        c = (0.15, 0.15, 0.20, 1)
    if r < 0.08:
        c = (0.15, 0.15, 0.20, 1)
    return c


def engine(x, y):
    return gear(x, y, body=(0.50, 0.58, 0.70, 1), dark=(0.20, 0.25, 0.35, 1))


def infected(x, y):
    """A page with a red warning badge: a file found infected."""
    c = page(x * 1.1, y)
    d = math.hypot(x - 0.66, y - 0.68)
    if d < 0.30:
        c = blend(c, (0.85, 0.08, 0.08, 1))
        if dist_segment(x, y, 0.66, 0.52, 0.66, 0.70) < 0.05 or math.hypot(x - 0.66, y - 0.82) < 0.05:
            c = (1, 1, 1, 1)
    return c


def finish_emblem(x, y):
    """A green disc with a white tick and a soft light from above: a scan that has finished."""
    dx = x - 0.5
    c = disc(x, y, 0.47, 0.04, (0.05, 0.35, 0.10, 1), (0.45, 0.85, 0.40, 1), (0.08, 0.55, 0.15, 1), 0.05, 0.85)
    if math.hypot(dx, y - 0.5) > 0.43:
        return c
    # A highlight across the upper half.
    if math.hypot(dx, (y - 0.30) * 1.6) < 0.34 and y < 0.5:
        c = lerp(c, (1, 1, 1, 1), 0.25)
    d = min(dist_segment(x, y, 0.28, 0.52, 0.44, 0.68), dist_segment(x, y, 0.44, 0.68, 0.73, 0.34))
    if d < 0.065:
        c = (1, 1, 1, 1)
    return c


def report_title(x, y):
    """A page of the report, lit white for a dark title bar."""
    return page(x, y, lines=(0.28, 0.42, 0.56, 0.70))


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
    buttons = (32, 40, 48)
    write_ico(os.path.join(RES, "btn_scanner.ico"), btn_scanner, buttons)
    write_ico(os.path.join(RES, "btn_settings.ico"), btn_settings, buttons)
    write_ico(os.path.join(RES, "btn_hide.ico"), btn_hide, buttons)
    write_ico(os.path.join(RES, "btn_exit.ico"), btn_exit, buttons)
    small = (16, 20, 24, 32)
    write_ico(os.path.join(RES, "ver_scanner.ico"), scanner, small)
    write_ico(os.path.join(RES, "ver_engine.ico"), engine, small)
    write_ico(os.path.join(RES, "ver_signature.ico"), ver_signature, small)
    write_ico(os.path.join(RES, "ver_admin.ico"), gear, small)
    write_ico(os.path.join(RES, "ver_process.ico"), window_list, small)
    write_ico(os.path.join(RES, "ver_optimizer.ico"), gauge, small)
    write_ico(os.path.join(RES, "infected.ico"), infected, small)
    write_ico(os.path.join(RES, "finish_emblem.ico"), finish_emblem, (48, 60, 72, 96))
    write_ico(os.path.join(RES, "report_title.ico"), report_title, small)
