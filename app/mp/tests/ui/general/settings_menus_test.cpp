// The settings root and the audio and recording menu on a real GUI manager
// with the list dialogs' test host over a player without an interface: the
// rows each shows for the player's options and platform features, in order;
// each row's tap opening its child by window id (rows whose dialog is not
// registered open nothing); the wake switch opening the wake timer when no
// time of day is stored and arming it when one is; the switches acting on the
// player and marking their settings rows; two 64-bit flips within the delay
// queueing two calls that apply in turn; each menu registered to come back
// around its window data.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "gfx_fixture.h"
#include "player/core/player_posts.h"
#include "player/core/process_services.h"
#include "player/playback/engine_option_writes.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_types.h"
#include "settings/setting_areas.h"
#include "text_fixture.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/test_font.h"
#include "ui/dialogs/test_screen.h"
#include "ui/dsp/install.h"
#include "ui/general/audio_settings_dialog.h"
#include "ui/general/install.h"
#include "ui/general/settings_root_dialog.h"
#include "uikit/screen_grid.h"
#include "util/text.h"
#include "util/user_data.h"

namespace ovix::mp {
namespace {

using Root = general::CSettingsDialog;
using Audio = general::CPlaybackSettingsDialog;

class SettingsMenus : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        for (uint32_t i = 0; i < util::kPlatformFeatureCount; ++i)
            features_.push_back(util::GetPlatformFeature(i));
        host_ = new ListDialogHost();
        host_->gui->SetFontFactory(&MakeFixedFont);
        player_ = new CPlayer();
        player_->TakeDirtyAreas();
        general::RegisterDialogs();
        dspdialogs::RegisterDialogs();
    }
    void TearDown() override {
        host_->Frame();
        host_->Frame();
        dspdialogs::UnregisterDialogs();
        general::UnregisterDialogs();
        player_->DiscardAllTasks();
        delete host_;
        delete player_;
        for (uint32_t i = 0; i < features_.size(); ++i) util::SetPlatformFeature(i, features_[i]);
        util::ScreenGrid() = saved_;
        GfxModuleTest::TearDown();
    }
    static std::vector<std::string> Names(IDialogWindow* d) {
        std::vector<std::string> out;
        for (ListView::ListEntryBase* e : d->GetListView()->Entries())
            if (auto* row = dynamic_cast<ListView::ListEntry*>(e); row != nullptr)
                out.push_back(util::ToUtf8(row->text));
        return out;
    }
    static std::string WindowName(IDialogWindow* d) {
        if (d == nullptr || d->GetWindow() == nullptr || d->GetWindow()->GetName() == nullptr)
            return "";
        return d->GetWindow()->GetName();
    }
    // Cancel on a dialog and on any child it holds.
    void CloseAll(IDialogWindow* d) {
        if (d == nullptr) return;
        if (IDialogWindow* child = d->GetChildDialog()) CloseAll(child);
        IDialogWindow::OnCancelButton(0, d->GetClientLayer());
        host_->Frame();
        host_->Frame();
    }
    Root* OpenRoot() {
        auto* d = dynamic_cast<Root*>(SettingsDialog::Show(0));
        EXPECT_NE(nullptr, d);
        return d;
    }
    Audio* OpenAudio() {
        auto* d = dynamic_cast<Audio*>(PlaybackSettingsDialog::Show());
        EXPECT_NE(nullptr, d);
        return d;
    }
    // A flip of a row's switch as the user makes it: the value, then the
    // callback.
    template <class D, class K>
    static void FlipSwitch(D* d, K kind) {
        ListView::ListEntry* row = d->RowOf(kind);
        ASSERT_NE(nullptr, row);
        ASSERT_NE(nullptr, row->control);
        const int32_t v = row->control->GetValue() != 0 ? 0 : 1;
        row->control->SetValue(v, 1);
        D::OnRowSwitch(v, row->control);
    }
    template <class D, class K>
    static void TapRow(D* d, K kind) {
        ListView::ListEntry* row = d->RowOf(kind);
        ASSERT_NE(nullptr, row);
        D::OnRowTap(0, row->panel);
    }

    ListDialogHost* host_ = nullptr;
    CPlayer* player_ = nullptr;

private:
    util::SScreenGrid saved_{};
    std::vector<uint8_t> features_;
};

using RootRow = Root::ERow;
using AudioRow = Audio::ERow;

// The player's options and the background-service feature against the
// rows shown (the test's texts are the keys).
TEST_F(SettingsMenus, TheRootShowsTheRowsOfTheOptionsInOrder) {
    const std::vector<std::string> always = {"DLG_STGS__RECORDING_TITLE", "LBL__PROFILE",
                                             "DLG_STGS__UI_TITLE",        "DLG_STGS__LANG_TITLE",
                                             "DLG_STGS__CONTROLS_TITLE",  "DLG_STGS__LIBRARY_TITLE",
                                             "DLG_STGS__HARDWARE_TITLE",  "LBL__HELP"};
    const std::vector<std::string> all = {"LBL__STOP_TIMER",
                                          "LBL__START_TIMER",
                                          "DLG_STGS__RECORDING_TITLE",
                                          "LBL__PROFILE",
                                          "LBL__OUTPUT_TO",
                                          "DLG_STGS__UI_TITLE",
                                          "DLG_STGS__LANG_TITLE",
                                          "DLG_STGS__CONTROLS_TITLE",
                                          "DLG_STGS__LIBRARY_TITLE",
                                          "DLG_STGS__SERVICE_TITLE",
                                          "LBL__NETWORK",
                                          "DLG_STGS__HARDWARE_TITLE",
                                          "LBL__HELP"};
    struct Case {
        bool sleep, wake, network;
        uint8_t service;
        std::vector<std::string> rows;
    } cases[] = {
        {false, false, false, 0, always},
        {true, true, true, 1, all},
        {false,
         false,
         true,
         0,
         {"DLG_STGS__RECORDING_TITLE", "LBL__PROFILE", "LBL__OUTPUT_TO", "DLG_STGS__UI_TITLE",
          "DLG_STGS__LANG_TITLE", "DLG_STGS__CONTROLS_TITLE", "DLG_STGS__LIBRARY_TITLE",
          "LBL__NETWORK", "DLG_STGS__HARDWARE_TITLE", "LBL__HELP"}},
        {false,
         true,
         false,
         1,
         {"LBL__START_TIMER", "DLG_STGS__RECORDING_TITLE", "LBL__PROFILE", "DLG_STGS__UI_TITLE",
          "DLG_STGS__LANG_TITLE", "DLG_STGS__CONTROLS_TITLE", "DLG_STGS__LIBRARY_TITLE",
          "DLG_STGS__SERVICE_TITLE", "DLG_STGS__HARDWARE_TITLE", "LBL__HELP"}},
    };
    for (const Case& c : cases) {
        player_->MutableSettings().OptSleepTimer = c.sleep;
        player_->MutableSettings().OptWakeTimer = c.wake;
        player_->MutableSettings().OptNetwork = c.network;
        util::SetPlatformFeature(13, c.service);
        Root* d = OpenRoot();
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(Names(d), c.rows) << c.sleep << c.wake << c.network << int(c.service);
        EXPECT_EQ(WindowName(d), "SETTINGS");
        CloseAll(d);
    }
}

TEST_F(SettingsMenus, TheOutputRowDropsTheLastCharacterOfItsText) {
    // The test's text is the key: its last letter goes, full stop or not.
    EXPECT_EQ(Root::OutputRowDescription(), "LBL__OUTPUT_TO_DES (UPnP/DLNA, Chromecast).");
}

// Each row's tap opens its child by window id; rows whose dialog is not
// registered here open nothing, and the root stays as it was.
TEST_F(SettingsMenus, EachRootRowOpensItsChild) {
    player_->MutableSettings().OptSleepTimer = true;
    player_->MutableSettings().OptWakeTimer = true;
    player_->MutableSettings().OptNetwork = true;
    util::SetPlatformFeature(13, 1);
    const struct {
        RootRow row;
        const char* child;  // "": nothing opens
    } cases[] = {
        {RootRow::kSleepTimer, "STIMER-SETUP"},
        {RootRow::kWakeTimer, "WAKE-TIMER"},
        {RootRow::kAudioAndRecording, "OP-SETTINGS"},
        {RootRow::kProfiles, "PROFILE-LIST"},
        {RootRow::kNetworkOutput, "UPnP/DLNA-OUTPUT"},
        {RootRow::kInterface, "UI-SETUP"},
        {RootRow::kLanguage, "LANG-SELECT"},
        {RootRow::kControls, "CONNCTRL-SETUP"},
        {RootRow::kLibrary, ""},
        {RootRow::kNetwork, "NETW-SETUP"},
        {RootRow::kHardware, "HW-SETUP"},
        {RootRow::kHelp, "HELP"},
    };
    for (const auto& c : cases) {
        Root* d = OpenRoot();
        ASSERT_NE(nullptr, d);
        const int haptics = host_->haptics;
        TapRow(d, c.row);
        EXPECT_EQ(WindowName(d->GetChildDialog()), c.child) << static_cast<int>(c.row);
        EXPECT_EQ(host_->haptics, haptics + 1) << static_cast<int>(c.row);
        CloseAll(d);
    }
    // The service row has a switch and nothing to open.
    Root* d = OpenRoot();
    ASSERT_NE(nullptr, d);
    ListView::ListEntry* service = d->RowOf(RootRow::kService);
    ASSERT_NE(nullptr, service);
    EXPECT_NE(nullptr, service->control);
    player_->MutableSettings().Service = 0;
    FlipSwitch(d, RootRow::kService);
    EXPECT_EQ(player_->Settings().Service, 1);
    EXPECT_NE(player_->DirtyAreas() & (1u << settings::kAreaMisc), 0u);
    EXPECT_EQ(nullptr, d->GetChildDialog());
    CloseAll(d);
    // With the local output, the output switch flipped opens the renderer
    // chooser as the root's child too.
    d = OpenRoot();
    ASSERT_NE(nullptr, d);
    FlipSwitch(d, RootRow::kNetworkOutput);
    EXPECT_EQ(WindowName(d->GetChildDialog()), "UPnP/DLNA-OUTPUT");
    CloseAll(d);
}

// The wake switch: without a stored time of day it opens the wake timer,
// with one it arms at once; off cancels the armed moment.
TEST_F(SettingsMenus, TheWakeSwitchOpensTheWakeTimerWithoutAStoredTime) {
    player_->MutableSettings().OptWakeTimer = true;
    player_->MutableRowValues().wakeTime = 0;
    player_->PlaybackPart().SetNextWakeAlarm(0);
    Root* d = OpenRoot();
    ASSERT_NE(nullptr, d);
    FlipSwitch(d, RootRow::kWakeTimer);
    EXPECT_EQ(WindowName(d->GetChildDialog()), "WAKE-TIMER");
    EXPECT_EQ(player_->NextWakeAlarm(), 0);
    CloseAll(d);

    player_->MutableRowValues().wakeTime = 7 * 3600 + 30 * 60;
    d = OpenRoot();
    ASSERT_NE(nullptr, d);
    FlipSwitch(d, RootRow::kWakeTimer);
    EXPECT_EQ(nullptr, d->GetChildDialog());
    EXPECT_NE(player_->NextWakeAlarm(), 0);
    CloseAll(d);

    // Opened again the switch shows the armed moment; off cancels it.
    d = OpenRoot();
    ASSERT_NE(nullptr, d);
    EXPECT_NE(0, d->RowOf(RootRow::kWakeTimer)->control->GetValue());
    FlipSwitch(d, RootRow::kWakeTimer);
    EXPECT_EQ(player_->NextWakeAlarm(), 0);
    EXPECT_EQ(player_->RowValues().wakeTime, 7 * 3600 + 30 * 60);
    CloseAll(d);
}

// Each menu's registered class makes the menu around an open one's window
// data (as the dialog stack reopens it) and its opener opens it; neither
// stays once the menus are withdrawn.
TEST_F(SettingsMenus, EachMenuIsRegisteredToComeBackAroundItsWindowData) {
    auto check = [&](auto* open, auto* typed_null, const char* window_id) {
        using Menu = std::remove_pointer_t<decltype(typed_null)>;
        ASSERT_NE(nullptr, open) << window_id;
        const DialogConstructor make = FindDialogClass(window_id);
        ASSERT_NE(nullptr, make) << window_id;
        IGUIWindowData* data = open->GetWindowData();
        ASSERT_NE(nullptr, data) << window_id;
        IDialogWindow* again = make(data, nullptr);
        auto* menu = dynamic_cast<Menu*>(again);
        ASSERT_NE(nullptr, menu) << window_id;
        EXPECT_EQ(data, menu->GetWindowData()) << window_id;
        again->Destroy();
        CloseAll(open);
        IDialogWindow* opened = OpenDialogByWindowId(window_id);
        EXPECT_NE(nullptr, dynamic_cast<Menu*>(opened)) << window_id;
        CloseAll(opened);
    };
    check(OpenRoot(), static_cast<Root*>(nullptr), Root::kWindowId);
    check(OpenAudio(), static_cast<Audio*>(nullptr), Audio::kWindowId);
    general::UnregisterDialogs();
    EXPECT_EQ(nullptr, FindDialogClass(Root::kWindowId));
    EXPECT_EQ(nullptr, FindDialogClass(Audio::kWindowId));
    EXPECT_EQ(nullptr, OpenDialogByWindowId(Root::kWindowId));
    general::RegisterDialogs();
}

TEST_F(SettingsMenus, TheAudioMenuHasEightRowsOrSevenWithoutThe64BitFeature) {
    const std::vector<std::string> head = {"LBL__DESC_FORMAT",        "DLG_STGS__DSP_TITLE",
                                           "DLG_STGS__EQ_PRST_TITLE", "DLG_STGS__SILENCE_DET_TITLE",
                                           "DLG_STGS__AGP_TITLE",     "DLG_STGS__PBMODE_TITLE"};
    for (const uint8_t feature : {1, 0}) {
        util::SetPlatformFeature(8, feature);
        Audio* d = OpenAudio();
        ASSERT_NE(nullptr, d);
        std::vector<std::string> want = head;
        if (feature != 0) want.push_back("DLG_STGS__64BIT_TITLE");
        want.push_back("DLG_STGS__RESAMPLE_TITLE");
        EXPECT_EQ(Names(d), want) << int(feature);
        EXPECT_EQ(WindowName(d), "OP-SETTINGS");
        EXPECT_EQ(d->RowOf(AudioRow::k64BitEngine) != nullptr, feature != 0);
        CloseAll(d);
    }
    // Without a recorder the format row names the recorder's default.
    EXPECT_EQ(Audio::FormatRowDescription(), "LBL__CURRENT: WAV");
}

TEST_F(SettingsMenus, EachAudioRowOpensItsChild) {
    const struct {
        AudioRow row;
        const char* child;
    } cases[] = {
        {AudioRow::kDsp, "DSP-SETTINGS"},
        {AudioRow::kEqPresets, "EQPRST-LIST"},
        {AudioRow::kSilenceDetection, "SDET-SETUP"},
        {AudioRow::kAutoGain, "AGP-SETUP"},
        {AudioRow::kPlaybackMode, "PMODE-SETUP"},
        {AudioRow::kResampling, "RESAMPLING-SETUP"},
    };
    for (const auto& c : cases) {
        Audio* d = OpenAudio();
        ASSERT_NE(nullptr, d);
        TapRow(d, c.row);
        EXPECT_EQ(WindowName(d->GetChildDialog()), c.child) << static_cast<int>(c.row);
        CloseAll(d);
    }
}

// The switches act on the player at once and mark their rows.
TEST_F(SettingsMenus, TheAudioSwitchesSetThePlayerAndMarkTheirRows) {
    player_->MutableSettings().AGP = false;
    player_->MutableSettings().PbMode = false;
    Audio* d = OpenAudio();
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(0, d->RowOf(AudioRow::kAutoGain)->control->GetValue());
    FlipSwitch(d, AudioRow::kAutoGain);
    EXPECT_TRUE(player_->Settings().AGP);
    EXPECT_NE(player_->DirtyAreas() & (1u << settings::kAreaGain), 0u);
    FlipSwitch(d, AudioRow::kPlaybackMode);
    EXPECT_TRUE(player_->Settings().PbMode);
    EXPECT_NE(player_->DirtyAreas() & (1u << settings::kAreaPlistBehaviour), 0u);
    FlipSwitch(d, AudioRow::kSilenceDetection);
    EXPECT_TRUE(player_->ProfileSilence().active);
    CloseAll(d);
    // Built again, the switches show the player.
    d = OpenAudio();
    ASSERT_NE(nullptr, d);
    EXPECT_NE(0, d->RowOf(AudioRow::kAutoGain)->control->GetValue());
    EXPECT_NE(0, d->RowOf(AudioRow::kPlaybackMode)->control->GetValue());
    EXPECT_NE(0, d->RowOf(AudioRow::kSilenceDetection)->control->GetValue());
    CloseAll(d);
}

// Two flips within the delay: two calls, each with its own value, applied
// in turn; the menu closed before they run does not stop them.
TEST_F(SettingsMenus, Two64BitFlipsQueueTwoCallsAppliedInTurn) {
    util::SetPlatformFeature(8, 1);
    MutableEngineOptions(*player_).Sfx64Bit = false;
    Audio* d = OpenAudio();
    ASSERT_NE(nullptr, d);
    FlipSwitch(d, AudioRow::k64BitEngine);
    FlipSwitch(d, AudioRow::k64BitEngine);
    CloseAll(d);
    EXPECT_FALSE(player_->EngineOptions().Sfx64Bit);
    std::vector<oxautil::EventObject*> calls;
    while (oxautil::EventObject* t = posts::TakeFirstQueued(player_->GetTaskQueue(), kTaskCall))
        calls.push_back(t);
    ASSERT_EQ(calls.size(), 2u);
    for (oxautil::EventObject* t : calls) EXPECT_EQ(t->delay, Audio::k64BitDelayMs);
    player_->RunTask(calls[0]);
    EXPECT_TRUE(player_->EngineOptions().Sfx64Bit);
    EXPECT_NE(player_->DirtyAreas() & (1u << settings::kAreaMisc), 0u);
    player_->RunTask(calls[1]);
    EXPECT_FALSE(player_->EngineOptions().Sfx64Bit);
    for (oxautil::EventObject* t : calls) player_->ReleaseTask(t);
}

// The delayed call's record: exactly one integer sets the engine, anything
// else turns it off; a value equal to the option changes nothing.
TEST_F(SettingsMenus, The64BitCallReadsOnlyOneIntegerRecord) {
    struct Case {
        int records;   // integer records of value 1
        bool pointer;  // a pointer record instead
        bool want;
    } cases[] = {{1, false, true}, {2, false, false}, {0, false, false}, {0, true, false}};
    for (const Case& c : cases) {
        MutableEngineOptions(*player_).Sfx64Bit = !c.want;
        UserDataList args;
        for (int i = 0; i < c.records; ++i) args.push_back(MakeIntegerData(1));
        if (c.pointer) args.push_back(UserDataOwned(new UserDataPtr(player_)));
        Audio::Apply64BitEngine(args);
        EXPECT_EQ(player_->EngineOptions().Sfx64Bit, c.want) << c.records << c.pointer;
    }
    player_->TakeDirtyAreas();
    MutableEngineOptions(*player_).Sfx64Bit = true;
    UserDataList same;
    same.push_back(MakeIntegerData(1));
    Audio::Apply64BitEngine(same);
    EXPECT_EQ(player_->DirtyAreas() & (1u << settings::kAreaMisc), 0u);
}

}  // namespace
}  // namespace ovix::mp
