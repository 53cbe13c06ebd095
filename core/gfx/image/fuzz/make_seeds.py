#!/usr/bin/python3
"""Makes the seed corpus of image_fuzz.cpp in OUT: small PNG, JPEG and BMP
images from Pillow, texture cache files and right-to-left text, each behind
the byte that picks its parser (0 PNG, 1 JPEG, 2 BMP, 3 cache, 4 text).
Seeds already made are kept."""
import io
import os
import struct
import sys
import zlib

from PIL import Image

out = sys.argv[1]
if os.path.exists(os.path.join(out, "done")):
    sys.exit(0)
os.makedirs(out, exist_ok=True)


def seed(name, selector, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes([selector]) + data)


def picture(mode, size):
    image = Image.new("RGBA", size)
    image.putdata([((x * 37) & 255, (y * 53) & 255, ((x + y) * 11) & 255, (x * y) & 255)
                   for y in range(size[1]) for x in range(size[0])])
    return image.convert(mode)


def encoded(image, fmt, **options):
    buffer = io.BytesIO()
    image.save(buffer, fmt, **options)
    return buffer.getvalue()


seed("png_rgba", 0, encoded(picture("RGBA", (16, 12)), "PNG"))
seed("png_rgb_interlaced", 0, encoded(picture("RGB", (9, 7)), "PNG", interlace=1))
seed("png_gray", 0, encoded(picture("L", (13, 5)), "PNG"))
seed("png_palette", 0, encoded(picture("RGB", (8, 8)).convert("P"), "PNG"))
seed("jpeg_rgb", 1, encoded(picture("RGB", (16, 16)), "JPEG", quality=50))
seed("jpeg_progressive", 1,
     encoded(picture("RGB", (24, 10)), "JPEG", quality=40, progressive=True))
seed("jpeg_gray", 1, encoded(picture("L", (8, 9)), "JPEG", quality=60))
seed("bmp_rgb", 2, encoded(picture("RGB", (7, 5)), "BMP"))
seed("bmp_palette", 2, encoded(picture("RGB", (6, 6)).convert("P"), "BMP"))
seed("bmp_gray", 2, encoded(picture("L", (5, 3)), "BMP"))


def cache(stored, shown, bpp, compress):
    body = bytes((i * 7) & 255 for i in range(stored[0] * stored[1] * bpp))
    if compress:
        body = zlib.compress(body, 1)
    return (b"oGrT" + struct.pack("<iiiiIQ", stored[0], stored[1], shown[0], shown[1], bpp, 32)
            + body)


seed("cache_raw", 3, cache((8, 8), (6, 7), 4, False))
seed("cache_zlib", 3, cache((16, 8), (16, 5), 4, True))
seed("cache_rgb", 3, cache((4, 4), (3, 4), 3, True))
seed("text_arabic", 4, "سلام عليكم 123 world".encode("utf-16-le"))
seed("text_hebrew", 4, "שלום (עולם) abc ١٢٣ لا".encode("utf-16-le"))
open(os.path.join(out, "done"), "w").close()
