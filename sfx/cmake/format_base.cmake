# Stream-format base: the audio-format record, the stream-format interface and
# base classes with plug-in registration, gapless trimming and block writing;
# PCM content operations (WAVE descriptor, DTS and DoP probes, DSD rate choice,
# byte order); Vorbis comments and pictures into tags.
#
# Rate codes, DTS scan, comment names and the block writer hold nothing
# build-specific and are compiled once.
set(SFX_FORMATS_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/formats)

list(APPEND SFX_COMMON_SOURCES
  ${SFX_FORMATS_DIR}/base/block_writer.cpp
  ${SFX_FORMATS_DIR}/pcm/pcm_common.cpp
  ${SFX_FORMATS_DIR}/vorbis_comment/comment_names.cpp
)

list(APPEND SFX_BUILD_SOURCES
  ${SFX_FORMATS_DIR}/base/audio_format.cpp
  ${SFX_FORMATS_DIR}/base/stream_format_base.cpp
  ${SFX_FORMATS_DIR}/base/format_plugin.cpp
  ${SFX_FORMATS_DIR}/base/gapless_trim.cpp
  ${SFX_FORMATS_DIR}/pcm/pcm_content.cpp
  ${SFX_FORMATS_DIR}/vorbis_comment/vorbis_comment.cpp
)

# The area's tests run on both builds; they compare with sox, ffmpeg
# and python3-mutagen where a reference exists.
set(SFX_FORMAT_BASE_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/formats/base)
sfx_test_both(NAME sfx_format_base_tests
  SOURCES
    ${SFX_FORMAT_BASE_TEST_DIR}/format_test_support.cpp
    ${SFX_FORMAT_BASE_TEST_DIR}/stream_format_base_test.cpp
    ${SFX_FORMAT_BASE_TEST_DIR}/pcm_content_test.cpp
    ${SFX_FORMAT_BASE_TEST_DIR}/vorbis_comment_test.cpp
    ${SFX_FORMAT_BASE_TEST_DIR}/gapless_block_test.cpp)
