# Speex in Ogg over libspeex (codec, stereo and header functions), the
# speexdsp preprocessor and libogg: a built-in plug-in that reads and writes.
set(SFX_SPEEX_FORMAT_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/formats/speex)

pkg_check_modules(SFX_SPEEX REQUIRED IMPORTED_TARGET speex speexdsp ogg)

list(APPEND SFX_BUILD_SOURCES ${SFX_SPEEX_FORMAT_DIR}/speex_format.cpp)

# Both engine builds are created after the area lists are read.
cmake_language(DEFER CALL target_link_libraries sfx64 PUBLIC PkgConfig::SFX_SPEEX)
cmake_language(DEFER CALL target_link_libraries sfx PUBLIC PkgConfig::SFX_SPEEX)

# Tests of both builds against speexenc and speexdec.
set(SFX_SPEEX_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/formats)
if(EXISTS ${SFX_SPEEX_TEST_DIR}/speex/speex_format_test.cpp)
  sfx_test_both(NAME sfx_speex_tests
    SOURCES
      ${SFX_SPEEX_TEST_DIR}/base/format_test_support.cpp
      ${SFX_SPEEX_TEST_DIR}/speex/speex_format_test.cpp)
endif()
