// The list dialog's own pieces: the value formats (against printf's own
// output for the fixed formats), the links rows carry, the editor of a value
// label (tap against drag, the text entry opened on the value, the entered
// text stored by the bound type, the owning dialog hidden meanwhile), the UI
// lock every list dialog holds, and the in-list search (open twice closes,
// the same text steps through the matches and wraps).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "ovixgfx/button.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/input_event.h"
#include "ovixgfx/label.h"
#include "text_fixture.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/dialogs/test_screen.h"
#include "uikit/screen_grid.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

std::string Printf(const char* format, double v) {
    char b[64];
    std::snprintf(b, sizeof b, format, v);
    return b;
}

TEST(ValueFormatTest, FormatsOfFloatsIntegersAndDoubles) {
    struct Case {
        int32_t format;
        float value;
        const char* text;
    } cases[] = {
        {7, 2.5f, "3"},
        {7, -2.5f, "-3"},
        {7, 2.49f, "2"},
        {8, 3.5f, "04"},
        {9, 7.5f, "0008"},
        {9, -7.0f, "-007"},
        {1, -1e-8f, "0.00"},
        {2, -1e-8f, "0.000"},
        {6, 1e-9f, "0.000"},
        {1, 1.005f, nullptr},
        {3, 2.0f, "2.0000"},
        {4, 0.25f, "0.2"},
        {5, -0.004f, "-0.00"},
        // Formats outside 1 to 9: the foundation's plain number text, whose
        // digits are cut, not rounded.
        {0, 0.5f, "0.500000"},
        {10, 12.25f, "12.25000"},
        {-1, -1e-8f, "0.000000"},
    };
    const char* const fixed[] = {nullptr,   "%.02f",   "%.03f",  "%.04f",
                                 "%01.01f", "%01.02f", "%01.03f"};
    for (const Case& c : cases) {
        std::string expected = c.text != nullptr ? c.text : "";
        if (c.text == nullptr) expected = Printf(fixed[c.format], c.value);
        EXPECT_EQ(expected, ui::FormatValue(c.format, c.value))
            << "format " << c.format << " of " << c.value;
    }
    // Below 2^-23 a value prints as 0 in formats 1 to 6 (no "-0.00"), and
    // formats 1 to 6 otherwise follow printf.
    for (int f = 1; f <= 6; ++f) {
        EXPECT_EQ(Printf(fixed[f], 0.0), ui::FormatValue(f, -1.1e-7f)) << f;
        EXPECT_EQ(Printf(fixed[f], -1.3e-7), ui::FormatValue(f, -1.3e-7f)) << f;
        EXPECT_EQ(Printf(fixed[f], 1234.5678f), ui::FormatValue(f, 1234.5678f)) << f;
    }
    // Integers go through float for formats 1 to 9, else their digits.
    EXPECT_EQ("3.00", ui::FormatValue(1, int32_t{3}));
    EXPECT_EQ("-012", ui::FormatValue(9, int32_t{-12})) << "printf counts the sign";
    EXPECT_EQ("-17", ui::FormatValue(0, int32_t{-17}));
    EXPECT_EQ("9000000000", ui::FormatValue(11, int64_t{9000000000}));
    EXPECT_EQ("2147483647", ui::FormatValue(7, int64_t{9000000000})) << "saturates";
    // Doubles: formats 1 to 9 through float; the plain text treats
    // magnitudes below 2^-52 as 0.
    EXPECT_EQ("-3", ui::FormatValue(7, -2.5));
    EXPECT_EQ("0.00", ui::FormatValue(1, -1e-9));
    EXPECT_EQ(ui::FormatValue(0, 0.0), ui::FormatValue(0, -1e-17));
    EXPECT_NE(ui::FormatValue(0, 0.0), ui::FormatValue(0, -1e-15));
}

TEST(ValueFormatTest, ExtremeValuesRoundWithoutOverflow) {
    EXPECT_EQ("2147483647", ui::FormatValue(7, 3e10f));
    EXPECT_EQ("-2147483648", ui::FormatValue(7, -3e10f));
    EXPECT_EQ("0", ui::FormatValue(7, std::numeric_limits<float>::quiet_NaN()));
}

TEST(LinkTextTest, WebAndSearchLinks) {
    struct Case {
        const char* text;
        const char* link;
    } web[] = {
        {"example.org/a", "http://example.org/a"},
        {"https://example.org", "https://example.org"},
        {"mailto:x@example.org", "mailto:x@example.org"},
        {"ftp://h", "ftp://h"},
        {"", "http://"},
        {"1http://x", "http://1http://x"},
    };
    for (const Case& c : web) EXPECT_EQ(c.link, IListViewDialog::WebLinkOf(c.text)) << c.text;
    // Python's urllib.parse.quote('"abc"') gives %22abc%22.
    EXPECT_EQ("x-web-search://%22abc%22", IListViewDialog::SearchLinkOf("abc"));
    EXPECT_EQ("x-web-search://%22a%20b%22", IListViewDialog::SearchLinkOf("a b"));
}

TEST(ListSearchTest, ScoresWordsAgainstNames) {
    auto w = [](const char* s) { return util::WideFromUtf8(s); };
    const std::vector<WText> names = {w("Blue Train"), w("blue"), w("Train Song"), w("Red"),
                                      w("Bluegrass")};
    struct Case {
        const char* text;
        std::vector<int32_t> rows;  // best first
    } cases[] = {
        // "blue" equals a whole name: one more for row 1.
        {"blue", {1, 0, 4}},
        {"  TRAIN ", {0, 2}},
        {"blue train", {0}},
        {"xyz", {}},
        {"", {}},
        // Four of five letters found in order is 0.8 of the length.
        {"bluex", {0, 1, 4}},
        {"blxue", {}},
    };
    for (const Case& c : cases) {
        std::vector<IListViewDialog::SLookupState::SMatch> out;
        SearchListRows(names, w(c.text), out);
        std::vector<int32_t> rows;
        for (const auto& m : out) rows.push_back(m.row);
        EXPECT_EQ(c.rows, rows) << '"' << c.text << '"';
    }
}

TEST(ListSearchTest, RunsStartAtTheWordsFirstCharacter) {
    auto w = [](const char* s) { return util::WideFromUtf8(s); };
    struct Case {
        const char* text;
        std::vector<const char*> names;
        // (row, score), best first
        std::vector<std::pair<int32_t, float>> hits;
    } cases[] = {
        // Four letters and one for the whole name rank above four alone.
        {"ROCK", {"Rock and Roll", "Rock"}, {{1, 5}, {0, 4}}},
        // 5 of the words' 7 letters: below the share.
        {"rock pop", {"Rock"}, {}},
        // The run from the first A stops at the second; the B after it
        // does not begin the word: 1 of 2.
        {"AB", {"AAB"}, {}},
        {"AB", {"AAB", "XAB"}, {{1, 2}}},
        // Letters of the word found only apart count their longest run.
        {"ACE", {"ABCDE", "ACXE"}, {}},
        {"ACEGI", {"ACEGXI", "AXCXEXGXI"}, {{0, 4}}},
        // A run that is not at the word's start is no run: "BC" in "ABC"
        // scores nothing for "XBC".
        {"XBC", {"ABC"}, {}},
        // The scan resumes after the character that ended a run, and a
        // later, longer run wins: "ABAB" in "ABXABAB" runs 2, then 4.
        {"abab", {"ABXABAB"}, {{0, 4}}},
        // ... so a run that begins inside the one just ended is not seen:
        // "AAB" in "AAAB" runs 2 from the first "A", then the scan is at "B".
        {"AAB", {"AAAB"}, {}},
        // Tabs are no separators; only spaces split.
        {"a\tb", {"A\tB"}, {{0, 4}}},
        {"   ", {"A"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<WText> names;
        for (const char* n : c.names) names.push_back(w(n));
        std::vector<IListViewDialog::SLookupState::SMatch> out;
        SearchListRows(names, w(c.text), out);
        std::vector<std::pair<int32_t, float>> hits;
        for (const auto& m : out) hits.emplace_back(m.row, m.score);
        EXPECT_EQ(c.hits, hits) << '"' << c.text << '"';
    }
}

// A list dialog with a window through InitWindow on the test host.
class RowsDialog : public IListViewDialog {
public:
    explicit RowsDialog(std::vector<std::string> names = {}) : names(std::move(names)) {
        SetWindowData(new Data(), 0);
    }
    struct Data : IGUIWindowData {};
    bool CreateWindow() override { return InitWindow("ROWS-TEST", "DLG_TEST", nullptr, nullptr); }
    bool Build() override {
        ListView* view = EnsureListView();
        if (view->Rows().empty() && !view->Create(GetClientLayer(), GetDevice(), 6, 0, 0))
            return false;
        for (const std::string& n : names) AddListEntry(n.c_str(), "", nullptr, nullptr);
        return true;
    }
    void OnEditDone(void* editor) override { edits.push_back(editor); }
    std::vector<std::string> names;
    std::vector<void*> edits;
};

class ListDialogTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        host_ = new ListDialogHost();
    }
    void TearDown() override {
        for (RowsDialog* d : open_) d->Destroy();
        host_->Frame();
        delete host_;
        util::ScreenGrid() = saved_;
        GfxModuleTest::TearDown();
    }
    RowsDialog* Open(std::vector<std::string> names = {}) {
        auto* d = new RowsDialog(std::move(names));
        EXPECT_NE(nullptr, ShowDialog(d));
        open_.push_back(d);
        return d;
    }
    void Close(RowsDialog* d) {
        open_.erase(std::remove(open_.begin(), open_.end(), d), open_.end());
        d->Destroy();
        host_->Frame();
    }
    static ovix::gfx::SEventAnswer Touch(ovix::gfx::IObject* target, uint32_t flags, int32_t x,
                                         int32_t y) {
        ovix::gfx::SGUIEvent e = {};
        e.flags = flags;
        e.x = x;
        e.y = y;
        return OnLabelTouch(&e, target);
    }

    ListDialogHost* host_ = nullptr;
    std::vector<RowsDialog*> open_;

private:
    util::SScreenGrid saved_{};
};

TEST_F(ListDialogTest, EveryListDialogHoldsTheUiLockWhileItExists) {
    RowsDialog* a = Open();
    EXPECT_EQ(1, host_->uiLocks);
    RowsDialog* b = Open();
    EXPECT_EQ(2, host_->uiLocks);
    Close(a);
    EXPECT_EQ(1, host_->uiLocks) << "one of two closed: the pane stays hidden";
    Close(b);
    EXPECT_EQ(0, host_->uiLocks) << "the last one gone: the pane comes back";
    {
        PlayerRMSRequest r1, r2;
        EXPECT_EQ(2, host_->rmsClients);
    }
    EXPECT_EQ(0, host_->rmsClients);
}

TEST_F(ListDialogTest, ATapOnAValueLabelOpensTheEditorADragDoesNot) {
    RowsDialog* d = Open();
    auto* group = new ovix::gfx::CRenderableGroup();
    d->GetClientLayer()->Add(group, 0);
    auto* label = new ovix::gfx::CGUITextLabel();
    group->Add(label, 0);
    float value = 2.5f;
    d->MakeLabelEditable(label, &value, 1);
    // In a group the whole group is the field.
    EXPECT_EQ(nullptr, label->GetUserData());
    ASSERT_NE(nullptr, dynamic_cast<IDialogWindow::SLabelEditorUD*>(group->GetUserData()));

    struct Case {
        int32_t dx, dy;
        bool opens;
    } cases[] = {{15, 0, true},  {0, -15, true},  {16, 0, false}, {0, 16, false},
                 {10, 11, true}, {11, 11, false}, {0, 0, true}};
    for (const Case& c : cases) {
        host_->entries.clear();
        EXPECT_EQ(1, Touch(group, ovix::gfx::GUIEVENT_PRESS, 100, 200).code);
        EXPECT_EQ(1, Touch(group, ovix::gfx::GUIEVENT_RELEASE, 100 + c.dx, 200 + c.dy).code);
        EXPECT_EQ(c.opens, host_->entries.size() == 1) << c.dx << "," << c.dy;
        if (!c.opens) continue;
        EXPECT_EQ(u"2.50", host_->entryText);
        EXPECT_EQ(1, host_->entryMode) << "numbers open the number keyboard";
        EXPECT_EQ(host_->entries[0], d->GetLabelEditor());
        EXPECT_EQ(0, d->GetWindow()->GetRoot()->IsVisible()) << "hidden while editing";
        // The editor closes: the dialog shows again.
        IDialogWindow::SCloseInfo info = {};
        host_->entries[0]->SetCloseCallback(nullptr, nullptr);
        OnLabelEditorClosed(&info, d);
        EXPECT_EQ(nullptr, d->GetLabelEditor());
        EXPECT_EQ(1, d->GetWindow()->GetRoot()->IsVisible());
        delete host_->entries[0];
    }
    host_->entries.clear();
    // A close record of another type is ignored.
    Touch(group, ovix::gfx::GUIEVENT_PRESS, 0, 0);
    Touch(group, ovix::gfx::GUIEVENT_RELEASE, 0, 0);
    IDialogWindow::SCloseInfo other = {};
    other.type = 3;
    OnLabelEditorClosed(&other, d);
    EXPECT_NE(nullptr, d->GetLabelEditor());
    // Events that are neither press nor release, and objects without the
    // record, are not handled.
    EXPECT_EQ(0, Touch(group, ovix::gfx::GUIEVENT_MOVE, 0, 0).code);
    EXPECT_EQ(0, Touch(label, ovix::gfx::GUIEVENT_PRESS, 0, 0).code);
}

TEST_F(ListDialogTest, TheEnteredTextIsStoredByTheBoundType) {
    RowsDialog* d = Open();
    using UD = IDialogWindow::SLabelEditorUD;
    float f = 1;
    int32_t i = 1;
    int64_t l = 1;
    double g = 1;
    std::string s = "x";
    struct Case {
        int32_t kind;
        void* variable;
        const char16_t* text;
    } cases[] = {
        {UD::kFloat, &f, u"-2.75"},
        {UD::kInt32, &i, u"-42"},
        {UD::kInt64, &l, u"9000000000"},
        {UD::kDouble, &g, u"0.125"},
        {UD::kTextValue, &s, u"\u00e9t\u00e9"},
    };
    for (const Case& c : cases) {
        UD ud(c.kind, c.variable, d, 0);
        OnLabelEdited(c.text, &ud);
        EXPECT_EQ(&ud, d->edits.back()) << "the dialog hears of the edit";
    }
    EXPECT_EQ(-2.75f, f);
    EXPECT_EQ(-42, i);
    EXPECT_EQ(9000000000, l);
    EXPECT_EQ(0.125, g);
    EXPECT_EQ("\xc3\xa9t\xc3\xa9", s);
    // Without text: numbers become 0, the text is cleared.
    for (const Case& c : cases) {
        UD ud(c.kind, c.variable, d, 0);
        OnLabelEdited(u"", &ud);
    }
    EXPECT_EQ(0.0f, f);
    EXPECT_EQ(0, i);
    EXPECT_EQ(0, l);
    EXPECT_EQ(0.0, g);
    EXPECT_EQ("", s);
}

TEST_F(ListDialogTest, ATextGivingNoFiniteNumberIsRefusedAndTheOldValueStays) {
    RowsDialog* d = Open();
    using UD = IDialogWindow::SLabelEditorUD;
    // The expected value of each text as C's strtod reads it (the float
    // column through strtof); a non-finite reading keeps the old value.
    struct Case {
        const char16_t* text;
        const char* ascii;
    } cases[] = {
        {u"nan", "nan"},     {u"inf", "inf"},     {u"-inf", "-inf"},       {u"1e40", "1e40"},
        {u"-1e40", "-1e40"}, {u"1e400", "1e400"}, {u"0.0e999", "0.0e999"}, {u" 1,5 ", "1.5"},
        {u"-0", "-0"},       {u"", "0"},          {u"2.5", "2.5"},         {u"-1e30", "-1e30"},
        {u"1e300", "1e300"}};
    for (const Case& c : cases) {
        float f = 3.5f;
        double g = 3.5;
        UD uf(UD::kFloat, &f, d, 0);
        UD ug(UD::kDouble, &g, d, 0);
        OnLabelEdited(c.text, &uf);
        OnLabelEdited(c.text, &ug);
        const float want_f = std::strtof(c.ascii, nullptr);
        const double want_g = std::strtod(c.ascii, nullptr);
        if (std::isfinite(want_f))
            EXPECT_EQ(want_f, f) << c.ascii;
        else
            EXPECT_EQ(3.5f, f) << c.ascii << ": refused";
        if (std::isfinite(want_g))
            EXPECT_EQ(want_g, g) << c.ascii;
        else
            EXPECT_EQ(3.5, g) << c.ascii << ": refused";
        EXPECT_TRUE(std::isfinite(f) && std::isfinite(g)) << c.ascii;
        EXPECT_FALSE(std::signbit(f) && f == 0.0f) << c.ascii << ": no -0 is stored";
        EXPECT_EQ(&ug, d->edits.back()) << "the dialog hears of a refused edit too";
    }
}

TEST_F(ListDialogTest, ARebuildClosesTheOpenEditorAndForgetsItsCallback) {
    RowsDialog* d = Open();
    auto* label = new ovix::gfx::CGUITextLabel();
    d->GetClientLayer()->Add(label, 0);
    int32_t value = 7;
    d->AttachLabelEditor(label, &value, 9);
    // A label straight in the client layer: its group layer is the field.
    ovix::gfx::IObject* field = d->GetClientLayer();
    Touch(field, ovix::gfx::GUIEVENT_PRESS, 5, 5);
    Touch(field, ovix::gfx::GUIEVENT_RELEASE, 5, 5);
    ASSERT_EQ(1u, host_->entries.size());
    EXPECT_EQ(u"0007", host_->entryText);
    ASSERT_NE(nullptr, host_->done);
    ovix::gfx::SGUIWindowEvent rebuild = {};
    rebuild.window = d->GetWindow();
    rebuild.type = 4;
    d->OnWindowEvent(&rebuild);
    EXPECT_EQ(nullptr, d->GetLabelEditor());
    EXPECT_TRUE(host_->entries[0]->closed);
    EXPECT_EQ(nullptr, host_->done) << "no edit may reach the rebuilt dialog";
    EXPECT_EQ(1, d->GetWindow()->GetRoot()->IsVisible());
}

TEST_F(ListDialogTest, NoEditorOpensWhileTheInterfaceIsSuspended) {
    RowsDialog* d = Open();
    auto* label = new ovix::gfx::CGUITextLabel();
    auto* group = new ovix::gfx::CRenderableGroup();
    d->GetClientLayer()->Add(group, 0);
    group->Add(label, 0);
    float v = 0;
    d->MakeLabelEditable(label, &v, 4);
    host_->suspended = true;
    Touch(group, ovix::gfx::GUIEVENT_PRESS, 0, 0);
    EXPECT_EQ(1, Touch(group, ovix::gfx::GUIEVENT_RELEASE, 0, 0).code);
    EXPECT_EQ(nullptr, d->GetLabelEditor());
    EXPECT_EQ(1, d->GetWindow()->GetRoot()->IsVisible());
}

TEST_F(ListDialogTest, OpeningTheLookupTwiceClosesIt) {
    RowsDialog* d = Open();
    IListViewDialog::SLookupState* s = d->OpenLookup(nullptr, nullptr, 1);
    ASSERT_NE(nullptr, s);
    ASSERT_EQ(1u, host_->lookups.size());
    StubDialog* bar = host_->lookups[0];
    EXPECT_TRUE(bar->created);
    EXPECT_EQ(bar, s->widget);
    EXPECT_TRUE(host_->lookupTouched);
    EXPECT_TRUE(host_->lookupNext);
    EXPECT_EQ(&IListViewDialog::FindInList, host_->search) << "the default in-list search";
    EXPECT_EQ(d, host_->searchTarget);
    EXPECT_EQ(s, d->OpenLookup(nullptr, nullptr, 1));
    EXPECT_EQ(std::vector<bool>{true}, bar->backs) << "the second press asks the bar to go";
    EXPECT_EQ(1u, host_->lookups.size());
    // The bar closed (its closed event runs the callback once): the next
    // press opens a new one.
    bar->SetCloseCallback(nullptr, nullptr);
    IDialogWindow::SCloseInfo info = {};
    IListViewDialog::OnLookupClosed(&info, d);
    EXPECT_EQ(nullptr, s->widget);
    d->OpenLookup(nullptr, nullptr, 0);
    EXPECT_EQ(2u, host_->lookups.size());
    EXPECT_FALSE(host_->lookupNext);
    // The dialog goes while its bar is open: the bar is closed and will not
    // call back.
    Close(d);
    EXPECT_TRUE(host_->lookups[1]->closed);
}

TEST_F(ListDialogTest, RepeatingASearchStepsThroughTheMatchesAndWraps) {
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) names.push_back(i % 10 == 3 ? "Blue " + std::to_string(i) : "Red");
    RowsDialog* d = Open(names);
    ListView* view = d->GetListView();
    ASSERT_EQ(30u, view->Entries().size());
    IListViewDialog::FindInList("blue", d);
    IListViewDialog::SLookupState* s = d->GetLookupState();
    ASSERT_NE(nullptr, s);
    ASSERT_EQ(3u, s->matches.size());
    EXPECT_EQ(3, view->GetTopIndex());
    IListViewDialog::FindInList("blue", d);
    EXPECT_EQ(13, view->GetTopIndex());
    IListViewDialog::FindInList("blue", d);
    EXPECT_EQ(23, view->GetTopIndex());
    IListViewDialog::FindInList("blue", d);
    EXPECT_EQ(3, view->GetTopIndex()) << "wraps to the first match";
    IListViewDialog::FindInList("nothing", d);
    EXPECT_EQ(3, view->GetTopIndex()) << "no match leaves the list";
    IListViewDialog::FindInList("nothing", d);
    EXPECT_EQ(3, view->GetTopIndex());
}

TEST_F(ListDialogTest, RowMakersOnADialogWithoutDeviceAddNothing) {
    RowsDialog d;
    EXPECT_EQ(nullptr, d.AddListEntry("a", "b", nullptr, nullptr));
    EXPECT_EQ(nullptr, d.AddTextEntry("a", 14, false));
    EXPECT_EQ(nullptr, d.AddLinkEntry("a", "b", IListViewDialog::kLinkWeb));
    EXPECT_EQ(nullptr, d.AddButtonEntry("button_x", "a", "", nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(nullptr, d.CreateListEntry(nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(nullptr, d.GetListView());
    d.SetEntryTexts(nullptr, "a", "b");  // nothing for a null row
}

TEST_F(ListDialogTest, LinkRowsCarryTheirLinkAndOpenIt) {
    RowsDialog* d = Open();
    struct Case {
        int32_t type;
        const char* text;
        const char* opened;  // null: the row opens nothing
    } cases[] = {
        {IListViewDialog::kLinkNone, "plain", nullptr},
        {IListViewDialog::kLinkWeb, "example.org", "http://example.org"},
        {IListViewDialog::kLinkWeb, "https://example.org", "https://example.org"},
        {IListViewDialog::kLinkSearch, "abc", "x-web-search://%22abc%22"},
        {IListViewDialog::kLinkText, "text", nullptr},
    };
    for (const Case& c : cases) {
        host_->urls.clear();
        IListViewDialog::ListEntry* row = d->AddLinkEntry("Name", c.text, c.type);
        ASSERT_NE(nullptr, row) << c.type;
        auto* panel = dynamic_cast<ovix::gfx::IGUIItem*>(row->panel);
        ASSERT_NE(nullptr, panel);
        auto* link = dynamic_cast<UserDataStr*>(panel->GetUserData());
        EXPECT_EQ(c.opened != nullptr, link != nullptr) << c.type;
        if (link == nullptr) continue;
        IListViewDialog::OnWebLinkClick(1, panel);
        ASSERT_EQ(1u, host_->urls.size());
        EXPECT_EQ(c.opened, host_->urls[0]);
    }
    EXPECT_EQ(5u, d->GetListView()->Entries().size());
}

bool g_ratingBuilds = true;
int g_ratingCalls = 0;

TEST_F(ListDialogTest, RatingRowsNeedTheirControl) {
    SListDialogMakers makers = ListDialogMakers();
    makers.rating = [](void*, ovix::gfx::IRenderableGroup* parent, ovix::gfx::GUIValueCallback,
                       void*, const float size[2], const std::vector<int64_t>& tracks,
                       ovix::gfx::IRenderableGroup** layer) {
        ++g_ratingCalls;
        EXPECT_FLOAT_EQ(35, size[0]);
        EXPECT_EQ(2u, tracks.size());
        if (!g_ratingBuilds) return false;
        auto* stars = new ovix::gfx::CRenderableGroup();
        stars->SetBoxes(0, 0, 300, 35);
        parent->Add(stars, 0);
        *layer = stars;
        return true;
    };
    SetListDialogMakers(makers);
    RowsDialog* d = Open();
    int control = 0;
    g_ratingBuilds = false;
    EXPECT_EQ(nullptr, d->AddRatingEntry(&control, nullptr, nullptr, nullptr, {1, 2}));
    EXPECT_EQ(0u, d->GetListView()->Entries().size()) << "a row without its stars is not added";
    g_ratingBuilds = true;
    IListViewDialog::ListEntry* row =
        d->AddRatingEntry(&control, nullptr, nullptr, nullptr, {1, 2});
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(2, g_ratingCalls);
    EXPECT_EQ("button_done_off.png", host_->buttonIcons.back());
    EXPECT_EQ(1u, d->GetListView()->Entries().size());
}

TEST_F(ListDialogTest, AValueLabelIsFittedAndCentredInItsParent) {
    host_->gui->SetFontFactory([](ovix::gfx::IDevice*, const char* name) -> ovix::gfx::IGUIFont* {
        auto* f = new ovix::gfx::testing::FixedFont();
        f->SetName(name);
        return f;
    });
    auto* parent = new ovix::gfx::CRenderableGroup();
    parent->SetBoxes(0, 0, 200, 100);
    auto* label = new ovix::gfx::CGUITextLabel();
    label->SetFont(host_->gui->GetFont("FreeSans13"));
    parent->Add(label, 0);
    ui::SetLabelValueF(label, 1, 2.5f);  // "2.50": 4 characters of 10
    EXPECT_FLOAT_EQ(40, label->boundingBox[2] - label->boundingBox[0]);
    EXPECT_FLOAT_EQ(80, label->GetPosition()->x);
    EXPECT_FLOAT_EQ(45, label->GetPosition()->y);
    ui::SetLabelValue(label, 9, 7);  // "0007"
    EXPECT_FLOAT_EQ(80, label->GetPosition()->x);
    ui::SetLabelText(label, "abcdef", 0);
    EXPECT_FLOAT_EQ(70, label->GetPosition()->x);
    ui::SetLabelText(nullptr, "x", 0);
    parent->Release();
}

// A row's button names its dialog and stays with the GUI manager while it is
// held. A rebuild that makes the rows anew takes the held button out of the
// tree the dialog's close walks: it must forget the dialog as its row goes.
TEST_F(ListDialogTest, ARowButtonHeldThroughARebuildNamesNoClosedDialog) {
    RowsDialog* d = Open();
    IListViewDialog::ListEntry* row = d->AddListEntry("Time", "", nullptr, nullptr);
    ASSERT_NE(nullptr, row);
    // A button of the row with the dialog as its owner, as the wake timer's
    // arrows are made.
    auto* held = new ovix::gfx::CGUIButton();
    held->SetUserData(new UserDataPtr(static_cast<IDialogWindow*>(d)));
    ASSERT_EQ(0u, row->rowLayer->Add(held, 0));
    held->AddRef();
    d->EnsureListView()->RemoveAllEntries();
    Close(d);
    EXPECT_EQ(nullptr, IDialogWindow::FromObject(held));
    held->Release();
}

TEST_F(ListDialogTest, ButtonRowsGetTheirImagesAndReplaceTheControl) {
    RowsDialog* d = Open();
    IListViewDialog::ListEntry* row =
        d->AddSettingsEntry("Settings", "More", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, row);
    ASSERT_EQ(1u, host_->buttonIcons.size());
    EXPECT_EQ("button_settings_off.png", host_->buttonIcons[0]);
    ovix::gfx::IGUIItem* first = row->control;
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(d->SetEntryButton(row, "button_done", nullptr, nullptr, nullptr));
    EXPECT_NE(first, row->control);
    EXPECT_EQ("button_done_off.png", host_->buttonIcons[1]);
    // Shifting: outward 1.8 M, back 1.2 M (from inside the row: the test's
    // button has no images, its place is the row's start).
    const ovix::gfx::vec3 inside = {100, row->control->GetPosition()->y, 0};
    row->control->SetPosition(&inside);
    const float x = row->control->GetPosition()->x;
    ListView::ListEntry::ShiftSwitch(row, true);
    EXPECT_FLOAT_EQ(x + 18, row->control->GetPosition()->x);
    ListView::ListEntry::ShiftSwitch(row, false);
    EXPECT_FLOAT_EQ(x + 6, row->control->GetPosition()->x);
    // Outward never past a margin (1 M) from the row's ends, where the
    // list's clipping would cut the button and the row's edge runs: right
    // to left from 15 it stops a margin from the row's start, and left to
    // right near the row's end a margin from the end.
    host_->rightToLeft = true;
    const ovix::gfx::vec3 start = {15, row->control->GetPosition()->y, 0};
    row->control->SetPosition(&start);
    ListView::ListEntry::ShiftSwitch(row, true);
    EXPECT_FLOAT_EQ(10, row->control->GetPosition()->x);
    host_->rightToLeft = false;
    const float* box = row->control->boundingBox;
    const float end = row->listView->GetRowWidth() - (box[2] - box[0]) - 10;
    const ovix::gfx::vec3 near = {end - 5, row->control->GetPosition()->y, 0};
    row->control->SetPosition(&near);
    ListView::ListEntry::ShiftSwitch(row, true);
    EXPECT_FLOAT_EQ(end, row->control->GetPosition()->x);
    ListView::ListEntry::ShiftSwitch(nullptr, true);
}

}  // namespace
}  // namespace ovix::mp

namespace ovix::mp {
namespace {

class WakeData : public WakeTimerDialog::CWindowData {
public:
    void Refresh(IDialogWindow*) override { ++refreshes; }
    int refreshes = 0;
};

TEST(WakeTimerControlsTest, ArrowsSwitchesAndSlidersEditTheWindowData) {
    TestDialogHost host;
    RowsDialog dialog;
    auto* data = new WakeData();
    dialog.SetWindowData(data, 0);
    ovix::gfx::CGUIButton arrow;
    arrow.SetRange(0, 1);
    arrow.SetValue(1, 0);
    arrow.SetUserData(new UserDataPtr(&dialog));

    data->startSeconds = 23 * 3600;
    WakeTimerDialog::OnHourUp(1, &arrow);
    EXPECT_EQ(24 * 3600, data->startSeconds) << "no wrap here: the refresh wraps";
    EXPECT_EQ(0, arrow.GetValue()) << "the arrow's state goes back to 0";
    struct Step {
        void (*press)(int32_t, ovix::gfx::IRenderable*);
        int64_t delta;
    } steps[] = {{&WakeTimerDialog::OnMinuteUp, 60},
                 {&WakeTimerDialog::OnHourDown, -3600},
                 {&WakeTimerDialog::OnMinuteDown, -60}};
    for (const Step& s : steps) {
        const int64_t before = data->startSeconds;
        s.press(1, &arrow);
        EXPECT_EQ(before + s.delta, data->startSeconds);
    }
    EXPECT_EQ(4, data->refreshes);
    EXPECT_EQ(4, host.haptics);

    ovix::gfx::CGUIButton day;
    day.SetUserData(new WakeTimerDialog::SIDButtonUData(3, &dialog));
    WakeTimerDialog::OnDaySwitch(1, &day);
    EXPECT_EQ(1u << 3, data->weekdays);
    day.SetUserData(new WakeTimerDialog::SIDButtonUData(6, &dialog));
    WakeTimerDialog::OnDaySwitch(1, &day);
    day.SetUserData(new WakeTimerDialog::SIDButtonUData(3, &dialog));
    WakeTimerDialog::OnDaySwitch(2, &day);
    EXPECT_EQ(1u << 6, data->weekdays) << "any state but 1 clears";

    ovix::gfx::CGUIButton slider;
    slider.SetUserData(new UserDataPtr(&dialog));
    struct Duration {
        int32_t value;
        int64_t duration;
    } durations[] = {{0, -1}, {1000, 5}, {82, 0}, {245, 0}, {246, 1}, {10000, 60}};
    for (const Duration& d : durations) {
        WakeTimerDialog::OnDurationSlider(d.value, &slider);
        EXPECT_EQ(d.duration, data->duration) << d.value;
    }
    WakeTimerDialog::OnGainSlider(10000, &slider);
    EXPECT_FLOAT_EQ(0.0f, data->gain) << "decibels";
    data->linearGain = 1;
    WakeTimerDialog::OnGainSlider(100, &slider);
    EXPECT_FLOAT_EQ(0.0199f, data->gain);
}

}  // namespace
}  // namespace ovix::mp
