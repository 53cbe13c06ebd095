"""A small CJK font collection for the GUI font tests, made with fontTools.

    cjk_collection.py SOURCE.ttf OUT.ttc

Two faces cut from SOURCE (DroidSansFallbackFull.ttf) to a few characters:
"Noto Sans CJK SC" and "Noto Sans CJK TC". They differ in one character, so
that a drawing shows which face served it: the TC face draws U+4E2D as the
source does (a box crossed by a tall stroke), the SC face draws it with the
glyph of U+4E00 (one flat bar).
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.ttLib.ttCollection import TTCollection

TEXT = "\u4e2d\u4e00\u3042\uac00"
ZHONG, YI = 0x4E2D, 0x4E00


def cut(source, family):
    font = TTFont(source)
    options = subset.Options()
    options.name_IDs = ["*"]
    options.notdef_outline = True
    sub = subset.Subsetter(options)
    sub.populate(text=TEXT)
    sub.subset(font)
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (1, 3, 4, 6, 16, 17, 21, 22):
            names.removeNames(nameID=record.nameID)
    postscript = family.replace(" ", "") + "-Regular"
    for name_id, text in ((1, family), (4, family + " Regular"), (6, postscript),
                          (16, family), (3, postscript)):
        names.setName(text, name_id, 3, 1, 0x409)
        names.setName(text, name_id, 1, 0, 0)
    return font


def main():
    source, out = sys.argv[1], sys.argv[2]
    sc = cut(source, "Noto Sans CJK SC")
    tc = cut(source, "Noto Sans CJK TC")
    for table in sc["cmap"].tables:
        if ZHONG in table.cmap and YI in table.cmap:
            table.cmap[ZHONG] = table.cmap[YI]
    collection = TTCollection()
    collection.fonts = [sc, tc]
    collection.save(out)


if __name__ == "__main__":
    main()
