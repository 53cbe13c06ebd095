# The mixer and output stage: master mixes, sub-mixes and render targets, the
# bus render pass, bus-to-bus mixing and the output conversion with its stereo
# stages. Everything touches bus samples, so it is compiled into each build.
set(SFX_MIXER_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/mixer)

list(APPEND SFX_BUILD_SOURCES
  ${SFX_MIXER_DIR}/crossfeed.cpp
  ${SFX_MIXER_DIR}/surround.cpp
  ${SFX_MIXER_DIR}/output_convert.cpp
  ${SFX_MIXER_DIR}/silence_detector.cpp
  ${SFX_MIXER_DIR}/bus_mix.cpp
  ${SFX_MIXER_DIR}/bus_effects.cpp
  ${SFX_MIXER_DIR}/audio_render.cpp
  ${SFX_MIXER_DIR}/render_target.cpp
  ${SFX_MIXER_DIR}/sub_mix.cpp
  ${SFX_MIXER_DIR}/master_mix.cpp
)

set(SFX_MIXER_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/mixer)
sfx_test_both(NAME sfx_mixer_tests
  SOURCES
    ${SFX_MIXER_TEST_DIR}/output_convert_test.cpp
    ${SFX_MIXER_TEST_DIR}/stereo_stages_test.cpp
    ${SFX_MIXER_TEST_DIR}/bus_mix_test.cpp
    ${SFX_MIXER_TEST_DIR}/audio_render_test.cpp
    ${SFX_MIXER_TEST_DIR}/mix_graph_test.cpp
  LIBS bs2b
  DEFINITIONS SFX_MIXER_TEST_DIR="${SFX_MIXER_TEST_DIR}"
  OPTIONS -ffp-contract=off -frounding-math)

kestrov_bench(NAME sfx_mixer_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../bench/mixer_bench.cpp
  LIBS sfx64 GTest::gtest)
if(TARGET sfx_mixer_bench)
  target_compile_options(sfx_mixer_bench PRIVATE -ffp-contract=off -frounding-math)
endif()
