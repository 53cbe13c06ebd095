// Archives and paths from outside over random and corrupted input: an
// answer, never a crash, a hang, a file outside the destination or more
// bytes than the limit allows. Fixed seeds; the sanitizer builds run the
// same cases.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "fs/icy_probe.h"
#include "fs/source_paths.h"
#include "fs/zip_archive.h"
#include "fuzz_noise.h"
#include "kestrov/testing.h"
#include "kinds/file_kinds.h"

namespace ovix::mp::fs {
namespace {

namespace stdfs = std::filesystem;
using util::testing::Noise;

uint64_t BytesBelow(const std::string& folder) {
    uint64_t total = 0;
    for (const auto& e : stdfs::recursive_directory_iterator(folder)) {
        if (e.is_regular_file()) total += e.file_size();
    }
    return total;
}

// A station's bytes at random, in random pieces: the demux hands on no
// more audio than came, no block longer than a length byte can ask for, and
// never stops.
TEST(Fuzz, StationStreamsWithTheirMetadata) {
    std::mt19937 rng(57);
    for (int round = 0; round < 300; ++round) {
        CIcyDemux demux;
        demux.Start(1 + rng() % 64);
        size_t fed = 0, audio = 0;
        for (int piece = 0; piece < 40; ++piece) {
            const std::string bytes = Noise(rng, 300);
            fed += bytes.size();
            demux.Feed(
                bytes.data(), bytes.size(), [&](const char*, size_t n) { audio += n; },
                [&](const std::string& block) { ASSERT_LE(block.size(), 255u * 16u); });
        }
        EXPECT_LE(audio, fed);
    }
}

TEST(Fuzz, CorruptedArchives) {
    kestrov::testing::TempDir dir("zip-fuzz");
    ASSERT_TRUE(dir.ok());
    const std::string src = dir.File("src");
    stdfs::create_directories(src + "/a/b");
    ASSERT_TRUE(kestrov::testing::WriteFile(src + "/one.txt", std::string(3000, 'x')));
    ASSERT_TRUE(kestrov::testing::WriteFile(src + "/a/two.txt", std::string("two")));
    ASSERT_TRUE(kestrov::testing::WriteFile(src + "/a/b/three", std::string(500, '3')));
    const std::string archive = dir.File("good.zip");
    ASSERT_TRUE(CreateZipArchive(archive, src, nullptr));
    const kestrov::testing::Bytes good = kestrov::testing::ReadFile(archive);

    // Everything extraction writes stays in "out", which is emptied each
    // round; the limit holds.
    const std::string bad = dir.File("bad.zip");
    const std::string out = dir.File("out");
    constexpr uint64_t kLimit = 2000;
    std::mt19937 rng(31);
    for (int round = 0; round < 200; ++round) {
        kestrov::testing::Bytes bytes = good;
        for (int k = 0; k < 1 + static_cast<int>(rng() % 6); ++k) {
            const size_t at = rng() % bytes.size();
            if (rng() % 3 == 0) {
                const std::string noise = Noise(rng, 8);
                bytes.insert(bytes.begin() + static_cast<long>(at), noise.begin(), noise.end());
            } else {
                bytes[at] = static_cast<uint8_t>(rng());
            }
        }
        ASSERT_TRUE(kestrov::testing::WriteFile(bad, bytes));
        VerifyZipArchive(bad);
        ExtractZipArchive(bad, out, kLimit);
        if (stdfs::exists(out)) {
            ASSERT_LE(BytesBelow(out), kLimit) << round;
            stdfs::remove_all(out);
        }
        size_t entries = 0;
        for ([[maybe_unused]] const auto& e : stdfs::directory_iterator(dir.path())) ++entries;
        ASSERT_EQ(entries, 3u) << round;  // src, good.zip, bad.zip
    }
}

TEST(Fuzz, PathTexts) {
    InitFileKindTables();
    std::mt19937 rng(32);
    const char* const kStarts[] = {"",          "/",       "smb://",  "upnp://",
                                   "ftp://",    "idoc://", "uwps://", "usd7://",
                                   "itunes://", "C:\\",    "http://"};
    for (int round = 0; round < 2000; ++round) {
        std::string path = kStarts[rng() % std::size(kStarts)] + Noise(rng, 40);
        std::string shown = path;
        MakeDisplayPath(shown);
        ASSERT_FALSE(shown.empty());
        std::string cleaned = path;
        NormalizePlaylistPath(cleaned);
        ASSERT_EQ(cleaned.size(), path.size());
        MimeTypeFromPath(path.c_str(), static_cast<uint32_t>(path.size()));
        std::string rebased;
        CUniString<std::string> view(rebased);
        const std::string base = path.substr(0, rng() % (path.size() + 1));
        if (RebasePath(view, base, "/new", path.c_str())) {
            ASSERT_EQ(rebased.compare(0, 5, "/new/"), 0) << path;
        }
    }
    FreeFileKindTables();
}

}  // namespace
}  // namespace ovix::mp::fs
