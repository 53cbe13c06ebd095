// The spectrum's rates and switches on a player without an engine: the
// rate follows the track only when asked and only downwards; each switch
// stores its setting, tells the widgets once per change (with its kind and
// value), and the axis switch stays quiet while the interface is suspended.
// Then the bars' frame step over the analyser fed with a sox sine: the band
// of the tone reads its level, levels stay within the bars' 60 dB, and the
// band map follows the axis switch, the tilt and the output rate. Last, the
// full-page spectrum in the player's whole interface: where it lies, the
// tone on its bars, its toggles, the wide layout and its closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gl_test_context.h"
#include "gui_pointer_events.h"
#include "headless_gui_fixture.h"
#include "ovixgfx/button.h"
#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/line_group.h"
#include "ovixgfx/module.h"
#include "ovixgfx/renderer.h"
#include "oxalib/thread.h"
#include "player/core/core_part_data.h"
#include "player/core/event_bus.h"
#include "player/dsp/dsp_part_data.h"
#include "player/host/screens_part_data.h"
#include "player/host/touch_pointer.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/ports/gui_build.h"
#include "player/state/frame_timers.h"
#include "player/state/settings_block.h"
#include "player/tasks/input_tasks.h"
#include "services/dsp_data_listener.h"
#include "settings/eq_presets.h"
#include "sfx/voice.h"
#include "ui/screens/interface/interface_entry_calls.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/main/swipe.h"
#include "ui/widgets/meters/frequency_widget.h"
#include "ui/widgets/meters/meter_bars.h"
#include "ui/widgets/meters/plot_grid.h"
#include "ui/widgets/widget_host.h"
#include "uikit/gfx_objects.h"
#include "uikit/image_items.h"
#include "uikit/screen_grid.h"
#include "uikit/screen_layout.h"

namespace ovix::mp {
namespace {

struct SpectrumEvents {
    std::vector<std::string> seen;
    static void OnMode(void* self, const void* arg) {
        const auto* a = static_cast<const SEventArg*>(arg);
        static_cast<SpectrumEvents*>(self)->seen.push_back("mode " + std::to_string(a->kind) + ":" +
                                                           std::to_string(a->value));
    }
    static void OnFollow(void* self, const void* arg) {
        const auto* a = static_cast<const SEventArg*>(arg);
        static_cast<SpectrumEvents*>(self)->seen.push_back("follow " + std::to_string(a->kind) +
                                                           ":" + std::to_string(a->value));
    }
};

TEST(SpectrumDisplay, RatesFollowTheTrackOnlyDownwards) {
    CPlayer p;
    p.MutableSettings().SfxFrequency = 48000;
    struct Case {
        bool follow;
        uint32_t track;
        int32_t display, output;
    } cases[] = {
        {false, 44100, 48000, 48000},
        {true, 44100, 44100, 48000},
        {true, 96000, 48000, 48000},
        {true, 0, 48000, 48000},  // no track rate known
    };
    for (const Case& c : cases) {
        p.MutableSoundOptions().SpectrTrackFreqMax = c.follow;
        p.PlaybackPart().SoundFacts().rate = c.track;
        const CPlayer::SSpectrumRates r = p.GetSpectrumRates();
        EXPECT_EQ(c.display, r.display) << c.follow << " " << c.track;
        EXPECT_EQ(c.output, r.output) << c.follow << " " << c.track;
    }
}

TEST(SpectrumDisplay, SwitchesStoreAndAnnounceOncePerChange) {
    CPlayer p;
    SpectrumEvents events;
    p.EventBus()->Subscribe(&events, DEVENT_TYPE__SPECTR_MODE, &SpectrumEvents::OnMode);
    p.EventBus()->Subscribe(&events, DEVENT_TYPE__SPECTR_FOLLOW, &SpectrumEvents::OnFollow);
    p.MutableSettings().FreqScaleType = 1;
    p.MutableSoundOptions().SpectrTrackFreqMax = false;

    p.SetFreqScaleType(0);
    p.SetFreqScaleType(0);  // unchanged: nothing
    p.SetSpectrumFollowTrack(true);
    p.SetSpectrumFollowTrack(true);
    p.SetFreqScaleType(1);
    EXPECT_EQ((std::vector<std::string>{"mode 3:0", "follow 1:1", "mode 3:1"}), events.seen);
    EXPECT_EQ(1, p.Settings().FreqScaleType);
    EXPECT_TRUE(p.SoundOptions().SpectrTrackFreqMax);

    events.seen.clear();
    p.SetInterfaceSuspended(true);
    p.SetFreqScaleType(0);
    EXPECT_EQ(0, p.Settings().FreqScaleType) << "stored while suspended";
    EXPECT_TRUE(events.seen.empty()) << "no widget to tell";
    p.EventBus()->UnsubscribeAll(&events);
}

// A sine made by sox: `seconds` of `hz` at `volume`, float samples, mono.
std::vector<float> SoxSine(const kestrov::testing::TempDir& dir, double seconds, int hz,
                           const char* volume) {
    const std::string path = dir.File("sine.f32");
    EXPECT_TRUE(kestrov::testing::Run(
        {"sox", "-n", "-r", "44100", "-c", "1", "-b", "32", "-e", "floating-point", "-t", "raw",
         path, "synth", std::to_string(seconds), "sine", std::to_string(hz), "vol", volume}));
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<float> v(bytes.size() / sizeof(float));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
    return v;
}

class SpectrumBarsTest : public testing::HeadlessGuiTest {
protected:
    static constexpr int32_t kBars = 32;
    static constexpr float kLength = 120;  // pixels: 60 lines, a line a dB

    SpectrumBarsTest() : HeadlessGuiTest("spectrum-bars") {}
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        if (IsSkipped()) return;
        player->MutableSettings().SfxFrequency = 44100;
        player->MutableSettings().FreqScaleType = 0;
        player->MutableRowValues().SpectrFlattener = false;
        player->Meters().barCount = kBars;
        layer = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
        ASSERT_NE(nullptr, layer);
        for (int32_t i = 0; i < kBars; ++i) {
            const float at[2] = {static_cast<float>(i) * 3, 0};
            gfx::ILineGroup* bar = ui::CreateMeterBar(at, 2, kLength);
            ASSERT_NE(nullptr, bar);
            layer->Add(bar, 0);
            player->Meters().bars[static_cast<size_t>(i)] = bar;
        }
        CDSPAsync& a = EnsureDspDataListener().Analyser();
        a.SetFormat(44100, 2);
        a.SetSpectrumWanted(true);
        a.Request(CDSPAsync::kRequestSpectrum);
        a.RunOnce();
    }
    void TearDown() override {
        if (player) player->Meters().bars = {};
        DeleteDspDataListener();
        if (layer != nullptr) layer->Release();
        HeadlessGuiTest::TearDown();
    }
    // Feeds `samples` on both channels, a spectrum asked for every block.
    void Feed(const std::vector<float>& samples) {
        CDSPAsync& a = GetDspDataListener()->Analyser();
        for (size_t at = 0; at + 512 <= samples.size(); at += 512) {
            const float* planes[2] = {samples.data() + at, samples.data() + at};
            a.PushSamplesFloat(planes, 512);
            a.Request(CDSPAsync::kRequestSpectrum);
            a.RunOnce();
        }
    }
    // Frames enough for the smoothing to settle.
    void Settle() {
        for (int i = 0; i < 60; ++i) player->UpdateSpectrum();
    }
    // The band over `hz`, by the map's bins.
    int32_t BandOf(double hz) {
        const double bin = hz * 512 / 44100;
        const auto& bins = player->Meters().map.bins;
        for (size_t i = 0; i < bins.size(); ++i)
            if (bins[i].lo <= bin && bin < bins[i].hi + 1) return static_cast<int32_t>(i);
        return -1;
    }
    uint32_t Lit(int32_t bar) {
        return player->Meters().bars[static_cast<size_t>(bar)]->GetDrawCount();
    }

    gfx::IRenderableGroup* layer = nullptr;
};

TEST_F(SpectrumBarsTest, TheToneBandReadsTheLevelSoxWrote) {
    Feed(SoxSine(dir, 0.5, 1000, "0.1"));  // -20 dBFS
    Settle();
    const int32_t band = BandOf(1000);
    ASSERT_GE(band, 0);
    // 60 dB over the bars: -20 dBFS stands at 40.
    EXPECT_NEAR(40.0, player->Meters().smoothed[static_cast<size_t>(band)], 1.0);
    EXPECT_NEAR(40.0, static_cast<double>(Lit(band)), 1.0) << "a line a dB";
    for (int32_t i = 0; i < kBars; ++i) {
        if (std::abs(i - band) > 1) {
            SCOPED_TRACE(i);
            EXPECT_LT(player->Meters().smoothed[static_cast<size_t>(i)], 20.0f)
                << "far from the tone the bars stay low";
        }
    }
}

TEST_F(SpectrumBarsTest, LevelsStayWithinTheBarsSpan) {
    Feed(SoxSine(dir, 0.5, 1000, "0.1"));
    player->Meters().gain = 2.0f;  // (60 - 20) x 2 is past the top
    player->UpdateSpectrum();
    const int32_t band = BandOf(1000);
    ASSERT_GE(band, 0);
    EXPECT_FLOAT_EQ(60.0f, player->Meters().levels[static_cast<size_t>(band)]);
    Settle();
    EXPECT_EQ(60u, Lit(band)) << "a full bar, never more lines than it has";

    Feed(std::vector<float>(44100 / 2, 0.0f));
    player->Meters().gain = 1.0f;
    player->UpdateSpectrum();
    for (float level : player->Meters().levels) EXPECT_EQ(0.0f, level) << "silence: the floor";
    Settle();
    EXPECT_EQ(0u, Lit(band));
}

TEST_F(SpectrumBarsTest, TheBandMapFollowsTheSwitchesAndTheRate) {
    player->UpdateSpectrum();
    SSpectrumBandMap& map = player->Meters().map;
    EXPECT_EQ(kBars, map.bandCount);
    EXPECT_EQ(512, map.fftSize);
    EXPECT_EQ(44100, map.sampleRate);
    EXPECT_EQ(0, map.logarithmic);
    const int32_t linearBand = BandOf(1000);

    player->SetFreqScaleType(1);
    EXPECT_EQ(0, map.bandCount) << "the next frame builds it again";
    player->UpdateSpectrum();
    EXPECT_EQ(1, map.logarithmic);
    EXPECT_GT(BandOf(1000), linearBand) << "geometric bands give the low tones more bars";
    player->SetFreqScaleType(2);  // anything but 1 is even spacing
    player->UpdateSpectrum();
    EXPECT_EQ(0, map.logarithmic);
    EXPECT_EQ(linearBand, BandOf(1000));

    player->SetSpectrumFlattener(true);
    player->UpdateSpectrum();
    EXPECT_EQ(1, map.tilt);

    player->MutableSettings().SfxFrequency = 48000;
    player->UpdateSpectrum();
    EXPECT_EQ(48000, map.sampleRate);
    EXPECT_EQ(48000, map.rateLimit);
    player->MutableSoundOptions().SpectrTrackFreqMax = true;
    player->PlaybackPart().SoundFacts().rate = 32000;
    player->UpdateSpectrum();
    EXPECT_EQ(32000, map.rateLimit) << "the track's lower rate is the top shown";
}

template <class Interface, class Made>
Interface* Create(uint32_t classId) {
    const SIdRecord id = {classId, 1, gfx::kModuleId};
    void* out = nullptr;
    if (gfx::CreateInstance(&id, &out) != gfx::result::ok || out == nullptr) return nullptr;
    return static_cast<Interface*>(static_cast<Made*>(out));
}

// The bars and their markers drawn on the 480 x 800 surface as the player
// draws them, read back: the tone's bar stands two thirds of its length
// with its marker at its top, the bars far from the tone stay low. With
// KESTROV_SPECTRUM_PNG set the picture is written there to be looked at.
TEST_F(SpectrumBarsTest, ThePictureShowsTheToneBarWithItsMarker) {
    const ui::SViewSize size = {480, 800, 480, 800, 0, 0};
    gfx::UpdateDisplayMetrics(480, 800, false);
    auto* device = Create<gfx::IDevice, IDestroyable>(gfx::CLSID_DevicePosix);
    ASSERT_NE(nullptr, device);
    gfx::SDeviceInitParams init = {};
    ui::ComputeViewport(size, init.viewport);
    init.name = "KestrovPX";
    init.extra[0] = init.extra[1] = 480;
    ASSERT_EQ(gfx::result::ok, device->Init(&init, sizeof init));
    auto* renderer = Create<gfx::IRenderer, gfx::IObject>(gfx::CLSID_Renderer);
    const uint32_t options = 0;
    ASSERT_TRUE(renderer != nullptr && renderer->Initialize(&options, sizeof options) == 0);
    auto* camera = Create<gfx::ICamera, gfx::IObject>(gfx::CLSID_Camera);
    ASSERT_NE(nullptr, camera);
    camera->SetProjectionMode(1);
    camera->SetNear(-400);
    camera->SetFar(400);
    device->AttachRenderer(renderer);
    renderer->Release();
    renderer->Add(camera, 0);
    const gfx::vec3 at = {40, 300, 0};
    layer->SetPosition(&at);
    layer->AddRef();  // the renderer's reference
    renderer->Add(layer, 0);
    player->BuildMarkerGraph();
    player->AttachMarkerGraph(layer);

    Feed(SoxSine(dir, 0.5, 1000, "0.1"));
    player->PlaybackPart().SetPlaying(true);
    player->Analysis().running = true;
    player->ScreensPart().VisibilityStep().Set(1);
    for (int frame = 0; frame < 60; ++frame) {
        player->CorePart().RestartFrameClock(1000 + 16 * static_cast<uint64_t>(frame));
        player->UpdateSpectrum();
        player->PeakStep();
    }
    device->Frame();
    renderer->Finish();
    const gfx::testing::Pixels p = gfx::testing::ReadPixels(480, 800);
    if (const char* out = std::getenv("KESTROV_SPECTRUM_PNG")) gfx::testing::WritePng(out, p);

    // The lit rows of a bar's column: its extent in pixels.
    const auto extent = [&](int32_t bar) {
        const int x =
            static_cast<int>(std::lround((40 + 3.0 * bar) * gfx::DisplayMetrics().pixelScale[0])) +
            1;
        int low = p.height, high = -1;
        for (int y = 0; y < p.height; ++y) {
            const uint8_t* c = p.at(x, y);
            if (c[0] + c[1] + c[2] > 60) low = std::min(low, y), high = std::max(high, y);
        }
        return high < 0 ? 0 : high - low + 1;
    };
    const int32_t band = BandOf(1000);
    ASSERT_GE(band, 0);
    // 40 of 60 dB over a 120-pixel bar: 80 pixels, give or take a line.
    EXPECT_NEAR(80, extent(band), 3);
    EXPECT_LT(extent(band + 8), 40) << "far from the tone";
    // A silent bar shows only its marker, on its bottom segment (the line
    // at the bar's foot lands in the pixel row just below or on it).
    const int silent = band == 0 ? 4 : 0;
    const int sx =
        static_cast<int>(std::lround((40 + 3.0 * silent) * gfx::DisplayMetrics().pixelScale[0]));
    const int sy = static_cast<int>(std::lround(300 * gfx::DisplayMetrics().pixelScale[1]));
    int brightest = 0;
    for (int y = sy - 1; y <= sy; ++y) {
        const uint8_t* c = p.at(sx, y);
        brightest = std::max(brightest, c[0] + c[1] + c[2]);
    }
    EXPECT_GT(brightest, 3 * 200) << "a white marker";
    EXPECT_EQ(1, extent(silent)) << "the marker alone: one line";

    renderer->Remove(layer);
    layer->Release();
    camera->Release();
    player->ReleaseMeterWidgets(true);
    device->AttachRenderer(nullptr);
    device->Destroy();
}

}  // namespace
}  // namespace ovix::mp

namespace ovix::mp {
namespace {

// The full-page spectrum in the player's whole interface: nothing in the
// player opens it yet, so the test calls the player's opening as its opener
// would.
class SpectrumPageTest : public testing::HeadlessGuiTest {
protected:
    SpectrumPageTest() : HeadlessGuiTest("spectrum-page") {}
    void TearDown() override {
        if (pointer != nullptr) pointer->Release();
        DeleteDspDataListener();
        HeadlessGuiTest::TearDown();
    }
    void Build(int32_t w, int32_t h) {
        width = w, height = h;
        ASSERT_TRUE(gfx::testing::MakeCurrentContext(w, h));
        // The program's own pictures and fonts: the toggles' faces, the
        // grid's scale.
        player->StartValues().resourcesFolder = KESTROVPX_BUILT_DIR;
        player->MutableSettings().SfxFrequency = 44100;
        player->MutableSettings().FreqScaleType = 0;
        player->MutableSoundOptions().SpectrTrackFreqMax = false;
        player->MutableRowValues().SpectrFlattener = false;
        ui::PostViewSize({w, h, w, h, 0, 0});
        ASSERT_TRUE(ui::BuildGui());
        player->ScreensPart().VisibilityStep().Set(frame::kUiVisible);
        pointer = new gfx::CGUIPointer();
    }
    ui::SpectrumWidget* Open() {
        return dynamic_cast<ui::SpectrumWidget*>(OpenSpectrumWidget(*player));
    }
    // The display page's equaliser plot, whose bars are the small spectrum.
    static gfx::IRenderable* SmallSpectrum() {
        gfx::IRenderableGroup* page = ui::MainScreen().displayPage;
        return page != nullptr ? page->FindByName("Lyr[EQ-PLOT]") : nullptr;
    }
    // The pages named "Lyr[SPEC-FS]" on "Lyr[MOV-X]".
    int Pages() {
        gfx::IRenderableGroup* moving = ui::MainScreen().moveLayer;
        int n = 0;
        for (uint32_t more = moving->First(); more != 0; more = moving->Next())
            n += moving->Current() != nullptr &&
                 std::string(moving->Current()->GetName()) == ui::SpectrumWidget::kPageName;
        return n;
    }
    // Frames as the player's frame runs them: the windows' events and
    // closings, then the drawing.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            player->GuiRoot()->UpdateWindows(16);
            util::PlayerDevice()->Frame();
        }
    }
    // The analyser fed with `samples`, a spectrum asked for every block.
    void Feed(const std::vector<float>& samples) {
        CDSPAsync& a = EnsureDspDataListener().Analyser();
        a.SetFormat(44100, 2);
        a.SetSpectrumWanted(true);
        for (size_t at = 0; at + 512 <= samples.size(); at += 512) {
            const float* planes[2] = {samples.data() + at, samples.data() + at};
            a.PushSamplesFloat(planes, 512);
            a.Request(CDSPAsync::kRequestSpectrum);
            a.RunOnce();
        }
    }
    // A tap at (x, y) in pixels, handed to the page's window as the GUI
    // manager hands it: to what lies there, else to the window itself.
    void TapAt(ui::SpectrumWidget* w, int32_t x, int32_t y) {
        testing::TapAt(pointer, w->GetWindow()->GetRoot(), tapTime, 100, x, y);
        tapTime += 1000;
    }
    // A tap on the middle of `item` as the last frame drew it.
    void TapOn(ui::SpectrumWidget* w, gfx::IRenderable* item) {
        item->UpdateTransform();
        item->UpdateBoundingBox();
        const float* b = item->absBoundingBox;
        TapAt(w, static_cast<int32_t>((b[0] + b[2]) / 2), static_cast<int32_t>((b[1] + b[3]) / 2));
    }

    // The frame's box `r` (pixels from the top left) against the golden
    // `name`: at most 1 % of its pixels off by more than 3 % (the texts'
    // edges). On a failure the frame is kept where a developer finds it.
    void ExpectGolden(const int r[4], const std::string& name) {
        const gfx::testing::Pixels p = gfx::testing::ReadPixels(width, height);
        const std::string shot = dir.File("page.png"), part = dir.File(name);
        ASSERT_TRUE(gfx::testing::WritePng(shot, p));
        const std::string crop = std::to_string(r[2] - r[0]) + "x" + std::to_string(r[3] - r[1]) +
                                 "+" + std::to_string(r[0]) + "+" + std::to_string(r[1]);
        std::string out;
        ASSERT_TRUE(kestrov::testing::RunCapture(
            {"convert", shot, "-crop", crop, "+repage", "-alpha", "off", part}, out));
        const std::string golden =
            std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/golden/" + name;
        kestrov::testing::RunCapture(
            {"sh", "-c", "compare -metric AE -fuzz 3% \"$1\" \"$2\" null: 2>&1; true", "sh", part,
             golden},
            out);
        long off = -1;
        try {
            off = std::stol(out);
        } catch (...) {
        }
        const long area = static_cast<long>(r[2] - r[0]) * (r[3] - r[1]);
        EXPECT_TRUE(off >= 0 && off * 100 <= area) << name << ": " << off << " of " << area;
        if (off >= 0 && off * 100 <= area) return;
        const std::string keep = std::string(KESTROV_TEST_TMP) + "/spectrum_page";
        std::filesystem::create_directories(keep);
        std::error_code ignored;
        std::filesystem::copy_file(shot, keep + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing, ignored);
        ADD_FAILURE() << "frame kept in " << keep;
    }

    gfx::CGUIPointer* pointer = nullptr;
    uint64_t tapTime = 10000;
    int32_t width = 480, height = 800;
};

// Opened, the page lies on the main screen's second page, once however often
// it is asked for, and the player's bars are the page's; the sox tone lights
// its band by the level sox wrote; a tap on the background closes it and the
// plot's row takes the spectrum again.
TEST_F(SpectrumPageTest, ItOpensOnceShowsTheToneAndATapOnItsBackgroundCloses) {
    Build(480, 800);
    ui::SpectrumWidget* w = Open();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(static_cast<IDialogWindow*>(w), OpenSpectrumWidget(*player)) << "already open";
    EXPECT_EQ(static_cast<IDialogWindow*>(w), ui::WidgetHost().GetSpectrumWidget());
    EXPECT_EQ(1, Pages());
    ASSERT_NE(nullptr, w->PageLayer());
    EXPECT_EQ(480.0f, w->PageLayer()->GetPosition()->x) << "the second page";
    EXPECT_EQ(ui::MainScreen().displayPage->GetPosition()->x, w->PageLayer()->GetPosition()->x)
        << "over the display page";
    // The equaliser plot's small spectrum hides under the page.
    ASSERT_NE(nullptr, SmallSpectrum());
    EXPECT_FALSE(SmallSpectrum()->IsVisible());
    EXPECT_EQ(128, w->BandCount());
    EXPECT_EQ(128, player->Meters().barCount);
    for (int32_t i = 0; i < 128; ++i) {
        gfx::ILineGroup* bar = player->Meters().bars[static_cast<size_t>(i)];
        ASSERT_NE(nullptr, bar) << i;
        EXPECT_EQ(static_cast<gfx::IPositional*>(w->GetClientLayer()), bar->GetParent()) << i;
    }
    EXPECT_EQ(nullptr, player->Meters().bars[128]);
    // At rest, before any music: the top of the grid with its scale, the
    // axis kind's and the following's toggles.
    Frames(2);
    const int top[4] = {0, 0, 480, 160};
    ExpectGolden(top, "analyser_page_top.png");

    // A 1 kHz sine at -20 dBFS: 40 of the 60 dB the bars span.
    Feed(SoxSine(dir, 0.5, 1000, "0.1"));
    for (int i = 0; i < 60; ++i) player->UpdateSpectrum();
    // The brightest bar is the tone's: its bins hold 1 kHz.
    int32_t band = 0;
    for (int32_t i = 1; i < 128; ++i)
        if (player->Meters().bars[static_cast<size_t>(i)]->GetDrawCount() >
            player->Meters().bars[static_cast<size_t>(band)]->GetDrawCount())
            band = i;
    // The map reads the analyser's bin k from its slot k + 1.
    const double slot = 1000.0 * 512 / 44100 + 1;
    const SSpectrumBandMap::SBins& bins = player->Meters().map.bins[static_cast<size_t>(band)];
    EXPECT_LE(bins.lo, slot);
    EXPECT_GE(bins.hi + 1, slot);
    gfx::ILineGroup* tone = player->Meters().bars[static_cast<size_t>(band)];
    const double lit = tone->GetDrawCount(), lines = tone->GetLineCount();
    EXPECT_NEAR(40.0 / 60.0, lit / lines, 1.5 / 60) << lit << " of " << lines;
    EXPECT_LT(player->Meters().bars[static_cast<size_t>(band + 20)]->GetDrawCount(), lit / 2);

    Frames(2);
    const gfx::testing::Pixels p = gfx::testing::ReadPixels(480, 800);
    if (const char* out = std::getenv("KESTROV_SPECTRUM_PAGE_PNG")) gfx::testing::WritePng(out, p);
    // The display page's equaliser sliders lie under the plot's lower half:
    // they do not show through, the page's ground is the same above them
    // (rows counted from the top; the read-back's run bottom-up).
    const uint8_t* over = p.at(100, p.height - 1 - 600);
    const uint8_t* above = p.at(100, p.height - 1 - 200);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(above[c], over[c], 3) << "channel " << c;

    // The middle of the plot: no toggle there.
    TapAt(w, 240, 400);
    Frames(3);
    EXPECT_EQ(nullptr, ui::WidgetHost().GetSpectrumWidget());
    EXPECT_EQ(0, Pages());
    EXPECT_EQ(nullptr, player->Meters().bars[0]) << "the page's bars are gone";
    EXPECT_TRUE(SmallSpectrum()->IsVisible());
    player->InstallPlotSpectrumBars();
    EXPECT_EQ(player->Meters().plotBars[0], player->Meters().bars[0]);
    EXPECT_NE(nullptr, player->Meters().bars[0]) << "the plot's row shows the spectrum again";
}

// The toggles switch the player's settings; the announced change builds the
// page again with the toggles in the new states and still one page.
TEST_F(SpectrumPageTest, TheTogglesSwitchTheAxisAndTheFollowing) {
    Build(480, 800);
    ui::SpectrumWidget* w = Open();
    ASSERT_NE(nullptr, w);
    ASSERT_NE(nullptr, w->ScaleToggle());
    Frames(1);
    EXPECT_EQ(0, w->ScaleToggle()->GetValue());
    EXPECT_EQ(0, w->FollowToggle()->GetValue());
    TapOn(w, w->ScaleToggle());
    EXPECT_EQ(1, player->Settings().FreqScaleType);
    Frames(2);
    EXPECT_EQ(1, w->ScaleToggle()->GetValue()) << "built again, the logarithmic axis on";
    TapOn(w, w->FollowToggle());
    EXPECT_TRUE(player->SoundOptions().SpectrTrackFreqMax);
    Frames(2);
    EXPECT_EQ(1, w->FollowToggle()->GetValue());
    EXPECT_EQ(1, Pages());
    TapOn(w, w->ScaleToggle());
    EXPECT_EQ(0, player->Settings().FreqScaleType);
    w->Close(true);
    Frames(3);
    EXPECT_EQ(0, Pages());
}

// The wide layout doubles the bands; closing the page sets 128 again.
TEST_F(SpectrumPageTest, TheWideLayoutHasTwiceTheBands) {
    Build(800, 480);
    ui::SpectrumWidget* w = Open();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(256, w->BandCount());
    // The wide layout puts the display page first, left of the artwork page
    // it opens on: the page lies over the display page there.
    const float display = ui::MainScreen().displayPage->GetPosition()->x;
    EXPECT_EQ(0.0f, display);
    EXPECT_EQ(display, w->PageLayer()->GetPosition()->x);
    EXPECT_NE(nullptr, player->Meters().bars[255]);
    // The foot of the grid with the frequency scale, across the wide page,
    // with the display page in view.
    util::SetMainScreenOffset(util::PackOffset(0, 0));
    Frames(2);
    const int foot[4] = {0, 380, 800, 480};
    ExpectGolden(foot, "spectrum_page_wide_foot.png");
    w->Close(true);
    Frames(3);
    EXPECT_EQ(nullptr, ui::WidgetHost().GetSpectrumWidget());
    EXPECT_EQ(128, player->Meters().barCount);
}

// The equaliser's curve lies over the bars, at the plot area's origin,
// while the equaliser is on and the main screen's plot shows its curve;
// either switched off, the page is built without it. The engine's response
// query is stood in for by a flat +9 dB: the curve is a level line across
// the whole plot, 9 of the 60 dB it spans above its middle.
uint32_t FlatNineDecibels(void* results, const void*, uint32_t, const void*, uint32_t add) {
    auto* out = static_cast<sfx::SFloatArray*>(results);
    for (uint32_t i = 0; i < out->count; ++i) out->values[i] = (add != 0 ? out->values[i] : 0) + 9;
    return 0;
}

TEST_F(SpectrumPageTest, TheEqualiserCurveLiesOverTheBars) {
    Build(480, 800);
    // One peaking band: +9 dB at 1 kHz.
    auto* preset = new SEQPreset();
    preset->id = 7;
    preset->name = "Peak";
    preset->SetBandCount(1);
    SEQBand band;
    band.kind = kEqFilterPeaking;
    band.frequency = 1000;
    band.form = kEqFormQ;
    band.value = 1.41f;
    band.gain = 9;
    preset->SetBand(-1, 0, band);
    SEQPresetRef* reference = MakeEqPresetRef(preset);
    ASSERT_TRUE(player->SetCurrentEqPreset(reference, false));
    ReleaseEqPresetRef(reference);
    player->MutableSettings().EqEnabled = true;
    player->MutableSettings().BodePlotSpec = true;
    ui::SetFilterResponseEntry(&FlatNineDecibels);
    ui::SpectrumWidget* w = Open();
    ASSERT_NE(nullptr, w);
    Frames(2);
    ui::SetFilterResponseEntry(nullptr);
    ASSERT_NE(nullptr, w->Overlay());
    const int middle[4] = {0, 250, 480, 450};
    ExpectGolden(middle, "spectrum_page_curve.png");
    // The line's row, counted from the bottom, in the plot's middle column:
    // the reddest pixel there lies 9/60 of the plot's height over its middle.
    const gfx::testing::Pixels p = gfx::testing::ReadPixels(width, height);
    int reddest = -1, best = -1;
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* c = p.at(240, y);
        const int red = c[0] - std::max(c[1], c[2]);
        if (red > best) best = red, reddest = y;
    }
    const float* origin = w->OverlayOrigin();
    const float* size = w->OverlaySize();
    EXPECT_NEAR(origin[1] + size[1] * (0.5f + 9.0f / 60.0f), static_cast<float>(reddest), 2);
    EXPECT_EQ(static_cast<gfx::IPositional*>(w->GetClientLayer()), w->Overlay()->GetParent());
    EXPECT_FLOAT_EQ(w->OverlayOrigin()[0], w->Overlay()->GetPosition()->x);
    EXPECT_FLOAT_EQ(w->OverlayOrigin()[1], w->Overlay()->GetPosition()->y);
    for (const bool eq : {false, true}) {
        player->MutableSettings().EqEnabled = eq;
        player->MutableSettings().BodePlotSpec = !eq;
        w->Rebuild();
        Frames(2);
        EXPECT_EQ(nullptr, w->Overlay()) << eq;
    }
    w->Close(true);
    Frames(3);
}

// A quick sideways flick over the page turns the main screen as it does
// over the display page (the swipe filter hands the held press on when the
// hold runs out, and the page hears it before its background does), and
// leaves the page open; a tap on the page's background still closes it.
TEST_F(SpectrumPageTest, AFlickOverThePageTurnsTheScreenAndATapClosesIt) {
    Build(480, 800);
    ui::LayoutMainScreen(*player, CPlayer::kLayoutPortrait);
    player->MutableSettings().SwipeScreen = true;
    ASSERT_EQ(-480, util::MainScreenPage().offset[0]) << "the display page shows";
    ASSERT_NE(nullptr, Open());
    Frames(2);
    uint32_t clock = static_cast<uint32_t>(oxa::time::monotonic_ms());
    const auto touch = [&](int32_t phase, int32_t x) {
        TouchInputTask(phase, 0, x, 400, clock);
        clock += 16;
        ui::AdvanceSwipeClock(clock);
    };
    const auto holdRunsOut = [&] {
        clock = static_cast<uint32_t>(oxa::time::monotonic_ms()) + 1000;
        ui::AdvanceSwipeClock(clock);
    };
    touch(kTouchTaskDown, 400);
    touch(kTouchTaskMove, 300);
    touch(kTouchTaskUp, 200);
    holdRunsOut();
    gfx::IDevice* device = util::PlayerDevice();
    for (int i = 0; i < 625 && device->CountRunningAnimators() != 0; ++i) {
        player->CorePart().SetSharedNow(player->SharedNow() + 16);
        device->Frame();
    }
    EXPECT_EQ(-960, util::MainScreenPage().offset[0]) << "the library page";
    EXPECT_NE(nullptr, ui::WidgetHost().GetSpectrumWidget()) << "the flick left the page open";

    util::SetMainScreenOffset(util::PackOffset(-480, 0));
    Frames(1);
    touch(kTouchTaskDown, 240);
    touch(kTouchTaskUp, 240);
    holdRunsOut();
    Frames(3);
    EXPECT_EQ(nullptr, ui::WidgetHost().GetSpectrumWidget()) << "the tap closed the page";
    EXPECT_EQ(-480, util::MainScreenPage().offset[0]);
}

// The main screen's display mode the widgets read is the stored analysis
// panel mode; an unknown one reads as none.
TEST_F(SpectrumPageTest, TheDisplayModeIsTheAnalysisPanelMode) {
    Build(480, 800);
    for (const int32_t stored : {0, 1, 3, 4, 5}) {
        player->MutableSettings().DspWidgets = stored;
        EXPECT_EQ(stored, ui::WidgetHost().GetDisplayMode());
    }
    player->MutableSettings().DspWidgets = 9;
    EXPECT_EQ(0, ui::WidgetHost().GetDisplayMode());
}

}  // namespace
}  // namespace ovix::mp

namespace ovix::mp {
namespace {

// The interface built again with the page open: the old page goes with the
// old interface, and the dialog stack opens the page again on the new one.
// The player's vertical scale, scaled to the page's bar area while it is
// open, is given back when the interface goes, so the page opened again
// scales it once.
TEST_F(SpectrumPageTest, ARebuiltInterfaceOpensThePageAgain) {
    Build(480, 800);
    EXPECT_FALSE(ui::WidgetHost().IsUiTearingDown());
    // What the page's closing asks while the player releases its interface.
    player->ScreensPart().BeginGuiRelease();
    EXPECT_TRUE(ui::WidgetHost().IsUiTearingDown());
    player->ScreensPart().EndGuiRelease();
    player->Meters().verticalScale = 100;
    ASSERT_NE(nullptr, Open());
    const int32_t scaled = player->Meters().verticalScale;
    EXPECT_GT(scaled, 100);
    ui::ReleaseGui(true);
    EXPECT_EQ(nullptr, ui::WidgetHost().GetSpectrumWidget());
    EXPECT_EQ(nullptr, player->Meters().bars[0]);
    EXPECT_EQ(100, player->Meters().verticalScale);
    ui::PostViewSize({480, 800, 480, 800, 0, 0});
    ASSERT_TRUE(ui::BuildGui());
    EXPECT_FALSE(ui::WidgetHost().IsUiTearingDown());
    Frames(2);
    auto* w = dynamic_cast<ui::SpectrumWidget*>(ui::WidgetHost().GetSpectrumWidget());
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(1, Pages());
    EXPECT_EQ(128, w->BandCount());
    EXPECT_EQ(scaled, player->Meters().verticalScale) << "scaled once";
}

// The page's index on the swiped layer is its slot's, in the order the
// layout gives the pages.
TEST_F(SpectrumPageTest, PageIndexesFollowThePageSlots) {
    Build(480, 800);
    const int32_t orders[][3] = {{0, 1, 2}, {1, 0, 2}};
    for (const auto& order : orders) {
        util::SetPanelSlots(order[0], order[1], order[2]);
        for (int32_t page = 0; page < 3; ++page)
            EXPECT_EQ(order[page], ui::WidgetHost().GetMainScreenPageIndex(page)) << page;
    }
    util::SetPanelSlots(0, 1, 2);
}

}  // namespace
}  // namespace ovix::mp
