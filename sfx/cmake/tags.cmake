# Tags: the tag collection, the ID3v1, ID3v2 and APEv2 readers and the one
# call that reads all tags of a stream.
#
# The item copy, the text and stream helpers and the constant tables hold
# nothing build-specific and are compiled once; the collection and the
# readers work on each build's own collection interface.
set(SFX_TAGS_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/tags)

list(APPEND SFX_COMMON_SOURCES
  ${SFX_TAGS_DIR}/tag_item.cpp
  ${SFX_TAGS_DIR}/tag_text.cpp
  ${SFX_TAGS_DIR}/tag_tables.cpp
  ${SFX_TAGS_DIR}/tag_stream.cpp
)

list(APPEND SFX_BUILD_SOURCES
  ${SFX_TAGS_DIR}/tag_collection.cpp
  ${SFX_TAGS_DIR}/tag_util.cpp
  ${SFX_TAGS_DIR}/id3v1_reader.cpp
  ${SFX_TAGS_DIR}/id3v2_reader.cpp
  ${SFX_TAGS_DIR}/id3v2_frames.cpp
  ${SFX_TAGS_DIR}/apev2_reader.cpp
  ${SFX_TAGS_DIR}/tag_reading.cpp
)

set(SFX_TAGS_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/tags)
# The collection and the readers work on each build's own collection
# interface, so their tests run against both builds.
set(SFX_TAGS_TESTS_BOTH
  ${SFX_TAGS_TEST_DIR}/tag_test_support.cpp
  ${SFX_TAGS_TEST_DIR}/tag_collection_test.cpp
  ${SFX_TAGS_TEST_DIR}/tag_helpers_test.cpp
  ${SFX_TAGS_TEST_DIR}/id3_reader_test.cpp
  ${SFX_TAGS_TEST_DIR}/apev2_reader_test.cpp
  ${SFX_TAGS_TEST_DIR}/tag_reading_test.cpp
  ${SFX_TAGS_TEST_DIR}/tag_fuzz_test.cpp
)
list(APPEND SFX_TESTS ${SFX_TAGS_TESTS_BOTH})
list(APPEND SFX_TESTS_BOTH ${SFX_TAGS_TESTS_BOTH})
