// Driver hot paths beside what one would write instead.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "drivers/alsa_driver.h"
#include "drivers/silence.h"
#include "sfx/audio_format.h"

namespace engine = ovix::sfx64;

namespace {

engine::SAudioFormat Format(int32_t kind, uint16_t bits) {
    engine::SAudioFormat f{};
    f.sampleKind = kind;
    f.channels = 2;
    f.bitsPerSample = bits;
    f.sampleRate = 48000;
    f.blockAlign = 2u * bits / 8u;
    return f;
}

// Silence of one 10 ms period of 16-bit stereo: signed (memset) and unsigned.
void BM_FillSilenceSigned16(benchmark::State& state) {
    std::vector<uint8_t> buffer(1920);
    const auto format = Format(engine::kSampleKindSigned, 16);
    for (auto _ : state) {
        engine::FillSilence(buffer.data(), static_cast<uint32_t>(buffer.size()), format);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_FillSilenceSigned16);

void BM_MemsetReference(benchmark::State& state) {
    std::vector<uint8_t> buffer(1920);
    for (auto _ : state) {
        std::memset(buffer.data(), 0, buffer.size());
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_MemsetReference);

// A source that copies from a fixed block, as the renderer's callback does.
class CopySource final : public engine::IRWCallback {
public:
    explicit CopySource(uint32_t bytes) : block_(bytes, 7) {}
    void Destroy() override {}
    uint32_t Read(void* buffer, uint32_t bytes) override {
        const uint32_t n = std::min<uint32_t>(bytes, static_cast<uint32_t>(block_.size()));
        std::memcpy(buffer, block_.data(), n);
        return n;
    }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    bool SetPosition(uint64_t) override { return false; }

private:
    std::vector<uint8_t> block_;
};

// One device period of 1024 frames filled in 960-byte units (the tail through
// the carry-over), beside one plain memcpy of the same bytes.
void BM_FillPeriod(benchmark::State& state) {
    CopySource source(960);
    engine::CarryBuffer carry;
    carry.Reserve(2 * 960);
    std::atomic<bool> started{true};
    const auto format = Format(engine::kSampleKindSigned, 16);
    std::vector<uint8_t> period(4096);
    for (auto _ : state) {
        engine::FillPeriod(period.data(), 4096, &source, &carry, 960, format, started);
        benchmark::DoNotOptimize(period.data());
    }
    carry.Free();
}
BENCHMARK(BM_FillPeriod);

void BM_MemcpyReference(benchmark::State& state) {
    std::vector<uint8_t> from(4096, 7), to(4096);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), 4096);
        benchmark::DoNotOptimize(to.data());
    }
}
BENCHMARK(BM_MemcpyReference);

}  // namespace
