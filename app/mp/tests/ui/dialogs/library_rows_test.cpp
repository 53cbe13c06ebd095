// The library's group rows on the headless scene: the counters each kind
// gets, the counter and duration texts, the index letter, the text width,
// taps and long presses as the panel reports them (through a recording
// dialog host), the select, state and record-target switches, the album-art
// callback after the row has gone, the row's pixels, and the group headers
// of song lists over a copy of the small fixture library (texts checked
// against what sqlite3 reads from the file).
#include "ui/dialogs/library_rows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "db/db.h"
#include "db_test_support.h"
#include "library_fixture.h"
#include "ovixgfx/button.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "player/gui_pointer_events.h"
#include "playlists/lists_host.h"
#include "playlists/play_list.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/widgets/controls/row_builders.h"
#include "ui/widgets/fixture_library_db.h"
#include "ui/widgets/widget_fixture.h"

namespace ovix::mp {
namespace {

namespace gfxt = ovix::gfx::testing;
namespace fs = std::filesystem;

// What the rows asked of the player.
struct RowHost final : public IDialogHost {
    // Counted even where nothing opens: the tap cases ask for at least one call from every press,
    // a touch too short to open the row included.
    void CloseOverlays() override { ++overlaysClosed; }
    // Logs the category, then gives the canned answer. With true the row stops there: the "source
    // prompt" case expects neither an opened item nor a saved position after it.
    bool PromptSourceSetup(int32_t category) override {
        prompts.push_back(category);
        return promptAnswers;
    }
    void NavigateBrowser(int32_t category) override { navigated.push_back(category); }
    // Row and flags are pushed together, so openFlags[i] belongs to opened[i]. The row pointers
    // are borrowed and can be followed only while the fixture's `rows` still holds their rows.
    void OpenBrowserItem(IUIPListEntry* row, uint32_t flags) override {
        opened.push_back(row);
        openFlags.push_back(flags);
    }
    void PostSaveBrowserPosition() override { ++positionSaves; }
    bool IsMultiSelectMode() override { return multiSelect; }
    int32_t GetSelectionKind() override { return selectionKind; }
    bool IsSelected(const SRowKey& key) override {
        for (const SRowKey& k : selection)
            if (k == key) return true;
        return false;
    }
    // Erasing first keeps a key in the list at most once, however often it is switched on, and
    // makes switching off an unselected key do nothing. One switch-off is therefore enough to make
    // IsSelected false.
    void SetSelected(const SRowKey& key, bool on) override {
        std::erase(selection, key);
        if (on) selection.push_back(key);
    }
    // One id stands for the set of scanning sources. The default 0 matches none of the rows in the
    // tap cases, since they all use item 44.
    bool IsSourceScanning(uint32_t id) override { return id == scanningSource; }
    // Key and suffix are joined without a separator, so the space in the expected
    // "NOTIFY__SOURCE_SCAN_PROGRESS ..." has to come from the caller. A null suffix counts as
    // empty, as a std::string must not be built from null.
    void ShowNotice(const char* key, const char* suffix) override {
        notices.push_back(std::string(key) + (suffix != nullptr ? suffix : ""));
    }
    void PostSourceEnable(uint32_t id, bool enable) override { enables.push_back({id, enable}); }
    bool IsRecordTargetSource(uint32_t id) override { return id == recordTarget; }
    void SetRecordTargetSource(uint32_t id) override { targets.push_back(id); }
    // Only the category is recorded; tests cannot tell from `refreshes` what the second argument
    // was.
    void PostListRefreshByIndex(int32_t category, bool) override { refreshes.push_back(category); }
    void HapticFeedback() override { ++haptics; }
    void PostQueueClear(uint32_t kind, uint64_t id) override { cleared.push_back({kind, id}); }
    bool HasBoundEqPreset(uint32_t kind, uint64_t id) override { return eqBound; }
    void OpenSortWidget(IUIPListEntry* row) override { sorted.push_back(row); }
    bool IsGroupArtEnabled(uint32_t kind) override { return artKinds; }
    // Besides counting, this marks the row as having asked. The visibility test shows one row
    // twice and expects a single request, so a host that left out the flag would change what that
    // test sees.
    void RequestRowArt(UIPListGroupEntry* row) override {
        row->rowFlags |= UIPListGroupEntry::kArtRequested;
        ++artRequests;
    }

    // Every member from here on starts from an initializer or empty, so the table tests can assign
    // a fresh RowHost{} between cases and carry no record or canned answer over.
    int overlaysClosed = 0, positionSaves = 0, haptics = 0;
    bool promptAnswers = false, multiSelect = false;
    int32_t selectionKind = 0;
    uint32_t scanningSource = 0, recordTarget = 0;
    std::vector<int32_t> prompts, navigated, refreshes;
    std::vector<IUIPListEntry*> opened;
    std::vector<uint32_t> openFlags, targets;
    std::vector<SRowKey> selection;
    std::vector<std::string> notices;
    std::vector<std::pair<uint32_t, bool>> enables;
    std::vector<std::pair<uint32_t, uint64_t>> cleared;
    bool eqBound = false, artKinds = false;
    int artRequests = 0;
    std::vector<IUIPListEntry*> sorted;
};

// Reads the state bits through the concrete class, as the tests hold buttons by their interface. A
// null or another implementation gives 0, the same as a button with no bit set. The tests look at
// bit 4, the selected look.
uint32_t State(gfx::IGUIButton* b) {
    auto* button = dynamic_cast<gfx::CGUIButton*>(b);
    return button != nullptr ? button->GetState() : 0;
}

// Copies the 16-bit units up to the terminating zero into a string that compares with u""
// literals; null gives an empty string.
std::u16string U(const unsigned short* t) {
    std::u16string out;
    if (t != nullptr)
        for (; *t != 0; ++t) out += char16_t(*t);
    return out;
}
// Only reinterprets the pointer, without a copy: the result lives as long as `s`. W(u"Clear")
// builds a temporary that lasts to the end of the full expression, so it may be passed to a call
// but not kept in a variable.
const unsigned short* W(const std::u16string& s) {
    return reinterpret_cast<const unsigned short*>(s.c_str());
}

// Flat icons of distinct colours, so that each can be found on the frame.
struct SIconFile {
    // Used twice: as the file's name in the fixture's folder, and as the name by which FindByName
    // finds the icon in a row's layer.
    const char* name;
    uint8_t rgba[4];
};
// The colours are opaque and differ from each other, so a count of near-matching pixels tells
// which icon was drawn where. The pixel tests rely on album being pure red, song pure green and
// year pure blue: a tint then leaves one channel to compute.
constexpr SIconFile kIcons[] = {
    {"icon_album.png", {255, 0, 0, 255}},         {"icon_song.png", {0, 255, 0, 255}},
    {"icon_year.png", {0, 0, 255, 255}},          {"icon_duration.png", {255, 255, 0, 255}},
    {"icon_artist.png", {255, 0, 255, 255}},      {"icon_folder.png", {0, 255, 255, 255}},
    {"icon_genre.png", {128, 0, 0, 255}},         {"icon_plist.png", {0, 128, 0, 255}},
    {"icon_source.png", {0, 0, 128, 255}},        {"icon_sort.png", {128, 128, 0, 255}},
    {"icon_radio.png", {128, 0, 128, 255}},       {"icon_composer.png", {0, 128, 128, 255}},
    {"icon_queue.png", {200, 100, 0, 255}},       {"icon_cat_tempo.png", {100, 200, 0, 255}},
    {"button_flat_eq_on.png", {90, 90, 90, 255}}, {"icon_rating.png", {10, 90, 200, 255}},
};
// Leaves a picture's colours as they are: an icon made with it is expected as pure red on the
// frame, whereas the tinted icon of a list header is not.
constexpr float kWhite[4] = {1, 1, 1, 1};

class LibraryRowsTest : public ui::testing::WidgetTest {
protected:
    // The base comes first because it provides the folder the icons go into. Icons, row builders
    // and host are all in place before a test builds its first row.
    void SetUp() override {
        WidgetTest::SetUp();
        // The pictures are drawn for a 2560-pixel side: 218 pixels give the
        // 68 units of a row icon.
        for (const SIconFile& f : kIcons)
            ui::testing::WriteFlatPng(folder + "/" + f.name, 218, 218, f.rgba);
        ui::InstallRowBuilders();
        SetDialogHost(&host);
        parent = Parent(256, 256);
    }
    void TearDown() override {
        // The rows are deleted first, while the host, the row builders and the base's gui they
        // were built with still exist; the rest is then undone in the reverse order of SetUp.
        rows.clear();
        SetDialogHost(nullptr);
        ui::UninstallRowBuilders();
        WidgetTest::TearDown();
    }
    // A built row of the kind, its layer in the drawn parent.
    UIPListGroupEntry* Row(uint32_t kind, uint32_t sub, const char* icon, bool two_line = false) {
        auto row = std::make_unique<UIPListGroupEntry>(kind);
        // Must precede Create, which lays out the counters by it: kind 4 gets three counters with
        // sub kind 4 but only two with sub kind 6.
        row->subKind = sub;
        util::SIconDesc record = {};
        record.file = icon;
        // A row that could not be built is deleted here with its unique_ptr and reported as null;
        // it never reaches the parent or `rows`.
        if (!row->Create(0, gui, record, kWhite, two_line)) return nullptr;
        // The layer is held twice from here on, by the row and by the parent, so it takes a
        // further reference before it is added. Without it the two would share one.
        row->rowLayer->AddRef();
        parent->Add(row->rowLayer, 0);
        row->parentGroup = parent;
        // Moving the unique_ptr leaves the row itself where it is, so the pointers handed out
        // earlier stay valid as the vector grows, up to TearDown.
        rows.push_back(std::move(row));
        return rows.back().get();
    }
    static std::u16string Counter(UIPListGroupEntry* row, int slot) {
        return row->counterLabels[slot] != nullptr ? TextOf(row->counterLabels[slot]) : u"<none>";
    }
    // Press the row's panel for `ms` and let go.
    void Press(UIPListGroupEntry* row, uint64_t ms) {
        // Time only moves forward, and each press starts 5000 ms after the one before: the first
        // at 105000, the second at 110000. The longest press used is 1500 ms, so one has long
        // ended before the next begins.
        clock += 5000;
        // The touch goes to the panel itself at (100, 40), half way down the 80-unit row, so it
        // does not matter that rows of earlier cases are still in the parent.
        testing::TapAt(&pointer, row->panel, clock, ms, 100, 40);
    }

    RowHost host;
    gfx::IRenderableGroup* parent = nullptr;
    // One pointer serves all presses of a test, so its state carries from one press to the next;
    // that is why `clock` must not go back.
    gfx::CGUIPointer pointer;
    uint64_t clock = 100000;
    // Owns the rows made by Row(). Rows given to a ListView must not be put here as well, since
    // the view deletes its own.
    std::vector<std::unique_ptr<UIPListGroupEntry>> rows;
};

TEST_F(LibraryRowsTest, EachKindGetsItsCountersAndDurationCounter) {
    struct Case {
        uint32_t kind, sub;
        // The row's own icon, or null for a row built without one. It is not part of the `icons`
        // list, which names the counters' icons.
        const char* own;
        bool labels[3];
        std::vector<const char*> icons;
        // What DurationSlot() reports, which is not proof of a label in that slot: kind 2 reports
        // slot 2 although only its label 0 exists.
        int32_t durationSlot;
    };
    // The same kind can differ by sub kind. Kind 4 with sub kind 6 has no album counter, so its
    // duration moves from slot 2 to slot 1; kind 9 with sub kind 17 has no song counter, and its
    // duration moves likewise.
    const Case cases[] = {
        {2, 2, "icon_plist.png", {true, false, false}, {"icon_song.png"}, 2},
        {3, 3, "icon_genre.png", {true, true, false}, {"icon_album.png", "icon_song.png"}, 2},
        {3, 6, "icon_genre.png", {true, false, false}, {"icon_genre.png"}, 2},
        {4,
         4,
         "icon_artist.png",
         {true, true, true},
         {"icon_album.png", "icon_song.png", "icon_duration.png"},
         2},
        {4, 6, "icon_artist.png", {true, true, false}, {"icon_song.png", "icon_duration.png"}, 1},
        {5,
         5,
         "icon_album.png",
         {true, true, true},
         {"icon_song.png", "icon_year.png", "icon_duration.png"},
         2},
        {6, 6, nullptr, {true, false, false}, {}, 2},
        {7, 7, nullptr, {true, false, false}, {}, 1},
        {8, 8, "icon_radio.png", {true, false, false}, {}, 2},
        {9,
         17,
         "icon_folder.png",
         {true, true, false},
         {"icon_folder.png", "icon_duration.png"},
         1},
        {9,
         9,
         "icon_folder.png",
         {true, true, true},
         {"icon_folder.png", "icon_song.png", "icon_duration.png"},
         2},
        {1, 1, "icon_artist.png", {true, false, false}, {"icon_artist.png"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " sub " << c.sub);
        UIPListGroupEntry* row = Row(c.kind, c.sub, c.own);
        ASSERT_NE(nullptr, row);
        // Compared both ways: a label the table does not list fails as surely as one that is
        // absent. The icons below are only checked for being there.
        for (int s = 0; s < 3; ++s) EXPECT_EQ(c.labels[s], row->counterLabels[s] != nullptr) << s;
        for (const char* icon : c.icons)
            EXPECT_NE(nullptr, row->rowLayer->FindByName(icon)) << icon;
        EXPECT_EQ(c.durationSlot, row->DurationSlot());
        EXPECT_STREQ("Lyr[PL-GROUP]", row->rowLayer->GetName());
        EXPECT_STREQ("Lbl[COUNTER]", row->counterLabels[0]->GetName());
        EXPECT_NE(nullptr, row->firstLabel);
    }
    // The queue without an own icon has no duration counter: both setters
    // leave the row alone.
    UIPListGroupEntry* queue = Row(7, 7, nullptr);
    queue->SetDuration(5000);
    queue->ShowDuration(false);
    EXPECT_EQ(nullptr, queue->counterLabels[1]);
}

TEST_F(LibraryRowsTest, DurationTextsAndHiding) {
    struct Case {
        int64_t ms;
        std::u16string text;
    };
    // The text is cut to whole seconds, not rounded: 3723999 ms is 3723 s, which is 1 h, 2 min and
    // 3 s. Hours do not wrap at a day either: 90000000 ms is 90000 s, shown as 25 hours.
    const Case cases[] = {
        {0, u"00:00:00"},       {61000, u"00:01:01"},    {3599999, u"00:59:59"},
        {3600000, u"01:00:00"}, {90000000, u"25:00:00"}, {3723999, u"01:02:03"},
    };
    UIPListGroupEntry* album = Row(5, 5, "icon_album.png");
    // This row keeps its duration in slot 1 and the album row in slot 2, so each case runs the
    // setter over both layouts.
    UIPListGroupEntry* all_songs = Row(4, 6, "icon_artist.png");
    for (const Case& c : cases) {
        album->SetDuration(c.ms);
        EXPECT_EQ(c.text, Counter(album, 2)) << c.ms;
        all_songs->SetDuration(c.ms);
        EXPECT_EQ(c.text, Counter(all_songs, 1)) << c.ms;
    }
    gfx::IRenderable* icon = album->rowLayer->FindByName("icon_duration.png");
    ASSERT_NE(nullptr, icon);
    // A negative length means unknown: label and icon are hidden together rather than a text being
    // written. ShowDuration(true) below brings both back without a new length.
    album->SetDuration(-1);
    EXPECT_EQ(0, album->counterLabels[2]->IsVisible());
    EXPECT_EQ(0, icon->IsVisible());
    EXPECT_EQ(1, album->counterLabels[1]->IsVisible()) << "only the duration goes";
    album->ShowDuration(true);
    EXPECT_EQ(1, album->counterLabels[2]->IsVisible());
    EXPECT_EQ(1, icon->IsVisible());
}

TEST_F(LibraryRowsTest, CounterSetters) {
    UIPListGroupEntry* album = Row(5, 5, "icon_album.png");
    album->SetCountText(12);
    EXPECT_EQ(u"12", Counter(album, 0));
    album->SetSecondCount(-3);
    EXPECT_EQ(u"-3", Counter(album, 1));
    // The second value is the largest a 32-bit signed integer holds; it must come out in full.
    album->SetCounts(3, 2147483647);
    EXPECT_EQ(u"3", Counter(album, 0));
    EXPECT_EQ(u"2147483647", Counter(album, 1));
    // Empty and null text both give the placeholder, so the counter never stands blank.
    // SetAlbumInfo below follows the same rule for its empty year text.
    album->SetSecondText(W(u""));
    EXPECT_EQ(u"-/-", Counter(album, 1));
    album->SetSecondText(nullptr);
    EXPECT_EQ(u"-/-", Counter(album, 1));
    album->SetSecondText(W(u"1999"));
    EXPECT_EQ(u"1999", Counter(album, 1));
    album->SetAlbumInfo(11, W(u""), 3600000);
    EXPECT_EQ(u"11", Counter(album, 0));
    EXPECT_EQ(u"-/-", Counter(album, 1));
    EXPECT_EQ(u"01:00:00", Counter(album, 2));

    // A playlist row has one counter: the others' setters do nothing.
    UIPListGroupEntry* playlist = Row(2, 2, "icon_plist.png");
    playlist->SetSecondText(W(u"x"));
    playlist->SetSecondCount(4);
    playlist->SetDuration(1000);
    // Writes both counters in one call; on a row with a single counter the 7 is kept and the 8
    // dropped, without the absent second label being touched.
    playlist->SetCounts(7, 8);
    EXPECT_EQ(u"7", Counter(playlist, 0));

    // The radio counter of a source row shows and hides with its icon.
    UIPListGroupEntry* genre = Row(3, 3, "icon_genre.png");
    genre->ShowSecondCounter("5", true);
    EXPECT_EQ(u"5", Counter(genre, 1));
    // With false the text may be null: the call only hides the counter.
    genre->ShowSecondCounter(nullptr, false);
    EXPECT_EQ(0, genre->counterLabels[1]->IsVisible());
}

TEST_F(LibraryRowsTest, IndexLetters) {
    struct Case {
        std::u16string name;
        unsigned short letter;
    };
    // Only the 26 ASCII letters, in either case, get a letter of their own. '[' and '{' are the
    // characters right after 'Z' and 'z', so they catch a range check that runs one too far.
    // Accented letters go to '#' in both cases, and so does an empty name.
    const Case cases[] = {
        {u"abba", 'A'},      {u"Zoo", 'Z'},      {u"mozart", 'M'}, {u"\u00e9lan", '#'},
        {u"\u00c9lan", '#'}, {u"[bracket", '#'}, {u"{curly", '#'}, {u"42 days", '#'},
        {u"", '#'},          {u"\u00dfig", '#'},
    };
    for (const Case& c : cases) {
        oxa::strings::fstring<unsigned short> name;
        // The length is passed explicitly, so the empty name becomes a string of length 0 and not
        // one that is never assigned.
        name.assign(W(c.name), static_cast<uint32_t>(c.name.size()));
        EXPECT_EQ(c.letter, UIPListGroupEntry::ComputeIndexLetter(name))
            << std::string(c.name.begin(), c.name.end());
    }
}

TEST_F(LibraryRowsTest, AlbumItemTextsAndTheirFallback) {
    UIPListGroupEntry* album = Row(5, 5, "icon_album.png");
    ASSERT_NE(nullptr, album->subNameLabel) << "album rows have two lines";
    // One call fills the name, the sub-name, the id and counter 0. The index letter comes from the
    // name too: "blue train" is filed under 'B' although it starts in lower case.
    album->SetAlbumItem(W(u"blue train"), W(u"John Coltrane"), 77, 5);
    EXPECT_EQ(77u, album->itemId);
    EXPECT_EQ(u"blue train", TextOf(album->firstLabel));
    EXPECT_EQ(u"John Coltrane", TextOf(album->subNameLabel));
    EXPECT_EQ(u"5", Counter(album, 0));
    EXPECT_EQ('B', album->indexLetter);
    // The width is also stored in the row by the call; the stored value must equal what
    // GetTextWidth computes for the finished row.
    EXPECT_EQ(album->GetTextWidth(), album->textWidth);

    UIPListGroupEntry* other = Row(5, 5, "icon_album.png");
    // Null artist text leaves the sub-name empty. It does not become the "-/-" that the counters
    // show for an absent text.
    other->SetAlbumItem(W(u"Giant Steps"), nullptr, 78, 7);
    EXPECT_EQ(u"Giant Steps", TextOf(other->firstLabel));
    EXPECT_EQ(u"", TextOf(other->subNameLabel)) << "no sub-name without artist text";
    EXPECT_EQ(u"7", Counter(other, 0));
    EXPECT_EQ(78u, other->itemId);
}

TEST_F(LibraryRowsTest, TextWidthLeavesRoomForIconAndButton) {
    UIPListGroupEntry* row = Row(4, 4, "icon_artist.png");
    ASSERT_NE(nullptr, row->icon);
    const float icon_w = row->icon->boundingBox[2] - row->icon->boundingBox[0];
    // The texts get what the icon leaves of 470 units, less 20 of spacing, cut to a whole number.
    // With an icon of exactly 68 units that is 470 - 68 - 20 = 382; a button 100 units wide would
    // bring it down to 282.
    EXPECT_EQ(static_cast<int32_t>(470 - icon_w - 20), row->GetTextWidth());
    ASSERT_TRUE(row->AddSelectButton(nullptr, W(u"Refresh"), kWhite, nullptr));
    const float b_w = row->selectButtons[0]->boundingBox[2] - row->selectButtons[0]->boundingBox[0];
    EXPECT_EQ(static_cast<int32_t>(470 - icon_w - b_w - 20), row->GetTextWidth());
}

TEST_F(LibraryRowsTest, SelectButtonsFillTwoSlots) {
    UIPListGroupEntry* row = Row(7, 7, "icon_queue.png");
    // A button without text is refused with false and takes no slot: the next call still fills
    // slot 0.
    EXPECT_FALSE(row->AddSelectButton(nullptr, W(u""), kWhite, nullptr)) << "no text";
    gfx::IGUITextLabel* label = nullptr;
    // The last argument receives the button's text label; the other calls pass null for it, so it
    // is optional.
    ASSERT_TRUE(
        row->AddSelectButton(&UIPListGroupEntry::OnClearButton, W(u"Clear"), kWhite, &label));
    EXPECT_NE(nullptr, label);
    ASSERT_TRUE(row->AddSelectButton(&UIPListGroupEntry::OnAiButton, W(u"+AI"), kWhite, nullptr));
    gfx::IGUIButton* first = row->selectButtons[0];
    gfx::IGUIButton* second = row->selectButtons[1];
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_STREQ("But[SELECT]", first->GetName());
    // Right-aligned with a margin, centred and then one label line (10
    // pixels of the test font) lower.
    const float bw = first->boundingBox[2] - first->boundingBox[0];
    // Example of the check below: a button 40 units high would stand at (80 - 40) / 2 - 10 = 10.
    // The tolerance of one unit leaves room for rounding of the position.
    const float bh = first->boundingBox[3] - first->boundingBox[1];
    EXPECT_NEAR(470 - 10 - bw, first->GetPosition()->x, 1.0f);
    EXPECT_NEAR((80 - bh) / 2 - 10, first->GetPosition()->y, 1.0f);
    // With both slots taken the call still returns true but adds nothing. The result alone
    // therefore does not say that a button was made; the unchanged slots and the count of two do.
    EXPECT_TRUE(row->AddSelectButton(nullptr, W(u"third"), kWhite, nullptr));
    EXPECT_EQ(first, row->selectButtons[0]);
    EXPECT_EQ(second, row->selectButtons[1]);
    uint32_t buttons = 0;
    // The walk's position is kept in the group itself: First and Next move it and Current reads
    // it. Nothing inside the loop may start another walk over the same layer.
    for (uint32_t more = row->rowLayer->First(); more != 0; more = row->rowLayer->Next())
        if (row->rowLayer->Current()->GetName() != nullptr &&
            std::string(row->rowLayer->Current()->GetName()) == "But[SELECT]")
            ++buttons;
    EXPECT_EQ(2u, buttons);

    // The clear button: counter 0 shows 0 at once, and the queue's clear is
    // posted; from the top-level list's queue row (category 6) too.
    row->itemId = 6;
    row->SetCountText(9);
    // The handler is given only the new value and the button, so it has to find its row through
    // the button. It is called directly here, without a touch.
    UIPListGroupEntry::OnClearButton(1, first);
    EXPECT_EQ(u"0", Counter(row, 0));
    // The button goes back to 0 by itself, so it is ready to be pressed again.
    EXPECT_EQ(0, first->GetValue());
    EXPECT_EQ(1, host.haptics);
    UIPListGroupEntry* top = Row(1, 1, "icon_queue.png");
    top->itemId = 6;
    ASSERT_TRUE(
        top->AddSelectButton(&UIPListGroupEntry::OnClearButton, W(u"Clear"), kWhite, nullptr));
    UIPListGroupEntry::OnClearButton(1, top->selectButtons[0]);
    // Both clears carry kind 7, although the second came from a row of kind 1: the handler names
    // the queue, not the kind of the row that holds the button.
    const std::vector<std::pair<uint32_t, uint64_t>> queue = {{7, 6}, {7, 6}};
    EXPECT_EQ(queue, host.cleared);
}

TEST_F(LibraryRowsTest, TapsAndLongPressesOfGroupRows) {
    struct Case {
        const char* what;
        uint32_t kind, sub;
        uint64_t ms;
        bool multi;
        int32_t selectionKind;
        bool prompt;
        uint32_t scanning;
        bool opens;
        bool selects;
        const char* notice;
    };
    // A touch counts from 50 ms on: 49 does nothing, 50 opens. A tap selects only in multi-select
    // mode with a matching selection kind: kind 4 is selected while the host reports 2, but opened
    // while it reports 1. Long presses of 1000 and 1500 ms still open when no dialog takes them.
    const Case cases[] = {
        {"tap", 5, 5, 200, false, 0, false, 0, true, false, nullptr},
        {"touch of 40 ms", 5, 5, 40, false, 0, false, 0, false, false, nullptr},
        {"touch of 49 ms", 5, 5, 49, false, 0, false, 0, false, false, nullptr},
        {"touch of 50 ms", 5, 5, 50, false, 0, false, 0, true, false, nullptr},
        {"long press without dialog", 5, 5, 1000, false, 0, false, 0, true, false, nullptr},
        {"long press on an artist", 4, 4, 1500, false, 0, false, 0, true, false, nullptr},
        {"header in a song list", 5, 20, 200, false, 0, false, 0, false, false, nullptr},
        {"source prompt", 4, 4, 200, false, 0, true, 0, false, false, nullptr},
        {"multi-select", 4, 4, 200, true, 2, false, 0, false, true, nullptr},
        {"multi-select long press: its dialog, no selection", 4, 4, 1200, true, 2, false, 0, false,
         false, nullptr},
        {"multi-select on songs", 6, 6, 200, true, 2, false, 0, true, false, nullptr},
        {"multi-select on the queue", 7, 7, 200, true, 0, false, 0, true, false, nullptr},
        {"multi-select holding songs", 4, 4, 200, true, 1, false, 0, true, false, nullptr},
        {"source being scanned", 10, 10, 200, false, 0, false, 44, false, false,
         "NOTIFY__SOURCE_SCAN_PROGRESS ..."},
        {"source", 10, 10, 200, false, 0, false, 0, true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigned in place: the address given to SetDialogHost in SetUp stays the same, while the
        // records of the case before are gone.
        host = RowHost{};
        host.multiSelect = c.multi;
        host.selectionKind = c.selectionKind;
        host.promptAnswers = c.prompt;
        host.scanningSource = c.scanning;
        UIPListGroupEntry* row = Row(c.kind, c.sub, "icon_album.png");
        ASSERT_NE(nullptr, row);
        // Equal to the scanning id of the one case that sets it, so that only there the row is a
        // source being scanned.
        row->itemId = 44;
        Press(row, c.ms);
        if (c.opens) {
            ASSERT_EQ(1u, host.opened.size());
            EXPECT_EQ(row, host.opened[0]);
            EXPECT_EQ(1u, host.openFlags[0]);
            EXPECT_EQ(1, host.positionSaves);
        } else {
            EXPECT_TRUE(host.opened.empty());
            EXPECT_EQ(0, host.positionSaves);
        }
        // Kind and item id together make the key, so equal ids of different kinds do not count as
        // the same selection.
        const SRowKey key{c.kind, 44, 0};
        EXPECT_EQ(c.selects, host.IsSelected(key));
        if (c.selects) {
            // Both sides are checked: the key in the host's selection and the look of the panel.
            // They are separate states, and the tap has to change them together.
            EXPECT_NE(0u, State(row->panel) & 4u) << "the selected look";
            Press(row, 200);
            EXPECT_FALSE(host.IsSelected(key)) << "a second tap deselects";
            EXPECT_EQ(0u, State(row->panel) & 4u);
        }
        if (c.notice != nullptr)
            EXPECT_EQ(std::vector<std::string>{c.notice}, host.notices);
        else
            EXPECT_TRUE(host.notices.empty());
        // At least one and not exactly one, because the selecting cases press the row twice.
        EXPECT_GE(host.overlaysClosed, 1);
    }
}

TEST_F(LibraryRowsTest, CategoryRowsNavigate) {
    struct Case {
        uint64_t index;
        uint64_t ms;
        bool prompt;
        std::vector<int32_t> navigated;
        size_t opened;
    };
    // The row's item id is the category's index. Category 6 is the exception: it goes through
    // OpenBrowserItem like an ordinary item and leaves `navigated` empty.
    const Case cases[] = {
        {3, 200, false, {3}, 0},   // albums
        {0, 1200, false, {0}, 0},  // a long press without dialog navigates too
        {6, 200, false, {}, 1},    // the queue opens as an item
        {5, 200, true, {}, 0},     // no source yet: the prompt only
        {13, 200, false, {}, 0},   // not a category
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "category " << c.index);
        host = RowHost{};
        host.promptAnswers = c.prompt;
        UIPListGroupEntry* row = Row(1, 1, "icon_album.png");
        row->itemId = c.index;
        Press(row, c.ms);
        EXPECT_EQ(c.navigated, host.navigated);
        EXPECT_EQ(c.opened, host.opened.size());
        // Opening an item saves the position as well, so that save is taken off first. For the
        // queue this gives 1 - 1 = 0 with nothing navigated; for albums 1 - 0 = 1. A prompt or an
        // unknown category saves nothing.
        EXPECT_EQ(c.navigated.empty() ? 0 : 1, host.positionSaves - (c.opened != 0 ? 1 : 0));
        EXPECT_EQ(0, row->panel->GetValue()) << "the panel is reset";
    }
}

TEST_F(LibraryRowsTest, SourceSwitchesAndRecordTarget) {
    UIPListGroupEntry* source = Row(10, 10, "icon_source.png");
    source->itemId = 3;
    source->SetRowText(W(u"Music"), 3, 40);
    ASSERT_NE(nullptr, source->icon);
    // No handler is attached, since the test calls the static handlers itself. The 1 makes the
    // switch start in the on position.
    ASSERT_TRUE(source->AddStateButton(nullptr, 1));
    EXPECT_EQ(nullptr, source->icon) << "the switch takes the icon's place";
    auto* button = dynamic_cast<gfx::IGUIButton*>(source->rowLayer->FindByName("But[LP-STATE]"));
    ASSERT_NE(nullptr, button);
    EXPECT_EQ(1, button->GetValue());
    // The handler passes the row's item id, 3, and the new value to the host, and changes the look
    // of the row at once instead of waiting for the source to be switched.
    UIPListGroupEntry::OnStateButton(0, button);
    ASSERT_EQ(1u, host.enables.size());
    EXPECT_EQ(3u, host.enables[0].first);
    EXPECT_FALSE(host.enables[0].second);
    // Off shows in the text's alpha alone here; the red channel is checked once the source is on
    // again.
    EXPECT_FLOAT_EQ(0.6f, source->firstLabel->GetMaterial()->colour[3]) << "the off look";
    UIPListGroupEntry::OnStateButton(1, button);
    EXPECT_TRUE(host.enables[1].second);
    EXPECT_FLOAT_EQ(1.0f, source->firstLabel->GetMaterial()->colour[0]) << "white";

    // A locked source keeps its state.
    UIPListGroupEntry* locked = Row(10, 10, "icon_source.png");
    ASSERT_TRUE(locked->AddStateButton(nullptr, 3));
    auto* lock = dynamic_cast<gfx::IGUIButton*>(locked->rowLayer->FindByName("But[LP-STATE]"));
    ASSERT_NE(nullptr, lock);
    // Told that the switch went to 1, the handler puts it back to 0 and does not call the host.
    // The two enables counted below are those of the first source.
    UIPListGroupEntry::OnLockedStateButton(1, lock);
    EXPECT_EQ(0, lock->GetValue());
    EXPECT_EQ(2u, host.enables.size()) << "nothing posted";

    // The recording target cannot be switched off; another source becomes it.
    host.recordTarget = 3;
    ASSERT_TRUE(source->AddSelectButton(&UIPListGroupEntry::OnRecordTargetSwitch, W(u"Rec"), kWhite,
                                        nullptr));
    gfx::IGUIButton* rec = source->selectButtons[0];
    // A touch would already have moved the switch when the handler runs, so the value is set to 0
    // by hand first. Without this the check for 1 would not show that the handler restores it.
    rec->SetValue(0, 0);
    UIPListGroupEntry::OnRecordTargetSwitch(0, rec);
    EXPECT_EQ(1, rec->GetValue()) << "snapped back on";
    EXPECT_TRUE(host.targets.empty());
    // Now another source is the target, so switching this one on posts its id, 3, and asks for a
    // refresh of list 12. The refused switch-off before it posted no target.
    host.recordTarget = 9;
    UIPListGroupEntry::OnRecordTargetSwitch(1, rec);
    EXPECT_EQ(std::vector<uint32_t>{3}, host.targets);
    EXPECT_EQ(std::vector<int32_t>{12}, host.refreshes);
}

TEST_F(LibraryRowsTest, SortIconEqButtonAndTheVisibilityCallback) {
    // Source rows carry the sort icon; the texts start after it.
    UIPListGroupEntry* source = Row(10, 10, "icon_source.png");
    ASSERT_NE(nullptr, source->sortIcon);
    EXPECT_NE(nullptr, source->rowLayer->FindByName("IEHook[SORT]"));
    const float sort_w = source->sortIcon->boundingBox[2] - source->sortIcon->boundingBox[0];
    // The icons stand in a line: 5 units of margin, the sort icon, 10 units of gap, then the row's
    // own icon.
    EXPECT_FLOAT_EQ(5 + sort_w + 10, source->icon->GetPosition()->x);
    gfx::SGUIEvent down = {};
    down.flags = gfx::GUIEVENT_PRESS;
    // Code 1 says the event was taken, 0 that it was not. Only the press opens the sort widget, so
    // after both events the host holds one entry.
    EXPECT_EQ(1u, UIPListGroupEntry::OnSortIcon(&down, source->sortIcon).code);
    gfx::SGUIEvent move = {};
    move.flags = gfx::GUIEVENT_MOVE;
    EXPECT_EQ(0u, UIPListGroupEntry::OnSortIcon(&move, source->sortIcon).code);
    EXPECT_EQ(std::vector<IUIPListEntry*>{source}, host.sorted);
    EXPECT_EQ(nullptr, Row(5, 5, "icon_album.png")->sortIcon);

    // Shown, a row re-checks its selection and its EQ preset.
    UIPListGroupEntry* genre = Row(3, 3, "icon_genre.png");
    genre->itemId = 8;
    // The row gets the plain callback because the host's art switch is still off when it is built.
    ASSERT_EQ(&UIPListGroupEntry::OnShow, genre->visibilityCallback);
    host.eqBound = true;
    host.selection.push_back(SRowKey{3, 8, 0});
    // Called as a list would when the row comes into view, 1 meaning shown. Preset and selection
    // were changed in the host after the row was built, so the row can only learn of them by
    // asking here.
    genre->visibilityCallback(genre, 1);
    ASSERT_NE(nullptr, genre->eqButton);
    EXPECT_NE(0u, State(genre->panel) & 4u);
    host.eqBound = false;
    host.selection.clear();
    // A second show must also undo what the first one set, as a row can come back into view after
    // its state has changed.
    genre->visibilityCallback(genre, 1);
    EXPECT_EQ(nullptr, genre->eqButton) << "a binding without preset removes the button";
    EXPECT_EQ(0u, State(genre->panel) & 4u);

    // Art rows ask for their art the first time they show, once.
    host.artKinds = true;
    UIPListGroupEntry* album = Row(5, 5, "icon_album.png");
    ASSERT_EQ(&UIPListGroupEntry::OnShowWithArt, album->visibilityCallback);
    album->visibilityCallback(album, 0);
    EXPECT_EQ(0, host.artRequests);
    album->visibilityCallback(album, 1);
    album->visibilityCallback(album, 1);
    EXPECT_EQ(1, host.artRequests);
    // The row for all songs of an artist shows no art.
    EXPECT_EQ(&UIPListGroupEntry::OnShow, Row(4, 6, "icon_artist.png")->visibilityCallback);
}

TEST_F(LibraryRowsTest, TileRows) {
    auto row = std::make_unique<UIPListGroupEntry>(5);
    util::SIconDesc icon = {};
    icon.file = "icon_album.png";
    // The 1 asks for a tile, where Row() passes 0 for a list row. The tile has a sub-name label
    // although two_line is false.
    ASSERT_TRUE(row->Create(1, gui, icon, kWhite, false));
    EXPECT_NE(0u, row->rowFlags & UIPListGroupEntry::kTileMode);
    EXPECT_FLOAT_EQ(220, row->rowLayer->boundingBox[2]);
    EXPECT_FLOAT_EQ(220, row->rowLayer->boundingBox[3]);
    ASSERT_NE(nullptr, row->namePlate);
    ASSERT_NE(nullptr, row->icon);
    EXPECT_FLOAT_EQ(0, row->icon->GetPosition()->y);
    EXPECT_FLOAT_EQ(5, row->firstLabel->GetPosition()->x);
    EXPECT_FLOAT_EQ(5, row->subNameLabel->GetPosition()->x);
    gfx::IRenderable* song = row->rowLayer->FindByName("icon_song.png");
    gfx::IRenderable* year = row->rowLayer->FindByName("icon_year.png");
    gfx::IRenderable* duration = row->rowLayer->FindByName("icon_duration.png");
    ASSERT_TRUE(song != nullptr && year != nullptr && duration != nullptr);
    // The counters' icons stand at 5, 62 and 129, and each label 23 units to the right of its
    // icon: at 28, 85 and 152. All three fit into the tile's 220 units.
    EXPECT_FLOAT_EQ(5, song->GetPosition()->x);
    EXPECT_FLOAT_EQ(62, year->GetPosition()->x);
    EXPECT_FLOAT_EQ(129, duration->GetPosition()->x);
    for (int s = 0; s < 3; ++s) ASSERT_NE(nullptr, row->counterLabels[s]);
    EXPECT_FLOAT_EQ(5 + 23, row->counterLabels[0]->GetPosition()->x);
    EXPECT_FLOAT_EQ(62 + 23, row->counterLabels[1]->GetPosition()->x);
    EXPECT_FLOAT_EQ(129 + 23, row->counterLabels[2]->GetPosition()->x);
    // The art lies under the name plate: set again, it goes in before it.
    row->SetIcon(util::CreateImageItem(device, "icon_artist.png", row->rowLayer->boundingBox + 2),
                 kWhite);
    // Both start at -1, so either one not being found fails the checks below: the first needs the
    // icon at 0 or later, the second needs the plate after it. An earlier child is drawn beneath a
    // later one.
    int icon_at = -1, plate_at = -1, i = 0;
    for (uint32_t more = row->rowLayer->First(); more != 0; more = row->rowLayer->Next(), ++i) {
        if (row->rowLayer->Current() == row->icon) icon_at = i;
        if (row->rowLayer->Current() == row->namePlate) plate_at = i;
    }
    EXPECT_GE(icon_at, 0);
    EXPECT_LT(icon_at, plate_at);
}

TEST_F(LibraryRowsTest, RowsInAListViewShowAndScroll) {
    auto view = std::make_unique<ListView>();
    ASSERT_TRUE(view->Create(parent, device, 3, 1, 0));
    std::vector<UIPListGroupEntry*> made;
    for (int i = 0; i < 12; ++i) {
        // Made with plain new and not kept in `rows`: AddEntry hands the row to the view, which
        // deletes it. `made` only borrows the pointers and must not be used after the view is
        // reset.
        auto* row = new UIPListGroupEntry(4);
        util::SIconDesc icon = {};
        icon.file = "icon_artist.png";
        ASSERT_TRUE(row->Create(0, gui, icon, kWhite, false));
        row->itemId = static_cast<uint64_t>(100 + i);
        view->AddEntry(row);
        made.push_back(row);
    }
    // The shown rows took the selection look as they were bound.
    host.selection.push_back(SRowKey{4, 101, 0});
    view->SetTopIndex(0, false);
    EXPECT_NE(0u, State(made[1]->panel) & 4u);
    EXPECT_EQ(0u, State(made[0]->panel) & 4u);
    EXPECT_TRUE(made[0]->rowLayer->HasParent());
    EXPECT_FALSE(made[11]->rowLayer->HasParent()) << "only the visible rows are bound";
    view->SetTopIndex(9, false);
    EXPECT_TRUE(made[11]->rowLayer->HasParent());
    view.reset();  // deletes the rows through their virtual destructor
}

TEST_F(LibraryRowsTest, AlbumArtCallbacksOutliveTheirRow) {
    auto* row = new UIPListGroupEntry(5);
    // A description without a file: the row is built without an icon, which gives the failed load
    // below something to supply.
    util::SIconDesc none = {};
    ASSERT_TRUE(row->Create(0, gui, none, kWhite, false));
    EXPECT_EQ(nullptr, row->icon);
    auto* failed = new UIPListGroupEntry::SIconCallback(row);
    failed->OnFailed(nullptr);
    ASSERT_NE(nullptr, row->icon) << "a failed load gives the kind's standard icon";
    auto* late = new UIPListGroupEntry::SIconCallback(row);
    // Each callback is tracked by the row, and the one that has reported its failure still is.
    // Deleting the row has to reach both.
    EXPECT_EQ(2u, row->tracked_count());
    delete row;
    // Once the row is gone, its callbacks must no longer point to it: a late result of either sort
    // does nothing. The callbacks are not deleted with the row, so each one is destroyed here.
    late->OnLoaded(nullptr);
    late->OnFailed(nullptr);
    late->Destroy();
    failed->Destroy();
}

TEST_F(LibraryRowsTest, TheRowsPixels) {
    UIPListGroupEntry* row = Row(5, 5, "icon_album.png");
    ASSERT_NE(nullptr, row);
    ASSERT_NE(nullptr, row->icon);
    const int iw = static_cast<int>(row->icon->boundingBox[2] - row->icon->boundingBox[0]);
    const int ih = static_cast<int>(row->icon->boundingBox[3] - row->icon->boundingBox[1]);
    EXPECT_EQ(68, iw);
    EXPECT_EQ(68, ih);
    // (80 - 68) / 2 = 6, so the icon covers y 6 to 74.
    const int y0 = (80 - ih) / 2;
    const uint8_t red[3] = {255, 0, 0}, black[3] = {0, 0, 0};
    gfxt::Pixels px = Draw();
    // The icon at x 5, centred in the 80-unit row.
    EXPECT_GE(gfxt::CountNear(px, 5, y0, 5 + iw, y0 + ih, red, 12), (iw - 2) * (ih - 2))
        << gfxt::SaveFrame(px);
    // The icon ends at x 73, so from 80 on a red pixel would mean a picture drawn in the wrong
    // place or size.
    EXPECT_EQ(0, gfxt::CountNear(px, 80, 0, 256, 80, red, 12));
    // The counters' icons sit on the counter line (two-line rows: 6 units
    // up), left to right at the text origin (icon width + M + M/2) plus 0
    // and 114: song and year, in the counter-icon tint (218, 222, 243 at
    // 0.8 over black).
    const int text_x = iw + 10 + 5;
    // The icons are pure green and pure blue, so the tint leaves one channel of each: 222 * 0.8 =
    // 177.6, drawn as 178, and 243 * 0.8 = 194.4, drawn as 194.
    const uint8_t song[3] = {0, 178, 0}, year[3] = {0, 0, 194};
    EXPECT_GE(gfxt::CountNear(px, text_x, 6, text_x + 19, 25, song, 8), 17 * 17)
        << gfxt::SaveFrame(px);
    EXPECT_GE(gfxt::CountNear(px, text_x + 114, 6, text_x + 133, 25, year, 8), 17 * 17);
    // All pixels of this colour on the frame, less those in the icon's box: zero means that the
    // song icon is drawn nowhere else.
    EXPECT_EQ(0, gfxt::CountNear(px, 0, 0, 256, 256, song, 8) -
                     gfxt::CountNear(px, text_x, 6, text_x + 19, 25, song, 8));
    // Unselected, the row colour (black at 0.8) leaves the empty parts black.
    EXPECT_EQ(40 * 20, gfxt::CountNear(px, 200, 58, 240, 78, black, 3));
    // Selected, the highlight lies over it.
    host.selection.push_back(SRowKey{5, row->itemId, 0});
    // The key is put into the host directly, without a tap, so the row has to be told to read the
    // selection again before the next frame is drawn.
    UIPListGroupEntry::RefreshSelection(row, true);
    px = Draw();
    EXPECT_EQ(0, gfxt::CountNear(px, 200, 58, 240, 78, black, 3)) << gfxt::SaveFrame(px);
    host.selection.clear();
    UIPListGroupEntry::RefreshSelection(row, true);
    px = Draw();
    EXPECT_EQ(40 * 20, gfxt::CountNear(px, 200, 58, 240, 78, black, 3));
}

// Group headers over the small fixture library.
class SongListHeadersTest : public LibraryRowsTest, protected testing::FixtureLibraryDb {
protected:
    // The base comes first, as headers need its gui, icons and host. A failure inside
    // OpenFixtureLibrary would by itself only leave that function; the macro makes it end SetUp
    // too.
    void SetUp() override {
        LibraryRowsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenFixtureLibrary("/tmp/kestrov-rows-XXXXXX"));
    }
    // The headers are deleted while the library and the gui they were made with are still open.
    void TearDown() override {
        headers.clear();
        CloseFixtureLibrary();
        LibraryRowsTest::TearDown();
    }
    // Turns sqlite3's UTF-8 answer into the labels' 16-bit text. The converted string stays in a
    // local until U has copied it, since U reads through its pointer.
    static std::u16string Wide(const std::string& s) {
        const util::WString w = util::WideFromUtf8(s.c_str());
        return U(w.data);
    }
    // Takes ownership and passes the pointer on, null included. Wrapping the calls that expect
    // null as well means an unexpected header is still deleted.
    UIPListGroupEntry* Keep(UIPListGroupEntry* header) {
        if (header != nullptr) headers.emplace_back(header);
        return header;
    }
    // Flattens the groups in list order. The entries still belong to the list, so the result must
    // not outlive it.
    std::vector<PLEntry*> Entries(CPlayList& list) {
        std::vector<PLEntry*> out;
        for (PLGroup* g : list.groups)
            for (PLEntry* e : g->entries) out.push_back(e);
        return out;
    }

    std::vector<std::unique_ptr<UIPListGroupEntry>> headers;
};

TEST_F(SongListHeadersTest, AnAlbumListOpensWithItsAlbumHeader) {
    const std::string album_id = Ask("SELECT guid FROM plist_album WHERE name = 'Album 2'");
    ASSERT_FALSE(album_id.empty());
    CPlayList list;
    ASSERT_TRUE(list.LoadFromLibrary(5, std::stoull(album_id), 0));
    list.type = 5;
    const std::vector<PLEntry*> entries = Entries(list);
    ASSERT_GE(entries.size(), 2u);

    // The third argument is the entry before, the fourth the one the header would stand above. A
    // null entry before means the top of the list, where an album list begins with its header.
    UIPListGroupEntry* header =
        Keep(UIPListGroupEntry::MakeListHeader(&list, true, nullptr, entries[0], entries[0]));
    ASSERT_NE(nullptr, header);
    EXPECT_EQ(5u, header->kind);
    EXPECT_EQ(Wide(Ask("SELECT name FROM plist_album WHERE guid = " + album_id)),
              TextOf(header->firstLabel));
    EXPECT_EQ(Wide(Ask("SELECT ar.name FROM plist_album a JOIN plist_artist ar ON ar.guid = "
                       "a.artist WHERE a.guid = " +
                       album_id)),
              TextOf(header->subNameLabel));
    EXPECT_EQ(Wide(Ask("SELECT count(*) FROM plist_music_details WHERE album = " + album_id)),
              Counter(header, 0));
    // The second counter shows the album's `data` column as it stands in the file.
    EXPECT_EQ(Wide(Ask("SELECT data FROM plist_album WHERE guid = " + album_id)),
              Counter(header, 1));
    const int64_t total =
        std::stoll(Ask("SELECT sum(duration) FROM plist_music_details WHERE album = " + album_id));
    char expected[16];
    // The same cut to whole seconds as in the rows' duration texts: a total of 3723999 ms would
    // give 01:02:03.
    std::snprintf(expected, sizeof expected, "%02d:%02d:%02d", static_cast<int>(total / 3600000),
                  static_cast<int>(total / 60000 % 60), static_cast<int>(total / 1000 % 60));
    EXPECT_EQ(Wide(expected), Counter(header, 2));

    // Songs of the same album follow each other without a header between.
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_EQ(nullptr, Keep(UIPListGroupEntry::MakeListHeader(&list, true, entries[i - 1],
                                                                  entries[i], entries[i])))
            << i;

    // The header drawn: its album icon at the row's left in the icon tint
    // (218, 222, 243 at 0.8 over black), and its name in the secondary text
    // colour.
    header->rowLayer->AddRef();
    parent->Add(header->rowLayer, 0);
    header->parentGroup = parent;
    // The album icon is pure red, so only the tint's red is left: 218 * 0.8 = 174.4, drawn as 174.
    // Rows made by Row() use white and keep 255.
    const uint8_t tinted_red[3] = {174, 0, 0};
    const gfxt::Pixels px = Draw();
    EXPECT_GE(gfxt::CountNear(px, 5, 6, 73, 74, tinted_red, 6), 66 * 66) << gfxt::SaveFrame(px);
    const float* c = header->firstLabel->GetMaterial()->colour;
    EXPECT_NEAR(0x9B / 255.0, c[0], 1e-3);
    EXPECT_NEAR(0x9A / 255.0, c[1], 1e-3);
    EXPECT_NEAR(0xA0 / 255.0, c[2], 1e-3);
}

TEST_F(SongListHeadersTest, AGenreListHasAHeaderWhereTheGenreChanges) {
    // Picks the genre with the most songs, so that the list has the two entries needed to look
    // between them. Songs with genre 0 are left out.
    const std::string genre_id =
        Ask("SELECT genre FROM plist_music_details WHERE genre != 0 GROUP BY genre "
            "ORDER BY count(*) DESC LIMIT 1");
    ASSERT_FALSE(genre_id.empty());
    CPlayList list;
    ASSERT_TRUE(list.LoadFromLibrary(3, std::stoull(genre_id), 0));
    list.type = 3;
    list.sortMode = 1;  // by title: no album headers
    const std::vector<PLEntry*> entries = Entries(list);
    ASSERT_GE(entries.size(), 2u);
    UIPListGroupEntry* header =
        Keep(UIPListGroupEntry::MakeListHeader(&list, true, nullptr, entries[0], entries[0]));
    ASSERT_NE(nullptr, header);
    EXPECT_EQ(3u, header->kind);
    EXPECT_EQ(Wide(Ask("SELECT name FROM plist_genre WHERE guid = " + genre_id)),
              TextOf(header->firstLabel));
    EXPECT_EQ(nullptr, Keep(UIPListGroupEntry::MakeListHeader(&list, true, entries[0], entries[1],
                                                              entries[1])))
        << "same genre";
}

TEST_F(SongListHeadersTest, ArtistListsByAlbumAndPlaylists) {
    // An artist list in an album order: an album header where the album
    // changes, an artist header only where the artist changes within it.
    const std::string finn = Ask("SELECT guid FROM plist_artist WHERE name = 'Finn Aas'");
    const std::string solo = Ask("SELECT guid FROM plist_artist WHERE name = 'Solo Artist'");
    const std::string album3 = Ask("SELECT guid FROM plist_album WHERE name = 'Album 3'");
    const std::string album0 = Ask("SELECT guid FROM plist_album WHERE name = 'Album 0'");
    ASSERT_FALSE(finn.empty() || solo.empty() || album3.empty() || album0.empty());
    // The list stays empty: the headers are decided from its type, its sort mode and the entries
    // passed in.
    CPlayList artists;
    artists.type = 4;
    artists.sortMode = 4;
    PLEntry a, b, c;
    // Three steps to tell apart: a to b keeps the album and changes the artist, b to c keeps the
    // artist and changes the album, and a to a changes nothing.
    a.albumId = std::stoull(album3), a.artistId = std::stoull(finn);
    b.albumId = std::stoull(album3), b.artistId = std::stoull(solo);
    c.albumId = std::stoull(album0), c.artistId = std::stoull(solo);
    EXPECT_EQ(nullptr, Keep(UIPListGroupEntry::MakeListHeader(&artists, true, &a, &a, &a)));
    UIPListGroupEntry* artist = Keep(UIPListGroupEntry::MakeListHeader(&artists, true, &a, &b, &b));
    ASSERT_NE(nullptr, artist);
    EXPECT_EQ(4u, artist->kind);
    EXPECT_EQ(u"Solo Artist", TextOf(artist->firstLabel));
    // Counted over the whole library, not over the list, which holds no entries here.
    EXPECT_EQ(
        Wide(Ask("SELECT count(DISTINCT album) FROM plist_music_details WHERE artist = " + solo)),
        Counter(artist, 0));
    UIPListGroupEntry* album = Keep(UIPListGroupEntry::MakeListHeader(&artists, true, &b, &c, &c));
    ASSERT_NE(nullptr, album);
    EXPECT_EQ(5u, album->kind);
    EXPECT_EQ(u"Album 0", TextOf(album->firstLabel));

    // A playlist: one header at its top, none further down.
    const std::string mix = Ask("SELECT guid FROM plist_ext_details_v2 WHERE name = 'Mix 2'");
    ASSERT_FALSE(mix.empty());
    CPlayList playlist;
    playlist.type = 2;
    playlist.id = std::stoull(mix);
    UIPListGroupEntry* top =
        Keep(UIPListGroupEntry::MakeListHeader(&playlist, true, nullptr, &a, &a));
    ASSERT_NE(nullptr, top);
    EXPECT_EQ(u"Mix 2", TextOf(top->firstLabel));
    EXPECT_EQ(Wide(Ask("SELECT tracks FROM plist_ext_details_v2 WHERE guid = " + mix)),
              Counter(top, 0));
    // Artist and album change between these entries, as they do above, but in a playlist that
    // makes no header.
    EXPECT_EQ(nullptr, Keep(UIPListGroupEntry::MakeListHeader(&playlist, true, &a, &b, &b)));
    EXPECT_EQ(nullptr, Keep(UIPListGroupEntry::MakeListHeader(&playlist, true, &b, &c, &c)));
}

TEST_F(SongListHeadersTest, AFolderListHasAHeaderPerFolder) {
    const std::string folder =
        Ask("SELECT guid FROM plist_directory WHERE path = '/music/Eira Holm - Album 2'");
    ASSERT_FALSE(folder.empty());
    CPlayList list;
    ASSERT_TRUE(list.LoadFromLibrary(9, std::stoull(folder), 0));
    list.type = 9;
    const std::vector<PLEntry*> entries = Entries(list);
    ASSERT_GE(entries.size(), 2u);
    // A folder's header is built from the entry's group, so an entry without one would tell
    // nothing here.
    ASSERT_NE(nullptr, entries[0]->group);
    UIPListGroupEntry* header =
        Keep(UIPListGroupEntry::MakeListHeader(&list, true, nullptr, entries[0], entries[0]));
    ASSERT_NE(nullptr, header);
    EXPECT_EQ(9u, header->kind);
    // The path is split at its last slash: the folder's own name goes to the first line and what
    // comes before it to the second.
    EXPECT_EQ(u"Eira Holm - Album 2", TextOf(header->firstLabel));
    EXPECT_EQ(u"/music", TextOf(header->subNameLabel));
    EXPECT_EQ(u"0", Counter(header, 0));
    EXPECT_EQ(Wide(Ask("SELECT count(*) FROM plist_music_details WHERE loc = " + folder)),
              Counter(header, 1));
    EXPECT_EQ(nullptr, Keep(UIPListGroupEntry::MakeListHeader(&list, true, entries[0], entries[1],
                                                              entries[1])))
        << "same folder";
}

TEST_F(SongListHeadersTest, AFolderHeaderCountsTheFoldersWithSongsBelowIt) {
    // The top folder's header counts, beside its folder icon, the folders
    // below it that hold songs, as its row in the folders' list does.
    const std::string top = Ask("SELECT guid FROM plist_directory WHERE path = '/music'");
    ASSERT_FALSE(top.empty());
    const std::string below =
        Ask("SELECT count(*) FROM plist_directory d WHERE d.path LIKE '/music/%' AND EXISTS "
            "(SELECT 1 FROM plist_music_details m WHERE m.loc = d.guid)");
    // Guards the comparison below: a header that counted nothing would otherwise agree with a
    // library without such folders.
    ASSERT_NE("0", below);
    // Declared before the entry that points to it, so it is destroyed after it. The group carries
    // the folder's id and path, which is all the header needs of the folder.
    PLGroup group(static_cast<int64_t>(std::stoull(top)), "/music");
    PLEntry song;
    song.group = &group;
    CPlayList list;
    list.type = 9;
    UIPListGroupEntry* header =
        Keep(UIPListGroupEntry::MakeListHeader(&list, true, nullptr, &song, &song));
    ASSERT_NE(nullptr, header);
    EXPECT_EQ(u"music", TextOf(header->firstLabel));
    EXPECT_EQ(Wide(below), Counter(header, 0));
}

TEST_F(SongListHeadersTest, TempoListsShareAHeaderPerTempo) {
    std::vector<std::string> ids;
    {
        std::istringstream in(Ask("SELECT guid FROM plist_music_details ORDER BY guid LIMIT 4"));
        for (std::string line; std::getline(in, line);) ids.push_back(line);
    }
    ASSERT_EQ(4u, ids.size());
    // RunSqlite answers with an empty text when the statement went through, so an error message
    // would show up in the failed comparison. The fourth song gets no tempo on purpose.
    ASSERT_EQ("",
              test_support::RunSqlite(dir, DbPath(),
                                      "INSERT INTO plist_music_bpm (guid, bpm) VALUES (" + ids[0] +
                                          ", 128), (" + ids[1] + ", 128), (" + ids[2] + ", 90);"));
    PLEntry e[4];
    // Only the ids are set: the tempo has to be looked up in the library for each entry.
    for (int i = 0; i < 4; ++i) e[i].id = std::stoull(ids[i]);
    CPlayList list;
    list.type = 14;
    list.id = 128;
    UIPListGroupEntry* top =
        Keep(UIPListGroupEntry::MakeListHeader(&list, true, nullptr, &e[0], &e[0]));
    ASSERT_NE(nullptr, top);
    EXPECT_EQ(14u, top->kind);
    EXPECT_EQ(u"128 BPM", TextOf(top->firstLabel));
    // 128 beats a minute is an allegro (120 to 155).
    EXPECT_EQ(u"Allegro | 120 - 155 BPM", TextOf(top->subNameLabel));
    EXPECT_EQ(Wide(Ask("SELECT count(*) FROM plist_music_bpm WHERE bpm = 128")), Counter(top, 0));
    EXPECT_EQ(nullptr, Keep(UIPListGroupEntry::MakeListHeader(&list, true, &e[0], &e[1], &e[1])))
        << "equal tempo";
    // From 128 to 90 the tempo changes, so a new header follows, though the list's own id stays
    // 128: text and count come from the entry's tempo.
    UIPListGroupEntry* next =
        Keep(UIPListGroupEntry::MakeListHeader(&list, true, &e[1], &e[2], &e[2]));
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(u"90 BPM", TextOf(next->firstLabel));
    EXPECT_EQ(u"Andante | 76 - 107 BPM", TextOf(next->subNameLabel));
    EXPECT_EQ(u"1", Counter(next, 0));
    EXPECT_EQ(nullptr, Keep(UIPListGroupEntry::MakeListHeader(&list, true, &e[2], &e[3], &e[3])))
        << "a track without analysed tempo";
    // An entry before without a known tempo leaves nothing to compare with. No header appears,
    // although e[2] has a tempo of its own.
    PLEntry no_track;
    EXPECT_EQ(nullptr,
              Keep(UIPListGroupEntry::MakeListHeader(&list, true, &no_track, &e[2], &e[2])));
}

TEST_F(SongListHeadersTest, NoHeaderWithoutListOrEntry) {
    // The list is checked before the entries, so the call can be made with nothing at all. Keep is
    // not needed, as null is the only result accepted.
    EXPECT_EQ(nullptr, UIPListGroupEntry::MakeListHeader(nullptr, true, nullptr, nullptr, nullptr));
    CPlayList list;
    list.type = 5;
    EXPECT_EQ(nullptr, UIPListGroupEntry::MakeListHeader(&list, true, nullptr, nullptr, nullptr))
        << "end of the list";
    // An album id the library does not have still gives an album header.
    PLEntry lost;
    lost.albumId = 12345;
    lost.artistId = 67890;
    UIPListGroupEntry* header =
        Keep(UIPListGroupEntry::MakeListHeader(&list, true, nullptr, &lost, &lost));
    ASSERT_NE(nullptr, header);
    // Every text falls back to the placeholder, while the count of songs is a true 0: no song in
    // the library has this album.
    EXPECT_EQ(u"-/-", TextOf(header->firstLabel));
    EXPECT_EQ(u"-/-", TextOf(header->subNameLabel));
    EXPECT_EQ(u"0", Counter(header, 0));
    EXPECT_EQ(u"-/-", Counter(header, 1));
    // A genre the library does not have gives none.
    CPlayList genres;
    genres.type = 3;
    PLEntry unknown;
    unknown.genre = 424242;
    // Unlike the album above, there is no header with placeholders here: the caller gets null and
    // has to cope with it.
    EXPECT_EQ(nullptr,
              Keep(UIPListGroupEntry::MakeListHeader(&genres, true, nullptr, &unknown, &unknown)));
}

}  // namespace
}  // namespace ovix::mp
