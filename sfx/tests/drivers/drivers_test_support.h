// Shared pieces of the driver tests: data sources and allocation counting on
// the driver threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "drivers/realtime_counters.h"
#include "oxalib/thread.h"
#include "sfx/driver.h"

namespace drivers_test {

namespace engine = ovix::OVIX_SFX_NS;

// Counts operator new calls made on the threads named "sfx:drv_render" and
// "sfx:drv_play" while counting is on.
void SetCountDriverThreadAllocations(bool on);
uint64_t DriverThreadAllocations();

// A source whose blocks carry consecutive 32-bit words; Read can be told to
// deliver nothing or a part, and counts its calls. Destroy marks *destroyed.
class CountingSource final : public engine::IRWCallback {
public:
    explicit CountingSource(std::atomic<bool>* destroyed = nullptr) : destroyed_(destroyed) {}
    void Destroy() override {
        if (destroyed_ != nullptr) destroyed_->store(true);
        delete this;
    }
    uint32_t Read(void* buffer, uint32_t bytes) override {
        reads.fetch_add(1);
        if (const uint32_t ms = delay_ms.load()) oxa::threads::sleep(ms);
        if (const uint32_t us = busy_us.load()) {
            // CPU time of this thread, whatever else the machine runs.
            const uint64_t until = engine::ThreadCpuNs() + uint64_t{us} * 1000u;
            while (engine::ThreadCpuNs() < until) {
            }
        }
        uint32_t give = bytes;
        const int32_t mode = short_mode.load();
        if (mode == 0) return 0;  // nothing at all
        if (mode > 0) give = std::min<uint32_t>(bytes, static_cast<uint32_t>(mode));
        auto* out = static_cast<uint8_t*>(buffer);
        for (uint32_t i = 0; i + 4 <= give; i += 4) {
            const uint32_t word = next_word++;
            std::memcpy(out + i, &word, 4);
        }
        return give & ~3u;
    }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    bool SetPosition(uint64_t) override { return true; }

    std::atomic<uint64_t> reads{0};
    // -1 full reads, 0 empty reads, n > 0 at most n bytes per read.
    std::atomic<int32_t> short_mode{-1};
    std::atomic<uint32_t> delay_ms{0};  // a slow source makes the consumer wait
    std::atomic<uint32_t> busy_us{0};   // CPU time each read spends
    uint32_t next_word = 1;             // only the render thread touches it

private:
    std::atomic<bool>* destroyed_;
};

}  // namespace drivers_test
