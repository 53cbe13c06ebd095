#!/bin/sh
# Compiler launcher of the tests' own code in a sanitizer build (see
# kestrov_test_options): reuse_test_object.sh <this build> <ninja> <command...>
# With KESTROV_TEST_OBJECTS_FROM naming a plain build of the same checkout,
# reuse_test_object.py takes the object from there when it is the one this
# command would make; otherwise, and always without it, the command runs.
if [ -z "${KESTROV_TEST_OBJECTS_FROM:-}" ]; then
  shift 2
  exec "$@"
fi
# (-S: the script needs nothing beyond the standard library, and the site
# set-up was a quarter of its start, which every object pays. The system's
# interpreter by its path: a version manager's shim found first on PATH
# costs every object a shell and its lookups, 0.08 s of CPU, some 170 objects
# a sanitizer build.)
exec /usr/bin/python3 -S "$(dirname "$0")/reuse_test_object.py" "$@"
