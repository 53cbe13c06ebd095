// The parsers of outside data (tags, CUE sheets carried in tags, URLs, Base64,
// duration texts, file names) over random and corrupted input: an answer,
// never a crash, a hang or a result larger than the input allows. Fixed
// seeds; the sanitizer builds run the same cases.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "test_engine.h"
#include "util/player_context.h"
#include "util/stream_source.h"
#include "util/text.h"
#include "util/time_text.h"
#include "util/track_fill.h"
#include "util/track_text.h"
#include "util/url_coding.h"

namespace ovix::mp::util {
namespace {

// Bytes drawn mostly from the characters the parsers look at.
std::string Noise(std::mt19937& rng, size_t max) {
    static const std::string kInteresting =
        "0123456789()[]{}-_./\\:%+= \t\"'|cehTRACK\xC3\xA9\xEE\x80";
    std::string s(rng() % (max + 1), '\0');
    for (auto& c : s) {
        c = rng() % 4 == 0 ? static_cast<char>(rng()) : kInteresting[rng() % kInteresting.size()];
    }
    return s;
}

class Guessing : public IPlayerContext {
public:
    bool GetOption(EPlayerOption o) override { return o == EPlayerOption::GuessMetadata; }
};

TEST(Fuzz, TagNormalisationAndGuessing) {
    std::mt19937 rng(21);
    Guessing player;
    SetPlayerContext(&player);
    ITagCollection* tags = testing::NewTags();
    for (int round = 0; round < 400; ++round) {
        tags->Clear();
        for (uint32_t kind = 0; kind < kTagKindCount; ++kind) {
            if (rng() % 2 == 0) continue;
            const std::string value = Noise(rng, 40);
            if (rng() % 2 == 0) {
                testing::AddText(tags, GetTagKey(kind), value);
            } else {
                // UTF-16 units straight from the noise, unpaired surrogates included.
                std::u16string units;
                for (unsigned char c : value)
                    units.push_back(static_cast<char16_t>(c * 257 + rng()));
                units.push_back(0);
                ovix::sfx::STagItem item{GetTagKey(kind),
                                         ovix::sfx::kTagKindText16,
                                         0,
                                         units.data(),
                                         static_cast<uint32_t>(units.size() * 2),
                                         0};
                tags->Add(&item);
            }
        }
        STrackText record;
        ReadTagsIntoTrack(tags, &record, rng() & 0xF, nullptr, rng() & 0x5C);
        for (const auto& field : record.text) ASSERT_LE(field.length(), 64u);
        STrackIds ids;
        uint16_t track = 0;
        FillTrackFromTags(&record, &track, &ids, "/m/" + Noise(rng, 20), Noise(rng, 30), tags,
                          nullptr, rng() & 0x5C, rng() & 0xF);
        if (round % 4 == 0) {
            tags->Clear();
            GuessTagsFromPath("/music/" + Noise(rng, 20), Noise(rng, 40), tags);
        }
    }
    tags->Release();
    SetPlayerContext(nullptr);
}

TEST(Fuzz, CueSheetsInTags) {
    std::mt19937 rng(22);
    const std::string sheet =
        "REM GENRE Rock\nREM DISCNUMBER 2\nPERFORMER \"P\"\nTITLE \"T\"\nFILE \"a.wav\" WAVE\n"
        "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n    TITLE \"Two\n    INDEX 01 99:99:99\n";
    ITagCollection* tags = testing::NewTags();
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
        testing::AddText(tags, "TNID__CUESHEET", text);
        SPlaylistFile list;
        if (ReadEmbeddedCueSheet(tags, "/m", "a.flac", &list)) {
            ASSERT_EQ(list.kind, 3u);
            ASSERT_LE(list.entries.size(), text.size());
        }
    }
    tags->Release();
}

TEST(Fuzz, UrlBase64AndDurations) {
    std::mt19937 rng(23);
    for (int round = 0; round < 2000; ++round) {
        const std::string in = Noise(rng, round % 100 == 0 ? 5000 : 60);
        std::string out;
        UrlDecode(out, in.data(), in.size(), false);
        ASSERT_LE(out.size(), in.size());
        std::string encoded;
        UrlEncode(encoded, in.data(), in.size(), false);
        std::string back;
        UrlDecode(back, encoded.data(), encoded.size(), false);
        ASSERT_EQ(back, in);
        const std::u16string wide(in.begin(), in.end());
        WString w;
        UrlDecodeWide(w, reinterpret_cast<const unsigned short*>(wide.data()), wide.size(), false);
        ASSERT_LE(w.length(), in.size());
        SByteBlock block;
        if (Base64DecodeAppend(in.data(), in.size(), block)) {
            ASSERT_LE(block.length, in.size());
        }
        STimeFormat t{};
        ParseDurationText(in.c_str(), t);
        ASSERT_EQ(CompareNatural(in.c_str(), in.c_str()), 0);
        ASSERT_EQ(CompareNatural(in.c_str(), out.c_str()),
                  -CompareNatural(out.c_str(), in.c_str()));
    }
}

}  // namespace
}  // namespace ovix::mp::util
