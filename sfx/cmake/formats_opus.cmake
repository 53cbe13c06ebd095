# Ogg Opus stream format over opusfile (libopus, libogg): a read-only built-in
# plug-in.
set(SFX_OPUS_FORMAT_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/formats/opus)

pkg_check_modules(SFX_OPUSFILE REQUIRED IMPORTED_TARGET opusfile)

list(APPEND SFX_BUILD_SOURCES ${SFX_OPUS_FORMAT_DIR}/opus_format.cpp)

# Both engine builds are created after the area lists are read.
cmake_language(DEFER CALL target_link_libraries sfx64 PUBLIC PkgConfig::SFX_OPUSFILE)
cmake_language(DEFER CALL target_link_libraries sfx PUBLIC PkgConfig::SFX_OPUSFILE)

# Tests of both builds against opusenc, opusdec and opusinfo.
set(SFX_OPUS_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/formats)
if(EXISTS ${SFX_OPUS_TEST_DIR}/opus/opus_format_test.cpp)
  sfx_test_both(NAME sfx_opus_tests
    SOURCES
      ${SFX_OPUS_TEST_DIR}/base/format_test_support.cpp
      ${SFX_OPUS_TEST_DIR}/opus/opus_format_test.cpp)
endif()
