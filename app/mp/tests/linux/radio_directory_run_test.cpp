// The real program, headless, against a fake of the two internet-radio
// directories (radio_directory_fake.py on 127.0.0.1, answering in their
// published formats), in one start: the radio category lists both
// directories once their addresses are set; Icecast's "/yp.xml" of 44
// stations fills the 32 genre groups (the last genre word that names a group
// wins, else Various; file:/// and smb:// stations and stations without a
// name or address are dropped); Shoutcast's genre list fails three times (the
// fake's log shows two retries 5 s apart, then none until the user asks
// again), then loads with a genre whose search fails and falls back to the
// advanced search; a tapped Shoutcast station plays through its
// "/sbin/tunein-station.pls" link: the capture holds the fake's 3 s tone.
// A second start with "History" on goes on with the station list that played
// at the quit once Shoutcast has loaded again, not with the library's songs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace radio_directory_run {

namespace kt = kestrov::testing;

// At 480 x 800: the TOP list's Streaming row; a layer's first and second
// rows; the PREV button.
constexpr int kStreamingY = 667, kFirstRowY = 99, kSecondRowY = 179, kPrevX = 107, kPrevY = 768;
constexpr char kKey[] = "K3stR0vF4keKey16";
// Pixels a shot may differ from its golden by (text antialiasing).
constexpr long kGoldenBudget = 40;

// The shown rows of a layer: each row's title (its first label) and its
// count (its first label made of digits), in top-to-bottom order.
std::vector<std::pair<std::string, std::string>> ShownRows(const std::vector<SDumpedObject>& tree) {
    std::vector<const SDumpedObject*> labels;
    for (const SDumpedObject& o : tree)
        if (o.kind == "label" && o.shown && !o.text.empty() && o.box[0] > 60 && o.box[0] < 120)
            labels.push_back(&o);
    std::stable_sort(labels.begin(), labels.end(),
                     [](const auto* a, const auto* b) { return a->CentreY() < b->CentreY(); });
    std::vector<std::pair<std::string, std::string>> rows;
    std::string title;
    for (const SDumpedObject* label : labels) {
        const bool number = label->text.find_first_not_of("0123456789") == std::string::npos;
        if (number && !title.empty()) {
            rows.emplace_back(title, label->text);
            title.clear();
        } else if (!number && title.empty()) {
            title = label->text;
        }
    }
    return rows;
}

// The request log's lines for a path: their times in seconds.
std::vector<double> RequestTimes(const std::string& log, const std::string& path) {
    std::vector<double> times;
    std::istringstream in(log);
    std::string time, requested;
    while (in >> time >> requested)
        if (requested.rfind(path, 0) == 0) times.push_back(std::stod(time));
    return times;
}

// The strongest frequency of a capture's first channel (sox's "stat -freq").
double PeakFrequency(const std::string& wav) {
    std::string spectrum, levels;
    if (!kt::RunCapture({"sox", wav, "-n", "remix", "1", "stat", "-freq"}, spectrum, &levels))
        return 0;
    double best = 0, peak = 0;
    std::istringstream bins(levels);
    std::string line;
    while (std::getline(bins, line)) {
        double f = 0, power = 0;
        if (std::sscanf(line.c_str(), "%lf %lf", &f, &power) == 2 && power > best) {
            best = power;
            peak = f;
        }
    }
    return peak;
}

TEST(RadioDirectoryRun, BothDirectoriesListTheirGroupsRetryTwiceAndAStationLinkPlays) {
    ProgramSandbox box("kestrovpx-radio-directory");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music"), fake = box.root.File("fake");
    std::filesystem::create_directories(music);
    std::filesystem::create_directories(fake);
    const std::string tone = box.root.File("tone.wav");
    ASSERT_TRUE(kt::Run({"sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth",
                         "1", "sine", "300"}));
    ASSERT_TRUE(kt::Run({"flac", "-s", "-f", "-T", "TITLE=One", "-o", music + "/one.flac", tone}));
    // The station's stream: 3 s of 440 Hz.
    ASSERT_TRUE(kt::Run({"sox", "-q", "-n", "-r", "44100", "-c", "2", fake + "/stream.ogg", "synth",
                         "3", "sine", "440"}));
    std::filesystem::copy_file(std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/radio_yp.xml",
                               fake + "/yp.xml");
    ASSERT_EQ(RunFirstStartUntil(box, {"--music", music}, "ui message DB_UPDATED"), 0);

    const pid_t server = StartProgram(
        {kPython, std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/radio_directory_fake.py",
         fake, kKey},
        {"PATH=/usr/bin:/bin"}, box.cwd, box.root.File("fake.out"), box.root.File("fake.err"));
    ASSERT_GT(server, 0);
    for (int i = 0; i < 200 && !std::filesystem::exists(fake + "/port"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const std::string port = ReadWholeFile(fake + "/port");
    ASSERT_FALSE(port.empty()) << ReadWholeFile(box.root.File("fake.err"));
    const std::string site = "http://127.0.0.1:" + port;

    const std::string settle = box.root.File("settle.txt"), radio = box.root.File("radio.txt"),
                      failed = box.root.File("failed.txt"), shout = box.root.File("shout.txt"),
                      shot = box.root.File("radio.png"), genres = box.root.File("genres.png"),
                      playing = box.root.File("playing.txt");
    std::string s = "frames 30\n" + ScriptDrag(420, 60, kHandOverFrames) +
                    SettledTap(settle, 240, kStreamingY) + "dump " + ScriptWord(radio) + "\nshot " +
                    ScriptWord(shot) + "\n";
    // Icecast: its layer page by page.
    s += SettledTap(settle, 240, kFirstRowY) + "await \"the Icecast directory is loaded\"\n";
    std::vector<std::string> pages;
    for (int page = 0; page < 5; ++page) {
        pages.push_back(box.root.File("ice" + std::to_string(page) + ".txt"));
        if (page > 0) s += "key PageDown\nframes " + std::to_string(kHandOverFrames) + "\n";
        s += "dump " + ScriptWord(pages.back()) + "\n";
    }
    // Shoutcast: three failures, then the user's next tap loads it.
    s += SettledTap(settle, kPrevX, kPrevY) + SettledTap(settle, 240, kSecondRowY) +
         "await \"the Shoutcast directory failed three times\"\ndump " + ScriptWord(failed) + "\n";
    s += SettledTap(settle, kPrevX, kPrevY) + SettledTap(settle, 240, kSecondRowY) +
         "await \"the Shoutcast directory is loaded\"\ndump " + ScriptWord(shout) + "\nshot " +
         ScriptWord(genres) + "\n";
    // Its whole list, then the first station.
    s += SettledTap(settle, 240, kFirstRowY) + "frames 30\n" + SettledTap(settle, 240, kFirstRowY) +
         "await \"plays its entry\"\nawait \"now playing position 0 ms, 3000 ms left\"\n"
         "frames 250 4000\ndump " +
         ScriptWord(playing) + "\n";
    const std::string steps = box.root.File("steps.txt"), wav = box.root.File("out.wav");
    WriteText(steps, s);
    const std::vector<std::string> sites = {"--setting", "RadioIcecastSite=" + site,
                                            "--setting", "RadioShoutcastSite=" + site + "/sc",
                                            "--setting", "RadioTuneInHost=" + site,
                                            "--setting", std::string("RadioShoutcastKey=") + kKey};
    const auto start = [&](const std::string& script, const std::string& out,
                           std::vector<std::string> more) {
        std::filesystem::remove(box.Log());
        std::vector<std::string> args = HeadlessCommand(
            box, {"--size", "480x800", "--audio", "file:" + out, "--loop", "off", "--script",
                  script, "--run-ms", "70000", "--log", box.Log(), "--music", music});
        args.insert(args.end(), sites.begin(), sites.end());
        args.insert(args.end(), more.begin(), more.end());
        return kt::Run(args);
    };
    const bool ran = start(steps, wav, {});
    const std::string log = ReadWholeFile(box.Log());
    const std::string requests = ReadWholeFile(fake + "/requests.log");
    // The next start, the history on: whatever the browser shows, the station
    // list plays on (a station's stream is asked for again).
    const std::string again = box.root.File("again.txt"), resumed = box.root.File("resumed.wav");
    WriteText(again,
              "await \"the Shoutcast directory is loaded\"\nawait \"now playing: state 1\"\n"
              "frames 250 4000\n");
    const bool ranAgain = ran && start(again, resumed, {"--setting", "History=1"});
    const std::string secondLog = ReadWholeFile(box.Log());
    ::kill(server, SIGTERM);
    WaitForProgram(server);
    ASSERT_TRUE(ran) << "see " << log;

    // Both directories are listed first in the radio category.
    const auto root = ShownRows(ReadObjectTree(radio));
    ASSERT_GE(root.size(), 2u);
    EXPECT_EQ(root[0].first, "Icecast");
    EXPECT_EQ(root[1].first, "Shoutcast");

    // The all-stations row, then the 32 genre groups in the player's own fixed
    // order (the list below), not sorted.
    std::vector<std::pair<std::string, std::string>> icecast;
    for (const std::string& page : pages)
        for (const auto& row : ShownRows(ReadObjectTree(page)))
            if (icecast.empty() || std::find(icecast.begin(), icecast.end(), row) == icecast.end())
                icecast.push_back(row);
    const std::vector<std::string> groups = {
        "60s",       "70s",     "80s",   "90s",    "Alternative", "Ambient", "Classical",
        "Christian", "Country", "Dance", "Drum",   "Electronic",  "Folk",    "Hits",
        "House",     "Jazz",    "Latin", "Lounge", "Metal",       "Misc",    "Music",
        "News",      "Oldies",  "Pop",   "Radio",  "Reggae",      "Rock",    "Talk",
        "Techno",    "Trance",  "Top",   "Various"};
    ASSERT_EQ(icecast.size(), groups.size() + 1);
    EXPECT_EQ(icecast[0].first, "All Songs");
    // 44 stations, of which file:///, smb://, one without an address and one
    // without a name are dropped.
    EXPECT_EQ(icecast[0].second, "40");
    std::map<std::string, std::string> counts;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(icecast[i + 1].first, groups[i]);
        counts[icecast[i + 1].first] = icecast[i + 1].second;
    }
    // "Classic Rock", "Pop Rock" (the last word wins) and "rock".
    EXPECT_EQ(counts["Rock"], "3");
    // "Jazz, Blues" (the comma keeps "jazz," from naming Jazz), "various",
    // "Polka".
    EXPECT_EQ(counts["Various"], "3");
    EXPECT_EQ(counts["Jazz"], "1");
    // "60s oldies" and "oldies": 60s holds none.
    EXPECT_EQ(counts["60s"], "0");
    EXPECT_EQ(counts["Oldies"], "2");
    // "#Live" in News; "#" is kept with an empty title; the Latin-1 name in Lounge.
    EXPECT_EQ(counts["News"], "2");
    EXPECT_EQ(counts["80s"], "1");
    EXPECT_EQ(counts["Lounge"], "2");

    // The genre list's three 500s: two retries 5 s apart, then none until
    // the user's tap.
    const std::vector<double> lists = RequestTimes(requests, "/sc/genre/primary?k=");
    ASSERT_EQ(lists.size(), 4u) << requests;
    // Each retry waits 5 s after the failure reached the main thread (a busy
    // machine's frame may add to it, never take from it).
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_GE(lists[i] - lists[i - 1], 4.95) << requests;
        EXPECT_LT(lists[i] - lists[i - 1], 6.5) << requests;
    }
    EXPECT_NE(requests.find("genre=Jazz%20%26%20Blues"), std::string::npos);
    EXPECT_NE(requests.find("/sc/station/advancedsearch?genre_id=2&f=xml&k="), std::string::npos);

    // "Jazz & Blues": three stations (one without an id dropped); "Talk"
    // from the advanced search.
    const auto shoutcast = ShownRows(ReadObjectTree(shout));
    ASSERT_EQ(shoutcast.size(), 3u);
    EXPECT_EQ(shoutcast[0], std::make_pair(std::string("All Songs"), std::string("4")));
    EXPECT_EQ(shoutcast[1], std::make_pair(std::string("Jazz & Blues"), std::string("3")));
    EXPECT_EQ(shoutcast[2], std::make_pair(std::string("Talk"), std::string("1")));

    // The genres' layer as drawn.
    const long differing =
        PixelsDifferingFromGolden(box.root.File("flat.png"), genres, "radio_shoutcast_genres.png");
    EXPECT_GE(differing, 0) << "see " << genres;
    EXPECT_LE(differing, kGoldenBudget) << "see " << genres;

    // The first station came before any "tunein" element: the default link.
    EXPECT_NE(requests.find("/sbin/tunein-station.pls?id=100"), std::string::npos);
    EXPECT_NE(requests.find("/stream.ogg?s=100"), std::string::npos);
    EXPECT_NE(log.find("track change: \"Before Base\""), std::string::npos);
    // The capture holds the station's tone from its first sound on: 3 s of
    // 440 Hz (the list's next station follows it).
    const std::string sound = box.root.File("sound.wav"), trimmed = box.root.File("trimmed.wav");
    ASSERT_TRUE(kt::Run({"sox", wav, sound, "silence", "1", "0.01", "1%"}));
    std::string length;
    ASSERT_TRUE(kt::RunCapture({"soxi", "-D", sound}, length));
    EXPECT_GE(std::stod(length), 3.0);
    ASSERT_TRUE(kt::Run({"sox", sound, trimmed, "trim", "0", "3"}));
    EXPECT_NE(requests.find("/sbin/tunein-station.pls?id=101"), std::string::npos);
    EXPECT_NEAR(PeakFrequency(trimmed), 440.0, 5.0);

    // The second start: a station of the list plays again, its 440 Hz tone,
    // not the library's song at 300 Hz.
    ASSERT_TRUE(ranAgain) << secondLog;
    const std::string later = ReadWholeFile(fake + "/requests.log").substr(requests.size());
    EXPECT_NE(later.find("/stream.ogg?s=10"), std::string::npos) << later << secondLog;
    EXPECT_NE(secondLog.find("track change: \""), std::string::npos) << secondLog;
    EXPECT_EQ(secondLog.find("track change: \"One\""), std::string::npos) << secondLog;
    const std::string resumedSound = box.root.File("resumed-sound.wav");
    ASSERT_TRUE(
        kt::Run({"sox", resumed, resumedSound, "silence", "1", "0.01", "1%", "trim", "0", "2"}));
    EXPECT_NEAR(PeakFrequency(resumedSound), 440.0, 5.0) << secondLog;
}

}  // namespace radio_directory_run
}  // namespace ovix::mp::host::testing
