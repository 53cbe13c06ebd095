// The parsers of outside data (URLs, Base64, duration texts) over random and corrupted input: an
// answer, never a crash, a hang or a result larger than the input allows. Fixed seeds; the
// sanitizer builds run the same cases.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "fuzz_noise.h"
#include "util/places/url_coding.h"
#include "util/text.h"
#include "util/time/time_text.h"

namespace ovix::mp::util {
namespace {

using testing::Noise;

TEST(Fuzz, UrlBase64AndDurations) {
    std::mt19937 rng(23);
    for (int round = 0; round < 2000; ++round) {
        const std::string in = Noise(rng, round % 100 == 0 ? 5000 : 60);
        std::string out;
        UrlDecode(out, in.data(), in.size(), false);
        ASSERT_LE(out.size(), in.size());
        std::string encoded;
        UrlEncode(encoded, in.data(), in.size(), false);
        std::string back;
        UrlDecode(back, encoded.data(), encoded.size(), false);
        ASSERT_EQ(back, in);
        const std::u16string wide(in.begin(), in.end());
        WString w;
        UrlDecodeWide(w, reinterpret_cast<const unsigned short*>(wide.data()), wide.size(), false);
        ASSERT_LE(w.length(), in.size());
        SByteBlock block;
        if (Base64DecodeAppend(in.data(), in.size(), block)) {
            ASSERT_LE(block.length, in.size());
        }
        STimeFormat t{};
        ParseDurationText(in.c_str(), t);
        ASSERT_EQ(CompareNatural(in.c_str(), in.c_str()), 0);
        ASSERT_EQ(CompareNatural(in.c_str(), out.c_str()),
                  -CompareNatural(out.c_str(), in.c_str()));
    }
}

}  // namespace
}  // namespace ovix::mp::util
