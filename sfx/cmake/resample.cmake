# Resampling (real FFT, low-pass kernel design and caches, block convolver,
# fractional-delay interpolator, resampler chain, sound resampler core, DSD
# conversion) and pitch shifting.
set(SFX_RESAMPLE_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/resample)

list(APPEND SFX_COMMON_SOURCES
  ${SFX_RESAMPLE_DIR}/filter_design.cpp
)

list(APPEND SFX_BUILD_SOURCES
  ${SFX_RESAMPLE_DIR}/real_fft.cpp
  ${SFX_RESAMPLE_DIR}/real_fft_avx2.cpp
  ${SFX_RESAMPLE_DIR}/lowpass_kernel.cpp
  ${SFX_RESAMPLE_DIR}/block_convolver.cpp
  ${SFX_RESAMPLE_DIR}/frac_interpolator.cpp
  ${SFX_RESAMPLE_DIR}/frac_interpolator_avx2.cpp
  ${SFX_RESAMPLE_DIR}/resampler_chain.cpp
  ${SFX_RESAMPLE_DIR}/processor_count.cpp
  ${SFX_RESAMPLE_DIR}/sound_resampler.cpp
  ${SFX_RESAMPLE_DIR}/dsd_to_pcm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/pitch/pitch_shift_processor.cpp
)

# The transform and the interpolator loop of one-lane doubles once more for
# AVX2, picked at run time (x86-64 only; elsewhere the units report that they
# have no kernels).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
  set_source_files_properties(${SFX_RESAMPLE_DIR}/real_fft_avx2.cpp
    ${SFX_RESAMPLE_DIR}/frac_interpolator_avx2.cpp PROPERTIES COMPILE_OPTIONS "-mavx2")
endif()

set(SFX_RESAMPLE_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/resample)
set(SFX_RESAMPLE_TESTS
  ${SFX_RESAMPLE_TEST_DIR}/real_fft_test.cpp
  ${SFX_RESAMPLE_TEST_DIR}/lowpass_kernel_test.cpp
  ${SFX_RESAMPLE_TEST_DIR}/chain_test.cpp
  ${SFX_RESAMPLE_TEST_DIR}/sound_resampler_test.cpp
  ${SFX_RESAMPLE_TEST_DIR}/dsd_to_pcm_test.cpp
)
list(APPEND SFX_RESAMPLE_TESTS ${CMAKE_CURRENT_LIST_DIR}/../tests/pitch/pitch_shift_test.cpp)
sfx_test_both(NAME sfx_resample_tests SOURCES ${SFX_RESAMPLE_TESTS} OPTIONS -ffp-contract=off)

# Benchmarks: the pitch shifter joins the engine's benchmark program; the
# resampler comparison is a program of its own, the only one that links
# libsoxr and libsamplerate.
list(APPEND SFX_BENCHES ${CMAKE_CURRENT_LIST_DIR}/../bench/pitch_bench.cpp)
if(KESTROV_BENCH)
  pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
  pkg_check_modules(SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
  kestrov_bench(NAME resample_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/../bench/resample_bench.cpp
    LIBS sfx64 PkgConfig::SOXR PkgConfig::SAMPLERATE)
  # The pitch shifter beside Rubber Band: the only program that links it.
  pkg_check_modules(RUBBERBAND REQUIRED IMPORTED_TARGET rubberband)
  kestrov_bench(NAME pitch_compare_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../bench/pitch_compare_bench.cpp
    LIBS sfx64 PkgConfig::RUBBERBAND)
endif()
