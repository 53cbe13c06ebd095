// The network output's set-up over a real player: the volume limit's slider
// and typed values, the choosers' checked entries (a format stored in other
// letter case, a rate of 0 read as 44100, the default layout as stereo), a
// choice equal to the current one or out of range ignored, and Done writing
// back only what differs: nothing changed marks nothing, a switch alone
// marks the row without re-opening the output, a stream parameter while a
// renderer plays re-opens it.
#include "ui/dsp/output/output_to_setup_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "player/playback/engine_option_writes.h"
#include "player/player.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_types.h"
#include "settings/setting_areas.h"
#include "text_fixture.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_screen_test.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/value_labels.h"
#include "util/units/speaker_setups.h"

namespace ovix::mp {
namespace output_to_setup_test {

using OutToDialog = COutputToSetupDialog;

// Adds a player and the registered dialog to the screen and host of DialogScreenTest. A test edits
// the dialog's copy of the settings through Data() and then looks at the player's settings, its
// dirty areas and its task queue to see what was written back.
class OutputToSetupDialogTest : public DialogScreenTest {
protected:
    void SetUp() override {
        DialogScreenTest::SetUp();
        player_ = new CPlayer();
        // A limit of 100 and size type 2 are also the values of a default SFields, so a dialog
        // opened on this player starts from the defaults.
        player_->MutableSettings().OutVolumeLimit = 100;
        player_->MutableSettings().UPnPStreamSizeType = 2;
        OutToDialog::Register(true);
    }
    void TearDown() override {
        // The frame lets the host finish with closed dialogs; the host then goes before the
        // player, which its dialogs use.
        host_->Frame();
        OutToDialog::Register(false);
        DeleteHost();
        delete player_;
        DialogScreenTest::TearDown();
    }
    OutToDialog* Open() {
        auto* d = dynamic_cast<OutToDialog*>(OutputToSetupDialog::Show(nullptr));
        host_->Frame();
        return d;
    }
    // Asking consumes the answer: the queued tasks are removed, so a second call without a new
    // request gives false. The same removal clears the queue before each case below.
    bool ReopenQueued() { return player_->TaskQueue().RemoveTasks(kTaskOpenUsbDevice) != 0; }

    CPlayer* player_ = nullptr;
};

// The slider's 10000 positions cover the 95 steps from 5 to 100, that is 0.0095 for each position,
// rounded to a whole number.
TEST_F(OutputToSetupDialogTest, TheVolumeLimitStaysWithinFiveAndAHundred) {
    EXPECT_EQ(OutToDialog::LimitFromPos(0), 5);
    EXPECT_EQ(OutToDialog::LimitFromPos(10000), 100);
    EXPECT_EQ(OutToDialog::LimitFromPos(5263), 55);  // 5263 * 0.0095 + 5 = 54.9985
    EXPECT_EQ(OutToDialog::LimitPos(5), 0);
    EXPECT_EQ(OutToDialog::LimitPos(100), 10000);
    OutToDialog* d = Open();
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->Data(), nullptr);
    const struct {
        int32_t typed, shown;
    } cases[] = {{3, 5}, {5, 5}, {6, 6}, {250, 100}, {-7, 5}, {50, 50}};
    // Typing is imitated by writing the number into the copy and then reporting the edit as done,
    // which limits it: -7 and 3 become 5, 250 becomes 100, and 6 stays.
    for (const auto& c : cases) {
        d->Data()->fields.volumeLimit = c.typed;
        d->OnEditDone(nullptr);
        EXPECT_EQ(d->Data()->fields.volumeLimit, c.shown) << c.typed;
    }
    // The slider's move sets the copy's limit and its box shows it.
    OutToDialog::OnLimitSlider(5263, d->LimitRow().slider);
    EXPECT_EQ(d->Data()->fields.volumeLimit, 55);
    EXPECT_EQ(ShownText(d->LimitRow().valueLabel), "55");
    d->Close(true);
}

TEST_F(OutputToSetupDialogTest, TheChoosersCheckWhatTheCopyHolds) {
    OutToDialog::CWindowData data;
    // The chooser functions work on the window data alone, so this test opens no dialog and starts
    // from default fields.
    data.fields.format = "flac 16-bit";
    const std::vector<std::string> formats = OutToDialog::Choices(data, OutToDialog::kRowFormat);
    ASSERT_EQ(formats.size(), 10u);
    // The checked index is read back through the list, so the check is on the entry's own
    // spelling, whatever its position.
    EXPECT_EQ(formats[OutToDialog::CheckedChoice(data, OutToDialog::kRowFormat)], "FLAC 16-bit");
    data.fields.format.clear();
    // An empty format has no entry of its own; it counts as LPCM both for the check mark and in
    // the row's description.
    EXPECT_EQ(formats[OutToDialog::CheckedChoice(data, OutToDialog::kRowFormat)], "LPCM");
    EXPECT_EQ(OutToDialog::Description(data.fields, OutToDialog::kRowFormat), "LPCM");

    const std::vector<std::string> rates = OutToDialog::Choices(data, OutToDialog::kRowFrequency);
    ASSERT_EQ(rates.front(), "44100");
    ASSERT_EQ(rates.back(), "768000");
    EXPECT_EQ(rates.size(), 10u);
    // The rate in the copy is 0 here, and entry 0 is 44100.
    EXPECT_EQ(OutToDialog::CheckedChoice(data, OutToDialog::kRowFrequency), 0);
    EXPECT_EQ(OutToDialog::Description(data.fields, OutToDialog::kRowFrequency), "44100");

    // From stereo to the X-way set-ups, 2 to 8 channels each, stereo checked
    // for the default entry.
    const std::vector<std::string> layouts = OutToDialog::Choices(data, OutToDialog::kRowChannels);
    ASSERT_EQ(layouts.size(), 15u);
    EXPECT_EQ(layouts.front(), "STEREO: L, R");
    EXPECT_EQ(OutToDialog::CheckedChoice(data, OutToDialog::kRowChannels), 0);
    EXPECT_EQ(OutToDialog::Description(data.fields, OutToDialog::kRowChannels), "STEREO: L, R");

    const std::vector<std::string> sizes = OutToDialog::Choices(data, OutToDialog::kRowStreamSize);
    ASSERT_EQ(sizes.size(), 4u);
    EXPECT_EQ(sizes[3], "\u221e Chunked");
    EXPECT_EQ(OutToDialog::CheckedChoice(data, OutToDialog::kRowStreamSize), 2);

    // A choice equal to the current one, or outside the list, changes nothing.
    EXPECT_FALSE(OutToDialog::Choose(data, OutToDialog::kRowStreamSize, 2));
    // The list has four entries, so 4 is the first index past its end; -1 below covers the other
    // side.
    EXPECT_FALSE(OutToDialog::Choose(data, OutToDialog::kRowStreamSize, 4));
    EXPECT_FALSE(OutToDialog::Choose(data, OutToDialog::kRowFrequency, -1));
    // Entry 3 is 96000, after 44100, 48000 and 88200.
    EXPECT_TRUE(OutToDialog::Choose(data, OutToDialog::kRowFrequency, 3));
    EXPECT_EQ(data.fields.frequency, 96000u);
    EXPECT_TRUE(OutToDialog::Choose(data, OutToDialog::kRowChannels, 5));
    // The layout is held as a pointer that is null for the default entry, so it is checked before
    // its key is read.
    ASSERT_NE(data.fields.channels, nullptr);
    EXPECT_STREQ(data.fields.channels->key, "SPKR_SETUP__51");
}

TEST_F(OutputToSetupDialogTest, DoneWritesWhatDiffersAndReopensOnlyForTheStream) {
    // In each case one edit is made to the copy. The edit is a plain function pointer, so the
    // lambdas may not capture anything. Marked says whether the settings row becomes dirty,
    // reopened whether a task to open the output is queued; the last case changes a stream
    // parameter with no renderer playing and so only marks.
    const struct {
        const char* what;
        bool playingToRenderer;
        void (*edit)(OutToDialog::SFields&);
        bool marked, reopened;
    } cases[] = {
        {"nothing", true, [](OutToDialog::SFields&) {}, false, false},
        {"tags", true, [](OutToDialog::SFields& f) { f.pushTags = 1; }, true, false},
        {"device volume", true, [](OutToDialog::SFields& f) { f.replaceDeviceVolume = 1; }, true,
         false},
        {"format", true, [](OutToDialog::SFields& f) { f.format = "FLAC 16-bit"; }, true, true},
        {"limit", true, [](OutToDialog::SFields& f) { f.volumeLimit = 50; }, true, true},
        {"rate, local output", false, [](OutToDialog::SFields& f) { f.frequency = 96000; }, true,
         false},
    };
    // Only the address of this variable is used: a non-null networkOutput counts as a renderer
    // playing.
    int renderer = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Done writes into the player, so the settings touched by earlier cases are put back;
        // otherwise the tags edit, for example, would still be there in the next round.
        player_->MutableSettings().UPnPPushTags = false;
        player_->MutableSettings().OutReplaceDevVolume = false;
        player_->MutableSettings().outOptionText.clear();
        player_->MutableSettings().OutVolumeLimit = 100;
        player_->MutableSettings().OutFrequency = 0;
        MutableEngineOptions(*player_).networkOutput = c.playingToRenderer ? &renderer : nullptr;
        // Marks and tasks left from the previous round are dropped before the dialog opens, so
        // those found after Done belong to this case.
        player_->TakeDirtyAreas();
        player_->TaskQueue().RemoveTasks(kTaskOpenUsbDevice);
        OutToDialog* d = Open();
        ASSERT_NE(d, nullptr);
        c.edit(d->Data()->fields);
        d->Data()->OnDone(d);
        d->Close(true);
        host_->Frame();
        EXPECT_EQ((player_->DirtyAreas() & (1u << settings::kAreaMisc)) != 0, c.marked);
        EXPECT_EQ(ReopenQueued(), c.reopened);
    }
    // The last case did not re-open the output, yet its rate was stored.
    EXPECT_EQ(player_->Settings().OutFrequency, 96000);
    // The pointer refers to a local variable, and the player lives on into TearDown, which still
    // runs a frame.
    MutableEngineOptions(*player_).networkOutput = nullptr;
}

TEST_F(OutputToSetupDialogTest, UndoPutsTheDefaultsIntoTheCopy) {
    player_->MutableSettings().outOptionText = "MP3";
    player_->MutableSettings().OutVolumeLimit = 40;
    player_->MutableSettings().UPnPStreamSizeType = 0;
    player_->MutableSettings().UPnPPushTags = true;
    OutToDialog* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Data()->fields.format, "MP3");
    d->Data()->OnUndo(d);
    host_->Frame();
    // The dialog is looked up again by its window id after the frame, so the test does not rely on
    // the old pointer still being the shown one.
    auto* shown = dynamic_cast<OutToDialog*>(FindOpenDialog(OutToDialog::kWindowId));
    ASSERT_NE(shown, nullptr);
    const OutToDialog::SFields& f = shown->Data()->fields;
    // Comparing with a default SFields covers the copy as a whole; the two checks after it pin the
    // default numbers themselves.
    EXPECT_EQ(f, OutToDialog::SFields());
    EXPECT_EQ(f.volumeLimit, 100);
    EXPECT_EQ(f.streamSizeType, 2);
    // Cancel: the player keeps its values.
    shown->Close(true);
    // Closing without OnDone writes nothing back, so the limit of 40 and MP3 survive the Undo made
    // in the copy.
    EXPECT_EQ(player_->Settings().OutVolumeLimit, 40);
    EXPECT_EQ(player_->Settings().outOptionText, "MP3");
}

}  // namespace output_to_setup_test
}  // namespace ovix::mp
