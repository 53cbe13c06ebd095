# Sample codecs of WAV and AU data: the G.711 A-law and mu-law codecs, the
# Microsoft ADPCM and IMA ADPCM codecs, their factories and registration.
#
# The sample kernels are the same for both engine builds and are compiled
# once; the codec objects implement each build's interfaces.
set(SFX_CODECS_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/codecs)

set(SFX_CODECS_KERNELS
  ${SFX_CODECS_DIR}/g711_kernels.cpp
  ${SFX_CODECS_DIR}/ms_adpcm_kernels.cpp
  ${SFX_CODECS_DIR}/ima_adpcm_kernels.cpp
)
# The G.711 loops once more for AVX2, picked at run time (x86-64 only).
set(SFX_CODECS_AVX2 ${SFX_CODECS_DIR}/g711_kernels_avx2.cpp)
list(APPEND SFX_COMMON_SOURCES ${SFX_CODECS_KERNELS} ${SFX_CODECS_AVX2})
# Let the sample loops run on whole vectors at -O2 as well.
set_source_files_properties(${SFX_CODECS_KERNELS} PROPERTIES COMPILE_OPTIONS "-fvect-cost-model=dynamic")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
  set_source_files_properties(${SFX_CODECS_AVX2} PROPERTIES COMPILE_OPTIONS "-fvect-cost-model=dynamic;-mavx2")
endif()

list(APPEND SFX_BUILD_SOURCES
  ${SFX_CODECS_DIR}/codec_common.cpp
  ${SFX_CODECS_DIR}/g711_codec.cpp
  ${SFX_CODECS_DIR}/ms_adpcm_codec.cpp
  ${SFX_CODECS_DIR}/ima_adpcm_codec.cpp
  ${SFX_CODECS_DIR}/codec_registration.cpp
)

set(SFX_CODECS_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/codecs)
# The codec objects exist in both builds; every codec test runs on both.
set(SFX_CODECS_TESTS_BOTH
  ${SFX_CODECS_TEST_DIR}/codec_test_support.cpp
  ${SFX_CODECS_TEST_DIR}/codec_interface_test.cpp
  ${SFX_CODECS_TEST_DIR}/codec_fuzz_test.cpp
  ${SFX_CODECS_TEST_DIR}/g711_test.cpp
  ${SFX_CODECS_TEST_DIR}/adpcm_test.cpp
)
list(APPEND SFX_TESTS ${SFX_CODECS_TESTS_BOTH})
list(APPEND SFX_TESTS_BOTH ${SFX_CODECS_TESTS_BOTH})

# Decode speed beside FFmpeg's decoders; libavcodec is linked to the
# benchmark only.
if(KESTROV_BENCH)
  pkg_check_modules(SFX_CODECS_BENCH_AV REQUIRED IMPORTED_TARGET libavcodec libavutil)
  kestrov_bench(NAME sfx_codec_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../bench/codec_adpcm_bench.cpp
    LIBS sfx64 PkgConfig::SFX_CODECS_BENCH_AV)
endif()
