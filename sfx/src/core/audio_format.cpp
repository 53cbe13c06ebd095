// Normalisation of the audio-format record and the default WAVE speaker masks.
#include "sfx/audio_format.h"

#include <bit>

namespace ovix::OVIX_SFX_NS {

// Each table entry has as many set bits as its index, which NormalizeAudioFormat relies on: 6
// gives 0x60F, six bits. Above 10 channels the mask is 0.
uint32_t DefaultChannelMask(uint32_t channels) {
    // front L/R, +LFE, quad, quad+LFE, 5.1 (side), 6.1, 7.1, 7.1+top centre, 7.1+top front L/R
    static constexpr uint32_t kMasks[11] = {0,     0x1,   0x3,   0xB,   0x33,  0x3B,
                                            0x60F, 0x70F, 0x63F, 0xE3F, 0x563F};
    return channels < 11 ? kMasks[channels] : 0;
}

SAudioFormat* NormalizeAudioFormat(SAudioFormat* destination, const SAudioFormat* source) {
    if (destination == nullptr) return nullptr;
    // With a null source, or source equal to destination, the record is normalised in place.
    if (source != nullptr && source != destination) *destination = *source;
    SAudioFormat& f = *destination;
    const uint32_t bits = static_cast<uint32_t>(std::popcount(f.channelMask));
    // A mask survives only if it names exactly one speaker per channel: 0x3 with 6 channels
    // becomes 0x60F.
    if (f.channelMask == 0 || bits != f.channels) f.channelMask = DefaultChannelMask(f.channels);
    if (f.validBits == f.bitsPerSample) f.validBits = 0;
    // The product is taken in 64 bits so it cannot wrap before the division; 6 channels of 24 bits
    // give 18 bytes.
    f.blockAlign = static_cast<uint32_t>(uint64_t{f.channels} * f.bitsPerSample / 8);
    return destination;
}

void MakeAudioFormat(SAudioFormat* out, uint32_t channels, uint32_t bits, uint32_t rate) {
    if (out == nullptr) return;
    *out = kUnsetAudioFormat;
    out->channels = channels;
    out->sampleRate = rate;
    out->bitsPerSample = static_cast<uint16_t>(bits);
    out->channelMask = DefaultChannelMask(channels);
    switch (bits) {
        case 8:
            out->sampleKind = kSampleKindUnsigned;
            break;
        case 16:
        case 24:
            out->sampleKind = kSampleKindSigned;
            break;
        case 32:
            out->sampleKind = kSampleKindFloat;
            break;
        default:
            // Other widths keep the sampleKind of kUnsetAudioFormat.
            break;
    }
}

}  // namespace ovix::OVIX_SFX_NS
