#!/bin/sh
# One bounded libFuzzer run of a fuzz target over its seed corpus (the CTest
# case of a target in a KESTROV_FUZZ build).
#   run_libfuzzer.sh TARGET RUNS ARTIFACTS SEEDS... [-flag=value...]
# The run ends after RUNS executions of the target (the seeds' included): the
# same fuzzing however much of a core it gets, so it may run at the lowest
# priority beside other work and take only what that leaves. With
# KESTROV_FUZZ_SECONDS set it runs that long instead (a developer's longer
# run; scripts/fuzz.sh SECONDS).
# New inputs go to a scratch corpus removed afterwards, so the seed folders
# stay as their fixture made them; an input that crashes, leaks or hangs is
# kept as ARTIFACTS/<target>-crash-<sha1> (or -leak-, -timeout-, -oom-) and
# the run fails.
set -eu
target=$1
runs=$2
artifacts=$3
shift 3
name=$(basename "$target")
mkdir -p "$artifacts"
corpus=$(mktemp -d "${TMPDIR:-/tmp}/$name.XXXXXX")
trap 'rm -rf "$corpus"' EXIT INT TERM
# -timeout: one input running longer is a fault (the sanitized decoders need
# well under a second of CPU for any seed). libFuzzer measures it in real
# time, and a run bounded by its count may wait minutes for a core behind the
# work in front of it: there only an input that hangs is sure to pass the
# bound, so it is wider.
if [ -n "${KESTROV_FUZZ_SECONDS:-}" ]; then
  bound="-max_total_time=$KESTROV_FUZZ_SECONDS -timeout=20"
else
  bound="-runs=$runs -timeout=300"
fi
# -rss_limit_mb: a single allocation or a process beyond it is a fault too (an
# allocation sized from a damaged header); a target whose parser may rightly
# need more says so in its flags, which come last and win.
# -close_fd_mask=1: the parsers' own stdout is noise here.
# shellcheck disable=SC2086 # $bound is two flags
"$target" $bound -rss_limit_mb=2048 -close_fd_mask=1 \
  -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "$corpus" "$@"
