#!/bin/sh
# Read by CTest, not by the build: runs the cases of one GoogleTest suite of
# `program` in `shards` processes side by side (GoogleTest's own sharding),
# for a suite whose cases spend their time waiting on the clock (a song
# playing, a scan's settle time) rather than working: the suite takes about
# its longest shard's time instead of the sum of its cases'. Each shard's
# output follows the one before; the status is 1 when any shard failed.
#
#   run_suite_shards.sh <program> <suite> <shards>
set -u
program=$1
suite=$2
shards=$3
out=$(mktemp -d "${TMPDIR:-/tmp}/suite-shards.XXXXXX") || exit 1
trap 'rm -rf "$out"' EXIT
i=0
pids=""
while [ "$i" -lt "$shards" ]; do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i "$program" "--gtest_filter=$suite.*" \
    >"$out/$i" 2>&1 &
  pids="$pids $!"
  i=$((i + 1))
done
status=0
for pid in $pids; do
  wait "$pid" || status=1
done
i=0
ran=0
while [ "$i" -lt "$shards" ]; do
  echo "---- shard $i of $shards"
  cat "$out/$i"
  grep -q '^\[  PASSED  \] 0 tests\.$' "$out/$i" || ran=1
  i=$((i + 1))
done
# Every shard skipped all its cases: the last one's skip list ends the output
# again, as a single run's would (CTest then reports the suite skipped).
if [ "$ran" -eq 0 ] && [ "$status" -eq 0 ]; then
  cat "$out/$((shards - 1))"
else
  echo "---- $shards shards, status $status"
fi
exit $status
