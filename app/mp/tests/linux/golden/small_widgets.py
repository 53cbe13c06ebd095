#!/usr/bin/python3
"""The expected pictures of small windows of the main screen, drawn with
Pillow from their layout rules and the player's art table (never from
the player's code), in the folder layout first_picture.py compares:
golden.png, mask.png (white: not compared) and controls.json (each checked
rectangle and the colour it must hold).

    small_widgets.py card --size WxH --out DIR [--art RRGGBB --art-size WxH]
        the playing-now card: a black card over the whole portrait screen,
        the song's picture (one flat colour) fitted into the card, the track
        band's shade across its top over it, the band's three text lines
        left out
    small_widgets.py strip --table FILE --size WxH --out DIR
        the library's category strip once it has slid in: the tinted panel
        along the left edge over the list area, its rows (the list view's
        own rows) left out, and everything outside the strip left out
    small_widgets.py entry --table FILE --size WxH --out DIR
        the text entry as it opens on one row of text: the dimmed screen,
        the row across the top in the accent colour over it (its text left
        out) and the paste, undo, clear and done buttons under it
    small_widgets.py trackbar --table FILE --size WxH --kinds K,K... --out DIR
        the track category bar once it has slid in over the play controls:
        the icons of the playing track's categories (album, artist, genre,
        folder, year: the ones given, in that order) in their cells across
        the bar; everything else, the bar's own panel among it, left out
    small_widgets.py clock --size WxH --out DIR
        the standby clock over the whole screen: black, its 480-unit dial
        centred, the four quarter-hour ticks, the centre disc and the month
        dial's centre disc compared (the hands pass the month dial: the
        caller shows a time that keeps them clear of it); the hands, the
        other ticks, the month dial's ring and the date box (its text and
        panel) left out, the black beyond the ticks' ring compared

Compare with `first_picture.py compare --golden DIR --shot FILE`.

Where the rules leave a value to the toolkit, this script reads them so:
- positions are layout units, y up from the bottom; at 480 x 800 a unit is
  a pixel;
- a tinted image is its art's colour times the tint, laid over what lies
  behind at the tint's alpha (the list area behind the strip is black);
- an image panel stretched to a size keeps its art's border only at its
  edges, as wide as the stretch makes it: two pixels at the sides and the
  top, eight at the stretched bottom are left out (the art's reduction and
  the panel's filter decide them).
"""

import argparse
import json
import os
import sys

from PIL import Image, ImageDraw, ImageFilter

from first_picture import THEME, paste_art

# The default interface colour and its alpha ("CtrlColor" 0x666666 at 0.7),
# which tint the library strip's panel.
PANEL_TINT = (0x66, 0x66, 0x66)
PANEL_ALPHA = 0.7
# The list area of the portrait layout (units, from the bottom): it stands
# on the library page's 80-unit button strip and holds the whole 80-unit
# rows that fit under the top strip's 74-unit room; the category strip is
# 100 wide less 22, and its list rows are 80 high from its top, moved 5
# right.
BUTTON_STRIP = 80
TOP_STRIP = 74
ROW_HEIGHT = 80
STRIP_WIDTH = 100 - 22
ROW_X = 5


def list_area(width, height):
    """The list area's top and bottom pixel rows on a screen `width` by
    `height`: in the wide (landscape) layout the top strip slides away and
    the list takes the page's whole height."""
    if width > height:
        return 0, height
    rows = (height - BUTTON_STRIP - TOP_STRIP) // ROW_HEIGHT
    bottom = height - BUTTON_STRIP
    return bottom - rows * ROW_HEIGHT, bottom


def art_tool(table_path):
    """The art tool beside the table (make_art.py), which reads the table
    and draws its images."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(table_path)))
    import make_art
    return make_art


def read_table(path):
    """The art table: name -> entry, unpacking as (w, h, (r, g, b))."""
    return art_tool(path).read_table(path)


def loaded_art(table_path, table, name, side):
    """An image's art as the 480 x 800 screen loads it, `side` pixels
    square (a unit a pixel): RGBA, reduced by averaging."""
    face = art_tool(table_path).draw(table[name], name)
    return face.resize((side, side), Image.BOX)


def size_of(text):
    w, h = (int(v) for v in text.split("x"))
    return w, h


def write(out, golden, mask, controls):
    budget = sum(2 * ((c["rect"][2] - c["rect"][0]) + (c["rect"][3] - c["rect"][1]))
                 for c in controls)
    os.makedirs(out, exist_ok=True)
    golden.save(os.path.join(out, "golden.png"))
    mask.save(os.path.join(out, "mask.png"))
    with open(os.path.join(out, "controls.json"), "w", encoding="utf-8") as f:
        json.dump({"size": list(golden.size), "budget": budget, "controls": controls}, f,
                  indent=1)


# The default theme's colours the text entry takes: the panel colour the
# dimming backdrop ends with (grey 0x66 at full alpha, so nothing of the
# screen under it shows), the accent ("common_s") its rows are tinted with at
# 0.2, and the builders' tint of button icons ("button_fg").
ENTRY_PANEL = (0x66, 0x66, 0x66)
ENTRY_ACCENT = THEME["accent"]
ENTRY_ROW_ALPHA = 0.2
BUTTON_FG = THEME["button_fg"]
# Rows are 40 units high (the default font scale) from the layout margin
# under the screen's top; the buttons stand a margin under the last row,
# 64 units square, each centred in its quarter of the screen's width.
ENTRY_MARGIN = 10
ENTRY_ROW = 40
ENTRY_BUTTON = 64
# Left to right: paste, undo, clear, done, each with its off icon.
ENTRY_ICONS = ("button_paste_off.png", "button_undo_off.png", "button_cancel_off.png",
               "button_done_off.png")
# The frame's rim and the reduction's edge at a button's sides are
# left out: this many pixels at each side.
ART_EDGE = 3


def entry(args):
    """The entry covers the whole screen: at 480 x 800 and at 800 x 480 a
    unit is a pixel. Row 0 spans the screen's width from the margin under
    its top, ENTRY_ROW high; its text stands at its left, so its left half
    is left out. The buttons' icons cover their frames (both 64 square)."""
    width, height = size_of(args.size)
    table = read_table(args.table)
    golden = Image.new("RGB", (width, height), ENTRY_PANEL)
    mask = Image.new("L", (width, height), 0)
    g = ImageDraw.Draw(golden)
    m = ImageDraw.Draw(mask)
    row = tuple(round(ENTRY_ROW_ALPHA * a + (1 - ENTRY_ROW_ALPHA) * p)
                for a, p in zip(ENTRY_ACCENT, ENTRY_PANEL))
    row_top, row_bottom = ENTRY_MARGIN, ENTRY_MARGIN + ENTRY_ROW
    g.rectangle((0, row_top, width - 1, row_bottom - 1), fill=row)
    m.rectangle((0, row_top, width // 2 - 1, row_bottom - 1), fill=255)
    controls = [{"name": "Lyr[BACK] row 0", "rect": [width // 2, row_top, width, row_bottom],
                 "colour": list(row)}]
    top = row_bottom + ENTRY_MARGIN
    column = width // 4
    for i, name in enumerate(ENTRY_ICONS):
        _, _, art = table[name]
        colour = tuple(round(a * t / 255) for a, t in zip(art, BUTTON_FG))
        left = i * column + (column - ENTRY_BUTTON) // 2
        right, bottom = left + ENTRY_BUTTON, top + ENTRY_BUTTON
        # The button's off frame (tinted with the button background, white)
        # under its icon.
        paste_art(golden, loaded_art(args.table, table, "button_sq_off.png", ENTRY_BUTTON),
                  (left, top), THEME["button_bg"])
        paste_art(golden, loaded_art(args.table, table, name, ENTRY_BUTTON), (left, top),
                  BUTTON_FG)
        m.rectangle((left, top, right - 1, bottom - 1), fill=255)
        m.rectangle((left + ART_EDGE, top + ART_EDGE, right - 1 - ART_EDGE,
                     bottom - 1 - ART_EDGE), fill=0)
        controls.append({"name": name, "rect": [left, top, right, bottom],
                         "colour": list(colour)})
    controls.append({"name": "Lyr[BACK]", "rect": [0, top + ENTRY_BUTTON + ENTRY_MARGIN, width,
                                                   height], "colour": list(ENTRY_PANEL)})
    write(args.out, golden, mask, controls)
    return 0


def card(args):
    """The card is W by H units (the screen's short and long side), its
    window at the screen's origin; the black rectangle covers the window.
    On a landscape screen (the wide layout) its client layer lies 320 units
    lower, its heights are scaled by 0.81 and its band is 86.67 high, else
    107; the band lies at the card's top, black at 0.75 over whatever lies
    under it, its three lines 30, 67 and 97 units (scaled) under the card's
    top edge (their baselines' rows), 10 units in. The art, loaded at the
    card's size (fitted into W by H, its shape kept), has its lower left
    corner 230 units above the card's bottom; in the wide layout it is
    scaled by 0.85 in height and moved 89 units up."""
    width, height = size_of(args.size)
    w, h = min(width, height), max(width, height)
    wide = height < width
    lower, s, band_units = (-320, 0.81, 86.67) if wide else (0, 1.0, 107.0)

    def row(y):
        """The pixel row of a height in units above the screen's bottom."""
        return height - round(y)

    golden = Image.new("RGB", (width, height), (0, 0, 0))
    g = ImageDraw.Draw(golden)
    controls = []
    art_top = art_bottom = None
    if args.art:
        colour = tuple(int(args.art[i:i + 2], 16) for i in (0, 2, 4))
        aw, ah = size_of(args.art_size)
        factor = min(w / aw, h / ah)
        aw, ah = round(aw * factor), round(ah * factor)
        at = 230 + lower + (89 if wide else 0)
        art_bottom = row(at)
        art_top = row(at + ah * (0.85 if wide else 1.0))
        g.rectangle((0, art_top, aw - 1, art_bottom - 1), fill=colour)
        controls.append({"name": "Img[ALBUM-ART]", "rect": [0, art_top, aw, art_bottom],
                         "colour": list(colour)})
    band_top = row(h + lower)
    band_bottom = row(h + lower - band_units)
    shaded = Image.eval(golden.crop((0, band_top, w, band_bottom)), lambda v: round(v * 0.25))
    golden.paste(shaded, (0, band_top))
    if art_top is not None and art_top < band_bottom:
        controls[-1]["rect"][1] = band_bottom
        controls.append({"name": "band over the art",
                         "rect": [0, max(art_top, band_top), 10, band_bottom],
                         "colour": list(shaded.getpixel((0, shaded.height - 1)))})
    mask = Image.new("L", (width, height), 0)
    d = ImageDraw.Draw(mask)
    # Text is left out: from the card's top to under the last line, across
    # the card less the lines' 10-unit indent.
    d.rectangle((10, band_top, w - 1, band_bottom - 1), fill=255)
    # Beside a landscape screen's card nothing is checked.
    if w < width:
        d.rectangle((w, 0, width - 1, height - 1), fill=255)
    below = art_bottom if art_bottom is not None else band_bottom
    if below < height:
        controls.append({"name": "INFO-WIDGET", "rect": [0, below, w, height],
                         "colour": [0, 0, 0]})
    write(args.out, golden, mask, controls)
    return 0


def strip(args):
    width, height = size_of(args.size)
    if (width, height) not in ((480, 800), (800, 480)):
        print("the strip's golden is drawn for the 480x800 and 800x480 layouts only")
        return 1
    table = read_table(args.table)
    _, _, art = table["back_gainctrl.png"]
    colour = tuple(round(a * t / 255 * PANEL_ALPHA) for a, t in zip(art, PANEL_TINT))
    golden = Image.new("RGB", (width, height), (0, 0, 0))
    mask = Image.new("L", (width, height), 255)
    # The strip over the list area, exactly its rows high, STRIP_WIDTH wide,
    # at the left edge once slid in.
    top, bottom = list_area(width, height)
    g = ImageDraw.Draw(golden)
    m = ImageDraw.Draw(mask)
    g.rectangle((0, top, STRIP_WIDTH - 1, bottom - 1), fill=colour)
    m.rectangle((0, top, STRIP_WIDTH - 1, bottom - 1), fill=0)
    # Its edges (the art's border) and the rows are not compared; the rows
    # start at the strip's top (a list view is lifted no further than its
    # area's top) and fill it whole rows deep.
    for x0, y0, x1, y1 in ((0, top, 1, bottom - 1), (STRIP_WIDTH - 2, top, STRIP_WIDTH - 1,
                                                      bottom - 1),
                           (0, bottom - 8, STRIP_WIDTH - 1, bottom - 1),
                           (0, top, STRIP_WIDTH - 1, top + 1)):
        m.rectangle((x0, y0, x1, y1), fill=255)
    rows = top + ((bottom - top) // ROW_HEIGHT) * ROW_HEIGHT
    m.rectangle((ROW_X, top, STRIP_WIDTH - 1, rows - 1), fill=255)
    controls = [
        {"name": "LIB-CAT left edge", "rect": [2, top + 2, ROW_X, rows], "colour": list(colour)},
        # Right of the strip the list's own background shows.
    ]
    # Below the last whole row the panel shows.
    if rows < bottom - 8:
        controls.append({"name": "LIB-CAT foot", "rect": [2, rows, STRIP_WIDTH - 2, bottom - 8],
                         "colour": list(colour)})
    write(args.out, golden, mask, controls)
    return 0


# The track category bar: 110 units high, across the layout's width, its
# bottom on the top edge of the play controls, which stand 250 units high on
# the screen's bottom in both layouts. Its buttons' 64-unit icons are centred
# in equal cells across the bar and in its height, then raised 10 units to
# make room for the list's path under them (y down here, so "raised" is
# nearer the top).
TRACK_BAR_HEIGHT = 110
PLAY_CTRL_HEIGHT = 250
TRACK_BAR_ICON = 64
TRACK_BAR_RAISE = 10
# The category icons by kind, in the order the bar lays its buttons out.
TRACK_BAR_ICONS = (("album", "icon_album.png"), ("artist", "icon_artist.png"),
                   ("genre", "icon_genre.png"), ("folder", "icon_folder.png"),
                   ("year", "icon_year.png"))


def trackbar(args):
    """At 480 x 800 and 800 x 480 a unit is a pixel. Each icon is its art's
    colour times the theme's button foreground, opaque where its glyph is
    solid; only those parts are compared (its edge and the bar's panel
    around it left out)."""
    width, height = size_of(args.size)
    if (width, height) not in ((480, 800), (800, 480)):
        print("the track bar's golden is drawn for the 480x800 and 800x480 layouts only")
        return 1
    table = read_table(args.table)
    given = [k for k in args.kinds.split(",") if k]
    known = [k for k, _ in TRACK_BAR_ICONS]
    if not given or any(k not in known for k in given):
        print("--kinds takes some of " + ",".join(known))
        return 1
    icons = [name for kind, name in TRACK_BAR_ICONS if kind in given]
    bottom = height - PLAY_CTRL_HEIGHT
    top = bottom - TRACK_BAR_HEIGHT
    icon_bottom = bottom - (TRACK_BAR_HEIGHT - TRACK_BAR_ICON) // 2 - TRACK_BAR_RAISE
    icon_top = icon_bottom - TRACK_BAR_ICON
    golden = Image.new("RGB", (width, height), (0, 0, 0))
    mask = Image.new("L", (width, height), 255)
    controls = []
    cell = width / len(icons)
    for i, name in enumerate(icons):
        _, _, art = table[name]
        colour = tuple(round(a * t / 255) for a, t in zip(art, BUTTON_FG))
        left = round((i + 0.5) * cell - TRACK_BAR_ICON / 2)
        right = left + TRACK_BAR_ICON
        face = loaded_art(args.table, table, name, TRACK_BAR_ICON)
        paste_art(golden, face, (left, icon_top), BUTTON_FG)
        # Only where the glyph is solid: around it the bar's own panel
        # shows, which is left out; a pixel of its edge is left out too.
        solid = face.getchannel("A").point(lambda v: 255 if v == 255 else 0)
        solid = solid.filter(ImageFilter.MinFilter(3))
        mask.paste(0, (left, icon_top, right, icon_bottom), solid)
        controls.append({"name": name, "rect": [left, icon_top, right, icon_bottom],
                         "colour": list(colour)})
    assert top < icon_top
    write(args.out, golden, mask, controls)
    return 0


# The standby clock: a 480-unit square dial centred on the black screen, its
# ticks 200 pixels out from the centre along their directions and pointing
# outward; the four at the quarter hours 4 wide (a smooth line's width: its
# band reaches that far to each side) and 20 long in a pale blue,
# a red ("common_a") centre disc of 10 over the hands, and the month dial, 80
# units square with its lower left corner 45 + 80 units right of and above
# the dial's, a disc of 6 at its centre in its own light blue. The sleep and
# wake buttons show only with a timer or an alarm set (neither here).
CLOCK_FACE = 480
CLOCK_TICK_RADIUS = 200
CLOCK_QUARTER_TICK = (20, 4)  # length, width
CLOCK_QUARTER_COLOUR = tuple(round(v * 255) for v in (0.855, 0.871, 0.953))
CLOCK_CENTRE = 10
CLOCK_CENTRE_COLOUR = (0xCD, 0x01, 0x22)
CLOCK_MONTH_DIAL = (45 + 80, 80)  # the dial's corner, its side
CLOCK_MONTH_CENTRE = 6
CLOCK_MONTH_COLOUR = tuple(round(v * 255) for v in (0.702, 0.741, 0.918))
# The hands reach 200 from the centre and the ticks 220: beyond this radius
# the dial is black whatever the time.
CLOCK_CLEAR_RADIUS = 226
# How far in from a line's ends or a disc's edge a check stays: the disc's
# edge is smoothed by the rasteriser, which the rules leave to it.
CLOCK_EDGE = 1


def smoothed(colour, width, distance):
    """A smooth line over black, `distance` pixels from its centre line: the
    toolkit's line is a band `width` to each side of that line whose alpha
    falls from the colour's at the line to 0 at the band's edges."""
    return tuple(round(c * (1 - distance / width)) for c in colour)


def clock(args):
    """At 480 x 800 and 800 x 480 a unit is a pixel. The dial is centred in
    the screen; y is down here (the dial is symmetric, its month dial is
    not: its corner lies above the dial's bottom)."""
    width, height = size_of(args.size)
    if (width, height) not in ((480, 800), (800, 480)):
        print("the clock's golden is drawn for the 480x800 and 800x480 layouts only")
        return 1
    left, top = (width - CLOCK_FACE) // 2, (height - CLOCK_FACE) // 2
    cx, cy = left + CLOCK_FACE // 2, top + CLOCK_FACE // 2
    golden = Image.new("RGB", (width, height), (0, 0, 0))
    # Left out: the dial's inside up to the clear radius; then the checked
    # parts are put back.
    mask = Image.new("L", (width, height), 0)
    g = ImageDraw.Draw(golden)
    m = ImageDraw.Draw(mask)
    r = CLOCK_CLEAR_RADIUS
    m.ellipse((cx - r, cy - r, cx + r, cy + r), fill=255)
    controls = []

    def checked(name, rect, colour):
        x0, y0, x1, y1 = rect
        g.rectangle((x0, y0, x1 - 1, y1 - 1), fill=colour)
        m.rectangle((x0, y0, x1 - 1, y1 - 1), fill=0)
        controls.append({"name": name, "rect": list(rect), "colour": list(colour)})

    length, side = CLOCK_QUARTER_TICK
    # The minute and second hands end where the ticks begin: their smoothed
    # tips may touch the ticks' first pixel.
    inner = CLOCK_TICK_RADIUS + 2 * CLOCK_EDGE
    outer = CLOCK_TICK_RADIUS + length - CLOCK_EDGE
    half = side // 2 - CLOCK_EDGE
    for name, (dx, dy) in (("tick 12", (0, -1)), ("tick 3", (1, 0)), ("tick 6", (0, 1)),
                           ("tick 9", (-1, 0))):
        if dx == 0:
            y0, y1 = sorted((cy + dy * inner, cy + dy * outer))
            rect = (cx - half, y0, cx + half, y1)
        else:
            x0, x1 = sorted((cx + dx * inner, cx + dx * outer))
            rect = (x0, cy - half, x1, cy + half)
        # The tick's two middle pixel rows, half a pixel off its centre line.
        checked(name, rect, smoothed(CLOCK_QUARTER_COLOUR, side, 0.5))
    half = CLOCK_CENTRE // 2 - 2 * CLOCK_EDGE
    checked("centre disc", (cx - half, cy - half, cx + half, cy + half), CLOCK_CENTRE_COLOUR)
    corner, dial = CLOCK_MONTH_DIAL
    mx, my = left + corner + dial // 2, top + CLOCK_FACE - (corner + dial // 2)
    half = CLOCK_MONTH_CENTRE // 2 - 2 * CLOCK_EDGE
    checked("month dial's centre", (mx - half, my - half, mx + half, my + half),
            CLOCK_MONTH_COLOUR)
    # The black around the dial: a strip beside each of its sides that the
    # screen leaves (above and below it upright, left and right of it lying).
    if top > 0:
        controls.append({"name": "CLOCK-WDGT above", "rect": [0, 0, width, top],
                         "colour": [0, 0, 0]})
    if left > 0:
        controls.append({"name": "CLOCK-WDGT left", "rect": [0, 0, left, height],
                         "colour": [0, 0, 0]})
    write(args.out, golden, mask, controls)
    return 0


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = p.add_subparsers(dest="command", required=True)
    c = sub.add_parser("card")
    c.add_argument("--size", required=True)
    c.add_argument("--out", required=True)
    c.add_argument("--art", help="the picture's flat colour, RRGGBB")
    c.add_argument("--art-size", default="1x1", help="the picture's pixels, WxH")
    s = sub.add_parser("strip")
    s.add_argument("--table", required=True)
    s.add_argument("--size", required=True)
    s.add_argument("--out", required=True)
    e = sub.add_parser("entry")
    e.add_argument("--table", required=True)
    e.add_argument("--size", required=True)
    e.add_argument("--out", required=True)
    t = sub.add_parser("trackbar")
    t.add_argument("--table", required=True)
    t.add_argument("--size", required=True)
    t.add_argument("--kinds", required=True, help="album,artist,genre,folder,year (some)")
    t.add_argument("--out", required=True)
    k = sub.add_parser("clock")
    k.add_argument("--size", required=True)
    k.add_argument("--out", required=True)
    args = p.parse_args(argv[1:])
    return {"card": card, "strip": strip, "entry": entry, "trackbar": trackbar,
            "clock": clock}[args.command](args)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
