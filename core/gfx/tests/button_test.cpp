// Buttons driven by touch messages through the GUI manager, with event times
// and the hold timer on an injected clock: clicks on press and on release,
// cancelling by movement and by short taps, long presses and repeats.

#include "ovixgfx/button.h"

#include <gtest/gtest.h>

#include <vector>

#include "gfx_fixture.h"
#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/primitives.h"

namespace ovix::gfx {
namespace {

// Drives one button through a real GUI manager by sending it touch messages, and checks which
// values the button reports and when. The fixture puts the button with three faces into the
// manager; Touch sends presses, releases and moves, and Hold advances the clock and runs the
// manager's tasks. Both take the time from g_buttonNow, so the tests never wait for real time.
// OnValue records each click with its time in globals, which SetUp empties before each test.
class ButtonTouchScreen : public inp::IDevice {
public:
    const inp::SDeviceDesc* GetDescription() override { return &desc_; }

private:
    inp::SDeviceDesc desc_ = {sizeof(inp::SDeviceDesc), 5};
};

// Globals, because OnValue is a plain function with no access to the fixture.
std::vector<int32_t> g_clicks;
std::vector<uint64_t> g_clickTimes;
uint64_t g_buttonNow = 0;
void OnValue(int32_t v, IRenderable*) {
    g_clicks.push_back(v);
    g_clickTimes.push_back(g_buttonNow);
}

class GfxButtonTest : public testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        g_clicks.clear();
        g_clickTimes.clear();
        // Starts well above zero, so tests that compare times subtract their own start.
        g_buttonNow = 10000;
        gui = new CGUIManager();
        ++state.serial;
        Send(inp::MSG_DEVICE_STATE, {1});
        SGUIEvent show = {};
        show.flags = GUIEVENT_POINTER_SHOW;
        show.time = g_buttonNow;
        gui->ProcessInput(&show);
        const SIdRecord id = {CLSID_GUIButton, 1, kModuleId};
        button = dynamic_cast<CGUIButton*>(gui->CreateItem(&id));
        ASSERT_NE(nullptr, button);
        // As the tests below use them, face 0 shows the button off, face 1 on and face 2 pressed.
        // Each is 100 by 50 from the origin, so a touch at (10, 10) lands on the button and one at
        // (200, 200) does not.
        for (uint32_t i = 0; i < 3; ++i) {
            auto* face = new CRectangle();
            face->SetBoxes(0, 0, 100, 50);
            button->SetFace(i, face);
        }
        button->SetValueCallback(&OnValue);
        ASSERT_EQ(0u, gui->AddItem(button));
    }
    // The manager goes before the base fixture's own teardown, the reverse of the order in SetUp.
    void TearDown() override {
        gui->Release();
        GfxModuleTest::TearDown();
    }
    // Words that are not given stay zero. The event carries the test clock's time, so moving
    // g_buttonNow between two touches is enough to make a hold longer.
    uint32_t Send(uint32_t type, std::initializer_list<int32_t> words) {
        inp::SInputMessage m = {type, {}};
        int i = 0;
        for (int32_t w : words) m.words[i++] = w;
        SGUIEvent e = {};
        e.time = g_buttonNow;
        e.state = &state;
        e.message = &m;
        return gui->ProcessInput(&e);
    }
    // In these tests phase 0 is a press, 1 a release and 2 a move. Each touch raises the state's
    // serial before it is sent.
    uint32_t Touch(int32_t phase, int32_t x, int32_t y) {
        ++state.serial;
        return Send(inp::MSG_TOUCH, {0, phase, x, y, 0, 0});
    }
    // Lets time pass in 10 ms frames, running the manager's tasks.
    void Hold(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 10) {
            // The clock moves before the tasks run, so a click made by a task is recorded with the
            // time at the end of its frame.
            g_buttonNow += 10;
            gui->UpdateWindows(10);
        }
    }

    CGUIManager* gui = nullptr;
    CGUIButton* button = nullptr;
    ButtonTouchScreen screen;
    inp::SDeviceState state = {0, 5, &screen, 0};
};

TEST_F(GfxButtonTest, DefaultButtonClicksOnPressAndFlips) {
    EXPECT_EQ(1u, Touch(0, 10, 10));
    EXPECT_EQ((std::vector<int32_t>{1}), g_clicks);
    EXPECT_TRUE(button->IsPressed());
    EXPECT_EQ(1, button->GetFace(2)->IsVisible()) << "pressed face";
    EXPECT_EQ(button->GetId(), gui->GetPointer()->GetCapture(1));
    Touch(1, 200, 200);  // released off the button: the capture brings it back
    EXPECT_FALSE(button->IsPressed());
    EXPECT_EQ(0u, gui->GetPointer()->GetCapture(1));
    // The first click turned the button on, so this press reports 0 and the release leaves the off
    // face showing.
    Touch(0, 10, 10);
    Touch(1, 10, 10);
    EXPECT_EQ((std::vector<int32_t>{1, 0}), g_clicks);
    EXPECT_EQ(1, button->GetFace(0)->IsVisible()) << "off face";
}

TEST_F(GfxButtonTest, AnEqualRangeIsAPushButton) {
    // With both ends of the range at 1, on and off have the same value, so each click reports 1
    // and the on face stays.
    button->SetRange(1, 1);
    for (int i = 0; i < 3; ++i) {
        Touch(0, 10, 10);
        Touch(1, 10, 10);
    }
    EXPECT_EQ((std::vector<int32_t>{1, 1, 1}), g_clicks);
    EXPECT_EQ(1, button->GetFace(1)->IsVisible());
}

TEST_F(GfxButtonTest, ReleaseModeToleratesTwentyOnePixels) {
    button->SetMode(GUIBUTTON_MODE_RELEASE);
    struct Case {
        int32_t releaseX;
        bool clicks;
    } cases[] = {{31, true}, {32, false}};  // squared 441 and 484 from x 10
    for (const Case& c : cases) {
        g_clicks.clear();
        // Press and release share the same y, so only x counts: 21 pixels still click and 22
        // cancel.
        Touch(0, 10, 10);
        EXPECT_TRUE(g_clicks.empty()) << "nothing on the press";
        Touch(1, c.releaseX, 10);
        EXPECT_EQ(c.clicks, !g_clicks.empty()) << c.releaseX;
        EXPECT_FALSE(button->IsPressed());
    }
}

TEST_F(GfxButtonTest, ReleaseModeCancelsWhenTheButtonMoved) {
    button->SetMode(GUIBUTTON_MODE_RELEASE);
    Touch(0, 30, 10);
    // 20 pixels is within the movement a finger is allowed, and x 30 is still on the moved button,
    // which now spans 20 to 120. The cancel therefore comes from the button's own move.
    button->MoveX(20);  // the list scrolled the button under the finger
    Touch(1, 30, 10);
    EXPECT_TRUE(g_clicks.empty());
}

TEST_F(GfxButtonTest, MinimumHoldTime) {
    button->SetMode(GUIBUTTON_MODE_RELEASE);
    button->SetMinHoldTime(100);
    Touch(0, 10, 10);
    // The clock is moved directly and no tasks run, so only the two event times decide. 99 ms is
    // too short, and exactly 100 ms is enough.
    g_buttonNow += 99;
    Touch(1, 10, 10);
    EXPECT_TRUE(g_clicks.empty());
    Touch(0, 10, 10);
    g_buttonNow += 100;
    Touch(1, 10, 10);
    EXPECT_EQ(1u, g_clicks.size());
}

TEST_F(GfxButtonTest, RepeatClicksEveryQuarterSecondWhileHeld) {
    button->SetMode(GUIBUTTON_MODE_RELEASE);
    button->SetOptions(GUIBUTTON_REPEAT);
    // With a hold time of 0 the repeat keeps its own pace of 250 ms. The 800 ms hold below has
    // room for three clicks, as a fourth would come at 1000.
    button->SetHoldTime(0, gui);
    const uint64_t start = g_buttonNow;
    Touch(0, 10, 10);
    Hold(800);
    Touch(1, 10, 10);
    std::vector<uint64_t> at;
    for (uint64_t t : g_clickTimes) at.push_back(t - start);
    EXPECT_EQ((std::vector<uint64_t>{250, 500, 750}), at) << "and none at the release";
    EXPECT_EQ(8u, gui->RemoveTask(button)) << "the release ended the task";
}

TEST_F(GfxButtonTest, LongPressClicksOnceAtTheHoldTime) {
    button->SetMode(GUIBUTTON_MODE_RELEASE);
    button->SetHoldTime(400, gui);
    Touch(0, 10, 10);
    Hold(300);
    Touch(1, 10, 10);
    EXPECT_EQ(1u, g_clicks.size()) << "released before the hold time: at the release";
    Touch(0, 10, 10);
    // Runs past the 400 ms hold time, so the click comes from the manager's task while the finger
    // is still down.
    Hold(600);
    EXPECT_EQ(2u, g_clicks.size()) << "a click at the hold time";
    Touch(1, 10, 10);
    EXPECT_EQ(2u, g_clicks.size()) << "the release then does nothing";
}

// The hold timer's movement check compares the pointer with the press point:
// a button far from the origin (the play controls' next button) still gets
// its long press, and a finger that slid away still cancels it.
TEST_F(GfxButtonTest, ALongPressAwayFromTheOriginClicksAtTheHoldTime) {
    // The button now covers x 400 to 500 and y 600 to 650, so the press at (420, 620) is at (20,
    // 20) on it. The slide to x 470 stays on the button, so what cancels is the 50 pixels moved,
    // not leaving the button.
    const vec3 at = {400, 600, 0};
    button->SetPosition(&at);
    button->UpdateTransform();
    button->SetMode(GUIBUTTON_MODE_RELEASE);
    button->SetHoldTime(400, gui);
    const struct {
        const char* what;
        int32_t moveX, moveY;  // where the finger is at the hold time
        size_t clicks;
    } kCases[] = {{"held still", 420, 620, 1}, {"slid away", 470, 620, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        g_clicks.clear();
        ASSERT_EQ(1u, Touch(0, 420, 620)) << "the press is the button's";
        Hold(100);
        if (c.moveX != 420 || c.moveY != 620) {
            ++state.serial;
            // The last two words are the movement since the press: 50 and 0 for the sliding case.
            // It is sent 100 ms into the press, well before the hold time of 400.
            Send(inp::MSG_TOUCH, {0, 2, c.moveX, c.moveY, c.moveX - 420, c.moveY - 620});
        }
        Hold(500);
        EXPECT_EQ(c.clicks, g_clicks.size()) << "at the hold time";
        Touch(1, c.moveX, c.moveY);
        EXPECT_EQ(c.clicks, g_clicks.size()) << "the release adds nothing";
    }
}

TEST_F(GfxButtonTest, PressModeHoldClicksTwiceAndEndsThePress) {
    button->SetHoldTime(300, gui);
    // The press clicks at once with 1, and the hold time then clicks again with 0. The press and
    // its capture end there, without any release being sent.
    Touch(0, 10, 10);
    Hold(400);
    EXPECT_EQ((std::vector<int32_t>{1, 0}), g_clicks);
    EXPECT_FALSE(button->IsPressed());
    EXPECT_EQ(0u, gui->GetPointer()->GetCapture(1));
}

TEST_F(GfxButtonTest, RangeChangesKeepTheOnFlagAndFlagsBind) {
    button->SetValue(1, 0);
    // The value 1 is neither end of the new range, yet the button still counts as on, so the next
    // click goes to 0 and not to 2.
    button->SetRange(0, 2);
    Touch(0, 10, 10);
    EXPECT_EQ(0, g_clicks.back()) << "still on: the click goes to the minimum";
    bool flag = true;
    g_clicks.clear();
    // Binding takes the button's value from the flag: true reads back as 1, although the range is
    // now 0 to 2. Later value changes are written to the flag.
    button->BindFlag(&flag);
    EXPECT_EQ(1, button->GetValue());
    EXPECT_TRUE(g_clicks.empty()) << "no value callback for cause 0";
    button->SetValue(0, 0);
    EXPECT_FALSE(flag);
}

TEST_F(GfxButtonTest, OtherEventsNeedTheRawOption) {
    SGUIEvent e = {};
    e.flags = GUIEVENT_MOVE | GUIEVENT_HELD;
    // Called on the button directly, past the manager, so the code is the button's own answer: 0
    // for an event it leaves alone, 1 once the raw option is on.
    EXPECT_EQ(0u, button->OnEvent(&e).code);
    button->SetOptions(GUIBUTTON_RAW_EVENTS);
    // Static, so that the lambda can count without capturing anything.
    static int raw = 0;
    button->SetRawEventCallback([](SGUIEvent*, IGUIButton*) { ++raw; });
    EXPECT_EQ(1u, button->OnEvent(&e).code);
    EXPECT_EQ(1, raw);
}

}  // namespace
}  // namespace ovix::gfx
