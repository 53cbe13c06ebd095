#!/usr/bin/python3
"""The expected icon tiles of the library browser's group rows at 480x800,
drawn with Pillow from the player's art at the places the group rows'
layout rules give them (never from the player's code), for a comparison of a
screenshot by region.

    library_tiles.py draw --media-tools DIR --table FILE --icon NAME
                          [--tint RRGGBB] --alpha A --list-x X --rows I[,I...] --out DIR
        writes DIR/golden.png (the tiles on the page's black) and
        DIR/tiles.txt, one region a line: "x0 y0 x1 y1 budget" in pixels
        (x1, y1 outside): a tile with the row's black 4 pixels around it,
        the budget the pixels that may differ
    library_tiles.py solid --media-tools DIR --table FILE --shot FILE
                           NAME:TINT:x0,y0,x1,y1 ...
        for each image drawn in a pixel box of a screenshot: where its art,
        reduced to the box by averaging, is solid (opaque, a pixel in from
        its edge), the shot's pixels; prints one line a box, "SOLID FAR
        RRGGBB": how many such pixels, how many lie more than 8 from the
        colour (the art's colour times TINT, or with TINT "-" their own
        mean) in a channel, and their mean colour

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

The art is reduced to 68 x 68 by averaging; its edges may round either
way, so a tile's budget is twice its width and height: a tile one pixel off
on both axes spends it.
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
    import make_art as art

    table = art.read_table(args.table)
    if args.icon not in table:
        print("no image %s in the table" % args.icon)
        return 1
    # The art is one colour under its alpha: reduced by averaging, tinted
    # by multiplying its colour, its alpha scaled by the row's.
    face = art.draw(table[args.icon], args.icon).resize((ICON_SIDE, ICON_SIDE), Image.BOX)
    tint = tuple(int(args.tint[i:i + 2], 16) for i in (0, 2, 4)) if args.tint else ICON_TINT
    r, g, b, a = face.split()
    colour = ImageChops.multiply(Image.merge("RGB", (r, g, b)), Image.new("RGB", face.size, tint))
    a = a.point(lambda v: round(v * args.alpha))
    golden = Image.new("RGB", SCREEN, BACKGROUND)
    lines = []
    for index in (int(v) for v in args.rows.split(",")):
        left = args.list_x + ICON_X
        top = LIST_TOP + index * ROW_HEIGHT + (ROW_HEIGHT - ICON_SIDE) // 2
        golden.paste(colour, (left, top), a)
        # The tile and the row's black around it: a tile out of place shows.
        lines.append("%d %d %d %d %d" % (max(left - FRAME, 0), max(top - FRAME, 0),
                                         left + ICON_SIDE + FRAME, top + ICON_SIDE + FRAME,
                                         2 * (ICON_SIDE + ICON_SIDE)))
    os.makedirs(args.out, exist_ok=True)
    golden.save(os.path.join(args.out, "golden.png"))
    with open(os.path.join(args.out, "tiles.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return 0


def solid(args):
    sys.path.insert(0, args.media_tools)
    import make_art as art
    from PIL import ImageFilter

    table = art.read_table(args.table)
    shot = Image.open(args.shot).convert("RGB")
    for region in args.regions:
        name, tint, box = region.split(":")
        x0, y0, x1, y1 = (int(v) for v in box.split(","))
        if name not in table or x1 <= x0 or y1 <= y0:
            print("0 0 000000")
            continue
        face = art.draw(table[name], name).resize((x1 - x0, y1 - y0), Image.BOX)
        inside = face.getchannel("A").point(lambda v: 255 if v == 255 else 0)
        inside = inside.filter(ImageFilter.MinFilter(3))
        pixels = [shot.getpixel((x0 + i, y0 + j)) for j in range(inside.height)
                  for i in range(inside.width) if inside.getpixel((i, j)) == 255
                  and 0 <= x0 + i < shot.width and 0 <= y0 + j < shot.height]
        if not pixels:
            print("0 0 000000")
            continue
        mean = tuple(round(sum(p[c] for p in pixels) / len(pixels)) for c in range(3))
        if tint == "-":
            want = mean
        else:
            t = tuple(int(tint[i:i + 2], 16) for i in (0, 2, 4))
            want = tuple(round(c * k / 255) for c, k in zip(table[name].rgb, t))
        far = sum(1 for p in pixels if max(abs(a - b) for a, b in zip(p, want)) > 8)
        print("%d %d %s" % (len(pixels), far, bytes(mean).hex().upper()))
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
    s = sub.add_parser("solid")
    s.add_argument("--media-tools", required=True)
    s.add_argument("--table", required=True)
    s.add_argument("--shot", required=True)
    s.add_argument("regions", nargs="+")
    args = parser.parse_args(argv)
    return {"draw": draw, "solid": solid}[args.command](args)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
