#!/usr/bin/env bash
# The player's CPU for each minute it plays, beside the engine's own
# command-line player rendering the same file: `kestrovpx --no-gui --audio
# file:OUT.wav` playing a FLAC from its library to the end against
# `sfxplay --out DIR` on that FLAC.
#
#   bench/play_cpu_vs_sfxplay.sh [-n RUNS] [-s SECONDS] [-w WORKDIR] [-k KEEP] [-b OTHER] [-f FORMAT]
#
# Makes a SECONDS-long (default 60) and a 2-second 44.1 kHz stereo 16-bit FLAC
# with sox (two sines) once (kept in WORKDIR, default
# $TMPDIR/kestrov-play-cpu, for the next run). The player gets a library of
# its own per file, scanned once before any figure; then each tool plays the
# long file and the short one RUNS times (default 5), in turn, so that a change
# in the machine's load falls on all alike.
#
# CPU is the task-clock of the whole process (`perf stat`, every thread), or
# where perf cannot count, its user + system time (/usr/bin/time, in steps
# of 10 ms). Each run starts without its output file, as sfxplay's does: a
# file written over is truncated first, and ext4 then writes the new one
# back when it is closed, work that a fresh file leaves to the kernel's
# flusher. Besides the whole run, a played minute is the long run's CPU less the short run's in the
# same round (the start, the scan's refresh and the stop cost the same in
# both), scaled to 60 s of sound. Each figure is the median with the least and
# the most; the ratio is the player's over sfxplay's per played minute, median
# and range.
#
# -k KEEP copies the last long run's OUT.wav to KEEP, so that two builds'
# outputs can be compared (cmp) on the same input.
#
# -b OTHER measures a second kestrovpx (another build) in the same rounds,
# each of the two playing both files in turn, their order swapped from round
# to round, with its own library; its last long OUT.wav is kept beside KEEP
# as KEEP.other.
#
# A player run whose CPU passes half its wall time is named on stderr and its
# log kept as WORKDIR/busy-PID-N.log (last.log holds only the last run's).
#
# -f FORMAT is sfxplay's output format (its --format: s16 by default, f32 for
# the 32-bit float samples the player's file output writes).
#
# KESTROVPX and SFXPLAY name the programs to measure; by default the ones a
# Release build in build/run makes, built here when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_options.sh"
runs=5
seconds=60
short=2
work="${TMPDIR:-/tmp}/kestrov-play-cpu"
keep=""
other=""
format=""
while getopts "n:s:w:k:b:f:" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    s) seconds=$OPTARG ;;
    w) work=$OPTARG ;;
    k) keep=$OPTARG ;;
    b) other=$OPTARG ;;
    f) format=$OPTARG ;;
    *) echo "usage: $0 [-n RUNS] [-s SECONDS] [-w WORKDIR] [-k KEEP] [-b OTHER] [-f FORMAT]" >&2; exit 1 ;;
  esac
done
bench_whole_numbers -n "$runs"
[[ $seconds =~ ^[1-9][0-9]*$ ]] && [ "$seconds" -gt "$short" ] ||
  { echo "$0: -s: '$seconds' is not a whole number above $short" >&2; exit 1; }
bench_needs_tools sox soxi
[ -x /usr/bin/time ] || { echo "$0: /usr/bin/time is missing (package time)" >&2; exit 1; }

player=${KESTROVPX:-$root/build/run/app/mp/linux/kestrovpx}
sfxplay=${SFXPLAY:-$root/build/run/tools/sfxplay}
. "$root/bench/release_build.sh"
if [ ! -x "$player" ] || [ ! -x "$sfxplay" ]; then
  release_build kestrovpx sfxplay > /dev/null
fi
[ -z "$other" ] || [ -x "$other" ] || { echo "$0: -b: '$other' is not a program" >&2; exit 1; }
clock=time
if command -v perf > /dev/null && perf stat -x, -e task-clock -o /dev/null true 2> /dev/null; then
  clock=perf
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

# Sets $cpu to the CPU seconds of the command.
measure() {
  local stats ok=1
  stats=$(mktemp)
  if [ "$clock" = perf ]; then
    perf stat -x, -e task-clock -o "$stats" "$@" > "$work/last.log" 2>&1 || ok=0
    cpu=$(awk -F, '$3 == "task-clock" { printf "%.4f\n", $1 / 1000 }' "$stats")
  else
    /usr/bin/time -f "%U %S" -o "$stats" "$@" > "$work/last.log" 2>&1 || ok=0
    cpu=$(awk '{ printf "%.3f\n", $1 + $2 }' "$stats")
  fi
  rm -f "$stats"
  if [ $ok -eq 0 ] || [ -z "$cpu" ]; then
    echo "$0: failed: $* (log: $work/last.log)" >&2
    exit 1
  fi
}
# play_player SECONDS [PROGRAM TAG]
# A play whose CPU passes half its wall time (a thread busy all along: a play
# costs the player well under 1%) keeps its log, which the next run's would
# overwrite, as busy-PID-N.log.
busy_runs=0
play_player() {
  local s=$1 program=${2:-$player} tag=${3:-player}
  local home=$work/$tag-$s began=$EPOCHREALTIME
  rm -f "$out/$tag-$s.wav"
  HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache \
    LP_NUM_THREADS=0 measure "$program" --no-gui --loop off --music "$work/music-$s" \
    --audio "file:$out/$tag-$s.wav" --script "$steps" --run-ms $(((s + 60) * 1000))
  local wall
  wall=$(awk -v a="$began" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f\n", b - a }')
  if awk -v c="$cpu" -v w="$wall" 'BEGIN { exit !(c > w / 2) }'; then
    busy_runs=$((busy_runs + 1))
    cp "$work/last.log" "$work/busy-$$-$busy_runs.log"
    echo "$0: $tag, $s s: $cpu s of CPU in $wall s (log: $work/busy-$$-$busy_runs.log)" >&2
  fi
}
play_sfxplay() {
  rm -f "$out"/song*.wav
  measure "$sfxplay" ${format:+--format "$format"} --out "$out" "$work/music-$1/song.flac"
}
tags=(player)
[ -n "$other" ] && tags+=(other)
program_of() { if [ "$1" = other ]; then echo "$other"; else echo "$player"; fi; }
for tag in "${tags[@]}"; do
  for s in "$seconds" "$short"; do
    rm -rf "$work/$tag-$s"
    mkdir -p "$work/$tag-$s"/{config,data,cache}
    play_player "$s" "$(program_of "$tag")" "$tag"
  done
done

spread() {
  sort -g | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.4f (%.4f to %.4f)", m, v[1], v[NR] }'
}
per_minute() { awk -v l="$1" -v s="$2" -v n="$seconds" -v m="$short" 'BEGIN { printf "%.4f\n", (l - s) * 60 / (n - m) }'; }

echo "load: $(uptime)"
declare -A p_long p_short p_min ratios pl ps
x_long=() x_short=() x_min=()
for round in $(seq "$runs"); do
  # Each round starts with the other tool, and the two builds swap too.
  order=("${tags[@]}")
  [ ${#tags[@]} -eq 2 ] && [ $((round % 2)) -eq 0 ] && order=(other player)
  for k in 0 1; do
    if [ $(((round + k) % 2)) -eq 0 ]; then
      for tag in "${order[@]}"; do
        play_player "$seconds" "$(program_of "$tag")" "$tag"; pl[$tag]=$cpu
        play_player "$short" "$(program_of "$tag")" "$tag"; ps[$tag]=$cpu
      done
    else
      play_sfxplay "$seconds"; xl=$cpu
      play_sfxplay "$short"; xs=$cpu
    fi
  done
  xm=$(per_minute "$xl" "$xs")
  x_long+=("$xl") x_short+=("$xs") x_min+=("$xm")
  for tag in "${tags[@]}"; do
    pm=$(per_minute "${pl[$tag]}" "${ps[$tag]}")
    p_long[$tag]+="${pl[$tag]} " p_short[$tag]+="${ps[$tag]} " p_min[$tag]+="$pm "
    ratios[$tag]+="$(awk -v p="$pm" -v x="$xm" 'BEGIN { if (x > 0) print p / x; else print "inf" }') "
  done
done
if [ -n "$keep" ]; then
  cp "$out/player-$seconds.wav" "$keep"
  [ -n "$other" ] && cp "$out/other-$seconds.wav" "$keep.other"
fi
list() { printf '%s\n' $1; }
echo "files: $seconds s and $short s, 44.1 kHz stereo 16-bit FLAC; rounds: $runs; CPU: $clock"
echo "CPU s, median (least to most):"
for tag in "${tags[@]}"; do
  name=kestrovpx
  [ "$tag" = other ] && name="kestrovpx -b"
  echo "  $name whole run, $seconds s: $(list "${p_long[$tag]}" | spread), $short s: $(list "${p_short[$tag]}" | spread)"
  echo "  $name per played minute: $(list "${p_min[$tag]}" | spread)"
  echo "  ratio $name / sfxplay per played minute: $(list "${ratios[$tag]}" | grep -v inf | spread)"
done
echo "  sfxplay --out${format:+ --format $format} whole run, $seconds s: $(printf '%s\n' "${x_long[@]}" | spread), $short s: $(printf '%s\n' "${x_short[@]}" | spread)"
echo "  sfxplay per played minute:   $(printf '%s\n' "${x_min[@]}" | spread)"
for tag in "${tags[@]}"; do
  echo "OUT.wav of the last long run ($tag): $(soxi -s "$out/$tag-$seconds.wav") frames"
done
echo "load: $(uptime)"
