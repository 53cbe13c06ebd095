// The lyrics view's timing rules: the current line at a playback position
// (the tenth of a gap either side, the middle 80 % keeping whichever line is
// current), how the list follows the line, the rows' times under an offset,
// the offset slider's scale, the time label's text and the stored offset's
// fate when the view goes.
#include "ui/widgets/panels/lyrics_timing.h"

#include <gtest/gtest.h>

#include <vector>

namespace ovix::mp::ui::lyrics {
namespace {

TEST(LyricsTiming, CurrentLineFollowsThePosition) {
    // Lines at 10 s, 20 s and 30 s: gaps of 10 s, a tenth is 1 s.
    const std::vector<int64_t> t = {10000, 20000, 30000};
    struct Case {
        int32_t current;
        int64_t at;
        int32_t line;
    } cases[] = {
        {0, 0, 0},                     // position 0: the first line
        {0, 5000, 0},                  // before the first line
        {0, 18999, 0},                 // the middle of the gap keeps line 0
        {0, 19000, 1},                 // a tenth before line 1: line 1
        {1, 11001, 1},                 // going back: line 1 holds down to the first tenth
        {1, 11000, 0},                 // then line 0
        {1, 15000, 1},                 // the middle 80 % keeps whichever is current
        {0, 15000, 0}, {0, 29500, 2},  // past several gaps at once
        {0, 90000, 2},                 // after the last line
        {2, 25000, 2},                 // last line, going back into the middle of the gap
        {2, 20500, 1}, {5, 1000, 5},   // a current line past the rows stays
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.line, FindCurrentLine(t, c.current, c.at)) << c.current << " @ " << c.at;
    EXPECT_EQ(0, FindCurrentLine({}, 3, 5000)) << "no rows";
}

TEST(LyricsTiming, ListFollowsTheLine) {
    using K = SScroll::EKind;
    struct Case {
        int32_t from, to, top;
        K kind;
        int32_t rows;
    } cases[] = {
        {5, 4, 3, K::kRoll, -1},  // one back: back by one row
        {4, 5, 3, K::kNone, 0},   // one on, still near the top: stays
        {6, 7, 4, K::kRoll, 1},   // one on, more than two below the top
        {8, 9, 4, K::kRoll, 5},   // more than four below: four more rows
        {3, 5, 3, K::kRoll, 2},   // two on: two rows
        {5, 3, 3, K::kRoll, 2},   // two back: also two rows forward
        {2, 9, 0, K::kJump, 9},   // further: the line becomes the top
        {9, 1, 6, K::kJump, 1},
    };
    for (const Case& c : cases) {
        const SScroll s = FollowLine(c.from, c.to, c.top);
        EXPECT_EQ(c.kind, s.kind) << c.from << "->" << c.to;
        EXPECT_EQ(c.rows, s.rows) << c.from << "->" << c.to;
    }
}

TEST(LyricsTiming, OffsetsAndTimes) {
    const std::pair<int32_t, int64_t> steps[] = {{0, 0},        {1, 3},        {2, 6},
                                                 {5000, 15000}, {9999, 29997}, {10000, 30000}};
    for (const auto& [step, ms] : steps) {
        EXPECT_EQ(ms, OffsetFromStep(step)) << step;
        EXPECT_EQ(step, StepFromOffset(ms)) << ms;
    }
    EXPECT_EQ(10000, StepFromOffset(45000)) << "past the slider's end";
    EXPECT_EQ(0, StepFromOffset(-10));
    EXPECT_EQ(7500, RowTime(10000, 2500));
    EXPECT_EQ(-500, RowTime(2000, 2500)) << "a row before the start";

    const std::pair<int64_t, const char*> texts[] = {{0, "00:00:00.000"},
                                                     {12500, "00:00:12.500"},
                                                     {62000, "00:01:02.000"},
                                                     {3723004, "01:02:03.004"}};
    for (const auto& [ms, text] : texts) EXPECT_EQ(text, TimeText(ms)) << ms;

    EXPECT_EQ(EOffsetFate::kUnchanged, OffsetFate(false, 500));
    EXPECT_EQ(EOffsetFate::kStore, OffsetFate(true, 0));
    EXPECT_EQ(EOffsetFate::kStore, OffsetFate(true, 1200));
    EXPECT_EQ(EOffsetFate::kForget, OffsetFate(true, -1));
}

}  // namespace
}  // namespace ovix::mp::ui::lyrics
