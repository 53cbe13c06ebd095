#!/usr/bin/env bash
# The libFuzzer pass: builds every fuzz target (and only what they link) with
# clang, libFuzzer and the address and undefined-behaviour sanitizers in
# build/fuzz, then runs each one for a few seconds over its seed corpus (the
# CTest cases labelled "fuzz"). scripts/test.sh --sanitize ends with it.
#   scripts/fuzz.sh [--build|--run] [SECONDS]
#     SECONDS   of fuzzing per target (default 8)
#     --build   configure and build the targets only; --run  run a build made
#               before (.ci/run builds the targets while other tests run)
# An input that fails is kept in build/fuzz/fuzz-artifacts/; replay it with
#   build/fuzz/<path of the target> <input>
set -euo pipefail
cd "$(dirname "$0")/.."

"$(pwd)/scripts/install-deps.sh" --tests

stage=all
case "${1:-}" in
  --build) stage=build; shift ;;
  --run) stage=run; shift ;;
esac
seconds=${1:-8}
build=build/fuzz
start=$(date +%s)
configure() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=RelWithAsserts -DKESTROV_BENCH=OFF -DKESTROV_FUZZ=ON \
    -DKESTROV_FUZZ_SECONDS="$seconds" >/dev/null
}
# KESTROV_JOBS=N builds and runs as if on N cores, as scripts/test.sh does.
jobs=${KESTROV_JOBS:-$(nproc)}
if [ "$stage" != run ]; then
  configure
  # A folder first configured with another compiler loses its cache on the
  # switch, and the options with it: configure it afresh.
  if ! grep -q '^KESTROV_FUZZ:BOOL=ON$' "$build/CMakeCache.txt"; then
    rm -rf "$build"
    configure
  fi
  cmake --build "$build" -j "$jobs" --target kestrov_fuzz_targets
  echo "== fuzz targets built: $(( $(date +%s) - start )) s"
fi
[ "$stage" = build ] && exit 0

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$(pwd)/scripts/lsan.supp
# The seed corpora are made by the CTest fixtures the fuzz cases require.
ctest --test-dir "$build" -L fuzz -j "$jobs" --output-on-failure --timeout $(( seconds * 4 + 120 ))
echo "== libFuzzer runs done: $(( $(date +%s) - start )) s in all"
