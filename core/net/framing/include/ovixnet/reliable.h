#pragma once
// Reliable delivery: payloads are numbered, kept until the peer acknowledges them, resent
// when they stay unacknowledged for more than three round-trip estimates, and delivered at
// the receiving side exactly once and in order, with payloads that arrive ahead of a gap
// held back (up to a limit; later ones are dropped unacknowledged and come again).
//
// Sends may come from any thread (the unacknowledged map has its own mutex); OnPacket, the
// timer and AddRttSample run on the device's updating thread.

#include <oxalib/lists.h>
#include <oxalib/mutex.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>

#include "ovixnet/processors.h"

namespace ovix::net::proc {

// Optional settings of Init.
struct SReliableSettings {
    uint32_t period_ms = 5;
    uint32_t window = 20;
    int32_t initial_estimate_ms = 200;
};

// What the callback receives with a delivered payload, or, with a null packet, a payload
// given up after the retry limit (failed_sequence non-zero).
struct SReliablePacketInfo {
    const uint16_t* inner_opcode = nullptr;
    const uint8_t* payload = nullptr;
    uint32_t length = 0;
    uint32_t failed_sequence = 0;
};

class IReliableStack : public IProcessor {
public:
    virtual int SendWithOpcode(uint16_t opcode, const void* data, uint32_t length) = 0;
    virtual int SendPacket(const Packet& packet) = 0;
    virtual int AddRttSample(int32_t ms) = 0;
    virtual void ClearSent() = 0;
    virtual void ClearReceived() = 0;
    // Held-back payloads ahead of a gap (at least 1) and resends of one payload before it
    // is given up (0: never).
    virtual void SetLimits(uint32_t max_held_back, uint32_t retry_limit) = 0;
};

class CReliableStack : public IReliableStack, public CProcessorBase {
public:
    static constexpr uint32_t kDefaultMaxHeldBack = 1024;

    CReliableStack() = default;
    ~CReliableStack() override;
    void Destroy() override { delete this; }
    uint32_t Init(IDevice* device, IWritable* writer, uint16_t opcode, ProcessorCallback callback,
                  void* user, const void* settings) override;
    int Send(const void* data, uint32_t length) override;
    int OnPacket(const Packet& packet) override;
    void Reset() override;
    int SendWithOpcode(uint16_t opcode, const void* data, uint32_t length) override;
    int SendPacket(const Packet& packet) override;
    int AddRttSample(int32_t ms) override;
    void ClearSent() override;
    void ClearReceived() override;
    void SetLimits(uint32_t max_held_back, uint32_t retry_limit) override;

    // One timer tick, elapsed_ms after the last (what the device's timer calls).
    void Tick(int32_t elapsed_ms);
    int32_t estimate() const { return estimate_; }
    size_t unacknowledged();
    size_t held_back() const { return held_.size(); }

    struct PacketEntry {
        Packet packet;
        uint16_t flags = 0;
    };
    struct PacketQueueEntry {
        uint32_t sequence = 0;
        int64_t age = 0;
        uint32_t resends = 0;
        Packet packet;
    };

private:
    static bool OnTimer(IDevice*, int32_t elapsed, const char*, void* user);
    int Queue(const uint16_t* inner, const void* data, uint32_t length);
    void DeliverEntry(Packet& packet, uint32_t sequence, uint16_t flags);
    void DeliverFollowing();
    void GiveBack(PacketQueueEntry* e);
    void GiveBack(PacketEntry* e);

    std::atomic<uint32_t> send_sequence_{0};
    uint32_t last_delivered_ = 0;
    std::map<uint32_t, PacketEntry*> held_;
    oxa::threads::mutex unacked_mutex_;  // guards unacked_
    std::map<uint32_t, PacketQueueEntry*> unacked_;
    oxa::object_pool::accumulator<PacketQueueEntry> queue_pool_{256};
    oxa::object_pool::accumulator<PacketEntry> held_pool_{256};
    WindowedAverage rtt_;
    int32_t estimate_ = 0;
    std::deque<uint32_t> acks_;
    uint32_t max_held_back_ = kDefaultMaxHeldBack;
    uint32_t retry_limit_ = 0;
};

}  // namespace ovix::net::proc
