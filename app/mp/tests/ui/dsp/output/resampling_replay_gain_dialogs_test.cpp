// The resampling and ReplayGain set-up dialogs on a real GUI manager with
// the list dialogs' test host, over a real player and library database:
// - resampling: the rows show the player's mode; Done hands a changed mode
//   to the player (the sound creation word too) and marks the
//   miscellaneous row, an unchanged one marks nothing; Undo and Cancel;
//   a dialog the stack makes again shows the user's choice;
// - ReplayGain: the slider and text maps at the values their closed forms
//   name; the exclusive kind switches; Undo's values; Done's hand-over; a
//   typed default outside the slider's span kept, non-finite texts refused;
//   the current track's stored level gain typed: applied at once, put back
//   by Cancel, written to the library once by Done; without one, no editor;
//   a gain event replacing the shown value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "../../../db/db_test_support.h"
#include "gfx_fixture.h"
#include "kestrov/testing.h"
#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "player/core/event_bus.h"
#include "player/dsp/dsp_part_data.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "playlists/play_list.h"
#include "settings/setting_areas.h"
#include "text_fixture.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/test_font.h"
#include "ui/dialogs/test_screen.h"
#include "ui/dialogs/value_labels.h"
#include "ui/dsp/output/replay_gain_setup_dialog.h"
#include "ui/dsp/output/resampling_setup_dialog.h"
#include "ui/general/setup_rows.h"
#include "ui/widgets/controls/builders.h"
#include "uikit/screen_grid.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

// DirtyAreas() is read as a mask with one bit per settings area, so the area index is shifted into
// place before it is compared.
constexpr uint32_t kMiscRowBit = 1u << settings::kAreaMisc;
// The two resampler modes as the player's flag words hold them. They are single bits, and in these
// tests exactly one of them is in force at a time.
constexpr uint32_t kQuality = 0x400000, kAudiophile = 0x800000;

// The fixture builds a library database, a GUI host and a player for each test, with both dialogs
// registered. The tests open a dialog, drive it through its static callbacks and then read the
// player, the database and the dirty areas. The raw pointers belong to the fixture and go in
// TearDown, in an order that matters.
class ResamplingReplayGainDialogs : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        scratch_ = std::make_unique<kestrov::testing::TempDir>("rg-dialogs");
        dir_ = scratch_->path();
        dbHost_.MakeFolders(dir_);
        // The database host is set before CDb is made and opened, and is taken away again only
        // after the database is gone.
        db::SetHost(&dbHost_);
        db_ = std::make_unique<CDb>();
        ASSERT_TRUE(db_->Open());
        SetPlayerDatabase(db_.get());
        // The screen grid is shared state that SetTestScreen is about to change. The copy must be
        // taken first, or TearDown would restore the test's grid instead of the earlier one.
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        host_ = new ListDialogHost();
        host_->gui->SetFontFactory(&MakeFixedFont);
        player_ = new CPlayer();
        CResamplingSetupDialog::Register(true);
        CReplayGainSetupDialog::Register(true);
    }
    void TearDown() override {
        host_->Frame();
        CResamplingSetupDialog::Register(false);
        CReplayGainSetupDialog::Register(false);
        delete host_;
        // The player lets go of the entry before the fixture drops its own reference, so the
        // player is not left pointing at an entry that the release may have freed. The check on
        // player_ covers a SetUp that stopped before making it.
        if (player_ != nullptr) player_->PlaybackPart().SetCurrentEntry(nullptr);
        if (entry_ != nullptr) entry_->release();
        delete player_;
        util::ScreenGrid() = saved_;
        // The global database pointer is cleared before db_ is destroyed, so it does not dangle in
        // between.
        SetPlayerDatabase(nullptr);
        db_.reset();
        db::SetHost(nullptr);
        scratch_.reset();
        GfxModuleTest::TearDown();
    }

    CResamplingSetupDialog* OpenResampling() {
        // The host's settings copy is given the player's present mode before the dialog is shown,
        // so the two agree on opening. Tests set the player's mode first and then call this.
        host_->settings.playerFlags = player_->RowValues().resamplerFlags;
        auto* d = dynamic_cast<CResamplingSetupDialog*>(ResamplingSetupDialog::Show());
        host_->Frame();
        return d;
    }
    CReplayGainSetupDialog* OpenRg() {
        // The cast yields null when nothing was shown or another dialog came up, so callers assert
        // the result before using it.
        auto* d = dynamic_cast<CReplayGainSetupDialog*>(ReplayGainSetupDialog::Show());
        host_->Frame();
        return d;
    }
    // Imitates a tap: the item takes its new value first, then the callback runs with the same
    // value, so the callback finds the switch already flipped. A null item ends only this helper,
    // not the calling test.
    static void Press(ovix::gfx::IGUIItem* sw, ovix::gfx::GUIValueCallback callback, int32_t v) {
        ASSERT_NE(nullptr, sw);
        sw->SetValue(v, 1);
        callback(v, sw);
    }
    // A switch of the ReplayGain dialog flipped to `v` as a tap does.
    static void Flip(CReplayGainSetupDialog* d, const void* field, int32_t v) {
        // The switch is looked up by the address of the field it is bound to, so `field` has to
        // point into this dialog's own Data()->fields. A copy of the field would not be found.
        Press(d->SwitchOf(field), &general::CSetupListDialog::OnBoundSwitch, v);
    }
    // The editor's data hangs on the label's parent when there is one, otherwise on the label
    // itself. Missing user data makes the cast null, which reads as not editable.
    static bool Editable(ovix::gfx::IGUITextLabel* label) {
        ovix::gfx::IObject* target = label->parent != nullptr ? label->parent : label;
        return dynamic_cast<IDialogWindow::SLabelEditorUD*>(target->GetUserData()) != nullptr;
    }
    // The client layer stands in for the button, since the callback finds the dialog from its
    // item. The frame lets the close finish; take `d`, and references into its fields, as gone
    // afterwards.
    void Done(IDialogWindow* d) {
        IDialogWindow::OnDoneButton(0, d->GetClientLayer());
        host_->Frame();
    }
    void Cancel(IDialogWindow* d) {
        IDialogWindow::OnCancelButton(0, d->GetClientLayer());
        host_->Frame();
    }
    // The current track is library track `id`, with its stored level gain
    // (linear) in force and in the library when `stored`.
    void PlayTrackWithStoredGain(uint64_t id, float gain, bool stored) {
        // Call this once per test: entry_ holds a single reference and TearDown releases only that
        // one, so a second call would lose the first entry.
        entry_ = new PLEntry();
        entry_->id = id;
        player_->PlaybackPart().SetCurrentEntry(entry_);
        player_->MutableDspOptions().trackGainInForce = true;
        player_->DspPart().TakeTrackGain(id, gain, 0.0f, false);
        if (stored) {
            CDb::SDSPProto proto;
            proto.gain = gain;
            // The offset and the RMS flag are marker values. They differ from a plain record's
            // likely content so that a later check can tell whether writing the gain rewrote the
            // rest of the record.
            proto.dcOffset = 0.25f;
            proto.isRms = true;
            db_->SetDSPProto(id, proto);
        }
    }
    std::string Unit() const { return " " + SetupText("LBL__SI_DB"); }

    std::unique_ptr<kestrov::testing::TempDir> scratch_;
    std::string dir_;
    test_support::TestHost dbHost_;
    std::unique_ptr<CDb> db_;
    ListDialogHost* host_ = nullptr;
    CPlayer* player_ = nullptr;
    // Stays null in tests without a current track. It is reference counted, so it is given back
    // with release() and not deleted.
    PLEntry* entry_ = nullptr;

private:
    util::SScreenGrid saved_{};
};

TEST_F(ResamplingReplayGainDialogs, ResamplingDoneHandsOnlyAChangedModeToThePlayer) {
    using D = CResamplingSetupDialog;
    // kNone fills the unused places in a case's two steps and does nothing in the loop.
    enum Step { kNone, kFirst, kSecond, kUndo };
    struct Case {
        const char* what;
        uint32_t before;
        Step steps[2];
        bool done;
        uint32_t after;
        bool marked;
    } cases[] = {
        {"fresh player, Done", kQuality, {kNone, kNone}, true, kQuality, false},
        {"second row, Done", kQuality, {kSecond, kNone}, true, kAudiophile, true},
        {"second row, Undo, Done", kQuality, {kSecond, kUndo}, true, kQuality, false},
        {"second row, Cancel", kQuality, {kSecond, kNone}, false, kQuality, false},
        {"back to the first row", kAudiophile, {kFirst, kNone}, true, kQuality, true},
        {"Undo from audiophile", kAudiophile, {kUndo, kNone}, true, kQuality, true},
    };
    for (const Case& c : cases) {
        // All cases share one player, so each sets its own starting mode. Taking the dirty areas
        // next clears marks left by that call or by the previous case; otherwise the check of
        // `marked` could see an old bit.
        player_->SetResampleQuality(c.before);
        player_->TakeDirtyAreas();
        D* d = OpenResampling();
        ASSERT_NE(nullptr, d) << c.what;
        EXPECT_EQ(c.before == kQuality ? 1 : 0, d->QualitySwitch()->GetValue()) << c.what;
        EXPECT_EQ(c.before == kAudiophile ? 1 : 0, d->AudiophileSwitch()->GetValue()) << c.what;
        for (Step s : c.steps) {
            if (s == kFirst) Press(d->QualitySwitch(), &D::OnQualitySwitch, 1);
            if (s == kSecond) Press(d->AudiophileSwitch(), &D::OnAudiophileSwitch, 1);
            // Undo chooses the quality mode, not the mode the dialog opened with. Starting from
            // 0x800000 it therefore counts as a change, and Done hands over 0x400000 and marks the
            // row. Starting from 0x400000, second row then Undo ends where it began and marks
            // nothing.
            if (s == kUndo) D::OnUndoButton(0, d->GetClientLayer());
        }
        // Radio buttons: exactly one is on.
        EXPECT_EQ(1, d->QualitySwitch()->GetValue() + d->AudiophileSwitch()->GetValue()) << c.what;
        EXPECT_EQ(c.before, player_->RowValues().resamplerFlags) << "nothing before Done";
        if (c.done) {
            D::OnDoneButton(0, d->GetClientLayer());
            host_->Frame();
        } else {
            Cancel(d);
        }
        EXPECT_EQ(nullptr, FindOpenDialog(D::kWindowId)) << c.what;
        EXPECT_EQ(c.after, player_->RowValues().resamplerFlags) << c.what;
        // New sounds are made with the mode.
        EXPECT_EQ(c.after, player_->DspPart().SoundCreateFlags() & 0xE00000) << c.what;
        EXPECT_EQ(c.marked, (player_->DirtyAreas() & kMiscRowBit) != 0) << c.what;
    }
}

TEST_F(ResamplingReplayGainDialogs, ResamplingRemadeDialogShowsTheUsersChoice) {
    using D = CResamplingSetupDialog;
    D* d = OpenResampling();
    ASSERT_NE(nullptr, d);
    // The choice exists only in the dialog's data at this point, because Done is not pressed. The
    // remade dialog can get it from nowhere but that data.
    Press(d->AudiophileSwitch(), &D::OnAudiophileSwitch, 1);
    IGUIWindowData* data = d->GetWindowData();
    ASSERT_NE(nullptr, data);
    // The stack makes the dialog again from its data, as after a rebuild.
    IDialogWindow* again = D::CreateFromWindowData(data);
    ASSERT_NE(nullptr, again);
    auto* remade = dynamic_cast<D*>(again);
    ASSERT_NE(nullptr, remade->Fields());
    EXPECT_EQ(kAudiophile, remade->Fields()->mode);
    EXPECT_EQ(nullptr, D::CreateFromWindowData(nullptr));
    // The test made this second dialog itself, so it destroys it directly; the first one is still
    // open and is closed by Cancel below.
    again->Destroy();
    // A radio callback on an item of no dialog does nothing.
    ovix::gfx::CGUIButton stray;
    D::OnAudiophileSwitch(1, &stray);
    D::OnQualitySwitch(1, &stray);
    Cancel(d);
    // No mode was set in this test, so this relies on a new player starting in the quality mode,
    // and shows that the choice did not leak into it.
    EXPECT_EQ(kQuality, player_->RowValues().resamplerFlags);
}

TEST(ReplayGainDialogMaps, ValuesMapAsTheirClosedForms) {
    using R = CReplayGainSetupDialog;
    // The slider's 0 to 10000 spans -30 to +30 dB in a straight line: dB = position * 60 / 10000 -
    // 30. Position 2500 gives 15 - 30 = -15.
    struct {
        int32_t position;
        float db;
    } toDb[] = {{0, -30.0f}, {10000, 30.0f}, {5000, 0.0f}, {2500, -15.0f}};
    for (const auto& c : toDb) EXPECT_NEAR(c.db, R::DefaultFromPos(c.position), 1e-4);
    // The inverse map rounds to the nearest step and clamps at the ends. 12.5 dB gives 42.5 / 60 *
    // 10000 = 7083.3, so 7083. The two values next to zero fix how halves round: -0.003 lands near
    // 4999.5 and gives 5000, 0.003 near 5000.5 and gives 5001. 40 dB would be 11666 and stops at
    // 10000.
    struct {
        float db;
        int32_t position;
    } toPos[] = {{0.0f, 5000},   {12.5f, 7083}, {-30.0f, 0},     {30.0f, 10000},
                 {40.0f, 10000}, {-1e30f, 0},   {-0.003f, 5000}, {0.003f, 5001}};
    for (const auto& c : toPos) EXPECT_EQ(c.position, R::DefaultPos(c.db)) << c.db;
    // Zero has no logarithm, so the map has a floor of -758 dB. A gain of 1e-39 would come to -780
    // dB and is raised to the same floor.
    EXPECT_EQ(-758.0f, R::GainToDb(0.0f));
    EXPECT_EQ(-758.0f, R::GainToDb(1e-39f));
    EXPECT_NEAR(-6.0206, R::GainToDb(0.5f), 1e-4);
    // Gain is an amplitude ratio: 10^(-6 / 20) = 0.5011872.
    EXPECT_NEAR(0.5011872, R::DbToGain(-6.0f), 1e-6);
    EXPECT_TRUE(R::SameDb(-6.0f, -6.0000005f));
    EXPECT_FALSE(R::SameDb(-6.0f, -6.0001f));
    // The tolerance grows with the size of the values. A difference of 0.0009 is the same at 1000
    // dB, while the smaller 0.0001 at -6 dB above is already a change.
    EXPECT_TRUE(R::SameDb(1000.0f, 1000.0009f));
    const std::string unit = " " + SetupText("LBL__SI_DB");
    // The text cuts after two decimals and does not round, so 3.456 shows 3.45. The sign comes
    // from the value before cutting, which is why -0.004 shows as -0.00, and zero takes a plus.
    EXPECT_EQ("+3.45" + unit, R::TrackValueText(3.456f));
    EXPECT_EQ("-0.00" + unit, R::TrackValueText(-0.004f));
    EXPECT_EQ("+0.00" + unit, R::TrackValueText(0.0f));
    EXPECT_EQ("-12.99" + unit, R::TrackValueText(-12.999f));
}

TEST_F(ResamplingReplayGainDialogs, ReplayGainKindSwitchesExcludeEachOther) {
    // 0x8000 is the track kind and 0x4000 the album kind; the mask 0xC000 used below covers both,
    // and neither bit set means no ReplayGain type.
    player_->SetReplayGainType(0x8000);
    CReplayGainSetupDialog* d = OpenRg();
    ASSERT_NE(nullptr, d);
    // A reference into the open dialog's data, so it follows each flip without being read again.
    // Do not use it once the dialog has closed.
    auto& f = d->Data()->fields;
    EXPECT_EQ(1, f.trackMode);
    EXPECT_EQ(0, f.albumMode);
    // The steps run on one dialog, each from the state the one before left, so their order is part
    // of the test. Both the fields and the visible switches are checked, since a flip has to
    // update the other switch too.
    struct Step {
        const uint8_t* field;
        int32_t value;
        uint8_t track, album;
    } steps[] = {
        {&f.albumMode, 1, 0, 1},  // album on: track off
        {&f.trackMode, 1, 1, 0},  // and back
        {&f.trackMode, 0, 0, 0},  // the one that is on, off: neither
        {&f.albumMode, 1, 0, 1}, {&f.albumMode, 0, 0, 0},
    };
    for (const Step& s : steps) {
        Flip(d, s.field, s.value);
        EXPECT_EQ(s.track, f.trackMode);
        EXPECT_EQ(s.album, f.albumMode);
        EXPECT_EQ(s.track, d->SwitchOf(&f.trackMode)->GetValue());
        EXPECT_EQ(s.album, d->SwitchOf(&f.albumMode)->GetValue());
    }
    EXPECT_EQ(0x8000u, player_->RowValues().replayGainFlags & 0xC000) << "nothing before Done";
    Done(d);
    EXPECT_EQ(0u, player_->RowValues().replayGainFlags & 0xC000) << "type none";
}

TEST_F(ResamplingReplayGainDialogs, ReplayGainUndoDoneAndCancel) {
    // Each starting value differs from what Undo sets (track kind, album list on, 0 dB), so a
    // field that Undo missed would show up below.
    player_->SetReplayGainType(0x4000);
    player_->SetReplayGainAlbumList(false);
    player_->SetReplayGainDefaultValue(-9.0f);
    player_->TakeDirtyAreas();
    CReplayGainSetupDialog* d = OpenRg();
    ASSERT_NE(nullptr, d);
    auto& f = d->Data()->fields;
    EXPECT_EQ(0, f.trackMode);
    EXPECT_EQ(1, f.albumMode);
    EXPECT_EQ(0, f.albumList);
    EXPECT_FLOAT_EQ(-9.0f, f.defaultValue);
    EXPECT_EQ("-9.00", ShownText(d->DefaultRow().valueLabel));
    // (-9 + 30) / 60 * 10000 = 3500.
    EXPECT_EQ(3500, CReplayGainSetupDialog::DefaultPos(f.defaultValue));
    // No stored level gain: the track value only shows.
    EXPECT_FALSE(Editable(d->TrackValueLabel()));
    EXPECT_EQ("+0.00" + Unit(), ShownText(d->TrackValueLabel()));

    // Undo here puts in the fixed defaults and not the values the dialog opened with; the player
    // keeps its -9 dB and album kind until Done.
    IDialogWindow::OnUndoButton(0, d->GetClientLayer());
    EXPECT_EQ(1, f.trackMode);
    EXPECT_EQ(0, f.albumMode);
    EXPECT_EQ(1, f.albumList);
    EXPECT_EQ(0.0f, f.defaultValue);
    EXPECT_EQ(5000, CReplayGainSetupDialog::DefaultPos(f.defaultValue)) << "centred";
    EXPECT_EQ(1, d->SwitchOf(&f.albumList)->GetValue());
    EXPECT_EQ(0x4000u, player_->RowValues().replayGainFlags & 0xC000) << "nothing before Done";
    EXPECT_FLOAT_EQ(-9.0f, player_->RowValues().ReplayGainDefV);

    // Cancel hands nothing over.
    Cancel(d);
    EXPECT_EQ(0x4000u, player_->RowValues().replayGainFlags & 0xC000);
    EXPECT_FALSE(player_->Settings().ReplayGainAlbumList);
    EXPECT_EQ(0u, player_->DirtyAreas() & kMiscRowBit);

    // The slider and typed values, then Done.
    d = OpenRg();
    ASSERT_NE(nullptr, d);
    // A fresh reference is needed: `f` belonged to the dialog that Cancel closed.
    auto& g = d->Data()->fields;
    // Position 0 is the slider's left end, -30 dB. The callback has to refresh the value label as
    // well as the field.
    CReplayGainSetupDialog::OnDefaultValueSlider(0, d->DefaultRow().slider);
    EXPECT_FLOAT_EQ(-30.0f, g.defaultValue);
    EXPECT_EQ("-30.00", ShownText(d->DefaultRow().valueLabel));
    // The rows run in order on one field, and a refused text leaves the value of the row before
    // it. So inf, nan and 1e40, which is beyond a float's range, still expect the 40 typed
    // earlier, and the 400 nines expect -45. An empty text is not refused: it means 0.
    struct Typed {
        std::u16string text;
        float value;
        int32_t position;
    } typed[] = {
        // Kept as typed, the slider at its end.
        {u"12.5", 12.5f, 7083},
        {u"40", 40.0f, 10000},
        {u"inf", 40.0f, 10000},
        {u"nan", 40.0f, 10000},
        {u"1e40", 40.0f, 10000},
        {u"-45", -45.0f, 0},
        {std::u16string(400, u'9'), -45.0f, 0},  // no float holds it: refused
        {u"", 0.0f, 5000},
        {u"-0", 0.0f, 5000},
    };
    for (const Typed& t : typed) {
        TypeInto(d->DefaultRow().valueLabel, t.text);
        EXPECT_EQ(t.value, g.defaultValue) << std::string(t.text.begin(), t.text.end());
        EXPECT_EQ(t.position, CReplayGainSetupDialog::DefaultPos(g.defaultValue));
    }
    // Ends on a value that differs from both the player's -9 and the last row's 0, so the check
    // after Done can only pass through the hand-over.
    TypeInto(d->DefaultRow().valueLabel, u"-4.5");
    Flip(d, &g.albumList, 1);
    Done(d);
    EXPECT_FLOAT_EQ(-4.5f, player_->RowValues().ReplayGainDefV);
    EXPECT_EQ(0x4000u, player_->RowValues().replayGainFlags & 0xC000);
    EXPECT_TRUE(player_->Settings().ReplayGainAlbumList);
    EXPECT_NE(0u, player_->DirtyAreas() & kMiscRowBit);
}

TEST_F(ResamplingReplayGainDialogs, ATypedStoredGainAppliesAtOnceAndOnlyDoneStoresIt) {
    PlayTrackWithStoredGain(42, 0.5f, true);
    // The shown value is kept in dB apart from the linear gain in force, so the test sets both to
    // match: 0.5 is about -6.02 dB.
    player_->DspPart().SetShownReplayGainDb(CReplayGainSetupDialog::GainToDb(0.5f));
    // The cases build on each other. Cancel in the first leaves 0.5 in the library; Done in the
    // second stores -3 dB, 10^(-3 / 20) = 0.70794576; the third opens with that value already
    // stored and types it again, which must leave everything as it is.
    struct Case {
        const char* what;
        std::u16string typed;
        bool done;
        float gainAfter;    // in force after the close
        float storedAfter;  // in the library
    } cases[] = {
        {"typed, Cancel", u"-3", false, 0.5f, 0.5f},
        {"typed, Done", u"-3", true, 0.70794576f, 0.70794576f},
        {"typed as stored, Done", u"-3", true, 0.70794576f, 0.70794576f},
    };
    for (const Case& c : cases) {
        CReplayGainSetupDialog* d = OpenRg();
        ASSERT_NE(nullptr, d) << c.what;
        ASSERT_TRUE(Editable(d->TrackValueLabel())) << c.what;
        TypeInto(d->TrackValueLabel(), c.typed);
        EXPECT_EQ("-3.00" + Unit(), ShownText(d->TrackValueLabel()));
        // Checked before the dialog closes: typing alone changes the gain in force, while the
        // library is only looked at after the close.
        EXPECT_NEAR(0.70794576f, player_->DspPart().TrackGain().normGain, 1e-6)
            << "at once: " << c.what;
        if (c.done)
            Done(d);
        else
            Cancel(d);
        EXPECT_NEAR(c.gainAfter, player_->DspPart().TrackGain().normGain, 1e-6) << c.what;
        const auto record = db_->FindDSPProto(42);
        ASSERT_TRUE(record.has_value());
        EXPECT_NEAR(c.storedAfter, record->gain, 1e-6) << c.what;
        // The record's other fields stay.
        EXPECT_FLOAT_EQ(0.25f, record->dcOffset);
        EXPECT_TRUE(record->isRms);
    }
    // Undo gives the stored value back at once.
    CReplayGainSetupDialog* d = OpenRg();
    ASSERT_NE(nullptr, d);
    TypeInto(d->TrackValueLabel(), u"-10");
    EXPECT_NEAR(0.31622776f, player_->DspPart().TrackGain().normGain, 1e-6);
    // For the track value Undo goes back to the library's record, unlike the default value, which
    // it sets to 0. The -10 dB typed above, a gain of 0.316, gives way to the stored 0.708.
    IDialogWindow::OnUndoButton(0, d->GetClientLayer());
    EXPECT_NEAR(0.70794576f, player_->DspPart().TrackGain().normGain, 1e-6);
    EXPECT_NEAR(-3.0f, d->Data()->fields.trackValue, 1e-4);
    // A non-finite text leaves the value.
    TypeInto(d->TrackValueLabel(), u"inf");
    EXPECT_NEAR(-3.0f, d->Data()->fields.trackValue, 1e-4);
    EXPECT_NEAR(0.70794576f, player_->DspPart().TrackGain().normGain, 1e-6);
    Cancel(d);
}

TEST_F(ResamplingReplayGainDialogs, AStoredGainWithoutItsRecordIsLeftAlone) {
    // A zero gain in force but no library record: Undo keeps the value,
    // Done writes nothing and the close puts nothing back.
    PlayTrackWithStoredGain(7, 0.0f, false);
    player_->DspPart().SetShownReplayGainDb(CReplayGainSetupDialog::GainToDb(0.0f));
    CReplayGainSetupDialog* d = OpenRg();
    ASSERT_NE(nullptr, d);
    EXPECT_EQ("-758.00" + Unit(), ShownText(d->TrackValueLabel()));
    // The editor depends on the level gain being in force, not on a library record, and a gain of
    // zero does not take it away.
    ASSERT_TRUE(Editable(d->TrackValueLabel()));
    TypeInto(d->TrackValueLabel(), u"-6");
    IDialogWindow::OnUndoButton(0, d->GetClientLayer());
    EXPECT_NEAR(-6.0f, d->Data()->fields.trackValue, 1e-5) << "no record: unchanged";
    Done(d);
    EXPECT_FALSE(db_->FindDSPProto(7).has_value());
    // The typed -6 dB, a gain of 0.5011872, outlives the dialog even though nothing was stored.
    EXPECT_NEAR(0.5011872f, player_->DspPart().TrackGain().normGain, 1e-6);
}

TEST_F(ResamplingReplayGainDialogs, AGainEventReplacesTheShownValue) {
    CReplayGainSetupDialog* d = OpenRg();
    ASSERT_NE(nullptr, d);
    // The values repeat the cutting rule of the track text through the event's path: 3.456 is kept
    // whole in the field and only the label shows +3.45.
    struct {
        double value;
        const char* shown;
    } events[] = {{-4.5, "-4.50"}, {3.456, "+3.45"}, {-0.004, "-0.00"}};
    for (const auto& e : events) {
        SEventArg arg{kEventArgFloat, 0};
        // The event's argument carries the bytes of a double in its value field, so they are
        // copied in as they are; an ordinary assignment could convert the number instead.
        std::memcpy(&arg.value, &e.value, sizeof e.value);
        CReplayGainSetupDialog::OnReplayGainValue(static_cast<IDialogWindow*>(d), &arg);
        EXPECT_NEAR(e.value, d->Data()->fields.trackValue, 1e-6);
        EXPECT_EQ(e.shown + Unit(), ShownText(d->TrackValueLabel()));
    }
    Cancel(d);
}

TEST_F(ResamplingReplayGainDialogs, CentredTextOnALabelWithoutParentOnlySetsTextAndSize) {
    const float white[4] = {1, 1, 1, 1};
    ovix::gfx::IGUITextLabel* label = ui::NewFontLabel(host_->gui, "FreeSansBold20", 20, white);
    ASSERT_NE(nullptr, label);
    // With no parent there is no area to centre in, so this position must come through unchanged.
    // Values other than zero make a reset visible.
    const ovix::gfx::vec3 at = {7, 9, 0};
    label->SetPosition(&at);
    EXPECT_TRUE(ui::SetCentredLabelText(label, "+1.00 dB", 0));
    EXPECT_EQ("+1.00 dB", ShownText(label));
    // The bounding box has to be as wide as the new text, so the size is updated together with the
    // string.
    EXPECT_FLOAT_EQ(label->GetTextWidth(), label->boundingBox[2] - label->boundingBox[0]);
    EXPECT_EQ(7, label->GetPosition()->x);
    EXPECT_EQ(9, label->GetPosition()->y);
    // The label was never handed to a parent, so the test gives up the reference itself.
    label->Release();
}

}  // namespace
}  // namespace ovix::mp
