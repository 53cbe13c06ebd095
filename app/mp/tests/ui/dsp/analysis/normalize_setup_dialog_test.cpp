// The loudness-normalisation set-up on a real GUI manager with the list
// dialogs' test host, over a player without an interface: the reference
// slider's map at the ends of its range, the pair of gain switches of which
// exactly one stays on, typed references clamped to -36..0 and texts that
// give no finite number refused, and what Done, Undo and Cancel leave in the
// player's options and its marked rows.
#include "ui/dsp/analysis/normalize_setup_dialog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "player/player.h"
#include "player/state/settings_block.h"
#include "settings/setting_areas.h"
#include "sfxmini/sfx_mini.h"
#include "text_fixture.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_screen_test.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/value_labels.h"
#include "uikit/image_items.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

using NSetup = CNormalizeSetupDialog;
constexpr uint32_t kNormalizeMiscRowBit = 1u << settings::kAreaMisc;

class NormalizeSetup : public DialogScreenTest {
protected:
    void SetUp() override {
        DialogScreenTest::SetUp();
        util::SetPlayerDevice(host_->device);
        ASSERT_EQ(engine_.InitializeBegin("test", "_32", nullptr, nullptr, nullptr), 0u);
        player_ = new CPlayer();
        player_->MutableSettings().NormGain = false;
        player_->MutableSettings().NormGainR128 = true;
        player_->MutableSettings().NormDCOffset = false;
        player_->MutableSettings().NormStrict = true;
        player_->MutableSettings().NormGainRef = -23.0f;
        NSetup::Register(true);
    }
    void TearDown() override {
        NSetup::Register(false);
        host_->Frame();
        delete player_;
        engine_.Shutdown();
        util::SetPlayerDevice(nullptr);
        DialogScreenTest::TearDown();
    }
    NSetup* Open() {
        auto* d = dynamic_cast<NSetup*>(NSetup::Show());
        EXPECT_NE(nullptr, d);
        return d;
    }
    // The switch row `index` flipped by a tap.
    static void Tap(NSetup* d, size_t index) {
        ASSERT_LT(index, d->Switches().size());
        ovix::gfx::IGUIItem* sw = d->Switches()[index].item;
        const int32_t v = sw->GetValue() != 0 ? 0 : 1;
        sw->SetValue(v, 1);
        general::CSetupListDialog::OnBoundSwitch(v, sw);
    }
    // What the four switches show: peak, R128, DC offset, strict.
    static std::string SwitchesShown(NSetup* d) {
        std::string s;
        for (const auto& sw : d->Switches()) s += sw.item->GetValue() != 0 ? '1' : '0';
        return s;
    }

    CPlayer* player_ = nullptr;
    sfx::mini::System engine_;
};

TEST(NormalizeSetupMaps, TheReferenceSliderSpansMinus36To0) {
    const struct {
        int32_t position;
        float lufs;
    } ends[] = {{0, -36.0f}, {10000, 0.0f}, {6111, -14.0f}};
    for (const auto& e : ends) {
        EXPECT_NEAR(NSetup::ReferenceFromPos(e.position), e.lufs, 0.001f) << e.position;
        EXPECT_EQ(NSetup::ReferencePos(e.lufs), e.position) << e.lufs;
    }
    EXPECT_EQ(NSetup::ClampReference(-50.0f), -36.0f);
    EXPECT_EQ(NSetup::ClampReference(3.0f), 0.0f);
    EXPECT_EQ(NSetup::ClampReference(std::nanf("")), -14.0f);
}

TEST_F(NormalizeSetup, ExactlyOneGainKindStaysOnAndTypedReferencesAreClamped) {
    NSetup* d = Open();
    ASSERT_NE(nullptr, d);
    ASSERT_EQ(d->Switches().size(), 4u);
    EXPECT_EQ(SwitchesShown(d), "0101");
    EXPECT_EQ(ShownText(d->ReferenceRow().valueLabel), "-23.00");
    const struct {
        size_t tapped;
        const char* shown;
    } taps[] = {
        {1, "0101"},  // R128 off is refused
        {0, "1001"},  // peak on turns R128 off
        {0, "1001"},  // peak off is refused
        {1, "0101"},  // R128 on turns peak off
        {2, "0111"},  // DC offset alone
        {3, "0110"},  // strict alone
    };
    for (const auto& t : taps) {
        Tap(d, t.tapped);
        EXPECT_EQ(SwitchesShown(d), t.shown) << "tap on " << t.tapped;
    }
    const struct {
        const char16_t* typed;
        const char* shown;
    } typed[] = {
        {u"-50", "-36.00"}, {u"3", "0.00"},      {u"-18.5", "-18.50"}, {u"nan", "-18.50"},
        {u"inf", "-18.50"}, {u"1e40", "-18.50"}, {u"-0", "0.00"},
    };
    for (const auto& t : typed) {
        TypeInto(d->ReferenceRow().valueLabel, t.typed);
        EXPECT_EQ(ShownText(d->ReferenceRow().valueLabel), t.shown)
            << std::string(t.typed, t.typed + std::char_traits<char16_t>::length(t.typed));
        EXPECT_TRUE(std::isfinite(d->Data()->fields.reference));
    }
    // Cancel: the player's options stay as they were, nothing is marked.
    player_->TakeDirtyAreas();
    Cancel(d);
    EXPECT_FALSE(player_->Settings().NormGain);
    EXPECT_TRUE(player_->Settings().NormGainR128);
    EXPECT_FALSE(player_->Settings().NormDCOffset);
    EXPECT_TRUE(player_->Settings().NormStrict);
    EXPECT_EQ(player_->Settings().NormGainRef, -23.0f);
    EXPECT_EQ(player_->DirtyAreas() & kNormalizeMiscRowBit, 0u);
}

TEST_F(NormalizeSetup, UndoThenDoneStoresTheDefaults) {
    NSetup* d = Open();
    ASSERT_NE(nullptr, d);
    TypeInto(d->ReferenceRow().valueLabel, u"-30");
    IDialogWindow::OnUndoButton(0, d->GetClientLayer());
    EXPECT_EQ(SwitchesShown(d), "1010");
    EXPECT_EQ(ShownText(d->ReferenceRow().valueLabel), "-14.00");
    player_->TakeDirtyAreas();
    Done(d);
    EXPECT_TRUE(player_->Settings().NormGain);
    EXPECT_FALSE(player_->Settings().NormGainR128);
    EXPECT_TRUE(player_->Settings().NormDCOffset);
    EXPECT_FALSE(player_->Settings().NormStrict);
    EXPECT_EQ(player_->Settings().NormGainRef, -14.0f);
    EXPECT_NE(player_->DirtyAreas() & kNormalizeMiscRowBit, 0u);
}

// The reference slider's move shows its value, which Done stores.
TEST_F(NormalizeSetup, TheSlidersReferenceIsShownAndStored) {
    NSetup* d = Open();
    ASSERT_NE(nullptr, d);
    NSetup::OnReferenceSlider(0, d->ReferenceRow().slider);
    EXPECT_EQ(ShownText(d->ReferenceRow().valueLabel), "-36.00");
    Done(d);
    EXPECT_EQ(player_->Settings().NormGainRef, -36.0f);
}

TEST_F(NormalizeSetup, DoneStoresTheEditedValues) {
    NSetup* d = Open();
    ASSERT_NE(nullptr, d);
    Tap(d, 0);  // peak on, R128 off
    Tap(d, 2);  // DC offset on
    TypeInto(d->ReferenceRow().valueLabel, u"-9.25");
    Done(d);
    EXPECT_TRUE(player_->Settings().NormGain);
    EXPECT_FALSE(player_->Settings().NormGainR128);
    EXPECT_TRUE(player_->Settings().NormDCOffset);
    EXPECT_TRUE(player_->Settings().NormStrict);
    EXPECT_EQ(player_->Settings().NormGainRef, -9.25f);
}

}  // namespace
}  // namespace ovix::mp
