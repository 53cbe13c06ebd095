// The TOP-list chooser's choices as the player takes them: nothing without a
// change; a toggle there and back changes nothing; only 13 touches naming
// each category once reorder the categories, while 13 touches that repeat
// some (all the chooser's 9 offered categories allow) change only which are
// shown; fixed categories are always checked; the undo restores the default
// order and shown set. The sources list's order notification; the folder
// editor's listener of the folder browser.
#include "ui/screens/browser/browser_listeners.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "player/core/player_posts.h"
#include "player/player.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"

namespace ovix::mp {
namespace {

using CategoryOrder = std::array<int32_t, CPlayer::kCategoryCount>;
using ShownFlags = std::array<uint8_t, CPlayer::kCategoryCount>;
constexpr CategoryOrder kDefaultCategoryOrder{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
constexpr uint32_t kLibraryViewMask = 1u << 22;

class TopViewChooser : public ::testing::Test {
protected:
    void SetUp() override {
        player.SetCategoryOrder(kDefaultCategoryOrder);
        player.SetCategoriesShown(ShownFlags{1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0, 0, 1});
        player.TakeDirtyAreas();
    }
    void TearDown() override { player.DiscardAllTasks(); }
    // The queued rebuilds of the library views, taken out: their delays.
    std::vector<uint32_t> TakeRebuilds() {
        std::vector<uint32_t> delays;
        while (oxautil::EventObject* task =
                   posts::TakeFirstQueued(player.GetTaskQueue(), kTaskListsRefresh)) {
            delays.push_back(task->delay);
            ReleaseTask(task);
        }
        return delays;
    }
    CPlayer player;
};

TEST_F(TopViewChooser, TouchesBecomeTheOrderOnlyWhenTheyNameEachCategoryOnce) {
    const CategoryOrder reversed{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    struct STouch {
        int32_t category;
        bool check;
    };
    struct SCase {
        const char* what;
        std::vector<STouch> touches;
        CategoryOrder order;  // afterwards
        bool rebuilt;         // a rebuild was posted
        int32_t toggled;      // a category whose shown flag the touches changed, or -1
    };
    std::vector<STouch> all13;
    for (const int32_t c : reversed) all13.push_back({c, true});
    std::vector<STouch> first12(all13.begin(), all13.begin() + 12);
    // Thirteen touches over the offered categories only: 1 and 3 repeat.
    std::vector<STouch> repeating;
    for (const int32_t c : {1, 3, 4, 9, 1, 3, 4, 9, 1, 3, 4, 9, 1})
        repeating.push_back({c, repeating.size() % 2 == 1});
    const SCase cases[] = {
        {"no touch", {}, kDefaultCategoryOrder, false, -1},
        {"artists off and on again", {{1, false}, {1, true}}, kDefaultCategoryOrder, false, -1},
        {"all 13 in a new order", all13, reversed, true, 2},
        {"12 of them", first12, kDefaultCategoryOrder, true, 2},
        {"13 touches repeating categories", repeating, kDefaultCategoryOrder, true, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const ShownFlags before = player.CategoriesShownFlags();
        STopViewSelectionDialogEventListener listener(player);
        for (const STouch& t : c.touches)
            t.check ? listener.Checked(t.category) : listener.Unchecked(t.category);
        listener.Apply();
        EXPECT_EQ(player.CategoryOrder(), c.order);
        EXPECT_EQ(TakeRebuilds(),
                  c.rebuilt ? std::vector<uint32_t>{2000} : std::vector<uint32_t>{});
        EXPECT_EQ((player.DirtyAreas() & kLibraryViewMask) != 0, c.rebuilt);
        if (c.toggled >= 0)
            EXPECT_NE(player.CategoriesShownFlags()[c.toggled], before[c.toggled]);
        else
            EXPECT_EQ(player.CategoriesShownFlags(), before);
    }
}

TEST_F(TopViewChooser, FixedCategoriesAreCheckedAndTheUndoRestoresTheDefaults) {
    player.SetCategoriesShown(ShownFlags{});  // nothing shown
    player.SetCategoryOrder({12, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 10, 11});
    STopViewSelectionDialogEventListener listener(player);
    std::vector<int32_t> offered;
    for (const auto& choice : listener.Choices()) {
        offered.push_back(choice.category);
        const bool fixed = choice.category == 0 || choice.category == 5 || choice.category == 6 ||
                           choice.category == 12;
        EXPECT_EQ(choice.fixed, fixed) << choice.category;
        EXPECT_EQ(choice.checked, fixed) << choice.category;
    }
    // Listed in the player's order; 2, 7, 10 and 11 are not offered.
    EXPECT_EQ(offered, (std::vector<int32_t>{12, 9, 8, 6, 5, 4, 3, 1, 0}));

    listener.Checked(3);
    listener.Reset();
    offered.clear();
    std::vector<int32_t> checked;
    for (const auto& choice : listener.Choices()) {
        offered.push_back(choice.category);
        if (choice.checked) checked.push_back(choice.category);
    }
    EXPECT_EQ(offered, (std::vector<int32_t>{0, 1, 3, 4, 5, 6, 8, 9, 12}));
    EXPECT_EQ(checked, (std::vector<int32_t>{0, 5, 6, 8, 12}));
    // Applying after the undo changes the shown set, not the order.
    listener.Apply();
    EXPECT_EQ(player.CategoriesShownFlags(), (ShownFlags{1, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(player.CategoryOrder(), (CategoryOrder{12, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 10, 11}));
    EXPECT_EQ(TakeRebuilds().size(), 1u);
}

TEST_F(TopViewChooser, TheSourcesOrderStaysWithoutASourcesListAndIsStillMarked) {
    player.SetSourceOrder({4, 2, 9});
    SourceEntriesListSortListener::Instance().OnEntryOrderChanged(player);
    EXPECT_EQ(player.SourceOrder(), (std::vector<uint32_t>{4, 2, 9}));
    EXPECT_NE(player.DirtyAreas() & (1u << 16), 0u);
}

// The editor of a source's folders lets a back at the top close the folder
// browser and asks nothing more of it; the browser ends it.
TEST(FolderEditListener, LetsTheBrowserCloseAtItsTopAndEndsWithDestroy) {
    IDirListEventListener* listener = new CDirListEventHandler_Edit();
    EXPECT_TRUE(listener->MayCloseAtTop(nullptr));
    listener->ClosedAtTop(nullptr);
    listener->OnFinished(nullptr);
    listener->Destroy();  // the sanitizer pass sees it freed once
}

}  // namespace
}  // namespace ovix::mp
