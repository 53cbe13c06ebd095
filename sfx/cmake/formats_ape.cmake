# Monkey's Audio (APE) stream format, a read-only built-in plug-in. Its
# decompressor runs over FFmpeg's APE demuxer and decoder; it holds nothing
# build-specific, so it is a small library of its own, compiled once.
set(SFX_APE_FORMAT_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/formats/ape)

pkg_check_modules(SFX_APE_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)

add_library(sfx_ape_decompress STATIC ${SFX_APE_FORMAT_DIR}/ape_decompress.cpp)
target_include_directories(sfx_ape_decompress PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../src)
target_link_libraries(sfx_ape_decompress PUBLIC oxalib PRIVATE PkgConfig::SFX_APE_FFMPEG)

list(APPEND SFX_BUILD_SOURCES ${SFX_APE_FORMAT_DIR}/ape_format.cpp)

# Both engine builds are created after the area lists are read.
cmake_language(DEFER CALL target_link_libraries sfx64 PUBLIC sfx_ape_decompress)
cmake_language(DEFER CALL target_link_libraries sfx PUBLIC sfx_ape_decompress)

# Tests of both builds: files made by the Java Monkey's Audio encoder
# (libjmac-java) from sox-made WAVE files, decoded back to those samples.
set(SFX_APE_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/formats)
if(EXISTS ${SFX_APE_TEST_DIR}/ape/ape_format_test.cpp)
  sfx_test_both(NAME sfx_ape_tests
    SOURCES
      ${SFX_APE_TEST_DIR}/base/format_test_support.cpp
      ${SFX_APE_TEST_DIR}/ape/ape_format_test.cpp
    INCLUDES ${SFX_APE_TEST_DIR}/base)
endif()
