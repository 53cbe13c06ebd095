// The FLAC encode of the network output's stream, as CPU per second of
// stream, beside the flac command line on the same PCM: 30 s of stereo at
// 44.1 kHz made once by sox (two tones under pink noise 26 dB down), as
// 16-bit samples (a renderer's "FLAC 16-bit") and 1 dB down at 24 bits
// (the default "FLAC" and a Cast receiver's stream after the player's volume
// or its sound processing, every bit in use). The stream's side opens the bound engine's file
// driver as the output driver does when a renderer first reads (the stream's FLAC record, polled,
// unpaced) and pulls the PCM through it block by block into a sink that, like the stream file,
// cannot seek back. flac writes to /dev/null; its CPU is the child's user + system time.
// bench/stream_flac_vs_flac.sh runs both and prints the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "cpu_clocks.h"
#include "kestrov/testing.h"
#include "oxalib/file.h"
#include "sfx/driver.h"
#include "sfx/factory.h"
#include "sfx/result.h"
#include "sfxmini/sfx_mini.h"
#include "upnp/output_driver.h"

namespace ovix::mp::upnp {
namespace {

using bench::ChildSeconds;
using bench::ThreadSeconds;

constexpr uint32_t kRate = 44100;
constexpr uint32_t kSeconds = 30;
// The master mix's block as the network output is opened with it.
constexpr uint32_t kFramesPerBlock = 1024;

struct SClip {
    std::string wav;        // what flac reads
    std::vector<char> pcm;  // the same samples, raw little-endian
    std::string why;
};

// The clip at 16 or 24 bits.
const SClip& Clip(uint32_t bits) {
    static SClip clips[2] = {};
    static const bool made = [] {
        SClip& c = clips[0];
        const std::string folder = kestrov::testing::MakeScratchFolder("/tmp/stream-bench-XXXXXX");
        const std::string tones = folder + "/tones.wav", noise = folder + "/noise.wav";
        c.wav = folder + "/clip16.wav";
        clips[1].wav = folder + "/clip24.wav";
        const std::string length = std::to_string(kSeconds);
        const std::vector<std::string> head = {"sox", "-q", "-R", "-n", "-r", std::to_string(kRate),
                                               "-c",  "2",  "-b", "16"};
        auto with = [&](std::vector<std::string> argv, const std::vector<std::string>& tail) {
            argv.insert(argv.end(), tail.begin(), tail.end());
            return argv;
        };
        if (!kestrov::testing::Run(
                with(head, {tones, "synth", length, "sine", "440", "sine", "660", "gain", "-8"})) ||
            !kestrov::testing::Run(
                with(head, {noise, "synth", length, "pinknoise", "gain", "-34"})) ||
            !kestrov::testing::Run({"sox", "-q", "-R", "-m", tones, noise, c.wav}) ||
            !kestrov::testing::Run(
                {"sox", "-q", "-R", c.wav, "-b", "24", clips[1].wav, "gain", "-1"})) {
            c.why = clips[1].why = "sox made no clip";
            return false;
        }
        for (uint32_t i = 0; i < 2; ++i) {
            kestrov::testing::Bytes raw;
            if (!kestrov::testing::RunCapture({"sox", clips[i].wav, "-t", "raw", "-"}, raw)) {
                clips[i].why = "sox read no clip";
                continue;
            }
            clips[i].pcm.assign(raw.begin(), raw.end());
            if (clips[i].pcm.size() != size_t{kRate} * kSeconds * 2 * (i == 0 ? 2 : 3))
                clips[i].why = "the clip's length";
        }
        return true;
    }();
    (void)made;
    return clips[bits == 24 ? 1 : 0];
}

// The master mix's callback: the clip, then silence.
class CClipCallback final : public sfx::IRWCallback {
public:
    explicit CClipCallback(const std::vector<char>& pcm) : pcm_(pcm) {}
    void Destroy() override { delete this; }
    uint32_t Read(void* buffer, uint32_t bytes) override {
        const size_t n = std::min<size_t>(pcm_.size() - at_, bytes);
        std::memcpy(buffer, pcm_.data() + at_, n);
        std::memset(static_cast<char*>(buffer) + n, 0, bytes - n);
        at_ += n;
        return bytes;
    }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    bool SetPosition(uint64_t) override { return false; }

private:
    const std::vector<char>& pcm_;
    size_t at_ = 0;
};

// Counts what the encoder writes and keeps none of it; it cannot seek, so
// the encoder writes its stream once, front to back, as into the stream.
class CCountingSink final : public ovix::IFile {
public:
    uint32_t AddRef() override { return count_.fetch_add(1) + 1; }
    uint32_t Release() override {
        const uint32_t left = count_.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return left;
    }
    uint32_t Open(const void*, const char*, uint32_t) override { return 0; }
    int32_t Close() override { return 0; }
    uint32_t Read(void*, uint32_t) override { return 0; }
    uint32_t Write(const void*, uint32_t length) override {
        written_ += length;
        return length;
    }
    uint32_t GetMemory(void**, int64_t*) override { return 7; }
    bool Seek(int64_t, int32_t) override { return false; }
    int64_t Tell() override { return written_; }
    bool Truncate(int64_t) override { return false; }
    int64_t GetSize() override { return -1; }
    const char* GetName() override { return "stream"; }
    uint32_t GetNameLength() override { return 6; }
    void* GetHandle() override { return nullptr; }
    int64_t GetTime() override { return 0; }
    int32_t GetError() override { return 0; }
    void ClearError() override {}
    bool IsOpen() override { return true; }
    bool IsEof() override { return false; }
    bool IsSeekable() override { return false; }
    bool CanWrite() override { return false; }
    bool IsRemote() override { return false; }
    int64_t written() const { return written_; }

private:
    ~CCountingSink() override = default;
    std::atomic<uint32_t> count_{1};
    int64_t written_ = 0;
};

// The player's default engine build, bound once.
sfx::IFactory* Factory() {
    static sfx::IFactory* factory = []() -> sfx::IFactory* {
        sfx::mini::System& client = sfx::mini::System::Instance();
        if (!client.IsBound() &&
            client.InitializeBegin("mp_upnp_bench", nullptr, nullptr, nullptr, nullptr) != 0)
            return nullptr;
        const ovix::SIdRecord id{sfx::kIdFactory, 1, sfx::kEngineFamily};
        void* out = nullptr;
        if (sfx::mini::Entries().query_interface(&id, &out) != sfx::result::kOk) return nullptr;
        return static_cast<sfx::IFactory*>(out);
    }();
    return factory;
}

// The whole clip through the stream's encoder: CPU of this thread (the
// polled driver encodes on the caller's), per iteration and per stream
// second.
void BM_StreamFlacEncode(benchmark::State& state) {
    const uint32_t bits = static_cast<uint32_t>(state.range(0));
    const SClip& clip = Clip(bits);
    sfx::IFactory* factory = Factory();
    sfx::IDriverFactory* files =
        factory != nullptr ? factory->FindDriver("DRV<file>", sfx::kDriverOutput) : nullptr;
    if (!clip.why.empty() || files == nullptr) {
        state.SkipWithError(!clip.why.empty() ? clip.why.c_str() : "no engine file driver");
        return;
    }
    const sfx::SFlacEncoderParams flac = StreamFlacEncoderParams();
    const uint32_t blocks = (kRate * kSeconds + kFramesPerBlock - 1) / kFramesPerBlock;
    int64_t bytes = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        sfx::IDriver* driver = files->Create();
        auto* sink = new CCountingSink();
        sfx::SDriverOpenParams params = sfx::MakeEmptyDriverOpenParams();
        params.deviceIndex = 0;
        params.deviceName = flac.key;
        params.flags = sfx::kDriverFlagPolled | sfx::kDriverFlagUnpaced;
        params.format.sampleKind = sfx::kSampleKindSigned;
        params.format.channels = 2;
        params.format.bitsPerSample = bits;
        params.format.validBits = bits;
        params.format.sampleRate = kRate;
        params.format.channelMask = 3;
        params.format.blockAlign = 2 * bits / 8;
        params.encoderParams = &flac;
        params.encoderParamsSize = sizeof flac;
        params.framesPerBlock = kFramesPerBlock;
        params.latencyMs = 400;
        params.callback = new CClipCallback(clip.pcm);
        // The driver takes over this reference, as the stream's does.
        params.output = sink;
        sink->AddRef();
        bool ok = driver != nullptr && driver->Open(&params, sizeof params) == sfx::result::kOk &&
                  driver->Start(0) == sfx::result::kOk;
        for (uint32_t b = 0; ok && b < blocks; ++b) ok = driver->Poll() == sfx::result::kOk;
        if (driver != nullptr) driver->Close();
        bytes = sink->written();
        sink->Release();
        state.SetIterationTime(ThreadSeconds() - start);
        if (!ok || bytes == 0) {
            state.SkipWithError("the encoder failed");
            return;
        }
    }
    state.counters["stream_s"] = kSeconds;
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StreamFlacEncode)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond)->UseManualTime();

// `flac -LEVEL` on the clip's WAV of BITS: the child's CPU.
void BM_FlacCommandLine(benchmark::State& state) {
    const SClip& clip = Clip(static_cast<uint32_t>(state.range(1)));
    if (!clip.why.empty()) {
        state.SkipWithError(clip.why.c_str());
        return;
    }
    const std::string level = "-" + std::to_string(state.range(0));
    for (auto _ : state) {
        const double start = ChildSeconds();
        const bool ok =
            kestrov::testing::Run({"flac", "-s", "-f", level, "-o", "/dev/null", clip.wav});
        state.SetIterationTime(ChildSeconds() - start);
        if (!ok) {
            state.SkipWithError("flac failed");
            return;
        }
    }
    state.counters["stream_s"] = kSeconds;
}
BENCHMARK(BM_FlacCommandLine)
    ->ArgNames({"level", "bits"})
    ->Args({5, 16})
    ->Args({1, 16})
    ->Args({5, 24})
    ->Args({1, 24})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
}  // namespace ovix::mp::upnp
