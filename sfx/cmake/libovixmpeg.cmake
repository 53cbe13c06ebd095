# MPEG codec module: MPEG audio decoding through libmpg123 and MP3 encoding
# through LAME behind one table of named functions. One copy of the module
# serves both engine builds, so it is a library of its own.
set(OVIXMPEG_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/deps/libovixmpeg)

pkg_check_modules(OVIXMPEG_MPG123 REQUIRED IMPORTED_TARGET libmpg123)
# LAME ships no pkg-config file.
find_path(OVIXMPEG_LAME_INCLUDE_DIR lame/lame.h REQUIRED)
find_library(OVIXMPEG_LAME_LIBRARY mp3lame REQUIRED)

add_library(ovixmpeg STATIC ${OVIXMPEG_DIR}/ovixmpeg.cpp)
# Users include <libovixmpeg/ovixmpeg.h>; the codec libraries' headers stay private.
target_include_directories(ovixmpeg PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../src/deps)
target_include_directories(ovixmpeg PRIVATE ${OVIXMPEG_LAME_INCLUDE_DIR})
target_link_libraries(ovixmpeg PRIVATE PkgConfig::OVIXMPEG_MPG123 ${OVIXMPEG_LAME_LIBRARY})

# The engine builds are created after the area lists are read; link them once
# they exist.
function(ovixmpeg_link_engine_builds)
  foreach(engine sfx64 sfx)
    if(TARGET ${engine})
      target_link_libraries(${engine} PUBLIC ovixmpeg)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL ovixmpeg_link_engine_builds)

set(OVIXMPEG_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/libovixmpeg)
kestrov_test(NAME ovixmpeg_tests
  SOURCES
    ${OVIXMPEG_TEST_DIR}/mpeg_test_support.cpp
    ${OVIXMPEG_TEST_DIR}/library_table_test.cpp
    ${OVIXMPEG_TEST_DIR}/decoder_test.cpp
    ${OVIXMPEG_TEST_DIR}/decoder_fuzz_test.cpp
    ${OVIXMPEG_TEST_DIR}/encoder_test.cpp
  LIBS ovixmpeg)

# Decoding through the module beside plain libmpg123 reading.
kestrov_bench(NAME ovixmpeg_bench SOURCES ${OVIXMPEG_DIR}/bench/decode_bench.cpp
  LIBS ovixmpeg PkgConfig::OVIXMPEG_MPG123)
