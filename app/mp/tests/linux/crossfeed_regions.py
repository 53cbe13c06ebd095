#!/usr/bin/python3
"""The crossfeed set-up dialog's picture checked region by region against
where its object-tree dump puts things (the picture is not drawn anew here:
the regions' expected content follows from the dialog's rules).

    crossfeed_regions.py DUMP.txt SHOT.png WINDOW-ID

Checks, printing each failure (exit 1 when any):
- every region named below lies inside the picture;
- the response plot (the box holding the plot grid "Lyr[GRID-SPEC]") holds
  the direct path's pure red line, and no pure red shows elsewhere except
  on the lit preset button;
- of the preset buttons "Pin[ID-0]" to "Pin[ID-2]", #1 (the one in use) is
  lit red (its LED's middle) and the other two are not;
- the sliders' thumbs sit where the first preset's values put them: the
  frequency's 700 Hz at position 947 of 10000 and the level's 4.5 dB at
  2643 (the positions the dialog's slider map gives for the factory preset),
  within 2 % of the track.
"""
import re
import sys

import numpy as np
from PIL import Image

LINE = re.compile(r'^( *)(\S+)(?: role="([^"]*)")? name="([^"]*)" debug="([^"]*)" visible=(\d) '
                  r'shown=(\d) enabled=\d box=(-?\d+),(-?\d+),(-?\d+),(-?\d+)')


def read_tree(path):
    nodes = []
    stack = []
    for line in open(path, encoding="utf-8"):
        m = LINE.match(line)
        if not m:
            continue
        depth = len(m.group(1)) // 2
        while stack and nodes[stack[-1]]["depth"] >= depth:
            stack.pop()
        nodes.append({"depth": depth, "kind": m.group(2), "role": m.group(3) or "",
                      "name": m.group(4) or m.group(5), "shown": m.group(7) == "1",
                      "box": tuple(int(m.group(i)) for i in range(8, 12)),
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


def main(argv):
    dump, shot, window_id = argv[1:4]
    nodes = read_tree(dump)
    pixels = np.asarray(Image.open(shot).convert("RGB")).astype(int)
    height, width = pixels.shape[:2]
    failures = []
    windows = [i for i, n in enumerate(nodes) if n["name"] == window_id and n["shown"]]
    if not windows:
        print("no shown window " + window_id)
        return 1
    inside = subtree(nodes, windows[0])

    def named(name):
        found = [i for i in inside if nodes[i]["name"] == name and nodes[i]["shown"]]
        return nodes[found[0]] if found else None

    grid = named("Lyr[GRID-SPEC]")
    if grid is None:
        print("no plot grid")
        return 1
    plot = nodes[grid["parent"]]["box"]
    buttons = [named("Pin[ID-%d]" % i) for i in range(3)]
    sliders = [named("Sld[FREQ]"), named("Sld[LEVEL]")]
    if None in buttons or None in sliders:
        print("missing buttons or sliders")
        return 1
    for what, box in [("plot", plot)] + [("button", b["box"]) for b in buttons]:
        x1, y1, x2, y2 = box
        if x1 < 0 or y1 < 0 or x2 > width or y2 > height:
            failures.append("%s %s outside the %dx%d picture" % (what, box, width, height))

    r, g, b = pixels[:, :, 0], pixels[:, :, 1], pixels[:, :, 2]
    red = (r >= 200) & (g <= 40) & (b <= 40)

    def count(mask, box):
        x1, y1, x2, y2 = [max(0, v) for v in box]
        return int(mask[y1:y2, x1:x2].sum()), max(1, (x2 - x1) * (y2 - y1))

    in_plot, _ = count(red, plot)
    if in_plot < 100:
        failures.append("the plot holds %d red pixels, the direct path's line needs more" % in_plot)
    lit = [count(red, btn["box"]) for btn in buttons]
    outside = int(red.sum()) - in_plot - sum(c for c, _ in lit)
    if outside > 10:
        failures.append("%d red pixels outside the plot and the buttons" % outside)
    # A lit LED glows red from its centre: the middle third of its button
    # (each way) is mostly pure red.
    x1, y1, x2, y2 = buttons[0]["box"]
    w3, h3 = (x2 - x1) // 3, (y2 - y1) // 3
    middle = count(red, (x1 + w3, y1 + h3, x2 - w3, y2 - h3))
    if middle[0] / middle[1] < 0.5:
        failures.append("preset #1 is not lit")
    for k in (1, 2):
        if lit[k][0] / lit[k][1] > 0.05:
            failures.append("preset #%d is lit" % (k + 1))

    for slider, position in zip(sliders, (947, 2643)):
        index = inside.index([i for i in inside if nodes[i] is slider][0])
        parts = [nodes[i] for i in subtree(nodes, inside[index])]
        thumb = [p for p in parts if p["role"] == "face 0"]
        track = [p for p in parts if p["role"] == "caption"]
        if not thumb or not track:
            failures.append("slider %s without thumb or track" % slider["name"])
            continue
        t, k = thumb[0]["box"], track[0]["box"]
        travel = (k[2] - k[0]) - (t[2] - t[0])
        shown = (t[0] - k[0]) / travel if travel > 0 else -1
        if abs(shown - position / 10000.0) > 0.02:
            failures.append("slider %s at %.3f of its travel, not %.3f"
                            % (slider["name"], shown, position / 10000.0))
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
