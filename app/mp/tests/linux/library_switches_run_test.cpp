// The library switches of the real program: after a first start without
// music the library row ("SETTING__MLIBRARY") is stored as its writer writes
// it, with the case's switches turned on (or off), by sqlite3; the next start
// scans a small music folder under it, and a headless start after that opens
// the browser's lists the switches change, one after the other from the TOP
// list. Each list's rows are the names sqlite3 reads from the library, and
// they differ from the start values' as the switches say. On the first
// folder (SwitchMusic): no disc suffix, an album per folder, names
// capitalised, a folder with the marker file left out, a WAV file's tags not
// read. On the second (TagMusic): a tracker module named "Module" through and
// through, album artists left for the artists, album artists telling albums
// of one title apart, an album's embedded front cover shown before the
// picture beside it, titles capitalised, songs sorted after a leading
// article, and an MP3 without a frame index
// measured to its last frame (ffmpeg's decoding its reference) where its
// first frame's bit rate otherwise estimates it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kestrov/testing.h"
#include "library_roads.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace library_switches_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// One list a case opens from the TOP list: its category, the names its rows
// show (a song row: its title, without its number), and sqlite3's query for
// the same names, with what sqlite3 reads where it is not what the list
// shows.
struct SListCheck {
    const char* category;
    std::vector<std::string> rows;
    const char* sql;
    std::vector<std::string> stored = {};  // empty: the rows
    bool ordered = false;                  // the rows in the order shown, else as a set

    const std::vector<std::string>& Stored() const { return stored.empty() ? rows : stored; }
};

// The music a case scans.
enum class EMusic { kDiscs, kTags };

// One case of the table: the keys of the stored row it turns on ("KEY") or
// off ("KEY:0"), the lists that show the change; for the tagged music, the
// "art album" row's icon (the front cover embedded in its song, else the
// cover.jpg beside it) and the MP3's stored length (measured, else
// estimated); where the sanitizer pass leaves the case out, what drives its
// code there.
struct SSwitchCase {
    const char* name;
    EMusic music;
    std::vector<std::string> keys;
    std::vector<SListCheck> lists;
    bool embeddedIcon = false;
    bool preciseLength = false;
    const char* sanitizedElsewhere = nullptr;
    const char* stored = nullptr;  // sqlite3's statement on the library before the scan

    bool LeftOut() const { return sanitizedElsewhere != nullptr && kt::UnderSanitizers(); }
};

constexpr char kAlbumNames[] = "SELECT name FROM plist_album ORDER BY name";
constexpr char kArtistNames[] = "SELECT name FROM plist_artist ORDER BY name";
constexpr char kGenreNames[] = "SELECT name FROM plist_genre ORDER BY name";
constexpr char kSongTitles[] = "SELECT title FROM plist_music_details ORDER BY title";

const SSwitchCase kSwitches[] = {
    // The start values: each disc its own album, the tags' own letters, the
    // WAV file's tags read, the folder with the marker file scanned.
    {"StartValues",
     EMusic::kDiscs,
     {},
     {{"Albums",
       {"northern lights (Disc 1)", "northern lights (Disc 2)", "private takes", "wave album"},
       kAlbumNames},
      {"Artists", {"anna berg", "wave artist"}, kArtistNames}},
     false,
     false,
     "each switch's case scans the same music, the other switches at their start values"},
    // Discs of one album are one album.
    {"DbNoMetaDISC",
     EMusic::kDiscs,
     {"DbNoMetaDISC"},
     {{"Albums", {"northern lights", "private takes", "wave album"}, kAlbumNames}}},
    // ... and an album in two folders is two.
    {"DbAFolder",
     EMusic::kDiscs,
     {"DbNoMetaDISC", "DbAFolder"},
     {{"Albums",
       {"northern lights", "northern lights", "private takes", "wave album"},
       kAlbumNames}}},
    {"TagNrmCapAlb",
     EMusic::kDiscs,
     {"TagNrmCapAlb"},
     {{"Albums",
       {"Northern Lights (Disc 1)", "Northern Lights (Disc 2)", "Private Takes", "Wave Album"},
       kAlbumNames}}},
    {"TagNrmCapArt",
     EMusic::kDiscs,
     {"TagNrmCapArt"},
     {{"Artists", {"Anna Berg", "Wave Artist"}, kArtistNames}}},
    // The folder that holds the marker file stays out of the library.
    {"DbNomedia",
     EMusic::kDiscs,
     {"DbNomedia"},
     {{"Albums",
       {"northern lights (Disc 1)", "northern lights (Disc 2)", "wave album"},
       kAlbumNames}}},
    // A WAV file is named by its file, not by its tags: it has no album.
    {"DbNoTagWAV",
     EMusic::kDiscs,
     {"DbNoTagWAV"},
     {{"Albums",
       {"northern lights (Disc 1)", "northern lights (Disc 2)", "private takes"},
       kAlbumNames}}},
    // The tagged music at the start values: the album artists stand for the
    // artists ("DbAArt" is on), the two songs of "shared album" are one
    // album whatever their album artists, the module has its own texts, the
    // album's picture beside its song is shown, titles keep their letters,
    // the MP3's length is estimated.
    {"TagStartValues",
     EMusic::kTags,
     {},
     {{"Artists", {"-/-", "art artist", "band name", "other band"}, kArtistNames},
      {"Albums", {"art album", "mods", "mp3", "shared album"}, kAlbumNames},
      {"Genres", {"Jazz", "None"}, kGenreNames},
      {"Songs", {"painted", "the end", "the start", "tracker tune", "vbr"}, kSongTitles}},
     false,
     false,
     "the switches' case scans the same music, the MP3 measured and the embedded cover first"},
    // Five switches that change different things, in one case: the module's
    // genre, album and artist are "Module" (its title is none: the row shows
    // the file's name), the songs' own artists are the artists, the
    // embedded cover comes before the picture beside it, titles are
    // capitalised and the MP3 is measured.
    {"TagSwitches",
     EMusic::kTags,
     {"DbNoMetaMOD", "DbAArt:0", "DbArtTag", "TagNrmCapTit", "PreciseDur"},
     {{"Artists", {"-/-", "Module", "art artist", "other artist", "solo artist"}, kArtistNames},
      {"Albums", {"Module", "art album", "mp3", "shared album"}, kAlbumNames},
      {"Genres", {"Jazz", "Module", "None"}, kGenreNames},
      {"Songs",
       {"Painted", "The End", "The Start", "Vbr", "tune"},
       kSongTitles,
       {" ", "Painted", "The End", "The Start", "Vbr"}}},
     true,
     true},
    // Songs in title order sort after a leading article: "the end" under E,
    // "the start" under S, where sqlite3's plain order files both under T.
    {"DbNoPrefix",
     EMusic::kTags,
     {"DbNoPrefix"},
     {{"Songs",
       {"the end", "painted", "the start", "tracker tune", "vbr"},
       kSongTitles,
       {"painted", "the end", "the start", "tracker tune", "vbr"},
       true}},
     false,
     false,
     nullptr,
     // The songs list in title order, as its set-up dialog stores it.
     "INSERT INTO plist_group_setup_v3 (guid, type, sorder, flags) VALUES (0, 6, 'TITLE', 0);"},
    // An album artist tells two albums of one title apart.
    {"DbAPerformer",
     EMusic::kTags,
     {"DbAPerformer"},
     {{"Albums", {"art album", "mods", "mp3", "shared album", "shared album"}, kAlbumNames}}},
};

// The library row's keys in the order its writer writes them, with their
// start values.
const std::pair<const char*, bool> kLibraryRow[] = {
    {"DbNoTagWAV", false},   {"DbNoMetaMOD", false},  {"DbNoMetaDISC", false},
    {"DbNoPrefix", false},   {"DbNomedia", false},    {"DbAArt", true},
    {"DbAFolder", false},    {"DbAPerformer", false}, {"DbArtTag", false},
    {"TagNrmCapArt", false}, {"TagNrmCapAlb", false}, {"TagNrmCapTit", false},
    {"PreciseDur", false},   {"GuessMetadata", true}, {"NoMusicBackup", true},
};

// The rows of the browser's shown list, top to bottom: each group row's name
// label, or each song row's title (its label without the row's number).
std::vector<std::string> ListNames(const std::vector<SDumpedObject>& tree) {
    std::vector<std::pair<int, std::string>> rows;
    for (const char* layer : {"Lyr[PLIST-E]", "Lyr[PLIST-MROLLER]"}) {
        const int list = FindObject(tree, layer, true);
        if (list < 0) continue;
        for (int i : Descendants(tree, list)) {
            const SDumpedObject& o = tree[static_cast<size_t>(i)];
            if (!o.has_text || !VisibleChain(tree, i)) continue;
            if (o.AnyName() == "Lbl[NAME]") rows.emplace_back(o.box[1], o.text);
            const size_t dash = o.text.find(" - ");
            if (o.AnyName() == "Lbl[TL-NAME]" && dash != std::string::npos)
                rows.emplace_back(o.box[1], o.text.substr(dash + 3));
        }
    }
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(r.second);
    return names;
}

// The length a song row shows ("00:06"), found by the row's title; empty
// when no row shows that title.
std::string SongTime(const std::vector<SDumpedObject>& tree, const std::string& title) {
    for (size_t i = 0; i < tree.size(); ++i) {
        if (tree[i].AnyName() != "Lyr[PL-SONG]" || !tree[i].shown) continue;
        std::string name, time;
        for (int j : Descendants(tree, static_cast<int>(i))) {
            const SDumpedObject& o = tree[static_cast<size_t>(j)];
            if (o.AnyName() == "Lbl[TL-NAME]") name = o.text.substr(o.text.find(" - ") + 3);
            if (o.AnyName() == "Lbl[TIME]") time = o.text;
        }
        if (name == title) return time;
    }
    return {};
}

// The mean colour of the icon of the group row named `name` in the picture
// `shot` of the tree's frame ("#RRGGBB"); empty without that row or icon.
std::string RowIconColour(const std::vector<SDumpedObject>& tree, const std::string& shot,
                          const std::string& name) {
    for (size_t i = 0; i < tree.size(); ++i) {
        if (tree[i].AnyName() != "Lyr[PL-GROUP]" || !tree[i].shown) continue;
        bool named = false;
        const int* icon = nullptr;
        for (int j : Descendants(tree, static_cast<int>(i))) {
            const SDumpedObject& o = tree[static_cast<size_t>(j)];
            named = named || (o.AnyName() == "Lbl[NAME]" && o.text == name);
            if (o.kind == "image" && o.AnyName().empty() && o.box[2] - o.box[0] > 40) icon = o.box;
        }
        if (named && icon != nullptr) return RegionColour(shot, icon, 8);
    }
    return {};
}

// One channel of "#RRGGBB" (0 red, 1 green, 2 blue); -1 for another text.
int Channel(const std::string& colour, int channel) {
    if (colour.size() != 7 || colour[0] != '#') return -1;
    return std::stoi(colour.substr(static_cast<size_t>(1 + 2 * channel), 2), nullptr, 16);
}

// sqlite3's rows, one a line.
std::vector<std::string> Lines(const std::string& text) {
    return kestrov::testing::SplitLines(text, true);
}

// The centre height of the TOP list's row named `category`, or -1.
int TopRowY(const std::vector<SDumpedObject>& tree, const std::string& category) {
    const int top = FindObject(tree, "Lyr[LIST-TOP]");
    if (top < 0) return -1;
    for (int i : Descendants(tree, top)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.AnyName() != "Lyr[PL-GROUP]" || !o.shown) continue;
        for (int j : Descendants(tree, i)) {
            const SDumpedObject& l = tree[static_cast<size_t>(j)];
            if (l.AnyName() == "Lbl[NAME]" && l.text == category) return o.CentreY();
        }
    }
    return -1;
}

// A music folder, every song tagged in lower case (metaflac, ffmpeg): two
// discs of one album, each in its own folder; a folder with the marker file
// that asks to be left out; a WAV file with its own tags; made below
// `folder`. Empty when a tool failed.
std::string SwitchMusic(const std::string& folder) {
    const std::string music = folder + "/music";
    auto flac = [&](const std::string& folder, const std::string& album, int disc) {
        fs::create_directories(music + "/" + folder);
        const std::string song = music + "/" + folder + "/song.flac";
        return kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", song, "synth", "3",
                        "sine", "440", "vol", "0.2"}) &&
               kt::Run({"metaflac", "--set-tag=TITLE=song " + std::to_string(disc),
                        "--set-tag=ARTIST=anna berg", "--set-tag=ALBUM=" + album,
                        "--set-tag=DISCNUMBER=" + std::to_string(disc), song});
    };
    fs::create_directories(music + "/wave");
    const std::string plain = folder + "/plain.wav";
    const bool made = flac("disc1", "northern lights", 1) && flac("disc2", "northern lights", 2) &&
                      flac("private", "private takes", 0) &&
                      kt::Run({"touch", music + "/private/.metadata_never_index"}) &&
                      kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", plain, "synth",
                               "3", "sine", "440", "vol", "0.2"}) &&
                      kt::Run({"ffmpeg", "-v", "error", "-i", plain, "-metadata",
                               "artist=wave artist", "-metadata", "album=wave album", "-metadata",
                               "title=wave song", "-c", "copy", music + "/wave/tagged.wav"});
    return made ? music : std::string();
}

// A tracker module of one pattern (ProTracker's "M.K." layout): its title
// in the header, one looped sine sample played on three channels.
kt::Bytes TrackerModule(const std::string& title) {
    kt::Bytes m(1084, 0);
    std::copy(title.begin(), title.begin() + std::min<size_t>(title.size(), 20), m.begin());
    constexpr int kSampleWords = 128;
    uint8_t* sample = &m[20];
    sample[22] = kSampleWords >> 8;
    sample[23] = kSampleWords & 0xFF;
    sample[25] = 64;  // volume
    sample[28] = kSampleWords >> 8;
    sample[29] = kSampleWords & 0xFF;                      // loop length: the whole sample
    for (int i = 1; i < 31; ++i) m[20 + 30 * i + 29] = 1;  // empty samples: no loop
    m[950] = 1;                                            // one order, pattern 0
    m[951] = 127;
    std::copy_n("M.K.", 4, m.begin() + 1080);
    kt::Bytes pattern(1024, 0);
    const int periods[] = {428, 381, 339, 320, 285, 254, 226, 214};
    for (int k = 0; k < 8; ++k) {
        uint8_t* cell = &pattern[static_cast<size_t>((k * 8 * 4 + k % 3) * 4)];
        cell[0] = static_cast<uint8_t>((periods[k] >> 8) & 0x0F);
        cell[1] = static_cast<uint8_t>(periods[k] & 0xFF);
        cell[2] = 0x10;  // sample 1
    }
    m.insert(m.end(), pattern.begin(), pattern.end());
    for (int i = 0; i < 2 * kSampleWords; ++i)
        m.push_back(
            static_cast<uint8_t>(static_cast<int8_t>(std::lround(100 * std::sin(i / 10.0)))));
    return m;
}

// The second music folder, tagged in lower case (metaflac, ffmpeg): two songs
// of "shared album", each with an artist and an album artist of its own; a
// song of "art album" whose tags carry a front cover, with another picture
// (cover.jpg) beside it; a tracker module; an MP3 of varying bit rate
// without a frame index (a loud half second, then silence), so its first
// frame's bit rate tells its length wrongly. The files' times follow one
// another from "the start", the song a start plays (and a new library
// repeats), so every other row shows its length (DateTagMusic); made below
// `folder`. Empty when a tool failed.
std::string TagMusic(const std::string& folder) {
    const std::string music = folder + "/music";
    for (const char* part : {"tags", "tags2", "art", "mods", "mp3"})
        fs::create_directories(music + "/" + part);
    const std::string tone = folder + "/tone.wav", loud = folder + "/loud.wav",
                      quiet = folder + "/quiet.wav", varying = folder + "/varying.wav",
                      front = folder + "/front.png";
    auto flac = [&](const std::string& song, std::vector<std::string> tags) {
        if (!kt::Run({"flac", "-s", "-f", "-o", song, tone})) return false;
        std::vector<std::string> argv = {"metaflac"};
        for (const std::string& t : tags) argv.push_back(t);
        argv.push_back(song);
        return kt::Run(argv);
    };
    auto picture = [&](const char* colour, const std::string& out) {
        return kt::Run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        std::string("color=c=") + colour + ":s=64x64", "-frames:v", "1", out});
    };
    const bool made =
        kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", "3", "sine",
                 "440", "vol", "0.2"}) &&
        picture("0x1E3CDC", front) && picture("0xDC2818", music + "/art/cover.jpg") &&
        flac(music + "/tags2/b.flac", {"--set-tag=TITLE=the start", "--set-tag=ARTIST=other artist",
                                       "--set-tag=ALBUMARTIST=other band",
                                       "--set-tag=ALBUM=shared album", "--set-tag=GENRE=jazz"}) &&
        flac(music + "/tags/a.flac", {"--set-tag=TITLE=the end", "--set-tag=ARTIST=solo artist",
                                      "--set-tag=ALBUMARTIST=band name",
                                      "--set-tag=ALBUM=shared album", "--set-tag=GENRE=jazz"}) &&
        flac(music + "/art/c.flac",
             {"--set-tag=TITLE=painted", "--set-tag=ARTIST=art artist", "--set-tag=ALBUM=art album",
              "--set-tag=GENRE=jazz", "--import-picture-from=3||front||" + front}) &&
        kt::WriteFile(music + "/mods/tune.mod", TrackerModule("tracker tune")) &&
        kt::Run({"sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", loud, "synth", "0.5",
                 "whitenoise", "vol", "0.5"}) &&
        kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", quiet, "trim", "0", "5.5"}) &&
        kt::Run({"sox", loud, quiet, varying}) &&
        kt::Run({"ffmpeg", "-v", "error", "-y", "-i", varying, "-c:a", "libmp3lame", "-q:a", "0",
                 "-write_xing", "0", "-id3v2_version", "0", music + "/mp3/vbr.mp3"});
    return made ? music : std::string();
}

// The tagged music's files' times, one after another from "the start".
bool DateTagMusic(const std::string& music) {
    const char* order[] = {"tags2/b.flac",  "tags/a.flac",   "art/c.flac",
                           "art/cover.jpg", "mods/tune.mod", "mp3/vbr.mp3"};
    for (size_t i = 0; i < std::size(order); ++i) {
        if (!kt::Run({"touch", "-d", "2026-01-0" + std::to_string(i + 1) + " 12:00",
                      music + "/" + order[i]}))
            return false;
    }
    return true;
}

// The set of the music of a kind, the same for every case: made once for the
// test run (keyed by this file, whose code makes it). Empty when a tool
// failed.
std::string SharedCaseMusic(EMusic kind) {
    const std::string source =
        std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/library_switches_run_test.cpp";
    const bool tags = kind == EMusic::kTags;
    return kt::SharedFixtures(tags ? "switch-tag-music" : "switch-disc-music", "", {source},
                              [&](const std::string& folder) {
                                  return !(tags ? TagMusic(folder) : SwitchMusic(folder)).empty();
                              });
}

// The case's music folder in its sandbox: a copy of the kind's set, its files
// new as a folder made for the case would be (the tagged music's times set
// as they say), so that no case sees another's. Empty when it could not be
// made.
std::string CaseMusic(const ProgramSandbox& box, EMusic kind) {
    const std::string set = SharedCaseMusic(kind);
    const std::string music = box.root.File("music");
    if (set.empty() || !kt::Run({"cp", "-R", set + "/music", music})) return {};
    if (kind == EMusic::kTags && !DateTagMusic(music)) return {};
    return music;
}

// ffmpeg's length of the MP3 in milliseconds: its decoded samples at 44.1 kHz
// (over the set's copy, kept with it: every case's copy holds its bytes).
int64_t DecodedMs(const std::string& mp3) {
    std::string pcm;
    if (!kt::RunCaptureOfFixtures(
            {"ffmpeg", "-v", "error", "-i", mp3, "-f", "s16le", "-ac", "1", "-"}, pcm))
        return -1;
    return static_cast<int64_t>(pcm.size() / 2) * 1000 / 44100;
}

class LibrarySwitchesRun : public ::testing::Test {
protected:
    struct SRun {
        std::unique_ptr<ProgramSandbox> box;
        std::string music;      // empty when it could not be made
        bool switched = false;  // sqlite3 reads the keys on in the stored row
        bool scanned = false;
        bool browsed = false;
        std::vector<int> categoryY;  // where the browsing run tapped each list's row
        std::string File(const std::string& name) const { return box->root.File(name); }
        std::string Database() const { return box->LibraryFolder() + "/kestrovpx.db"; }
    };

    static void SetUpTestSuite() {
        for (const SSwitchCase& c : kSwitches) {
            if (c.LeftOut()) continue;
            SRun& run = runs_[c.name];
            run.box = std::make_unique<ProgramSandbox>(std::string("library-switches-") + c.name);
            run.music = CaseMusic(*run.box, c.music);
        }
        // The first starts, without music: each stores its rows at its stop.
        std::vector<SSideRun> firsts;
        for (const SSwitchCase& c : kSwitches) {
            if (c.LeftOut()) continue;
            const SRun& run = runs_[c.name];
            if (run.music.empty()) continue;
            firsts.push_back(FirstStartRun(*run.box, {"--audio", "null"}));
        }
        RunSideBySide(firsts);
        // The library row stored as its writer writes it (a first start
        // stores no row it did not change): every key in writing order, at
        // its start value, with the case's switches turned on or off.
        for (const SSwitchCase& c : kSwitches) {
            if (c.LeftOut()) continue;
            SRun& run = runs_[c.name];
            if (run.music.empty()) continue;
            std::string data, check = "SELECT 1";
            for (const auto& [key, start] : kLibraryRow) {
                bool on = start;
                for (const std::string& k : c.keys) {
                    if (k == key) on = true;
                    if (k == std::string(key) + ":0") on = false;
                }
                data += std::string(key) + ":" + (on ? "1" : "0") + ";";
            }
            for (const std::string& key : c.keys) {
                const bool off = key.size() > 2 && key.compare(key.size() - 2, 2, ":0") == 0;
                check += " AND instr(data, '" + (off ? key : key + ":1") + ";') > 0";
            }
            kt::Run(
                {"sqlite3", run.Database(),
                 "REPLACE INTO settings (name, version, data) VALUES ('SETTING__MLIBRARY', 1, '" +
                     data + "');"});
            if (c.stored != nullptr) kt::Run({"sqlite3", run.Database(), c.stored});
            run.switched = Sqlite(run.Database(), check +
                                                      " FROM settings WHERE name = "
                                                      "'SETTING__MLIBRARY'") == "1";
        }
        // The starts that scan the music under the stored switches.
        std::vector<SSideRun> scans;
        std::vector<SRun*> scanning;
        for (const SSwitchCase& c : kSwitches) {
            if (c.LeftOut()) continue;
            SRun& run = runs_[c.name];
            if (run.music.empty() || !run.switched) continue;
            const std::string steps = run.File("scan-steps.txt");
            WriteText(steps, "await \"ui message DB_UPDATED\"\n");
            std::vector<std::string> argv = {"env", "-C", run.box->cwd, "-i"};
            for (const std::string& e : run.box->Environment()) argv.push_back(e);
            for (const std::string& a : run.box->Arguments(30000)) argv.push_back(a);
            argv.insert(argv.end(), {"--script", steps, "--audio", "null", "--music", run.music});
            scans.push_back({argv, run.File("scan.txt")});
            scanning.push_back(&run);
        }
        std::vector<bool> ok = RunSideBySide(scans);
        for (size_t i = 0; i < scanning.size(); ++i) scanning[i]->scanned = ok[i];
        // Headless starts on the library: the TOP list dumped, then each
        // list's category row tapped, where the TOP list of the shared
        // library holds it (the rows are the categories, at the same places
        // with any library; the test finds the row there in the run's own
        // dump too), the category's list dumped (and drawn), and Escape back
        // to the TOP list.
        const CLibraryRoads& roads = CLibraryRoads::Get();
        if (!roads.ok()) return;
        Browse([&roads](const SSwitchCase& c, SRun& run) {
            std::string steps =
                RoadToLibrary(run) + "dump " + ScriptWord(run.File("top.txt")) + "\n";
            for (size_t i = 0; i < c.lists.size(); ++i) {
                const int y = TopRowY(roads.Tree(ERoadStop::kTop), c.lists[i].category);
                run.categoryY.push_back(y);
                if (y < 0) return std::string();
                const std::string at = "240 " + std::to_string(y);
                const std::string list = "list" + std::to_string(i);
                steps += "down " + at + "\nframes 12\nup " + at + "\nframes " +
                         std::to_string(kHandOverFrames) + "\ndump " +
                         ScriptWord(run.File("settle.txt")) + "\ndump " +
                         ScriptWord(run.File(list + ".txt")) + "\nshot " +
                         ScriptWord(run.File(list + ".png")) + "\nkey Escape\nframes " +
                         std::to_string(kHandOverFrames) + "\ndump " +
                         ScriptWord(run.File("settle.txt")) + "\n";
            }
            return steps;
        });
    }
    static void TearDownTestSuite() { runs_.clear(); }

    static const SRun& Run(const std::string& name) { return runs_[name]; }

private:
    // From the display page to the library page, the page at rest.
    static std::string RoadToLibrary(const SRun& run) {
        return "dump " + ScriptWord(run.File("settle.txt")) + "\n" +
               ScriptDrag(420, 60, kHandOverFrames) + "dump " + ScriptWord(run.File("settle.txt")) +
               "\n";
    }

    template <typename Script>
    static void Browse(Script script) {
        std::vector<SSideRun> commands;
        std::vector<SRun*> browsing;
        for (const SSwitchCase& c : kSwitches) {
            if (c.LeftOut()) continue;
            SRun& run = runs_[c.name];
            if (!run.scanned) continue;
            const std::string text = script(c, run);
            if (text.empty()) continue;
            const std::string steps = run.File("browse-steps.txt");
            WriteText(steps, text);
            fs::remove(run.box->Log());
            commands.push_back(
                {HeadlessCommand(*run.box, {"--size", "480x800", "--audio", "null", "--script",
                                            steps, "--run-ms", std::to_string(kScriptRunBudgetMs),
                                            "--log", run.box->Log()}),
                 run.File("browse.txt")});
            browsing.push_back(&run);
        }
        const std::vector<bool> exited = RunSideBySide(commands);
        for (size_t i = 0; i < browsing.size(); ++i) browsing[i]->browsed = exited[i];
    }

    static std::map<std::string, SRun> runs_;
};
std::map<std::string, LibrarySwitchesRun::SRun> LibrarySwitchesRun::runs_;

TEST_F(LibrarySwitchesRun, EachStoredSwitchChangesWhatTheBrowserShowsAfterARestart) {
    for (const SSwitchCase& c : kSwitches) {
        SCOPED_TRACE(c.name);
        if (c.sanitizedElsewhere != nullptr &&
            kt::LeftOutUnderSanitizers(c.name, c.sanitizedElsewhere))
            continue;
        const SRun& run = Run(c.name);
        ASSERT_FALSE(run.music.empty()) << "sox, flac, metaflac or ffmpeg failed";
        ASSERT_TRUE(run.switched) << Sqlite(run.Database(),
                                            "SELECT data FROM settings WHERE "
                                            "name = 'SETTING__MLIBRARY'");
        ASSERT_TRUE(run.scanned) << ReadWholeFile(run.File("scan.txt"));
        ASSERT_EQ(run.categoryY.size(), c.lists.size()) << "a category missing in the TOP list";
        ASSERT_TRUE(run.browsed) << ReadWholeFile(run.File("browse.txt"));
        const std::vector<SDumpedObject> top = ReadObjectTree(run.File("top.txt"));
        for (size_t i = 0; i < c.lists.size(); ++i) {
            const SListCheck& check = c.lists[i];
            SCOPED_TRACE(check.category);
            // The tap found the category's row where the run showed it.
            ASSERT_EQ(TopRowY(top, check.category), run.categoryY[i])
                << ReadWholeFile(run.File("top.txt"));
            const std::string list = run.File("list" + std::to_string(i) + ".txt");
            std::vector<std::string> shown = ListNames(ReadObjectTree(list));
            if (!check.ordered) std::sort(shown.begin(), shown.end());
            EXPECT_EQ(shown, check.rows) << ReadWholeFile(list);
            EXPECT_EQ(Lines(Sqlite(run.Database(), check.sql)), check.Stored());
        }
        if (c.music != EMusic::kTags) continue;
        // The album's icon: the embedded front cover (blue) or the picture
        // beside the song (red), as the Albums list drew it.
        const auto albums = std::find_if(c.lists.begin(), c.lists.end(), [](const SListCheck& l) {
            return std::string(l.category) == "Albums";
        });
        if (albums != c.lists.end()) {
            const std::string index = std::to_string(albums - c.lists.begin());
            const std::string colour =
                RowIconColour(ReadObjectTree(run.File("list" + index + ".txt")),
                              run.File("list" + index + ".png"), "art album");
            ASSERT_FALSE(colour.empty()) << "no icon on the art album's row";
            const int red = Channel(colour, 0), blue = Channel(colour, 2);
            if (c.embeddedIcon)
                EXPECT_GT(blue, red + 100) << colour << ": not the embedded cover";
            else
                EXPECT_GT(red, blue + 100) << colour << ": not the cover.jpg";
        }
        // The MP3's stored length against ffmpeg's decoding, and the length
        // its row shows.
        const auto songs = std::find_if(c.lists.begin(), c.lists.end(), [](const SListCheck& l) {
            return std::string(l.category) == "Songs";
        });
        if (songs == c.lists.end()) continue;
        const int64_t decoded = DecodedMs(SharedCaseMusic(EMusic::kTags) + "/music/mp3/vbr.mp3");
        ASSERT_GT(decoded, 5000);
        const int64_t stored = std::stoll(Sqlite(
            run.Database(), "SELECT duration FROM plist_music_details WHERE filename = 'vbr.mp3'"));
        char whole[16];
        std::snprintf(whole, sizeof whole, "%02d:%02d", static_cast<int>(decoded / 60000),
                      static_cast<int>(decoded / 1000 % 60));
        const std::string time = SongTime(
            ReadObjectTree(run.File("list" + std::to_string(songs - c.lists.begin()) + ".txt")),
            c.preciseLength ? "Vbr" : "vbr");
        if (c.preciseLength) {
            EXPECT_NEAR(stored, decoded, 30);
            EXPECT_EQ(time, whole);
        } else {
            EXPECT_GT(std::llabs(stored - decoded), 1000) << "the first frame's estimate is right";
            EXPECT_NE(time, whole);
            EXPECT_FALSE(time.empty());
        }
    }
}

}  // namespace library_switches_run
}  // namespace ovix::mp::host::testing
