// The widget tests' scene: the toolkit on a headless GL context with a GUI
// manager on the drawing device (the player's device for the widgets), a
// resource folder of flat-coloured placeholder images, fonts of fixed
// advances under every name, a screen of 480 x 800 units at stretch 1, and a
// widget host that records what the widgets ask of the player.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "ovixgfx/button.h"
#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/module_services.h"
#include "player/gui_pointer_events.h"
#include "scene_fixture.h"
#include "text_fixture.h"
#include "ui/dialogs/test_font.h"
#include "ui/dialogs/test_screen.h"
#include "ui/widgets/widget_host.h"
#include "uikit/image_items.h"
#include "uikit/screen_grid.h"

namespace ovix::mp::ui {
namespace gfxt = ovix::gfx::testing;
}  // namespace ovix::mp::ui

namespace ovix::mp::ui::testing {

struct FakeHost : public IWidgetHost {
    struct Keyboard {
        int32_t owner, mode;
        bool show;
    };
    void RequestFrameInterval(uint64_t& handle, int32_t ms) override {
        handle = ++lastHandle;
        requests.push_back(ms);
        ++held;
    }
    void CancelFrameInterval(uint64_t& handle) override {
        if (handle != 0) --held;
        handle = 0;
    }
    void PostRatingTask(int64_t id, int32_t rating) override { ratings.push_back({id, rating}); }
    int64_t GetCurrentTrackId() override {
        ++currentAsked;
        return currentTrack;
    }
    void ShowKeyboard(int32_t owner, int32_t mode, const char16_t*, bool show) override {
        keyboards.push_back({owner, mode, show});
    }
    void PostToggleKeyboard() override { ++toggles; }
    std::u16string GetKeyboardText() override { return keyboardText; }
    void SetKeyboardText(const char16_t* text) override {
        keyboardText = text != nullptr ? text : u"";
        ++textSets;
    }
    void ResetSearchState() override { ++searchResets; }
    void HapticFeedback() override { ++haptics; }
    bool IsRightToLeft() override { return rtl; }
    bool IsThai() override { return thai; }

    uint64_t lastHandle = 0;
    int held = 0;
    std::vector<int32_t> requests;
    std::vector<std::pair<int64_t, int32_t>> ratings;
    int64_t currentTrack = 77;
    int currentAsked = 0;
    std::vector<Keyboard> keyboards;
    int toggles = 0, textSets = 0, searchResets = 0, haptics = 0;
    std::u16string keyboardText;
    bool rtl = false, thai = false;
};

// A flat w x h picture of one colour.
inline void WriteFlatPng(const std::string& path, int w, int h, const uint8_t rgba[4]) {
    gfxt::Pixels p;
    p.width = w, p.height = h;
    p.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < p.rgba.size(); i += 4) std::copy(rgba, rgba + 4, &p.rgba[i]);
    ASSERT_TRUE(gfxt::WritePng(path, p));
}

class WidgetTest : public gfxt::GfxSceneTest {
protected:
    void SetUp() override {
        GfxSceneTest::SetUp();
        savedGrid_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        ovix::gfx::UpdateDisplayMetrics(480, 800, false);
        ovix::gfx::DisplayMetrics().unitStretch[0] = 1;
        ovix::gfx::DisplayMetrics().unitStretch[1] = 1;
        char dir[] = "/tmp/mp_widgetsXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dir));
        folder = dir;
        device->SetResourceFolder(folder.c_str());
        // Placeholder art: the "on" faces bright, the "off" faces dim; the art
        // is drawn for a 2560-pixel side, so 96 pixels make 30 units.
        const uint8_t white[4] = {255, 255, 255, 255}, grey[4] = {64, 64, 64, 255};
        for (const char* on :
             {"button_star_on.png", "led_rd_on.png", "button_sq_2x_on.png", "button_sq_2x_sel.png",
              "led_rd_sel.png", "button_pnext_on.png", "button_pnext_sel.png",
              "button_cancel_sel.png", "slider2_button_sel.png"})
            WriteFlatPng(folder + "/" + on, 96, 96, white);
        for (const char* off : {"button_star_off.png", "led_rd_off.png", "button_sq_2x_off.png",
                                "button_cancel_off.png", "slider2_button_off.png",
                                "button_pin_rd.png", "icon_search.png"})
            WriteFlatPng(folder + "/" + off, 96, 96, grey);
        WriteFlatPng(folder + "/slider2_background.png", 64, 12, white);
        gui = new ovix::gfx::CGUIManager();
        gui->SetFontFactory(&MakeFixedFont);
        device->SetGUIManager(gui);
        util::SetPlayerDevice(device);
        SetWidgetHost(&host);
        pointer = new ovix::gfx::CGUIPointer();
    }
    void TearDown() override {
        pointer->Release();
        pointer = nullptr;
        SetWidgetHost(nullptr);
        util::SetPlayerDevice(nullptr);
        device->SetGUIManager(nullptr);
        gui->Release();
        util::ScreenGrid() = savedGrid_;
        GfxSceneTest::TearDown();
        std::system(("rm -rf " + folder).c_str());
    }
    // The font name and the text a label shows.
    static std::string FontOf(ovix::gfx::IGUITextLabel* label) {
        auto* l = dynamic_cast<ovix::gfx::CGUITextLabel*>(label);
        return l != nullptr && l->GetFont() != nullptr ? l->GetFont()->GetName() : "";
    }
    static std::u16string TextOf(ovix::gfx::IGUITextLabel* label) {
        auto* l = dynamic_cast<ovix::gfx::CGUITextLabel*>(label);
        if (l == nullptr) return u"";
        if (l->ShownText() != nullptr) return gfxt::Text(l->ShownText(), l->ShownLength());
        std::u16string out;
        if (l->ShownTextA() != nullptr)
            for (uint32_t i = 0; i < l->ShownLength(); ++i) out += char16_t(l->ShownTextA()[i]);
        return out;
    }
    // `widget` with its windows made on the device; deleted, and null, when
    // they cannot be.
    template <class Widget>
    Widget* Created(Widget* widget) {
        if (!widget->Create(device)) {
            delete widget;
            return nullptr;
        }
        return widget;
    }
    // The device's clock set to `now`, which only the test moves, starting
    // at `at`, and a first frame drawn on it.
    void StartClock(uint64_t at) {
        now = at;
        device->SetClock([](ovix::gfx::IDevice*) -> uint64_t { return now; });
        device->Frame();
    }
    // One frame of `ms` on that clock: the windows get their tick and posted
    // events.
    void Frame(uint32_t ms) {
        now += ms;
        device->Frame();
        gui->UpdateWindows(ms);
    }
    // A touch of the test's pointer on the button's middle and its release
    // `holdMs` later, each handed on as the GUI manager does. A hold of
    // `framedFromMs` or more passes as one frame, so that the button's own
    // hold timer fires its long press before the release; a shorter one only
    // moves the clock.
    void TouchButton(ovix::gfx::IGUIButton* button, uint32_t holdMs, uint32_t framedFromMs = 0) {
        ASSERT_NE(nullptr, button);
        button->UpdateTransform();
        button->UpdateEventBox();
        const auto x = static_cast<int32_t>((button->absEventBox[0] + button->absEventBox[2]) / 2);
        const auto y = static_cast<int32_t>((button->absEventBox[1] + button->absEventBox[3]) / 2);
        ovix::gfx::SGUIEvent down =
            mp::testing::PointerEvent(pointer, ovix::gfx::GUIEVENT_PRESS, now, x, y);
        mp::testing::HandOn(button, &down);
        if (holdMs >= framedFromMs)
            Frame(holdMs);
        else
            now += holdMs;
        ovix::gfx::SGUIEvent up =
            mp::testing::PointerEvent(pointer, ovix::gfx::GUIEVENT_RELEASE, now, x, y);
        mp::testing::HandOn(button, &up);
    }
    // A group of the given size to build into, drawn by the renderer.
    ovix::gfx::IRenderableGroup* Parent(float w, float h) {
        auto* g = new ovix::gfx::CRenderableGroup();
        g->SetBoxes(0, 0, w, h);
        renderer->Add(g, 0);
        return g;
    }

    // The test's clock (see StartClock).
    static inline uint64_t now = 0;
    ovix::gfx::CGUIManager* gui = nullptr;
    // The pointer the test's touches come from (the GUI manager makes its
    // own only with the first input message).
    ovix::gfx::CGUIPointer* pointer = nullptr;
    FakeHost host;
    std::string folder;

private:
    util::SScreenGrid savedGrid_{};
};

}  // namespace ovix::mp::ui::testing
