// CUE sheets carried in tags over random and corrupted input: an answer, never a crash, a hang or a
// result larger than the input allows. Fixed seeds; the sanitizer builds run
// the same cases.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "fuzz_noise.h"
#include "playlists/kinds/playlist_file.h"
#include "test_engine.h"
#include "util/text.h"

namespace ovix::mp::playlists {
namespace {

using util::testing::Noise;

TEST(Fuzz, CueSheetsInTags) {
    std::mt19937 rng(22);
    const std::string sheet =
        "REM GENRE Rock\nREM DISCNUMBER 2\nPERFORMER \"P\"\nTITLE \"T\"\nFILE \"a.wav\" WAVE\n"
        "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n    TITLE \"Two\n    INDEX 01 99:99:99\n";
    ITagCollection* tags = util::testing::NewTags();
    for (int round = 0; round < 300; ++round) {
        std::string text = sheet;
        for (int k = 0; k < 1 + static_cast<int>(rng() % 8); ++k) {
            const size_t at = rng() % text.size();
            switch (rng() % 3) {
                case 0:
                    text[at] = static_cast<char>(rng());
                    break;
                case 1:
                    text.erase(at, rng() % 10);
                    break;
                default:
                    text.insert(at, Noise(rng, 12));
                    break;
            }
            if (text.empty()) text = "x";
        }
        tags->Clear();
        util::testing::AddText(tags, "TNID__CUESHEET", text);
        CPlaylistFile list;
        if (ReadEmbeddedCueSheet(tags, "/m", "a.flac", &list)) {
            ASSERT_EQ(list.kind, 3u);
            ASSERT_LE(list.entries.size(), text.size());
        }
    }
    tags->Release();
}

}  // namespace
}  // namespace ovix::mp::playlists
