#pragma once
// Keep-alive: numbered pings on a timer, each carrying the sender's round-trip estimate;
// the peer answers with a pong of the same number. Ping-to-pong times and the peer's
// announced estimates feed one windowed average.
//
// A mutex serialises Init, Ping, the statistics and Reset; the estimate is one atomic value.

#include <oxalib/mutex.h>

#include <atomic>
#include <cstdint>
#include <map>

#include "ovixnet/processors.h"

namespace ovix::net::proc {

struct SPingPongSettings {
    uint32_t period_ms = 500;
    uint32_t window = 100;
};

class IPingPong : public IProcessor {
public:
    virtual int32_t GetRtt() = 0;
};

class CPingPong : public IPingPong, public CProcessorBase {
public:
    ~CPingPong() override;
    void Destroy() override { delete this; }
    uint32_t Init(IDevice* device, IWritable* writer, uint16_t opcode, ProcessorCallback callback,
                  void* user, const void* settings) override;
    // A ping with an optional payload: 0 sent, 2 the write failed.
    int Send(const void* data, uint32_t length) override;
    int OnPacket(const Packet& packet) override;
    void Reset() override;
    int32_t GetRtt() override { return estimate_.load(); }

private:
    static bool OnTimer(IDevice*, int32_t, const char*, void* user);
    void Sample(int32_t ms);  // under mutex_

    oxa::threads::mutex mutex_;  // guards stats_, pending_, next_
    WindowedAverage stats_;
    std::atomic<int32_t> estimate_{0};
    std::map<uint8_t, int64_t> pending_;
    uint8_t next_ = 0;
};

}  // namespace ovix::net::proc
