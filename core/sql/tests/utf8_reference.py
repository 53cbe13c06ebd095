#!/usr/bin/python3
"""Python's UTF-8 decoder as the reference for the texts the database layer
stores: for each line of hex digits in IN, one line in OUT,

    VALID HEX

VALID 1 when the bytes are well-formed UTF-8 (a strict decode succeeds),
else 0; HEX (upper case) the UTF-8 of the decode with replacement, each run
of U+FFFD written as one (decoders differ in how many one bad stretch
becomes, not in where they stand).

    utf8_reference.py replace IN OUT
"""
import re
import sys


def main():
    mode, source, target = sys.argv[1:4]
    assert mode == "replace"
    lines = []
    with open(source) as f:
        for line in f.read().split():
            data = bytes.fromhex(line)
            try:
                data.decode("utf-8")
                valid = 1
            except UnicodeDecodeError:
                valid = 0
            text = re.sub("\ufffd+", "\ufffd", data.decode("utf-8", "replace"))
            lines.append("%d %s" % (valid, text.encode("utf-8").hex().upper()))
    with open(target, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
