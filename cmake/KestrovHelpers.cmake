include(GoogleTest)

# Test code is compiled at -Og while the code it tests keeps the build type's
# level: a test spends its time in the libraries. -O1 compiled a test unit in
# about a sixth less time than -O2, and -Og in a fifth less than -O1, for 6%
# more CPU in the plain pass's tests. -O0 gains next to nothing: it compiled
# the heaviest test units in 6% less CPU than -Og (the player's in the same
# time: it keeps every inline function the bodies call, where -Og folds most
# away), wrote objects twice the size for the linker, and ran the tests' own
# loops (a std::regex scan of the sources) four to five times slower.
# Results do not change with the level: the floating-point options (no
# contraction, rounding-math) stay, and x86-64 rounds every operation to its
# type at any level.
set(KESTROV_TEST_OPTIMISE "-Og" CACHE STRING
    "Optimisation of test code in optimised builds (empty: the build type's)")

# The engine's kernel sets and transforms under the sanitizers: units of
# deeply inlined template loops, whose -O1 compile was spent mostly in register
# allocation over the instrumented, inlined bodies. -Og keeps every check the
# sanitizers add (the same -fsanitize options, and the optimiser's object-size
# pass the undefined-behaviour checks read) and halves those units' compile
# time; their tests run a few seconds either way. Results do not change with
# the level (the floating-point options stay, as for test code).
set(KESTROV_SANITIZE_KERNEL_OPTIMISE "-Og" CACHE STRING
    "Optimisation of the engine's kernel and transform units under KESTROV_SANITIZE (empty: the build type's)")

# The resampler's transforms and the equaliser's passes under the
# sanitizers: the generic kernel for every size and the shared pass for every
# band count from two up, or (ON) the copies of their own for the sizes 64 to
# 8192 and the counts up to twelve as the plain build has them
# (sfx/src/resample/ and sfx/src/filter/CMakeLists.txt). Each copy is the
# generic code with its size or count a constant.
option(KESTROV_SANITIZE_SIZED_KERNELS
       "Compile the transforms' sized kernels and the equaliser's unrolled passes under KESTROV_SANITIZE too"
       OFF)

# kestrov_sanitize_kernel_options(<targets...>)
# Libraries that compile at KESTROV_SANITIZE_KERNEL_OPTIMISE in a sanitizer build.
function(kestrov_sanitize_kernel_options)
  if(NOT KESTROV_SANITIZE OR NOT KESTROV_SANITIZE_KERNEL_OPTIMISE)
    return()
  endif()
  foreach(t IN LISTS ARGN)
    if(TARGET ${t})
      target_compile_options(${t} PRIVATE
        "$<$<NOT:$<CONFIG:Debug>>:${KESTROV_SANITIZE_KERNEL_OPTIMISE}>")
    endif()
  endforeach()
endfunction()

# kestrov_sanitize_call_checks(<targets...>)
# Libraries whose address checks, in a sanitizer build, are calls into the
# runtime rather than inline code: the same checks, with less code for the
# back end to allocate registers over. For the engine's mixing kernels (a
# unit 13.4 -> 11.3 CPU s) their sanitized tests take the same time; the
# resampler's tests took twice as long and the EQ kernels compiled no
# faster, so they keep the inline checks.
function(kestrov_sanitize_call_checks)
  if(NOT KESTROV_SANITIZE)
    return()
  endif()
  foreach(t IN LISTS ARGN)
    target_compile_options(${t} PRIVATE
      "$<$<AND:${KESTROV_INSTRUMENTED},$<COMPILE_LANG_AND_ID:CXX,GNU>>:--param=asan-instrumentation-with-call-threshold=0>")
  endforeach()
endfunction()

# Test units read the same large headers (the player's parts, the area's
# support, GoogleTest's templates) and emit the same inline functions: 32 to
# a unit took a fifth less compile time than 16 for the player's tests
# (128.7 -> 101.7 CPU s) and an eighth less for the run tests' (96.4 -> 83.6);
# targets of fewer sources keep their one unit.
set(KESTROV_TEST_UNITY "32" CACHE STRING
    "Test sources compiled together in one unit (0 or 1: each alone)")

# A sanitizer build compiles the tests' own code exactly as the plain build
# does (nothing of the sanitizers reaches it; see KESTROV_INSTRUMENTED), so
# the objects of a plain build of the same checkout are the ones it would
# make: with KESTROV_TEST_OBJECTS_FROM=<plain build folder> in the
# environment of its build, a test object is taken from there when the plain
# build's compile command, its inputs and its state say it is the same
# (cmake/reuse_test_object.py), and compiled otherwise. The tests'
# precompiled headers are taken alike: compiled with the plain build's
# command from the same headers, the one there serves every test unit here
# (two headers, some 7 s of the sanitizer build's CPU).
set(KESTROV_REUSE_TEST_OBJECTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/reuse_test_object.sh)

# Compile options of code that only tests link (test programs, their helpers
# and the precompiled headers they share).
function(kestrov_test_options target)
  set_property(TARGET ${target} PROPERTY KESTROV_TEST_CODE TRUE)
  if(KESTROV_TEST_OPTIMISE)
    target_compile_options(${target} PRIVATE
      "$<$<NOT:$<CONFIG:Debug>>:${KESTROV_TEST_OPTIMISE}>")
  endif()
  # In every build, so that a sanitizer build's test objects are the plain
  # build's: the sanitizer's stacks then run through test code too.
  target_compile_options(${target} PRIVATE -fno-omit-frame-pointer)
  if(KESTROV_SANITIZE AND NOT KESTROV_SANITIZE_TESTS)
    set(reuse ${KESTROV_REUSE_TEST_OBJECTS_SCRIPT} ${PROJECT_BINARY_DIR} ${CMAKE_MAKE_PROGRAM})
    # (the precompiled headers' hosts have an empty one: no argument for it)
    get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
    if(launcher)
      list(APPEND reuse ${launcher})
    endif()
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${reuse}")
  endif()
endfunction()

# kestrov_test_support_pch(<target> <host>)
# A library of test helpers (an area's TEST_SUPPORT) reads GoogleTest and the
# standard headers from the precompiled header of <host>, as the test programs
# do: parsing them was a third of a helper unit's compile time. The helpers are
# linked only into test programs, so they are compiled as those are (-fPIE,
# the option the header was made with) rather than as a library (-fPIC).
function(kestrov_test_support_pch target host)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${target} PRIVATE -fPIE)
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

# kestrov_test_settings(<target> NAME=value ...)
# Paths a test gets from its build (fixture folders, helper programs,
# plug-ins) are given at run time, not compiled in: NAME becomes a compile
# definition that looks the value up (kestrov_test_setting("NAME"), a
# const char*), and the value goes to the settings file beside the test
# program. The objects then hold no path of this checkout, so the same commit
# built in another folder finds them in the compiler cache. Quotes around a
# value are dropped; generator expressions are allowed.
function(kestrov_test_settings target)
  # (a test program left out of a build without the tests)
  if(NOT KESTROV_TESTS AND NOT TARGET ${target})
    return()
  endif()
  foreach(setting IN LISTS ARGN)
    string(FIND "${setting}" "=" eq)
    if(eq LESS 1)
      message(FATAL_ERROR "kestrov_test_settings(${target}): '${setting}' is not NAME=value")
    endif()
    string(SUBSTRING "${setting}" 0 ${eq} name)
    math(EXPR from "${eq} + 1")
    string(SUBSTRING "${setting}" ${from} -1 value)
    string(REGEX REPLACE "^\"(.*)\"$" "\\1" value "${value}")
    target_compile_definitions(${target} PRIVATE "${name}=kestrov_test_setting(\"${name}\")")
    set_property(TARGET ${target} APPEND PROPERTY KESTROV_TEST_SETTINGS "${name}=${value}")
  endforeach()
endfunction()

# Where a test finds the source tree and its scratch folder.
function(kestrov_test_definitions target)
  kestrov_test_settings(${target}
    KESTROV_SOURCE_DIR=${PROJECT_SOURCE_DIR}
    KESTROV_TEST_TMP=${PROJECT_BINARY_DIR}/test-tmp)
endfunction()

# Compile definitions of tests: NAME="text" is a path given at run time
# (kestrov_test_settings), anything else a plain definition.
function(kestrov_test_compile_definitions target)
  if(NOT KESTROV_TESTS AND NOT TARGET ${target})
    return()
  endif()
  foreach(def IN LISTS ARGN)
    if(def MATCHES "^[A-Za-z_][A-Za-z0-9_]*=\".*\"$")
      kestrov_test_settings(${target} "${def}")
    else()
      target_compile_definitions(${target} PRIVATE "${def}")
    endif()
  endforeach()
endfunction()

# Libraries 32 sources to a unit: the database, the screens, the UPnP
# library and the base library's 11 units of 16 took 70.1 s of CPU, their 6
# of 32 64.8 s. A library whose files share file-local names (helpers each
# file keeps a copy of) can keep a smaller batch by its target property
# KESTROV_LIB_UNITY_BATCH until they are named apart.
set(KESTROV_LIB_UNITY "32" CACHE STRING
    "Library sources compiled together in one unit (0 or 1: each alone)")

# _kestrov_write_units(<out-var> <dir> <batch> <absolute sources...>)
# Writes the sources, <batch> to a unit, as units in <dir> that include them
# by a path relative to themselves (CMake's own unity files use absolute
# paths), so the same commit built in another checkout, as CI builds a fresh
# clone, finds the units in the compiler cache. A unit is rewritten only when
# its list changes. Up to a quarter of a batch left over go into the last
# whole unit rather than into one of their own, which would read every header
# its neighbours read for a few files (the database's last four files took
# 4.0 s of the library's 26 s, the player's tests' last seven 6.8 s).
function(_kestrov_write_units out dir batch)
  set(units "")
  set(lines "")
  set(count 0)
  set(index 0)
  set(sources ${ARGN})
  list(LENGTH sources total)
  math(EXPR left "${total} % ${batch}")
  math(EXPR quarter "${batch} / 4")
  # Where the last whole unit ends: with the sources left over if they are few.
  set(last_end ${total})
  if(total GREATER batch AND left GREATER 0 AND left LESS_EQUAL quarter)
    math(EXPR last_end "${total} - ${left} - ${batch}")
  endif()
  set(seen 0)
  foreach(abs IN LISTS sources)
    file(RELATIVE_PATH rel ${dir} ${abs})
    string(APPEND lines "#include \"${rel}\"\n")
    math(EXPR count "${count} + 1")
    math(EXPR seen "${seen} + 1")
    if((count EQUAL batch AND seen LESS_EQUAL last_end) OR seen EQUAL total)
      set(unit ${dir}/unit_${index}.cpp)
      set(content "// Generated: sources compiled as one unit.\n${lines}")
      set(old "")
      if(EXISTS ${unit})
        file(READ ${unit} old)
      endif()
      if(NOT old STREQUAL content)
        file(WRITE ${unit} "${content}")
      endif()
      list(APPEND units ${unit})
      set(lines "")
      set(count 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  set(${out} ${units} PARENT_SCOPE)
endfunction()

# kestrov_unity_sources(<target> <out-var> <sources...>)
# The C++ sources of a test program, KESTROV_TEST_UNITY to a unit, or as
# many as KESTROV_TEST_UNITY_BATCH_<target> says where that is set (a program
# whose files keep their file-local names distinct in larger units); other
# files pass through.
function(kestrov_unity_sources target out)
  set(pool "")
  set(others "")
  foreach(src IN LISTS ARGN)
    get_filename_component(abs "${src}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(abs MATCHES "\\.(cpp|cc|cxx)$")
      list(APPEND pool ${abs})
    else()
      list(APPEND others ${abs})
    endif()
  endforeach()
  set(batch ${KESTROV_TEST_UNITY})
  if(DEFINED KESTROV_TEST_UNITY_BATCH_${target})
    set(batch ${KESTROV_TEST_UNITY_BATCH_${target}})
  endif()
  set(units "")
  if(pool)
    _kestrov_write_units(units ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity ${batch} ${pool})
  endif()
  set(${out} ${units} ${others} PARENT_SCOPE)
endfunction()

# kestrov_unity_libraries()
# Called once all folders are read: the C++ sources of every library an area
# made (kestrov_unity_library) go KESTROV_LIB_UNITY to a unit. A source with
# compile settings of its own (options, definitions, include folders, or
# SKIP_UNITY_BUILD_INCLUSION, as a unit built for other instructions has) is
# compiled alone. Most of a small unit's time is spent reading the headers
# it shares with its neighbours: a unit reads them once.
function(kestrov_unity_library target)
  set_property(GLOBAL APPEND PROPERTY KESTROV_UNITY_LIBRARIES ${target})
endfunction()

# The standard headers most library sources include, compiled once per set of
# compile options and reused by every library unit with those options: a
# library unit spent from a tenth to a third of its time parsing them. g++
# only (clang's precompiled headers must match each user's definitions);
# sources with options of their own (units built for other instructions)
# parse the headers themselves.
option(KESTROV_LIB_PCH "Libraries share precompiled standard headers (g++)" ON)
set(KESTROV_LIB_PCH_HEADERS <cstdint> <cstddef> <cstring> <cstdio> <cstdlib> <cmath> <new>
    <string> <string_view> <vector> <array> <map> <set> <unordered_map> <algorithm>
    <functional> <memory> <utility> <type_traits> <limits> <optional> <atomic> <mutex>
    <thread> <chrono>)

# A precompiled header costs about as much to make as it saves six library
# units (some 4 s of CPU against 0.63 s a unit): a set of options that fewer
# units read compiles them without one. (The sanitizer build gave three sets
# a header of their own for one to three units each: the engine client's, the
# resampling units' and the equaliser's, headers of 2.6 to 4.0 s of CPU.)
set(KESTROV_LIB_PCH_MIN_UNITS 7)

# The key of <target>'s precompiled header: one host per set of the
# libraries' own compile options (the build's global ones are the same for
# all).
function(_kestrov_library_pch_key out target)
  get_target_property(opts ${target} COMPILE_OPTIONS)
  get_target_property(vis ${target} CXX_VISIBILITY_PRESET)
  if(NOT opts)
    set(opts "")
  endif()
  string(REPLACE ";" " " key "${opts}|${vis}")
  set(${out} "${key}" PARENT_SCOPE)
endfunction()

# The precompiled header of the targets <ARGN> of one key, made by host
# <host>.
function(_kestrov_library_pch host)
  list(GET ARGN 0 first)
  get_target_property(opts ${first} COMPILE_OPTIONS)
  get_target_property(vis ${first} CXX_VISIBILITY_PRESET)
  set(src ${PROJECT_BINARY_DIR}/lib-pch/host.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "// Compiles a precompiled header of the libraries; see KestrovHelpers.cmake.\n")
  endif()
  add_library(${host} OBJECT ${src})
  # Not through the compiler cache, as the tests' hosts (testing/CMakeLists.txt).
  set_target_properties(${host} PROPERTIES C_COMPILER_LAUNCHER "" CXX_COMPILER_LAUNCHER "")
  if(vis)
    set_target_properties(${host} PROPERTIES CXX_VISIBILITY_PRESET ${vis})
  endif()
  if(opts)
    target_compile_options(${host} PRIVATE ${opts})
  endif()
  target_precompile_headers(${host} PRIVATE ${KESTROV_LIB_PCH_HEADERS})
  foreach(t IN LISTS ARGN)
    target_precompile_headers(${t} REUSE_FROM ${host})
  endforeach()
endfunction()

function(kestrov_unity_libraries)
  if(NOT KESTROV_LIB_UNITY GREATER 1)
    return()
  endif()
  set(pch FALSE)
  if(KESTROV_LIB_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(pch TRUE)
  endif()
  get_property(targets GLOBAL PROPERTY KESTROV_UNITY_LIBRARIES)
  foreach(t IN LISTS targets)
    get_target_property(sources ${t} SOURCES)
    get_target_property(sdir ${t} SOURCE_DIR)
    get_target_property(bdir ${t} BINARY_DIR)
    set(pool "")
    set(alone "")
    set(readers_alone 0)
    foreach(src IN LISTS sources)
      if(src MATCHES "^\\$<")
        list(APPEND alone "${src}")
        continue()
      endif()
      get_filename_component(abs "${src}" ABSOLUTE BASE_DIR ${sdir})
      set(own FALSE)
      if(NOT abs MATCHES "\\.(cpp|cc|cxx)$")
        set(own TRUE)
      else()
        foreach(p COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
                  SKIP_UNITY_BUILD_INCLUSION)
          get_source_file_property(v ${abs} DIRECTORY ${sdir} ${p})
          if(v)
            set(own TRUE)
          endif()
        endforeach()
      endif()
      if(own)
        list(APPEND alone ${abs})
      else()
        list(APPEND pool ${abs})
      endif()
      if(pch)
        # Other languages and other options than the header was made with.
        set(skip FALSE)
        if(NOT abs MATCHES "\\.(cpp|cc|cxx)$")
          set(skip TRUE)
        else()
          foreach(p COMPILE_OPTIONS COMPILE_FLAGS)
            get_source_file_property(v ${abs} DIRECTORY ${sdir} ${p})
            if(v)
              set(skip TRUE)
            endif()
          endforeach()
        endif()
        if(skip)
          set_source_files_properties(${abs} DIRECTORY ${sdir} PROPERTIES
            SKIP_PRECOMPILE_HEADERS ON)
        elseif(own)
          math(EXPR readers_alone "${readers_alone} + 1")
        endif()
      endif()
    endforeach()
    list(LENGTH pool n)
    get_target_property(batch ${t} KESTROV_LIB_UNITY_BATCH)
    if(NOT batch OR batch GREATER KESTROV_LIB_UNITY)
      set(batch ${KESTROV_LIB_UNITY})
    endif()
    if(n GREATER 1)
      _kestrov_write_units(units ${bdir}/${t}_unity ${batch} ${pool})
      set_property(TARGET ${t} PROPERTY SOURCES ${units} ${alone})
      list(LENGTH units n)
    endif()
    if(pch)
      # The units that would read the header: the pool's and the C++
      # sources alone with no options of their own.
      math(EXPR readers "${n} + ${readers_alone}")
      _kestrov_library_pch_key(key ${t})
      string(MD5 id "${key}")
      set_property(GLOBAL APPEND PROPERTY KESTROV_LIB_PCH_TARGETS_${id} ${t})
      get_property(count GLOBAL PROPERTY KESTROV_LIB_PCH_READERS_${id})
      if(NOT count)
        set(count 0)
        set_property(GLOBAL APPEND PROPERTY KESTROV_LIB_PCH_IDS ${id})
      endif()
      math(EXPR count "${count} + ${readers}")
      set_property(GLOBAL PROPERTY KESTROV_LIB_PCH_READERS_${id} ${count})
    endif()
  endforeach()
  if(pch)
    get_property(ids GLOBAL PROPERTY KESTROV_LIB_PCH_IDS)
    set(index 0)
    foreach(id IN LISTS ids)
      get_property(count GLOBAL PROPERTY KESTROV_LIB_PCH_READERS_${id})
      if(count LESS KESTROV_LIB_PCH_MIN_UNITS)
        continue()
      endif()
      get_property(users GLOBAL PROPERTY KESTROV_LIB_PCH_TARGETS_${id})
      _kestrov_library_pch(kestrov_lib_pch_${index} ${users})
      math(EXPR index "${index} + 1")
    endforeach()
  endif()
endfunction()

# kestrov_test(NAME <target> SOURCES <files...> LIBS <targets...> [PCH <host>]
#              [TEST_PREFIX <prefix>] [ISOLATE_CASES <suite>...]
#              [SIDE_BY_SIDE <suite>=<processes>...])
# One test executable; each GoogleTest suite becomes a CTest test that runs
# its cases in one process (KestrovTestSuites.cmake), its name behind the
# prefix when two programs run the same cases. Each case of an ISOLATE_CASES
# suite runs in a process of its own, for suites whose cases cannot share one.
# A SIDE_BY_SIDE suite's cases run in that many processes at once, for
# suites whose cases spend their time waiting on the clock.
# It reuses the precompiled header of <host> (testing/CMakeLists.txt), made
# with the same compile options as the test.
set(KESTROV_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/KestrovTestSuites.cmake)
function(kestrov_test)
  if(NOT KESTROV_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME;PCH;TEST_PREFIX" "SOURCES;LIBS;SIDE_BY_SIDE;ISOLATE_CASES" ${ARGN})
  if(KESTROV_TEST_UNITY GREATER 1)
    kestrov_unity_sources(${T_NAME} T_SOURCES ${T_SOURCES})
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  if(NOT T_PCH)
    set(T_PCH kestrov_test_pch)
  endif()
  target_precompile_headers(${T_NAME} REUSE_FROM ${T_PCH})
  kestrov_test_options(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} kestrov_test_main kestrov_testing GTest::gtest Threads::Threads)
  kestrov_test_definitions(${T_NAME})
  # The program's settings (kestrov_test_settings), one NAME=value a line.
  file(GENERATE OUTPUT "$<TARGET_FILE:${T_NAME}>.settings"
    CONTENT "$<JOIN:$<TARGET_GENEX_EVAL:${T_NAME},$<TARGET_PROPERTY:${T_NAME},KESTROV_TEST_SETTINGS>>,\n>\n")
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_suites.cmake)
  file(GENERATE OUTPUT ${include} CONTENT
    "include([==[${KESTROV_TEST_SUITES_SCRIPT}]==])
kestrov_add_test_suites([==[$<TARGET_FILE:${T_NAME}>]==] [==[${T_TEST_PREFIX}]==] [==[${CMAKE_CURRENT_BINARY_DIR}]==] 300 [==[${T_SIDE_BY_SIDE}]==] [==[${T_ISOLATE_CASES}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# kestrov_bench(NAME <target> SOURCES <files...> LIBS <targets...>)
function(kestrov_bench)
  if(NOT KESTROV_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
  # Benchmarks that link test helpers find the source tree and scratch area
  # as tests do (kestrov_test_settings).
  kestrov_test_definitions(${B_NAME})
  file(GENERATE OUTPUT "$<TARGET_FILE:${B_NAME}>.settings"
    CONTENT "$<JOIN:$<TARGET_GENEX_EVAL:${B_NAME},$<TARGET_PROPERTY:${B_NAME},KESTROV_TEST_SETTINGS>>,\n>\n")
endfunction()

# kestrov_code_under_test_target(), called once all folders are read: the
# target kestrov_code_under_test builds every library and program of the tree
# but the tests' own code (KESTROV_TEST_CODE). .ci/run builds it in the
# sanitizer build while the plain build runs, and the tests' code after it,
# from the plain build's objects.
function(_kestrov_folder_targets out dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _kestrov_folder_targets(more ${sub})
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(kestrov_code_under_test_target)
  _kestrov_folder_targets(targets ${PROJECT_SOURCE_DIR})
  add_custom_target(kestrov_code_under_test)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    get_target_property(test ${t} KESTROV_TEST_CODE)
    get_target_property(excluded ${t} EXCLUDE_FROM_ALL)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
       AND NOT test AND NOT excluded)
      add_dependencies(kestrov_code_under_test ${t})
    endif()
  endforeach()
endfunction()
