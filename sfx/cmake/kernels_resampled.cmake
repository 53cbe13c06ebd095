# Resampling mix kernels: the template over sample family, mode and resampler
# path, the 16-bit family's kernels and the per-channel output step.
set(SFX_RESAMPLED_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/kernels)

list(APPEND SFX_BUILD_SOURCES
  ${SFX_RESAMPLED_DIR}/resampled_kernels.cpp
)

set(SFX_RESAMPLED_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/kernels)
# The reference model rounds every step to a double: bit identity with it is
# the 64-bit build's own number.
sfx_test_both(NAME sfx_resampled_kernels_tests
  SOURCES ${SFX_RESAMPLED_TEST_DIR}/resampled_kernels_frame_test.cpp
  SOURCES64 ${SFX_RESAMPLED_TEST_DIR}/resampled_kernels_reference_test.cpp
  DEFINITIONS SFX_RESAMPLED_TEST_DIR="${SFX_RESAMPLED_TEST_DIR}"
  OPTIONS -ffp-contract=off)

kestrov_bench(NAME sfx_resampled_kernels_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../bench/resampled_kernels_bench.cpp
  LIBS sfx64)
