// The DSD decimator's lookup state against exact sums of the decimal taps
// (computed by a test-time Python script), and the codecs' channel order maps
// against their tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

#include "common/channel_order.h"
#include "filter/dsd_decimator_state.h"
#include "python_reference.h"

namespace ovix::OVIX_SFX_NS {
namespace {

// Compares all six tables of 256 floats by bit pattern, so a difference in the last bit of
// rounding already fails. The two-lane state has to hold the same values, with lane0 carrying them
// in element 0, lane1 in element 1, and zero in the other element.
TEST(DsdDecimatorState, TablesMatchExactTapSums) {
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(filter_test::RunFilterReference("dsd", {}, out, error)) << error;
    ASSERT_EQ(out.size(), 6 * 256 * sizeof(float));
    size_t pos = 0;
    const std::vector<float> exact = filter_test::Take<float>(out, pos, 6 * 256);

    auto one = std::make_unique<filter::SDsdDecimatorState>();
    auto two = std::make_unique<filter::SDsdDecimatorStateX2>();
    for (int row = 0; row < 6; ++row) {
        const int table = 5 - row;  // row 0 fills the last table
        for (unsigned e = 0; e < 256; ++e) {
            const float want = exact[row * 256 + e];
            ASSERT_EQ(std::bit_cast<uint32_t>(one->tables[table][e]), std::bit_cast<uint32_t>(want))
                << "row " << row << " byte " << e;
            // Inverting all eight bits of a byte flips the sign of every tap, so entries e and 255
            // - e, such as 0x80 and 0x7F, are exact negatives of each other.
            ASSERT_EQ(one->tables[table][e], -one->tables[table][255 - e]);
            ASSERT_EQ(std::bit_cast<uint32_t>(two->lane0[table][e][0]),
                      std::bit_cast<uint32_t>(want));
            ASSERT_EQ(std::bit_cast<uint32_t>(two->lane1[table][e][1]),
                      std::bit_cast<uint32_t>(want));
            // The bit comparison demands positive zero here; -0.0 would fail.
            ASSERT_EQ(std::bit_cast<uint32_t>(two->lane0[table][e][1]), 0u);
            ASSERT_EQ(std::bit_cast<uint32_t>(two->lane1[table][e][0]), 0u);
        }
    }
    // Entry 0x80 of the first row's table: h0 - (h1 + ... + h7).
    const double* h = filter::kDsdDecimatorTapTable;
    // The sum is formed in double and narrowed to float once, which is the rounding the table
    // entry has to reproduce.
    EXPECT_EQ(one->tables[5][0x80],
              static_cast<float>(h[0] - (h[1] + h[2] + h[3] + h[4] + h[5] + h[6] + h[7])));

    // Nothing ran on either state since make_unique, so construction alone has to fill the history
    // and zero the position.
    for (uint8_t b : one->history) EXPECT_EQ(b, 0x69);
    for (uint8_t b : two->history) EXPECT_EQ(b, 0x69);
    EXPECT_EQ(sizeof(one->history), 16u);
    EXPECT_EQ(sizeof(two->history), 32u);
    EXPECT_EQ(one->position, 0u);
    EXPECT_EQ(two->position, 0u);
}

TEST(ChannelOrder, MapsByKindAndCount) {
    // Row n - 1 belongs to n channels, and entry i names the source channel for output slot i.
    // Short rows are filled up with zeros, and all eight entries are compared, so the unused tail
    // of a map has to be 0 too.
    const int32_t kVorbis[8][8] = {{0},
                                   {0, 1},
                                   {0, 2, 1},
                                   {0, 1, 2, 3},
                                   {0, 2, 1, 3, 4},
                                   {0, 2, 1, 5, 3, 4},
                                   {0, 2, 1, 6, 3, 4, 5},
                                   {0, 2, 1, 7, 5, 6, 3, 4}};
    const int32_t kAlt[8][8] = {{0},
                                {0, 1},
                                {0, 1, 2},
                                {0, 1, 2, 3},
                                {0, 1, 3, 4, 2},
                                {0, 1, 4, 5, 2, 3},
                                {0, 1, 4, 5, 2, 3, 6},
                                {0, 1, 4, 5, 2, 3, 6, 7}};
    // Both ranges run past the valid ones: kinds -1, 0 and 3, and counts 0, 1, 2 and 9, have to
    // give a null map.
    for (uint32_t channels = 0; channels <= 9; ++channels) {
        for (int32_t kind = -1; kind <= 3; ++kind) {
            const int32_t* map = GetChannelOrderMap(kind, channels);
            const bool present = (kind == 1 || kind == 2) && channels >= 3 && channels <= 8;
            ASSERT_EQ(map != nullptr, present) << kind << "/" << channels;
            if (!present) continue;
            const int32_t* want = kind == 1 ? kVorbis[channels - 1] : kAlt[channels - 1];
            std::vector<bool> seen(channels, false);
            for (uint32_t i = 0; i < 8; ++i) {
                EXPECT_EQ(map[i], want[i]) << kind << "/" << channels << " entry " << i;
                if (i < channels) {
                    // This has to stop the test on failure, because the next line uses the entry
                    // as an index into a vector of that many elements.
                    ASSERT_LT(map[i], static_cast<int32_t>(channels));
                    seen[map[i]] = true;
                }
            }
            // As many distinct sources as there are channels means that no channel is dropped or
            // doubled.
            EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<long>(channels));
        }
    }
    // A Vorbis 5.1 stream (L, C, R, rear L, rear R, LFE) decodes to the
    // engine's L, R, C, LFE, rear L, rear R.
    const char* const kVorbisOrder[] = {"L", "C", "R", "BL", "BR", "LFE"};
    const char* const kEngineOrder[] = {"L", "R", "C", "LFE", "BL", "BR"};
    const int32_t* map = GetChannelOrderMap(kChannelOrderVorbis, 6);
    // With the six-channel row {0, 2, 1, 5, 3, 4}, slot 3 reads source 5, which is LFE, and slot 4
    // reads source 3, BL.
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(kVorbisOrder[map[i]], kEngineOrder[i]);
}

}  // namespace
}  // namespace ovix::OVIX_SFX_NS
