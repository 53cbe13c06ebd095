// The sources list and one source's set-up over a real library file and a
// real GUI manager: the rows are the plist table's as sqlite3 reads it (name,
// folders joined by "; ", the empty-path error, the AutoRefresh switch), the
// Refresh row's two answers (no source: the "SOURCE" command and the switch
// falls back; else the refresh of all), a scan seen on a tick shows the
// progress bar at 500 ms and its end takes both away, a source event
// rebuilds the list; the set-up offers Ignore or Unignore by the stored
// flag, posts the enabling and closes, renames only to a non-empty text.
#include "ui/sources/sources_setup_dialog.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "gfx_fixture.h"
#include "kestrov/testing.h"
#include "library_fixture.h"
#include "ovixgfx/gui.h"
#include "ovixsql/sql.h"
#include "playlists/lists_host.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/library_dialog_fixture.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/list_view.h"
#include "ui/dialogs/test_screen.h"
#include "ui/sources/source_manage_dialog.h"
#include "ui/sources/source_setup_dialog.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

namespace kt = kestrov::testing;

// What the sources dialogs ask of the player, as it was asked.
class SourcesDialogHost final : public ListDialogHost {
public:
    bool IsScanInProgress() override { return scanning; }
    // A source has a scan state when its id is a key of scanned. The caller may pass a null state
    // to ask only that; otherwise it gets 0.
    bool GetSourceScanState(uint32_t id, uint8_t* state) override {
        if (scanned.count(id) == 0) return false;
        if (state != nullptr) *state = 0;
        return true;
    }
    void SetSourceAutoRefresh(uint32_t id, bool on) override {
        calls.push_back("auto " + std::to_string(id) + " " + (on ? "1" : "0"));
    }
    // Logs the name in UTF-8, so that a test can compare it with a narrow literal: u"Ærø" becomes
    // "rename 6 Ærø".
    void RenameSource(uint32_t id, const char16_t* name) override {
        std::string utf8;
        std::size_t n = 0;
        while (name[n] != 0) ++n;
        util::Utf16ToUtf8(utf8, reinterpret_cast<const unsigned short*>(name), n);
        calls.push_back("rename " + std::to_string(id) + " " + utf8);
    }
    void RescanSource(uint32_t id) override { calls.push_back("scan " + std::to_string(id)); }
    void EditSourceFolders(uint32_t id) override { calls.push_back("edit " + std::to_string(id)); }
    void PostNamedCommand(const char* name) override {
        calls.push_back(std::string("command ") + name);
    }
    void RefreshSources(bool on) override { calls.push_back(on ? "refresh 1" : "refresh 0"); }
    void PostSourceEnable(uint32_t id, bool enable) override {
        calls.push_back("enable " + std::to_string(id) + " " + (enable ? "1" : "0"));
    }
    // Keeps one listener per event type: a second subscription to the same type replaces the
    // first. The key is a std::string, so types match by their text and not by the pointer.
    void Subscribe(void* listener, const char* type, BusCallback callback) override {
        bus[type] = {listener, callback};
    }
    void UnsubscribeAll(void* listener) override {
        // erase hands back the next entry, so the loop steps on by itself only past entries it
        // keeps; advancing an erased iterator would be undefined.
        for (auto it = bus.begin(); it != bus.end();)
            it = it->second.first == listener ? bus.erase(it) : std::next(it);
    }
    // Plays the player's part: calls the callback of that type at once with its listener and a
    // null payload. A type nobody subscribed to is passed over.
    void Announce(const char* type) {
        const auto found = bus.find(type);
        if (found != bus.end()) found->second.second(found->second.first, nullptr);
    }

    bool scanning = false;
    std::map<uint32_t, bool> scanned;
    // The logging overrides append here in call order. The tests compare the whole list, so a call
    // too many fails them as surely as a missing one.
    std::vector<std::string> calls;
    // Event type to its listener and callback. The listeners are not owned, and a dialog has to
    // take itself out before it goes: one test checks that the map is empty after closing.
    std::map<std::string, std::pair<void*, BusCallback>> bus;
};

class SourcesSetupDialogTest : public testing::TLibraryDialogTest<SourcesDialogHost> {
protected:
    SourcesSetupDialogTest() : TLibraryDialogTest("sources-setup") {}
    // Switches all three dialogs on or off together, because the tests open the set-up and manage
    // dialogs directly too, without going through the list.
    void RegisterTestDialogs(bool on) override {
        CSourcesSetupDialog::Register(on);
        CSourceSetupDialog::Register(on);
        CSourceManageDialog::Register(on);
    }
    // Opens the list and runs one frame before handing it out. The result is null when Show gives
    // no CSourcesSetupDialog, so callers assert on it first.
    CSourcesSetupDialog* OpenList() {
        auto* d = dynamic_cast<CSourcesSetupDialog*>(SourcesSetupDialog::Show());
        host_->Frame();
        return d;
    }
};

TEST_F(SourcesSetupDialogTest, TheRowsAreThePlistTableAsSqlite3ReadsIt) {
    // Each source covers another case: 7 has two folders to join and a name outside ASCII, 3 has
    // no folder and gets the error text, 9 is ignored and must be listed all the same.
    Sql("INSERT INTO plist (guid, name, data) VALUES "
        "(7, 'Ærø — 東京', 'AutoRefresh:1;Ignore:0;IgnoreUser:0;MetaFilename:0'), "
        "(3, 'Empty', 'AutoRefresh:0;Ignore:0;IgnoreUser:0;MetaFilename:0'), "
        "(9, 'Off', 'AutoRefresh:0;Ignore:1;IgnoreUser:1;MetaFilename:0');"
        "INSERT INTO plist_directory_top_level (guid, plist, path) VALUES "
        "(70, 7, '/music/a'), (71, 7, '/music/b'), (90, 9, 'usd0://x');");
    CSourcesSetupDialog* d = OpenList();
    ASSERT_NE(d, nullptr);
    // The reference: every source in the table's order, its folders joined,
    // its AutoRefresh item.
    const std::string expected = Sqlite3(
        "SELECT p.guid || '|' || p.name || '|' || IFNULL((SELECT group_concat(path, '; ') FROM "
        "(SELECT path FROM plist_directory_top_level t WHERE t.plist = p.guid ORDER BY "
        "t.rowid)), '" +
        util::ToUtf8(LocalizedText("LBL__ERROR")) + ": " +
        util::ToUtf8(LocalizedText("LBL__ZERO_PATH")) +
        "') || '|' || (instr(IFNULL(p.data, ''), 'AutoRefresh:1') > 0) FROM plist p ORDER BY "
        "p.rowid;");
    std::string shown;
    // Builds one line per row in the shape of the query's output, for example "7|Ærø —
    // 東京|/music/a; /music/b|1". A row without a switch gives -1, which the query's 0 or 1 can
    // never equal.
    for (const auto& r : d->SourceRows()) {
        if (!shown.empty()) shown += "\n";
        shown += std::to_string(r.sourceId) + "|" + r.name + "|" + r.description + "|" +
                 std::to_string(r.row->control != nullptr ? r.row->control->GetValue() : -1);
    }
    EXPECT_EQ(shown, expected);
    // The Refresh row comes first, then one row per source.
    EXPECT_EQ(d->GetListView()->Entries().size(), 1 + d->SourceRows().size());
}

TEST_F(SourcesSetupDialogTest, TheRefreshRowAsksForASourceWhileThereIsNone) {
    struct SCase {
        bool withSource;
        std::vector<std::string> calls;
        int32_t after;
    };
    const SCase cases[] = {
        {false, {"command SOURCE"}, 0},
        {true, {"refresh 1"}, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.withSource);
        Sql("DELETE FROM plist;");
        if (c.withSource)
            Sql("INSERT INTO plist (guid, name, data) VALUES (4, 'Music', 'AutoRefresh:0');");
        host_->calls.clear();
        CSourcesSetupDialog* d = OpenList();
        ASSERT_NE(d, nullptr);
        ASSERT_NE(d->RefreshSwitch(), nullptr);
        // The value goes to 1 before the handler runs, as after a user's tap. The 0 expected
        // without a source therefore shows that the switch was put back, not that it never moved.
        d->RefreshSwitch()->SetValue(1, 0);
        d->OnRefreshSwitched(1);
        EXPECT_EQ(host_->calls, c.calls);
        EXPECT_EQ(d->RefreshSwitch()->GetValue(), c.after);
        d->Close(true);
        host_->Frame();
    }
}

TEST_F(SourcesSetupDialogTest, AScanSeenOnATickShowsTheProgressUntilItEnds) {
    Sql("INSERT INTO plist (guid, name, data) VALUES (4, 'Music', 'AutoRefresh:1');");
    CSourcesSetupDialog* d = OpenList();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetProgressBar(), nullptr);
    EXPECT_TRUE(host_->requests.empty());
    // No event announces the scan: the flag is set and a frame run, so the dialog has to find it
    // by asking IsScanInProgress.
    host_->scanning = true;
    host_->Frame();
    EXPECT_NE(d->GetProgressBar(), nullptr);
    // Nobody touched the switch: it follows the scan, going to 1 here and back to 0 when the scan
    // ends.
    EXPECT_EQ(d->RefreshSwitch()->GetValue(), 1);
    ASSERT_EQ(host_->requests.size(), 1u);
    EXPECT_EQ(host_->requests[0].ms, 500);
    host_->scanning = false;
    host_->Frame();
    EXPECT_EQ(d->GetProgressBar(), nullptr);
    EXPECT_EQ(d->RefreshSwitch()->GetValue(), 0);
    EXPECT_TRUE(host_->requests.empty());
}

TEST_F(SourcesSetupDialogTest, ASourceEventRebuildsTheListAndTheSwitchesReachThePlayer) {
    Sql("DELETE FROM plist; INSERT INTO plist (guid, name, data) VALUES (4, 'Music', "
        "'AutoRefresh:0');");
    CSourcesSetupDialog* d = OpenList();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->SourceRows().size(), 1u);
    // The handler gets the control and no source id, so it must find the row the control belongs
    // to: source 4, hence "auto 4 1".
    d->SourceRows()[0].row->control->SetValue(1, 0);
    d->OnSourceSwitched(d->SourceRows()[0].row->control, 1);
    EXPECT_EQ(host_->calls, (std::vector<std::string>{"auto 4 1"}));
    // The row goes into the table without the dialog being told; the test looks for the second row
    // after the event and a frame.
    Sql("INSERT INTO plist (guid, name, data) VALUES (5, 'Talks', 'AutoRefresh:1');");
    for (const char* event :
         {"DEVENT_TYPE__SRC_ADD", "DEVENT_TYPE__SRC_RENAME", "DEVENT_TYPE__SRC_DEL",
          "DEVENT_TYPE__SRC_STATE", "DEVENT_TYPE__SRC_REFRESH"})
        EXPECT_EQ(host_->bus.count(event), 1u) << event;
    host_->Announce("DEVENT_TYPE__SRC_ADD");
    host_->Frame();
    ASSERT_EQ(d->SourceRows().size(), 2u);
    EXPECT_EQ(d->SourceRows()[1].name, "Talks");
    d->Close(true);
    host_->Frame();
    // Closing must drop all five subscriptions; an entry left behind would still point at the
    // closed dialog.
    EXPECT_TRUE(host_->bus.empty());
}

TEST_F(SourcesSetupDialogTest, TheSetUpOffersIgnoreOrUnignoreByTheStoredFlag) {
    using ERow = CSourceSetupDialog::ERow;
    struct SCase {
        const char* data;
        const char* key;
        const char* call;
    };
    const SCase cases[] = {
        {"AutoRefresh:0;Ignore:0;IgnoreUser:0", "LBL__IGNORE", "enable 6 0"},
        {"AutoRefresh:0;Ignore:1;IgnoreUser:1", "LBL__UNIGNORE", "enable 6 1"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.data);
        Sql("DELETE FROM plist; INSERT INTO plist (guid, name, data) VALUES (6, 'Music', '" +
            std::string(c.data) + "');");
        host_->calls.clear();
        auto* d = dynamic_cast<CSourceSetupDialog*>(SourceSetupDialog::Show(6));
        host_->Frame();
        ASSERT_NE(d, nullptr);
        std::vector<ERow> rows;
        for (const auto& b : d->Buttons()) rows.push_back(b.second);
        EXPECT_EQ(rows, (std::vector<ERow>{ERow::kEdit, ERow::kScan, ERow::kRename, ERow::kIgnore,
                                           ERow::kDelete}));
        EXPECT_STREQ(d->IgnoreRowKey(), c.key);
        // The call is expected right after the press, before the frame; the window itself is
        // looked up after the frame.
        d->Press(ERow::kIgnore);
        EXPECT_EQ(host_->calls, (std::vector<std::string>{c.call}));
        host_->Frame();
        EXPECT_EQ(FindOpenDialog(CSourceSetupDialog::kWindowId), nullptr);
    }
}

TEST_F(SourcesSetupDialogTest, RenameTakesOnlyANonEmptyText) {
    Sql("INSERT INTO plist (guid, name, data) VALUES (6, 'Music', 'AutoRefresh:0');");
    auto* d = dynamic_cast<CSourceSetupDialog*>(SourceSetupDialog::Show(6));
    host_->Frame();
    ASSERT_NE(d, nullptr);
    // The title shows the name in capitals, while the entry below must open with the name as
    // stored, "Music".
    EXPECT_EQ(util::ToUtf8(d->TitleText()), "MUSIC");
    d->Press(CSourceSetupDialog::ERow::kRename);
    EXPECT_EQ(host_->entryText, u"Music");
    ASSERT_NE(host_->done, nullptr);
    // The test calls the kept callback itself, as a finished text entry would. The empty text must
    // leave no call and the old title.
    host_->done(u"", host_->doneUser);
    EXPECT_TRUE(host_->calls.empty());
    EXPECT_EQ(util::ToUtf8(d->TitleText()), "MUSIC");
    host_->done(u"Ærø", host_->doneUser);
    EXPECT_EQ(host_->calls, (std::vector<std::string>{"rename 6 Ærø"}));
    d->Press(CSourceSetupDialog::ERow::kEdit);
    d->Press(CSourceSetupDialog::ERow::kScan);
    // The log was not cleared after the rename, so its line comes first; the three presses all go
    // to one dialog, which renaming leaves open.
    EXPECT_EQ(host_->calls, (std::vector<std::string>{"rename 6 Ærø", "edit 6", "scan 6"}));
}

TEST_F(SourcesSetupDialogTest, TheManageDialogListsTheFoldersAndOffersIgnoreByTheFlag) {
    using ERow = CSourceManageDialog::ERow;
    struct SCase {
        const char* data;
        bool ignored;
        const char* call;
    };
    const SCase cases[] = {
        {"AutoRefresh:0;Ignore:0;IgnoreUser:0", false, "enable 6 0"},
        {"AutoRefresh:0;Ignore:1;IgnoreUser:1", true, "enable 6 1"},
        // A record that does not parse counts as not ignored.
        {"", false, "enable 6 0"},
    };
    // Inserted once, before the loop: the rounds delete from plist only, and each of them reads
    // the same three folders again.
    Sql("INSERT INTO plist_directory_top_level (guid, plist, path) VALUES (60, 6, '/m/one'), "
        "(61, 6, '/m/two'), (62, 6, '/m/three');");
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.data);
        Sql("DELETE FROM plist; INSERT INTO plist (guid, name, data) VALUES (6, 'Music', '" +
            std::string(c.data) + "');");
        host_->calls.clear();
        auto* d = dynamic_cast<CSourceManageDialog*>(SourceManageDialog::Show(6, u"Music"));
        host_->Frame();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Ignored(), c.ignored);
        std::vector<ERow> rows;
        for (const auto& b : d->Buttons()) rows.push_back(b.second);
        EXPECT_EQ(rows, (std::vector<ERow>{ERow::kEdit, ERow::kScan, ERow::kRename, ERow::kSetup,
                                           ERow::kIgnore, ERow::kDelete}));
        // Six button rows and the folders' row, one folder a line.
        EXPECT_EQ(d->GetListView()->Entries().size(), 7u);
        // char(10) ends each path with a newline, so the folders come one a line in rowid order:
        // /m/one, /m/two, /m/three.
        EXPECT_EQ(CSourceManageDialog::FoldersText(6),
                  Sqlite3("SELECT group_concat(path || char(10), '') FROM (SELECT path FROM "
                          "plist_directory_top_level WHERE plist = 6 ORDER BY rowid);") +
                      "\n");
        d->Press(ERow::kIgnore);
        EXPECT_EQ(host_->calls, (std::vector<std::string>{c.call}));
        host_->Frame();
        EXPECT_EQ(FindOpenDialog(CSourceManageDialog::kWindowId), nullptr);
    }
}

TEST_F(SourcesSetupDialogTest, TheManageDialogRenamesToTheTrimmedText) {
    Sql("INSERT INTO plist (guid, name, data) VALUES (6, 'Music', 'AutoRefresh:0');");
    auto* d = dynamic_cast<CSourceManageDialog*>(SourceManageDialog::Show(6, u"Music"));
    host_->Frame();
    ASSERT_NE(d, nullptr);
    // The order of the cases matters: the two refused texts come while the name is still Music,
    // and the last one changes it. name is what the dialog's data must hold afterwards.
    const struct {
        const char16_t* typed;
        std::vector<std::string> calls;
        std::u16string name;
    } cases[] = {
        {u"   ", {}, u"Music"},
        {u"", {}, u"Music"},
        {u"  Ærø  ", {"rename 6 Ærø"}, u"Ærø"},
    };
    for (const auto& c : cases) {
        host_->calls.clear();
        d->Press(CSourceManageDialog::ERow::kRename);
        ASSERT_NE(host_->done, nullptr);
        host_->done(c.typed, host_->doneUser);
        EXPECT_EQ(host_->calls, c.calls);
        EXPECT_EQ(d->Data()->name, c.name);
    }
}

}  // namespace
}  // namespace ovix::mp
