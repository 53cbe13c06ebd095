// The option dialogs on a real GUI manager with the list dialogs' test host
// and a player without an interface: the connection dialog's rows follow the
// platform features; a switch flips only its own field; Undo brings every
// switch and value box to the defaults; the start row and its delay slider
// swap places; sliders and typed values through the value boxes' editor
// (the refresh clamps where the dialog clamps, the USB and audio-focus boxes
// show what was typed); the spectrum's flattening brings its scale; the USB
// volume-scale chooser edits the dialog's linear-scale flag only on Done.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "player/core/process_services.h"
#include "player/playback/engine_option_writes.h"
#include "player/player.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "settings/setting_areas.h"
#include "text_fixture.h"
#include "ui/dialogs/list_chooser.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/test_font.h"
#include "ui/dialogs/test_screen.h"
#include "ui/dialogs/value_labels.h"
#include "ui/general/analyser_setup_dialog.h"
#include "ui/general/connection_dialog.h"
#include "ui/general/lyrics_focus_dialogs.h"
#include "ui/general/usb_driver_dialog.h"
#include "uikit/screen_grid.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

// The rows Done marks: "SETTING__MISC" and "SETTING__UI".
constexpr uint32_t kMiscRowBit = 1u << settings::kAreaMisc;
// The interface row is given by its bit number here, unlike the row above, which takes its number
// from the setting areas.
constexpr uint32_t kUiRowBit = 1u << 22;

// Builds the host, the player and the five registered dialogs anew for each test. It also puts
// back the screen grid and the platform features, which live outside the fixture and would
// otherwise leak into later tests.
class OptionDialogsGui : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        // The grid has to be copied before SetTestScreen changes it, because TearDown writes this
        // copy back.
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        // The index in the vector is the feature's number, which TearDown relies on when it
        // restores them.
        for (uint32_t i = 0; i < 32; ++i) features_.push_back(util::GetPlatformFeature(i));
        host_ = new ListDialogHost();
        host_->gui->SetFontFactory(&MakeFixedFont);
        player_ = new CPlayer();
        CConnectionSetupDialog::Register(true);
        CUsbDriverSetupDialog::Register(true);
        CSpectrumSetupDialog::Register(true);
        CLyricsSetupDialog::Register(true);
        CAudioFocusSetupDialog::Register(true);
    }
    void TearDown() override {
        CConnectionSetupDialog::Register(false);
        CUsbDriverSetupDialog::Register(false);
        CSpectrumSetupDialog::Register(false);
        CLyricsSetupDialog::Register(false);
        CAudioFocusSetupDialog::Register(false);
        // One last frame runs while host and player both still exist. The host is then deleted
        // first, so the player outlives it.
        host_->Frame();
        delete host_;
        delete player_;
        for (uint32_t i = 0; i < features_.size(); ++i) util::SetPlatformFeature(i, features_[i]);
        util::ScreenGrid() = saved_;
        GfxModuleTest::TearDown();
    }
    // A dialog of another type gives null and a failed expectation. The function returns a value,
    // so it can't use a fatal assertion itself; callers assert on the result before they use it.
    template <class D>
    D* OpenDialog(IDialogWindow* opened) {
        auto* d = dynamic_cast<D*>(opened);
        EXPECT_NE(nullptr, d);
        return d;
    }
    // The row names, in order.
    static std::vector<std::string> Names(IDialogWindow* d) {
        std::vector<std::string> out;
        // Entries of other kinds are skipped, so the list holds only rows that carry a text.
        for (ListView::ListEntryBase* e : d->GetListView()->Entries())
            if (auto* row = dynamic_cast<ListView::ListEntry*>(e); row != nullptr)
                out.push_back(util::ToUtf8(row->text));
        return out;
    }
    // A tap on a switch: its value flips, then its callback runs.
    static void Flip(ovix::gfx::IGUIItem* sw) {
        // A fatal assertion ends only this helper. The calling test goes on and fails at its own
        // expectations.
        ASSERT_NE(nullptr, sw);
        // Any value other than 0 counts as on, so the flip ends at exactly 0 or 1.
        const int32_t v = sw->GetValue() != 0 ? 0 : 1;
        sw->SetValue(v, 1);
        general::CSetupListDialog::OnBoundSwitch(v, sw);
    }
    void Undo(IDialogWindow* d) { IDialogWindow::OnUndoButton(0, d->GetClientLayer()); }
    // Runs a frame after the button so that the closing is worked off. The tests read only the
    // player afterwards, not the dialog pointer.
    void Done(IDialogWindow* d) {
        IDialogWindow::OnDoneButton(0, d->GetClientLayer());
        host_->Frame();
    }

    ListDialogHost* host_ = nullptr;
    CPlayer* player_ = nullptr;

private:
    util::SScreenGrid saved_{};
    std::vector<uint8_t> features_;
};

TEST_F(OptionDialogsGui, ConnectionRowsFollowThePlatformFeatures) {
    // The test's texts are the keys.
    const std::vector<std::string> head = {"DLG_HDST__AUTOPLAY_TITLE", "DLG_HDST__AUTOSTOP_TITLE"};
    const std::vector<std::string> power = {"DLG_HDST__POWERPLAY_TITLE",
                                            "DLG_HDST__POWERSTOP_TITLE"};
    const std::vector<std::string> start = {"DLG_HDST__STARTPLAY_TITLE",
                                            "DLG_HDST__BUTTON_SOUND_FEEDBACK_TITLE"};
    // Puts the row groups together in the given order, since the comparison below covers order as
    // well as content.
    const auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Feature 3 brings the two power rows between head and start, feature 11 the sensor's row at
    // the end, and feature 12 the interface row after it.
    struct Case {
        uint8_t power, proximity, proximityUi;
        std::vector<std::string> rows;
    } cases[] = {
        {1, 0, 0, join({head, power, start})},
        {0, 1, 0, join({head, start, {"DLG_HDST__PROX_CTRL_TITLE"}})},
        {0, 1, 1,
         join({head, start, {"DLG_HDST__PROX_CTRL_TITLE", "DLG_HDST__PROX_CTRL_UI_TITLE"}})},
        // The interface row needs the sensor's row.
        {0, 0, 1, join({head, start})},
    };
    // The features are set before Show, and each case opens its own dialog, which Cancel and a
    // frame put away before the next one.
    for (const Case& k : cases) {
        util::SetPlatformFeature(3, k.power);
        util::SetPlatformFeature(11, k.proximity);
        util::SetPlatformFeature(12, k.proximityUi);
        auto* d = OpenDialog<CConnectionSetupDialog>(CConnectionSetupDialog::Show());
        ASSERT_NE(nullptr, d);
        // The braces turn the 8-bit flags into int, because a stream would print a uint8_t as a
        // character.
        EXPECT_EQ(k.rows, Names(d)) << int{k.power} << int{k.proximity} << int{k.proximityUi};
        IDialogWindow::OnCancelButton(0, d->GetClientLayer());
        host_->Frame();
    }
}

TEST_F(OptionDialogsGui, ConnectionSwitchesSlidersTypedValuesAndUndo) {
    util::SetPlatformFeature(3, 1);
    util::SetPlatformFeature(11, 0);
    // The start switch and the delay of 7 differ from the defaults, off and 1, so Undo has
    // something to change further down.
    player_->MutableSettings().JackAutoStop = true;
    player_->MutableRowValues().PlayOnStart = true;
    player_->MutableSettings().PlayOnStartDelay = 7;
    auto* d = OpenDialog<CConnectionSetupDialog>(CConnectionSetupDialog::Show());
    ASSERT_NE(nullptr, d);
    CConnectionSetupDialog::SFields* f = d->Fields();
    ASSERT_NE(nullptr, f);
    EXPECT_EQ("7", ShownText(d->DelayRow().valueLabel));
    EXPECT_EQ("0.70", ShownText(d->VolumeRow().valueLabel));

    // Auto-stop off: only its byte changes.
    const CConnectionSetupDialog::SFields before = *f;
    // SwitchOf finds the switch by the address of the field it is bound to. It therefore needs a
    // pointer into the dialog's own fields; the address of a member of the copy would not do.
    Flip(d->SwitchOf(&f->jackAutoStop));
    EXPECT_EQ(0, f->jackAutoStop);
    EXPECT_EQ(before.playOnStart, f->playOnStart);
    EXPECT_EQ(before.powerAutoPlay, f->powerAutoPlay);
    // The switch has written the dialog's field only. The player gets the values when Done hands
    // them over.
    EXPECT_TRUE(player_->Settings().JackAutoStop) << "nothing before Done";

    // The start row and its slider swap places.
    ASSERT_NE(nullptr, d->DelayRow().layer);
    EXPECT_EQ(0, d->DelayRow().layer->IsVisible());
    // The same callback works both ways: the first call shows the slider and hides the row's
    // label, the second call puts both back.
    CConnectionSetupDialog::OnStartRow(0, d->StartRow()->panel);
    EXPECT_NE(0, d->DelayRow().layer->IsVisible());
    EXPECT_EQ(0, d->StartRow()->firstLabel->IsVisible());
    CConnectionSetupDialog::OnStartRow(0, d->StartRow()->panel);
    EXPECT_EQ(0, d->DelayRow().layer->IsVisible());
    EXPECT_NE(0, d->StartRow()->firstLabel->IsVisible());

    // Sliders and typed values, clamped by the refresh.
    CConnectionSetupDialog::OnDelaySlider(10000, d->DelayRow().slider);
    EXPECT_EQ(60, f->playOnStartDelay);
    EXPECT_EQ("60", ShownText(d->DelayRow().valueLabel));
    // The lowest slider position still gives 0.01, so the signal volume can't be dragged to zero.
    CConnectionSetupDialog::OnVolumeSlider(0, d->VolumeRow().slider);
    EXPECT_EQ("0.01", ShownText(d->VolumeRow().valueLabel));
    // A typed 5 lies above the upper limit and comes back as 1.
    TypeInto(d->VolumeRow().valueLabel, u"5");
    EXPECT_EQ("1.00", ShownText(d->VolumeRow().valueLabel));
    // The number doesn't fit 32 bits. The parse stops at 2147483647 and the refresh then cuts that
    // to 60.
    TypeInto(d->DelayRow().valueLabel, u"99999999999");
    EXPECT_EQ("60", ShownText(d->DelayRow().valueLabel));
    TypeInto(d->DelayRow().valueLabel, u"-5");
    EXPECT_EQ("0", ShownText(d->DelayRow().valueLabel));
    TypeInto(d->VolumeRow().valueLabel, u"abc");
    EXPECT_EQ("0.01", ShownText(d->VolumeRow().valueLabel)) << "no number: 0, clamped";

    // Undo, then Done: the defaults, and the auto-play mask cleared.
    MutableEngineOptions(*player_).DevAutoPlay = 6;
    // The mask has just been set to 6 directly in the engine options, behind the open dialog. Undo
    // changes the dialog's values, and the mask is checked after Done.
    Undo(d);
    EXPECT_EQ("1", ShownText(d->DelayRow().valueLabel));
    EXPECT_EQ("0.70", ShownText(d->VolumeRow().valueLabel));
    // The switch items are read here, not the fields, to show that Undo also refreshes what the
    // user sees. Auto-stop was flipped off above and is on again.
    EXPECT_NE(0, d->SwitchOf(&f->jackAutoStop)->GetValue());
    EXPECT_EQ(0, d->SwitchOf(&f->playOnStart)->GetValue());
    Done(d);
    EXPECT_EQ(0u, player_->EngineOptions().DevAutoPlay);
    EXPECT_TRUE(player_->Settings().JackAutoStop);
    EXPECT_FALSE(player_->RowValues().PlayOnStart);
    EXPECT_EQ(1, player_->Settings().PlayOnStartDelay);
    EXPECT_FALSE(player_->RowValues().MediaButtonSignal);
    // 0.7 has no exact binary form, so the comparison allows for rounding.
    EXPECT_FLOAT_EQ(0.7f, player_->Settings().MediaButtonSignalVolume);
}

TEST_F(OptionDialogsGui, SpectrumFlatteningBringsItsScaleAndTypedValuesClamp) {
    auto* d = OpenDialog<CSpectrumSetupDialog>(CSpectrumSetupDialog::Show());
    ASSERT_NE(nullptr, d);
    CSpectrumSetupDialog::SFields* f = d->Fields();
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(7u, d->GetListView()->Entries().size());
    // Flattening starts switched on, so this flip turns it off and the scale moves to the 0.505
    // that belongs to that state.
    Flip(d->SwitchOf(&f->flat));
    EXPECT_FALSE(f->flat);
    EXPECT_EQ("0.505", ShownText(d->ScaleRow().valueLabel));
    // The double tap has to respect the flattening switch: 0.505 goes with off, while the 0.615
    // that Undo brings goes with on.
    CSpectrumSetupDialog::OnSliderMultiPress(2, d->ScaleRow().slider);
    EXPECT_EQ("0.505", ShownText(d->ScaleRow().valueLabel)) << "a double tap keeps 0.505";
    // A quarter of the way from 0.05 to 1 is 0.05 + 0.95 * 0.25 = 0.2875, which is rounded to
    // 0.29.
    CSpectrumSetupDialog::OnSensitivitySlider(2500, d->SensitivityRow().slider);
    EXPECT_EQ("0.29", ShownText(d->SensitivityRow().valueLabel));
    // The delay slider isn't linear: the middle gives the square root of 5000, about 70.7, rounded
    // to 71. A linear slider would give 2500.
    CSpectrumSetupDialog::OnDelaySlider(5000, d->DelayRow().slider);
    EXPECT_EQ("71", ShownText(d->DelayRow().valueLabel));
    TypeInto(d->DelayRow().valueLabel, u"9000");
    EXPECT_EQ("5000", ShownText(d->DelayRow().valueLabel));
    // 0.01 is below the lower limit of 0.05. This box shows three decimals.
    TypeInto(d->ScaleRow().valueLabel, u"0.01");
    EXPECT_EQ("0.050", ShownText(d->ScaleRow().valueLabel));
    // The value from the slider must survive. This differs from a text such as "abc" in the
    // connection dialog, which counts as 0 and is then clamped.
    TypeInto(d->SensitivityRow().valueLabel, u"inf");  // no finite number: refused
    EXPECT_EQ("0.29", ShownText(d->SensitivityRow().valueLabel));
    Undo(d);
    EXPECT_TRUE(f->flat && f->delayedPeaks);
    EXPECT_EQ("0.615", ShownText(d->ScaleRow().valueLabel));
    EXPECT_EQ("0", ShownText(d->DelayRow().valueLabel));
    EXPECT_NE(0, d->SwitchOf(&f->flat)->GetValue());
    // Takes away the marks collected so far, so that what is found after Done comes from Done.
    player_->TakeDirtyAreas();
    Done(d);
    // The whole mask is compared, not one bit, so a mark on another row would fail here.
    EXPECT_EQ(kUiRowBit, player_->DirtyAreas()) << "only the interface row";
}

TEST_F(OptionDialogsGui, UsbShowsTypedLimitsAndItsChooserEditsOnlyTheLinearFlag) {
    // The flag starts on so that the chooser opens with its entry selected and there is something
    // to switch off.
    MutableEngineOptions(*player_).USBLinearVolume = true;
    auto* d = OpenDialog<CUsbDriverSetupDialog>(CUsbDriverSetupDialog::Show());
    ASSERT_NE(nullptr, d);
    CUsbDriverSetupDialog::SFields* f = d->Fields();
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(10u, d->GetListView()->Entries().size());
    EXPECT_EQ("0.00", ShownText(d->MinRow().valueLabel));
    EXPECT_EQ("1.00", ShownText(d->MaxRow().valueLabel));
    // The slider for the lower limit ends at 0.99, just under full scale. Typed text isn't held to
    // that, as the next step shows.
    CUsbDriverSetupDialog::OnMinSlider(10000, d->MinRow().slider);
    EXPECT_EQ("0.99", ShownText(d->MinRow().valueLabel));
    TypeInto(d->MinRow().valueLabel, u"1.5");
    EXPECT_EQ("1.50", ShownText(d->MinRow().valueLabel)) << "shown as typed";
    // The field keeps the 1.5 too, not only the label. The limit is applied when Done hands the
    // value to the player.
    EXPECT_FLOAT_EQ(1.5f, f->minVolume);

    auto* chooser = static_cast<ListSelectDialog*>(d->ShowVolumeTypeChooser());
    ASSERT_NE(nullptr, chooser);
    ASSERT_EQ(1u, chooser->Entries().size());
    // A borrowed pointer: the chooser's list owns the entry, so it is used only while the chooser
    // is open.
    ui::IListSelectDialog::Entry* entry = chooser->Entries()[0].get();
    EXPECT_TRUE(entry->selected);
    auto* sw = dynamic_cast<ovix::gfx::IGUIButton*>(entry->switchItem);
    ASSERT_NE(nullptr, sw);
    // Same two steps as Flip, done by hand because the chooser has its own callback for its
    // switches.
    sw->SetValue(0, 1);
    ListSelectDialog::OnEntrySwitched(0, sw);
    EXPECT_TRUE(f->linearVolume) << "nothing before the chooser's Done";
    // This Done belongs to the chooser. It writes the choice into the USB dialog's field and
    // leaves the player alone.
    ListSelectDialog::OnDoneButton(0, chooser->GetClientLayer());
    host_->Frame();
    EXPECT_FALSE(f->linearVolume);
    EXPECT_TRUE(player_->EngineOptions().USBLinearVolume) << "the player hears it on Done";

    // Now the dialog's own Done carries both edits over: the linear flag goes off, and the typed
    // 1.5 arrives as 1.
    Done(d);
    EXPECT_FALSE(player_->EngineOptions().USBLinearVolume);
    EXPECT_EQ(1.0f, player_->EngineOptions().USBMinVolume) << "handed over clamped";
}

TEST_F(OptionDialogsGui, LyricsAndAudioFocusUndo) {
    // Wake lock and time stamps start off and auto-open starts on, each the opposite of what Undo
    // sets, so all three must move.
    host_->settings.lyrics[0] = 0;  // wake lock
    host_->settings.lyrics[1] = 1;  // auto-open
    host_->settings.lyrics[3] = 0;  // time stamps
    // The dialog is opened through LyricsSetupDialog, and the cast checks that the registered
    // class is the one behind it.
    auto* lyrics = OpenDialog<CLyricsSetupDialog>(LyricsSetupDialog::Show());
    ASSERT_NE(nullptr, lyrics);
    CLyricsSetupDialog::SFields* lf = lyrics->Fields();
    ASSERT_NE(nullptr, lf);
    EXPECT_EQ(1, lf->settings[CLyricsSetupDialog::kAutoOpen]);
    EXPECT_NE(0, lyrics->SwitchOf(&lf->settings[CLyricsSetupDialog::kAutoOpen])->GetValue());
    // The lyrics dialog has its own Undo and Done callbacks, so the fixture's helpers, which call
    // those of IDialogWindow, aren't used for it.
    CLyricsSetupDialog::OnUndoButton(0, lyrics->GetClientLayer());
    // The order is that of the dialog's settings, not of the host's array. Host slot 0 is the wake
    // lock, which Undo turns on, while the dialog's slot 0 ends off.
    const int on[] = {0, 1, 0, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(on[i], lyrics->SwitchOf(&lf->settings[i])->GetValue() != 0 ? 1 : 0) << i;
    player_->TakeDirtyAreas();
    CLyricsSetupDialog::OnDoneButton(0, lyrics->GetClientLayer());
    host_->Frame();
    EXPECT_TRUE(player_->Settings().LyricsTs);
    EXPECT_TRUE(player_->Settings().LyricsWakeLock);
    EXPECT_FALSE(player_->RowValues().LyricsAuto);
    // Only this bit is tested, so marks on other rows would not fail the test.
    EXPECT_NE(0u, player_->DirtyAreas() & kMiscRowBit);

    // Both values differ from the defaults, off and 0.3, so the end of the test can tell an Undo
    // that worked from one that did nothing.
    player_->MutableRowValues().AudioFocusPause = true;
    player_->MutableSettings().AudioFocusVolume = 0.8f;
    auto* focus = OpenDialog<CAudioFocusSetupDialog>(CAudioFocusSetupDialog::Show());
    ASSERT_NE(nullptr, focus);
    // This slider is linear over the full range: 2500 of 10000 is 0.25.
    CAudioFocusSetupDialog::OnVolumeSlider(2500, focus->VolumeRow().slider);
    EXPECT_EQ("0.25", ShownText(focus->VolumeRow().valueLabel));
    TypeInto(focus->VolumeRow().valueLabel, u"2");
    EXPECT_EQ("2.00", ShownText(focus->VolumeRow().valueLabel)) << "shown as typed";
    // Undo replaces the out-of-range 2 while it is still only in the dialog, so it doesn't reach
    // the player.
    Undo(focus);
    EXPECT_EQ("0.30", ShownText(focus->VolumeRow().valueLabel));
    EXPECT_EQ(0, focus->SwitchOf(&focus->Fields()->pause)->GetValue());
    Done(focus);
    EXPECT_FALSE(player_->RowValues().AudioFocusPause);
    EXPECT_FLOAT_EQ(0.3f, player_->Settings().AudioFocusVolume);
}

}  // namespace
}  // namespace ovix::mp
