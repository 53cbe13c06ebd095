// Tags and file names over random and corrupted input: an answer, never a crash, a hang or a
// result larger than the input allows. Fixed seeds; the sanitizer builds run
// the same cases.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "fuzz_noise.h"
#include "test_engine.h"
#include "tracks/track_fill.h"
#include "tracks/track_text.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp::util {
namespace {

using testing::Noise;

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

}  // namespace
}  // namespace ovix::mp::util
