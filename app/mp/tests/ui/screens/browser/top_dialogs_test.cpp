// The library browser's category dialogs over a real player and a copy of the
// fixture library, with the player's own host for them: the rows each
// category shows, what Done, Undo and Cancel leave in the player's settings
// row and in the library (both read back with sqlite3), the EQ unbinding, the
// album and source order choosers, the category order kept when the set-up
// goes, all songs into the queue, the unignore choosers opened as children
// and the radio directories' Undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "list_test_support.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/library_dialog.h"
#include "ui/dialogs/library_dialog_entries.h"
#include "ui/dialogs/list_chooser.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/list_view.h"
#include "ui/dialogs/test_screen.h"
#include "ui/library/folder_top_setup_dialog.h"
#include "ui/library/group_top_setup_dialog.h"
#include "ui/library/install.h"
#include "ui/library/top_dialog_host.h"
#include "ui/library/top_manage_dialogs.h"
#include "ui/screens/browser/top_dialog_link.h"
#include "uikit/screen_grid.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

using Base = CTopDialogBase;

// Tests drive the dialogs without real input: a helper calls the same static handler a button or
// switch has, then runs frames so that the result can be seen. What was stored is read back
// through Misc and MiscBit, which save the settings first, and what is merely pending through the
// player's dirty areas.
class TopDialogs : public testing::LibraryPlayerTest {
protected:
    void SetUp() override {
        LibraryPlayerTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so it has to be asked
        // for here before anything is built on the player.
        if (HasFatalFailure()) return;
        const gfx::SInitParams params = {};
        ASSERT_EQ(0u, gfx::Initialize(&params, sizeof params));
        // The screen grid is shared by the whole process. It is copied before the test screen
        // replaces it, and TearDown puts it back for the tests that follow.
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        host_ = std::make_unique<ListDialogHost>();
        libdialogs::RegisterDialogs();
        InstallTopDialogHost(&player_);
        // Empties the set of changed areas, so that what a test finds in DirtyAreas comes from its
        // own steps and not from loading the player.
        player_.TakeDirtyAreas();
    }
    void TearDown() override {
        // Frames still owed to closing dialogs run while the host, the registration and the
        // graphics are all up. After that things go in the reverse order of SetUp, the dialog host
        // before the graphics it draws with.
        Frames();
        InstallTopDialogHost(nullptr);
        libdialogs::UnregisterDialogs();
        host_.reset();
        util::ScreenGrid() = saved_;
        gfx::Shutdown();
        LibraryPlayerTest::TearDown();
    }
    // Lets the dialog host work off what a press or an opening has started. The tests look for
    // closed dialogs, child dialogs and rows only after this.
    void Frames() {
        for (int i = 0; i < 3; ++i) host_->Frame();
    }
    template <class D>
    D* Open(IDialogWindow* d) {
        // The dialog was already made when the argument was evaluated; the frames run before the
        // cast so that callers get it laid out. A wrong type is reported with EXPECT, as ASSERT
        // cannot be used in a function that returns a value, so callers check for null themselves.
        Frames();
        auto* dialog = dynamic_cast<D*>(d);
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
    // The texts of the rows from top to bottom. Entries of another class than ListEntry are passed
    // over, so a comparison with this list says nothing about them.
    static std::vector<std::string> Names(IDialogWindow* d) {
        std::vector<std::string> out;
        for (ListView::ListEntryBase* e : d->GetListView()->Entries())
            if (auto* row = dynamic_cast<ListView::ListEntry*>(e))
                out.push_back(util::ToUtf8(row->text));
        return out;
    }
    // A string holding a double underscore is taken as a text key and translated, another stands
    // for itself: "LBL__SCAN" is looked up, "Icecast" is not. Labels translated beforehand can
    // therefore be mixed in.
    static std::vector<std::string> Texts(std::initializer_list<std::string> keys) {
        std::vector<std::string> out;
        for (const std::string& k : keys)
            out.push_back(k.find("__") != std::string::npos ? LocalizedUtf8(k.c_str()) : k);
        return out;
    }
    // A user's flip of a bound switch: the value, then the callback.
    static void Flip(Base* d, size_t index) {
        // The index is the order in which the dialog bound its switches, not a row number, as rows
        // without a switch do not count. The ASSERT leaves Flip alone, not the calling test.
        ASSERT_LT(index, d->Switches().Bound().size());
        ovix::gfx::IGUIItem* sw = d->Switches().Bound()[index].first;
        const int32_t v = sw->GetValue() != 0 ? 0 : 1;
        sw->SetValue(v, 1);
        // The callback is called by hand with the new value, since the test has no real tap that
        // would bring it about.
        CBoundSwitches::OnSwitch(v, sw);
    }
    // Finds the control by the action it is registered for, so a test does not depend on the row's
    // place. It returns straight after the handler and does not go on through Actions(), because
    // some actions close the dialog. An action the dialog lacks fails the test.
    static void PressAction(Base* d, int32_t action) {
        for (const auto& [control, a] : d->Actions())
            if (a == action) {
                Base::OnActionButton(0, control);
                return;
            }
        ADD_FAILURE() << "no action " << action;
    }
    // Done and Cancel both end the dialog, so the pointer must not be used afterwards; tests open
    // a new one. Undo leaves it open, and its pointer stays good.
    void Done(IDialogWindow* d) {
        IDialogWindow::OnDoneButton(0, d->GetClientLayer());
        Frames();
    }
    void Cancel(IDialogWindow* d) {
        IDialogWindow::OnCancelButton(0, d->GetClientLayer());
        Frames();
    }
    void Undo(IDialogWindow* d) {
        IDialogWindow::OnUndoButton(0, d->GetClientLayer());
        Frames();
    }
    // The chooser's own buttons.
    void ChooserDone(ui::IListSelectDialog* c) {
        // Choosers are another class with static handlers of their own; the IDialogWindow ones
        // above serve the category dialogs.
        ListSelectDialog::OnDoneButton(0, c->GetClientLayer());
        Frames();
    }
    void ChooserUndo(ui::IListSelectDialog* c) {
        ListSelectDialog::OnUndoButton(0, c->GetClientLayer());
        Frames();
    }
    void ChooserCancel(ui::IListSelectDialog* c) {
        ListSelectDialog::OnCancelButton(0, c->GetClientLayer());
        Frames();
    }
    // The stored settings row, written as the periodic save writes it.
    std::string Misc(const std::string& key) {
        // The whole row, so that keys the fixture's older row lacks are there.
        player_.MarkDirtyAreas(1u << settings::kAreaMisc);
        // Saving here follows a mark set by this helper itself. A test must therefore look at
        // DirtyAreas before it calls Misc or MiscBit, or call TakeDirtyAreas in between.
        player_.SaveSettings(true);
        // The row is a run of key:value; pairs. A ';' put in front lets the first key match too
        // and keeps a key from matching the tail of a longer one. The value starts at the match
        // plus the key's length plus 2, for ';' and ':'. With "A:1;SortAlbums:5;" the match is at
        // 5, the value at 5 + 10 + 2 = 17, and the cut at the next ';' leaves "5".
        return Ask(
            "SELECT substr(d, 1, instr(d, ';') - 1) FROM (SELECT substr(';' || data, "
            "instr(';' || data, ';" +
            key + ":') + " + std::to_string(key.size() + 2) +
            ") AS d FROM settings WHERE name = 'SETTING__MISC')");
    }
    // Whether bit `kind` of a stored mask is set, as sqlite3 reads it.
    std::string MiscBit(const std::string& key, int32_t kind) {
        // An empty value counts as 0, which keeps the expression valid SQL. For kind 2 a mask of
        // 36 gives 36 >> 2 = 9, and 9 & 1 = 1, so the answer is "1".
        const std::string value = Misc(key);
        return Ask("SELECT (" + (value.empty() ? std::string("0") : value) + " >> " +
                   std::to_string(kind) + ") & 1");
    }
    std::vector<uint64_t> Ids(const std::string& query) {
        std::vector<uint64_t> ids;
        // SQLite integers are signed, so an id with its top bit set is printed as a negative
        // number. Reading it signed and casting gives the unsigned id back: -1 becomes
        // 18446744073709551615. No rows give an empty vector.
        std::istringstream lines(Ask(query));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) ids.push_back(static_cast<uint64_t>(std::stoll(line)));
        return ids;
    }

    // Runs the frames of the open dialogs. It is made after the graphics are up and must go before
    // they shut down.
    std::unique_ptr<ListDialogHost> host_;
    util::SScreenGrid saved_{};
};

TEST_F(TopDialogs, EachCategoryShowsItsRows) {
    struct SCase {
        const char* what;
        // A plain function pointer is enough, as the lambdas in the table capture nothing. It lets
        // calls with and without a category argument share one table.
        IDialogWindow* (*open)();
        std::vector<std::string> rows;
    };
    const std::string folder = LocalizedUtf8("LBL__DESC_FOLDER") + ":";
    const std::string file = LocalizedUtf8("LBL__DESC_FNAME") + ":";
    const SCase cases[] = {
        {"genres", [] { return GroupTopManageDialog::Show(3); },
         Texts({"LBL__UNBINDEQ", "LBL__SETUP"})},
        {"artists", [] { return GroupTopManageDialog::Show(4); }, Texts({"LBL__SETUP"})},
        {"albums", [] { return GroupTopManageDialog::Show(5); },
         Texts({"LBL__UNBINDEQ", "LBL__SETUP"})},
        {"years", [] { return GroupTopManageDialog::Show(12); }, Texts({"LBL__SETUP"})},
        {"composers", [] { return GroupTopManageDialog::Show(13); }, Texts({"LBL__SETUP"})},
        {"tempo", [] { return GroupTopManageDialog::Show(14); }, Texts({"LBL__SETUP"})},
        {"playlists", [] { return PListTopManageDialog::Show(); },
         Texts({"DLG_QMNG_LBL__UNIQUE", "DLG_UI__LSCREEN_AART_TITLE", "LBL__TILE_VIEW",
                "LBL__UNIGNORE", folder})},
        {"folders", [] { return FolderTopManageDialog::Show(); },
         Texts({"LBL__UNIGNORE", "LBL__SETUP"})},
        {"sources", [] { return SourceTopManageDialog::Show(); },
         Texts({"LBL__SETUP", "LBL__SCAN", "LBL__DELETE"})},
        {"streaming", [] { return StreamingTopManageDialog::Show(); },
         Texts({"Icecast", "Shoutcast", file})},
        {"songs", [] { return SongTopManageDialog::Show(); },
         Texts({"LBL__ENQUEUE", "LBL__UNIGNORE", "LBL__SETUP"})},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        IDialogWindow* d = c.open();
        Frames();
        ASSERT_NE(d, nullptr);
        // Compares the whole list, so an extra row, a missing one or a changed order fails, not
        // just a wrong text.
        EXPECT_EQ(Names(d), c.rows);
        Cancel(d);
    }
    // A kind without a category of groups opens nothing.
    EXPECT_EQ(GroupTopManageDialog::Show(6), nullptr);
}

TEST_F(TopDialogs, EachGroupCategorysSetUpShowsItsRows) {
    const std::string sort_by = LocalizedUtf8("DLG_GRPSETUP__SORT_BY");
    const std::string albums = sort_by + ": " + LocalizedUtf8("LBL__PLL_ALBUMS");
    // The track order's row names the order in force and marks it as the default, so these
    // expectations hold only while the library has no stored order for the category.
    const std::string tracks = sort_by + ": " + LocalizedUtf8("DLG_UI__TRLIST_TITLE") + " (" +
                               LocalizedUtf8("LBL__DEFAULT") + ")";
    const std::string art = LocalizedUtf8("DLG_UI__LSCREEN_AART_TITLE");
    const std::string tiles = LocalizedUtf8("LBL__TILE_VIEW");
    const std::string all = LocalizedUtf8("PLS__ALL_SONGS");
    // The rows differ by category: the album order appears for 4, 13 and 5, the all-songs switch
    // is absent for 5 and 14, and 14 has nothing but its track order.
    const struct {
        int32_t category;
        std::vector<std::string> rows;
    } cases[] = {
        {3, {tracks, art, tiles, all}},
        {4, {albums, tracks, art, tiles, all}},
        {13, {albums, tracks, art, tiles, all}},
        {5, {albums, tracks, art, tiles}},
        {12, {tracks, tiles, all}},
        {14, {tracks}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        IDialogWindow* d = GroupTopSetupDialog::Show(c.category);
        Frames();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(Names(d), c.rows);
        Cancel(d);
    }
}

TEST_F(TopDialogs, UnbindTakesOffTheBindingsOfItsCategoryAlone) {
    // Binds each album to preset 7 and each genre to preset 8, so that both tables have rows and a
    // removal that reaches too far shows in the other one.
    Sql("INSERT INTO plist_album_eq (guid, preset_id) SELECT guid, 7 FROM plist_album;"
        "INSERT INTO plist_genre_eq (guid, preset_id) SELECT guid, 8 FROM plist_genre;");
    // The rows were written past the player, so its database object has to read them in before the
    // dialog can work on them.
    db_->LoadEqBindings();
    // The number of genre bindings to be found unchanged after the albums are unbound, once with
    // bindings to remove and once without.
    const std::string genres = Ask("SELECT count(*) FROM plist_genre_eq");
    ASSERT_EQ(Ask("SELECT count(*) FROM plist_album_eq"), Ask("SELECT count(*) FROM plist_album"));
    auto* d = Open<CGroupTopManageDialog>(GroupTopManageDialog::Show(5));
    ASSERT_NE(d, nullptr);
    PressAction(d, Base::kUnbindEq);
    Frames();
    EXPECT_EQ(Ask("SELECT count(*) FROM plist_album_eq"), "0");
    EXPECT_EQ(Ask("SELECT count(*) FROM plist_genre_eq"), genres);
    EXPECT_EQ(FindOpenDialog(CGroupTopManageDialog::kWindowId), nullptr) << "it closed";
    // Nothing left to unbind: nothing changes, and it closes all the same.
    d = Open<CGroupTopManageDialog>(GroupTopManageDialog::Show(5));
    ASSERT_NE(d, nullptr);
    PressAction(d, Base::kUnbindEq);
    Frames();
    EXPECT_EQ(Ask("SELECT count(*) FROM plist_genre_eq"), genres);
    EXPECT_EQ(FindOpenDialog(CGroupTopManageDialog::kWindowId), nullptr);
    // The same action from the genre dialog now clears the other table, which shows that the
    // category given to Show decides which one is emptied.
    d = Open<CGroupTopManageDialog>(GroupTopManageDialog::Show(3));
    ASSERT_NE(d, nullptr);
    PressAction(d, Base::kUnbindEq);
    Frames();
    EXPECT_EQ(Ask("SELECT count(*) FROM plist_genre_eq"), "0");
}

// The switches are bound in the order unique, album art, tiles, which is what the indexes 0, 1 and
// 2 mean here. Bit 2 of the two masks belongs to the playlists.
TEST_F(TopDialogs, PlaylistSwitchesReachTheSettingsRowOnlyOnDone) {
    const std::string unique = Misc("PlaylistUnique");
    ASSERT_EQ(unique, "0");
    // Cancel after flips: nothing changes, nothing is marked.
    auto* d = Open<CPListTopManageDialog>(PListTopManageDialog::Show());
    ASSERT_NE(d, nullptr);
    Flip(d, 0);
    Flip(d, 2);
    // Taken after the flips and right before Cancel, so the check that follows is about what
    // Cancel marks.
    player_.TakeDirtyAreas();
    Cancel(d);
    EXPECT_EQ(player_.DirtyAreas(), 0u);
    EXPECT_EQ(Misc("PlaylistUnique"), "0");
    // Done with the flags as they were marks nothing.
    d = Open<CPListTopManageDialog>(PListTopManageDialog::Show());
    ASSERT_NE(d, nullptr);
    // Remembered instead of assumed: the art bit comes from the fixture, and the later check only
    // asks that a flip has changed it.
    const std::string art = MiscBit("UIGroupAArt", 2);
    player_.TakeDirtyAreas();
    Done(d);
    EXPECT_EQ(player_.DirtyAreas(), 0u);
    // Unique and tiles on, art flipped: all three stored.
    d = Open<CPListTopManageDialog>(PListTopManageDialog::Show());
    ASSERT_NE(d, nullptr);
    Flip(d, 0);
    Flip(d, 1);
    Flip(d, 2);
    Done(d);
    // Has to come before the first Misc call below, which would set this very bit itself.
    EXPECT_NE(player_.DirtyAreas() & (1u << settings::kAreaMisc), 0u);
    EXPECT_EQ(Misc("PlaylistUnique"), "1");
    EXPECT_NE(MiscBit("UIGroupAArt", 2), art);
    EXPECT_EQ(MiscBit("GroupTileView", 2), "1");
    // Undo, then Done: unique off, art on, tiles off.
    d = Open<CPListTopManageDialog>(PListTopManageDialog::Show());
    ASSERT_NE(d, nullptr);
    // Undo changes the dialog's flags and redraws its switches; the settings row gets the defaults
    // only through the Done after it.
    Undo(d);
    EXPECT_EQ(d->Switches().Bound()[1].first->GetValue(), 1) << "redrawn from the flags";
    Done(d);
    EXPECT_EQ(Misc("PlaylistUnique"), "0");
    EXPECT_EQ(MiscBit("UIGroupAArt", 2), "1");
    EXPECT_EQ(MiscBit("GroupTileView", 2), "0");
}

TEST_F(TopDialogs, GroupSetUpUndoDependsOnTheCategory) {
    // Albums (5) get their art back on with Undo, genres (3) get it turned off. Albums have two
    // switches, art and tiles; genres have all songs as a third.
    const struct {
        int32_t category;
        const char* art;  // after Undo and Done
        size_t switches;
    } cases[] = {{5, "1", 2}, {3, "0", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        auto* d = Open<CGroupTopSetupDialog>(GroupTopSetupDialog::Show(c.category));
        ASSERT_NE(d, nullptr);
        // Tiles on, all songs off first, so that Undo has something to do.
        Flip(d, 1);
        // Only genres show the all-songs switch. For albums there is no index 2, and Flip would
        // fail the test.
        if (c.switches > 2) Flip(d, 2);
        Done(d);
        EXPECT_EQ(MiscBit("GroupTileView", c.category), "1");
        d = Open<CGroupTopSetupDialog>(GroupTopSetupDialog::Show(c.category));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Switches().Bound().size(), c.switches);
        Undo(d);
        Done(d);
        EXPECT_EQ(MiscBit("UIGroupAArt", c.category), c.art);
        EXPECT_EQ(MiscBit("GroupTileView", c.category), "0");
        // Undo turns the all-songs entry on, shown as a row or not.
        EXPECT_EQ(MiscBit("GroupAllSongs", c.category), "1");
    }
}

TEST_F(TopDialogs, TheAlbumOrderAppliesWhenItsChooserGoesAfterDone) {
    auto* setup = Open<CGroupTopSetupDialog>(GroupTopSetupDialog::Show(5));
    ASSERT_NE(setup, nullptr);
    // Each chooser goes with its Done or Cancel, so it is opened anew for each step through the
    // set-up's own row. The result is null when no child of the chooser's type came up.
    auto open_chooser = [&]() -> ui::IListSelectDialog* {
        PressAction(setup, CGroupTopSetupDialog::kAlbumOrder);
        Frames();
        return dynamic_cast<ui::IListSelectDialog*>(setup->GetChildDialog());
    };
    // A known starting order, so that the second entry must come up chosen whatever the fixture's
    // row says.
    player_.SetSortAlbums(2);
    ui::IListSelectDialog* chooser = open_chooser();
    ASSERT_NE(chooser, nullptr);
    ASSERT_EQ(chooser->Entries().size(), 2u);
    EXPECT_FALSE(chooser->Entries()[0]->selected);
    EXPECT_TRUE(chooser->Entries()[1]->selected) << "artist, year: SortAlbums 2";
    // Cancel: nothing changes, not even the row's mark.
    player_.TakeDirtyAreas();
    ChooserCancel(chooser);
    EXPECT_EQ(player_.DirtyAreas(), 0u);
    EXPECT_EQ(player_.RowValues().SortAlbums, 2);
    // The first entry chosen, Done: year then title.
    chooser = open_chooser();
    ASSERT_NE(chooser, nullptr);
    chooser->SetEntrySelected(0, true);
    // The second entry is still chosen from before and is taken off by hand, leaving the first as
    // the sole choice.
    chooser->SetEntrySelected(1, false);
    ChooserDone(chooser);
    // The stored number depends on the entry: 5 for the first, 2 for the second, 0 for none. It is
    // there while the set-up is still open, so the order does not wait for that dialog's own Done.
    EXPECT_EQ(Misc("SortAlbums"), "5");
    // Undo leaves nothing chosen: Done then stores the default order.
    chooser = open_chooser();
    ASSERT_NE(chooser, nullptr);
    ChooserUndo(chooser);
    ChooserDone(chooser);
    EXPECT_EQ(Misc("SortAlbums"), "0");
    Cancel(setup);
}

TEST_F(TopDialogs, TheSourceOrderAppliesOnTheChoosersDone) {
    auto* d = Open<CSourceTopManageDialog>(SourceTopManageDialog::Show());
    ASSERT_NE(d, nullptr);
    PressAction(d, Base::kSetup);
    Frames();
    auto* chooser = dynamic_cast<ui::IListSelectDialog*>(d->GetChildDialog());
    ASSERT_NE(chooser, nullptr);
    // The only entry is read by index next, so the count is an ASSERT. Chosen it stores 1, not
    // chosen 0.
    ASSERT_EQ(chooser->Entries().size(), 1u);
    EXPECT_FALSE(chooser->Entries()[0]->selected);
    chooser->SetEntrySelected(0, true);
    ChooserDone(chooser);
    EXPECT_EQ(Misc("SortSources"), "1");
    PressAction(d, Base::kSetup);
    Frames();
    chooser = dynamic_cast<ui::IListSelectDialog*>(d->GetChildDialog());
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->Entries()[0]->selected);
    ChooserUndo(chooser);
    ChooserDone(chooser);
    EXPECT_EQ(Misc("SortSources"), "0");
    Cancel(d);
}

TEST_F(TopDialogs, AChosenOrderIsKeptWhenTheSetUpIsCancelled) {
    const struct {
        int32_t category;
        bool folders;
    } cases[] = {{3, false}, {9, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        // The row with guid 0 holds the order for the category as a whole. It must be absent at
        // first, or finding it later would prove nothing about Cancel.
        const std::string where =
            "FROM plist_group_setup_v3 WHERE guid = 0 AND type = " + std::to_string(c.category);
        ASSERT_EQ(Ask("SELECT count(*) " + where), "0");
        // A list of the category open before: it leaves the player's cache.
        const std::vector<uint64_t> ids = Ids(c.folders ? "SELECT guid FROM plist_directory LIMIT 1"
                                                        : "SELECT guid FROM plist_genre LIMIT 1");
        ASSERT_EQ(ids.size(), 1u);
        // With no pointer given for a loaded list, the list stays in the player, where
        // FindPlayList can find it. That makes its disappearance at the end visible.
        ASSERT_NE(player_.FindOrLoadPlayList(c.category, ids[0], nullptr), nullptr);
        IDialogWindow* d =
            c.folders ? FolderTopSetupDialog::Show() : GroupTopSetupDialog::Show(c.category);
        Frames();
        ASSERT_NE(d, nullptr);
        // What the sort-mode chooser writes into the window data: title.
        if (c.folders)
            dynamic_cast<CFolderTopSetupDialog*>(d)->Data()->order.mode = 1;
        else
            dynamic_cast<CGroupTopSetupDialog*>(d)->Data()->order.mode = 1;
        // Cancel is pressed on purpose: the order picked in the chooser is stored when the set-up
        // goes, whichever way it is closed.
        Cancel(d);
        // Order and flags are joined into one string so that a single query checks both; mode 1 is
        // stored as TITLE.
        EXPECT_EQ(Ask("SELECT sorder || ' ' || flags " + where), "TITLE 0");
        EXPECT_EQ(player_.FindPlayList(c.category, ids[0]), nullptr);
    }
}

TEST_F(TopDialogs, FolderSetUpDoneWithoutAChangeMarksAndDropsNothing) {
    const std::vector<uint64_t> ids = Ids("SELECT guid FROM plist_directory LIMIT 1");
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_NE(player_.FindOrLoadPlayList(kListFolderTree, ids[0], nullptr), nullptr);
    auto* d = Open<CFolderTopSetupDialog>(FolderTopSetupDialog::Show());
    ASSERT_NE(d, nullptr);
    player_.TakeDirtyAreas();
    Done(d);
    EXPECT_EQ(player_.DirtyAreas(), 0u);
    // The loaded folder list must survive a Done without changes. The second part loads nothing
    // anew and expects this same list to be gone once the file names' setting changes.
    EXPECT_NE(player_.FindPlayList(kListFolderTree, ids[0]), nullptr);
    // File names on, tiles on, art off; then Undo and Done: art on, the
    // others off, and the file names' change drops the folder lists.
    d = Open<CFolderTopSetupDialog>(FolderTopSetupDialog::Show());
    ASSERT_NE(d, nullptr);
    Flip(d, 2);
    Flip(d, 1);
    // Art is flipped only when it is on, so it ends off whatever the fixture holds, and the Undo
    // further down has something to turn back on.
    if (d->Switches().Bound()[0].first->GetValue() != 0) Flip(d, 0);
    Done(d);
    EXPECT_EQ(Misc("FNameAsMeta"), "1");
    EXPECT_EQ(MiscBit("GroupTileView", 9), "1");
    EXPECT_EQ(MiscBit("UIGroupAArt", 9), "0");
    EXPECT_EQ(player_.FindPlayList(kListFolderTree, ids[0]), nullptr);
    d = Open<CFolderTopSetupDialog>(FolderTopSetupDialog::Show());
    ASSERT_NE(d, nullptr);
    Undo(d);
    Done(d);
    EXPECT_EQ(Misc("FNameAsMeta"), "0");
    EXPECT_EQ(MiscBit("GroupTileView", 9), "0");
    EXPECT_EQ(MiscBit("UIGroupAArt", 9), "1");
}

TEST_F(TopDialogs, AllSongsJoinTheQueueClearedFirstWhenAsked) {
    // The songs list as the player loads it: the library's songs, a cue
    // sheet's file by its tracks.
    std::vector<uint64_t> all;
    {
        // Receives the list if the call had to load it, and then it is this test's to release; it
        // stays null when the player already held the list.
        CPlayList* loaded = nullptr;
        CPlayList* songs = player_.FindOrLoadPlayList(kListAllSongs, 5, &loaded);
        ASSERT_NE(songs, nullptr);
        for (PLGroup* g : songs->groups)
            for (PLEntry* e : g->entries) all.push_back(e->id);
        if (loaded != nullptr) player_.ReleasePlayList(loaded, nullptr);
    }
    std::sort(all.begin(), all.end());
    // Every song outside a cue sheet is among them, once.
    for (const uint64_t id : Ids("SELECT guid FROM plist_music_details WHERE cue = 0"))
        EXPECT_EQ(std::count(all.begin(), all.end(), id), 1) << id;
    ASSERT_GE(all.size(), 2u);
    // Returns the ids sorted, like the expected ones, so the comparison covers which songs are
    // queued and how often, but not their order. Without a queue it returns an empty vector.
    auto queued = [&] {
        std::vector<uint64_t> ids;
        if (CPlayList* q = player_.FindPlayList(kListQueue, 6))
            for (PLGroup* g : q->groups)
                for (PLEntry* e : g->entries) ids.push_back(e->id);
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    // The cases build on each other and must run in this order. With N songs the queue holds N
    // after the first, 2N after the second, since adding does not drop repeats, and N again after
    // the third, which clears it first.
    const struct {
        bool clear;
        size_t times;  // how often each song is queued after the press
    } cases[] = {{false, 1}, {false, 2}, {true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clear);
        auto* d = Open<CSongTopManageDialog>(SongTopManageDialog::Show());
        ASSERT_NE(d, nullptr);
        ASSERT_NE(d->ClearCheck(), nullptr);
        if (c.clear) {
            // As in Flip, the value is set and the callback then called by hand, for the dialog to
            // learn of the tick.
            d->ClearCheck()->SetValue(1, 1);
            CSongTopManageDialog::OnClearCheck(1, d->ClearCheck());
        }
        PressAction(d, Base::kEnqueue);
        Frames();
        EXPECT_EQ(FindOpenDialog(CSongTopManageDialog::kWindowId), nullptr) << "it closed";
        std::vector<uint64_t> expected;
        for (size_t i = 0; i < c.times; ++i)
            expected.insert(expected.end(), all.begin(), all.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(queued(), expected);
    }
}

TEST_F(TopDialogs, TheUnignoreRowsOpenTheirChooserAsAChild) {
    // An ignored item of each list, as sqlite3 writes the library's rows.
    Sql("INSERT INTO plist_ext_ignore (guid, path) VALUES (71, '/music/lists/a.m3u8');"
        "INSERT INTO plist_directory_ignore (guid, path) VALUES (72, '/music/b');"
        "INSERT INTO plist_music_ignore_v2 (guid, path) VALUES (73, '/music/c.flac');");
    const struct {
        const char* what;
        IDialogWindow* (*open)();
        // The name expected in the chooser, the last part of the ignored path; null where only the
        // number of entries is checked.
        const char* shown;
    } cases[] = {
        {"playlists", [] { return PListTopManageDialog::Show(); }, "a.m3u8"},
        {"folders", [] { return FolderTopManageDialog::Show(); }, nullptr},
        {"songs", [] { return SongTopManageDialog::Show(); }, "c.flac"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The three dialogs have different classes, so they are handled through the base they
        // share, which is all PressAction needs.
        auto* d = dynamic_cast<Base*>(c.open());
        Frames();
        ASSERT_NE(d, nullptr);
        PressAction(d, Base::kUnignore);
        Frames();
        auto* chooser = dynamic_cast<ui::IListSelectDialog*>(d->GetChildDialog());
        ASSERT_NE(chooser, nullptr);
        // Each table got one ignored item, so exactly one entry shows that a chooser lists its own
        // kind and not the other two.
        ASSERT_EQ(chooser->Entries().size(), 1u);
        if (c.shown != nullptr) {
            EXPECT_EQ(chooser->Entries()[0]->name, c.shown);
        }
        ChooserCancel(chooser);
        // Cancelling the chooser takes away the child alone; its parent is still open and is
        // cancelled next.
        EXPECT_EQ(d->GetChildDialog(), nullptr);
        Cancel(d);
    }
}

TEST_F(TopDialogs, StreamingUndoTurnsBothDirectoriesOnInTheDialogOnly) {
    auto* d = Open<CStreamingTopManageDialog>(StreamingTopManageDialog::Show());
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->Switches().Bound().size(), 2u);
    Flip(d, 0);
    Flip(d, 1);
    // A flip inverts the value, so the zeros also tell that both directories were on to begin
    // with. The last check relies on that, as Undo then brings back the starting state.
    EXPECT_EQ(d->Data()->provider[0], 0);
    EXPECT_EQ(d->Data()->provider[1], 0);
    Undo(d);
    EXPECT_EQ(d->Data()->provider[0], 1);
    EXPECT_EQ(d->Data()->provider[1], 1);
    // The switches are checked besides the flags, because an Undo that changed only the data would
    // leave the dialog showing the old state.
    for (const auto& [sw, flag] : d->Switches().Bound()) EXPECT_EQ(sw->GetValue(), 1);
    // Both were on: Done changes nothing and marks nothing.
    player_.TakeDirtyAreas();
    Done(d);
    EXPECT_EQ(player_.DirtyAreas(), 0u);
}

TEST(TopDialogTexts, TheStationFileNeverDoublesItsSeparator) {
    // A separator is added only when the folder does not end in one, and it is a backslash for an
    // smb folder, a slash for a local path. An empty folder gives the bare file name, with no
    // slash in front that would make it a path from the root.
    const struct {
        const char* folder;
        const char* shown;
    } cases[] = {
        {"", "streaming.xml"},
        {"/home/u/.local/share/kestrovpx", "/home/u/.local/share/kestrovpx/streaming.xml"},
        {"/home/u/data/", "/home/u/data/streaming.xml"},
        {"smb://nas/share", "smb://nas/share\\streaming.xml"},
        {"smb://nas/share\\", "smb://nas/share\\streaming.xml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CStreamingTopManageDialog::StationFilePath(c.folder), c.shown) << c.folder;
}

TEST(TopDialogTexts, ThePlaylistFolderRowShowsTheFolderThatHoldsIt) {
    const struct {
        const char* setting;
        const char* shown;
        int32_t link;
    } cases[] = {
        {"idoc://KestrovPX/playlists", "/Documents/KestrovPX", IListViewDialog::kLinkNone},
        {"/music/lists", "/music", IListViewDialog::kLinkNone},
        {"lists", "/", IListViewDialog::kLinkNone},
        {"http://host/a%20b/list", "http://host/a b/list", IListViewDialog::kLinkWeb},
    };
    for (const auto& c : cases) {
        // Reset for each case, so that a link kind left over from the one before cannot pass for
        // this one's answer.
        int32_t link = -1;
        EXPECT_EQ(CPListTopManageDialog::FolderShown(c.setting, link), c.shown) << c.setting;
        EXPECT_EQ(link, c.link) << c.setting;
    }
}

}  // namespace
}  // namespace ovix::mp
