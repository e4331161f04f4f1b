#!/usr/bin/env python3
"""Writes videosize.ico: the program's icon, a 32x32 and a 16x16 image in 16 colours.

The picture is a small screen with a play mark and a larger frame behind it, the two
playback sizes. Run it again after changing the drawing below; the .ico is committed.
"""
import struct
import sys

# The standard 16-colour palette, as (blue, green, red) triples.
PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0x80), (0x00, 0x80, 0x00), (0x00, 0x80, 0x80),
    (0x80, 0x00, 0x00), (0x80, 0x00, 0x80), (0x80, 0x80, 0x00), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0x00, 0x00, 0xFF), (0x00, 0xFF, 0x00), (0x00, 0xFF, 0xFF),
    (0xFF, 0x00, 0x00), (0xFF, 0x00, 0xFF), (0xFF, 0xFF, 0x00), (0xFF, 0xFF, 0xFF),
]
BLACK, DARK_BLUE, GREY, LIGHT_GREY, BLUE, WHITE, YELLOW = 0, 4, 8, 7, 12, 15, 11
CLEAR = None


def draw(size):
    """Returns rows (top first) of palette indices, CLEAR where the icon is transparent."""
    s = size / 32.0
    px = [[CLEAR] * size for _ in range(size)]

    def rect(x0, y0, x1, y1, colour, fill=True):
        x0, y0, x1, y1 = (int(round(v * s)) for v in (x0, y0, x1, y1))
        for y in range(y0, y1):
            for x in range(x0, x1):
                edge = x in (x0, x1 - 1) or y in (y0, y1 - 1)
                if fill or edge:
                    px[y][x] = colour

    # The large frame behind, the small screen in front.
    rect(1, 3, 31, 27, BLACK)
    rect(2, 4, 30, 26, LIGHT_GREY)
    rect(4, 6, 28, 24, DARK_BLUE)
    rect(8, 10, 24, 22, BLACK)
    rect(9, 11, 23, 21, BLUE)
    # A play mark in the small screen.
    cx0, cy0, cy1 = 13 * s, 12.5 * s, 19.5 * s
    for y in range(size):
        for x in range(size):
            fy = y + 0.5
            if cy0 <= fy <= cy1:
                half = (cy1 - cy0) / 2
                reach = cx0 + (half - abs(fy - (cy0 + half))) * 1.6
                if cx0 <= x + 0.5 <= reach:
                    px[y][x] = WHITE
    # The stand.
    rect(12, 27, 20, 29, GREY)
    rect(8, 29, 24, 31, BLACK)
    return px


def image(size):
    px = draw(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for b, g, r in PALETTE)
    xor_stride = ((size * 4 + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor, mask = b'', b''
    for row in reversed(px):  # bottom-up
        nibbles = [0 if c is CLEAR else c for c in row]
        line = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2))
        xor += line.ljust(xor_stride, b'\0')
        line = bytearray(and_stride)
        for x, c in enumerate(row):
            if c is CLEAR:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(line)
    return header + palette + xor + mask


def main(path):
    sizes = [32, 16]
    images = [image(n) for n in sizes]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in zip(sizes, images):
        out += struct.pack('<BBBBHHII', n, n, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    out += b''.join(images)
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'videosize.ico')
