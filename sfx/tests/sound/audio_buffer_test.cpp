// The shared-data registries: find adds a reference, the last release takes
// an entry out before it is destroyed, and concurrent finds never see a
// dying entry.
#include "sound/audio_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace ovix::OVIX_SFX_NS {
namespace {

struct Registries : ::testing::Test {
    void SetUp() override {
        CreateAudioBufferRegistry();
        CreateMemoryDataRegistry();
    }
    void TearDown() override {
        DestroyAudioBufferRegistry();
        DestroyMemoryDataRegistry();
    }
};

// The byte store behind a memory PCM copy: a write whose growth fails empties
// the block and takes nothing, so the decoding that feeds it stops with "no
// memory" instead of playing a copy with a hole; a write of nothing takes
// nothing and fails nothing; a read past the end delivers and writes nothing.
TEST(MemoryCopyStore, FailedGrowthTakesNothing) {
    SMemData* data = CreateMemData(0);
    ASSERT_NE(data, nullptr);
    auto* store = new CStaticSndCallback(data);
    EXPECT_EQ(store->Write("abcdefgh", 8), 8u);
    EXPECT_EQ(data->used, 8u);
    EXPECT_EQ(store->Write("x", 0), 0u);
    EXPECT_EQ(data->used, 8u);

    // A block that would pass 4 GiB cannot grow; the length is faked, the
    // check comes before any copy.
    data->used = 0xFFFFFFF0u;
    EXPECT_EQ(store->Write("0123456789abcdefghij", 20), 0u);
    EXPECT_EQ(data->used, 0u);  // emptied, as the store's contract says

    EXPECT_EQ(store->Write("wxyz", 4), 4u);
    char got[8];
    std::memset(got, '#', sizeof got);
    EXPECT_EQ(store->Read(got, sizeof got), 4u);
    EXPECT_EQ(std::string(got, 4), "wxyz");
    EXPECT_EQ(got[4], '#');
    std::memset(got, '#', sizeof got);
    EXPECT_EQ(store->Read(got, sizeof got), 0u);
    EXPECT_EQ(got[0], '#');
    EXPECT_TRUE(store->SetPosition(3));
    EXPECT_FALSE(store->SetPosition(4));
    store->Destroy();
    ReleaseMemData(data);
}

TEST_F(Registries, BufferRegisterFindRelease) {
    SAudioFormat format{};
    MakeAudioFormat(&format, 2, 16, 44100);
    SAudioBuffer* buffer = nullptr;
    ASSERT_EQ(CreateBuffer(&format, 64, &buffer), 0u);
    EXPECT_EQ(buffer->filled, 64u);
    EXPECT_EQ(buffer->capacity, 64u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->data) % 16, 0u);
    EXPECT_EQ(std::memcmp(&buffer->format, &format, sizeof(format)), 0);
    EXPECT_EQ(RegisterBuffer(buffer), 3u);  // no id
    buffer->id = 77;
    EXPECT_EQ(RegisterBuffer(buffer), 0u);
    EXPECT_EQ(RegisterBuffer(buffer), 5u);

    SAudioBuffer* found = FindBuffer(77);
    ASSERT_EQ(found, buffer);
    EXPECT_EQ(buffer->ref_count(), 2);
    ReleaseBuffer(found);
    EXPECT_EQ(FindBuffer(78), nullptr);
    ReleaseBuffer(buffer);  // last: leaves the registry
    EXPECT_EQ(FindBuffer(77), nullptr);
}

TEST_F(Registries, MemDataLastReleaseLeavesRegistry) {
    SMemData* data = CreateMemData(5);
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->Append("abcd", 4));
    EXPECT_TRUE(InsertMemData(data));
    SMemData* other = CreateMemData(5);
    EXPECT_FALSE(InsertMemData(other));  // id taken
    ReleaseMemData(other);
    SMemData* zero = CreateMemData(0);
    EXPECT_FALSE(InsertMemData(zero));
    ReleaseMemData(zero);

    SMemData* found = FindMemData(5);
    ASSERT_EQ(found, data);
    EXPECT_EQ(found->used, 4u);
    ReleaseMemData(data);
    EXPECT_EQ(FindMemData(5), found);  // still held by `found` (and now again)
    ReleaseMemData(found);
    ReleaseMemData(found);
    EXPECT_EQ(FindMemData(5), nullptr);
}

// Finds racing with last releases: a find either misses or gets a live
// entry whose content is intact (ASan/TSan catch a use after free).
TEST_F(Registries, ConcurrentFindAndLastRelease) {
    constexpr int kRounds = 2000;
    std::atomic<bool> stop{false};
    std::atomic<int> hits{0};
    std::vector<std::thread> finders;
    for (int t = 0; t < 3; ++t) {
        finders.emplace_back([&] {
            while (!stop.load()) {
                if (SAudioBuffer* b = FindBuffer(9)) {
                    EXPECT_EQ(b->data[0], 0x5A);
                    ReleaseBuffer(b);
                    hits.fetch_add(1);
                }
                if (SMemData* m = FindMemData(9)) {
                    EXPECT_EQ(m->data[0], 0x5A);
                    ReleaseMemData(m);
                    hits.fetch_add(1);
                }
                // Leaves the core to the releasing thread on a machine with
                // fewer cores than threads.
                std::this_thread::yield();
            }
        });
    }
    for (int i = 0; i < kRounds; ++i) {
        SAudioBuffer* b = nullptr;
        ASSERT_EQ(CreateBuffer(nullptr, 16, &b), 0u);
        b->data[0] = 0x5A;
        b->id = 9;
        // A finder may still hold the previous round's entry: then this
        // round's entry stays private.
        const uint32_t reg = RegisterBuffer(b);
        ASSERT_TRUE(reg == 0 || reg == 5);
        SMemData* m = CreateMemData(9);
        const uint8_t byte = 0x5A;
        ASSERT_TRUE(m->Append(&byte, 1));
        InsertMemData(m);
        std::this_thread::yield();
        ReleaseBuffer(b);
        ReleaseMemData(m);
    }
    stop = true;
    for (auto& t : finders) t.join();
    EXPECT_EQ(FindBuffer(9), nullptr);
    EXPECT_EQ(FindMemData(9), nullptr);
}

// The sharing id is CRC-64/XZ of the path bytes followed by the format
// record, checked against Python's own implementation of the checksum.
TEST(SharedDataId, MatchesCrc64Xz) {
    SAudioFormat format{};
    MakeAudioFormat(&format, 2, 16, 44100);
    format.totalFrames = 1000;
    const char* path = "/music/a.wav";
    std::string bytes(path);
    bytes.append(reinterpret_cast<const char*>(&format), sizeof(format));
    std::string hex;
    for (unsigned char c : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    const std::string cmd =
        "/usr/bin/python3 -c \"import sys\n"
        "d=bytes.fromhex('" +
        hex +
        "')\n"
        "p=0xC96C5795D7870F42\n"
        "c=0xFFFFFFFFFFFFFFFF\n"
        "for b in d:\n"
        "  c^=b\n"
        "  for _ in range(8): c=(c>>1)^p if c&1 else c>>1\n"
        "print('%016x'%(c^0xFFFFFFFFFFFFFFFF))\"";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
    pclose(pipe);
    EXPECT_EQ(SharedDataId(path, format), std::stoull(line, nullptr, 16));
}

}  // namespace
}  // namespace ovix::OVIX_SFX_NS
