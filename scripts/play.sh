#!/usr/bin/env bash
# Installs what the build needs, builds the players and plays (usage below).
set -euo pipefail

# (printf and a variable, not cat: the arguments are checked before anything
# else is run)
usage() {
  printf '%s\n' "$usage_text"
}
usage_text="usage: scripts/play.sh DIR | --window [DIR] | --shot OUT.png | [FILE...] | --help
  DIR             the player, kestrovpx, scans the music folder DIR into its
                  library and plays all of it once (Ctrl-C ends it)
  --window [DIR]  the player's window (480x800), playing the folder DIR when
                  one is given
  --shot OUT.png  the player's first screen, drawn without a display
                  (480x800), as a PNG
  [FILE...]       the engine's player tool plays the files, or a short sound
                  made at build time when none is given
On a machine without an audio device both render to WAV files instead and
say where. The build is build/run."
# The arguments are checked before anything is installed or built.
refuse() {
  echo "$0: $1" >&2
  usage >&2
  exit 2
}
case "${1:-}" in
  --help | -h)
    [ $# -eq 1 ] || refuse "--help takes nothing after it"
    usage
    exit 0 ;;
  --window)
    [ $# -le 2 ] || refuse "--window takes one music folder at most"
    [ $# -eq 1 ] || [ -d "$2" ] || refuse "--window: $2 is not a folder" ;;
  --shot)
    [ $# -eq 2 ] && [ -n "$2" ] || refuse "--shot takes the PNG file to write" ;;
  *)
    for a in "$@"; do
      case "$a" in
        -*) refuse "$a: not an option of this script (a file whose name starts with '-': ./$a)" ;;
      esac
    done ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

build="$root/build/run"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithAsserts -DKESTROV_TESTS=OFF \
  > /dev/null

player_audio() {
  audio=alsa
  if ! aplay -l 2>/dev/null | grep -q '^card'; then
    mkdir -p "$build/output"
    audio="file:$build/output/kestrovpx.wav"
    echo "No audio device here: rendering to $build/output/kestrovpx.wav instead."
  fi
}

if [ $# -eq 1 ] && [ -d "$1" ]; then
  cmake --build "$build" --target kestrovpx
  player_audio
  exec "$build/app/mp/linux/kestrovpx" --no-gui --loop off --audio "$audio" --music "$1"
fi

if [ "${1:-}" = --window ]; then
  cmake --build "$build" --target kestrovpx
  player_audio
  music=()
  [ $# -ge 2 ] && music=(--music "$2")
  exec "$build/app/mp/linux/kestrovpx" --window --audio "$audio" "${music[@]}"
fi

if [ "${1:-}" = --shot ]; then
  cmake --build "$build" --target kestrovpx
  exec "$build/app/mp/linux/kestrovpx" --headless --size 480x800 --audio null --shot "$2"
fi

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
