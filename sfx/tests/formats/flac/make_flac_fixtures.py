#!/usr/bin/env python3
"""Writes the raw inputs that the FLAC format tests hand to the flac encoder.

Several jobs may be given in one call, separated by "+" arguments.

  wavext OUT CHANNELS RATE CONTAINER VALID FRAMES SEED
      WAVE_FORMAT_EXTENSIBLE file of random samples with VALID significant
      bits left-justified in CONTAINER-bit samples (flac keeps VALID bits).
  dop OUT CHANNELS FRAMES MARKERS SEED
      24-bit little-endian raw PCM carrying DoP: the top byte of every sample
      alternates between the two marker bytes MARKERS[0], MARKERS[1] (hex,
      e.g. 05fa); the low 16 bits are random DSD bytes.
  dts OUT FRAMES
      16-bit stereo raw PCM with a DTS sync word (7FFE 8001 as consecutive
      16-bit samples) every 512 frames and silence in between.
  png OUT
      A valid 2x2 RGB PNG image.
"""
import random
import struct
import sys
import zlib


def wavext(out, channels, rate, container, valid, frames, seed):
    rng = random.Random(seed)
    shift = container - valid
    fmt_code = {1: 'b', 2: 'h', 3: None, 4: 'i'}[container // 8]
    data = bytearray()
    for _ in range(frames * channels):
        v = rng.randint(-(1 << (valid - 1)), (1 << (valid - 1)) - 1) << shift
        if container == 8:
            data += struct.pack('<B', (v + 128) & 0xFF)  # WAVE 8-bit is unsigned
        elif fmt_code is None:
            data += struct.pack('<i', v)[:3]
        else:
            data += struct.pack('<' + fmt_code, v)
    block = channels * container // 8
    masks = {1: 0x4, 2: 0x3, 6: 0x3F}
    fmt = struct.pack('<HHIIHHHHI16s', 0xFFFE, channels, rate, rate * block, block, container,
                      22, valid, masks.get(channels, 0),
                      bytes.fromhex('0100000000001000800000aa00389b71'))
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt
    body += b'data' + struct.pack('<I', len(data)) + bytes(data)
    with open(out, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', len(body)) + body)


def dop(out, channels, frames, markers, seed):
    rng = random.Random(seed)
    m = bytes.fromhex(markers)
    data = bytearray()
    for i in range(frames):
        marker = m[i % 2]
        for _ in range(channels):
            data += bytes([rng.randrange(256), rng.randrange(256), marker])
    with open(out, 'wb') as f:
        f.write(data)


def dts(out, frames):
    data = bytearray()
    for i in range(frames):
        if i % 512 == 0:
            data += struct.pack('<hh', 0x7FFE, -0x7FFF)  # 7FFE 8001
        else:
            data += struct.pack('<hh', (i * 37) % 200 - 100, (i * 53) % 200 - 100)
    with open(out, 'wb') as f:
        f.write(data)


def png(out):
    def chunk(kind, body):
        return (struct.pack('>I', len(body)) + kind + body +
                struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = b'\x00\xff\x00\x00\x00\xff\x00' + b'\x00\x00\x00\xff\xff\xff\xff'
    image = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 2, 2, 8, 2, 0, 0, 0)) +
             chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
    with open(out, 'wb') as f:
        f.write(image)


def job(argv):
    kind = argv[1]
    if kind == 'wavext':
        wavext(argv[2], *(int(a) for a in argv[3:9]))
    elif kind == 'dop':
        dop(argv[2], int(argv[3]), int(argv[4]), argv[5], int(argv[6]))
    elif kind == 'dts':
        dts(argv[2], int(argv[3]))
    elif kind == 'png':
        png(argv[2])
    else:
        return 2
    return 0


def main(argv):
    current = [argv[0]]
    for a in argv[1:] + ['+']:
        if a == '+':
            if len(current) > 1 and job(current) != 0:
                return 2
            current = [argv[0]]
        else:
            current.append(a)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
