#!/usr/bin/env bash
# Fails when a tracked C or C++ file differs from what clang-format makes of it.
# The files are checked a hundred to a process, one process per core.
set -euo pipefail
cd "$(dirname "$0")/.."
"$(pwd)/scripts/install-deps.sh" --tests
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 -P "$(nproc)" -n 100 clang-format --dry-run --Werror
