// The DSP settings dialog on a real GUI manager over a player without an
// output: the rows and their order, a switch that acts on the player at once
// and marks its settings row, Cancel putting every switch back (when the
// window data goes), Done keeping them, Undo's defaults (all off but the
// source filter, plug-ins as they were) shown after the rebuild, the filter
// row going back like the others; and the effect-chain order chooser's
// picks (none picked keeps the order).
#include "ui/dsp/chain/dsp_settings_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "player/core/process_services.h"
#include "player/dsp/dsp_part_data.h"
#include "player/player.h"
#include "settings/setting_areas.h"
#include "sfx/effect_types.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/list_chooser.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/test_screen.h"
#include "ui/dsp/chain/effect_order_chooser.h"
#include "uikit/screen_grid.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

using D = CDspSettingsDialog;

// Two effect titles translated; every other key stands for itself.
class ChainTexts : public util::ITextProvider {
public:
    // Handing the key back unchanged is how a missing translation looks to the caller. The chooser
    // test depends on it: the pitch shifter's title comes back as its own key and the row is
    // expected to read "-/-".
    std::string GetLocalizedText(const char* key) override {
        const std::string k = key;
        if (k == "DLG_STGS__EQ_TITLE") return "Equaliser";
        if (k == "DLG_STGS__COMPRESSOR_TITLE") return "Compressor";
        return k;
    }
};

// Each test gets its own host and player, but the screen grid and platform feature 30 are
// process-wide. SetUp saves both before anything changes them and TearDown puts them back, so one
// test's screen or feature value does not reach the next.
class DspSettingsDialog : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        plugins_ = util::GetPlatformFeature(30);
        host_ = new ListDialogHost();
        player_ = new CPlayer();
        // Takes whatever marks creating the player left, so a test starts with a clean set of
        // dirty areas.
        player_->TakeDirtyAreas();
        D::Register(true);
    }
    // The host goes before the player. Cancel's write-back runs when the window data goes, so a
    // dialog that is still open here may need a living player.
    void TearDown() override {
        D::Register(false);
        host_->Frame();
        delete host_;
        delete player_;
        util::SetPlatformFeature(30, plugins_);
        util::ScreenGrid() = saved_;
        GfxModuleTest::TearDown();
    }
    // A failed cast is reported here but does not stop the test, so callers assert the pointer
    // again before they use it.
    D* Open() {
        auto* d = dynamic_cast<D*>(DSPSettingsDialog::Show());
        EXPECT_NE(nullptr, d);
        return d;
    }
    // Entries that are not a ListView::ListEntry are skipped, so a comparison covers the text rows
    // and their order only.
    static std::vector<std::string> Names(IDialogWindow* d) {
        std::vector<std::string> out;
        for (ListView::ListEntryBase* e : d->GetListView()->Entries())
            if (auto* row = dynamic_cast<ListView::ListEntry*>(e); row != nullptr)
                out.push_back(util::ToUtf8(row->text));
        return out;
    }
    // A tap on a row's switch: its value flips, then its callback runs.
    static void Flip(D* d, int32_t index) {
        // SwitchOf gives null for a row the dialog did not build. The assertion then leaves only
        // this helper, and the calling test runs on.
        ovix::gfx::IGUIItem* sw = d->SwitchOf(index);
        ASSERT_NE(nullptr, sw) << index;
        const int32_t v = sw->GetValue() != 0 ? 0 : 1;
        sw->SetValue(v, 1);
        D::OnSwitch(v, sw);
    }
    // Calls the button's static callback directly with the dialog's layer. The frames must run
    // before the player is read, because Cancel restores the switches only once the window data
    // goes.
    void Close(IDialogWindow* d, void (*button)(int32_t, ovix::gfx::IRenderable*)) {
        button(0, d->GetClientLayer());
        host_->Frame();
        host_->Frame();
    }
    // Reads the player itself, not the dialog's rows, so it also covers switches that have no row
    // here. The result is indexed by the same constants as the rows, such as D::kPlugins.
    D::States Player() const { return D::ReadSwitches(*player_); }

    ListDialogHost* host_ = nullptr;
    CPlayer* player_ = nullptr;

private:
    util::SScreenGrid saved_{};
    uint8_t plugins_ = 0;
};

TEST_F(DspSettingsDialog, RowsFollowTheAvailableEffectsAndThePluginFeature) {
    // The test's texts are the keys; no tempo or crossover row in this system.
    const std::vector<std::string> head = {"DLG_STGS__EQ_TITLE", "DLG_STGS__COMPRESSOR_TITLE",
                                           "DLG_STGS__AGC_TITLE", "LBL__FILTER"};
    for (const uint8_t feature : {0, 1}) {
        // Set before Open, since the rows are built for the feature's value at that time. With 0
        // five rows are expected; with 1 there are six, "VST3" standing between the filter and the
        // chain order.
        util::SetPlatformFeature(30, feature);
        D* d = Open();
        ASSERT_NE(nullptr, d);
        std::vector<std::string> want = head;
        if (feature != 0) want.push_back("VST3");
        want.push_back("DLG_DSP__EFX_CHAIN_ORDER_TITLE");
        EXPECT_EQ(Names(d), want) << int{feature};
        EXPECT_EQ(d->SwitchOf(D::kTempo), nullptr);
        EXPECT_EQ(d->SwitchOf(D::kCrossover), nullptr);
        Close(d, &IDialogWindow::OnCancelButton);
    }
}

TEST_F(DspSettingsDialog, CancelPutsTheSwitchesBackAndDoneKeepsThem) {
    // AGC starts on while the compressor and filter start off, so the flips below go in both
    // directions and Cancel has to restore a 1 as well as zeros.
    player_->SetAgcEnabled(true);
    const D::States opening = Player();
    D* d = Open();
    ASSERT_NE(nullptr, d);
    // The switches act at once and mark their rows.
    Flip(d, D::kCompressor);
    Flip(d, D::kAgc);
    Flip(d, D::kFilter);
    EXPECT_TRUE(player_->DspOptions().compressorEnabled);
    EXPECT_FALSE(player_->DspOptions().agcEnabled);
    EXPECT_TRUE(player_->DspOptions().filterEnabled);
    // The whole mask is compared, so a mark on an unrelated area fails too. The filter switch is
    // the one that marks kAreaGain.
    EXPECT_EQ(player_->DirtyAreas(), (1u << settings::kAreaDspCompressor) |
                                         (1u << settings::kAreaDspAgc) |
                                         (1u << settings::kAreaGain));
    // Cleared so that the mask read after Cancel comes from the write-back alone: restoring a
    // switch must mark its area again.
    player_->TakeDirtyAreas();
    Close(d, &IDialogWindow::OnCancelButton);
    EXPECT_EQ(Player(), opening);
    EXPECT_FALSE(player_->DspOptions().filterEnabled) << "the filter row goes back too";
    EXPECT_EQ(player_->DirtyAreas(), (1u << settings::kAreaDspCompressor) |
                                         (1u << settings::kAreaDspAgc) |
                                         (1u << settings::kAreaGain));

    d = Open();
    ASSERT_NE(nullptr, d);
    Flip(d, D::kCompressor);
    Close(d, &IDialogWindow::OnDoneButton);
    EXPECT_TRUE(player_->DspOptions().compressorEnabled);
    EXPECT_TRUE(player_->DspOptions().agcEnabled);
}

TEST_F(DspSettingsDialog, UndoSwitchesAllOffButTheSourceFilterAndKeepsThePlugins) {
    player_->SetCompressorEnabled(true);
    player_->SetAgcEnabled(true);
    player_->SetCrossfeedEnabled(true);
    player_->SetReverbEnabled(true);
    player_->SetSubMixFilterEnabled(true);
    player_->SetFilterEnabled(true);
    player_->SetTrackEffect(true);
    // On beforehand, because with the plug-ins off "kept" and "switched off" would give the same
    // result.
    player_->DspPart().SetPluginsEnabled(true);
    const D::States opening = Player();
    D* d = Open();
    ASSERT_NE(nullptr, d);
    IDialogWindow::OnUndoButton(0, d->GetClientLayer());
    // Value-initialised, so every state not named below is expected to be 0.
    D::States want{};
    want[D::kSourceFilter] = 1;
    want[D::kPlugins] = 1;
    EXPECT_EQ(Player(), want);
    // The dialog's own copy must agree with the player after Undo, not just the player.
    EXPECT_EQ(d->Data()->states, want);
    // The rebuild shows the new states.
    host_->Frame();
    for (const int32_t shown : {D::kCompressor, D::kAgc, D::kFilter})
        EXPECT_EQ(d->SwitchOf(shown)->GetValue(), 0) << shown;
    // A later Cancel still returns to the opening states.
    Close(d, &IDialogWindow::OnCancelButton);
    EXPECT_EQ(Player(), opening);
}

TEST_F(DspSettingsDialog, TheChainOrderFollowsThePicksAndNoPickKeepsIt) {
    const std::vector<int64_t> opening = {sfx::kEffectEqualiser, sfx::kEffectCompressor,
                                          sfx::kEffectAgc};
    player_->MutableDspOptions().effectOrder = opening;
    struct Case {
        const char* name;
        std::vector<int64_t> picks;
        std::vector<int64_t> order;
        bool marked;
    };
    const Case cases[] = {
        {"two picks: the shorter order as it is",
         {sfx::kEffectCompressor, sfx::kEffectEqualiser},
         {sfx::kEffectCompressor, sfx::kEffectEqualiser},
         true},
        {"the same order again: nothing", opening, opening, false},
        {"no pick: the order stays", {}, opening, false},
    };
    for (const Case& c : cases) {
        // The first case leaves a two-entry order behind, so every case starts again from the
        // three opening effects, and the listener is built from that order.
        player_->MutableDspOptions().effectOrder = opening;
        player_->TakeDirtyAreas();
        SDSPSetupDialogEventListener listener(player_->DspOptions().effectOrder);
        for (const int64_t type : c.picks) {
            // The entry lives for one pass of the loop only. Picked() is read after it is gone, so
            // the listener has to keep the id, not the pointer.
            ui::IListSelectDialog::Entry entry;
            entry.id = type;
            listener.OnEntrySwitched(nullptr, &entry, 1);
        }
        EXPECT_EQ(listener.Picked(), c.picks) << c.name;
        listener.OnApplied(nullptr);
        // In the first case AGC was not picked and drops out: three effects become compressor,
        // equaliser. An empty pick is not taken as an empty chain.
        EXPECT_EQ(player_->DspOptions().effectOrder, c.order) << c.name;
        EXPECT_EQ(player_->DirtyAreas(), c.marked ? 1u << settings::kAreaDspCommon : 0u) << c.name;
    }
}

TEST_F(DspSettingsDialog, TheChainOrderRowOpensTheChooserOverThePlayersOrder) {
    player_->MutableDspOptions().effectOrder = {sfx::kEffectEqualiser, sfx::kEffectCompressor,
                                                sfx::kEffectPitchShifter};
    ChainTexts texts;
    util::SetTextProvider(&texts);
    ui::IListSelectDialog* chooser = OpenEffectChainOrderChooser();
    // Reset before the assertion, which may leave the test early: the provider is a local object
    // and must not stay registered after it is destroyed. The names checked below were therefore
    // fetched while the chooser opened.
    util::SetTextProvider(nullptr);
    ASSERT_NE(nullptr, chooser);
    std::vector<std::string> names;
    std::vector<std::string> icons;
    for (const auto& e : chooser->Entries()) {
        names.push_back(e->name);
        icons.push_back(e->icon);
        // Nothing is preselected although the player has an order; the rows only follow that
        // order.
        EXPECT_FALSE(e->selected);
    }
    // The pitch shifter's title has no translation here.
    EXPECT_EQ(names, (std::vector<std::string>{"Equaliser", "Compressor", "-/-"}));
    EXPECT_EQ(icons,
              (std::vector<std::string>{"button_sq_eq_sel.png", "button_sq_compressor_sel.png",
                                        "button_sq_tempo_sel.png"}));
    // Cancel changes nothing.
    IDialogWindow::OnCancelButton(0, chooser->GetClientLayer());
    host_->Frame();
    EXPECT_EQ(player_->DspOptions().effectOrder,
              (std::vector<int64_t>{sfx::kEffectEqualiser, sfx::kEffectCompressor,
                                    sfx::kEffectPitchShifter}));
}

}  // namespace
}  // namespace ovix::mp
