# Sourced by the whole-process benchmarks: `release_build TARGET...` builds
# the targets in a Release tree of their own (build/run) beside the test
# trees; `$root` is the checkout.
release_build() {
  cmake -S "$root" -B "$root/build/run" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROV_BENCH=OFF > /dev/null
  cmake --build "$root/build/run" --target "$@"
}
