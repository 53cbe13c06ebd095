// CUE sheets: track starts against cuetools' cuebreakpoints, sheets embedded
// by metaflac, sheets that span several files made by sox and flac, track
// lengths, and the test whether a sheet covers a file.
#include "playlists/cue_sheet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fs/file_dispatch.h"
#include "kinds/playlist_file.h"
#include "oxalib/file.h"
#include "playlists/folder_scan_internal.h"
#include "playlists/install.h"
#include "test_engine.h"
#include "tracks/playlist_record.h"

namespace ovix::mp {
namespace {

using util::testing::Shell;

class CueSheets : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        util::testing::BindEngine();
        folder_ = new std::string(util::testing::MakeTempFolder());
        playlists::InstallPlaylistReader();
    }
    static void TearDownTestSuite() {
        playlists::SetPlaylistReader(nullptr);
        Shell("rm -rf " + *folder_);
        delete folder_;
    }

    static std::string Write(const std::string& name, const std::string& bytes) {
        std::ofstream(*folder_ + "/" + name, std::ios::binary) << bytes;
        return *folder_ + "/" + name;
    }
    // Reads the sheet at `path` as the reader does: text, then lengths; its
    // files in `folder` (the suite's folder when empty).
    static bool Read(CPlaylistFile& list, const std::string& path, int64_t total = 0,
                     const std::string& folder = {}) {
        ovix::IFile* file = ovix::mp::fs::OpenFile(path.c_str(), 0, "rb", nullptr);
        if (file == nullptr) return false;
        list.folder = folder.empty() ? *folder_ : folder;
        list.total = total;
        const bool ok = list.ReadCue(file);
        file->Release();
        if (ok) list.ComputeCueDurations();
        return ok;
    }
    // cuebreakpoints' times ("m:ss.ff", 75 frames a second) in ms.
    static std::vector<int64_t> Breakpoints(const std::string& option, const std::string& path) {
        std::istringstream out(Shell("cuebreakpoints " + option + " " + path));
        std::vector<int64_t> ms;
        for (std::string line; std::getline(out, line);) {
            unsigned m = 0, s = 0, f = 0;
            if (std::sscanf(line.c_str(), "%u:%u.%u", &m, &s, &f) == 3) {
                ms.push_back((m * 60 + s) * 1000 + f * 1000 / 75);
            }
        }
        return ms;
    }

    static std::string* folder_;
};

std::string* CueSheets::folder_ = nullptr;

std::string Utf16(const std::string& ascii, bool big_endian) {
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        out += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
    }
    return out;
}

const char kThreeTracks[] =
    "REM GENRE \"Electronic\"\n"
    "REM DATE [1999]\n"
    "REM DISCNUMBER 2\n"
    "REM TOTALDISCS 3\n"
    "REM REPLAYGAIN_ALBUM_GAIN -7.25 dB\n"
    "PERFORMER \"Sheet Artist\"\n"
    "TITLE \"Sheet Album\"\n"
    "FILE \"disc one.flac\" WAVE\n"
    "  TRACK 01 AUDIO\n"
    "    TITLE \"One\"\n"
    "    PERFORMER \"Guest\"\n"
    "    REM REPLAYGAIN_TRACK_GAIN -6.5 dB\n"
    "    INDEX 01 00:00:00\n"
    "  TRACK 02 AUDIO\n"
    "    TITLE \"Two\"\n"
    "    REM ALBUM \"Other Album\"\n"
    "    INDEX 00 03:58:10\n"
    "    INDEX 01 04:00:00\n"
    "  TRACK 03 AUDIO\n"
    "    TITLE \"Three\"\n"
    "    INDEX 01 08:30:37\n";

TEST_F(CueSheets, StartsEqualCuebreakpointsInEveryEncodingAndLineEnd) {
    // Every encoding with every line end, and TABs that only add empty lines.
    std::vector<std::pair<std::string, std::string>> cases;
    for (const char* end : {"\n", "\r\n", "\r"}) {
        std::string text;
        for (char c : std::string(kThreeTracks))
            text += c == '\n' ? std::string(end) : std::string(1, c);
        const std::string tag = end[0] == '\n' ? "lf" : end[1] == '\n' ? "crlf" : "cr";
        cases.emplace_back(tag + ".cue", text);
        cases.emplace_back(tag + "-bom.cue", "\xEF\xBB\xBF" + text);
        cases.emplace_back(tag + "-le.cue", Utf16(text, false));
        cases.emplace_back(tag + "-be.cue", Utf16(text, true));
    }
    cases.emplace_back("tabbed.cue", std::string(kThreeTracks) + "\t\t\n");
    // The reference reads the plain text; the other forms must give the same.
    const std::string reference = Write("reference.cue", kThreeTracks);
    const std::vector<int64_t> starts = Breakpoints("--append-gaps", reference);
    const std::vector<int64_t> pregaps = Breakpoints("--prepend-gaps", reference);
    ASSERT_EQ(starts.size(), 2u);
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        CPlaylistFile list;
        ASSERT_TRUE(Read(list, Write(name, bytes)));
        ASSERT_EQ(list.entries.size(), 3u);
        for (std::size_t i = 1; i < 3; ++i) {
            const auto& e = *list.entries[i];
            EXPECT_EQ(e.start, starts[i - 1]);
            EXPECT_EQ(e.pregapStart != 0 ? e.pregapStart : e.start, pregaps[i - 1]);
            EXPECT_EQ(e.number, static_cast<int32_t>(i + 1));
        }
        EXPECT_EQ(list.genre, "Electronic");
        EXPECT_EQ(list.date, "1999");
        EXPECT_EQ(list.discNumber, 2);
        EXPECT_EQ(list.discTotal, 3);
        EXPECT_FLOAT_EQ(list.albumGain, -7.25f);
        EXPECT_NE(list.flags & CPlaylistFile::kReplayGain, 0u);
        EXPECT_EQ(list.performer, "Sheet Artist");
        EXPECT_EQ(list.title, "Sheet Album");
        EXPECT_EQ(list.fileName, "disc one.flac");
        EXPECT_EQ(list.entryCount, 1);
        EXPECT_EQ(list.entries[0]->path, "disc one.flac");
        EXPECT_EQ(list.entries[1]->path, "");  // one file: only the first names it
        EXPECT_EQ(list.entries[0]->title, "One");
        EXPECT_EQ(list.entries[0]->artist, "Guest");
        EXPECT_FLOAT_EQ(list.entries[0]->trackGain, -6.5f);
        EXPECT_EQ(list.entries[1]->album, "Other Album");
        EXPECT_EQ(list.CueTrackCountValue(), 0x0108000000000003ull);
    }
}

TEST_F(CueSheets, LengthsOfOneFileSheets) {
    const std::string path = Write("lengths.cue", kThreeTracks);
    CPlaylistFile known;
    ASSERT_TRUE(Read(known, path, 600000));
    EXPECT_EQ(known.entries[0]->duration, 240000);
    EXPECT_EQ(known.entries[1]->duration, 270493);  // 37 frames are 493 ms
    EXPECT_EQ(known.entries[2]->duration, 89507);
    CPlaylistFile unknown;
    ASSERT_TRUE(Read(unknown, path, 0));
    for (const auto& e : unknown.entries) EXPECT_EQ(e->duration, 0);
    // A file shorter than the last start: no negative length.
    CPlaylistFile short_file;
    ASSERT_TRUE(Read(short_file, path, 500000));
    EXPECT_EQ(short_file.entries[2]->duration, 0);

    const std::string pregap =
        "FILE \"a.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n    INDEX 00 00:40:00\n    INDEX 01 00:00:00\n";
    CPlaylistFile dropped, kept;
    ASSERT_TRUE(Read(dropped, Write("pregap.cue", pregap), 100000));
    EXPECT_EQ(dropped.entries[1]->pregapStart, 0);
    ASSERT_TRUE(Read(kept, Write("pregap.cue", pregap), 0));
    EXPECT_EQ(kept.entries[1]->pregapStart, 40000);
}

// The sheet the scan stores over its file: a track that starts at or past
// the file's end is left out (its range cannot be set, and the file played
// from its start in its place), one whose next start lies past the end ends
// with the file, and a sheet with no track left in the file is none.
TEST_F(CueSheets, StoredSheetEndsWithItsFile) {
    const std::string past =
        "FILE \"a.flac\" WAVE\n"
        "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n"
        "  TRACK 03 AUDIO\n    INDEX 01 00:05:00\n"
        "  TRACK 04 AUDIO\n    INDEX 01 09:00:00\n"
        "  TRACK 05 AUDIO\n    INDEX 01 00:06:00\n";
    CPlaylistFile list;
    ASSERT_TRUE(Read(list, Write("past.cue", past)));
    SCueSheet stored;
    ASSERT_TRUE(folder_scan::ToStoredCueSheet(list, *folder_, "a.flac", 6000, stored));
    const struct {
        uint32_t number;
        int64_t start, length;
    } want[] = {{1, 0, 2000}, {2, 2000, 3000}, {3, 5000, 1000}};
    ASSERT_EQ(stored.tracks.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(stored.tracks[i].number, want[i].number) << i;
        EXPECT_EQ(stored.tracks[i].start, want[i].start) << i;
        EXPECT_EQ(stored.tracks[i].length, want[i].length) << i;
    }
    // An unknown length leaves every track in but the last, which starts
    // before the one before it.
    EXPECT_TRUE(folder_scan::ToStoredCueSheet(list, *folder_, "a.flac", 0, stored));
    ASSERT_EQ(stored.tracks.size(), 4u);
    EXPECT_EQ(stored.tracks[3].number, 4u);
    // A sheet made for a longer file: nothing of it in this one.
    const std::string later = "FILE \"a.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 01:00:00\n";
    CPlaylistFile none;
    ASSERT_TRUE(Read(none, Write("later.cue", later)));
    EXPECT_FALSE(folder_scan::ToStoredCueSheet(none, *folder_, "a.flac", 6000, stored));
    EXPECT_TRUE(stored.tracks.empty());
    // A sheet within its file is stored as it was.
    CPlaylistFile three;
    ASSERT_TRUE(Read(three, Write("three.cue", kThreeTracks)));
    ASSERT_TRUE(folder_scan::ToStoredCueSheet(three, *folder_, "disc one.flac", 600000, stored));
    ASSERT_EQ(stored.tracks.size(), 3u);
    EXPECT_EQ(stored.tracks[0].length, 240000);
    EXPECT_EQ(stored.tracks[1].length, 270493);
    EXPECT_EQ(stored.tracks[2].length, 89507);
}

// A track whose start lies before the one of the track before it (a damaged
// sheet) is left out of the stored sheet: the tracks around it keep their
// numbers, and the one before runs to the next track stored, not over the
// whole file. With the file's length unknown the same tracks are stored.
TEST_F(CueSheets, StoredSheetLeavesOutATrackStartingBeforeTheOneBefore) {
    const std::string text =
        "FILE \"a.flac\" WAVE\n"
        "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n    INDEX 01 00:04:00\n"
        "  TRACK 03 AUDIO\n    INDEX 01 00:02:00\n"
        "  TRACK 04 AUDIO\n    INDEX 01 00:05:00\n";
    CPlaylistFile list;
    ASSERT_TRUE(Read(list, Write("backwards.cue", text)));
    const struct {
        int64_t fileMs;
        struct {
            uint32_t number;
            int64_t start, length;
        } want[3];
    } cases[] = {{6000, {{1, 0, 4000}, {2, 4000, 1000}, {4, 5000, 1000}}},
                 {0, {{1, 0, 4000}, {2, 4000, 1000}, {4, 5000, 0}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileMs);
        SCueSheet stored;
        ASSERT_TRUE(folder_scan::ToStoredCueSheet(list, *folder_, "a.flac", c.fileMs, stored));
        ASSERT_EQ(stored.tracks.size(), std::size(c.want));
        for (size_t i = 0; i < std::size(c.want); ++i) {
            EXPECT_EQ(stored.tracks[i].number, c.want[i].number) << i;
            EXPECT_EQ(stored.tracks[i].start, c.want[i].start) << i;
            EXPECT_EQ(stored.tracks[i].length, c.want[i].length) << i;
        }
    }
}

// A track with only INDEX 00 plays from it: its stored length runs from there
// to the next track's start, each start where cuebreakpoints puts the tracks'
// breaks with their gaps before them, the last to the file's end.
TEST_F(CueSheets, StoredLengthsRunFromWhereATrackPlays) {
    const std::string path = Write("index0.cue",
                                   "FILE \"a.flac\" WAVE\n"
                                   "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                   "  TRACK 02 AUDIO\n    INDEX 00 00:01:00\n"
                                   "  TRACK 03 AUDIO\n    INDEX 01 00:04:00\n"
                                   "  TRACK 04 AUDIO\n    INDEX 00 00:05:00\n");
    std::vector<int64_t> starts = Breakpoints("--prepend-gaps", path);
    ASSERT_EQ(starts.size(), 3u);
    starts.insert(starts.begin(), 0);
    const int64_t fileMs = 6000;
    CPlaylistFile list;
    ASSERT_TRUE(Read(list, path));
    SCueSheet stored;
    ASSERT_TRUE(folder_scan::ToStoredCueSheet(list, *folder_, "a.flac", fileMs, stored));
    ASSERT_EQ(stored.tracks.size(), starts.size());
    for (size_t i = 0; i < starts.size(); ++i) {
        const SCueSheetTrack& t = stored.tracks[i];
        EXPECT_EQ(t.start != 0 ? t.start : t.index0, starts[i]) << i;
        EXPECT_EQ(t.length, (i + 1 < starts.size() ? starts[i + 1] : fileMs) - starts[i]) << i;
    }
}

TEST_F(CueSheets, SectionRules) {
    const struct {
        const char* name;
        const char* text;
        int64_t start1;     // start of the second track (-1: only one track)
        const char* title;  // the list's title
        std::size_t entries;
    } cases[] = {
        // Hours first when INDEX has four fields.
        {"hours",
         "FILE a.wav WAVE\nTRACK 1 AUDIO\nINDEX 01 0:0:0\nTRACK 2 AUDIO\nINDEX 01 1:02:03:15\n",
         3723200, "", 2},
        // A TITLE between FILE and the first TRACK is the list's, and ends the
        // section: the TRACK after it stands outside any.
        {"title", "FILE \"a.wav\" WAVE\nTITLE \"Late Title\"\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         -1, "Late Title", 0},
        // A lower-case "file" inside a section starts nothing.
        {"lower",
         "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nfile b.wav WAVE\n"
         "TRACK 02 AUDIO\nINDEX 01 00:10:00\n",
         10000, "", 2},
        // INDEX numbers above 01, one digit, or no time are ignored.
        {"ignored",
         "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
         "INDEX 02 00:20:00\nINDEX 1 00:30:00\nINDEX 01 00:10:00\nINDEX 01\n",
         10000, "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPlaylistFile list;
        ASSERT_TRUE(Read(list, Write(std::string(c.name) + ".cue", c.text)));
        ASSERT_EQ(list.entries.size(), c.entries);
        if (c.start1 >= 0) {
            EXPECT_EQ(list.entries[1]->start, c.start1);
        }
        EXPECT_EQ(list.title, c.title);
        EXPECT_EQ(list.entryCount, 1);
    }
    // Fewer than four bytes is no sheet.
    CPlaylistFile tiny;
    EXPECT_FALSE(Read(tiny, Write("tiny.cue", "FIL")));
}

// Two files made by sox and flac; the sheet names them as .wav.
TEST_F(CueSheets, SheetsOverSeveralFiles) {
    const std::string d = *folder_ + "/multi";
    Shell("mkdir -p " + d + " && cd " + d +
          " && sox -n -r 44100 -c 2 -b 16 x.wav synth 3 sine 440 && flac -s -o Side1.flac x.wav"
          " && sox -n -r 44100 -c 2 -b 16 y.wav synth 2 sine 220 && flac -s -o side2.flac y.wav"
          " && cp side2.flac side20.flac && rm x.wav y.wav");
    const std::string sheet =
        "FILE \"side1.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"A\"\n    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n"  // never placed: dropped
        "  TRACK 03 AUDIO\n"
        "FILE \"side2.wav\" WAVE\n    INDEX 01 00:00:00\n"  // places track 3 in this file
        "  TRACK 04 AUDIO\n    INDEX 01 00:01:30\n";
    std::ofstream(d + "/multi.cue") << sheet;
    CPlaylistFile list;
    list.id = 1;
    ovix::IFile* file = ovix::mp::fs::OpenFile((d + "/multi.cue").c_str(), 0, "rb", nullptr);
    ASSERT_NE(file, nullptr);
    list.folder = d;
    ASSERT_TRUE(list.ReadCue(file));
    file->Release();
    list.ComputeCueDurations();
    EXPECT_EQ(list.entryCount, 2);
    EXPECT_EQ(list.fileName, "");
    ASSERT_EQ(list.entries.size(), 3u);
    EXPECT_EQ(list.entries[0]->path, "Side1.flac");
    EXPECT_EQ(list.entries[1]->path, "side2.flac");  // not side20.flac
    EXPECT_EQ(list.entries[2]->path, "side2.flac");
    EXPECT_EQ(list.entries[1]->number, 3);
    EXPECT_EQ(list.entries[0]->title, "A");
    // Lengths from the engine's sources (3 s and 2 s); track 3 ends where
    // track 4 starts in the same file.
    EXPECT_EQ(list.entries[0]->duration, 3000);
    EXPECT_EQ(list.entries[1]->duration, 1400);
    EXPECT_EQ(list.entries[2]->duration, 600);
    EXPECT_EQ(list.total, 0);
    EXPECT_TRUE(list.RefersToFile("side2.flac"));
    EXPECT_FALSE(list.RefersToFile("side20.flac"));

    // A file that is not there, even under another extension, fails the sheet;
    // a name that only begins like it does not stand in.
    std::ofstream(d + "/missing.cue")
        << "FILE \"side.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
           "FILE \"Side1.wav\" WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n";
    CPlaylistFile missing;
    file = ovix::mp::fs::OpenFile((d + "/missing.cue").c_str(), 0, "rb", nullptr);
    missing.folder = d;
    EXPECT_FALSE(missing.ReadCue(file));
    file->Release();
    CPlaylistFile no_folder;
    file = ovix::mp::fs::OpenFile((d + "/multi.cue").c_str(), 0, "rb", nullptr);
    EXPECT_FALSE(no_folder.ReadCue(file));
    file->Release();
}

// The sound before a track's INDEX 01 in a sheet over two files belongs to
// a track in either layout of a pre-gap: one written at the end of the
// first file (INDEX 00 there, the second file's first line INDEX 01) is
// the first track's, which plays its file to the end, and the second track
// starts at the second file's start; one at the start of the second file
// (INDEX 00 before INDEX 01 there) starts the second track. Either way the
// tracks hold the two files whole (2 s and 3 s, the engine's lengths).
TEST_F(CueSheets, APregapInEitherFileBelongsToATrack) {
    const std::string d = *folder_ + "/pregap";
    Shell("mkdir -p " + d + " && cd " + d +
          " && sox -n -r 44100 -c 2 -b 16 x.wav synth 2 sine 440 && flac -s -o a.flac x.wav"
          " && sox -n -r 44100 -c 2 -b 16 y.wav synth 3 sine 220 && flac -s -o b.flac y.wav"
          " && rm x.wav y.wav");
    const struct {
        const char* layout;
        const char* sheet;
    } kCases[] = {
        {"at the first file's end",
         "FILE \"a.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
         "  TRACK 02 AUDIO\n    INDEX 00 00:01:00\n"
         "FILE \"b.flac\" WAVE\n    INDEX 01 00:00:00\n"},
        {"at the second file's start",
         "FILE \"a.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
         "FILE \"b.flac\" WAVE\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n"
         "    INDEX 01 00:01:00\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.layout);
        std::ofstream(d + "/album.cue", std::ios::trunc) << c.sheet;
        CPlaylistFile list;
        list.id = 1;
        ASSERT_TRUE(Read(list, d + "/album.cue", 0, d));
        ASSERT_EQ(list.entries.size(), 2u);
        EXPECT_EQ(list.entries[0]->path, "a.flac");
        EXPECT_EQ(list.entries[1]->path, "b.flac");
        // Where each plays from (INDEX 01, else INDEX 00) and how long.
        for (std::size_t i = 0; i < 2; ++i) {
            const auto& e = *list.entries[i];
            EXPECT_EQ(e.start != 0 ? e.start : e.pregapStart, 0) << i;
            EXPECT_EQ(e.duration, i == 0 ? 2000 : 3000) << i;
        }
    }
}

TEST_F(CueSheets, CoverageOfFiles) {
    CPlaylistFile list;
    list.id = 7;
    list.name = "CD1.cue";
    list.fileName = "CD1.flac";
    list.AddEntry().path = "CD1.flac";
    const struct {
        const char* file;
        bool covered;
    } cases[] = {
        {"CD1.flac", true},        {"cd1.FLAC", true}, {"CD1.wav", true},  {"CD10.flac", false},
        {"CD1 bonus.flac", false}, {"CD", false},      {"CD.flac", false},
    };
    for (const auto& c : cases) EXPECT_EQ(list.RefersToFile(c.file), c.covered) << c.file;
    // The sheet of CD10 does not cover CD1.
    CPlaylistFile ten;
    ten.id = 8;
    ten.name = "CD10.cue";
    ten.fileName = "CD10.flac";
    ten.AddEntry().path = "CD10.flac";
    EXPECT_FALSE(ten.RefersToFile("CD1.flac"));
    EXPECT_TRUE(ten.RefersToFile("CD10.ape"));
    ten.id = 0;
    EXPECT_FALSE(ten.RefersToFile("CD10.flac"));
}

TEST_F(CueSheets, EmbeddedByMetaflac) {
    const std::string d = *folder_ + "/embedded";
    Shell("mkdir -p " + d);
    util::testing::MakeToneWithCueSheet(d);
    Shell("cd " + d + " && metaflac --set-tag-from-file=CUESHEET=sheet.txt tagged.flac");
    const std::vector<int64_t> starts = Breakpoints("-i cue", d + "/sheet.txt");
    CPlaylistFile list;
    ASSERT_TRUE(playlists::ReadEmbeddedCueSheet(nullptr, d, "tagged.flac", &list));
    EXPECT_EQ(list.kind, 3);
    EXPECT_EQ(list.fileName, "tagged.flac");
    ASSERT_EQ(list.entries.size(), starts.size() + 1);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        EXPECT_EQ(list.entries[i + 1]->start, starts[i]);
    }
    for (const auto& e : list.entries) EXPECT_TRUE(e->path.empty());
    EXPECT_EQ(list.title, "Cue Album");
    EXPECT_EQ(list.performer, "Cue Artist");
    // The library completes the lengths once it knows the file's (1.5 s).
    list.total = 1500;
    list.ComputeCueDurations();
    EXPECT_EQ(list.entries[0]->duration, starts[0]);
    EXPECT_EQ(list.entries.back()->duration, 1500 - starts.back());

    CPlaylistFile untouched;
    untouched.title = "keep";
    Shell("cd " + d + " && cp tone.wav plain.wav");
    EXPECT_FALSE(playlists::ReadEmbeddedCueSheet(nullptr, d, "plain.wav", &untouched));
    EXPECT_EQ(untouched.title, "keep");
    EXPECT_FALSE(playlists::ReadEmbeddedCueSheet(nullptr, d, "missing.flac", &untouched));
}

TEST(CueTrackLengths, NextStartCountsOnlyInTheSameFile) {
    const struct {
        int32_t sections;
        const char *a, *b;
        int64_t start, next;
        int64_t length;
    } cases[] = {
        {1, "x.flac", "", 1000, 5000, 4000},        // one FILE section: one file
        {2, "x.flac", "x.flac", 1000, 5000, 4000},  // same name
        {2, "x.flac", "y.flac", 1000, 5000, 0},     // across files
        {2, "", "own.flac", 1000, 5000, 4000},      // empty: the song's own file
        {2, "", "y.flac", 1000, 5000, 0},
        {1, "", "", 5000, 5000, 0},  // not above 0
        {1, "", "", 5000, 1000, 0},
    };
    for (const auto& c : cases) {
        const bool same = CueTracksShareFile(c.sections, c.a, c.b, "own.flac");
        EXPECT_EQ(CueLengthUntil(c.start, c.next, same), c.length) << c.a << " " << c.b;
    }
    std::string text = "\"\"quoted\"";
    TrimChar(text, '"');
    EXPECT_EQ(text, "quoted");
    EXPECT_TRUE(
        EqualsNoCase16(util::WideFromUtf8("\xC3\x84rger"), util::WideFromUtf8("\xC3\xA4RGER")));
    EXPECT_FALSE(EqualsNoCase16(util::WideFromUtf8("abc"), util::WideFromUtf8("abd")));
}

// Corrupted sheets, in files and in tags: an answer, never a crash or a hang.
TEST_F(CueSheets, CorruptedSheets) {
    std::mt19937 rng(33);
    ovix::sfx::ITagCollection* tags = util::testing::NewTags();
    for (int round = 0; round < 300; ++round) {
        std::string text = kThreeTracks;
        for (int k = 0; k < 1 + static_cast<int>(rng() % 8); ++k) {
            const std::size_t at = rng() % text.size();
            switch (rng() % 3) {
                case 0:
                    text[at] = static_cast<char>(rng());
                    break;
                case 1:
                    text.erase(at, rng() % 10);
                    break;
                default:
                    for (int n = rng() % 12; n > 0; --n)
                        text.insert(at, 1, static_cast<char>(rng()));
                    break;
            }
            if (text.empty()) text = "x";
        }
        CPlaylistFile list;
        if (Read(list, Write("corrupt.cue", text), 600000)) {
            ASSERT_LE(list.entries.size(), text.size());
            for (const auto& e : list.entries) ASSERT_GE(e->duration, 0);
        }
        tags->Clear();
        util::testing::AddText(tags, "TNID__CUESHEET", text);
        CPlaylistFile embedded;
        if (playlists::ReadEmbeddedCueSheet(tags, "/m", "a.flac", &embedded)) {
            ASSERT_EQ(embedded.kind, 3);
        }
    }
    tags->Release();
}

}  // namespace
}  // namespace ovix::mp
