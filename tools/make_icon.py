#!/usr/bin/python3
"""Draws the program's icons: the window's icon group 128 (res/app.ico) and the desktop's theme
icons (res/icons/<N>x<N>/quorvellin.png and res/icons/scalable/quorvellin.svg).

The icon is a relay: a datagram and an arrow running into the face of a DE-9 serial connector.
The window's icon is pixel art, two images of 32x32 and 16x16 in the classic 16-colour palette with
an AND mask. The theme icons are one vector drawing of the same picture, written as the SVG and
rendered to every PNG size.

    /usr/bin/python3 tools/make_icon.py           writes the files under res/
    /usr/bin/python3 tools/make_icon.py --check   says which files under res/ differ from the drawing

Needs Debian's python3-pil. The outputs are committed; builds do not run this.
"""

import argparse
import io
import math
import pathlib
import struct
import sys

from PIL import Image, ImageDraw

# --- The window's icon: pixel art ---

# The classic 16-colour palette, in index order, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]

# One letter per pixel, naming a palette entry: K black, r maroon, g green, o olive, n navy,
# p purple, t teal, s silver, d grey, R red, G lime, Y yellow, B blue, M magenta, C cyan, W white.
# "." is transparent (AND mask set, colour index 0).
INDEX = {
    "K": 0, "r": 1, "g": 2, "o": 3, "n": 4, "p": 5, "t": 6, "s": 7,
    "d": 8, "R": 9, "G": 10, "Y": 11, "B": 12, "M": 13, "C": 14, "W": 15,
}
TRANSPARENT = "."

ICON_32 = [
    "...................dddddddddddd.",
    "..................dWWWWWddWWWWWd",
    "..................dWsssdKKdssssd",
    "..................dWsssKKKKssssd",
    "..................dWsssdKKdssssd",
    "..................dWKKssddsssssd",
    "..................dWKtKKKssssssd",
    "........g.........dWKtYYtKKKsssd",
    "........gg........dWKtYottttKssd",
    "........gGg.......dWKtttttYYtKsd",
    "........gGGg......dWKtttttYotKsd",
    "........gGGGg.....dWKtYYtttttKsd",
    "ggg.ggggGGGGGg....dWKtYotttttKsd",
    "gGg.gGGGGGGGGGg...dWKtttttYYtKsd",
    "gGg.gGGGGGGGGGGg..dWKtttttYotKsd",
    "gGg.gGGGGGGGGGGGg.dWKtYYtttttKsd",
    "gGg.gGGGGGGGGGGGg.dWKtYotttttKsd",
    "gGg.gGGGGGGGGGGg..dWKtttttYYtKsd",
    "gGg.gGGGGGGGGGg...dWKtttttYotKsd",
    "ggg.ggggGGGGGg....dWKtYYtttttKsd",
    "........gGGGg.....dWKtYotttttKsd",
    "........gGGg......dWKtttttYYtKsd",
    "........gGg.......dWKtttttYotKsd",
    "........gg........dWKtYYttttKssd",
    "........g.........dWKtYotKKKsssd",
    "..................dWKtKKKssssssd",
    "..................dWKKssddsssssd",
    "..................dWsssdKKdssssd",
    "..................dWsssKKKKssssd",
    "..................dWsssdKKdssssd",
    "..................dWssssddsssssd",
    "...................dddddddddddd.",
]

ICON_16 = [
    ".........ddddddd",
    ".........dssKssd",
    ".........dsssssd",
    "...g.....dKKKKsd",
    "...gg....dKYttKd",
    "...gGg...dKttYKd",
    "gggGGGg..dKYttKd",
    "gGGGGGGg.dKttYKd",
    "gGGGGGGg.dKYttKd",
    "gggGGGg..dKttYKd",
    "...gGg...dKYttKd",
    "...gg....dKttYKd",
    "...g.....dKKKKsd",
    ".........dsssssd",
    ".........dssKssd",
    ".........ddddddd",
]


def Pad4(data):
    """Bitmap rows are padded to a multiple of four bytes."""
    return data + bytes(-len(data) % 4)


def DibImage(art):
    """One icon image: BITMAPINFOHEADER, palette, 4-bit colour bitmap, 1-bit AND mask."""
    size = len(art)
    colour = b""
    mask = b""
    for row in reversed(art):  # bottom-up, as in every DIB
        indices = [0 if c == TRANSPARENT else INDEX[c] for c in row]
        colour += Pad4(bytes(indices[x] << 4 | indices[x + 1] for x in range(0, size, 2)))
        bits = 0
        for c in row:
            bits = bits << 1 | (c == TRANSPARENT)
        mask += Pad4(bits.to_bytes(size // 8, "big"))
    # The height counts colour bitmap and mask together.
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 4, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    return header + palette + colour + mask


def Ico(arts):
    """ICONDIR, one ICONDIRENTRY per image, then the images."""
    images = [DibImage(art) for art in arts]
    offset = 6 + 16 * len(images)
    out = struct.pack("<HHH", 0, 1, len(images))
    for art, image in zip(arts, images):
        out += struct.pack("<BBBBHHII", len(art), len(art), 16, 0, 1, 4, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


def CheckArt(art, size):
    if len(art) != size or any(len(row) != size for row in art):
        raise SystemExit(f"icon art must be {size}x{size}")
    unknown = set("".join(art)) - set(INDEX) - {TRANSPARENT}
    if unknown:
        raise SystemExit(f"unknown colour letters: {sorted(unknown)}")



# --- The theme icons: one vector drawing ---

# Coordinates are on a 32-unit square. Every shape is filled, none is stroked: an outline is a
# shape with its inset drawn over it, so that the SVG and the rendering agree exactly.
THEME_SIZES = (16, 24, 32, 48, 64, 128, 256)
UNITS = 32
OUTLINE = 1.0

GREEN_EDGE, GREEN, GREEN_LIGHT = "#0b5d1e", "#2eb84a", "#8be39a"
PLATE_EDGE, PLATE, PLATE_LIGHT = "#5f6368", "#c9cdd2", "#f1f3f4"
SHELL_EDGE, SHELL = "#202124", "#0d7c84"
PIN_EDGE, PIN = "#6b5800", "#ffd43b"
HOLE = "#202124"

ARROW = [(4, 11), (9, 11), (9, 5), (18, 16), (9, 27), (9, 21), (4, 21)]
DATAGRAM = (0, 11, 3, 21)
PLATE_BOX = (19, 0, 32, 32)
SHELL_OUTLINE = [(20.5, 6), (27.5, 6), (30.5, 9), (30.5, 23), (27.5, 26), (20.5, 26)]
PINS = [(24, 8.5 + 3.75 * i) for i in range(5)] + [(28, 10.375 + 3.75 * i) for i in range(4)]
PIN_RADIUS = 1.35
HOLES = [(25.5, 3), (25.5, 29)]
HOLE_RADIUS = 1.4


def Inset(points, distance):
    """The polygon whose edges run distance units inside those of points (counter-clockwise on
    screen, that is clockwise with y pointing down, keeps "inside" on the right)."""
    lines = []
    for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
        length = math.hypot(x1 - x0, y1 - y0)
        nx, ny = -(y1 - y0) / length, (x1 - x0) / length  # right-hand normal, y down
        lines.append(((x0 + nx * distance, y0 + ny * distance), (x1 - x0, y1 - y0)))
    inset = []
    for (p, d), (q, e) in zip(lines[-1:] + lines[:-1], lines):
        cross = d[0] * e[1] - d[1] * e[0]
        t = ((q[0] - p[0]) * e[1] - (q[1] - p[1]) * e[0]) / cross
        inset.append((round(p[0] + t * d[0], 4), round(p[1] + t * d[1], 4)))
    return inset


def Shrink(box, distance):
    x0, y0, x1, y1 = box
    return (x0 + distance, y0 + distance, x1 - distance, y1 - distance)


def ThemeShapes():
    """The drawing, back to front: (kind, geometry, colour) with kind "rect" (x0, y0, x1, y1,
    corner radius), "polygon" (points) or "circle" (x, y, radius)."""
    shapes = [
        ("rect", PLATE_BOX + (2.5,), PLATE_EDGE),
        ("rect", Shrink(PLATE_BOX, OUTLINE) + (1.5,), PLATE),
        ("rect", (20, 1, 21, 31, 0), PLATE_LIGHT),
    ]
    for x, y in HOLES:
        shapes.append(("circle", (x, y, HOLE_RADIUS), HOLE))
    shapes += [
        ("polygon", SHELL_OUTLINE, SHELL_EDGE),
        ("polygon", Inset(SHELL_OUTLINE, OUTLINE), SHELL),
    ]
    for x, y in PINS:
        shapes.append(("circle", (x, y, PIN_RADIUS), PIN_EDGE))
        shapes.append(("circle", (x, y, PIN_RADIUS - 0.6), PIN))
    shapes += [
        ("rect", DATAGRAM + (0.75,), GREEN_EDGE),
        ("rect", Shrink(DATAGRAM, OUTLINE) + (0,), GREEN),
        ("polygon", ARROW, GREEN_EDGE),
        ("polygon", Inset(ARROW, OUTLINE), GREEN),
        ("rect", (5, 12, 10, 14, 0), GREEN_LIGHT),
    ]
    return shapes


def Number(value):
    return f"{value:g}"


def Svg():
    body = []
    for kind, geometry, colour in ThemeShapes():
        if kind == "rect":
            x0, y0, x1, y1, radius = geometry
            corner = f' rx="{Number(radius)}"' if radius else ""
            body.append(f'  <rect x="{Number(x0)}" y="{Number(y0)}" width="{Number(x1 - x0)}" '
                        f'height="{Number(y1 - y0)}"{corner} fill="{colour}"/>')
        elif kind == "polygon":
            points = " ".join(f"{Number(x)},{Number(y)}" for x, y in geometry)
            body.append(f'  <polygon points="{points}" fill="{colour}"/>')
        else:
            x, y, radius = geometry
            body.append(f'  <circle cx="{Number(x)}" cy="{Number(y)}" r="{Number(radius)}" '
                        f'fill="{colour}"/>')
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
            f'viewBox="0 0 {UNITS} {UNITS}">\n' + "\n".join(body) + "\n</svg>\n")


def Render(size):
    """The drawing at size x size pixels: drawn at a multiple of the size, then averaged down,
    which gives every edge pixel its share of coverage."""
    scale = max(8, 2048 // size) * size / UNITS
    canvas = Image.new("RGBA", (round(UNITS * scale),) * 2, (0, 0, 0, 0))
    draw = ImageDraw.Draw(canvas)
    for kind, geometry, colour in ThemeShapes():
        if kind == "rect":
            x0, y0, x1, y1, radius = (v * scale for v in geometry)
            draw.rounded_rectangle((x0, y0, x1 - 1, y1 - 1), radius, fill=colour)
        elif kind == "polygon":
            draw.polygon([(x * scale, y * scale) for x, y in geometry], fill=colour)
        else:
            x, y, radius = (v * scale for v in geometry)
            draw.ellipse((x - radius, y - radius, x + radius - 1, y + radius - 1), fill=colour)
    return canvas.resize((size, size), Image.BOX)


def PngBytes(image):
    out = io.BytesIO()
    image.save(out, "PNG", optimize=True)
    return out.getvalue()


def Outputs():
    """Every file this draws, by its path under res/, as bytes."""
    CheckArt(ICON_32, 32)
    CheckArt(ICON_16, 16)
    outputs = {"app.ico": Ico([ICON_32, ICON_16]),
               "icons/scalable/quorvellin.svg": Svg().encode()}
    for size in THEME_SIZES:
        outputs[f"icons/{size}x{size}/quorvellin.png"] = PngBytes(Render(size))
    return outputs


def Same(path, data):
    """PNGs are compared by their pixels, so that another zlib's compression is no difference."""
    if not path.is_file():
        return False
    if path.suffix == ".png":
        with Image.open(path) as on_disk, Image.open(io.BytesIO(data)) as drawn:
            return (on_disk.size == drawn.size
                    and on_disk.convert("RGBA").tobytes() == drawn.convert("RGBA").tobytes())
    return path.read_bytes() == data


def Main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", action="store_true",
                        help="compare the files under res/ with the drawing, write nothing")
    arguments = parser.parse_args()
    res = pathlib.Path(__file__).resolve().parent.parent / "res"
    if arguments.check:
        stale = [name for name, data in Outputs().items() if not Same(res / name, data)]
        for name in stale:
            print(f"res/{name} differs from the drawing: run tools/make_icon.py", file=sys.stderr)
        return 1 if stale else 0
    for name, data in Outputs().items():
        path = res / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    return 0


if __name__ == "__main__":
    sys.exit(Main())
