// Grouping.

#include "ovixnet/grouping.h"

#include <new>

#include "ovixnet/addresses_creators.h"
#include "ovixnet/framing_creators.h"
#include "ovixnet/module_services.h"
#include "ovixnet/result.h"

namespace ovix::net::proc {

CGroupingStack::~CGroupingStack() {
    StopTimers();
    for (PacketEntry* e : queue_) delete e;
    if (compressor_ != nullptr) compressor_->Release();
}

uint32_t CGroupingStack::Init(IDevice* device, IWritable* writer, uint16_t opcode,
                              ProcessorCallback callback, void* user, const void* settings) {
    oxa::threads::unique_lock g(mutex_);
    if (uint32_t r = Bind(device, writer, opcode, callback, user, false); r != 0) return r;
    const uint32_t period =
        settings != nullptr ? static_cast<const SGroupingSettings*>(settings)->period_ms : 5;
    if (uint32_t r = StartTimer(period, OnTimer, "CGroupingStack_Timer"); r != 0) return r;
    if (compressor_ == nullptr) {
        void* out = nullptr;
        if (uint32_t r = detail::CreateCompressZlib(&out); r != 0) return r;
        compressor_ = static_cast<ICompress*>(out);
    }
    return compressor_->Init(1, false);
}

bool CGroupingStack::OnTimer(IDevice*, int32_t, const char*, void* user) {
    static_cast<CGroupingStack*>(static_cast<CProcessorBase*>(user))->Tick();
    return true;
}

int CGroupingStack::Queue(uint16_t opcode, const void* data, uint32_t length) {
    oxa::threads::unique_lock g(mutex_);
    PacketEntry* e = pool_.acquire();
    if (e == nullptr) return result::out_of_memory;
    try {
        e->packet.clear();
        e->packet.set_flags(0);
        if (data != nullptr && length != 0) e->packet.write(data, length);
        queue_.push_back(e);
    } catch (const std::exception&) {
        e->packet.clear();
        pool_.release(e);
        return result::out_of_memory;
    }
    e->packet.opcode = opcode;
    queued_bytes_ += e->packet.size();
    return 0;
}

int CGroupingStack::Send(const void* data, uint32_t length) { return Queue(0, data, length); }

int CGroupingStack::SendWithOpcode(uint16_t opcode, const void* data, uint32_t length) {
    return Queue(opcode, data, length);
}

int CGroupingStack::SendPacket(const Packet& packet) {
    return Queue(packet.opcode, packet.data(), packet.size());
}

void CGroupingStack::Reset() {
    oxa::threads::unique_lock g(mutex_);
    for (PacketEntry* e : queue_) {
        e->packet.clear();
        pool_.release(e);
    }
    queue_.clear();
    queued_bytes_ = 0;
}

void CGroupingStack::Tick() {
    oxa::threads::unique_lock g(mutex_);
    if (queue_.empty() || writer_ == nullptr) return;
    try {
        Packet group(queued_bytes_ + 8 * static_cast<uint32_t>(queue_.size()) + 5,
                     kProcessorPacking);
        group.opcode = opcode_;
        group << uint8_t{0} << queued_bytes_;
        queued_bytes_ = 0;
        const uint32_t body = group.wpos();
        while (!queue_.empty()) {
            PacketEntry* e = queue_.front();
            queue_.pop_front();
            group << e->packet.opcode << e->packet.size();
            if (e->packet.size() != 0) group.write(e->packet.data(), e->packet.size());
            e->packet.clear();
            pool_.release(e);
        }
        const SIdRecord id{kClassCompressZlib, 1, kModuleId};
        group.deflate(compressor_, body, group.size() - body, &id);
        writer_->Write(group);
    } catch (const std::exception&) {
        // The group is lost, as a failed write would lose it.
    }
}

int CGroupingStack::OnPacket(const Packet& packet) {
    if (packet.opcode != opcode_) return kProcessorNotMine;
    Packet p(packet);
    try {
        p.set_flags(kProcessorPacking);
        uint8_t kind = 0;
        p >> kind;
        if (kind != 0) return kProcessorNotMine;
        uint32_t total = 0;
        p >> total;
        const SIdRecord id{kClassCompressZlib, 1, kModuleId};
        p.inflate(compressor_, p.rpos(), &id);
        // Every grouped packet is read, empty ones at the end included: the split goes on
        // while bytes remain, not only until the lengths reach the announced total.
        Packet out;
        while (p.remaining() != 0) {
            uint16_t opcode = 0;
            uint32_t length = 0;
            p >> opcode >> length;
            if (length > p.remaining()) return kProcessorRefused;
            out.clear();
            out.set_flags(0);
            out.opcode = opcode;
            if (length != 0) {
                out.write(p.data() + p.rpos(), length);
                p.mod_rpos(static_cast<int32_t>(length));
            }
            if (callback_ != nullptr) callback_(&out, nullptr, user_);
        }
        return kProcessorHandled;
    } catch (const std::exception&) {
        return kProcessorRefused;
    }
}

}  // namespace ovix::net::proc

namespace ovix::net::detail {
uint32_t CreateGroupingStack(void** out) {
    return CreateAs<proc::IGroupingStack, proc::CGroupingStack>(out);
}
}  // namespace ovix::net::detail
