#!/usr/bin/python3
"""Makes the seed corpus of cast_message_fuzz.cpp in OUT: CastMessage bodies
written field by field in the protobuf wire format (good ones on each
namespace, a device-authentication reply, and damaged ones). Seeds already
made are kept."""
import os
import sys

out = sys.argv[1]
if os.path.exists(os.path.join(out, "done")):
    sys.exit(0)
os.makedirs(out, exist_ok=True)


def varint(n):
    b = b""
    while True:
        if n < 0x80:
            return b + bytes([n])
        b += bytes([(n & 0x7F) | 0x80])
        n >>= 7


def field(number, value):
    if isinstance(value, int):
        return bytes([number << 3]) + varint(value)
    return bytes([(number << 3) | 2]) + varint(len(value)) + value


def cast(ns, payload, ptype=0, version=0):
    body = field(1, version) + field(2, b"receiver-0") + field(3, b"kestrov-0") + field(4, ns)
    body += field(5, ptype) + field(7 if ptype == 1 else 6, payload)
    return body


def seed(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


base = b"urn:x-cast:com.google.cast."
seed("media", cast(base + b"media", b'{"type":"MEDIA_STATUS","requestId":3,"status":[{"playerState":"PLAYING"}]}'))
seed("receiver", cast(base + b"receiver", b'{"type":"RECEIVER_STATUS","status":{"volume":{"level":0.5}}}'))
seed("heartbeat", cast(base + b"tp.heartbeat", b'{"type":"PING"}'))
seed("connection", cast(base + b"tp.connection", b'{"type":"CLOSE"}'))
response = field(1, b"sig") + field(2, b"cert") + field(3, b"ica") + field(4, 2)
seed("auth", cast(base + b"tp.deviceauth", field(2, response), ptype=1))
seed("auth_error", cast(base + b"tp.deviceauth", field(3, field(1, 1)), ptype=1))
seed("version1", cast(base + b"media", b"{}", version=1))
seed("not_json", cast(base + b"media", b"{not json"))
seed("truncated", cast(base + b"media", b'{"type":"X"}')[:-4])
open(os.path.join(out, "done"), "w").close()
