# Tracker-module stream format over libopenmpt: a read-only built-in plug-in.
set(SFX_TRACKER_FORMAT_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/formats/tracker)

pkg_check_modules(SFX_OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)

list(APPEND SFX_BUILD_SOURCES ${SFX_TRACKER_FORMAT_DIR}/tracker_format.cpp)

# Both engine builds are created after the area lists are read.
cmake_language(DEFER CALL target_link_libraries sfx64 PUBLIC PkgConfig::SFX_OPENMPT)
cmake_language(DEFER CALL target_link_libraries sfx PUBLIC PkgConfig::SFX_OPENMPT)

# Tests of both builds against libopenmpt's own rendering and ffprobe.
set(SFX_TRACKER_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/formats)
if(EXISTS ${SFX_TRACKER_TEST_DIR}/tracker/tracker_format_test.cpp)
  sfx_test_both(NAME sfx_tracker_tests
    SOURCES
      ${SFX_TRACKER_TEST_DIR}/base/format_test_support.cpp
      ${SFX_TRACKER_TEST_DIR}/tracker/tracker_format_test.cpp)
endif()
