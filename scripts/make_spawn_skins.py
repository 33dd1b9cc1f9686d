#!/usr/bin/env python3
"""Writes the two spawn-marker images the renderer carries: data/skins/steve_skin.png and
data/skins/herobrine_skin.png, 16 x 32 RGBA pixel art of a blocky figure seen from the front
(brown hair, cyan shirt, blue trousers) on a transparent background; the second has blank white
eyes. Run from the repository root; the files are committed, so the build never runs this."""
import os
import struct
import zlib

CLEAR = (0, 0, 0, 0)
HAIR = (74, 52, 30, 255)
SKIN = (196, 148, 112, 255)
SHADE = (170, 125, 95, 255)
IRIS = (70, 60, 160, 255)
WHITE = (250, 250, 250, 255)
MOUTH = (120, 72, 56, 255)
SHIRT = (0, 170, 170, 255)
SHIRT_DARK = (0, 135, 135, 255)
TROUSERS = (50, 60, 170, 255)
TROUSERS_DARK = (38, 45, 130, 255)
SHOES = (90, 90, 90, 255)


def figure(blank_eyes):
    px = [[CLEAR] * 16 for _ in range(32)]

    def fill(x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                px[y][x] = colour

    fill(4, 0, 11, 7, SKIN)          # head
    fill(4, 0, 11, 1, HAIR)          # hair
    fill(4, 2, 4, 3, HAIR)
    fill(11, 2, 11, 3, HAIR)
    eye = WHITE if blank_eyes else IRIS
    px[4][5], px[4][6] = WHITE, eye
    px[4][9], px[4][10] = eye, WHITE
    if blank_eyes:
        px[4][6], px[4][9] = WHITE, WHITE
    fill(7, 5, 8, 5, SHADE)          # nose
    fill(6, 6, 9, 6, MOUTH)
    fill(4, 8, 11, 19, SHIRT)        # body
    fill(4, 18, 11, 19, SHIRT_DARK)
    fill(0, 8, 3, 13, SHIRT)         # arms: sleeves, then hands
    fill(12, 8, 15, 13, SHIRT)
    fill(0, 14, 3, 19, SKIN)
    fill(12, 14, 15, 19, SKIN)
    fill(4, 20, 11, 29, TROUSERS)    # legs
    fill(7, 22, 8, 29, TROUSERS_DARK)
    fill(4, 30, 11, 31, SHOES)
    return px


def png(pixels):
    h, w = len(pixels), len(pixels[0])
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    os.makedirs("data/skins", exist_ok=True)
    for name, blank in (("steve_skin.png", False), ("herobrine_skin.png", True)):
        with open(os.path.join("data/skins", name), "wb") as f:
            f.write(png(figure(blank)))


if __name__ == "__main__":
    main()
