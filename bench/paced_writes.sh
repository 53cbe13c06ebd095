#!/usr/bin/env bash
# The file output writer's write calls alone at its pace, buffered against
# O_DIRECT: bench/paced_writes.c (built here with cc) writes CALLS calls of
# BYTES each (by default the player's 220 ms wake-up of 44.1 kHz stereo float:
# 77,824 bytes, a whole number of 4 KiB blocks) with a PAUSE ms sleep after
# each into a new file in DIR, the two ways in turn, ROUNDS times, each file
# removed outside the timing.
#
#   bench/paced_writes.sh [-n ROUNDS] [-c CALLS] [-p PAUSE] [-b BYTES] [-d DIR]
#
# DIR defaults to $TMPDIR (/tmp): put it on the file system to measure. Run
# it on a core of its own (taskset).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_options.sh"
rounds=3
calls=100
pause=220
bytes=77824
dir=${TMPDIR:-/tmp}
while getopts "n:c:p:b:d:" opt; do
  case $opt in
    n) rounds=$OPTARG ;;
    c) calls=$OPTARG ;;
    p) pause=$OPTARG ;;
    b) bytes=$OPTARG ;;
    d) dir=$OPTARG ;;
    *) echo "usage: $0 [-n ROUNDS] [-c CALLS] [-p PAUSE] [-b BYTES] [-d DIR]" >&2; exit 1 ;;
  esac
done
bench_whole_numbers -n "$rounds"
[ -d "$dir" ] || { echo "$0: -d: '$dir' is not a folder" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"; rm -f "$dir"/paced-writes-$$.bin' EXIT
cc -O2 -o "$work/paced_writes" "$root/bench/paced_writes.c"
echo "load: $(uptime); $(uname -r); $(findmnt -no FSTYPE,OPTIONS -T "$dir" | head -n 1)"
for round in $(seq "$rounds"); do
  for mode in buffered direct; do
    rm -f "$dir/paced-writes-$$.bin"
    line=$("$work/paced_writes" "$dir/paced-writes-$$.bin" "$mode" "$calls" "$pause" "$bytes")
    echo "round $round: $line"
  done
done
echo "load: $(uptime)"
