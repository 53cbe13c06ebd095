# The multi-format stream over the codec library (a built-in plug-in).
set(SFX_MULTI_FORMAT_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/formats/multi)

list(APPEND SFX_BUILD_SOURCES
  ${SFX_MULTI_FORMAT_DIR}/multi_format.cpp
)

# Tests of the 64-bit build against ffmpeg.
set(SFX_MULTI_FORMAT_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/formats/multi)
if(EXISTS ${SFX_MULTI_FORMAT_TEST_DIR}/multi_format_test.cpp)
  kestrov_test(NAME sfx_multi_tests
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/../tests/formats/base/format_test_support.cpp
      ${SFX_MULTI_FORMAT_TEST_DIR}/multi_format_test.cpp
    LIBS sfx64)
  target_include_directories(sfx_multi_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../tests/formats/base)
endif()
