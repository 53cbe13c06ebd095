// The group and radio dialogs through the real program, headless, in one
// start over a library a first start made from three tagged FLAC files of
// one album (track numbers and titles in different orders): a long press on
// the album's row opens "GROUP-MNG" with its title; its Setup row opens
// "GROUP-SETUP" as its child, whose Sort By opens the chooser; the title
// order chosen and both Done store it (sqlite3 reads plist_group_setup_v3)
// and the album's open song rows are shown again in the order sqlite3's
// ORDER BY title gives. A new station added through "URL-MNG" is stored in
// the station file with its address exactly as typed (xmllint reads it),
// and a long press on its row in the streaming category opens it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "db/db.h"
#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace group_dialogs_run {

namespace kt = kestrov::testing;

// At 480 x 800: the TOP list's Albums and Streaming rows; a layer's first
// row; a dialog's rows from y 260, 80 apart, their end buttons at x 447;
// the switch of a chooser's row at x 437; the bar's Done with three
// buttons (cancel, undo, done) and with two (cancel, done).
constexpr int kAlbumsY = 347, kStreamingY = 667, kFirstLayerRowY = 99, kRowY = 260, kRowStep = 80,
              kEndX = 447, kSwitchX = 437, kBarY = 773, kDoneOfThreeX = 373, kDoneOfTwoX = 340;

int RowY(int row) { return kRowY + row * kRowStep; }

// The shown labels' texts in top-to-bottom order (ties by x).
std::vector<std::string> ShownTexts(const std::vector<SDumpedObject>& tree) {
    std::vector<const SDumpedObject*> shown;
    for (const SDumpedObject& o : tree)
        if (o.kind == "label" && o.shown && !o.text.empty()) shown.push_back(&o);
    std::stable_sort(shown.begin(), shown.end(), [](const auto* a, const auto* b) {
        return a->CentreY() != b->CentreY() ? a->CentreY() < b->CentreY()
                                            : a->CentreX() < b->CentreX();
    });
    std::vector<std::string> texts;
    for (const SDumpedObject* o : shown) texts.push_back(o->text);
    return texts;
}

bool HasWindow(const std::vector<SDumpedObject>& tree, const std::string& id) {
    for (const SDumpedObject& o : tree)
        if (o.kind == "group" && o.name == id && o.shown) return true;
    return false;
}

bool Shows(const std::vector<SDumpedObject>& tree, const std::string& text) {
    for (const SDumpedObject& o : tree)
        if (o.kind == "label" && o.shown && o.text == text) return true;
    return false;
}

// The song rows' titles ("N - Title") as they are shown, top to bottom.
std::vector<std::string> SongRows(const std::vector<SDumpedObject>& tree) {
    std::vector<std::string> rows;
    for (const std::string& text : ShownTexts(tree))
        if (text.size() > 4 && text.find(" - ") != std::string::npos &&
            (rows.empty() || rows.back() != text))
            rows.push_back(text);
    return rows;
}

std::vector<std::string> Lines(const std::string& text) {
    return kestrov::testing::SplitLines(text);
}

std::string Xpath(const std::string& file, const std::string& expression) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture({"xmllint", "--xpath", expression, file}, out)) << expression;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(GroupDialogsRun, TheAlbumsOrderAndANewStationGoWhereTheDialogsPutThem) {
    ProgramSandbox box("group-dialogs");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music"), wav = box.root.File("tone.wav");
    std::filesystem::create_directories(music);
    ASSERT_TRUE(kt::Run({"sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "2",
                         "sine", "440"}));
    // The track order is not the title order.
    const std::vector<std::pair<std::string, std::string>> tracks = {
        {"1", "Charlie"}, {"2", "Alpha"}, {"3", "Bravo"}};
    for (const auto& [number, title] : tracks)
        ASSERT_TRUE(kt::Run({"flac", "-s", "-f", "-T", "TITLE=" + title, "-T", "ARTIST=Someone",
                             "-T", "ALBUM=Record", "-T", "TRACKNUMBER=" + number, "-o",
                             music + "/" + number + "-" + title + ".flac", wav}));
    ASSERT_EQ(RunFirstStartUntil(box, {"--music", music}, "ui message DB_UPDATED"), 0);
    const std::string db = CDb::DatabasePath(box.LibraryFolder());
    const std::string stations = box.LibraryFolder() + "/streaming.xml";

    const std::string settle = box.root.File("settle.txt"), opened = box.root.File("opened.txt"),
                      manage = box.root.File("manage.txt"), setup = box.root.File("setup.txt"),
                      chooser = box.root.File("chooser.txt"), sorted = box.root.File("sorted.txt"),
                      radio = box.root.File("radio.txt"), again = box.root.File("again.txt"),
                      picture = box.root.File("manage.png");
    // Quotes, an ampersand and a semicolon: stored as they are typed.
    const std::string url = "http://radio.example/live?a=1&b='x';--";
    std::string s = "frames 30\n" + ScriptDrag(420, 60, kHandOverFrames) +
                    SettledTap(settle, 240, kAlbumsY) + SettledTap(settle, 240, kFirstLayerRowY) +
                    "frames 20\ndump " + ScriptWord(opened) + "\n";
    // The album's management, its set-up, the chooser: Title, then Done twice.
    s += ScriptHold(240, kFirstLayerRowY) + "frames 30\ndump " + ScriptWord(manage) + "\nshot " +
         ScriptWord(picture) + "\n";
    s += SettledTap(settle, kEndX, RowY(4)) + "frames 30\ndump " + ScriptWord(setup) + "\n";
    s += SettledTap(settle, 240, RowY(4)) + "frames 30\ndump " + ScriptWord(chooser) + "\n";
    s += SettledTap(settle, kSwitchX, RowY(0)) + "frames 10\n" +
         SettledTap(settle, kDoneOfThreeX, kBarY) + "frames 30\n" +
         SettledTap(settle, kDoneOfThreeX, kBarY) + "frames 30\nkey Escape\nframes 30\ndump " +
         ScriptWord(sorted) + "\n";
    // A new station: its address and name typed, then Done.
    s += "key Escape\nframes 20\nkey Escape\nframes 20\n"
         "dialog RadioManageDialog::Show 0\nframes 30\n" +
         SettledTap(settle, kEndX, RowY(0)) + "frames 30\n";
    for (int i = 0; i < 8; ++i) s += "key BackSpace\n";
    s += "text \"" + url + "\"\nkey Return\nframes 30\n" + SettledTap(settle, kEndX, RowY(1)) +
         "frames 30\ntext \"  Night Radio \"\nkey Return\nframes 30\ndump " + ScriptWord(radio) +
         "\n" + SettledTap(settle, kDoneOfTwoX, kBarY) + "frames 30\n";
    // Its row in the streaming category, held down.
    s += SettledTap(settle, 240, kStreamingY) + "frames 20\n" + ScriptHold(240, kFirstLayerRowY) +
         "frames 30\ndump " + ScriptWord(again) + "\n";
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, s);
    std::filesystem::remove(box.Log());
    EXPECT_TRUE(
        kt::Run(HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script", steps,
                                      "--run-ms", "60000", "--log", box.Log(), "--music", music})));
    const std::string log = ReadWholeFile(box.Log());

    // The album opened in track order, as sqlite3 orders it by number.
    const std::vector<std::string> by_number = Lines(Sqlite(
        db, "SELECT track_nr || ' - ' || title FROM plist_music_details ORDER BY track_nr;"));
    const std::vector<std::string> by_title = Lines(
        Sqlite(db, "SELECT track_nr || ' - ' || title FROM plist_music_details ORDER BY title;"));
    ASSERT_EQ(by_number.size(), 3u);
    EXPECT_EQ(SongRows(ReadObjectTree(opened)), by_number) << log;

    const std::vector<SDumpedObject> managed = ReadObjectTree(manage);
    ASSERT_TRUE(HasWindow(managed, "GROUP-MNG")) << ReadWholeFile(manage);
    EXPECT_TRUE(Shows(managed, "RECORD"));
    EXPECT_TRUE(Shows(managed, "Setup"));
    ASSERT_TRUE(HasWindow(ReadObjectTree(setup), "GROUP-SETUP")) << ReadWholeFile(setup);
    const std::vector<SDumpedObject> offered = ReadObjectTree(chooser);
    EXPECT_TRUE(Shows(offered, "SORT BY"));
    EXPECT_TRUE(Shows(offered, "Title"));

    // Stored for the album, and its rows shown again in title order.
    const std::string album = Sqlite(db, "SELECT DISTINCT album FROM plist_music_details;");
    EXPECT_EQ(Sqlite(db, "SELECT guid, type, sorder, flags FROM plist_group_setup_v3;"),
              album + "|5|TITLE|0");
    const std::vector<SDumpedObject> after = ReadObjectTree(sorted);
    EXPECT_FALSE(HasWindow(after, "GROUP-MNG"));
    EXPECT_EQ(SongRows(after), by_title) << ReadWholeFile(sorted);

    // The station: the address as typed, the name trimmed.
    EXPECT_TRUE(Shows(ReadObjectTree(radio), url)) << ReadWholeFile(radio);
    EXPECT_EQ(Xpath(stations, "count(/urls/url)"), "1") << ReadWholeFile(stations);
    EXPECT_EQ(Xpath(stations, "string(/urls/url[1])"), url);
    EXPECT_EQ(Xpath(stations, "string(/urls/url[1]/@name)"), "Night Radio");
    const std::vector<SDumpedObject> reopened = ReadObjectTree(again);
    EXPECT_TRUE(HasWindow(reopened, "URL-MNG")) << ReadWholeFile(again);
    EXPECT_TRUE(Shows(reopened, "NIGHT RADIO"));
    EXPECT_TRUE(Shows(reopened, url));
}

}  // namespace group_dialogs_run
}  // namespace ovix::mp::host::testing
