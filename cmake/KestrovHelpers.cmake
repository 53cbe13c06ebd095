include(GoogleTest)

# kestrov_test(NAME <target> SOURCES <files...> LIBS <targets...> [TEST_PREFIX <prefix>])
# One test executable; each GoogleTest case becomes a CTest test, its name
# behind the prefix when two programs run the same cases.
function(kestrov_test)
  cmake_parse_arguments(T "" "NAME;TEST_PREFIX" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} kestrov_testing GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${T_NAME} PRIVATE
    KESTROV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KESTROV_TEST_TMP="${PROJECT_BINARY_DIR}/test-tmp")
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    TEST_PREFIX "${T_TEST_PREFIX}" PROPERTIES TIMEOUT 300)
endfunction()

# kestrov_bench(NAME <target> SOURCES <files...> LIBS <targets...>)
function(kestrov_bench)
  if(NOT KESTROV_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
endfunction()
