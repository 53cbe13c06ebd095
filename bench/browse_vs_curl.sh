#!/usr/bin/env bash
# The control point listing minidlna's container of 1,200 entries (three
# Browse pages of 512, parsed into the listing), by its own requests and by
# libupnp's action call alone, beside curl fetching the same three SOAP pages
# in one run, both across the private network's veth pair
# (root only: the benchmark makes the namespaces itself, as the network
# sources' tests do):
#
#   bench/browse_vs_curl.sh [-n RUNS] [-b BENCH]
#
# BENCH is mp_upnp_bench from a configure with -DKESTROV_BENCH=ON (default
# build/rel/app/mp/src/upnp/mp_upnp_bench). RUNS repetitions (default 5) of
# 30 listings each, the three interleaved at random; prints the medians of the real time a listing takes and
# of its CPU (the control point's thread, curl's process), with the least
# and the most, and the ratios of the medians.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_options.sh"
bench_options 5 "$root/build/rel/app/mp/src/upnp/mp_upnp_bench" mp_upnp_bench "$@"
bench_needs_root "the namespaces need root"
bench_needs_tools sox curl /usr/sbin/minidlnad

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "load at the start: $(uptime)"
"$bench" --benchmark_filter='^BM_(ControlPointLists1200|ControlPointLists1200ByLibupnp|CurlFetchesThe3Pages)/' \
  --benchmark_repetitions="$runs" --benchmark_enable_random_interleaving=true \
  --benchmark_out_format=json \
  --benchmark_out="$work/bench.json" > /dev/null
echo "load at the end: $(uptime)"
python3 - "$work/bench.json" <<'PY'
import json, sys
scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
real, cpu = {}, {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    if b.get("error_occurred"):
        sys.exit(f"{b['run_name']}: {b.get('error_message')}")
    name = b["run_name"].split("/")[0]  # without "/iterations:30/real_time"
    real.setdefault(name, []).append(b["real_time"] * scale[b["time_unit"]] * 1000)
    cpu.setdefault(name, []).append(b["cpu_ms"])
def stats(values):
    v = sorted(values)
    return v[(len(v) - 1) // 2], v[0], v[-1]
own, old, ref = ("BM_ControlPointLists1200", "BM_ControlPointLists1200ByLibupnp",
                 "BM_CurlFetchesThe3Pages")
print(f"a listing of 1,200 entries, ms, median (least-most) of {len(real[own])}:")
for label, name in (("control point", own), ("by libupnp alone", old),
                    ("curl, the three pages", ref)):
    r, c = stats(real[name]), stats(cpu[name])
    print(f"  {label:22s} real {r[0]:.2f} ({r[1]:.2f}-{r[2]:.2f})  cpu {c[0]:.2f} ({c[1]:.2f}-{c[2]:.2f})")
for label, name in (("control point", own), ("by libupnp alone", old)):
    print(f"  {label} / curl: real {stats(real[name])[0] / stats(real[ref])[0]:.2f}, "
          f"cpu {stats(cpu[name])[0] / stats(cpu[ref])[0]:.2f}")
PY
