// Decoding an MP3 through the module's table beside what a user would write
// instead: plain libmpg123 reading float samples with mpg123_read. Both read
// the same ten-second file from memory.
#include <benchmark/benchmark.h>
#include <libovixmpeg/ovixmpeg.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A read cursor over a borrowed file image. The benchmarks pass its address as the I/O user value,
// so it must stay alive and unmoved until the decoder using it is deleted.
struct Memory {
    const std::vector<uint8_t>* data = nullptr;
    size_t pos = 0;
};

int32_t MemRead(int64_t user, void* buffer, uint32_t bytes) {
    auto* m = reinterpret_cast<Memory*>(static_cast<intptr_t>(user));
    // At the end of the data this is 0, which the decoder takes as end of input.
    const size_t n = std::min<size_t>(bytes, m->data->size() - m->pos);
    std::memcpy(buffer, m->data->data() + m->pos, n);
    m->pos += n;
    return static_cast<int32_t>(n);
}
// Only fills the write slot of xMpegIo; xMpegDecCreate never copies it.
int32_t MemWrite(int64_t, const void*, uint32_t) { return -1; }
int64_t MemSeek(int64_t user, int64_t offset, int32_t origin) {
    auto* m = reinterpret_cast<Memory*>(static_cast<intptr_t>(user));
    // Origins 0, 1 and 2 match SEEK_SET, SEEK_CUR and SEEK_END, so PlainSeek can pass whence on
    // unchanged.
    const int64_t base = origin == 0 ? 0 : origin == 1 ? m->pos : m->data->size();
    if (base + offset < 0) return -1;
    m->pos = static_cast<size_t>(base + offset);
    return static_cast<int64_t>(m->pos);
}
int32_t MemClose(int64_t) { return 0; }

// Ten seconds of two tones, encoded once through the module at 192 kbit/s.
const std::vector<uint8_t>& TestFile() {
    // Encoded on the first call; both benchmarks make it before their timed loop, so encoding is
    // not measured.
    static const std::vector<uint8_t> file = [] {
        xMpegLibInit(nullptr);
        std::vector<uint8_t> out;
        xMpegEnc* enc = xMpegEncCreate(nullptr);
        xMpegEncConfig c{};
        c.channels = 2;
        c.in_rate = 44100;
        c.mode = 1;
        c.quality = 5;
        c.scale = c.scale_left = c.scale_right = 1.0f;
        // rate_control stays 0, so this is a constant bitrate.
        c.bitrate = 192;
        xMpegEncFrameInfo info{};
        xMpegEncConfigure(enc, &c, &info);
        std::vector<int16_t> pcm(1152 * 2);
        // For 1152-sample frames this is 1.25 * 1152 + 7200 = 8640 bytes.
        std::vector<uint8_t> buffer(info.output_bytes);
        // 441000 / 1152 rounds down to 382 whole frames, or 440064 samples per channel.
        for (int frame = 0; frame < 44100 * 10 / 1152; ++frame) {
            for (int i = 0; i < 1152; ++i) {
                const double t = (frame * 1152 + i) / 44100.0;
                pcm[2 * i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440 * t));
                pcm[2 * i + 1] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 1250 * t));
            }
            const int n = xMpegEncProcess(enc, pcm.data(), 1152, buffer.data(), buffer.size());
            // 0 means the encoder is still holding samples back; the flush below brings out the
            // rest.
            if (n > 0) out.insert(out.end(), buffer.begin(), buffer.begin() + n);
        }
        const int n = xMpegEncFlush(enc, 1, buffer.data(), buffer.size());
        if (n > 0) out.insert(out.end(), buffer.begin(), buffer.begin() + n);
        xMpegEncDestroy(enc);
        return out;
    }();
    return file;
}

constexpr size_t kReadBytes = 32768;

void BM_DecodeThroughTable(benchmark::State& state) {
    const auto* m = static_cast<const xMpegLibMethodTable*>(xMpegLibGetMethod("xMpegLibMethods"));
    const std::vector<uint8_t>& file = TestFile();
    const xMpegIo io = {MemRead, MemWrite, MemSeek, MemClose};
    std::vector<uint8_t> buffer(kReadBytes);
    int64_t samples = 0;
    for (auto _ : state) {
        Memory memory{&file, 0};
        xMpegDec* dec = m->xMpegDecCreate(&io);
        xMpegDecConfig config{};
        config.output = xDEC_CFG_FLOAT;
        // Must come before the open, which reads the stored configuration while filling in the
        // stream information.
        m->xMpegDecConfigure(dec, &config);
        m->xMpegDecCreateFd(dec, reinterpret_cast<intptr_t>(&memory), 0, 0);
        int r = 1;
        // 1 means more may follow, 2 the end of the stream, 0 a failure.
        while (r == 1) {
            uint32_t got = 0;
            r = m->xMpegDecProcess(dec, buffer.data(), buffer.size(), &got);
            // Two channels of 4-byte floats: a 1152-sample frame gives 9216 bytes. Counted before
            // the result is tested, since the call that answers 2 can still deliver audio.
            samples += got / 8;
        }
        m->xMpegDecDestroy(dec);
    }
    state.SetItemsProcessed(samples);
}
BENCHMARK(BM_DecodeThroughTable)->Unit(benchmark::kMillisecond);

ssize_t PlainRead(void* handle, void* buffer, size_t bytes) {
    return MemRead(reinterpret_cast<intptr_t>(handle), buffer, static_cast<uint32_t>(bytes));
}
off_t PlainSeek(void* handle, off_t offset, int whence) {
    return MemSeek(reinterpret_cast<intptr_t>(handle), offset, whence);
}

void BM_Mpg123Read(benchmark::State& state) {
    const std::vector<uint8_t>& file = TestFile();
    std::vector<uint8_t> buffer(kReadBytes);
    int64_t samples = 0;
    for (auto _ : state) {
        Memory memory{&file, 0};
        mpg123_handle* mh = mpg123_new(nullptr, nullptr);
        // Replaces the whole flag set, which leaves gapless trimming off, as the 0 passed to
        // xMpegDecCreateFd does in the other benchmark.
        mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2 | MPG123_FORCE_FLOAT, 0);
        mpg123_replace_reader_handle(mh, PlainRead, PlainSeek, nullptr);
        mpg123_open_handle(mh, &memory);
        for (;;) {
            size_t got = 0;
            const int r = mpg123_read(mh, buffer.data(), buffer.size(), &got);
            samples += got / 8;
            // MPG123_NEW_FORMAT announces the output format before the first samples, so reading
            // must go on.
            if (r != MPG123_OK && r != MPG123_NEW_FORMAT) break;
        }
        mpg123_delete(mh);
    }
    state.SetItemsProcessed(samples);
}
BENCHMARK(BM_Mpg123Read)->Unit(benchmark::kMillisecond);

}  // namespace
