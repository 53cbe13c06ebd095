#!/usr/bin/python3
"""The player's placeholder art: reads the name table (placeholder_art.txt)
and draws each image as a flat colour with a border of half that colour, so
that a screenshot shows where every image lies and which one it is. The
golden-picture drawer of the tests imports the table reader, the art sizes
and the drawing from here, so the table is read one way only.

The table gives sizes in layout units. The toolkit loads an image at
(longer design side of the screen) / 2560 of its pixel size (art made for
a 2560-pixel screen, 3.2 pixels a unit), so each image is drawn 3.2 times
its size in units, rounded up: loaded on the 480 x 800 screen it is its size
in units again, and its box in units is that size at every screen scale.
Its border is 3 pixels, about one on the 480 x 800 screen.

    make_placeholder_art.py TABLE OUT_DIR

writes OUT_DIR/<name> for every line, and a manifest of the names written
("placeholder_art.list"); images an older manifest named that the table no
longer holds are removed, so a renamed image does not linger in the build.
"""

import os
import re
import sys

_LINE = re.compile(r"^([A-Za-z0-9_.-]+\.png)\s+(\d+)x(\d+)\s+([0-9A-Fa-f]{6})$")
MANIFEST = "placeholder_art.list"
BORDER = 3


def art_pixels(units):
    """The art's pixels for a side in units: 3.2 a unit, rounded up (in
    whole numbers: 16 / 5)."""
    return (units * 16 + 4) // 5


class TableError(Exception):
    pass


def read_table(path):
    """{name: (width, height, (r, g, b))} in file order, sizes in layout
    units; a malformed or repeated line is an error naming the line."""
    table = {}
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            m = _LINE.match(line)
            if m is None:
                raise TableError(f"{path}:{number}: not 'name.png WxH RRGGBB': {line!r}")
            name, w, h, rgb = m.group(1), int(m.group(2)), int(m.group(3)), m.group(4)
            if name in table:
                raise TableError(f"{path}:{number}: {name} is listed twice")
            if w < 3 or h < 3 or w > 1024 or h > 1024:
                raise TableError(f"{path}:{number}: {name}: size {w}x{h} out of 3..1024")
            table[name] = (w, h, tuple(int(rgb[i:i + 2], 16) for i in (0, 2, 4)))
    return table


def border_colour(rgb):
    return tuple(c // 2 for c in rgb)


def draw_image(width, height, rgb):
    """The art of an image of width x height units."""
    from PIL import Image, ImageDraw

    w, h = art_pixels(width), art_pixels(height)
    image = Image.new("RGBA", (w, h), border_colour(rgb) + (255,))
    ImageDraw.Draw(image).rectangle((BORDER, BORDER, w - 1 - BORDER, h - 1 - BORDER),
                                    fill=rgb + (255,))
    return image


def _write_atomically(image, path):
    temporary = path + ".part"
    image.save(temporary, "PNG")
    os.replace(temporary, path)


def main(argv):
    if len(argv) != 3:
        print("usage: make_placeholder_art.py TABLE OUT_DIR", file=sys.stderr)
        return 2
    table_path, out_dir = argv[1], argv[2]
    try:
        table = read_table(table_path)
    except (OSError, TableError) as e:
        print(e, file=sys.stderr)
        return 1
    os.makedirs(out_dir, exist_ok=True)
    manifest = os.path.join(out_dir, MANIFEST)
    old = set()
    if os.path.exists(manifest):
        with open(manifest, encoding="utf-8") as f:
            old = {line.strip() for line in f if line.strip()}
    for name, (w, h, rgb) in table.items():
        _write_atomically(draw_image(w, h, rgb), os.path.join(out_dir, name))
    for name in sorted(old - set(table)):
        # Only names of our own manifest: plain names, never a path.
        if "/" not in name and name.endswith(".png"):
            try:
                os.remove(os.path.join(out_dir, name))
            except FileNotFoundError:
                pass
    with open(manifest + ".part", "w", encoding="utf-8") as f:
        f.write("".join(name + "\n" for name in table))
    os.replace(manifest + ".part", manifest)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
