// The hardware set-up over a real player and a library database (the
// output device table read back with sqlite3):
// - the frequency chooser's rates: a network renderer's ten standard rates,
//   a device's mask (its own rate added), only the default entry when the
//   mask holds the device's own rate alone; while the rate follows the
//   source no entry takes taps and a choice changes nothing;
// - Undo: a network renderer gets 44100 Hz, the speakers of mask 3 and a
//   hardware latency of 400; the balance goes to 0 at once and Cancel puts
//   it back;
// - Done after Undo resets every stored device configuration, then stores
//   the device's again; Done without a change stores none, yet marks and
//   saves the rows 13, 20 and 28;
// - a rate chosen reaches the player and the device's row with Done;
// - the audio focus, direct USB and playback device rows follow their
//   platform features;
// - the device format a requested rate picks, and the bits text of each
//   sample kind.
#include "ui/dsp/output/hardware_setup_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/db.h"
#include "gfx_fixture.h"
#include "ovixgfx/label.h"
#include "player/core/process_services.h"
#include "player/playback/engine_option_writes.h"
#include "player/player.h"
#include "player/ports/player_hosts.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "settings/audio_devices.h"
#include "settings/setting_areas.h"
#include "text_fixture.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/test_font.h"
#include "ui/dialogs/test_screen.h"
#include "ui/widgets/fixture_library_db.h"
#include "uikit/screen_grid.h"
#include "util/ids.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

using Fields = CHWSetupDialog::SFields;

// The driver kind decides where ChooserRates takes its list from: with 18 a device whose mask is 0
// still gets the ten standard rates, with 8 the list follows the mask and the device's own rate.
constexpr uint32_t kNetworkKind = 18;
constexpr uint32_t kAlsaKind = 8;

// A device record as the engine's ALSA driver fills one.
sfx::SAudioDeviceInfo HwDevice(const char* name, uint32_t kind, uint32_t rate, uint32_t mask) {
    // Starting from the empty record means that only the fields assigned below differ from the
    // library's own defaults.
    sfx::SAudioDeviceInfo d = sfx::MakeEmptyDeviceInfo();
    // snprintf cuts a name that is longer than the field and still ends it with a zero.
    std::snprintf(d.name, sizeof d.name, "%s", name);
    d.id = 0;
    d.driverKind = kind;
    d.driverKey = "DRV<default>";
    d.driverIndex = 1;
    d.capabilities = sfx::kDeviceCapOutput;
    d.format.sampleKind = sfx::kSampleKindSigned;
    d.format.channels = 2;
    d.format.bitsPerSample = 32;
    d.format.sampleRate = rate;
    // The rate and the mask are set independently, so a case can describe a device whose own rate
    // is not in its mask, such as 32000 beside 44100, 96000 and 192000.
    d.rateMask = mask;
    d.driverValues[1] = 5;
    d.driverValues[2] = 500;
    // ChannelsText works from slots 3 and 4. The text test below changes them: 1 and 8 show a
    // maximum of 8, while 9 and 8 fall back to the format's channel count.
    d.driverValues[3] = 1;
    d.driverValues[4] = 2;
    return d;
}

// Joins the graphics module, a library database in a temporary directory, a player and a dialog
// host, so that a dialog can be opened, its buttons called directly and the stored rows read back.
// SetUp and TearDown also put back the state that lives outside the fixture: the device table, the
// player database, the screen grid and the dialog's registration.
class HWSetupDialogTest : public ovix::gfx::testing::GfxModuleTest,
                          public testing::FixtureLibraryDb {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        OpenFixtureLibrary("/tmp/hw-setup-XXXXXX");
        // The device table is reached without an object and so outlives a single test; it is
        // cleared here and again in TearDown to keep one test's devices out of the next.
        settings::ClearAudioDeviceTable();
        SetPlayerDatabase(database.get());
        // Both feature words start at 0, so a test sees only the platform features it switches on
        // itself.
        util::InitPlatformFeatures(0, 0);
        // The grid is global and has to be copied before SetTestScreen sets up the 480 by 800
        // screen; TearDown writes the copy back.
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        host_ = new ListDialogHost();
        host_->gui->SetFontFactory(&MakeFixedFont);
        player_ = new CPlayer();
        // Registration has to come before Open, which expects HWSetupDialog::Show to give a
        // CHWSetupDialog.
        CHWSetupDialog::Register(true);
    }
    void TearDown() override {
        // Some tests end right after closing a dialog. This last frame lets the host finish with
        // it while the registration, the player and the database still exist.
        host_->Frame();
        CHWSetupDialog::Register(false);
        delete host_;
        // The player goes after the host, because the host's dialogs work on the player.
        delete player_;
        util::ScreenGrid() = saved_;
        // The player database is detached before CloseFixtureLibrary takes the database away, so
        // no pointer to it is left behind.
        SetPlayerDatabase(nullptr);
        settings::ClearAudioDeviceTable();
        CloseFixtureLibrary();
        GfxModuleTest::TearDown();
    }
    // Gives null when Show returns nothing or a dialog of another type, so callers assert the
    // result first. The frame runs before the return to let the host take up the new dialog.
    // Player settings and engine options a test relies on are set before this call, since the
    // dialog edits a copy of them.
    CHWSetupDialog* Open() {
        auto* d = dynamic_cast<CHWSetupDialog*>(HWSetupDialog::Show());
        host_->Frame();
        return d;
    }
    // Writes a stored configuration straight into the library file. The texts are pasted into the
    // statement between single quotes, so neither the name nor the data may contain one.
    void Row(int64_t id, const std::string& name, const std::string& data) {
        test_support::RunSqlite(dir, DbPath(),
                                "INSERT INTO audio_devices (guid, name, data) VALUES (" +
                                    std::to_string(id) + ", '" + name + "', '" + data + "');");
    }
    // The shown row names of the dialog.
    static std::vector<std::string> RowNames(CHWSetupDialog* d) {
        // Entries that are not a ListEntry, or whose text is empty, are passed over; the order of
        // the list is kept and repeated names stay, which lets the feature test count them.
        std::vector<std::string> names;
        for (ListView::ListEntryBase* base : d->GetListView()->Entries()) {
            auto* row = dynamic_cast<ListView::ListEntry*>(base);
            if (row != nullptr && row->text.length() != 0) names.push_back(util::ToUtf8(row->text));
        }
        return names;
    }

    // Both are created in SetUp and deleted by hand in TearDown, where the order matters.
    ListDialogHost* host_ = nullptr;
    CPlayer* player_ = nullptr;

private:
    util::SScreenGrid saved_{};
};

TEST(HWSetupRates, TheChooserOffersTheDevicesRatesTheDefaultFirst) {
    // Each bit of the mask is one rate: 0x80 is 44100, 0x100 is 48000, 0x400 is 96000 and 0x1000
    // is 192000. The second case's mask is therefore just the device's own 48000, which leaves the
    // default entry, written as rate 0, alone in the list.
    const uint32_t k44 = 0x80, k48 = 0x100, k96 = 0x400, k192 = 0x1000;
    const struct {
        const char* name;
        uint32_t kind, rate, mask;
        std::vector<uint32_t> rates;
        int64_t undoId;
    } kCases[] = {
        {"a network renderer: ten standard rates",
         kNetworkKind,
         48000,
         0,
         {0, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000, 705600, 768000},
         0},
        {"a device taking its own rate alone: only the default", kAlsaKind, 48000, k48, {0}, 0},
        {"a device's mask and its own rate",
         kAlsaKind,
         32000,
         k44 | k96 | k192,
         {0, 32000, 44100, 96000, 192000},
         0},
        {"bits without a rate in the list are left out",
         kAlsaKind,
         44100,
         k44 | 0x1 | 0x200000,
         {0, 0, 44100},
         0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Fields f;
        f.device = HwDevice("dev", c.kind, c.rate, c.mask);
        EXPECT_EQ(CHWSetupDialog::ChooserRates(f), c.rates);
        EXPECT_EQ(CHWSetupDialog::DefaultChoice(f, c.rates), c.undoId);
        // The same fields and list are asked again with only this flag changed, so the -1, meaning
        // that no entry is the default choice, comes from following the source and not from the
        // device.
        f.followSourceRate = 1;
        EXPECT_EQ(CHWSetupDialog::DefaultChoice(f, c.rates), -1) << "following the source";
    }
}

// Nearest is by plain distance in hertz: 47000 is 1000 away from 48000 but 2900 from 44100, and
// 100000 is 4000 away from 96000 but 92000 from 192000. Requests beyond the mask's ends, 8000 and
// 400000, get the lowest and the highest rate. A request of 0 gives 44100, which here is both the
// device's own rate and the lowest one.
TEST(HWSetupRates, TheRequestedRatePicksTheNearestTakenRate) {
    const uint32_t mask = 0x80 | 0x100 | 0x400 | 0x1000;  // 44100, 48000, 96000, 192000
    const struct {
        uint32_t requested, picked;
    } kCases[] = {{0, 44100},      {44100, 44100},   {47000, 48000}, {96000, 96000},
                  {100000, 96000}, {400000, 192000}, {8000, 44100}};
    const sfx::SAudioDeviceInfo d = HwDevice("dev", kAlsaKind, 44100, mask);
    for (const auto& c : kCases)
        EXPECT_EQ(CHWSetupDialog::PickDeviceFormat(d, c.requested).sampleRate, c.picked)
            << c.requested;
    EXPECT_EQ(
        CHWSetupDialog::PickDeviceFormat(HwDevice("none", kAlsaKind, 48000, 0), 96000).sampleRate,
        48000u)
        << "no rate in the mask: the device's own";
}

TEST(HWSetupTexts, BitsChannelsAndLatencyRows) {
    // The first 32 is the engine's width from engineSetup[5]; the brackets describe the device
    // format. One bit reads as DSD even though the kind says signed. With 24 valid bits in a
    // 32-bit sample the text is 8.24, the 8 being 32 - 24; a valid count of 0 leaves the plain
    // width.
    const struct {
        int32_t kind;
        uint16_t bits, valid;
        const char* text;
    } kBits[] = {{sfx::kSampleKindSigned, 1, 0, "32 (in: 1 DSD)"},
                 {sfx::kSampleKindFloat, 32, 0, "32 (in: 32 fp)"},
                 {sfx::kSampleKindSigned, 16, 0, "32 (in: 16 int)"},
                 {sfx::kSampleKindSigned, 32, 24, "32 (in: 8.24 int)"}};
    for (const auto& c : kBits) {
        Fields f;
        f.engineSetup[5] = 32;
        f.deviceFormat.sampleKind = c.kind;
        f.deviceFormat.bitsPerSample = c.bits;
        f.deviceFormat.validBits = c.valid;
        EXPECT_EQ(CHWSetupDialog::BitsText(f), c.text);
    }
    Fields f;
    f.device = HwDevice("dev", kAlsaKind, 44100, 0);
    // The 2 in front comes from this copied format, while the maximum comes from the device's
    // driver values.
    f.deviceFormat = f.device.format;
    f.device.driverValues[3] = 1;
    f.device.driverValues[4] = 8;
    EXPECT_EQ(CHWSetupDialog::ChannelsText(f), "2 (max: 8)");
    // Slot 3 is now 9 and above the 8 in slot 4, so the two no longer form a range.
    f.device.driverValues[3] = 9;
    EXPECT_EQ(CHWSetupDialog::ChannelsText(f), "2 (max: 2)") << "the channel count then";
    // Mono changes the number in front only; the maximum stays 2.
    f.monoMode = 1;
    EXPECT_EQ(CHWSetupDialog::ChannelsText(f), "1 (max: 2)");
    EXPECT_EQ(CHWSetupDialog::LatencyText(f), "20");
    // The bracket appears once a minimum is set; before that the text is the latency alone.
    f.latencyMin = 5;
    EXPECT_EQ(CHWSetupDialog::LatencyText(f), "20 (min: 5)");
}

TEST_F(HWSetupDialogTest, ANetworkRenderersUndoAndCancelPutsTheBalanceBack) {
    // The options must be in place before Open, because the dialog takes its copy of them when it
    // is shown.
    MutableEngineOptions(*player_).currentDevice = HwDevice("Renderer", kNetworkKind, 48000, 0);
    player_->MutableSettings().OutFrequency = 96000;
    player_->MutableSettings().Balance = 0.25f;
    player_->MutableSettings().PhaseInvMask = 0x3;
    CHWSetupDialog* d = Open();
    ASSERT_NE(nullptr, d);
    Fields* f = d->Fields();
    EXPECT_EQ(f->phaseInvertMask, 0x3);
    // Built: the range's lower end is the smaller of 10 and the software
    // latency's 2.
    EXPECT_EQ(f->hwLatencyMin, 2);
    EXPECT_EQ(f->hwLatencyMax, 5000);
    // For a network renderer the rate slot holds the player's OutFrequency of 96000, not the 48000
    // of the device record.
    EXPECT_EQ(f->RateSlot(), 96000u);
    // The button's handler is called directly with the dialog's client layer, so no tap has to be
    // placed on the screen.
    IDialogWindow::OnUndoButton(0, d->GetClientLayer());
    EXPECT_EQ(f->networkRate, 44100u);
    EXPECT_EQ(f->networkSpeakers, util::FindSpeakerSetupByMask(3));
    EXPECT_EQ(f->hwLatency, 400);
    EXPECT_EQ(f->swLatency, 20);
    EXPECT_EQ(f->phaseInvertMask, 0x563F) << "the settings' own default channels";
    EXPECT_EQ(player_->Settings().Balance, 0.0f) << "the balance goes at once";
    EXPECT_EQ(player_->Settings().OutFrequency, 96000) << "the rate waits for Done";
    IDialogWindow::OnCancelButton(0, d->GetClientLayer());
    // Closing is completed by the host's next frame; only after it can the lookup by window id
    // below come back empty.
    host_->Frame();
    EXPECT_EQ(player_->Settings().Balance, 0.25f);
    EXPECT_EQ(player_->Settings().OutFrequency, 96000);
    EXPECT_EQ(nullptr, FindOpenDialog(CHWSetupDialog::kWindowId));
}

TEST_F(HWSetupDialogTest, AChosenRateReachesThePlayerAndTheDevicesRowWithDone) {
    // The mask 0x1FFFFE has bits 1 to 20 set, which makes twenty rates. The device's own 44100 is
    // already one of them and adds no entry, so with the default the chooser has 21.
    MutableEngineOptions(*player_).currentDevice =
        HwDevice("Desk A (deskA)", kAlsaKind, 44100, 0x1FFFFE);
    CHWSetupDialog* d = Open();
    ASSERT_NE(nullptr, d);
    ASSERT_NE(nullptr, d->FrequencyRow());
    ui::IListSelectDialog* chooser = d->ShowFrequencyChooser();
    ASSERT_NE(nullptr, chooser);
    host_->Frame();
    ASSERT_EQ(chooser->Entries().size(), 21u) << "the default and the twenty rates";
    WString upper = util::WideFromUtf8(SetupText("LBL__DEFAULT").c_str());
    util::MakeUpperWide(upper);
    EXPECT_EQ(chooser->Entries()[0]->name, util::ToUtf8(upper));
    EXPECT_TRUE(chooser->Entries()[0]->selected);
    // The listener is taken from the chooser's parameters so that the test can make a choice
    // without a tap.
    auto* listener =
        dynamic_cast<CHWSetupDialog::SFrequencyListResultListener*>(chooser->GetParams()->listener);
    ASSERT_NE(nullptr, listener);
    // The position is looked up by rate and then used as the id for Select, so the test does not
    // depend on where 96000 stands in the list.
    const auto at = std::find(listener->rates.begin(), listener->rates.end(), 96000u);
    ASSERT_NE(at, listener->rates.end());
    listener->Select(at - listener->rates.begin());
    EXPECT_EQ(d->Fields()->deviceRate, 96000u);
    EXPECT_EQ(player_->GetDeviceFrequency(), 0u) << "nothing before Done";
    chooser->Close(true);
    host_->Frame();
    EXPECT_EQ(d->Fields()->deviceRate, 96000u) << "after the chooser closed";
    IDialogWindow::OnDoneButton(0, d->GetClientLayer());
    host_->Frame();
    EXPECT_EQ(player_->GetDeviceFrequency(), 96000u);
    // The row's key is the hash of the device name together with its driver kind, so the same name
    // under another driver has a row of its own.
    const int64_t id = static_cast<int64_t>(util::HashName("Desk A (deskA)", kAlsaKind));
    EXPECT_EQ(Ask("SELECT json_extract(data, '$.settings.frequency.value') FROM audio_devices "
                  "WHERE guid = " +
                  std::to_string(id)),
              "96000");
}

TEST_F(HWSetupDialogTest, FollowingTheSourceNoEntryTakesTapsAndAChoiceChangesNothing) {
    // The mask 0x580 holds 44100, 48000 and 96000, so there are real rates that could be chosen if
    // the source did not decide.
    MutableEngineOptions(*player_).currentDevice = HwDevice("dev", kAlsaKind, 44100, 0x580);
    MutableEngineOptions(*player_).followSourceRate = true;
    CHWSetupDialog* d = Open();
    ASSERT_NE(nullptr, d);
    ui::IListSelectDialog* chooser = d->ShowFrequencyChooser();
    ASSERT_NE(nullptr, chooser);
    host_->Frame();
    ASSERT_FALSE(chooser->Entries().empty());
    for (const auto& e : chooser->Entries()) EXPECT_TRUE(e->noTap) << e->name;
    auto* listener =
        dynamic_cast<CHWSetupDialog::SFrequencyListResultListener*>(chooser->GetParams()->listener);
    ASSERT_NE(nullptr, listener);
    listener->Select(2);
    // The copy's rate is still 0, the default, although an entry past the default was selected.
    EXPECT_EQ(d->Fields()->deviceRate, 0u);
    chooser->Close(true);
}

TEST_F(HWSetupDialogTest, DoneAfterUndoResetsEveryStoredConfigurationAndStoresTheDevicesAgain) {
    // This row belongs to a device that is not the current one, which shows that the reset reaches
    // stored devices beyond the one being set up.
    Row(501, "Other",
        R"({"driver":"DRV_TYPE__ALSA","pretty_name":"Shelf","settings":{"frequency":{"value":48000},"channels":{"value":"DEFAULT"},"latency":{"sw":30,"hw":300}}})");
    MutableEngineOptions(*player_).currentDevice = HwDevice("Desk", kAlsaKind, 44100, 0x580);
    // The 88200 here and the latency of 300 below differ from what Undo gives, 0 and 220, so the
    // checks after it cannot pass by chance.
    player_->MutableSettings().SfxFrequency = 88200;
    MutableEngineOptions(*player_).hwLatency = 300;
    CHWSetupDialog* d = Open();
    ASSERT_NE(nullptr, d);
    IDialogWindow::OnUndoButton(0, d->GetClientLayer());
    EXPECT_EQ(d->Fields()->deviceRate, 0u);
    EXPECT_EQ(d->Fields()->hwLatency, 220);
    IDialogWindow::OnDoneButton(0, d->GetClientLayer());
    host_->Frame();
    // The whole text is compared, so the settings object must be gone and not merely emptied.
    EXPECT_EQ(Ask("SELECT data FROM audio_devices WHERE guid = 501"),
              R"({"driver":"DRV_TYPE__ALSA","input":false,"pretty_name":"Shelf","version":1})")
        << "reset, the user's name kept";
    const int64_t id = static_cast<int64_t>(util::HashName("Desk", kAlsaKind));
    EXPECT_EQ(Ask("SELECT json_extract(data, '$.driver') FROM audio_devices WHERE guid = " +
                  std::to_string(id)),
              GetDriverApiKey(kAlsaKind))
        << "the device's configuration stored again";
    EXPECT_EQ(player_->GetDeviceFrequency(), 0u);
    EXPECT_EQ(player_->EngineOptions().hwLatency, 220u);
}

TEST_F(HWSetupDialogTest, DoneWithoutAChangeStoresNoConfigurationButMarksAndSaves) {
    MutableEngineOptions(*player_).currentDevice = HwDevice("Desk", kAlsaKind, 44100, 0x580);
    CHWSetupDialog* d = Open();
    ASSERT_NE(nullptr, d);
    // Done is called on the fields directly, not through the button, to get at its result; the
    // dialog stays open and its fields can be used for the second call.
    const CHWSetupDialog::SApplied applied = CHWSetupDialog::Done(*player_, *d->Fields());
    EXPECT_FALSE(applied.changed);
    EXPECT_FALSE(applied.storedConfig);
    EXPECT_FALSE(applied.reset);
    EXPECT_EQ(Ask("SELECT count(*) FROM audio_devices"), "0");
    // The rows it marks, kept while the save cannot reach a database.
    SetPlayerDatabase(nullptr);
    // The first Done may have left marks. Taking them here means that those read below come from
    // the second call.
    player_->TakeDirtyAreas();
    CHWSetupDialog::Done(*player_, *d->Fields());
    SetPlayerDatabase(database.get());
    const uint32_t marks =
        (1u << settings::kAreaRecorder) | (1u << settings::kAreaGain) | (1u << settings::kAreaMisc);
    EXPECT_EQ(player_->DirtyAreas() & marks, marks);
    // The marks are taken off again so that none are pending when the dialog is cancelled with the
    // database back in place.
    player_->TakeDirtyAreas();
    IDialogWindow::OnCancelButton(0, d->GetClientLayer());
}

TEST_F(HWSetupDialogTest, TheFeatureRowsFollowThePlatformFeatures) {
    MutableEngineOptions(*player_).currentDevice = HwDevice("Desk", kAlsaKind, 44100, 0x580);
    const std::string playback =
        SetupText("LBL__DEVICE") + " (" + SetupText("DLG_STGS__PLAYBACK_TITLE") + ")";
    // Each feature number is paired with the label of the row it governs; the playback row's label
    // is put together from two texts.
    const struct {
        uint32_t feature;
        std::string row;
    } kRows[] = {{2, SetupText("DLG_HW__AUDIOFOCUS_TITLE")},
                 {19, SetupText("DLG_HW__DIRECT_USB_TITLE")},
                 {29, playback}};
    for (const auto& c : kRows) {
        SCOPED_TRACE(c.row);
        // Off comes first, then on, and the flag itself is the expected count: the row is absent
        // at 0 and present exactly once at 1.
        for (int on = 0; on < 2; ++on) {
            // The feature is set before Open because the rows are read from a newly opened dialog.
            util::SetPlatformFeature(c.feature, static_cast<uint32_t>(on));
            CHWSetupDialog* d = Open();
            ASSERT_NE(nullptr, d);
            const std::vector<std::string> names = RowNames(d);
            EXPECT_EQ(std::count(names.begin(), names.end(), c.row), on) << on;
            // This row and the dither row depend on none of the three features. Finding them in
            // both rounds shows that a count of 0 above is not due to an empty list.
            EXPECT_EQ(std::count(names.begin(), names.end(), SetupText("DLG_HW__REVERSEST_TITLE")),
                      1);
            EXPECT_EQ(std::count(names.begin(), names.end(), SetupText("DLG_STGS__DITHER_TITLE")),
                      1);
            IDialogWindow::OnCancelButton(0, d->GetClientLayer());
            host_->Frame();
        }
        // Switched off again so that the next case changes one feature alone.
        util::SetPlatformFeature(c.feature, 0);
    }
}

}  // namespace
}  // namespace ovix::mp
