# Sounds: play control, buffers and streaming with the shared-data registries,
# block delivery to the render pass, fades and successor, and the voice pool.
set(SFX_SOUND_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/sound)

list(APPEND SFX_BUILD_SOURCES
  ${SFX_SOUND_DIR}/audio_buffer.cpp
  ${SFX_SOUND_DIR}/sound.cpp
  ${SFX_SOUND_DIR}/sound_buffers.cpp
  ${SFX_SOUND_DIR}/sound_render.cpp
  ${SFX_SOUND_DIR}/sound_fade.cpp
  ${SFX_SOUND_DIR}/sound_pool.cpp
  ${SFX_SOUND_DIR}/sound_positional.cpp
  ${SFX_SOUND_DIR}/sound_effects.cpp
)

set(SFX_SOUND_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/sound)
sfx_test_both(NAME sfx_sound_tests
  SOURCES
    ${SFX_SOUND_TEST_DIR}/audio_buffer_test.cpp
    ${SFX_SOUND_TEST_DIR}/sound_test.cpp
    ${SFX_SOUND_TEST_DIR}/sound_realtime_test.cpp
    ${SFX_SOUND_TEST_DIR}/sound_mix_test.cpp)

kestrov_bench(NAME sfx_sound_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../bench/sound_bench.cpp
  LIBS sfx64)
