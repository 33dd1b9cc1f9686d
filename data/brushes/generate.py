#!/usr/bin/env python3
"""Writes the six built-in brush pictures beside this script: 128 x 128 8-bit grey PNGs.

The first four follow their formulas exactly; the noisy and eroded circles are seeded noise of
the look their names promise, so running the script again writes the same bytes.
Usage: python3 data/brushes/generate.py
"""
import math
import os
import random
import struct
import zlib

SIZE = 128


def frame(i):
    """Pixel centre i in the -1..1 frame of the mask."""
    return 2.0 * i / (SIZE - 1) - 1.0


def soft(t):
    return (math.cos(math.pi * t) + 1.0) / 2.0 if t < 1.0 else 0.0


def soft_circle(x, z):
    return 255 * soft(math.hypot(frame(x), frame(z)))


def hard_circle(x, z):
    return 255 if math.hypot(frame(x), frame(z)) <= 1.0 else 0


def soft_square(x, z):
    return 255 * soft(max(abs(frame(x)), abs(frame(z))))


def hard_square(x, z):
    return 255


def value_noise(seed, cells):
    """Smooth noise on a grid of `cells` x `cells` lattice points, bilinear between them."""
    rng = random.Random(seed)
    lattice = [[rng.random() for _ in range(cells + 1)] for _ in range(cells + 1)]

    def at(x, z):
        gx, gz = x / (SIZE - 1) * cells, z / (SIZE - 1) * cells
        x0, z0 = min(int(gx), cells - 1), min(int(gz), cells - 1)
        fx, fz = gx - x0, gz - z0
        fx, fz = fx * fx * (3 - 2 * fx), fz * fz * (3 - 2 * fz)
        top = lattice[z0][x0] + (lattice[z0][x0 + 1] - lattice[z0][x0]) * fx
        bottom = lattice[z0 + 1][x0] + (lattice[z0 + 1][x0 + 1] - lattice[z0 + 1][x0]) * fx
        return top + (bottom - top) * fz

    return at


def noisy_circle():
    grain = random.Random(7)
    out = []
    for z in range(SIZE):
        for x in range(SIZE):
            d = math.hypot(frame(x), frame(z))
            base = 234 * (1 - d) ** 2 if d < 1 else 0.0
            out.append(min(234.0, base * (0.85 + 0.3 * grain.random())))
    return out


def eroded_circle():
    coarse, fine = value_noise(11, 6), value_noise(12, 17)
    out = []
    for z in range(SIZE):
        for x in range(SIZE):
            d = math.hypot(frame(x), frame(z))
            falloff = 1 - d * d if d < 1 else 0.0
            ridges = 1 - abs(2 * fine(x, z) - 1)  # sharp creases where the fine noise crosses 0.5
            out.append(min(198.0, falloff * (125 + 45 * coarse(x, z) + 40 * ridges)))
    return out


def grid(f):
    return [f(x, z) for z in range(SIZE) for x in range(SIZE)]


def png(values):
    rows = b""
    for z in range(SIZE):
        row = bytes(max(0, min(255, round(v))) for v in values[z * SIZE:(z + 1) * SIZE])
        rows += b"\x00" + row

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 0, 0, 0, 0)  # 8-bit grey, not interlaced
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


BRUSHES = [
    ("Soft_circle", grid(soft_circle)),
    ("Hard_circle", grid(hard_circle)),
    ("Soft_square", grid(soft_square)),
    ("Hard_square", grid(hard_square)),
    ("Noisy_circle", noisy_circle()),
    ("Eroded_circle", eroded_circle()),
]

if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, values in BRUSHES:
        with open(os.path.join(here, name + ".png"), "wb") as f:
            f.write(png(values))
