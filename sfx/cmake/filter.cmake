# Filters and equaliser kernels: biquad sections, the equaliser cache with its
# cascade kernels, the DSD decimator state and the codecs' channel order maps.
#
# The double designs and the equaliser (cache, entry, kernels) are the same
# for both engine builds and are compiled once.
set(SFX_FILTER_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/filter)

list(APPEND SFX_COMMON_SOURCES
  ${SFX_FILTER_DIR}/biquad_design.cpp
  ${SFX_FILTER_DIR}/eq_kernels/eq_cache.cpp
  ${SFX_FILTER_DIR}/eq_kernels/eq_kernels_portable.cpp
  ${SFX_FILTER_DIR}/eq_kernels/eq_kernels_fma.cpp
)

list(APPEND SFX_BUILD_SOURCES
  ${SFX_FILTER_DIR}/biquad.cpp
  ${SFX_FILTER_DIR}/dsd_decimator_state.cpp
  ${SFX_FILTER_DIR}/eq_kernels/eq_fill.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/common/channel_order.cpp
)

set(SFX_FILTER_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/filter)
set(SFX_FILTER_TESTS_BOTH
  ${SFX_FILTER_TEST_DIR}/python_reference.cpp
  ${SFX_FILTER_TEST_DIR}/biquad_test.cpp
  ${SFX_FILTER_TEST_DIR}/dsd_and_channel_order_test.cpp
  ${SFX_FILTER_TEST_DIR}/eq_cascade_test.cpp
)
list(APPEND SFX_TESTS ${SFX_FILTER_TESTS_BOTH})
list(APPEND SFX_TESTS_BOTH ${SFX_FILTER_TESTS_BOTH})
# The tests' own scalar references follow the same rounding as the engine.
set_source_files_properties(${SFX_FILTER_TESTS_BOTH} PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")

list(APPEND SFX_BENCHES ${CMAKE_CURRENT_LIST_DIR}/../bench/eq_bench.cpp)
