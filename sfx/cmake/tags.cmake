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
