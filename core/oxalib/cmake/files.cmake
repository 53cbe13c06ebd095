# Files area: stream files and their factories, file-system and dynamic-library utilities.
target_sources(oxalib PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/files/core_classes.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/files/file_descriptor.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/files/file_memory.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/files/file_stdio.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/files/file_window.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/files/fs_dirs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/files/fs_files.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/files/fs_paths.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/files/fs_temp.cpp
)

# A small loadable library for the dynamic-library tests.
add_library(oxalib_files_test_plugin MODULE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/files/test_plugin.c)

kestrov_test(NAME oxalib_files_tests
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/files/fs_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/files/dir_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/files/temp_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/files/stream_file_test.cpp
  LIBS oxalib)
add_dependencies(oxalib_files_tests oxalib_files_test_plugin)
target_compile_definitions(oxalib_files_tests PRIVATE
  OXALIB_TEST_PLUGIN="$<TARGET_FILE:oxalib_files_test_plugin>")

kestrov_bench(NAME oxalib_files_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench/files_bench.cpp
  LIBS oxalib)
