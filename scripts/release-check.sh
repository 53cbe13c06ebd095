#!/usr/bin/env bash
# The Release build (-O3, what a packager builds) on processors without the
# wider instruction sets; scripts/test.sh --release-check runs it.
#
# The engine's kernel and resampling tests, the other tests of units built
# for wider instructions, and sfxplay, from a Release build of their own
# (build/release-check), run on this machine and then under qemu-user as a
# Haswell (AVX2 and FMA, no AVX-512) and as a Nehalem (SSE4.2, no AVX):
# scripts/release-check.py says what must hold.
#
# KESTROV_JOBS=N builds and runs as if on N cores.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release-check
jobs=${KESTROV_JOBS:-$(nproc)}
# The test programs: every unit built for other instructions is under test in
# one of them (the resampler's transforms and interpolators, the mix kernels,
# the equaliser's, the DSD modulator's, the G.711 loops, the output
# conversion, the foundation's CRC and SHA-1).
tests=(sfx64_resample_tests sfx32_resample_tests sfx64_kernels_tests sfx32_kernels_tests
       sfx64_filter_tests sfx32_dsd_tests sfx64_codecs_tests sfx64_mixer_tests sfx32_mixer_tests
       oxalib_tests)

start=$(date +%s)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROV_BENCH=OFF > /dev/null
cmake --build "$build" -j "$jobs" --target sfxplay "${tests[@]}"
echo "== release check: built in $(( $(date +%s) - start )) s"
# Fixtures made by outside tools, shared with the test passes.
export KESTROV_FIXTURE_CACHE=$(pwd)/build/test-fixtures
exec python3 scripts/release-check.py "$build" "$jobs" "${tests[@]}"
