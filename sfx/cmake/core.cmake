# Engine core: the library entry with its export table, the factory with its
# registry and plug-in loading, the system object with its workers, and the
# named collection.
set(SFX_CORE_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/core)

# The same for both builds: result texts, the log channel, registry keys and
# the registry of linked builds.
list(APPEND SFX_COMMON_SOURCES
  ${SFX_CORE_DIR}/result_text.cpp
  ${SFX_CORE_DIR}/log_channel.cpp
  ${SFX_CORE_DIR}/registry_keys.cpp
  ${SFX_CORE_DIR}/engine_builds.cpp
)

list(APPEND SFX_BUILD_SOURCES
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
