#include "upnp/stream_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace ovix::mp::upnp {
namespace {

// An encoder that writes a header when it starts and a counting byte
// pattern (or 16-bit little-endian samples) for each chunk.
class CFakeEncoder : public IStreamEncoder {
public:
    CFakeEncoder(CUpnpFile& file, uint32_t chunk_bytes, uint32_t header)
        : file_(file), chunk_bytes_(chunk_bytes), header_(header) {}
    int32_t StartEncoder() override {
        ++starts;
        if (fail_start) return 5;
        std::vector<uint8_t> header(header_, 'H');
        if (!header.empty()) file_.Write(header.data(), static_cast<uint32_t>(header.size()));
        return 0;
    }
    bool RenderChunk() override {
        ++chunks;
        std::vector<uint8_t> bytes(chunk_bytes_);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(next_++);
        file_.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return true;
    }
    std::atomic<int> starts{0};
    std::atomic<int> chunks{0};
    bool fail_start = false;

private:
    CUpnpFile& file_;
    uint32_t chunk_bytes_;
    uint32_t header_;
    uint32_t next_ = 0;
};

CUpnpFile::SBinding Binding(IStreamEncoder* encoder, uint32_t buffer_ms, uint32_t chunk) {
    CUpnpFile::SBinding b;
    b.encoder = encoder;
    b.format.channels = 2;
    b.format.bitsPerSample = 16;
    b.format.sampleRate = 44100;
    b.format.blockAlign = 4;
    b.buffer_ms = buffer_ms;
    b.chunk = chunk;
    return b;
}

TEST(UpnpStreamFile, ReadsWholeChunksAndCarriesTheRest) {
    CUpnpFile file;
    CFakeEncoder encoder(file, 1024 * 4, 0);
    file.Bind(Binding(&encoder, 100, 1024));
    std::vector<uint8_t> buffer(10000);
    EXPECT_EQ(file.Read(buffer.data(), 10000), 8192u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[8191], static_cast<uint8_t>(8191));
    // The next Read goes on where the last stopped.
    EXPECT_EQ(file.Read(buffer.data(), 4096), 4096u);
    EXPECT_EQ(buffer[0], static_cast<uint8_t>(8192));
    EXPECT_EQ(file.Position(), 8192 + 4096);
    EXPECT_EQ(encoder.starts, 1);
}

TEST(UpnpStreamFile, ShortReadStillStartsTheEncoder) {
    CUpnpFile file;
    CFakeEncoder encoder(file, 1024 * 4, 0);
    file.Bind(Binding(&encoder, 100, 1024));
    std::vector<uint8_t> buffer(4095);
    EXPECT_EQ(file.Read(buffer.data(), 4095), 0u);
    EXPECT_EQ(encoder.starts, 1);
}

TEST(UpnpStreamFile, FirstReadHandsOutTheThreshold) {
    CUpnpFile file;
    // A compressing encoder: a 42-byte header and 10 bytes per chunk.
    CFakeEncoder encoder(file, 10, 42);
    CUpnpFile::SBinding b = Binding(&encoder, 20, 64);
    b.first_threshold = 128;
    file.Bind(b);
    std::vector<uint8_t> buffer(64 * 4 * 100);
    const uint32_t got = file.Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
    EXPECT_GE(got, 128u);
    EXPECT_EQ(std::memcmp(buffer.data(), std::string(42, 'H').data(), 42), 0);
}

TEST(UpnpStreamFile, RawPcmIsBigEndianWithoutHeader) {
    CUpnpFile file;
    CFakeEncoder encoder(file, 1024 * 4, 44);
    CUpnpFile::SBinding b = Binding(&encoder, 50, 1024);
    b.swap_bits = 16;
    file.Bind(b);
    std::vector<uint8_t> buffer(4096);
    ASSERT_EQ(file.Read(buffer.data(), 4096), 4096u);
    // Pairs 00 01, 02 03 ... arrive swapped.
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[1], 0);
    EXPECT_EQ(buffer[2], 3);
    EXPECT_EQ(buffer[3], 2);
}

TEST(UpnpStreamFile, LongPauseGivesOneBufferTime) {
    CUpnpFile file;
    CFakeEncoder encoder(file, 441 * 4, 0);
    file.Bind(Binding(&encoder, 20, 441));  // 2 chunks per buffer time
    std::vector<uint8_t> buffer(441 * 4 * 200);
    ASSERT_GT(file.Read(buffer.data(), static_cast<uint32_t>(buffer.size())), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // ten buffer times
    const int before = encoder.chunks;
    ASSERT_GT(file.Read(buffer.data(), static_cast<uint32_t>(buffer.size())), 0u);
    // Ten buffer times would be 20 chunks at once.
    EXPECT_LE(encoder.chunks - before, 6);
}

TEST(UpnpStreamFile, UnbindEndsASleepingRead) {
    CUpnpFile file;
    // One-second chunks: after the first burst a Read waits about a second
    // for the next chunk's time.
    CFakeEncoder encoder(file, 44100 * 4, 0);
    file.Bind(Binding(&encoder, 20, 44100));
    std::vector<uint8_t> buffer(44100 * 4);
    ASSERT_GT(file.Read(buffer.data(), static_cast<uint32_t>(buffer.size())), 0u);
    std::thread unbind([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        file.Unbind();
    });
    EXPECT_EQ(file.Read(buffer.data(), static_cast<uint32_t>(buffer.size())), 0u);
    unbind.join();
    EXPECT_EQ(encoder.chunks, 1);
    EXPECT_EQ(file.Read(buffer.data(), static_cast<uint32_t>(buffer.size())), 0u);
}

// A renderer that opens the stream again (GStreamer reads a first response
// for a moment and drops it): the newcomer gets the stream from its start,
// the dropped one reads its end, and a new binding ends every old reader.
TEST(UpnpStreamFile, NewestReaderGetsTheStreamFromItsStart) {
    CUpnpFile file;
    CFakeEncoder encoder(file, 1024 * 4, 44);
    file.Bind(Binding(&encoder, 50, 1024));
    CUpnpFile::SReader first = file.OpenReader();
    std::vector<uint8_t> a(16384);
    const uint32_t got = file.ReadFor(first, a.data(), 16384);
    ASSERT_GT(got, 44u);
    EXPECT_EQ(a[0], 'H');
    EXPECT_EQ(first.cursor, got);

    CUpnpFile::SReader second = file.OpenReader();
    std::vector<uint8_t> b(got + 4096);
    // Again what the first had, in reads of any length, then the stream
    // goes on where it is; the newcomer's second read ended the first.
    ASSERT_EQ(file.ReadFor(second, b.data(), 100), 100u);
    ASSERT_EQ(file.ReadFor(second, b.data() + 100, got), got - 100);
    EXPECT_EQ(file.ReadFor(first, b.data() + got, 4096), 0u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + got),
              std::vector<uint8_t>(a.begin(), a.begin() + got));
    ASSERT_EQ(file.ReadFor(second, b.data() + got, 4096), 4096u);
    EXPECT_EQ(b[got], static_cast<uint8_t>(got - 44));
    EXPECT_EQ(encoder.starts, 1);

    file.Bind(Binding(&encoder, 50, 1024));
    EXPECT_EQ(file.ReadFor(second, b.data(), 4096), 0u);
}

// A renderer's first request, dropped for a second one that the server came
// to sooner, is opened last: it is given the stream from its start and
// leaves the stream to the reader that holds it, which goes on where it was.
// A newcomer whose client takes that first response takes the stream over
// at its next read.
TEST(UpnpStreamFile, ADroppedNewcomerLeavesTheStreamToItsReader) {
    CUpnpFile file;
    CFakeEncoder encoder(file, 1024 * 4, 44);
    file.Bind(Binding(&encoder, 50, 1024));
    CUpnpFile::SReader live = file.OpenReader();
    std::vector<uint8_t> a(16384);
    const uint32_t got = file.ReadFor(live, a.data(), 16384);
    ASSERT_GT(got, 44u);
    const std::vector<uint8_t> start(a.begin(), a.begin() + got);

    CUpnpFile::SReader dropped = file.OpenReader();
    std::vector<uint8_t> b(32768);
    ASSERT_EQ(file.ReadFor(dropped, b.data(), 32768), got);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + got), start);
    // Its client is gone: it reads no more.
    ASSERT_EQ(file.ReadFor(live, a.data(), 4096), 4096u);
    EXPECT_EQ(a[0], static_cast<uint8_t>(got - 44)) << "the live reader goes on where it was";

    CUpnpFile::SReader next = file.OpenReader();
    ASSERT_EQ(file.ReadFor(next, b.data(), 32768), got + 4096);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + got), start);
    ASSERT_EQ(file.ReadFor(next, b.data(), 4096), 4096u);
    EXPECT_EQ(b[0], static_cast<uint8_t>(got + 4096 - 44));
    EXPECT_EQ(file.ReadFor(live, a.data(), 4096), 0u);
    EXPECT_EQ(encoder.starts, 1);
}

// Past the bytes kept for a new reader, a newcomer goes on where the stream
// is: 1 s of a 6 MB/s stream is handed out in the first burst.
TEST(UpnpStreamFile, LateReaderGoesOnWhereTheStreamIs) {
    CUpnpFile file;
    CFakeEncoder encoder(file, 4096 * 16, 0);
    CUpnpFile::SBinding binding = Binding(&encoder, 1000, 4096);
    binding.format.sampleRate = 384000;
    binding.format.blockAlign = 16;
    file.Bind(binding);
    CUpnpFile::SReader first = file.OpenReader();
    std::vector<uint8_t> buffer(8u << 20);
    const uint32_t got = file.ReadFor(first, buffer.data(), static_cast<uint32_t>(buffer.size()));
    ASSERT_GT(got, CUpnpFile::kReplayLimit);
    CUpnpFile::SReader late = file.OpenReader();
    ASSERT_GT(file.ReadFor(late, buffer.data(), 4096 * 16), 0u);
    EXPECT_EQ(buffer[0], static_cast<uint8_t>(got));
    EXPECT_EQ(late.cursor, static_cast<int64_t>(got) + 4096 * 16);
}

TEST(UpnpStreamFile, FailuresAndUnboundFile) {
    CUpnpFile file;
    std::vector<uint8_t> buffer(8192);
    EXPECT_EQ(file.Read(buffer.data(), 8192), 0u);  // never bound
    EXPECT_EQ(file.Write(buffer.data(), 10), 0u);
    EXPECT_FALSE(file.Seek(0, ovix::kSeekCurrent));
    CFakeEncoder encoder(file, 4096, 0);
    encoder.fail_start = true;
    file.Bind(Binding(&encoder, 20, 1024));
    EXPECT_EQ(file.Read(buffer.data(), 8192), 0u);
    EXPECT_FALSE(file.IsBound());  // a failed start unbinds
}

// Seeks as a container writer makes them inside the running Read.
class CSeekingEncoder : public IStreamEncoder {
public:
    explicit CSeekingEncoder(CUpnpFile& file) : file_(file) {}
    int32_t StartEncoder() override { return 0; }
    bool RenderChunk() override {
        uint8_t four[4] = {1, 2, 3, 4};
        file_.Write(four, 4);
        results.push_back(file_.Seek(-4, ovix::kSeekCurrent));       // back over what it wrote
        results.push_back(file_.Seek(-100000, ovix::kSeekCurrent));  // before the buffer
        results.push_back(file_.Seek(0, ovix::kSeekCurrent));
        results.push_back(file_.Seek(4, ovix::kSeekBegin));  // forward to 4
        results.push_back(file_.Seek(0, ovix::kSeekEnd));    // never from the end
        results.push_back(file_.Seek(1 << 30, ovix::kSeekCurrent));
        std::vector<uint8_t> rest(4092, 9);
        file_.Write(rest.data(), 4092);
        return true;
    }
    std::vector<bool> results;

private:
    CUpnpFile& file_;
};

TEST(UpnpStreamFile, SeeksStayInsideTheRead) {
    CUpnpFile file;
    CSeekingEncoder encoder(file);
    file.Bind(Binding(&encoder, 20, 1024));
    std::vector<uint8_t> buffer(4096);
    ASSERT_EQ(file.Read(buffer.data(), 4096), 4096u);
    ASSERT_GE(encoder.results.size(), 6u);
    EXPECT_EQ(encoder.results[0], true);
    EXPECT_EQ(encoder.results[1], false);
    EXPECT_EQ(encoder.results[2], true);
    EXPECT_EQ(encoder.results[3], true);
    EXPECT_EQ(encoder.results[4], false);
    EXPECT_EQ(encoder.results[5], false);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[4], 9);
}

}  // namespace
}  // namespace ovix::mp::upnp
