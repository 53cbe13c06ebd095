# Device-library item stream format: a built-in plug-in whose library is a
# platform service this build does not have (Open answers that the item
# cannot be reached); what it computes from the library's answers is built
# and tested.
set(SFX_DEVLIB_FORMAT_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/formats/devlib)

list(APPEND SFX_BUILD_SOURCES ${SFX_DEVLIB_FORMAT_DIR}/devlib_format.cpp)

set(SFX_DEVLIB_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/formats)
if(EXISTS ${SFX_DEVLIB_TEST_DIR}/devlib/devlib_format_test.cpp)
  sfx_test_both(NAME sfx_devlib_tests
    SOURCES
      ${SFX_DEVLIB_TEST_DIR}/base/format_test_support.cpp
      ${SFX_DEVLIB_TEST_DIR}/devlib/devlib_format_test.cpp)
endif()
