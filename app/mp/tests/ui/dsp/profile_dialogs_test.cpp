// The profile list and the profile set-up on a real GUI manager with the list
// dialogs' test host, over a real profile list whose file lands in the test's
// folder (read back with xmllint) and a player without an interface: the
// rows (user profiles only, their descriptions, the mark on the active or,
// while a built-in profile is active, the remembered profile); a radio
// applying its profile while no sound is current and only remembering it
// while one is; the marked radio again handing back to the automatic
// choice; Cancel going back to the initial profile, Done marking the
// miscellaneous row only after a move; New twice; and the set-up's rows per
// kind, Rename (blanks change nothing), Duplicate of a copy, Delete, Reset
// and the device switch turned off.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "kestrov/testing.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "services/global_services.h"
#include "settings/audio_profiles.h"
#include "settings/setting_areas.h"
#include "text_fixture.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/test_font.h"
#include "ui/dialogs/test_screen.h"
#include "ui/dsp/install.h"
#include "ui/dsp/profiles/profile_list_dialog.h"
#include "ui/dsp/profiles/profile_setup_dialog.h"
#include "uikit/screen_grid.h"
#include "util/player_context.h"
#include "util/text.h"
#include "util/units/output_names.h"

namespace ovix::mp {
namespace {

namespace kt = kestrov::testing;
using PList = dspdialogs::CProfileListDialog;
using PSetup = dspdialogs::CProfileSetupDialog;
using Action = PSetup::EAction;

class ProfileDlgTexts final : public util::ITextProvider {
public:
    std::string GetLocalizedText(const char* key) override {
        static const std::map<std::string, std::string> words = {{"LBL__NCOPY", "copy"},
                                                                 {"LBL__PROFILE", "Profile"}};
        const auto it = words.find(key != nullptr ? key : "");
        return it != words.end() ? it->second : (key != nullptr ? key : "-");
    }
};

class ProfileDialogsTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        ASSERT_TRUE(dir_.ok());
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        util::SetTextProvider(&texts_);
        host_ = new ListDialogHost();
        host_->gui->SetFontFactory(&MakeFixedFont);
        player_ = new CPlayer();
        player_->TakeDirtyAreas();
        profiles_ = new CAudioProfiles();
        util::SetGlobalService(util::kServiceAudioProfiles, profiles_);
        profiles_->SetStores(static_cast<sql::IDevice*>(nullptr), dir_.path());
        profiles_->ResetToBuiltIns();
        dspdialogs::RegisterDialogs();
    }
    void TearDown() override {
        host_->Frame();
        host_->Frame();
        dspdialogs::UnregisterDialogs();
        player_->DiscardAllTasks();
        delete host_;
        util::SetGlobalService(util::kServiceAudioProfiles, nullptr);
        delete player_;
        util::SetTextProvider(nullptr);
        util::ScreenGrid() = saved_;
        GfxModuleTest::TearDown();
    }
    SDspState* AddUser(const std::string& name) {
        SDspState* made = profiles_->Create();
        made->name = name;
        return made;
    }
    PList* OpenList() {
        auto* d = dynamic_cast<PList*>(ProfileListDialog::Show());
        host_->Frame();
        return d;
    }
    PSetup* OpenSetup(PList* list, int64_t id) {
        auto* d = dynamic_cast<PSetup*>(list->OpenSetup(id));
        host_->Frame();
        return d;
    }
    // A button of the list's bar; the callbacks find the dialog from any of
    // its items.
    void Press(IDialogWindow* d, uint32_t type) {
        ovix::gfx::IRenderable* item = d->GetClientLayer();
        if (type == IDialogWindow::kButtonCancel) PList::OnCancel(0, item);
        if (type == IDialogWindow::kButtonDone) PList::OnDone(0, item);
        if (type == IDialogWindow::kButtonNew) PList::OnNew(0, item);
        host_->Frame();
        host_->Frame();
    }
    static void Tap(PList* d, size_t index) {
        ASSERT_LT(index, d->Choices().size());
        PList::OnRadio(1, d->Choices()[index].radio);
    }
    static std::vector<std::string> Names(IDialogWindow* d) {
        std::vector<std::string> out;
        for (ListView::ListEntryBase* e : d->GetListView()->Entries())
            if (auto* row = dynamic_cast<ListView::ListEntry*>(e); row != nullptr)
                out.push_back(util::ToUtf8(row->text));
        return out;
    }
    // xmllint's answer for an XPath over the profile file.
    std::string Xpath(const std::string& path) {
        std::string out;
        EXPECT_TRUE(kt::RunCapture({"xmllint", "--xpath", path, profiles_->FilePath()}, out))
            << path;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    std::string FileNames() { return Xpath("//*[@name]/@name"); }

    kt::TempDir dir_{"profile-dialogs"};
    ListDialogHost* host_ = nullptr;
    CPlayer* player_ = nullptr;
    CAudioProfiles* profiles_ = nullptr;  // the global service's
    ProfileDlgTexts texts_;

private:
    util::SScreenGrid saved_{};
};

// A script's `dialog ProfileListDialog::Show` goes through the entry
// table by its name, as the settings' profile row opens the list.
TEST_F(ProfileDialogsTest, TheEntryNameOpensTheList) {
    AddUser("Live");
    EXPECT_TRUE(IsScriptDialogEntry("ProfileListDialog::Show", 0));
    auto* d = dynamic_cast<PList*>(OpenDialogByWindowId("ProfileListDialog::Show"));
    host_->Frame();
    ASSERT_NE(nullptr, d);
    EXPECT_STREQ(d->GetWindow()->GetName(), "PROFILE-LIST");
    EXPECT_EQ(Names(d), std::vector<std::string>{"Live"});
    EXPECT_EQ(nullptr, OpenDialogByWindowId("ProfileListDialog::Show 1"));
}

TEST_F(ProfileDialogsTest, TheListShowsTheUserProfilesWithTheMarkedOne) {
    SDspState* live = AddUser("Live");
    SDspState* studio = AddUser("Studio");
    studio->boundDevices = {5, 9};
    profiles_->outputBindings[0] = studio->id;
    profiles_->outputBindings[3] = studio->id;
    profiles_->outputBindings[4] = live->id;
    const std::string studioText = "LBL__DEVICE, " + util::ToUtf8(util::GetOutputKindLabel(0)) +
                                   ", " + util::ToUtf8(util::GetOutputKindLabel(3));
    EXPECT_EQ(PList::RowDescription(*profiles_, studio->id), studioText);
    EXPECT_EQ(PList::RowDescription(*profiles_, live->id),
              util::ToUtf8(util::GetOutputKindLabel(4)));
    const struct {
        int64_t current, remembered;
        int32_t marked;
    } cases[] = {
        {studio->id, 0, 1},
        {live->id, studio->id, 0},
        // A built-in profile active: the remembered one is marked.
        {CAudioProfiles::kPlaybackProfileId, studio->id, 1},
        {CAudioProfiles::kPlaybackProfileId, 0, -1},
    };
    for (const auto& c : cases) {
        profiles_->currentId = c.current;
        profiles_->defaultId = c.remembered;
        PList* d = OpenList();
        ASSERT_NE(nullptr, d);
        EXPECT_STREQ(d->GetWindow()->GetName(), "PROFILE-LIST");
        EXPECT_EQ(Names(d), (std::vector<std::string>{"Live", "Studio"}));
        ASSERT_NE(nullptr, d->Selection());
        EXPECT_EQ(d->Selection()->current, c.marked) << c.current;
        EXPECT_EQ(d->Selection()->first, c.marked) << c.current;
        const auto& title = d->TitleText();
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(title.c_str()), title.length()),
                  u"PROFILE (DLG_STGS__RECORDING_TITLE)");
        Press(d, IDialogWindow::kButtonCancel);
    }
}

// A radio applies its profile and remembers it while no sound is current;
// with one current only the remembered profile changes. The marked radio
// again clears the mark and hands back to the built-in playback profile.
TEST_F(ProfileDialogsTest, ARadioAppliesItsProfileOrRemembersIt) {
    SDspState* live = AddUser("Live");
    SDspState* studio = AddUser("Studio");
    profiles_->currentId = live->id;
    profiles_->defaultId = live->id;
    PList* d = OpenList();
    ASSERT_NE(nullptr, d);
    Tap(d, 1);
    EXPECT_EQ(profiles_->currentId, studio->id);
    EXPECT_EQ(profiles_->defaultId, studio->id);
    EXPECT_EQ(d->Selection()->current, 1);

    // The player reports the profile it applied: the mark stays.
    ovix::gfx::SGUIWindowEvent report{};
    report.type = PList::kProfileReportEvent;
    report.params[0] = static_cast<uint32_t>(studio->id);
    d->OnWindowEvent(&report);
    EXPECT_EQ(d->Selection()->current, 1);
    EXPECT_EQ(d->Selection()->first, 0);

    Tap(d, 1);
    EXPECT_EQ(d->Selection()->current, -1);
    EXPECT_EQ(d->Choices()[1].radio->GetValue(), 0);
    EXPECT_EQ(profiles_->defaultId, 0);
    EXPECT_EQ(profiles_->currentId, CAudioProfiles::kPlaybackProfileId);
    // After a deselection neither Done nor Cancel does anything.
    player_->TakeDirtyAreas();
    Press(d, IDialogWindow::kButtonCancel);
    EXPECT_EQ(profiles_->currentId, CAudioProfiles::kPlaybackProfileId);
    EXPECT_EQ(player_->DirtyAreas(), 0u);

    player_->PlaybackPart().SetCurrentSound(7);
    profiles_->currentId = live->id;
    profiles_->defaultId = live->id;
    d = OpenList();
    ASSERT_NE(nullptr, d);
    Tap(d, 1);
    EXPECT_EQ(profiles_->currentId, live->id);
    EXPECT_EQ(profiles_->defaultId, studio->id);
    Press(d, IDialogWindow::kButtonDone);
    EXPECT_EQ(player_->DirtyAreas(), 1u << settings::kAreaMisc);
    player_->PlaybackPart().SetCurrentSound(0);
}

// Cancel after another choice makes the initial profile current again and
// marks the miscellaneous row; Done without a move marks nothing.
TEST_F(ProfileDialogsTest, CancelGoesBackToTheInitialProfile) {
    SDspState* live = AddUser("Live");
    AddUser("Studio");
    profiles_->currentId = live->id;
    PList* d = OpenList();
    ASSERT_NE(nullptr, d);
    Tap(d, 1);
    EXPECT_NE(profiles_->currentId, live->id);
    player_->TakeDirtyAreas();
    Press(d, IDialogWindow::kButtonCancel);
    EXPECT_EQ(profiles_->currentId, live->id);
    EXPECT_EQ(profiles_->defaultId, live->id);
    EXPECT_EQ(player_->DirtyAreas(), 1u << settings::kAreaMisc);

    player_->TakeDirtyAreas();
    d = OpenList();
    ASSERT_NE(nullptr, d);
    Press(d, IDialogWindow::kButtonDone);
    EXPECT_EQ(player_->DirtyAreas(), 0u);
}

// New twice: consecutive ids named "Profile #n", in the file at once; the
// list shows both and keeps its mark.
TEST_F(ProfileDialogsTest, NewTwiceMakesConsecutiveProfiles) {
    SDspState* live = AddUser("Live");
    profiles_->currentId = live->id;
    const int64_t n = profiles_->highestUserId + 1;
    PList* d = OpenList();
    ASSERT_NE(nullptr, d);
    Press(d, IDialogWindow::kButtonNew);
    Press(d, IDialogWindow::kButtonNew);
    const std::string first = "Profile #" + std::to_string(n);
    const std::string second = "Profile #" + std::to_string(n + 1);
    EXPECT_EQ(Names(d), (std::vector<std::string>{"Live", first, second}));
    EXPECT_EQ(d->Selection()->current, 0);
    EXPECT_NE(player_->DirtyAreas() & (1u << settings::kAreaProfiles), 0u);
    EXPECT_EQ(Xpath("string(//*[@id='" + std::to_string(n) + "']/@name)"), first);
    EXPECT_EQ(Xpath("string(//*[@id='" + std::to_string(n + 1) + "']/@name)"), second);
    Press(d, IDialogWindow::kButtonCancel);
}

// The set-up's rows per kind of profile.
TEST_F(ProfileDialogsTest, TheSetUpOffersItsActionsPerKind) {
    SDspState* live = AddUser("Live");
    EXPECT_EQ(PSetup::ActionsOf(live->id),
              (std::vector<Action>{Action::kRename, Action::kDuplicate, Action::kDelete}));
    EXPECT_EQ(PSetup::ActionsOf(CAudioProfiles::kPlaybackProfileId),
              (std::vector<Action>{Action::kDuplicate, Action::kReset}));
    PList* list = OpenList();
    ASSERT_NE(nullptr, list);
    PSetup* d = OpenSetup(list, live->id);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(list->GetChildDialog(), d);
    EXPECT_STREQ(d->GetWindow()->GetName(), "PROFILE-SETUP");
    EXPECT_EQ(Names(d),
              (std::vector<std::string>{"LBL__DEVICE", "LBL__RENAME", "LBL__DUP", "LBL__DELETE"}));
    const auto& title = d->TitleText();
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(title.c_str()), title.length()),
              u"LIVE");
    // A profile that is gone opens nothing.
    EXPECT_EQ(nullptr, list->OpenSetup(424242));
    IDialogWindow::OnDoneButton(0, d->GetClientLayer());
    host_->Frame();
    Press(list, IDialogWindow::kButtonCancel);
}

// Rename trims; blanks only leave the name; Duplicate appends the copy
// suffix again to a copy, under the next ids; Delete takes the profile out
// of the file.
TEST_F(ProfileDialogsTest, RenameDuplicateAndDeleteReachTheFile) {
    SDspState* live = AddUser("Live");
    live->boundDevices = {3};
    const int64_t liveId = live->id;
    PList* list = OpenList();
    ASSERT_NE(nullptr, list);
    PSetup* d = OpenSetup(list, liveId);
    ASSERT_NE(nullptr, d);
    d->Run(Action::kRename);
    ASSERT_NE(nullptr, host_->done);
    EXPECT_EQ(host_->entryText, u"Live");
    host_->done(u" \t ", host_->doneUser);
    EXPECT_EQ(profiles_->Find(liveId)->name, "Live");
    host_->done(u"  Bühne 東京 ", host_->doneUser);
    EXPECT_EQ(profiles_->Find(liveId)->name, "Bühne 東京");
    EXPECT_EQ(Xpath("string(//*[@id='" + std::to_string(liveId) + "']/@name)"), "Bühne 東京");
    host_->done(u"Live", host_->doneUser);

    d->Run(Action::kDuplicate);
    host_->Frame();
    const int64_t copyId = liveId + 1;
    ASSERT_NE(nullptr, profiles_->Find(copyId));
    EXPECT_EQ(profiles_->Find(copyId)->name, "Live (copy)");
    EXPECT_EQ(profiles_->Find(copyId)->boundDevices, (std::set<int64_t>{3}));
    d = OpenSetup(list, copyId);
    ASSERT_NE(nullptr, d);
    d->Run(Action::kDuplicate);
    host_->Frame();
    EXPECT_EQ(Xpath("string(//*[@id='" + std::to_string(copyId + 1) + "']/@name)"),
              "Live (copy) (copy)");
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Live", "Live (copy)", "Live (copy) (copy)"}));

    d = OpenSetup(list, copyId);
    ASSERT_NE(nullptr, d);
    d->Run(Action::kDelete);
    host_->Frame();
    EXPECT_EQ(nullptr, profiles_->Find(copyId));
    EXPECT_EQ(Xpath("count(//*[@id='" + std::to_string(copyId) + "'])"), "0");
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Live", "Live (copy) (copy)"}));
    Press(list, IDialogWindow::kButtonCancel);
}

// The device switch turned off clears every bound device; turned on it
// opens the device chooser as the set-up's child. Reset of a built-in
// profile puts its settings back and closes the set-up.
TEST_F(ProfileDialogsTest, TheDeviceSwitchAndReset) {
    SDspState* live = AddUser("Live");
    live->boundDevices = {3, 8};
    PList* list = OpenList();
    ASSERT_NE(nullptr, list);
    PSetup* d = OpenSetup(list, live->id);
    ASSERT_NE(nullptr, d);
    ASSERT_NE(nullptr, d->DeviceSwitch());
    EXPECT_EQ(d->DeviceSwitch()->GetValue(), 1);
    d->DeviceSwitch()->SetValue(0, 1);
    PSetup::OnDeviceSwitch(0, d->DeviceSwitch());
    EXPECT_TRUE(live->boundDevices.empty());
    d->DeviceSwitch()->SetValue(1, 1);
    PSetup::OnDeviceSwitch(1, d->DeviceSwitch());
    host_->Frame();
    ASSERT_NE(nullptr, d->GetChildDialog());
    EXPECT_STREQ(d->GetChildDialog()->GetWindow()->GetName(), "DEVCFG-LIST");
    IDialogWindow::OnCancelButton(0, d->GetChildDialog()->GetClientLayer());
    host_->Frame();
    host_->Frame();
    IDialogWindow::OnDoneButton(0, d->GetClientLayer());
    host_->Frame();

    SDspState* playback = profiles_->Find(CAudioProfiles::kPlaybackProfileId);
    ASSERT_NE(nullptr, playback);
    playback->preamp = -6.0f;
    d = OpenSetup(list, CAudioProfiles::kPlaybackProfileId);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(Names(d), (std::vector<std::string>{"LBL__DEVICE", "LBL__DUP", "LBL__RESET"}));
    d->Run(Action::kReset);
    host_->Frame();
    EXPECT_EQ(profiles_->Find(CAudioProfiles::kPlaybackProfileId)->preamp, SDspState().preamp);
    EXPECT_EQ(list->GetChildDialog(), nullptr);
    Press(list, IDialogWindow::kButtonCancel);
}

}  // namespace
}  // namespace ovix::mp
