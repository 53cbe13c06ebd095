#!/usr/bin/env bash
# The play path beside the decoders a user would pick instead: CPU time and
# peak memory of `sfxplay --out` against each format's own decoder and
# against ffmpeg, on the same generated files, every tool doing the same work.
#
#   bench/play_vs_decoders.sh [-n RUNS] [-s SECONDS] [-w WORKDIR] [-f PATTERN]
#
# Makes SECONDS (default 300) of stereo pink noise with two tones once per
# format with the reference encoders (kept in WORKDIR, default
# $TMPDIR/kestrov-play-bench, for the next run), then runs every tool RUNS
# times (default 5), alternating them so that a change in the machine's load
# falls on all alike.
#
# Equal work: every tool writes a WAV file of the same rate, channels and
# sample width into the same folder (sfxplay must write a file: it renders
# through the engine's file driver). The width is the source's for lossless
# files and 16 bits for lossy ones, none of them dithered (opusdec is told
# --no-dither); the rate is the file's own (Opus decodes at 48 kHz, opusdec is
# held there with --rate 48000 instead of resampling to the rate the encoder
# was given). ffmpeg runs twice, with its default threads and with one. After
# each format the outputs of the last run are compared with soxi: a rate,
# channel count, width or encoding that differs stops the script; lengths
# that differ are printed.
#
# CPU is user + system time of the whole process. Each tool's figure is the
# median over the runs with the least and the most; each ratio is sfxplay's
# CPU over the other tool's in the same run, median and range over the runs.
# Peak memory is the largest resident set; the figure in brackets is
# sfxplay's peak on a 60-second file of the same kind (the play path streams,
# so it matches the long file's). The machine's load (uptime) is printed at
# the start and the end.
#
# -f measures only the formats whose label matches PATTERN (an extended
# regular expression, case-insensitive: -f 'flac|wav').
#
# SFXPLAY names the tool to measure; by default the one scripts/play.sh
# builds (build/run/tools/sfxplay), built here when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_options.sh"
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
bench_whole_numbers -n "$runs" -s "$seconds"
bench_needs_tools sox soxi flac lame oggenc opusenc wavpack ffmpeg mpg123 oggdec opusdec wvunpack
[ -x /usr/bin/time ] || { echo "$0: /usr/bin/time is missing (package time)" >&2; exit 1; }

sfxplay=${SFXPLAY:-$root/build/run/tools/sfxplay}
if [ -z "${SFXPLAY:-}" ] && [ ! -x "$sfxplay" ]; then
  cmake -S "$root" -B "$root/build/run" -G Ninja -DCMAKE_BUILD_TYPE=RelWithAsserts \
    -DKESTROV_BENCH=OFF > /dev/null
  cmake --build "$root/build/run" --target sfxplay > /dev/null
fi

src="$work/files"
out="$work/out"
kept="$work/kept"
mkdir -p "$src" "$out" "$kept"
rm -f "$out"/* "$kept"/*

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

# One row per format: label, the engine's input, the own decoder's input and
# its command (IN and OUT replaced), the decoder's name, the output width
# (16 or 24 bits, for sfxplay's --format and ffmpeg's codec).
formats=(
  "FLAC 16/44.1|f16_S.flac|f16_S.flac|flac -s -f -d -o OUT IN|flac -d|16"
  "FLAC 24/96|f24_S.flac|f24_S.flac|flac -s -f -d -o OUT IN|flac -d|24"
  "MP3 320k|mp3_S.mp3|mp3_S.mp3|mpg123 -q -w OUT IN|mpg123|16"
  "Ogg Vorbis q6|ogg_S.ogg|ogg_S.ogg|oggdec -Q -b 16 -o OUT IN|oggdec|16"
  "WavPack 16/44.1|wv_S.wv|wv_S.wv|wvunpack -q -y IN -o OUT|wvunpack|16"
  "WAV 16/44.1|w16_S.wav|w16_S.wav|sox IN OUT|sox|16"
  "WAV 24/96|w24_S.wav|w24_S.wav|sox IN OUT|sox|24"
  "Opus 128k|opus_S.opus|opus_S.opus|opusdec --quiet --rate 48000 --no-dither IN OUT|opusdec|16"
  "Opus in MKA (FFmpeg path)|mka_S.mka|opus_S.opus|opusdec --quiet --rate 48000 --no-dither IN OUT|opusdec|16"
)

# Runs a command line; sets cpu (seconds) and mem (peak KiB), then keeps
# what it wrote as $kept/KEEP.wav for the format check. Stops the script when
# the command fails or writes other than one file.
measure() {
  local keep=$1 stats written
  shift
  stats=$(mktemp)
  if ! /usr/bin/time -f "%U %S %M" -o "$stats" "$@" > /dev/null 2>&1; then
    echo "$0: failed: $*" >&2
    rm -f "$stats"
    exit 1
  fi
  read -r cpu mem < <(awk '{ printf "%.3f %d\n", $1 + $2, $3 }' "$stats")
  rm -f "$stats"
  written=("$out"/*)
  if [ "${#written[@]}" -ne 1 ] || [ ! -f "${written[0]}" ]; then
    echo "$0: expected one file in $out after: $*" >&2
    exit 1
  fi
  mv -f "${written[0]}" "$kept/$keep.wav"
}

# Median, least and most of the numbers on stdin.
spread() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print ""; exit }
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    print m, v[1], v[NR] }'
}

# The kept outputs side by side: stops on a format that differs, prints
# lengths that differ.
check_outputs() {
  local label=$1 first="" f fmt frames lengths=""
  shift
  for f in "$@"; do
    fmt="$(soxi -r "$kept/$f.wav") Hz, $(soxi -c "$kept/$f.wav") ch, $(soxi -b "$kept/$f.wav")-bit $(soxi -e "$kept/$f.wav")"
    frames=$(soxi -s "$kept/$f.wav")
    if [ -z "$first" ]; then
      first=$fmt
    elif [ "$fmt" != "$first" ]; then
      echo "$0: $label: $f wrote $fmt where sfxplay wrote $first" >&2
      exit 1
    fi
    lengths+="$f $frames, "
  done
  local distinct
  distinct=$(for f in "$@"; do soxi -s "$kept/$f.wav"; done | sort -u | wc -l)
  if [ "$distinct" -eq 1 ]; then
    printf "    outputs alike: %s, %s frames\n" "$first" "$frames"
  else
    printf "    outputs: %s; lengths differ: %s\n" "$first" "${lengths%, }"
  fi
}

echo "load at the start: $(uptime)"
printf "%s-second files, %d runs each; %s, %s; sfxplay: %s\n" "$seconds" "$runs" \
  "$(nproc) of $(nproc --all) CPUs" "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')" "$sfxplay"
printf "CPU s: median (least-most); ratio: sfxplay / other in the same run, median (least-most)\n"
printf "%-26s %-17s %-17s %-17s %-17s | %-17s %-17s %-17s | %s\n" "format" "sfxplay" "ffmpeg" \
  "ffmpeg -threads 1" "decoder" "÷ffmpeg" "÷ffmpeg -threads 1" "÷decoder" \
  "peak MiB: sfxplay (60 s) / ffmpeg / ffmpeg -threads 1 / decoder"
for row in "${formats[@]}"; do
  IFS='|' read -r label engine_in own_in own_cmd own_name bits <<< "$row"
  if [ -n "$only" ] && ! grep -qiE -- "$only" <<< "$label"; then continue; fi
  engine_file="$src/${engine_in/S/$seconds}"
  own_file="$src/${own_in/S/$seconds}"
  own_line=${own_cmd/IN/$own_file}
  own_line=${own_line/OUT/$out/decoded.wav}
  ffcodec=pcm_s${bits}le
  declare -a cpus=() mems=()
  for ((r = 0; r < runs; ++r)); do
    # Each run starts with another tool.
    for ((k = 0; k < 4; ++k)); do
      t=$(((r + k) % 4))
      case $t in
        0) measure sfxplay "$sfxplay" --out "$out" --format "s$bits" "$engine_file" ;;
        1) measure ffmpeg ffmpeg -nostdin -v error -y -i "$engine_file" -c:a "$ffcodec" \
             "$out/ffmpeg.wav" ;;
        2) measure ffmpeg1 ffmpeg -nostdin -v error -y -threads 1 -i "$engine_file" \
             -threads 1 -c:a "$ffcodec" "$out/ffmpeg.wav" ;;
        3) # shellcheck disable=SC2086
           measure decoder $own_line ;;
      esac
      cpus[t * runs + r]=$cpu
      mems[t * runs + r]=$mem
    done
  done
  # The last run's outputs side by side before any figure is printed: a
  # format that differs is not the same work.
  note=$(check_outputs "$label" sfxplay ffmpeg ffmpeg1 decoder) || exit 1
  measure sfxplay60 "$sfxplay" --out "$out" --format "s$bits" "$src/${engine_in/S/60}"
  m60=$mem
  cells=() ratios=() peaks=()
  for t in 0 1 2 3; do
    read -r m lo hi < <(for ((r = 0; r < runs; ++r)); do echo "${cpus[t * runs + r]}"; done | spread)
    cells+=("$(printf "%.2f (%.2f-%.2f)" "$m" "$lo" "$hi")")
    peaks+=("$(for ((r = 0; r < runs; ++r)); do echo "${mems[t * runs + r]}"; done | sort -n | tail -1)")
    [ "$t" -eq 0 ] && continue
    read -r m lo hi < <(for ((r = 0; r < runs; ++r)); do
      # A run too short to time (0.00 s) gives no ratio.
      awk -v s="${cpus[r]}" -v o="${cpus[t * runs + r]}" 'BEGIN { if (o > 0) print s / o }'
    done | spread)
    if [ -n "$m" ]; then
      ratios+=("$(printf "%.2f (%.2f-%.2f)" "$m" "$lo" "$hi")")
    else
      ratios+=("-")
    fi
  done
  printf "%-26s %-17s %-17s %-17s %-17s | %-17s %-17s %-17s | %s\n" "$label" "${cells[@]}" \
    "${ratios[@]}" "$(awk -v a="${peaks[0]}" -v b="$m60" -v c="${peaks[1]}" -v d="${peaks[2]}" \
      -v e="${peaks[3]}" -v n="$own_name" 'BEGIN {
      printf "%.1f (%.1f) / %.1f / %.1f / %.1f %s", a / 1024, b / 1024, c / 1024, d / 1024, e / 1024, n }')"
  echo "$note"
  rm -f "$kept"/*
done
echo "load at the end: $(uptime)"
