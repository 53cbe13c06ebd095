/*
 * Shared groundwork for block codecs: two checks that run before any coding, and two steps that
 * describe a codec to its caller. The checks answer with result codes and write their outputs only
 * on the paths noted below. A description is built by value, completed by the codec, then copied
 * out cut to the caller's size.
 */
#include "codecs/codec_common.h"

#include <cstring>

#include "sfx/audio_format.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {

uint32_t CheckEncodableFormat(const SAudioFormat* pcm, SAudioFormat* closest) {
    if (pcm == nullptr) return result::kBadArgument;
    SAudioFormat suggestion;
    // Working on a copy leaves the caller's record untouched and lets `closest` be the same record
    // as `pcm`. For example, 24-bit samples in 6 channels become 16-bit, kind 0, 2 channels.
    std::memcpy(&suggestion, pcm, sizeof(suggestion));
    bool encodable = true;
    if (suggestion.bitsPerSample != 16) {
        suggestion.bitsPerSample = 16;
        suggestion.sampleKind = 0;
        encodable = false;
    } else if (suggestion.sampleKind != 0) {
        suggestion.sampleKind = 0;
        encodable = false;
    }
    const uint32_t n = suggestion.channels;
    if (n != 1 && n != 2) {
        // The supported count S nearest in ratio (smallest |1 - S/N|): 1 for
        // no channels, 2 for three or more.
        suggestion.channels = n == 0 ? 1 : 2;
        encodable = false;
    }
    if (encodable) return result::kOk;
    if (closest != nullptr) {
        NormalizeAudioFormat(&suggestion, nullptr);
        std::memcpy(closest, &suggestion, sizeof(suggestion));
    }
    return result::kUnsupportedFormat;
}

uint32_t CheckCodecSetup(const SCodecSetup* setup, uint32_t size, uint32_t* channels) {
    if (setup == nullptr || size != sizeof(SCodecSetup)) return result::kBadArgument;
    // Only the low 16 bits count, so 0x10002 passes as 2. `channels` stays unwritten on failure.
    const uint32_t n = setup->channels & 0xFFFF;
    // Zero channels would give a zero-byte block that readers and writers divide by.
    if (n != 1 && n != 2) return result::kUnsupportedFormat;
    *channels = n;
    return result::kOk;
}

SCodecInfo BlockCodecInfo(const char* name, uint32_t coded_bits, uint32_t frames_per_block,
                          uint32_t block_bytes) {
    // Zeroed first, so fields the caller leaves alone read as 0.
    SCodecInfo info{};
    info.name = name;
    info.decodeInBits = coded_bits;
    info.decodeOutBits = 16;
    info.decodeFramesPerBlock = frames_per_block;
    info.decodeBlockBytes = block_bytes;
    info.encodeInBits = 16;
    info.encodeOutBits = coded_bits;
    info.encodeBlockAlign = block_bytes;
    info.encodeFramesPerBlock = frames_per_block;
    info.encodeBlockBytes = block_bytes;
    return info;
}

uint32_t CopyCodecInfo(const SCodecInfo& info, void* out, uint32_t size) {
    // With `size` 40 only the first 40 bytes are written; with 100, the last 28 stay as they were.
    if (out != nullptr) std::memcpy(out, &info, size < sizeof(info) ? size : sizeof(info));
    return result::kOk;
}

}  // namespace ovix::OVIX_SFX_NS
