// The generic chooser on a real GUI manager: the empty-list notice, rows of
// entries without texts, the switches of a radio group that always keeps one
// choice, single choices that stay open, the order sort buttons report in,
// the fast-scroll slider of a long list, the title bar of a kind-1 chooser,
// the undo and select-all buttons, and the selection a reopened chooser
// shows again, and an entry appended with its row or left out.
#include "ui/dialogs/list_chooser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "ovixgfx/button.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "text_fixture.h"
#include "ui/dialogs/chooser_setups.h"
#include "ui/dialogs/dialog_screen_test.h"
#include "ui/dialogs/list_dialog_host.h"

namespace ovix::mp {
namespace {

using ui::IListSelectDialog;
using Entry = IListSelectDialog::Entry;

// Log of what the listeners were told, one string per call in the order it came. It is kept apart
// from the listeners because they delete themselves. The fixture owns it, so it can still be read
// or written while a chooser goes.
struct Heard {
    std::vector<std::string> calls;
};

// Supplies the rows from a list of specs and writes the callbacks it gets to the log as short
// strings, so a test can compare content and order in one go. Must be allocated with new, since
// Destroy deletes it.
class Listener : public IListSelectDialog::IEventListener {
public:
    struct SSpec {
        int64_t id;
        std::string name, description;
        bool selected = false;
    };
    Listener(Heard* heard, std::vector<SSpec> specs, int32_t top = -1)
        : heard(heard), specs(std::move(specs)), top(top) {}
    // Makes one entry per spec. The entry goes into the chooser's own list first and gets its row
    // second, so the chooser already owns it when AddEntry sees the raw pointer. The rows are kept
    // in spec order: rows[1] belongs to the second spec.
    void Fill(IListSelectDialog* c, int32_t& index) override {
        for (const SSpec& s : specs) {
            auto e = std::make_unique<Entry>();
            e->id = s.id;
            e->name = s.name;
            e->description = s.description;
            e->selected = s.selected;
            // Taken before the move, because e is null afterwards.
            Entry* raw = e.get();
            c->Entries().push_back(std::move(e));
            rows.push_back(c->AddEntry(raw, nullptr));
        }
        index = top;
    }
    void OnApplied(IListSelectDialog*) override { heard->calls.push_back("applied"); }
    void OnEntrySwitched(IListSelectDialog*, Entry* e, int32_t s) override {
        heard->calls.push_back("switched " + std::to_string(e->id) + "=" + std::to_string(s));
    }
    void OnEntrySelected(IListSelectDialog*, Entry* e) override {
        heard->calls.push_back("entry+ " + std::to_string(e->id));
    }
    void OnIdSelected(IListSelectDialog*, int64_t id) override {
        heard->calls.push_back("id+ " + std::to_string(id));
    }
    void OnEntryNotSelected(IListSelectDialog*, Entry* e) override {
        heard->calls.push_back("entry- " + std::to_string(e->id));
    }
    void OnIdNotSelected(IListSelectDialog*, int64_t id) override {
        heard->calls.push_back("id- " + std::to_string(id));
    }
    void OnEntryClicked(IListSelectDialog*, Entry* e) override {
        heard->calls.push_back("clicked " + std::to_string(e->id));
    }
    // Logs the id it was handed, then answers 2 whatever came in. With entry 3 chosen, the log
    // reads "default of 3" and entry 2 ends up chosen.
    void GetDefaultChoice(IListSelectDialog*, int64_t& id) override {
        heard->calls.push_back("default of " + std::to_string(id));
        id = 2;
    }
    // Even ids are on by default, odd ones off: ids 1, 2, 3 give 0, 1, 0. This call and
    // GetLookupText write nothing to the log, so the expected lists in the tests don't contain
    // them.
    void GetDefaultState(IListSelectDialog*, int64_t id, uint8_t& state) override {
        state = id % 2 == 0 ? 1 : 0;
    }
    void OnDefaultsApplied(IListSelectDialog*) override { heard->calls.push_back("defaults"); }
    void GetLookupText(IListSelectDialog*, std::string& text) override { text = "abc"; }
    void OnTitleTapped(IListSelectDialog*) override { heard->calls.push_back("title"); }
    void OnLookupText(IListSelectDialog*, const char* text) override {
        heard->calls.push_back(std::string("lookup ") + text);
    }
    // The log line has to come before the delete, as the heard pointer is a member and is gone
    // after it.
    void Destroy() override {
        heard->calls.push_back("destroyed");
        delete this;
    }

    Heard* heard;
    std::vector<SSpec> specs;
    int32_t top;
    std::vector<ListView::ListEntry*> rows;
};

// Text a label shows, or an empty string when the item is null, is not a text label or shows
// nothing. A comparison with an expected text then fails instead of crashing.
std::u16string TextOf(ovix::gfx::IRenderable* item) {
    if (auto* l = dynamic_cast<ovix::gfx::CGUITextLabel*>(item)) {
        if (l->ShownText() != nullptr)
            return ovix::gfx::testing::Text(l->ShownText(), l->ShownLength());
    }
    return u"";
}

class ListChooserTest : public DialogScreenTest {
protected:
    // Destroys the choosers still listed in open_ and runs a frame while host and log still exist;
    // only then does the base class take its part down. A test that gets rid of a chooser and runs
    // a frame itself must take it off open_ first, or it would be destroyed here a second time.
    void TearDown() override {
        for (ListSelectDialog* c : open_) static_cast<IDialogWindow*>(c)->Destroy();
        host_->Frame();
        DialogScreenTest::TearDown();
    }
    // A kind-1 chooser with the parameters set by `setup` and a listener
    // over the entries, opened.
    template <class Setup>
    ListSelectDialog* Open(std::vector<Listener::SSpec> specs, Setup setup, int32_t top = -1) {
        auto* c = static_cast<ListSelectDialog*>(
            IListSelectDialog::Create(1, false, "TEST-CHOOSER", nullptr));
        EXPECT_NE(nullptr, c);
        if (c == nullptr) return nullptr;
        // Parameters are set before the listener is attached and the window is created, so both
        // steps already see the mode, buttons and flags the test asked for.
        setup(*c->GetParams());
        // The chooser side takes over the listener; listener_ only points at the newest one. After
        // a second Open in the same test, the rows of the first chooser can't be reached through
        // it. The rows are filled by the time Open returns.
        listener_ = new Listener(&heard_, std::move(specs), top);
        c->SetListener(listener_);
        if (!static_cast<IDialogWindow*>(c)->Create(host_->device)) {
            // A chooser without a window never gets into open_, so it has to be destroyed here.
            static_cast<IDialogWindow*>(c)->Destroy();
            return nullptr;
        }
        open_.push_back(c);
        return c;
    }
    // Ids are one higher than indices: toggling Entries()[2] logs "switched 3=1". Only the second
    // entry has a description, and none starts selected.
    static std::vector<Listener::SSpec> Three() {
        return {{1, "one", ""}, {2, "two", "second"}, {3, "three", ""}};
    }
    // Toggles an entry's switch as a touch would: the value flips, then the
    // switch's callback runs.
    static void Toggle(Entry* e) {
        // A failed ASSERT leaves only this helper, not the calling test, which goes on with the
        // entry untouched.
        auto* b = dynamic_cast<ovix::gfx::IGUIButton*>(e->switchItem);
        ASSERT_NE(nullptr, b);
        const int32_t v = b->GetValue() != 0 ? 0 : 1;
        // The value is set before the callback, so the callback has the last word. When a choice
        // is required and the user switches the entry off, the callback can turn the switch back
        // on; setting the value afterwards would undo that.
        b->SetValue(v, 1);
        ovix::gfx::IGUIItem* item = b;
        ListSelectDialog::OnEntrySwitched(v, item);
    }
    // Reads the selection from the entries and checks along the way that each switch agrees with
    // its entry. Entries without a switch, as in single mode, are only read.
    static std::vector<bool> States(ListSelectDialog* c) {
        std::vector<bool> s;
        for (const auto& e : c->Entries()) {
            s.push_back(e->selected);
            if (e->switchItem != nullptr) {
                EXPECT_EQ(e->selected ? 1 : 0, e->switchItem->GetValue()) << "switch shows it";
            }
        }
        return s;
    }

    // Choosers that TearDown has to destroy. Open adds its own; a chooser made in another way must
    // be added by the test or destroyed by it.
    std::vector<ListSelectDialog*> open_;
    Heard heard_;
    Listener* listener_ = nullptr;
};

TEST_F(ListChooserTest, AnEmptyChooserShowsItsNoticeInCapitalsUntilAnEntryComes) {
    ListSelectDialog* c = Open({}, [](IListSelectDialog::SParams&) {});
    ASSERT_NE(nullptr, c);
    ovix::gfx::IGUITextLabel* notice = c->GetEmptyLabel();
    ASSERT_NE(nullptr, notice);
    EXPECT_STREQ("Lbl[NM-ENTRIES]", notice->GetName());
    EXPECT_EQ(u"TXT__LIST_EMPTY", TextOf(notice));
    EXPECT_EQ(1, notice->IsVisible());
    auto e = std::make_unique<Entry>();
    Entry* raw = e.get();
    c->Entries().push_back(std::move(e));
    ASSERT_NE(nullptr, c->AddEntry(raw, nullptr));
    EXPECT_EQ(0, notice->IsVisible());

    // The key is given in small letters and expected in capitals, which shows that the chooser
    // does the conversion itself.
    ListSelectDialog* keyed =
        Open({}, [](IListSelectDialog::SParams& p) { p.emptyTextKey = "txt__none_here"; });
    ASSERT_NE(nullptr, keyed);
    EXPECT_EQ(u"TXT__NONE_HERE", TextOf(keyed->GetEmptyLabel()));
}

TEST_F(ListChooserTest, AnEntryWithoutTextsShowsUnknown) {
    // The three specs cover no text at all, a name alone and a description alone. Without a
    // description there is no first label and the name, or the unknown text in its place, becomes
    // the row's own text.
    ListSelectDialog* c =
        Open({{1, "", ""}, {2, "name", ""}, {3, "", "desc"}}, [](IListSelectDialog::SParams&) {});
    ASSERT_NE(nullptr, c);
    ASSERT_EQ(3u, listener_->rows.size());
    auto* unknown = listener_->rows[0];
    ASSERT_NE(nullptr, unknown);
    EXPECT_EQ(nullptr, unknown->firstLabel) << "the name shows in the description label";
    EXPECT_EQ(u"LBL__UNKNOWN",
              ovix::gfx::testing::Text(unknown->text.c_str(), unknown->text.length()));
    EXPECT_EQ(u"name", ovix::gfx::testing::Text(listener_->rows[1]->text.c_str(),
                                                listener_->rows[1]->text.length()));
    EXPECT_NE(nullptr, listener_->rows[2]->firstLabel)
        << "with a description the name keeps its label";
}

TEST_F(ListChooserTest, ChoiceRequiredAndExclusiveSwitchesMakeARadioGroup) {
    // One run: two flags, the entries toggled by index starting from nothing selected, and the
    // states expected at the end. With {false, true} and toggles 0, 2, the second toggle switches
    // entry 0 off, leaving only entry 2. With {true, true} and toggles 0, 2, 2, the last toggle
    // would switch entry 2 off, but a required choice puts it back on even though entry 0 is still
    // chosen.
    struct Case {
        bool multiple, required;
        std::vector<int> toggles;  // entry indices toggled in turn
        std::vector<bool> states;
    } cases[] = {
        {false, true, {0}, {true, false, false}},      {false, true, {0, 2}, {false, false, true}},
        {false, true, {0, 0}, {true, false, false}},  // off by the user: back on
        {false, false, {0, 0}, {false, false, false}}, {true, false, {0, 2}, {true, false, true}},
        {true, true, {0, 2, 2}, {true, false, true}},
    };
    for (const Case& k : cases) {
        ListSelectDialog* c = Open(Three(), [&](IListSelectDialog::SParams& p) {
            p.multiple = k.multiple;
            p.choiceRequired = k.required;
        });
        ASSERT_NE(nullptr, c);
        for (int i : k.toggles) Toggle(c->Entries()[i].get());
        EXPECT_EQ(k.states, States(c)) << k.multiple << k.required;
    }
    // The log is not cleared between the cases, so its first line comes from the first toggle of
    // the first case: index 0, id 1.
    EXPECT_EQ("switched 1=1", heard_.calls.front());
}

TEST_F(ListChooserTest, ASingleChoiceTapAppliesAndClosesUnlessKeptOpen) {
    for (bool keep : {false, true}) {
        heard_.calls.clear();
        ListSelectDialog* c = Open(Three(), [&](IListSelectDialog::SParams& p) {
            p.mode = IListSelectDialog::kModeSingle;
            p.keepOpen = keep;
        });
        ASSERT_NE(nullptr, c);
        EXPECT_EQ(nullptr, c->Entries()[0]->switchItem) << "single choices have no switch";
        ovix::gfx::IRenderable* panel = listener_->rows[1]->panel;
        ListSelectDialog::OnEntryChosen(1, panel);
        EXPECT_EQ((std::vector<bool>{false, true, false}), States(c));
        // Applying a single choice reports on all three entries in list order, the ones not chosen
        // included. Each is told first as an entry and then as an id, and "applied" comes last.
        const std::vector<std::string> expected = {"entry- 1", "id- 1", "entry+ 2", "id+ 2",
                                                   "entry- 3", "id- 3", "applied"};
        EXPECT_EQ(expected, heard_.calls);
        EXPECT_EQ(keep, c->IsOpen()) << keep;
        EXPECT_EQ(1, host_->haptics > 0);
    }
}

TEST_F(ListChooserTest, WithSortButtonsApplyReportsIdsInTheViewsOrder) {
    ListSelectDialog* c = Open({{1, "one", "", true}, {2, "two", ""}, {3, "three", "", true}},
                               [](IListSelectDialog::SParams& p) { p.sortButtons = true; });
    ASSERT_NE(nullptr, c);
    // The user moved the last row to the top.
    ListView* view = c->GetListView();
    // The view gives out its rows as const; the cast lets the test reorder them directly, without
    // pressing sort buttons. The chooser's own entry list stays 1, 2, 3, so the two orders can be
    // told apart.
    std::vector<ListView::ListEntryBase*>& entries =
        const_cast<std::vector<ListView::ListEntryBase*>&>(view->Entries());
    // Brings the last row to the front: 1, 2, 3 becomes 3, 1, 2. As 1 and 3 are selected, the
    // report is id+ 3, id+ 1, id- 2, with no entry calls at all.
    std::rotate(entries.begin(), entries.end() - 1, entries.end());
    c->Apply(false);
    const std::vector<std::string> expected = {"id+ 3", "id+ 1", "id- 2", "applied"};
    EXPECT_EQ(expected, heard_.calls);
    EXPECT_FALSE(c->IsOpen());
}

TEST_F(ListChooserTest, ALongChooserWithFastScrollShowsItsSliderAtOnce) {
    // The two sides of the limit: 24 rows don't show the slider on opening, 25 do.
    for (int n : {24, 25}) {
        std::vector<Listener::SSpec> specs;
        for (int i = 0; i < n; ++i) specs.push_back({i, "row " + std::to_string(i), ""});
        // The host's counter runs on over both passes, so only the difference made by this Open is
        // compared.
        const int shows = host_->fastScrollShows;
        ListSelectDialog* c =
            Open(specs, [](IListSelectDialog::SParams& p) { p.fastScroll = true; });
        ASSERT_NE(nullptr, c);
        EXPECT_EQ(n >= 25 ? 1 : 0, host_->fastScrollShows - shows) << n;
    }
    // Both choosers asked for fast scrolling, the short one too; the row count decides only
    // whether the slider is shown at once.
    EXPECT_EQ(2, host_->fastScrolls);
}

TEST_F(ListChooserTest, AKindOneChooserWithoutButtonRecordsHasAnEmptyBar) {
    ListSelectDialog* bare = Open(Three(), [](IListSelectDialog::SParams&) {});
    ASSERT_NE(nullptr, bare);
    EXPECT_TRUE(bare->BarItems().empty());
    ListSelectDialog* withButtons = Open(Three(), [](IListSelectDialog::SParams& p) {
        IDialogWindow::SButtonDesc cancel, done;
        cancel.type = IDialogWindow::kButtonCancel;
        done.type = IDialogWindow::kButtonDone;
        p.buttons = {cancel, done};
    });
    ASSERT_NE(nullptr, withButtons);
    EXPECT_FALSE(withButtons->BarItems().empty());
}

TEST_F(ListChooserTest, UndoAndSelectAll) {
    ListSelectDialog* exclusive =
        Open(Three(), [](IListSelectDialog::SParams& p) { p.multiple = false; });
    ASSERT_NE(nullptr, exclusive);
    Toggle(exclusive->Entries()[2].get());
    // Drops the "switched 3=1" of the toggle, so that only the calls made by undo are compared.
    heard_.calls.clear();
    ovix::gfx::IRenderable* anchor = exclusive->GetClientLayer();
    // An exclusive chooser asks for one default choice and passes the id chosen now, 3. The answer
    // 2 moves the choice to the second entry, and "defaults" follows once that is done.
    ListSelectDialog::OnUndoButton(0, anchor);
    EXPECT_EQ((std::vector<bool>{false, true, false}), States(exclusive));
    EXPECT_EQ((std::vector<std::string>{"default of 3", "defaults"}), heard_.calls);

    ListSelectDialog* independent = Open(Three(), [](IListSelectDialog::SParams&) {});
    ASSERT_NE(nullptr, independent);
    // Independent switches get their defaults one by one through GetDefaultState, so only the even
    // id 2 comes on. The exclusive chooser is still open; the item passed in belongs to the
    // chooser that is meant.
    ListSelectDialog::OnUndoButton(0, independent->GetClientLayer());
    EXPECT_EQ((std::vector<bool>{false, true, false}), States(independent));
    // One of three is on, so the button selects all. Pressed again with everything on, it clears
    // all.
    ListSelectDialog::OnSelectAllButton(0, independent->GetClientLayer());
    EXPECT_EQ((std::vector<bool>{true, true, true}), States(independent));
    ListSelectDialog::OnSelectAllButton(0, independent->GetClientLayer());
    EXPECT_EQ((std::vector<bool>{false, false, false}), States(independent));
}

TEST_F(ListChooserTest, TheSearchButtonHandsTheListenersTextToTheKeyboard) {
    ListSelectDialog* c = Open(Three(), [](IListSelectDialog::SParams&) {});
    ASSERT_NE(nullptr, c);
    ListSelectDialog::OnSearchButton(0, c->GetClientLayer());
    EXPECT_EQ(u"abc", host_->keyboard);
    ASSERT_EQ(1u, host_->lookups.size());
    EXPECT_FALSE(host_->lookupNext);
    // Plays the keyboard's part: calls the search callback the host was given, with the target
    // stored beside it. The listener must get the typed "ab", not the "abc" it had suggested.
    host_->search("ab", host_->searchTarget);
    EXPECT_EQ("lookup ab", heard_.calls.back());
}

TEST_F(ListChooserTest, AReopenedChooserShowsItsEarlierSelection) {
    ListSelectDialog* c = Open(Three(), [](IListSelectDialog::SParams&) {});
    ASSERT_NE(nullptr, c);
    Toggle(c->Entries()[0].get());
    Toggle(c->Entries()[2].get());
    IGUIWindowData* data = c->GetWindowData();
    // Keeps the window data alive past the chooser. Without this reference it could go in Destroy,
    // and the listener with it.
    data->AddRef();
    // The chooser is destroyed by hand on the next line, so TearDown must not find it again.
    open_.clear();
    static_cast<IDialogWindow*>(c)->Destroy();
    host_->Frame();
    EXPECT_EQ((std::vector<std::string>{"switched 1=1", "switched 3=1"}), heard_.calls)
        << "the listener lives with the window data";
    IDialogWindow* again = ListSelectDialog::CreateFromWindowData(data);
    // Released only after the new chooser has been made from the data, which from then on must
    // hold it by itself.
    data->Release();
    ASSERT_NE(nullptr, again);
    ASSERT_TRUE(again->Create(host_->device));
    auto* reopened = static_cast<ListSelectDialog*>(again);
    open_.push_back(reopened);
    // The specs leave all entries unselected, so entries 1 and 3 can only be on because the data
    // kept the earlier selection.
    EXPECT_EQ((std::vector<bool>{true, false, true}), States(reopened));
}

TEST_F(ListChooserTest, InSwitchModeTheSwitchChoosesAndTheRowReports) {
    ListSelectDialog* c = Open(Three(), [](IListSelectDialog::SParams& p) {
        p.mode = IListSelectDialog::kModeSwitch;
        p.keepOpen = true;
    });
    ASSERT_NE(nullptr, c);
    Entry* third = c->Entries()[2].get();
    ASSERT_NE(nullptr, third->switchItem);
    EXPECT_EQ(1, third->switchItem->IsVisible()) << "every row shows its switch";
    // An event on the row's panel is passed on as a click and selects nothing; the choice below is
    // made with the switch as the item instead.
    ListSelectDialog::OnEntryEvent(1, listener_->rows[0]->panel);
    EXPECT_EQ((std::vector<std::string>{"clicked 1"}), heard_.calls);
    heard_.calls.clear();
    ListSelectDialog::OnEntryChosen(1, third->switchItem);
    EXPECT_EQ((std::vector<bool>{false, false, true}), States(c));
    EXPECT_EQ("applied", heard_.calls.back());
    EXPECT_TRUE(c->IsOpen());
}

TEST_F(ListChooserTest, InMultiSelectModeATapOnlyReportsItsState) {
    ListSelectDialog* c = Open(
        Three(), [](IListSelectDialog::SParams& p) { p.mode = IListSelectDialog::kModeSingle; });
    ASSERT_NE(nullptr, c);
    // Set on the host after opening, so the mode is looked up at the time of the tap. The first
    // argument is then the row's new state, 1 or 0, reported for that row alone: no "applied", no
    // change to the entries and no closing, although keepOpen is not set.
    host_->multiSelect = true;
    ListSelectDialog::OnEntryChosen(1, listener_->rows[1]->panel);
    ListSelectDialog::OnEntryChosen(0, listener_->rows[2]->panel);
    EXPECT_EQ((std::vector<std::string>{"entry+ 2", "id+ 2", "entry- 3", "id- 3"}), heard_.calls);
    EXPECT_EQ((std::vector<bool>{false, false, false}), States(c)) << "nothing selected";
    EXPECT_TRUE(c->IsOpen());
}

// A row held as its chooser goes (Escape closes it under the finger) or as
// the chooser fills its list anew (a refresh of what it lists): the press
// keeps the row's panel with the GUI manager, and its end finds its chooser
// and entry through the panel's record. It must find neither, and tell no
// listener.
TEST_F(ListChooserTest, ARowHeldAsItsChooserOrEntriesGoFindsNeither) {
    for (bool close : {true, false}) {
        SCOPED_TRACE(close ? "the chooser closed" : "the entries made anew");
        ListSelectDialog* c = Open(Three(), [](IListSelectDialog::SParams& p) {
            p.mode = IListSelectDialog::kModeSingle;
            p.keepOpen = true;
        });
        ASSERT_NE(nullptr, c);
        ovix::gfx::IRenderable* panel = listener_->rows[1]->panel;
        ASSERT_NE(nullptr, panel);
        // Stands in for the press that holds the panel. It keeps the panel, and the record in its
        // user data, valid after the chooser or its rows are gone.
        panel->AddRef();
        if (close) {
            static_cast<IDialogWindow*>(c)->Close(true);
            // The frame lets the closing finish; after it, c must not be used, so it leaves open_
            // as well.
            host_->Frame();
            std::erase(open_, c);
        } else {
            c->RemoveAllEntries();
        }
        auto* info = dynamic_cast<ListSelectDialog::SEntryInfo*>(panel->GetUserData());
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(nullptr, info->chooser);
        EXPECT_EQ(nullptr, info->entry);
        heard_.calls.clear();
        // The callbacks run only when the record has been cleared. With an old pointer left in it
        // they would follow it into freed memory and end the whole test run, instead of leaving
        // the two failures above.
        if (info->chooser == nullptr && info->entry == nullptr) {
            ListSelectDialog::OnEntryChosen(1, panel);
            ListSelectDialog::OnEntryEvent(1, panel);
        }
        // The message is only built when the check fails, that is when the log has a first line,
        // so front() is never called on an empty log.
        EXPECT_TRUE(heard_.calls.empty()) << heard_.calls.front();
        panel->Release();
    }
}

TEST_F(ListChooserTest, ATitleTapReachesTheListener) {
    ListSelectDialog* c = Open(Three(), [](IListSelectDialog::SParams&) {});
    ASSERT_NE(nullptr, c);
    ovix::gfx::SGUIWindowEvent e = {};
    e.window = c->GetWindow();
    e.type = 2;
    // Of the two type 2 events, only the one with 0xffff reaches the listener as a title tap. The
    // one with 7 must add nothing, which is why the log holds a single line at the end.
    e.params[0] = 0xffff;
    EXPECT_EQ(1u, c->OnWindowEvent(&e));
    e.params[0] = 7;
    c->OnWindowEvent(&e);
    EXPECT_EQ((std::vector<std::string>{"title"}), heard_.calls);
}

TEST_F(ListChooserTest, AnAppendedEntryStandsWithItsRowOrNotAtAll) {
    // Made without Open, so it has no listener or window and is not in open_; the test destroys it
    // at its end.
    auto* c = static_cast<ListSelectDialog*>(
        IListSelectDialog::Create(1, false, "TEST-CHOOSER", nullptr));
    ASSERT_NE(nullptr, c);
    auto named = [](int64_t id) {
        auto e = std::make_unique<Entry>();
        e->id = id;
        e->name = "entry " + std::to_string(id);
        return e;
    };
    EXPECT_EQ(nullptr, c->AppendEntry(nullptr));
    EXPECT_TRUE(c->Entries().empty());
    // Without a GUI manager no row can be made: the entry is left out, as a
    // chooser reports only what it shows.
    host_->DropGui();
    EXPECT_EQ(nullptr, c->AppendEntry(named(1)));
    EXPECT_TRUE(c->Entries().empty());
    host_->NewGui();
    // Set on the new manager before a row with text is made on it.
    host_->gui->SetFontFactory(&MakeFixedFont);
    ListView::ListEntry* row = c->AppendEntry(named(2));
    ASSERT_NE(nullptr, row);
    // A size of one with id 2 shows that entry 1, refused while there was no GUI manager, left
    // nothing behind.
    ASSERT_EQ(1u, c->Entries().size());
    EXPECT_EQ(2, c->Entries()[0]->id);
    EXPECT_EQ(u"entry 2", ovix::gfx::testing::Text(row->text.c_str(), row->text.length()));
    static_cast<IDialogWindow*>(c)->Destroy();
}

// The set-up choosers give null as well, so a caller of ShowChooser has to check its result.
TEST_F(ListChooserTest, NothingIsMadeWhileTheInterfaceIsSuspended) {
    host_->suspended = true;
    EXPECT_EQ(nullptr, IListSelectDialog::Create(1, true, nullptr, nullptr));
    EXPECT_EQ(nullptr, STopCtrlSetupDialogEventListener::ShowChooser());
    EXPECT_EQ(nullptr, SDspCtrlSetupDialogEventListener::ShowChooser());
    EXPECT_EQ(nullptr, SRecordSetupDialogEventListener::ShowChooser());
}

TEST_F(ListChooserTest, TheSetUpChoosersOpenWithTheirParameters) {
    host_->topControls = {1, 33, 7};
    auto* top = static_cast<ListSelectDialog*>(STopCtrlSetupDialogEventListener::ShowChooser());
    ASSERT_NE(nullptr, top);
    open_.push_back(top);
    auto* l = dynamic_cast<STopCtrlSetupDialogEventListener*>(top->Listener());
    ASSERT_NE(nullptr, l);
    EXPECT_EQ((std::vector<int32_t>{1, 33, 7}), l->ids);
    // The mask is 2 + 128 = 130, from ids 1 and 7. Id 33 has no bit of its own there but keeps its
    // place in ids, so the list and not the mask holds the full set and its order.
    EXPECT_EQ((1u << 1) | (1u << 7), l->mask);
    EXPECT_TRUE(top->GetParams()->sortButtons);
    EXPECT_EQ(3u, top->GetParams()->buttons.size());
    EXPECT_STREQ("LIST-SEL-T[1]", top->GetWindow()->GetName());

    auto* rec = static_cast<ListSelectDialog*>(SRecordSetupDialogEventListener::ShowChooser());
    ASSERT_NE(nullptr, rec);
    open_.push_back(rec);
    EXPECT_STREQ("RECORDING-SETUP", rec->GetWindow()->GetName());
    EXPECT_EQ(IListSelectDialog::kModeSingle, rec->GetParams()->mode);
    EXPECT_FALSE(rec->GetParams()->multiple);
    EXPECT_TRUE(rec->GetParams()->keepOpen);
    EXPECT_EQ(1u, rec->GetParams()->buttons.size());
}

}  // namespace
}  // namespace ovix::mp
