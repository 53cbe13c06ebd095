"""Test images made with Pillow, and reference pixels for every image in a folder.

    python3 make_images.py <folder>

Writes the PNG, JPEG and BMP fixtures into <folder>, then for every .png and .bmp file
there (also those the test wrote itself) a <name>.ref file: the pixels as Pillow decodes
them, bottom row first, in the layout the toolkit's decoders deliver (1, 3 or 4 bytes per
pixel), and a manifest.txt with one line "name width height bytes-per-pixel" per file.
JPEG references come from djpeg, run by the test itself.
"""
import os
import random
import struct
import sys

import numpy
from PIL import Image

folder = sys.argv[1]
rng = random.Random(1234)


def noise(mode, size, channels):
    data = bytes(rng.getrandbits(8) for _ in range(size[0] * size[1] * channels))
    return Image.frombytes(mode, size, data)


def smooth(size):
    # Photographic-looking content compresses as JPEG should.
    w, h = size
    y, x = numpy.mgrid[0:h, 0:w]
    r = (128 + 100 * numpy.sin(x / 7.0) * numpy.cos(y / 11.0)).astype(numpy.uint8)
    g = ((x * 255) // max(1, w - 1)).astype(numpy.uint8)
    b = ((y * 255) // max(1, h - 1)).astype(numpy.uint8)
    return Image.fromarray(numpy.dstack([r, g, b]), "RGB")


def path(name):
    return os.path.join(folder, name)


# ---- PNG: every colour type and depth the decoder converts
noise("RGB", (37, 23), 3).save(path("png_rgb.png"))
noise("RGBA", (31, 17), 4).save(path("png_rgba.png"))
noise("L", (29, 19), 1).save(path("png_l.png"))
noise("LA", (13, 11), 2).save(path("png_la.png"))
pal = noise("L", (21, 9), 1).quantize(16)
pal.save(path("png_p.png"))
pal.save(path("png_p_trns.png"), transparency=3)
noise("L", (15, 7), 1).save(path("png_l_trns.png"), transparency=77)
grey16 = numpy.array([[rng.getrandbits(16) for _ in range(19)] for _ in range(13)], dtype=numpy.uint16)
Image.fromarray(grey16, "I;16").save(path("png_l16.png"))
noise("1", (45, 10), 1).save(path("png_1bit.png"))
noise("P", (11, 5), 1).convert("L").quantize(4).save(path("png_p2.png"), bits=2)
noise("RGB", (33, 27), 3).save(path("png_interlaced.png"), interlace=1)
smooth((40, 30)).save(path("png_smooth.png"))

# ---- JPEG: colour, grey, progressive, no subsampling, a large one for scaling and for the
# piecewise file source (more than 512 KiB)
smooth((61, 43)).save(path("jpg_rgb.jpg"), quality=90)
smooth((50, 40)).convert("L").save(path("jpg_l.jpg"), quality=85)
smooth((64, 48)).save(path("jpg_prog.jpg"), quality=80, progressive=True)
smooth((35, 21)).save(path("jpg_444.jpg"), quality=95, subsampling=0)
big = smooth((1200, 900))
big.paste(noise("RGB", (900, 700), 3), (100, 100))
big.save(path("jpg_big.jpg"), quality=95)

# ---- BMP as Pillow writes them: 1, 8 (grey and palette), 24 and 32 bits
noise("1", (37, 9), 1).save(path("bmp_1.bmp"))
noise("L", (29, 7), 1).save(path("bmp_l.bmp"))
noise("RGB", (23, 13), 3).quantize(200).save(path("bmp_p.bmp"))
noise("RGB", (37, 11), 3).save(path("bmp_rgb.bmp"))
noise("RGBA", (19, 6), 4).save(path("bmp_rgba.bmp"))


def reference(name):
    im = Image.open(path(name))
    im.load()
    if name.endswith(".bmp"):
        with open(path(name), "rb") as f:
            bits = struct.unpack_from("<H", f.read(30), 28)[0]
        mode = {1: "L", 4: "RGBA", 8: "RGBA", 24: "RGB", 32: "RGBA"}[bits]
        if bits == 1:
            im = im.convert("L")
        elif bits == 32:
            im = im.convert("RGB")  # the fourth byte is unused: alpha 255 below
    else:
        alpha = im.mode in ("RGBA", "LA") or "transparency" in im.info
        mode = "RGBA" if alpha else "RGB"
        if im.mode in ("I;16", "I"):
            # libpng strips 16-bit samples to their high byte.
            a = (numpy.array(im, dtype=numpy.uint32) >> 8).astype(numpy.uint8)
            im = Image.fromarray(a, "L")
    im = im.convert(mode)
    im = im.transpose(Image.FLIP_TOP_BOTTOM)
    with open(path(name + ".ref"), "wb") as f:
        f.write(im.tobytes())
    return "%s %d %d %d\n" % (name, im.size[0], im.size[1], len(mode))


with open(path("manifest.txt"), "w") as manifest:
    for name in sorted(os.listdir(folder)):
        if name.endswith(".png") or name.endswith(".bmp"):
            manifest.write(reference(name))
