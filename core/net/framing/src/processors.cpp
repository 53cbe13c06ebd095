// The processors' shared binding, the windowed average and the opcode dispatcher.

#include "ovixnet/processors.h"

#include <oxalib/thread.h>

#include <new>

#include "ovixnet/framing_creators.h"
#include "ovixnet/module_services.h"
#include "ovixnet/result.h"

namespace ovix::net {

int32_t WindowedAverage::Add(int32_t d) {
    if (window == 0) return 0;
    const uint32_t n = in_window;
    in_window = n + 1;
    if (n >= window) {
        previous = previous != 0 ? (previous + window_sum) / 2 : window_sum;
        in_window = 1;
        window_sum = d;
    } else {
        window_sum += d;
    }
    if (d < 0) {
        window_sum = d;
        in_window = 1;
        total_sum = d;
        total_samples = 1;
    } else {
        total_sum += d;
        total_samples += 1;
    }
    if (d > largest) largest = d;
    return Estimate();
}

int32_t WindowedAverage::Estimate() const {
    if (window == 0) return 0;
    int32_t a = static_cast<int32_t>((in_window != 0 ? window_sum / in_window : 0) +
                                     previous / static_cast<int64_t>(window));
    if (previous != 0) a /= 2;
    return a;
}

namespace proc {

uint32_t CProcessorBase::Bind(IDevice* device, IWritable* writer, uint16_t opcode,
                              ProcessorCallback callback, void* user, bool null_callback_ok) {
    callback_ = callback;
    if (callback == nullptr && !null_callback_ok) return result::not_found;
    user_ = user;
    opcode_ = opcode;
    if (opcode == 0) return result::bad_argument;
    device_ = device;
    if (device == nullptr) return result::bad_argument;
    writer_ = writer;
    if (writer == nullptr || writer->AcceptsWrite() == 0) return result::not_writable;
    return 0;
}

uint32_t CProcessorBase::StartTimer(uint32_t period_ms, TimerCallback callback, const char* name) {
    if (period_ms == 0 || period_ms == 0xFFFFFFFFu) return 0;
    return device_->AddTimer(static_cast<int32_t>(period_ms), callback, name, this);
}

void CProcessorBase::StopTimers() {
    if (device_ != nullptr) device_->RemoveTimers(nullptr, nullptr, this);
}

int64_t CProcessorBase::Now() {
    const int64_t now = device_ != nullptr ? device_->NowMs() : 0;
    return now != 0 ? now : oxa::time::monotonic_ms();
}

bool GreaterEqual::Compare(const uint32_t* state, const void* entry) {
    return *state >= *static_cast<const uint32_t*>(entry);
}

GreaterEqual* GreaterEqual::Shared() {
    static GreaterEqual shared;
    return &shared;
}

uint32_t CPacketHandlerInvoker::Init(uint32_t count, IStateComparator* comparator) {
    table_.resize(count);
    if (table_.empty()) return result::out_of_memory;
    comparator_ = comparator;
    return 0;
}

uint32_t CPacketHandlerInvoker::Register(uint32_t required_state, uint32_t opcode, const char* name,
                                         HandlerCallback callback, uint8_t allow_null_context) {
    std::unique_ptr<HandlerEntry>* place = nullptr;
    if (opcode == kDefaultHandler) {
        place = &default_;
    } else if (opcode >= table_.size()) {
        return result::out_of_range;
    } else {
        place = &table_[opcode];
    }
    auto e = std::make_unique<HandlerEntry>();
    *e = HandlerEntry{required_state, opcode, name, callback, allow_null_context};
    *place = std::move(e);
    return 0;
}

int CPacketHandlerInvoker::Invoke(void* context, uint32_t state, const Packet& packet) {
    if (packet.opcode >= table_.size()) return result::unknown_opcode;
    HandlerEntry* e = table_[packet.opcode].get();
    if (e == nullptr) return result::not_found;
    if (e->callback == nullptr) {
        e = default_.get();
        if (e == nullptr || e->callback == nullptr) return result::not_found;
    }
    if (comparator_ != nullptr && !comparator_->Compare(&state, e)) return result::state_refused;
    if (context == nullptr && e->allow_null_context == 0) return result::missing_out;
    e->callback(context, packet);
    return 0;
}

}  // namespace proc

namespace detail {
uint32_t CreatePacketHandlerInvoker(void** out) {
    return CreateAs<proc::IPacketHandlerInvoker, proc::CPacketHandlerInvoker>(out);
}
}  // namespace detail

}  // namespace ovix::net
