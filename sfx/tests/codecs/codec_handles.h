// Owning handles and set-up records for the codec tests (either engine build).
#pragma once

#include <cstdint>
#include <memory>

#include "codecs/g711_codec.h"
#include "codecs/ima_adpcm_codec.h"
#include "codecs/ms_adpcm_codec.h"
#include "sfx/codec.h"

namespace codec_test {

using namespace ::ovix::OVIX_SFX_NS;

// Owns codecs and builds their set-up records for the tests. MakeCodec gives a bare codec,
// MakeSetup fills a record, and ReadyCodec joins the two through Setup. A codec is released
// through its own Destroy, never by delete, so a CodecPtr must hold only a pointer nobody else
// will destroy.
struct CodecDeleter {
    void operator()(ICodec* codec) const {
        if (codec != nullptr) codec->Destroy();
    }
};
using CodecPtr = std::unique_ptr<ICodec, CodecDeleter>;

enum class Kind { kALaw, kULaw, kMsAdpcm, kImaAdpcm };

inline CodecPtr MakeCodec(Kind kind) {
    switch (kind) {
        case Kind::kALaw:
            return CodecPtr(new CCodec_ALaw());
        case Kind::kULaw:
            return CodecPtr(new CCodec_ULaw());
        case Kind::kMsAdpcm:
            return CodecPtr(new CCodec_MsAdpcm());
        case Kind::kImaAdpcm:
            return CodecPtr(new CCodec_ImaAdpcm());
    }
    return nullptr;
}

inline SCodecSetup MakeSetup(uint32_t channels, uint32_t block_align, bool encode,
                             uint32_t frames_per_block = 0, const void* format_data = nullptr,
                             uint32_t format_data_size = 0, uint32_t quality = 0) {
    // Zeroed first, so a field not set below reaches Setup as 0.
    SCodecSetup s{};
    s.channels = channels;
    s.blockAlign = block_align;
    s.framesPerBlock = frames_per_block;
    s.container = "WAV";
    // Only the pointer is stored, so the caller's bytes must outlive the Setup call.
    s.formatData = format_data;
    s.formatDataSize = format_data_size;
    s.encode = encode ? 1 : 0;
    s.quality = quality;
    return s;
}

// A codec set up with `setup`; null when Setup refused it.
inline CodecPtr ReadyCodec(Kind kind, const SCodecSetup& setup) {
    CodecPtr codec = MakeCodec(kind);
    if (codec->Setup(&setup, sizeof(setup)) != 0) codec.reset();
    return codec;
}

inline SCodecInfo InfoOf(ICodec& codec) {
    // GetInfo's answer is dropped; a field it leaves unwritten reads as 0.
    SCodecInfo info{};
    codec.GetInfo(&info, sizeof(info));
    return info;
}

}  // namespace codec_test
