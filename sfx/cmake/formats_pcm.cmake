# PCM stream formats: WAV and AU (read and write, with the sample codecs of
# their containers), memory PCM through a caller's callback, the null sink and
# source, and WavPack decoding through libwavpack (a built-in plug-in).
set(SFX_PCM_FORMATS_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/formats)

pkg_check_modules(SFX_WAVPACK REQUIRED IMPORTED_TARGET wavpack)

list(APPEND SFX_BUILD_SOURCES
  ${SFX_PCM_FORMATS_DIR}/wav/sample_converter.cpp
  ${SFX_PCM_FORMATS_DIR}/wav/pcm_reader.cpp
  ${SFX_PCM_FORMATS_DIR}/wav/pcm_container.cpp
  ${SFX_PCM_FORMATS_DIR}/wav/wav_chunks.cpp
  ${SFX_PCM_FORMATS_DIR}/wav/wav_format.cpp
  ${SFX_PCM_FORMATS_DIR}/au/au_format.cpp
  ${SFX_PCM_FORMATS_DIR}/memory/memory_format.cpp
  ${SFX_PCM_FORMATS_DIR}/null/null_format.cpp
  ${SFX_PCM_FORMATS_DIR}/wavpack/wavpack_format.cpp
)
# Both engine builds are created after this list is read.
cmake_language(DEFER CALL target_link_libraries sfx64 PRIVATE PkgConfig::SFX_WAVPACK)
cmake_language(DEFER CALL target_link_libraries sfx PRIVATE PkgConfig::SFX_WAVPACK)

# Tests of both builds against sox, ffmpeg/ffprobe and wvunpack.
set(SFX_PCM_FORMATS_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/formats/pcm_formats)
if(EXISTS ${SFX_PCM_FORMATS_TEST_DIR}/pcm_formats_test.cpp)
  sfx_test_both(NAME sfx_pcm_formats_tests
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/../tests/formats/base/format_test_support.cpp
      ${SFX_PCM_FORMATS_TEST_DIR}/pcm_test_support.cpp
      ${SFX_PCM_FORMATS_TEST_DIR}/pcm_formats_test.cpp
      ${SFX_PCM_FORMATS_TEST_DIR}/wavpack_test.cpp
    INCLUDES ${CMAKE_CURRENT_LIST_DIR}/../tests/formats/base)
endif()

if(KESTROV_BENCH AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/../bench/formats_pcm_bench.cpp)
  kestrov_bench(NAME sfx_formats_pcm_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../bench/formats_pcm_bench.cpp
    LIBS sfx64)
endif()
