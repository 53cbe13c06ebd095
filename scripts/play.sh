#!/usr/bin/env bash
# Installs what the build needs, builds the engine's player tool and plays the
# files given, or a short sound made at build time when none is given. On a
# machine without an audio device it renders to WAV files instead and says where.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

build="$root/build/run"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithAsserts -DKESTROV_BENCH=OFF \
  > /dev/null
cmake --build "$build" --target sfxplay sfxplay_demo

files=("$@")
[ ${#files[@]} -eq 0 ] && files=("$build/tools/demo.wav")

set +e
"$build/tools/sfxplay" "${files[@]}"
rc=$?
if [ $rc -eq 4 ]; then
  out="$build/output"
  mkdir -p "$out"
  echo "No audio device here: rendering to $out instead."
  "$build/tools/sfxplay" --out "$out" "${files[@]}"
  rc=$?
fi
exit $rc
