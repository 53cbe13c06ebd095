# How far the player's WAV file output has come, as the peer scripts wait
# for it: the sound it has given out, in frames, by the frame size its
# header names.
import array
import os
import time


def output_frames(output):
    """The frames the output at `output` has written (0 before it exists)."""
    try:
        with open(output, 'rb') as f:
            head = f.read(36)
        return os.path.getsize(output) // max(int.from_bytes(head[32:34], 'little'), 1)
    except OSError:
        return 0


def let_play(output, frames, seconds):
    """Waits until the output has taken `frames` more (at most `seconds`):
    sound a play gives out reaches the file at the output's own pace, so a
    play stopped sooner than that may leave none of it there. The frames it
    took."""
    start = output_frames(output)
    end = time.time() + seconds
    while output_frames(output) - start < frames and time.time() < end:
        time.sleep(0.02)
    return output_frames(output) - start


def output_bytes(output):
    """The bytes the output at `output` holds (0 before it exists)."""
    try:
        return os.path.getsize(output)
    except OSError:
        return 0


def sounding_frames(output, since):
    """The frames past the output's first `since` bytes in which a sample
    sounds (above 1e-4 either way). A stopped player's file output still
    takes the silence it held back, at its rest: frames, but no sound."""
    try:
        with open(output, 'rb') as f:
            data = f.read()
    except OSError:
        return 0
    # The sample data's chunk, and its frame size; the samples are 32-bit
    # floats (the output's only format).
    at, start, align = 12, -1, 0
    while at + 8 <= len(data):
        name, size = data[at:at + 4], int.from_bytes(data[at + 4:at + 8], 'little')
        if name == b'fmt ':
            align = int.from_bytes(data[at + 20:at + 22], 'little')
        if name == b'data':
            start = at + 8
            break
        at += 8 + size + (size & 1)
    if start < 0 or align == 0:
        return 0
    begin = start + max(since - start, 0) // align * align
    samples = array.array('f')
    samples.frombytes(data[begin:begin + (len(data) - begin) // align * align])
    per_frame = align // 4
    return sum(1 for i in range(0, len(samples), per_frame)
               if any(abs(v) > 1e-4 for v in samples[i:i + per_frame]))
