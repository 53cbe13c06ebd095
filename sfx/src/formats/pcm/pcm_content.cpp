// WAVE descriptor, DTS and DoP probes, DSD rate choice and byte-order swapping.
#include "formats/pcm/pcm_content.h"

#include <bit>
#include <cstring>
#include <memory>

#include "oxalib/byte_order.h"
#include "oxalib/memory.h"

namespace ovix::OVIX_SFX_NS {
namespace {

// Turns engine formats into WAVE descriptors, looks for DTS and DoP inside PCM data, picks the PCM
// rate for converted DSD and reverses sample bytes. No state survives a call. Both probes read
// ahead through PeekBytes, which goes back to the starting position, so they can run between
// ordinary reads. The rate choice works on rate codes, which serve as bit positions in the
// output's rate mask.
static_assert(std::endian::native == std::endian::little,
              "the WAVE descriptor is filled in host order");

// {00000001-0000-0010-8000-00AA00389B71} and {00000003-...} as a file stores them.
constexpr uint8_t kSubFormatPcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr uint8_t kSubFormatFloat[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                         0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

constexpr uint32_t kDtsProbeBytes = 16384;
constexpr uint32_t kDopProbeBytes = 128;

// Reads `length` bytes at the current position and seeks back there. False
// when the position is unknown or fewer bytes came.
bool PeekBytes(ovix::IFile* file, void* buffer, uint32_t length) {
    const int64_t position = file->Tell();
    if (position < 0) return false;
    uint32_t got = 0;
    // Read may deliver fewer bytes than asked, so the loop goes on until the buffer is full or a
    // call brings nothing.
    while (got < length) {
        const uint32_t n = file->Read(static_cast<uint8_t*>(buffer) + got, length - got);
        if (n == 0) break;
        got += n;
    }
    // The position is put back after a short read too, so a failed probe leaves the caller where
    // it was.
    file->Seek(position, ovix::kSeekBegin);
    return got == length;
}

// Reverses each `width`-byte group of `count` in place, for data that is not
// aligned to its sample width.
void ReverseGroups(uint8_t* p, size_t count, size_t width) {
    // With width 4 the inner loop swaps bytes 0 and 3, then 1 and 2. A count of 0 touches nothing.
    for (size_t i = 0; i < count; ++i, p += width)
        for (size_t a = 0, b = width - 1; a < b; ++a, --b) {
            const uint8_t t = p[a];
            p[a] = p[b];
            p[b] = t;
        }
}

// The alignment must be a power of two, since alignment - 1 is used as a bit mask: for 4, an
// address ending in binary 10 leaves 2 and is unaligned.
bool Aligned(const void* p, size_t alignment) {
    return (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0;
}

}  // namespace

void MakeWaveFormat(SWaveFormatDescriptor* d, const SAudioFormat* f) {
    if (d == nullptr || f == nullptr) return;
    std::memset(d, 0, sizeof(*d));
    d->formatTag = f->sampleKind == kSampleKindFloat ? kWaveFormatFloat : kWaveFormatPcm;
    d->channels = static_cast<uint16_t>(f->channels);
    d->samplesPerSecond = f->sampleRate;
    d->bitsPerSample = f->bitsPerSample;
    // Two channels of 24 bits give 6 bytes a frame, and at 48,000 Hz 288,000 bytes a second.
    d->blockAlign = static_cast<uint16_t>(f->channels * f->bitsPerSample / 8);
    d->averageBytesPerSecond = uint32_t{d->blockAlign} * f->sampleRate;

    const uint32_t defaultMask = DefaultChannelMask(f->channels);
    // A validBits of 0 means that the width was not stated and counts as full width; 24 valid bits
    // in a 32-bit sample ask for the extensible form.
    const bool oddValidBits = f->validBits != 0 && f->validBits != f->bitsPerSample;
    const bool oddMask = f->channelMask != 0 && f->channelMask != defaultMask;
    if (oddValidBits || oddMask) {
        d->formatTag = kWaveFormatExtensible;
        d->extensionSize = 22;
        d->validBitsPerSample = f->validBits != 0 ? f->validBits : f->bitsPerSample;
        d->channelMask = f->channelMask != 0 ? f->channelMask : defaultMask;
        std::memcpy(d->subFormat,
                    f->sampleKind == kSampleKindFloat ? kSubFormatFloat : kSubFormatPcm, 16);
    }
}

uint32_t StoredChannelMask(uint32_t mask, uint32_t channels) {
    constexpr uint32_t kFrontCentre = 1u << 2;
    return channels == 1 && mask == kFrontCentre ? 0 : mask;
}

bool ProbeDtsInPcm(ovix::IFile* file) {
    if (file == nullptr) return false;
    std::unique_ptr<uint8_t, oxa::memory::aligned_deleter> buffer(
        static_cast<uint8_t*>(oxa::memory::aligned_allocate(kDtsProbeBytes, 16)));
    if (buffer == nullptr) return false;
    // With fewer than 16,384 bytes left the answer is false, whatever those bytes hold.
    if (!PeekBytes(file, buffer.get(), kDtsProbeBytes)) return false;
    // 8,191 words, the 14-bit checks may look at the last one.
    return ::ovix::sfx::DtsWordScanBytes(buffer.get(), kDtsProbeBytes / 2 - 1, kDtsProbeBytes / 2);
}

bool ProbeDop(ovix::IFile* file, const SAudioFormat* format) {
    if (file == nullptr || format == nullptr) return false;
    // DoP carries 16 DSD bits in a sample, so DSD64 at 2,822,400 Hz needs 176,400 frames a second;
    // the further cases each double the rate.
    switch (format->sampleRate) {
        case 176400:
        case 352800:
        case 705600:
        case 1411200:
        case 2822400:
            break;
        default:
            return false;
    }
    const uint32_t sampleBytes = format->bitsPerSample / 8u;
    const uint32_t step = format->blockAlign;
    // The marker byte of four frames must lie inside the bytes read.
    if (sampleBytes == 0 || step < sampleBytes || 3u * step + sampleBytes > kDopProbeBytes)
        return false;
    uint8_t bytes[kDopProbeBytes];
    if (!PeekBytes(file, bytes, kDopProbeBytes)) return false;
    // The marker sits in the top byte, which is the last one of a little-endian sample. For 24-bit
    // stereo the bytes tested are 2, 8, 14 and 20.
    const uint32_t at = sampleBytes - 1;
    const uint8_t marker = bytes[at];
    if (marker != 0xFA && marker != 0x05) return false;
    // The two markers are complements, 0xFA and 0x05. They alternate from frame to frame, so the
    // probe may begin on either.
    const uint8_t other = static_cast<uint8_t>(~marker);
    return bytes[at + step] == other && bytes[at + 2 * step] == marker &&
           bytes[at + 3 * step] == other;
}

uint32_t ChooseDsdPcmRate(uint32_t multiple, const SOutputDeviceInfo* output, uint32_t flags) {
    // Multiple 64 gives 88,200 and 128 gives 176,400. A multiple below 64 gives 0, which the next
    // line replaces with 44,100.
    const uint32_t base = (multiple / 64) * 88200;
    const uint32_t fallback = base != 0 ? base : 44100;
    if (output == nullptr) return fallback;
    if ((flags & kOpenSupportedDsdPcmRate) == 0)
        return output->format.sampleRate != 0 ? output->format.sampleRate : fallback;

    const uint32_t mask = output->rateMask;
    const uint32_t baseCode = CodeOfRate(base);
    if ((mask & (1u << baseCode)) != 0) return fallback;
    const uint32_t code = NearestRateCode(baseCode, mask);
    // Code 0 means that no usable rate was found, so the output's current rate is taken when it is
    // known.
    if (code == 0) return output->format.sampleRate != 0 ? output->format.sampleRate : fallback;
    if (code > 26) return fallback;
    switch (code) {
        // These codes are taken as found. Another code first tries its lower neighbour: 8 gives
        // way to 7 when the mask has bit 7.
        case 7:
        case 9:
        case 11:
        case 13:
        case 15:
        case 17:
        case 19:
        case 21:
        case 22:
        case 23:
        case 24:
        case 25:
        case 26:
            return RateOfCode(code);
        default:
            break;
    }
    // A supported rate of the 44,100 Hz family just below wins over the
    // 48,000 Hz family rate found.
    if ((mask & (1u << (code - 1))) != 0) return code == 1 ? fallback : RateOfCode(code - 1);
    return RateOfCode(code);
}

uint32_t SwapSampleBytes(const SAudioFormat* format, void* data, uint32_t bytes, uint32_t swap) {
    if (swap == 0 || format == nullptr || data == nullptr) return bytes;
    const uint32_t bits = format->bitsPerSample;
    // Float samples of other widths must leave here, or a 16-bit or 24-bit float would be swapped
    // by the integer cases below.
    if (format->sampleKind == kSampleKindFloat && bits != 32 && bits != 64) return bytes;
    auto* p = static_cast<uint8_t*>(data);
    switch (bits) {
        case 16:
            // The word routine takes a uint16_t pointer, which must be aligned; a buffer at an odd
            // address goes byte by byte instead.
            if (Aligned(p, 2))
                oxa::os::swap_bytes16(reinterpret_cast<uint16_t*>(p), bytes / 2);
            else
                ReverseGroups(p, bytes / 2, 2);
            break;
        case 24:
            oxa::os::swap_bytes24(p, bytes / 3);
            break;
        case 32:
            if (Aligned(p, 4))
                oxa::os::swap_bytes32(reinterpret_cast<uint32_t*>(p), bytes / 4);
            else
                ReverseGroups(p, bytes / 4, 4);
            break;
        case 64:
            if (Aligned(p, 8))
                oxa::os::swap_bytes64(reinterpret_cast<uint64_t*>(p), bytes / 8);
            else
                ReverseGroups(p, bytes / 8, 8);
            break;
        default:
            break;
    }
    return bytes;
}

}  // namespace ovix::OVIX_SFX_NS
