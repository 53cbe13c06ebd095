// The TOP list's chooser on the player's whole GUI (headless OpenGL ES,
// 480x800): it lists the offered categories in the player's order with their
// shown flags, fixed ones switched on for good; done takes a switch change
// into the shown flags and posts the rebuild; cancel changes nothing; undo
// lists the default order and shown set again, and done after it changes the
// shown flags but not the order.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "headless_gui_fixture.h"
#include "ovixgfx/button.h"
#include "player/core/player_posts.h"
#include "player/host/screens_part_data.h"
#include "player/player.h"
#include "player/ports/gui_build.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "ui/dialogs/list_chooser.h"
#include "ui/screens/browser/browser_listeners.h"
#include "util/tables/library_tables.h"
#include "util/text.h"

namespace ovix::mp {
namespace top_view_chooser {

using CategoryOrder = std::array<int32_t, CPlayer::kCategoryCount>;
using ShownFlags = std::array<uint8_t, CPlayer::kCategoryCount>;
using Entry = ui::IListSelectDialog::Entry;
// Bit 22 of the player's dirty areas. The done test masks with it, so marks on other areas do not
// affect its result.
constexpr uint32_t kLibraryViewMask = 1u << 22;

// Shared steps for the chooser's tests. SetUp builds the GUI, Open puts the player in a known
// state and shows the chooser, and the static helpers read its entries or work a switch. The
// button handlers are called directly with the chooser's client layer, and Frames then lets the
// windows take up the result.
class TopViewChooserOnScreen : public testing::HeadlessGuiTest {
protected:
    TopViewChooserOnScreen() : HeadlessGuiTest("top_view_chooser") {}
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before the player is used.
        if (IsSkipped() || HasFatalFailure()) return;
        ui::PostViewSize({480, 800, 480, 800, 0, 0});
        if (!ui::BuildGui()) GTEST_SKIP() << "the main screen cannot be built here";
        Frames(2);
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, when there may be no player.
        if (player) player->DiscardAllTasks();
        HeadlessGuiTest::TearDown();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) player->GuiRoot()->UpdateWindows(16);
    }
    // Opens the chooser on a player with this order and these shown flags;
    // nothing queued or marked changed before it.
    ListSelectDialog* Open(const CategoryOrder& order, const ShownFlags& shown) {
        player->SetCategoryOrder(order);
        player->SetCategoriesShown(shown);
        // The queue and the dirty areas are emptied after the two setters, so whatever those leave
        // behind is not counted as the chooser's doing.
        player->DiscardAllTasks();
        player->TakeDirtyAreas();
        return static_cast<ListSelectDialog*>(player->ShowTopViewChooser());
    }
    // The queued rebuilds of the library views, taken out.
    int Rebuilds() {
        int n = 0;
        // Each task found leaves the queue and is released here, so a second call counts only what
        // was posted since.
        while (oxautil::EventObject* task =
                   posts::TakeFirstQueued(player->GetTaskQueue(), kTaskListsRefresh)) {
            ++n;
            ReleaseTask(task);
        }
        return n;
    }
    // The ids keep the list's order, so comparing the vectors checks the order as well as the
    // content.
    static std::vector<int64_t> Ids(ListSelectDialog* c) {
        std::vector<int64_t> ids;
        for (const auto& e : c->Entries()) ids.push_back(e->id);
        return ids;
    }
    static std::vector<int64_t> Checked(ListSelectDialog* c) {
        std::vector<int64_t> ids;
        for (const auto& e : c->Entries())
            if (e->selected) ids.push_back(e->id);
        return ids;
    }
    // The entry stays owned by the chooser's list. The result is null for a category that is not
    // offered, such as 2 or 7, and Toggle needs a real entry.
    static Entry* EntryOf(ListSelectDialog* c, int64_t id) {
        for (const auto& e : c->Entries())
            if (e->id == id) return e.get();
        return nullptr;
    }
    // A touch on an entry's switch: the value flips, then its callback runs.
    static void Toggle(Entry* e) {
        auto* b = dynamic_cast<gfx::IGUIButton*>(e->switchItem);
        // A failed assertion leaves only Toggle; the calling test goes on.
        ASSERT_NE(nullptr, b);
        const int32_t v = b->GetValue() != 0 ? 0 : 1;
        b->SetValue(v, 1);
        ListSelectDialog::OnEntrySwitched(v, b);
    }
};

constexpr CategoryOrder kDefaultOrder{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
// Indexed by category id, not by place in the list: 0, 1, 3, 5, 6, 8 and 12 are shown.
constexpr ShownFlags kSomeShown{1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 1};

TEST_F(TopViewChooserOnScreen, ListsTheOfferedCategoriesInThePlayersOrder) {
    const CategoryOrder order{12, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 10, 11};
    ListSelectDialog* c = Open(order, kSomeShown);
    ASSERT_NE(nullptr, c);
    EXPECT_STREQ("LIST-SEL-T[1]", c->GetWindow()->GetName());
    EXPECT_NE(nullptr, dynamic_cast<STopViewSelectionDialogEventListener*>(c->Listener()));
    std::vector<uint32_t> buttons;
    for (const auto& b : c->GetParams()->buttons) buttons.push_back(b.type);
    EXPECT_EQ((std::vector<uint32_t>{IDialogWindow::kButtonCancel, IDialogWindow::kButtonUndo,
                                     IDialogWindow::kButtonDone}),
              buttons);
    // Of the 13 categories in the order, 7, 2, 10 and 11 are not offered. The other nine keep
    // their relative places.
    EXPECT_EQ((std::vector<int64_t>{12, 9, 8, 6, 5, 4, 3, 1, 0}), Ids(c));
    // Entries 9 and 4 are listed but unchecked, as their flags in kSomeShown are 0.
    EXPECT_EQ((std::vector<int64_t>{12, 8, 6, 5, 3, 1, 0}), Checked(c));
    for (const auto& e : c->Entries()) {
        EXPECT_EQ(util::ToUtf8(util::GetBrowseCategoryText(static_cast<uint32_t>(e->id))), e->name);
        ASSERT_NE(nullptr, e->switchItem) << e->id;
        // A category that is not optional still has a switch, but a disabled one.
        const bool fixed = !player->IsLibraryCategoryOptional(static_cast<int32_t>(e->id));
        EXPECT_EQ(fixed ? 0 : 1, e->switchItem->IsEnabled()) << e->id;
    }
    // The open chooser holds one interface lock, which is how the tests tell open from closed.
    EXPECT_EQ(1, player->ScreensPart().InterfaceLocks());
    ListSelectDialog::OnCancelButton(0, c->GetClientLayer());
    Frames(2);
    EXPECT_EQ(0, player->ScreensPart().InterfaceLocks()) << "cancel closes it";
    EXPECT_EQ(order, player->CategoryOrder());
    EXPECT_EQ(kSomeShown, player->CategoriesShownFlags());
    EXPECT_EQ(0, Rebuilds());
    EXPECT_EQ(0u, player->DirtyAreas());
}

TEST_F(TopViewChooserOnScreen, DoneTakesTheSwitchesAndNothingElse) {
    struct SCase {
        const char* what;
        std::vector<int64_t> toggles;
        ShownFlags shown;  // afterwards
        int rebuilds;
    };
    ShownFlags noArtists = kSomeShown;
    noArtists[1] = 0;
    ShownFlags withGenres = kSomeShown;
    withGenres[4] = 1;
    // The rebuild depends on the net change: toggling category 1 twice goes 1, 0, 1 and must post
    // nothing, while a single toggle posts exactly one.
    const SCase cases[] = {
        {"no touch", {}, kSomeShown, 0},
        {"there and back", {1, 1}, kSomeShown, 0},
        {"artists off", {1}, noArtists, 1},
        {"genres on", {4}, withGenres, 1},
    };
    // Open resets order, flags, queue and dirty areas, so no case sees the result of the one
    // before.
    for (const SCase& k : cases) {
        SCOPED_TRACE(k.what);
        ListSelectDialog* c = Open(kDefaultOrder, kSomeShown);
        ASSERT_NE(nullptr, c);
        for (const int64_t id : k.toggles) Toggle(EntryOf(c, id));
        ListSelectDialog::OnDoneButton(0, c->GetClientLayer());
        Frames(2);
        EXPECT_EQ(0, player->ScreensPart().InterfaceLocks()) << "done closes it";
        EXPECT_EQ(k.shown, player->CategoriesShownFlags());
        EXPECT_EQ(kDefaultOrder, player->CategoryOrder());
        EXPECT_EQ(k.rebuilds, Rebuilds());
        EXPECT_EQ(k.rebuilds != 0 ? kLibraryViewMask : 0u, player->DirtyAreas() & kLibraryViewMask);
    }
}

TEST_F(TopViewChooserOnScreen, UndoListsTheDefaultsAndDoneKeepsTheOrder) {
    // The reverse of the default order with everything shown, so that both the order and the flags
    // listed after undo can only come from the defaults.
    const CategoryOrder order{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    const ShownFlags allShown{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    ListSelectDialog* c = Open(order, allShown);
    ASSERT_NE(nullptr, c);
    ListSelectDialog::OnUndoButton(0, c->GetClientLayer());
    Frames(2);
    EXPECT_EQ((std::vector<int64_t>{0, 1, 3, 4, 5, 6, 8, 9, 12}), Ids(c));
    // Categories 1, 3, 4 and 9 were shown before undo and are now unchecked.
    EXPECT_EQ((std::vector<int64_t>{0, 5, 6, 8, 12}), Checked(c));
    ListSelectDialog::OnDoneButton(0, c->GetClientLayer());
    Frames(2);
    // The chooser's 9 offered categories make no order of 13.
    EXPECT_EQ(order, player->CategoryOrder());
    // The default shown set: playlists, all songs, the queue, folders, sources.
    const ShownFlags defaults{1, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 1};
    // The flags of 2, 7, 10 and 11 also go from 1 to 0, although the chooser has no entry for
    // them.
    EXPECT_EQ(defaults, player->CategoriesShownFlags());
    EXPECT_EQ(1, Rebuilds());
}

// A refused chooser must return null and also leave no interface lock behind.
TEST_F(TopViewChooserOnScreen, NothingOpensWhileTheInterfaceIsSuspended) {
    player->SetInterfaceSuspended(true);
    EXPECT_EQ(nullptr, player->ShowTopViewChooser());
    player->SetInterfaceSuspended(false);
    EXPECT_EQ(0, player->ScreensPart().InterfaceLocks());
}

}  // namespace top_view_chooser
}  // namespace ovix::mp
