# PCM-to-DSD conversion: the converter of a bus opened with a DSD rate, its
# delta-sigma modulator, the DoP packing and the DSD transport rates. Sample
# code, so compiled into each engine build.
set(SFX_DSD_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/dsd)

list(APPEND SFX_BUILD_SOURCES
  ${SFX_DSD_DIR}/dsd_modulator.cpp
  ${SFX_DSD_DIR}/pcm_to_dsd.cpp
  ${SFX_DSD_DIR}/dsd_transport.cpp
)

set(SFX_DSD_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/dsd)
set(SFX_DSD_TESTS_BOTH
  ${SFX_DSD_TEST_DIR}/dsd_test_support.cpp
  ${SFX_DSD_TEST_DIR}/dsd_modulator_test.cpp
  ${SFX_DSD_TEST_DIR}/pcm_to_dsd_test.cpp
)
list(APPEND SFX_DSD_TESTS_BOTH ${CMAKE_CURRENT_LIST_DIR}/../tests/mixer/master_mix_dsd_test.cpp)
# The resamplers' fractional-delay tables are checked in double precision.
kestrov_test(NAME sfx_dsd_tests
  SOURCES ${SFX_DSD_TESTS_BOTH} ${SFX_DSD_TEST_DIR}/frac_table_test.cpp
  LIBS sfx64)
kestrov_test(NAME sfx_dsd32_tests SOURCES ${SFX_DSD_TESTS_BOTH} LIBS sfx TEST_PREFIX sfx32.)
foreach(t sfx_dsd_tests sfx_dsd32_tests)
  target_compile_options(${t} PRIVATE -ffp-contract=off -frounding-math)
endforeach()

# Speed beside libswresample's upsampler feeding the same modulator.
list(APPEND SFX_BENCHES ${CMAKE_CURRENT_LIST_DIR}/../bench/dsd_bench.cpp)
if(KESTROV_BENCH)
  pkg_check_modules(SFX_DSD_BENCH_SWR REQUIRED IMPORTED_TARGET libswresample libavutil)
  function(sfx_dsd_link_bench)
    if(TARGET sfx64_bench)
      target_link_libraries(sfx64_bench PRIVATE PkgConfig::SFX_DSD_BENCH_SWR)
    endif()
  endfunction()
  cmake_language(DEFER CALL sfx_dsd_link_bench)
endif()
