# How far the player's WAV file output has come, as the peer scripts wait
# for it: the sound it has given out, in frames, by the frame size its
# header names.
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
