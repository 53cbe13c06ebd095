// The upmix matrices by speaker mode and source channel count: which
// outputs each source channel reaches and with what gain; every entry not
// named is 0.

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "util/units/speaker_setups.h"

namespace upmix_matrix_test {
namespace {

using ovix::mp::util::BuildUpmixMatrix;
using ovix::mp::util::SUpmixMatrix;
using Entries = std::map<std::pair<uint32_t, uint32_t>, float>;  // (output, input) -> gain

// Squaring a gain gives its share of the power: two inputs at kH, or three at kT, add up to 1.
constexpr float kH = 0.70710677f;  // half power
constexpr float kT = 0.57735026f;  // a third of the power

// Left outputs read input 0 and right outputs read right_input. Passing 0 for a one-channel source
// feeds all eight from the same input.
Entries Sides(float g, uint32_t right_input) {
    Entries e;
    for (uint32_t o : {0u, 4u, 6u, 9u}) e[{o, 0}] = g;
    for (uint32_t o : {1u, 5u, 7u, 10u}) e[{o, right_input}] = g;
    return e;
}

// Works on a copy of the first set; where both name the same cell, the second set wins.
Entries With(Entries e, const Entries& more) {
    for (const auto& [k, v] : more) e[k] = v;
    return e;
}

// Sends inputs 2 and 3 to the same eight outputs that Sides fills. With both at kT, each output
// mixes three inputs at a third of the power.
Entries Surround(float g) {
    Entries e;
    for (uint32_t o : {0u, 1u, 4u, 5u, 6u, 7u, 9u, 10u}) {
        e[{o, 2}] = g;
        e[{o, 3}] = g;
    }
    return e;
}

TEST(UpmixMatrix, EntriesByModeAndChannels) {
    const struct {
        uint32_t mode;
        uint32_t channels;
        Entries entries;
    } cases[] = {
        {3, 1, {{{0, 0}, 1.0f}, {{1, 0}, 1.0f}}},
        {3, 2, {{{0, 0}, 0.5f}, {{0, 1}, 0.5f}, {{1, 0}, 0.5f}, {{1, 1}, 0.5f}}},
        {3, 6, {{{0, 0}, 0.5f}, {{0, 1}, 0.5f}, {{1, 0}, 0.5f}, {{1, 1}, 0.5f}}},
        // A one-channel source reaches the right outputs as well.
        {1, 1, Sides(1.0f, 0)},
        {2, 1, Sides(1.0f, 0)},
        {1, 2, With(Sides(1.0f, 1), {{{2, 0}, kH}, {{2, 1}, kH}, {{3, 0}, kH}, {{3, 1}, kH}})},
        {2, 2, With(Sides(1.0f, 1), {{{2, 0}, 1.0f}, {{3, 1}, 1.0f}})},
        {1, 3, Sides(1.0f, 1)},
        {2, 3, Sides(1.0f, 1)},
        {1, 4, With(Sides(kH, 1), Surround(kH))},
        {2, 4, With(Sides(kH, 1), {{{2, 2}, 1.0f}, {{3, 3}, 1.0f}})},
        {1, 6, With(Sides(kT, 1), Surround(kT))},
        {2, 8, With(Sides(kT, 1), {{{2, 2}, 1.0f}, {{3, 3}, 1.0f}})},
    };
    for (const auto& c : cases) {
        const SUpmixMatrix m = BuildUpmixMatrix(c.mode, c.channels);
        // The matrix is 11 by 11 for any channel count, so unused cells exist and must hold 0.
        EXPECT_EQ(m.count, 121u);
        EXPECT_EQ(m.rows, 11u);
        EXPECT_EQ(m.columns, 11u);
        for (uint32_t o = 0; o < 11; ++o) {
            for (uint32_t i = 0; i < 11; ++i) {
                // Cells missing from the map are expected to be 0, so a stray gain fails as surely
                // as a wrong one.
                const auto found = c.entries.find({o, i});
                const float want = found != c.entries.end() ? found->second : 0.0f;
                EXPECT_FLOAT_EQ(m.At(o, i), want) << "mode " << c.mode << ", " << c.channels
                                                  << " channels, output " << o << ", input " << i;
            }
        }
    }
}

}  // namespace
}  // namespace upmix_matrix_test
