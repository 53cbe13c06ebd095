// The control callbacks on the real main screen, built on a
// headless OpenGL ES context over a media folder of flat placeholder images:
// a quick tap on EQ switches the equaliser on, holding COMPRESSOR for 1000 ms
// changes nothing, the mute button posts command 5, dragging the volume
// thumb sets the volume and rewrites the value text, a press anywhere on the
// thumb at full volume reaches the slider (the value text, and the gain hook
// over it, stand below the track), a double tap on the
// preamp slider resets the playback gain, the gain labels stand at the
// bottom, middle and top of the volume panel, the gain hook lies on the
// volume's value text, the volume refresh moves the knobs to the levels
// held (not while the player closes), the gain control shows the slider its
// switches choose with that slider's scale (the top mark lit at 0 dB), a tap
// on PREAMP switches it to the preamp, and the stereo stage's button follows
// the stereo DSP type.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gui_pointer_events.h"
#include "kestrov/testing.h"
#include "label_text.h"
#include "ovixgfx/button.h"
#include "ovixgfx/event_hook.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/slider.h"
#include "player/core/core_part_data.h"
#include "player/core/player_commands.h"
#include "player/core/player_posts.h"
#include "player/core/process_services.h"
#include "player/dsp/dsp_part_data.h"
#include "player/host/screens_part_data.h"
#include "player/player.h"
#include "player/state/settings_block.h"
#include "player/tasks/player_lock.h"
#include "player/tasks/task_types.h"
#include "scene_fixture.h"
#include "settings/eq_presets.h"
#include "text_fixture.h"
#include "ui/screens/interface/interface_entry_calls.h"
#include "ui/screens/main/main_screen.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/edit_text_field.h"
#include "ui/widgets/widget_host.h"
#include "uikit/image_items.h"
#include "uikit/screen_grid.h"

namespace ovix::mp {
namespace {

namespace gfx = ovix::gfx;

// The placeholder art the main screen asks for: square buttons 64 x 64, the
// double-width ones 128 x 64, the slider parts in their own shapes.
struct SControlArt {
    const char* name;
    int width, height;
};
const SControlArt kControlArt[] = {
    {"button_sq_off.png", 64, 64},
    {"button_sq_on.png", 64, 64},
    {"button_sq_sel.png", 64, 64},
    {"button_sq_2x_off.png", 128, 64},
    {"button_sq_2x_on.png", 128, 64},
    {"button_sq_2x_sel.png", 128, 64},
    {"button_sq_eq_off.png", 64, 64},
    {"button_sq_eq_on.png", 64, 64},
    {"button_sq_eq_sel.png", 64, 64},
    {"button_sq_preamp_off.png", 64, 64},
    {"button_sq_preamp_on.png", 64, 64},
    {"button_sq_preamp_sel.png", 64, 64},
    {"button_sq_compressor_off.png", 64, 64},
    {"button_sq_compressor_on.png", 64, 64},
    {"button_sq_compressor_sel.png", 64, 64},
    {"button_sq_agc_off.png", 64, 64},
    {"button_sq_agc_on.png", 64, 64},
    {"button_sq_agc_sel.png", 64, 64},
    {"button_sq_agp_off.png", 64, 64},
    {"button_sq_agp_on.png", 64, 64},
    {"button_sq_agp_sel.png", 64, 64},
    {"led_rd_off.png", 32, 32},
    {"led_rd_on.png", 32, 32},
    {"led_rd_sel.png", 32, 32},
    {"button_pin_rd.png", 32, 32},
    {"slider_button.png", 48, 48},
    {"slider_led_off.png", 16, 16},
    {"slider_led_on.png", 16, 16},
    {"slider_led_sel.png", 16, 16},
    {"slider_background.png", 16, 256},
    {"slider_background_short.png", 16, 128},
    {"button_pprev_off.png", 64, 64},
    {"button_pprev_on.png", 64, 64},
    {"button_pprev_sel.png", 64, 64},
    {"button_pnext_off.png", 64, 64},
    {"button_pnext_on.png", 64, 64},
    {"button_pnext_sel.png", 64, 64},
    {"button_flat_more.png", 64, 64},
    {"button_new_off.png", 64, 64},
    {"button_new_sel.png", 64, 64},
    {"button_set_play_off.png", 64, 64},
    {"button_set_play_sel.png", 64, 64},
    {"button_multiselect_off.png", 64, 64},
    {"button_multiselect_sel.png", 64, 64},
    {"button_lookup_off.png", 64, 64},
    {"button_lookup_sel.png", 64, 64},
    {"button_search_off.png", 64, 64},
    {"button_search_sel.png", 64, 64},
    {"button_flat_artwork_switch.png", 64, 64},
    {"button_flat_volume_off.png", 64, 64},
    {"button_flat_volume_on.png", 64, 64},
    {"button_flat_artwork_off.png", 64, 64},
    {"button_flat_artwork_on.png", 64, 64},
    {"button_flat_dsp_off.png", 64, 64},
    {"button_flat_dsp_on.png", 64, 64},
};

gfx::IGUIFont* MakeControlFont(gfx::IDevice*, const char* name) {
    auto* f = new gfx::testing::FixedFont();
    f->SetName(name);
    return f;
}

class MainScreenControls : public gfx::testing::GfxSceneTest {
protected:
    void SetUp() override {
        GfxSceneTest::SetUp();
        gfx::UpdateDisplayMetrics(480, 800, false);
        gfx::DisplayMetrics().unitStretch[0] = 1;
        gfx::DisplayMetrics().unitStretch[1] = 1;
        ASSERT_TRUE(dir.ok());
        const std::string media = dir.File("media");
        ASSERT_EQ(0, ::mkdir(media.c_str(), 0700));
        for (const SControlArt& art : kControlArt) {
            gfx::testing::Pixels p;
            p.width = art.width, p.height = art.height;
            p.rgba.assign(static_cast<size_t>(art.width) * art.height * 4, 160);
            ASSERT_TRUE(gfx::testing::WritePng(media + "/" + art.name, p)) << art.name;
        }
        device->SetResourceFolder(media.c_str());
        gui = new gfx::CGUIManager();
        gui->SetFontFactory(&MakeControlFont);
        device->SetGUIManager(gui);
        util::SetPlayerDevice(device);
        player = std::make_unique<CPlayer>();
        player->StoreVibrator(true);
        player->ScreensPart().GuiRoot().Attach(gui);
        built = ui::BuildMainScreen(device, renderer, gui);
        pointer = new gfx::CGUIPointer();
    }
    void TearDown() override {
        if (pointer != nullptr) pointer->Release();
        ui::ReleaseMainScreen(renderer);
        if (player != nullptr) player->ScreensPart().GuiRoot().Drop();
        player.reset();
        util::SetPlayerDevice(nullptr);
        device->SetGUIManager(nullptr);
        if (gui != nullptr) gui->Release();
        GfxSceneTest::TearDown();
    }

    gfx::SGUIEvent Event(uint32_t flags, uint64_t time, int32_t x = 0, int32_t y = 0) {
        return testing::PointerEvent(pointer, flags, time, x, y);
    }
    void Tap(gfx::IRenderable* item, uint64_t at, uint64_t length) {
        testing::TapAt(pointer, item, at, length, 0, 0);
    }
    std::vector<oxautil::EventObject*> Take(uint32_t type) {
        std::vector<oxautil::EventObject*> out;
        while (oxautil::EventObject* t = posts::TakeFirstQueued(player->GetTaskQueue(), type))
            out.push_back(t);
        return out;
    }
    size_t TakeCount(uint32_t type) {
        auto tasks = Take(type);
        for (oxautil::EventObject* t : tasks) player->ReleaseTask(t);
        return tasks.size();
    }

    PlayerLockScope lock;
    kestrov::testing::TempDir dir{"main_screen_controls"};
    gfx::CGUIManager* gui = nullptr;
    std::unique_ptr<CPlayer> player;
    gfx::CGUIPointer* pointer = nullptr;
    bool built = false;
};

#define REQUIRE_CONTROL_SCREEN()                               \
    do {                                                       \
        ASSERT_TRUE(built) << "the main screen was not built"; \
    } while (0)

TEST_F(MainScreenControls, AQuickTapOnEqSwitchesTheEqualiserOn) {
    REQUIRE_CONTROL_SCREEN();
    SEQPresetRef* ref = MakeEqPresetRef(CreateGraphicPreset(2, 40));
    player->SelectEqPreset(ref, false);
    ReleaseEqPresetRef(ref);
    gfx::IGUIButton* eq = ui::MainScreen().eqButton;
    ASSERT_NE(nullptr, eq);
    player->TakeDirtyAreas();
    Tap(eq, 1000, 80);
    EXPECT_TRUE(player->Settings().EqEnabled);
    EXPECT_NE(0u, player->DirtyAreas() & (1u << 2));
    EXPECT_EQ(1, eq->GetValue());
    EXPECT_EQ(1u, TakeCount(kTaskHaptic));
}

TEST_F(MainScreenControls, HoldingCompressorForItsHoldTimeChangesNothing) {
    REQUIRE_CONTROL_SCREEN();
    gfx::IGUIButton* compressor = ui::MainScreen().compressorButton;
    ASSERT_NE(nullptr, compressor);
    player->TakeDirtyAreas();
    gfx::SGUIEvent down = Event(gfx::GUIEVENT_PRESS, 2000);
    compressor->OnEvent(&down);
    // The GUI manager's hold timer, 1000 ms on.
    compressor->Tick(1000);
    gfx::SGUIEvent up = Event(gfx::GUIEVENT_RELEASE, 3200);
    compressor->OnEvent(&up);
    EXPECT_FALSE(player->DspOptions().compressorEnabled);
    EXPECT_EQ(0, compressor->GetValue());
    EXPECT_EQ(0u, player->DirtyAreas());
}

TEST_F(MainScreenControls, TheMuteButtonPostsCommandFive) {
    REQUIRE_CONTROL_SCREEN();
    gfx::IGUIButton* mute = ui::MainScreen().muteButton;
    ASSERT_NE(nullptr, mute);
    Tap(mute, 1000, 60);
    auto tasks = Take(kTaskExecuteCommand);
    ASSERT_EQ(1u, tasks.size());
    SCommandRecord record;
    ASSERT_TRUE(GetTaskArgs<kTaskExecuteCommand>(tasks[0], record));
    EXPECT_EQ(commands::kMute, record.command);
    EXPECT_EQ(mute->GetValue(), record.first);
    for (oxautil::EventObject* t : tasks) player->ReleaseTask(t);
}

TEST_F(MainScreenControls, DraggingTheVolumeThumbSetsTheVolumeAndItsText) {
    REQUIRE_CONTROL_SCREEN();
    ui::SMainSlider& volume = ui::MainScreen().volume;
    ASSERT_NE(nullptr, volume.slider);
    ASSERT_NE(nullptr, volume.valueLabel);
    auto* slider = dynamic_cast<gfx::CGUISlider*>(volume.slider);
    ASSERT_NE(nullptr, slider);
    ASSERT_GT(slider->Travel(), 40);
    EXPECT_EQ(0, slider->GetValue());
    gfx::SGUIEvent down = Event(gfx::GUIEVENT_PRESS, 100);
    slider->OnEvent(&down);
    gfx::SGUIEvent move = Event(gfx::GUIEVENT_HELD | gfx::GUIEVENT_MOVE, 120);
    move.target = slider->GetId();
    (slider->IsHorizontal() ? move.dx : move.dy) = -40;
    slider->OnEvent(&move);
    const int32_t value = slider->GetValue();
    ASSERT_LT(value, 0);
    EXPECT_EQ(value, player->MasterVolumeMb());
    EXPECT_NEAR(std::pow(10.0, value / 2000.0), player->MasterVolume(), 1e-5);
    char want[32];
    std::snprintf(want, sizeof want, "%+.2f", value / 100.0);
    EXPECT_EQ(std::u16string(want, want + std::char_traits<char>::length(want)),
              testing::ShownLabelText(volume.valueLabel));
    gfx::SGUIEvent up = Event(gfx::GUIEVENT_RELEASE, 140);
    slider->OnEvent(&up);
}

// The volume refresh moves the volume and preamp knobs to the levels the
// player holds; a closing player leaves them.
TEST_F(MainScreenControls, TheVolumeRefreshMovesTheKnobsUnlessThePlayerCloses) {
    REQUIRE_CONTROL_SCREEN();
    ui::SMainScreen& screen = ui::MainScreen();
    ASSERT_NE(nullptr, screen.volume.slider);
    ASSERT_NE(nullptr, screen.preamp.slider);
    const int32_t volume = screen.volume.slider->GetValue();
    const int32_t preamp = screen.preamp.slider->GetValue();
    player->DspPart().SetMasterVolumeMb(-1200);
    player->DspPart().SetSoundGainMb(-300);
    player->CorePart().SetClosing(true);
    player->RefreshVolumeControls();
    EXPECT_EQ(volume, screen.volume.slider->GetValue());
    EXPECT_EQ(preamp, screen.preamp.slider->GetValue());
    player->CorePart().SetClosing(false);
    player->RefreshVolumeControls();
    EXPECT_EQ(-1200, screen.volume.slider->GetValue());
    EXPECT_EQ(-300, screen.preamp.slider->GetValue());
}

TEST_F(MainScreenControls, APressAnywhereOnTheVolumeThumbReachesTheSliderNotTheGainHook) {
    REQUIRE_CONTROL_SCREEN();
    ui::SMainScreen& screen = ui::MainScreen();
    auto* slider = dynamic_cast<gfx::CGUISlider*>(screen.volume.slider);
    ASSERT_NE(nullptr, slider);
    ASSERT_NE(nullptr, screen.gainHook);
    ASSERT_NE(nullptr, screen.volumePanel);
    // At full volume the thumb stands at the top of the track. The panel
    // hands a press to its topmost child under it, as the GUI manager's
    // routing does on the real screen: over all of the thumb that is the
    // slider, never the gain hook lying over the value text.
    ASSERT_EQ(0, slider->GetValue());
    // The places a drawn frame leaves them at.
    screen.gainHook->UpdateTransform();
    slider->UpdateTransform();
    slider->UpdateEventBox();
    const float thumb[4] = {slider->absEventBox[0], slider->absEventBox[1], slider->absEventBox[2],
                            slider->absEventBox[3]};
    ASSERT_GT(thumb[2] - thumb[0], 4);
    ASSERT_GT(thumb[3] - thumb[1], 4);
    const uint32_t held = 2;  // the kind of GUIEVENT_HELD
    constexpr int kSteps = 6;
    for (int i = 0; i <= kSteps; ++i) {
        for (int j = 0; j <= kSteps; ++j) {
            const auto x = static_cast<int32_t>(
                std::ceil(thumb[0] + (std::floor(thumb[2]) - std::ceil(thumb[0])) * i / kSteps));
            const auto y = static_cast<int32_t>(
                std::ceil(thumb[1] + (std::floor(thumb[3]) - std::ceil(thumb[1])) * j / kSteps));
            gfx::SGUIEvent press = Event(gfx::GUIEVENT_PRESS, 100, x, y);
            EXPECT_EQ(slider->GetId(), screen.volumePanel->OnEvent(&press).value) << x << "," << y;
            EXPECT_TRUE(pointer->IsCapturing(held, slider->GetId())) << x << "," << y;
            pointer->DropId(slider->GetId());
            pointer->DropId(screen.gainHook->GetId());
        }
    }
    // A press in its middle and a move handed to the captor, as the GUI
    // manager does, drag it.
    const auto cx = static_cast<int32_t>((thumb[0] + thumb[2]) / 2);
    const auto cy = static_cast<int32_t>((thumb[1] + thumb[3]) / 2);
    gfx::SGUIEvent press = Event(gfx::GUIEVENT_PRESS, 1000, cx, cy);
    screen.volumePanel->OnEvent(&press);
    gfx::SGUIEvent move = Event(gfx::GUIEVENT_HELD | gfx::GUIEVENT_MOVE, 1040, cx, cy - 30);
    move.target = pointer->GetCapture(held);
    move.dy = -30;
    slider->OnEvent(&move);
    EXPECT_LT(slider->GetValue(), 0);
    EXPECT_EQ(slider->GetValue(), player->MasterVolumeMb());
    gfx::SGUIEvent up = Event(gfx::GUIEVENT_RELEASE, 1060, cx, cy - 30);
    slider->OnEvent(&up);
}

TEST_F(MainScreenControls, TheVolumeValueTextStandsBelowTheTrack) {
    REQUIRE_CONTROL_SCREEN();
    ui::SMainScreen& screen = ui::MainScreen();
    gfx::IGUITextLabel* value = screen.volume.valueLabel;
    gfx::IGUITextLabel* name = screen.volume.nameLabel;
    ASSERT_NE(nullptr, value);
    ASSERT_NE(nullptr, name);
    // On the slider's label layer (origin at the track's foot): the name
    // above the layer's top edge, the value 18 units below its foot.
    const float layer = value->GetParent()->GetHeight();
    ASSERT_GT(layer, 40);
    EXPECT_FLOAT_EQ(0, value->GetPosition()->x);
    EXPECT_FLOAT_EQ(-18, value->GetPosition()->y);
    EXPECT_GT(name->GetPosition()->y, layer);
}

TEST_F(MainScreenControls, ADoubleTapOnThePreampSliderResetsThePlaybackGain) {
    REQUIRE_CONTROL_SCREEN();
    gfx::IGUISlider* preamp = ui::MainScreen().preamp.slider;
    ASSERT_NE(nullptr, preamp);
    player->SetPreampGain(-900, true, true);
    Tap(preamp, 10000, 40);
    EXPECT_EQ(-900, player->SoundGainMb());
    Tap(preamp, 10120, 40);
    EXPECT_EQ(0, player->SoundGainMb());
    EXPECT_EQ(0, preamp->GetValue());
}

TEST_F(MainScreenControls, TheGainLabelsStandBeforeTheTrackAtTheBottomMiddleAndTop) {
    REQUIRE_CONTROL_SCREEN();
    ui::SMainScreen& screen = ui::MainScreen();
    gfx::IGUITextLabel* labels[] = {screen.gainMinLabel, screen.gainZeroLabel, screen.gainMaxLabel};
    const char* marks[] = {"-60", "-30", "0"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(nullptr, labels[i]) << i;
        labels[i]->SetTextA(marks[i], 0, 0);
    }
    // The places as a layout pass gives them (the next layout generation
    // runs the position callbacks again), over the panel's finished box.
    ++gfx::Module().layoutGeneration;
    for (gfx::IGUITextLabel* label : labels) label->UpdateTransform();
    const float panel = screen.volumePanel->GetHeight();
    ASSERT_GT(panel, 40);
    const float h[3] = {labels[0]->GetHeight(), labels[1]->GetHeight(), labels[2]->GetHeight()};
    const float want[3] = {h[0] / 2 + 10, panel - (h[1] + panel) / 2, panel - 20 - h[2] / 2};
    // Right-aligned a unit before the sliders' track, clear of the
    // switches beside the panel.
    ASSERT_NE(nullptr, screen.volume.slider);
    const float track = screen.volume.slider->GetPosition()->x;
    ASSERT_GT(track, 20);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(track - 1, labels[i]->GetPosition()->x + labels[i]->GetWidth()) << i;
        EXPECT_FLOAT_EQ(want[i], labels[i]->GetPosition()->y) << i;
    }
    EXPECT_LT(labels[0]->GetPosition()->y, labels[1]->GetPosition()->y);
    EXPECT_LT(labels[1]->GetPosition()->y, labels[2]->GetPosition()->y);
}

TEST_F(MainScreenControls, TheGainHookSitsOnTheVolumeValueAndTakesItsPress) {
    REQUIRE_CONTROL_SCREEN();
    ui::SMainScreen& screen = ui::MainScreen();
    gfx::IGUIEventHook* hook = screen.gainHook;
    gfx::IGUITextLabel* value = screen.volume.valueLabel;
    ASSERT_NE(nullptr, hook);
    ASSERT_NE(nullptr, value);
    // The value label hangs on the slider's label layer, the slider on the
    // panel, which holds the hook.
    const gfx::vec3* v = value->GetPosition();
    const gfx::vec3* layer = value->GetParent()->GetPosition();
    const gfx::vec3* slider = screen.volume.slider->GetPosition();
    EXPECT_FLOAT_EQ(v->x + layer->x + slider->x, hook->GetPosition()->x);
    EXPECT_FLOAT_EQ(v->y + layer->y + slider->y, hook->GetPosition()->y);

    hook->UpdateTransform();
    hook->UpdateEventBox();
    const float* box = hook->absEventBox;
    const auto cx = static_cast<int32_t>((box[0] + box[2]) / 2);
    const auto cy = static_cast<int32_t>((box[1] + box[3]) / 2);
    gfx::SGUIEvent press = Event(gfx::GUIEVENT_PRESS, 100, cx, cy);
    EXPECT_EQ(1u, hook->OnEvent(&press).code);
    EXPECT_TRUE(pointer->IsCapturing(1, hook->GetId()));
    gfx::SGUIEvent release = Event(gfx::GUIEVENT_RELEASE, 180, cx, cy);
    // The release opens the player's one text entry on the value's text.
    EXPECT_EQ(1u, hook->OnEvent(&release).code);
    EXPECT_FALSE(pointer->IsCapturing(1, hook->GetId()));
    auto* entry = dynamic_cast<ui::EditTextFieldDialog*>(ui::WidgetHost().GetTextEntry());
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(entry->GetWindow(), gui->FindWindow("EDIT-TF-SETUP"));
    EXPECT_EQ(u"+0.00", entry->Text());
    EXPECT_EQ(entry, player->OpenTextEntryDialog(u"other", 0)) << "one entry at a time";
    entry->Destroy();
    gui->UpdateWindows(16);
    EXPECT_EQ(nullptr, ui::WidgetHost().GetTextEntry());
}

// The three scale labels' texts, bottom to top.
std::vector<std::u16string> ScaleTexts() {
    const ui::SMainScreen& s = ui::MainScreen();
    return {testing::ShownLabelText(s.gainMinLabel), testing::ShownLabelText(s.gainZeroLabel),
            testing::ShownLabelText(s.gainMaxLabel)};
}

// The slider of the volume panel that shows; empty when none or several.
std::string ShownSlider() {
    const ui::SMainScreen& s = ui::MainScreen();
    std::string shown;
    const struct {
        const ui::SMainSlider& slider;
        const char* name;
    } sliders[] = {{s.volume, "volume"}, {s.preamp, "preamp"}, {s.global, "device"}};
    for (const auto& one : sliders) {
        if (one.slider.slider == nullptr || one.slider.slider->IsVisible() == 0) continue;
        if (!shown.empty()) return {};
        shown = one.name;
    }
    return shown;
}

// The RGB of a label's tint, in bytes.
uint32_t TintOf(gfx::IGUITextLabel* label) {
    const gfx::SMaterial* m = label != nullptr ? label->GetMaterial() : nullptr;
    if (m == nullptr) return 0xFFFFFFFFu;
    uint32_t rgb = 0;
    for (int i = 0; i < 3; ++i)
        rgb = rgb << 8 | static_cast<uint32_t>(std::lround(m->colour[i] * 255.0f));
    return rgb;
}

TEST_F(MainScreenControls, TheGainControlShowsTheSliderItsSwitchesChooseWithItsScale) {
    REQUIRE_CONTROL_SCREEN();
    constexpr uint32_t kVolumeControl = 21;
    const uint8_t feature = util::GetPlatformFeature(kVolumeControl);
    const struct {
        bool preamp, hwSlider, platformVolume;
        const char* shown;
        std::vector<std::u16string> marks;
    } cases[] = {
        {false, false, true, "volume", {u"-60", u"-30", u"0"}},
        {false, true, false, "volume", {u"-60", u"-30", u"0"}},
        {false, true, true, "device", {u"0", u"50", u"100"}},
        {true, true, true, "preamp", {u"-30", u"0", u"30"}},
        {true, false, false, "preamp", {u"-30", u"0", u"30"}},
    };
    gfx::IGUIButton* toggle = ui::MainScreen().preampButton;
    ASSERT_NE(nullptr, toggle);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.shown) + (c.hwSlider ? " hw" : "") +
                     (c.platformVolume ? " platform" : ""));
        player->MutableSettings().HWGainSlider = c.hwSlider;
        util::SetPlatformFeature(kVolumeControl, c.platformVolume ? 1 : 0);
        player->SetGainSliderShown(c.preamp, false);
        EXPECT_EQ(c.preamp, player->RowValues().gainSliderShown);
        EXPECT_EQ(c.preamp ? 1 : 0, toggle->GetValue());
        EXPECT_EQ(c.shown, ShownSlider());
        EXPECT_EQ(c.marks, ScaleTexts());
    }
    // Not stored: the button shows it, the stored switch keeps the slider.
    player->SetGainSliderShown(false, true);
    EXPECT_TRUE(player->RowValues().gainSliderShown);
    EXPECT_EQ(0, toggle->GetValue());
    EXPECT_EQ("preamp", ShownSlider());
    util::SetPlatformFeature(kVolumeControl, feature);
}

TEST_F(MainScreenControls, TheVolumeScaleLightsItsTopMarkDarkRedAtZeroDb) {
    REQUIRE_CONTROL_SCREEN();
    player->MutableSettings().HWGainSlider = false;
    player->SetGainSliderShown(false, false);
    ASSERT_EQ("volume", ShownSlider());
    ui::SMainScreen& s = ui::MainScreen();
    float accent[4];
    ui::MainAccentColour(1.0f, accent);
    uint32_t normal = 0;
    for (int i = 0; i < 3; ++i)
        normal = normal << 8 | static_cast<uint32_t>(std::lround(accent[i] * 255.0f));
    player->SetGlobalVolume(-600, true, true);
    EXPECT_NEAR(0.5011872, player->MasterVolume(), 1e-6);
    EXPECT_EQ(u"-6.00", testing::ShownLabelText(s.volume.valueLabel));
    EXPECT_EQ(normal, TintOf(s.gainMaxLabel));
    player->SetGlobalVolume(0, true, true);
    EXPECT_EQ(0x9A0033u, TintOf(s.gainMaxLabel)) << "RGB (154, 0, 51)";
    EXPECT_EQ(normal, TintOf(s.gainZeroLabel));
    player->SetGlobalVolume(-3000, true, true);
    EXPECT_EQ(normal, TintOf(s.gainMaxLabel));
    EXPECT_EQ(0xFFFFFFu, TintOf(s.gainZeroLabel)) << "-30 dB reaches the middle mark";
    // Another slider's level leaves this scale alone.
    player->SetPreampGain(3000, true, true);
    EXPECT_EQ(0xFFFFFFu, TintOf(s.gainZeroLabel));
    EXPECT_EQ(normal, TintOf(s.gainMaxLabel));
}

TEST_F(MainScreenControls, ATapOnPreampSwitchesTheGainControlToThePreamp) {
    REQUIRE_CONTROL_SCREEN();
    player->MutableSettings().HWGainSlider = false;
    player->SetGainSliderShown(false, false);
    gfx::IGUIButton* preamp = ui::MainScreen().preampButton;
    ASSERT_NE(nullptr, preamp);
    player->TakeDirtyAreas();
    Tap(preamp, 1000, 80);
    EXPECT_TRUE(player->RowValues().gainSliderShown);
    EXPECT_EQ(1, preamp->GetValue());
    EXPECT_EQ("preamp", ShownSlider());
    EXPECT_EQ((std::vector<std::u16string>{u"-30", u"0", u"30"}), ScaleTexts());
    EXPECT_NE(0u, player->DirtyAreas());
    Tap(preamp, 2000, 80);
    EXPECT_FALSE(player->RowValues().gainSliderShown);
    EXPECT_EQ(0, preamp->GetValue());
    EXPECT_EQ("volume", ShownSlider());
}

TEST_F(MainScreenControls, TheStereoStageButtonFollowsTheStereoDspType) {
    REQUIRE_CONTROL_SCREEN();
    ui::SMainScreen& s = ui::MainScreen();
    ui::SButtonParams p;
    p.parent = s.displayPage;
    p.tag = "STEREO";
    p.pressMode = gfx::GUIBUTTON_MODE_RELEASE;
    p.inputFlags = gfx::GUIBUTTON_NO_MOVE_CHECK;
    s.stereoDspButton = ui::CreateButton(p);
    ASSERT_NE(nullptr, s.stereoDspButton);
    s.stereoDspLabel = ui::CreateTextLabel(s.stereoDspButton->GetOverlayGroup(), "LBL__GAIN", 0, 0);
    ASSERT_NE(nullptr, s.stereoDspLabel);
    const struct {
        int32_t type;
        bool crossfeed, surround;
        const char* label;
        int32_t state;
    } cases[] = {
        {1, false, true, "LBL__SURROUND", 1},  {1, true, false, "LBL__SURROUND", 0},
        {0, true, false, "LBL__CROSSFEED", 1}, {0, false, true, "LBL__CROSSFEED", 0},
        {7, true, true, "LBL__CROSSFEED", 0},  // another type: the label stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        player->MutableDspOptions().crossfeedEnabled = c.crossfeed;
        player->MutableDspOptions().surroundEnabled = c.surround;
        player->SetStereoDspType(c.type);
        EXPECT_STREQ(c.label, s.stereoDspLabel->GetName());
        EXPECT_EQ(c.state, s.stereoDspButton->GetValue());
    }
    // The surround's label brings its switch: a tap turns the surround on.
    player->MutableDspOptions().surroundEnabled = false;
    player->SetStereoDspType(1);
    Tap(s.stereoDspButton, 3000, 80);
    EXPECT_TRUE(player->DspOptions().surroundEnabled);
    s.stereoDspButton = nullptr;
    s.stereoDspLabel = nullptr;
}

TEST_F(MainScreenControls, TheLayoutsSizesAndWhichOneTheGuiHas) {
    REQUIRE_CONTROL_SCREEN();
    util::SScreenGrid& grid = util::ScreenGrid();
    const uint8_t compact = grid.forceCompact;
    const struct {
        int32_t width, height;  // the display, pixels
        bool wide;              // the wide-layout switch
        CPlayer::SLayoutSize sizes[3];
        bool active;
    } cases[] = {
        {480, 800, false, {{800, 800}, {480, 800}, {480, 800}}, true},
        {480, 800, true, {{800, 800}, {480, 800}, {480, 800}}, false},
        {960, 1600, false, {{1600, 1600}, {960, 1600}, {960, 1600}}, true},
        {720, 1600, false, {{1200, 1600}, {720, 1600}, {720, 1600}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << (c.wide ? " wide" : ""));
        gfx::UpdateDisplayMetrics(c.width, c.height, false);
        grid.forceCompact = c.wide ? 1 : 0;
        for (int32_t layout = 0; layout < 3; ++layout) {
            const CPlayer::SLayoutSize size = GetLayoutSize(layout);
            EXPECT_EQ(c.sizes[layout].width, size.width) << layout;
            EXPECT_EQ(c.sizes[layout].height, size.height) << layout;
        }
        EXPECT_EQ(0, GetLayoutSize(3).width) << "no fourth layout";
        EXPECT_EQ(c.active, IsLayoutActive());
    }
    grid.forceCompact = compact;
    gfx::UpdateDisplayMetrics(480, 800, false);
}

}  // namespace
}  // namespace ovix::mp
