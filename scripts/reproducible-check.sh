#!/usr/bin/env bash
# Builds the tree twice as a packager would and compares what the two
# install: each build in a folder of its own name, of the same sources (the
# committed HEAD of a checkout; the tree itself, but its build folder, where
# there is no checkout), Release, tests off, without the compiler cache, and
# staged with DESTDIR. Passes when both staged trees hold the same files and
# links, byte for byte; else names what differs (readelf and strings tell
# why: a date, a build folder, a random id).
#   scripts/reproducible-check.sh [DIR]
#     DIR  where the two trees, their builds and logs go (default
#          /var/tmp/kestrov-reproducible): DIR/one and DIR/the-second-tree,
#          made afresh at each run, kept when a build fails or the installs
#          differ (to look into), removed when they are the same
# SOURCE_DATE_EPOCH, the time a build gives the compiler's date and time, is
# the commit's (or the newest file's) unless set. KESTROV_JOBS=N: each build
# on N jobs (the two run side by side).
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd -P)
dir=${1:-/var/tmp/kestrov-reproducible}
jobs=${KESTROV_JOBS:-$(( ($(nproc) + 1) / 2 ))}
checkout=false
[ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$src" ] && checkout=true
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  if $checkout; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct HEAD)
  else
    SOURCE_DATE_EPOCH=$(find . -path ./build -prune -o -type f -printf '%T@\n' |
                        sort -n | tail -n 1 | cut -d. -f1)
  fi
fi
export SOURCE_DATE_EPOCH

# Two names of different lengths: a path that leaks shows as a difference.
# Only these two are removed and made again: DIR may hold other things.
trees=("$dir/one" "$dir/the-second-tree")
for t in "${trees[@]}"; do
  rm -rf "$t"
  mkdir -p "$t/src"
  if $checkout; then
    git archive HEAD | tar -x -C "$t/src"
  else
    tar -c --exclude=./build . | tar -x -C "$t/src"
  fi
done

build() {
  local t=$1
  # KESTROV_CCACHE=OFF: a set value, so the compiler cache is not looked for.
  cmake -S "$t/src" -B "$t/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROV_TESTS=OFF \
    -DKESTROV_CCACHE=OFF > "$t/build.log" 2>&1 &&
    cmake --build "$t/build" -j "$jobs" >> "$t/build.log" 2>&1 &&
    DESTDIR="$t/stage" cmake --install "$t/build" --prefix /usr >> "$t/build.log" 2>&1
}
start=$(date +%s)
pids=()
for t in "${trees[@]}"; do
  build "$t" &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || { echo "$0: the build in ${trees[$i]} failed (${trees[$i]}/build.log)" >&2; status=1; }
done
[ "$status" -eq 0 ] || exit 1
echo "two builds at SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH: $(( $(date +%s) - start )) s"

listing() { (cd "$1/stage" && find . \( -type f -o -type l \) | sort); }
first=${trees[0]}/stage
second=${trees[1]}/stage
if ! diff <(listing "${trees[0]}") <(listing "${trees[1]}"); then
  echo "$0: the two installs hold different files (< ${trees[0]}, > ${trees[1]})" >&2
  exit 1
fi
differ=0
count=0
while read -r f; do
  count=$(( count + 1 ))
  if [ -L "$first/$f" ]; then
    [ "$(readlink "$first/$f")" = "$(readlink "$second/$f")" ] && continue
  elif cmp -s "$first/$f" "$second/$f"; then
    continue
  fi
  echo "differs: ${f#./}"
  differ=$(( differ + 1 ))
done < <(listing "${trees[0]}")
if [ "$differ" -ne 0 ]; then
  echo "$0: $differ of $count installed files differ between $first and $second" >&2
  exit 1
fi
echo "the two installs are the same: $count files and links, byte for byte"
rm -rf "${trees[@]}"
