// The ID3v2 tag header, the extended header and the frame loops of versions
// 2.2 and 2.3/2.4. Frame sizes are checked against the bytes left in the tag
// (and, before any block is made, in the stream), so a damaged size ends the
// loop or fails the frame instead of sizing a read.

#include <cstring>

#include "oxalib/byte_order.h"
#include "oxalib/file.h"
#include "oxalib/module.h"
#include "sfx/tag_reader.h"
#include "tags/tag_buffer.h"
#include "tags/tag_helpers.h"

namespace ovix::OVIX_SFX_NS {
namespace {

namespace tags = ::ovix::sfx::tags;

using tag_detail::TagBuffer;

enum class Loop { kGoOn, kRead, kNotRead };

// A memory stream over a frame's de-unsynchronised bytes (not copied).
ovix::IFile* OpenMemoryStream(uint8_t* data, uint32_t length) {
    const ovix::SIdRecord id{ovix::ovixcore::kClassFileMemoryStatic, 1, ovix::ovixcore::kModuleId};
    void* object = nullptr;
    if (ovix::ovixcore::CreateInstance(&id, &object) != ovix::result::ok || object == nullptr)
        return nullptr;
    auto* file = static_cast<ovix::IFile*>(object);
    const ovix::SFileMemoryArgs args{
        sizeof(ovix::SFileMemoryArgs), 0, nullptr, 0, data, length, nullptr};
    if (file->Open(&args, "rb", ovix::kFileSeekable) != ovix::result::ok) {
        file->Release();
        return nullptr;
    }
    return file;
}

struct SFrameHeader {
    uint32_t id;
    uint64_t size;
    uint8_t format_flags;
};

// One frame whose header has been read; the stream stands at its data.
// `left` counts the tag's bytes before the frame header.
Loop ReadFrame(SID3v2ReaderState* state, ITagCollection* collection, ovix::IFile* file,
               const SFrameHeader& frame, bool wanted, bool has_encoding) {
    const int64_t data_start = file->Tell();
    if (data_start < 0) return Loop::kNotRead;
    const int64_t data_end = data_start + static_cast<int64_t>(frame.size);

    // Unsupported format flags (compression, encryption, grouping), unknown ids
    // and frames too small to hold anything are passed over.
    if (!wanted || frame.size == 0 || (frame.size == 1 && has_encoding) ||
        (frame.format_flags & ~0x03u) != 0) {
        return tags::SkipForward(file, frame.size) ? Loop::kGoOn : Loop::kNotRead;
    }

    ovix::IFile* source = file;
    ovix::auto_deref_ptr<ovix::IFile> memory;
    TagBuffer unsync(collection);
    int64_t payload = static_cast<int64_t>(frame.size);
    if ((frame.format_flags & 0x02) != 0) {
        // The frame's bytes are read with the bounded block read, then the
        // unsynchronisation is removed in place.
        if (!unsync.ReadFrom(file, frame.size, 0)) return Loop::kNotRead;
        const uint32_t length = tags::RemoveUnsynchronisation(unsync.data(), unsync.size());
        memory.reset(OpenMemoryStream(unsync.data(), length));
        if (!memory) return Loop::kNotRead;
        source = memory.get();
        payload = length;
    }
    if ((frame.format_flags & 0x01) != 0) {
        // The data length indicator is read and ignored.
        if (payload < 4) return Loop::kRead;
        uint8_t indicator[4];
        if (source->Read(indicator, 4) != 4) return Loop::kNotRead;
        payload -= 4;
    }
    uint8_t encoding = 0;
    if (has_encoding) {
        if (payload < 1) return Loop::kRead;
        if (source->Read(&encoding, 1) != 1) return Loop::kNotRead;
        payload -= 1;
    }
    if (payload > 0) {
        uint32_t rc = ParseID3v2Frame(collection, &state->gain, &state->gapless, frame.id, encoding,
                                      source, payload);
        if (rc == kID3v2FrameNotHandled) {
            int64_t inout = payload;
            rc = ReadID3v2TextFrame(collection, &state->gain, &state->length_ms, frame.id, encoding,
                                    source, &inout);
        }
        (void)rc;  // a failed frame is passed over like any other
    }
    // Whatever the decoder did, the next frame starts at the end of this one's data.
    if (file->Tell() != data_end && !file->Seek(data_end, ovix::kSeekBegin)) return Loop::kNotRead;
    return Loop::kGoOn;
}

// Frame loop of versions 2.3 and above; the stream stands at the frame area.
bool ParseFrames23(SID3v2ReaderState* state, ITagCollection* collection, ovix::IFile* file,
                   uint64_t area, uint8_t version) {
    uint64_t counted = 0;
    for (;;) {
        if (counted >= area || file->IsEof()) return true;
        const uint64_t left = area - counted;
        if (left < 11) return true;
        uint8_t h[10];
        if (file->Read(h, sizeof h) != sizeof h) return false;
        if (h[0] == 0) return true;  // padding
        SFrameHeader frame;
        frame.id = oxa::os::load_le32(h);
        frame.size = version == 3 ? oxa::os::load_be32(h + 4) : tags::DecodeID3v2Size(h + 4);
        frame.format_flags = h[9];
        // The frame's data must lie inside the tag.
        if (frame.size > left - 10) return true;
        bool has_encoding = false;
        bool wanted = tags::IsWantedID3v2Frame(frame.id, state->no_pictures, &has_encoding);
        if (!wanted && (frame.id >> 24) == 0 &&
            tags::IsWantedID3v22Frame(frame.id, state->no_pictures, &has_encoding)) {
            wanted = true;  // a 2.2 id padded with a zero byte
        }
        const Loop next = ReadFrame(state, collection, file, frame, wanted, has_encoding);
        if (next != Loop::kGoOn) return next == Loop::kRead;
        counted += 10 + frame.size;
    }
}

}  // namespace

uint32_t ID3v2TagSize(const SID3v2ReaderState& state) {
    uint32_t size;
    std::memcpy(&size, state.header + 6, sizeof size);
    return size;
}

bool ParseID3v22Frames(SID3v2ReaderState* state, ITagCollection* collection, ovix::IFile* file) {
    const uint64_t area = ID3v2TagSize(*state);
    uint64_t counted = 0;
    for (;;) {
        if (counted >= area || file->IsEof()) return true;
        const uint64_t left = area - counted;
        if (left < 7) return true;
        uint8_t h[6];
        if (file->Read(h, sizeof h) != sizeof h) return false;
        if (h[0] == 0) return true;  // padding
        SFrameHeader frame;
        frame.id = oxa::os::load_le24(h);
        frame.size = oxa::os::load_be24(h + 3);
        frame.format_flags = 0;
        if (frame.size > left - 6) return true;
        bool has_encoding = false;
        const bool wanted = tags::IsWantedID3v22Frame(frame.id, state->no_pictures, &has_encoding);
        const Loop next = ReadFrame(state, collection, file, frame, wanted, has_encoding);
        if (next != Loop::kGoOn) return next == Loop::kRead;
        counted += 6 + frame.size;
    }
}

bool ReadID3v2Tag(SID3v2ReaderState* state, ITagCollection* collection, ovix::IFile* file,
                  int64_t position) {
    if (state == nullptr || file == nullptr || !file->IsSeekable() ||
        !file->Seek(position, ovix::kSeekBegin))
        return false;
    if (file->Read(state->header, 10) != 10 || std::memcmp(state->header, "ID3", 3) != 0)
        return false;
    tags::DecodeID3v2TagSize(state->header);
    const uint8_t version = state->header[3];
    if (version < 2) return false;
    if (version == 2) {
        SID3v2ReaderState copy = *state;
        if (!ParseID3v22Frames(&copy, collection, file)) return false;
        state->gain = copy.gain;
        state->gapless = copy.gapless;
        state->length_ms = copy.length_ms;
        return true;
    }

    uint64_t area = ID3v2TagSize(*state);
    if ((state->header[5] & 0x40) != 0) {
        // Extended header: passed over. Its size counts the size field itself
        // from version 2.4 on, not in 2.3.
        uint8_t ext[10];
        const uint32_t head = version == 3 ? 10 : 6;
        if (file->Read(ext, head) != head) return false;
        const uint64_t size = version == 3 ? oxa::os::load_be32(ext) : tags::DecodeID3v2Size(ext);
        const uint64_t length = version == 3 ? size + 4 : size;
        if (size < 6 || length > area) return false;
        if (!tags::SkipForward(file, size - 6)) return false;
        area -= length;
    }
    return ParseFrames23(state, collection, file, area, version);
}

}  // namespace ovix::OVIX_SFX_NS
