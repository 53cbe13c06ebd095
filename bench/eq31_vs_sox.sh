#!/usr/bin/env bash
# The engine's 31-band graphic equaliser beside sox's 31 `equalizer`
# effects, as CPU per second of audio (stereo, 44.1 kHz): third-octave
# peaking bands from 20 Hz, Q 4.32, gains 6 sin(k) dB on both sides.
#
# sox: the user + system time of `sox IN -n equalizer ... (31 times)` over a
# SECONDS-long 32-bit float WAV it made, less the same run without the
# effects (reading the file), per second of audio; RUNS runs, the median and
# the range. The engine: BM_GraphicEq31 of the 64-bit build's filter
# benchmark (its time per frame, times 44,100), RUNS repetitions.
#
#   bench/eq31_vs_sox.sh [-n RUNS] [-s SECONDS] [-b BENCH]
#
# BENCH defaults to build/rel/sfx/src/filter/sfx64_filter_bench (configure
# with -DKESTROV_BENCH=ON). Run it on cores of its own where the machine has
# them (taskset).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_options.sh"
runs=5
seconds=60
bench="$root/build/rel/sfx/src/filter/sfx64_filter_bench"
while getopts "n:s:b:" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    s) seconds=$OPTARG ;;
    b) bench=$OPTARG ;;
    *) echo "usage: $0 [-n RUNS] [-s SECONDS] [-b BENCH]" >&2; exit 1 ;;
  esac
done
bench_whole_numbers -n "$runs" -s "$seconds"
[ -x "$bench" ] || { echo "$0: $bench is missing (cmake -DKESTROV_BENCH=ON, target sfx64_filter_bench)" >&2; exit 1; }
command -v sox > /dev/null || { echo "$0: sox is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
in=$work/noise.wav
sox -n -r 44100 -c 2 -e floating-point -b 32 "$in" synth "$seconds" pinknoise vol 0.3
effects=()
for k in $(seq 0 30); do
  read -r freq gain < <(python3 -c "import math; print(f'{20 * 2 ** ($k / 3):.3f} {6 * math.sin($k):.4f}')")
  effects+=(equalizer "$freq" 4.32q "$gain")
done

# CPU seconds (user + system) of one command.
cpu() {
  /usr/bin/time -f "%U %S" -o "$work/time" "$@" > /dev/null 2>&1
  awk '{ print $1 + $2 }' "$work/time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)], v[1], v[NR] }'; }

echo "load at the start: $(uptime)"
sox_runs=()
for _ in $(seq "$runs"); do
  with=$(cpu sox "$in" -n "${effects[@]}")
  without=$(cpu sox "$in" -n)
  sox_runs+=("$(awk -v a="$with" -v b="$without" -v s="$seconds" 'BEGIN { printf "%.6f", (a - b) / s }')")
done
read -r sox_median sox_least sox_most < <(printf "%s\n" "${sox_runs[@]}" | median)

json=$work/bench.json
"$bench" --benchmark_filter='^BM_GraphicEq31$' --benchmark_repetitions="$runs" \
  --benchmark_min_time=0.2 --benchmark_out_format=json --benchmark_out="$json" > /dev/null
read -r eq_median eq_least eq_most < <(python3 - "$json" <<'PY'
import json, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration"]
# cpu_time is per iteration of 512 frames, in the report's unit.
scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
per_second = sorted(b["cpu_time"] * scale[b["time_unit"]] / 512 * 44100 for b in runs)
print(f"{per_second[(len(per_second) - 1) // 2]:.6f} {per_second[0]:.6f} {per_second[-1]:.6f}")
PY
)
echo "load at the end: $(uptime)"
printf "CPU per second of audio (s), median (least-most) of %d:\n" "$runs"
printf "  engine, 31-band cascade:    %s (%s-%s)\n" "$eq_median" "$eq_least" "$eq_most"
printf "  sox, 31 equalizer effects:  %s (%s-%s)\n" "$sox_median" "$sox_least" "$sox_most"
awk -v a="$eq_median" -v b="$sox_median" 'BEGIN { printf "  engine / sox: %.3f\n", a / b }'
