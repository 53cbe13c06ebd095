// The main screen's control callbacks on toolkit items made in a test GL
// scene: a quick tap on a DSP switch (the display page's and the DSP
// widget's) switches the function, marks its settings row and asks for
// haptic feedback; a press held for the button's hold time opens the set-up
// (not available yet) and changes nothing; mute posts command 5; the volume
// panel's sliders set the volume and the playback gain and post the merged
// global gain, and their value texts follow; the preamp's double tap resets
// it; the press tint; the gain labels' places; the typed gain entry, kept
// inside the sliders' ranges; the gain hook's press and release; the library
// header's and artwork page's buttons; play and pause; the seek requests of
// the position slider and the progress bar; and haptic feedback itself.
#include "ui/screens/main/main_screen_callbacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui_pointer_events.h"
#include "label_text.h"
#include "ovixgfx/button.h"
#include "ovixgfx/event_hook.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/slider.h"
#include "player/core/player_commands.h"
#include "player/core/player_posts.h"
#include "player/dsp/dsp_part_data.h"
#include "player/host/screens_part_data.h"
#include "player/lists/browse_categories.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/ports/app_entry.h"
#include "player/ports/platform_callbacks.h"
#include "player/state/settings_block.h"
#include "player/tasks/player_lock.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "scene_fixture.h"
#include "services/unavailable_log.h"
#include "settings/eq_presets.h"
#include "text_fixture.h"
#include "ui/dialogs/list_chooser.h"
#include "ui/screens/browser/browser_layer.h"
#include "ui/screens/browser/global_search.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/main/main_screen_controls.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/panels/gain_ctrl.h"
#include "ui/widgets/panels/library_category.h"
#include "ui/widgets/widget_host.h"
#include "uikit/image_items.h"

namespace ovix::mp {
namespace {

namespace gfx = ovix::gfx;

std::vector<int32_t> g_callbackVibrations;
void RecordCallbackVibration(int32_t value) { g_callbackVibrations.push_back(value); }

// Task-body arguments as the volume change's body reads them.
struct SCallbackVolumeChange {
    int32_t percent;
    uint8_t fromPlatform;
};

class MainScreenCallbacks : public gfx::testing::GfxSceneTest {
protected:
    void SetUp() override {
        GfxSceneTest::SetUp();
        gfx::UpdateDisplayMetrics(480, 800, false);
        gfx::DisplayMetrics().unitStretch[0] = 1;
        gfx::DisplayMetrics().unitStretch[1] = 1;
        gui = new gfx::CGUIManager();
        device->SetGUIManager(gui);
        util::SetPlayerDevice(device);
        player = std::make_unique<CPlayer>();
        player->ResetDspDefaults();
        player->TakeDirtyAreas();
        player->StoreVibrator(true);
        g_callbackVibrations.clear();
        SetPlatformCallback(kCallbackVibrate,
                            reinterpret_cast<PlatformCallback>(&RecordCallbackVibration));
        ui::MainScreen() = {};
        // The GUI manager makes its pointer with the first input message;
        // the events here carry one of their own.
        pointer = new gfx::CGUIPointer();
        items.push_back(pointer);
    }
    void TearDown() override {
        ui::MainScreen() = {};
        for (gfx::IRenderable* item : items) item->Release();
        SetPlatformCallback(kCallbackVibrate, nullptr);
        player.reset();
        util::SetPlayerDevice(nullptr);
        device->SetGUIManager(nullptr);
        gui->Release();
        GfxSceneTest::TearDown();
    }

    // A main-screen switch: release mode, no move check, held 1000 ms for a
    // long press, the callback given.
    gfx::IGUIButton* Switch(gfx::GUIValueCallback callback) {
        auto* button = new gfx::CGUIButton();
        button->SetMode(gfx::GUIBUTTON_MODE_RELEASE);
        button->SetOptions(gfx::GUIBUTTON_NO_MOVE_CHECK);
        button->SetHoldTime(1000, gui);
        button->SetValueCallback(callback);
        items.push_back(button);
        return button;
    }
    gfx::CGUISlider* Slider(int32_t low, int32_t high) {
        auto* slider = new gfx::CGUISlider();
        slider->SetRange(low, high);
        items.push_back(slider);
        return slider;
    }
    gfx::SGUIEvent Event(uint32_t flags, uint64_t time, int32_t x = 10, int32_t y = 10) {
        return testing::PointerEvent(pointer, flags, time, x, y);
    }
    void Tap(gfx::IRenderable* item, uint64_t at, uint64_t length) {
        testing::TapAt(pointer, item, at, length, 10, 10);
    }
    // A press held through the hold time: the GUI manager's timer fires.
    void Hold(gfx::IGUIButton* button, uint32_t ms) {
        gfx::SGUIEvent down = Event(gfx::GUIEVENT_PRESS, 5000);
        button->OnEvent(&down);
        button->Tick(ms);
        gfx::SGUIEvent up = Event(gfx::GUIEVENT_RELEASE, 5000 + ms + 200);
        button->OnEvent(&up);
    }
    // The queued tasks of a type, taken out of the queue.
    std::vector<oxautil::EventObject*> Take(uint32_t type) {
        std::vector<oxautil::EventObject*> out;
        while (oxautil::EventObject* t = posts::TakeFirstQueued(player->GetTaskQueue(), type))
            out.push_back(t);
        return out;
    }
    void Release(std::vector<oxautil::EventObject*>& tasks) {
        for (oxautil::EventObject* t : tasks) player->ReleaseTask(t);
        tasks.clear();
    }
    int HapticPosts() {
        auto tasks = Take(kTaskHaptic);
        const int n = static_cast<int>(tasks.size());
        Release(tasks);
        return n;
    }
    void UseEqPreset() {
        SEQPresetRef* ref = MakeEqPresetRef(CreateGraphicPreset(2, 40));
        player->SelectEqPreset(ref, false);
        ReleaseEqPresetRef(ref);
    }
    bool Logged(const std::string& seam) {
        const auto seams = util::LoggedUnavailable();
        return std::find(seams.begin(), seams.end(), seam) != seams.end();
    }

    PlayerLockScope lock;
    gfx::CGUIManager* gui = nullptr;
    gfx::CGUIPointer* pointer = nullptr;
    std::unique_ptr<CPlayer> player;
    std::vector<gfx::IRenderable*> items;
};

bool DirtyBit(const CPlayer& player, uint32_t bit) {
    return (player.DirtyAreas() & (1u << bit)) != 0;
}

TEST_F(MainScreenCallbacks, AQuickTapOnADspButtonSwitchesItsFunctionOn) {
    UseEqPreset();
    const struct {
        const char* name;
        gfx::GUIValueCallback callback;
        bool (*on)(const CPlayer&);
        uint32_t row;
    } cases[] = {
        {"EQ", &ui::OnEqButton, [](const CPlayer& p) { return p.Settings().EqEnabled; }, 2},
        {"COMPRESSOR", &ui::OnCompressorButton,
         [](const CPlayer& p) { return p.DspOptions().compressorEnabled; }, 10},
        {"AGC", &ui::OnAgcButton, [](const CPlayer& p) { return p.DspOptions().agcEnabled; }, 11},
        {"AGP", &ui::OnAgpButton, [](const CPlayer& p) { return p.Settings().AGP; }, 13},
    };
    uint64_t at = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        player->TakeDirtyAreas();
        gfx::IGUIButton* button = Switch(c.callback);
        Tap(button, at, 80);
        EXPECT_TRUE(c.on(*player));
        EXPECT_TRUE(DirtyBit(*player, c.row));
        EXPECT_EQ(1, button->GetValue());
        EXPECT_EQ(1, HapticPosts());
        // A second tap switches it off again.
        Tap(button, at + 1000, 80);
        EXPECT_FALSE(c.on(*player));
        EXPECT_EQ(0, button->GetValue());
        EXPECT_EQ(1, HapticPosts());
        at += 5000;
    }
}

TEST_F(MainScreenCallbacks, TheEqualiserWithoutAPresetStaysOffAndSoDoesItsButton) {
    gfx::IGUIButton* button = Switch(&ui::OnEqButton);
    Tap(button, 1000, 80);
    EXPECT_FALSE(player->Settings().EqEnabled);
    EXPECT_EQ(0, button->GetValue());
}

TEST_F(MainScreenCallbacks, HoldingADspButtonOpensItsSetUpAndChangesNothing) {
    UseEqPreset();
    const struct {
        const char* name;
        gfx::GUIValueCallback callback;
        bool (*on)(const CPlayer&);
        const char* dialog;
    } cases[] = {
        {"COMPRESSOR", &ui::OnCompressorButton,
         [](const CPlayer& p) { return p.DspOptions().compressorEnabled; },
         "CompressorSetupDialog"},
        {"EQ", &ui::OnEqButton, [](const CPlayer& p) { return p.Settings().EqEnabled; },
         "EQSetupDialog"},
        {"AGC", &ui::OnAgcButton, [](const CPlayer& p) { return p.DspOptions().agcEnabled; },
         "AgcSetupDialog"},
        {"AGP", &ui::OnAgpButton, [](const CPlayer& p) { return p.Settings().AGP; },
         "AGPSetupDialog"},
        {"PREAMP", &ui::OnPreampButton, [](const CPlayer&) { return false; }, "HWSetupDialog"},
        {"FILTER", &ui::OnFilterButton, [](const CPlayer&) { return false; },
         "DSPFilterSetupDialog"},
        {"SILENCE", &ui::OnSilenceButton, [](const CPlayer&) { return false; },
         "SilenceDetectionSetupDialog"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        player->TakeDirtyAreas();
        const bool before = c.on(*player);
        gfx::IGUIButton* button = Switch(c.callback);
        Hold(button, 1000);
        EXPECT_EQ(before, c.on(*player));
        EXPECT_EQ(0u, player->DirtyAreas());
        EXPECT_EQ(0, button->GetValue());
        // The entry opens nothing while the dialog class is not registered.
        EXPECT_TRUE(Logged(std::string(c.dialog) + "::Show"));
        EXPECT_EQ(1, HapticPosts());
    }
    // Held on a button that is on: it stays on.
    player->SetCompressorEnabled(true);
    gfx::IGUIButton* on = Switch(&ui::OnCompressorButton);
    on->SetValue(1, 0);
    Hold(on, 1200);
    EXPECT_TRUE(player->DspOptions().compressorEnabled);
    EXPECT_EQ(1, on->GetValue());
}

TEST_F(MainScreenCallbacks, MutePostsCommandFiveWithTheNewState) {
    for (int32_t state : {1, 0}) {
        SCOPED_TRACE(state);
        ui::OnMuteButton(state, nullptr);
        auto tasks = Take(kTaskExecuteCommand);
        ASSERT_EQ(1u, tasks.size());
        SCommandRecord record;
        ASSERT_TRUE(GetTaskArgs<kTaskExecuteCommand>(tasks[0], record));
        EXPECT_EQ(commands::kMute, record.command);
        EXPECT_EQ(state, record.first);
        Release(tasks);
    }
}

TEST_F(MainScreenCallbacks, TheVolumeSliderSetsTheGlobalVolume) {
    // -6 dB and -10 dB as linear amplitudes (10^(-6/20), 10^(-10/20)).
    const struct {
        int32_t millibel;
        float linear;
    } cases[] = {{0, 1.0f}, {-600, 0.501187f}, {-1000, 0.316228f}, {-6000, 0.001f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.millibel);
        player->TakeDirtyAreas();
        ui::OnVolumeSlider(c.millibel, nullptr);
        EXPECT_EQ(c.millibel, player->MasterVolumeMb());
        EXPECT_NEAR(c.linear, player->MasterVolume(), 1e-5);
        EXPECT_TRUE(DirtyBit(*player, 13));
    }
}

TEST_F(MainScreenCallbacks, MovingASliderRewritesItsValueText) {
    auto* font = new gfx::testing::FixedFont();
    ui::SMainSlider* sliders[] = {&ui::MainScreen().volume, &ui::MainScreen().preamp,
                                  &ui::MainScreen().global};
    for (ui::SMainSlider* s : sliders) {
        auto* label = new gfx::CGUITextLabel();
        label->SetFont(font);
        label->SetTextA("-", 0, 0);
        items.push_back(label);
        s->valueLabel = label;
    }
    player->ScreensPart().GuiRoot().Attach(gui);
    ui::OnVolumeSlider(-600, nullptr);
    EXPECT_EQ(u"-6.00", testing::ShownLabelText(sliders[0]->valueLabel));
    ui::OnPreampSlider(350, nullptr);
    EXPECT_EQ(u"+3.50", testing::ShownLabelText(sliders[1]->valueLabel));
    ui::OnVolumeSlider(0, nullptr);
    EXPECT_EQ(u"+0.00", testing::ShownLabelText(sliders[0]->valueLabel));
    player->SetDeviceVolume(42, false, false, false);
    EXPECT_EQ(u"42", testing::ShownLabelText(sliders[2]->valueLabel));
    player->ScreensPart().GuiRoot().Drop();
    font->Release();
}

TEST_F(MainScreenCallbacks, ThePreampSliderSetsThePlaybackGainAndADoubleTapResetsIt) {
    ui::OnPreampSlider(-1200, nullptr);
    EXPECT_EQ(-1200, player->SoundGainMb());
    EXPECT_NEAR(0.251189f, player->SoundGain(), 1e-5);  // 10^(-12/20)
    EXPECT_TRUE(DirtyBit(*player, 13));

    gfx::CGUISlider* slider = Slider(-3000, 3000);
    slider->SetMultiPressCallback(&ui::OnPreampSliderRepeat, 2);
    ui::MainScreen().preamp.slider = slider;
    player->TakeDirtyAreas();
    // One tap does nothing; the second within 250 ms resets the gain.
    Tap(slider, 10000, 40);
    EXPECT_EQ(-1200, player->SoundGainMb());
    Tap(slider, 10150, 40);
    EXPECT_EQ(0, player->SoundGainMb());
    EXPECT_FLOAT_EQ(1.0f, player->SoundGain());
    EXPECT_TRUE(DirtyBit(*player, 13));
    // A single repeat count is no double tap.
    ui::OnPreampSlider(500, nullptr);
    ui::OnPreampSliderRepeat(1, slider);
    EXPECT_EQ(500, player->SoundGainMb());
}

TEST_F(MainScreenCallbacks, TheGlobalSliderPostsOneMergedVolumeChange) {
    ui::OnGlobalSlider(30, nullptr);
    ui::OnGlobalSlider(45, nullptr);
    ui::OnGlobalSlider(60, nullptr);
    auto tasks = Take(kTaskVolumeChange);
    ASSERT_EQ(1u, tasks.size());
    SCallbackVolumeChange args{};
    ASSERT_TRUE(GetTaskArgs<kTaskVolumeChange>(tasks[0], args));
    EXPECT_EQ(60, args.percent);
    EXPECT_EQ(0, args.fromPlatform);
    const auto* header = static_cast<const STaskHeader*>(tasks[0]->event_data);
    EXPECT_TRUE(header->body == BodyOf<&CPlayer::VolumeChangeTask>);
    Release(tasks);
}

TEST_F(MainScreenCallbacks, PressingAVolumePanelSliderLightsItsTrack) {
    gfx::CGUISlider* slider = Slider(-6000, 0);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    gfx::IRenderable* track = ui::Rect(10, 4, grey);
    ASSERT_NE(nullptr, track);
    track->AddRef();
    items.push_back(track);
    slider->SetCaption(track);
    slider->SetStateCallback(&ui::OnVolumePanelSliderState);
    float base[4];
    ui::MainBaseColour(base);
    gfx::SGUIEvent down = Event(gfx::GUIEVENT_PRESS, 100);
    slider->OnEvent(&down);
    const gfx::SMaterial* m = track->GetMaterial();
    ASSERT_NE(nullptr, m);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(0.8f * base[i] + 0.1f, m->colour[i]) << i;
    EXPECT_FLOAT_EQ(0.8f, m->colour[3]);
    gfx::SGUIEvent up = Event(gfx::GUIEVENT_RELEASE, 200);
    slider->OnEvent(&up);
    m = track->GetMaterial();
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(base[i], m->colour[i]) << i;
    EXPECT_FLOAT_EQ(base[3] * 0.95f, m->colour[3]);
}

TEST_F(MainScreenCallbacks, TheGainLabelsSitAtTheBottomMiddleAndTopOfTheirParent) {
    const struct {
        float stretchY;
        float labelBox, parentBox;
        float x;
        float minY, zeroY, maxY;
    } cases[] = {
        // Heights in units: label 20, parent 300.
        {1.0f, 20, 300, 7, 20, 140, 270},
        // Stretch 2: the same heights in units, the margins halved.
        {2.0f, 40, 600, 0, 15, 140, 280},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stretchY);
        gfx::DisplayMetrics().unitStretch[1] = c.stretchY;
        auto* parent = new gfx::CRenderableGroup();
        parent->AddRef();
        items.push_back(parent);
        parent->SetBoxes(0, 0, 100, c.parentBox);
        gfx::CRenderableGroup* labels[3];
        for (auto*& l : labels) {
            l = new gfx::CRenderableGroup();
            l->SetBoxes(0, 0, 30, c.labelBox);
            parent->Add(l, 0);
        }
        auto* record = new ui::SLabelPositionUD();
        record->offset[0] = c.x;
        ui::LayoutGainMinLabel(labels[0], c.x != 0 ? record : nullptr);
        ui::LayoutGainZeroLabel(labels[1], c.x != 0 ? record : nullptr);
        ui::LayoutGainMaxLabel(labels[2], c.x != 0 ? record : nullptr);
        record->Destroy();
        const float want[3] = {c.minY, c.zeroY, c.maxY};
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(c.x, labels[i]->GetPosition()->x) << i;
            EXPECT_FLOAT_EQ(want[i], labels[i]->GetPosition()->y) << i;
        }
    }
}

TEST_F(MainScreenCallbacks, TheGainEntryStartsWithTheValueShown) {
    const struct {
        ui::EGainTarget target;
        float level;
        const char16_t* text;
    } cases[] = {
        {ui::EGainTarget::kVolume, 1.0f, u"+0.00"},
        {ui::EGainTarget::kVolume, 0.5f, u"-6.02"},  // 20 log10(0.5) = -6.0206
        {ui::EGainTarget::kVolume, 0.0f, u"-758.00"},
        {ui::EGainTarget::kPreamp, 2.0f, u"+6.02"},
        {ui::EGainTarget::kGlobal, 0.554f, u"55"},
        {ui::EGainTarget::kGlobal, 1.0f, u"100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.target));
        player->DspPart().SetMasterVolume(c.level);
        player->DspPart().SetSoundGain(c.level);
        player->DspPart().SetVolumeLevel(c.level);
        EXPECT_EQ(std::u16string(c.text), ui::GainEntryText(*player, c.target));
    }
}

TEST_F(MainScreenCallbacks, ATypedGainStaysInsideItsSlidersRange) {
    constexpr int32_t kUnchanged = 12345;
    const struct {
        ui::EGainTarget target;
        const char16_t* text;
        int32_t want;  // millibel or percent; kUnchanged: nothing happens
    } cases[] = {
        {ui::EGainTarget::kPreamp, u"3.5", 350},
        {ui::EGainTarget::kPreamp, u"+3.50", 350},
        {ui::EGainTarget::kPreamp, u" -12.25", -1225},
        {ui::EGainTarget::kPreamp, u"3.5 dB", 350},
        {ui::EGainTarget::kPreamp, u"40", 3000},
        {ui::EGainTarget::kPreamp, u"-1e300", -3000},
        {ui::EGainTarget::kPreamp, u"abc", kUnchanged},
        {ui::EGainTarget::kPreamp, u"", kUnchanged},
        {ui::EGainTarget::kPreamp, u"- 3", kUnchanged},
        {ui::EGainTarget::kPreamp, u"inf", kUnchanged},
        {ui::EGainTarget::kPreamp, u"nan", kUnchanged},
        {ui::EGainTarget::kVolume, u"-6", -600},
        {ui::EGainTarget::kVolume, u"-0.004", 0},
        {ui::EGainTarget::kVolume, u"3.5", 0},
        {ui::EGainTarget::kVolume, u"-80", -6000},
        {ui::EGainTarget::kVolume, u"--5", kUnchanged},
        {ui::EGainTarget::kGlobal, u"55.4", 55},
        {ui::EGainTarget::kGlobal, u"150", 100},
        {ui::EGainTarget::kGlobal, u"-3", 0},
        {ui::EGainTarget::kGlobal, u"x", kUnchanged},
    };
    gfx::CGUISlider* volume = Slider(-6000, 0);
    gfx::CGUISlider* preamp = Slider(-3000, 3000);
    volume->SetRailLength(100);
    preamp->SetRailLength(100);
    ui::MainScreen().volume.slider = volume;
    ui::MainScreen().preamp.slider = preamp;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        player->DspPart().SetMasterVolumeMb(kUnchanged);
        player->DspPart().SetSoundGainMb(kUnchanged);
        player->TakeDirtyAreas();
        const bool applied = ui::ApplyGainEntry(*player, c.target, c.text);
        EXPECT_EQ(c.want != kUnchanged, applied);
        auto tasks = Take(kTaskVolumeChange);
        switch (c.target) {
            case ui::EGainTarget::kVolume:
                EXPECT_EQ(c.want, player->MasterVolumeMb());
                if (applied) {
                    EXPECT_EQ(c.want, volume->GetValue());
                }
                EXPECT_EQ(kUnchanged, player->SoundGainMb());
                EXPECT_EQ(applied, DirtyBit(*player, 13));
                EXPECT_TRUE(tasks.empty());
                break;
            case ui::EGainTarget::kPreamp:
                EXPECT_EQ(c.want, player->SoundGainMb());
                if (applied) {
                    EXPECT_EQ(c.want, preamp->GetValue());
                }
                EXPECT_EQ(kUnchanged, player->MasterVolumeMb());
                EXPECT_EQ(applied, DirtyBit(*player, 13));
                EXPECT_TRUE(tasks.empty());
                break;
            case ui::EGainTarget::kGlobal: {
                EXPECT_EQ(kUnchanged, player->MasterVolumeMb());
                EXPECT_EQ(kUnchanged, player->SoundGainMb());
                ASSERT_EQ(applied ? 1u : 0u, tasks.size());
                if (applied) {
                    SCallbackVolumeChange args{};
                    ASSERT_TRUE(GetTaskArgs<kTaskVolumeChange>(tasks[0], args));
                    EXPECT_EQ(c.want, args.percent);
                }
                break;
            }
        }
        Release(tasks);
    }
}

TEST_F(MainScreenCallbacks, TheDialogsResultReachesThePreampWhenOnlyItsSliderShows) {
    ui::OnGainEntryResult(u"3.5",
                          reinterpret_cast<void*>(static_cast<intptr_t>(ui::EGainTarget::kPreamp)));
    EXPECT_EQ(350, player->SoundGainMb());
    // A context that names no slider changes nothing.
    ui::OnGainEntryResult(u"-2", reinterpret_cast<void*>(static_cast<intptr_t>(7)));
    EXPECT_EQ(350, player->SoundGainMb());
}

TEST_F(MainScreenCallbacks, TheGainHookCapturesAPressAndLeavesAReleaseWithoutADialog) {
    gfx::CGUISlider* volume = Slider(-6000, 0);
    gfx::CGUISlider* preamp = Slider(-3000, 3000);
    ui::MainScreen().volume.slider = volume;
    ui::MainScreen().preamp.slider = preamp;
    auto* hook = new gfx::CGUIEventHook();
    items.push_back(hook);
    hook->SetBoxes(0, 0, 100, 40);
    hook->UpdateTransform();

    // No pointer device, or no visible slider: not for the hook.
    gfx::SGUIEvent bare = Event(gfx::GUIEVENT_PRESS, 10);
    bare.pointer = nullptr;
    EXPECT_EQ(0u, ui::OnGainHookEvent(&bare, hook).code);
    volume->SetVisible(0);
    preamp->SetVisible(0);
    gfx::SGUIEvent press = Event(gfx::GUIEVENT_PRESS, 10);
    EXPECT_EQ(0u, ui::OnGainHookEvent(&press, hook).code);

    // Only the preamp shows: the press is the hook's.
    preamp->SetVisible(1);
    EXPECT_EQ(1u, ui::OnGainHookEvent(&press, hook).code);
    EXPECT_TRUE(pointer->IsCapturing(1, hook->GetId()));
    // A press outside the hook is not.
    gfx::SGUIEvent outside = Event(gfx::GUIEVENT_PRESS, 20, 300, 300);
    EXPECT_EQ(0u, ui::OnGainHookEvent(&outside, hook).code);
    // The release lets the pointer go; the text entry cannot open yet, so
    // the event stays unhandled and the gain as it was.
    player->DspPart().SetSoundGainMb(-200);
    gfx::SGUIEvent release = Event(gfx::GUIEVENT_RELEASE, 30);
    EXPECT_EQ(0u, ui::OnGainHookEvent(&release, hook).code);
    EXPECT_FALSE(pointer->IsCapturing(1, hook->GetId()));
    EXPECT_EQ(-200, player->SoundGainMb());
}

TEST_F(MainScreenCallbacks, TheLibraryHeaderButtonsGoBackOffAndAskTheBrowser) {
    const struct {
        const char* name;
        gfx::GUIValueCallback callback;
        int32_t after;  // the button's value after the callback
        bool haptic;
        const char* seam;  // what the dialogs or the widgets are asked (null: none)
        int32_t index;     // the browser's current index after it (-1: not asked)
    } cases[] = {
        {"PREV", &ui::OnPrevButton, 0, true, nullptr, 0},
        {"NEXT", &ui::OnNextButton, 0, true, nullptr, 1},
        // Opens the library category strip: checked after the table.
        {"CATG", &ui::OnCategoryButton, 1, true, nullptr, -1},
        // Opens the source chooser: checked after the table.
        {"NEW", &ui::OnNewButton, 0, true, nullptr, -1},
        {"SET", &ui::OnSetButton, 0, true, nullptr, -1},
        // Adds nothing on an artists layer: the radio layer's case follows.
        {"NEW-URL", &ui::OnNewUrlButton, 0, true, nullptr, -1},
        {"MSELECT", &ui::OnMultiSelectButton, 0, true, "MultiselectManageDialog::Show", -1},
        {"SEARCH", &ui::OnSearchButton, 0, true, nullptr, -1},
        // The lookup bar needs the main screen's hooks (list_find_test.cpp).
        {"LOOKUP", &ui::OnLookupButton, 0, true, nullptr, -1},
        // No artwork view or browser to step: the button only goes off again.
        {"artwork back", &ui::OnArtworkSwitchBack, 0, false, nullptr, -1},
        {"artwork forward", &ui::OnArtworkSwitchForward, 0, false, nullptr, -1},
        {"on-screen artwork", &ui::OnScreenArtworkButton, 1, false, nullptr, -1},
        // Opens the gain panel: checked after the table.
        {"on-screen volume", &ui::OnScreenVolumeButton, 1, false, nullptr, -1},
    };
    // The gain panel's backdrop, so that the panel can open.
    char dir[] = "/tmp/mp_callbacksXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    const std::string art = dir;
    gfx::testing::Pixels flat;
    flat.width = 8, flat.height = 8;
    flat.rgba.assign(8 * 8 * 4, 200);
    ASSERT_TRUE(gfx::testing::WritePng(art + "/back_gainctrl.png", flat));
    device->SetResourceFolder(art.c_str());
    // The browser stands on the second of two layers of its category.
    player->ScreensPart().SetCurrentCategory(1);
    for (uint32_t depth = 0; depth < 2; ++depth) {
        CPlayer::BrowserLayerPtr layer(new CPlayer::SBrowserLayer());
        layer->category = depth == 0 ? CPlayer::SBrowserLayer::kTopCategory : 1;
        layer->depth = depth;
        player->PushBrowserLayer(std::move(layer), true);
    }
    uint64_t at = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gfx::IGUIButton* button = Switch(c.callback);
        // A quick tap: the click turns the button on, the callback decides.
        Tap(button, at, 60);
        at += 2000;
        EXPECT_EQ(c.after, button->GetValue());
        EXPECT_EQ(c.haptic ? 1 : 0, HapticPosts());
        if (c.seam != nullptr) {
            EXPECT_TRUE(Logged(c.seam)) << c.seam;
        }
        if (c.index >= 0) {
            EXPECT_EQ(c.index, player->BrowserIndex(1));
        }
        // The search button opens the search window.
        if (c.callback == &ui::OnSearchButton) {
            EXPECT_NE(SGlobalSearchDialogResultListener::Open(), nullptr);
        }
    }
    // The new button opened the chooser of the new source's place.
    IDialogWindow* sources = FindOpenDialog("LIST-SEL-T[1]");
    ASSERT_NE(nullptr, sources);
    auto* chooserData = dynamic_cast<ListSelectDialog::CWindowData*>(sources->GetWindowData());
    ASSERT_NE(nullptr, chooserData);
    EXPECT_EQ(chooserData->titleKey, "LBL__SOURCE_SELECTION");
    // The category button opened the library category strip; a second tap
    // sends it away.
    IDialogWindow* strip = ui::WidgetHost().GetLibraryCategoryWidget();
    ASSERT_NE(nullptr, strip);
    ui::OnCategoryButton(0, nullptr);
    EXPECT_TRUE(dynamic_cast<ui::LibraryCategoryWidget*>(strip)->Closing());
    // The on-screen volume switch opened the gain panel; switching it off
    // sends the panel away, and it closes once it has slid out.
    auto* panel = dynamic_cast<ui::GainCtrlWidget*>(ui::WidgetHost().GetGainWidget());
    ASSERT_NE(nullptr, panel);
    EXPECT_FALSE(panel->SlidingOut());
    ui::OnScreenVolumeButton(0, nullptr);
    EXPECT_TRUE(panel->SlidingOut());
    for (int i = 0; i < 500 && ui::WidgetHost().GetGainWidget() != nullptr; ++i) {
        at += 16;
        device->Frame();
        gui->UpdateWindows(16);
    }
    EXPECT_EQ(nullptr, ui::WidgetHost().GetGainWidget());
    EXPECT_EQ(nullptr, ui::WidgetHost().GetLibraryCategoryWidget()) << "slid out as well";
    // On the radio layer the add button opens the form of a new station
    // (its class is not registered here, so the call is logged, once a
    // process: another case may have logged it first).
    player->ScreensPart().SetCurrentCategory(kBrowseRadio);
    Tap(Switch(&ui::OnNewUrlButton), at, 60);
    at += 2000;
    EXPECT_TRUE(Logged("RadioManageDialog::Show"));
    std::system(("rm -rf " + art).c_str());
}

TEST_F(MainScreenCallbacks, TheDspWidgetsCrossfeedAndSurroundSwitch) {
    const struct {
        const char* name;
        gfx::GUIValueCallback callback;
        bool (*on)(const CPlayer&);
        uint32_t row;
        const char* dialog;
    } cases[] = {
        {"crossfeed", &ui::OnCrossfeedButton,
         [](const CPlayer& p) { return p.DspOptions().crossfeedEnabled; }, 6,
         "CrossfeedSetupDialog"},
        {"surround", &ui::OnSurroundButton,
         [](const CPlayer& p) { return p.DspOptions().surroundEnabled; }, 7, "SurroundSetupDialog"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        player->TakeDirtyAreas();
        gfx::IGUIButton* button = Switch(c.callback);
        Tap(button, 1000, 80);
        EXPECT_TRUE(c.on(*player));
        EXPECT_TRUE(DirtyBit(*player, c.row));
        EXPECT_EQ(1, HapticPosts());
        Hold(button, 1000);
        EXPECT_TRUE(c.on(*player));
        EXPECT_EQ(1, button->GetValue());
        // The entry opens nothing while the dialog class is not registered.
        EXPECT_TRUE(Logged(std::string(c.dialog) + "::Show"));
        EXPECT_EQ(1, HapticPosts());
    }
}

TEST_F(MainScreenCallbacks, PlayAndPausePostTheirCommands) {
    auto command = [this](int32_t& first) {
        auto tasks = Take(kTaskExecuteCommand);
        int32_t id = -1;
        if (tasks.size() == 1) {
            SCommandRecord record;
            if (GetTaskArgs<kTaskExecuteCommand>(tasks[0], record)) id = record.command;
            first = record.first;
        }
        Release(tasks);
        return id;
    };
    int32_t first = 0;
    // A quick tap on pause, then a long one.
    gfx::IGUIButton* pause = Switch(&ui::OnPlayPauseButton);
    pause->SetValue(1, 0);
    Tap(pause, 1000, 60);
    EXPECT_EQ(commands::kPause, command(first));
    EXPECT_EQ(1, first);
    pause->SetValue(1, 0);
    Hold(pause, 1000);
    EXPECT_EQ(commands::kPause, command(first));
    EXPECT_EQ(3, first);

    // Play without a list and the last one not found (its reference does
    // not resolve): the button goes back off and the all-songs list opens
    // instead of a play command; with it open, the next play is the command.
    gfx::IGUIButton* play = Switch(&ui::OnPlayPauseButton);
    ASSERT_EQ(nullptr, player->ActiveList());
    player->SetUnresolvedListRef("not a list reference");
    EXPECT_EQ(nullptr, ui::FindLastPlayList(*player));
    Tap(play, 9000, 60);
    EXPECT_EQ(0, play->GetValue());
    ASSERT_NE(nullptr, player->ActiveList());
    EXPECT_EQ(-1, command(first));
    EXPECT_EQ(0, HapticPosts());
    Tap(play, 12000, 60);
    EXPECT_EQ(commands::kPlay, command(first));
    EXPECT_EQ(1, first);
}

TEST_F(MainScreenCallbacks, TheProgressBarAndPositionSliderAskForASeek) {
    ui::OnPositionSlider(2500, nullptr);
    EXPECT_TRUE(player->PlaybackPart().Seek().pending);
    EXPECT_EQ(2500, player->PlaybackPart().Seek().position);
    EXPECT_TRUE(DirtyBit(*player, 18));

    gfx::CGUISlider* slider = Slider(0, 10000);
    slider->SetStateCallback(&ui::OnPositionSliderState);
    gfx::SGUIEvent down = Event(gfx::GUIEVENT_PRESS, 100);
    slider->OnEvent(&down);
    EXPECT_TRUE(player->PlaybackPart().Seek().held);
    gfx::SGUIEvent up = Event(gfx::GUIEVENT_RELEASE, 200);
    slider->OnEvent(&up);
    EXPECT_FALSE(player->PlaybackPart().Seek().held);

    // A bar from x 40 to 440: the tap's place along it in ten-thousandths,
    // kept on the bar.
    auto* bar = new gfx::CRenderableGroup();
    items.push_back(bar);
    bar->SetBoxes(40, 0, 440, 12);
    const struct {
        int32_t x;
        int32_t position;
    } cases[] = {{240, 5000}, {41, 25}, {439, 9975}, {10, 0}, {900, 10000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        player->PlaybackPart().Seek().pending = false;
        player->TakeDirtyAreas();
        gfx::SGUIEvent tap = Event(gfx::GUIEVENT_PRESS, 300, c.x, 6);
        EXPECT_EQ(1u, ui::OnProgressBarEvent(&tap, bar).code);
        EXPECT_TRUE(player->PlaybackPart().Seek().pending);
        EXPECT_TRUE(player->PlaybackPart().Seek().withFeedback);
        EXPECT_EQ(c.position, player->PlaybackPart().Seek().position);
        EXPECT_TRUE(DirtyBit(*player, 18));
    }
    // Only a press seeks.
    player->PlaybackPart().Seek().pending = false;
    gfx::SGUIEvent release = Event(gfx::GUIEVENT_RELEASE, 400, 240, 6);
    EXPECT_EQ(0u, ui::OnProgressBarEvent(&release, bar).code);
    EXPECT_FALSE(player->PlaybackPart().Seek().pending);
}

TEST_F(MainScreenCallbacks, HapticFeedbackVibratesOnceForABurstOfPresses) {
    player->MutableSettings().VibratorDur = 35;
    player->HapticFeedback();
    player->HapticFeedback();
    auto tasks = Take(kTaskHaptic);
    ASSERT_EQ(1u, tasks.size());
    player->RunTask(tasks[0]);
    Release(tasks);
    EXPECT_EQ(std::vector<int32_t>{35}, g_callbackVibrations);
    // Without the setting, or while the interface is suspended: nothing.
    player->StoreVibrator(false);
    player->HapticFeedback();
    EXPECT_EQ(0, HapticPosts());
    player->StoreVibrator(true);
    player->SetInterfaceSuspended(true);
    player->HapticFeedback();
    EXPECT_EQ(0, HapticPosts());
}

}  // namespace
}  // namespace ovix::mp
