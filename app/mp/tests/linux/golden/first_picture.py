#!/usr/bin/python3
"""The expected first picture of the player's main screen, drawn with Pillow
from the player's art, at places this script works out itself from the
main screen's build and layout rules (never from the player's code), and the
comparison of a screenshot with it.

    first_picture.py draw --media-tools DIR --table FILE --size WxH --out DIR
                          [--eq-bands N] [--view home|display|strip]
        writes DIR/golden.png, DIR/mask.png (white: label text, not compared)
        and DIR/controls.json (each control's pixel rectangle and colour)
    first_picture.py compare --golden DIR --shot FILE [--budget N] [--diff FILE]
                             [--leave-out L,T,R,B ...]
        masks both pictures, runs ImageMagick's `compare -metric AE -fuzz 3%`
        and checks that each control's rectangle holds its colour; exit 0
        when both hold, 1 otherwise (the reasons on standard output).
        --leave-out masks a pixel box more (right and bottom exclusive, as
        the program's dump gives a box): a window this script does not draw
    first_picture.py check-art --media-tools DIR --table FILE --media DIR
        reads every image of the table back from the build's media folder

What the picture holds: the background, the five DSP buttons in the row
layout's columns, the middle controls' three radio buttons and the volume
panel's visible slider (value 0, the top of its range) and the equaliser
panel's band sliders (the first start's preset has four bands at 0 dB; with
--eq-bands a preset of that many, shown on 4 to 10 sliders and the band
switch) with their tracks; the other two pages lie beside
the display page, outside the view (on a landscape screen the artwork page
is the one in view, with its two switch buttons at its right, and the
play controls over its lower half, which this script does not draw: the
comparison leaves them out). The top strip hangs open over the top of the
view where it rests open (a portrait screen; the landscape screen's first
page); elsewhere the band it and its handle leave is left out. --view strip
draws it alone, open, over the top of the view. Positions are layout units, y up from
the bottom of the view, as the toolkit keeps them: a position maps to pixels
by the axis scales (width / 480, height / 800); an image's art is loaded at
the screen's density (its longer design side / 2560 of the art's pixels),
drawn at those pixels, and its box in units is those pixels over the scale,
rounded.

Where the rules leave a value to the toolkit, this script reads them so:
- the theme's base colour (thumbs and tracks) is the buttons' foreground;
- a square view's viewport is its stretched height, its bottom on the
  surface's bottom, so the surface shows the lowest 480 units;
- in landscape the page is the layout's width (800 units) and the display
  page sits at the left edge;
- art is reduced to the screen's density by averaging (its edges may
  differ by a shade from the toolkit's reduction: the pixel budget's part);
- a slider's box is its thumb's, so the thumb travels the track's length
  less its own, both as drawn (over the axis's excess in position units);
  the volume panel's box runs from its origin around the slider (38 units
  in);
- the top strip's stretched background shows the interface colour at the
  interface's first-start opacity over the screen (its art border spread
  over its edge pixels, which are left out);
- the radio buttons start off; of the DSP switches the buttons show, the
  player's defaults have automatic gain protection on, the others off.
"""

import argparse
import json
import math
import os
import subprocess
import sys
import tempfile

import numpy
from PIL import Image, ImageChops, ImageDraw, ImageFilter

F32_FIVE_THIRDS = 1.6666667

# The default theme's colours the main screen takes (no theme file): the
# background ("window_bg", all zero, so drawn opaque black), the builders'
# tints of button frames ("button_bg") and of icons and LED faces
# ("button_fg"), and the base colour of the sliders' thumbs and tracks.
THEME = {
    "background": (0, 0, 0),
    "button_bg": (255, 255, 255),
    "button_fg": (218, 222, 243),
    "base": (218, 222, 243),
    "accent": (0x73, 0x88, 0xD7),
}
# The device-volume slider's colour: the volume panel shows it on the
# desktop, which offers its volume ("HWGainSlider" is on by default).
DEVICE_VOLUME_COLOUR = (0x99, 0xFF, 0x33)
TRACK_ALPHA = 0.95


def modulate(rgb, tint):
    return tuple(round(c * t / 255) for c, t in zip(rgb, tint))


def blend(rgb, under, alpha):
    return tuple(round(c * alpha + u * (1 - alpha)) for c, u in zip(rgb, under))


class Screen:
    """The layout values of a view size, as the view-size step derives them:
    a square view is scaled as if it were 5/3 as tall, the scale is the
    smaller of width / 480 and height / 800, the excess of an axis its
    scale over that one."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        square = width == height
        self.square = square
        self.landscape = not square and height < width
        # The square view's stretched long side (single precision product).
        m = int(height * F32_FIVE_THIRDS) if square else height
        lo, hi = min(width, m), max(width, m)
        cx, cy = lo / 480.0, hi / 800.0
        self.uniform = abs(cx - cy) <= 1e-6 * max(abs(cx), abs(cy), 1.0)
        self.scale = cx if self.uniform else min(cx, cy)
        self.excess = (cx / self.scale, cy / self.scale)
        # Positions go to pixels by the axis scales.
        self.pixel = (cx, cy)
        if self.landscape:
            self.excess = (self.excess[1], self.excess[0])
            self.pixel = (cy, cx)
        # The page's width in units: the layout's width in landscape, else 480.
        self.page_width = half_up(width / self.scale) if self.landscape else 480
        # Art is loaded at (longer design side) / 2560 of its pixels: the
        # loader's limit, in its own whole-number steps.
        side = max(half_up(self.scale * 480), half_up(self.scale * 800))
        self.divisor = 256000000 // side

    def loaded(self, art_w, art_h):
        """The pixels an image of art_w x art_h pixels is drawn with."""
        q = (art_w * 100000 // self.divisor, art_h * 100000 // self.divisor)
        if q == (art_w, art_h):
            return art_w, art_h
        factor = min(q[0] / art_w, q[1] / art_h)
        return half_up(art_w * factor), half_up(art_h * factor)

    def units(self, pixels):
        """An image's box side in units, from the pixels it is drawn with."""
        return half_up(pixels / self.scale)


# The gain scale's labels: FreeSansBold at 8 points.
GAIN_LABEL_FONT = "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf"
GAIN_LABEL_POINTS = 8


def label_width(text, points, screen):
    """A text label's width in units: its font set to `points` at 96 dots
    an inch times the screen's scale, each character's advance rounded to a
    whole pixel (as hinted glyphs advance), over the horizontal pixel
    scale."""
    from PIL import ImageFont
    em = 2048
    font = ImageFont.truetype(GAIN_LABEL_FONT, em)
    pixels = points * half_up(screen.scale * 96) / 72
    advance = sum(half_up(font.getlength(c) / em * pixels) for c in text)
    return advance / screen.pixel[0]


def half_up(v):
    """Rounding to the nearest whole number, halves away from zero."""
    return int(math.floor(v + 0.5)) if v >= 0 else -int(math.floor(-v + 0.5))


def thumb_travel(track, thumb, excess):
    """A slider's travel in position units: its track's length less its
    thumb's, both drawn at the one scale (their boxes), so over the axis's
    excess; whole units."""
    return math.floor(track / excess - thumb / excess + 1e-3)


def scale_count(a, b, c, d, excess_x):
    m = min(a, b)
    return min(max(m, math.trunc(m * d * excess_x / c)), b)


class Item:
    """One image drawn at a place: (x, y) its lower-left corner in units,
    drawn with the pixels its art is loaded with."""

    def __init__(self, name, image, x, y, tint=None, alpha=1.0, checked=False, pixels=None):
        self.name, self.image, self.x, self.y = name, image, x, y
        self.tint, self.alpha, self.checked = tint, alpha, checked
        # A panel stretched to this many pixels (w, h) instead of its art's.
        self.pixels = pixels


def layout(screen, table, art, eq_bands=4, view="home"):
    """The items of the first picture, in drawing order, and the bands of
    label text (units: x0, y0, x1, y1) that the comparison leaves out."""
    s, ex = screen, screen.excess
    items, masks = [], []

    def box(name):
        w, h, _ = table[name]
        pw, ph = s.loaded(art.art_pixels(w), art.art_pixels(h))
        return s.units(pw), s.units(ph)

    # DSP buttons: the default set (EQ, COMPRESSOR optional, AGC, AGP,
    # PREAMP), all shown while there is room for five; of the switches they
    # show, the player's DSP defaults have automatic gain protection on.
    entries = [("eq", False), ("compressor", True), ("agc", False), ("agp", False),
               ("preamp", False)]
    switched_on = {"agp"}
    capacity = scale_count(5, 5, 480, s.page_width, ex[0])
    mandatory_left = sum(1 for _, optional in entries if not optional)
    taken = []
    for name, optional in entries:
        if not optional or capacity - mandatory_left - len(taken) > 0:
            if not optional:
                mandatory_left -= 1
            taken.append(name)
    n = min(len(taken), 5)
    frame_w, frame_h = box("button_sq_off.png")
    y = -10 if s.square else 10
    parent_w = 480
    cell = (parent_w - 20) / n if n else 0
    for i, name in enumerate(taken[:n]):
        x = i * cell + (cell + 20 - frame_w / ex[0]) / 2
        state = "on" if name in switched_on else "off"
        items.append(Item(f"But[{name.upper()}]", f"button_sq_{state}.png", x, y,
                          THEME["button_bg"], checked=True))
        icon = f"button_sq_{name}_{state}.png"
        iw, ih = box(icon)
        items.append(Item(f"But[{name.upper()}] icon", icon, x + (frame_w - iw) / 2 / ex[0],
                          y + (frame_h - ih) / 2 / ex[1], THEME["button_fg"], checked=True))
    # The caption stands just above the button's top edge; its text may be
    # wider than the button, so the whole row's band is left out.
    masks.append((-1000, y + frame_h - 18, 3000, y + frame_h + 26))

    # The equaliser panel's sliders: one per band, 4 to 10 as the layout's
    # excess stretches 300 units; past the sliders' count the band switch
    # and the short tracks. A slider's box is its thumb's; spread over 300
    # units with a step of 60 or more, the row starts at 20 with steps of
    # 60. Every band at 0 dB: the thumb halfway along -1200..1200, the light
    # tinted with the accent colour.
    band_count = max(eq_bands, 4)
    sliders = max(scale_count(4, min(band_count, 10), 300, half_up(300 * ex[0]), ex[0]), 4)
    switch = band_count > sliders
    thumb_w, thumb_h = box("slider_button.png")
    spare = 300 - thumb_w * sliders
    step = thumb_w + max(spare, 0) / (sliders - 1)
    first = 0
    if step >= 60:
        first, step = 20, 60

    # The panel's place follows its first slider's x; what it shows ends at
    # its last slider or at the right edge of the gain scale's labels hung 7
    # units past the panel's box, whichever lies further right: that is t.
    g = -25 if s.square else 0
    split = s.landscape
    x0 = first
    if s.square:
        eq_x = (350 - x0) if split else 10
    elif split:
        eq_x = 350 - x0
    else:
        eq_x = 20 - x0 if x0 <= 10 else 10
    eq_w = round(300 * ex[0])
    gain_w = max(label_width(text, GAIN_LABEL_POINTS, s) for text in ("12", " 0", "-12"))
    t = eq_x + max(first + (sliders - 1) * step + thumb_w, eq_w + 7 + gain_w)
    eq_y = 120 + g

    band_y = eq_y + (27 / ex[1] if switch else 0)
    track = "slider_background_short.png" if switch else "slider_background.png"
    band_track_w, band_track_h = box(track)
    led_w, led_h = box("slider_led_off.png")
    for i in range(sliders):
        bx = eq_x + first + i * step
        name = f"Sld[EQ-{i + 1}]"
        items.append(Item(f"{name} track", track, bx + (thumb_w - band_track_w) / 2 / ex[0],
                          band_y, THEME["base"], TRACK_ALPHA, checked=True))
        by = band_y + half_up(thumb_travel(band_track_h, thumb_h, ex[1]) * 0.5)
        items.append(Item(f"{name} thumb", "slider_button.png", bx, by, THEME["base"],
                          checked=True))
        items.append(Item(f"{name} light", "slider_led_off.png",
                          bx + (thumb_w - led_w) / 2 / ex[0], by + (thumb_h - led_h) / 2 / ex[1],
                          THEME["accent"], checked=True))
    # The band labels under the tracks, and above them the caption with the
    # preset line (one-unit lines) across the row.
    row_right = eq_x + first + (sliders - 1) * step + thumb_w
    masks.append((eq_x - 10, band_y - 30, row_right + 10, band_y + 4))
    masks.append((eq_x, band_y + band_track_h - 2, row_right, band_y + band_track_h + 40))
    # The gain scale's labels at the panel's right.
    masks.append((eq_x + eq_w, eq_y - 10, eq_x + eq_w + 40, eq_y + 360))
    if switch:
        # The band switch at (0, -15) in the panel: its thumb at the start
        # (the first band shown), the track centred on the thumb's height.
        sw_w, sw_h = box("slider2_wide_button_off.png")
        st_w, st_h = box("slider2_background.png")
        items.append(Item("Sld[BAND-SWITCH] track", "slider2_background.png", eq_x,
                          eq_y - 15 + (sw_h - st_h) / 2 / ex[1], checked=True))
        items.append(Item("Sld[BAND-SWITCH] thumb", "slider2_wide_button_off.png", eq_x,
                          eq_y - 15, checked=True))

    # The volume panel: the visible slider (the device volume's) at (38, 0),
    # its thumb as wide as
    # its track, the panel's box from its origin around the slider.
    track_w, track_h = box("slider_background.png")
    thumb_w, thumb_h = box("slider_button.png")
    slider_w = max(track_w, thumb_w)
    panel_w = 38 + slider_w
    half = (s.page_width - t) / 2 - 5
    vol_x = t - 10 + half + (half - panel_w) / 2
    vol_y = 120 + g
    slider_x = vol_x + 38
    items.append(Item("Sld[GLOBAL] track", "slider_background.png", slider_x, vol_y,
                      THEME["base"], TRACK_ALPHA, checked=True))
    # Value 100 of 0..100 (the device at full volume): the thumb at the end
    # of its travel.
    travel = thumb_travel(track_h, thumb_h, ex[1])
    thumb_y = vol_y + travel
    items.append(Item("Sld[GLOBAL] thumb", "slider_button.png", slider_x, thumb_y, THEME["base"],
                      checked=True))
    led_w, led_h = box("slider_led_off.png")
    items.append(Item("Sld[GLOBAL] light", "slider_led_off.png",
                      slider_x + (thumb_w - led_w) / 2 / ex[0],
                      thumb_y + (thumb_h - led_h) / 2 / ex[1], DEVICE_VOLUME_COLOUR,
                      checked=True))
    # Its name and value labels above and below the track, the gain scale's
    # labels at its right.
    masks.append((slider_x - 20, vol_y + track_h - 2, slider_x + slider_w + 20,
                  vol_y + track_h + 60))
    masks.append((slider_x - 20, vol_y - 40, slider_x + slider_w + 20, vol_y + 4))
    masks.append((slider_x + slider_w, vol_y - 40, slider_x + slider_w + 70,
                  vol_y + track_h + 60))

    # The middle controls: three radio buttons in rows across the layer's
    # box, 303 high (in position units that box is 303 / excess y), the layer
    # as wide as the widest of them.
    radio_w, radio_h = box("led_rd_off.png")
    mid_w = radio_w
    mid_x = t + ((vol_x + 38) - (t + mid_w) + 0) / 2
    mid_y = 120 + g
    for row, name in enumerate(["SILENCE", "RECORDDSP", "MUTE"]):
        margin = -40 if row != 1 else 0
        span = 303 / ex[1]
        c = (span - margin) / 3
        ry = row * c + (c - radio_h / ex[1] + margin) / 2
        items.append(Item(f"But[{name}] pin", "button_pin_rd.png", mid_x, mid_y + ry,
                          THEME["button_bg"]))
        items.append(Item(f"But[{name}]", "led_rd_off.png", mid_x, mid_y + ry,
                          THEME["button_fg"], checked=True))
        # Its label 10 units above it.
        masks.append((mid_x - 30, mid_y + ry + radio_h + 6, mid_x + radio_w + 30,
                      mid_y + ry + radio_h + 50))
    # The equaliser plot above the panel (its curve is the preset's; its own
    # run test looks at it): on a landscape screen at (10, 124), 330 units
    # wide and 316 high, else at (7, H / v), 465 wide, 262 v high (45 on a
    # square screen) and grown by H v - H + 74 - round(74 / v).
    if s.landscape:
        px, py, pw, ph = 10, 124, 330 * ex[0], 316
    else:
        v = ex[1]
        h_design = 428 if s.square else 453
        ph = (45 if s.square else 262 * v) + h_design * v - h_design + 74 - half_up(74 / v)
        px, py, pw = 7, h_design / v, 465 * ex[0]
    masks.append((px - 1, py - 1, px + pw + 1, py + ph + 1))
    display = (items, masks)

    # The artwork page: with the on-screen controls off only its two switch
    # buttons show, icon-only, the second's icon upside down on the same
    # square; faces tinted with the accent colour at alpha 0.5. The page's
    # layout puts them in a column at its right, a button's width from the
    # edge less half a button: the previous-picture button a button's height
    # plus its side under the area's top, the next-picture button its side
    # above the area's bottom. The area is the whole page, which its art has
    # not sized yet. On a landscape screen the page is the first one, with
    # the play controls (250 units high, their side buttons 18 more) and
    # the open top strip over it: the column stands a button and a half
    # from the edge, between the strip and the play controls, the two
    # buttons and the three gaps around them sharing its height.
    k_w, k_h = box("button_flat_artwork_switch.png")
    k = int(k_w)
    v = 480 if s.landscape else 800
    x1 = s.page_width - k_w - k // 2
    back_y, forward_y = v - (k_h + k), k
    if s.landscape:
        x1 = s.page_width - k_w - (k + k // 2)
        strip = STRIP_PIXELS / ex[1]
        low, high = (250 + 18) / ex[1], v - strip
        gap = max(0.0, (high - low - 2 * k_h) / 3)
        back_y, forward_y = high - gap - k_h, low + gap
    artwork = [Item("But[artwork switch back]", "button_flat_artwork_switch.png", x1,
                    back_y, THEME["accent"], 0.5, checked=True),
               Item("But[artwork switch forward]", "button_flat_artwork_switch.png", x1,
                    forward_y, THEME["accent"], 0.5, checked=True)]

    # The pages side by side, one page width apart, in the order of the
    # screen: the artwork page first and the display page second, the two
    # changing places on a landscape phone screen; the moving layer rests at
    # minus one page width, so the second page is the one in view.
    order = ["display", "artwork"] if s.landscape else ["artwork", "display"]
    home = -s.page_width
    if view == "display":
        # The display page brought into view (a page key or a swipe).
        home = -order.index("display") * s.page_width
    placed, placed_masks = [], []
    for slot, page in enumerate(order):
        dx = slot * s.page_width + home
        page_items, page_masks = (artwork, []) if page == "artwork" else display
        for item in page_items:
            item.x += dx
            placed.append(item)
        placed_masks += [(x0 + dx, y0, x1 + dx, y1) for x0, y0, x1, y1 in page_masks]
    return placed, placed_masks

# The player's first-start interface colour and opacity, in which the top
# strip's background is drawn.
STRIP_COLOUR = (0x66, 0x66, 0x66)
STRIP_ALPHA = 0.7
STRIP_PIXELS = 74


def strip_layout(screen, table, art, page=0):
    """The top strip, open: its background across the layout's width, 74
    pixels high at the view's top edge (pixels of the design scale: 74
    units over the axis's excess, as are the 15 below), and the three
    fixed buttons (the
    first start configures no items, so three columns): the controls
    button in column 0 (1 unit right; on the controls page `page` 1 the
    button back to the first page instead), settings in column 1 (2 units),
    the library in column 2 (4 units), centred in their columns, 15 pixels
    above the strip's lower edge where they fit so, else with their top on
    the strip's top edge (the 64-unit faces in the 74-pixel strip). Its bands (units) to leave out: all below
    the strip, and the background's art border, which the stretch spreads
    over a few pixels at its edges."""
    s = screen
    width_units = 800 if s.landscape else 480
    height_units = 480 if (s.landscape or s.square) else 800
    panel = half_up(STRIP_PIXELS / s.excess[1])
    bottom = height_units - panel
    pixels = (half_up(s.pixel[0] * width_units), half_up(s.pixel[1] * panel))
    items = [Item("Img[BACK]", "back_topctrl.png", 0, bottom, STRIP_COLOUR, alpha=STRIP_ALPHA,
                  checked=True, pixels=pixels)]
    columns = 3
    cell = width_units / columns
    first = "button_flat_rnow.png" if page == 1 else "button_flat_ctrl.png"
    for column, image, dx in ((0, first, 1),
                              (columns - 2, "button_flat_settings.png", 2),
                              (columns - 1, "button_flat_db.png", 4)):
        w, h, _ = table[image]
        pw, ph = s.loaded(art.art_pixels(w), art.art_pixels(h))
        bw = s.units(pw)
        # Its height along the layout's y (the box's units stretched).
        bh = s.units(ph) * s.scale / s.pixel[1]
        x = column * cell + (cell - bw) / 2 + dx
        # 15 pixels up where the face fits so, else its top on the strip's.
        y = max(0, min(15 / s.excess[1], panel - bh))
        items.append(Item(f"But[{image}]", image, x, bottom + y, THEME["button_fg"],
                          checked=True))
    edge = 6 / min(s.pixel)
    masks = [(-1000, -1000, 3000, bottom), (-1000, bottom - edge, edge, height_units + 1000),
             (width_units - edge, bottom - edge, 3000, height_units + 1000),
             (-1000, bottom, 3000, bottom + edge),
             (-1000, height_units - edge, 3000, height_units + 1000)]
    return items, masks


def strip_rests_open(screen, view):
    """Whether the top strip hangs open over the page in view: always on a
    portrait screen, where it never slides away; in the wide and square
    layouts only on the first page (the landscape screen's artwork page,
    its home), having slid up out of view elsewhere."""
    if not screen.landscape and not screen.square:
        return True
    return screen.landscape and view == "home"


def strip_away_band(screen):
    """The band (units) at the top that a strip slid out of view leaves:
    two units of it and its fold-out handle, 31 units below it and grown
    whole, which this script does not draw."""
    height_units = 480 if (screen.landscape or screen.square) else 800
    return (-1000, height_units - 40, 3000, height_units + 1000)


def paste_art(picture, face, at, tint=None, alpha=1.0):
    """Draws loaded art (RGBA) on an RGB picture as the toolkit does: its
    colour multiplied by the tint, its alpha by the item's, blended over
    what lies under it."""
    r, g, b, a = face.split()
    colour = Image.merge("RGB", (r, g, b))
    if tint is not None:
        colour = ImageChops.multiply(colour, Image.new("RGB", face.size, tint))
    if alpha < 1:
        a = a.point(lambda v: round(v * alpha))
    picture.paste(colour, at, a)


def edge_pixels(face, tint=None, fuzz=8):
    """The pixels along the edges of loaded art: those that differ from
    their right or lower neighbour (beyond the picture: clear) by more than
    `fuzz` in a channel, its colour as drawn (times the tint, over black)
    or its alpha. A plain square has twice its width and height."""
    r, g, b, a = face.split()
    colour = Image.merge("RGB", (r, g, b))
    if tint is not None:
        colour = ImageChops.multiply(colour, Image.new("RGB", face.size, tint))
    drawn = Image.composite(colour, Image.new("RGB", face.size, (0, 0, 0)), a)
    # The drawn channels and the alpha as one array, each compared with
    # itself moved a pixel left and a pixel up (clear beyond the picture).
    v = numpy.dstack([numpy.asarray(layer, dtype=numpy.int16) for layer in drawn.split() + (a,)])
    right = numpy.zeros_like(v)
    right[:, :-1] = v[:, 1:]
    down = numpy.zeros_like(v)
    down[:-1] = v[1:]
    edge = (numpy.abs(v - right) > fuzz) | (numpy.abs(v - down) > fuzz)
    return int(edge.any(axis=2).sum())


def to_pixels(screen, x, y, w_px, h_px):
    """The pixel rectangle (left, top, right, bottom; right and bottom
    exclusive, top-left origin) an image of w_px x h_px covers with its
    lower-left corner at (x, y) units: the pixels whose centres it covers."""
    gx, gy = x * screen.pixel[0], y * screen.pixel[1]
    left = math.ceil(gx - 0.5)
    right = math.ceil(gx + w_px - 0.5)
    low = math.ceil(gy - 0.5)
    high = math.ceil(gy + h_px - 0.5)
    return left, screen.height - high, right, screen.height - low


def units_rect_to_pixels(screen, r):
    x0, y0, x1, y1 = r
    sx, sy = screen.pixel
    return (math.floor(x0 * sx), screen.height - math.ceil(y1 * sy), math.ceil(x1 * sx),
            screen.height - math.floor(y0 * sy))


def draw(args):
    sys.path.insert(0, args.media_tools)
    import make_art as art

    table = art.read_table(args.table)
    width, height = (int(v) for v in args.size.lower().split("x"))
    screen = Screen(width, height)
    if args.view == "strip":
        items, masks = strip_layout(screen, table, art)
    else:
        items, masks = layout(screen, table, art, args.eq_bands, args.view)
        if strip_rests_open(screen, args.view):
            # Over the page, as the start shows it; the page below it is
            # compared too, so its band below the strip is not left out.
            # Its page buttons are those of the page in view: the first
            # (the artwork page) or the controls page.
            page = 0 if screen.landscape else 1
            strip_items, strip_masks = strip_layout(screen, table, art, page)
            items += strip_items
            masks += strip_masks[1:]
        else:
            masks.append(strip_away_band(screen))
    golden = Image.new("RGB", (width, height), THEME["background"])
    controls = []
    for item in items:
        entry = table[item.image]
        rgb = entry.rgb
        # Loaded at the screen's art density (an area-averaging reduction;
        # the art is one colour under its alpha, so averaging it straight,
        # as the toolkit does, or premultiplied, as Pillow does, agrees).
        face = art.draw(entry, item.image)
        w, h = item.pixels or screen.loaded(face.width, face.height)
        face = face.resize((w, h), Image.BOX)
        left, top, right, bottom = to_pixels(screen, item.x, item.y, w, h)
        in_view = left < width and right > 0 and top < height and bottom > 0
        inner = modulate(rgb, item.tint or (255, 255, 255))
        if item.alpha < 1 and in_view:
            centre = (min(max((left + right) // 2, 0), width - 1),
                      min(max((top + bottom) // 2, 0), height - 1))
            inner = blend(inner, golden.getpixel(centre), item.alpha)
        paste_art(golden, face, (left, top), item.tint, item.alpha)
        if item.checked and in_view:
            controls.append({"name": item.name, "rect": [left, top, right, bottom],
                             "colour": list(inner), "edge": edge_pixels(face, item.tint)})
    # A control drawn a pixel off on both axes changes the pixels along its
    # art's edges (for a plain square, twice its width and height; the
    # toolkit draws art at fractions of a pixel, which blurs its edges by as
    # much): the budget of the whole picture is that for every control, so
    # rounding passes and a control out of place shows in its own
    # rectangle's colour check.
    budget = sum(c["edge"] for c in controls)
    mask = Image.new("L", (width, height), 0)
    d = ImageDraw.Draw(mask)
    for r in masks:
        x0, y0, x1, y1 = units_rect_to_pixels(screen, r)
        d.rectangle((x0, y0, x1 - 1, y1 - 1), fill=255)
    os.makedirs(args.out, exist_ok=True)
    golden.save(os.path.join(args.out, "golden.png"))
    mask.save(os.path.join(args.out, "mask.png"))
    with open(os.path.join(args.out, "controls.json"), "w", encoding="utf-8") as f:
        json.dump({"size": [width, height], "scale": screen.scale, "budget": budget,
                   "controls": controls}, f, indent=1)
    return 0


def check_controls(shot, golden, controls, mask, tolerance):
    """Each control's rectangle: wherever the golden shows the control's own
    colour there (not its border, not what lies on it, not label text), the
    shot must show it too, all but one pixel in twenty."""
    # Whole pictures as arrays: a pixel at a time through Pillow cost a
    # second of a test's processor time for each comparison.
    shot_px = numpy.asarray(shot, dtype=numpy.int16)
    golden_px = numpy.asarray(golden, dtype=numpy.int16)
    unmasked = numpy.asarray(mask) == 0
    failures = []
    for c in controls:
        want = tuple(c["colour"])
        left, top, right, bottom = c["rect"]
        x0, y0 = max(left, 0), max(top, 0)
        x1, y1 = min(right, shot.width), min(bottom, shot.height)
        if x1 <= x0 or y1 <= y0:
            continue
        colour = numpy.array(want[:3], dtype=numpy.int16)
        # Where the golden shows the colour with all eight neighbours
        # showing it too: art edges are reduced with a filter of their own.
        near = numpy.abs(golden_px[y0:y1, x0:x1] - colour).max(axis=2) <= 2
        own = Image.fromarray(((near & unmasked[y0:y1, x0:x1]) * 255).astype(numpy.uint8), "L")
        own = numpy.asarray(own.filter(ImageFilter.MinFilter(3))) == 255
        rows, columns = numpy.nonzero(own)
        if rows.size == 0:
            continue
        off = numpy.abs(shot_px[y0:y1, x0:x1][rows, columns] - colour).max(axis=1) > tolerance
        bad = numpy.flatnonzero(off)
        if bad.size > rows.size // 20:
            i, j = int(columns[bad[0]]) + x0, int(rows[bad[0]]) + y0
            failures.append(f"{c['name']}: {bad.size} of {rows.size} pixels in "
                            f"({x0},{y0})-({x1},{y1}) are not #{bytes(want).hex()} "
                            f"(first at ({i},{j}): #{bytes(shot.getpixel((i, j))).hex()})")
    return failures


def compare(args):
    golden = Image.open(os.path.join(args.golden, "golden.png")).convert("RGB")
    mask = Image.open(os.path.join(args.golden, "mask.png")).convert("L")
    if args.leave_out:
        # Windows whose faces this script does not draw (the meters on the
        # artwork page): their boxes, from the program's own dump, are left
        # out of both the count and the controls' colour checks, so that a
        # control they cover is not looked for under them.
        mask = mask.copy()
        d = ImageDraw.Draw(mask)
        for text in args.leave_out:
            x0, y0, x1, y1 = (int(v) for v in text.split(","))
            # A window's outline is a line on its box's edge, which lights
            # the pixel row or column just past the box: one pixel around.
            if x1 > x0 and y1 > y0:
                d.rectangle((x0 - 1, y0 - 1, x1, y1), fill=255)
    with open(os.path.join(args.golden, "controls.json"), encoding="utf-8") as f:
        drawn = json.load(f)
    controls = drawn["controls"]
    budget = args.budget if args.budget is not None else drawn["budget"]
    shot = Image.open(args.shot).convert("RGB")
    if shot.size != golden.size:
        print(f"the shot is {shot.width}x{shot.height}, the golden "
              f"{golden.width}x{golden.height}")
        return 1
    # Label text is left out of both: the same flat colour under the mask.
    flat = Image.new("RGB", golden.size, (255, 0, 255))
    # The golden's folder may be a shared fixture: the masked pictures and
    # the difference go elsewhere.
    work = args.work or tempfile.mkdtemp(prefix="first_picture_")
    os.makedirs(work, exist_ok=True)
    a = os.path.join(work, "masked_shot.png")
    b = os.path.join(work, "masked_golden.png")
    Image.composite(flat, shot, mask).save(a)
    Image.composite(flat, golden, mask).save(b)
    diff = args.diff or os.path.join(work, "diff.png")
    run = subprocess.run(["compare", "-metric", "AE", "-fuzz", "3%", a, b, diff],
                         capture_output=True, text=True)
    # compare answers 0 (same), 1 (different) or 2 (trouble); the count is on
    # standard error.
    if run.returncode not in (0, 1):
        print("compare failed:", run.stderr.strip())
        return 1
    try:
        count = float(run.stderr.split()[0])
    except (IndexError, ValueError):
        print("compare gave no count:", run.stderr.strip())
        return 1
    ok = True
    print(f"AE {int(count)} pixels (budget {budget})")
    if count > budget:
        ok = False
    for failure in check_controls(shot, golden, controls, mask, args.tolerance):
        print(failure)
        ok = False
    return 0 if ok else 1


def check_art(args):
    """Every image of the table in the media folder: at its art size and,
    read back with Pillow, the drawing of the art tool pixel for pixel."""
    sys.path.insert(0, args.media_tools)
    import make_art as art

    failures = []
    table = art.read_table(args.table)
    for name, entry in table.items():
        path = os.path.join(args.media, name)
        try:
            image = Image.open(path).convert("RGBA")
        except OSError as e:
            failures.append(f"{name}: {e}")
            continue
        w, h = art.art_pixels(entry.width), art.art_pixels(entry.height)
        if image.size != (w, h):
            failures.append(f"{name}: {image.width}x{image.height}, the table says {w}x{h}")
            continue
        want = art.draw(entry, name)
        differ = ImageChops.difference(image, want).getbbox()
        if differ is not None:
            failures.append(f"{name}: differs from its drawing in {differ}")
    for failure in failures:
        print(failure)
    print(f"{len(table)} images, {len(failures)} faults")
    return 0 if not failures else 1


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = p.add_subparsers(dest="command", required=True)
    d = sub.add_parser("draw")
    d.add_argument("--media-tools", required=True)
    d.add_argument("--table", required=True)
    d.add_argument("--size", required=True)
    d.add_argument("--out", required=True)
    d.add_argument("--eq-bands", type=int, default=4,
                   help="bands of the current equaliser preset (the first start's: 4)")
    d.add_argument("--view", choices=["home", "display", "strip"], default="home",
                   help="the page in view: the first picture's, or the display page; or "
                   "the top strip alone, open")
    c = sub.add_parser("compare")
    c.add_argument("--golden", required=True)
    c.add_argument("--shot", required=True)
    c.add_argument("--budget", type=int, help="pixels (default: the golden's own)")
    c.add_argument("--tolerance", type=int, default=8)
    c.add_argument("--diff")
    c.add_argument("--leave-out", action="append", default=[],
                   help="a pixel box L,T,R,B to leave out (a window not drawn here)")
    c.add_argument("--work")
    k = sub.add_parser("check-art")
    k.add_argument("--media-tools", required=True)
    k.add_argument("--table", required=True)
    k.add_argument("--media", required=True)
    args = p.parse_args(argv[1:])
    return {"draw": draw, "compare": compare, "check-art": check_art}[args.command](args)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
