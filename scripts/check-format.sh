#!/usr/bin/env bash
# Fails when a C or C++ file of the tree differs from what clang-format makes of it.
# The files are checked a hundred to a process, one process per core.
set -euo pipefail
cd "$(dirname "$0")/.."
"$(pwd)/scripts/install-deps.sh" --tests
# The files git tracks; in a release tarball (no git checkout of its own)
# every C or C++ file of the tree but the build folder's and hidden ones.
sources() {
  if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
    git ls-files -z '*.c' '*.cpp' '*.h'
  else
    find . \( -path ./build -o -path './.*' \) -prune -o -type f \
      \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0
  fi
}
files=$(sources | tr -cd '\0' | wc -c)
[ "$files" -gt 0 ] || { echo "$0: no C or C++ file found to check" >&2; exit 1; }
sources | xargs -0 -P "$(nproc)" -n 100 clang-format --dry-run --Werror
