/*
 * Checks a stream's format for the two G.711 codecs and hands the sample conversion to the shared
 * kernels. Setup fixes the channel count and block size, and GetInfo reports the block size from
 * there. The Decode and Encode overrides use none of that state and work from the byte count
 * alone, answering 0 when either buffer is null.
 */
#include "codecs/g711_codec.h"

#include "codecs/g711_kernels.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {

// The members are written only after the last check, so a refused call leaves the earlier layout
// in place.
uint32_t CCodec_G711::Setup(const SCodecSetup* setup, uint32_t size) {
    uint32_t checked_channels = 0;
    const uint32_t checked = CheckCodecSetup(setup, size, &checked_channels);
    if (checked != result::kOk) return checked;
    const auto channels = static_cast<uint16_t>(checked_channels);
    uint16_t block_align = channels;
    // Encoding ignores the stated block align; for decoding, 0 means unstated and gives one byte
    // per channel, so 2 for stereo.
    if (setup->encode == 0) {
        const uint16_t stated = static_cast<uint16_t>(setup->blockAlign);
        if (stated != 0) block_align = stated;
        // One frame per block, and a frame is one byte per channel. A larger
        // block (3 bytes for stereo) would make readers fetch blocks that yield
        // more samples than the frames they make room for.
        if (block_align != channels) return result::kUnsupportedFormat;
    }
    channels_ = channels;
    block_align_ = block_align;
    frames_per_block_ = 1;
    return result::kOk;
}

uint32_t CCodec_G711::GetInfo(void* out, uint32_t size) {
    SCodecInfo info = BlockCodecInfo(name_, 8, frames_per_block_, block_align_);
    // One block in bits: 8 for mono, 16 for stereo.
    info.decodeHint = 8u * block_align_;
    return CopyCodecInfo(info, out, size);
}

// A byte is a sample whatever the channel, so 160 coded bytes need room for 320 bytes of PCM.
uint32_t CCodec_ALaw::Decode(void* pcm_out, const void* coded, uint32_t coded_bytes) {
    if (pcm_out == nullptr || coded == nullptr) return 0;
    ::ovix::sfx::codecs::DecodeALaw(static_cast<int16_t*>(pcm_out),
                                    static_cast<const uint8_t*>(coded), coded_bytes);
    return 2 * coded_bytes;
}

// The count is of output bytes: 160 reads 320 bytes from pcm_in.
uint32_t CCodec_ALaw::Encode(void* coded_out, const void* pcm_in, uint32_t coded_bytes) {
    if (coded_out == nullptr || pcm_in == nullptr) return 0;
    ::ovix::sfx::codecs::EncodeALaw(static_cast<uint8_t*>(coded_out),
                                    static_cast<const int16_t*>(pcm_in), coded_bytes);
    return coded_bytes;
}

uint32_t CCodec_ULaw::Decode(void* pcm_out, const void* coded, uint32_t coded_bytes) {
    if (pcm_out == nullptr || coded == nullptr) return 0;
    ::ovix::sfx::codecs::DecodeULaw(static_cast<int16_t*>(pcm_out),
                                    static_cast<const uint8_t*>(coded), coded_bytes);
    return 2 * coded_bytes;
}

uint32_t CCodec_ULaw::Encode(void* coded_out, const void* pcm_in, uint32_t coded_bytes) {
    if (coded_out == nullptr || pcm_in == nullptr) return 0;
    ::ovix::sfx::codecs::EncodeULaw(static_cast<uint8_t*>(coded_out),
                                    static_cast<const int16_t*>(pcm_in), coded_bytes);
    return coded_bytes;
}

}  // namespace ovix::OVIX_SFX_NS
