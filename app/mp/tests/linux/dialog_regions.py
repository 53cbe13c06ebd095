#!/usr/bin/python3
"""A set-up dialog's picture checked region by region against where its
object-tree dump puts things (the picture is not drawn anew here: each
region's expected content follows from the dialog's rules and the values
the test gave it).

    dialog_regions.py DUMP.txt SHOT.png WINDOW-ID [CHECK ...]

A region is an object of the window named by its name (or its debug name),
"plot" (the box holding the window's plot grid "Lyr[GRID-SPEC]"), or
"@X,Y" (the smallest shown button of the window whose box holds that
pixel). Checks, printing each failure (exit 1 when any):
- always: the window is shown, and every shown text of it lies inside the
  picture;
- --inside REGION: the region lies inside the picture;
- --curve RRGGBB: the plot holds at least 100 pixels of the curve's colour;
  with --exclusive, that colour shows nowhere else but on the --lit and
  --unlit regions (at most 10 pixels);
- --lit REGION / --unlit REGION: the region's middle third (each way) is
  mostly of the --led colour (default pure red), or hardly at all;
- --thumb SLIDER=POS: the slider's thumb sits at POS of 10000 along its
  track, within 2 % of the travel;
- --plot-place pinned|row: pinned, the plot lies outside the list's layer
  ("Lyr[LISTVIEW-TOP]"), as wide as it and right on top of it; row, the
  plot is in the list's layer at its top;
- --ink-within REGION=RRGGBB: the text drawn in that colour (a value
  box's digits) lies inside the region, looked for across the region's
  columns from a height of it above to one below, other texts' boxes
  left out (within 40 a channel, at most 1 % outside), and some of it is
  drawn;
- --no-overlap: no shown text of the window shares pixels with a shown
  image that is not part of the same button or slider (an icon or a thumb
  drawn over a caption);
- --slope LO:HI:VALUE (with --curve): over the plot's inputs LO to HI (the
  axis labels' numbers, read where the labels stand), the curve rises VALUE
  output units a unit of input, within 0.05;
- --like DUMP SHOT WINDOW (with --curve): the plot draws the other
  picture's plot curve: its height twice the other's, never narrower, and
  at 200 places across the axes' labels, the two curves' outputs (by the
  labels' numbers) agree within 3 % of the axis' span at 95 % of them.
"""
import argparse
import re
import sys

import numpy as np
from PIL import Image

LINE = re.compile(r'^( *)(\S+)(?: role="([^"]*)")? name="([^"]*)" debug="([^"]*)" visible=(\d) '
                  r'shown=(\d) enabled=\d box=(-?\d+),(-?\d+),(-?\d+),(-?\d+)(.*)$')
TEXT = re.compile(r' text="(.*)"$')


def read_tree(path):
    nodes = []
    stack = []
    for line in open(path, encoding="utf-8", errors="replace"):
        m = LINE.match(line.rstrip("\n"))
        if not m:
            continue
        depth = len(m.group(1)) // 2
        while stack and nodes[stack[-1]]["depth"] >= depth:
            stack.pop()
        text = TEXT.search(m.group(12))
        nodes.append({"depth": depth, "kind": m.group(2), "role": m.group(3) or "",
                      "name": m.group(4) or m.group(5), "shown": m.group(7) == "1",
                      "box": tuple(int(m.group(i)) for i in range(8, 12)),
                      "text": text.group(1) if text else None,
                      "parent": stack[-1] if stack else -1})
        stack.append(len(nodes) - 1)
    return nodes


def subtree(nodes, root):
    out = []
    for i in range(root + 1, len(nodes)):
        if nodes[i]["depth"] <= nodes[root]["depth"]:
            break
        out.append(i)
    return out


def ancestors(nodes, i):
    while nodes[i]["parent"] >= 0:
        i = nodes[i]["parent"]
        yield i


class Picture:
    def __init__(self, dump, shot, window_id):
        self.nodes = read_tree(dump)
        self.pixels = np.asarray(Image.open(shot).convert("RGB")).astype(int)
        self.height, self.width = self.pixels.shape[:2]
        windows = [i for i, n in enumerate(self.nodes) if n["name"] == window_id and n["shown"]]
        self.window = windows[0] if windows else -1
        self.inside = subtree(self.nodes, self.window) if windows else []

    def named(self, name):
        found = [i for i in self.inside if self.nodes[i]["name"] == name and self.nodes[i]["shown"]]
        return found[0] if found else -1

    def region(self, name):
        """The index of a region's object, -1 when there is none."""
        if name == "plot":
            grid = self.named("Lyr[GRID-SPEC]")
            return self.nodes[grid]["parent"] if grid >= 0 else -1
        if name.startswith("@"):
            x, y = (int(v) for v in name[1:].split(","))
            best, area = -1, None
            for i in self.inside:
                n = self.nodes[i]
                x1, y1, x2, y2 = n["box"]
                if n["kind"] == "button" and n["shown"] and x1 <= x < x2 and y1 <= y < y2:
                    a = (x2 - x1) * (y2 - y1)
                    if area is None or a < area:
                        best, area = i, a
            return best
        return self.named(name)

    def grid(self):
        """The plot's grid area (the plot grid's first group: where the
        curve is drawn) and the grid's number labels as (value, box)."""
        grid = self.named("Lyr[GRID-SPEC]")
        if grid < 0:
            return None, []
        area, labels = None, []
        for i in subtree(self.nodes, grid):
            n = self.nodes[i]
            if area is None and n["kind"] == "group" and n["depth"] == self.nodes[grid]["depth"] + 1:
                area = n["box"]
            if n["kind"] == "label" and n["text"] is not None:
                try:
                    labels.append((float(n["text"]), n["box"]))
                except ValueError:
                    pass
        return area, labels

    def mask(self, colour, tolerance=40):
        want = np.array(colour).reshape(1, 1, 3)
        return np.abs(self.pixels - want).max(axis=2) <= tolerance

    def curve_rows(self, colour):
        """For each column of the grid area, the top row of the curve's
        pixels in it (NaN where the column has none), and the area."""
        area, _ = self.grid()
        if area is None:
            return None, None
        x1, y1, x2, y2 = area
        lit = self.mask(colour)[max(0, y1):y2, max(0, x1):x2]
        rows = np.full(lit.shape[1], np.nan)
        for c in range(lit.shape[1]):
            found = np.nonzero(lit[:, c])[0]
            if len(found):
                rows[c] = float(found[0]) + max(0, y1)
        return rows, area


def count(mask, box):
    x1, y1, x2, y2 = [max(0, v) for v in box]
    return int(mask[y1:y2, x1:x2].sum()), max(1, (x2 - x1) * (y2 - y1))


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def colour_of(text):
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def check(args):
    pic = Picture(args.dump, args.shot, args.window)
    nodes = pic.nodes
    failures = []
    if pic.window < 0:
        return ["no shown window " + args.window]

    def box_of(name):
        i = pic.region(name)
        if i < 0:
            failures.append("no region " + name)
            return None
        return nodes[i]["box"]

    def outside_picture(box):
        x1, y1, x2, y2 = box
        return x1 < 0 or y1 < 0 or x2 > pic.width or y2 > pic.height

    def in_view(i):
        # A list's rows scrolled out of its view are not drawn: a dialog's
        # list or the library browser's first level.
        for a in ancestors(nodes, i):
            if nodes[a]["name"] in ("Lyr[LISTVIEW-TOP]", "Lyr[LIST-TOP]"):
                v, b = nodes[a]["box"], nodes[i]["box"]
                return b[1] >= v[1] and b[3] <= v[3]
        return True

    texts = [i for i in pic.inside if nodes[i]["shown"] and nodes[i]["text"]
             and nodes[i]["box"][2] > nodes[i]["box"][0] and in_view(i)]
    for i in texts:
        if outside_picture(nodes[i]["box"]):
            failures.append("text %r at %s outside the %dx%d picture"
                            % (nodes[i]["text"], nodes[i]["box"], pic.width, pic.height))
    for name in args.inside:
        box = box_of(name)
        if box is not None and outside_picture(box):
            failures.append("%s %s outside the %dx%d picture" % (name, box, pic.width, pic.height))

    led = colour_of(args.led)
    lit_mask = pic.mask(led, 55)
    lit_boxes = []
    for name, want in [(n, True) for n in args.lit] + [(n, False) for n in args.unlit]:
        box = box_of(name)
        if box is None:
            continue
        lit_boxes.append(box)
        x1, y1, x2, y2 = box
        w3, h3 = (x2 - x1) // 3, (y2 - y1) // 3
        share = count(lit_mask, (x1 + w3, y1 + h3, x2 - w3, y2 - h3))
        share = share[0] / share[1]
        if want and share < 0.5:
            failures.append("%s is not lit (%.2f of its middle)" % (name, share))
        if not want and share > 0.05:
            failures.append("%s is lit (%.2f of its middle)" % (name, share))

    for given in args.thumb:
        name, position = given.split("=")
        i = pic.region(name)
        if i < 0:
            failures.append("no slider " + name)
            continue
        parts = [nodes[k] for k in subtree(nodes, i)]
        thumb = [p for p in parts if p["role"] == "face 0"]
        track = [p for p in parts if p["role"] == "caption"]
        if not thumb or not track:
            failures.append("slider %s without thumb or track" % name)
            continue
        t, k = thumb[0]["box"], track[0]["box"]
        travel = (k[2] - k[0]) - (t[2] - t[0])
        shown = (t[0] - k[0]) / travel if travel > 0 else -1
        if abs(shown - float(position) / 10000.0) > 0.02:
            failures.append("slider %s at %.3f of its travel, not %.3f"
                            % (name, shown, float(position) / 10000.0))

    if args.no_overlap:
        def owner(i):
            for a in ancestors(nodes, i):
                if nodes[a]["kind"] in ("button", "slider"):
                    return a
            return -1
        images = [i for i in pic.inside if nodes[i]["shown"] and nodes[i]["kind"] == "image"]
        for t in texts:
            for i in images:
                if overlap(nodes[t]["box"], nodes[i]["box"]) and (owner(i) < 0 or
                                                                 owner(i) != owner(t)):
                    failures.append("text %r at %s under an image at %s"
                                    % (nodes[t]["text"], nodes[t]["box"], nodes[i]["box"]))

    for given in args.ink_within:
        name, _, rgb = given.partition("=")
        box = box_of(name)
        if box is None:
            continue
        x1, y1, x2, y2 = box
        h = y2 - y1
        ink = pic.mask(colour_of(rgb)).copy()
        # Other texts in that colour nearby (a caption) are theirs.
        region = pic.region(name)
        own = set(subtree(nodes, region))
        for t in texts:
            if t not in own:
                tx1, ty1, tx2, ty2 = [max(0, v) for v in nodes[t]["box"]]
                ink[ty1:ty2, tx1:tx2] = False
        band = (x1, max(0, y1 - h), x2, min(pic.height, y2 + h))
        inside = count(ink, box)[0]
        outside = count(ink, band)[0] - inside
        if inside < 50:
            failures.append("%s %s shows no text of %s" % (name, box, rgb))
        elif outside > inside // 100:
            failures.append("%s %s: %d pixels of its text of %s outside it (%d inside)"
                            % (name, box, outside, rgb, inside))

    if args.plot_place:
        plot, lists = pic.region("plot"), pic.named("Lyr[LISTVIEW-TOP]")
        if plot < 0 or lists < 0:
            failures.append("no plot or no list to place it by")
        else:
            p, v = nodes[plot]["box"], nodes[lists]["box"]
            in_list = lists in ancestors(nodes, plot)
            if args.plot_place == "pinned":
                if in_list:
                    failures.append("the pinned plot %s is in the list %s" % (p, v))
                if abs(p[3] - v[1]) > 2 or abs(p[0] - v[0]) > 2 or abs(p[2] - v[2]) > 2:
                    failures.append("the pinned plot %s is not on top of the list %s" % (p, v))
            else:
                if not in_list:
                    failures.append("the plot %s is not in the list %s" % (p, v))
                elif abs(p[1] - v[1]) > 2:
                    failures.append("the plot %s is not the list's first row %s" % (p, v))

    if args.curve:
        colour = colour_of(args.curve)
        plot = box_of("plot")
        if plot is not None:
            mask = pic.mask(colour)
            in_plot, _ = count(mask, plot)
            if in_plot < 100:
                failures.append("the plot holds %d pixels of the curve's colour" % in_plot)
            if args.exclusive:
                outside = int(mask.sum()) - in_plot - sum(count(mask, b)[0] for b in lit_boxes)
                if outside > 10:
                    failures.append("%d pixels of the curve's colour outside the plot" % outside)
        for given in args.slope:
            failures += slope_failures(pic, colour, given)
        if args.like:
            failures += like_failures(pic, Picture(*args.like), colour)
    return failures


def axis(labels, horizontal, area):
    """A linear map from pixels to the axis' values, by the labels under the
    grid (horizontal) or left of it."""
    x1, y1, x2, y2 = area
    points = []
    for value, (a, b, c, d) in labels:
        if horizontal and b >= y2 - 2:
            points.append(((a + c) / 2.0, value))
        elif not horizontal and c <= x1 + 2:
            points.append(((b + d) / 2.0, value))
    if len(points) < 2:
        return None
    p = np.array(points)
    return np.polyfit(p[:, 0], p[:, 1], 1)


def slope_failures(pic, colour, given):
    lo, hi, value = (float(v) for v in given.split(":"))
    rows, area = pic.curve_rows(colour)
    if rows is None:
        return ["no plot grid"]
    _, labels = pic.grid()
    ax, ay = axis(labels, True, area), axis(labels, False, area)
    if ax is None or ay is None:
        return ["the plot's axes have too few labels"]
    xs = np.polyval(ax, area[0] + np.arange(len(rows)) + 0.5)
    ys = np.polyval(ay, rows)
    use = (xs >= lo) & (xs <= hi) & ~np.isnan(rows)
    if use.sum() < 10:
        return ["%d columns of the curve between %g and %g" % (use.sum(), lo, hi)]
    got = np.polyfit(xs[use], ys[use], 1)[0]
    if abs(got - value) > 0.05:
        return ["the curve's slope from %g to %g is %.3f, not %.3f" % (lo, hi, got, value)]
    return []


def like_failures(pic, source, colour):
    failures = []
    mine_plot = pic.nodes[pic.region("plot")]["box"]
    their_plot = source.nodes[source.region("plot")]["box"]
    ph, sph = mine_plot[3] - mine_plot[1], their_plot[3] - their_plot[1]
    if abs(ph - 2 * sph) > 2:
        failures.append("the plot is %d high, its source %d" % (ph, sph))
    if mine_plot[2] - mine_plot[0] < their_plot[2] - their_plot[0]:
        failures.append("the plot is narrower than its source")
    # Both curves in the axes' own units: the output by the labels left of
    # the grid, the input as the share of the way between the first and the
    # last label under it (a logarithmic axis as well as a linear one).
    curves = []
    for p in (pic, source):
        rows, area = p.curve_rows(colour)
        if rows is None:
            return failures + ["a plot grid is missing"]
        _, labels = p.grid()
        ay = axis(labels, False, area)
        under = sorted((b[0] + b[2]) / 2.0 for v, b in labels if b[1] >= area[3] - 2)
        if ay is None or len(under) < 2:
            return failures + ["a plot's axes have too few labels"]
        columns = area[0] + np.arange(len(rows)) + 0.5
        curves.append(((columns - under[0]) / (under[-1] - under[0]), np.polyval(ay, rows),
                       abs(np.polyval(ay, area[1]) - np.polyval(ay, area[3]))))
    (mx, my, span), (sx, sy, _) = curves
    agree = checked = 0
    for s in np.linspace(0.02, 0.98, 200):
        a = my[np.argmin(np.abs(mx - s))]
        b = sy[np.argmin(np.abs(sx - s))]
        if np.isnan(a) or np.isnan(b):
            continue
        checked += 1
        if abs(a - b) <= 0.03 * span:
            agree += 1
    if checked < 150:
        failures.append("the curves show in %d of 200 columns" % checked)
    elif agree < 0.95 * checked:
        failures.append("the curves agree in %d of %d columns" % (agree, checked))
    return failures


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("dump")
    p.add_argument("shot")
    p.add_argument("window")
    p.add_argument("--inside", action="append", default=[])
    p.add_argument("--curve")
    p.add_argument("--exclusive", action="store_true")
    p.add_argument("--led", default="ff0000")
    p.add_argument("--lit", action="append", default=[])
    p.add_argument("--unlit", action="append", default=[])
    p.add_argument("--thumb", action="append", default=[])
    p.add_argument("--no-overlap", action="store_true")
    p.add_argument("--ink-within", action="append", default=[])
    p.add_argument("--slope", action="append", default=[])
    p.add_argument("--like", nargs=3)
    p.add_argument("--plot-place", choices=["pinned", "row"])
    failures = check(p.parse_args(argv[1:]))
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
