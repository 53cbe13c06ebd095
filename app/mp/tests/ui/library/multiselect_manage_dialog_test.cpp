// The multi-selection's management dialog on a real GUI manager over a
// recording host: its rows follow the list kind and the player's options
// (Dequeue only in the queue, neither Share nor Remove in a radio list),
// the title counts the items (a whole list as one), and each action does
// what it says to the whole selection: the share text lists the known
// files only and shares nothing without one, the rating rates every track
// (the lists' too) and nothing before a star was tapped, and the removal
// opens the removal dialog for the selection.
#include "ui/library/multiselect_manage_dialog.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gfx_fixture.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/library_dialog_entries.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/list_view.h"
#include "ui/dialogs/test_screen.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

using M = CMultiselectManageDialog;

class SelectionHost final : public IMultiSelectHost {
public:
    void CurrentList(int32_t& k, uint64_t& i) override {
        k = kind;
        i = id;
    }
    std::vector<SSelectionItem> Selection() override {
        return on ? items : std::vector<SSelectionItem>{};
    }
    bool IsMultiSelectOn() override { return on; }
    void SetMultiSelectMode(bool value) override {
        on = value;
        calls.push_back(value ? "selection on" : "selection off");
    }
    bool QueueOption() override { return queueOption; }
    bool PlaylistOption() override { return playlistOption; }
    bool RatingOption() override { return false; }
    bool CanShare() override { return share; }
    bool IsQueueActive() override { return queueActive; }
    bool Enqueue(bool clear, bool after) override {
        calls.push_back(std::string("enqueue") + (clear ? " clear" : "") + (after ? " next" : ""));
        return haveQueue;
    }
    void Dequeue(const std::vector<uint64_t>& ids) override {
        calls.push_back("dequeue " + Ids(ids));
    }
    void RemoveFromList(int32_t k, uint64_t i, const std::vector<uint64_t>& ids) override {
        calls.push_back("from list " + std::to_string(k) + " " + std::to_string(i) + ": " +
                        Ids(ids));
    }
    void ShowAddToPlaylist() override { calls.push_back("add to playlist"); }
    bool ShareReference(uint64_t track, std::string& out) override {
        auto found = paths.find(track);
        if (found == paths.end()) return false;
        out = found->second;
        return true;
    }
    void ShareFiles(const std::string& text) override { calls.push_back("share " + text); }
    std::vector<uint64_t> ListEntryIds(int32_t k, uint64_t i) override { return lists[{k, i}]; }
    void SetTrackRating(uint64_t track, int32_t rating) override {
        calls.push_back("rate " + std::to_string(track) + " " + std::to_string(rating));
    }
    void Toast(const char* image) override { calls.push_back(std::string("toast ") + image); }

    static std::string Ids(const std::vector<uint64_t>& ids) {
        std::string s;
        for (uint64_t id : ids) s += (s.empty() ? "" : ",") + std::to_string(id);
        return s;
    }

    int32_t kind = 5;
    uint64_t id = 3;
    bool on = true, queueOption = true, playlistOption = true, share = false, queueActive = false,
         haveQueue = true;
    std::vector<SSelectionItem> items;
    std::map<uint64_t, std::string> paths;
    std::map<std::pair<int32_t, uint64_t>, std::vector<uint64_t>> lists;
    std::vector<std::string> calls;
};

// The removal dialog stands in as a bare window that keeps its fields.
FileRemoveDialog::SFields g_removal;
int g_removals = 0;
class RemovalStandIn : public IListViewDialog {
public:
    bool CreateWindow() override {
        auto* d = dynamic_cast<FileRemoveDialog::CWindowData*>(GetWindowData());
        if (d != nullptr) g_removal = d->fields;
        ++g_removals;
        return InitWindow("ENTRY-REMOVE", nullptr, nullptr, nullptr);
    }
};
IDialogWindow* MakeRemovalStandIn(IGUIWindowData*, const void*) { return new RemovalStandIn(); }

class MultiselectManageDialogTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        dialogs_ = new ListDialogHost();
        SetMultiSelectHost(&host_);
        M::Register(true);
        RegisterDialogClass("ENTRY-REMOVE", &MakeRemovalStandIn);
        host_.items = {{5, 3, 11}, {5, 3, 12}, {4, 9, 0}};
    }
    void TearDown() override {
        RegisterDialogClass("ENTRY-REMOVE", nullptr);
        M::Register(false);
        SetMultiSelectHost(nullptr);
        dialogs_->Frame();
        delete dialogs_;
        util::ScreenGrid() = saved_;
        GfxModuleTest::TearDown();
    }
    M* Open() {
        auto* d = dynamic_cast<M*>(MultiselectManageDialog::Show());
        dialogs_->Frame();
        return d;
    }
    // The action, then the calls it made; the dialog goes.
    std::vector<std::string> Do(int32_t action) {
        M* d = Open();
        EXPECT_NE(d, nullptr);
        if (d == nullptr) return {};
        host_.calls.clear();
        d->Act(action);
        dialogs_->Frame();
        return host_.calls;
    }

    util::SScreenGrid saved_{};
    ListDialogHost* dialogs_ = nullptr;
    SelectionHost host_;
};

TEST_F(MultiselectManageDialogTest, TheRowsFollowTheListAndTheOptions) {
    struct SCase {
        int32_t kind;
        bool queue, playlist, share, active;
        std::vector<int32_t> actions;
    };
    const SCase cases[] = {
        {5,
         true,
         true,
         false,
         false,
         {M::kEnqueue, M::kAddToPlaylist, M::kRemove, M::kEndSelection}},
        {5,
         true,
         true,
         true,
         true,
         {M::kEnqueue, M::kEnqueueNext, M::kAddToPlaylist, M::kShare, M::kRemove,
          M::kEndSelection}},
        {7, true, false, false, false, {M::kEnqueue, M::kDequeue, M::kRemove, M::kEndSelection}},
        {7, false, false, false, false, {M::kRemove, M::kEndSelection}},
        {2,
         false,
         true,
         true,
         false,
         {M::kAddToPlaylist, M::kRemoveFromPlaylist, M::kShare, M::kRemove, M::kEndSelection}},
        {8, true, true, true, false, {M::kEnqueue, M::kAddToPlaylist, M::kEndSelection}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.kind);
        host_.kind = c.kind;
        host_.queueOption = c.queue;
        host_.playlistOption = c.playlist;
        host_.share = c.share;
        host_.queueActive = c.active;
        M* d = Open();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Actions(), c.actions);
        EXPECT_EQ(d->Data()->listKind, c.kind);
        EXPECT_EQ(d->Data()->listId, 3u);
        // The title ends with the count: three items, the whole list one.
        const std::string title = util::ToUtf8(d->TitleText());
        ASSERT_GE(title.size(), 3u);
        EXPECT_EQ(title.substr(title.size() - 3), ": 3") << title;
        d->Destroy();
        dialogs_->Frame();
    }
}

TEST_F(MultiselectManageDialogTest, EachActionActsOnTheWholeSelection) {
    host_.kind = 7;
    host_.queueActive = true;
    const std::pair<int32_t, std::vector<std::string>> cases[] = {
        {M::kEnqueue, {"enqueue", "toast button_addqueue_sel.png"}},
        {M::kEnqueueNext, {"enqueue next", "toast button_addqueue_next_sel.png"}},
        {M::kDequeue, {"dequeue 11,12", "selection off", "toast button_delqueue_sel.png"}},
        {M::kAddToPlaylist, {"add to playlist"}},
        {M::kEndSelection, {"selection off"}},
    };
    for (const auto& [action, calls] : cases) {
        SCOPED_TRACE(action);
        host_.on = true;
        EXPECT_EQ(Do(action), calls);
    }
    // The clear switch goes with Enqueue; without a queue nothing is shown.
    host_.on = true;
    M* d = Open();
    ASSERT_NE(d, nullptr);
    d->Data()->clearQueue = 1;
    host_.calls.clear();
    d->Act(M::kEnqueue);
    dialogs_->Frame();
    EXPECT_EQ(host_.calls,
              (std::vector<std::string>{"enqueue clear", "toast button_addqueue_sel.png"}));
    host_.haveQueue = false;
    EXPECT_EQ(Do(M::kEnqueue), (std::vector<std::string>{"enqueue"}));
    // A playlist keeps the selection on after its entries went.
    host_.kind = 2;
    EXPECT_EQ(Do(M::kRemoveFromPlaylist), (std::vector<std::string>{"from list 2 3: 11,12"}));
    EXPECT_TRUE(host_.on);
}

TEST_F(MultiselectManageDialogTest, ShareListsTheKnownFilesAndSharesNothingWithoutOne) {
    host_.share = true;
    host_.paths = {{11, "/m/a%20b.flac"}, {12, "/m/c.flac"}};
    int32_t count = 0;
    EXPECT_EQ(M::ShareText(host_, host_.items, &count), "multiple_uri:///m/a%20b.flac|/m/c.flac|");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Do(M::kShare), (std::vector<std::string>{
                                 "selection off", "share multiple_uri:///m/a%20b.flac|/m/c.flac|",
                                 "toast button_done_sel.png"}));
    host_.on = true;
    host_.paths.clear();
    EXPECT_EQ(Do(M::kShare), (std::vector<std::string>{"selection off"}));
}

TEST_F(MultiselectManageDialogTest, TheRatingRatesEveryTrackAndNothingBeforeAStar) {
    host_.lists[{4, 9}] = {21, 22};
    M* d = Open();
    ASSERT_NE(d, nullptr);
    host_.calls.clear();
    d->ApplyRating();
    dialogs_->Frame();
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"selection off"}));
    host_.on = true;
    d = Open();
    ASSERT_NE(d, nullptr);
    d->Data()->chosenRating = 4;
    host_.calls.clear();
    d->ApplyRating();
    dialogs_->Frame();
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"rate 11 4", "rate 12 4", "rate 21 4",
                                                     "rate 22 4", "selection off"}));
}

TEST_F(MultiselectManageDialogTest, RemoveOpensTheRemovalOfTheSelection) {
    g_removals = 0;
    g_removal = FileRemoveDialog::SFields();
    g_removal.listKind = 99;
    EXPECT_TRUE(Do(M::kRemove).empty());
    EXPECT_EQ(g_removals, 1);
    EXPECT_EQ(g_removal.mode, FileRemoveDialog::kModeEntry);
    EXPECT_EQ(g_removal.listKind, 0);
    EXPECT_EQ(g_removal.listId, 0u);
    EXPECT_EQ(g_removal.entryId, 0u);
    // The selection stays on for the removal to take.
    EXPECT_TRUE(host_.on);
}

}  // namespace
}  // namespace ovix::mp
