# Resampling mix kernels: the template over sample family, mode and resampler
# path, the 16-bit family's kernels and the per-channel output step.
set(SFX_RESAMPLED_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/kernels)

list(APPEND SFX_BUILD_SOURCES
  ${SFX_RESAMPLED_DIR}/resampled_kernels.cpp
)

set(SFX_RESAMPLED_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/kernels)
# Not yet twinned for the 32-bit build: the rig and the exact references
# are written for double buses.
kestrov_test(NAME sfx_resampled_kernels_tests
  SOURCES
    ${SFX_RESAMPLED_TEST_DIR}/resampled_kernels_reference_test.cpp
    ${SFX_RESAMPLED_TEST_DIR}/resampled_kernels_frame_test.cpp
  LIBS sfx64)
target_compile_definitions(sfx_resampled_kernels_tests PRIVATE
  SFX_RESAMPLED_TEST_DIR="${SFX_RESAMPLED_TEST_DIR}")
target_compile_options(sfx_resampled_kernels_tests PRIVATE -ffp-contract=off)

kestrov_bench(NAME sfx_resampled_kernels_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../bench/resampled_kernels_bench.cpp
  LIBS sfx64)
