// The library browser on the player: the layer stacks and their moves
// (push, pop, truncate, back, forward, clear) as tables, the stored category
// order, the browser position text; and, on a headless GUI over the small
// fixture library, the TOP list and the category lists against what sqlite3
// reads from the same library file, and the taps that open an artist's
// albums, an album's songs and the queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "db/db.h"
#include "headless_gui_fixture.h"
#include "kestrov/testing.h"
#include "kestrov/text_pattern.h"
#include "label_text.h"
#include "library_fixture.h"
#include "library_gui_fixture.h"
#include "ovixgfx/button.h"
#include "player/core/player_posts.h"
#include "player/host/screens_part_data.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/ports/gui_build.h"
#include "player/ports/player_hosts.h"
#include "player/start/start_services.h"
#include "player/state/settings_block.h"
#include "player/tasks/player_lock.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_types.h"
#include "playlists/play_list.h"
#include "ui/dialogs/library_rows.h"
#include "ui/dialogs/list_view.h"
#include "ui/screens/browser/browser_calls.h"
#include "ui/screens/browser/browser_layer.h"
#include "ui/screens/browser/browser_listeners.h"
#include "ui/screens/browser/browser_rows.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/main/main_screen_controls.h"
#include "util/tables/library_tables.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

using Layer = CPlayer::SBrowserLayer;

// ---- stacks without a GUI ---------------------------------------------------------------

// A stack of `size` plain records for a category: a TOP record, then layers
// of depth 1, 2, ... (no views, no lists).
void MakeStack(CPlayer& player, int32_t category, int32_t size, int32_t current) {
    // The moves that take no category, such as BrowserBack and GetCurrentBrowserLayer, work on the
    // current one, so it has to be this category for them to reach the new stack.
    player.ScreensPart().SetCurrentCategory(static_cast<uint32_t>(category));
    for (int32_t i = 0; i < size; ++i) {
        CPlayer::BrowserLayerPtr layer(new Layer());
        layer->category = i == 0 ? Layer::kTopCategory : static_cast<uint32_t>(category);
        // The depth equals the record's index in the stack. The table test relies on this to tell
        // which record a move ended on.
        layer->depth = static_cast<uint32_t>(i);
        layer->itemKind = 4;
        layer->itemId = static_cast<uint64_t>(100 + i);
        player.PushBrowserLayer(std::move(layer), false);
    }
    // The pushes above pass false and the index is set by hand, so a case can start anywhere in
    // the stack. Tests that push with true find the index on the new layer instead: 2 after a push
    // onto two records.
    player.ScreensPart().SetCurrentIndex(category, current);
}

// The stack moves a table row can ask for. The two pops are one method with its allow-empty flag
// off and on. The truncate and the drop return nothing, so their rows carry an answer of true, the
// value the test starts from.
enum class EMove {
    kPop,
    kPopAllowEmpty,
    kBack,
    kForward,
    kTruncate,
    kDropAfter,
    kBackTo,
    kForwardTo
};

// One row of the table: the stack before, one move, the stack after. `argument` is the number of
// records to keep for kTruncate and the target for kBackTo and kForwardTo; the other moves ignore
// it and give 0. The two targets are not read alike: back to 1 lands on index 0, while forward to
// 3 lands on index 3.
struct SStackCase {
    const char* name;
    int32_t size;
    int32_t current;
    EMove move;
    int32_t argument;
    bool answer;  // for the moves that answer
    int32_t sizeAfter;
    int32_t currentAfter;
};

TEST(BrowserStacks, MovesKeepTheIndexInsideTheStack) {
    // Two rows traced. Truncating five records to two leaves the indexes 0 and 1, so a current
    // index of 4 is pulled down to 1. Going forward to 7 in a stack of three answers false but
    // still moves, from 0 to the last record at 2; a false answer therefore does not mean that the
    // index stayed where it was.
    const SStackCase cases[] = {
        {"pop of a lone record without allow-empty", 1, 0, EMove::kPop, 0, false, 1, 0},
        {"pop of a lone record with allow-empty", 1, 0, EMove::kPopAllowEmpty, 0, true, 0, 0},
        {"pop of the current last record", 3, 2, EMove::kPop, 0, true, 2, 1},
        {"pop below the current record keeps it", 4, 1, EMove::kPop, 0, true, 3, 1},
        {"back from a TOP record", 3, 0, EMove::kBack, 0, false, 3, 0},
        {"back from a root layer", 3, 1, EMove::kBack, 0, true, 3, 0},
        {"forward from the last record", 3, 2, EMove::kForward, 0, false, 3, 2},
        {"forward onto the next record", 3, 1, EMove::kForward, 0, true, 3, 2},
        {"truncate to two clamps the index", 5, 4, EMove::kTruncate, 2, true, 2, 1},
        {"truncate to zero empties", 3, 1, EMove::kTruncate, 0, true, 0, 0},
        {"truncate to more than the stack", 2, 1, EMove::kTruncate, 5, true, 2, 1},
        {"drop after the current record", 5, 2, EMove::kDropAfter, 0, true, 3, 2},
        {"back to the TOP list", 4, 3, EMove::kBackTo, 1, true, 4, 0},
        {"back to a depth above the current", 4, 1, EMove::kBackTo, 3, true, 4, 1},
        {"forward to the deepest layer", 4, 0, EMove::kForwardTo, 3, true, 4, 3},
        {"forward past the stack", 3, 0, EMove::kForwardTo, 7, false, 3, 2},
    };
    for (const SStackCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a player of its own, so neither a stack nor an index is carried over from
        // the row before.
        CPlayer player;
        constexpr int32_t kCategory = 1;
        MakeStack(player, kCategory, c.size, c.current);
        bool answer = true;
        switch (c.move) {
            case EMove::kPop:
                answer = player.PopBrowserLayer(kCategory, false);
                break;
            case EMove::kPopAllowEmpty:
                answer = player.PopBrowserLayer(kCategory, true);
                break;
            case EMove::kBack:
                answer = player.BrowserBack();
                break;
            case EMove::kForward:
                answer = player.BrowserForward();
                break;
            case EMove::kTruncate:
                player.TruncateBrowserStack(kCategory, c.argument);
                break;
            case EMove::kDropAfter:
                player.DropBrowserLayersAfterCurrent(kCategory);
                break;
            case EMove::kBackTo:
                answer = player.BrowserBackTo(c.argument);
                break;
            case EMove::kForwardTo:
                answer = player.BrowserForwardTo(c.argument);
                break;
        }
        EXPECT_EQ(c.answer, answer);
        EXPECT_EQ(c.sizeAfter, player.GetBrowserStackSize(kCategory));
        EXPECT_EQ(c.currentAfter, player.BrowserIndex(kCategory));
        // The current layer is the record at the index, or none past the end.
        Layer* current = player.GetCurrentBrowserLayer();
        if (c.sizeAfter == 0) {
            EXPECT_EQ(nullptr, current);
        } else {
            ASSERT_NE(nullptr, current);
            // Comparing the depth shows that the layer handed out is the record at the index,
            // which a matching index alone would not prove.
            EXPECT_EQ(static_cast<uint32_t>(c.currentAfter), current->depth);
        }
    }
}

TEST(BrowserStacks, ClearEmptiesEveryStackAndComesBackToAllSongs) {
    CPlayer player;
    // The sizes run 1, 2, 3, 4 and start again, with the index on the last record each time.
    // Category 5, for one, gets two records and index 1. Clearing thus has to reset indexes as
    // well as stacks.
    for (int32_t c = 0; c < CPlayer::kCategoryCount; ++c) MakeStack(player, c, 1 + c % 4, c % 4);
    // The loop leaves the last category current. 3 is neither that one nor the 5 that clearing
    // comes back to, so the check below sees a real change.
    player.ScreensPart().SetCurrentCategory(3);
    player.ClearBrowserLayers();
    for (int32_t c = 0; c < CPlayer::kCategoryCount; ++c) {
        EXPECT_EQ(0, player.GetBrowserStackSize(c)) << c;
        EXPECT_EQ(0, player.BrowserIndex(c)) << c;
    }
    EXPECT_EQ(5u, player.ScreensPart().CurrentCategory());
    EXPECT_EQ(nullptr, player.GetCurrentBrowserLayer());
    // Operations on missing stacks answer without reading past them.
    EXPECT_FALSE(player.BrowserBack());
    EXPECT_FALSE(player.BrowserForward());
    // 13 is one past the last category. Allow-empty is on, so the refusal cannot come from the
    // rule that protects a lone record.
    EXPECT_FALSE(player.PopBrowserLayer(13, true));
    EXPECT_EQ(nullptr, player.GetBrowserLayer(2, -1));
}

TEST(BrowserStacks, APoppedLayerLetsGoOfItsList) {
    CPlayer player;
    MakeStack(player, 0, 2, 1);
    CPlayList list;
    list.type = 2;
    list.id = 9;
    // The key is brought up to date once type and id are set, and before the layer copies it into
    // listKey.
    list.UpdateKey();
    CPlayer::BrowserLayerPtr layer(new Layer());
    layer->category = 0;
    layer->depth = 2;
    layer->listKey = list.key;
    // The layer's reference is a tracked one, counted by the list. `list` is declared after
    // `player` and so is destroyed before it; the pop below takes the reference off while both
    // still live.
    layer->list.reset(&list);
    player.PushBrowserLayer(std::move(layer), true);
    EXPECT_EQ(1u, list.tracked_count());
    EXPECT_EQ(2, player.BrowserIndex(0));
    EXPECT_TRUE(player.PopBrowserLayer(0, false));
    EXPECT_EQ(0u, list.tracked_count()) << "the layer's reference went with it";
    EXPECT_EQ(1, player.BrowserIndex(0));
}

TEST(BrowserStacks, TheSearchButtonAsksTheShownLayersListWhetherItIsRadio) {
    CPlayer player;
    EXPECT_FALSE(ui::IsRadioBrowserLayer(player)) << "no browser";
    MakeStack(player, 0, 2, 1);
    EXPECT_FALSE(ui::IsRadioBrowserLayer(player)) << "a layer without a list";
    // The kind of the list is what decides: 8 is radio, while 2 and 7 are not. Each round pushes a
    // layer that differs in nothing else.
    const struct {
        uint32_t kind;
        bool radio;
    } cases[] = {{8, true}, {2, false}, {7, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        CPlayList list;
        list.type = c.kind;
        list.id = 3;
        list.UpdateKey();
        CPlayer::BrowserLayerPtr layer(new Layer());
        layer->category = 0;
        layer->depth = 2;
        layer->listKey = list.key;
        layer->list.reset(&list);
        player.PushBrowserLayer(std::move(layer), true);
        EXPECT_EQ(c.radio, ui::IsRadioBrowserLayer(player));
        // The pop is part of the loop's bookkeeping. It takes the layer off before its list goes
        // out of scope at the end of the round, and it puts the stack back to two records for the
        // next push. Hence an assertion: going on after a failed pop would leave a layer on the
        // stack with its list gone.
        ASSERT_TRUE(player.PopBrowserLayer(0, false));
    }
}

// ---- the position text and the category order ---------------------------------------------

TEST(BrowserPositionText, NamesTheShownLayerAndTheItemsOnTheWay) {
    // On a new player the category has no stack at all, and the text is left empty instead of
    // holding a head with zeros.
    CPlayer player;
    std::string text;
    player.BuildBrowserPositionString(3, text);
    EXPECT_EQ("", text) << "no browser, no position";

    // Two records, with the root layer shown. ITR is the browser index, 1 here. The root's own
    // item (kind 4, id 101) does not appear in the text, since the category already names that
    // layer.
    MakeStack(player, 3, 2, 1);
    player.BuildBrowserPositionString(3, text);
    EXPECT_EQ("TOP:3,ITR:1,POS:0|", text) << "the head alone";

    // Deeper layers without a view give LPOS 0; ids are signed.
    CPlayer::BrowserLayerPtr layer(new Layer());
    // A layer at depth 2 is the first that adds an item behind the bar. The id is stored unsigned,
    // so -42 is kept as a very large number and has to be printed as signed to come out as -42
    // again.
    layer->category = 3;
    layer->depth = 2;
    layer->itemKind = 5;
    layer->itemId = static_cast<uint64_t>(-42);
    player.ScreensPart().SetCurrentCategory(3);
    player.PushBrowserLayer(std::move(layer), true);
    player.BuildBrowserPositionString(3, text);
    EXPECT_EQ("TOP:3,ITR:2,POS:0|TYPE:5,GUID:-42,LPOS:0;", text);
    // The text parses back with the player's own reader.
    CPlayer::BrowserPosition record;
    ASSERT_TRUE(CPlayer::ParseBrowserPosition(record, text.c_str()));
    EXPECT_EQ(3, record.top);
    EXPECT_EQ(2, record.iterator);
    // One item for three records: neither the TOP record nor the root layer has an entry in the
    // path, so the path is shorter than the iterator suggests.
    ASSERT_EQ(1u, record.path.size());
    EXPECT_EQ(-42, record.path[0].guid);

    // The delayed save keeps the current category's text and marks its row.
    player.RunBrowserPositionSave();
    EXPECT_EQ(text, player.ScreensPart().KeptBrowserPosition());
    // kBrowserPositionBit is the number of a bit, not a mask, so it is shifted before it is
    // tested.
    EXPECT_NE(0u, player.DirtyAreas() & (1u << CPlayer::kBrowserPositionBit));
}

TEST(BrowserPositionText, TheDelayedSaveIsQueuedOnce) {
    CPlayer player;
    player.PostSaveBrowserPosition();
    player.PostSaveBrowserPosition();
    // RemoveTasks answers how many tasks it took out. One after two posts shows that the second
    // did not queue up behind the first.
    EXPECT_EQ(1u, player.TaskQueue().RemoveTasks(kTaskSaveBrowserPosition)) << "the later replaces";
}

TEST(BrowserCategoryOrder, AStoredOrderIsTakenOnlyWhenItNamesEachCategoryOnce) {
    // The refused texts below are partly made from this one. Cutting it at its last bar drops
    // SOURCE and leaves twelve names; adding "|SONG" makes fourteen, one of them a repeat.
    const std::string all =
        "PLIST|ARTIST|COMPOSER|ALBUM|GENRE|SONG|QUEUE|RADIO|FOLDER|YEAR|RATING|"
        "TEMPO|SOURCE";
    const std::string reversed =
        "SOURCE|TEMPO|RATING|YEAR|FOLDER|RADIO|QUEUE|SONG|GENRE|ALBUM|"
        "COMPOSER|ARTIST|PLIST";
    struct {
        const char* name;
        std::string text;
        bool taken;
    } const cases[] = {
        {"the default order", all, true},
        {"reversed", reversed, true},
        {"twelve names", all.substr(0, all.rfind('|')), false},
        {"fourteen names", all + "|SONG", false},
        {"a name twice in thirteen",
         "PLIST|PLIST|COMPOSER|ALBUM|GENRE|SONG|QUEUE|RADIO|FOLDER|YEAR|"
         "RATING|TEMPO|SOURCE",
         false},
        {"a misspelt name",
         "PLIST|ARTISTS|COMPOSER|ALBUM|GENRE|SONG|QUEUE|RADIO|FOLDER|YEAR|RATING|"
         "TEMPO|SOURCE",
         false},
        {"a trailing bar", all + "|", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<int32_t, CPlayer::kCategoryCount> order{};
        // 99 is no category's number, so an entry that still holds it was not written.
        for (int32_t i = 0; i < CPlayer::kCategoryCount; ++i) order[i] = 99;
        EXPECT_EQ(c.taken, util::ParseBrowseCategoryOrder(c.text.c_str(), order));
        // Apart from the empty text, each refused case begins with PLIST, a good name. A parser
        // that stored names as it read them would have changed order[0] before it met the fault,
        // so this entry shows that the text is checked before the order is touched.
        if (!c.taken) {
            EXPECT_EQ(99, order[0]) << "a refused text leaves the order as it was";
            continue;
        }
        std::string back;
        util::FormatBrowseCategoryOrder(order, back);
        EXPECT_EQ(c.text, back);
        // An order is good when it is a permutation: sorted, it has to read 0, 1, 2 and so on to
        // the last category. The round trip above would not notice two names mapped to one number
        // in both directions.
        std::array<int32_t, CPlayer::kCategoryCount> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        for (int32_t i = 0; i < CPlayer::kCategoryCount; ++i) EXPECT_EQ(i, sorted[i]);
    }
}

TEST(BrowserCategoryOrder, HiddenCategoriesLeaveTheTopListInOrder) {
    CPlayer player;
    std::array<int32_t, CPlayer::kCategoryCount> order{};
    for (int32_t i = 0; i < CPlayer::kCategoryCount; ++i)
        order[i] = CPlayer::kCategoryCount - 1 - i;
    // The order runs from 12 down to 0. With 2 and 7 hidden, eleven categories are left, and the
    // gaps close without moving the others.
    player.SetCategoryOrder(order);
    player.SetCategoryShown(2, false);
    player.SetCategoryShown(7, false);
    std::vector<int32_t> shown;
    player.GetVisibleCategories(shown);
    const std::vector<int32_t> expected = {12, 11, 10, 9, 8, 6, 5, 4, 3, 1, 0};
    EXPECT_EQ(expected, shown);
}

TEST(BrowserRowTexts, YearCodesAndIndexLetters) {
    // Widens each byte to one 16-bit unit without decoding UTF-8, which is enough for the digits
    // used here.
    auto units = [](const char* text) {
        std::basic_string<unsigned short> out;
        for (const char* c = text; *c != '\0'; ++c) out.push_back(static_cast<unsigned char>(*c));
        return out;
    };
    struct {
        const char* date;
        uint32_t code;
    } const years[] = {
        {"2001", 0x31303032u}, {"19", 0x3931u}, {"20015", 0x31303032u}, {"", 0xFFFFFFFFu}};
    // The code packs up to four characters, the first in the lowest byte. "2001" is 0x32 0x30 0x30
    // 0x31, which gives 0x31303032. "19" fills two bytes, 0x3931. "20015" loses its fifth
    // character and so equals "2001". Because of this byte order, codes do not sort as years do.
    for (const auto& y : years) EXPECT_EQ(y.code, GetAlbumYearCode(units(y.date))) << y.date;
    // Two zero units are not an empty text, yet they pack to 0. Such a date has to count as having
    // no year.
    std::basic_string<unsigned short> zeros(2, 0);
    EXPECT_EQ(CPlayer::kNoYearCode, GetAlbumYearCode(zeros)) << "a key of 0";

    struct {
        const char* title;
        unsigned short letter;
    } const letters[] = {{"apple", 'A'},  {"Zeta", 'Z'},   {"\xC3\xA9t\xC3\xA9", '#'},
                         {"[live]", '#'}, {"~tilde", '#'}, {"42nd Street", '#'}};
    for (const auto& l : letters) {
        UIPListGroupEntry row(kRowKindArtist);
        // This one call fills the row's name, its id and the index letter. Plain Latin letters are
        // put in upper case; digits, signs and the accented first letter, which is two bytes in
        // UTF-8, all go under '#'.
        SetRowItemU8(&row, l.title, 7, 3);
        EXPECT_EQ(l.letter, row.indexLetter) << l.title;
        EXPECT_EQ(7u, row.itemId);
        EXPECT_EQ(l.title, util::ToUtf8(row.name));
    }
}

// ---- its texts -------------------------------------------------------------------------------

TEST(BrowserTexts, EveryKeyTheBrowserNamesHasEnglishText) {
    const std::string english = std::string(KESTROV_MEDIA_DIR) + "/strings_en.xml";
    const std::string sources = std::string(KESTROV_MEDIA_DIR) + "/../src";
    // A set, because many keys are named in several sources and each lookup below starts a
    // process.
    std::set<std::string> keys;
    // Matches keys written out whole between quotes, and group 1 leaves the quotes off. A key put
    // together at run time from pieces is not found this way, which is why the titles of the list
    // kinds are added by hand further down.
    const kestrov::testing::Pattern key("\"((LBL|PLS)__[A-Z0-9_]+)\"");
    // The browser's sources (the screens' and the player's side), and the
    // library tree that names the folder rows.
    std::vector<std::filesystem::path> files = {sources + "/playlists/library_tree.cpp"};
    for (const char* folder : {"/ui/screens/browser", "/player/lists"})
        for (const auto& e : std::filesystem::directory_iterator(sources + folder))
            if (e.path().filename().string().rfind("browser_", 0) == 0) files.push_back(e.path());
    // A source that cannot be opened stops the test; read as empty text, it would quietly take its
    // keys out of the check.
    for (const std::filesystem::path& path : files) {
        std::ifstream in(path);
        ASSERT_TRUE(in) << path;
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        for (const std::string& k : key.FindAll(text, 1)) keys.insert(k);
    }
    // The titles of the categories and automatic lists come from the kinds' table.
    for (uint32_t kind : {2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 18u, 19u, 26u})
        keys.insert(util::GetListKindTitleKey(kind));
    // Guards against a check of nothing. The kinds above can give at most 16 keys, so more than 20
    // proves that the pattern found some in the sources too.
    EXPECT_GT(keys.size(), 20u);
    for (const std::string& k : keys) {
        std::string out;
        EXPECT_TRUE(kestrov::testing::RunCapture(
            {"xmllint", "--xpath", "string(/resources/string[@name='" + k + "'])", english}, out));
        // In XPath, string() of an element that is not there is an empty text and no error. The
        // command succeeding therefore says nothing about the key; the text read back does.
        EXPECT_FALSE(out.empty()) << k << " has no English text";
    }
}

// ---- the browser over the fixture library ---------------------------------------------------

std::string Utf8(const oxa::strings::fstring<unsigned short>& text) { return util::ToUtf8(text); }

// Reads the text from the label, not from the row's data, so the counters are compared as they are
// shown. The cast changes only the name of the 16-bit unit, not its value.
std::string Shown(gfx::IGUITextLabel* label) {
    const std::u16string text = testing::ShownLabelText(label);
    std::string out;
    util::Utf16ToUtf8(out, reinterpret_cast<const unsigned short*>(text.data()), text.size());
    return out;
}

// What a track counts for: a file with a cue sheet counts its sheet's
// tracks (eight "|"-separated fields each), every other file once.
const std::string kTrackWeight =
    "CASE WHEN m.cue <> 0 THEN (SELECT (LENGTH(c.data) - LENGTH(REPLACE(c.data, '|', '')) + 1) "
    "/ 8 FROM plist_music_cue c WHERE c.guid = m.cue) ELSE 1 END";

// A row as the test compares it: its title, its first and second counter.
struct SRow {
    std::string title;
    std::string first;
    std::string second;
    // Sorting goes by title alone, while equality takes all three fields. For two sorted lists to
    // compare reliably, the titles within one category have to differ, since std::sort gives equal
    // titles no settled order.
    bool operator<(const SRow& o) const { return title < o.title; }
    bool operator==(const SRow&) const = default;
};

// GoogleTest picks this up to print the rows when a comparison of row lists fails.
std::ostream& operator<<(std::ostream& out, const SRow& row) {
    return out << "{" << row.title << ", " << row.first << ", " << row.second << "}";
}

// Turns a view into plain texts that stay valid after the view's rows are made anew. A missing
// view gives no rows, and entries that are not group rows are passed over. The order is the one
// shown; callers that compare with Expected sort it first.
std::vector<SRow> RowsOf(ListView* view) {
    std::vector<SRow> rows;
    if (view == nullptr) return rows;
    for (ListView::ListEntryBase* entry : view->Entries()) {
        auto* row = dynamic_cast<UIPListGroupEntry*>(entry);
        if (row == nullptr) continue;
        rows.push_back(
            {Utf8(row->name), Shown(row->counterLabels[0]), Shown(row->counterLabels[1])});
    }
    return rows;
}

// The fixture of the tests with a GUI. Its helpers read both sides of a comparison: the browser's
// layers and rows in the running player, and the same facts from the library file through the
// sqlite3 program, which shares no code with the player's own queries. Subclasses change the
// library in PrepareLibrary.
class BrowserLibrary : public testing::LibraryGuiTest {
protected:
    BrowserLibrary() : LibraryGuiTest("browser-library") {}

    // The ratings are read once at the start, as the player's start does.
    void LibraryOpened() override { db_->ReloadRatings(); }

    // From the artists, the album artist's row and then its album's row,
    // each opened as a tap opens it; the album's list key.
    void OpenTheArtistsAlbum(UIPListGroupEntry*& artist, UIPListGroupEntry*& album,
                             uint64_t& albumKey) {
        // The results come back through references because a fatal assertion needs a void
        // function. Such an assertion leaves this helper only, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE before they use the pointers.
        ASSERT_TRUE(player->NavigateBrowser(1));
        artist = RowTitled(CurrentView(), testing::kAlbumArtistName);
        ASSERT_NE(nullptr, artist);
        player->OpenBrowserItem(artist, 1);
        Layer* albums = player->GetCurrentBrowserLayer();
        ASSERT_NE(nullptr, albums);
        ASSERT_NE(nullptr, albums->listView);
        album = nullptr;
        for (ListView::ListEntryBase* entry : albums->listView->Entries()) {
            // Rows of other kinds may stand in the list as well, so the kind is checked. The loop
            // does not stop at a match: with several albums, the last one is taken.
            auto* row = dynamic_cast<UIPListGroupEntry*>(entry);
            if (row != nullptr && row->kind == kRowKindAlbum) album = row;
        }
        ASSERT_NE(nullptr, album);
        // The key is worked out from the row (5 is the list type of an album) and not read from
        // the opened layer, so a test can hold the layer against it.
        albumKey = CPlayList::MakeKey(5, album->itemId);
        player->OpenBrowserItem(album, 1);
    }
    // Runs in a process of its own, so the player hears nothing of the change. It is called from
    // the PrepareLibrary overrides, where the player can still pick the rows up when it reads the
    // library.
    void Sql(const std::string& statements) {
        ASSERT_TRUE(kestrov::testing::Run({"sqlite3", DbPath(), statements})) << statements;
    }
    // One line per result row, the columns joined by "|".
    std::vector<std::string> Ask(const std::string& query) {
        std::string out;
        // A failed query marks the test as failed but lets it go on with no lines.
        EXPECT_TRUE(kestrov::testing::RunCapture({"sqlite3", DbPath(), query}, out)) << query;
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string AskOne(const std::string& query) {
        // No row and a single NULL both come back as an empty text. A SUM over no rows is such a
        // NULL, so it does not equal a shown "0".
        const std::vector<std::string> lines = Ask(query);
        return lines.empty() ? std::string() : lines.front();
    }
    // The rows sqlite3 gives as "title|first|second", sorted by title.
    std::vector<SRow> Expected(const std::string& query) {
        std::vector<SRow> rows;
        for (const std::string& line : Ask(query)) {
            SRow row;
            // A line "Jazz|2|14" becomes the title Jazz with the counters 2 and 14. Columns the
            // query leaves out stay empty. A bar inside a name would shift the fields, so the
            // names in the library must not hold one.
            std::istringstream in(line);
            std::getline(in, row.title, '|');
            std::getline(in, row.first, '|');
            std::getline(in, row.second, '|');
            rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Takes a copy, so the caller's rows keep their order. Tests that use it check which rows are
    // listed and what they count, not the order on the screen.
    static std::vector<SRow> Sorted(std::vector<SRow> rows) {
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    ListView* CurrentView() {
        // A TOP record has no view of its own: the list of categories is one view shared by all
        // stacks. For a layer that shows songs the answer is null, since its rows belong to the
        // track list.
        Layer* layer = player->GetCurrentBrowserLayer();
        if (layer == nullptr) return nullptr;
        return layer->IsTop() ? player->ScreensPart().TopListView() : layer->listView.get();
    }
    UIPListGroupEntry* RowTitled(ListView* view, const std::string& title) {
        if (view == nullptr) return nullptr;
        // Compares the row's stored name, not its label, and gives the first match. The pointer is
        // good until the view is filled again.
        for (ListView::ListEntryBase* entry : view->Entries()) {
            auto* row = dynamic_cast<UIPListGroupEntry*>(entry);
            if (row != nullptr && Utf8(row->name) == title) return row;
        }
        return nullptr;
    }
};

// Rows of the TOP list carry their category number as the item id, so this finds a row wherever
// the category order has put it.
UIPListGroupEntry* TopRow(CPlayer& player, int32_t category) {
    if (player.ScreensPart().TopListView() == nullptr) return nullptr;
    for (ListView::ListEntryBase* entry : player.ScreensPart().TopListView()->Entries()) {
        auto* row = dynamic_cast<UIPListGroupEntry*>(entry);
        if (row != nullptr && row->itemId == static_cast<uint64_t>(category)) return row;
    }
    return nullptr;
}

TEST_F(BrowserLibrary, TheTopListCountsWhatTheLibraryHolds) {
    ListView* top = player->ScreensPart().TopListView();
    ASSERT_NE(nullptr, top);
    ASSERT_EQ(13u, top->Entries().size()) << "one row per shown category";
    const std::vector<SRow> rows = RowsOf(top);
    // The titles are read through CategoryOrder, so this part holds for any order. The counts
    // below use the category number itself as the row index and so need the default order, where
    // row n shows category n.
    for (int32_t i = 0; i < 13; ++i) {
        const std::string title = util::ToUtf8(
            util::GetBrowseCategoryText(static_cast<uint32_t>(player->CategoryOrder()[i])));
        EXPECT_EQ(title, rows[i].title) << i;
    }
    // What each category should count, by category number. The years, category 9, are not in the
    // table. The queue, the radio and the tempo have nothing in this library and show 0, not an
    // empty counter.
    const std::map<int32_t, std::string> counts = {
        {0, AskOne("SELECT COUNT(*) FROM plist_ext_details_v2")},
        {1, AskOne("SELECT COUNT(*) FROM plist_artist WHERE guid IN (SELECT artist FROM "
                   "plist_music_details UNION SELECT artist FROM plist_album)")},
        {2, AskOne("SELECT COUNT(DISTINCT composer) FROM plist_music_details WHERE composer <> 0")},
        {3, AskOne("SELECT COUNT(*) FROM plist_album")},
        {4, AskOne("SELECT COUNT(DISTINCT genre) FROM plist_music_details WHERE genre <> 0")},
        {5, AskOne("SELECT SUM(" + kTrackWeight + ") FROM plist_music_details m")},
        {6, "0"},
        {7, "0"},
        {8, AskOne("SELECT COUNT(*) FROM plist_directory_top_level")},
        {10, AskOne("SELECT COUNT(*) FROM rating_music WHERE user BETWEEN 1 AND 5")},
        {11, "0"},
        {12, AskOne("SELECT COUNT(*) FROM plist")},
    };
    for (const auto& [category, count] : counts) EXPECT_EQ(count, rows[category].first) << category;
}

TEST_F(BrowserLibrary, EachCategoryListsTheLibrarysItems) {
    // Albums: the album's name, its track count and its year ("-/-" without).
    ASSERT_TRUE(player->NavigateBrowser(3));
    // The weight makes a cue sheet count as its tracks. Three tracks are 24 fields with 23 bars
    // between them, and (23 + 1) / 8 gives 3. A file without a sheet adds 1.
    EXPECT_EQ(Expected("SELECT a.name, SUM(" + kTrackWeight +
                       "), CASE WHEN IFNULL(a.data, '') = '' THEN '-/-' ELSE a.data END FROM "
                       "plist_album a JOIN plist_music_details m ON m.album = a.guid GROUP BY "
                       "a.guid"),
              Sorted(RowsOf(CurrentView())));
    // Genres: album count and track count.
    ASSERT_TRUE(player->NavigateBrowser(4));
    // The join yields one line per track, so an album would be counted once for each of its tracks
    // without DISTINCT, while the tracks are meant to add up.
    EXPECT_EQ(Expected("SELECT g.name, COUNT(DISTINCT m.album), SUM(" + kTrackWeight +
                       ") FROM plist_genre g JOIN plist_music_details m ON m.genre = g.guid GROUP "
                       "BY g.guid"),
              Sorted(RowsOf(CurrentView())));
    // Artists: album count, track count.
    ASSERT_TRUE(player->NavigateBrowser(1));
    const std::vector<SRow> artists = Sorted(RowsOf(CurrentView()));
    EXPECT_FALSE(artists.empty());
    // An artist is listed when a track or an album names it, so an album artist without a track of
    // its own counts too. UNION drops the ones found both ways.
    EXPECT_EQ(AskOne("SELECT COUNT(*) FROM plist_artist WHERE guid IN (SELECT artist FROM "
                     "plist_music_details UNION SELECT artist FROM plist_album)"),
              std::to_string(artists.size()));
    // Playlists: the recently added songs (the only automatic list asked
    // for here), then each playlist file with its stored entry count.
    player->MutableSettings().OptPlaylist = true;
    // The switches are set before the category is opened and refreshed, so the expected rows do
    // not depend on the defaults.
    player->MutableSettings().OptRecentlyAdded = true;
    player->MutableSettings().OptRecentlyPlayed = false;
    player->MutableSettings().OptMostPlayed = false;
    ASSERT_TRUE(player->NavigateBrowser(0));
    // The answer counts playlist files alone: it is 1 although the view then holds two rows, the
    // file and "Recently Added".
    EXPECT_EQ(1, player->RefreshCategory(0)) << "one playlist file";
    EXPECT_EQ(Expected("SELECT name, tracks, '' FROM plist_ext_details_v2 UNION ALL SELECT "
                       "'Recently Added', COUNT(*), '' FROM plist_recently_added"),
              Sorted(RowsOf(CurrentView())));
    // Ratings: five stars down to one, each with its rated tracks.
    ASSERT_TRUE(player->NavigateBrowser(10));
    // Keyed by the row's item id, which is the number of stars. A rating without a row reads as an
    // empty text further down, and no count equals that, so a missing row fails the check.
    std::map<uint64_t, std::string> rated;
    for (ListView::ListEntryBase* entry : CurrentView()->Entries()) {
        auto* row = dynamic_cast<UIPListGroupEntry*>(entry);
        if (row != nullptr) rated[row->itemId] = Shown(row->counterLabels[0]);
    }
    for (int r = 1; r <= 5; ++r)
        EXPECT_EQ(AskOne("SELECT COUNT(*) FROM rating_music WHERE user = " + std::to_string(r)),
                  rated[static_cast<uint64_t>(r)])
            << r << " stars";
    // Sources: the one source with its tracks.
    ASSERT_TRUE(player->NavigateBrowser(12));
    const std::vector<SRow> sources = RowsOf(CurrentView());
    // An assertion, because the next line reads the first row.
    ASSERT_EQ(1u, sources.size());
    EXPECT_EQ(testing::kFixtureSourceName, sources[0].title);
}

TEST_F(BrowserLibrary, AnArtistOpensItsAlbumsOnceAndAnAlbumOpensItsSongs) {
    ASSERT_TRUE(player->NavigateBrowser(1));
    EXPECT_EQ(1, player->BrowserIndex(1)) << "on the root layer";
    UIPListGroupEntry* artist = RowTitled(CurrentView(), testing::kAlbumArtistName);
    ASSERT_NE(nullptr, artist);
    player->OpenBrowserItem(artist, 1);
    // Index 0 is the TOP record, 1 the list of artists and 2 the artist's albums: three records,
    // with the last one shown.
    EXPECT_EQ(3, player->GetBrowserStackSize(1));
    EXPECT_EQ(2, player->BrowserIndex(1));
    Layer* albums = player->GetCurrentBrowserLayer();
    ASSERT_NE(nullptr, albums);
    // The layer keeps the key of the item that opened it, 4 being the artist's kind. A key equal
    // to that of the tapped row marks the layer as fit for reuse.
    EXPECT_EQ(CPlayList::MakeKey(4, artist->itemId), albums->itemKey);
    ASSERT_NE(nullptr, albums->listView);
    EXPECT_FALSE(albums->listView->Entries().empty());

    // Back and the same artist again: the layer is reused.
    EXPECT_TRUE(player->BrowserBack());
    // The row found before the step back is used again, so this also counts on going back without
    // filling the root list anew.
    player->OpenBrowserItem(artist, 1);
    EXPECT_EQ(3, player->GetBrowserStackSize(1));
    // The same address, not merely an equal layer: nothing was built a second time, and `albums`
    // may be used further below.
    EXPECT_EQ(albums, player->GetCurrentBrowserLayer());

    // An album of the artist opens its songs as a play list, no album layer.
    UIPListGroupEntry* album = nullptr;
    for (ListView::ListEntryBase* entry : albums->listView->Entries()) {
        auto* row = dynamic_cast<UIPListGroupEntry*>(entry);
        if (row != nullptr && row->kind == kRowKindAlbum) album = row;
    }
    ASSERT_NE(nullptr, album);
    player->OpenBrowserItem(album, 1);
    Layer* songs = player->GetCurrentBrowserLayer();
    ASSERT_NE(nullptr, songs);
    // A layer of songs is told from a layer of rows by this: it has a list and no view.
    EXPECT_EQ(nullptr, songs->listView);
    EXPECT_EQ(CPlayList::MakeKey(5, album->itemId), songs->listKey);
    ASSERT_NE(nullptr, songs->list.get());
    EXPECT_EQ(songs->list.get(), player->SongList()) << "the main list shows it";
    // Ids go to SQLite as signed numbers, so the unsigned id is cast before it is printed; one
    // with its top bit set would match nothing otherwise. The query counts files without the cue
    // weight, which fits an album whose files each stand for one track.
    EXPECT_EQ(AskOne("SELECT COUNT(*) FROM plist_music_details WHERE album = " +
                     std::to_string(static_cast<int64_t>(album->itemId))),
              std::to_string(songs->list->index.size()));
    EXPECT_FALSE(songs->list->browserText.empty()) << "the list knows where it was opened";
    EXPECT_FALSE(player->ScreensPart().SongRows().empty()) << "the track list shows its songs";
    // The track list is one layer shared by all lists of songs. It and the view of a browser layer
    // take turns, which the visibility checks on both sides of the step back confirm.
    gfx::IRenderableGroup* trackLayer = ui::MainScreen().listRollerLayer;
    ASSERT_NE(nullptr, trackLayer);
    EXPECT_EQ(1, trackLayer->IsVisible());
    // Back on the artist's albums: the album list takes the track list's place.
    ASSERT_TRUE(player->BrowserBack());
    EXPECT_EQ(0, trackLayer->IsVisible());
    EXPECT_EQ(1, albums->listView->IsAttached() ? 1 : 0);
}

TEST_F(BrowserLibrary, AnEmptyQueueStaysOnTheTopListAndOffersToFillIt) {
    ASSERT_TRUE(player->NavigateBrowser(6));
    // NavigateBrowser answers true although the index stays on the TOP record. Callers must not
    // read that answer as a step onto the queue's layer.
    EXPECT_EQ(0, player->BrowserIndex(6)) << "no step onto an empty queue";
    EXPECT_EQ(2, player->GetBrowserStackSize(6)) << "the queue's layer is kept for later";
    // Taking the tasks out both counts them and keeps the command from being run later.
    EXPECT_EQ(1u, player->TaskQueue().RemoveTasks(kTaskNamedCommand)) << "\"QUEUE\" was posted";
}

TEST_F(BrowserLibrary, YearsComposersAndFoldersListTheLibrarysItems) {
    // Years: the album years, album count and track count.
    ASSERT_TRUE(player->NavigateBrowser(9));
    // Albums without a year share the unknown year "-/-".
    EXPECT_EQ(Expected("SELECT CASE WHEN IFNULL(a.data, '') = '' THEN '-/-' ELSE a.data END, "
                       "COUNT(DISTINCT a.guid), SUM(" +
                       kTrackWeight +
                       ") FROM plist_album a JOIN plist_music_details m ON m.album = a.guid "
                       "GROUP BY IFNULL(a.data, '')"),
              Sorted(RowsOf(CurrentView())));
    // Composers: album count and track count.
    ASSERT_TRUE(player->NavigateBrowser(2));
    // Tracks without a composer drop out through the join, as no composer has their id, so the
    // category has no row for them.
    EXPECT_EQ(Expected("SELECT c.name, COUNT(DISTINCT m.album), SUM(" + kTrackWeight +
                       ") FROM plist_composer c JOIN plist_music_details m ON m.composer = "
                       "c.guid GROUP BY c.guid"),
              Sorted(RowsOf(CurrentView())));
    // Folders: the top-level folder names its source in brackets.
    ASSERT_TRUE(player->NavigateBrowser(8));
    const std::vector<SRow> folders = RowsOf(CurrentView());
    std::string top = AskOne("SELECT path FROM plist_directory_top_level");
    // Keeps the last part of the path: one ending in "/Rock" gives "Rock". A path without a slash
    // is kept whole, since rfind answers npos and npos + 1 is 0.
    top = top.substr(top.rfind('/') + 1);
    const std::string expected = top + " [" + testing::kFixtureSourceName + "]";
    // Looks for the one title among all rows, as the category may list more than the top-level
    // folder.
    EXPECT_TRUE(std::any_of(folders.begin(), folders.end(), [&](const SRow& row) {
        return row.title == expected;
    })) << expected;
}

TEST_F(BrowserLibrary, TheQueueRowShowsItsButtonsByContent) {
    UIPListGroupEntry* queue = TopRow(*player, 6);
    ASSERT_NE(nullptr, queue);
    ASSERT_NE(nullptr, player->ScreensPart().RowButtons().queueAi.item);
    ASSERT_NE(nullptr, player->ScreensPart().RowButtons().queueClear.item);
    // The two buttons exclude each other: an empty queue can be filled but has nothing to clear.
    EXPECT_EQ(1, player->ScreensPart().RowButtons().queueAi.item->IsVisible())
        << "+AI while the queue is empty";
    EXPECT_EQ(0, player->ScreensPart().RowButtons().queueClear.item->IsVisible());
    EXPECT_EQ("0", Shown(queue->counterLabels[0]));
    // With the queue list gone the count is 0 and no duration shows.
    CPlayList* list = player->FindPlayList(7, 6);
    ASSERT_NE(nullptr, list);
    // The queue's list is type 7 with the category number 6 as its id, just as the all-songs list
    // is type 6 with id 5. After this call `list` must not be used again.
    player->ReleasePlayList(list, nullptr);
    // The count is asked for with no list behind it, which has to give 0 and not keep the old
    // text.
    player->RefreshCategoryCount(6, true);
    EXPECT_EQ("0", Shown(queue->counterLabels[0]));
    // The slot is an index into counterLabels, and a negative one means that the row has no
    // duration. It is therefore checked before it is used.
    const int32_t slot = queue->DurationSlot();
    ASSERT_GE(slot, 0) << "the queue row has a duration";
    ASSERT_NE(nullptr, queue->counterLabels[slot]);
    EXPECT_EQ(0, queue->counterLabels[slot]->IsVisible());
}

TEST_F(BrowserLibrary, DuringARestoreAnEmptyQueuePostsNothing) {
    // The counterpart of the empty-queue test above: the same navigation, but with the restoring
    // flag set the offer to fill the queue must not be posted. The index stays on the TOP record
    // in both.
    player->SetStateRestoring(true);
    player->NavigateBrowser(6);
    EXPECT_EQ(0, player->BrowserIndex(6));
    EXPECT_EQ(0u, player->TaskQueue().RemoveTasks(kTaskNamedCommand));
}

TEST_F(BrowserLibrary, AListReleasedFromTheMapIsBoundAgainWhenItsLayerShows) {
    ASSERT_TRUE(player->NavigateBrowser(3));
    UIPListGroupEntry* album = RowTitled(CurrentView(), "Album 1");
    ASSERT_NE(nullptr, album);
    player->OpenBrowserItem(album, 1);
    Layer* songs = player->GetCurrentBrowserLayer();
    ASSERT_NE(nullptr, songs);
    CPlayList* list = songs->list.get();
    ASSERT_NE(nullptr, list);
    // Copied now, because the list cannot be read once it has been released.
    const uint64_t key = list->key;
    // The list goes: the layer and the main list let go of it.
    player->ReleasePlayList(list, nullptr);
    // The release clears the references that point to the list, so the layer stays on the stack
    // with no list and nothing dangling. The layer's listKey is what lets it find the list again.
    EXPECT_EQ(nullptr, songs->list.get());
    EXPECT_EQ(nullptr, player->SongList());
    // Shown again while the map lacks it: no list.
    ASSERT_TRUE(player->BrowserBack());
    ASSERT_TRUE(player->BrowserForward());
    // Showing a layer looks its list up but does not load it: with the list missing from the map,
    // the layer stays empty.
    EXPECT_EQ(nullptr, songs->list.get());
    // Opened elsewhere (the map holds it again): the layer binds it when shown.
    CPlayList* again = player->FindOrLoadPlayList(5, album->itemId, nullptr);
    ASSERT_NE(nullptr, again);
    // The key is compared and not the address, since this is a newly loaded list that stands for
    // the same album.
    EXPECT_EQ(key, again->key);
    ASSERT_TRUE(player->BrowserBack());
    ASSERT_TRUE(player->BrowserForward());
    // The step back and forward is what shows the layer again. Loading the list elsewhere does not
    // bind it to a layer by itself.
    EXPECT_EQ(again, songs->list.get());
    EXPECT_EQ(again, player->SongList());
}

TEST_F(BrowserLibrary, ARebuildWithABrokenCategoryOrderKeepsOneRootPerStack) {
    // Thirteen touches of a nine-row chooser: some categories twice, some never.
    const std::array<int32_t, CPlayer::kCategoryCount> broken = {0, 1, 2, 3, 4, 5, 6,
                                                                 7, 8, 0, 1, 2, 3};
    // The list names 0 to 3 twice and 9 to 12 not at all. Setting it is accepted; the rebuild is
    // what has to put it right, and a category named twice must not get a second root layer.
    player->SetCategoryOrder(broken);
    ASSERT_TRUE(player->RebuildBrowser());
    for (int32_t c = 0; c < CPlayer::kCategoryCount; ++c) {
        // The broken order is replaced as a whole by the default one, in which each position holds
        // its own number, and not mended entry by entry.
        EXPECT_EQ(c, player->CategoryOrder()[c]);
        // Songs and the queue, 5 and 6, start with the TOP record alone; their second layer is
        // made when they are opened. The other categories get a root layer at once.
        const int32_t expected = c == 5 || c == 6 ? 1 : 2;
        EXPECT_EQ(expected, player->GetBrowserStackSize(c)) << c;
    }
    EXPECT_EQ(13u, player->ScreensPart().TopListView()->Entries().size());
}

TEST_F(BrowserLibrary, TheAllSongsRowLeadsAnArtistsAlbumsWhenItsBitIsSet) {
    // The setting is a mask with one bit per kind of row, so the artist's kind is the bit's
    // number. It has to be set before the artist is opened, as the row is added while the layer is
    // filled.
    player->MutableSettings().GroupAllSongs = 1 << kRowKindArtist;
    ASSERT_TRUE(player->NavigateBrowser(1));
    UIPListGroupEntry* artist = RowTitled(CurrentView(), testing::kAlbumArtistName);
    ASSERT_NE(nullptr, artist);
    player->OpenBrowserItem(artist, 1);
    Layer* albums = player->GetCurrentBrowserLayer();
    ASSERT_NE(nullptr, albums);
    ASSERT_NE(nullptr, albums->listView);
    ASSERT_GE(albums->listView->Entries().size(), 2u);
    // The row has to come first, ahead of the albums, so the front entry is taken without a
    // search.
    auto* all = dynamic_cast<UIPListGroupEntry*>(albums->listView->Entries().front());
    ASSERT_NE(nullptr, all);
    EXPECT_EQ(static_cast<uint32_t>(kSubKindAllSongs), all->subKind);
    // The row stands for all the artist's songs and so carries the artist's id, not an album's.
    // The sub-kind is what sets it apart.
    EXPECT_EQ(artist->itemId, all->itemId);
    EXPECT_EQ(testing::kAlbumArtistName, Shown(all->subNameLabel)) << "the artist's name below";
    // The same number in different places: an artist's row shows albums first and tracks second,
    // while the all-songs row has its tracks in the first counter.
    EXPECT_EQ(Shown(artist->counterLabels[1]), Shown(all->counterLabels[0]))
        << "the artist's track count";

    // An artist the library does not know: the all-songs row alone, with no
    // name and no tracks.
    constexpr uint64_t kUnknown = 0x123456789ull;
    // Fills the layer at depth 2 again in place and answers the number of rows. The rows found
    // before, `all` among them, must not be used after this.
    EXPECT_EQ(1, player->FillAlbumsLayer(kRowKindArtist, kUnknown, 2));
    ASSERT_EQ(1u, albums->listView->Entries().size());
    auto* lone = dynamic_cast<UIPListGroupEntry*>(albums->listView->Entries().front());
    ASSERT_NE(nullptr, lone);
    EXPECT_EQ("", Shown(lone->subNameLabel));
    EXPECT_EQ("0", Shown(lone->counterLabels[0]));
    // Without the bit the same artist has no row at all.
    player->MutableSettings().GroupAllSongs = 0;
    // With no albums and no all-songs row there is nothing to show, and the 0 tells the caller so.
    // The next test opens such an artist.
    EXPECT_EQ(0, player->FillAlbumsLayer(kRowKindArtist, kUnknown, 2));
}

TEST_F(BrowserLibrary, AnArtistWithoutAlbumsOpensAsItsListAndLeavesTwoLayers) {
    ASSERT_TRUE(player->NavigateBrowser(1));
    // The TOP record and the root layer, the state the browser has to fall back to when the album
    // layer turns out empty.
    ASSERT_EQ(2, player->GetBrowserStackSize(1));
    UIPListGroupEntry artist(kRowKindArtist);
    // The row is the test's own and stands in no view. Its id belongs to no artist in the library,
    // so the album layer finds nothing.
    artist.itemId = 0x123456789ull;
    player->OpenBrowserItem(&artist, 1);
    // The album layer went again: at most the artist's own list follows the
    // root layer.
    ASSERT_LE(player->GetBrowserStackSize(1), 3);
    // Both outcomes are allowed: two records when no list was opened, three when the artist's own
    // list was. In the second case the third record has to be a layer of songs.
    if (player->GetBrowserStackSize(1) == 3) {
        Layer* list = player->GetBrowserLayer(1, 2);
        ASSERT_NE(nullptr, list);
        EXPECT_EQ(nullptr, list->listView) << "not an album layer";
        EXPECT_EQ(CPlayList::MakeKey(kRowKindArtist, artist.itemId), list->listKey);
    }
}

TEST_F(BrowserLibrary, ThePlayingTrackIsShownInItsAlbumAndItsFolder) {
    const std::vector<std::string> track =
        Ask("SELECT m.guid, m.album, m.loc FROM plist_music_details m JOIN plist_album a ON a.guid "
            "= m.album WHERE a.name = 'Album 1' LIMIT 1");
    ASSERT_EQ(1u, track.size());
    // sqlite3 joins the columns with bars, in the order of the query: the track, its album, its
    // folder.
    std::istringstream fields(track[0]);
    std::string guid, album, folder;
    std::getline(fields, guid, '|');
    std::getline(fields, album, '|');
    std::getline(fields, folder, '|');
    // Names the playing track directly, so nothing has to be played. The ids are read as signed
    // numbers, the way the file holds them.
    player->PlaybackPart().SoundFacts().trackId = std::stoll(guid);

    // The category decides where the track is looked for: 3 leads to its album's list, 8 to its
    // folder. The browser starts elsewhere, so both the category and the layer have to change.
    RevealCurrentTrack(*player, 3);
    EXPECT_EQ(3u, player->ScreensPart().CurrentCategory());
    Layer* list = player->GetCurrentBrowserLayer();
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(CPlayList::MakeKey(5, static_cast<uint64_t>(std::stoll(album))), list->listKey);

    RevealCurrentTrack(*player, 8);
    EXPECT_EQ(8u, player->ScreensPart().CurrentCategory());
    Layer* deepest = player->GetCurrentBrowserLayer();
    ASSERT_NE(nullptr, deepest);
    // The track's loc column holds the id of its folder. The walk opens one layer per folder on
    // the way down, and the last one has to be that folder, not a parent.
    EXPECT_EQ(static_cast<uint64_t>(std::stoll(folder)), deepest->itemId)
        << "the walk reaches the track's own folder";
}

TEST_F(BrowserLibrary, FolderLayersAreFilledAgainWithTheirOwnFolders) {
    ASSERT_TRUE(player->NavigateBrowser(8));
    ListView* root = CurrentView();
    ASSERT_NE(nullptr, root);
    UIPListGroupEntry* top = nullptr;
    for (ListView::ListEntryBase* entry : root->Entries()) {
        auto* row = dynamic_cast<UIPListGroupEntry*>(entry);
        // Both kind and sub-kind have to be a folder's, which passes over rows that stand for
        // something else in the same list.
        if (row != nullptr && row->kind == kRowKindFolder && row->subKind == kRowKindFolder)
            top = row;
    }
    ASSERT_NE(nullptr, top);
    // The refill makes the rows anew: only the folder's id is kept.
    const uint64_t topId = top->itemId;
    player->OpenBrowserItem(top, 1);
    Layer* inside = player->GetCurrentBrowserLayer();
    ASSERT_NE(nullptr, inside);
    ASSERT_NE(nullptr, inside->listView);
    EXPECT_EQ(topId, inside->folderId);
    // Both views are kept as texts before the refill, because the rows themselves do not outlive
    // it.
    const std::vector<SRow> before = RowsOf(inside->listView.get());
    const std::vector<SRow> rootBefore = RowsOf(root);
    ASSERT_FALSE(before.empty());
    // The subfolders of the top-level folder, as the folder table holds them.
    const std::string children =
        AskOne("SELECT COUNT(*) FROM plist_directory WHERE parent = " +
               std::to_string(static_cast<int64_t>(topId)) + " AND guid <> parent");
    // At least as many rows as subfolders: the layer may list other rows too, so the numbers need
    // not be equal. The query leaves out a folder that is its own parent.
    EXPECT_LE(std::stoul(children), before.size());
    player->RefillFolderLayers(true);
    // Compared unsorted, so the refill has to keep the order as well. Checking the root and the
    // inner layer together would show one being filled with the other's folders.
    EXPECT_EQ(before, RowsOf(inside->listView.get()));
    EXPECT_EQ(rootBefore, RowsOf(root));
    EXPECT_EQ(topId, inside->folderId) << "each layer keeps its own folder";
}

TEST_F(BrowserLibrary, ASourceBeingScannedShowsItsScanState) {
    ASSERT_TRUE(player->NavigateBrowser(12));
    player->MarkSourceScan(testing::kFixtureSourceId, 0);
    // The refresh comes after the mark and before the row is fetched, so no pointer from before
    // the refill is used. Its answer is the number of sources.
    ASSERT_EQ(1, player->RefreshCategory(12));
    auto* row = dynamic_cast<UIPListGroupEntry*>(CurrentView()->Entries().front());
    ASSERT_NE(nullptr, row);
    ASSERT_NE(nullptr, row->selectButtons[0]);
    EXPECT_EQ(1, row->selectButtons[0]->IsVisible()) << "its button shows while it is scanned";
    // plist_music ties tracks to their source, so the count is limited to this source's tracks.
    // The cue weight applies here too.
    EXPECT_EQ(AskOne("SELECT SUM(" + kTrackWeight +
                     ") FROM plist_music p JOIN plist_music_details m ON m.guid = p.guid WHERE "
                     "p.plist = " +
                     std::to_string(testing::kFixtureSourceId)),
              Shown(row->counterLabels[0]));
}

TEST_F(BrowserLibrary, AListsPositionTextLeadsTheBrowserBackToIt) {
    UIPListGroupEntry* artist = nullptr;
    UIPListGroupEntry* album = nullptr;
    uint64_t albumKey = 0;
    ASSERT_NO_FATAL_FAILURE(OpenTheArtistsAlbum(artist, album, albumKey));
    Layer* songs = player->GetCurrentBrowserLayer();
    ASSERT_NE(nullptr, songs);
    ASSERT_NE(nullptr, songs->list.get());
    // A copy, as the browser moves on before the text is used.
    const std::string text = songs->list->browserText;
    // The path has four records: TOP, artists, the artist's albums, the album's songs. ITR is
    // therefore 3, and there are two items, the artist (kind 4) and the album (kind 5); the TOP
    // record and the root add none.
    EXPECT_EQ(
        "TOP:1,ITR:3,POS:0|TYPE:4,GUID:" + std::to_string(static_cast<int64_t>(artist->itemId)) +
            ",LPOS:0;TYPE:5,GUID:" + std::to_string(static_cast<int64_t>(album->itemId)) +
            ",LPOS:0;",
        text);

    // Elsewhere in the library, the text brings the browser back to the list.
    ASSERT_TRUE(player->NavigateBrowser(4));
    // The text alone has to be enough: it changes the category from 4 to 1 and walks down to index
    // 3.
    player->ShowListByRef(text.c_str());
    EXPECT_EQ(1u, player->ScreensPart().CurrentCategory());
    EXPECT_EQ(3, player->BrowserIndex(1));
    Layer* back = player->GetCurrentBrowserLayer();
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(albumKey, back->listKey);

    // The playing list is shown the same way from anywhere.
    player->SetActiveList(back->list.get());
    ASSERT_TRUE(player->NavigateBrowser(9));
    // The way back comes from the active list itself, so it works from a category that has nothing
    // to do with the list.
    EXPECT_TRUE(ShowCurrentList(*player));
    EXPECT_EQ(1u, player->ScreensPart().CurrentCategory());
    ASSERT_NE(nullptr, player->GetCurrentBrowserLayer());
    EXPECT_EQ(albumKey, player->GetCurrentBrowserLayer()->listKey);
    // Leaves no active list behind when the fixture is taken down.
    player->SetActiveList(nullptr);
}

TEST_F(BrowserLibrary, ARebuildKeepsTheCategoryAndTheRootLayerShown) {
    ASSERT_TRUE(player->NavigateBrowser(4));
    UIPListGroupEntry* genre = RowTitled(CurrentView(), "Jazz");
    ASSERT_NE(nullptr, genre);
    player->OpenBrowserItem(genre, 1);
    EXPECT_EQ(2, player->BrowserIndex(4));
    // Deeper layers go; the root layer of the same category stays in view.
    ASSERT_TRUE(player->BrowserBack());
    // Run with the root layer in view. The rebuild makes the stacks anew with two records, so
    // index 1 still exists and can be shown again.
    ASSERT_TRUE(player->RebuildBrowser());
    EXPECT_EQ(4u, player->ScreensPart().CurrentCategory());
    EXPECT_EQ(1, player->BrowserIndex(4));
    EXPECT_EQ(2, player->GetBrowserStackSize(4));
    // Asked for again, since the view from before the rebuild must not be used.
    ListView* genres = CurrentView();
    ASSERT_NE(nullptr, genres);
    EXPECT_FALSE(genres->Entries().empty()) << "filled again";
    EXPECT_TRUE(genres->IsAttached());
    // A deeper index than the new stack holds gives its TOP list.
    player->OpenBrowserItem(RowTitled(genres, "Jazz"), 1);
    ASSERT_EQ(2, player->BrowserIndex(4));
    ASSERT_TRUE(player->RebuildBrowser());
    EXPECT_EQ(4u, player->ScreensPart().CurrentCategory());
    // The new stack holds the indexes 0 and 1. An old index of 2 falls back to the TOP list at 0;
    // it is not clamped to the root layer, as a truncated stack would do.
    EXPECT_EQ(0, player->BrowserIndex(4));
}

// Runs the queued lists refresh now, as the task drain would after its delay.
void RunQueuedListsRefresh(CPlayer& player) {
    // Takes the task out of the queue, so it cannot run a second time. From here on this function
    // owns it and has to release it after the run.
    oxautil::EventObject* task = posts::TakeFirstQueued(player.GetTaskQueue(), kTaskListsRefresh);
    ASSERT_NE(nullptr, task) << "a lists refresh was queued";
    player.RunTask(task);
    player.ReleaseTask(task);
}

TEST_F(BrowserLibrary, AnAlbumOpenedBeforeTheStartUpRefreshRunsStaysOpenAfterIt) {
    // The start reloads the caches and asks for the lists refresh; then the
    // interface builds the browser from those caches.
    ReloadLibraryCaches(*db_, player->StartPart());
    // The rebuild comes after the reload, so the browser already shows what the queued refresh was
    // asked for. This order is what makes that refresh needless for the browser.
    ASSERT_TRUE(player->RebuildBrowser());
    UIPListGroupEntry* artist = nullptr;
    UIPListGroupEntry* album = nullptr;
    uint64_t albumKey = 0;
    ASSERT_NO_FATAL_FAILURE(OpenTheArtistsAlbum(artist, album, albumKey));
    Layer* songs = player->GetCurrentBrowserLayer();
    ASSERT_NE(nullptr, songs);
    ASSERT_EQ(albumKey, songs->listKey);
    // Depth, layer and TOP view are kept from before the refresh, to show afterwards that none of
    // them was replaced.
    const int32_t depth = player->BrowserIndex(1);
    ListView* top = player->ScreensPart().TopListView();

    RunQueuedListsRefresh(*player);
    EXPECT_EQ(1u, player->ScreensPart().CurrentCategory());
    EXPECT_EQ(depth, player->BrowserIndex(1)) << "still on the album, not the TOP list";
    EXPECT_EQ(songs, player->GetCurrentBrowserLayer());
    EXPECT_EQ(albumKey, player->GetCurrentBrowserLayer()->listKey);
    EXPECT_EQ(songs->list.get(), player->SongList()) << "the album's songs are still shown";
    EXPECT_FALSE(player->ScreensPart().SongRows().empty());
    // A rebuild makes a new TOP view, so the same address means that there was none.
    EXPECT_EQ(top, player->ScreensPart().TopListView()) << "the browser was not built again";

    // A refresh asked after the browser was built (the library changed since)
    // builds it anew.
    player->PostListsRefresh(false, false, false);
    RunQueuedListsRefresh(*player);
    // `top` serves as an address here and is not read through: the view it named went with the old
    // browser.
    EXPECT_NE(top, player->ScreensPart().TopListView());
    ASSERT_NE(nullptr, player->ScreensPart().TopListView());
}

TEST_F(BrowserLibrary, TheSongsCategoryOpensEverySongAsOneList) {
    ASSERT_TRUE(player->NavigateBrowser(5));
    EXPECT_EQ(5u, player->ScreensPart().CurrentCategory());
    Layer* songs = player->GetCurrentBrowserLayer();
    ASSERT_NE(nullptr, songs);
    EXPECT_EQ(1, player->BrowserIndex(5)) << "one step below the TOP record";
    // The all-songs list is type 6, with its category number 5 as the id.
    EXPECT_EQ(CPlayList::MakeKey(6, 5), songs->listKey);
    ASSERT_NE(nullptr, songs->list.get());
    // The list holds a cue sheet's tracks one by one, so its length is the weighted sum and not
    // the number of files.
    EXPECT_EQ(AskOne("SELECT SUM(" + kTrackWeight + ") FROM plist_music_details m"),
              std::to_string(songs->list->index.size()));
    // Back on the TOP list, and the same tap again reuses the layer.
    ASSERT_TRUE(player->BrowserBack());
    ASSERT_TRUE(player->NavigateBrowser(5));
    EXPECT_EQ(songs, player->GetCurrentBrowserLayer());
    // A layer added by the second tap would have made this 3.
    EXPECT_EQ(2, player->GetBrowserStackSize(5));
}

// A second source beside the fixture's, listed after it.
class BrowserTwoSources : public BrowserLibrary {
protected:
    // Runs before the player reads the library, so the second source is there from the first fill
    // on. Its id, 77, is what the test below looks for.
    void PrepareLibrary() override {
        Sql("INSERT INTO plist (guid, name, data) VALUES (77, 'zz second', '')");
    }
};

TEST_F(BrowserTwoSources, AMovedSourceRowBecomesTheSourceOrder) {
    ASSERT_TRUE(player->NavigateBrowser(12));
    ListView* view = CurrentView();
    ASSERT_NE(nullptr, view);
    // This listener turns a moved row into the stored order, so a drop would have no effect on a
    // view that had another one.
    ASSERT_EQ(view->eventListener, &SourceEntriesListSortListener::Instance());
    ASSERT_EQ(2u, view->Entries().size());
    auto* first = dynamic_cast<UIPListGroupEntry*>(view->Entries()[0]);
    auto* second = dynamic_cast<UIPListGroupEntry*>(view->Entries()[1]);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(77u, second->itemId);
    // The sort widget's drop: the second row before the first, then the
    // view's listener hears of it.
    ASSERT_TRUE(view->MoveEntry(second, first));
    // Empties the marks left by opening the category, so that the check at the end sees what the
    // move alone has marked.
    player->TakeDirtyAreas();
    // Called by hand in place of the sort widget. Moving the entry changes the view; the source
    // order changes when the listener hears of it and reads the rows as they now stand.
    view->eventListener->OnEntryMoved(0, second);
    // The moved source leads and the fixture's own follows. The order holds 32-bit ids, hence the
    // cast of the row's 64-bit one.
    EXPECT_EQ(player->SourceOrder(),
              (std::vector<uint32_t>{77u, static_cast<uint32_t>(first->itemId)}));
    EXPECT_NE(player->DirtyAreas() & (1u << 16), 0u);
}

class BrowserTempo : public BrowserLibrary {
protected:
    void PrepareLibrary() override {
        // Two tracks at 120 (inside "Allegro"), one at 1500 (outside every range).
        const std::vector<std::string> tracks =
            Ask("SELECT guid FROM plist_music_details ORDER BY guid LIMIT 3");
        // The insert below reads three ids, so fewer tracks have to stop it here.
        ASSERT_EQ(3u, tracks.size());
        Sql("INSERT INTO plist_music_bpm (guid, bpm, data) VALUES (" + tracks[0] + ", 120, ''), (" +
            tracks[1] + ", 120, ''), (" + tracks[2] + ", 1500, '')");
    }
};

TEST_F(BrowserTempo, TempoValuesNameTheirRangeAndCountTheirTracks) {
    EXPECT_TRUE(player->ScreensPart().AnyTempo());
    UIPListGroupEntry* top = TopRow(*player, 11);
    ASSERT_NE(nullptr, top);
    // Three rows in the tempo table, so 3. The count takes each track with a tempo, whether or not
    // a range covers it.
    EXPECT_EQ(AskOne("SELECT COUNT(*) FROM plist_music_bpm"), Shown(top->counterLabels[0]));
    ASSERT_TRUE(player->NavigateBrowser(11));
    ListView* ranges = CurrentView();
    ASSERT_NE(nullptr, ranges);
    ASSERT_FALSE(ranges->Entries().empty());
    auto* all = dynamic_cast<UIPListGroupEntry*>(ranges->Entries().front());
    ASSERT_NE(nullptr, all);
    EXPECT_EQ(static_cast<uint32_t>(kRowKindTempo), all->subKind) << "the all-tempo row first";
    // All three tracks, while "Allegro" below counts two: the one at 1500 lies in no range and is
    // found through this row alone.
    EXPECT_EQ("3", Shown(all->counterLabels[0]));
    UIPListGroupEntry* allegro = RowTitled(ranges, "Allegro");
    ASSERT_NE(nullptr, allegro);
    EXPECT_EQ("2", Shown(allegro->counterLabels[0]));
    EXPECT_EQ("120 - 155 BPM", Shown(allegro->subNameLabel));

    player->OpenBrowserItem(all, 1);
    // Opening the all-tempo row leads to a layer of tempo values, and CurrentView now answers that
    // layer's view.
    ListView* values = CurrentView();
    ASSERT_NE(nullptr, values);
    // Three tracks but two different tempos, 120 and 1500. The two tracks at 120 share one row,
    // which counts 2.
    ASSERT_EQ(2u, values->Entries().size()) << "one row per tempo";
    UIPListGroupEntry* at120 = RowTitled(values, "120 BPM");
    UIPListGroupEntry* at1500 = RowTitled(values, "1500 BPM");
    ASSERT_NE(nullptr, at120);
    ASSERT_NE(nullptr, at1500);
    EXPECT_EQ("2", Shown(at120->counterLabels[0]));
    EXPECT_EQ("Allegro | 120 - 155 BPM", Shown(at120->subNameLabel));
    EXPECT_EQ("1", Shown(at1500->counterLabels[0]));
    // A tempo outside the ranges has no name to show and gets the same "-/-" that stands for an
    // unknown year.
    EXPECT_EQ("-/-", Shown(at1500->subNameLabel));
}

}  // namespace
}  // namespace ovix::mp
