#!/usr/bin/env bash
# The engine's resampler beside libsoxr, as medians with their range: runs
# resample_bench (both engine builds, 44.1->48 and 48->44.1 kHz stereo, each
# quality level beside libsoxr's MQ, HQ and VHQ settings, each side's quality
# measured on the same signals) with RUNS repetitions interleaved at random,
# and prints for every level and every libsoxr setting the CPU per second of
# audio, median (least-most), the ratio of the medians and both sides'
# quality: worst spur of a 1 kHz and of a 19 kHz tone and the ripple from
# 20 Hz to 20 kHz, in dB. The machine's load (uptime) is printed at the start
# and the end.
#
#   bench/resample_vs_soxr.sh [-n RUNS] [-b BENCH]
#
# BENCH is the benchmark program (default build/rel/sfx/src/resample/
# resample_bench, from a configure with -DKESTROV_BENCH=ON). Run it on cores
# of its own where the machine has them (taskset).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_options.sh"
bench_options 7 "$root/build/rel/sfx/src/resample/resample_bench" resample_bench "$@"
command -v python3 > /dev/null || { echo "$0: python3 is missing" >&2; exit 1; }

json=$(mktemp)
trap 'rm -f "$json"' EXIT
echo "load at the start: $(uptime)"
printf "%s of %s CPUs, %s; %d repetitions each, interleaved\n" "$(nproc)" "$(nproc --all)" \
  "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')" "$runs"
"$bench" --benchmark_filter="^Stereo" --benchmark_repetitions="$runs" --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.2 --benchmark_out_format=json --benchmark_out="$json" > /dev/null
echo "load at the end: $(uptime)"

python3 - "$json" <<'EOF'
import json, statistics, sys

runs = {}
quality = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    name = b["run_name"]
    runs.setdefault(name, []).append(b["cpu_time"])  # milliseconds
    quality[name] = (b["spur1k_dB"], b["spur19k_dB"], b["ripple_dB"])

def cell(name):
    t = runs[name]
    return statistics.median(t), min(t), max(t)

levels = [("q6", "8-tap linear"), ("q9", "8-tap min-phase"), ("q7", "14-tap linear"),
          ("q10", "14-tap min-phase")]
print("CPU ms per second of stereo audio: median (least-most); ratio = ours / libsoxr, "
      "of the medians (below 1: ours is faster)")
print("quality: spur 1 kHz / spur 19 kHz / ripple, dB")
print(f"{'build':<5} {'conversion':<12} {'level':<22} {'ours ms':<20} {'quality':<22} | "
      f"{'libsoxr':<7} {'ms':<20} {'ratio':>5}  {'quality'}")
for bits in (64, 32):
    for conv in ("44100->48000", "48000->44100"):
        for level, label in levels:
            ours = f"Stereo{bits}/{conv}/ours_{level}"
            if ours not in runs:
                continue
            m, lo, hi = cell(ours)
            q = quality[ours]
            left = (f"{bits:<5} {conv:<12} {level + ' ' + label:<22} "
                    f"{f'{m:.3f} ({lo:.3f}-{hi:.3f})':<20} "
                    f"{f'{q[0]:.0f} / {q[1]:.0f} / {q[2]:.4f}':<22}")
            for soxr in ("MQ", "HQ", "VHQ"):
                other = f"Stereo{bits}/{conv}/soxr_{soxr}"
                if other not in runs:
                    continue
                sm, slo, shi = cell(other)
                sq = quality[other]
                print(f"{left} | {soxr:<7} {f'{sm:.3f} ({slo:.3f}-{shi:.3f})':<20} "
                      f"{m / sm:5.2f}  {sq[0]:.0f} / {sq[1]:.0f} / {sq[2]:.4f}")
                left = " " * len(left)
EOF
