// The news feed and search-play links on the real program, one headless run
// over a folder of three tagged songs whose artists are NIGHT RIVER, RIVE
// and RIVER. "open search-play://raw:x|artist:river" plays RIVER's song from
// its first frame (OUT.wav against flac -d); a "year" link plays nothing;
// "last" resumes where the pause left it. Then the help menu's advert
// switch asks for the news feed, served by Python's http.server on
// 127.0.0.1 from the feed address setting: the notice shows the first item
// meant for this player in its language, without the local-file link it
// named, with the picture its web address names drawn in a row (downloaded
// once, its copy gone after the close), and its close leaves its id seen in
// the settings row (sqlite3).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace news_search_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

constexpr int kRate = 44100;
constexpr int kSeconds = 3;
constexpr int kSwitchX = 465, kSwitchY = 259;

// Serves a folder on 127.0.0.1 at a port of the system's choice, written to
// a file once it listens; each request a line on standard error.
constexpr char kServer[] =
    "import functools, http.server, os, sys\n"
    "folder, port_file = sys.argv[1], sys.argv[2]\n"
    "handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)\n"
    "server = http.server.HTTPServer(('127.0.0.1', 0), handler)\n"
    "with open(port_file + '.part', 'w') as f: f.write(str(server.server_port))\n"
    "os.rename(port_file + '.part', port_file)\n"
    "server.serve_forever()\n";

// Items for another platform, another product and an advert around the one
// this player shows first: its title and text in English (the interface's
// language) over German, a link to a local file and a picture from a share,
// neither of which the notice takes, a picture from the feed's own web
// server ("PORT" stands for its port), which it shows, a text file under a
// picture's name, which it drops, and a text size far past any row's.
constexpr char kFeed[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed>\n"
    " <item id=\"phone-only\" target=\"all\" platform=\"ios apple\"><title>Phone</title></item>\n"
    " <item id=\"other-product\" target=\"player\" platform=\"all\"><title>Other</title></item>\n"
    " <item id=\"welcome 2027\" target=\"recorder\" platform=\"desktop linux\">\n"
    "  <title lang=\"de\">Willkommen</title><title lang=\"en\">Welcome aboard</title>\n"
    "  <action url=\"file:///etc/passwd\"/><image url=\"smb://host/share/a.png\"/>\n"
    "  <image url=\"http://127.0.0.1:PORT/news.png\"/>\n"
    "  <image url=\"http://127.0.0.1:PORT/text.png\"/>\n"
    "  <text size=\"100000\"><lang id=\"de\">Hallo Welt</lang>"
    "<lang id=\"en\" default=\"1\">Hello world</lang></text>\n"
    " </item>\n"
    " <item id=\"ad-1\" target=\"all\" platform=\"all\" type=\"advert\"><title>Buy</title>"
    "<text><lang id=\"en\">Cheap</lang></text></item>\n"
    "</feed>\n";

// Timed lines far past the few seconds played: the first stays current.
constexpr char kRiverLyrics[] =
    "[ti:Delta]\n[00:00.00]Down by the water\n[05:00.50][06:00]Where the river runs\n";

struct SSong {
    const char* file;
    const char* artist;
    const char* title;
};
constexpr SSong kSongs[] = {
    {"a.flac", "NIGHT RIVER", "Dusk"}, {"b.flac", "RIVE", "Bank"}, {"c.flac", "RIVER", "Delta"}};

bool HasLabel(const std::vector<SDumpedObject>& tree, const std::string& text) {
    for (const SDumpedObject& o : tree)
        if (o.shown && o.has_text && o.text == text) return true;
    return false;
}

TEST(NewsSearchRun, SearchLinksPlayByNameAndTheNewsNoticeShowsTheFeedsFirstItem) {
    KESTROV_SKIP_UNDER_SANITIZERS("the in-process tables drive this");
    ProgramSandbox box("news-search-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    // The feed's server, which serves RIVER's lyrics file too.
    const std::string site = box.root.File("site"), port_file = box.root.File("port");
    fs::create_directories(site + "/download/app");
    WriteText(site + "/river.lrc", kRiverLyrics);
    WriteText(box.root.File("serve.py"), kServer);
    SPortServer server;
    StartPortServer(server, box, "server",
                    {"/usr/bin/python3", box.root.File("serve.py"), site, port_file}, port_file);
    const std::string& port = server.port;
    ASSERT_FALSE(port.empty()) << ReadWholeFile(box.root.File("server.err"));
    const std::string feed = "http://127.0.0.1:" + port + "/download/app/feed.xml";
    std::string feed_text = kFeed;
    for (size_t at = feed_text.find("PORT"); at != std::string::npos; at = feed_text.find("PORT"))
        feed_text.replace(at, 4, port);
    WriteText(site + "/download/app/feed.xml", feed_text);
    // The news picture: one colour, which the notice's shot shows.
    ASSERT_TRUE(kt::Run({"convert", "-size", "64x64", "xc:#FF2020", site + "/news.png"}));
    // Text under a picture's name: downloaded, then refused.
    WriteText(site + "/text.png", "<html>not a picture</html>\n");
    std::vector<float> river;
    for (const SSong& s : kSongs) {
        const std::string song = music + "/" + s.file;
        ASSERT_TRUE(kt::Run({"sox", "-n", "-r", std::to_string(kRate), "-c", "2", "-b", "16", song,
                             "synth", std::to_string(kSeconds), "whitenoise", "vol", "0.3"}));
        ASSERT_TRUE(kt::Run({"metaflac", std::string("--set-tag=ARTIST=") + s.artist,
                             std::string("--set-tag=TITLE=") + s.title,
                             std::string("--set-tag=ALBUM=Album of ") + s.title, song}));
        if (std::string(s.artist) != "RIVER") continue;
        river = DecodedFromFirstSound(song, 2);
        // Its lyrics tag names a web address (mutagen writes it).
        ASSERT_TRUE(kt::RunPython(
            {"-c",
             "import sys, mutagen.flac\n"
             "f = mutagen.flac.FLAC(sys.argv[1]); f['LYRICS'] = sys.argv[2]; f.save()",
             song, "http://127.0.0.1:" + port + "/river.lrc"}));
    }
    ASSERT_EQ(river.size(), static_cast<size_t>(kRate * kSeconds * 2));

    // Whatever reaches xdg-open (the news page the switch opens) is noted.
    const std::string bin = box.root.File("bin"), opened = box.root.File("opened.txt");
    WriteText(bin + "/xdg-open", "#!/bin/sh\necho \"$@\" >> '" + opened + "'\n");
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);

    // The build's own strings and fonts (beside the program) draw the rows.
    // The help menu's first row is the news row, its switch at (465, 259)
    // (the dump shows where it stood).
    const std::string notice = box.root.File("notice.txt");
    const std::string steps =
        "await \"ui message DB_UPDATED\"\n"
        "await \"now playing: state 1\"\n"
        "cmd 0 1 0 0 0\n"
        "await \"now playing: state 0\"\n"
        "open search-play://raw:x|artist:river\n"
        "await \"search-play: list kind 4\"\n"
        "await \"now playing: state 1\"\n"
        "frames 60 1000\n"
        "cmd 0 1 0 0 0\n"
        "await \"now playing: state 0\"\n"
        "dump " +
        ScriptWord(box.root.File("lyrics.txt")) +
        "\n"
        "open search-play://raw:x|year:2001\n"
        "await \"search-play: no list of kind 12\"\n"
        "frames 20 300\n"
        "open search-play://x:last\n"
        "await \"search-play: resume\"\n"
        "await \"now playing: state 1\"\n"
        "frames 30 500\n"
        "cmd 0 1 0 0 0\n"
        "await \"now playing: state 0\"\n"
        "dialog HELP\n"
        "frames 30\n"
        "dump " +
        ScriptWord(box.root.File("help.txt")) + "\n" + ScriptTap(kSwitchX, kSwitchY) +
        "key Escape\n"
        "await \"news feed: 2 items to show\"\n"
        "frames 30\n"
        // The first start's language choice waits under the menu: closed.
        "key Escape\n"
        "frames 30\n"
        "dump " +
        ScriptWord(box.root.File("closed.txt")) +
        "\n"
        "await \"explanation NEWS shown\"\n"
        "await \"news: a picture was downloaded\"\n"
        "frames 30\n"
        "dump " +
        ScriptWord(notice) + "\nshot " + ScriptWord(box.root.File("notice.png")) +
        "\n"
        "key Escape\n"
        "frames 30\n";
    const std::string script = box.root.File("steps.txt"), wav = box.root.File("out.wav");
    WriteText(script, steps);
    std::vector<std::string> argv = {"env", "-C", box.cwd, "-i"};
    for (const std::string& e : DrawingEnvironment(box, false))
        argv.push_back(e.rfind("PATH=", 0) == 0 ? "PATH=" + bin + ":/usr/bin:/bin" : e);
    for (const std::string& w :
         std::vector<std::string>{KESTROVPX_PROGRAM, "--headless", "--size",
                                  "480x800",         "--script",   script,
                                  "--run-ms",        "60000",      "--log",
                                  box.Log(),         "--loop",     "off",
                                  "--music",         music,        "--audio",
                                  "file:" + wav,     "--setting",  "NewsFeedURL=" + feed,
                                  "--setting",       "Lyrics=1",   "--setting",
                                  "LyricsAuto=1"})
        argv.push_back(w);
    const bool ran = kt::Run(argv);
    TerminateBounded(std::exchange(server.pid, -1));
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran) << log;

    // RIVER's song was chosen (sqlite3 names its artist's id) and played
    // from its first frame; "last" went on from where the pause stopped it.
    const std::string db = LibraryDatabase(box);
    const std::string artist = Sqlite(db, "SELECT guid FROM plist_artist WHERE name = 'RIVER'");
    ASSERT_FALSE(artist.empty());
    EXPECT_NE(log.find("search-play: list kind 4 item " + artist + "\n"), std::string::npos) << log;
    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << log;
    const std::vector<SSourceRun> runs = SourceRuns(played, river, kRate / 4);
    ASSERT_GE(runs.size(), 2u) << log;
    const SSourceRun& resumed = runs.back();
    const SSourceRun& first = runs[runs.size() - 2];
    EXPECT_EQ(first.ref, 0u) << log;
    EXPECT_GE(first.frames, static_cast<size_t>(kRate / 2));
    EXPECT_GE(resumed.ref, first.ref + first.frames) << "resumed, not started again";
    // RIVER's lyrics came from the tag's address, in time order, the line
    // under two times twice.
    const std::vector<SDumpedObject> objects = ReadObjectTree(box.root.File("lyrics.txt"));
    std::vector<std::string> lines;
    for (const SDumpedObject& o : objects)
        if (o.role == "line" && o.has_text) lines.push_back(o.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"Down by the water", "Where the river runs",
                                               "Where the river runs"}))
        << ReadWholeFile(box.root.File("lyrics.txt"));
    EXPECT_EQ(CountOf(ReadWholeFile(box.root.File("server.err")), "GET /river.lrc"), 1u);
    // The year link played nothing: no play between it and "last".
    const size_t year = log.find("search-play: no list of kind 12");
    const size_t last = log.find("search-play: resume");
    ASSERT_NE(year, std::string::npos);
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(log.substr(year, last - year).find("now playing: state 1"), std::string::npos) << log;

    // The tap met the news row's switch (a small button, not the row).
    bool onSwitch = false;
    for (const SDumpedObject& o : ReadObjectTree(box.root.File("help.txt")))
        onSwitch = onSwitch || (o.shown && o.kind == "button" && o.hit[2] - o.hit[0] < 100 &&
                                o.hit[0] <= kSwitchX && kSwitchX <= o.hit[2] &&
                                o.hit[1] <= kSwitchY && kSwitchY <= o.hit[3]);
    EXPECT_TRUE(onSwitch) << ReadWholeFile(box.root.File("help.txt"));
    // The notice waited for the dialogs before it to close.
    const std::vector<SDumpedObject> closed = ReadObjectTree(box.root.File("closed.txt"));
    EXPECT_LT(FindObject(closed, "HELP", true), 0);
    EXPECT_LT(FindObject(closed, "LANG-SELECT", true), 0);
    // The feed came from its address, once.
    EXPECT_EQ(CountOf(ReadWholeFile(box.root.File("server.err")), "GET /download/app/feed.xml"),
              1u);
    const std::vector<SDumpedObject> tree = ReadObjectTree(notice);
    ASSERT_GE(FindObject(tree, "EXPLAIN-DLG", true), 0) << ReadWholeFile(notice) << log;
    EXPECT_TRUE(HasLabel(tree, "NEWS")) << ReadWholeFile(notice);
    EXPECT_TRUE(HasLabel(tree, "Welcome aboard")) << ReadWholeFile(notice);
    // The title's row, one text row (the dump holds no text of text rows;
    // the shot shows it) and the web picture's row, no row for the refused
    // link or the share's picture.
    size_t rows = 0;
    for (const SDumpedObject& o : tree) rows += o.shown && o.name == "Pnl[LENTRY]";
    EXPECT_EQ(rows, 3u) << ReadWholeFile(notice);
    // The picture came once, from the feed's server, and is drawn: its red
    // (under the rows' icon tint) at its icon's centre in the shot, read by
    // ImageMagick.
    EXPECT_EQ(CountOf(ReadWholeFile(box.root.File("server.err")), "GET /news.png"), 1u);
    const int icon = FindObject(tree, "Img[ICON]", true);
    ASSERT_GE(icon, 0) << ReadWholeFile(notice);
    std::string pixel;
    ASSERT_TRUE(kt::RunCapture(
        {"convert", box.root.File("notice.png"), "-format",
         "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]", "-crop",
         "1x1+" + std::to_string(tree[icon].CentreX()) + "+" + std::to_string(tree[icon].CentreY()),
         "info:"},
        pixel));
    int red = 0, green = 0, blue = 0;
    ASSERT_EQ(std::sscanf(pixel.c_str(), "%d %d %d", &red, &green, &blue), 3) << pixel;
    EXPECT_GT(red, 120) << pixel;
    EXPECT_LT(green, 60) << pixel;
    EXPECT_LT(blue, 60) << pixel;
    // The text under a picture's name was fetched and left out.
    EXPECT_EQ(CountOf(ReadWholeFile(box.root.File("server.err")), "GET /text.png"), 1u);
    EXPECT_NE(log.find("news: a downloaded picture is no PNG, JPEG, GIF or WebP picture"),
              std::string::npos)
        << log;
    // Its copy went with the closed notice.
    EXPECT_EQ(log.find("news: a picture could not be downloaded"), std::string::npos);
    std::string left;
    EXPECT_TRUE(kt::RunCapture({"find", box.root.File("cache") + "/kestrovpx/tmp", "-type", "f",
                                "!", "-name", ".metadata_never_index"},
                               left));
    EXPECT_EQ(left, "");
    for (const char* absent :
         {"Willkommen", "Hallo Welt", "Phone", "Other", "Buy", "file:///etc/passwd"})
        EXPECT_FALSE(HasLabel(tree, absent)) << absent << "\n" << ReadWholeFile(notice);
    // Seen, with the next start asked to fetch again: the advert still waits.
    EXPECT_EQ(Sqlite(db,
                     "SELECT version || ' ' || json_extract(data, '$.last_check') || ' ' || "
                     "json_extract(data, '$.ids') FROM settings WHERE "
                     "name = 'SETTING__NEWS_FEED'"),
              "1 0 [\"welcome 2027\"]")
        << log;
    EXPECT_EQ(Sqlite(db, "PRAGMA integrity_check"), "ok");
}

}  // namespace news_search_run
}  // namespace ovix::mp::host::testing
