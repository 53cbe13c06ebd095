// Every reader over cut and corrupted tags: an answer, never a crash, a hang
// or a block larger than the input. Fixed seeds; the sanitizer build runs the
// same cases.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sfx/tag_reader.h"
#include "tag_test_support.h"

namespace {

namespace sfxns = ovix::OVIX_SFX_NS;
using Bytes = std::vector<uint8_t>;

const char* const kFixtures[] = {"v1.bin",
                                 "v23.bin",
                                 "v24.bin",
                                 "v22.bin",
                                 "v22_rva.bin",
                                 "v24_unsync.bin",
                                 "v24_compressed.bin",
                                 "v23_ext.bin",
                                 "v24_ext.bin",
                                 "ape.bin",
                                 "ape_v1.bin",
                                 "both.bin",
                                 "broken.bin"};

// Reads every way the engine does and checks what was asked of the collection.
void ReadAllWays(Bytes& bytes, std::mt19937& rng) {
    for (int way = 0; way < 4; ++way) {
        // A stream that cannot tell its size is read in doubling steps.
        const uint64_t limit = way == 3 ? 2 * bytes.size() + 4096 + 16 : bytes.size() + 16;
        tag_test::CountingCollection c;
        sfxns::STagGainInfo gain{};
        sfxns::STagGaplessInfo gapless{};
        uint64_t length = 0;
        ovix::IFile* file = way == 3 ? tag_test::NewSizelessFile(bytes) : nullptr;
        tag_test::MemoryFile memory(bytes);
        if (file == nullptr)
            file = memory.get();
        else
            memory.get()->AddRef();
        const int64_t ape_position =
            way == 1 && !bytes.empty() ? static_cast<int64_t>(rng() % bytes.size()) : 0;
        const bool no_pictures = way == 2;
        sfxns::ReadTagsAt(&c, file, 0, ape_position, no_pictures, &gain, &gapless, &length);
        if (way == 2) {
            SCOPED_TRACE("header-less APEv2 at a random position");
            if (!bytes.empty()) file->Seek(rng() % bytes.size(), ovix::kSeekBegin);
            sfxns::ReadAPEv2Tag(&c, file, 0, false, &gain, true);
        }
        if (way == 3) file->Release();
        ASSERT_LE(c.largest_block, limit) << "way " << way;
        // Texts grow at most 3 bytes per UTF-16 unit plus time stamps per lyric line.
        ASSERT_LE(c.largest_item, 4 * bytes.size() + 64) << "way " << way;
        ASSERT_LE(gain.flags, 3u);
        ASSERT_LE(gapless.gapless, 1u);
    }
}

TEST(TagFuzz, CutFixtures) {
    std::string error;
    ASSERT_FALSE(tag_test::FixtureDir(&error).empty()) << error;
    std::mt19937 rng(1234);
    for (const char* name : kFixtures) {
        const Bytes whole = tag_test::LoadFixture(name);
        ASSERT_FALSE(whole.empty()) << name;
        // Cut from the end (tags at the start lose their tails) and from the
        // start (tags at the end lose their heads).
        for (size_t n = 0; n <= whole.size(); ++n) {
            Bytes head(whole.begin(), whole.begin() + n);
            ReadAllWays(head, rng);
            Bytes tail(whole.end() - n, whole.end());
            ReadAllWays(tail, rng);
            if (HasFatalFailure()) FAIL() << name << " cut at " << n;
        }
    }
}

TEST(TagFuzz, CorruptedFixtures) {
    std::string error;
    ASSERT_FALSE(tag_test::FixtureDir(&error).empty()) << error;
    std::mt19937 rng(5678);
    // Values that make sizes, counts and flags extreme.
    const uint8_t kHostile[] = {0x00, 0xFF, 0x7F, 0x80, 0xFE, 0x01, 0x20, 0x40};
    for (const char* name : kFixtures) {
        const Bytes whole = tag_test::LoadFixture(name);
        ASSERT_FALSE(whole.empty()) << name;
        for (int round = 0; round < 600; ++round) {
            Bytes bytes = whole;
            const int changes = 1 + static_cast<int>(rng() % 8);
            for (int i = 0; i < changes; ++i) {
                const size_t at = rng() % bytes.size();
                if (rng() % 2 == 0)
                    bytes[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
                else
                    bytes[at] = kHostile[rng() % sizeof kHostile];
            }
            ReadAllWays(bytes, rng);
            if (HasFatalFailure()) FAIL() << name << " round " << round;
        }
    }
}

TEST(TagFuzz, HostileSizesInSmallFiles) {
    // Tiny files whose headers claim the largest sizes each field can hold.
    auto id3 = [](uint8_t version, Bytes size, Bytes frame_header, uint8_t flags = 0) {
        Bytes b = {'I', 'D', '3', version, 0, flags};
        b.insert(b.end(), size.begin(), size.end());
        b.insert(b.end(), frame_header.begin(), frame_header.end());
        b.resize(b.size() + 40, 'x');
        return b;
    };
    const Bytes huge = {0x7F, 0x7F, 0x7F, 0x7F};
    const Bytes all_ones = {0xFF, 0xFF, 0xFF, 0xFF};
    const std::vector<Bytes> files = {
        id3(4, huge, {'A', 'P', 'I', 'C', 0x7F, 0x7F, 0x7F, 0x70, 0, 0}),
        id3(4, huge, {'A', 'P', 'I', 'C', 0x7F, 0x7F, 0x7F, 0x70, 0, 0x02}),  // unsynchronised
        id3(4, huge, {'S', 'Y', 'L', 'T', 0x7F, 0x7F, 0x7F, 0x70, 0, 0}),
        id3(3, all_ones, {'U', 'S', 'L', 'T', 0xFF, 0xFF, 0xFF, 0x00, 0, 0}),
        id3(3, all_ones, {'C', 'O', 'M', 'M', 0x00, 0x00, 0xFF, 0xF0, 0, 0}),
        id3(3, all_ones, {'T', 'I', 'T', '2', 0xFF, 0xFF, 0xFF, 0x00, 0, 0}),
        id3(2, huge, {'P', 'I', 'C', 0xFF, 0xFF, 0xF0}),
        id3(3, all_ones, {0xFF, 0xFF, 0xFF, 0xF0, 0, 0, 0, 0, 0, 0}, 0x40),  // extended header
        id3(4, all_ones, {0x7F, 0x7F, 0x7F, 0x7F, 1, 0, 0, 0, 0, 0}, 0x40),
    };
    std::mt19937 rng(9);
    for (Bytes f : files) {
        ReadAllWays(f, rng);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
