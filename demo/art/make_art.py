#!/usr/bin/env python3
"""Draws the demo game's art: card pictures and UI parts in one atlas, the frames of the card
effect in another, a background texture, a button click and a background-music loop.

Standard library only, and deterministic: the same script writes the same bytes, so the
committed files can be checked against a fresh run (test demo_art_current).

    demo/art/make_art.py [OUT]   # OUT defaults to demo/content
"""

import math
import os
import struct
import sys
import wave
import zlib

# ----------------------------------------------------------------------------------------------
# Pictures


class Canvas:
    """RGBA pixels with straight alpha; shapes are drawn with a one-pixel soft edge."""

    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = bytearray(bytes(fill) * (w * h))

    def blend(self, x, y, rgb, a):
        if a <= 0 or x < 0 or y < 0 or x >= self.w or y >= self.h:
            return
        a = min(1.0, a)
        i = (y * self.w + x) * 4
        da = self.px[i + 3] / 255.0
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        for c in range(3):
            src = rgb[c] / 255.0
            dst = self.px[i + c] / 255.0
            self.px[i + c] = int(round((src * a + dst * da * (1 - a)) / oa * 255))
        self.px[i + 3] = int(round(oa * 255))

    def shape(self, x0, y0, x1, y1, coverage, rgb, alpha=1.0):
        """coverage(x, y) -> signed distance in pixels (negative inside)."""
        for y in range(max(0, int(y0)), min(self.h, int(math.ceil(y1)))):
            for x in range(max(0, int(x0)), min(self.w, int(math.ceil(x1)))):
                d = coverage(x + 0.5, y + 0.5)
                if d < 0.5:
                    self.blend(x, y, rgb, alpha * min(1.0, 0.5 - d))

    def rect(self, x, y, w, h, rgb, alpha=1.0, radius=0.0):
        def d(px, py):
            qx = abs(px - (x + w / 2)) - (w / 2 - radius)
            qy = abs(py - (y + h / 2)) - (h / 2 - radius)
            out = math.hypot(max(qx, 0), max(qy, 0))
            return out + min(max(qx, qy), 0) - radius
        self.shape(x - 1, y - 1, x + w + 1, y + h + 1, d, rgb, alpha)

    def circle(self, cx, cy, r, rgb, alpha=1.0):
        self.shape(cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1,
                   lambda px, py: math.hypot(px - cx, py - cy) - r, rgb, alpha)

    def ring(self, cx, cy, r, width, rgb, alpha=1.0):
        self.shape(cx - r - width - 1, cy - r - width - 1, cx + r + width + 1, cy + r + width + 1,
                   lambda px, py: abs(math.hypot(px - cx, py - cy) - r) - width / 2, rgb, alpha)

    def polygon(self, pts, rgb, alpha=1.0):
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]

        def d(px, py):
            inside = False
            best = 1e9
            n = len(pts)
            for i in range(n):
                ax, ay = pts[i]
                bx, by = pts[(i + 1) % n]
                if (ay > py) != (by > py) and px < (bx - ax) * (py - ay) / (by - ay) + ax:
                    inside = not inside
                ex, ey = bx - ax, by - ay
                t = max(0.0, min(1.0, ((px - ax) * ex + (py - ay) * ey) / (ex * ex + ey * ey)))
                best = min(best, math.hypot(px - ax - t * ex, py - ay - t * ey))
            return -best if inside else best
        self.shape(min(xs) - 1, min(ys) - 1, max(xs) + 1, max(ys) + 1, d, rgb, alpha)

    def line(self, x0, y0, x1, y1, width, rgb, alpha=1.0):
        ex, ey = x1 - x0, y1 - y0
        ll = ex * ex + ey * ey

        def d(px, py):
            t = max(0.0, min(1.0, ((px - x0) * ex + (py - y0) * ey) / ll))
            return math.hypot(px - x0 - t * ex, py - y0 - t * ey) - width / 2
        self.shape(min(x0, x1) - width, min(y0, y1) - width, max(x0, x1) + width,
                   max(y0, y1) + width, d, rgb, alpha)

    def vgradient(self, x, y, w, h, top, bottom):
        for j in range(h):
            t = j / max(1, h - 1)
            rgb = tuple(int(round(top[c] + (bottom[c] - top[c]) * t)) for c in range(3))
            for i in range(w):
                k = ((y + j) * self.w + x + i) * 4
                self.px[k:k + 4] = bytes((*rgb, 255))

    def paste(self, other, x, y):
        for j in range(other.h):
            src = other.px[j * other.w * 4:(j + 1) * other.w * 4]
            k = ((y + j) * self.w + x) * 4
            self.px[k:k + other.w * 4] = src

    def png(self):
        raw = b"".join(b"\x00" + bytes(self.px[y * self.w * 4:(y + 1) * self.w * 4])
                       for y in range(self.h))

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data +
                    struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
        return (b"\x89PNG\r\n\x1a\n" +
                chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def darker(rgb, f):
    return tuple(int(c * f) for c in rgb)


# The heroes of the card list: name, faction colour, weapon, hat. 1,000 cards cycle through them.
HEROES = [
    ("guan_yu", (46, 140, 72), "blade", "cap"),
    ("zhang_fei", (40, 110, 60), "spear", "none"),
    ("zhao_yun", (70, 160, 110), "spear", "crest"),
    ("liu_bei", (60, 130, 80), "sword", "crown"),
    ("cao_cao", (50, 90, 170), "sword", "crown"),
    ("xiahou_dun", (40, 70, 140), "blade", "cap"),
    ("sima_yi", (80, 90, 160), "fan", "cap"),
    ("sun_quan", (170, 60, 50), "sword", "crown"),
    ("zhou_yu", (190, 80, 60), "fan", "crest"),
    ("lu_bu", (120, 110, 110), "halberd", "crest"),
    ("diao_chan", (160, 100, 140), "fan", "flower"),
    ("zhuge_liang", (90, 140, 120), "fan", "cap"),
]

CARD_W, CARD_H = 96, 128


def draw_hero(index, name, color, weapon, hat):
    c = Canvas(CARD_W, CARD_H)
    c.vgradient(0, 0, CARD_W, CARD_H, tuple(min(255, v + 70) for v in color), darker(color, 0.55))
    # Hills behind the figure, different per card.
    c.polygon([(0, 96), (20 + index * 3 % 30, 70), (55, 92), (80 - index * 5 % 20, 66), (96, 90),
               (96, 128), (0, 128)], darker(color, 0.4), 0.8)
    ink = (30, 24, 28)
    skin = (236, 200, 160)
    robe = darker(color, 0.75)
    # Body, head, hat.
    c.polygon([(26, 128), (34, 78), (62, 78), (70, 128)], robe)
    c.polygon([(40, 78), (48, 96), (56, 78)], (240, 230, 210))
    c.circle(48, 60, 15, skin)
    c.rect(40, 56, 4, 3, ink)
    c.rect(52, 56, 4, 3, ink)
    if name in ("guan_yu", "zhang_fei", "lu_bu", "xiahou_dun"):
        c.polygon([(36, 66), (48, 90), (60, 66)], ink, 0.85)  # beard
    if hat == "cap":
        c.polygon([(33, 52), (48, 36), (63, 52)], ink)
    elif hat == "crown":
        c.rect(36, 40, 24, 10, (230, 190, 60))
        c.polygon([(36, 42), (40, 30), (44, 42)], (230, 190, 60))
        c.polygon([(52, 42), (56, 30), (60, 42)], (230, 190, 60))
    elif hat == "crest":
        c.rect(34, 42, 28, 9, (200, 200, 210))
        c.line(56, 42, 70, 20, 3, (220, 40, 40))
    elif hat == "flower":
        c.circle(60, 46, 6, (240, 120, 170))
        c.circle(60, 46, 2, (250, 230, 120))
    # Weapon in the right hand.
    steel = (210, 215, 225)
    if weapon == "blade":
        c.line(76, 120, 80, 30, 3, (120, 80, 40))
        c.polygon([(78, 34), (90, 16), (84, 44)], steel)
    elif weapon == "spear":
        c.line(74, 124, 82, 18, 3, (120, 80, 40))
        c.polygon([(80, 22), (84, 6), (86, 24)], steel)
    elif weapon == "halberd":
        c.line(74, 124, 82, 18, 3, (90, 60, 40))
        c.polygon([(80, 20), (92, 30), (82, 34)], steel)
        c.polygon([(82, 20), (84, 4), (86, 22)], steel)
    elif weapon == "sword":
        c.line(72, 110, 84, 56, 3, steel)
        c.line(68, 104, 78, 108, 3, (200, 170, 60))
    elif weapon == "fan":
        c.polygon([(70, 100), (62, 74), (90, 78)], (245, 245, 235))
        c.line(70, 100, 72, 112, 2, (120, 80, 40))
    return c


def draw_frame():
    # A sliced card frame: gold border, transparent centre.
    c = Canvas(32, 32)
    c.rect(0, 0, 32, 32, (222, 180, 70), radius=5)
    c.rect(4, 4, 24, 24, (0, 0, 0), radius=2)
    for i in range(len(c.px) // 4):  # punch the centre out
        if c.px[i * 4:i * 4 + 3] == b"\x00\x00\x00" and c.px[i * 4 + 3] == 255:
            c.px[i * 4 + 3] = 0
    return c


def draw_button(pressed, w=48, h=48):
    # Rounded, with a vertical gradient; the texture buttons use it at their own size.
    c = Canvas(w, h)
    top, bottom = ((200, 120, 50), (150, 70, 30)) if pressed else ((250, 180, 80), (200, 110, 40))
    c.rect(0, 0, w, h, darker(bottom, 0.6), radius=10)
    for j in range(2, h - 2):
        t = (j - 2) / max(1, h - 5)
        rgb = tuple(int(round(top[k] + (bottom[k] - top[k]) * t)) for k in range(3))
        for i in range(2, w - 2):
            dx = max(0.0, abs(i + 0.5 - w / 2) - (w / 2 - 10))
            dy = max(0.0, abs(j + 0.5 - h / 2) - (h / 2 - 10))
            cover = min(1.0, max(0.0, 8.5 - math.hypot(dx, dy)))
            c.blend(i, j, rgb, cover)
    c.rect(8, 5, w - 16, 3, (255, 255, 255), 0.25 if not pressed else 0.1, radius=1.5)
    return c


def draw_panel():
    # A sliced dialog background: gold edge, dark body.
    c = Canvas(48, 48)
    c.rect(0, 0, 48, 48, (200, 170, 90), radius=12)
    c.rect(3, 3, 42, 42, (28, 30, 46), radius=10)
    return c


def draw_star():
    c = Canvas(24, 24)
    pts = []
    for k in range(10):
        r = 11 if k % 2 == 0 else 4.5
        a = -math.pi / 2 + k * math.pi / 5
        pts.append((12 + r * math.cos(a), 12.5 + r * math.sin(a)))
    c.polygon(pts, (250, 210, 70))
    return c


def pack_atlas(name, pieces, columns, out_dir, texture):
    """Lays pieces (name, canvas, border) out in rows and writes the PNG and the atlas JSON."""
    cell_w = max(p[1].w for p in pieces) + 2
    rows = []
    x = y = row_h = 0
    placed = []
    width = columns * cell_w
    for pname, canvas, border in pieces:
        if x + canvas.w > width:
            x, y, row_h = 0, y + row_h + 2, 0
        placed.append((pname, canvas, border, x, y))
        x += canvas.w + 2
        row_h = max(row_h, canvas.h)
    height = y + row_h
    sheet = Canvas(width, height)
    sprites = []
    for pname, canvas, border, px, py in placed:
        sheet.paste(canvas, px, py)
        entry = '{"name": "%s", "x": %d, "y": %d, "w": %d, "h": %d' % (pname, px, py, canvas.w, canvas.h)
        if border:
            entry += ', "border": [%d, %d, %d, %d]' % border
        sprites.append("    " + entry + "}")
    os.makedirs(out_dir, exist_ok=True)
    write(os.path.join(out_dir, texture), sheet.png())
    atlas = '{\n  "texture": "%s",\n  "sprites": [\n%s\n  ]\n}\n' % (texture, ",\n".join(sprites))
    write(os.path.join(out_dir, name + ".atlas"), atlas.encode())


def draw_burst(frame, count):
    """One frame of the card effect: a ring that grows and fades, rays and sparks."""
    size = 128
    c = Canvas(size, size)
    t = frame / (count - 1)
    cx = cy = size / 2
    gold = (255, 214, 90)
    c.circle(cx, cy, 10 + 30 * t, (255, 250, 220), 0.55 * (1 - t))
    c.ring(cx, cy, 14 + 46 * t, 6 * (1 - t) + 1.5, gold, 1 - 0.8 * t)
    for k in range(8):
        a = k * math.pi / 4 + t * 0.6
        r0, r1 = 8 + 40 * t, 20 + 44 * t
        c.line(cx + r0 * math.cos(a), cy + r0 * math.sin(a), cx + r1 * math.cos(a),
               cy + r1 * math.sin(a), 3 * (1 - t) + 1, (255, 240, 180), 1 - t)
    for k in range(12):
        a = k * math.pi / 6 + 0.3
        r = 20 + 40 * t + (k % 3) * 4
        c.circle(cx + r * math.cos(a), cy + r * math.sin(a), 2.5 * (1 - t) + 0.8, (255, 255, 255), 1 - t)
    return c


# ----------------------------------------------------------------------------------------------
# Sounds


def write_wav(path, rate, samples):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    frames = b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 32767)))) for s in samples)
    # wave writes no time stamps, so the bytes depend only on the samples.
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames)


def click(rate):
    n = int(rate * 0.07)
    return [0.6 * math.exp(-t / (rate * 0.012)) * math.sin(2 * math.pi * (1400 - 600 * t / n) * t / rate)
            for t in range(n)]


def music(rate):
    # Two bars of a pentatonic tune over a drone, looping cleanly (whole periods per note).
    notes = [0, 2, 4, 7, 9, 7, 4, 2, 0, 4, 7, 12, 9, 7, 4, 2]
    base = 220.0
    beat = int(rate * 0.15)
    out = []
    for i, n in enumerate(notes):
        f = base * 2 ** (n / 12)
        for t in range(beat):
            env = min(1.0, t / (rate * 0.005)) * math.exp(-t / (rate * 0.09))
            drone = 0.12 * math.sin(2 * math.pi * 110 * (i * beat + t) / rate)
            out.append(0.35 * env * math.sin(2 * math.pi * f * t / rate) + drone)
    return out


# ----------------------------------------------------------------------------------------------


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "content")
    pieces = [("hero_" + h[0], draw_hero(i, *h), None) for i, h in enumerate(HEROES)]
    pieces += [("card_frame", draw_frame(), (6, 6, 6, 6)), ("btn_normal", draw_button(False), (12, 12, 12, 12)),
               ("btn_down", draw_button(True), (12, 12, 12, 12)), ("panel", draw_panel(), (14, 14, 14, 14)),
               ("star", draw_star(), None)]
    pack_atlas("cards", pieces, 6, os.path.join(out, "atlas", "cards"), "cards.png")
    count = 8
    frames = [("burst_%d" % i, draw_burst(i, count), None) for i in range(count)]
    pack_atlas("burst", frames, 4, os.path.join(out, "effect", "burst"), "burst.png")

    # Textures for UITexture widgets and the texture buttons (sliced by their borders).
    write(os.path.join(out, "textures", "demo", "white.png"), Canvas(4, 4, (255, 255, 255, 255)).png())
    # Texture buttons take their picture's size (SimpleButton makes it pixel-perfect).
    write(os.path.join(out, "textures", "demo", "btn_normal.png"), draw_button(False, 240, 72).png())
    write(os.path.join(out, "textures", "demo", "btn_down.png"), draw_button(True, 240, 72).png())
    bg = Canvas(8, 256)
    bg.vgradient(0, 0, 8, 256, (34, 30, 52), (12, 12, 20))
    write(os.path.join(out, "textures", "demo", "background.png"), bg.png())

    rate = 11025
    write_wav(os.path.join(out, "audio", "effect", "click.wav"), rate, click(rate))
    write_wav(os.path.join(out, "audio", "bgm_hero.wav"), rate, music(rate))


if __name__ == "__main__":
    main()
