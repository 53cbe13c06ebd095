// The needle meter: the level in dB of the analyser's mean square against
// sox's own levels of the same sines, the needle's ballistics (rise, fall,
// hold, the swing of a meter opened at rest, no analyser), the scale's
// angles, and the meter on a real GUI manager: its read-out, needle and clip
// LED as a user sees them, the page it waits for, and the player's slot.
#include "ui/widgets/meters/rms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "kestrov/testing.h"
#include "ovixgfx/texture.h"
#include "ui/widgets/widget_fixture.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;
namespace kt = kestrov::testing;

// sox's peak and RMS levels (dB) of a 1 kHz sine at `gain` dB.
bool SoxSineLevels(double gain, double& peak, double& rms) {
    std::string out, err;
    if (!kt::RunCapture({"sox", "-n", "-n", "synth", "1", "sine", "1000", "gain",
                         std::to_string(gain), "stats"},
                        out, &err))
        return false;
    std::istringstream lines(err);
    std::string line;
    bool got_peak = false, got_rms = false;
    while (std::getline(lines, line)) {
        if (line.rfind("Pk lev dB", 0) == 0)
            got_peak = static_cast<bool>(std::istringstream(line.substr(9)) >> peak);
        if (line.rfind("RMS lev dB", 0) == 0)
            got_rms = static_cast<bool>(std::istringstream(line.substr(10)) >> rms);
    }
    return got_peak && got_rms;
}

TEST(MeterScale, LevelOfASineIsItsPeakInDb) {
    for (double gain : {0.0, -6.0, -20.0, -40.0}) {
        double peak = 0, rms = 0;
        ASSERT_TRUE(SoxSineLevels(gain, peak, rms)) << gain;
        // The analyser's value is the mean square: sox's RMS level squared.
        const auto mean_square = static_cast<float>(std::pow(10.0, rms / 10));
        EXPECT_NEAR(peak, needle::LevelDb(true, mean_square), 0.02) << gain;
    }
    EXPECT_EQ(needle::kNoLevelDb, needle::LevelDb(false, 0.5f));
}

TEST(MeterScale, NeedleAndMarkAngles) {
    const struct {
        float db, needle, mark;
    } cases[] = {{-60, 60, 150}, {3, -60, 30}, {0, -54.285713f, 35.714286f}, {-28.5f, 0, 90}};
    for (const auto& c : cases) {
        EXPECT_NEAR(c.needle, needle::NeedleDegrees(c.db), 1e-3f) << c.db;
        EXPECT_NEAR(c.mark, needle::TickDegrees(c.db), 1e-3f) << c.db;
    }
    EXPECT_EQ("-20 dB", needle::ReadoutText(-19.6f, "dB"));
    EXPECT_EQ("3 dB", needle::ReadoutText(2.5f, "dB"));
    EXPECT_EQ(15u, needle::ReadoutText(-60, "a-very-long-unit-text").size());
}

// Frames of `dt` ms at `level` until `done` or `limit` ms; the time taken.
template <class Done>
uint32_t RunUntil(needle::SBallistics& b, float level, uint32_t dt, uint32_t limit, Done done) {
    uint32_t t = 0;
    while (t < limit && !done(b)) {
        b.Step(level, dt);
        t += dt;
    }
    return t;
}

TEST(MeterBallistics, RiseFallHoldAndSwing) {
    // A steady -20 dB from rest: 50 dB a second up, then small falls and
    // renewed rises around the level.
    needle::SBallistics b;
    const uint32_t up = RunUntil(b, -20, 16, 5000, [](auto& s) { return s.meter >= -20; });
    EXPECT_NEAR(800, up, 16) << "within a frame of 0.8 s";
    EXPECT_EQ(-60, b.held) << "the hold is spent on arrival";
    for (int i = 0; i < 100; ++i) {
        b.Step(-20, 16);
        EXPECT_GE(b.meter, -20.2f - 1e-4f);
        EXPECT_LE(b.meter, -20.0f);
    }
    // From 0 dB the needle falls to the floor in 4.8 s once the signal stops.
    needle::SBallistics f;
    f.meter = 0;
    const uint32_t down = RunUntil(f, needle::kNoLevelDb, 16, 10000,
                                   [](auto& s) { return s.meter <= needle::kFloorDb; });
    EXPECT_NEAR(4800, down, 16);
    // A meter opened while nothing plays swings up to +3 dB and back.
    needle::SBallistics s;
    s.held = needle::kTopDb;
    float top = s.meter;
    uint32_t t = 0;
    for (; t < 10000 && !(top == needle::kTopDb && s.meter == needle::kFloorDb); t += 10) {
        s.Step(needle::kNoLevelDb, 10);
        top = std::max(top, s.meter);
    }
    EXPECT_EQ(needle::kTopDb, top);
    EXPECT_NEAR(1260 + 5040, t, 20) << "63 dB up at 50 dB/s, 63 dB down at 12.5 dB/s";
    // Above the scale the hold stops at +3 dB.
    needle::SBallistics loud;
    loud.Step(20, 16);
    EXPECT_EQ(needle::kTopDb, loud.held);
}

// What the meter asks of the player: the analyser's level, the page it
// hangs in and the frame step.
struct NeedleMeterHost : testing::FakeHost {
    bool ReadAnalyserLevel(float& value) override {
        value = level;
        return present;
    }
    bool IsAudioActive() override { return audio; }
    gfx::IRenderableGroup* GetDisplayLayer(bool) override { return page; }
    uint32_t GetFrameStep() override { return 16; }
    bool present = false;
    float level = 0;
    bool audio = true;
    gfx::IRenderableGroup* page = nullptr;
};

class RmsTest : public testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        meter.page = Parent(480, 800);
        SetWidgetHost(&meter);
        StartClock(100000);
    }
    RmsWidget* Open() { return Created(new RmsWidget()); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame(16);
    }
    static float Alpha(gfx::IRenderable* item) { return item->GetMaterial()->colour[3]; }
    NeedleMeterHost meter;
};

TEST_F(RmsTest, ASteadySineReadsItsLevel) {
    double peak = 0, rms = 0;
    ASSERT_TRUE(SoxSineLevels(-20, peak, rms));
    RmsWidget* w = Open();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(w, meter.GetRmsWidget());
    EXPECT_EQ(w->GetWindow(), gui->FindWindow("RMS-DISPLAY"));
    EXPECT_TRUE(w->IsAtRest());
    meter.present = true;
    meter.level = static_cast<float>(std::pow(10.0, rms / 10));
    Frames(200);  // 3.2 s: the needle is there and the read-out has settled
    EXPECT_NEAR(-20, w->Ballistics().meter, 0.25f);
    const std::u16string shown = TextOf(w->ValueLabel());
    EXPECT_EQ(u"-20 ", shown.substr(0, 4)) << "whole dB, then the unit";
    EXPECT_NEAR(needle::NeedleDegrees(-20), w->NeedleGroup()->GetRotation()->z, 0.5f);
    EXPECT_EQ(0, Alpha(w->LedOn())) << "no clip at -20 dB";
    w->Destroy();
    Frame(16);
    EXPECT_EQ(nullptr, meter.GetRmsWidget());
    EXPECT_EQ(0, meter.held) << "every frame request given back";
}

TEST_F(RmsTest, ClipLedLightsAboveZeroAndFades) {
    RmsWidget* w = Open();
    ASSERT_NE(nullptr, w);
    meter.present = true;
    meter.level = static_cast<float>(std::pow(10.0, 1.0 / 10) / 2);  // +1 dB
    Frames(200);
    EXPECT_GT(w->Ballistics().meter, 0);
    EXPECT_EQ(1, Alpha(w->LedOn()));
    // The level drops: once the needle is at 0 dB or below the LED fades
    // out within 320 ms.
    meter.level = static_cast<float>(std::pow(10.0, -30.0 / 10) / 2);
    int frames = 0;
    while (w->Ballistics().meter > 0 && frames < 100) Frames(1), ++frames;
    ASSERT_LT(frames, 100);
    Frames(20);  // 320 ms
    EXPECT_LE(Alpha(w->LedOn()), 1e-5f);
    w->Destroy();
    Frame(16);
}

TEST_F(RmsTest, TheMeterWaitsForItsPageAndRestsWithoutAnalyser) {
    meter.audio = false;  // opened at rest: it swings up to +3 dB first
    RmsWidget* w = Open();
    ASSERT_NE(nullptr, w);
    meter.page->SetVisible(0);
    Frames(30);
    EXPECT_TRUE(w->IsAtRest()) << "the hidden page keeps the needle still";
    meter.page->SetVisible(1);
    Frames(30);
    EXPECT_FALSE(w->IsAtRest());
    Frames(500);  // 8 s without an analyser: up to +3 and back down
    EXPECT_TRUE(w->IsAtRest());
    w->Destroy();
    Frame(16);
}

// With nothing playing the meter moves by the clock, and says so, until it
// rests: nearly every frame it says it moves turns the needle or changes the
// read-out (the read-out's last steps wait for its rounding), the frame that
// brings it to rest changes the read-out a last time, and once it says it
// rests further frames change neither. While
// audio plays it never rests and never says it moves; a hidden page keeps it
// still.
TEST_F(RmsTest, TheMeterSaysItMovesExactlyWhileItFallsToRest) {
    RmsWidget* w = Open();
    ASSERT_NE(nullptr, w);
    meter.present = true;
    meter.level = 0.05f;  // -10 dB
    Frames(200);
    EXPECT_FALSE(w->IsAtRest());
    EXPECT_FALSE(w->IsMovingToRest()) << "playback moves the meter for as long as it lasts";
    // The song ends: the needle falls from -10 dB.
    meter.audio = false;
    meter.present = false;
    RmsWidget::OnStateEvent(w, nullptr);
    const auto picture = [w] {
        return std::make_pair(w->NeedleGroup()->GetRotation()->z, TextOf(w->ValueLabel()));
    };
    int moving = 0, changed = 0;
    bool last_changed = false;
    while (w->IsMovingToRest() && moving < 1000) {
        const auto before = picture();
        Frame(16);
        last_changed = picture() != before;
        changed += last_changed ? 1 : 0;
        ++moving;
    }
    EXPECT_GT(moving, 100) << "a 50 dB fall at 12.5 dB a second";
    EXPECT_LT(moving, 1000);
    EXPECT_GE(changed, moving - 10);
    EXPECT_TRUE(last_changed);
    EXPECT_TRUE(w->IsAtRest());
    const auto rested = picture();
    Frames(30);
    EXPECT_EQ(rested, picture());
    EXPECT_FALSE(w->IsMovingToRest());
    // Opened again on a hidden page with nothing playing: it would swing up,
    // but stands still until the page shows.
    w->Destroy();
    Frame(16);
    meter.page->SetVisible(0);
    RmsWidget* hidden = Open();
    ASSERT_NE(nullptr, hidden);
    Frames(10);
    EXPECT_FALSE(hidden->IsMovingToRest());
    meter.page->SetVisible(1);
    Frames(10);
    EXPECT_TRUE(hidden->IsMovingToRest());
    hidden->Destroy();
    Frame(16);
}

}  // namespace
}  // namespace ovix::mp::ui
