// The removal dialog on a real GUI manager over a recording host: which
// targets offer Delete (never "/", a place prefix, the Documents folder, a
// folder holding the player's own folders, a UPnP or device-library item, a
// cue track, the further folder lists), the remembered choice, and what
// Done removes and how: per item in a multi-selection, Ignore wherever the
// Delete row was not offered, the refresh only where a whole list went.
// The rules' table runs on real folders and a link made here.
#include "ui/library/file_remove_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "gfx_fixture.h"
#include "kestrov/testing.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/list_view.h"
#include "ui/dialogs/test_screen.h"
#include "ui/library/removal_rules.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

namespace kt = kestrov::testing;

// What the dialog did, one line per call, in order.
class RemovalHost final : public IFileRemovalHost {
public:
    // Reads the same flag that SetIgnoreByDefault writes, so a choice stored by one dialog is the
    // starting choice of the next one opened in the same test. Tests that need a fixed start set
    // ignoreDefault themselves.
    bool IgnoreByDefault() override { return ignoreDefault; }
    void SetIgnoreByDefault(bool ignore) override {
        ignoreDefault = ignore;
        calls.push_back(std::string("default ") + (ignore ? "ignore" : "delete"));
    }
    // A miss returns false and leaves out as it was. The key needs kind, list and entry together,
    // so {5, 1, 4} does not find {5, 3, 4}.
    bool FindEntry(int32_t kind, uint64_t list, uint64_t entry, SRemovalEntry& out) override {
        auto found = entries.find({kind, list, entry});
        if (found == entries.end()) return false;
        out = found->second;
        return true;
    }
    // The map is ordered by kind, then list, then entry, so the ids come out ascending. The
    // expected logs rely on that: entries 1 and 2 of queue list 6 are removed in that order,
    // whatever order the test added them in. An unknown list gives an empty vector.
    std::vector<uint64_t> ListEntryIds(int32_t kind, uint64_t list) override {
        std::vector<uint64_t> ids;
        for (const auto& [key, entry] : entries)
            if (std::get<0>(key) == kind && std::get<1>(key) == list)
                ids.push_back(std::get<2>(key));
        return ids;
    }
    // An id missing from the map returns false, which is how the tests model a folder the library
    // does not know.
    bool FolderPath(uint64_t id, SRemovalEntry& out) override {
        auto found = folders.find(id);
        if (found == folders.end()) return false;
        out = found->second;
        return true;
    }
    bool PlaylistFilePath(uint64_t id, SRemovalEntry& out) override {
        auto found = playlists.find(id);
        if (found == playlists.end()) return false;
        out = found->second;
        return true;
    }
    removal::SKeptFolders KeptFolders() override { return kept; }
    bool IsMultiSelectOn() override { return multiSelect; }
    std::vector<SRemovalItem> Selection() override { return selection; }
    // Clears the flag as well as logging, so a test that opens a second dialog for a selection has
    // to set multiSelect again first.
    void EndMultiSelect() override {
        multiSelect = false;
        calls.push_back("end selection");
    }
    // The delay goes into the log because Done is expected to call this twice: with 4294967295,
    // the largest 32-bit value, before the removals and with 3000 after them.
    void PostponeWatches(uint64_t ms) override { calls.push_back("watches " + std::to_string(ms)); }
    // Only logs: the entry stays in the map and nothing on disk is touched. One set of entries can
    // therefore serve several cases, and paths to files that do not exist are enough for the
    // tests.
    void RemoveTrack(int32_t kind, uint64_t list, uint64_t entry, bool del) override {
        calls.push_back((del ? "delete track " : "ignore track ") + std::to_string(kind) + " " +
                        std::to_string(list) + " " + std::to_string(entry));
    }
    // Expected once per batch, after the last track, and not once per track. It is also missing
    // from the log when only a folder or a playlist file goes.
    void FinishTracks() override { calls.push_back("finish"); }
    void RemovePlaylistFile(uint64_t id, bool del) override {
        calls.push_back((del ? "delete playlist " : "ignore playlist ") + std::to_string(id));
    }
    void RemoveFolder(uint64_t id, bool del) override {
        calls.push_back((del ? "delete folder " : "ignore folder ") + std::to_string(id));
    }
    void PostLibraryRefresh() override { calls.push_back("refresh"); }
    void RefreshPlaylists() override { calls.push_back("playlists"); }
    void ShowRemovalNotice() override { calls.push_back("notice"); }

    bool ignoreDefault = false;
    bool multiSelect = false;
    // Keyed by kind, list and entry id. Lists of different kinds may share ids without clashing.
    std::map<std::tuple<int32_t, uint64_t, uint64_t>, SRemovalEntry> entries;
    std::map<uint64_t, SRemovalEntry> folders, playlists;
    std::vector<SRemovalItem> selection;
    removal::SKeptFolders kept;
    std::vector<std::string> calls;
};

// Holds two hosts: dialogs_ gives the dialogs their GUI, while host_ answers for the library and
// logs what Done asks of it. Tests fill host_'s maps, open a dialog with OpenEntry or OpenList,
// and compare the log that Done returns.
class FileRemoveDialogTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        ASSERT_TRUE(dir_.ok());
        // SetTestScreen comes next, so the grid is copied first; TearDown writes this copy back
        // through the same reference, and later tests do not inherit the 480 by 800 screen.
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        dialogs_ = new ListDialogHost();
        documents_ = dir_.File("Documents");
        library_ = dir_.File("data/library");
        music_ = dir_.File("music");
        for (const std::string& f : {documents_, library_, music_ + "/album"})
            std::filesystem::create_directories(f);
        // Documents has no kept folder above it, while the library folder sits one level down in
        // "data". That lets the tests tell a kept folder itself from a folder that merely contains
        // one.
        host_.kept.folders = {documents_, library_};
        // Hands over a pointer to a fixture member, so TearDown has to reset it to null before the
        // fixture is destroyed.
        SetFileRemovalHost(&host_);
        CFileRemoveDialog::Register(true);
    }
    void TearDown() override {
        CFileRemoveDialog::Register(false);
        SetFileRemovalHost(nullptr);
        dialogs_->Frame();
        delete dialogs_;
        util::ScreenGrid() = saved_;
        GfxModuleTest::TearDown();
    }
    // Uses one string for both the path as the library spells it and the real path on storage. The
    // default cue value has all 64 bits set and stands for no cue index; the tests show that 0
    // counts as none too, while 77 marks a cue track.
    SRemovalEntry Local(const std::string& path, uint64_t cue = ~uint64_t{0}) {
        return SRemovalEntry{path, path, cue};
    }
    // Opens the dialog for one entry, or for the whole list when entry is 0. The cast gives null
    // if nothing opened or another class did, so callers assert on the result before using it.
    CFileRemoveDialog* OpenEntry(int32_t kind, uint64_t list, uint64_t entry) {
        const uint64_t pair[2] = {static_cast<uint64_t>(kind), list};
        auto* d = dynamic_cast<CFileRemoveDialog*>(FileRemoveDialog::Show(pair, entry));
        dialogs_->Frame();
        return d;
    }
    // Opens the dialog for a list as a thing in itself, such as a folder or a playlist file; the
    // list's id is then the id of that folder or playlist.
    CFileRemoveDialog* OpenList(int32_t kind, uint64_t list) {
        const uint64_t pair[2] = {static_cast<uint64_t>(kind), list};
        auto* d = dynamic_cast<CFileRemoveDialog*>(FileRemoveDialog::ShowForPair(pair));
        dialogs_->Frame();
        return d;
    }
    static size_t Rows(CFileRemoveDialog* d) { return d->GetListView()->Entries().size(); }
    // Done, then the calls it made.
    std::vector<std::string> Done(CFileRemoveDialog* d) {
        // Drops whatever was logged before Done, so the result holds only the calls Done itself
        // made.
        host_.calls.clear();
        d->Data()->OnDone(d);
        // Copied before the dialog is destroyed, so a call made while it closes cannot slip into
        // the result. The dialog must not be used after this helper returns.
        std::vector<std::string> calls = host_.calls;
        d->Destroy();
        dialogs_->Frame();
        return calls;
    }

    kt::TempDir dir_{"file-remove"};
    util::SScreenGrid saved_{};
    ListDialogHost* dialogs_ = nullptr;
    // GoogleTest builds a new fixture for each test, so every test starts with empty maps,
    // multi-selection off and Delete as the remembered choice.
    RemovalHost host_;
    std::string documents_, library_, music_;
};

TEST_F(FileRemoveDialogTest, DeleteIsOfferedOnlyForWhatMayGoFromStorage) {
    host_.entries[{5, 1, 10}] = Local(music_ + "/album/a.flac");
    host_.entries[{5, 1, 11}] = SRemovalEntry{"upnp://server/item/7", "", ~uint64_t{0}};
    host_.entries[{5, 1, 12}] = SRemovalEntry{"itunes://song/3", "", ~uint64_t{0}};
    host_.entries[{5, 1, 13}] = Local(music_ + "/album/sheet.flac", 77);
    host_.entries[{5, 1, 14}] = Local(music_ + "/album/plain.flac", 0);
    host_.folders[20] = Local(music_ + "/album");
    host_.folders[21] = Local(documents_);
    // The kept library folder is data/library, so deleting "data" would take it along even though
    // "data" itself is not in the kept list.
    host_.folders[22] = Local(dir_.File("data"));  // holds the library folder
    host_.folders[23] = SRemovalEntry{"/", "/", 0};
    host_.folders[24] = SRemovalEntry{"usd0://", "", 0};
    host_.folders[25] = SRemovalEntry{"idoc://", documents_, 0};
    host_.folders[26] = Local(documents_ + "/Sub");
    // The two dot-dots climb from data/library to the temporary folder and "data" leads down
    // again, so this is folder 22 with a trailing slash. A plain string comparison with the kept
    // paths would miss it.
    host_.folders[27] = Local(library_ + "/../../data/");  // the same folder, spelt otherwise
    host_.playlists[30] = Local(documents_ + "/list.m3u8");
    struct SCase {
        int32_t mode, kind;
        uint64_t list, entry;
        bool offered;
        const char* why;
    };
    // Mode 0 opens through OpenEntry and mode 1 through OpenList, which ignores entry. Unknown ids
    // differ by mode: entry 99 still offers Delete, folder 28 does not. Kinds 16 and 17 reuse
    // folder 20, which is deletable under kind 9, so there the kind alone withholds the row.
    const SCase cases[] = {
        {0, 5, 1, 10, true, "a local track"},
        {0, 5, 1, 11, false, "a UPnP item"},
        {0, 5, 1, 12, false, "the device library"},
        {0, 5, 1, 13, false, "a cue track"},
        {0, 5, 1, 14, true, "cue index 0 is no cue track"},
        {0, 5, 1, 99, true, "an entry that is not found"},
        {1, 9, 20, 0, true, "a music folder"},
        {1, 9, 21, 0, false, "the Documents folder"},
        {1, 9, 22, 0, false, "a folder holding the player's own"},
        {1, 9, 23, 0, false, "the root"},
        {1, 9, 24, 0, false, "a bare mount prefix"},
        {1, 9, 25, 0, false, "the Documents prefix"},
        {1, 9, 26, 0, true, "a folder inside Documents"},
        {1, 9, 27, 0, false, "dot-dot spelling of a kept folder"},
        {1, 9, 28, 0, false, "a folder the library does not know"},
        {1, 16, 20, 0, false, "folder list 16"},
        {1, 17, 20, 0, false, "folder list 17"},
        {1, 2, 30, 0, true, "a playlist file"},
        {1, 5, 40, 0, true, "a group list"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        CFileRemoveDialog* d =
            c.mode == 0 ? OpenEntry(c.kind, c.list, c.entry) : OpenList(c.kind, c.list);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->DeleteRowShown(), c.offered);
        // The Ignore row is there in both cases; only the Delete row comes and goes.
        EXPECT_EQ(Rows(d), c.offered ? 2u : 1u);
        const std::string title = util::ToUtf8(d->TitleText());
        // The suffix is six characters long. The length test comes first because size() is
        // unsigned, and subtracting 6 from a shorter title would wrap to a huge position.
        const bool cue = title.size() >= 6 && title.compare(title.size() - 6, 6, " (CUE)") == 0;
        // Only entry 13 carries a cue index that counts; entry 14, with index 0, must get no
        // suffix.
        EXPECT_EQ(cue, c.entry == 13) << title;
        d->Destroy();
        dialogs_->Frame();
    }
}

TEST_F(FileRemoveDialogTest, TheChoiceStartsFromTheRememberedOneAndIsStoredWhenItChanges) {
    host_.entries[{5, 1, 10}] = Local(music_ + "/album/a.flac");
    struct SCase {
        bool remembered;
        bool tapIgnore;  // the Ignore radio tapped, else Delete
        const char* track;
        const char* stored;  // the call storing the choice, or none
    };
    const SCase cases[] = {
        {false, true, "ignore track 5 1 10", "default ignore"},
        {false, false, "delete track 5 1 10", nullptr},
        {true, false, "delete track 5 1 10", "default delete"},
        {true, true, "ignore track 5 1 10", nullptr},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.track);
        // The remembered choice is set in both hosts, here and in the dialog settings, so the two
        // agree in every case. True and 1 both mean Ignore.
        host_.ignoreDefault = c.remembered;
        dialogs_->settings.removeSetting = c.remembered ? 1 : 0;
        CFileRemoveDialog* d = OpenEntry(5, 1, 10);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->Choices().size(), 2u);
        // The remembered choice's radio is the one on.
        EXPECT_EQ(d->IdAt(0), CFileRemoveDialog::kChoiceIgnore);
        auto* ignore = d->Choices()[0].radio;
        auto* del = d->Choices()[1].radio;
        ASSERT_NE(ignore, nullptr);
        ASSERT_NE(del, nullptr);
        EXPECT_EQ(ignore->GetValue() != 0, c.remembered);
        EXPECT_EQ(del->GetValue() != 0, !c.remembered);
        // A tap turns the tapped radio on, the other off; a tap on the one
        // already on leaves it on.
        ovix::gfx::IGUIItem* tapped = c.tapIgnore ? ignore : del;
        // Imitates the GUI, which flips the value before the callback runs. When Delete is already
        // on, the flip turns it off, and OnRadio has to turn it back on for the checks below to
        // hold.
        const int32_t toggled = tapped->GetValue() != 0 ? 0 : 1;
        tapped->SetValue(toggled, 0);
        CFileRemoveDialog::OnRadio(toggled, tapped);
        EXPECT_EQ(ignore->GetValue() != 0, c.tapIgnore);
        EXPECT_EQ(del->GetValue() != 0, !c.tapIgnore);
        std::vector<std::string> expected;
        // The choice is stored before the first removal call, and only if it differs from the
        // remembered one. Starting from Delete and tapping Ignore gives "default ignore", then the
        // watches, the track, finish, the watches again and the notice.
        if (c.stored != nullptr) expected.push_back(c.stored);
        expected.insert(expected.end(),
                        {"watches 4294967295", c.track, "finish", "watches 3000", "notice"});
        EXPECT_EQ(Done(d), expected);
    }
}

TEST_F(FileRemoveDialogTest, WithoutTheDeleteRowDoneNeverDeletes) {
    // Whatever the remembered choice says.
    host_.ignoreDefault = false;
    dialogs_->settings.removeSetting = 0;
    host_.entries[{5, 1, 11}] = SRemovalEntry{"upnp://server/item/7", "", ~uint64_t{0}};
    host_.folders[21] = Local(documents_);
    // This path could be deleted as a folder of kind 9, so under kind 16 it is the list's kind and
    // not the path that rules Delete out.
    host_.folders[16] = Local(music_ + "/album");
    CFileRemoveDialog* d = OpenEntry(5, 1, 11);
    ASSERT_NE(d, nullptr);
    // The only choice offered is not stored as the remembered one.
    EXPECT_EQ(Done(d), (std::vector<std::string>{"watches 4294967295", "ignore track 5 1 11",
                                                 "finish", "watches 3000", "notice"}));
    // Each round starts again with Delete remembered, the setting under which a wrong deletion
    // would show.
    host_.ignoreDefault = false;
    for (const auto& [kind, id] : {std::pair{9, uint64_t{21}}, std::pair{16, uint64_t{16}}}) {
        SCOPED_TRACE(kind);
        d = OpenList(kind, id);
        ASSERT_NE(d, nullptr);
        const std::vector<std::string> calls = Done(d);
        EXPECT_NE(std::find(calls.begin(), calls.end(), "ignore folder " + std::to_string(id)),
                  calls.end());
        // The search is for a part of the string, so it catches "default delete" as well as any
        // deletion of a track, playlist or folder.
        for (const std::string& call : calls) EXPECT_EQ(call.find("delete"), std::string::npos);
        host_.ignoreDefault = false;
    }
}

// No radio is tapped: the remembered choice is Delete, so Done runs with it, and no "default" call
// appears because the choice did not change.
TEST_F(FileRemoveDialogTest, EachTargetKindIsRemovedItsOwnWay) {
    host_.entries[{7, 6, 1}] = Local(music_ + "/album/q1.flac");
    host_.entries[{7, 6, 2}] = Local(music_ + "/album/q2.flac");
    host_.entries[{5, 3, 4}] = Local(music_ + "/album/b.flac");
    host_.entries[{5, 3, 5}] = SRemovalEntry{"upnp://s/5", "", ~uint64_t{0}};
    host_.folders[20] = Local(music_ + "/album");
    host_.playlists[30] = Local(documents_ + "/list.m3u8");
    struct SCase {
        int32_t mode, kind;
        uint64_t list, entry;
        std::vector<std::string> removals;  // between the watches' two calls
    };
    // Entry 0 in mode 0 means the whole list. The group list shows that the decision is made per
    // entry: with Delete chosen, entry 4 is deleted, while entry 5, a UPnP item, is only ignored.
    const SCase cases[] = {
        // The queue: every entry, and no library refresh.
        {0, 7, 6, 0, {"delete track 7 6 1", "delete track 7 6 2", "finish"}},
        // A group list: each entry by its own path, then the refresh.
        {0, 5, 3, 0, {"delete track 5 3 4", "ignore track 5 3 5", "finish", "refresh"}},
        {1, 2, 30, 0, {"delete playlist 30", "playlists"}},
        {1, 9, 20, 0, {"delete folder 20"}},
        // Other whole lists in list mode: nothing.
        {1, 5, 3, 0, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.kind));
        CFileRemoveDialog* d =
            c.mode == 0 ? OpenEntry(c.kind, c.list, c.entry) : OpenList(c.kind, c.list);
        ASSERT_NE(d, nullptr);
        std::vector<std::string> expected{"watches 4294967295"};
        expected.insert(expected.end(), c.removals.begin(), c.removals.end());
        // The second watches call and the notice come even when nothing was removed, as in the
        // last case.
        expected.insert(expected.end(), {"watches 3000", "notice"});
        EXPECT_EQ(Done(d), expected);
    }
}

TEST_F(FileRemoveDialogTest, TheSelectionIsRemovedItemByItemOnItsOwnPaths) {
    // Opened for nothing, as the selection's dialog opens it; Delete chosen.
    host_.entries[{5, 3, 4}] = Local(music_ + "/album/b.flac");
    host_.entries[{5, 3, 5}] = SRemovalEntry{"upnp://s/5", "", ~uint64_t{0}};
    host_.entries[{5, 3, 6}] = SRemovalEntry{"itunes://song/6", "", ~uint64_t{0}};
    host_.entries[{5, 3, 7}] = Local(music_ + "/album/sheet.flac", 9);
    host_.entries[{4, 8, 4}] = Local(music_ + "/album/b.flac");
    host_.entries[{4, 8, 5}] = SRemovalEntry{"upnp://s/5", "", ~uint64_t{0}};
    host_.playlists[30] = Local(documents_ + "/list.m3u8");
    host_.playlists[31] = SRemovalEntry{"upnp://s/list", "", 0};
    host_.multiSelect = true;
    // Each item is kind, list, entry. A playlist file carries its id in the list place, so {2, 30,
    // 0} is playlist 30. {4, 8, 0} names all of list 8 and expands to entries 4 and 5. Removals
    // follow the order of the selection; list 8 brings the refresh, and the playlist files bring
    // the playlists call.
    host_.selection = {{5, 3, 5}, {5, 3, 4}, {2, 30, 0}, {2, 31, 0},
                       {4, 8, 0}, {5, 3, 6}, {5, 3, 7}};
    CFileRemoveDialog* d = OpenEntry(0, 0, 0);
    ASSERT_NE(d, nullptr);
    // The row is offered although some selected items cannot be deleted; those are turned into
    // Ignore one by one on Done.
    ASSERT_TRUE(d->DeleteRowShown());
    EXPECT_EQ(Done(d),
              (std::vector<std::string>{
                  "watches 4294967295", "ignore track 5 3 5", "delete track 5 3 4",
                  "delete playlist 30", "ignore playlist 31", "delete track 4 8 4",
                  "ignore track 4 8 5", "ignore track 5 3 6", "ignore track 5 3 7", "finish",
                  "end selection", "refresh", "playlists", "watches 3000", "notice"}));
    // A selection of entries alone queues no refresh.
    host_.multiSelect = true;
    host_.selection = {{5, 3, 4}};
    d = OpenEntry(0, 0, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Done(d),
              (std::vector<std::string>{"watches 4294967295", "delete track 5 3 4", "finish",
                                        "end selection", "watches 3000", "notice"}));
}

// Calls the rule directly, without a dialog or a host, giving it the library's spelling of a path,
// the real path and the kept folders.
TEST(RemovalRules, FoldersThatArePlacesOrHoldTheKeptOnesAreNeverDeleted) {
    kt::TempDir dir("removal-rules");
    ASSERT_TRUE(dir.ok());
    const std::string kept = dir.File("home/app/Documents");
    const std::string music = dir.File("home/music");
    // These folders have to exist on disk for the link case: by its spelling music/link lies
    // inside the music, and only following the link shows that it leads to home/app, which holds
    // the kept folder.
    std::filesystem::create_directories(kept);
    std::filesystem::create_directories(music + "/a");
    // A link to the kept folder's parent from inside the music.
    std::filesystem::create_directory_symlink(dir.File("home/app"), music + "/link");
    const removal::SKeptFolders folders{{kept, ""}};
    struct SCase {
        std::string path, real;
        bool may;
    };
    // A kept folder protects itself and everything above it, but not what lies inside it: home and
    // home/app are refused, while Documents/inner may go. The path music/../app comes down to
    // home/app and is refused as well.
    const SCase cases[] = {
        {music + "/a/x.flac", music + "/a/x.flac", true},
        {music + "/a", music + "/a", true},
        {music, music, true},
        {kept, kept, false},
        {kept + "/", kept + "/", false},
        {dir.File("home/app"), dir.File("home/app"), false},
        {dir.File("home"), dir.File("home"), false},
        {music + "/../app", music + "/../app", false},
        {music + "/link", music + "/link", false},
        {kept + "/inner", kept + "/inner", true},
        {kept + "inner", kept + "inner", true},  // a sibling sharing the prefix
        {"/", "/", false},
        {"//", "//", false},
        {"", "", false},
        {"usd0://", "", false},
        {"usd7:///", "", false},
        {"uwps://", "", false},
        {"idoc://", kept, false},
        {"idoc://Sub", kept + "/Sub", true},
        {"upnp://host/item", "", false},
        {"itunes://123", "", false},
        {"smb://host/share/a.flac", "", true},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(removal::MayDeleteFromStorage(c.path, c.real, folders), c.may) << c.path;
}

// Works on the text alone, so none of these paths needs to exist.
TEST(RemovalRules, PathsAreNormalisedLexically) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/", "/a/b"},
        {"/a//b/./c", "/a/b/c"},
        {"/a/b/../c", "/a/c"},
        {"/../a", "/a"},
        {"/", "/"},
        {"a/../..", ".."},
        {"", ""},
        {"/a/..", "/"},
    };
    // A dot-dot removes the part before it: "/a/b/../c" loses b and becomes "/a/c". At the root
    // there is nothing to remove, so "/../a" gives "/a", but a relative path keeps the surplus
    // one, and "a/../.." ends as "..". A trailing slash is dropped except for the root itself.
    for (const auto& [in, out] : cases) EXPECT_EQ(removal::NormalFolderPath(in), out) << in;
}

}  // namespace
}  // namespace ovix::mp
