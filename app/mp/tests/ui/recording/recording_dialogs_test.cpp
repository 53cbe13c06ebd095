// The recording format dialogs and the recording set-up list over a real
// recorder (its device list a stand-in for the engine's), the settings
// rows they mark kept by a stand-in host:
// - the format set-up's rows for every format and bit-rate mode;
// - what Done writes into the option block (MPEG quality, FLAC level), and
//   that five Done presses without a change keep a Vorbis or Speex quality;
// - the format list's Undo marks WAV and leaves the recorder alone; Done
//   makes the marked format current and the open set-up list shows it;
// - the set-up list's rate list and the mux row's channel group.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "analysis/recorder/recorder.h"
#include "ovixgfx/gui.h"
#include "settings/setting_areas.h"
#include "settings/settings_host.h"
#include "text_fixture.h"
#include "ui/dialogs/chooser_setups.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_screen_test.h"
#include "ui/dialogs/list_chooser.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/library/install.h"
#include "ui/recording/format_selection_dialog.h"
#include "ui/recording/format_setup_dialog.h"
#include "ui/recording/recording_setup_list.h"
#include "ui/recording/recording_test_hosts.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

// A capture device as the engine's ALSA driver lists one: two channels and
// the rate bits of `rates`.
sfx::SAudioDeviceInfo RecDlgDevice(std::initializer_list<uint32_t> rates) {
    sfx::SAudioDeviceInfo d = sfx::MakeEmptyDeviceInfo();
    std::snprintf(d.name, sizeof d.name, "%s", "Line in");
    d.driverKey = "DRV<default>";
    d.driverKind = 8;
    d.driverIndex = 1;
    d.capabilities = sfx::kDeviceCapInput;
    d.format = {0, 2, 16, 0, 48000, 3, 4, -1};
    // Rates are given in Hz but the mask wants bits, so bits 1 to 20 are searched with the
    // recorder's own RecorderRateOfBit. A rate that matches none of them adds nothing to the mask
    // and raises no error.
    for (uint32_t r : rates)
        for (uint32_t bit = 1; bit <= 20; ++bit)
            if (RecorderRateOfBit(bit) == r) d.rateMask |= 1u << bit;
    return d;
}

// Puts a real recorder with one selected input device behind the global instance the dialogs work
// on. Tests change the recorder's records directly, open a dialog over them and then read back the
// recorder and the dirty mask.
class RecordingDialogsTest : public DialogScreenTest {
protected:
    void SetUp() override {
        DialogScreenTest::SetUp();
        settings::SetSettingsHost(&settingsHost_);
        // The device list must be filled before SelectDevice(0) picks from it. Other tests rest on
        // this device: its top rate of 48000 bounds the rate list, and its two channels give the
        // mux group two items.
        recorderHost_.devices = {RecDlgDevice({8000, 16000, 44100, 48000})};
        recorder_ = std::make_unique<CRecorder>(recorderHost_);
        CRecorder::SetInstance(recorder_.get());
        recorder_->SelectDevice(0);
        libdialogs::RegisterDialogs();
    }
    // Undoes SetUp in reverse. The GUI host goes while the recorder and the settings host still
    // stand, so dialogs torn down with it can still reach them. The global recorder pointer is
    // cleared before recorder_ is reset, so it never points at a destroyed recorder.
    void TearDown() override {
        host_->Frame();
        libdialogs::UnregisterDialogs();
        DeleteHost();
        CRecorder::SetInstance(nullptr);
        recorder_.reset();
        settings::SetSettingsHost(nullptr);
        DialogScreenTest::TearDown();
    }
    // Returns the recorder's own record and not a copy, so a write here is what the next dialog
    // opens on. The key must name a known format, because the result of the lookup is dereferenced
    // unchecked.
    SRecordingFormat& Record(const char* key) { return *recorder_->Formats().FindFormat(key); }
    // Gives null when the opened window is of another type, so callers assert on the result before
    // using it. The frame lets the new window settle before its rows are read.
    CFormatSetupDialog* OpenSetup(const char* key) {
        auto* d = dynamic_cast<CFormatSetupDialog*>(CFormatSetupDialog::Open(key));
        host_->Frame();
        return d;
    }
    ListSelectDialog* OpenRecordingSetup() {
        auto* c = dynamic_cast<ListSelectDialog*>(SRecordSetupDialogEventListener::ShowChooser());
        host_->Frame();
        return c;
    }
    static std::string Description(ui::IListSelectDialog* c, int64_t id) {
        for (const auto& e : c->Entries())
            if (e->id == id) return e->description;
        return "<none>";
    }

    CTestSettingsHost settingsHost_;
    // Declared before recorder_, which is built over it: members are destroyed in reverse order,
    // so the host outlasts the recorder.
    CTestRecorderHost recorderHost_;
    std::unique_ptr<CRecorder> recorder_;
};

using Row = CFormatSetupDialog::ERow;

TEST_F(RecordingDialogsTest, TheSetUpShowsTheRowsOfEachFormatAndBitrateMode) {
    struct SCase {
        const char* key;
        uint32_t mode;
        uint32_t codec;  // WAV only
        // A mask of ERow bits, with 0 for a set-up that shows no rows.
        uint32_t rows;
    };
    // The mode alone does not settle the rows. WAV swaps its bits row for quality when the codec
    // is 6, and Speex shows the maximum in place of the nominal rate in mode 1 only. MPEG ranges
    // from five rows in mode 1 to none in mode 3.
    const SCase cases[] = {
        {kRecordWavKey, 0, 0, Row::kRowBits | Row::kRowCodec},
        {kRecordWavKey, 0, 6, Row::kRowCodec | Row::kRowQuality},
        {kRecordFlacKey, 0, 0, Row::kRowBits | Row::kRowCompression},
        {kRecordVorbisKey, 0, 0, Row::kRowMode | Row::kRowNominal},
        {kRecordVorbisKey, 1, 0, Row::kRowMode | Row::kRowQuality},
        {kRecordVorbisKey, 2, 0,
         Row::kRowMode | Row::kRowMinimum | Row::kRowMaximum | Row::kRowNominal},
        {kRecordSpeexKey, 0, 0, Row::kRowMode | Row::kRowNominal | Row::kRowQuality},
        {kRecordSpeexKey, 1, 0, Row::kRowMode | Row::kRowMaximum | Row::kRowQuality},
        {kRecordSpeexKey, 2, 0, Row::kRowMode | Row::kRowNominal | Row::kRowQuality},
        {kRecordMpegKey, 0, 0, Row::kRowMode | Row::kRowNominal},
        {kRecordMpegKey, 1, 0,
         Row::kRowMode | Row::kRowMinimum | Row::kRowMaximum | Row::kRowNominal | Row::kRowQuality},
        {kRecordMpegKey, 2, 0, Row::kRowMode | Row::kRowNominal},
        {kRecordMpegKey, 3, 0, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " mode " + std::to_string(c.mode) + " codec " +
                     std::to_string(c.codec));
        SRecordingFormat& r = Record(c.key);
        // Mode and codec go into the record before the dialog opens, as the rows are checked
        // straight after opening. The records live through the whole loop, so each case sets its
        // own values again.
        r.bitrate.mode = c.mode;
        // Word 0 is the codec for WAV alone; for FLAC the same index holds the compression level,
        // so writing it for other formats would upset their options.
        if (std::strcmp(c.key, kRecordWavKey) == 0) r.SetWord(0, c.codec);
        CFormatSetupDialog* d = OpenSetup(c.key);
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(d->ShownRows(), c.rows);
        // One list entry per set bit: MPEG in mode 1 has five bits and so five entries. This
        // catches a row that is left in the list although the mask says it is hidden.
        EXPECT_EQ(d->GetListView()->Entries().size(), static_cast<size_t>(std::popcount(c.rows)));
        IDialogWindow::OnCancelButton(0, d->GetClientLayer());
        host_->Frame();
    }
}

TEST_F(RecordingDialogsTest, DoneWritesTheQualityAndLevelIntoTheBlock) {
    struct SCase {
        const char* key;
        int32_t quality;
        float compression;
        uint32_t word;  // the option word read back
        uint32_t expected;
    };
    // MPEG quality runs backwards: 100 percent is stored as 0, the best, and 0 percent as 9. The
    // FLAC slider is a fraction that lands on a whole level, 0.5 on 1 and 1.0 on 2.
    const SCase cases[] = {
        {kRecordMpegKey, 100, 0, CFormatSetupDialog::kMpegQualityWord, 0},
        {kRecordMpegKey, 0, 0, CFormatSetupDialog::kMpegQualityWord, 9},
        {kRecordFlacKey, 0, 0.5f, 0, 1},
        {kRecordFlacKey, 0, 1.0f, 0, 2},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.quality) + " " +
                     std::to_string(c.compression));
        CFormatSetupDialog* d = OpenSetup(c.key);
        ASSERT_NE(nullptr, d);
        // The values are set in the dialog's data, where Done picks them up, so no slider has to
        // be moved.
        d->Data()->values.quality = c.quality;
        d->Data()->values.compression = c.compression;
        // Cleared for each case, or the mark left by the case before would satisfy the check
        // below.
        settingsHost_.dirtyMask = 0;
        Done(d);
        EXPECT_EQ(Record(c.key).Word(c.word), c.expected);
        // MPEG keeps its quality twice, as a whole number and as a float, and the two must agree:
        // 9 in one word means 9.0 in the other.
        if (std::strcmp(c.key, kRecordMpegKey) == 0) {
            EXPECT_EQ(Record(c.key).RealWord(CFormatSetupDialog::kMpegRealQualityWord),
                      static_cast<float>(c.expected));
        }
        EXPECT_NE(settingsHost_.dirtyMask & (1u << settings::kAreaRecorderFormats), 0u);
    }
}

TEST_F(RecordingDialogsTest, FiveDonePressesWithoutAChangeKeepTheQuality) {
    struct SCase {
        const char* key;
        float quality;
    };
    for (const SCase& c : {SCase{kRecordVorbisKey, 0.7f}, SCase{kRecordSpeexKey, 10.0f}}) {
        SCOPED_TRACE(c.key);
        // A precondition: the loop below proves something only if it starts from these values.
        ASSERT_EQ(Record(c.key).RealWord(0), c.quality) << "the format's default";
        // The dialog is opened anew each time, so every round goes from stored value to shown
        // percent and back. Vorbis's 0.7 shows as 73 though it is nearer 72.7, so storing the
        // shown percent would shift it.
        for (int i = 0; i < 5; ++i) {
            CFormatSetupDialog* d = OpenSetup(c.key);
            ASSERT_NE(nullptr, d);
            Done(d);
        }
        // Compared exactly, without a tolerance, since a small drift is just what this looks for.
        EXPECT_EQ(Record(c.key).RealWord(0), c.quality);
    }
}

TEST_F(RecordingDialogsTest, TheSetUpShowsAStoredQualityRoundedToTheNearestPercent) {
    struct SCase {
        const char* key;
        float stored;
        int32_t shown;
    };
    // Vorbis's default 0.7 is 72.7 %, Speex's 7.26 is 72.6 %: both show 73,
    // where a cut would show 72.
    for (const SCase& c : {SCase{kRecordVorbisKey, 0.7f, 73}, SCase{kRecordSpeexKey, 7.26f, 73},
                           SCase{kRecordSpeexKey, 7.24f, 72}}) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
        // The pair 7.26 and 7.24 straddles the half: 72.6 goes up to 73 and 72.4 down to 72, so
        // neither cutting nor always rounding up would pass.
        Record(c.key).SetRealWord(0, c.stored);
        CFormatSetupDialog* d = OpenSetup(c.key);
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(d->Data()->values.quality, c.shown);
        d->Destroy();
        host_->Frame();
    }
}

TEST_F(RecordingDialogsTest, UndoMarksWavWithoutApplyingAndDoneShowsTheFormatInTheSetUpList) {
    // Starts away from WAV, so that the move made by Undo can be seen.
    recorder_->SelectFormat(RecordFormatId(kRecordMpegKey));
    ListSelectDialog* setup = OpenRecordingSetup();
    ASSERT_NE(nullptr, setup);
    EXPECT_EQ(Description(setup, CRecordSetupListener::kFormat), "MP3");

    auto* list = dynamic_cast<CFormatSelectionDialog*>(FormatSelectionDialog::Show());
    ASSERT_NE(nullptr, list);
    host_->Frame();
    ASSERT_EQ(list->Choices().size(), 5u);
    // The mark is an index into the choices, with WAV at 0 and MP3 at 4, and not a format id.
    EXPECT_EQ(list->Data()->selection.current, 4) << "MP3 marked";
    IDialogWindow::OnUndoButton(0, list->GetClientLayer());
    EXPECT_EQ(list->Data()->selection.current, 0) << "WAV marked";
    EXPECT_STREQ(recorder_->CurrentFormat().key, kRecordMpegKey) << "nothing applied before Done";
    // Cleared after Undo, so that a mark found below comes from Done.
    settingsHost_.dirtyMask = 0;
    Done(list);
    EXPECT_STREQ(recorder_->CurrentFormat().key, kRecordWavKey);
    EXPECT_NE(settingsHost_.dirtyMask & (1u << settings::kAreaRecorder), 0u);
    host_->Frame();
    // The set-up list stayed open underneath and must pick up the new format by itself. Its row
    // gives the codec and bit depth along with the name.
    EXPECT_EQ(Description(setup, CRecordSetupListener::kFormat), "WAV, PCM, 16-bit");
    IDialogWindow::OnCancelButton(0, setup->GetClientLayer());
}

TEST_F(RecordingDialogsTest, TheListMadeAgainFromItsDataKeepsTheMarkMovedInIt) {
    recorder_->SelectFormat(RecordFormatId(kRecordMpegKey));
    auto* list = dynamic_cast<CFormatSelectionDialog*>(FormatSelectionDialog::Show());
    ASSERT_NE(nullptr, list);
    host_->Frame();
    // Moves the mark to WAV while the recorder stays on MP3. A dialog that took its mark from the
    // recorder again would show 4, so the 0 checked below can only come from the data.
    IDialogWindow::OnUndoButton(0, list->GetClientLayer());
    IGUIWindowData* data = list->GetWindowData();
    // The stack makes the dialog again from its data, as after a rebuild.
    auto* again =
        dynamic_cast<CFormatSelectionDialog*>(CFormatSelectionDialog::CreateFromWindowData(data));
    ASSERT_NE(nullptr, again);
    // The new dialog takes over the same data object instead of a copy, so for a moment two
    // dialogs share it.
    EXPECT_EQ(again->GetWindowData(), data);
    EXPECT_EQ(again->Data()->selection.current, 0) << "WAV marked";
    EXPECT_EQ(nullptr, CFormatSelectionDialog::CreateFromWindowData(nullptr));
    again->Destroy();
    IDialogWindow::OnCancelButton(0, list->GetClientLayer());
}

TEST_F(RecordingDialogsTest, DoneWithoutAMoveStoresNothing) {
    auto* list = dynamic_cast<CFormatSelectionDialog*>(FormatSelectionDialog::Show());
    ASSERT_NE(nullptr, list);
    host_->Frame();
    settingsHost_.dirtyMask = 0;
    Done(list);
    // Just the recorder's bit is tested, so marks in other areas do not matter here.
    EXPECT_EQ(settingsHost_.dirtyMask & (1u << settings::kAreaRecorder), 0u);
    EXPECT_STREQ(recorder_->CurrentFormat().key, kRecordWavKey);
}

TEST_F(RecordingDialogsTest, TheRateListOffersTheDefaultAndEveryRateUpToTheDevicesTop) {
    struct SCase {
        std::vector<uint32_t> rates;
        std::vector<uint32_t> offered;
    };
    // The leading 0 stands for the default and is offered even for an empty mask. Only the highest
    // rate counts: 11025 is offered for a device that lacks it because it lies below 48000, and
    // 192000 alone brings in the whole list.
    const SCase cases[] = {
        {{}, {0}},
        {{8000, 44100, 48000}, {0, 8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000}},
        {{192000},
         {0, 8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 176400, 192000}},
    };
    for (const SCase& c : cases) {
        uint32_t mask = 0;
        for (uint32_t r : c.rates)
            for (uint32_t bit = 1; bit <= 20; ++bit)
                if (RecorderRateOfBit(bit) == r) mask |= 1u << bit;
        EXPECT_EQ(CRecordSetupListener::OfferedRates(mask), c.offered);
    }
    // Through the set-up list: a device whose top rate is 48000 Hz.
    ListSelectDialog* setup = OpenRecordingSetup();
    ASSERT_NE(nullptr, setup);
    ui::IListSelectDialog* rates = CRecordSetupListener::OpenRateList(setup);
    ASSERT_NE(nullptr, rates);
    host_->Frame();
    std::vector<std::string> names;
    for (const auto& e : rates->Entries()) names.push_back(e->name);
    // The first entry is the localised default text in capitals, built here with the same helpers
    // so the check does not depend on the wording.
    WString upper = util::WideFromUtf8(util::Texts().GetLocalizedText("LBL__DEFAULT").c_str());
    util::MakeUpperWide(upper);
    EXPECT_EQ(names, (std::vector<std::string>{util::ToUtf8(upper), "8000", "11025", "16000",
                                               "22050", "24000", "32000", "44100", "48000"}));
    rates->Close(true);
    host_->Frame();
    IDialogWindow::OnCancelButton(0, setup->GetClientLayer());
}

TEST_F(RecordingDialogsTest, TheMuxRowShowsAndHidesTheChannelGroup) {
    ListSelectDialog* setup = OpenRecordingSetup();
    ASSERT_NE(nullptr, setup);
    auto* l = dynamic_cast<CRecordSetupListener*>(setup->Listener());
    ASSERT_NE(nullptr, l);
    ASSERT_NE(nullptr, l->ChannelGroup());
    EXPECT_EQ(l->ChannelItems().size(), 2u) << "one item per input channel";
    EXPECT_EQ(l->ChannelGroup()->IsVisible(), 0);
    // Selecting the mux row toggles the group, so the same call shows it here and hides it below.
    l->OnIdSelected(setup, CRecordSetupListener::kMux);
    EXPECT_EQ(l->ChannelGroup()->IsVisible(), 1);
    EXPECT_TRUE(l->ChannelsShown());
    l->OnIdSelected(setup, CRecordSetupListener::kMux);
    EXPECT_EQ(l->ChannelGroup()->IsVisible(), 0);
    // A channel switched on, then off again.
    l->OnChannel(1, true);
    // The mux holds the channel's number, 1, and not a bit for it, which would be 2; -1 means that
    // no channel is picked.
    EXPECT_EQ(recorder_->OutChannelMux(), 1);
    l->OnChannel(1, false);
    EXPECT_EQ(recorder_->OutChannelMux(), -1);
    EXPECT_NE(Description(setup, CRecordSetupListener::kRate), "<none>");
    IDialogWindow::OnCancelButton(0, setup->GetClientLayer());
}

}  // namespace
}  // namespace ovix::mp
