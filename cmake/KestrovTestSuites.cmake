# Read by CTest, not by the build: registers one CTest test per GoogleTest
# suite of a test program, each running the suite's cases in one process.
#
# A process per case cost more than the cases themselves: with the sanitizers
# a test program takes a quarter of a second to start, and most cases run in
# milliseconds. The suite is the unit a case's fixture and neighbours share,
# so it is also the unit whose cases may depend on running in one process.
#
# The suite list is read from the program (--gtest_list_tests) and kept beside
# it until the program is rebuilt.
#
# A suite named in `side_by_side` as SUITE=N runs its cases in N processes at
# once (run_suite_shards.sh): for suites whose cases wait on the clock, each
# case starting the core afresh in a process of its own anyway.

# A run whose cases were all skipped: nothing passed and the skip list ends the
# output (a failure would print its own list after it).
set(_kestrov_all_skipped
  "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*$")

set(_kestrov_suite_shards "${CMAKE_CURRENT_LIST_DIR}/run_suite_shards.sh")

function(kestrov_add_test_suites program prefix workdir timeout side_by_side)
  get_filename_component(name "${program}" NAME)
  if(NOT EXISTS "${program}")
    add_test("${prefix}${name}_NOT_BUILT" "${CMAKE_COMMAND}" -E false)
    return()
  endif()
  set(list_file "${program}.suites")
  if(NOT EXISTS "${list_file}" OR "${program}" IS_NEWER_THAN "${list_file}")
    execute_process(COMMAND "${program}" --gtest_list_tests
      WORKING_DIRECTORY "${workdir}"
      OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE status
      TIMEOUT 60)
    if(NOT status EQUAL 0)
      add_test("${prefix}${name}_NOT_LISTED" "${CMAKE_COMMAND}" -E echo
        "${program} --gtest_list_tests failed (${status}): ${listing_errors}")
      set_tests_properties("${prefix}${name}_NOT_LISTED" PROPERTIES WILL_FAIL TRUE)
      return()
    endif()
    # Suite lines start in the first column and end in "." (a typed or
    # parameterised suite adds a comment after it); case lines are indented.
    string(REPLACE ";" "\\;" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(suites "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
        list(APPEND suites "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    string(REPLACE ";" "\n" suites "${suites}")
    file(WRITE "${list_file}" "${suites}\n")
  endif()
  file(STRINGS "${list_file}" suites)
  foreach(suite IN LISTS suites)
    set(shards 1)
    foreach(entry IN LISTS side_by_side)
      if(entry MATCHES "^(.+)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL suite)
        set(shards ${CMAKE_MATCH_2})
      endif()
    endforeach()
    if(shards GREATER 1)
      add_test("${prefix}${suite}" sh "${_kestrov_suite_shards}" "${program}" "${suite}" ${shards})
    else()
      add_test("${prefix}${suite}" "${program}" "--gtest_filter=${suite}.*")
    endif()
    set_tests_properties("${prefix}${suite}" PROPERTIES
      WORKING_DIRECTORY "${workdir}"
      TIMEOUT ${timeout}
      SKIP_REGULAR_EXPRESSION "${_kestrov_all_skipped}")
  endforeach()
endfunction()
