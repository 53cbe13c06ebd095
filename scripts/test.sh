#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh             optimised build with assertions
#   scripts/test.sh --sanitize  the same under address + undefined-behaviour sanitizers,
#                               then the libFuzzer pass (scripts/fuzz.sh)
# After either, one stage alone (.ci/run overlaps the stages of the passes):
#   --build   configure and build only
#   --build-code
#             configure and build the code under test only (every library and
#             program; not the tests' own code)
#   --run     run the tests of the build made before (the sanitizer pass's
#             libFuzzer stage is then left to scripts/fuzz.sh)
#   --only REGEX
#             with --run: only the CTest tests whose names match REGEX
#   scripts/test.sh --release-check
#             the Release build's kernel, resampling and sfxplay runs on
#             this machine and under qemu-user as processors without AVX-512
#             and without AVX2 (scripts/release-check.sh, build/release-check)
# KESTROV_JOBS=N in the environment builds and tests as if on N cores (a
# machine shared with other work).
# KESTROV_TEST_OBJECTS_FROM=build/test in the environment of a sanitizer
# build takes the tests' own objects from the plain build where they are the
# same (cmake/reuse_test_object.py); the plain build must not be building
# meanwhile.
set -euo pipefail
cd "$(dirname "$0")/.."

"$(pwd)/scripts/install-deps.sh" --tests

build=build/test
flags=(-DCMAKE_BUILD_TYPE=RelWithAsserts -DKESTROV_BENCH=OFF)
sanitize=false
stage=all
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) sanitize=true ;;
    --build) stage=build ;;
    --build-code) stage=code ;;
    --run) stage=run ;;
    --release-check) stage=release ;;
    --only) [ $# -ge 2 ] || { echo "--only needs a pattern" >&2; exit 2; }
            only=(-R "$2"); shift ;;
    *) echo "usage: scripts/test.sh [--sanitize] [--build|--build-code|--run [--only REGEX]] | --release-check" >&2; exit 2 ;;
  esac
  shift
done
[ "$stage" = release ] && exec "$(pwd)/scripts/release-check.sh"
if $sanitize; then
  build=build/asan
  flags+=(-DKESTROV_SANITIZE=ON)
fi

jobs=${KESTROV_JOBS:-$(nproc)}
if [ "$stage" != run ]; then
  cmake -S . -B "$build" -G Ninja "${flags[@]}" >/dev/null
  if [ "$stage" = code ]; then
    cmake --build "$build" -j "$jobs" --target kestrov_code_under_test
    exit 0
  fi
  reused=$build/reused-test-objects.txt
  rm -f "$reused"
  cmake --build "$build" -j "$jobs"
  if [ -n "${KESTROV_TEST_OBJECTS_FROM:-}" ]; then
    echo "test objects taken from ${KESTROV_TEST_OBJECTS_FROM}: $(cat "$reused" 2>/dev/null | wc -l)"
  fi
fi
[ "$stage" = build ] && exit 0

# Fixtures and references made by outside tools, shared by both passes (each
# set is keyed by what made it; see SharedFixtures in testing/).
export KESTROV_FIXTURE_CACHE=$(pwd)/build/test-fixtures
# The leak check reads every thread's dynamic TLS from the records the
# runtime keeps of __tls_get_addr's answers; after Mesa's libraries (loaded
# at run time, with TLS of their own) those records can hold a bogus block,
# and reading it crashes the check ("Tracer caught signal 11") in a test that
# passed. Without the interception the check still reads static TLS and
# every stack, and the suppressions already cover Mesa's own allocations.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=\"$(pwd)/scripts/lsan.supp\""
# Mesa's software rasteriser draws on the calling thread. Its worker threads
# stay alive while a test process keeps its EGL display, and on two cores
# they crash LeakSanitizer's check at exit ("Tracer caught signal 11"). The
# players the run tests start get the same (program_sandbox.h): with a
# worker a core, the hand-overs cost a windowed run about 5% more CPU.
export LP_NUM_THREADS=0
# Its shaders are compiled through LLVM, half of a short test's processor
# time: every test of both passes shares one shader cache (the players the
# run tests start get it from the sandbox, program_sandbox.h), so each shader
# is compiled once a checkout.
export MESA_SHADER_CACHE_DIR=$(pwd)/build/shader-cache
export KESTROV_SHADER_CACHE=$MESA_SHADER_CACHE_DIR
# CTest starts the tests that took longest last time first, so the longest do
# not end a run alone. A fresh build has no such record: the sanitizer pass
# takes the plain pass's (the same tests, in much the same proportions), and
# the plain pass the list of long suites kept beside this script (only an
# order: a suite missing from it runs after those listed).
costs=Testing/Temporary/CTestCostData.txt
if [ ! -s "$build/$costs" ]; then
  mkdir -p "$build/Testing/Temporary"
  if $sanitize && [ -s "build/test/$costs" ]; then
    cp "build/test/$costs" "$build/$costs"
  else
    cp scripts/test-costs.txt "$build/$costs"
  fi
fi
# The short suites of a program run several to a process (the long ones
# listed there one each, cmake/KestrovTestSuites.cmake): their starts and
# exits cost more than most of them.
# A pattern picks suites by their own names, so they run unbatched then.
[ ${#only[@]} -eq 0 ] && export KESTROV_TEST_BATCHES=$(pwd)/scripts/test-costs.txt
# More tests than cores: most of a test's time is real time (the program's
# frames, a card's pace of playback, a peer's answers) in which its core
# idles. Each test's processor time against its wall time, measured on two
# cores: the plain pass's tests take 576 CPU s in 2,535 s of their summed
# time, the sanitizer pass's 791 CPU s in 2,234 s. Both passes run two a
# core. The plain pass at four on two cores took 770 s against 858 at three in
# a cold run (the sanitizer build beside them done 200 s before them); the
# two checks that lost their races with real time there no longer depend on
# it: the played row is found by the song the tap played, and the renderer
# peer's cases each meet an answering renderer (both held five runs each
# beside three long run tests and two busy loops). On a wide machine two a
# core is too many: 26 at once on thirteen cores lost the route-volume and
# dynamics runs' races with real time, where twenty (three for two cores)
# held; wide machines keep that.
# On two cores both passes run five at once. The plain pass alone on two
# cores (two busy loops at the lowest priority beside it standing in for the
# sanitizer build) took 605 and 614 s against 735 at four, its tests the
# same 557-570 CPU s, about half the cores' time, which the build beside
# them still gets. The sanitizer pass, alone on two shared cores, took 635 to
# 659 s against 757 at four, and in a cold run 605 s against 700 to 715. The
# checks that lost their races with real time at five (the route run's band
# levels over a few seconds of fresh noise, a worker test's re-added job that
# had ended, a reload as a list's last track ended, a reader holding a new
# library file, a list rolled back to its top, a file output suspended before
# the tempo stage's tail, a profile's levels read from the file's start, the
# file output's end after a late frame) no longer depend on chance or real
# time; six stretched the sanitized tests by a fifth.
# On two cores the sanitizer pass runs six at once: at five, with the fuzz
# targets built, its middle minutes left the cores 20-57 % idle (about 190
# core-s of a cold run, perf over the two cores), its long network and
# recorder runs waiting on their peers' and the cards' real time together.
# Seven, tried in a cold run, took the sanitized tests from about 500 s to 442
# but lost a case: the renderer peer's capture of the driver's stream ended
# short (its reader gone after 36,864 bytes); it is not used.
# The plain pass runs six at once on two cores too: since the sanitizer build
# beside it needs some 100 CPU s less, it is done two minutes before the plain
# tests end, and their waits on real time are what is left of their stage.
if [ "$jobs" -le 2 ]; then
  at_once=$(( 3 * jobs ))
else
  at_once=$(( jobs + (jobs + 1) / 2 ))
fi
# Tests, their scripts and their peers start some python3 by name: it is
# Debian's, whose packages scripts/install-deps.sh installs, not a version
# manager's shim found first on PATH (a shell and its lookups at each start,
# 0.1 s of CPU, then an interpreter without those packages).
system_python=$(pwd)/$build/system-python
mkdir -p "$system_python"
ln -sfn /usr/bin/python3 "$system_python/python3"
export PATH=$system_python:$PATH
# Each case's outcome goes to a list beside them, a line a case
# (testing/src/test_main.cpp), where .ci/run counts the passed, failed,
# skipped and left-out cases of each pass.
export KESTROV_CASE_LOG=$(pwd)/$build/Testing/Temporary/cases.txt
rm -f "$KESTROV_CASE_LOG"
# Each test's time goes to a JUnit report beside CTest's own records, where
# .ci/run reads the slowest of each pass.
ctest --test-dir "$build" -j "$at_once" "${only[@]}" --output-on-failure --timeout 600 \
  --output-junit "$(pwd)/$build/Testing/Temporary/test-times.xml"
# The fuzz targets under libFuzzer: a clang build of their own (build/fuzz).
if $sanitize && [ "$stage" = all ]; then
  "$(pwd)/scripts/fuzz.sh"
fi
