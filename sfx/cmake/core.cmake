# Engine core: the library entry with its export table, the factory with its
# registry and plug-in loading, the system object with its workers, the named
# collection, and the audio-format record's operations with the rate codes.
set(SFX_CORE_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/core)

# The same for both builds: result texts, the log channel, registry keys, the
# registry of linked builds and the rate codes.
list(APPEND SFX_COMMON_SOURCES
  ${SFX_CORE_DIR}/audio_rates.cpp
  ${SFX_CORE_DIR}/result_text.cpp
  ${SFX_CORE_DIR}/log_channel.cpp
  ${SFX_CORE_DIR}/registry_keys.cpp
  ${SFX_CORE_DIR}/engine_builds.cpp
)

list(APPEND SFX_BUILD_SOURCES
  ${SFX_CORE_DIR}/audio_format.cpp
  ${SFX_CORE_DIR}/builtins.cpp
  ${SFX_CORE_DIR}/library.cpp
  ${SFX_CORE_DIR}/library_util.cpp
  ${SFX_CORE_DIR}/factory.cpp
  ${SFX_CORE_DIR}/plugins.cpp
  ${SFX_CORE_DIR}/system.cpp
  ${SFX_CORE_DIR}/system_workers.cpp
  ${SFX_CORE_DIR}/named_collection.cpp
)

set(SFX_CORE_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/core)
set(SFX_CORE_TESTS_BOTH
  ${SFX_CORE_TEST_DIR}/library_test.cpp
  ${SFX_CORE_TEST_DIR}/factory_test.cpp
  ${SFX_CORE_TEST_DIR}/system_test.cpp
  ${SFX_CORE_TEST_DIR}/named_collection_test.cpp
)
list(APPEND SFX_TESTS ${SFX_CORE_TESTS_BOTH})
list(APPEND SFX_TESTS_BOTH ${SFX_CORE_TESTS_BOTH})

# Plug-in loading runs against real shared libraries: one test plug-in in
# several forms. The same executable binds both linked builds by name.
set(SFX_CORE_PLUGIN_FORMS OK FAIL NOCLOSE UNDERSCORE THROW)
foreach(form IN LISTS SFX_CORE_PLUGIN_FORMS)
  string(TOLOWER ${form} lower)
  add_library(sfx_test_plugin_${lower} MODULE ${SFX_CORE_TEST_DIR}/test_plugin.cpp)
  target_compile_definitions(sfx_test_plugin_${lower} PRIVATE OVIX_SFX_BITS=64 PLUGIN_${form}=1)
  target_include_directories(sfx_test_plugin_${lower} PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../include ${PROJECT_SOURCE_DIR}/core/oxalib/include)
  set_target_properties(sfx_test_plugin_${lower} PROPERTIES CXX_VISIBILITY_PRESET hidden)
endforeach()

# What a host links to bind the engine builds by name: both builds with their
# library code (so each one's entry in the build registry is present; the
# linker is asked for each build's export table), and only the
# build-independent headers (sfx/engine_builds.h) for compiling.
add_library(sfx_engines INTERFACE)
target_link_libraries(sfx_engines INTERFACE sfx_common "$<LINK_ONLY:sfx64>" "$<LINK_ONLY:sfx>")
target_link_options(sfx_engines INTERFACE
  "LINKER:--undefined=_ZN4ovix5sfx6417GetLibraryEntriesEv"
  "LINKER:--undefined=_ZN4ovix3sfx17GetLibraryEntriesEv")

# The tests compile against the 64-bit build and reach the 32-bit one only
# through the registry, as a host does.
kestrov_test(NAME sfx_core_link_tests SOURCES ${SFX_CORE_TEST_DIR}/plugin_test.cpp
  LIBS sfx64 sfx_engines)
foreach(form IN LISTS SFX_CORE_PLUGIN_FORMS)
  string(TOLOWER ${form} lower)
  add_dependencies(sfx_core_link_tests sfx_test_plugin_${lower})
  target_compile_definitions(sfx_core_link_tests PRIVATE
    SFX_TEST_PLUGIN_${form}="$<TARGET_FILE:sfx_test_plugin_${lower}>")
endforeach()

list(APPEND SFX_BENCHES ${CMAKE_CURRENT_LIST_DIR}/../bench/core_bench.cpp)
