# Compressed stream formats over their codec libraries: FLAC (libFLAC, with
# DSD, DoP and DTS carried inside it), MPEG audio (through the MPEG codec
# module's method table) and Ogg Vorbis (libogg, libvorbis, vorbisenc,
# vorbisfile).
set(SFX_FLAC_FORMATS_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/formats)

pkg_check_modules(SFX_LIBFLAC REQUIRED IMPORTED_TARGET flac)
pkg_check_modules(SFX_LIBVORBIS REQUIRED IMPORTED_TARGET ogg vorbis vorbisenc vorbisfile)

list(APPEND SFX_BUILD_SOURCES
  ${SFX_FLAC_FORMATS_DIR}/flac/flac_format.cpp
  ${SFX_FLAC_FORMATS_DIR}/flac/flac_dsd.cpp
  ${SFX_FLAC_FORMATS_DIR}/mpeg/mpeg_format.cpp
  ${SFX_FLAC_FORMATS_DIR}/vorbis/vorbis_format.cpp
)

# The engine builds are created after the area lists are read; link them once
# they exist.
function(sfx_flac_formats_link_engine_builds)
  foreach(engine sfx64 sfx)
    if(TARGET ${engine})
      target_link_libraries(${engine} PUBLIC PkgConfig::SFX_LIBFLAC PkgConfig::SFX_LIBVORBIS)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL sfx_flac_formats_link_engine_builds)

set(SFX_FLAC_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/formats)
sfx_test_both(NAME sfx_flac_tests
  SOURCES
    ${SFX_FLAC_TEST_DIR}/base/format_test_support.cpp
    ${SFX_FLAC_TEST_DIR}/flac/flac_format_test.cpp
  DEFINITIONS SFX_FLAC_TEST_DIR="${SFX_FLAC_TEST_DIR}/flac")

sfx_test_both(NAME sfx_mpeg_format_tests
  SOURCES
    ${SFX_FLAC_TEST_DIR}/base/format_test_support.cpp
    ${SFX_FLAC_TEST_DIR}/mpeg/mpeg_format_test.cpp)

sfx_test_both(NAME sfx_vorbis_format_tests
  SOURCES
    ${SFX_FLAC_TEST_DIR}/base/format_test_support.cpp
    ${SFX_FLAC_TEST_DIR}/vorbis/vorbis_format_test.cpp)

# The unpack kernels beside a plain conversion loop.
kestrov_bench(NAME sfx_formats_flac_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../bench/formats_flac_bench.cpp
  LIBS sfx64)
