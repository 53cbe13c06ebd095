#!/usr/bin/python3
"""The expected icon tiles of the library browser's group rows at 480x800,
drawn with Pillow from the placeholder art at the places the group rows'
layout rules give them (never from the player's code), for a comparison of a
screenshot by region.

    library_tiles.py draw --media-tools DIR --table FILE --icon NAME
                          [--tint RRGGBB] --alpha A --list-x X --rows I[,I...] --out DIR
        writes DIR/golden.png (the tiles on the page's black) and
        DIR/tiles.txt, one region a line: "x0 y0 x1 y1 budget" in pixels
        (x1, y1 outside): a tile with the row's black 4 pixels around it,
        the budget the pixels that may differ

What the rules give, at the 480x800 screen (both scales 1, margin M = 10):
- a list row is 80 units high, row I's top at 80 I from the list's top (the
  list starts a row below the page's top: the top strip, open on every page
  of this screen, takes 74 of it and the list holds whole rows); the list
  itself lies X in from the page's
  left (the browser's lists M/2, the track list 0);
- a row's icon is its kind's standard icon, asked of the image creation at
  68 x 68, placed at x = 5 in the row and centred in its height;
- it is tinted with the row's colour, the theme's text colour (218, 222, 243)
  unless --tint names another (the accent, 7388D7, of an all-songs row), at
  alpha A: 0.6 for the browser's group rows other than the TOP list's
  (the secondary row colour), the icon tint's 0.8 for a song list's header;
  under it the row's colour (black at alpha 0.8 over the page's black: black).

The art is reduced to 68 x 68 by averaging; its border (half its colour,
about a pixel at this size) may round either way, so a tile's budget is
twice its width and height: a tile one pixel off on both axes spends it.
"""

import argparse
import os
import sys

from PIL import Image, ImageChops

ROW_HEIGHT = 80
# The list's top, pixels from the screen's top: one row, under the top strip.
LIST_TOP = 80
ICON_SIDE = 68
ICON_X = 5
ICON_TINT = (218, 222, 243)
BACKGROUND = (0, 0, 0)
FRAME = 4
SCREEN = (480, 800)


def draw(args):
    sys.path.insert(0, args.media_tools)
    import make_placeholder_art as art

    table = art.read_table(args.table)
    if args.icon not in table:
        print("no image %s in the table" % args.icon)
        return 1
    w, h, rgb = table[args.icon]
    face = art.draw_image(w, h, rgb).convert("RGB")
    face = face.resize((ICON_SIDE, ICON_SIDE), Image.BOX)
    tint = tuple(int(args.tint[i:i + 2], 16) for i in (0, 2, 4)) if args.tint else ICON_TINT
    face = ImageChops.multiply(face, Image.new("RGB", face.size, tint))
    golden = Image.new("RGB", SCREEN, BACKGROUND)
    lines = []
    for index in (int(v) for v in args.rows.split(",")):
        left = args.list_x + ICON_X
        top = LIST_TOP + index * ROW_HEIGHT + (ROW_HEIGHT - ICON_SIDE) // 2
        under = golden.crop((left, top, left + ICON_SIDE, top + ICON_SIDE))
        golden.paste(Image.blend(under, face, args.alpha), (left, top))
        # The tile and the row's black around it: a tile out of place shows.
        lines.append("%d %d %d %d %d" % (max(left - FRAME, 0), max(top - FRAME, 0),
                                         left + ICON_SIDE + FRAME, top + ICON_SIDE + FRAME,
                                         2 * (ICON_SIDE + ICON_SIDE)))
    os.makedirs(args.out, exist_ok=True)
    golden.save(os.path.join(args.out, "golden.png"))
    with open(os.path.join(args.out, "tiles.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return 0


def main(argv):
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    d = sub.add_parser("draw")
    d.add_argument("--media-tools", required=True)
    d.add_argument("--table", required=True)
    d.add_argument("--icon", required=True)
    d.add_argument("--tint")
    d.add_argument("--alpha", type=float, required=True)
    d.add_argument("--list-x", type=int, required=True)
    d.add_argument("--rows", required=True)
    d.add_argument("--out", required=True)
    args = parser.parse_args(argv)
    return draw(args)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
