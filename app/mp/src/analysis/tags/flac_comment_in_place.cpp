#include "analysis/tags/flac_comment_in_place.h"

#include <taglib/tbytevector.h>
#include <taglib/tiostream.h>

#include <cstdint>
#include <vector>

namespace ovix::mp::flactags {

namespace {

// Metadata block types (the FLAC format's numbering).
constexpr uint8_t kStreamInfo = 0;
constexpr uint8_t kPadding = 1;
constexpr uint8_t kVorbisComment = 4;
constexpr uint8_t kPicture = 6;
constexpr uint8_t kInvalidType = 127;
constexpr uint8_t kLastBlockFlag = 0x80;
constexpr uint32_t kStreamInfoLength = 34;
constexpr uint32_t kHeaderLength = 4;
// More blocks than any real file holds: the chain is damaged.
constexpr size_t kMaxBlocks = 4096;

struct SBlock {
    uint8_t type = 0;
    long offset = 0;  // of its header
    uint32_t length = 0;
};

// One block of the new layout: an old block moved as it is, or the new
// comment.
struct SPlaced {
    int old = -1;  // index into the old chain; -1 for the new comment
    uint32_t length = 0;
};

uint8_t Byte(const TagLib::ByteVector& bytes, unsigned int at) {
    return static_cast<uint8_t>(bytes[at]);
}

TagLib::ByteVector ReadAt(TagLib::IOStream& stream, long at, unsigned long length) {
    stream.seek(at, TagLib::IOStream::Beginning);
    return stream.readBlock(length);
}

TagLib::ByteVector Header(uint8_t type, uint32_t length, bool last) {
    TagLib::ByteVector header(kHeaderLength, 0);
    header[0] = static_cast<char>(type | (last ? kLastBlockFlag : 0));
    header[1] = static_cast<char>((length >> 16) & 0xFF);
    header[2] = static_cast<char>((length >> 8) & 0xFF);
    header[3] = static_cast<char>(length & 0xFF);
    return header;
}

// Whether a frame header starts at `at`: the sync code, valid codes, and
// the header's CRC-8 (polynomial 0x07) over its bytes. A damaged length in
// the chain that happened to land on two sync bytes inside the audio would
// otherwise let the padding be written over frames.
bool FrameHeaderAt(TagLib::IOStream& stream, long at) {
    const TagLib::ByteVector h = ReadAt(stream, at, 16);
    if (h.size() < 5 || Byte(h, 0) != 0xFF || (Byte(h, 1) & 0xFE) != 0xF8) return false;
    const uint8_t blockSizeCode = Byte(h, 2) >> 4;
    const uint8_t rateCode = Byte(h, 2) & 0x0F;
    if (blockSizeCode == 0 || rateCode == 0x0F) return false;
    // The coded frame or sample number: as many bytes as its first byte's
    // leading ones (one byte without any), at most seven.
    unsigned int length = 4;
    const uint8_t lead = Byte(h, 4);
    unsigned int ones = 0;
    while (ones < 8 && (lead & (0x80 >> ones)) != 0) ++ones;
    if (ones == 1 || ones > 7) return false;
    length += ones == 0 ? 1 : ones;
    if (blockSizeCode == 6) length += 1;
    if (blockSizeCode == 7) length += 2;
    if (rateCode == 12) length += 1;
    if (rateCode == 13 || rateCode == 14) length += 2;
    if (h.size() < length + 1) return false;
    uint8_t crc = 0;
    for (unsigned int i = 0; i < length; ++i) {
        crc ^= Byte(h, i);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint8_t>((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc == Byte(h, length);
}

// The chain after "fLaC", and where the audio starts; false for anything
// but a well-formed chain of a stream-info block and its followers.
bool ReadChain(TagLib::IOStream& stream, std::vector<SBlock>& chain, long& audioStart) {
    const long size = stream.length();
    if (ReadAt(stream, 0, 4) != TagLib::ByteVector("fLaC", 4)) return false;
    long at = 4;
    bool last = false;
    while (!last) {
        if (chain.size() >= kMaxBlocks) return false;
        const TagLib::ByteVector header = ReadAt(stream, at, kHeaderLength);
        if (header.size() != kHeaderLength) return false;
        SBlock block;
        block.type = Byte(header, 0) & ~kLastBlockFlag;
        block.offset = at;
        block.length =
            (uint32_t{Byte(header, 1)} << 16) | (uint32_t{Byte(header, 2)} << 8) | Byte(header, 3);
        last = (Byte(header, 0) & kLastBlockFlag) != 0;
        if (block.type == kInvalidType) return false;
        at += static_cast<long>(kHeaderLength + block.length);
        if (at > size) return false;
        chain.push_back(block);
    }
    if (chain.front().type != kStreamInfo || chain.front().length != kStreamInfoLength)
        return false;
    // The first frame must follow: otherwise the chain ends somewhere else
    // than this reading says.
    if (at < size && !FrameHeaderAt(stream, at)) return false;
    audioStart = at;
    return true;
}

// The blocks after the stream info in TagLib's order: every old comment
// dropped, the new one before the first picture (else last), padding left
// out.
std::vector<SPlaced> NewLayout(const std::vector<SBlock>& chain, uint32_t commentLength) {
    std::vector<SPlaced> layout;
    bool placed = false;
    for (size_t i = 1; i < chain.size(); ++i) {
        const SBlock& block = chain[i];
        if (block.type == kPadding || block.type == kVorbisComment) continue;
        if (!placed && block.type == kPicture) {
            layout.push_back({-1, commentLength});
            placed = true;
        }
        layout.push_back({static_cast<int>(i), block.length});
    }
    if (!placed) layout.push_back({-1, commentLength});
    return layout;
}

}  // namespace

EInPlace WriteCommentInPlace(TagLib::IOStream& stream, const TagLib::ByteVector& comment) {
    if (comment.size() > kMaxBlockLength) return EInPlace::kNoRoom;
    std::vector<SBlock> chain;
    long audioStart = 0;
    if (!ReadChain(stream, chain, audioStart)) return EInPlace::kNoRoom;
    const std::vector<SPlaced> layout = NewLayout(chain, comment.size());

    // The blocks that keep their place and their bytes are not written: the
    // first of the new layout that sits elsewhere, is new, or was the last
    // block (its flag changes) starts the region written.
    size_t kept = 0;
    while (kept < layout.size() && layout[kept].old == static_cast<int>(kept + 1) &&
           kept + 2 < chain.size())
        ++kept;
    const long regionStart = kept + 1 < chain.size() ? chain[kept + 1].offset : audioStart;
    const long room = audioStart - regionStart;
    long needed = 0;
    for (size_t i = kept; i < layout.size(); ++i)
        needed += static_cast<long>(kHeaderLength + layout[i].length);
    // What is left over becomes one padding block, which needs its header.
    const bool padded = needed != room;
    if (padded && needed + static_cast<long>(kHeaderLength) > room) return EInPlace::kNoRoom;
    const long paddingLength = padded ? room - needed - static_cast<long>(kHeaderLength) : 0;
    if (paddingLength > static_cast<long>(kMaxBlockLength)) return EInPlace::kNoRoom;

    TagLib::ByteVector region;
    for (size_t i = kept; i < layout.size(); ++i) {
        const SPlaced& p = layout[i];
        const bool last = !padded && i + 1 == layout.size();
        if (p.old < 0) {
            region.append(Header(kVorbisComment, p.length, last));
            region.append(comment);
            continue;
        }
        const SBlock& block = chain[static_cast<size_t>(p.old)];
        const TagLib::ByteVector body =
            ReadAt(stream, block.offset + static_cast<long>(kHeaderLength), block.length);
        if (body.size() != block.length) return EInPlace::kNoRoom;
        region.append(Header(block.type, block.length, last));
        region.append(body);
    }
    if (padded) {
        region.append(Header(kPadding, static_cast<uint32_t>(paddingLength), true));
        region.append(TagLib::ByteVector(static_cast<unsigned int>(paddingLength), 0));
    }
    stream.seek(regionStart, TagLib::IOStream::Beginning);
    stream.writeBlock(region);
    return EInPlace::kWritten;
}

}  // namespace ovix::mp::flactags
