// The bottom bar of a sorted user playlist on a real GUI manager: the order
// it remembers when it opens, cancel putting exactly that order back, done
// writing the new order into the playlist file (read back by the playlist
// reader and by sed) or saying that the file did not take it, a forgotten
// entry not put back, and the bar closing without touching the list when the
// list goes.
#include "ui/widgets/controls/bottom_ctrls.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "kinds/file_kinds.h"
#include "playlists/install.h"
#include "playlists/lists_host.h"
#include "playlists/play_list.h"
#include "test_shell.h"
#include "tracks/playlist_record.h"
#include "ui/widgets/widget_fixture.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;
using util::testing::Shell;

// A widget host that also keeps the bus subscriptions.
struct SortHost : public testing::FakeHost {
    void Subscribe(void* listener, const char* type, EventCallback callback) override {
        subscriptions.push_back({listener, type, callback});
    }
    void UnsubscribeAll(void* listener) override {
        std::erase_if(subscriptions, [&](const Sub& s) { return s.listener == listener; });
    }
    void Dispatch(const std::string& type, const void* argument) {
        const std::vector<Sub> now = subscriptions;
        for (const Sub& s : now)
            if (s.type == type) s.callback(s.listener, argument);
    }
    void SetLibraryOverlayVisible(bool visible) override { overlay.push_back(visible); }
    struct Sub {
        void* listener;
        std::string type;
        EventCallback callback;
    };
    std::vector<Sub> subscriptions;
    std::vector<bool> overlay;
};

// The lists' host, keeping the playlists it is told were not saved.
struct NotSavedHost : public IListsHost {
    void ReportPlaylistNotSaved(const CPlayList& l) override { notSaved.push_back(l.filePath); }
    std::vector<std::string> notSaved;
};

class BottomCtrlsTest : public testing::WidgetTest {
protected:
    static void SetUpTestSuite() {
        InitFileKindTables();
        playlists::InstallPlaylistReader();
    }
    void SetUp() override {
        WidgetTest::SetUp();
        SetWidgetHost(&sortHost);
        dir = util::testing::MakeTempFolder();
        list.type = kListPlaylistFile;
        list.id = 41;
        list.UpdateKey();
        list.fileKind = kFileKindM3u;
        list.filePath = dir + "/mix.m3u8";
        for (const char* name : {"a", "b", "c", "d", "e"}) {
            auto* e = new PLEntry;
            e->path = dir + "/" + name + ".flac";
            e->pathStandalone = 1;
            e->titleText = util::WideFromUtf8(name);
            e->id = list.GetEntryCount() + 100;
            ASSERT_TRUE(list.AddEntry(e, false));
            e->release();
        }
        list.RebuildIndex();
        ASSERT_TRUE(list.SaveToPlaylistFile());
    }
    void TearDown() override {
        SetWidgetHost(nullptr);
        WidgetTest::TearDown();
        Shell("rm -rf " + dir);
    }
    BottomCtrlsWidget* Open(CPlayList* l) {
        return Created(new BottomCtrlsWidget(BottomCtrlsWidget::kModePlaylistSort, l));
    }
    // The titles in list order.
    std::string Order() {
        std::string out;
        for (PLEntry* e : list.groups.front()->entries) out += util::ToUtf8(e->titleText);
        return out;
    }
    // Moves the entry of `from` onto the place of `to`, as a drop does.
    void Move(uint64_t from, uint64_t to, bool after) {
        PLPosition moved{}, target{};
        ASSERT_TRUE(list.FindEntryPos(moved, from));
        ASSERT_TRUE(list.FindEntryPos(target, to));
        ASSERT_TRUE(list.MoveEntry(after, target, moved));
        list.RebuildIndex();
    }
    // The file names the playlist reader finds in the written file.
    std::string ReadBack() {
        CPlaylistFile file;
        EXPECT_TRUE(file.Open(list.filePath, "mix", nullptr));
        std::string out;
        for (const auto& e : file.entries) {
            const std::string& p = e->path;
            out += p.substr(p.find_last_of('/') + 1, 1);
        }
        return out;
    }
    gfx::IGUIButton* Bar(BottomCtrlsWidget* w, size_t i) {
        return dynamic_cast<gfx::IGUIButton*>(w->BarItems().at(i));
    }
    // The bar's buttons: cancel first, done second.
    void Cancel(BottomCtrlsWidget* w) { BottomCtrlsWidget::OnRevert(1, Bar(w, 0)); }
    void Done(BottomCtrlsWidget* w) { BottomCtrlsWidget::OnSave(1, Bar(w, 1)); }
    void Frame() { gui->UpdateWindows(16); }

    SortHost sortHost;
    std::string dir;
    CPlayList list;
};

TEST_F(BottomCtrlsTest, RemembersTheOrderAndHidesTheCover) {
    BottomCtrlsWidget* w = Open(&list);
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(w, sortHost.GetBottomCtrlsWidget());
    ASSERT_EQ(5u, w->SavedOrder().size());
    EXPECT_EQ(list.groups.front()->entries.front(), w->SavedOrder().front());
    ASSERT_EQ(2u, w->BarItems().size());
    EXPECT_EQ(std::vector<bool>{false}, sortHost.overlay);
    ASSERT_EQ(1u, sortHost.subscriptions.size());
    EXPECT_EQ("DEVENT_TYPE__PLIST_INACTIVE", sortHost.subscriptions[0].type);
    w->Destroy();
    Frame();
    EXPECT_EQ(nullptr, sortHost.GetBottomCtrlsWidget());
    EXPECT_EQ((std::vector<bool>{false, true}), sortHost.overlay);
    EXPECT_TRUE(sortHost.subscriptions.empty());
}

TEST_F(BottomCtrlsTest, CancelPutsBackExactlyTheOrderAtOpening) {
    BottomCtrlsWidget* w = Open(&list);
    ASSERT_NE(nullptr, w);
    Move(100, 104, true);   // a after e
    Move(103, 101, false);  // d before b
    ASSERT_EQ("dbcea", Order());
    Cancel(w);
    EXPECT_EQ("abcde", Order());
    // The index follows the restored order.
    PLPosition at{};
    ASSERT_TRUE(list.FindEntryPos(at, 100));
    EXPECT_EQ(list.groups.front()->entries.begin(), at.entry);
    EXPECT_EQ(1, sortHost.haptics);
    Frame();
    EXPECT_EQ(nullptr, sortHost.GetBottomCtrlsWidget());
    // The file was not touched.
    EXPECT_EQ("abcde", ReadBack());
}

TEST_F(BottomCtrlsTest, DoneWritesTheNewOrderToTheFile) {
    BottomCtrlsWidget* w = Open(&list);
    ASSERT_NE(nullptr, w);
    Move(102, 100, false);  // c first
    Move(101, 104, true);   // b last
    ASSERT_EQ("cadeb", Order());
    Done(w);
    EXPECT_EQ("cadeb", Order());
    EXPECT_EQ("cadeb", ReadBack());
    // The file's own entry lines, in order, by sed.
    EXPECT_EQ("c\na\nd\ne\nb\n",
              Shell("sed -n 's/^\\([a-e]\\)\\.flac\\r$/\\1/p' " + list.filePath));
    Frame();
    EXPECT_EQ(nullptr, sortHost.GetBottomCtrlsWidget());
}

// A file the new order cannot be written to (a format the player only reads,
// a folder that is gone) keeps what it held, and the listener is told: the
// order is not taken for kept.
TEST_F(BottomCtrlsTest, DoneOnAFileThatCannotTakeTheOrderSaysSo) {
    NotSavedHost lists;
    SetListsHost(&lists);
    const std::string xspf = dir + "/mix.xspf";
    Shell("printf '<playlist/>' > " + xspf);
    const struct {
        uint32_t kind;
        std::string path;
        bool told;
    } cases[] = {{kFileKindM3u, list.filePath, false},
                 {kFileKindXspf, xspf, true},
                 {kFileKindM3u, dir + "/gone/mix.m3u8", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        lists.notSaved.clear();
        list.fileKind = c.kind;
        list.filePath = c.path;
        BottomCtrlsWidget* w = Open(&list);
        ASSERT_NE(nullptr, w);
        Move(101, 100, false);  // the second entry first
        Done(w);
        Frame();
        EXPECT_EQ(lists.notSaved,
                  c.told ? std::vector<std::string>{c.path} : std::vector<std::string>{});
    }
    EXPECT_EQ("<playlist/>", Shell("cat " + xspf));
    SetListsHost(nullptr);
}

TEST_F(BottomCtrlsTest, AForgottenEntryIsNotPutBack) {
    BottomCtrlsWidget* w = Open(&list);
    ASSERT_NE(nullptr, w);
    w->ForgetEntry(102);
    w->ForgetEntry(999);  // not in the order: nothing
    EXPECT_EQ(4u, w->SavedOrder().size());
    ASSERT_TRUE(list.RemoveEntryById(102));
    Move(104, 100, false);  // e first
    ASSERT_EQ("eabd", Order());
    Cancel(w);
    EXPECT_EQ("abde", Order());
    EXPECT_EQ(4u, list.GetEntryCount());
    Frame();
}

TEST_F(BottomCtrlsTest, AListGoingInactiveClosesTheBarWithoutTouchingIt) {
    BottomCtrlsWidget* w = Open(&list);
    ASSERT_NE(nullptr, w);
    Move(100, 104, true);
    const IWidgetHost::SBusArgument other{4, static_cast<int64_t>(list.key + 1)};
    sortHost.Dispatch("DEVENT_TYPE__PLIST_INACTIVE", &other);
    EXPECT_NE(nullptr, w->GetPlayList());
    const IWidgetHost::SBusArgument mine{4, static_cast<int64_t>(list.key)};
    sortHost.Dispatch("DEVENT_TYPE__PLIST_INACTIVE", &mine);
    EXPECT_EQ(nullptr, w->GetPlayList());
    EXPECT_TRUE(w->SavedOrder().empty());
    Frame();
    EXPECT_EQ(nullptr, sortHost.GetBottomCtrlsWidget());
    EXPECT_EQ("bcdea", Order());
}

TEST_F(BottomCtrlsTest, WithoutAListTheBarClosesAtOnce) {
    BottomCtrlsWidget* w = Open(nullptr);
    ASSERT_NE(nullptr, w);
    EXPECT_TRUE(w->SavedOrder().empty());
    Frame();
    EXPECT_EQ(nullptr, sortHost.GetBottomCtrlsWidget());
}

TEST_F(BottomCtrlsTest, TheListGoingFirstLeavesTheBarWithNothing) {
    auto* owned = new CPlayList;
    owned->type = kListPlaylistFile;
    BottomCtrlsWidget* w = Open(owned);
    ASSERT_NE(nullptr, w);
    delete owned;
    EXPECT_EQ(nullptr, w->GetPlayList());
    Cancel(w);  // revert with no list: nothing to write back
    Frame();
    EXPECT_EQ(nullptr, sortHost.GetBottomCtrlsWidget());
}

}  // namespace
}  // namespace ovix::mp::ui
