// The top-panel and DSP-button choosers over the test host's lists: the
// rows they show (the panel's controls first, in its order, then the other
// offered controls; the bar's buttons in its order, the optional ones off),
// their titles, what Done hands the player (the switched-on controls in the
// rows' order, nothing without a change; every DSP button once, the
// switched-off ones optional, always), and Undo's defaults.
#include "ui/dialogs/chooser_setups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "ovixgfx/button.h"
#include "ovixgfx/label.h"
#include "text_fixture.h"
#include "ui/dialogs/dialog_screen_test.h"
#include "ui/dialogs/list_chooser.h"
#include "ui/dialogs/list_dialog_host.h"
#include "util/player_context.h"

namespace ovix::mp {
namespace {

using ui::IListSelectDialog;
using Entry = IListSelectDialog::Entry;
using Button = util::SDspButtonRecord;

// Stands in for the text tables: the listed keys get a short text and an unknown key comes back as
// itself. The tests use both outcomes, since control 5 is named "Output" while control 2 and DSP
// button 8 have no text here and show as "-/-".
class SetupTexts : public util::ITextProvider {
public:
    std::string GetLocalizedText(const char* key) override {
        const std::string k = key;
        if (k == "LBL__OUTPUT_TO") return "Output";
        if (k == "LBL__SEARCH") return "Search";
        if (k == "LBL__EQ") return "EQ";
        // The title texts are in mixed case while the tests expect "PANEL: TOP" and "DSP:
        // BUTTONS", so the upper case and the joining colon come from the chooser and not from
        // this provider.
        if (k == "DLG_UI_THEME__PANEL_TITLE") return "Panel";
        if (k == "DLG_UI_THEME__TOP_TITLE") return "Top";
        if (k == "DLG_STGS__DSP_TITLE") return "DSP";
        if (k == "DLG_UI_THEME__BUTTON_TITLE") return "Buttons";
        return k;
    }
};

// One entry reduced to what the tests compare. The defaulted operator== lets a single EXPECT_EQ on
// a vector check the order, the ids and the switch states together.
struct SRow {
    int64_t id;
    bool on;
    bool operator==(const SRow&) const = default;
};

// Opens choosers over the host's lists and keeps track of those still open. Code that closes a
// chooser has to take it out of open_, or TearDown would call Destroy on a window that is already
// gone.
class ChooserSetupsTest : public DialogScreenTest {
protected:
    void SetUp() override {
        DialogScreenTest::SetUp();
        util::SetTextProvider(&texts_);
    }
    void TearDown() override {
        // Cleans up after a test that left a chooser open or stopped at a failed ASSERT. The frame
        // runs while the text provider and the screen are still in place.
        for (ListSelectDialog* c : open_) static_cast<IDialogWindow*>(c)->Destroy();
        host_->Frame();
        // texts_ is a member of this fixture, so the global pointer to it is cleared before the
        // fixture dies.
        util::SetTextProvider(nullptr);
        DialogScreenTest::TearDown();
    }
    // The cast relies on ShowChooser handing out a ListSelectDialog. Null passes through it, is
    // reported here as a non-fatal failure and is still returned, so callers ASSERT before they
    // use the result. Only a real chooser is kept for TearDown.
    ListSelectDialog* Opened(IListSelectDialog* chooser) {
        auto* c = static_cast<ListSelectDialog*>(chooser);
        EXPECT_NE(nullptr, c);
        if (c != nullptr) open_.push_back(c);
        return c;
    }
    ListSelectDialog* OpenTop() { return Opened(STopCtrlSetupDialogEventListener::ShowChooser()); }
    ListSelectDialog* OpenDsp() { return Opened(SDspCtrlSetupDialogEventListener::ShowChooser()); }
    // Reads the chooser's entry records, not the rows of its list view. MoveToTop reorders only
    // the view, so a move has to be checked by what Done writes and not with this.
    static std::vector<SRow> Rows(ListSelectDialog* c) {
        std::vector<SRow> rows;
        for (const auto& e : c->Entries()) rows.push_back({e->id, e->selected});
        return rows;
    }
    // Gives the first entry with this id, or null. The chooser goes on owning the entry, so the
    // pointer is for immediate use.
    static Entry* EntryOf(ListSelectDialog* c, int64_t id) {
        for (const auto& e : c->Entries())
            if (e->id == id) return e.get();
        return nullptr;
    }
    // A touch on an entry's switch: the value flips, then its callback runs.
    static void Toggle(ListSelectDialog* c, int64_t id) {
        Entry* e = EntryOf(c, id);
        // A failed ASSERT returns from Toggle only; the calling test goes on with its next step.
        ASSERT_NE(nullptr, e) << id;
        auto* b = dynamic_cast<ovix::gfx::IGUIButton*>(e->switchItem);
        ASSERT_NE(nullptr, b) << id;
        // Any value but 0 counts as on, so two toggles of one id cancel out.
        const int32_t v = b->GetValue() != 0 ? 0 : 1;
        b->SetValue(v, 1);
        ovix::gfx::IGUIItem* item = b;
        ListSelectDialog::OnEntrySwitched(v, item);
    }
    // The row of `id` moved to the top of the view, as its sort button would.
    static void MoveToTop(ListSelectDialog* c, int64_t id) {
        // The view gives out its rows read-only, so the const_cast is what allows sorting them in
        // place. Only the pointers change places; the rows themselves and the chooser's entries
        // stay where they are.
        auto& rows =
            const_cast<std::vector<ListView::ListEntryBase*>&>(c->GetListView()->Entries());
        for (size_t i = 0; i < rows.size(); ++i) {
            auto* row = dynamic_cast<ListView::ListEntry*>(rows[i]);
            // The way from a row to its id goes over the panel's user data. A row of another type,
            // without a panel or with other user data gives null here and is skipped.
            auto* info =
                row != nullptr && row->panel != nullptr
                    ? dynamic_cast<ListSelectDialog::SEntryInfo*>(row->panel->GetUserData())
                    : nullptr;
            if (info == nullptr || info->entry->id != id) continue;
            // Rotating the first i + 1 rows puts row i first and moves those before it down by
            // one, in their old order: 5, 2, 1, 9 with i = 3 becomes 9, 5, 2, 1. With i = 0
            // nothing changes.
            std::rotate(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(i),
                        rows.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return;
        }
        ADD_FAILURE() << "no row " << id;
    }
    // Undo, and the rebuild it posted.
    void Undo(ListSelectDialog* c) {
        // The handlers are static, so the client layer passed in is what tells them which chooser
        // they act on.
        ListSelectDialog::OnUndoButton(0, c->GetClientLayer());
        host_->Frame();
    }
    // Done; the chooser closes and goes.
    void Done(ListSelectDialog* c) {
        ListSelectDialog::OnDoneButton(0, c->GetClientLayer());
        host_->Frame();
        open_.erase(std::remove(open_.begin(), open_.end(), c), open_.end());
    }
    // Gives an empty string when the title is no text label or shows no text, so a missing title
    // fails the comparison instead of crashing the test.
    static std::u16string Title(ListSelectDialog* c) {
        auto* label = dynamic_cast<ovix::gfx::CGUITextLabel*>(c->GetTitleLabel());
        if (label == nullptr || label->ShownText() == nullptr) return u"";
        return ovix::gfx::testing::Text(label->ShownText(), label->ShownLength());
    }

    std::vector<ListSelectDialog*> open_;
    SetupTexts texts_;
};

// Of the seven offered controls, 1, 2, 5 and 9 are already on the panel, so only 6, 11 and 26 are
// added, switched off. Here 26 is offered first but shown last: the added rows do not follow the
// order of the offer.
TEST_F(ChooserSetupsTest, TheTopChooserShowsThePanelThenTheOtherOfferedControls) {
    host_->topControls = {5, 2, 1, 9};
    host_->offered = {26, 1, 2, 5, 6, 9, 11};
    ListSelectDialog* c = OpenTop();
    ASSERT_NE(nullptr, c);
    EXPECT_STREQ("LIST-SEL-T[1]", c->GetWindow()->GetName());
    EXPECT_EQ(u"PANEL: TOP", Title(c));
    EXPECT_EQ(
        Rows(c),
        (std::vector<SRow>{
            {5, true}, {2, true}, {1, true}, {9, true}, {6, false}, {11, false}, {26, false}}));
    EXPECT_EQ("Output", EntryOf(c, 5)->name);
    EXPECT_EQ("icon_output_to.png", EntryOf(c, 5)->icon);
    EXPECT_EQ("-/-", EntryOf(c, 2)->name) << "a name without a text";
    EXPECT_EQ("icon_queue.png", EntryOf(c, 26)->icon);
}

// Each case opens a new chooser and compares every list that Done wrote. Empty `writes` means no
// write at all, not the write of an empty list.
TEST_F(ChooserSetupsTest, TopDoneTakesTheSwitchedOnControlsInTheRowsOrder) {
    const struct {
        const char* name;
        std::vector<int32_t> panel;
        std::vector<int32_t> toggles;
        int64_t moved;  // 0: none
        // Left empty where the rows are not checked; only the case with the stored ids fills it.
        std::vector<SRow> rows;
        std::vector<std::vector<int32_t>> writes;
    } cases[] = {
        {"the sleep timer off", {5, 2, 1, 9}, {1}, 0, {}, {{5, 2, 9}}},
        {"nothing changed", {5, 2, 1, 9}, {}, 0, {}, {}},
        {"toggled back", {5, 2, 1, 9}, {1, 1, 6, 6}, 0, {}, {}},
        {"an offered control on", {5, 2, 1, 9}, {6}, 0, {}, {{5, 2, 1, 9, 6}}},
        {"search moved first", {5, 2, 1, 9}, {}, 9, {}, {{9, 5, 2, 1}}},
        {"a control switched on and moved first", {5, 2, 1, 9}, {11}, 11, {}, {{11, 5, 2, 1, 9}}},
        // Ids 3 and 24 are never offered, 40 is none at all: a stored list
        // that names them still shows them, on, at their places, once each.
        {"stored ids that are never offered",
         {3, 5, 24, 5, 40},
         {},
         0,
         {{3, true},
          {5, true},
          {24, true},
          {40, true},
          {1, false},
          {2, false},
          {6, false},
          {9, false},
          {11, false}},
         {{3, 5, 24, 40}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        host_->topControls = k.panel;
        host_->offered = {1, 2, 5, 6, 9, 11};
        // The host collects writes over all choosers, so each case starts from an empty record.
        host_->topWrites.clear();
        ListSelectDialog* c = OpenTop();
        ASSERT_NE(nullptr, c);
        // The stored panel {3, 5, 24, 5, 40} gives four rows that are on, as the second 5 is
        // dropped. Done then writes {3, 5, 24, 40} although nothing was toggled, because that list
        // already differs from the stored one.
        if (!k.rows.empty()) {
            EXPECT_EQ(Rows(c), k.rows);
        }
        // Toggles come before the move, so one case can switch control 11 on and then take it to
        // the top.
        for (int32_t id : k.toggles) Toggle(c, id);
        if (k.moved != 0) MoveToTop(c, k.moved);
        Done(c);
        EXPECT_EQ(host_->topWrites, k.writes);
    }
}

// Neither the stored panel {11, 9} nor the toggle of control 1 survives Undo. Control 11, which is
// no default, falls back to an ordinary offered row that is off. Done writes because the defaults
// differ from what was stored.
TEST_F(ChooserSetupsTest, TopUndoShowsTheDefaultPanel) {
    host_->topControls = {11, 9};
    host_->offered = {1, 2, 5, 9, 11};
    ListSelectDialog* c = OpenTop();
    ASSERT_NE(nullptr, c);
    Toggle(c, 1);
    // Taken after the opening and the toggle, so only Undo can account for the rise checked below.
    const int activity = host_->activity;
    Undo(c);
    EXPECT_GT(host_->activity, activity);
    EXPECT_EQ(Rows(c),
              (std::vector<SRow>{{5, true}, {2, true}, {1, true}, {9, true}, {11, false}}));
    Done(c);
    EXPECT_EQ(host_->topWrites, (std::vector<std::vector<int32_t>>{{5, 2, 1, 9}}));
}

// The third value of a button record marks it optional, which shows as switched off. Such a row
// keeps its place, so button 4 stays third, whereas the top chooser puts its unused controls after
// the panel's.
TEST_F(ChooserSetupsTest, TheDspChooserShowsTheBarInItsOrderTheOptionalButtonsOff) {
    host_->dspButtons = {{8, 1, 0}, {2, 1, 0}, {4, 1, 1}, {6, 1, 0}, {7, 1, 0}};
    ListSelectDialog* c = OpenDsp();
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(u"DSP: BUTTONS", Title(c));
    EXPECT_EQ(Rows(c), (std::vector<SRow>{{8, true}, {2, true}, {4, false}, {6, true}, {7, true}}));
    EXPECT_EQ("EQ", EntryOf(c, 2)->name);
    EXPECT_EQ("button_sq_eq_on.png", EntryOf(c, 2)->icon);
    EXPECT_EQ("button_sq_compressor_on.png", EntryOf(c, 4)->icon);
    EXPECT_EQ("-/-", EntryOf(c, 8)->name) << "a name without a text";
}

TEST_F(ChooserSetupsTest, DspDoneWritesEveryButtonOnceAlwaysUndoGivesTheDefaults) {
    const std::vector<Button> start = {{8, 1, 0}, {2, 1, 0}, {4, 1, 1}, {6, 1, 0}, {7, 1, 0}};
    // The buttons of `start` with 8 taken from the front to the end; button 4 is optional in both.
    const std::vector<Button> defaults = {{2, 1, 0}, {4, 1, 1}, {6, 1, 0}, {7, 1, 0}, {8, 1, 0}};
    const struct {
        const char* name;
        std::vector<Button> bar;
        bool undo;
        std::vector<int32_t> toggles;
        int64_t moved;
        std::vector<Button> written;
    } cases[] = {
        {"nothing changed: written all the same", start, false, {}, 0, start},
        {"EQ off stays in its place, optional",
         start,
         false,
         {2},
         0,
         {{8, 1, 0}, {2, 1, 1}, {4, 1, 1}, {6, 1, 0}, {7, 1, 0}}},
        {"the compressor toggled three times",
         start,
         false,
         {4, 4, 4},
         0,
         {{8, 1, 0}, {2, 1, 0}, {4, 1, 0}, {6, 1, 0}, {7, 1, 0}}},
        {"AGP moved first",
         start,
         false,
         {},
         7,
         {{7, 1, 0}, {8, 1, 0}, {2, 1, 0}, {4, 1, 1}, {6, 1, 0}}},
        {"Undo then Done", start, true, {}, 0, defaults},
        {"toggles, Undo, toggles and Done",
         start,
         true,
         {6, 4},
         0,
         {{2, 1, 0}, {4, 1, 0}, {6, 1, 1}, {7, 1, 0}, {8, 1, 0}}},
        // A list that names a button twice (a stored row edited by hand)
        // keeps its first place; an unavailable one stays unavailable.
        {"a button named twice",
         {{2, 1, 0}, {6, 0, 0}, {2, 1, 1}},
         false,
         {},
         0,
         {{2, 1, 0}, {6, 0, 0}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        host_->dspButtons = k.bar;
        host_->dspWrites.clear();
        ListSelectDialog* c = OpenDsp();
        ASSERT_NE(nullptr, c);
        // With `undo` set, the same toggles run before and after it. {6, 4} turns 6 off and 4 on,
        // Undo brings back the defaults, and the second pass again ends with 6 optional and 4 not.
        // Had Undo kept the first pass, the second would have cancelled it.
        for (int32_t id : k.toggles) Toggle(c, id);
        if (k.undo) {
            Undo(c);
            EXPECT_EQ(Rows(c),
                      (std::vector<SRow>{{2, true}, {4, false}, {6, true}, {7, true}, {8, true}}));
            for (int32_t id : k.toggles) Toggle(c, id);
        }
        if (k.moved != 0) MoveToTop(c, k.moved);
        Done(c);
        // Has to be an ASSERT, as the next lines index the first write. A wrong count ends the
        // whole test, not just this case.
        ASSERT_EQ(host_->dspWrites.size(), 1u);
        EXPECT_EQ(host_->dspWrites[0], k.written);
        std::set<int32_t> ids;
        for (const Button& b : host_->dspWrites[0]) EXPECT_TRUE(ids.insert(b.id).second) << b.id;
    }
}

// Both choosers open before the loop body first runs, since the braced list is evaluated up front.
// They are then changed and cancelled one after the other while the second is still open.
TEST_F(ChooserSetupsTest, CancelWritesNothing) {
    host_->topControls = {5, 2, 1, 9};
    host_->offered = {1, 2, 5, 9};
    host_->dspButtons = {{2, 1, 0}, {4, 1, 1}};
    for (ListSelectDialog* c : {OpenTop(), OpenDsp()}) {
        ASSERT_NE(nullptr, c);
        // Id 2 is in both lists, as a panel control and as a DSP button, so each chooser has a
        // change to lose.
        Toggle(c, 2);
        ListSelectDialog::OnCancelButton(0, c->GetClientLayer());
        host_->Frame();
        open_.erase(std::remove(open_.begin(), open_.end(), c), open_.end());
    }
    EXPECT_TRUE(host_->topWrites.empty());
    EXPECT_TRUE(host_->dspWrites.empty());
}

}  // namespace
}  // namespace ovix::mp
