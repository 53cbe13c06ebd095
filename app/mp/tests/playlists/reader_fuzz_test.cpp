// The playlist readers over random and corrupted input: an answer, never a
// crash, a hang or more entries than the input has lines; and whatever a web
// list holds, nothing but web addresses is opened for it. Fixed seeds; the
// sanitizer builds run the same cases.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fuzz_noise.h"
#include "playlist_test_files.h"
#include "util/places/url_schemes.h"
#include "util/player_context.h"

namespace ovix::mp::testing {
namespace {

using util::testing::Noise;

// Opens nothing; remembers what was asked.
class CNoSources final : public util::IMediaSources {
public:
    // Answers null for every request, so a list named inside another is noted here but never
    // supplies content of its own.
    ovix::IFile* OpenFile(const char* path, const char*) override {
        opened.push_back(path);
        return nullptr;
    }
    std::vector<std::string> opened;
};

class ReaderFuzz : public PlaylistFiles {};

TEST_F(ReaderFuzz, EveryKindOverCorruptedLists) {
    // Each name is joined to the folder for ReadAs, so a text is read under its own extension. The
    // texts already hold nested lists, an oversized length and a numbering gap (File1, then File3)
    // before any damage is done.
    const struct {
        const char* name;
        const char* text;
    } seeds[] = {
        {"a.m3u",
         "#EXTM3U\n#EXTINF:245,Artist - Song\n#EXTPOS:60000,180000\n#EXTTRK:3\n#EXTALB:A\n"
         "one.mp3\nsub/inner.m3u\nhttp://h.example.org/x.pls\n#EXT-X-KEY:1\n"},
        {"a.pls",
         "[playlist]\nFile1=http://s.example.org/a\nTitle1=T\nLength1=-1\nFile3=b.mp3\n"
         "Length3=99999999999999999\n"},
        {"b.pls", "[CODE][playlist] n=1 File1=http://h.example.org/y.m3u Title1=T L=1[/CODE]\n"},
        {"a.xspf",
         "<playlist><title>T</title><trackList><track><location>a.mp3</location>"
         "<duration>5</duration><trackNum>2</trackNum></track></trackList></playlist>"},
        {"a.asx",
         "<asx><title>T</title><entry><ref href=\"mms://m.example.org/generate\"/>"
         "<duration value=\"0:1:2.5\"/></entry><moreinfo href=\"/\"/></asx>"},
        {"a.wpl",
         "<smil><head><meta name=\"author\" content=\"A\"/></head><body><seq>"
         "<media src=\"a.mp3\"/></seq></body></smil>"},
        {"a.ram", "http://s.example.org/a\nrtsp://r.example.org/b\n"},
        {"a.ipls", "Title\nitunes://1.itrk\nC:\\a.flac\n"},
    };
    const char* folders[] = {"/m/lists/", "http://h.example.org/lists/", "smb://s\\share\\"};
    // Every choice below comes from this one generator, so adding, removing or reordering a draw
    // changes all later rounds.
    std::mt19937 rng(33);
    CNoSources sources;
    util::SetMediaSources(&sources);
    for (int round = 0; round < 1500; ++round) {
        const auto& seed = seeds[rng() % std::size(seeds)];
        std::string text = seed.text;
        // The limit is drawn again before each pass. The first edit always happens, a second
        // follows unless the draw is 0, and none comes after the eighth, so short runs of edits
        // are more common than long ones.
        for (int k = 0; k < 1 + static_cast<int>(rng() % 8); ++k) {
            const std::size_t at = rng() % text.size();
            switch (rng() % 4) {
                case 0:
                    text[at] = static_cast<char>(rng());
                    break;
                case 1:
                    // The count may be 0, and erase stops at the end of the text when fewer
                    // characters are left.
                    text.erase(at, rng() % 10);
                    break;
                case 2:
                    text.insert(at, Noise(rng, 12));
                    break;
                default:
                    // Plants references that climb out of the folder, start at the root or name a
                    // file URL, so lists read from the web folder have local targets to turn down.
                    text.insert(at, "\n../../x.m3u\n/etc/y.pls\nfile:///z.asx\n");
                    break;
            }
            // The next pass takes a remainder by text.size(), which must not be zero.
            if (text.empty()) text = "x";
        }
        // One round in five starts with the UTF-16 little-endian byte order mark, while the bytes
        // after it stay as they were.
        if (rng() % 5 == 0) text = "\xFF\xFE" + text;
        const std::string folder = folders[rng() % std::size(folders)];
        // Cleared before reading, so the check at the end of the round sees only this round's
        // paths.
        sources.opened.clear();
        CPlaylistFile list;
        // A refusal is a valid answer too: it skips the entry checks, but paths opened before it
        // still count below.
        if (ReadAs(list, folder + seed.name, text)) {
            ASSERT_EQ(list.entryCount, static_cast<int32_t>(list.entries.size())) << text;
            ASSERT_LE(list.entries.size(), text.size()) << text;
            for (const auto& entry : list.entries) ASSERT_NE(entry, nullptr);
            // Run before the opened paths are checked, so anything opened while resolving is
            // judged as well.
            list.ResolveEntryPaths();
        }
        // Only the second folder is a web one; rounds in the other two may ask for local paths.
        if (folder.starts_with("http")) {
            for (const std::string& path : sources.opened) {
                EXPECT_TRUE(util::IsWebOrStreamUrl(path.c_str())) << path << " from " << text;
            }
        }
    }
    util::SetMediaSources(nullptr);
}

}  // namespace
}  // namespace ovix::mp::testing
