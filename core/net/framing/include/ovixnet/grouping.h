#pragma once
// Grouping: the packets sent during one timer period leave as one compressed group packet,
// and the receiving side splits a group back into its packets, in sending order.
//
// A mutex serialises sends (any thread), Reset and the tick; groups are split on the
// updating thread.

#include <oxalib/lists.h>
#include <oxalib/mutex.h>

#include <cstdint>
#include <deque>

#include "ovixnet/compress.h"
#include "ovixnet/processors.h"

namespace ovix::net::proc {

struct SGroupingSettings {
    uint32_t period_ms = 5;
};

class IGroupingStack : public IProcessor {
public:
    virtual int SendWithOpcode(uint16_t opcode, const void* data, uint32_t length) = 0;
    virtual int SendPacket(const Packet& packet) = 0;
};

class CGroupingStack : public IGroupingStack, public CProcessorBase {
public:
    ~CGroupingStack() override;
    void Destroy() override { delete this; }
    uint32_t Init(IDevice* device, IWritable* writer, uint16_t opcode, ProcessorCallback callback,
                  void* user, const void* settings) override;
    int Send(const void* data, uint32_t length) override;
    int OnPacket(const Packet& packet) override;
    void Reset() override;
    int SendWithOpcode(uint16_t opcode, const void* data, uint32_t length) override;
    int SendPacket(const Packet& packet) override;

    // One timer tick: the queue leaves as one group.
    void Tick();

    struct PacketEntry {
        Packet packet;
    };

private:
    static bool OnTimer(IDevice*, int32_t, const char*, void* user);
    int Queue(uint16_t opcode, const void* data, uint32_t length);

    oxa::threads::mutex mutex_;  // guards queue_, queued_bytes_
    oxa::object_pool::accumulator<PacketEntry> pool_{256};
    std::deque<PacketEntry*> queue_;
    uint32_t queued_bytes_ = 0;
    ICompress* compressor_ = nullptr;
};

}  // namespace ovix::net::proc
