# The multi-format stream over the codec library (a built-in plug-in).
set(SFX_MULTI_FORMAT_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/formats/multi)

list(APPEND SFX_BUILD_SOURCES
  ${SFX_MULTI_FORMAT_DIR}/multi_format.cpp
)

# Tests of both builds against ffmpeg.
set(SFX_MULTI_FORMAT_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/formats/multi)
if(EXISTS ${SFX_MULTI_FORMAT_TEST_DIR}/multi_format_test.cpp)
  sfx_test_both(NAME sfx_multi_tests
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/../tests/formats/base/format_test_support.cpp
      ${SFX_MULTI_FORMAT_TEST_DIR}/multi_format_test.cpp
    INCLUDES ${CMAKE_CURRENT_LIST_DIR}/../tests/formats/base)
endif()
