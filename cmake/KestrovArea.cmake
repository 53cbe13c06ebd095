# kestrov_area: the one way an area of the tree declares itself.
#
#   kestrov_area(<name>
#     [ENGINE]                     compiled once per engine build (64- and 32-bit buses)
#     [HEADERS_ONLY]               no sources: only headers for its users
#     [ISOLATE_CASES <suites>]     those suites' cases run each in a process of its own
#                                  (the default: one process per GoogleTest suite)
#     [SIDE_BY_SIDE <suite>=<n>]   those suites' cases run in n processes at once (for
#                                  suites whose cases wait on the clock)
#     [PLAIN_SIDE_BY_SIDE <suite>=<n>]
#                                  the same outside the sanitizer build only, whose
#                                  programs lose races with real time when more of them
#                                  run at once than its pass allows
#     [INCLUDES <dirs>]            public include folders (default: the area's own folder,
#                                  seen under its path below the module's include root)
#     SOURCES <files>              the area's code (per build for an engine area)
#     SHARED_SOURCES <files>       engine areas: code with nothing build-specific, compiled once
#     USES <areas or targets>      what the code includes and calls (seen by the area alone)
#     PUBLIC_USES <areas or targets>
#                                  what the area's own public headers include: seen by
#                                  the area and by every area that uses it
#     PACKAGES <pkg-config names>  Debian libraries it links
#     LIBS <link items>            anything else it links (find_library results ...)
#     TESTS <files>                its tests (relative names: in the module's test tree)
#     TESTS_64 <files>             engine areas: tests of the 64-bit build's own numbers
#     TEST_SUPPORT <files>         helpers other areas' tests may use as <name>_testing
#     TEST_USES <areas or targets> what the tests need beyond the area
#     TEST_PACKAGES <names>        pkg-config libraries only the tests link (references)
#     TEST_DEFINITIONS <defs>      compile definitions of the tests; NAME="path" (fixture
#                                  folders ...) is given at run time (kestrov_test_settings)
#     BENCHES <files>              benchmarks (relative names: in the module's bench tree)
#     BENCH_USES <areas or targets>
#     BENCH_PACKAGES <names>)      what the benchmarks compare with
#
# Each area becomes a static library that links only what it declares, and its
# include folder is visible only to areas that use it: the module's include
# root is never put on the include path whole. An area sees its own folder
# under its path below the root ("formats/flac/flac_format.h") through a view
# of links in the build tree, so an include of an area that was not declared
# fails to compile.
#
# An engine area <name> makes sfx64_<name> and sfx32_<name> (and sfxc_<name>
# for its shared sources); USES names engine areas by their plain name, and
# each build links its own. Tests of an engine area run against both builds
# as sfx64_<name>_tests and sfx32_<name>_tests.
#
# Module-wide settings, set by the module's top CMakeLists.txt:
#   KESTROV_INCLUDE_ROOT  the folder below which areas' include paths start
#   KESTROV_TEST_ROOT     where relative TESTS / TEST_SUPPORT names are looked up
#   KESTROV_BENCH_ROOT    where relative BENCHES names are looked up
#   KESTROV_AREA_OPTIONS  compile options of every area of the module (and its tests)

include_guard(GLOBAL)

set(KESTROV_VIEW_ROOT ${PROJECT_BINARY_DIR}/include-views)

# Link items for <uses> as seen from a build ("64", "32" or "" outside the engine).
# An area not declared yet (a test may use areas above its own) is resolved
# when the build is generated.
function(_kestrov_resolve out build)
  set(result)
  foreach(item IN LISTS ARGN)
    get_property(engine GLOBAL PROPERTY KESTROV_ENGINE_AREA_${item})
    get_property(plain GLOBAL PROPERTY KESTROV_AREA_${item})
    if(engine)
      if(build STREQUAL "")
        # Seen from build-independent code: the area's shared part, or its headers.
        if(TARGET sfxc_${item})
          list(APPEND result sfxc_${item})
        else()
          list(APPEND result sfxh_${item})
        endif()
      else()
        list(APPEND result sfx${build}_${item})
      endif()
    elseif(plain OR TARGET ${item} OR item MATCHES "^-|::|^/")
      list(APPEND result ${item})
    elseif(NOT build STREQUAL "")
      list(APPEND result "$<IF:$<TARGET_EXISTS:sfx${build}_${item}>,sfx${build}_${item},${item}>")
    else()
      list(APPEND result
        "$<IF:$<TARGET_EXISTS:sfxc_${item}>,sfxc_${item},$<IF:$<TARGET_EXISTS:sfxh_${item}>,sfxh_${item},${item}>>")
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Relative names are looked up below <root>/<area path>, then below <root>;
# without a root they stay relative to the area's folder.
function(_kestrov_locate out root areapath)
  set(result)
  foreach(f IN LISTS ARGN)
    if(IS_ABSOLUTE ${f} OR root STREQUAL "")
      list(APPEND result ${f})
    elseif(EXISTS ${root}/${areapath}/${f})
      list(APPEND result ${root}/${areapath}/${f})
    elseif(EXISTS ${root}/${f})
      list(APPEND result ${root}/${f})
    else()
      message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: no such file '${f}' under ${root}")
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# A folder holding only <areapath> as a link to the area's folder.
function(_kestrov_view out name areapath)
  set(view ${KESTROV_VIEW_ROOT}/${name})
  get_filename_component(parent ${view}/${areapath} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${view}/${areapath})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${view}/${areapath} SYMBOLIC)
  endif()
  set(${out} ${view} PARENT_SCOPE)
endfunction()

# The pkg-config targets of <packages>, made once per set.
function(_kestrov_packages out)
  set(result)
  foreach(pkg IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "KPKG_${pkg}" var)
    if(NOT TARGET PkgConfig::${var})
      pkg_check_modules(${var} REQUIRED IMPORTED_TARGET GLOBAL ${pkg})
      # A package's "-pthread" compile flag only defines _REENTRANT, which
      # makes every dependant miss the shared precompiled headers; the link
      # flag stays, and the tree is built threaded anyway.
      get_target_property(copts PkgConfig::${var} INTERFACE_COMPILE_OPTIONS)
      if(copts)
        list(REMOVE_ITEM copts "-pthread")
        set_target_properties(PkgConfig::${var} PROPERTIES INTERFACE_COMPILE_OPTIONS "${copts}")
      endif()
    endif()
    list(APPEND result PkgConfig::${var})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(_kestrov_library target kind sources includes options)
  if(kind STREQUAL "INTERFACE")
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${includes})
  else()
    add_library(${target} STATIC ${sources})
    kestrov_unity_library(${target})
    target_include_directories(${target} PUBLIC ${includes})
    target_compile_options(${target} PRIVATE ${options})
  endif()
endfunction()

# kestrov_own_view(<out> <name>): the include folder of an area <name> whose
# sub-folders are rooms with areas of their own. The area's own view shows its
# folder whole, rooms and all; this one shows the headers that stand in the
# folder itself and none of the rooms', so an area sees a room only by using
# it. Give it to kestrov_area as INCLUDES (relative TESTS and BENCHES names
# then start at the module's test and bench roots).
function(kestrov_own_view out name)
  file(RELATIVE_PATH areapath ${KESTROV_INCLUDE_ROOT} ${CMAKE_CURRENT_SOURCE_DIR})
  set(view ${KESTROV_VIEW_ROOT}/${name}_own)
  file(MAKE_DIRECTORY ${view}/${areapath})
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(header IN LISTS headers)
    if(NOT IS_SYMLINK ${view}/${areapath}/${header})
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${view}/${areapath}/${header} SYMBOLIC)
    endif()
  endforeach()
  set(${out} ${view} PARENT_SCOPE)
endfunction()

function(kestrov_area name)
  cmake_parse_arguments(A "ENGINE;HEADERS_ONLY" ""
    "ISOLATE_CASES;INCLUDES;SOURCES;SHARED_SOURCES;USES;PUBLIC_USES;PACKAGES;LIBS;TESTS;TESTS_64;TEST_SUPPORT;TEST_USES;TEST_PACKAGES;TEST_DEFINITIONS;SIDE_BY_SIDE;PLAIN_SIDE_BY_SIDE;BENCHES;BENCH_USES;BENCH_PACKAGES"
    ${ARGN})
  if(A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kestrov_area(${name}): unknown arguments ${A_UNPARSED_ARGUMENTS}")
  endif()

  # Where the area's headers are seen from.
  if(A_INCLUDES)
    set(includes ${A_INCLUDES})
    set(areapath "")
  else()
    file(RELATIVE_PATH areapath ${KESTROV_INCLUDE_ROOT} ${CMAKE_CURRENT_SOURCE_DIR})
    _kestrov_view(includes ${name} ${areapath})
  endif()
  _kestrov_packages(packages ${A_PACKAGES})
  if(NOT KESTROV_TESTS)
    # Without the tests, nothing of theirs is made, nor looked for.
    set(A_TESTS "")
    set(A_TESTS_64 "")
    set(A_TEST_SUPPORT "")
    set(A_TEST_PACKAGES "")
  endif()
  _kestrov_packages(test_packages ${A_TEST_PACKAGES})
  if(KESTROV_BENCH)
    _kestrov_packages(bench_packages ${A_BENCH_PACKAGES})
  endif()
  set(kind STATIC)
  set(scope PUBLIC)
  set(private PRIVATE)
  if(A_HEADERS_ONLY)
    # A headers-only area has no code of its own: what it uses, its headers use.
    set(kind INTERFACE)
    set(scope INTERFACE)
    set(private INTERFACE)
  endif()
  _kestrov_locate(tests "${KESTROV_TEST_ROOT}" "${areapath}" ${A_TESTS})
  _kestrov_locate(tests64 "${KESTROV_TEST_ROOT}" "${areapath}" ${A_TESTS_64})
  _kestrov_locate(support "${KESTROV_TEST_ROOT}" "${areapath}" ${A_TEST_SUPPORT})
  _kestrov_locate(benches "${KESTROV_BENCH_ROOT}" "${areapath}" ${A_BENCHES})

  if(NOT A_ENGINE)
    set_property(GLOBAL PROPERTY KESTROV_AREA_${name} TRUE)
    _kestrov_resolve(uses "" ${A_USES})
    _kestrov_resolve(public_uses "" ${A_PUBLIC_USES})
    _kestrov_library(${name} ${kind} "${A_SOURCES}" "${includes}" "${KESTROV_AREA_OPTIONS}")
    target_link_libraries(${name} ${scope} ${public_uses})
    target_link_libraries(${name} ${private} ${uses} ${packages} ${A_LIBS})
    set(builds "")
  else()
    set_property(GLOBAL PROPERTY KESTROV_ENGINE_AREA_${name} TRUE)
    # The headers alone, for build-independent code of the areas above.
    _kestrov_resolve(uses "" ${A_USES})
    _kestrov_resolve(public_uses "" ${A_PUBLIC_USES})
    add_library(sfxh_${name} INTERFACE)
    target_include_directories(sfxh_${name} INTERFACE ${includes})
    target_link_libraries(sfxh_${name} INTERFACE ${public_uses})
    set(shared sfxh_${name})
    if(A_SHARED_SOURCES)
      # Build-independent code: compiled once, against no build's namespace.
      set(shared sfxc_${name})
      add_library(${shared} STATIC ${A_SHARED_SOURCES})
      kestrov_unity_library(${shared})
      target_compile_options(${shared} PRIVATE ${KESTROV_AREA_OPTIONS})
      target_link_libraries(${shared} PUBLIC sfxh_${name})
      target_link_libraries(${shared} PRIVATE ${uses} ${packages} ${A_LIBS})
    endif()
    set(builds 64 32)
    foreach(bits IN LISTS builds)
      _kestrov_resolve(uses ${bits} ${A_USES})
      _kestrov_resolve(public_uses ${bits} ${A_PUBLIC_USES})
      set(target sfx${bits}_${name})
      _kestrov_library(${target} ${kind} "${A_SOURCES}" "${includes}" "${KESTROV_AREA_OPTIONS}")
      target_compile_definitions(${target} ${scope} OVIX_SFX_BITS=${bits})
      target_link_libraries(${target} ${scope} ${shared} ${public_uses})
      target_link_libraries(${target} ${private} ${uses} ${packages} ${A_LIBS})
    endforeach()
  endif()

  # Helpers for tests, used by this area's tests and by others' as <name>_testing.
  if(support)
    # Users include the helpers' headers by name, from the helpers' folders.
    set(support_dirs)
    foreach(f IN LISTS support)
      get_filename_component(dir ${f} DIRECTORY)
      list(APPEND support_dirs ${dir})
    endforeach()
    list(REMOVE_DUPLICATES support_dirs)
    if(A_ENGINE)
      set_property(GLOBAL PROPERTY KESTROV_ENGINE_AREA_${name}_testing TRUE)
      foreach(bits IN LISTS builds)
        _kestrov_resolve(uses ${bits} ${name} ${A_USES} ${A_TEST_USES})
        add_library(sfx${bits}_${name}_testing STATIC ${support})
        target_compile_options(sfx${bits}_${name}_testing PRIVATE ${KESTROV_AREA_OPTIONS})
        target_include_directories(sfx${bits}_${name}_testing PUBLIC ${KESTROV_TEST_ROOT} ${support_dirs})
        target_link_libraries(sfx${bits}_${name}_testing PUBLIC ${uses} ${packages} kestrov_testing GTest::gtest)
        kestrov_test_support_pch(sfx${bits}_${name}_testing kestrov_engine_test_pch)
        kestrov_test_definitions(sfx${bits}_${name}_testing)
        kestrov_test_options(sfx${bits}_${name}_testing)
      endforeach()
    else()
      set_property(GLOBAL PROPERTY KESTROV_AREA_${name}_testing TRUE)
      _kestrov_resolve(uses "" ${name} ${A_USES} ${A_TEST_USES})
      add_library(${name}_testing STATIC ${support})
      target_include_directories(${name}_testing PUBLIC ${support_dirs})
      target_link_libraries(${name}_testing PUBLIC ${uses} ${packages} kestrov_testing GTest::gtest)
      kestrov_test_support_pch(${name}_testing kestrov_test_pch)
      kestrov_test_definitions(${name}_testing)
      kestrov_test_options(${name}_testing)
    endif()
    list(APPEND A_TEST_USES ${name}_testing)
  endif()

  set(isolate "")
  if(A_ISOLATE_CASES)
    set(isolate ISOLATE_CASES ${A_ISOLATE_CASES})
  endif()
  if(NOT KESTROV_SANITIZE)
    list(APPEND A_SIDE_BY_SIDE ${A_PLAIN_SIDE_BY_SIDE})
  endif()
  if(A_SIDE_BY_SIDE)
    list(APPEND isolate SIDE_BY_SIDE ${A_SIDE_BY_SIDE})
  endif()
  if(tests OR tests64)
    if(A_ENGINE)
      foreach(bits IN LISTS builds)
        _kestrov_resolve(uses ${bits} ${name} ${A_USES} ${A_TEST_USES})
        set(files ${tests})
        if(bits STREQUAL "64")
          list(APPEND files ${tests64})
        endif()
        if(files)
          # The same cases run in both builds: the 32-bit ones are named apart.
          set(prefix "")
          if(bits STREQUAL "32")
            set(prefix "sfx32.")
          endif()
          kestrov_test(NAME sfx${bits}_${name}_tests SOURCES ${files} LIBS ${uses} ${packages} ${test_packages}
            PCH kestrov_engine_test_pch TEST_PREFIX "${prefix}" ${isolate})
          target_compile_options(sfx${bits}_${name}_tests PRIVATE ${KESTROV_AREA_OPTIONS})
          target_include_directories(sfx${bits}_${name}_tests PRIVATE ${KESTROV_TEST_ROOT})
          kestrov_test_compile_definitions(sfx${bits}_${name}_tests ${A_TEST_DEFINITIONS})
        endif()
      endforeach()
    else()
      _kestrov_resolve(uses "" ${name} ${A_USES} ${A_TEST_USES})
      kestrov_test(NAME ${name}_tests SOURCES ${tests} LIBS ${uses} ${packages} ${test_packages}
        ${isolate})
      kestrov_test_compile_definitions(${name}_tests ${A_TEST_DEFINITIONS})
      if(KESTROV_TEST_ROOT)
        target_include_directories(${name}_tests PRIVATE ${KESTROV_TEST_ROOT})
      endif()
    endif()
  endif()

  if(benches AND KESTROV_BENCH)
    set(bits "")
    if(A_ENGINE)
      set(bits 64)
    endif()
    _kestrov_resolve(uses "${bits}" ${name} ${A_USES} ${A_BENCH_USES})
    set(bench ${name}_bench)
    if(A_ENGINE)
      set(bench sfx64_${name}_bench)
    endif()
    kestrov_bench(NAME ${bench} SOURCES ${benches} LIBS ${uses} ${bench_packages})
    target_compile_options(${bench} PRIVATE ${KESTROV_AREA_OPTIONS})
    # A benchmark sets its scene up as its area's tests do, from their
    # framework-free fixtures.
    if(KESTROV_TEST_ROOT)
      target_include_directories(${bench} PRIVATE ${KESTROV_TEST_ROOT})
    endif()
  endif()
endfunction()
