#!/usr/bin/env bash
# The network output's FLAC stream encode beside the flac command line, as
# CPU per second of stream on the same 30 s of stereo PCM, 16-bit and
# 24-bit (made by the benchmark with sox): BM_StreamFlacEncode (the engine's
# file driver with the stream's encoder record, polled block by block, the
# thread's CPU) against BM_FlacCommandLine at levels 5 and 1 (`flac -5` and
# `flac -1` to /dev/null, the child's user + system time), RUNS repetitions
# each; the medians with the least and the most, and the ratios of the
# medians.
#
#   bench/stream_flac_vs_flac.sh [-n RUNS] [-b BENCH]
#
# BENCH is mp_upnp_bench from a configure with -DKESTROV_BENCH=ON (default
# build/rel/app/mp/src/upnp/mp_upnp_bench). Run it on cores of its own where
# the machine has them (taskset).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_options.sh"
bench_options 9 "$root/build/rel/app/mp/src/upnp/mp_upnp_bench" mp_upnp_bench "$@"
bench_needs_tools sox flac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "load at the start: $(uptime)"
"$bench" --benchmark_filter='^BM_(StreamFlacEncode|FlacCommandLine)' \
  --benchmark_repetitions="$runs" --benchmark_out_format=json \
  --benchmark_out="$work/bench.json" > /dev/null
echo "load at the end: $(uptime)"
python3 - "$work/bench.json" <<'PY'
import json, sys
scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    if b.get("error_occurred"):
        sys.exit(f"{b['run_name']}: {b.get('error_message')}")
    # The manual time is CPU seconds for the whole clip.
    per_second = b["real_time"] * scale[b["time_unit"]] / b["stream_s"]
    runs.setdefault(b["run_name"].replace("/manual_time", ""), []).append(per_second * 1000)
def stats(name):
    v = sorted(runs[name])
    return v[(len(v) - 1) // 2], v[0], v[-1]
print(f"CPU ms per second of stream, median (least-most) of {len(runs['BM_StreamFlacEncode/16'])}:")
for bits in (16, 24):
    own = stats(f"BM_StreamFlacEncode/{bits}")
    print(f"  {bits}-bit stream encode (engine, level 1)  {own[0]:.3f} ({own[1]:.3f}-{own[2]:.3f})")
    for level in (5, 1):
        ref = stats(f"BM_FlacCommandLine/level:{level}/bits:{bits}")
        print(f"  {bits}-bit flac -{level}                        {ref[0]:.3f} ({ref[1]:.3f}-{ref[2]:.3f})"
              f"   stream / flac -{level}: {own[0] / ref[0]:.2f}")
PY
