// Compiled once per engine build (OVIX_SFX_BITS 64 or 32).
#include "track_callback.h"

#include <algorithm>
#include <cstring>

#include "sfx/driver.h"

namespace ovix::OVIX_SFX_NS::netout_testing {

namespace {

class CTrackCallback final : public IRWCallback {
public:
    explicit CTrackCallback(const std::vector<char>& pcm) : pcm_(pcm) {}
    void Destroy() override { delete this; }
    uint32_t Read(void* buffer, uint32_t bytes) override {
        // With 10 bytes of PCM and reads of 8, the first gives 8, the second the last 2 and 6
        // zeros, later ones zeros alone; at_ stops at 10.
        const size_t left = pcm_.size() - std::min(pcm_.size(), at_);
        const size_t n = std::min<size_t>(left, bytes);
        std::memcpy(buffer, pcm_.data() + at_, n);
        std::memset(static_cast<char*>(buffer) + n, 0, bytes - n);
        at_ += n;
        // The full count even past the end, so the caller never sees a short read.
        return bytes;
    }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    bool SetPosition(uint64_t) override { return false; }

private:
    std::vector<char> pcm_;
    size_t at_ = 0;
};

}  // namespace

void* NewTrackCallback(const std::vector<char>& pcm) {
    // Converted to the base before it becomes void*, so a cast back to IRWCallback* is valid.
    IRWCallback* callback = new CTrackCallback(pcm);
    return callback;
}

}  // namespace ovix::OVIX_SFX_NS::netout_testing
