#pragma once
// Helpers of the processor tests: a one-way wire that can lose and reorder packets, and a
// collector of what a processor's callback received.

#include <algorithm>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ovixnet/processors.h"

namespace proctest {

using namespace ovix::net;

// One direction of a link. Packets are carried as their bytes and opcode, as a framing
// would deliver them.
class Wire : public IWritable {
public:
    int Write(const Packet& p) override {
        const int n = written++;
        if (fail_writes) return 2;
        if (drop && drop(n)) return 0;
        Packet q;
        q.opcode = p.opcode;
        if (p.size() != 0) q.write(p.data(), p.size());
        queue.push_back(std::move(q));
        return 0;
    }
    int AcceptsWrite() override { return accepts; }
    // Hands every queued packet to the receiver; reversed when asked.
    int FlushTo(IProcessor* to, bool reversed = false) {
        std::deque<Packet> q;
        q.swap(queue);
        if (reversed) std::reverse(q.begin(), q.end());
        int n = 0;
        for (Packet& p : q) {
            to->OnPacket(p);
            ++n;
        }
        return n;
    }

    std::deque<Packet> queue;
    std::function<bool(int)> drop;
    int written = 0;
    int accepts = 1;
    bool fail_writes = false;
};

struct Received {
    std::vector<std::pair<uint16_t, std::string>> packets;  // opcode, bytes from the read position
    std::vector<const void*> infos;
    int nulls = 0;
    static void Callback(const Packet* p, const void* info, void* user) {
        auto* r = static_cast<Received*>(user);
        r->infos.push_back(info);
        if (p == nullptr) {
            ++r->nulls;
            return;
        }
        r->packets.emplace_back(
            p->opcode,
            std::string(reinterpret_cast<const char*>(p->data()) + p->rpos(), p->remaining()));
    }
};

}  // namespace proctest
