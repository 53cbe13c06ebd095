// Pointer input: window points to drawable pixels with the origin at the
// bottom-left, the left button as touch 0, and the wheel's pan phases.
#include "linux/input_convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ovix::mp::host {
namespace {

// Writes each call down as a line of text in one shared list, so a test compares the kind, the
// values and the order of all calls at once. An unwanted extra call shows up as readily as a lost
// one.
class CRecordingSink final : public IInputSink {
public:
    std::vector<std::string> calls;
    void TouchDown(float x, float y) override { Add("down", x, y); }
    void TouchMove(float x, float y) override { Add("move", x, y); }
    void TouchUp(float x, float y) override { Add("up", x, y); }
    // As the wheel cases below show, phase 1 begins a pan, 0 moves it by delta and -1 ends it;
    // delta is 0 at both ends.
    void Scroll(int32_t phase, int32_t delta) override {
        calls.push_back("scroll " + std::to_string(phase) + " " + std::to_string(delta));
    }

private:
    void Add(const char* what, float x, float y) {
        // The cast drops any fraction, which keeps the expected texts short. Cases that use this
        // sink should therefore work with whole pixels, or a small error would stay hidden.
        calls.push_back(std::string(what) + " " + std::to_string(static_cast<int>(x)) + " " +
                        std::to_string(static_cast<int>(y)));
    }
};

TEST(InputConvert, PositionsBecomeBottomLeftDrawablePixels) {
    struct Case {
        const char* name;
        // The values are, in order, the scale, the left offset, the inset added to y and the
        // drawable's height. For the scaled point, x is 10.5 * 2 = 21 and y is 1334 - 100 * 2 =
        // 1134. With the 40-pixel inset the top edge gives 1334 + 40 = 1374.
        SViewGeometry geometry;
        float x, y;
        float px, py;
    };
    // Flipping y counts edges and not pixel rows: the window's last row, 799, becomes 800 - 799 =
    // 1, and its top edge becomes 800. Code that takes the result as a row index has to allow for
    // this.
    const Case cases[] = {
        {"top-left of a portrait window", {1.0, 0.0, 0.0, 800}, 0, 0, 0, 800},
        {"bottom-right pixel", {1.0, 0.0, 0.0, 800}, 479, 799, 479, 1},
        {"landscape", {1.0, 0.0, 0.0, 480}, 400, 240, 400, 240},
        {"scale 2 with a 40-pixel inset raises y", {2.0, 0.0, 40.0, 1334}, 0, 0, 0, 1374},
        {"scale 2, a point inside", {2.0, 0.0, 0.0, 1334}, 10.5f, 100, 21, 1134},
        {"left offset", {1.0, 20.0, 0.0, 800}, 30, 0, 10, 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const STouchPoint p = ConvertTouchPosition(c.geometry, c.x, c.y);
        EXPECT_FLOAT_EQ(p.x, c.px);
        EXPECT_FLOAT_EQ(p.y, c.py);
        // The object tree's boxes go the way back to where a tap lands.
        const STouchPoint back = ConvertCorePosition(c.geometry, p.x, p.y);
        EXPECT_FLOAT_EQ(back.x, c.x);
        EXPECT_FLOAT_EQ(back.y, c.y);
    }
}

TEST(InputConvert, LeftButtonIsTouchZero) {
    // Scale 1 and no offsets leave only the flip, so y becomes 800 - y: a press at 700 is expected
    // as 100.
    const SViewGeometry g{1.0, 0.0, 0.0, 800};
    enum EStep { kDown, kMove, kUp, kFocusLost };
    struct Step {
        EStep what;
        float x, y;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> calls;
    };
    // A lost focus brings no position, so the touch is lifted at the last one seen, 110 400, and
    // the real release that follows at 200 200 sends nothing. A second press without a release
    // first lifts the old touch at its own place, 1 1, so the sink gets an up for each down before
    // a new one starts.
    const std::vector<Case> cases = {
        {"press, drag, release",
         {{kDown, 10, 700}, {kMove, 20, 690}, {kMove, 30, 680}, {kUp, 30, 680}},
         {"down 10 100", "move 20 110", "move 30 120", "up 30 120"}},
        {"moves without a press are not touches", {{kMove, 5, 5}, {kUp, 5, 5}}, {}},
        {"focus lost while pressed lifts where it was",
         {{kDown, 100, 400}, {kMove, 110, 400}, {kFocusLost, 0, 0}, {kUp, 200, 200}},
         {"down 100 400", "move 110 400", "up 110 400"}},
        {"focus lost without a press does nothing", {{kFocusLost, 0, 0}}, {}},
        {"a second press lifts the first touch",
         {{kDown, 1, 799}, {kDown, 2, 798}},
         {"down 1 1", "up 1 1", "down 2 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingSink sink;
        CPointerTouch touch(sink);
        for (const Step& s : c.steps) {
            if (s.what == kDown) touch.ButtonDown(g, s.x, s.y);
            if (s.what == kMove) touch.Motion(g, s.x, s.y);
            if (s.what == kUp) touch.ButtonUp(g, s.x, s.y);
            if (s.what == kFocusLost) touch.FocusLost();
        }
        EXPECT_EQ(sink.calls, c.calls);
        // The last case ends with the button still held, so Pressed may be true here. It may not
        // be true if the sink was never told of a press.
        EXPECT_FALSE(touch.Pressed() && c.calls.empty());
    }
}

TEST(InputConvert, WheelBurstIsOnePan) {
    struct Event {
        bool tick;  // else a wheel event
        int32_t notches;
        // Times are plain milliseconds from the table and no clock is read, so the edge of the
        // quiet time can be tested exactly.
        int64_t at;
    };
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::vector<std::string> calls;
    };
    // Each notch moves by 40 with the sign turned round, so -1 gives 40 and -2 gives 80. The pan
    // ends at the first tick that is at least 150 ms after the last notch. In the burst the
    // notches come at 0 and 100, so the ticks at 200 and 249 do nothing and the one at 250 ends
    // it.
    const std::vector<Case> cases = {
        {"one notch towards the user: later rows",
         {{false, -1, 1000}, {true, 0, 1149}, {true, 0, 1150}},
         {"scroll 1 0", "scroll 0 40", "scroll -1 0"}},
        {"away from the user: earlier rows",
         {{false, 1, 0}, {true, 0, 150}},
         {"scroll 1 0", "scroll 0 -40", "scroll -1 0"}},
        {"a burst keeps one pan and counts its quiet time from the last notch",
         {{false, -1, 0}, {false, -2, 100}, {true, 0, 200}, {true, 0, 249}, {true, 0, 250}},
         {"scroll 1 0", "scroll 0 40", "scroll 0 80", "scroll -1 0"}},
        {"after the end a notch begins a new pan",
         {{false, -1, 0}, {true, 0, 150}, {false, 1, 400}, {true, 0, 550}},
         {"scroll 1 0", "scroll 0 40", "scroll -1 0", "scroll 1 0", "scroll 0 -40", "scroll -1 0"}},
        {"a zero event and ticks without a pan send nothing", {{false, 0, 0}, {true, 0, 1000}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingSink sink;
        CWheelPan wheel(sink);
        for (const Event& e : c.events) {
            if (e.tick) {
                wheel.Tick(e.at);
            } else {
                wheel.Wheel(e.notches, e.at);
            }
        }
        EXPECT_EQ(sink.calls, c.calls);
        EXPECT_FALSE(wheel.Active());
        // -1 stands for no deadline, so it must not be taken for a time that has already passed.
        EXPECT_EQ(wheel.DeadlineMs(), -1);
    }
}

TEST(InputConvert, WheelDeadlineIsTheQuietTimeAfterTheLastNotch) {
    CRecordingSink sink;
    CWheelPan wheel(sink);
    wheel.Wheel(-1, 500);
    EXPECT_EQ(wheel.DeadlineMs(), 650);
    // The second notch comes before the deadline of 650 and replaces it with 600 + 150 = 750; the
    // remaining 50 ms are not added on top.
    wheel.Wheel(-1, 600);
    EXPECT_EQ(wheel.DeadlineMs(), 750);
}

// Printable ASCII, 32 to 126, becomes command 14 with the character as its code, and 27 becomes
// command 40. The values just outside, 31 and 127, are not taken, nor is a carriage return. A held
// modifier refuses even keys that are otherwise taken. SDL codes for keys without a character,
// such as the arrows, have a high bit set and so lie far above the range.
TEST(InputConvert, HiddenKeyboardKeysBecomeCharactersOrEscape) {
    struct Case {
        int32_t key;
        bool modifier;
        bool taken;
        int32_t command, code;
    } const cases[] = {
        {' ', false, true, 14, 32},  {'w', false, true, 14, 'w'},      {'~', false, true, 14, '~'},
        {'0', false, true, 14, '0'}, {27, false, true, 40, 27},        {'w', true, false, 0, 0},
        {27, true, false, 0, 0},     {127, false, false, 0, 0},        {31, false, false, 0, 0},
        {'\r', false, false, 0, 0},  {0x4000004F, false, false, 0, 0},  // an arrow's SDL code
    };
    for (const Case& c : cases) {
        SKeyCommand out;
        EXPECT_EQ(c.taken, HiddenKeyboardCommand(c.key, c.modifier, out)) << c.key;
        if (!c.taken) continue;
        EXPECT_EQ(c.command, out.command) << c.key;
        EXPECT_EQ(c.code, out.code) << c.key;
    }
}

}  // namespace
}  // namespace ovix::mp::host
