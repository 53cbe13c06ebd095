// The shared generator against std::mt19937, which the C++ standard defines as MT19937.

#include "oxalib/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(Random, GeneratorIsTheStandardMt19937) {
    oxa::random::mt19937 gen;  // seed 5489
    std::mt19937 ref;
    for (int i = 1; i <= 10000; ++i) {
        const std::uint32_t v = gen.next();
        ASSERT_EQ(v, ref()) << "draw " << i;  // draws 625 and 1249 follow regenerations
        if (i == 10000) {
            EXPECT_EQ(v, 4123659995u);  // the standard's check value
        }
    }
    gen.seed(12345);
    ref.seed(12345);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(gen.next(), ref());
}

TEST(Random, SharedDrawsConvertTheReferenceOutputs) {
    oxa::random::testing::reseed(777);
    std::mt19937 ref(777);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(oxa::random::next_u32(), ref());
        ASSERT_EQ(oxa::random::next_bits(24), ref() >> 24);
        ASSERT_EQ(oxa::random::next_bits(32), ref());  // only the low five bits count
        ASSERT_EQ(oxa::random::next_unit(), ref() * (1.0 / 4294967295.0));
        ASSERT_EQ(oxa::random::next_unit_float(), static_cast<float>(ref()) * 0x1p-32f);
        const std::uint32_t n = 1000;
        ASSERT_EQ(
            oxa::random::below(n),
            static_cast<std::uint32_t>(std::round(1000.0f * 0x1p-32f * static_cast<float>(ref()))));
    }
}

TEST(Random, BelowStaysWithinZeroToN) {
    oxa::random::testing::reseed(1);
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 5000; ++i) {
        EXPECT_EQ(oxa::random::below(0), 0u);
        EXPECT_LE(oxa::random::below(1), 1u);
        seen.insert(oxa::random::below(10));
    }
    EXPECT_EQ(seen, (std::set<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    // With seed 508205 the 36th output is within 128 of 2^32, so it rounds to 2^32 as a float.
    // Above 2^24 the product then passes n (and reaches 2^32 for the largest n); the result
    // must still be n.
    std::mt19937 ref(508205);
    ref.discard(35);
    ASSERT_GE(ref(), 0xFFFFFF80u);
    for (std::uint32_t n : {33554431u, 0xFFFFFFFFu, 0xFFFFFF00u}) {
        oxa::random::testing::reseed(508205);
        for (int i = 0; i < 35; ++i) oxa::random::next_u32();
        EXPECT_EQ(oxa::random::below(n), n);
    }
}

// below(n) is std::round of the scaled output, kept in 0..n, over every range of n: exact
// halves come up often for n = 2^20 (a sixteenth of the draws) and for 2^31 (outputs below
// 2^24), and from 2^24 the product is whole or rounds to the next float.
TEST(Random, BelowRoundsAsStdRoundForEveryRangeOfN) {
    const std::uint32_t ns[] = {1u,          2u,          3u,          10u,        1000u,
                                1u << 20,    16777215u,   16777216u,   16777217u,  1u << 31,
                                3000000019u, 0xFFFFFF00u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (const std::uint32_t n : ns) {
        oxa::random::testing::reseed(n);
        std::mt19937 ref(n);
        for (int i = 0; i < 20000; ++i) {
            const float f =
                std::round(static_cast<float>(n) * 0x1p-32f * static_cast<float>(ref()));
            const std::uint32_t v = f >= 0x1p32f ? n : std::min(static_cast<std::uint32_t>(f), n);
            ASSERT_EQ(oxa::random::below(n), v) << "n " << n << " draw " << i;
        }
    }
}

// below(n, following) draws as below(n) and hands out, without taking it, the output the next
// draw takes, across the regenerations every 624 outputs (the first peeks into a regenerated
// state before any draw needs it); below_of converts an output as below does.
TEST(Random, BelowWithTheFollowingOutputLeavesTheSequenceAsItWas) {
    for (const std::uint32_t n : {1u, 1000u, 16777217u, 0xFFFFFFFFu}) {
        oxa::random::testing::reseed(n);
        std::mt19937 ref(n);
        for (int i = 0; i < 1300; ++i) {
            const std::uint32_t r = ref();
            const float f = std::round(static_cast<float>(n) * 0x1p-32f * static_cast<float>(r));
            const std::uint32_t v = f >= 0x1p32f ? n : std::min(static_cast<std::uint32_t>(f), n);
            ASSERT_EQ(oxa::random::below_of(n, r), v) << "n " << n << " draw " << i;
            std::mt19937 ahead = ref;
            if (i % 3 == 2) {
                // A plain draw between: the sequence goes on where the reference does.
                ASSERT_EQ(oxa::random::below(n), v) << "n " << n << " draw " << i;
                continue;
            }
            std::uint32_t following = 0;
            ASSERT_EQ(oxa::random::below(n, following), v) << "n " << n << " draw " << i;
            ASSERT_EQ(following, ahead()) << "n " << n << " draw " << i;
        }
    }
}

TEST(Random, ConcurrentDrawsShareOneSequence) {
    // Every output of the reference sequence is handed out exactly once, whatever the
    // interleaving of the threads.
    constexpr int kThreads = 8, kDraws = 20000;
    oxa::random::testing::reseed(4242);
    std::vector<std::vector<std::uint32_t>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&got, t] {
            got[t].reserve(kDraws);
            for (int i = 0; i < kDraws; ++i) got[t].push_back(oxa::random::next_u32());
        });
    }
    for (auto& th : threads) th.join();
    std::vector<std::uint32_t> all, expected;
    for (auto& v : got) all.insert(all.end(), v.begin(), v.end());
    std::mt19937 ref(4242);
    for (int i = 0; i < kThreads * kDraws; ++i) expected.push_back(ref());
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}

}  // namespace
