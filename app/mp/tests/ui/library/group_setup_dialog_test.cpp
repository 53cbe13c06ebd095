// A group's set-up over a real library file and a real GUI manager: it opens
// on the stored setting as sqlite3 reads plist_group_setup_v3 (the group's
// row, else the category's, else the category's default mode), Done stores
// only a change (sqlite3 shows the row), the two file-name switches exclude
// each other, Undo clears the options and keeps the mode; the sort-mode
// chooser offers composer, rating and tempo only when the player has them,
// names the category default in its title, and Done with nothing marked
// sets the category's default; a source's set-up also sets its record's
// MetaFilename, and the source dialog's set-up row opens it as its child.
#include "ui/library/group_setup_dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "gfx_fixture.h"
#include "kestrov/testing.h"
#include "library_fixture.h"
#include "ovixsql/sql.h"
#include "playlists/lists_host.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/library_dialog_fixture.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/list_view.h"
#include "ui/dialogs/test_screen.h"
#include "ui/library/group_dialogs_host.h"
#include "ui/sources/source_manage_dialog.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

namespace kt = kestrov::testing;
using ESwitch = CGroupSetupDialog::ESwitch;

class SetupGroupHost final : public IGroupDialogsHost {
public:
    bool IsComposerCategoryOn() override { return composer; }
    bool IsRatingOptionOn() override { return rating; }
    bool HasAnalysedTempo() override { return tempo; }
    void OnGroupSetupStored(int32_t kind, uint64_t id) override {
        stored.push_back(std::to_string(kind) + "/" + std::to_string(id));
    }
    bool composer = false, rating = false, tempo = false;
    std::vector<std::string> stored;
};

class GroupSetupDialogTest : public testing::TLibraryDialogTest<> {
protected:
    GroupSetupDialogTest() : TLibraryDialogTest("group-setup") {}
    void SetTestHosts(bool on) override { SetGroupDialogsHost(on ? &group_ : nullptr); }
    void RegisterTestDialogs(bool on) override {
        CGroupSetupDialog::Register(on);
        CSourceManageDialog::Register(on);
    }
    CGroupSetupDialog* Open(int32_t kind, uint64_t id) {
        auto* d = dynamic_cast<CGroupSetupDialog*>(GroupSetupDialog::Show(kind, id));
        host_->Frame();
        return d;
    }
    static std::string Text(const char* key) { return util::ToUtf8(LocalizedText(key)); }
    // The labels of the chooser's entries, one a line.
    static std::string Labels(ui::IListSelectDialog* chooser) {
        std::string text;
        for (const auto& e : chooser->Entries()) text += e->name + "\n";
        return text;
    }

    SetupGroupHost group_;
};

TEST_F(GroupSetupDialogTest, ItOpensOnTheStoredSettingElseTheCategoryDefault) {
    // Album 7 has its own row, album 8 only the category's, folder 9 and
    // artist 4 none; a stored name that matches no mode reads as 0.
    Sql("INSERT INTO plist_group_setup_v3 (guid, type, sorder, flags) VALUES "
        "(7, 5, 'TRACK_NR', 6), (0, 5, 'ARTIST_ALBUM', 2), (0, 12, 'track_nr', 1);");
    const struct {
        int32_t kind;
        uint64_t id;
        uint32_t mode;
        uint32_t flags;
    } cases[] = {
        {5, 7, 10, 6},  // its own row: "TRACK_NR"
        {5, 8, 7, 2},   // the category's row: "ARTIST_ALBUM"
        {9, 3, 12, 0},  // no row: folders' default
        {4, 3, 0, 0},   // no row: artists have no default
        {12, 3, 0, 1},  // "track_nr" is no stored name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.id));
        CGroupSetupDialog* d = Open(c.kind, c.id);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Data()->sortMode, c.mode);
        EXPECT_EQ(d->Data()->flags, c.flags);
        // Four switches and the sort row; each switch shows its bit.
        EXPECT_EQ(d->GetListView()->Entries().size(), 5u);
        for (ESwitch s : {ESwitch::kReverse, ESwitch::kTrackNumbers, ESwitch::kFromMetadata,
                          ESwitch::kFileName}) {
            ASSERT_NE(d->SwitchItem(s), nullptr);
            EXPECT_EQ(d->SwitchItem(s)->GetValue() != 0,
                      CGroupSetupDialog::SwitchShowsOn(s, c.flags));
        }
        d->Close(true);
        host_->Frame();
    }
    // The track-number switch shows on while its bit is clear.
    EXPECT_TRUE(CGroupSetupDialog::SwitchShowsOn(ESwitch::kTrackNumbers, 0));
    EXPECT_FALSE(CGroupSetupDialog::SwitchShowsOn(ESwitch::kTrackNumbers, 4));
}

TEST_F(GroupSetupDialogTest, DoneStoresOnlyAChangeAndTellsThePlayer) {
    CGroupSetupDialog* d = Open(5, 42);
    ASSERT_NE(d, nullptr);
    // Nothing changed: no row is made.
    d->Data()->OnDone(d);
    EXPECT_EQ(Sqlite3("SELECT count(*) FROM plist_group_setup_v3;"), "0");
    EXPECT_TRUE(group_.stored.empty());
    d->Switch(ESwitch::kReverse, true);
    d->Switch(ESwitch::kTrackNumbers, false);
    d->Data()->sortMode = 6;
    d->Data()->OnDone(d);
    EXPECT_EQ(Sqlite3("SELECT guid, type, sorder, flags FROM plist_group_setup_v3;"),
              "42|5|ARTIST_YEAR_ALBUM|6");
    EXPECT_EQ(group_.stored, (std::vector<std::string>{"5/42"}));
    d->Close(true);
    host_->Frame();
    // Reopened, it shows what was stored; Undo clears the options only.
    d = Open(5, 42);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Data()->sortMode, 6u);
    EXPECT_EQ(d->Data()->flags, 6u);
    d->Data()->OnUndo(d);
    EXPECT_EQ(d->Data()->flags, 0u);
    EXPECT_EQ(d->SwitchItem(ESwitch::kReverse)->GetValue(), 0);
    EXPECT_NE(d->SwitchItem(ESwitch::kTrackNumbers)->GetValue(), 0);
    d->Data()->OnDone(d);
    EXPECT_EQ(Sqlite3("SELECT guid, type, sorder, flags FROM plist_group_setup_v3;"),
              "42|5|ARTIST_YEAR_ALBUM|0");
}

TEST_F(GroupSetupDialogTest, TheFileNameSwitchesExcludeEachOther) {
    CGroupSetupDialog* d = Open(9, 5);
    ASSERT_NE(d, nullptr);
    const struct {
        ESwitch which;
        bool on;
        uint32_t flags;
    } steps[] = {
        {ESwitch::kFileName, true, 8},      {ESwitch::kFromMetadata, true, 1},  // takes bit 3 away
        {ESwitch::kFileName, true, 8},                                          // and the reverse
        {ESwitch::kFileName, false, 0},     {ESwitch::kFromMetadata, true, 1},
        {ESwitch::kFromMetadata, false, 0},
    };
    for (const auto& s : steps) {
        d->Switch(s.which, s.on);
        EXPECT_EQ(d->Data()->flags, s.flags);
        // Switched on, the other one is shown off at once.
        if (!s.on) continue;
        EXPECT_EQ(d->SwitchItem(ESwitch::kFileName)->GetValue() != 0, (s.flags & 8) != 0);
        EXPECT_EQ(d->SwitchItem(ESwitch::kFromMetadata)->GetValue() != 0, (s.flags & 1) != 0);
    }
}

TEST_F(GroupSetupDialogTest, TheChooserOffersWhatThePlayerHasAndDefaultsWhenNoneIsMarked) {
    const std::string year_album = Text("LBL__DESC_YEAR") + ", " + Text("LBL__DESC_ALBUM");
    const struct {
        bool composer, rating, tempo;
        size_t entries;
    } offers[] = {
        // The ten modes always offered, and each of the three while the
        // player has it.
        {false, false, false, 10},
        {true, false, false, 11},
        {true, true, false, 12},
        {true, true, true, 13},
    };
    for (const auto& o : offers) {
        group_.composer = o.composer;
        group_.rating = o.rating;
        group_.tempo = o.tempo;
        CGroupSetupDialog* d = Open(5, 9);
        ASSERT_NE(d, nullptr);
        ui::IListSelectDialog* chooser = d->OpenSortChooser();
        host_->Frame();
        ASSERT_NE(chooser, nullptr);
        const std::string labels = Labels(chooser);
        EXPECT_EQ(chooser->Entries().size(), o.entries) << labels;
        EXPECT_EQ(labels.find(Text("LBL__DESC_COMPOSER") + "\n") != std::string::npos, o.composer);
        EXPECT_EQ(labels.find(Text("LBL__PLL_RATINGS") + "\n") != std::string::npos, o.rating);
        EXPECT_EQ(labels.find(Text("LBL__PLL_TEMPO") + "\n") != std::string::npos, o.tempo);
        EXPECT_NE(labels.find(year_album + "\n"), std::string::npos);
        EXPECT_NE(labels.find(Text("LBL__TIME") + " (" + Text("LBL__FILE") + ")\n"),
                  std::string::npos);
        // Its own group's title; the album's default (10) is marked.
        EXPECT_EQ(util::ToUtf8(chooser->TitleText()),
                  util::ToUtf8(util::WideFromUtf8(Text("DLG_GRPSETUP__SORT_BY").c_str())));
        for (const auto& e : chooser->Entries()) EXPECT_EQ(e->selected, e->id == 10) << e->id;
        chooser->Close(true);
        d->Close(true);
        host_->Frame();
    }
    // Done with nothing marked: the category's default mode.
    const struct {
        int32_t kind;
        uint32_t mode;
    } defaults[] = {{5, 10}, {9, 12}, {4, 0}};
    for (const auto& c : defaults) {
        SCOPED_TRACE(c.kind);
        CGroupSetupDialog* d = Open(c.kind, 0);
        ASSERT_NE(d, nullptr);
        d->Data()->sortMode = 1;
        auto* chooser = dynamic_cast<ListSelectDialog*>(d->OpenSortChooser());
        host_->Frame();
        ASSERT_NE(chooser, nullptr);
        // The category default names itself in the title.
        EXPECT_EQ(
            util::ToUtf8(chooser->TitleText()),
            util::ToUtf8(util::WideFromUtf8(
                (Text("DLG_GRPSETUP__SORT_BY") + " (" + Text("LBL__DEFAULT") + ")").c_str())));
        for (const auto& e : chooser->Entries()) e->selected = false;
        chooser->Apply(false);
        EXPECT_EQ(d->Data()->sortMode, c.mode);
        host_->Frame();
        // A mode marked and confirmed is the window data's at once.
        chooser = dynamic_cast<ListSelectDialog*>(d->OpenSortChooser());
        host_->Frame();
        ASSERT_NE(chooser, nullptr);
        for (const auto& e : chooser->Entries()) e->selected = e->id == 11;
        chooser->Apply(false);
        EXPECT_EQ(d->Data()->sortMode, 11u);
        EXPECT_EQ(Sqlite3("SELECT count(*) FROM plist_group_setup_v3;"), "0");
        d->Close(true);
        host_->Frame();
    }
}

TEST_F(GroupSetupDialogTest, ASourcesSetUpCarriesItsFileNameOptionAndOpensFromItsDialog) {
    Sql("INSERT INTO plist (guid, name, data) VALUES (6, 'Music', "
        "'AutoRefresh:0;Ignore:0;IgnoreUser:0;MetaFilename:0');");
    auto* source = dynamic_cast<CSourceManageDialog*>(SourceManageDialog::Show(6, u"Music"));
    host_->Frame();
    ASSERT_NE(source, nullptr);
    source->Press(CSourceManageDialog::ERow::kSetup);
    host_->Frame();
    auto* d = dynamic_cast<CGroupSetupDialog*>(FindOpenDialog(CGroupSetupDialog::kWindowId));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(source->GetChildDialog(), d);
    EXPECT_EQ(d->Data()->kind, 10);
    EXPECT_EQ(d->Data()->id, 6u);
    // The source dialog stays open under it.
    EXPECT_NE(FindOpenDialog(CSourceManageDialog::kWindowId), nullptr);
    d->Switch(ESwitch::kFromMetadata, true);
    d->Data()->OnDone(d);
    EXPECT_EQ(Sqlite3("SELECT guid, type, sorder, flags FROM plist_group_setup_v3;"),
              "6|10|DEFAULT|1");
    EXPECT_NE(Sqlite3("SELECT data FROM plist WHERE guid = 6;").find("MetaFilename:1"),
              std::string::npos);
    d->Switch(ESwitch::kFromMetadata, false);
    d->Data()->OnDone(d);
    EXPECT_NE(Sqlite3("SELECT data FROM plist WHERE guid = 6;").find("MetaFilename:0"),
              std::string::npos);
}

}  // namespace
}  // namespace ovix::mp
