// Keep-alive.

#include "ovixnet/keepalive.h"

#include <new>

#include "ovixnet/framing_creators.h"
#include "ovixnet/module_services.h"
#include "ovixnet/result.h"

namespace ovix::net::proc {

CPingPong::~CPingPong() { StopTimers(); }

uint32_t CPingPong::Init(IDevice* device, IWritable* writer, uint16_t opcode,
                         ProcessorCallback callback, void* user, const void* settings) {
    uint32_t period = 500;
    {
        oxa::threads::unique_lock g(mutex_);
        if (uint32_t r = Bind(device, writer, opcode, callback, user, true); r != 0) return r;
        stats_.Clear();
        stats_.window = 100;
        if (settings != nullptr) {
            const auto* s = static_cast<const SPingPongSettings*>(settings);
            stats_.window = s->window;
            period = s->period_ms;
        }
    }
    return StartTimer(period, OnTimer, "CPingPong_Timer");
}

bool CPingPong::OnTimer(IDevice*, int32_t, const char*, void* user) {
    static_cast<CPingPong*>(static_cast<CProcessorBase*>(user))->Send(nullptr, 0);
    return true;
}

int CPingPong::Send(const void* data, uint32_t length) {
    oxa::threads::unique_lock g(mutex_);
    if (writer_ == nullptr) return result::out_of_memory;
    const int64_t now = Now();
    try {
        Packet p(5, kProcessorPacking);
        p.opcode = opcode_;
        p << uint8_t{0} << next_ << static_cast<uint32_t>(estimate_.load());
        if (data != nullptr && length != 0) p.write(data, length);
        if (writer_->Write(p) != 0) return result::out_of_memory;
    } catch (const std::exception&) {
        return result::out_of_memory;
    }
    pending_[next_] = now;
    ++next_;
    return 0;
}

void CPingPong::Sample(int32_t ms) { estimate_.store(stats_.window != 0 ? stats_.Add(ms) : 0); }

int CPingPong::OnPacket(const Packet& packet) {
    if (packet.opcode != opcode_) return kProcessorNotMine;
    Packet p(packet);
    try {
        p.set_flags(kProcessorPacking);
        uint8_t kind = 0;
        p >> kind;
        if (kind == 0) {
            uint8_t number = 0;
            uint32_t peer_estimate = 0;
            p >> number >> peer_estimate;
            Packet pong(1, kProcessorPacking);
            pong.opcode = opcode_;
            pong << uint8_t{1} << number;
            if (writer_->Write(pong) != 0) return kProcessorRefused;
            {
                oxa::threads::unique_lock g(mutex_);
                Sample(static_cast<int32_t>(peer_estimate));
            }
            int32_t rtt = estimate_.load();
            if (callback_ != nullptr) callback_(&p, &rtt, user_);
            return kProcessorHandled;
        }
        if (kind != 1) return kProcessorNotMine;
        uint8_t number = 0;
        p >> number;
        {
            oxa::threads::unique_lock g(mutex_);
            auto it = pending_.find(number);
            if (it == pending_.end()) return kProcessorRefused;
            const uint32_t now = static_cast<uint32_t>(Now());
            Sample(static_cast<int32_t>(now - static_cast<uint32_t>(it->second)));
            pending_.erase(it);
        }
        int32_t rtt = estimate_.load();
        if (callback_ != nullptr) callback_(&p, &rtt, user_);
        return kProcessorHandled;
    } catch (const std::exception&) {
        return kProcessorRefused;
    }
}

void CPingPong::Reset() {
    oxa::threads::unique_lock g(mutex_);
    pending_.clear();
    const uint32_t window = stats_.window;
    stats_.Clear();
    stats_.window = window;
    estimate_.store(0);
}

}  // namespace ovix::net::proc

namespace ovix::net::detail {
uint32_t CreatePingPong(void** out) { return CreateAs<proc::IPingPong, proc::CPingPong>(out); }
}  // namespace ovix::net::detail
