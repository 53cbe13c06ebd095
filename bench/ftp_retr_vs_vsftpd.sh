#!/usr/bin/env bash
# The built-in FTP server beside vsftpd, each sending one 200 MiB file to
# curl across the private network's veth pair (root only: the benchmark
# makes the namespaces itself, as the network sources' tests do):
#
#   bench/ftp_retr_vs_vsftpd.sh [-b BENCH]
#
# BENCH is mp_ftpd_bench from a configure with -DKESTROV_BENCH=ON (default
# build/rel/app/mp/src/ftpd/mp_ftpd_bench). Prints Google Benchmark's table;
# the ratio of the two real times is the comparison.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_options.sh"
bench_namespaced "$root/build/rel/app/mp/src/ftpd/mp_ftpd_bench" "$@"
