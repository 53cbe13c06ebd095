// IsClickEvent as the screens ask it: inside a button's value callback, after
// real touches through the GUI manager with event times on an injected clock
// (taps and long presses, at and around the hold time, timed clicks of the
// hold timer), and on the state bits of buttons, sliders and items without
// state bits.
#include <gtest/gtest.h>

#include <vector>

#include "gfx_fixture.h"
#include "ovixgfx/button.h"
#include "ovixgfx/device.h"
#include "ovixgfx/event_hook.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/slider.h"
#include "uikit/screen_layout.h"

namespace ovix::gfx {
namespace {

using ovix::mp::util::IsClickEvent;

class TouchScreen : public inp::IDevice {
public:
    const inp::SDeviceDesc* GetDescription() override { return &desc_; }

private:
    inp::SDeviceDesc desc_ = {sizeof(inp::SDeviceDesc), 5};
};

// What IsClickEvent answered inside each value callback.
std::vector<bool> g_answers;
void OnValue(int32_t, IRenderable* item) {
    g_answers.push_back(IsClickEvent(dynamic_cast<IGUIItem*>(item)));
}

class ClickEventTest : public testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        g_answers.clear();
        now_ = 10000;
        gui_ = new CGUIManager();
        ++state_.serial;
        Send(inp::MSG_DEVICE_STATE, {1});
        SGUIEvent show = {};
        show.flags = GUIEVENT_POINTER_SHOW;
        show.time = now_;
        gui_->ProcessInput(&show);
        button_ = dynamic_cast<CGUIButton*>(Create(CLSID_GUIButton));
        ASSERT_NE(nullptr, button_);
        auto* face = new CRectangle();
        face->SetBoxes(0, 0, 100, 50);
        button_->SetFace(0, face);
        button_->SetValueCallback(&OnValue);
        button_->SetMode(GUIBUTTON_MODE_RELEASE);
        ASSERT_EQ(0u, gui_->AddItem(button_));
    }
    void TearDown() override {
        gui_->Release();
        GfxModuleTest::TearDown();
    }
    IGUIItem* Create(uint32_t clsid) {
        const SIdRecord id = {clsid, 1, kModuleId};
        return dynamic_cast<IGUIItem*>(gui_->CreateItem(&id));
    }
    void Send(uint32_t type, std::initializer_list<int32_t> words) {
        inp::SInputMessage m = {type, {}};
        int i = 0;
        for (int32_t w : words) m.words[i++] = w;
        SGUIEvent e = {};
        e.time = now_;
        e.state = &state_;
        e.message = &m;
        gui_->ProcessInput(&e);
    }
    void Touch(int32_t phase) {
        ++state_.serial;
        Send(inp::MSG_TOUCH, {0, phase, 10, 10, 0, 0});
    }
    // A press held `ms`, in 10 ms frames that run the manager's tasks (the
    // hold timer) when they are asked for, else in one step.
    void Press(uint32_t ms, bool frames) {
        Touch(0);
        if (frames) {
            for (uint32_t t = 0; t < ms; t += 10) {
                now_ += 10;
                gui_->UpdateWindows(10);
            }
        } else {
            now_ += ms;
        }
        Touch(1);
    }

    CGUIManager* gui_ = nullptr;
    CGUIButton* button_ = nullptr;
    uint64_t now_ = 0;
    TouchScreen screen_;
    inp::SDeviceState state_ = {0, 5, &screen_, 0};
};

TEST_F(ClickEventTest, APressHeldForTheHoldTimeIsAClickATapIsNot) {
    struct Case {
        uint32_t holdTime;
        bool timer;  // the GUI manager runs the hold timer
        uint32_t held;
        std::vector<bool> answers;
    } cases[] = {
        // Clicks at the release: the press duration against the hold time.
        {400, false, 100, {false}},
        {400, false, 399, {false}},
        {400, false, 400, {true}},
        {400, false, 2000, {true}},
        // The hold timer clicks at the hold time; the release adds nothing.
        {400, true, 1000, {true}},
        {400, true, 200, {false}},
        // Without a hold time every press lasts long enough.
        {0, false, 0, {true}},
        {0, false, 50, {true}},
    };
    for (const Case& c : cases) {
        g_answers.clear();
        button_->SetHoldTime(c.holdTime, c.timer ? gui_ : nullptr);
        Press(c.held, c.timer);
        EXPECT_EQ(c.answers, g_answers)
            << "hold " << c.holdTime << ", held " << c.held << (c.timer ? ", timer" : "");
    }
}

TEST_F(ClickEventTest, StateThreeIsAClickOnButtonsAndSliders) {
    button_->SetHoldTime(400, nullptr);  // no press: not a long press
    ASSERT_EQ(GUISTATE_OFF, button_->GetState());
    EXPECT_FALSE(IsClickEvent(button_));
    button_->SetStateBits(GUISTATE_ON, 0);
    EXPECT_TRUE(IsClickEvent(button_)) << "off and on";
    button_->SetStateBits(GUISTATE_PRESSED, 0);
    EXPECT_FALSE(IsClickEvent(button_)) << "state 7 is not 3";
    button_->ClearStateBits(GUISTATE_OFF | GUISTATE_PRESSED, 0);
    EXPECT_FALSE(IsClickEvent(button_)) << "on alone";

    auto* slider = dynamic_cast<CGUISlider*>(Create(CLSID_GUISlider));
    ASSERT_NE(nullptr, slider);
    EXPECT_FALSE(IsClickEvent(slider));
    slider->SetStateBits(GUISTATE_OFF | GUISTATE_ON, 0);
    EXPECT_TRUE(IsClickEvent(slider));
    slider->Release();
}

TEST_F(ClickEventTest, NoItemOrAnItemWithoutStateBitsIsNoClick) {
    EXPECT_FALSE(IsClickEvent(nullptr));
    IGUIItem* hook = Create(CLSID_GUIEventHook);
    ASSERT_NE(nullptr, hook);
    hook->SetStateBits(GUISTATE_OFF | GUISTATE_ON, 0);  // not supported: no state to read
    EXPECT_FALSE(IsClickEvent(hook));
    hook->Release();
}

}  // namespace
}  // namespace ovix::gfx
