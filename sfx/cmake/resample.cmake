# Resampling (real FFT, low-pass kernel design and caches, block convolver,
# fractional-delay interpolator, resampler chain, sound resampler core, DSD
# conversion) and pitch shifting.
set(SFX_RESAMPLE_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/resample)

list(APPEND SFX_BUILD_SOURCES
  ${SFX_RESAMPLE_DIR}/real_fft.cpp
)

set(SFX_RESAMPLE_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/resample)
set(SFX_RESAMPLE_TESTS
  ${SFX_RESAMPLE_TEST_DIR}/test_support.cpp
  ${SFX_RESAMPLE_TEST_DIR}/real_fft_test.cpp
)
list(APPEND SFX_TESTS ${SFX_RESAMPLE_TESTS})
set_source_files_properties(${SFX_RESAMPLE_TESTS} PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
