#!/bin/sh
# Makes the seed corpus of the fuzz targets in OUT/formats, OUT/tags and
# OUT/codec: short files from the reference encoders. A format seed starts
# with the letter that chooses its format (fuzz_formats.cpp), a codec seed
# with 1 (read seekable) or 0 (streamed). Seeds already made are kept.
set -eu
out=$1
[ -f "$out/done" ] && exit 0
rm -rf "$out"
mkdir -p "$out/work" "$out/formats" "$out/tags" "$out/codec"
w=$out/work
q="-loglevel error -y"

sox -D -n -r 22050 -c 2 -b 16 "$w/s16.wav" synth 0.1 sine 440 sine 660
sox -D -n -r 44100 -c 2 -b 16 "$w/cd.wav" synth 0.1 sine 440 sine 660
sox -D -n -r 16000 -c 1 -b 16 "$w/wb.wav" synth 0.1 sine 440
sox -D -n -r 8000 -c 1 -e ima-adpcm "$w/ima.wav" synth 0.1 sine 440
sox -D -n -r 8000 -c 2 -e ms-adpcm "$w/ms.wav" synth 0.1 sine 440
sox -D -n -r 8000 -c 3 -b 24 "$w/s24.wav" synth 0.05 sine 440
sox -D -n -r 8000 -c 1 -e floating-point -b 32 "$w/f32.wav" synth 0.05 sine 440
sox -D -n -r 8000 -c 1 -e u-law "$w/ulaw.au" synth 0.05 sine 440
sox -D -n -r 8000 -c 2 -b 16 "$w/s16.au" synth 0.05 sine 440
sox -D -n -r 8000 -c 1 -b 16 "$w/s16.aiff" synth 0.05 sine 440
flac -s -f -b 1152 -T TITLE=seed -o "$w/a.flac" "$w/s16.wav"
lame --quiet -b 64 --tt seed --ta fuzz --add-id3v2 "$w/s16.wav" "$w/a.mp3"
lame --quiet -b 64 --id3v1-only --tt seed "$w/s16.wav" "$w/v1.mp3"
oggenc -Q -q 0 -t seed -o "$w/a.ogg" "$w/s16.wav"
opusenc --quiet --bitrate 32 --title seed "$w/s16.wav" "$w/a.opus"
speexenc --quiet -w "$w/wb.wav" "$w/a.spx"
mpcenc --silent --overwrite --tag Title=seed "$w/cd.wav" "$w/a.mpc"
java -jar /usr/share/java/jmac.jar c2000 "$w/s16.wav" "$w/a.ape" > /dev/null
wavpack -q -y -w Title=seed "$w/s16.wav" -o "$w/a.wv"
wavpack -q -y -f "$w/f32.wav" -o "$w/f.wv"
ffmpeg $q -i "$w/s16.wav" -c:a aac -b:a 32k "$w/aac.m4a"
ffmpeg $q -i "$w/s16.wav" -c:a alac "$w/alac.m4a"
ffmpeg $q -i "$w/s16.wav" -c:a tta "$w/a.tta"
ffmpeg $q -i "$w/s16.wav" -c:a wmav2 -b:a 64k "$w/a.wma"
ffmpeg $q -i "$w/s16.wav" -c:a libvorbis -metadata title=seed "$w/a.mka"
ffmpeg $q -i "$w/s16.wav" -c:a mp3 -id3v2_version 4 -metadata title=seed -metadata artist=fuzz \
  "$w/v24.mp3"

seed() {  # seed DIR NAME PREFIX FILE
  { printf '%s' "$3"; cat "$4"; } > "$out/$1/$2"
}
seed formats wav w "$w/s16.wav"
seed formats ima w "$w/ima.wav"
seed formats msadpcm w "$w/ms.wav"
seed formats s24 w "$w/s24.wav"
seed formats float w "$w/f32.wav"
seed formats ulaw a "$w/ulaw.au"
seed formats au a "$w/s16.au"
seed formats flac f "$w/a.flac"
seed formats mp3 m "$w/a.mp3"
seed formats vorbis v "$w/a.ogg"
seed formats opus o "$w/a.opus"
seed formats speex s "$w/a.spx"
seed formats mpc c "$w/a.mpc"
seed formats wavpack k "$w/a.wv"
seed formats wavpackf k "$w/f.wv"
seed formats aac x "$w/aac.m4a"
# The headers the FFmpeg path checks before FFmpeg reads them.
seed formats aiff x "$w/s16.aiff"
seed formats ape e "$w/a.ape"
seed formats apemulti x "$w/a.ape"
# The Musepack stream cut two bytes into the first packet of every kind it
# holds (stream header, gain, encoder, seek-table offset, audio, seek table,
# end), and one byte into its size: libmpcdec meets each half packet at the
# end of the data.
python3 - "$w/a.mpc" "$w/mpc_cut_" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
at, seen = 4, set()
while at + 3 <= len(data):
    key, size, p = data[at:at + 2], 0, at + 2
    if not key.isalpha() or not key.isupper():
        break
    while p < len(data):
        size = size << 7 | (data[p] & 0x7F)
        p += 1
        if not data[p - 1] & 0x80:
            break
    if key not in seen:
        seen.add(key)
        name = sys.argv[2] + key.decode("ascii")
        for cut, suffix in ((2, ""), (3, "_size")):
            open(name + suffix, "wb").write(data[:at + cut])
    if size == 0 or key == b"SE":
        break
    at += size
PY
for f in "$w"/mpc_cut_*; do seed formats "${f##*/}" c "$f"; done
for f in a.mp3 v1.mp3 v24.mp3 a.wv a.mpc; do seed tags "$f" "" "$w/$f"; done
seed codec aac 1 "$w/aac.m4a"
seed codec alac 1 "$w/alac.m4a"
seed codec tta 0 "$w/a.tta"
seed codec wma 1 "$w/a.wma"
seed codec mka 1 "$w/a.mka"
seed codec flac 0 "$w/a.flac"
rm -rf "$w"
touch "$out/done"
