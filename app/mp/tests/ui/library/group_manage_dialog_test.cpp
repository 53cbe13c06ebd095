// A group's management over a real library file and a real GUI manager: its
// rows follow the group's kind and the player's options (queue rows only
// with "Queue:", the next row only while the queue plays with entries, no
// set-up for the streaming list, bind or unbind by the stored binding),
// the titles of the streaming list and of a rating; the actions reach the
// player and close the dialog (a queue that cannot be had keeps it open);
// the set-up opens as its child; a playlist's rename trims and ignores a
// blank answer; the file name is cleaned, and Done renames the file only
// when the name changed and never over another file.
#include "ui/library/group_manage_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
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
#include "ui/library/group_setup_dialog.h"
#include "ui/library/song_dialog_host.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

namespace kt = kestrov::testing;
using GRow = CGroupManageDialog::ERow;

// Stands in for the player: the flags below decide what it answers, and each action it receives is
// added to calls as one line of text, so a test can compare the whole log and catch a missing,
// doubled or wrong call.
class ManageGroupHost final : public IGroupDialogsHost {
public:
    bool IsQueueOptionOn() override { return queue; }
    bool IsQueueActiveWithEntries() override { return queuePlaying; }
    bool EnqueueGroup(int32_t kind, uint64_t id, bool clear) override {
        Call("enqueue", kind, id, clear ? " clear" : "");
        return queueAnswer;
    }
    bool EnqueueGroupNext(int32_t kind, uint64_t id) override {
        Call("next", kind, id, "");
        return queueAnswer;
    }
    bool DequeueGroup(int32_t kind, uint64_t id) override {
        Call("dequeue", kind, id, "");
        return queueAnswer;
    }
    void ToggleMultiSelect() override { calls.push_back("multiselect"); }
    // Unlike its neighbours this one writes to the library as well as the log, because the dialog
    // picks its bind or unbind row from the stored binding. The kind goes in as the category, so
    // 5/7 stores category 5, id 7.
    bool BindCurrentEqPreset(int32_t kind, uint64_t id) override {
        Call("bind", kind, id, "");
        SEqBinding binding;
        binding.category = static_cast<uint32_t>(kind);
        binding.id = id;
        binding.presetId = 12;
        return db->BindEqPreset(static_cast<uint32_t>(kind), id, binding);
    }
    // Just logs the request. The stored binding is not touched here, so the bind row's return
    // after an unbind does not come from this class.
    void UnbindEqPreset(int32_t kind, uint64_t id) override { Call("unbind", kind, id, ""); }
    // Turns the name into UTF-8 so that tests can compare plain strings. Nothing is stored, so a
    // new title seen after a rename is the dialog's own work on the true answer.
    bool RenamePlaylist(uint64_t id, const std::u16string& name) override {
        std::string utf8;
        util::Utf16ToUtf8(utf8, reinterpret_cast<const unsigned short*>(name.c_str()), name.size());
        calls.push_back("rename " + std::to_string(id) + " " + utf8);
        return true;
    }
    void ClearRating(uint64_t rating) override {
        calls.push_back("clear " + std::to_string(rating));
    }
    void PlaylistFileRenamed(uint64_t id, const std::string& path) override {
        calls.push_back("renamed " + std::to_string(id) + " " + path);
    }
    void Refuse(const std::string& cause) override { refusals.push_back(cause); }
    // Builds one log line as the action, a space, kind/id and the extra text. For example,
    // "enqueue", 5, 7 and " clear" give "enqueue 5/7 clear"; the extra brings its own leading
    // space.
    void Call(const char* what, int32_t kind, uint64_t id, const char* extra) {
        calls.push_back(std::string(what) + " " + std::to_string(kind) + "/" + std::to_string(id) +
                        extra);
    }
    // Borrowed from the fixture. It has to be set before a bind is pressed, since
    // BindCurrentEqPreset uses it unchecked.
    CDb* db = nullptr;
    // queueAnswer is the result of enqueue, next and dequeue alike; false plays a queue that
    // cannot be had.
    bool queue = true, queuePlaying = false, queueAnswer = true;
    std::vector<std::string> calls, refusals;
};

// The media-source layer's answers as the song dialog host gives them.
class ManageFileHost final : public ISongDialogHost {
public:
    bool CurrentEntryKey(int32_t&, uint64_t&, uint64_t&) override { return false; }
    bool FindEntry(int32_t, uint64_t, uint64_t, SSongEntryInfo&) override { return false; }
    uint64_t CurrentTrackId() override { return 0; }
    bool IsPlaying() override { return false; }
    bool IsRecording() override { return false; }
    std::string ReleaseCurrentTrack() override { return {}; }
    void ResumeAt(const std::string&, bool) override {}
    // Asks the real disk, so a name counts as taken exactly when a file stands there.
    bool FileExists(const std::string& path) override { return std::filesystem::exists(path); }
    std::string LocalPath(const std::string& path) override { return path; }
    // The attempt is logged before the disk is touched, so an empty renames list proves that no
    // rename was even tried, not merely that none succeeded. On POSIX systems std::rename replaces
    // an existing target without an error, so keeping another list's file has to be decided before
    // this call.
    bool RenameFile(const std::string& from, const std::string& to) override {
        renames.push_back(from + " -> " + to);
        return std::rename(from.c_str(), to.c_str()) == 0;
    }
    void ForgetTrack(const std::string&, uint64_t) override {}
    void RereadFile(const std::string&, const std::string&) override {}
    void Refuse(const std::string&) override {}
    void ToggleMultiSelect() override {}
    std::vector<std::string> renames;
};

// Switches the playlist option and logs each request for the chooser as kind/id/entry, in place of
// opening one.
class ManagePlaylistHost final : public ListDialogHost {
public:
    void ShowAddToPlaylist(int32_t kind, uint64_t id, uint64_t entry) override {
        choosers.push_back(std::to_string(kind) + "/" + std::to_string(id) + "/" +
                           std::to_string(entry));
    }
    bool IsPlaylistOptionOn() override { return playlists; }
    bool playlists = true;
    std::vector<std::string> choosers;
};

class GroupManageDialogTest : public testing::TLibraryDialogTest<ManagePlaylistHost> {
protected:
    GroupManageDialogTest() : TLibraryDialogTest("group-manage") {}
    // The hosts are registered by address and are members of this fixture, so they must be
    // unregistered before it is destroyed. The database is filled in first so that the group host
    // is complete once the dialogs can reach it.
    void SetTestHosts(bool on) override {
        if (on) {
            group_.db = &Db();
            SetGroupDialogsHost(&group_);
            SetSongDialogHost(&files_);
        } else {
            SetSongDialogHost(nullptr);
            SetGroupDialogsHost(nullptr);
        }
    }
    // The set-up dialog is registered too, because the manage dialog opens it as its child.
    void RegisterTestDialogs(bool on) override {
        CGroupManageDialog::Register(on);
        CGroupSetupDialog::Register(on);
    }
    // Shows the dialog and runs one frame before handing it over. The result is null when nothing
    // was shown or when the window is of another class, so callers check it first.
    CGroupManageDialog* Open(int32_t kind, uint64_t id, int32_t hide = 0) {
        auto* d = dynamic_cast<CGroupManageDialog*>(GroupManageDialog::Show({kind, id}, hide));
        host_->Frame();
        return d;
    }
    // Keeps the buttons' order, so comparing the result with a list checks the sequence of the
    // rows as well as their presence.
    static std::vector<GRow> Rows(CGroupManageDialog* d) {
        std::vector<GRow> rows;
        for (const auto& b : d->Buttons()) rows.push_back(b.second);
        return rows;
    }
    // A playlist file "Mix.m3u8" in its own folder, listed by the library.
    std::string AddPlaylist() {
        const std::string folder = dir_.File("lists");
        std::filesystem::create_directories(folder);
        // The two files differ in content on purpose: if Mix.m3u8 were moved over Taken.m3u8, the
        // second line of the latter would be gone.
        kt::WriteFile(folder + "/Mix.m3u8", "#EXTM3U\n");
        kt::WriteFile(folder + "/Taken.m3u8", "#EXTM3U\n# another list\n");
        // The playlist (50) points to its folder (40) through loc, and its filename holds the bare
        // name, so the full path is the two joined.
        Sql("INSERT INTO plist_directory (guid, parent, path) VALUES (40, 0, '" + folder +
            "'); INSERT INTO plist_ext_details_v2 (guid, loc, filename, name, tracks) VALUES "
            "(50, 40, 'Mix.m3u8', 'Mix', 0);");
        // The rows were inserted by plain SQL, so the library's caches are reloaded before a
        // dialog looks the playlist up.
        database_->Db().ReloadLibraryCaches(false);
        return folder;
    }
    // Plays a whole text entry: the press makes the dialog ask for text, the host holds the
    // callback, and calling it with its user pointer delivers the answer. A failed ASSERT leaves
    // this helper but not the calling test.
    void Type(CGroupManageDialog* d, GRow row, const std::u16string& text) {
        d->Press(row);
        ASSERT_NE(host_->done, nullptr);
        host_->done(text.c_str(), host_->doneUser);
        host_->Frame();
    }

    ManageGroupHost group_;
    ManageFileHost files_;
};

TEST_F(GroupManageDialogTest, TheRowsFollowTheKindAndTheOptions) {
    // The first two cases differ just in whether the queue plays, which costs the idle one its
    // next row. The artist case has the queue playing with the option off, which shows that the
    // option wins.
    const struct {
        const char* name;
        int32_t kind;
        bool queue, playing, playlists;
        // Handed on to Show; the one case that passes 1 expects no multi-selection row.
        int32_t hide;
        std::vector<GRow> rows;
    } cases[] = {
        {"album, queue playing",
         5,
         true,
         true,
         true,
         0,
         {GRow::kEnqueue, GRow::kClearQueue, GRow::kEnqueueNext, GRow::kDequeue,
          GRow::kAddToPlaylist, GRow::kSetup, GRow::kMultiSelect, GRow::kBindEq, GRow::kRemove}},
        {"album, queue idle",
         5,
         true,
         false,
         true,
         0,
         {GRow::kEnqueue, GRow::kClearQueue, GRow::kDequeue, GRow::kAddToPlaylist, GRow::kSetup,
          GRow::kMultiSelect, GRow::kBindEq, GRow::kRemove}},
        {"artist, no queue, no playlists, no multi-selection",
         4,
         false,
         true,
         false,
         1,
         {GRow::kSetup, GRow::kRemove}},
        {"streaming", 8, false, false, false, 0, {GRow::kMultiSelect}},
        {"rating",
         11,
         false,
         false,
         false,
         0,
         {GRow::kSetup, GRow::kMultiSelect, GRow::kClearRating, GRow::kRemove}},
        {"playlist without a file",
         2,
         false,
         false,
         false,
         0,
         {GRow::kSetup, GRow::kMultiSelect, GRow::kRename, GRow::kRemovePlaylist}},
        {"folder",
         9,
         false,
         false,
         false,
         0,
         {GRow::kSetup, GRow::kMultiSelect, GRow::kBindEq, GRow::kRemove}},
        {"subfolder", 16, false, false, false, 0, {GRow::kSetup, GRow::kMultiSelect}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        group_.queue = c.queue;
        group_.queuePlaying = c.playing;
        host_->playlists = c.playlists;
        // Id 3 has no stored binding, hence the bind rows, and no playlist record, hence no
        // file-name row for the playlist case.
        CGroupManageDialog* d = Open(c.kind, 3, c.hide);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(Rows(d), c.rows);
        d->Close(true);
        host_->Frame();
    }
}

TEST_F(GroupManageDialogTest, TheStreamingListAndARatingHaveTheirTitles) {
    CGroupManageDialog* d = Open(8, 0);
    ASSERT_NE(d, nullptr);
    // The expected text takes the same trip through the wide conversion as a window title, so both
    // sides are altered alike.
    EXPECT_EQ(util::ToUtf8(d->TitleText()),
              util::ToUtf8(
                  util::WideFromUtf8(util::ToUtf8(LocalizedText("LBL__PLL_STREAMING")).c_str())));
    d->Close(true);
    host_->Frame();
    d = Open(11, 4);
    ASSERT_NE(d, nullptr);
    const std::string prefix = util::ToUtf8(LocalizedText("LBL__PLL_RATINGS")) + ": ";
    // Just the prefix is compared; how the rating itself is written after it is left open.
    EXPECT_EQ(d->Data()->title.substr(0, prefix.size()), prefix);
}

TEST_F(GroupManageDialogTest, TheActionsReachThePlayerAndClose) {
    // Without a playing queue the dialog would have no next row to press.
    group_.queuePlaying = true;
    // The two cases with a false answer expect the same call as their true twins, but a dialog
    // that stays open.
    const struct {
        GRow row;
        bool answer;
        std::string call;
        bool closes;
    } cases[] = {
        {GRow::kEnqueue, true, "enqueue 5/7", true},
        {GRow::kEnqueue, false, "enqueue 5/7", false},
        {GRow::kEnqueueNext, true, "next 5/7", true},
        {GRow::kDequeue, true, "dequeue 5/7", true},
        {GRow::kDequeue, false, "dequeue 5/7", false},
        {GRow::kMultiSelect, true, "multiselect", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // The host outlives each dialog, so its log is emptied for every case.
        group_.calls.clear();
        group_.queueAnswer = c.answer;
        CGroupManageDialog* d = Open(5, 7);
        ASSERT_NE(d, nullptr);
        d->Press(c.row);
        host_->Frame();
        EXPECT_EQ(group_.calls, (std::vector<std::string>{c.call}));
        // Looked up by window id and not through d, which may no longer exist once the dialog has
        // closed.
        EXPECT_EQ(FindOpenDialog(CGroupManageDialog::kWindowId) == nullptr, c.closes);
        if (!c.closes) {
            d->Close(true);
            host_->Frame();
        }
    }
    // The clear switch goes with the enqueue.
    group_.calls.clear();
    group_.queueAnswer = true;
    CGroupManageDialog* d = Open(5, 7);
    ASSERT_NE(d, nullptr);
    // Set before the press, because a successful enqueue closes the dialog. The table's plain
    // "enqueue 5/7" shows that a newly opened dialog starts with the switch off.
    d->SetClearQueue(true);
    d->Press(GRow::kEnqueue);
    host_->Frame();
    EXPECT_EQ(group_.calls, (std::vector<std::string>{"enqueue 5/7 clear"}));
    // Add to playlist hands the group to the chooser.
    d = Open(5, 7);
    ASSERT_NE(d, nullptr);
    d->Press(GRow::kAddToPlaylist);
    host_->Frame();
    // The closing 0 is the entry: the group is handed over as a whole, with no single entry
    // picked.
    EXPECT_EQ(host_->choosers, (std::vector<std::string>{"5/7/0"}));
    EXPECT_EQ(FindOpenDialog(CGroupManageDialog::kWindowId), nullptr);
}

TEST_F(GroupManageDialogTest, SetUpOpensAsAChildAndBindingSwitchesTheRow) {
    CGroupManageDialog* d = Open(5, 7);
    ASSERT_NE(d, nullptr);
    d->Press(GRow::kSetup);
    host_->Frame();
    auto* setup = dynamic_cast<CGroupSetupDialog*>(d->GetChildDialog());
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->Data()->kind, 5);
    EXPECT_EQ(setup->Data()->id, 7u);
    setup->Close(true);
    host_->Frame();
    // Binding and unbinding leave the dialog open, unlike the queue actions, so d is used on
    // through both presses.
    d->Press(GRow::kBindEq);
    host_->Frame();
    host_->Frame();
    const std::vector<GRow> rows = Rows(d);
    EXPECT_NE(std::find(rows.begin(), rows.end(), GRow::kUnbindEq), rows.end());
    EXPECT_EQ(std::find(rows.begin(), rows.end(), GRow::kBindEq), rows.end());
    // Read by a separate sqlite3 process, which sees what has reached the library file and not
    // what the dialog or a cache holds. Kind 5 lands in the album table with the group's id as
    // guid.
    std::string out;
    ASSERT_TRUE(
        kt::RunCapture({"sqlite3", "-batch", "-noheader", CDb::DatabasePath(dir_.File("lib")),
                        "SELECT guid FROM plist_album_eq;"},
                       out));
    EXPECT_EQ(out, "7\n");
    d->Press(GRow::kUnbindEq);
    host_->Frame();
    host_->Frame();
    EXPECT_EQ(group_.calls, (std::vector<std::string>{"bind 5/7", "unbind 5/7"}));
    const std::vector<GRow> after = Rows(d);
    EXPECT_NE(std::find(after.begin(), after.end(), GRow::kBindEq), after.end());
}

TEST_F(GroupManageDialogTest, APlaylistRenamesTrimmedAndItsFileOnlyToAFreeName) {
    const std::string folder = AddPlaylist();
    CGroupManageDialog* d = Open(2, 50);
    ASSERT_NE(d, nullptr);
    // A playlist with a file shows two facts, its file name and then its folder.
    ASSERT_EQ(d->InfoRows().size(), 2u);
    EXPECT_EQ(d->InfoRows()[0].second, "Mix.m3u8");
    EXPECT_EQ(d->InfoRows()[1].second, folder);
    // The display name: trimmed, a blank answer changes nothing.
    Type(d, GRow::kRename, u"   ");
    Type(d, GRow::kRename, u"  Road Trip ");
    // One entry after two answers: the blank one made no call at all, and the other arrived
    // without its outer spaces.
    EXPECT_EQ(group_.calls, (std::vector<std::string>{"rename 50 Road Trip"}));
    EXPECT_EQ(d->Data()->title, "Road Trip");
    // The window title is in capitals, while the data keeps the name as typed.
    EXPECT_EQ(util::ToUtf8(d->TitleText()), "ROAD TRIP");
    // The file name: refused names leave it; Done shows only after a change.
    const struct {
        std::u16string typed;
        std::string name;
        bool changed;
    } edits[] = {
        {u"..", "Mix.m3u8", false},
        {u" . ", "Mix.m3u8", false},
        {u"a/b\nc.m3u8", "a_b_c.m3u8", true},
    };
    for (const auto& e : edits) {
        Type(d, GRow::kEditFileName, e.typed);
        EXPECT_EQ(d->Data()->fileName, e.name);
        EXPECT_EQ(d->Data()->fileNameChanged, e.changed);
    }
    // Over another list's file: refused, both files stay.
    Type(d, GRow::kEditFileName, u"Taken.m3u8");
    // Counted just before Done, so that the check concerns this refusal alone, whatever the
    // earlier edits caused.
    const size_t refused = group_.refusals.size();
    d->Data()->OnDone(d);
    EXPECT_EQ(group_.refusals.size(), refused + 1);
    EXPECT_TRUE(files_.renames.empty());
    EXPECT_TRUE(std::filesystem::exists(folder + "/Mix.m3u8"));
    // That the file exists would not be enough, as an overwritten one exists too; its content
    // shows that it is still the other list.
    const kt::Bytes taken = kt::ReadFile(folder + "/Taken.m3u8");
    EXPECT_EQ(std::string(taken.begin(), taken.end()), "#EXTM3U\n# another list\n");
    // A free name: renamed, the library told.
    Type(d, GRow::kEditFileName, u"Trip.m3u8");
    // The same dialog is used after the refusal, so a refused Done must leave it able to take
    // another name and try again.
    d->Data()->OnDone(d);
    EXPECT_EQ(files_.renames,
              (std::vector<std::string>{folder + "/Mix.m3u8 -> " + folder + "/Trip.m3u8"}));
    EXPECT_TRUE(std::filesystem::exists(folder + "/Trip.m3u8"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/Mix.m3u8"));
    // The log still holds the earlier display-name rename, so the last entry is the one checked;
    // it carries the full new path.
    EXPECT_EQ(group_.calls.back(), "renamed 50 " + folder + "/Trip.m3u8");
}

TEST_F(GroupManageDialogTest, DoneWithTheSameNameDoesNothing) {
    AddPlaylist();
    CGroupManageDialog* d = Open(2, 50);
    ASSERT_NE(d, nullptr);
    Type(d, GRow::kEditFileName, u"Mix.m3u8");
    d->Data()->OnDone(d);
    // The typed name belongs to a file that exists, the playlist's own. An empty refusal list
    // therefore shows that an unchanged name is not mistaken for one taken by another list.
    EXPECT_TRUE(files_.renames.empty());
    EXPECT_TRUE(group_.refusals.empty());
    EXPECT_TRUE(group_.calls.empty());
}

}  // namespace
}  // namespace ovix::mp
