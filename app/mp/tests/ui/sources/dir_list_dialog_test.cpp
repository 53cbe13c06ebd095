// The folder browser on a real GUI manager over a real folder tree: its
// helpers' edge cases (what lies under a root, the natural order against a
// key written here, the new source's name, the root rows' texts), the
// levels (only folders, in natural order, an empty level's notice, back
// keeping the browser open with the default listener and closing it with
// one that agrees), the marks made from the selection, and the root list
// replaced: a selection under "X2" survives the loss of the root "X".
#include "ui/sources/dir_list_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/documents.h"
#include "gfx_fixture.h"
#include "kestrov/testing.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/list_view.h"
#include "ui/dialogs/test_screen.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

namespace stdfs = std::filesystem;
namespace kt = kestrov::testing;

// The order the browser is meant to list: blanks dropped, each digit run
// padded to 20 digits, ASCII letters folded.
std::string NaturalKey(const std::string& name) {
    std::string key;
    for (size_t i = 0; i < name.size();) {
        if (name[i] == ' ') {
            ++i;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(name[i])) != 0) {
            size_t end = i;
            while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end])) != 0)
                ++end;
            key += std::string(20 - (end - i), '0') + name.substr(i, end - i);
            i = end;
            continue;
        }
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
        ++i;
    }
    return key;
}

std::string L(const char* key) { return util::ToUtf8(LocalizedText(key)); }

// A listener that lets a back at the top close the browser, and counts.
class ClosingListener final : public IDirListEventListener {
public:
    explicit ClosingListener(int* closed) : closed_(closed) {}
    void Destroy() override { delete this; }
    bool MayCloseAtTop(CDirListDialog*) override { return true; }
    void ClosedAtTop(CDirListDialog*) override { ++*closed_; }
    void OnFinished(CDirListDialog*) override {}

private:
    int* closed_;
};

TEST(DirListHelpers, APathIsUnderARootOnlyAtASeparator) {
    const struct {
        const char* path;
        const char* root;
        bool under;
    } cases[] = {
        {"/media/X", "/media/X", true},
        {"/media/X/a", "/media/X", true},
        {"/media/X2", "/media/X", false},
        {"/media/X2/a", "/media/X", false},
        {"/MEDIA/x/a", "/media/X", true},
        {"/media/X/", "/media/X/", true},
        {"/media/Xa", "/media/X/", false},
        {"smb://h\\s\\a", "smb://h\\s", true},
        {"usd2://Music", "usd2://", true},
        {"usd20://Music", "usd2://", false},
        {"/media", "/media/X", false},
        {"anything", "", false},
        {"uwps:///tmp/a b/c", "uwps:///tmp/a b", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dirlist::IsUnderRoot(c.path, c.root), c.under) << c.path << " in " << c.root;
}

TEST(DirListHelpers, NaturalOrderFollowsTheKeyAndTheRootListSplits) {
    std::vector<std::string> names = {"Disk 10", "disk 2", "Disk 1",    "a10b",    "a9b",
                                      "x 1",     "x1 0",   "track 100", "track 20"};
    std::vector<std::string> expected = names;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return NaturalKey(a) < NaturalKey(b); });
    dirlist::SortNatural(names);
    EXPECT_EQ(names, expected);
    EXPECT_EQ((std::vector<std::string>{"Disk 1", "disk 2", "Disk 10"}),
              std::vector<std::string>(expected.begin() + 2, expected.begin() + 5));
    EXPECT_EQ(dirlist::SplitRoots("/;idoc://;;usd0://;"),
              (std::vector<std::string>{"/", "idoc://", "usd0://"}));
    EXPECT_TRUE(dirlist::SplitRoots(";;").empty());
}

TEST(DirListHelpers, OneFolderNamesTheSourceAfterItsLastPart) {
    const struct {
        const char* folder;
        const char* name;
    } cases[] = {
        {"idoc://music collection", "Music Collection"},
        {"/data/Jazz", "Jazz"},
        {"/data/jazz/", "Jazz"},
        {"/data/mIxEd cAsE", "Mixed Case"},
        {"/data/Keep thIS", "Keep thIS"},
        {"/data/\xC3\xA6r\xC3\xB8 bands", "\xC3\x86r\xC3\xB8 Bands"},
        {"/data/[live] _set", "[live] _set"},
        {"/data/2024 best of", "2024 Best Of"},
        {"uwps:///tmp/grant/old songs", "Old Songs"},
        {"/", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(dirlist::NewSourceName(c.folder), c.name) << c.folder;
}

TEST(DirListHelpers, RootRowsAreNamedByTheirPlace) {
    const std::string storage = L("LBL__INT_STORAGE");
    auto t = dirlist::RootRowTexts("/", false, 0, false);
    EXPECT_EQ(t.name, L("LBL__DEVICE"));
    EXPECT_EQ(t.subtitle, "/");
    EXPECT_FALSE(t.selectable);
    t = dirlist::RootRowTexts("idoc://", false, 0, false);
    EXPECT_EQ(t.name, storage + " (Documents)");
    EXPECT_EQ(t.subtitle, "/Documents");
    t = dirlist::RootRowTexts("idoc://Music", false, 0, false);
    EXPECT_EQ(t.subtitle, "/Documents/Music");
    t = dirlist::RootRowTexts("usd0://", true, 1, false);
    EXPECT_EQ(t.name, L("LBL__EXT_STORAGE") + " (SD/USB)");
    EXPECT_EQ(t.subtitle.substr(0, 7), "USD0 | ");
    t = dirlist::RootRowTexts("usd1://", true, 2, false);
    EXPECT_EQ(t.name, L("LBL__EXT_STORAGE") + " (SD/USB) 2");
    t = dirlist::RootRowTexts("uwps:///srv/granted", false, 0, false);
    EXPECT_EQ(t.name, storage + " (" + L("LBL__DESC_FOLDER") + ")");
    EXPECT_EQ(t.subtitle, "/srv/granted");
    EXPECT_EQ(dirlist::RootRowTexts("itunes://", false, 0, false).name, "iTunes");
    // A share's name gets no table name: the row shows it decoded.
    t = dirlist::RootRowTexts("Music", false, 0, true);
    EXPECT_TRUE(t.name.empty());
    EXPECT_EQ(dirlist::DecodedName("caf%C3%A9 %41"), "caf\xC3\xA9 A");
}

class DirListDialogTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        ASSERT_TRUE(tree_.ok());
        root_ = stdfs::canonical(tree_.path()).string();
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        host_ = new ListDialogHost();
        CDirListDialog::Register(true);
    }
    void TearDown() override {
        CDirListDialog::Register(false);
        host_->Frame();
        delete host_;
        util::ScreenGrid() = saved_;
        GfxModuleTest::TearDown();
    }
    void Folder(const std::string& relative) { stdfs::create_directories(root_ + "/" + relative); }
    void Frames() {
        for (int i = 0; i < 3; ++i) host_->Frame();
    }
    std::vector<std::string> RowTexts(CDirListDialog* d) {
        std::vector<std::string> texts;
        for (ListView::ListEntryBase* base : d->GetListView()->Entries()) {
            auto* row = dynamic_cast<ListView::ListEntry*>(base);
            texts.push_back(row != nullptr ? util::ToUtf8(row->text) : "");
        }
        return texts;
    }
    bool Marked(CDirListDialog* d, size_t row) {
        return row < d->RowMarks().size() && d->RowMarks()[row];
    }

    kt::TempDir tree_{"dir-list"};
    std::string root_;
    util::SScreenGrid saved_{};
    ListDialogHost* host_ = nullptr;
};

TEST_F(DirListDialogTest, LevelsListOnlyFoldersInNaturalOrderAndBackKeepsTheDefaultBrowser) {
    for (const char* f : {"Disk 10", "disk 2", "Disk 1", "caf%C3%A9", "empty", "Disk 1/inner"})
        Folder(f);
    ASSERT_TRUE(kt::WriteFile(root_ + "/a file.flac", "x"));
    CDirListDialog* d = CDirListDialog::Show(nullptr, 0);
    ASSERT_NE(nullptr, d);
    d->ShowRoots(root_ + ";");
    Frames();
    ASSERT_EQ(d->RowPaths(), (std::vector<std::string>{root_}));
    EXPECT_EQ(d->ButtonMode(), 1);
    ASSERT_TRUE(d->OpenFolder(root_));
    Frames();
    EXPECT_EQ(RowTexts(d),
              (std::vector<std::string>{"caf\xC3\xA9", "Disk 1", "disk 2", "Disk 10", "empty"}));
    EXPECT_EQ(d->RowPaths().front(), root_ + "/caf%C3%A9");
    EXPECT_EQ(d->ButtonMode(), 2);
    EXPECT_FALSE(d->EmptyLabel()->IsVisible());
    ASSERT_TRUE(d->OpenFolder(root_ + "/empty"));
    Frames();
    EXPECT_TRUE(d->RowPaths().empty());
    EXPECT_TRUE(d->EmptyLabel()->IsVisible());
    // A folder that cannot be listed opens nothing.
    EXPECT_FALSE(d->OpenFolder(root_ + "/missing"));
    EXPECT_EQ(d->Data()->levels.size(), 3u);
    // Back twice is the root level; once more rebuilds it, the browser open.
    EXPECT_TRUE(d->GoBack());
    EXPECT_TRUE(d->GoBack());
    EXPECT_TRUE(d->GoBack());
    Frames();
    ASSERT_EQ(CDirListDialog::FindOpen(), d);
    EXPECT_EQ(d->RowPaths(), (std::vector<std::string>{root_}));
    EXPECT_EQ(d->ButtonMode(), 1);
    d->Destroy();
    host_->Frame();
}

TEST_F(DirListDialogTest, AListenerThatAgreesClosesTheBrowserAtTheTop) {
    int closed = 0;
    CDirListDialog* d = CDirListDialog::Show(new ClosingListener(&closed), 0);
    ASSERT_NE(nullptr, d);
    d->ShowRoots(root_ + ";");
    Frames();
    EXPECT_TRUE(d->GoBack());
    EXPECT_EQ(closed, 1);
    Frames();
    EXPECT_EQ(CDirListDialog::FindOpen(), nullptr);
}

TEST_F(DirListDialogTest, SelectionsMarkTheirRootsAndSurviveTheLossOfALookalikeRoot) {
    Folder("X/a");
    Folder("X2/b");
    Folder("music");
    const std::string x = root_ + "/X", x2 = root_ + "/X2", music = root_ + "/music";
    CDirListDialog* d = CDirListDialog::Show(nullptr, 0);
    ASSERT_NE(nullptr, d);
    d->AddSelectedPath(x + "/a");
    d->AddSelectedPath(x2 + "/b");
    d->AddSelectedPath("");
    d->ShowRoots(x + ";" + x2 + ";" + music + ";");
    Frames();
    ASSERT_EQ(d->RowPaths(), (std::vector<std::string>{x, x2, music}));
    EXPECT_TRUE(Marked(d, 0));
    EXPECT_TRUE(Marked(d, 1));
    EXPECT_FALSE(Marked(d, 2));
    // Inside X2 when X goes: the browser stays inside, X2's choice stays.
    ASSERT_TRUE(d->OpenFolder(x2));
    Frames();
    d->UpdateRoots(x2 + ";" + music + ";");
    Frames();
    EXPECT_EQ(d->Data()->levels.size(), 2u);
    EXPECT_EQ(d->Data()->selected.size(), 1u);
    EXPECT_EQ(d->Data()->selected.count(x2 + "/b"), 1u);
    // The same list again changes nothing; losing X2 returns to the roots.
    d->UpdateRoots(x2 + ";" + music + ";");
    EXPECT_EQ(d->Data()->levels.size(), 2u);
    d->UpdateRoots(music + ";");
    Frames();
    EXPECT_EQ(d->Data()->levels.size(), 1u);
    EXPECT_TRUE(d->Data()->selected.empty());
    EXPECT_EQ(d->RowPaths(), (std::vector<std::string>{music}));
    EXPECT_FALSE(Marked(d, 0));
    // Extra roots follow the list, in natural order.
    for (const char* name : {"Disk 10", "disk 2", "Disk 1"}) d->SetExtraRoot(name, true);
    Frames();
    EXPECT_EQ(d->RowPaths(), (std::vector<std::string>{music, "Disk 1", "disk 2", "Disk 10"}));
    d->SetExtraRoot("disk 2", false);
    Frames();
    EXPECT_EQ(d->RowPaths(), (std::vector<std::string>{music, "Disk 1", "Disk 10"}));
    d->Destroy();
    host_->Frame();
}

// The server listings the browser asked for, in order; a hook that answers
// false asks nothing.
struct SAskedListing {
    uint64_t ticket;
    std::string folder;
};
std::vector<SAskedListing> g_asked;
bool g_askFails = false;
bool RecordListing(uint64_t ticket, const std::string& folder) {
    if (g_askFails) return false;
    g_asked.push_back({ticket, folder});
    return true;
}

// A server's folders are asked for and open when their answer comes: while
// it is awaited the browser shows the waiting notice and the running bar in
// place of the rows; an answer of a request replaced by a second folder, or
// left by Back, or of a browser closed since, changes nothing; a failed
// listing keeps the level; an ask that fails waits for nothing.
TEST_F(DirListDialogTest, AServersFolderOpensOnlyWithTheAnswerOfTheRequestAwaited) {
    CDirListDialog::SHooks hooks;
    hooks.listFolder = &RecordListing;
    CDirListDialog::SetHooks(hooks);
    g_asked.clear();
    g_askFails = false;
    CDirListDialog* d = CDirListDialog::Show(nullptr, 0);
    ASSERT_NE(nullptr, d);
    d->SetRootPath("ftp://10.99.0.9:2121");
    d->ShowRoots("/;");
    Frames();
    ASSERT_EQ(d->RowPaths(), (std::vector<std::string>{"/"}));
    ASSERT_TRUE(d->OpenFolder("/"));
    Frames();
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_EQ(g_asked[0].folder, "ftp://10.99.0.9:2121/");
    EXPECT_TRUE(d->IsWaiting());
    EXPECT_TRUE(d->RowPaths().empty());
    EXPECT_TRUE(d->EmptyLabel()->IsVisible());
    EXPECT_NE(d->GetProgressBar(), nullptr);
    // A second folder replaces the request: the first one's answer, come
    // late, is dropped.
    ASSERT_TRUE(d->OpenFolder("/music"));
    ASSERT_EQ(g_asked.size(), 2u);
    EXPECT_NE(g_asked[1].ticket, g_asked[0].ticket);
    EXPECT_FALSE(CDirListDialog::TakeListing(g_asked[0].ticket, true, {"stale"}));
    EXPECT_EQ(d->Data()->levels.size(), 1u);
    EXPECT_TRUE(d->IsWaiting());
    EXPECT_TRUE(CDirListDialog::TakeListing(g_asked[1].ticket, true, {"Jazz", "Rock"}));
    Frames();
    EXPECT_FALSE(d->IsWaiting());
    ASSERT_EQ(d->Data()->levels.size(), 2u);
    EXPECT_EQ(d->Data()->levels[1].path, "/music");
    EXPECT_EQ(RowTexts(d), (std::vector<std::string>{"Jazz", "Rock"}));
    EXPECT_FALSE(d->EmptyLabel()->IsVisible());
    EXPECT_EQ(d->GetProgressBar(), nullptr);
    // The same answer twice opens one level.
    EXPECT_FALSE(CDirListDialog::TakeListing(g_asked[1].ticket, true, {"Jazz", "Rock"}));
    EXPECT_EQ(d->Data()->levels.size(), 2u);
    // Back ends a wait on the level shown before it; its answer is dropped.
    ASSERT_TRUE(d->OpenFolder("/music/Jazz"));
    Frames();
    EXPECT_TRUE(d->RowPaths().empty());
    EXPECT_TRUE(d->GoBack());
    Frames();
    EXPECT_FALSE(d->IsWaiting());
    EXPECT_EQ(RowTexts(d), (std::vector<std::string>{"Jazz", "Rock"}));
    EXPECT_EQ(d->GetProgressBar(), nullptr);
    EXPECT_FALSE(CDirListDialog::TakeListing(g_asked[2].ticket, true, {"late"}));
    Frames();
    EXPECT_EQ(d->Data()->levels.size(), 2u);
    EXPECT_EQ(RowTexts(d), (std::vector<std::string>{"Jazz", "Rock"}));
    // A folder the server did not list: the level stays.
    ASSERT_TRUE(d->OpenFolder("/music/Rock"));
    EXPECT_TRUE(CDirListDialog::TakeListing(g_asked[3].ticket, false, {}));
    Frames();
    EXPECT_FALSE(d->IsWaiting());
    EXPECT_EQ(d->Data()->levels.size(), 2u);
    EXPECT_EQ(RowTexts(d), (std::vector<std::string>{"Jazz", "Rock"}));
    // An ask that fails leaves nothing to wait for.
    g_askFails = true;
    EXPECT_FALSE(d->OpenFolder("/music/Rock"));
    EXPECT_FALSE(d->IsWaiting());
    g_askFails = false;
    // The browser closes while it waits: neither it nor the next browser
    // takes the answer.
    ASSERT_TRUE(d->OpenFolder("/music/Rock"));
    const uint64_t left = g_asked.back().ticket;
    d->Destroy();
    host_->Frame();
    EXPECT_FALSE(CDirListDialog::TakeListing(left, true, {"gone"}));
    CDirListDialog* next = CDirListDialog::Show(nullptr, 0);
    ASSERT_NE(nullptr, next);
    next->SetRootPath("ftp://10.99.0.9:2121");
    next->ShowRoots("/;");
    ASSERT_TRUE(next->OpenFolder("/"));
    EXPECT_FALSE(CDirListDialog::TakeListing(left, true, {"gone"}));
    EXPECT_TRUE(next->IsWaiting());
    EXPECT_EQ(next->Data()->levels.size(), 1u);
    next->Destroy();
    host_->Frame();
    CDirListDialog::SetHooks(CDirListDialog::SHooks{});
}

// A lister for AskRoots; the hook stands in for the job, so it never runs.
bool NoRoots(const std::string&, std::vector<std::string>&) { return false; }

// A server whose roots are its own top folders (a media server's) is asked
// for them the same way: the browser opens waiting, with the root level's
// buttons, and shows the answer's names as roots in their order; a failed
// answer shows none. Back during the wait is a Back at the top: a listener
// that agrees closes the browser, the default one shows the empty root level,
// and the answer that comes after is dropped.
TEST_F(DirListDialogTest, AServersRootsComeWithTheAnswerAwaitedAndBackLeavesTheirWait) {
    CDirListDialog::SHooks hooks;
    hooks.listFolder = &RecordListing;
    CDirListDialog::SetHooks(hooks);
    g_asked.clear();
    g_askFails = false;
    const std::string server = "upnp://uuid:4b65-7374/";
    CDirListDialog* d = CDirListDialog::Show(nullptr, 0);
    ASSERT_NE(nullptr, d);
    d->SetRootPath(server);
    ASSERT_TRUE(d->AskRoots(&NoRoots));
    Frames();
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_EQ(g_asked[0].folder, server);
    EXPECT_TRUE(d->IsWaiting());
    EXPECT_TRUE(d->RowPaths().empty());
    EXPECT_TRUE(d->EmptyLabel()->IsVisible());
    EXPECT_NE(d->GetProgressBar(), nullptr);
    EXPECT_EQ(d->ButtonMode(), 1);
    EXPECT_TRUE(CDirListDialog::TakeListing(g_asked[0].ticket, true, {"Music", "Audio Books"}));
    Frames();
    EXPECT_FALSE(d->IsWaiting());
    EXPECT_EQ(d->GetProgressBar(), nullptr);
    ASSERT_EQ(d->Data()->levels.size(), 1u);
    EXPECT_EQ(d->RowPaths(), (std::vector<std::string>{"Music", "Audio Books"}));
    // A root opens as a folder of the server.
    ASSERT_TRUE(d->OpenFolder("Music"));
    ASSERT_EQ(g_asked.size(), 2u);
    EXPECT_EQ(g_asked[1].folder, server + "Music");
    EXPECT_TRUE(CDirListDialog::TakeListing(g_asked[1].ticket, true, {"Jazz"}));
    Frames();
    EXPECT_EQ(RowTexts(d), (std::vector<std::string>{"Jazz"}));
    // Asked again and left by Back: the default listener keeps the browser
    // on an empty root level, and the late answer is dropped.
    ASSERT_TRUE(d->AskRoots(&NoRoots));
    Frames();
    EXPECT_TRUE(d->RowPaths().empty());
    EXPECT_TRUE(d->GoBack());
    Frames();
    EXPECT_FALSE(d->IsWaiting());
    EXPECT_EQ(CDirListDialog::FindOpen(), d);
    EXPECT_EQ(d->Data()->levels.size(), 1u);
    EXPECT_TRUE(d->RowPaths().empty());
    EXPECT_FALSE(CDirListDialog::TakeListing(g_asked.back().ticket, true, {"late"}));
    Frames();
    EXPECT_TRUE(d->RowPaths().empty());
    // A failed answer: no roots, the level there to go back from.
    ASSERT_TRUE(d->AskRoots(&NoRoots));
    EXPECT_TRUE(CDirListDialog::TakeListing(g_asked.back().ticket, false, {}));
    Frames();
    EXPECT_FALSE(d->IsWaiting());
    EXPECT_EQ(d->Data()->levels.size(), 1u);
    EXPECT_TRUE(d->RowPaths().empty());
    d->Destroy();
    host_->Frame();
    // A listener that agrees: Back during the wait closes the browser.
    int closed = 0;
    CDirListDialog* closing = CDirListDialog::Show(new ClosingListener(&closed), 0);
    ASSERT_NE(nullptr, closing);
    closing->SetRootPath(server);
    ASSERT_TRUE(closing->AskRoots(&NoRoots));
    Frames();
    EXPECT_TRUE(closing->GoBack());
    EXPECT_EQ(closed, 1);
    Frames();
    EXPECT_EQ(CDirListDialog::FindOpen(), nullptr);
    EXPECT_FALSE(CDirListDialog::TakeListing(g_asked.back().ticket, true, {"gone"}));
    // An ask that fails asks nothing: the opener shows its roots itself.
    g_askFails = true;
    CDirListDialog* failing = CDirListDialog::Show(nullptr, 0);
    ASSERT_NE(nullptr, failing);
    failing->SetRootPath(server);
    EXPECT_FALSE(failing->AskRoots(&NoRoots));
    EXPECT_FALSE(failing->IsWaiting());
    g_askFails = false;
    failing->Destroy();
    host_->Frame();
    CDirListDialog::SetHooks(CDirListDialog::SHooks{});
}

}  // namespace
}  // namespace ovix::mp
