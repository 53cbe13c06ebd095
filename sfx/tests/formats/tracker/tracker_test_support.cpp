/*
 * Assembles a module byte by byte in one growing buffer, and renders module bytes through
 * libopenmpt's C interface. The two functions share no state: a test hands MakeMod's bytes both to
 * the format and to Reference, then compares the samples. Reference answers an empty vector when
 * libopenmpt cannot load the bytes.
 */
#include "tracker_test_support.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace format_test {

std::vector<uint8_t> MakeMod(const char* title, const char* sampleName, int orders) {
    std::vector<uint8_t> m(1084, 0);
    std::memcpy(m.data(), title, std::min<size_t>(20, std::strlen(title)));
    const int sampleBytes = 256;
    uint8_t* s = &m[20];
    std::memcpy(s, sampleName, std::min<size_t>(22, std::strlen(sampleName)));
    s[22] = (sampleBytes / 2) >> 8;  // length in words, big-endian
    s[23] = (sampleBytes / 2) & 0xFF;
    s[25] = 64;                      // volume
    s[28] = (sampleBytes / 2) >> 8;  // loop over the whole sample
    s[29] = (sampleBytes / 2) & 0xFF;
    for (int i = 1; i < 31; ++i) m[20 + 30 * i + 29] = 1;  // empty samples: no loop
    m[950] = static_cast<uint8_t>(orders);
    m[951] = 127;
    // Three orders give 0, 1, 0. The table has 128 entries, so `orders` must stay within 1 to 128.
    for (int o = 0; o < orders; ++o) m[952 + o] = static_cast<uint8_t>(o % 2);
    std::memcpy(&m[1080], "M.K.", 4);
    // Loaders take the pattern count from the highest order entry, so an unused second pattern
    // would be read as sample data.
    const int patterns = orders > 1 ? 2 : 1;
    for (int p = 0; p < patterns; ++p) {
        std::vector<uint8_t> pat(1024, 0);
        auto cell = [&](int row, int ch, int period, int sample, int fx, int param) {
            uint8_t* c = &pat[(row * 4 + ch) * 4];
            // Sample 1 at period 428 (0x1AC) packs to 01 AC 10 00.
            c[0] = static_cast<uint8_t>((sample & 0xF0) | ((period >> 8) & 0x0F));
            c[1] = static_cast<uint8_t>(period & 0xFF);
            c[2] = static_cast<uint8_t>(((sample & 0x0F) << 4) | fx);
            c[3] = static_cast<uint8_t>(param);
        };
        static const int kPeriods[] = {428, 381, 339, 320, 285, 254, 226, 214};
        cell(0, 3, 0, 0, 0xF, 3);
        // Notes use channels 0 to 2, leaving channel 3 to the speed and break effects.
        for (int k = 0; k < 8; ++k) cell(k * 4, k % 3, kPeriods[(k + p) % 8], 1, 0, 0);
        cell(31, 3, 0, 0, 0xD, 0);
        m.insert(m.end(), pat.begin(), pat.end());
    }
    // One cycle is 64 bytes, so the 256-byte loop holds four whole cycles and joins without a
    // step.
    for (int i = 0; i < sampleBytes; ++i)
        m.push_back(static_cast<uint8_t>(
            static_cast<int8_t>(std::lround(100 * std::sin(2 * M_PI * i / 64.0)))));
    return m;
}

std::vector<float> Reference(const std::vector<uint8_t>& bytes, int32_t rate) {
    std::vector<float> out;
    openmpt_module* mod =
        openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (mod == nullptr) return out;
    openmpt_module_set_repeat_count(mod, 0);
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 4);
    std::vector<float> buf(2 * 1024);
    size_t n;
    // The count is in frames, hence 2 * n floats.
    while ((n = openmpt_module_read_interleaved_float_stereo(mod, rate, 1024, buf.data())) > 0)
        out.insert(out.end(), buf.begin(), buf.begin() + 2 * n);
    openmpt_module_destroy(mod);
    return out;
}

}  // namespace format_test
