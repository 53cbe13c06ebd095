// How long the FTP server holds back the answer to a wrong password: nothing
// for a client that has not failed, then a pause that doubles with each
// failed login from the same address, up to a ceiling, as a guesser on
// several connections at once shares the one count. A good login from the
// address forgets its failures, and so does a quiet spell. The table keeps
// a bounded number of addresses; when it is full the one that failed least
// recently makes room.
//
// Threads: any; one mutex guards the table. Times are the caller's
// monotonic milliseconds, so that a test can drive the policy by itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace ftp_srv_impl {

class CLoginDelays {
public:
    // Addresses remembered at once, and how long a failure is remembered.
    static constexpr size_t kAddresses = 256;
    static constexpr int64_t kForgetMs = 15 * 60 * 1000;

    // `first_ms` is the pause after an address's first failure (0: never a
    // pause), `longest_ms` the ceiling of the doubling.
    CLoginDelays(uint32_t first_ms, uint32_t longest_ms);
    // The same two values changed; what was counted stays.
    void SetDelays(uint32_t first_ms, uint32_t longest_ms);

    // A wrong password from `address` (IPv4, network order) at `now_ms`: the
    // failure is counted and the pause to take before answering it given.
    uint32_t Failed(uint32_t address, int64_t now_ms);
    // A good login from `address`: its failures are forgotten.
    void Succeeded(uint32_t address);
    // The failures still remembered for `address` at `now_ms`.
    uint32_t Failures(uint32_t address, int64_t now_ms) const;
    // The pause after the n-th failure in a row (n from 1); 0 for n 0.
    uint32_t DelayAfter(uint32_t failures) const;
    size_t Remembered() const;

private:
    uint32_t DelayAfterLocked(uint32_t failures) const;

    struct SRecord {
        uint32_t failures = 0;
        int64_t last_ms = 0;
    };

    mutable std::mutex mutex_;  // guards records_ and the two delays
    uint32_t first_ms_;
    uint32_t longest_ms_;
    std::unordered_map<uint32_t, SRecord> records_;
};

}  // namespace ftp_srv_impl
