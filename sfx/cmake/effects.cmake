# Audio effects: the effect records and their clamp, the software effect host,
# the effect building blocks and the effect types.
#
# The records' rules are the same for both engine builds and are compiled
# once; everything that touches samples is compiled into each build.
set(SFX_EFFECTS_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/effects)

list(APPEND SFX_COMMON_SOURCES
  ${SFX_EFFECTS_DIR}/effect_params.cpp
)

list(APPEND SFX_BUILD_SOURCES
  ${SFX_EFFECTS_DIR}/effect_base.cpp
  ${SFX_EFFECTS_DIR}/effect_host.cpp
  ${SFX_EFFECTS_DIR}/effect_factory.cpp
  ${SFX_EFFECTS_DIR}/band_filter.cpp
  ${SFX_EFFECTS_DIR}/equaliser.cpp
  ${SFX_EFFECTS_DIR}/compressor.cpp
  ${SFX_EFFECTS_DIR}/agc.cpp
  ${SFX_EFFECTS_DIR}/crossover.cpp
  ${SFX_EFFECTS_DIR}/pitch_shifter.cpp
  ${SFX_EFFECTS_DIR}/echo.cpp
  ${SFX_EFFECTS_DIR}/phaser.cpp
  ${SFX_EFFECTS_DIR}/pseudo_stereo.cpp
  ${SFX_EFFECTS_DIR}/distortion.cpp
  ${SFX_EFFECTS_DIR}/ring_modulator.cpp
  ${SFX_EFFECTS_DIR}/chorus_flanger.cpp
  ${SFX_EFFECTS_DIR}/reverb.cpp
)

set(SFX_EFFECTS_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/effects)
# Compiled against both builds.
set(SFX_EFFECTS_TESTS_BOTH
  ${SFX_EFFECTS_TEST_DIR}/effect_test_support.cpp
  ${SFX_EFFECTS_TEST_DIR}/effect_records_test.cpp
  ${SFX_EFFECTS_TEST_DIR}/effect_host_test.cpp
  ${SFX_EFFECTS_TEST_DIR}/effect_blocks_test.cpp
  ${SFX_EFFECTS_TEST_DIR}/equaliser_test.cpp
  ${SFX_EFFECTS_TEST_DIR}/modulation_test.cpp
  ${SFX_EFFECTS_TEST_DIR}/dynamics_test.cpp
  ${SFX_EFFECTS_TEST_DIR}/crossover_test.cpp
  ${SFX_EFFECTS_TEST_DIR}/pitch_shifter_test.cpp
  ${SFX_EFFECTS_TEST_DIR}/distortion_test.cpp
  ${SFX_EFFECTS_TEST_DIR}/reverb_test.cpp
  ${SFX_EFFECTS_TEST_DIR}/limits_test.cpp
)
# The 64-bit build only: references compared to double precision.
set(SFX_EFFECTS_TESTS_64
)
list(APPEND SFX_TESTS ${SFX_EFFECTS_TESTS_BOTH} ${SFX_EFFECTS_TESTS_64})
list(APPEND SFX_TESTS_BOTH ${SFX_EFFECTS_TESTS_BOTH})
set_source_files_properties(${SFX_EFFECTS_TESTS_BOTH} ${SFX_EFFECTS_TESTS_64}
  PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")

list(APPEND SFX_BENCHES ${CMAKE_CURRENT_LIST_DIR}/../bench/effect_bench.cpp)
