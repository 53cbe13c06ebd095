# Musepack stream format over libmpcdec (stream versions 7 and 8), a read-only
# built-in plug-in. Debian's libmpcdec has no pkg-config file.
set(SFX_MUSEPACK_FORMAT_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/formats/musepack)

find_library(SFX_MPCDEC_LIBRARY NAMES mpcdec REQUIRED)
find_path(SFX_MPCDEC_INCLUDE_DIR NAMES mpc/mpcdec.h REQUIRED)

list(APPEND SFX_BUILD_SOURCES ${SFX_MUSEPACK_FORMAT_DIR}/musepack_format.cpp)

# Both engine builds are created after the area lists are read.
cmake_language(DEFER CALL target_link_libraries sfx64 PUBLIC ${SFX_MPCDEC_LIBRARY})
cmake_language(DEFER CALL target_link_libraries sfx PUBLIC ${SFX_MPCDEC_LIBRARY})
cmake_language(DEFER CALL target_include_directories sfx64 SYSTEM PUBLIC ${SFX_MPCDEC_INCLUDE_DIR})
cmake_language(DEFER CALL target_include_directories sfx SYSTEM PUBLIC ${SFX_MPCDEC_INCLUDE_DIR})

# Tests of both builds against mpcenc, mpcdec, mpcchap and ffprobe.
set(SFX_MUSEPACK_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/formats)
if(EXISTS ${SFX_MUSEPACK_TEST_DIR}/musepack/musepack_format_test.cpp)
  sfx_test_both(NAME sfx_musepack_tests
    SOURCES
      ${SFX_MUSEPACK_TEST_DIR}/base/format_test_support.cpp
      ${SFX_MUSEPACK_TEST_DIR}/musepack/musepack_format_test.cpp
    INCLUDES ${SFX_MUSEPACK_TEST_DIR}/base)
endif()
