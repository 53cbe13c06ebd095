// Speed of the codec library's own work beside what a user of FFmpeg would pick instead:
// interleaving planar frames (libswresample) and the whole decode call over caller callbacks
// (a plain send/receive loop over the same I/O).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "codec_internal.h"
#include "ovixcodec/xcodec.h"

namespace {

// Builds one sine plane per channel, each shifted by its index in radians so the channels differ:
// sample 0 is 0 in plane 0 and about 0.84 in plane 1.
std::vector<std::vector<float>> Planes(int channels, int samples) {
    std::vector<std::vector<float>> planes(channels, std::vector<float>(samples));
    for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < samples; ++i) planes[c][i] = std::sin(0.01f * i + c);
    }
    return planes;
}

void BM_Interleave(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    const int samples = static_cast<int>(state.range(1));
    auto planes = Planes(channels, samples);
    std::vector<const uint8_t*> pointers;
    // These pointers refer to the storage of the inner vectors, so planes must stay alive and must
    // not be resized while the loop runs.
    for (auto& p : planes) pointers.push_back(reinterpret_cast<const uint8_t*>(p.data()));
    std::vector<float> out(static_cast<size_t>(channels) * samples);
    for (auto _ : state) {
        ovix::codec::Interleave(reinterpret_cast<uint8_t*>(out.data()), pointers.data(), channels,
                                samples, 4);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts output bytes: 2 channels of 1024 samples make 2048 floats, 8192 bytes per iteration.
    // BM_SwrInterleave counts the same way, so the two rates compare directly.
    state.SetBytesProcessed(state.iterations() * out.size() * sizeof(float));
}

void BM_SwrInterleave(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    const int samples = static_cast<int>(state.range(1));
    auto planes = Planes(channels, samples);
    std::vector<const uint8_t*> pointers;
    for (auto& p : planes) pointers.push_back(reinterpret_cast<const uint8_t*>(p.data()));
    std::vector<float> out(static_cast<size_t>(channels) * samples);
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    SwrContext* swr = nullptr;
    // Layout and rate are equal on both sides, which leaves only the planar to packed change to
    // measure, with no mixing or resampling.
    swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_FLT, 48000, &layout, AV_SAMPLE_FMT_FLTP, 48000,
                        0, nullptr);
    if (!swr || swr_init(swr) < 0) {
        state.SkipWithError("swresample unavailable");
        return;
    }
    for (auto _ : state) {
        // Packed output uses a single plane, so the address of one pointer serves as the output
        // array.
        uint8_t* dst = reinterpret_cast<uint8_t*>(out.data());
        swr_convert(swr, &dst, samples, pointers.data(), samples);
        benchmark::DoNotOptimize(out.data());
    }
    swr_free(&swr);
    state.SetBytesProcessed(state.iterations() * out.size() * sizeof(float));
}

// Each pair is channels, then samples per channel; both benchmarks need the same pairs to be
// comparable.
BENCHMARK(BM_Interleave)->Args({2, 1024})->Args({2, 4096})->Args({6, 1024});
BENCHMARK(BM_SwrInterleave)->Args({2, 1024})->Args({2, 4096})->Args({6, 1024});

// One second of 16-bit stereo PCM in a WAV file, in memory.
std::vector<uint8_t> MakeWav() {
    // A stereo 16-bit frame takes 4 bytes, so the data is 176400 bytes and the file 176444 with
    // its 44-byte header.
    const uint32_t rate = 44100, frames = 44100, bytes = frames * 4;
    std::vector<uint8_t> wav(44 + bytes);
    // Both helpers copy in host byte order, which matches WAV's little-endian fields on a
    // little-endian host.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&wav[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&wav[at], &v, 2); };
    std::memcpy(&wav[0], "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes: 44 - 8 = 36 header bytes plus the data.
    put32(4, 36 + bytes);
    std::memcpy(&wav[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 2);
    put32(24, rate);
    put32(28, rate * 4);
    put16(32, 4);
    put16(34, 16);
    std::memcpy(&wav[36], "data", 4);
    put32(40, bytes);
    for (uint32_t i = 0; i < frames * 2; ++i) {
        // Going through int16_t first keeps negative samples defined, since converting a negative
        // floating value straight to an unsigned type is not.
        put16(44 + 2 * i, static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(0.03 * i))));
    }
    return wav;
}

// A read cursor over bytes it does not own; the vector must outlive it.
struct Memory {
    const std::vector<uint8_t>* data;
    int64_t pos = 0;
};

int32_t Read(void* user, void* buffer, uint32_t size) {
    auto* m = static_cast<Memory*>(user);
    int64_t left = static_cast<int64_t>(m->data->size()) - m->pos;
    // The last read can be short: at position 163840 of 176444, a request for 32768 returns 12604,
    // and the next returns 0.
    int64_t n = left < size ? left : size;
    if (n <= 0) return 0;
    std::memcpy(buffer, m->data->data() + m->pos, static_cast<size_t>(n));
    m->pos += n;
    return static_cast<int32_t>(n);
}

int64_t Seek(void* user, int64_t offset, int32_t whence) {
    auto* m = static_cast<Memory*>(user);
    const auto size = static_cast<int64_t>(m->data->size());
    // Answers the total size without moving the cursor; AvSeek relies on this for FFmpeg's
    // AVSEEK_SIZE query.
    if (whence == 65536) return size;
    int64_t base = whence == 0 ? 0 : whence == 1 ? m->pos : size;
    // Seeking exactly to the end is allowed, and a refused seek leaves the position unchanged.
    if (base + offset < 0 || base + offset > size) return -1;
    m->pos = base + offset;
    return m->pos;
}

int32_t Close(void*) { return 0; }

void BM_LibraryDecode(benchmark::State& state) {
    uint32_t version = 0;
    xCodecLibInit(&version, [](const char*, int32_t, const char*) {});
    auto* m = static_cast<const xCodecLibMethods*>(xCodecLibGetMethod("xCodecLibMethods"));
    const std::vector<uint8_t> wav = MakeWav();
    const xCodecIO io{Read, nullptr, Seek, Close};
    std::vector<uint8_t> buffer(static_cast<size_t>(state.range(0)));
    int32_t config = 4;
    for (auto _ : state) {
        // A fresh cursor restarts the file at 0 in each iteration. The handle gets its address, so
        // it is declared before the handle and outlives it.
        Memory memory{&wav};
        xCodecDecHandle* h = m->xCodecDecCreate(&io);
        m->xCodecDecConfigure(h, &config);
        m->xCodecDecCreateFd(h, &memory, nullptr);
        uint32_t got = 0;
        // Any result other than 1 ends the loop, an error as well as the end.
        while (m->xCodecDecProcess(h, buffer.data(), static_cast<uint32_t>(buffer.size()), &got) ==
               1) {
            benchmark::DoNotOptimize(buffer.data());
        }
        m->xCodecDecDestroy(h);
    }
    // Counts the 176400 PCM bytes of the source, whatever size the decoded output has.
    state.SetBytesProcessed(state.iterations() * (wav.size() - 44));
    xCodecLibClose();
}

int AvRead(void* opaque, uint8_t* buf, int size) {
    int32_t n = Read(opaque, buf, static_cast<uint32_t>(size));
    // FFmpeg read callbacks must report the end as AVERROR_EOF, not as 0.
    return n == 0 ? AVERROR_EOF : n;
}
int64_t AvSeek(void* opaque, int64_t offset, int whence) {
    // AVSEEK_FORCE is a flag bit that would defeat the exact comparisons in Seek.
    return Seek(opaque, offset, whence & ~AVSEEK_FORCE);
}

void BM_PlainFfmpegDecode(benchmark::State& state) {
    const std::vector<uint8_t> wav = MakeWav();
    std::vector<uint8_t> buffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        Memory memory{&wav};
        auto* io_buffer = static_cast<uint8_t*>(av_malloc(32768));
        AVIOContext* io = avio_alloc_context(io_buffer, 32768, 0, &memory, AvRead, nullptr, AvSeek);
        AVFormatContext* fmt = avformat_alloc_context();
        // Setting pb before opening makes FFmpeg use these callbacks; avformat_close_input then
        // leaves the context to be freed here.
        fmt->pb = io;
        avformat_open_input(&fmt, "", nullptr, nullptr);
        avformat_find_stream_info(fmt, nullptr);
        const AVCodec* codec = nullptr;
        int index = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        AVCodecContext* dec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec, fmt->streams[index]->codecpar);
        avcodec_open2(dec, codec, nullptr);
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        while (av_read_frame(fmt, pkt) >= 0) {
            avcodec_send_packet(dec, pkt);
            av_packet_unref(pkt);
            while (avcodec_receive_frame(dec, frame) == 0) {
                // The 4 is 2 channels times 2 bytes and holds only for the interleaved 16-bit
                // stereo of MakeWav, which lies wholly in data[0].
                size_t bytes = static_cast<size_t>(frame->nb_samples) * 4;
                for (size_t done = 0; done < bytes; done += buffer.size()) {
                    // With a 4096-byte buffer, a 10000-byte frame goes out as 4096, 4096 and 1808.
                    size_t n = std::min(buffer.size(), bytes - done);
                    std::memcpy(buffer.data(), frame->data[0] + done, n);
                    benchmark::DoNotOptimize(buffer.data());
                }
            }
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&dec);
        avformat_close_input(&fmt);
        // FFmpeg may have replaced the buffer, so the context's current pointer is freed, not
        // io_buffer, and before the context itself.
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    state.SetBytesProcessed(state.iterations() * (wav.size() - 44));
}

// The argument is the output buffer size in bytes.
BENCHMARK(BM_LibraryDecode)->Arg(4096)->Arg(65536);
BENCHMARK(BM_PlainFfmpegDecode)->Arg(4096)->Arg(65536);

}  // namespace
