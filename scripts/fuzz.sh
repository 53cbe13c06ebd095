#!/usr/bin/env bash
# The libFuzzer pass: builds every fuzz target (and only what they link) with
# clang, libFuzzer and the address and undefined-behaviour sanitizers in
# build/fuzz, then runs each one over its seed corpus (the CTest cases
# labelled "fuzz"). scripts/test.sh --sanitize ends with it.
#   scripts/fuzz.sh [--build|--run] [SECONDS]
#     SECONDS   of fuzzing per target; without it, each target makes its fixed
#               count of executions (RUNS in its CMakeLists.txt, what 8 s of
#               one core reach), however long that takes on a busy machine
#     --build   configure and build the targets only; --run  run a build made
#               before
#     --beside FILE  (with --run) one run at a time until FILE exists, then
#               as many as there are cores: .ci/run runs them at the lowest
#               priority beside the sanitizer pass's tests, which keep a core
#               to themselves, and makes FILE when they end
# An input that fails is kept in build/fuzz/fuzz-artifacts/; replay it with
#   build/fuzz/<path of the target> <input>
set -euo pipefail
cd "$(dirname "$0")/.."

"$(pwd)/scripts/install-deps.sh" --tests

stage=all
beside=
case "${1:-}" in
  --build) stage=build; shift ;;
  --run)
    stage=run
    shift
    if [ "${1:-}" = --beside ]; then
      beside=$2
      shift 2
    fi
    ;;
esac
seconds=${1:-}
build=build/fuzz
start=$(date +%s)
configure() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=RelWithAsserts -DKESTROV_BENCH=OFF -DKESTROV_FUZZ=ON >/dev/null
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
export LSAN_OPTIONS="suppressions=\"$(pwd)/scripts/lsan.supp\""
# The bound of a run: run_libfuzzer.sh reads it. A counted run's own time
# depends on the CPU it gets; its limit here only ends one that hangs.
if [ -n "$seconds" ]; then
  export KESTROV_FUZZ_SECONDS=$seconds
  limit=$(( seconds * 4 + 120 ))
else
  unset KESTROV_FUZZ_SECONDS
  limit=3600
fi
if [ -z "$beside" ]; then
  # The seed corpora are made by the CTest fixtures the fuzz cases require.
  ctest --test-dir "$build" -L fuzz -j "$jobs" --output-on-failure --timeout "$limit"
else
  # Two lists, every other target in each: the first runs one at a time from
  # the start, the second once FILE is there (or the first is done) on the
  # other cores. Two runs at once beside the tests made them slower, one did
  # not beyond the noise (docs/contributing.md, CI). The seeds are made
  # first, once for both lists.
  ctest --test-dir "$build" -R '_seeds$' -j "$jobs" --output-on-failure
  mapfile -t names < <(ctest --test-dir "$build" -N -L fuzz |
    sed -n 's/^ *Test *#[0-9]*: \(.*\)$/\1/p' | grep -v '_seeds$')
  lists=("" "")
  for i in "${!names[@]}"; do
    lists[i % 2]+="${lists[i % 2]:+|}${names[i]}"
  done
  marks=$(mktemp -d)
  trap 'rm -rf "$marks"' EXIT
  runs() {
    ctest --test-dir "$build" -R "^(${1})\$" -FA '.*' -j "$2" --output-on-failure \
      --timeout "$limit"
  }
  (status=0; runs "${lists[0]}" 1 || status=$?; touch "$marks/first-done"; exit "$status") &
  first=$!
  (until [ -e "$beside" ] || [ -e "$marks/first-done" ]; do sleep 2; done
   runs "${lists[1]}" "$(( jobs > 1 ? jobs - 1 : 1 ))") &
  second=$!
  status=0
  wait "$first" || status=$?
  wait "$second" || status=$?
  [ "$status" -eq 0 ] || exit "$status"
fi
echo "== libFuzzer runs done: $(( $(date +%s) - start )) s in all"
