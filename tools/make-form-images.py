#!/usr/bin/env python3
"""Draws the small images of the export form's style sheet: the radio indicators,
the audio expander's arrows, the combo arrow and the folder button, as 32 x 32 PNG
files with antialiased edges (each pixel is sampled 4 x 4 times).

    tools/make-form-images.py [images folder, default src/images]
"""
import math
import os
import struct
import sys
import zlib

SIZE = 32
SAMPLES = 4
GREY = (0xB3, 0xB3, 0xB3)
ACCENT = (0x54, 0x50, 0xFF)


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def polyline(points, width):
    def inside(x, y):
        return any(segment_distance(x, y, *points[i], *points[i + 1]) <= width / 2
                   for i in range(len(points) - 1))
    return inside


def ring(cx, cy, outer, inner):
    return lambda x, y: inner <= math.hypot(x - cx, y - cy) <= outer


def disc(cx, cy, radius):
    return lambda x, y: math.hypot(x - cx, y - cy) <= radius


def box(left, top, right, bottom):
    return lambda x, y: left <= x <= right and top <= y <= bottom


def union(*shapes):
    return lambda x, y: any(shape(x, y) for shape in shapes)


def render(layers):
    """layers: (shape, colour) pairs, later ones drawn over earlier ones."""
    rows = []
    for py in range(SIZE):
        row = bytearray()
        for px in range(SIZE):
            r = g = b = a = 0.0
            for shape, colour in layers:
                hits = sum(1 for i in range(SAMPLES) for j in range(SAMPLES)
                           if shape(px + (i + 0.5) / SAMPLES, py + (j + 0.5) / SAMPLES))
                cover = hits / (SAMPLES * SAMPLES)
                # Straight-alpha "over".
                out = cover + a * (1 - cover)
                if out > 0:
                    r = (colour[0] * cover + r * a * (1 - cover)) / out
                    g = (colour[1] * cover + g * a * (1 - cover)) / out
                    b = (colour[2] * cover + b * a * (1 - cover)) / out
                a = out
            row += bytes((round(r), round(g), round(b), round(a * 255)))
        rows.append(bytes(row))
    return rows


def write_png(path, rows):
    raw = b"".join(b"\0" + row for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
                  + chunk(b"IEND", b""))


def folder():
    back = union(box(5, 9, 14, 12), box(5, 11, 27, 24))
    return [(back, GREY), (box(7, 14, 25, 22), (0x17, 0x18, 0x26))]


IMAGES = {
    # The style sheet shows "checked.png" for an unchecked button and the other for a checked one.
    "icons/other/checked.png": [(ring(16, 16, 8, 6.5), GREY)],
    "icons/other/unchecked.png": [(ring(16, 16, 8, 6.5), ACCENT), (disc(16, 16, 4), ACCENT)],
    "icons/dark/32x32/down-arrow.png": [(polyline([(9, 13), (16, 20), (23, 13)], 2.2), GREY)],
    "icons/dark/32x32/up-arrow.png": [(polyline([(9, 19), (16, 12), (23, 19)], 2.2), GREY)],
    "icons/dark/32x32/combobox-arrow.png": [(polyline([(10, 13), (16, 19), (22, 13)], 2.6), GREY)],
    "icons/dark/32x32/selectfolder.png": folder(),
}


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src", "images")
    for name, layers in IMAGES.items():
        write_png(os.path.join(root, name), render(layers))
        print(name)


if __name__ == "__main__":
    main()
