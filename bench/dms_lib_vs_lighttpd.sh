#!/usr/bin/env bash
# The own media server's "/dms/lib/" beside lighttpd, each sending one
# 200 MiB file to curl across the private network's veth pair (root only:
# the benchmark makes the namespaces itself, as the network sources' tests
# do):
#
#   bench/dms_lib_vs_lighttpd.sh [-b BENCH]
#
# BENCH is mp_upnp_bench from a configure with -DKESTROV_BENCH=ON (default
# build/rel/app/mp/src/upnp/mp_upnp_bench). Prints Google Benchmark's table;
# the ratio of the two real times is the comparison.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_options.sh"
bench_namespaced "$root/build/rel/app/mp/src/upnp/mp_upnp_bench" "$@"
