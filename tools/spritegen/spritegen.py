#!/usr/bin/env python3
"""Builds the template pet's sprite sheet and tray icon from the text sources.

The pixel art lives in assets/sprites as plain text, one character per sprite
pixel, so that every change to the pet is a readable diff. This script turns it
into the PNG resources (the sheet at 3 image pixels per sprite pixel, the tray
icon at 1; alpha 0 or 255; the sheet also as a palette PNG of the same pixels,
which the program reads), the program's Windows icon and,
with --preview, into enlarged pictures for reviewing the art.

Standard library only; the output is byte-for-byte the same on every run.
"""

import argparse
import os
import struct
import sys
import zlib

FRAME_W, FRAME_H = 64, 56
FRAME_COUNT = 24
SCALE = 3
# Drawing box over all frames, in sprite pixels (inclusive); the feet rest on FEET_ROW.
MIN_COL, MAX_COL = 6, 56
MIN_ROW, FEET_ROW = 1, 51
TRAY_SIZE = 44  # the tray picture, one image pixel per art pixel
TRANSPARENT = "."

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))


class ArtError(Exception):
    pass


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        return f.read().splitlines()


def content_lines(path):
    """Lines of a table file without comments and blank lines, with line numbers."""
    for number, line in enumerate(read_lines(path), 1):
        text = line.split("#", 1)[0].strip()
        if text:
            yield number, text


def load_palette(path):
    palette = {TRANSPARENT: (0, 0, 0, 0)}
    for number, text in content_lines(path):
        parts = text.split()
        if len(parts) < 2 or len(parts[0]) != 1 or len(parts[1]) != 6:
            raise ArtError(f"{path}:{number}: expected '<char> <rrggbb> [name]'")
        char, colour = parts[0], parts[1]
        if char in palette:
            raise ArtError(f"{path}:{number}: '{char}' defined twice")
        try:
            rgb = bytes.fromhex(colour)
        except ValueError:
            raise ArtError(f"{path}:{number}: bad colour '{colour}'") from None
        palette[char] = (rgb[0], rgb[1], rgb[2], 255)
    return palette


def load_grid(path, width, height, palette):
    rows = read_lines(path)
    if len(rows) != height:
        raise ArtError(f"{path}: {len(rows)} rows, expected {height}")
    for y, row in enumerate(rows):
        if len(row) != width:
            raise ArtError(f"{path}:{y + 1}: {len(row)} columns, expected {width}")
        for x, char in enumerate(row):
            if char not in palette:
                raise ArtError(f"{path}:{y + 1}:{x + 1}: '{char}' is not in the palette")
    return rows


def check_frame(name, rows):
    """The drawing box and the feet line are what the pet window relies on."""
    opaque = [(x, y) for y, row in enumerate(rows) for x, c in enumerate(row) if c != TRANSPARENT]
    if not opaque:
        raise ArtError(f"{name}: empty frame")
    for x, y in opaque:
        if not (MIN_COL <= x <= MAX_COL and MIN_ROW <= y <= FEET_ROW):
            raise ArtError(f"{name}: pixel at column {x}, row {y} lies outside the drawing box")
    if max(y for _, y in opaque) != FEET_ROW:
        raise ArtError(f"{name}: nothing stands on row {FEET_ROW}")


def load_frames(sprites, palette):
    table = os.path.join(sprites, "frames.txt")
    by_index = {}
    for number, text in content_lines(table):
        parts = text.split()
        if len(parts) != 2 or not parts[0].isdigit():
            raise ArtError(f"{table}:{number}: expected '<frame> <file>'")
        index = int(parts[0])
        if index in by_index or index >= FRAME_COUNT:
            raise ArtError(f"{table}:{number}: frame {index} repeated or out of range")
        by_index[index] = parts[1]
    missing = [i for i in range(FRAME_COUNT) if i not in by_index]
    if missing:
        raise ArtError(f"{table}: frames {missing} have no image")
    cache = {}
    frames = []
    for index in range(FRAME_COUNT):
        name = by_index[index]
        if name not in cache:
            path = os.path.join(sprites, "frames", name)
            cache[name] = load_grid(path, FRAME_W, FRAME_H, palette)
            check_frame(name, cache[name])
        frames.append((name, cache[name]))
    return frames


class Image:
    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width, self.height = width, height
        self.px = bytearray(bytes(fill) * (width * height))

    def put(self, x, y, rgba):
        if 0 <= x < self.width and 0 <= y < self.height:
            i = (y * self.width + x) * 4
            self.px[i:i + 4] = bytes(rgba)

    def block(self, x, y, size, rgba):
        for yy in range(y, y + size):
            for xx in range(x, x + size):
                self.put(xx, yy, rgba)

    def png(self):
        raw = bytearray()
        stride = self.width * 4
        for y in range(self.height):
            raw.append(0)
            raw += self.px[y * stride:(y + 1) * stride]

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))

    def png_indexed(self):
        """The same pixels as one byte each over a palette (PLTE with tRNS): a reader gets a
        quarter of the bytes to inflate and no colours to collect."""
        palette, index = [], {}
        raw = bytearray()
        for y in range(self.height):
            raw.append(0)
            for x in range(self.width):
                i = (y * self.width + x) * 4
                rgba = bytes(self.px[i:i + 4])
                if rgba[3] == 0:
                    rgba = bytes(4)  # every clear pixel is the same colour
                if rgba not in index:
                    if len(palette) == 256:
                        raise ArtError("more than 256 colours for the indexed sheet")
                    index[rgba] = len(palette)
                    palette.append(rgba)
                raw.append(index[rgba])

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 3, 0, 0, 0)
        plte = b"".join(c[:3] for c in palette)
        trns = bytes(c[3] for c in palette)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"PLTE", plte)
                + chunk(b"tRNS", trns) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
                + chunk(b"IEND", b""))

    def save(self, path):
        with open(path, "wb") as f:
            f.write(self.png())


def draw_grid(image, rows, palette, left, top, scale):
    for y, row in enumerate(rows):
        for x, char in enumerate(row):
            if char != TRANSPARENT:
                image.block(left + x * scale, top + y * scale, scale, palette[char])


def build_sheet(frames, palette):
    sheet = Image(FRAME_W * SCALE * FRAME_COUNT, FRAME_H * SCALE)
    for index, (_, rows) in enumerate(frames):
        draw_grid(sheet, rows, palette, index * FRAME_W * SCALE, 0, SCALE)
    return sheet


def build_tray(rows, palette):
    icon = Image(TRAY_SIZE, TRAY_SIZE)
    draw_grid(icon, rows, palette, 0, 0, 1)
    return icon


# The program's icon: the tray head at whole multiples, centred; Windows scales the largest
# fitting picture for the sizes in between.
ICON_SIZES = [(48, 1), (96, 2), (256, 5)]


def build_icon_image(rows, palette, size, unit):
    image = Image(size, size)
    offset = (size - TRAY_SIZE * unit) // 2
    draw_grid(image, rows, palette, offset, offset, unit)
    return image


def build_icon(rows, palette):
    """An .ico file whose pictures are PNG images (read by every Windows since Vista)."""
    pngs = [(size, build_icon_image(rows, palette, size, unit).png()) for size, unit in ICON_SIZES]
    header = struct.pack("<HHH", 0, 1, len(pngs))
    offset = len(header) + 16 * len(pngs)
    entries, data = b"", b""
    for size, png in pngs:
        dim = 0 if size == 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    return header + entries + data


# --- previews -------------------------------------------------------------------------------

GREY = (128, 128, 128, 255)
CHECK_A, CHECK_B = (150, 150, 150, 255), (110, 110, 110, 255)

# 3 x 5 digits for frame labels.
DIGITS = ["111101101101111", "010110010010111", "111001111100111", "111001111001111",
          "101101111001001", "111100111001111", "111100111101111", "111001010010010",
          "111101111101111", "111101111001111"]


def draw_label(image, text, left, top, scale, rgba=(255, 255, 255, 255)):
    for n, digit in enumerate(text):
        bits = DIGITS[int(digit)]
        for i, bit in enumerate(bits):
            if bit == "1":
                image.block(left + (n * 4 + i % 3) * scale, top + (i // 3) * scale, scale, rgba)


def draw_scaled(image, rows, palette, left, top, unit):
    """Nearest-neighbour drawing at a fractional unit, the way the pet window shows a frame."""
    width, height = int(FRAME_W * unit), int(FRAME_H * unit)
    for y in range(height):
        row = rows[min(FRAME_H - 1, int(y / unit))]
        for x in range(width):
            char = row[min(FRAME_W - 1, int(x / unit))]
            if char != TRANSPARENT:
                image.put(left + x, top + y, palette[char])


def write_previews(frames, palette, tray_rows, directory):
    os.makedirs(directory, exist_ok=True)
    big = 8
    for index, (_, rows) in enumerate(frames):
        image = Image(FRAME_W * big, FRAME_H * big)
        for y in range(FRAME_H):
            for x in range(FRAME_W):
                image.block(x * big, y * big, big, CHECK_A if (x + y) % 2 else CHECK_B)
        draw_grid(image, rows, palette, 0, 0, big)
        image.save(os.path.join(directory, f"frame-{index:02d}.png"))

    # Contact sheet: every frame at the sheet's own 3x, labelled, six to a row.
    cols, cell_w, cell_h = 6, FRAME_W * SCALE + 12, FRAME_H * SCALE + 24
    rows_n = (len(frames) + cols - 1) // cols
    contact = Image(cols * cell_w, rows_n * cell_h, GREY)
    for index, (_, rows) in enumerate(frames):
        left, top = (index % cols) * cell_w + 6, (index // cols) * cell_h + 4
        draw_grid(contact, rows, palette, left, top, SCALE)
        draw_label(contact, str(index), left, top + FRAME_H * SCALE + 4, 3)
    contact.save(os.path.join(directory, "contact.png"))

    # The three pet sizes, on a light, a mid and a dark desktop.
    units = (1.5, 2, 2.5)
    backgrounds = ((235, 235, 235, 255), GREY, (40, 44, 52, 255))
    picks = (0, 5, 8, 12, 13, 16, 18, 22)
    band_h = int(FRAME_H * 2.5) + 8
    sizes = Image(sum(int(FRAME_W * u) * len(picks) for u in units) + 40,
                  band_h * len(backgrounds))
    for b, colour in enumerate(backgrounds):
        for y in range(b * band_h, (b + 1) * band_h):
            for x in range(sizes.width):
                sizes.put(x, y, colour)
        left = 4
        for unit in units:
            for index in picks:
                draw_scaled(sizes, frames[index][1], palette, left, b * band_h + 4, unit)
                left += int(FRAME_W * unit)
            left += 12
    sizes.save(os.path.join(directory, "sizes.png"))

    tray = Image(TRAY_SIZE * 11 + 24, TRAY_SIZE * 8, GREY)
    draw_grid(tray, tray_rows, palette, 0, 0, 8)
    draw_grid(tray, tray_rows, palette, TRAY_SIZE * 8 + 8, 0, 2)
    draw_grid(tray, tray_rows, palette, TRAY_SIZE * 10 + 16, 0, 1)
    tray.save(os.path.join(directory, "tray.png"))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sprites", default=os.path.join(REPO, "assets", "sprites"),
                        help="folder of the text sources")
    parser.add_argument("--out", default=os.path.join(REPO, "assets"),
                        help="folder for template-pet.png, template-pet-indexed.png, tray-icon.png "
                             "and app-icon.ico")
    parser.add_argument("--preview", metavar="DIR", help="also write enlarged previews here")
    args = parser.parse_args(argv)
    try:
        palette = load_palette(os.path.join(args.sprites, "palette.txt"))
        frames = load_frames(args.sprites, palette)
        tray_rows = load_grid(os.path.join(args.sprites, "tray-icon.txt"), TRAY_SIZE, TRAY_SIZE,
                              palette)
    except (ArtError, OSError) as error:
        print(f"spritegen: {error}", file=sys.stderr)
        return 1
    os.makedirs(args.out, exist_ok=True)
    sheet = build_sheet(frames, palette)
    try:
        indexed = sheet.png_indexed()
    except ArtError as error:
        print(f"spritegen: {error}", file=sys.stderr)
        return 1
    sheet.save(os.path.join(args.out, "template-pet.png"))
    with open(os.path.join(args.out, "template-pet-indexed.png"), "wb") as f:
        f.write(indexed)
    build_tray(tray_rows, palette).save(os.path.join(args.out, "tray-icon.png"))
    with open(os.path.join(args.out, "app-icon.ico"), "wb") as f:
        f.write(build_icon(tray_rows, palette))
    if args.preview:
        write_previews(frames, palette, tray_rows, args.preview)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
