// A DSD stream file (DSF) for tests: two channels alike, raw DSD in the
// format's 4096-byte channel blocks, the lowest bit of a byte first, no
// metadata chunk. The engine's reader and the player's run tests make their
// DSD inputs with it; ffprobe reads them as dsd_lsbf_planar.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrov::testing {

inline constexpr uint32_t kDsfBlockBytes = 4096;

// The bytes of a channel holding `bits` one-bit samples, whole blocks of
// `fill`: the caller sets the bits it wants.
inline std::vector<uint8_t> DsfChannelBytes(uint64_t bits, uint8_t fill) {
    const uint64_t blocks = (bits / 8 + kDsfBlockBytes - 1) / kDsfBlockBytes;
    return std::vector<uint8_t>(blocks * kDsfBlockBytes, fill);
}

// The whole stereo file at `rate` of `bits` samples a channel, both
// channels `channel` (whole blocks, as DsfChannelBytes makes them).
inline std::vector<uint8_t> DsfStereoFile(uint32_t rate, uint64_t bits,
                                          const std::vector<uint8_t>& channel) {
    constexpr uint32_t kChannels = 2;
    const uint64_t blocks = channel.size() / kDsfBlockBytes;
    const uint64_t dataBytes = blocks * kDsfBlockBytes * kChannels;
    std::vector<uint8_t> file;
    const auto put = [&file](uint64_t value, int bytes) {
        for (int b = 0; b < bytes; ++b) file.push_back(static_cast<uint8_t>(value >> (8 * b)));
    };
    const auto id = [&file](const char* four) { file.insert(file.end(), four, four + 4); };
    id("DSD ");
    put(28, 8);
    put(28 + 52 + 12 + dataBytes, 8);
    put(0, 8);  // no metadata chunk
    id("fmt ");
    put(52, 8);
    put(1, 4);  // version
    put(0, 4);  // raw DSD
    put(2, 4);  // stereo
    put(kChannels, 4);
    put(rate, 4);
    put(1, 4);  // bits per sample: the lowest bit first
    put(bits, 8);
    put(kDsfBlockBytes, 4);
    put(0, 4);
    id("data");
    put(12 + dataBytes, 8);
    for (uint64_t b = 0; b < blocks; ++b)
        for (uint32_t c = 0; c < kChannels; ++c)
            file.insert(file.end(),
                        channel.begin() + static_cast<std::ptrdiff_t>(b * kDsfBlockBytes),
                        channel.begin() + static_cast<std::ptrdiff_t>((b + 1) * kDsfBlockBytes));
    return file;
}

}  // namespace kestrov::testing
