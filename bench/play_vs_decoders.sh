#!/usr/bin/env bash
# The play path beside the decoders a user would pick instead: CPU time and
# peak memory of `sfxplay --out` against each format's own decoder and
# against ffmpeg, on the same generated files.
#
#   bench/play_vs_decoders.sh [-n RUNS] [-s SECONDS] [-w WORKDIR] [-f PATTERN]
#
# Makes SECONDS (default 300) of stereo pink noise with two tones once per
# format with the reference encoders (kept in WORKDIR, default
# $TMPDIR/kestrov-play-bench, for the next run), then runs every tool RUNS
# times (default 5), alternating them so that a change in the machine's load
# falls on all alike. Every tool writes a WAV file into the same folder
# (sfxplay must: it renders through the engine's file driver). CPU is user +
# system time of the whole process, medians over the runs; the ratios are
# sfxplay's CPU over the other tool's. Peak memory is the largest resident
# set. The last column is sfxplay's peak on a 60-second file of the same
# kind: the play path streams, so it matches the long file's.
#
# -f measures only the formats whose label matches PATTERN (an extended
# regular expression, case-insensitive: -f 'flac|wav').
#
# SFXPLAY names the tool to measure; by default the one scripts/play.sh
# builds (build/run/tools/sfxplay), built here when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=5
seconds=300
work="${TMPDIR:-/tmp}/kestrov-play-bench"
only=""
while getopts "n:s:w:f:" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    s) seconds=$OPTARG ;;
    w) work=$OPTARG ;;
    f) only=$OPTARG ;;
    *) echo "usage: $0 [-n RUNS] [-s SECONDS] [-w WORKDIR] [-f PATTERN]" >&2; exit 1 ;;
  esac
done
for tool in sox flac lame oggenc opusenc wavpack ffmpeg mpg123 oggdec opusdec wvunpack; do
  command -v "$tool" > /dev/null || { echo "$0: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "$0: /usr/bin/time is missing (package time)" >&2; exit 1; }

sfxplay=${SFXPLAY:-$root/build/run/tools/sfxplay}
if [ -z "${SFXPLAY:-}" ] && [ ! -x "$sfxplay" ]; then
  cmake -S "$root" -B "$root/build/run" -G Ninja -DCMAKE_BUILD_TYPE=RelWithAsserts \
    -DKESTROV_BENCH=OFF > /dev/null
  cmake --build "$root/build/run" --target sfxplay > /dev/null
fi

src="$work/files"
out="$work/out"
mkdir -p "$src" "$out"

# The files of one length: <kind>_<seconds>.<ext>, made once.
make_files() {
  local s=$1
  local w16="$src/w16_$s.wav" w24="$src/w24_$s.wav"
  [ -f "$src/done_$s" ] && return
  echo "making $s-second files in $src ..." >&2
  sox -R -n -r 44100 -c 2 -b 16 "$w16" synth "$s" pinknoise synth "$s" sine mix 330-880 gain -6
  sox -R -n -r 96000 -c 2 -b 24 "$w24" synth "$s" pinknoise synth "$s" sine mix 330-880 gain -6
  flac -s -f -o "$src/f16_$s.flac" "$w16"
  flac -s -f -o "$src/f24_$s.flac" "$w24"
  lame --quiet -b 320 "$w16" "$src/mp3_$s.mp3"
  oggenc -Q -q 6 -o "$src/ogg_$s.ogg" "$w16"
  wavpack -q -y "$w16" -o "$src/wv_$s.wv"
  opusenc --quiet --bitrate 128 "$w16" "$src/opus_$s.opus"
  # The same Opus stream in Matroska, which the engine plays through FFmpeg.
  ffmpeg -v error -y -i "$src/opus_$s.opus" -c:a copy "$src/mka_$s.mka"
  touch "$src/done_$s"
}
make_files "$seconds"
make_files 60

# One row per format: label, file kind, the engine's input, the own decoder's
# input and its command (IN and OUT replaced), the decoder's name.
formats=(
  "FLAC 16/44.1|f16_S.flac|f16_S.flac|flac -s -f -d -o OUT IN|flac -d"
  "FLAC 24/96|f24_S.flac|f24_S.flac|flac -s -f -d -o OUT IN|flac -d"
  "MP3 320k|mp3_S.mp3|mp3_S.mp3|mpg123 -q -w OUT IN|mpg123"
  "Ogg Vorbis q6|ogg_S.ogg|ogg_S.ogg|oggdec -Q -o OUT IN|oggdec"
  "WavPack 16/44.1|wv_S.wv|wv_S.wv|wvunpack -q -y IN -o OUT|wvunpack"
  "WAV 16/44.1|w16_S.wav|w16_S.wav|sox IN OUT|sox"
  "WAV 24/96|w24_S.wav|w24_S.wav|sox IN OUT|sox"
  "Opus 128k|opus_S.opus|opus_S.opus|opusdec --quiet IN OUT|opusdec"
  "Opus in MKA (FFmpeg path)|mka_S.mka|opus_S.opus|opusdec --quiet IN OUT|opusdec"
)

# Runs a command line; sets cpu (seconds) and mem (peak KiB). Stops the
# script when the command fails.
measure() {
  local stats
  stats=$(mktemp)
  if ! /usr/bin/time -f "%U %S %M" -o "$stats" "$@" > /dev/null 2>&1; then
    echo "$0: failed: $*" >&2
    rm -f "$stats"
    exit 1
  fi
  read -r cpu mem < <(awk '{ printf "%.3f %d\n", $1 + $2, $3 }' "$stats")
  rm -f "$stats" "$out"/*
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf "%s-second files, %d runs each, median CPU (s) and peak memory (MiB); %s, %s\n" \
  "$seconds" "$runs" "$(nproc) CPUs" "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
printf "%-26s %8s %8s %8s %8s %8s  %s\n" "format" "sfxplay" "ffmpeg" "decoder" \
  "÷ffmpeg" "÷decoder" "peak MiB: sfxplay (60 s) / ffmpeg / decoder"
for row in "${formats[@]}"; do
  IFS='|' read -r label engine_in own_in own_cmd own_name <<< "$row"
  if [ -n "$only" ] && ! grep -qiE -- "$only" <<< "$label"; then continue; fi
  engine_file="$src/${engine_in/S/$seconds}"
  own_file="$src/${own_in/S/$seconds}"
  own_line=${own_cmd/IN/$own_file}
  own_line=${own_line/OUT/$out/decoded.wav}
  declare -a cpu_s=() cpu_f=() cpu_d=() mem_s=() mem_f=() mem_d=()
  for ((r = 0; r < runs; ++r)); do
    # Each run starts with another tool.
    for ((k = 0; k < 3; ++k)); do
      case $(((r + k) % 3)) in
        0) measure "$sfxplay" --out "$out" "$engine_file"
           cpu_s+=("$cpu"); mem_s+=("$mem") ;;
        1) measure ffmpeg -nostdin -v error -y -i "$engine_file" "$out/ffmpeg.wav"
           cpu_f+=("$cpu"); mem_f+=("$mem") ;;
        2) # shellcheck disable=SC2086
           measure $own_line
           cpu_d+=("$cpu"); mem_d+=("$mem") ;;
      esac
    done
  done
  measure "$sfxplay" --out "$out" "$src/${engine_in/S/60}"
  m60=$mem
  s=$(printf "%s\n" "${cpu_s[@]}" | median)
  f=$(printf "%s\n" "${cpu_f[@]}" | median)
  d=$(printf "%s\n" "${cpu_d[@]}" | median)
  ms=$(printf "%s\n" "${mem_s[@]}" | sort -n | tail -1)
  mf=$(printf "%s\n" "${mem_f[@]}" | sort -n | tail -1)
  md=$(printf "%s\n" "${mem_d[@]}" | sort -n | tail -1)
  awk -v l="$label" -v s="$s" -v f="$f" -v d="$d" -v n="$own_name" -v ms="$ms" -v mf="$mf" \
      -v md="$md" -v m60="$m60" 'BEGIN {
    printf "%-26s %8.2f %8.2f %8.2f %8.2f %8.2f  %5.1f (%5.1f) / %5.1f / %5.1f %s\n",
      l, s, f, d, (f > 0 ? s / f : 0), (d > 0 ? s / d : 0), ms / 1024, m60 / 1024, mf / 1024,
      md / 1024, n }'
done
