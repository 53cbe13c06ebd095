# Strings area: owned strings and number text, the formatting engine, case folding and the
# text helpers.
target_sources(oxalib PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/strings/string_buffer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/strings/fstring.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/strings/numbers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/strings/format.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/strings/text.cpp
)

kestrov_test(NAME oxalib_strings_tests
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/strings/fstring_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/strings/format_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/strings/text_test.cpp
  LIBS oxalib)

kestrov_bench(NAME oxalib_format_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench/format_bench.cpp
  LIBS oxalib)
