# Mix kernels: the mix job records, kernel selection and dispatch, the
# unit-step kernels of every source sample family and the bus render pass.
set(SFX_KERNELS_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/kernels)

list(APPEND SFX_BUILD_SOURCES
  ${SFX_KERNELS_DIR}/mix_job.cpp
  ${SFX_KERNELS_DIR}/mix_kernels_unit.cpp
  ${SFX_KERNELS_DIR}/mix_kernels_unit_fma.cpp
  ${SFX_KERNELS_DIR}/mix_kernels_int24.cpp
  ${SFX_KERNELS_DIR}/mix_kernels_int32.cpp
  ${SFX_KERNELS_DIR}/mix_kernels_float.cpp
  ${SFX_KERNELS_DIR}/mix_kernels_double.cpp
  ${SFX_KERNELS_DIR}/mix_select.cpp
)

set(SFX_KERNELS_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/kernels)
sfx_test_both(NAME sfx_kernels_tests
  SOURCES
    ${SFX_KERNELS_TEST_DIR}/unit_kernels_test.cpp
    ${SFX_KERNELS_TEST_DIR}/mix_select_test.cpp
    ${SFX_KERNELS_TEST_DIR}/render_inputs_test.cpp
    ${SFX_KERNELS_TEST_DIR}/int24_kernels_test.cpp
  DEFINITIONS SFX_KERNELS_TEST_DIR="${SFX_KERNELS_TEST_DIR}"
  OPTIONS -ffp-contract=off)

kestrov_bench(NAME sfx_kernels_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/../bench/kernels_bench.cpp LIBS sfx64)
