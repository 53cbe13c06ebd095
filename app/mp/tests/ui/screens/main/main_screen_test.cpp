// The main screen on a headless OpenGL ES context of 480 x 800 pixels, over
// a device, renderer, camera and GUI manager made as the GUI build makes
// them and a media folder of flat placeholder pictures: what the build makes
// and keeps (names, first visibility, ranges, the background rule, the
// on-screen controls), the layout passes' places for the DSP-button row,
// the panels beside it and the library header per layout kind, the colour
// packing, and the first picture read back from the surface.
#include "ui/screens/main/main_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gl_test_context.h"
#include "kestrov/testing.h"
#include "ovixgfx/button.h"
#include "ovixgfx/device.h"
#include "ovixgfx/event_hook.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/module.h"
#include "ovixgfx/renderer.h"
#include "ovixgfx/slider.h"
#include "player/dsp/eq_preset_list.h"
#include "player/player.h"
#include "player/ports/gui_build.h"
#include "player/state/settings_block.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/test_font.h"
#include "ui/widgets/controls/builders.h"
#include "uikit/image_items.h"
#include "uikit/screen_grid.h"
#include "uikit/screen_layout.h"
#include "util/player_context.h"

namespace ovix::mp {
namespace {

namespace gfx = ovix::gfx;

constexpr int kWidth = 480, kHeight = 800;

struct SArt {
    const char* name;
    int w, h;  // pixels; the art is drawn for a 2560-pixel side, 0.3125 units a pixel
    uint8_t rgb[3];
};

// The placeholder pictures: flat colours, a darker 1-pixel border.
const SArt kArt[] = {
    {"button_sq_off.png", 256, 256, {40, 60, 200}},
    {"button_sq_on.png", 256, 256, {60, 200, 60}},
    {"button_sq_sel.png", 256, 256, {200, 200, 200}},
    {"button_sq_2x_off.png", 512, 256, {90, 40, 120}},
    {"button_sq_2x_on.png", 512, 256, {120, 40, 90}},
    {"button_sq_2x_sel.png", 512, 256, {200, 200, 200}},
    {"button_sq_eq_off.png", 192, 192, {250, 250, 250}},
    {"button_sq_eq_on.png", 192, 192, {250, 250, 250}},
    {"button_sq_eq_sel.png", 192, 192, {250, 250, 250}},
    {"button_sq_preamp_off.png", 192, 192, {250, 250, 250}},
    {"button_sq_preamp_on.png", 192, 192, {250, 250, 250}},
    {"button_sq_preamp_sel.png", 192, 192, {250, 250, 250}},
    {"button_sq_compressor_off.png", 192, 192, {250, 250, 250}},
    {"button_sq_compressor_on.png", 192, 192, {250, 250, 250}},
    {"button_sq_compressor_sel.png", 192, 192, {250, 250, 250}},
    {"button_sq_agc_off.png", 192, 192, {250, 250, 250}},
    {"button_sq_agc_on.png", 192, 192, {250, 250, 250}},
    {"button_sq_agc_sel.png", 192, 192, {250, 250, 250}},
    {"button_sq_agp_off.png", 192, 192, {250, 250, 250}},
    {"button_sq_agp_on.png", 192, 192, {250, 250, 250}},
    {"button_sq_agp_sel.png", 192, 192, {250, 250, 250}},
    {"led_rd_off.png", 160, 160, {180, 30, 30}},
    {"led_rd_on.png", 160, 160, {255, 80, 80}},
    {"led_rd_sel.png", 160, 160, {200, 200, 200}},
    {"button_pin_rd.png", 192, 192, {70, 70, 70}},
    {"slider_button.png", 160, 96, {230, 230, 230}},
    {"slider_led_off.png", 96, 32, {255, 255, 255}},
    {"slider_led_on.png", 96, 32, {255, 255, 255}},
    {"slider_led_sel.png", 96, 32, {255, 255, 255}},
    {"slider_background.png", 64, 960, {120, 120, 120}},
    {"slider_background_short.png", 64, 640, {120, 120, 120}},
    {"button_pprev_off.png", 192, 192, {250, 250, 250}},
    {"button_pprev_on.png", 192, 192, {250, 250, 250}},
    {"button_pprev_sel.png", 192, 192, {250, 250, 250}},
    {"button_pnext_off.png", 192, 192, {250, 250, 250}},
    {"button_pnext_on.png", 192, 192, {250, 250, 250}},
    {"button_pnext_sel.png", 192, 192, {250, 250, 250}},
    {"button_flat_more.png", 192, 192, {250, 250, 250}},
    {"button_new_off.png", 192, 192, {250, 250, 250}},
    {"button_new_sel.png", 192, 192, {250, 250, 250}},
    {"button_set_play_off.png", 192, 192, {250, 250, 250}},
    {"button_set_play_sel.png", 192, 192, {250, 250, 250}},
    {"button_multiselect_off.png", 192, 192, {250, 250, 250}},
    {"button_multiselect_sel.png", 192, 192, {250, 250, 250}},
    {"button_lookup_off.png", 192, 192, {250, 250, 250}},
    {"button_lookup_sel.png", 192, 192, {250, 250, 250}},
    {"button_search_off.png", 192, 192, {250, 250, 250}},
    {"button_search_sel.png", 192, 192, {250, 250, 250}},
    {"button_flat_volume_off.png", 192, 192, {250, 250, 250}},
    {"button_flat_volume_on.png", 192, 192, {250, 250, 250}},
    {"button_flat_artwork_off.png", 192, 192, {250, 250, 250}},
    {"button_flat_artwork_on.png", 192, 192, {250, 250, 250}},
    {"button_flat_dsp_off.png", 192, 192, {250, 250, 250}},
    {"button_flat_dsp_on.png", 192, 192, {250, 250, 250}},
    {"button_flat_artwork_switch.png", 192, 192, {250, 250, 250}},
};

const SArt& ArtOf(const char* name) {
    for (const SArt& a : kArt)
        if (std::strcmp(a.name, name) == 0) return a;
    ADD_FAILURE() << name;
    return kArt[0];
}

void WriteArt(const std::string& folder) {
    for (const SArt& a : kArt) {
        gfx::testing::Pixels p;
        p.width = a.w, p.height = a.h;
        p.rgba.resize(static_cast<size_t>(a.w) * a.h * 4);
        for (int y = 0; y < a.h; ++y)
            for (int x = 0; x < a.w; ++x) {
                const bool border = x == 0 || y == 0 || x == a.w - 1 || y == a.h - 1;
                uint8_t* px = &p.rgba[(static_cast<size_t>(y) * a.w + x) * 4];
                for (int k = 0; k < 3; ++k) px[k] = border ? a.rgb[k] / 2 : a.rgb[k];
                px[3] = 255;
            }
        ASSERT_TRUE(gfx::testing::WritePng(folder + "/" + a.name, p)) << a.name;
    }
}

template <class Interface, class Made>
Interface* Create(uint32_t classId) {
    const SIdRecord id = {classId, 1, gfx::kModuleId};
    void* out = nullptr;
    if (gfx::CreateInstance(&id, &out) != gfx::result::ok || out == nullptr) return nullptr;
    return static_cast<Interface*>(static_cast<Made*>(out));
}

// The view the host reports and the layout values the view-size body would
// derive from it.
struct SView {
    const char* name;
    ui::SViewSize size;
    int32_t scaleSize[2];  // what the layout scale is computed from
    bool landscape;
    int32_t referenceMode;  // 1 portrait, 3 landscape
};

const SView kPortrait = {"480x800", {480, 800, 480, 800, 0, 0}, {480, 800}, false, 1};
const SView kLandscape = {"800x480", {800, 480, 800, 480, 0, 0}, {480, 800}, true, 3};
const SView kSquare = {"600x600", {600, 600, 600, 600, 0, 0}, {600, 1000}, false, 1};
const SView kWide = {"wide", {600, 600, -600, -600, 0, 0}, {600, 1000}, false, 1};

class MainScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string why;
        if (!gfx::testing::MakeCurrentContext(kWidth, kHeight, &why)) return;
        contextReady_ = true;
    }

    void SetUp() override {
        if (!contextReady_) GTEST_SKIP() << "no headless OpenGL ES context";
        if (!gfx::IsInitialized()) {
            const gfx::SInitParams params = {};
            ASSERT_EQ(0u, gfx::Initialize(&params, sizeof params));
        }
        ASSERT_TRUE(dir.ok());
        ASSERT_EQ(0, system(("mkdir -p '" + dir.File("media") + "'").c_str()));
        WriteArt(dir.File("media"));
        player = std::make_unique<CPlayer>();
        savedGrid = util::ScreenGrid();
        savedSettings = ui::MainScreenSettings();
    }

    void TearDown() override {
        Release();
        player.reset();
        ui::ForgetViewSize();
        util::ScreenGrid() = savedGrid;
        ui::MainScreenSettings() = savedSettings;
        util::SetMainScreenOffset(util::PackOffset(-480, 0));
        gfx::UpdateDisplayMetrics(480, 800, false);
        if (gfx::IsInitialized()) gfx::Shutdown();
    }

    // The layout values of the view, as the view-size body leaves them.
    void ApplyView(const SView& v) {
        ui::PostViewSize(v.size);
        gfx::UpdateDisplayMetrics(v.scaleSize[0], v.scaleSize[1], v.landscape);
        util::SScreenGrid& g = util::ScreenGrid();
        g.shapeA = std::min(v.size.viewWidth, v.size.viewHeight);
        g.shapeB = std::max(v.size.viewWidth, v.size.viewHeight);
        util::SetReferenceSizes(v.referenceMode);
        util::SetMainScreenOffset(util::PackOffset(-g.gridUnit, 0));
    }

    // Device, renderer, camera and GUI manager as the GUI build makes them,
    // then the main screen; false when the main screen failed.
    bool Build(const SView& v = kPortrait) {
        ApplyView(v);
        device = Create<gfx::IDevice, IDestroyable>(gfx::CLSID_DevicePosix);
        if (device == nullptr) return false;
        const std::string media = dir.File("media");
        device->SetResourceFolder(media.c_str());
        const std::string cache = dir.File("ui"), absolute = dir.File("ui_absolute");
        device->SetCacheFolders(cache.c_str(), absolute.c_str());
        gfx::SDeviceInitParams init = {};
        ui::ComputeViewport(v.size, init.viewport);
        init.name = "KestrovPX";
        init.extra[0] = init.extra[1] = 480;
        if (device->Init(&init, sizeof init) != gfx::result::ok) return false;
        util::SetPlayerDevice(device);
        renderer = Create<gfx::IRenderer, gfx::IObject>(gfx::CLSID_Renderer);
        const uint32_t options = 0;
        if (renderer == nullptr || renderer->Initialize(&options, sizeof options) != 0)
            return false;
        camera = Create<gfx::ICamera, gfx::IObject>(gfx::CLSID_Camera);
        camera->SetProjectionMode(1);
        const int32_t half = std::abs(v.size.layoutHeight) / 2;
        camera->SetNear(static_cast<float>(-half));
        camera->SetFar(static_cast<float>(half));
        manager = Create<gfx::IGUIManager, gfx::IObject>(gfx::CLSID_GUIManager);
        const gfx::SGUIManagerDevice binding = {device};
        if (manager == nullptr || manager->SetDevice(&binding) != gfx::result::ok) return false;
        if (fixedFont) manager->SetFontFactory(&MakeFixedFont);
        device->SetGUIManager(manager);
        manager->Release();
        device->AttachRenderer(renderer);
        renderer->Release();
        renderer->Add(camera, 0);
        renderer->Add(manager, 0);
        return ui::BuildMainScreen(device, renderer, manager);
    }

    void Release() {
        if (device == nullptr) return;
        if (gfx::IRenderable* bg = renderer->FindByName(ui::kGlobalBackgroundName)) {
            renderer->Remove(bg);
            bg->Release();
        }
        ui::ReleaseMainScreen(renderer);
        if (camera != nullptr) camera->Release();
        device->AttachRenderer(nullptr);
        util::SetPlayerDevice(nullptr);
        device->Destroy();
        device = nullptr, renderer = nullptr, manager = nullptr, camera = nullptr;
    }

    gfx::testing::Pixels Draw() {
        device->Frame();
        renderer->Finish();
        return gfx::testing::ReadPixels(kWidth, kHeight);
    }

    static inline bool contextReady_ = false;
    // Texts measured in a font of 10 units a character (none measure without).
    bool fixedFont = false;
    kestrov::testing::TempDir dir{"main_screen"};
    std::unique_ptr<CPlayer> player;
    util::SScreenGrid savedGrid;
    ui::SMainScreenSettings savedSettings;
    gfx::IDevice* device = nullptr;
    gfx::IRenderer* renderer = nullptr;
    gfx::ICamera* camera = nullptr;
    gfx::IGUIManager* manager = nullptr;
};

const char* NameOf(gfx::IObject* item) { return item != nullptr ? item->GetName() : "(none)"; }

TEST_F(MainScreenTest, KeepsEveryItemByNameWithItsFirstVisibility) {
    ASSERT_TRUE(Build());
    const ui::SMainScreen& s = ui::MainScreen();
    const struct {
        gfx::IRenderable* item;
        const char* name;
        bool visible;
    } cases[] = {
        {s.moveLayer, "Lyr[MOV-X]", true},
        {s.background, "Rec[GlobalBG]", true},
        {s.displayPage, "Lyr[DISP-MAIN]", true},
        {s.eqPanel, "Lyr[EQ]", true},
        {s.middleControls, "Lyr[MID-CTRL]", true},
        {s.volumePanel, "Lyr[VOLUME]", true},
        {s.libraryPage, "Lyr[PLIST]", true},
        {s.listEntries, "Lyr[PLIST-E]", true},
        {s.listRollerLayer, "Lyr[PLIST-MROLLER]", true},
        {s.setLookupGroup, "Lyr[SET/LUP]", false},
        {s.artworkPage, "Lyr[L-DISP-LINKER]", true},
        {s.artworkBackground, "Lyr[A-BG]", false},
        {s.artworkLinker, "Lyr[A-LINKER]", true},
        {s.topHook, "Lyr[TOP-HOOK]", true},
        {s.vTopHook, "Lyr[VTOP-HOOK]", true},
        // The DSP buttons wait hidden for the row layout.
        {s.eqButton, "But[EQ]", false},
        {s.preampButton, "But[PREAMP]", false},
        {s.compressorButton, "But[COMPRESSOR]", false},
        {s.agcButton, "But[AGC]", false},
        {s.agpButton, "But[AGP]", false},
        {s.filterButton, "But[RECORDDSP]", true},
        {s.silenceButton, "But[SILENCE]", true},
        {s.volume.slider, "Sld[VOLUME]", true},
        {s.preamp.slider, "Sld[PREAMP]", false},
        {s.global.slider, "Sld[GLOBAL]", false},
        {s.gainMinLabel, "Lbl[GAIN-MIN]", true},
        {s.gainZeroLabel, "Lbl[GAIN-ZERO]", true},
        {s.gainMaxLabel, "Lbl[GAIN-MAX]", true},
        {s.gainHook, "IEHook[GAIN-VALUE]", true},
        {s.prevButton, "But[PREV]", true},
        {s.categoryButton, "But[CATG]", true},
        {s.newButton, "But[NEW]", false},
        {s.setButton, "But[SET]", true},
        {s.newUrlButton, "But[NEW-URL]", false},
        {s.multiSelectButton, "But[MSELECT]", false},
        {s.setSearchButton, "But[SEARCH]", true},
        {s.lupButton, "But[LUP]", true},
        {s.searchButton, "But[SEARCH]", false},
        {s.lookupButton, "But[LOOKUP]", false},
        {s.nextButton, "But[NEXT]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(nullptr, c.item);
        EXPECT_STREQ(c.name, NameOf(c.item));
        EXPECT_EQ(c.visible ? 1 : 0, c.item->IsVisible());
    }
    EXPECT_NE(nullptr, s.muteButton);
    EXPECT_NE(nullptr, s.listRoller);
    EXPECT_NE(nullptr, s.headerBar);
    // No title bar and no side panels without their layout values.
    EXPECT_EQ(nullptr, s.titleBar);
    EXPECT_EQ(nullptr, s.sidePanelLeft);
    // The pages on the moving layer in build order, the layer at the
    // display page, the pages where the screen's paging moves them.
    ASSERT_EQ(3u, s.moveLayer->GetCount());
    EXPECT_FLOAT_EQ(-480, s.moveLayer->position.x);
    EXPECT_FLOAT_EQ(0, s.moveLayer->position.y);
    EXPECT_FLOAT_EQ(480, s.displayPage->position.x);
    EXPECT_FLOAT_EQ(0, s.artworkPage->position.x);
    EXPECT_FLOAT_EQ(960, s.libraryPage->position.x);
    EXPECT_EQ(s.moveLayer, util::PlayerScene().scrollLayer);
    EXPECT_EQ(s.artworkPage, util::PlayerScene().panels[0]);
    EXPECT_EQ(s.displayPage, util::PlayerScene().panels[1]);
    EXPECT_EQ(s.libraryPage, util::PlayerScene().panels[2]);
    // The empty equaliser panel keeps its box.
    EXPECT_FLOAT_EQ(300, s.eqPanel->boundingBox[2]);
    EXPECT_FLOAT_EQ(350, s.eqPanel->boundingBox[3]);

    Release();
    EXPECT_EQ(nullptr, ui::MainScreen().moveLayer);
    EXPECT_EQ(nullptr, util::PlayerScene().scrollLayer);
}

TEST_F(MainScreenTest, ThePagesLieOnePageWidthApartWithTheDisplayPageHome) {
    const struct {
        SView view;
        float unit;
    } cases[] = {{kPortrait, 480}, {kLandscape, 800}, {kSquare, 480}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view.name);
        ASSERT_TRUE(Build(c.view));
        const ui::SMainScreen& s = ui::MainScreen();
        EXPECT_FLOAT_EQ(-c.unit, s.moveLayer->position.x);
        EXPECT_FLOAT_EQ(0, s.artworkPage->position.x);
        EXPECT_FLOAT_EQ(c.unit, s.displayPage->position.x);
        EXPECT_FLOAT_EQ(2 * c.unit, s.libraryPage->position.x);
        EXPECT_FLOAT_EQ(3 * c.unit, s.moveLayer->boundingBox[2]);
        // The page height: 480 on a square or landscape view.
        EXPECT_FLOAT_EQ(
            c.unit == 480 && c.view.size.viewWidth != c.view.size.viewHeight ? 800 : 480,
            s.moveLayer->boundingBox[3]);
        Release();
    }
}

TEST_F(MainScreenTest, SlidersKeepTheirRangesAndStartAtZero) {
    ASSERT_TRUE(Build());
    const ui::SMainScreen& s = ui::MainScreen();
    const struct {
        const char* name;
        gfx::IGUISlider* slider;
        int32_t minimum, maximum;
    } cases[] = {
        {"volume", s.volume.slider, -6000, 0},
        {"preamp", s.preamp.slider, -3000, 3000},
        {"global", s.global.slider, 0, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(nullptr, c.slider);
        EXPECT_EQ(0, c.slider->GetValue());
        EXPECT_FLOAT_EQ(38, c.slider->position.x);
        // The value is held to the range at both ends.
        c.slider->SetValue(INT_MIN / 2, 0);
        EXPECT_EQ(c.minimum, c.slider->GetValue());
        c.slider->SetValue(INT_MAX / 2, 0);
        EXPECT_EQ(c.maximum, c.slider->GetValue());
        c.slider->SetValue(0, 0);
        const ui::SMainSlider& kept = c.slider == s.volume.slider   ? s.volume
                                      : c.slider == s.preamp.slider ? s.preamp
                                                                    : s.global;
        EXPECT_NE(nullptr, kept.nameLabel);
        EXPECT_NE(nullptr, kept.valueLabel);
    }
}

TEST_F(MainScreenTest, ASliderWithoutAPictureStopsThePanelsSlidersButNotTheScreen) {
    for (const char* missing : {"slider_button.png", "slider_led_off.png", "slider_led_sel.png",
                                "slider_background.png"}) {
        SCOPED_TRACE(missing);
        WriteArt(dir.File("media"));
        ASSERT_EQ(0, std::remove(dir.File("media/" + std::string(missing)).c_str()));
        // No texture of an earlier build may stand in for the missing one.
        ASSERT_EQ(0, system(("rm -rf '" + dir.File("ui") + "'").c_str()));
        ASSERT_TRUE(Build());
        const ui::SMainScreen& s = ui::MainScreen();
        EXPECT_EQ(nullptr, s.volume.slider);
        EXPECT_EQ(nullptr, s.preamp.slider);
        EXPECT_EQ(nullptr, s.global.slider);
        ASSERT_NE(nullptr, s.volumePanel);
        // The screen goes on past the panel.
        EXPECT_NE(nullptr, s.libraryPage);
        EXPECT_NE(nullptr, s.nextButton);
        EXPECT_NE(nullptr, s.vTopHook);
        const char* const faces[3] = {"slider_led_off.png", "slider_led_on.png",
                                      "slider_led_sel.png"};
        EXPECT_EQ(nullptr, ui::CreateMainSlider(device, manager, faces, 0xFFFFFF, false));
        Release();
    }
}

// The toolkit shows every face until a control's state first changes; a
// main slider's faces differ in their light (dim, lit, ringed), so only the
// off face may show until the slider's state says otherwise.
TEST_F(MainScreenTest, AMainSliderShowsOnlyItsOffFaceUntilItsStateChanges) {
    ASSERT_TRUE(Build());
    const char* const faces[3] = {"slider_led_off.png", "slider_led_on.png", "slider_led_sel.png"};
    gfx::IGUISlider* slider = ui::CreateMainSlider(device, manager, faces, 0xFFFFFF, false);
    ASSERT_NE(nullptr, slider);
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_NE(nullptr, slider->GetFace(i)) << i;
        EXPECT_EQ(i == 0 ? 1 : 0, slider->GetFace(i)->IsVisible()) << "face " << i;
    }
    slider->SetStateBits(4, 0);
    EXPECT_EQ(1, slider->GetFace(2)->IsVisible()) << "the selected face shows once selected";
    slider->Release();
    Release();
}

TEST_F(MainScreenTest, TheBackgroundFollowsTheWallpaperSwitchOverAnEmptyColour) {
    // The built-in theme's background colour is all zero.
    for (const bool wallpaper : {false, true}) {
        SCOPED_TRACE(wallpaper ? "wallpaper on" : "wallpaper off");
        ui::MainScreenSettings().wallpaper = wallpaper;
        ASSERT_TRUE(Build());
        gfx::IRenderable* bg = renderer->FindByName(ui::kGlobalBackgroundName);
        if (wallpaper) {
            EXPECT_EQ(nullptr, bg);
            EXPECT_EQ(nullptr, ui::MainScreen().background);
        } else {
            ASSERT_NE(nullptr, bg);
            const gfx::SMaterial* m = bg->GetMaterial();
            ASSERT_NE(nullptr, m);
            EXPECT_FLOAT_EQ(0, m->colour[0]);
            EXPECT_FLOAT_EQ(1, m->colour[3]) << "an all-zero colour is drawn opaque";
            EXPECT_FLOAT_EQ(480, bg->boundingBox[2] - bg->boundingBox[0]);
            EXPECT_FLOAT_EQ(800, bg->boundingBox[3] - bg->boundingBox[1]);
        }
        Release();
    }
}

TEST_F(MainScreenTest, TheArtworkPageHoldsTheOnScreenControlsOnlyWithTheSetting) {
    const struct {
        bool on;
        uint32_t children;
    } cases[] = {{false, 4}, {true, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.on ? "on-screen controls on" : "off");
        player->MutableSettings().OnScreenCtrls = c.on;
        ASSERT_TRUE(Build());
        const ui::SMainScreen& s = ui::MainScreen();
        EXPECT_EQ(c.children, s.artworkPage->GetCount());
        EXPECT_NE(nullptr, s.artworkBack);
        EXPECT_NE(nullptr, s.artworkForward);
        if (c.on) {
            ASSERT_NE(nullptr, s.onScreenVolume);
            ASSERT_NE(nullptr, s.onScreenDsp);
            ASSERT_NE(nullptr, s.onScreenArtwork);
            EXPECT_EQ(1, s.onScreenVolume->IsVisible());
            // Neither the artwork view nor its browse mode is on.
            EXPECT_EQ(0, s.onScreenArtwork->IsVisible());
            EXPECT_EQ(1, s.onScreenDsp->IsVisible());
        } else {
            EXPECT_EQ(nullptr, s.onScreenVolume);
            EXPECT_EQ(nullptr, s.onScreenDsp);
        }
        Release();
    }
}

TEST_F(MainScreenTest, TheDspButtonsStartFromThePlayersSwitches) {
    player->MutableDspOptions().compressorEnabled = true;
    player->MutableSettings().AGP = true;
    ASSERT_TRUE(Build());
    const ui::SMainScreen& s = ui::MainScreen();
    EXPECT_EQ(0, s.eqButton->GetValue());
    EXPECT_EQ(0, s.preampButton->GetValue());
    EXPECT_EQ(1, s.compressorButton->GetValue());
    EXPECT_EQ(0, s.agcButton->GetValue());
    EXPECT_EQ(1, s.agpButton->GetValue());
}

TEST_F(MainScreenTest, TitleBarAndSidePanelsOnlyWhenTheLayoutHasThem) {
    const struct { int32_t titleBar, sidePanel; } cases[] = {{0, 0}, {24, 0}, {0, 30}, {24, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.titleBar << " " << c.sidePanel);
        SView v = kPortrait;
        v.size.titleBarHeight = c.titleBar;
        v.size.sidePanelWidth = c.sidePanel;
        ASSERT_TRUE(Build(v));
        const ui::SMainScreen& s = ui::MainScreen();
        EXPECT_EQ(c.titleBar > 0, s.titleBar != nullptr);
        EXPECT_EQ(c.sidePanel > 0, s.sidePanelLeft != nullptr && s.sidePanelRight != nullptr);
        if (s.titleBar != nullptr) {
            EXPECT_STREQ("Lyr[A-TITLE_BAR]", s.titleBar->GetName());
        }
        if (s.sidePanelRight != nullptr) {
            EXPECT_STREQ("Lyr[A-SIDE_PANEL-R]", s.sidePanelRight->GetName());
        }
        Release();
    }
}

TEST(PackRgb, RoundsEachChannelAndKeepsItInItsByte) {
    const struct {
        float rgb[3];
        uint32_t packed;
    } cases[] = {
        {{0, 0, 0}, 0x000000},
        {{1, 1, 1}, 0xFFFFFF},
        {{0.2f, 0.4f, 0.6f}, 0x336699},
        {{0.5f, 0.5f, 0.5f}, 0x808080},  // 127.5 rounds up
        {{0.509804f, 0.752941f, 1.0f}, 0x82C0FF},
        {{1.5f, 0, 0}, 0xFF0000},
        {{-0.2f, 1, -1}, 0x00FF00},  // no borrow into the neighbouring byte
        {{std::nanf(""), 0, 0.0019f}, 0x000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.packed);
        EXPECT_EQ(c.packed, dialogs::PackRgb(c.rgb));
    }
    // Every byte survives the builders' way back (the byte over 255).
    for (uint32_t v = 0; v < 256; ++v) {
        const float f = static_cast<float>(v) / 255.0f;
        const float rgb[3] = {f, f, f};
        EXPECT_EQ(v * 0x010101u, dialogs::PackRgb(rgb));
    }
}

TEST_F(MainScreenTest, TheDspRowTakesMandatoryEntriesFirstAndOptionalOnesWhilePlacesLast) {
    ASSERT_TRUE(Build());
    ui::SMainScreen& s = ui::MainScreen();
    // A sixth button, as the DSP widget makes them (type 1).
    ui::SButtonParams extra;
    extra.parent = s.displayPage;
    extra.tag = "CROSSFEED";
    s.widgetDspButtons[1] = ui::CreateButton(extra);
    ASSERT_NE(nullptr, s.widgetDspButtons[1]);

    using E = ui::SDspButtonEntry;
    const struct {
        const char* name;
        std::vector<E> entries;
        std::vector<gfx::IGUIButton*> shown;  // in column order
    } cases[] = {
        {"six shown, four mandatory: the first optional only",
         {{ui::kDspButtonEq},
          {ui::kDspButtonAgp, true, true},
          {ui::kDspButtonPreamp},
          {1, true, true},
          {ui::kDspButtonCompressor},
          {ui::kDspButtonAgc}},
         {s.eqButton, s.agpButton, s.preampButton, s.compressorButton, s.agcButton}},
        {"the default five",
         ui::SMainScreenSettings().dspButtons,
         {s.eqButton, s.compressorButton, s.agcButton, s.agpButton, s.preampButton}},
        {"hidden entries and missing buttons take no place",
         {{ui::kDspButtonEq, false},
          {0},
          {3},
          {ui::kDspButtonAgc},
          {ui::kDspButtonAgp, true, true}},
         {s.agcButton, s.agpButton}},
        {"none shown", {{ui::kDspButtonEq, false}}, {}},
    };
    gfx::IGUIButton* all[] = {s.eqButton,  s.preampButton, s.compressorButton,
                              s.agcButton, s.agpButton,    s.widgetDspButtons[1]};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (gfx::IGUIButton* b : all) b->SetVisible(1);
        ui::MainScreenSettings().dspButtons = c.entries;
        ui::LayoutDspButtons(*player);
        for (gfx::IGUIButton* b : all) {
            const bool expected = std::find(c.shown.begin(), c.shown.end(), b) != c.shown.end();
            // Entries the configuration does not name keep what they had.
            bool named = false;
            for (const E& e : c.entries)
                named = named || (e.type == 1 ? s.widgetDspButtons[1] : nullptr) == b ||
                        (e.type == ui::kDspButtonEq && b == s.eqButton) ||
                        (e.type == ui::kDspButtonPreamp && b == s.preampButton) ||
                        (e.type == ui::kDspButtonCompressor && b == s.compressorButton) ||
                        (e.type == ui::kDspButtonAgc && b == s.agcButton) ||
                        (e.type == ui::kDspButtonAgp && b == s.agpButton);
            if (named) {
                EXPECT_EQ(expected ? 1 : 0, b->IsVisible()) << NameOf(b);
            }
        }
        // n equal columns of (480 - 20) / n across the page, each button
        // centred in its column; y 10 on a tall screen.
        const float n = static_cast<float>(c.shown.size());
        for (size_t i = 0; i < c.shown.size(); ++i) {
            const float cell = (480 - 20) / n;
            const float w = c.shown[i]->boundingBox[2] - c.shown[i]->boundingBox[0];
            EXPECT_FLOAT_EQ(static_cast<float>(i) * cell + (cell + 20 - w) / 2,
                            c.shown[i]->position.x)
                << NameOf(c.shown[i]);
            EXPECT_FLOAT_EQ(10, c.shown[i]->position.y);
        }
        // With or without buttons the equaliser panel goes to its place:
        // its first slider stands 20 in, past 10, so the panel at 10.
        EXPECT_FLOAT_EQ(10, s.eqPanel->position.x);
        EXPECT_FLOAT_EQ(120, s.eqPanel->position.y);
    }
}

TEST_F(MainScreenTest, TheEqualiserAndVolumePanelsFollowTheLayout) {
    const struct {
        SView view;
        float eqX, y;
    } cases[] = {
        // Four sliders on steps of 60 start at x0 = 20 in the panel: past
        // 10, so 10 on a tall screen; 350 - x0 in the split layout.
        {kPortrait, 10, 120},
        {kLandscape, 330, 120},
        {kSquare, 10, 95},
        {kWide, 10, 95},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view.name);
        ASSERT_TRUE(Build(c.view));
        const ui::SMainScreen& s = ui::MainScreen();
        ui::LayoutDspButtons(*player);
        EXPECT_FLOAT_EQ(c.eqX, s.eqPanel->position.x);
        EXPECT_FLOAT_EQ(c.y, s.eqPanel->position.y);
        // t: the right edge of what the panel shows, its last slider's label
        // layer or the gain labels hung 7 units past its box; s: half what
        // is left of the page less 5.
        const float pageWidth = static_cast<float>(util::ScreenGrid().gridUnit);
        const float stretch = gfx::DisplayMetrics().unitStretch[0];
        const SEqPanelState& panel = player->EqPanel();
        ASSERT_FALSE(panel.bandSliders.empty());
        gfx::IGUISlider* last = panel.bandSliders.back();
        const float* labels = last->GetOverlayGroup()->boundingBox;
        const float panelWidth = (s.eqPanel->boundingBox[2] - s.eqPanel->boundingBox[0]) / stretch;
        ASSERT_NE(panel.zeroLabel, nullptr);
        EXPECT_FLOAT_EQ(panelWidth + 7, panel.zeroLabel->position.x);
        float gainRight = 0;
        for (const gfx::IGUITextLabel* gain :
             {panel.rangeLabels[0], panel.zeroLabel, panel.rangeLabels[1]})
            gainRight =
                std::max(gainRight, gain->position.x +
                                        (gain->boundingBox[2] - gain->boundingBox[0]) / stretch);
        const float t =
            c.eqX + std::max(last->position.x + (labels[2] - labels[0]) / stretch, gainRight);
        const float half = (pageWidth - t) / 2 - 5;
        const float volumeWidth = (s.volumePanel->boundingBox[2] - s.volumePanel->boundingBox[0]) /
                                  gfx::DisplayMetrics().unitStretch[0];
        const float volumeX = t - 10 + half + (half - volumeWidth) / 2;
        EXPECT_FLOAT_EQ(volumeX, s.volumePanel->position.x);
        EXPECT_FLOAT_EQ(c.y, s.volumePanel->position.y);
        const float* mid = s.middleControls->boundingBox;
        EXPECT_FLOAT_EQ(t + (volumeX + 38 - (t + mid[2]) + mid[0]) / 2,
                        s.middleControls->position.x);
        EXPECT_FLOAT_EQ(c.y, s.middleControls->position.y);
        // The rows: silence at the bottom, the filter, mute on top.
        EXPECT_LT(s.silenceButton->position.y, s.filterButton->position.y);
        EXPECT_LT(s.filterButton->position.y, s.muteButton->position.y);
        const float bh = s.muteButton->boundingBox[3] - s.muteButton->boundingBox[1];
        const float cell = (303 + 40) / 3.0f;
        EXPECT_FLOAT_EQ(2 * cell + (cell - bh - 40) / 2, s.muteButton->position.y);
        EXPECT_FLOAT_EQ(303 / 3.0f + (303 / 3.0f - bh) / 2, s.filterButton->position.y);
        // DSP buttons stand 10 below the page's bottom edge on a square or
        // wide screen.
        EXPECT_FLOAT_EQ(c.y == 95 ? -10 : 10, s.eqButton->position.y);
        Release();
    }
}

// Captions about 60 % longer than the English ones, as a translation may
// have them; every other key answers its English-like key.
class LongCaptions : public util::ITextProvider {
public:
    std::string GetLocalizedText(const char* key) override {
        static const char* const kLong[][2] = {
            {"LBL__EQ", "Equalisierung"},      {"DLG_STGS__COMPRESSOR_TITLE", "Kompressorstufe"},
            {"LBL__AGC", "Automatikpegel"},    {"LBL__AGP", "Spitzenschutz"},
            {"LBL__PREAMP", "Vorverstaerker"}, {"LBL__MUTE", "Stummschaltung"},
            {"LBL__FILTER", "Filterstufen"},   {"LBL__SILENCE", "Stilleerkennung"},
            {"LBL__GAIN", "Verstaerkung"},
        };
        for (const auto& t : kLong)
            if (key != nullptr && std::strcmp(key, t[0]) == 0) return t[1];
        return ITextProvider::GetLocalizedText(key);
    }
};

// A caption's left and right edges in the page's layout units: the control's
// place in the page (`x`), its overlay group's and the label's own.
std::pair<float, float> CaptionSpan(float x, gfx::IGUIButton* control, gfx::IGUITextLabel* label) {
    const float stretch = gfx::DisplayMetrics().unitStretch[0];
    const float left = x + control->GetOverlayGroup()->position.x + label->position.x;
    return {left, left + (label->boundingBox[2] - label->boundingBox[0]) / stretch};
}

// Long captions are cut with three full stops to their column: no caption
// runs into its neighbour's nor past the page, in either orientation.
TEST_F(MainScreenTest, LongCaptionsKeepToTheirColumnsAndThePage) {
    LongCaptions texts;
    util::SetTextProvider(&texts);
    struct SRestore {
        ~SRestore() { util::SetTextProvider(nullptr); }
    } restore;
    fixedFont = true;
    for (const SView& view : {kPortrait, kLandscape}) {
        SCOPED_TRACE(view.name);
        ASSERT_TRUE(Build(view));
        ui::SMainScreen& s = ui::MainScreen();
        ui::LayoutDspButtons(*player);
        const float page = static_cast<float>(util::ScreenGrid().gridUnit);

        // The DSP row, left to right.
        std::vector<std::pair<float, float>> row;
        for (gfx::IGUIButton* b :
             {s.eqButton, s.compressorButton, s.agcButton, s.agpButton, s.preampButton}) {
            ASSERT_TRUE(b->IsVisible()) << NameOf(b);
            gfx::IGUITextLabel* label = ui::CaptionOf(b->GetOverlayGroup());
            ASSERT_NE(nullptr, label) << NameOf(b);
            row.push_back(CaptionSpan(b->position.x, b, label));
        }
        ASSERT_NE(nullptr, s.compressorButtonLabel);
        // Cut as list rows cut theirs: the first letters and three full stops.
        const auto* shown = dynamic_cast<gfx::CGUITextLabel*>(s.compressorButtonLabel);
        ASSERT_NE(nullptr, shown);
        ASSERT_GT(shown->ShownLength(), 4u);
        const std::u16string text(reinterpret_cast<const char16_t*>(shown->ShownText()),
                                  shown->ShownLength());
        EXPECT_EQ(u"KOM", text.substr(0, 3));
        EXPECT_EQ(u"...", text.substr(text.size() - 3));
        EXPECT_EQ(row[1], CaptionSpan(s.compressorButton->position.x, s.compressorButton,
                                      s.compressorButtonLabel));
        for (size_t i = 0; i < row.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_GE(row[i].first, 0);
            EXPECT_LE(row[i].second, page);
            EXPECT_GT(row[i].second, row[i].first);
            if (i + 1 < row.size()) {
                EXPECT_LT(row[i].second, row[i + 1].first);
            }
        }

        // The middle controls' captions, then the volume slider's.
        const float mid = s.middleControls->position.x;
        const float sliderX = s.volumePanel->position.x + s.volume.slider->position.x;
        gfx::IGUITextLabel* gainLabel = s.volume.nameLabel;
        ASSERT_NE(nullptr, gainLabel);
        const float stretch = gfx::DisplayMetrics().unitStretch[0];
        const float gainLeft =
            sliderX + s.volume.slider->GetOverlayGroup()->position.x + gainLabel->position.x;
        const float gainRight =
            gainLeft + (gainLabel->boundingBox[2] - gainLabel->boundingBox[0]) / stretch;
        EXPECT_LE(gainRight, page);
        EXPECT_GT(gainRight, gainLeft);
        const std::pair<gfx::IGUIButton*, gfx::IGUITextLabel*> middle[] = {
            {s.muteButton, s.muteLabel},
            {s.filterButton, s.filterLabel},
            {s.silenceButton, s.silenceLabel}};
        for (const auto& [button, label] : middle) {
            SCOPED_TRACE(NameOf(label));
            ASSERT_NE(nullptr, label);
            const auto span = CaptionSpan(mid + button->position.x, button, label);
            EXPECT_GT(span.second, span.first);
            EXPECT_LT(span.second, gainLeft);
            EXPECT_LT(span.second, sliderX);
            // Right of the equaliser panel's box.
            EXPECT_GT(span.first,
                      s.eqPanel->position.x +
                          (s.eqPanel->boundingBox[2] - s.eqPanel->boundingBox[0]) / stretch);
        }
        Release();
    }
}

TEST_F(MainScreenTest, TheLibraryHeaderStandsInARowOrAColumnByLayoutKind) {
    ASSERT_TRUE(Build());
    ui::SMainScreen& s = ui::MainScreen();
    const float prevW = s.prevButton->boundingBox[2] - s.prevButton->boundingBox[0];
    const float prevH = s.prevButton->boundingBox[3] - s.prevButton->boundingBox[1];
    const float nextW = s.nextButton->boundingBox[2] - s.nextButton->boundingBox[0];

    // Portrait: a row over 480 - 80 = 400 units in cells of 133, centres 67,
    // 200 and 333 after the 40-unit inset; the bar shows and the list sits
    // on it.
    ui::LayoutMainScreen(*player, 3);
    EXPECT_FLOAT_EQ(40 + 67 - prevW / 2, s.prevButton->position.x);
    // On the page's bottom edge, not past it.
    EXPECT_FLOAT_EQ(0, s.prevButton->position.y);
    EXPECT_FLOAT_EQ(40 + 333 - nextW / 2, s.nextButton->position.x);
    EXPECT_FLOAT_EQ(s.lookupButton->position.x, s.searchButton->position.x);
    EXPECT_FLOAT_EQ(0, s.categoryButton->position.x);
    EXPECT_FLOAT_EQ(15, s.categoryButton->position.y);
    EXPECT_EQ(1, s.headerBar->IsVisible());
    EXPECT_FLOAT_EQ(80, s.listEntries->position.y);
    EXPECT_FLOAT_EQ(s.listEntries->position.y, s.listRollerLayer->position.y);
    // The list area ends under the top strip, which stays open on every page
    // of the tall phone screen: 800 - 80 above the bar, less 74, in whole
    // rows of 80.
    EXPECT_FLOAT_EQ(640, s.listEntries->boundingBox[3] - s.listEntries->boundingBox[1]);
    EXPECT_FLOAT_EQ(640, s.listRollerLayer->eventBox[3] - s.listRollerLayer->eventBox[1]);

    // Landscape (the view turned, pages 800 wide): a column over the content
    // height (480 - 120 = 360, cells of 120, centres 60, 180, 300 after 60)
    // at 800 - (800 - 480) / 2 + 87; no bar, the list at the origin.
    ApplyView(kLandscape);
    ui::LayoutMainScreen(*player, 4);
    EXPECT_FLOAT_EQ(727 - prevW / 2, s.prevButton->position.x);
    EXPECT_FLOAT_EQ(60 + 60 - prevH / 2, s.prevButton->position.y);
    EXPECT_FLOAT_EQ(s.prevButton->position.x + prevW / 2 -
                        (s.categoryButton->boundingBox[2] - s.categoryButton->boundingBox[0]) / 2,
                    s.categoryButton->position.x);
    EXPECT_FLOAT_EQ(10, s.categoryButton->position.y);
    EXPECT_EQ(0, s.headerBar->IsVisible());
    EXPECT_FLOAT_EQ(0, s.listEntries->position.y);
    EXPECT_FLOAT_EQ(480, s.listEntries->boundingBox[3] - s.listEntries->boundingBox[1])
        << "the whole page height without a bar";

    // Back to portrait: the bar and the list just above it again.
    ApplyView(kPortrait);
    ui::LayoutMainScreen(*player, 3);
    EXPECT_EQ(1, s.headerBar->IsVisible());
    EXPECT_FLOAT_EQ(80, s.listEntries->position.y);

    // Another kind leaves the header where it was but still sizes the lists.
    s.listEntries->SetBoxes(0, 0, 480, 500);
    const float prevX = s.prevButton->position.x;
    ui::LayoutMainScreen(*player, 5);
    EXPECT_FLOAT_EQ(prevX, s.prevButton->position.x);
    EXPECT_EQ(1, s.headerBar->IsVisible());
    EXPECT_FLOAT_EQ(500, s.listRollerLayer->boundingBox[3]);
    EXPECT_FLOAT_EQ(500, s.listRollerLayer->eventBox[3]);
}

// Counts the pixels of the rectangle (units = pixels here, y upwards) whose
// colour lies within `tolerance` of rgb.
int CountNear(const gfx::testing::Pixels& p, float x0, float y0, float x1, float y1,
              const uint8_t rgb[3], int tolerance) {
    return gfx::testing::CountNear(p, static_cast<int>(x0), static_cast<int>(y0),
                                   static_cast<int>(x1), static_cast<int>(y1), rgb, tolerance);
}

TEST_F(MainScreenTest, TheFirstPictureShowsTheDisplayPage) {
    ASSERT_TRUE(Build());
    ui::LayoutMainScreen(*player, 3);
    const gfx::testing::Pixels p = Draw();
    if (const char* out = std::getenv("KESTROV_MAIN_SCREEN_PNG")) gfx::testing::WritePng(out, p);
    const ui::SMainScreen& s = ui::MainScreen();

    // The background is opaque black where no control stands.
    const uint8_t black[3] = {0, 0, 0};
    EXPECT_EQ(40 * 40, CountNear(p, 440, 740, 480, 780, black, 2));

    // Each DSP button's frame shows round its icon in the colour of the
    // frame for its state (frames are tinted white); a 6-unit strip inside
    // its left edge.
    for (gfx::IGUIButton* b :
         {s.eqButton, s.preampButton, s.compressorButton, s.agcButton, s.agpButton}) {
        SCOPED_TRACE(NameOf(b));
        ASSERT_EQ(1, b->IsVisible());
        const SArt& frame = ArtOf(b->GetValue() != 0 ? "button_sq_on.png" : "button_sq_off.png");
        const float* box = b->absBoundingBox;
        EXPECT_GE(CountNear(p, box[0] + 2, box[1] + 10, box[0] + 8, box[3] - 10, frame.rgb, 6),
                  6 * 50)
            << box[0] << "," << box[1];
    }
    // The volume slider's track shows below its thumb, which stands at the
    // top (value 0 of -6000 to 0); the track is tinted with the base colour
    // at 95 % of its alpha over the black background.
    const SArt& track = ArtOf("slider_background.png");
    float base[4];
    ui::MainBaseColour(base);
    uint8_t trackRgb[3];
    for (int k = 0; k < 3; ++k)
        trackRgb[k] = static_cast<uint8_t>(std::lround(track.rgb[k] * base[k] * base[3] * 0.95f));
    const float* thumb = s.volume.slider->absBoundingBox;
    const float tx = (thumb[0] + thumb[2]) / 2;
    EXPECT_GE(CountNear(p, tx - 2, 130, tx + 2, 330, trackRgb, 6), 4 * 180)
        << thumb[0] << "," << thumb[1] << " " << thumb[2] << "," << thumb[3];
    // The middle controls' LEDs are off: the art under the builders' tint.
    float fg[4];
    ui::GetThemeColour(ui::EThemeColour::ButtonFg, fg);
    const SArt& led = ArtOf("led_rd_off.png");
    uint8_t ledRgb[3];
    for (int k = 0; k < 3; ++k) ledRgb[k] = static_cast<uint8_t>(std::lround(led.rgb[k] * fg[k]));
    for (gfx::IGUIButton* b : {s.muteButton, s.filterButton, s.silenceButton}) {
        SCOPED_TRACE(NameOf(b));
        const float* box = b->absBoundingBox;
        const float cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;
        EXPECT_GE(CountNear(p, cx - 5, cy - 5, cx + 5, cy + 5, ledRgb, 6), 90)
            << box[0] << "," << box[1] << " " << box[2] << "," << box[3];
    }
    // Nothing of the library or artwork pages reaches the screen.
    EXPECT_LT(s.libraryPage->absBoundingBox[0], 481.0f + 480);
    EXPECT_GE(s.libraryPage->absBoundingBox[0], 480.0f);
}

}  // namespace
}  // namespace ovix::mp
