// A FLAC file's Vorbis comment written where it stands: when the new comment
// fits in the room its old block and the file's padding take, the metadata
// after the first block that changes is laid out again in that room and the
// rest of the room stays padding, so the audio frames keep their byte offset
// and the file its length, as metaflac and other tag editors write. TagLib's
// own save rewrites the whole file whenever its padding rule shrinks the
// padding (above 1 % of the file, which every short track's 8 KiB has), and
// a whole rewrite is both slower and the larger risk on a full disk.
//
// The blocks are laid out as TagLib's save lays them (every old comment
// block dropped, the new one before the first picture, else after the last
// block; padding blocks merged into one at the end), so the file reads as
// TagLib would have written it, only with the audio where it was.
//
// Threads: one thread at a time, as the stream.
#pragma once

namespace TagLib {
class ByteVector;
class IOStream;
}  // namespace TagLib

namespace ovix::mp::flactags {

// The most bytes a metadata block's body holds (its length field is 24 bits
// wide).
constexpr unsigned int kMaxBlockLength = 0xFFFFFF;

enum class EInPlace {
    kWritten,  // the new layout went out in one write (the stream's fault flag tells its fate)
    kNoRoom,   // nothing written: no room, or a layout this writer does not take
};

// `comment`: the Vorbis comment block's body (no framing bit). The file must
// start with "fLaC" (no ID3v2 tag before it) and hold a valid block chain
// whose last block is followed by a frame header (its CRC-8 checked) or the
// file's end; anything else answers kNoRoom and leaves the file as it was.
EInPlace WriteCommentInPlace(TagLib::IOStream& stream, const TagLib::ByteVector& comment);

}  // namespace ovix::mp::flactags
