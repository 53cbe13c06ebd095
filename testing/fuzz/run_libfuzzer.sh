#!/bin/sh
# One bounded libFuzzer run of a fuzz target over its seed corpus (the CTest
# case of a target in a KESTROV_FUZZ build).
#   run_libfuzzer.sh TARGET SECONDS ARTIFACTS SEEDS... [-flag=value...]
# New inputs go to a scratch corpus removed afterwards, so the seed folders
# stay as their fixture made them; an input that crashes, leaks or hangs is
# kept as ARTIFACTS/<target>-crash-<sha1> (or -leak-, -timeout-, -oom-) and
# the run fails.
set -eu
target=$1
seconds=$2
artifacts=$3
shift 3
name=$(basename "$target")
mkdir -p "$artifacts"
corpus=$(mktemp -d "${TMPDIR:-/tmp}/$name.XXXXXX")
trap 'rm -rf "$corpus"' EXIT INT TERM
# -timeout: one input running longer is a fault (the sanitized decoders need
# well under a second for any seed). -rss_limit_mb: a single allocation or a
# process beyond it is a fault too (an allocation sized from a damaged header);
# a target whose parser may rightly need more says so in its flags, which
# come last and win. -close_fd_mask=1: the parsers' own stdout is noise here.
"$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -close_fd_mask=1 \
  -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "$corpus" "$@"
