// The waveform strip: how samples map onto the strip's pixels (more samples
// than pixels, fewer, out of range), the peak read-out, and the strip on a
// real GUI manager fed through the capture buffer: flat and hidden without
// audio, the decay of the peak lines to the centre, a drawn block's peak,
// the buffer handed back, and the player's slot.
#include "ui/widgets/meters/waveform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ovixgfx/line_group.h"
#include "ovixgfx/module_services.h"
#include "services/global_services.h"
#include "services/waveform_capture.h"
#include "ui/widgets/widget_fixture.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;

TEST(WaveformMapping, SamplesOntoPixels) {
    struct Case {
        const char* what;
        std::vector<float> samples;
        uint32_t points;
        float height;
        std::vector<float> amplitudes;  // per pixel
        float largest;
    } cases[] = {
        // Twice as many samples as pixels: every second sample, the one at
        // the pixel's end (the last pixel stops at the last sample).
        {"picked", {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, 3, 100, {0.2f, 0.4f, 0.5f}, 0.5f},
        // Half as many: the samples stretched, halfway points between them
        // (no stairs of repeated samples).
        {"stretched", {0, 0.4f, 0.8f}, 6, 100, {0.2f, 0.4f, 0.6f, 0.8f, 0.8f, 0.8f}, 0.8f},
        // Beyond full scale: clamped.
        {"clamped", {2, -3}, 2, 10, {-1, -1}, 1},
        {"equal", {-0.5f, 0.25f, 0.75f}, 3, 10, {0.25f, 0.75f, 0.75f}, 0.75f},
        {"none", {}, 4, 10, {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        std::vector<wave::SPoint> out;
        const float largest = wave::MapSamples(
            c.samples.data(), static_cast<uint32_t>(c.samples.size()), c.points, c.height, out);
        ASSERT_EQ(c.points, out.size()) << c.what;
        EXPECT_FLOAT_EQ(c.largest, largest) << c.what;
        const float half = std::trunc(c.height / 2);
        for (uint32_t i = 0; i < c.points; ++i) {
            EXPECT_NEAR(c.amplitudes[i], out[i].a, 1e-6f) << c.what << " pixel " << i;
            if (!c.samples.empty()) {
                EXPECT_NEAR(c.amplitudes[i] * half + half, out[i].y, 1e-4f) << c.what;
            }
        }
    }
}

TEST(WaveformMapping, PeakTextAndDecay) {
    const std::pair<int32_t, const char*> texts[] = {{0, "0.00"},  {5, "0.05"},   {10, "0.10"},
                                                     {99, "0.99"}, {100, "1.00"}, {250, "1.00"}};
    for (const auto& [d, text] : texts) EXPECT_EQ(text, wave::PeakText(d)) << d;
    EXPECT_FLOAT_EQ(0.97f, wave::DecayPeak(1));
    EXPECT_FLOAT_EQ(0, wave::DecayPeak(0.01f));
    EXPECT_FLOAT_EQ(0, wave::DecayPeak(0));
}

// What the strip asks of the player: whether audio plays and the recorder's
// state; the events it follows are kept to be raised.
struct WaveStripHost : testing::FakeHost {
    bool IsAudioActive() override { return audio; }
    uint32_t GetCaptureState() override { return capture; }
    void Subscribe(void* listener, const char* type, EventCallback callback) override {
        events.push_back({type, listener, callback});
    }
    void Raise(const std::string& type) {
        for (const SEvent& e : events)
            if (e.type == type) e.callback(e.listener, nullptr);
    }
    struct SEvent {
        std::string type;
        void* listener;
        EventCallback callback;
    };
    bool audio = false;
    uint32_t capture = 0;
    std::vector<SEvent> events;
};

class WaveformTest : public testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        SetWidgetHost(&strip);
        util::MakeGlobalServices();
        // Room for the blocks fed below, as the output listener's set-up
        // makes it for its bus's block.
        util::GetWaveformCapture()->Reserve(512);
        StartClock(100000);
    }
    void TearDown() override {
        util::DeleteGlobalServices();
        WidgetTest::TearDown();
    }
    WaveformWidget* Open() { return Created(new WaveformWidget()); }
    // Two blocks of a constant level through the render thread's door.
    static void Feed(float level, uint32_t frames) {
        std::vector<float> left(frames, level), right(frames, level);
        const float* planes[2] = {left.data(), right.data()};
        for (int i = 0; i < 2; ++i)
            util::GetWaveformCapture()->FeedFloat(planes, frames, 2, 48000, 1.0f);
    }
    static float LineY(gfx::ILineGroup* lines, uint32_t i) {
        gfx::SVertex3D a{}, b{};
        lines->GetLine(i, &a, &b);
        return a.y;
    }
    WaveStripHost strip;
};

TEST_F(WaveformTest, WithoutAudioTheStripIsFlatAndThePeakSettles) {
    WaveformWidget* w = Open();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(w, strip.GetWaveformWidget());
    EXPECT_EQ(480, w->PointCount());
    EXPECT_FALSE(w->IsActive());
    for (int k = 0; k < WaveformWidget::kStrokes; ++k) {
        ASSERT_NE(nullptr, w->Stroke(k));
        EXPECT_FALSE(w->Stroke(k)->IsVisible()) << k;
        EXPECT_EQ(480u, w->Stroke(k)->GetVertexCount());
    }
    EXPECT_FALSE(util::GetWaveformCapture()->IsEnabled()) << "not wanted while nothing plays";
    // The peak starts at full scale and decays towards the centre line.
    EXPECT_FALSE(w->IsSilent());
    Frame(16);
    const float half = w->DisplayHeight() * 0.5f;
    EXPECT_GT(LineY(w->PeakLines(), 0), half);
    EXPECT_LT(LineY(w->PeakLines(), 1), half);
    for (int i = 0; i < 200 && !w->IsSilent(); ++i) Frame(16);
    EXPECT_TRUE(w->IsSilent());
    Frame(16);
    EXPECT_FLOAT_EQ(half, LineY(w->PeakLines(), 0));
    EXPECT_FLOAT_EQ(half, LineY(w->PeakLines(), 1));
    EXPECT_EQ(u"0.00", TextOf(w->PeakLabel()));
    w->Destroy();
    Frame(16);
    EXPECT_EQ(nullptr, strip.GetWaveformWidget());
    EXPECT_EQ(0, strip.held) << "every frame request given back";
}

// A changed main screen builds the display again: the one it replaces goes
// with its lines, strokes, label and LED, so the live objects stay as many.
TEST_F(WaveformTest, ARebuiltDisplayLetsTheOldOneGo) {
    WaveformWidget* w = Open();
    ASSERT_NE(nullptr, w);
    Frame(16);
    const auto live = [] { return gfx::Registry()->objects.container().size(); };
    const std::size_t before = live();
    for (int i = 0; i < 3; ++i) {
        strip.Raise("DEVENT_TYPE__MAIN_SCR_CHANGED");
        Frame(16);
    }
    ASSERT_NE(nullptr, w->Display());
    EXPECT_EQ(live(), before);
    w->Destroy();
    Frame(16);
}

TEST_F(WaveformTest, ADrawnBlockSetsThePeak) {
    struct Case {
        float level;
        const char16_t* shown;
    } cases[] = {{1.0f, u"1.00"}, {0.05f, u"0.05"}, {-0.5f, u"0.50"}, {1.5f, u"1.00"}};
    for (const Case& c : cases) {
        strip.audio = false;
        WaveformWidget* w = Open();
        ASSERT_NE(nullptr, w);
        for (int i = 0; i < 200 && !w->IsSilent(); ++i) Frame(16);
        // Playback starts: the strip wants the buffer and shows its strokes.
        strip.audio = true;
        const gfx::SGUIWindowParams p = {0, 0, 0};
        w->GetWindow()->PostEvent(2, &p);
        Frame(16);
        ASSERT_TRUE(w->IsActive());
        EXPECT_TRUE(util::GetWaveformCapture()->IsEnabled());
        EXPECT_TRUE(w->Stroke(0)->IsVisible());
        Feed(c.level, 512);
        ASSERT_TRUE(util::GetWaveformCapture()->IsFull());
        Frame(16);
        EXPECT_FALSE(util::GetWaveformCapture()->IsFull()) << "handed back for the next pair";
        EXPECT_EQ(c.shown, TextOf(w->PeakLabel())) << c.level;
        gfx::SVertex3D v{};
        ASSERT_EQ(1u, w->Stroke(0)->GetVertex(240, &v));
        const float a = std::fmin(std::fabs(c.level), 1.0f) * (c.level < 0 ? -1 : 1);
        const float half = std::trunc(w->DisplayHeight() * 0.5f);
        EXPECT_NEAR(a * half + half, v.y, 1e-3f) << c.level;
        w->Destroy();
        Frame(16);
        EXPECT_FALSE(util::GetWaveformCapture()->IsEnabled()) << "no longer wanted once gone";
    }
}

}  // namespace
}  // namespace ovix::mp::ui
