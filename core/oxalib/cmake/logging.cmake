# Logging area: assertions, the foundation exception, trace output, configuration files and
# the logger.
target_sources(oxalib PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/logging/assert.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/logging/trace.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/logging/config.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/logging/oxalcp/log.cpp
)

kestrov_test(NAME oxalib_logging_tests
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/logging/debug_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/logging/config_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/logging/log_test.cpp
  LIBS oxalib)

kestrov_bench(NAME oxalib_logging_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench/logging_bench.cpp
  LIBS oxalib)
