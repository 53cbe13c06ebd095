// Stream lengths from sample counts, and the clock split of the time texts
// held against the bound engine's own conversion.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sfxmini/sfx_mini.h"
#include "test_engine.h"
#include "tracks/stream_source.h"
#include "util/time/time_text.h"

namespace ovix::mp::util {
namespace {

TEST(TimeTexts, SamplesToMs) {
    ovix::sfx::SAudioFormat f{};
    f.sampleRate = 44100;
    EXPECT_EQ(SamplesToMs(f, 44100), 1000);
    EXPECT_EQ(SamplesToMs(f, 44099), 999);
    f.sampleRate = 0;
    EXPECT_EQ(SamplesToMs(f, 44100), 0);
}

// The time texts split milliseconds themselves; the engine, once bound,
// splits the same way.
TEST(TimeTexts, BoundEngineSplitsTheSameWay) {
    testing::BindEngine();
    using Convert = ovix::sfx::STimeFormat* (*)(int64_t, ovix::sfx::STimeFormat*);
    auto convert = reinterpret_cast<Convert>(ovix::sfx::mini::Entries().util[1]);
    ASSERT_NE(convert, nullptr);
    for (int64_t ms :
         {int64_t{0}, int64_t{999}, int64_t{62500}, int64_t{3723004}, int64_t{359999999}}) {
        ovix::sfx::STimeFormat engine{};
        convert(ms, &engine);
        const STimeFormat own = SplitMs(ms);
        EXPECT_EQ(own.hours, engine.hours) << ms;
        EXPECT_EQ(own.minutes, engine.minutes) << ms;
        EXPECT_EQ(own.seconds, engine.seconds) << ms;
        EXPECT_EQ(own.milliseconds, engine.milliseconds) << ms;
    }
    std::string s;
    FormatTimeMs(3723004, s);
    EXPECT_EQ(s, "01:02:03.004");
}

}  // namespace
}  // namespace ovix::mp::util
