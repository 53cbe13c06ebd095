// The playback mode dialog on a real GUI manager with a host that stands in
// for the player: the radio of the player's loop type is checked on opening
// (none for the A-B and sequential types, which have no row, and Done then
// keeps them); a tap on the checked radio leaves it checked; a chosen type
// and the rewind chooser's answer reach the player only on Done, once;
// Undo's defaults; Cancel hands nothing over.
#include "ui/general/playback_mode_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "ovixgfx/button.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/test_screen.h"
#include "uikit/screen_grid.h"

namespace ovix::mp {
namespace {

class ModeHost final : public ListDialogHost {
public:
    void GetEntrySettings(SDialogEntrySettings& out) override {
        out = SDialogEntrySettings();
        out.loopType = loopType;
        out.plistOnceRewind = plistOnceRewind;
        out.sequentialRewind = sequentialRewind;
    }
    bool ApplyPlaybackMode(int32_t type, bool once, bool sequential) override {
        applied.push_back(std::to_string(type) + (once ? " once-rewind" : " once-stop") +
                          (sequential ? " seq-rewind" : " seq-stop"));
        return true;
    }
    int32_t loopType = 0;
    uint8_t plistOnceRewind = 0, sequentialRewind = 1;
    std::vector<std::string> applied;
};

class PlaybackModeDialogTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        host_ = new ModeHost();
        CPlaybackModeSetupDialog::Register(true);
    }
    void TearDown() override {
        CPlaybackModeSetupDialog::Register(false);
        host_->Frame();
        delete host_;
        util::ScreenGrid() = saved_;
        GfxModuleTest::TearDown();
    }
    CPlaybackModeSetupDialog* Open() {
        return dynamic_cast<CPlaybackModeSetupDialog*>(PlaybackModeSetupDialog::Show());
    }
    // The loop types whose radios are checked.
    static std::vector<int32_t> Checked(CPlaybackModeSetupDialog* d) {
        std::vector<int32_t> on;
        for (int32_t t = 0; t < CPlaybackModeSetupDialog::kLoopTypes; ++t)
            if (d->RadioOf(t) != nullptr && d->RadioOf(t)->GetValue() != 0) on.push_back(t);
        return on;
    }
    // A tap on a radio: its value flips, then its callback runs.
    static void Tap(CPlaybackModeSetupDialog* d, int32_t type) {
        ovix::gfx::IGUIItem* radio = d->RadioOf(type);
        ASSERT_NE(nullptr, radio);
        const int32_t v = radio->GetValue() != 0 ? 0 : 1;
        radio->SetValue(v, 1);
        CPlaybackModeSetupDialog::OnRadio(v, radio);
    }
    void Done(IDialogWindow* d) {
        CPlaybackModeSetupDialog::OnDoneButton(0, d->GetClientLayer());
        host_->Frame();
    }

    ModeHost* host_ = nullptr;

private:
    util::SScreenGrid saved_{};
};

TEST_F(PlaybackModeDialogTest, TheRadioOfTheLoopTypeIsCheckedAndTypesWithoutARowAreKept) {
    struct Case {
        int32_t type;
        std::vector<int32_t> checked;
    } cases[] = {{0, {0}}, {1, {1}}, {2, {2}}, {3, {}}, {4, {4}}, {5, {}}, {6, {6}}};
    for (const Case& k : cases) {
        host_->loopType = k.type;
        host_->applied.clear();
        CPlaybackModeSetupDialog* d = Open();
        ASSERT_NE(nullptr, d) << k.type;
        EXPECT_EQ(Checked(d), k.checked) << k.type;
        Done(d);
        EXPECT_EQ(host_->applied,
                  std::vector<std::string>{std::to_string(k.type) + " once-stop seq-rewind"});
    }
}

TEST_F(PlaybackModeDialogTest, ATapOnTheCheckedRadioKeepsItAndAChoiceReachesThePlayerOnDone) {
    host_->loopType = 1;
    CPlaybackModeSetupDialog* d = Open();
    ASSERT_NE(nullptr, d);
    Tap(d, 1);
    EXPECT_EQ(Checked(d), std::vector<int32_t>{1});
    Tap(d, 4);
    EXPECT_EQ(Checked(d), std::vector<int32_t>{4});
    EXPECT_TRUE(host_->applied.empty()) << "nothing before Done";
    Done(d);
    EXPECT_EQ(host_->applied, std::vector<std::string>{"4 once-stop seq-rewind"});

    // Cancel after a choice hands nothing over.
    host_->applied.clear();
    d = Open();
    ASSERT_NE(nullptr, d);
    Tap(d, 0);
    IDialogWindow::OnCancelButton(0, d->GetClientLayer());
    host_->Frame();
    EXPECT_TRUE(host_->applied.empty());
}

TEST_F(PlaybackModeDialogTest, UndoChoosesOneTrackWithTheRewindDefaults) {
    host_->loopType = 4;
    CPlaybackModeSetupDialog* d = Open();
    ASSERT_NE(nullptr, d);
    CPlaybackModeSetupDialog::OnUndoButton(0, d->GetClientLayer());
    EXPECT_EQ(Checked(d), std::vector<int32_t>{2});
    Done(d);
    EXPECT_EQ(host_->applied, std::vector<std::string>{"2 once-rewind seq-stop"});
}

TEST_F(PlaybackModeDialogTest, TheRewindChooserEditsTheDialogsValueUntilItsDone) {
    host_->loopType = 0;
    host_->plistOnceRewind = 1;
    CPlaybackModeSetupDialog* d = Open();
    ASSERT_NE(nullptr, d);
    auto* chooser = static_cast<ListSelectDialog*>(d->ShowRewindChooser());
    ASSERT_NE(nullptr, chooser);
    EXPECT_EQ(d->GetChildDialog(), chooser);
    ASSERT_EQ(chooser->Entries().size(), 1u);
    ui::IListSelectDialog::Entry* entry = chooser->Entries()[0].get();
    EXPECT_TRUE(entry->selected);
    auto* sw = dynamic_cast<ovix::gfx::IGUIButton*>(entry->switchItem);
    ASSERT_NE(nullptr, sw);
    sw->SetValue(0, 1);
    ListSelectDialog::OnEntrySwitched(0, sw);
    EXPECT_TRUE(host_->applied.empty());
    ListSelectDialog::OnDoneButton(0, chooser->GetClientLayer());
    host_->Frame();
    EXPECT_EQ(d->Fields()->plistOnceRewind, 0);
    EXPECT_TRUE(host_->applied.empty()) << "the chooser never reaches the player";
    Tap(d, 4);
    Done(d);
    EXPECT_EQ(host_->applied, std::vector<std::string>{"4 once-stop seq-rewind"});
}

}  // namespace
}  // namespace ovix::mp
