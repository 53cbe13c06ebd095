include(GoogleTest)

# Where a test finds the source tree and its scratch folder.
function(kestrov_test_definitions target)
  target_compile_definitions(${target} PRIVATE
    KESTROV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KESTROV_TEST_TMP="${PROJECT_BINARY_DIR}/test-tmp")
endfunction()

# kestrov_test(NAME <target> SOURCES <files...> LIBS <targets...> [PCH <host>]
#              [TEST_PREFIX <prefix>])
# One test executable; each GoogleTest case becomes a CTest test, its name
# behind the prefix when two programs run the same cases. It reuses the
# precompiled header of <host> (testing/CMakeLists.txt), made with the same
# compile options as the test.
function(kestrov_test)
  cmake_parse_arguments(T "" "NAME;PCH;TEST_PREFIX" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(NOT T_PCH)
    set(T_PCH kestrov_test_pch)
  endif()
  target_precompile_headers(${T_NAME} REUSE_FROM ${T_PCH})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} kestrov_testing GTest::gtest GTest::gtest_main Threads::Threads)
  kestrov_test_definitions(${T_NAME})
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
