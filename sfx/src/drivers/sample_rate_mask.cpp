// The sample-rate bits of device rate masks. Compiled once for both engine
// builds; declared in sfx/device_info.h.
#include <cstdint>

namespace ovix::mp::util {

uint32_t SampleRateToMask(uint32_t rate);

uint32_t SampleRateToMask(uint32_t rate) {
    // Bit 21 belongs to no rate: the DSD rates above 3072000 start at bit 22.
    static constexpr struct {
        uint32_t rate;
        uint32_t bit;
    } kRates[] = {
        {8000, 1},     {11025, 2},    {16000, 3},    {22050, 4},     {24000, 5},     {32000, 6},
        {44100, 7},    {48000, 8},    {88200, 9},    {96000, 10},    {176400, 11},   {192000, 12},
        {352800, 13},  {384000, 14},  {705600, 15},  {768000, 16},   {1411200, 17},  {1536000, 18},
        {2822400, 19}, {3072000, 20}, {5644800, 22}, {11289600, 23}, {22579200, 24}, {45158400, 25},
    };
    for (const auto& entry : kRates)
        if (entry.rate == rate) return 1u << entry.bit;
    return 0;
}

}  // namespace ovix::mp::util
