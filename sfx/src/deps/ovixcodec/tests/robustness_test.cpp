// Damaged input and concurrent use: cut and bit-flipped files give answers, never a crash, a
// hang or runaway output; handles decode side by side on several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "fixtures.h"
#include "test_support.h"

namespace codec_test {
namespace {

class RobustnessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureLibrary(); }
};

// Opens and decodes damaged bytes; checks the answers stay within the contract.
void Exercise(const Bytes& data, bool seekable, const std::string& what) {
    MemoryStream memory;
    memory.data = data;
    xCodecIO io = MemoryStream::Callbacks(seekable);
    {
        Decoder d(&io);
        if (d.Open(&memory) == 1) {
            xDecStreamInfo info = d.Info();
            // Every text the record hands out is readable.
            for (const char* text : {info.title, info.artist, info.album, info.genre, info.year,
                                     info.comment, info.track, info.album_artist}) {
                if (text) (void)std::strlen(text);
            }
            EXPECT_GT(info.channels, 0) << what;
            uint8_t buffer[4096];
            uint64_t total = 0;
            int failures_in_a_row = 0;
            for (int calls = 0; calls < 20000; ++calls) {
                uint32_t got = 0xFFFFFFFF;
                int32_t r = Methods().xCodecDecProcess(d.handle, buffer, sizeof(buffer), &got);
                ASSERT_TRUE(r == 0 || r == 1 || r == 2) << what;
                ASSERT_LE(got, sizeof(buffer)) << what;
                total += got;
                if (r == 2) break;
                failures_in_a_row = r == 0 ? failures_in_a_row + 1 : 0;
                if (failures_in_a_row > 200) break;
                if (calls == 100) Methods().xCodecDecSeek(d.handle, 2, 0.1);
            }
            EXPECT_LT(total, 64u << 20) << what;
        }
    }
    EXPECT_LE(memory.close_calls, 1) << what;
}

// Cuts at many lengths and seeded random bit flips, in the header area and anywhere, through
// seekable and streamed callbacks.
TEST_F(RobustnessTest, CutAndCorruptedInputNeverCrashes) {
    const char* const names[] = {
        "flac", "alac_m4a", "aac_m4a", "aac_adts", "mp3",  "ac3",     "vorbis", "opus", "wmav2",
        "tta",  "wavpack",  "wav_ima", "eac3_mka", "mpc8", "real144", "mp2_ts", "dts",  "alac_caf"};
    Prepare(std::vector<std::string>(std::begin(names), std::end(names)), false);
    uint32_t seed = 1;
    for (const char* name : names) {
        Bytes original;
        ASSERT_TRUE(ReadFile(FixtureNamed(name).path, original));
        const size_t size = original.size();
        for (size_t cut : {size_t{0}, size_t{1}, size_t{4}, size_t{12}, size_t{45}, size_t{200},
                           size_t{1000}, size / 4, size / 2, size - 1}) {
            if (cut > size) continue;
            Bytes damaged(original.begin(), original.begin() + static_cast<ptrdiff_t>(cut));
            Exercise(damaged, cut % 2 == 0, std::string(name) + " cut " + std::to_string(cut));
        }
        std::mt19937 rng(seed++);
        for (int variant = 0; variant < 14; ++variant) {
            Bytes damaged = original;
            const size_t area = variant % 2 == 0 ? std::min<size_t>(size, 2048) : size;
            const int flips = 1 + variant * 3;
            for (int k = 0; k < flips; ++k) {
                size_t at = rng() % area;
                damaged[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
            }
            Exercise(damaged, variant % 3 != 0,
                     std::string(name) + " flips " + std::to_string(variant));
        }
    }
}

// A radio station cannot seek and does not end. One whose bytes are not what its type says (here
// an MP3 cut into an HTTP chunked body's pieces, as a source sending chunks to a server that does
// not take them leaves the station's feed) must end its open after a bounded read: a station's
// sound is opened on the player's main thread, and FFmpeg's own limits read megabytes there,
// minutes of a real-time feed. A clean station joined in the middle of a frame, as a listener
// joins one, still opens and plays.
TEST_F(RobustnessTest, AStationThatCannotSeekEndsItsOpenWithinABoundedRead) {
    Prepare({"mp3"}, false);
    Bytes mp3;
    ASSERT_TRUE(ReadFile(FixtureNamed("mp3").path, mp3));
    ASSERT_GT(mp3.size(), 4096u);
    constexpr size_t kEndless = 6u << 20;  // more than FFmpeg's own limits read
    // The fixture is a 128 kbit/s, 44.1 kHz MP3 after an ID3v2 tag: its frames are 417 bytes,
    // 418 with the padding bit; each went out as a chunk of its own, as the encoder wrote it.
    ASSERT_EQ(std::memcmp(mp3.data(), "ID3", 3), 0);
    const size_t first = 10 + ((size_t{mp3[6]} << 21) | (size_t{mp3[7]} << 14) |
                               (size_t{mp3[8]} << 7) | size_t{mp3[9]});
    Bytes chunked;
    while (chunked.size() < kEndless) {
        for (size_t at = first; at + 4 <= mp3.size();) {
            ASSERT_EQ(mp3[at], 0xFF) << at;
            const size_t n = std::min<size_t>(417 + ((mp3[at + 2] >> 1) & 1), mp3.size() - at);
            char line[16];
            const int head = std::snprintf(line, sizeof line, "%zx\r\n", n);
            chunked.insert(chunked.end(), line, line + head);
            chunked.insert(chunked.end(), mp3.begin() + static_cast<ptrdiff_t>(at),
                           mp3.begin() + static_cast<ptrdiff_t>(at + n));
            chunked.push_back('\r');
            chunked.push_back('\n');
            at += n;
        }
    }
    Bytes joined(mp3.begin() + 1001, mp3.end());

    const struct {
        const char* what;
        const Bytes* bytes;
        bool plays;
    } cases[] = {{"chunk framing in the audio", &chunked, false},
                 {"a clean station joined mid-frame", &joined, true}};
    for (const auto& c : cases) {
        MemoryStream memory;
        memory.data = *c.bytes;
        xCodecIO io = MemoryStream::Callbacks(false);
        Decoder d(&io);
        const int32_t opened = d.Open(&memory, "audio/mpeg");
        // The probe's bound and the read-ahead buffers on top of it (FFmpeg's own limits read
        // five megabytes).
        EXPECT_LE(memory.pos, 512 << 10) << c.what;
        if (!c.plays) continue;
        ASSERT_EQ(opened, 1) << c.what;
        Bytes out;
        EXPECT_TRUE(DecodeAll(d.handle, 4096, out)) << c.what;
        EXPECT_GT(out.size(), 0u) << c.what;
    }
}

// Handles are independent: several threads decode at once and each gets ffmpeg's samples.
TEST_F(RobustnessTest, HandlesDecodeConcurrently) {
    const char* const names[] = {"flac", "aac_m4a", "mp3",      "vorbis",
                                 "opus", "wavpack", "alac_caf", "wav_s24"};
    Prepare(std::vector<std::string>(std::begin(names), std::end(names)), true);
    std::vector<Bytes> references;
    for (const char* name : names) {
        references.push_back(ReferenceOf(name));
        ASSERT_FALSE(references.back().empty()) << name;
    }
    constexpr int kThreads = 6;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                for (size_t i = 0; i < std::size(names); ++i) {
                    size_t k = (i + static_cast<size_t>(t)) % std::size(names);
                    Decoder d;
                    Bytes out;
                    if (d.Open(const_cast<char*>(FixtureNamed(names[k]).path.c_str())) != 1 ||
                        !DecodeAll(d.handle, 3000 + 512 * static_cast<uint32_t>(t), out) ||
                        out != references[k]) {
                        ++mismatches[t];
                    }
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace codec_test
