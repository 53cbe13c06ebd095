#!/usr/bin/python3
"""Makes the seed corpus of smb1_replies_fuzz.cpp in OUT: a byte stream of
direct-TCP messages, RAP share and server lists and a server's own entry
laid out as MS-RAP gives them, and a NetrShareEnum stub. The first byte
picks the reader, the second the length of a RAP reply's parameters. Seeds
already made are kept."""
import os
import struct
import sys

# The seed writer every fuzz area shares (its bytecode kept out of the tree).
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "../../../../../testing/fuzz"))
import seed_corpus  # noqa: E402

corpus = seed_corpus.open_corpus("latin-1", "strict")


def text(data):
    return data.decode("latin-1")


def message(command, body):
    smb = b"\xffSMB" + bytes([command]) + b"\0" * 27 + body
    return struct.pack(">I", len(smb)) + smb


def rap(mode, params, data):
    return bytes([mode, len(params)]) + params + data


def server_entry(name, kind, comment):
    return name.ljust(16, b"\0") + bytes([4, 9]) + struct.pack("<II", kind, comment)


converter = 0x1000
servers = (server_entry(b"NAS-2", 3, converter + 52) +
           server_entry(b"SIXTEEN-CHARS-XY", 0x51003, converter + 200) + b"Music\0")
shares = (b"music".ljust(13, b"\0") + b"\0" + struct.pack("<HI", 0, 0) +
          b"IPC$".ljust(13, b"\0") + b"\0" + struct.pack("<HI", 3, 0))


def ndr_string(s):
    chars = s.encode("utf-16-le") + b"\0\0"
    n = len(chars) // 2
    body = struct.pack("<III", n, 0, n) + chars
    return body + b"\0" * (-len(body) % 4)


stub = struct.pack("<IIIIII", 1, 1, 0x20000, 2, 0x20004, 2)
stub += struct.pack("<III", 0x20008, 0, 0) + struct.pack("<III", 0x2000c, 0x80000000, 0)
stub += ndr_string("Disc 10") + ndr_string("C$")

corpus.seed("stream", text(bytes([0, 7]) + message(0x72, b"\x11" + b"\0" * 36) +
                            b"\0\0\0\0" + message(0x2B, b"\x01\x01\0\0\0")))
corpus.seed("shares", text(rap(1, struct.pack("<HHHH", 0, 0, 2, 2), shares)))
corpus.seed("servers", text(rap(2, struct.pack("<HHHH", 0, converter, 2, 2), servers)))
corpus.seed("server_info", text(rap(3, struct.pack("<HHH", 0, converter, 40), servers)))
corpus.seed("share_stub", text(bytes([4, 0]) + stub))
corpus.close()
