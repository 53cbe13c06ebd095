#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh             optimised build with assertions
#   scripts/test.sh --sanitize  the same under address + undefined-behaviour sanitizers,
#                               then the libFuzzer pass (scripts/fuzz.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

"$(pwd)/scripts/install-deps.sh"

build=build/test
flags=(-DCMAKE_BUILD_TYPE=RelWithAsserts -DKESTROV_BENCH=OFF)
if [ "${1:-}" = "--sanitize" ]; then
  build=build/asan
  flags+=(-DKESTROV_SANITIZE=ON)
fi

jobs=$(nproc)
cmake -S . -B "$build" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
# Fixtures and references made by outside tools, shared by both passes (each
# set is keyed by what made it; see SharedFixtures in testing/).
export KESTROV_FIXTURE_CACHE=$(pwd)/build/test-fixtures
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$(pwd)/scripts/lsan.supp
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600
# The fuzz targets under libFuzzer: a clang build of their own (build/fuzz).
if [ "${1:-}" = "--sanitize" ]; then
  "$(pwd)/scripts/fuzz.sh"
fi
