// Reliable delivery.

#include "ovixnet/reliable.h"

#include <algorithm>
#include <new>
#include <vector>

#include "ovixnet/framing_creators.h"
#include "ovixnet/module_services.h"
#include "ovixnet/result.h"

namespace ovix::net::proc {

CReliableStack::~CReliableStack() {
    StopTimers();
    for (auto& [s, e] : unacked_) delete e;
    for (auto& [s, e] : held_) delete e;
}

uint32_t CReliableStack::Init(IDevice* device, IWritable* writer, uint16_t opcode,
                              ProcessorCallback callback, void* user, const void* settings) {
    if (uint32_t r = Bind(device, writer, opcode, callback, user, false); r != 0) return r;
    uint32_t period = 5;
    rtt_.Clear();
    if (settings != nullptr) {
        const auto* s = static_cast<const SReliableSettings*>(settings);
        rtt_.window = s->window;
        if (s->window != 0) {
            rtt_.window_sum = s->initial_estimate_ms;
            rtt_.in_window = 1;
            rtt_.total_sum = s->initial_estimate_ms;
            rtt_.total_samples = 1;
            if (s->initial_estimate_ms > 0) rtt_.largest = s->initial_estimate_ms;
        }
        period = s->period_ms;
    } else {
        rtt_.window = 20;
        rtt_.window_sum = rtt_.total_sum = 200;
        rtt_.in_window = 1;
        rtt_.total_samples = 1;
        rtt_.largest = 200;
    }
    estimate_ = rtt_.Estimate();
    return StartTimer(period, OnTimer, "CReliableStack_Timer");
}

void CReliableStack::SetLimits(uint32_t max_held_back, uint32_t retry_limit) {
    max_held_back_ = max_held_back == 0 ? 1 : max_held_back;
    retry_limit_ = retry_limit;
}

bool CReliableStack::OnTimer(IDevice*, int32_t elapsed, const char*, void* user) {
    static_cast<CReliableStack*>(static_cast<CProcessorBase*>(user))->Tick(elapsed);
    return true;
}

int CReliableStack::Send(const void* data, uint32_t length) { return Queue(nullptr, data, length); }

int CReliableStack::SendWithOpcode(uint16_t opcode, const void* data, uint32_t length) {
    return Queue(&opcode, data, length);
}

int CReliableStack::SendPacket(const Packet& packet) {
    const uint16_t opcode = packet.opcode;
    return Queue(&opcode, packet.data(), packet.size());
}

int CReliableStack::Queue(const uint16_t* inner, const void* data, uint32_t length) {
    PacketQueueEntry* e = queue_pool_.acquire();
    if (e == nullptr) return result::out_of_memory;
    const uint32_t sequence = send_sequence_.fetch_add(1) + 1;
    try {
        e->packet.clear();
        e->packet.set_flags(kProcessorPacking);
        e->packet.opcode = opcode_;
        e->packet << uint8_t{0} << sequence << static_cast<uint16_t>(inner != nullptr ? 1 : 0);
        if (inner != nullptr) e->packet << *inner;
        if (data != nullptr && length != 0) e->packet.write(data, length);
    } catch (const std::exception&) {
        GiveBack(e);
        return result::out_of_memory;
    }
    e->sequence = sequence;
    e->age = 0;
    e->resends = 0;
    oxa::threads::unique_lock g(unacked_mutex_);
    unacked_[sequence] = e;
    return 0;
}

int CReliableStack::AddRttSample(int32_t ms) {
    if (rtt_.window == 0) return 0;
    return rtt_.Add(ms);
}

void CReliableStack::GiveBack(PacketQueueEntry* e) {
    e->packet.clear();
    queue_pool_.release(e);
}

void CReliableStack::GiveBack(PacketEntry* e) {
    e->packet.clear();
    held_pool_.release(e);
}

void CReliableStack::ClearSent() {
    oxa::threads::unique_lock g(unacked_mutex_);
    for (auto& [s, e] : unacked_) GiveBack(e);
    unacked_.clear();
}

void CReliableStack::ClearReceived() {
    for (auto& [s, e] : held_) GiveBack(e);
    held_.clear();
}

void CReliableStack::Reset() {
    ClearReceived();
    ClearSent();
}

size_t CReliableStack::unacknowledged() {
    oxa::threads::unique_lock g(unacked_mutex_);
    return unacked_.size();
}

void CReliableStack::DeliverEntry(Packet& packet, uint32_t sequence, uint16_t flags) {
    last_delivered_ = sequence;
    uint16_t inner = 0;
    SReliablePacketInfo info;
    if ((flags & 1) != 0) {
        packet >> inner;
        info.inner_opcode = &inner;
    }
    packet.set_flags(0);
    info.length = packet.remaining();
    info.payload = info.length != 0 ? packet.data() + packet.rpos() : nullptr;
    callback_(&packet, &info, user_);
}

void CReliableStack::DeliverFollowing() {
    while (!held_.empty() && held_.begin()->first == last_delivered_ + 1) {
        auto it = held_.begin();
        PacketEntry* e = it->second;
        held_.erase(it);
        try {
            DeliverEntry(e->packet, last_delivered_ + 1, e->flags);
        } catch (const std::exception&) {
            // A payload whose inner opcode is cut short still takes its place in the order.
        }
        GiveBack(e);
    }
}

int CReliableStack::OnPacket(const Packet& packet) {
    if (packet.opcode != opcode_) return kProcessorNotMine;
    Packet p(packet);
    try {
        p.set_flags(kProcessorPacking);
        uint8_t kind = 0;
        p >> kind;
        if (kind == 1) {
            uint16_t n = 0;
            p >> n;
            for (uint16_t i = 0; i < n; ++i) {
                uint32_t s = 0;
                p >> s;
                oxa::threads::unique_lock g(unacked_mutex_);
                auto it = unacked_.find(s);
                if (it != unacked_.end()) {
                    GiveBack(it->second);
                    unacked_.erase(it);
                }
            }
            return kProcessorHandled;
        }
        if (kind != 0) return kProcessorNotMine;
        uint32_t s = 0;
        uint16_t flags = 0;
        p >> s >> flags;
        if (s - 1 < last_delivered_) {
            acks_.push_back(s);  // a duplicate: the peer missed our acknowledgement
            return kProcessorHandled;
        }
        if (s == last_delivered_ + 1) {
            if ((flags & 1) != 0 && p.remaining() < 1) return kProcessorRefused;
            acks_.push_back(s);
            DeliverEntry(p, s, flags);
            DeliverFollowing();
            return kProcessorHandled;
        }
        auto it = held_.find(s);
        if (it == held_.end() && held_.size() >= max_held_back_) {
            // Not acknowledged: the sender keeps it and sends it again after the gap closes.
            return kProcessorRefused;
        }
        PacketEntry* e = held_pool_.acquire();
        if (e == nullptr) return kProcessorRefused;
        e->packet = p;
        e->flags = flags;
        acks_.push_back(s);
        if (it != held_.end()) {
            GiveBack(it->second);
            it->second = e;
        } else {
            held_[s] = e;
        }
        DeliverFollowing();
        return kProcessorHandled;
    } catch (const std::exception&) {
        return kProcessorRefused;
    }
}

void CReliableStack::Tick(int32_t elapsed_ms) {
    std::vector<uint32_t> failed;
    {
        oxa::threads::unique_lock g(unacked_mutex_);
        estimate_ = rtt_.Estimate();
        const int64_t limit = 3 * int64_t{estimate_};
        std::vector<PacketQueueEntry*> overdue;
        for (auto& [s, e] : unacked_) {
            if (e->age == 0) {
                e->age = 1;
                writer_->Write(e->packet);
            } else {
                e->age += elapsed_ms;
                if (e->age > limit) overdue.push_back(e);
            }
        }
        std::stable_sort(
            overdue.begin(), overdue.end(),
            [](const PacketQueueEntry* a, const PacketQueueEntry* b) { return a->age > b->age; });
        int resent = 0;
        for (PacketQueueEntry* e : overdue) {
            if (retry_limit_ != 0 && e->resends >= retry_limit_) {
                failed.push_back(e->sequence);
                unacked_.erase(e->sequence);
                GiveBack(e);
                continue;
            }
            if (resent == 3) continue;
            ++resent;
            ++e->resends;
            e->age = 1;
            writer_->Write(e->packet);
        }
    }
    for (uint32_t s : failed) {
        SReliablePacketInfo info;
        info.failed_sequence = s;
        callback_(nullptr, &info, user_);
    }
    if (acks_.empty()) return;
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(acks_.size(), 65535));
    try {
        Packet a(4 * n + 3, kProcessorPacking);
        a.opcode = opcode_;
        a << uint8_t{1} << static_cast<uint16_t>(n);
        for (uint32_t i = 0; i < n; ++i) {
            a << acks_.front();
            acks_.pop_front();
        }
        writer_->Write(a);
    } catch (const std::exception&) {
    }
}

}  // namespace ovix::net::proc

namespace ovix::net::detail {
uint32_t CreateReliableStack(void** out) {
    return CreateAs<proc::IReliableStack, proc::CReliableStack>(out);
}
}  // namespace ovix::net::detail
