# The level of the renderer's last play against the FLAC it played, by
# numpy's RMS: argv[1] the player's WAV, argv[2] `flac -d` of the file. The
# last stretch of sound in the WAV is the last play; it is lined up with
# the decoded file from both first sounds and the level compared over the
# stretch without its first and last quarter second (a start's or end's
# ramp). Prints "level DB frames N".
import sys

import numpy as np
from scipy.io import wavfile


def read(path):
    # Integer and float files alike, each at its own full scale.
    rate, data = wavfile.read(path)
    if data.dtype.kind == 'i':
        data = data / float(np.iinfo(data.dtype).max + 1)
    data = data.astype(np.float64)
    return (data if data.ndim == 2 else data[:, None]), rate


out, rate = read(sys.argv[1])
ref, _ = read(sys.argv[2])
loud = np.flatnonzero(np.abs(out).max(axis=1) > 0)
# The last play begins after the last gap of silence longer than a tenth.
gap = int(rate / 10)
start = loud[0]
for i in range(len(loud) - 1, 0, -1):
    if loud[i] - loud[i - 1] > gap:
        start = loud[i]
        break
first = np.flatnonzero(np.abs(ref).max(axis=1) > 0)[0]
length = min(len(out) - start, len(ref) - first)
edge = rate // 4
if length <= 2 * edge:
    print('level none frames', length)
    sys.exit(0)
played = out[start + edge:start + length - edge]
source = ref[first + edge:first + length - edge]
level = 20 * np.log10(np.sqrt(np.mean(played ** 2)) / np.sqrt(np.mean(source ** 2)))
print('level %.3f frames %d' % (level, length))
