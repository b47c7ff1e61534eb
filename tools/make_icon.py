#!/usr/bin/env python3
"""Draws the program's icon (group 128) and writes res/app.ico plus the PNG exports.

The icon is a relay: datagrams and an arrow running into the face of a DE-9 serial
connector. Two images, 32x32 and 16x16, in the classic 16-colour palette with an AND
mask. Standard library only; the outputs are committed, builds do not run this.
"""

import pathlib
import struct
import zlib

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


def Png(art):
    """8-bit RGBA PNG of one image, transparency taken from the mask."""
    def Chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b""
    for row in art:
        raw += b"\0"  # filter type: none
        for c in row:
            raw += bytes((0, 0, 0, 0)) if c == TRANSPARENT else bytes(PALETTE[INDEX[c]] + (255,))
    size = len(art)
    return (b"\x89PNG\r\n\x1a\n"
            + Chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + Chunk(b"IDAT", zlib.compress(raw, 9))
            + Chunk(b"IEND", b""))


def CheckArt(art, size):
    if len(art) != size or any(len(row) != size for row in art):
        raise SystemExit(f"icon art must be {size}x{size}")
    unknown = set("".join(art)) - set(INDEX) - {TRANSPARENT}
    if unknown:
        raise SystemExit(f"unknown colour letters: {sorted(unknown)}")


def Main():
    CheckArt(ICON_32, 32)
    CheckArt(ICON_16, 16)
    res = pathlib.Path(__file__).resolve().parent.parent / "res"
    (res / "app.ico").write_bytes(Ico([ICON_32, ICON_16]))
    for art in (ICON_16, ICON_32):
        path = res / "icons" / f"{len(art)}x{len(art)}" / "quorvellin.png"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(Png(art))


if __name__ == "__main__":
    Main()
