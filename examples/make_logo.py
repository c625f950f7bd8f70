#!/usr/bin/env python3
"""make_logo.py: draws the demo installer's logo, demo/LOGO.BMP.

A 4-bit, 16-colour, bottom-up BMP of 192 x 56 pixels: the word DEMO in
block letters with a drop shadow on a yellow plate. The area around the
plate is pure blue (0, 0, 255), the installer's key colour, so that the
logo shown with the transparent flag lets the backdrop show through.

Run it from anywhere: python3 examples/make_logo.py
"""
import os
import struct

WIDTH, HEIGHT = 192, 56

# Palette entries as (red, green, blue).
PALETTE = [
    (0, 0, 0),        # 0 black
    (128, 0, 0),      # 1 dark red
    (0, 128, 0),      # 2 dark green
    (128, 128, 0),    # 3 olive
    (0, 0, 128),      # 4 navy
    (128, 0, 128),    # 5 purple
    (0, 128, 128),    # 6 teal
    (192, 192, 192),  # 7 light grey
    (128, 128, 128),  # 8 grey
    (255, 0, 0),      # 9 red
    (0, 255, 0),      # 10 green
    (255, 255, 0),    # 11 yellow
    (0, 0, 255),      # 12 pure blue: the key colour
    (255, 0, 255),    # 13 magenta
    (0, 255, 255),    # 14 cyan
    (255, 255, 255),  # 15 white
]
KEY, PLATE, EDGE, INK, SHADOW = 12, 11, 3, 1, 8

# Block letters, 5 x 7 cells.
LETTERS = {
    "D": ["1111 ", "1   1", "1   1", "1   1", "1   1", "1   1", "1111 "],
    "E": ["11111", "1    ", "1    ", "1111 ", "1    ", "1    ", "11111"],
    "M": ["1   1", "11 11", "1 1 1", "1 1 1", "1   1", "1   1", "1   1"],
    "O": [" 111 ", "1   1", "1   1", "1   1", "1   1", "1   1", " 111 "],
}
CELL = 5  # pixels per letter cell


def draw():
    # pixels[y][x], y = 0 at the top.
    pixels = [[KEY] * WIDTH for _ in range(HEIGHT)]
    for y in range(4, HEIGHT - 4):
        for x in range(4, WIDTH - 4):
            corner = min(x - 4, WIDTH - 5 - x) < 3 and min(y - 4, HEIGHT - 5 - y) < 3
            if corner and (min(x - 4, WIDTH - 5 - x) + min(y - 4, HEIGHT - 5 - y)) < 3:
                continue
            edge = x in (4, WIDTH - 5) or y in (4, HEIGHT - 5)
            pixels[y][x] = EDGE if edge else PLATE
    text = "DEMO"
    text_width = len(text) * 6 * CELL - CELL
    left = (WIDTH - text_width) // 2
    top = (HEIGHT - 7 * CELL) // 2
    for shadow, colour in ((2, SHADOW), (0, INK)):
        for i, letter in enumerate(text):
            for row, bits in enumerate(LETTERS[letter]):
                for col, bit in enumerate(bits):
                    if bit != "1":
                        continue
                    for dy in range(CELL):
                        for dx in range(CELL):
                            x = left + (i * 6 + col) * CELL + dx + shadow
                            y = top + row * CELL + dy + shadow
                            pixels[y][x] = colour
    return pixels


def write_bmp(path, pixels):
    stride = ((WIDTH * 4 + 31) // 32) * 4
    bits = bytearray()
    for y in range(HEIGHT - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(0, WIDTH, 2):
            row.append((pixels[y][x] << 4) | pixels[y][x + 1])
        row.extend(b"\0" * (stride - len(row)))
        bits.extend(row)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 4, 0, len(bits), 2835, 2835, 16, 0)
    offset = 14 + len(info) + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(header + info + table + bits)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    write_bmp(os.path.join(here, "demo", "LOGO.BMP"), draw())
