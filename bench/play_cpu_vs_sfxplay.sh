#!/usr/bin/env bash
# The player's CPU for each minute it plays, beside the engine's own
# command-line player rendering the same file: `kestrovpx --no-gui --audio
# file:OUT.wav` playing a FLAC from its library to the end against
# `sfxplay --out DIR` on that FLAC.
#
#   bench/play_cpu_vs_sfxplay.sh [-n RUNS] [-s SECONDS] [-w WORKDIR] [-k KEEP]
#
# Makes a SECONDS-long (default 60) and a 2-second 44.1 kHz stereo 16-bit FLAC
# with sox (two sines) once (kept in WORKDIR, default
# $TMPDIR/kestrov-play-cpu, for the next run). The player gets a library of
# its own per file, scanned once before any figure; then each tool plays the
# long file and the short one RUNS times (default 5), in turn, so that a change
# in the machine's load falls on all alike.
#
# CPU is user + system time of the whole process (/usr/bin/time). Besides the
# whole run, a played minute is the long run's CPU less the short run's in the
# same round (the start, the scan's refresh and the stop cost the same in
# both), scaled to 60 s of sound. Each figure is the median with the least and
# the most; the ratio is the player's over sfxplay's per played minute, median
# and range.
#
# -k KEEP copies the last long run's OUT.wav to KEEP, so that two builds'
# outputs can be compared (cmp) on the same input.
#
# KESTROVPX and SFXPLAY name the programs to measure; by default the ones a
# Release build in build/run makes, built here when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=5
seconds=60
short=2
work="${TMPDIR:-/tmp}/kestrov-play-cpu"
keep=""
while getopts "n:s:w:k:" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    s) seconds=$OPTARG ;;
    w) work=$OPTARG ;;
    k) keep=$OPTARG ;;
    *) echo "usage: $0 [-n RUNS] [-s SECONDS] [-w WORKDIR] [-k KEEP]" >&2; exit 1 ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "$0: -n: '$runs' is not a whole number above 0" >&2; exit 1; }
[[ $seconds =~ ^[1-9][0-9]*$ ]] && [ "$seconds" -gt "$short" ] ||
  { echo "$0: -s: '$seconds' is not a whole number above $short" >&2; exit 1; }
for tool in sox soxi; do
  command -v "$tool" > /dev/null || { echo "$0: $tool is missing (scripts/install-deps.sh --tests)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "$0: /usr/bin/time is missing (package time)" >&2; exit 1; }

player=${KESTROVPX:-$root/build/run/app/mp/linux/kestrovpx}
sfxplay=${SFXPLAY:-$root/build/run/tools/sfxplay}
. "$root/bench/release_build.sh"
if [ ! -x "$player" ] || [ ! -x "$sfxplay" ]; then
  release_build kestrovpx sfxplay > /dev/null
fi

mkdir -p "$work"
# One folder per length, each the library of one player home.
for s in "$seconds" "$short"; do
  dir=$work/music-$s
  if [ ! -f "$dir/song.flac" ]; then
    mkdir -p "$dir"
    sox -R -n -r 44100 -c 2 -b 16 "$dir/.song.flac" synth "$s" sine 440 sine 660 gain -6
    mv "$dir/.song.flac" "$dir/song.flac"
  fi
done

steps=$work/play-to-end.txt
printf '%s\n' 'await "now playing: state 1"' 'await "now playing: state 0"' > "$steps"
out=$work/out
mkdir -p "$out"

# Sets $cpu to the user + system seconds of the command.
measure() {
  local stats
  stats=$(mktemp)
  if ! /usr/bin/time -f "%U %S" -o "$stats" "$@" > "$work/last.log" 2>&1; then
    echo "$0: failed: $* (log: $work/last.log)" >&2
    rm -f "$stats"
    exit 1
  fi
  cpu=$(awk '{ printf "%.3f\n", $1 + $2 }' "$stats")
  rm -f "$stats"
}
play_player() {
  local s=$1 home=$work/player-$1
  HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache \
    LP_NUM_THREADS=0 measure "$player" --no-gui --loop off --music "$work/music-$s" \
    --audio "file:$out/player-$s.wav" --script "$steps" --run-ms $(((s + 60) * 1000))
}
play_sfxplay() {
  rm -f "$out"/song*.wav
  measure "$sfxplay" --out "$out" "$work/music-$1/song.flac"
}
for s in "$seconds" "$short"; do
  rm -rf "$work/player-$s"
  mkdir -p "$work/player-$s"/{config,data,cache}
  play_player "$s"
done

spread() {
  sort -g | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f (%.3f to %.3f)", m, v[1], v[NR] }'
}
per_minute() { awk -v l="$1" -v s="$2" -v n="$seconds" -v m="$short" 'BEGIN { printf "%.4f\n", (l - s) * 60 / (n - m) }'; }

echo "load: $(uptime)"
p_long=() p_short=() p_min=() x_long=() x_short=() x_min=() ratios=()
for round in $(seq "$runs"); do
  # Each round starts with the other tool.
  for k in 0 1; do
    if [ $(((round + k) % 2)) -eq 0 ]; then
      play_player "$seconds"; pl=$cpu
      play_player "$short"; ps=$cpu
    else
      play_sfxplay "$seconds"; xl=$cpu
      play_sfxplay "$short"; xs=$cpu
    fi
  done
  pm=$(per_minute "$pl" "$ps") xm=$(per_minute "$xl" "$xs")
  p_long+=("$pl") p_short+=("$ps") p_min+=("$pm") x_long+=("$xl") x_short+=("$xs") x_min+=("$xm")
  ratios+=("$(awk -v p="$pm" -v x="$xm" 'BEGIN { if (x > 0) print p / x; else print "inf" }')")
done
[ -n "$keep" ] && cp "$out/player-$seconds.wav" "$keep"
echo "files: $seconds s and $short s, 44.1 kHz stereo 16-bit FLAC; rounds: $runs"
echo "CPU s, median (least to most):"
echo "  kestrovpx whole run, $seconds s: $(printf '%s\n' "${p_long[@]}" | spread), $short s: $(printf '%s\n' "${p_short[@]}" | spread)"
echo "  sfxplay --out whole run, $seconds s: $(printf '%s\n' "${x_long[@]}" | spread), $short s: $(printf '%s\n' "${x_short[@]}" | spread)"
echo "  kestrovpx per played minute: $(printf '%s\n' "${p_min[@]}" | spread)"
echo "  sfxplay per played minute:   $(printf '%s\n' "${x_min[@]}" | spread)"
echo "ratio kestrovpx / sfxplay per played minute: $(printf '%s\n' "${ratios[@]}" | grep -v inf | spread)"
echo "OUT.wav of the last long run: $(soxi -s "$out/player-$seconds.wav") frames"
echo "load: $(uptime)"
