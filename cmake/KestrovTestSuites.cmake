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
# Each case of a suite named in `isolated` has a process of its own (as
# `SUITE.CASE`): for cases that share state no case may leave behind for
# the next (the graphics toolkit's texture table and GL context).
#
# A suite named in `side_by_side` as SUITE=N runs its cases in N processes at
# once (run_suite_shards.sh): for suites whose cases wait on the clock, each
# case starting the core afresh in a process of its own anyway.
#
# With KESTROV_TEST_BATCHES naming a list of long suites in CTest's
# environment (scripts/test.sh gives it scripts/test-costs.txt), a program's
# other suites run several to a process, as `PROGRAM.batchN`: most of them
# take less than the program's start and exit (a quarter of a second each
# under the sanitizers, most of it the leak check's scan at exit), and there
# are more than a thousand. Each suite still has the process to itself in a
# plain `ctest -R SUITE`, which is how a failing batch's suite is looked at.

# A run whose cases were all skipped: nothing passed and the skip list ends the
# output (a failure would print its own list after it).
set(_kestrov_all_skipped
  "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*$")

set(_kestrov_suite_shards "${CMAKE_CURRENT_LIST_DIR}/run_suite_shards.sh")

# Suites a batch holds at most: a batch of short suites ends within seconds,
# so that the batches that start last still spread over every core.
set(_kestrov_batch_suites 12)

# The long suites (test names, the first word of each line), read once.
if(DEFINED ENV{KESTROV_TEST_BATCHES} AND NOT DEFINED _kestrov_long_suites)
  set(_kestrov_long_suites "")
  file(STRINGS "$ENV{KESTROV_TEST_BATCHES}" _kestrov_cost_lines)
  foreach(line IN LISTS _kestrov_cost_lines)
    if(line MATCHES "^([^ ]+) ")
      list(APPEND _kestrov_long_suites "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()

function(_kestrov_add_batch program name index workdir timeout filter)
  set(test "${name}.batch${index}")
  add_test("${test}" "${program}" "--gtest_filter=${filter}")
  set_tests_properties("${test}" PROPERTIES
    WORKING_DIRECTORY "${workdir}"
    TIMEOUT ${timeout}
    SKIP_REGULAR_EXPRESSION "${_kestrov_all_skipped}")
endfunction()

function(kestrov_add_test_suites program prefix workdir timeout side_by_side isolated)
  get_filename_component(name "${program}" NAME)
  if(NOT EXISTS "${program}")
    add_test("${prefix}${name}_NOT_BUILT" "${CMAKE_COMMAND}" -E false)
    return()
  endif()
  set(list_file "${program}.suites")
  set(cases_file "${program}.cases")
  if(NOT EXISTS "${list_file}" OR NOT EXISTS "${cases_file}"
     OR "${program}" IS_NEWER_THAN "${list_file}")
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
    set(cases "")
    set(suite "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
        set(suite "${CMAKE_MATCH_1}")
        list(APPEND suites "${suite}")
      elseif(line MATCHES "^  ([^ #][^ ]*)( .*)?$" AND NOT suite STREQUAL "")
        list(APPEND cases "${suite}.${CMAKE_MATCH_1}")
      endif()
    endforeach()
    string(REPLACE ";" "\n" suites "${suites}")
    file(WRITE "${list_file}" "${suites}\n")
    string(REPLACE ";" "\n" cases "${cases}")
    file(WRITE "${cases_file}" "${cases}\n")
  endif()
  file(STRINGS "${list_file}" suites)
  if(isolated)
    file(STRINGS "${cases_file}" cases)
  endif()
  set(batch "")
  set(batched 0)
  set(batches 0)
  foreach(suite IN LISTS suites)
    set(shards 1)
    foreach(entry IN LISTS side_by_side)
      if(entry MATCHES "^(.+)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL suite)
        set(shards ${CMAKE_MATCH_2})
      endif()
    endforeach()
    list(FIND isolated "${suite}" alone)
    if(NOT alone EQUAL -1)
      foreach(case IN LISTS cases)
        string(FIND "${case}" "${suite}." at)
        if(at EQUAL 0)
          add_test("${prefix}${case}" "${program}" "--gtest_filter=${case}")
          set_tests_properties("${prefix}${case}" PROPERTIES
            WORKING_DIRECTORY "${workdir}"
            TIMEOUT ${timeout}
            SKIP_REGULAR_EXPRESSION "${_kestrov_all_skipped}")
        endif()
      endforeach()
      continue()
    endif()
    set(long -1)
    if(DEFINED _kestrov_long_suites)
      list(FIND _kestrov_long_suites "${prefix}${suite}" long)
    endif()
    if(DEFINED _kestrov_long_suites AND shards EQUAL 1 AND long EQUAL -1)
      list(APPEND batch "${suite}.*")
      math(EXPR batched "${batched} + 1")
      if(batched EQUAL _kestrov_batch_suites)
        math(EXPR batches "${batches} + 1")
        list(JOIN batch ":" filter)
        _kestrov_add_batch("${program}" "${prefix}${name}" ${batches} "${workdir}" ${timeout}
          "${filter}")
        set(batch "")
        set(batched 0)
      endif()
      continue()
    endif()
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
  if(batched GREATER 0)
    math(EXPR batches "${batches} + 1")
    list(JOIN batch ":" filter)
    _kestrov_add_batch("${program}" "${prefix}${name}" ${batches} "${workdir}" ${timeout} "${filter}")
  endif()
endfunction()
