# The codec library over FFmpeg: a static library of its own, reached by the engine only through
# its method record (ovixcodec/xcodec.h). No other engine code includes FFmpeg headers.
set(OVIXCODEC_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/deps/ovixcodec)

pkg_check_modules(OVIXCODEC_FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswresample)

add_library(ovixcodec STATIC
  ${OVIXCODEC_DIR}/src/codec_lib.cpp
  ${OVIXCODEC_DIR}/src/codec_stream.cpp
)
target_include_directories(ovixcodec PUBLIC ${OVIXCODEC_DIR}/include)
target_link_libraries(ovixcodec PRIVATE PkgConfig::OVIXCODEC_FFMPEG)

# One copy serves both engine builds; they are created after this list is read.
cmake_language(DEFER CALL target_link_libraries sfx64 PUBLIC ovixcodec)
cmake_language(DEFER CALL target_link_libraries sfx PUBLIC ovixcodec)
# The engine's Vorbis-comment names (compiled once) read the picture-type table of
# ovixcodec/picture_types.h; a header only, so nothing more is linked.
cmake_language(DEFER CALL target_include_directories sfx_common PRIVATE
  $<TARGET_PROPERTY:ovixcodec,INTERFACE_INCLUDE_DIRECTORIES>)

kestrov_test(NAME ovixcodec_tests
  SOURCES
    ${OVIXCODEC_DIR}/tests/test_support.cpp
    ${OVIXCODEC_DIR}/tests/fixtures.cpp
    ${OVIXCODEC_DIR}/tests/decode_test.cpp
    ${OVIXCODEC_DIR}/tests/whitelist_test.cpp
    ${OVIXCODEC_DIR}/tests/library_test.cpp
    ${OVIXCODEC_DIR}/tests/metadata_test.cpp
    ${OVIXCODEC_DIR}/tests/robustness_test.cpp
  LIBS ovixcodec PkgConfig::OVIXCODEC_FFMPEG)
target_include_directories(ovixcodec_tests PRIVATE ${OVIXCODEC_DIR}/src)

kestrov_bench(NAME ovixcodec_bench
  SOURCES ${OVIXCODEC_DIR}/bench/codec_bench.cpp
  LIBS ovixcodec PkgConfig::OVIXCODEC_FFMPEG)
if(TARGET ovixcodec_bench)
  target_include_directories(ovixcodec_bench PRIVATE ${OVIXCODEC_DIR}/src)
endif()
