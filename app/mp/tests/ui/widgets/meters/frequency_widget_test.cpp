// The full-page spectrum on the headless toolkit: what one build places
// (the page on the main screen's second page, one meter bar per band in the
// player's bar table, the toggles in their settings' states, the meters
// handed over), that a rebuild leaves one page and scales the player's
// vertical scale from the first value again, that closing gives everything
// back, the toggles' taps, and the wide layout's 256 bands.
#include "ui/widgets/meters/frequency_widget.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ovixgfx/button.h"
#include "ovixgfx/group.h"
#include "ovixgfx/line_group.h"
#include "ui/widgets/widget_fixture.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;

// Drives the full-page spectrum widget against a fake host that stores each setting and
// handed-over object in a plain field. The host's getters return what its setters stored, so a
// Build after a tap reads the new settings, and a Detach can be judged by comparing the fields
// with their starting values. The fixture gives the host a moving layer and installs the host
// before a test creates its widget; the tests then build, tap, rebuild and detach, and count pages
// and bars.
struct SpectrumHost : public testing::FakeHost {
    // Answers to this one layer name; a widget that asks for another gets null and has nowhere to
    // place its page.
    gfx::IRenderableGroup* GetMainScreenLayer(const char* name) override {
        return std::string(name) == "Lyr[MOV-X]" ? moving : nullptr;
    }
    void Subscribe(void*, const char* type, EventCallback) override {
        subscriptions.push_back(type);
    }
    void UnsubscribeAll(void*) override { ++unsubscribed; }
    void SetSpectrumBandCount(int32_t count) override { bands = count; }
    // The at() call throws for an index outside 0..255, negative ones included, so a stray bar
    // fails the test instead of writing past the table.
    void SetSpectrumBar(int32_t index, gfx::ILineGroup* bar) override { bars.at(index) = bar; }
    int32_t GetSpectrumScale() override { return scale; }
    void SetSpectrumScale(int32_t s) override { scale = s; }
    void AttachSpectrumMeters(gfx::IRenderableGroup* layer, int32_t n) override {
        meters = layer;
        meterBands = n;
    }
    void SetSmallSpectrumVisible(bool visible) override { smallSpectrum = visible; }
    int32_t GetSpectrumDisplayRate() override { return 48000; }
    int32_t GetFreqScaleType() override { return freqScale; }
    bool GetSpectrumFollowTrack() override { return follow; }
    void SetFreqScaleType(int32_t type) override { freqScale = type; }
    void SetSpectrumFollowTrack(bool on) override { follow = on; }
    void SetDirtyFlag(uint32_t bit) override { dirty.push_back(bit); }
    // Page 1 maps to slot 1 and other pages to slot 0; with 480-unit pages, slot 1 is the x
    // position of 480 that the build test expects.
    int32_t GetMainScreenPageIndex(int32_t page) override { return page == 1 ? 1 : 0; }

    gfx::IRenderableGroup* moving = nullptr;
    std::vector<std::string> subscriptions;
    int unsubscribed = 0;
    // The scale of 100 is the base for the scaling check and the value Detach must bring back.
    int32_t bands = 0, scale = 100, freqScale = 1, meterBands = 0;
    bool follow = false, smallSpectrum = true;
    std::array<gfx::ILineGroup*, 256> bars{};
    gfx::IRenderableGroup* meters = nullptr;
    std::vector<uint32_t> dirty;
};

class SpectrumWidgetTest : public testing::WidgetTest {
protected:
    // The moving layer is three 480-unit pages wide and must be in place before a widget is
    // created, since the build looks it up through the host.
    void SetUp() override {
        WidgetTest::SetUp();
        spectrumHost.moving = Parent(3 * 480, 800);
        SetWidgetHost(&spectrumHost);
    }
    // Counts direct children that carry the page's name, so a page left behind by a rebuild shows
    // as 2. The walk moves the layer's own First/Next cursor, so don't call this inside another
    // walk of that layer.
    int Pages() const {
        int n = 0;
        for (uint32_t more = spectrumHost.moving->First(); more != 0;
             more = spectrumHost.moving->Next())
            n +=
                spectrumHost.moving->Current() != nullptr &&
                std::string(spectrumHost.moving->Current()->GetName()) == SpectrumWidget::kPageName;
        return n;
    }
    int Bars() const {
        int n = 0;
        for (gfx::ILineGroup* b : spectrumHost.bars) n += b != nullptr;
        return n;
    }
    SpectrumHost spectrumHost;
};

TEST_F(SpectrumWidgetTest, BuildRebuildAndClose) {
    SpectrumWidget* w = Created(new SpectrumWidget());
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(w, spectrumHost.GetSpectrumWidget());
    EXPECT_EQ((std::vector<std::string>{"DEVENT_TYPE__SPECTR_MODE", "DEVENT_TYPE__SPECTR_FOLLOW",
                                        "DEVENT_TYPE__SFX_DEVICE"}),
              spectrumHost.subscriptions);
    EXPECT_EQ(128, spectrumHost.bands);
    ASSERT_NE(nullptr, w->PageLayer());
    EXPECT_EQ(1, Pages());
    EXPECT_FLOAT_EQ(480, w->PageLayer()->position.x) << "on the second page";
    EXPECT_FALSE(spectrumHost.smallSpectrum);
    EXPECT_EQ(128, Bars());
    ASSERT_NE(nullptr, spectrumHost.bars[0]);
    // 755 units of bar area: one line per two pixels.
    EXPECT_EQ(377u, spectrumHost.bars[0]->GetLineCount());
    EXPECT_FLOAT_EQ(22, spectrumHost.bars[0]->position.x);
    EXPECT_FLOAT_EQ(25, spectrumHost.bars[0]->position.y);
    ASSERT_NE(nullptr, w->ScaleToggle());
    ASSERT_NE(nullptr, w->FollowToggle());
    EXPECT_EQ(1, w->ScaleToggle()->GetValue()) << "logarithmic axis";
    EXPECT_EQ(0, w->FollowToggle()->GetValue());
    EXPECT_EQ(w->GetClientLayer(), spectrumHost.meters);
    EXPECT_FLOAT_EQ(23, w->OverlayOrigin()[0]);
    // Repeats the widget's arithmetic, truncation included: 755 * 0.0125 = 9.4375, times 100 is
    // 943.75, stored as 943.
    const int32_t scaled = static_cast<int32_t>(100 * (755 * 0.0125f));
    EXPECT_EQ(scaled, spectrumHost.scale);

    // A rebuild (a toggle, a device change): one page, the scale from 100 again.
    ASSERT_TRUE(w->Build());
    EXPECT_EQ(1, Pages());
    EXPECT_EQ(128, Bars());
    // Scaling the already scaled 943 would give 8899, so an equal result proves that the rebuild
    // started from 100.
    EXPECT_EQ(scaled, spectrumHost.scale) << "not scaled twice";

    w->Detach();
    EXPECT_EQ(nullptr, spectrumHost.GetSpectrumWidget());
    EXPECT_EQ(100, spectrumHost.scale) << "the main screen gets its scale back";
    EXPECT_EQ(0, Pages());
    EXPECT_EQ(0, Bars());
    EXPECT_EQ(nullptr, spectrumHost.meters);
    EXPECT_TRUE(spectrumHost.smallSpectrum);
    EXPECT_EQ(128, spectrumHost.bands);
    w->Detach();  // a second detach changes nothing
    EXPECT_EQ(100, spectrumHost.scale);
    w->Destroy();
}

TEST_F(SpectrumWidgetTest, TogglesSwitchTheSettings) {
    SpectrumWidget* w = Created(new SpectrumWidget());
    ASSERT_NE(nullptr, w);
    // Calls the tap handlers directly. A tap changes the host's setting, raises dirty bit 22 and
    // gives one haptic, hence two of each after both taps.
    SpectrumWidget::OnScaleButton(1, w->ScaleToggle());
    EXPECT_EQ(0, spectrumHost.freqScale);
    EXPECT_EQ(0, w->ScaleToggle()->GetValue()) << "shown by the rebuild, not the tap";
    SpectrumWidget::OnFollowButton(1, w->FollowToggle());
    EXPECT_TRUE(spectrumHost.follow);
    EXPECT_EQ((std::vector<uint32_t>{22, 22}), spectrumHost.dirty);
    EXPECT_EQ(2, spectrumHost.haptics);
    ASSERT_TRUE(w->Build());
    EXPECT_EQ(0, w->ScaleToggle()->GetValue());
    EXPECT_EQ(1, w->FollowToggle()->GetValue());
    w->Destroy();
}

TEST_F(SpectrumWidgetTest, WideLayoutDoublesTheBands) {
    // The screen must turn wide before the widget is created, because the build takes its band
    // count from the layout. 256 bands fill the host's bar table to its last entry.
    SetTestScreen(800, 480);
    SpectrumWidget* w = Created(new SpectrumWidget());
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(256, w->BandCount());
    EXPECT_EQ(256, spectrumHost.bands);
    EXPECT_EQ(256, Bars());
    EXPECT_EQ(256, spectrumHost.meterBands);
    w->Detach();
    EXPECT_EQ(128, spectrumHost.bands);
    w->Destroy();
}

}  // namespace
}  // namespace ovix::mp::ui
