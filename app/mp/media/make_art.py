#!/usr/bin/python3
"""The player's art: reads the name table (art_table.txt) and draws each
image as what it names, a glyph of the Material Design icon font (Debian's
fonts-material-design-icons-iconfont, Apache-2.0) or a shape of its own
(button frames, slider tracks and thumbs, LEDs, panel backdrops, the
default album art), in the table's colour. The golden-picture drawers of
the tests import the table reader, the art sizes and the drawing from here,
so the table is read one way only.

The table gives sizes in layout units. The toolkit loads an image at
(longer design side of the screen) / 2560 of its pixel size (art made for
a 2560-pixel screen, 3.2 pixels a unit), so each image is drawn 3.2 times
its size in units, rounded up: loaded on the 480 x 800 screen it is its size
in units again, and its box in units is that size at every screen scale.

Every image but the default album art is one colour with an alpha mask:
the toolkit reduces art by averaging straight (not premultiplied) colours,
and with one colour under the whole mask that agrees with any other
averaging, so a golden drawn from these images matches the screen.

    make_art.py TABLE OUT_DIR [--sheet FILE]

writes OUT_DIR/<name> for every line, and a manifest of the names written
("art.list"); images an older manifest named that the table no longer holds
are removed, so a renamed image does not linger in the build. --sheet also
writes a contact sheet: every image on a grey ground with its name under
it, the names in table order in the PNG's comment.
"""

import os
import re
import sys

_LINE = re.compile(r"^([A-Za-z0-9_.-]+\.png)\s+(\d+)x(\d+)\s+([0-9A-Fa-f]{6})\s+(\S+)$")
# A drawing: a glyph (icon:NAME, text:LETTERS, cover:NAME) or a shape,
# with an optional style after a slash.
_DRAWING = re.compile(r"^(icon|text|cover):([A-Za-z0-9_+-]+)(?:/(bar|plate|ring))?(/large)?$|"
                      r"^(frame|panel|track|thumb|led|ring|star)(?:/(dim|ring|fill|lit|open))?()$")
MANIFEST = "art.list"

ICON_FONT = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"
# The glyphs' names and codepoints, as the package gives them.
ICON_NAMES = "/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss"
LETTER_FONT = "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf"
SHEET_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def art_pixels(units):
    """The art's pixels for a side in units: 3.2 a unit, rounded up (in
    whole numbers: 16 / 5)."""
    return (units * 16 + 4) // 5


class TableError(Exception):
    pass


class Entry(tuple):
    """One line of the table: width and height in units, the colour, and
    the drawing ("icon:play_arrow/bar", "frame", ...)."""

    def __new__(cls, width, height, rgb, drawing):
        return super().__new__(cls, (width, height, rgb))

    def __init__(self, width, height, rgb, drawing):
        super().__init__()
        self.width, self.height, self.rgb, self.drawing = width, height, rgb, drawing


def read_table(path):
    """{name: Entry} in file order, sizes in layout units; an entry unpacks
    as (width, height, (r, g, b)). A malformed or repeated line is an error
    naming the line."""
    table = {}
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            m = _LINE.match(line)
            if m is None:
                raise TableError(f"{path}:{number}: not 'name.png WxH RRGGBB DRAWING': {line!r}")
            name, w, h, rgb = m.group(1), int(m.group(2)), int(m.group(3)), m.group(4)
            drawing = m.group(5)
            if name in table:
                raise TableError(f"{path}:{number}: {name} is listed twice")
            if w < 3 or h < 3 or w > 1024 or h > 1024:
                raise TableError(f"{path}:{number}: {name}: size {w}x{h} out of 3..1024")
            if _DRAWING.match(drawing) is None:
                raise TableError(f"{path}:{number}: {name}: no drawing {drawing!r}")
            colour = tuple(int(rgb[i:i + 2], 16) for i in (0, 2, 4))
            table[name] = Entry(w, h, colour, drawing)
    return table


_codepoints = None
_fonts = {}


def glyph_codepoint(name):
    """The icon font's codepoint of a glyph name; an unknown name is an
    error naming it."""
    global _codepoints
    if _codepoints is None:
        _codepoints = {}
        with open(ICON_NAMES, encoding="utf-8") as f:
            for line in f:
                m = re.match(r'\s*"([a-z0-9_]+)":\s*([0-9a-f]+),?', line)
                if m:
                    _codepoints[m.group(1)] = int(m.group(2), 16)
    if name not in _codepoints:
        raise TableError(f"the icon font has no glyph {name!r}")
    return _codepoints[name]


def _font(path, size):
    from PIL import ImageFont

    key = (path, size)
    if key not in _fonts:
        _fonts[key] = ImageFont.truetype(path, size)
    return _fonts[key]


def _symbol_mask(kind, arg, size, box, large=False):
    """An "L" mask of box's size with the glyph or the letters centred on
    their ink, at most `size` pixels on their longer side; a glyph's em is
    that size, a large glyph's ink (a slim glyph made bold enough to read
    on a small button)."""
    from PIL import Image, ImageDraw

    if kind == "text":
        text, path = arg.replace("+", " "), LETTER_FONT
    else:
        text, path = chr(glyph_codepoint(arg)), ICON_FONT
    # The icon font's glyphs fill about 20 of their 24-unit em; letters are
    # fitted on their ink.
    points = max(int(size * 24 / 20), 1) if kind != "text" else max(int(size), 1)
    font = _font(path, points)
    x0, y0, x1, y1 = font.getbbox(text)
    if kind == "text" and max(x1 - x0, y1 - y0) > size:
        points = max(int(points * size / max(x1 - x0, y1 - y0)), 1)
        font = _font(path, points)
        x0, y0, x1, y1 = font.getbbox(text)
    mask = Image.new("L", box, 0)
    if large and kind != "text":
        # The icon font's boxes are its em: the ink is found by drawing.
        ink = Image.new("L", (x1 + 1, y1 + 1), 0)
        ImageDraw.Draw(ink).text((0, 0), text, font=font, fill=255)
        ink = ink.crop(ink.getbbox())
        factor = size / max(ink.width, ink.height)
        font = _font(path, max(int(points * factor), 1))
        ink = Image.new("L", (int((x1 + 1) * factor) + 2, int((y1 + 1) * factor) + 2), 0)
        ImageDraw.Draw(ink).text((0, 0), text, font=font, fill=255)
        ink = ink.crop(ink.getbbox())
        mask.paste(ink, ((box[0] - ink.width) // 2, (box[1] - ink.height) // 2))
        return mask
    at = ((box[0] - (x1 - x0)) / 2 - x0, (box[1] - (y1 - y0)) / 2 - y0)
    ImageDraw.Draw(mask).text(at, text, font=font, fill=255)
    if mask.getbbox() is None:
        # A name the codepoints list knows but the font has no outline for.
        raise TableError(f"the font draws nothing for {arg!r}")
    return mask


def _smooth(size, paint):
    """An "L" mask of `size` painted by paint(draw, factor) at a multiple of
    the size and reduced by averaging: shapes with soft edges."""
    from PIL import Image, ImageDraw

    w, h = size
    factor = 4 if w * h <= 250000 else 2
    big = Image.new("L", (w * factor, h * factor), 0)
    paint(ImageDraw.Draw(big), factor)
    return big.resize(size, Image.BOX)


def _state(name):
    for state in ("off", "on", "sel", "switch"):
        if name.endswith(f"_{state}.png"):
            return state
    return None


def _frame_mask(name, size, style):
    """A button frame: a rounded outline with a faint inside while off, a
    filled face while on, and a filled face with a gap inside its rim while
    pressed (selected)."""
    from PIL import ImageChops

    w, h = size
    state = style or {"on": "fill", "sel": "lit"}.get(_state(name), None)
    side = min(w, h)
    rim = max(side * 0.07, 2)
    radius = side * 0.18

    def outer(d, k):
        d.rounded_rectangle((k, k, w * k - 1 - k, h * k - 1 - k), radius * k, fill=255)

    def inner(inset, value):
        def paint(d, k):
            d.rounded_rectangle((inset * k, inset * k, (w - inset) * k - 1, (h - inset) * k - 1),
                                max(radius - inset, 1) * k, fill=value)
        return paint

    face = _smooth(size, outer)
    if state == "fill":
        return face
    if state == "lit":
        gap = _smooth(size, inner(rim, 255))
        core = _smooth(size, inner(rim * 1.8, 255))
        return ImageChops.add(ImageChops.subtract(face, gap), core)
    hole = _smooth(size, inner(rim, 255 - 64))
    return ImageChops.subtract(face, hole)


def _panel_mask(size):
    """A backdrop: a filled face with a thin, fainter rim and slightly
    rounded corners (a few art pixels: stretched over a page, the face
    stays whole up to its edges)."""
    from PIL import ImageChops

    w, h = size
    rim = 3

    def face(d, k):
        d.rounded_rectangle((0, 0, w * k - 1, h * k - 1), rim * k, fill=150)

    def inside(d, k):
        d.rectangle((rim * k, rim * k, (w - rim) * k - 1, (h - rim) * k - 1), fill=255)

    return ImageChops.lighter(_smooth(size, face), _smooth(size, inside))


def _track_mask(size, open_ends=False):
    """A slider track: a pill along the longer side, half the box thick,
    with a fainter groove down its middle. Open, the bar runs to both ends
    square: a track the screens repeat along its length (a rail longer than
    the picture) then joins without a seam."""
    from PIL import ImageChops

    w, h = size
    long_w = w >= h
    thick = (h if long_w else w) * 0.5
    groove = thick * 0.3

    def pill(t, value):
        def paint(d, k):
            if long_w:
                top = (h - t) / 2
                box = (0, top * k, w * k - 1, (top + t) * k - 1)
            else:
                left = (w - t) / 2
                box = (left * k, 0, (left + t) * k - 1, h * k - 1)
            if open_ends:
                d.rectangle(box, fill=value)
            else:
                d.rounded_rectangle(box, t / 2 * k, fill=value)
        return paint

    return ImageChops.subtract(_smooth(size, pill(thick, 255)), _smooth(size, pill(groove, 110)))


def _thumb_mask(size, lit=False):
    """A slider thumb: a rounded knob with three grip lines across the way
    it travels (across its longer side; a square thumb moves sideways); lit
    (held), the lines solid and a gap inside its rim."""
    from PIL import ImageChops

    w, h = size
    radius = min(w, h) * 0.22
    vertical_lines = w <= h

    def knob(d, k):
        d.rounded_rectangle((k, k, w * k - 1 - k, h * k - 1 - k), radius * k, fill=255)

    def grips(d, k):
        line = max(min(w, h) * 0.05, 1.5)
        for i in (-1, 0, 1):
            if vertical_lines:
                x = w / 2 + i * w * 0.16
                d.rectangle(((x - line / 2) * k, h * 0.28 * k, (x + line / 2) * k, h * 0.72 * k),
                            fill=150)
            else:
                y = h / 2 + i * h * 0.16
                d.rectangle((w * 0.28 * k, (y - line / 2) * k, w * 0.72 * k, (y + line / 2) * k),
                            fill=150)

    if lit:
        def gap(d, k):
            t = max(min(w, h) * 0.08, 2)
            d.rounded_rectangle((t * k, t * k, (w - t) * k - 1, (h - t) * k - 1),
                                max(radius - t, 1) * k, outline=255, width=max(int(t * k / 2), 1))

        return ImageChops.subtract(_smooth(size, knob), _smooth(size, gap))
    return ImageChops.subtract(_smooth(size, knob), _smooth(size, grips))


def _led_mask(size, style):
    """An LED: a bright core fading out to the box's edge (a glow); dim: the
    core alone, smaller; ring: a thin ring around a small core."""
    from PIL import Image, ImageChops

    w, h = size
    core = {None: 0.42, "dim": 0.38}.get(style, 0.3)
    mask = Image.new("L", size, 0)
    cx, cy = (w - 1) / 2, (h - 1) / 2
    rx, ry = w / 2, h / 2
    pixels = mask.load()
    for y in range(h):
        for x in range(w):
            r = ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2
            r = r ** 0.5
            if style is None:
                a = 1.0 if r <= core else max(0.0, 1 - (r - core) / (1 - core)) ** 1.6
            else:
                a = 1.0 if r <= core else max(0.0, 1 - (r - core) / 0.06)
            pixels[x, y] = round(255 * a)
    if style == "ring":
        def ring(d, k):
            t = min(w, h) * 0.08
            d.ellipse((t * k, t * k, (w - t) * k - 1, (h - t) * k - 1), outline=255,
                      width=max(int(t * k), 1))
        mask = ImageChops.lighter(mask, _smooth(size, ring))
    return mask


def _ring_mask(size):
    """A round socket: a ring with a faint inside."""
    w, h = size

    def paint(d, k):
        t = min(w, h) * 0.1
        d.ellipse((k, k, w * k - 1 - k, h * k - 1 - k), fill=64)
        d.ellipse((k, k, w * k - 1 - k, h * k - 1 - k), outline=255, width=max(int(t * k), 1))

    return _smooth(size, paint)


def _star_mask(size):
    """A star of the star field: a soft dot with four thin rays."""
    from PIL import ImageChops

    w, h = size
    dot = _led_mask(size, None)

    def rays(d, k):
        t = max(min(w, h) * 0.06, 0.7)
        d.polygon([(w / 2 * k, 0), ((w / 2 + t) * k, h / 2 * k), (w / 2 * k, h * k - 1),
                   ((w / 2 - t) * k, h / 2 * k)], fill=200)
        d.polygon([(0, h / 2 * k), (w / 2 * k, (h / 2 - t) * k), (w * k - 1, h / 2 * k),
                   (w / 2 * k, (h / 2 + t) * k)], fill=200)

    return ImageChops.lighter(dot, _smooth(size, rays))


def _symbol_with_style(kind, arg, size, style, large=False):
    """A glyph or letters alone; with a lit bar under it (bar), cut out of a
    rounded plate (plate) or inside a ring (ring)."""
    from PIL import ImageChops

    w, h = size
    side = min(w, h)
    if style == "plate":
        radius = side * 0.22

        def plate(d, k):
            d.rounded_rectangle((side * 0.04 * k, side * 0.04 * k, (w - side * 0.04) * k - 1,
                                 (h - side * 0.04) * k - 1), radius * k, fill=255)

        return ImageChops.subtract(_smooth(size, plate), _symbol_mask(kind, arg, side * 0.66, size, large))
    if style == "bar":
        from PIL import Image

        symbol = _symbol_mask(kind, arg, side * 0.7, (w, round(h * 0.84)), large)
        mask = Image.new("L", size, 0)
        mask.paste(symbol, (0, 0))

        def bar(d, k):
            t = side * 0.09
            d.rounded_rectangle(((w / 2 - side * 0.3) * k, (h - t * 1.4) * k,
                                 (w / 2 + side * 0.3) * k - 1, (h - t * 0.4) * k - 1), t / 2 * k,
                                fill=255)

        return ImageChops.lighter(mask, _smooth(size, bar))
    if style == "ring":
        def ring(d, k):
            t = side * 0.07
            d.ellipse(((w - side) / 2 * k + t * k, (h - side) / 2 * k + t * k,
                       ((w + side) / 2 - t) * k - 1, ((h + side) / 2 - t) * k - 1), outline=255,
                      width=max(int(t * k), 1))

        return ImageChops.lighter(_symbol_mask(kind, arg, side * 0.62, size, large), _smooth(size, ring))
    return _symbol_mask(kind, arg, side * 0.84, size, large)


def _cover(entry, size):
    """The default album art: a rounded plate of the colour with the glyph
    in a lighter shade of it (the one image of two colours)."""
    from PIL import Image

    w, h = size
    kind, arg = entry.drawing.split(":", 1)
    light = tuple(round(c + (255 - c) * 0.55) for c in entry.rgb)
    image = Image.new("RGBA", size, entry.rgb + (0,))

    def plate(d, k):
        d.rounded_rectangle((0, 0, w * k - 1, h * k - 1), min(w, h) * 0.06 * k, fill=255)

    image.putalpha(_smooth(size, plate))
    symbol = _symbol_mask("icon", arg, min(w, h) * 0.62, size)
    image.paste(Image.new("RGBA", size, light + (255,)), (0, 0), symbol)
    # Pasting kept the plate's alpha under the glyph; the corners stay clear.
    return image


def draw(entry, name=""):
    """The art of one table entry, an RGBA image of its art pixels."""
    from PIL import Image

    size = (art_pixels(entry.width), art_pixels(entry.height))
    m = _DRAWING.match(entry.drawing)
    if m.group(1) == "cover":
        return _cover(entry, size)
    if m.group(1):
        mask = _symbol_with_style(m.group(1), m.group(2), size, m.group(3),
                                  m.group(4) is not None)
    else:
        shape, style = m.group(5), m.group(6)
        mask = {
            "frame": lambda: _frame_mask(name, size, style),
            "panel": lambda: _panel_mask(size),
            "track": lambda: _track_mask(size, style == "open"),
            "thumb": lambda: _thumb_mask(size, style == "lit"),
            "led": lambda: _led_mask(size, style if style in ("dim", "ring") else None),
            "ring": lambda: _ring_mask(size),
            "star": lambda: _star_mask(size),
        }[shape]()
    image = Image.new("RGBA", size, entry.rgb + (0,))
    image.putalpha(mask)
    return image


def draw_sheet(table, images):
    """The contact sheet: each image fitted into a cell on a grey ground
    (white faces show as the screens tint them, light), its name under it;
    the names, one a line in table order, in the PNG's comment."""
    from PIL import Image, ImageDraw, PngImagePlugin

    columns, cell_w, cell_h, picture = 7, 200, 150, 100
    rows = (len(table) + columns - 1) // columns
    sheet = Image.new("RGB", (columns * cell_w, rows * cell_h), (48, 48, 52))
    d = ImageDraw.Draw(sheet)
    font = _font(SHEET_FONT, 11)
    for i, name in enumerate(table):
        x, y = (i % columns) * cell_w, (i // columns) * cell_h
        d.rectangle((x + 4, y + 4, x + cell_w - 5, y + picture + 12), fill=(24, 24, 28))
        image = images[name]
        factor = min(picture / image.width, picture / image.height, 1.0)
        shown = image.resize((max(round(image.width * factor), 1),
                              max(round(image.height * factor), 1)), Image.BOX)
        sheet.paste(shown, (x + (cell_w - shown.width) // 2, y + 8 + (picture - shown.height) // 2),
                    shown)
        label = name[:-4]
        while d.textlength(label, font=font) > cell_w - 8 and len(label) > 4:
            label = label[:-1]
        d.text((x + cell_w / 2, y + picture + 26), label, font=font, fill=(230, 230, 230),
               anchor="mm")
        d.text((x + cell_w / 2, y + picture + 42),
               f"{table[name].width}x{table[name].height} {table[name].drawing}", font=font,
               fill=(150, 150, 160), anchor="mm")
    info = PngImagePlugin.PngInfo()
    info.add_text("Comment", "\n".join(table))
    return sheet, info


def _write_atomically(image, path, info=None):
    temporary = path + ".part"
    image.save(temporary, "PNG", pnginfo=info)
    os.replace(temporary, path)


def main(argv):
    args = list(argv[1:])
    sheet_path = None
    if "--sheet" in args:
        at = args.index("--sheet")
        if at + 1 >= len(args):
            args = []
        else:
            sheet_path = args[at + 1]
            del args[at:at + 2]
    if len(args) != 2:
        print("usage: make_art.py TABLE OUT_DIR [--sheet FILE]", file=sys.stderr)
        return 2
    table_path, out_dir = args
    try:
        table = read_table(table_path)
        images = {name: draw(entry, name) for name, entry in table.items()}
    except (OSError, TableError) as e:
        print(e, file=sys.stderr)
        return 1
    os.makedirs(out_dir, exist_ok=True)
    manifest = os.path.join(out_dir, MANIFEST)
    old = set()
    if os.path.exists(manifest):
        with open(manifest, encoding="utf-8") as f:
            old = {line.strip() for line in f if line.strip()}
    for name, image in images.items():
        _write_atomically(image, os.path.join(out_dir, name))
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
    if sheet_path:
        sheet, info = draw_sheet(table, images)
        _write_atomically(sheet, sheet_path, info)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
