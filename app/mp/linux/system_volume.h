// The system volume as this host keeps it: a value from 0 to 1 that the core
// reads and sets through slots 2 and 3 (it reaches the output bus there; no
// mixer is written), that the media-player interface shows and a client or a
// script may change from outside. An outside change goes to the core as
// command 12 unless it comes within 1000 ms of the host's own set; a set the
// core makes while such a report runs is its echo and changes nothing.
//
// Threads: any; the value and the two times are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace ovix::mp::host {

class CSystemVolume {
public:
    static constexpr int64_t kQuietMs = 1000;

    // The command 12 report: (12, 5, volume x 10000 truncated, 3); the call
    // returns once the core has run it.
    using Send = std::function<void(int32_t id, int32_t flags, int32_t a, int64_t b)>;

    explicit CSystemVolume(double initial = 1.0) : value_(initial) {}

    // Slot 2.
    double Get() const { return value_.load(); }
    // Slot 3 at `now_ms`.
    enum class ESetResult {
        kChanged,
        kUnchanged,  // the value it has already (its time is kept)
        kEcho,       // made while a report runs: the core's answer to it, dropped
    };
    ESetResult SetFromCore(double volume, int64_t now_ms);
    // A change from outside (a client, the desktop, a script): stored, and
    // reported through `send` when the host's own set is more than 1000 ms
    // ago. True when it was reported.
    bool ChangeFromOutside(double volume, int64_t now_ms, const Send& send);

private:
    std::atomic<double> value_;
    std::atomic<int64_t> set_at_ms_{INT64_MIN / 2};  // the host's own last set
    std::atomic<int64_t> notify_at_ms_{0};           // a report in progress; 0 none
};

}  // namespace ovix::mp::host
