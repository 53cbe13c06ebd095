// Operations on PCM descriptions and PCM content that several stream formats
// share: the WAVE format descriptor, the DTS and DoP probes, the choice of the
// PCM rate for converted DSD, and byte-order swapping of samples.
//
// All are stateless. The probes use the given file on the caller's thread and
// leave its position where it was.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/audio_rates.h"
#include "formats/pcm/pcm_common.h"
#include "oxalib/file.h"
#include "sfx/audio_format.h"
#include "sfx/build.h"
#include "sfx/stream_format.h"

namespace ovix::OVIX_SFX_NS {

using ::ovix::sfx::CodeOfRate;
using ::ovix::sfx::DsdRateOfMultiple;
using ::ovix::sfx::DtsWordScan;
using ::ovix::sfx::IsNativeDsdRate;
using ::ovix::sfx::NearestRateCode;
using ::ovix::sfx::RateOfCode;

// The body of a WAVE "fmt " chunk with its extensible part, as the file holds
// it (little-endian; the engine's hosts are little-endian).
struct SWaveFormatDescriptor {
    uint16_t formatTag;  // 1 PCM, 3 IEEE float, 0xFFFE extensible
    uint16_t channels;
    uint32_t samplesPerSecond;
    uint32_t averageBytesPerSecond;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extensionSize;  // 22 when extensible, else 0
    uint16_t validBitsPerSample;
    uint32_t channelMask;
    uint8_t subFormat[16];  // KSDATAFORMAT_SUBTYPE_PCM or _IEEE_FLOAT
};
static_assert(sizeof(SWaveFormatDescriptor) == 40);
static_assert(offsetof(SWaveFormatDescriptor, channelMask) == 20);
static_assert(offsetof(SWaveFormatDescriptor, subFormat) == 24);

inline constexpr uint16_t kWaveFormatPcm = 1;
inline constexpr uint16_t kWaveFormatFloat = 3;
inline constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

// Fills the descriptor (all 40 bytes cleared first); nothing when either is null.
void MakeWaveFormat(SWaveFormatDescriptor* descriptor, const SAudioFormat* format);

// A stored WAVE channel mask as the engine takes it. A lone front-centre
// channel (bit 2) is how WAVE_FORMAT_EXTENSIBLE writers and WavPack say mono:
// it becomes 0, the engine's mono, which sounds at full level on both sides
// as a mono file without a mask does (as a centre speaker it would sound 3 dB
// lower on each). Any other mask stays as stored.
uint32_t StoredChannelMask(uint32_t mask, uint32_t channels);

// True when the next 16 KB of the file look like a DTS bitstream.
bool ProbeDtsInPcm(ovix::IFile* file);

// True when the next bytes of the file carry DoP markers for this format.
bool ProbeDop(ovix::IFile* file, const SAudioFormat* format);

// The PCM rate for DSD of a multiple (64 for DSD64 ...) converted to PCM, by
// the output's information (may be null) and the open flags.
uint32_t ChooseDsdPcmRate(uint32_t multiple, const SOutputDeviceInfo* output, uint32_t openFlags);

// Reverses the byte order of every sample in place when swap is nonzero
// (integer 16, 24, 32, 64 bits; float 32 and 64 bits; other widths are left
// alone). Answers `bytes`. A trailing partial sample is left as it is.
uint32_t SwapSampleBytes(const SAudioFormat* format, void* data, uint32_t bytes, uint32_t swap);

}  // namespace ovix::OVIX_SFX_NS
