# Voices: the source base with its output matrices, positional panning and the
# listener, and the filter utilities of the exported entries.
set(SFX_VOICE_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/voice)

list(APPEND SFX_BUILD_SOURCES
  ${SFX_VOICE_DIR}/voice_headers.cpp
  ${SFX_VOICE_DIR}/volume_matrix.cpp
  ${SFX_VOICE_DIR}/source.cpp
  ${SFX_VOICE_DIR}/listener.cpp
  ${SFX_VOICE_DIR}/positional_params.cpp
  ${SFX_VOICE_DIR}/pan_table.cpp
  ${SFX_VOICE_DIR}/positional.cpp
  ${SFX_VOICE_DIR}/filter_util.cpp
)

set(SFX_VOICE_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/voice)
sfx_test_both(NAME sfx_voice_tests
  SOURCES
    ${SFX_VOICE_TEST_DIR}/source_test.cpp
    ${SFX_VOICE_TEST_DIR}/positional_test.cpp
    ${SFX_VOICE_TEST_DIR}/filter_util_test.cpp
  DEFINITIONS SFX_VOICE_TEST_DIR="${SFX_VOICE_TEST_DIR}")

kestrov_bench(NAME sfx_voice_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/../bench/voice_bench.cpp LIBS sfx64)
