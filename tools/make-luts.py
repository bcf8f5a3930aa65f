#!/usr/bin/env python3
"""Writes the sample looks of the LUT page: small 3D tables as ".cube" files, one
folder per group, and a preview of each look made by ffmpeg from a test picture.

    tools/make-luts.py [output folder, default share/links/lutfilters]
"""
import colorsys
import os
import subprocess
import sys

SIZE = 9


def clamp(v):
    return max(0.0, min(1.0, v))


def mix(a, b, t):
    return a + (b - a) * t


def luma(r, g, b):
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def teal(r, g, b):
    y = luma(r, g, b)
    # Shadows towards teal, highlights towards orange.
    return clamp(r + 0.18 * (y - 0.5)), clamp(g + 0.02), clamp(b - 0.2 * (y - 0.5))


def bleach(r, g, b):
    y = luma(r, g, b)
    c = lambda v: clamp(0.5 + (mix(v, y, 0.55) - 0.5) * 1.3)
    return c(r), c(g), c(b)


def noir(r, g, b):
    y = clamp(0.5 + (luma(r, g, b) - 0.5) * 1.5)
    return y, y, clamp(y * 1.04)


def sepia(r, g, b):
    return clamp(0.393 * r + 0.769 * g + 0.189 * b), clamp(0.349 * r + 0.686 * g + 0.168 * b), \
        clamp(0.272 * r + 0.534 * g + 0.131 * b)


def faded(r, g, b):
    f = lambda v, lift: clamp(lift + v * (0.85 - lift))
    return f(r, 0.12), f(g, 0.1), f(b, 0.14)


def warm(r, g, b):
    h, s, v = colorsys.rgb_to_hsv(r, g, b)
    r, g, b = colorsys.hsv_to_rgb(h, s * 0.8, v)
    return clamp(r * 1.08 + 0.03), clamp(g * 1.0 + 0.01), clamp(b * 0.82)


def silver(r, g, b):
    y = luma(r, g, b) ** 0.9
    return y, y, y


def cyanotype(r, g, b):
    y = luma(r, g, b)
    return clamp(mix(0.05, 0.85, y) * 0.6), clamp(mix(0.15, 0.95, y) * 0.85), clamp(mix(0.35, 1.0, y))


GROUPS = {
    "Cinematic": {"Teal": teal, "Bleach": bleach, "Noir": noir},
    "Vintage": {"Sepia": sepia, "Faded": faded, "Warm": warm},
    "Mono": {"Silver": silver, "Cyanotype": cyanotype},
}


def write_cube(path, title, look):
    with open(path, "w") as out:
        out.write('TITLE "%s"\nLUT_3D_SIZE %d\n' % (title, SIZE))
        step = 1.0 / (SIZE - 1)
        # Red changes fastest.
        for bi in range(SIZE):
            for gi in range(SIZE):
                for ri in range(SIZE):
                    out.write("%.4f %.4f %.4f\n" % look(ri * step, gi * step, bi * step))


def write_preview(cube, picture):
    source = "testsrc2=size=160x160:rate=1,format=rgb24"
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v", "1",
                    "-vf", "lut3d=file='%s'" % cube.replace("'", r"\'"), "-q:v", "4", picture], check=True)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join("share", "links", "lutfilters")
    pics = os.path.join(root, "pics")
    os.makedirs(pics, exist_ok=True)
    for group, looks in GROUPS.items():
        folder = os.path.join(root, "files", group)
        os.makedirs(folder, exist_ok=True)
        for name, look in looks.items():
            cube = os.path.join(folder, name + ".cube")
            write_cube(cube, name, look)
            write_preview(cube, os.path.join(pics, name + ".jpg"))


if __name__ == "__main__":
    main()
