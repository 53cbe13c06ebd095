# Fuzz targets: one per parser of outside data, each a plain
# LLVMFuzzerTestOneInput.
#
# In the ordinary builds (g++, plain or sanitized) a target links the replay
# driver kestrov_fuzz_replay (testing/fuzz): its CTest case runs the seed
# corpus and a fixed number of mutations of every seed, the same inputs on
# every run.
#
# With KESTROV_FUZZ=ON (clang only; scripts/fuzz.sh makes this build) every
# area is compiled with libFuzzer's coverage hooks and the address and
# undefined-behaviour sanitizers, a target links libFuzzer itself, and its
# CTest case (label "fuzz") is a libFuzzer run over the seed corpus, bounded by
# the target's count of executions (testing/fuzz/run_libfuzzer.sh). Only the
# fuzz targets are meant to be built there
# (kestrov_fuzz_targets); the other tests of such a build are not run.
include_guard(GLOBAL)

option(KESTROV_FUZZ "Build the fuzz targets with libFuzzer and the sanitizers (clang)" OFF)

if(KESTROV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KESTROV_FUZZ needs clang (CC=clang CXX=clang++), not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  if(KESTROV_SANITIZE OR KESTROV_TSAN)
    message(FATAL_ERROR "KESTROV_FUZZ brings its own sanitizers: leave KESTROV_SANITIZE and KESTROV_TSAN off")
  endif()
  # -O1 (clang's -Og is the same level): the same faults as -O2, in far less
  # compile time.
  set(CMAKE_CXX_FLAGS_RELWITHASSERTS "-O1")
  set(CMAKE_C_FLAGS_RELWITHASSERTS "-O1")
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The engine's signal arithmetic (the resampler, the real DFT with its AVX2
# twin, the filters and the equaliser's kernel sets) parses nothing: the
# formats target links it for the DSD conversion inside FLAC, which a fuzz
# run reaches only through a DSD stream (no seed holds one). In this build
# it compiles at -O0, with the same sanitizers and coverage hooks: its deeply
# inlined template stages were half of this build's CPU at -O1 (the AVX2
# transform alone a quarter). The plain and sanitizer builds, whose tests
# check that arithmetic, keep their levels.
set(KESTROV_FUZZ_DSP_OPTIMISE "-O0" CACHE STRING
    "Optimisation of the engine's signal arithmetic in a fuzz build (empty: the build's)")
# For the same reason the resampler's transforms and interpolator loops built
# for AVX2 and AVX-512 are left out of this build: it runs the portable
# kernels alone, whose results are the same bits, and the four units compile
# empty as they do where x86-64's instructions are not there. They were 33 of
# this build's 150 s of compile CPU (the AVX2 transform 16 s at -O0). The
# plain and sanitizer builds, whose tests check those kernels, keep them.
option(KESTROV_FUZZ_VECTOR_UNITS
       "Build the resampler's kernels for AVX2 and AVX-512 in a fuzz build" OFF)

# _kestrov_fuzz_level(<level> <targets...>)
# Libraries that compile at <level> in a fuzz build (none: the build's).
function(_kestrov_fuzz_level level)
  if(NOT KESTROV_FUZZ OR NOT level)
    return()
  endif()
  foreach(t IN LISTS ARGN)
    if(TARGET ${t})
      target_compile_options(${t} PRIVATE "$<$<NOT:$<CONFIG:Debug>>:${level}>")
    endif()
  endforeach()
endfunction()

# kestrov_fuzz_dsp_options(<targets...>)
# Libraries that compile at KESTROV_FUZZ_DSP_OPTIMISE in a fuzz build.
function(kestrov_fuzz_dsp_options)
  _kestrov_fuzz_level("${KESTROV_FUZZ_DSP_OPTIMISE}" ${ARGN})
endfunction()

# Every fuzz target of the tree, for building them alone.
add_custom_target(kestrov_fuzz_targets)

# kestrov_fuzz_target(<name> SOURCES <files> LIBS <link items>
#                     {SEED_SCRIPT <script> | SEEDS <folder> FIXTURE <seed fixture>}
#                     MUTATIONS <n> RUNS <n> [LIBFUZZER_FLAGS <-flag=value...>])
# SEED_SCRIPT names the calling folder's script that makes the target's own
# seed corpus in the folder named first on its command line (the CTest
# fixture <name>_seeds). Targets that share one corpus name it instead:
# <folder>, made by the CTest fixture <seed fixture>. MUTATIONS is how many
# mutations of each seed the replay driver runs. RUNS is how many executions
# a libFuzzer run makes: the most that four runs of 8 s reached, each alone on
# a core of this project's machines (AMD EPYC), and a tenth more; a run
# counted rather than timed does the same fuzzing on a busy machine as on an
# idle one. LIBFUZZER_FLAGS are added to
# (and override) the libFuzzer run's own (testing/fuzz/run_libfuzzer.sh).
function(kestrov_fuzz_target name)
  cmake_parse_arguments(F "" "SEED_SCRIPT;SEEDS;FIXTURE;MUTATIONS;RUNS"
                        "SOURCES;LIBS;LIBFUZZER_FLAGS" ${ARGN})
  if(NOT F_RUNS)
    message(FATAL_ERROR "kestrov_fuzz_target(${name}): RUNS <n> is missing")
  endif()
  if(F_SEED_SCRIPT)
    set(F_SEEDS ${CMAKE_CURRENT_BINARY_DIR}/${name}_seeds)
    set(F_FIXTURE ${name}_seeds)
    add_test(NAME ${F_FIXTURE} COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/${F_SEED_SCRIPT} ${F_SEEDS})
    set_tests_properties(${F_FIXTURE} PROPERTIES FIXTURES_SETUP ${F_FIXTURE})
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  add_dependencies(kestrov_fuzz_targets ${name})
  if(KESTROV_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    # A scratch corpus in front of the seeds keeps what libFuzzer adds out of
    # the seed folder; a crashing input is kept in fuzz-artifacts/.
    add_test(NAME ${name}
             COMMAND ${PROJECT_SOURCE_DIR}/testing/fuzz/run_libfuzzer.sh $<TARGET_FILE:${name}>
                     ${F_RUNS} ${PROJECT_BINARY_DIR}/fuzz-artifacts ${F_SEEDS}
                     ${F_LIBFUZZER_FLAGS})
    set_tests_properties(${name} PROPERTIES LABELS fuzz)
  else()
    target_link_libraries(${name} PRIVATE kestrov_fuzz_replay)
    add_test(NAME ${name} COMMAND ${name} --mutations ${F_MUTATIONS} ${F_SEEDS})
  endif()
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${F_FIXTURE})
endfunction()
