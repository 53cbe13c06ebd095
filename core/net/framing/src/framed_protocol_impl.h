#pragma once
// The members of FramedProtocol; each framing's source includes this and instantiates the
// base for its own class.

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "ovixnet/framed_protocol.h"
#include "ovixnet/framing_creators.h"
#include "ovixnet/module_services.h"
#include "ovixnet/result.h"

namespace ovix::net {

template <class Derived, uint32_t kHeaderBytes>
FramedProtocol<Derived, kHeaderBytes>::~FramedProtocol() {
    ReleaseHeld();
    if (layer_ != nullptr) layer_->Release();
    for (auto*& c : ciphers_) {
        if (c != nullptr) c->Release();
        c = nullptr;
    }
}

template <class Derived, uint32_t kHeaderBytes>
void FramedProtocol<Derived, kHeaderBytes>::set_address(const Address& address) {
    address_.reset(new (std::nothrow) Address(address));
}

template <class Derived, uint32_t kHeaderBytes>
int FramedProtocol<Derived, kHeaderBytes>::OnConnect(IDevice* device, ConnectionHandle handle,
                                                     const Address& peer) {
    ReleaseHeld();
    TrimBodyBuffer();
    device_ = device;
    handle_ = handle;
    budget_ = dynamic_cast<CDevice*>(device);
    self().BeforeConnect();
    state_ = kStateConnected;
    if (layer_ != nullptr) layer_->OnConnect(device, this, handle, peer);
    return 0;
}

template <class Derived, uint32_t kHeaderBytes>
void FramedProtocol<Derived, kHeaderBytes>::OnDisconnect(int reason, int code, const char* text) {
    state_ = kStateDisconnected;
    ReleaseHeld();
    if (layer_ != nullptr) layer_->OnDisconnect(reason, code, text);
}

template <class Derived, uint32_t kHeaderBytes>
int FramedProtocol<Derived, kHeaderBytes>::SetLayer(ILayer* layer) {
    if (layer == nullptr) return result::bad_argument;
    if (layer_ != nullptr) layer_->Release();
    layer_ = layer;
    return 0;
}

template <class Derived, uint32_t kHeaderBytes>
template <class BuildHeader>
int FramedProtocol<Derived, kHeaderBytes>::WriteFrame(const Packet& packet,
                                                      BuildHeader&& build_header) {
    if (device_ == nullptr) return result::stale_handle;
    const uint32_t size = packet.size();
    IDevice::WriteSession* ws = nullptr;
    const uint32_t r = device_->AcquireWriteSession(&ws, handle_, kHeaderBytes + size, 0);
    if (r == result::out_of_memory) return result::out_of_memory;
    if (r == result::queue_full) return result::queue_full;
    if (r != 0) return result::stale_handle;
    CoreDevice::Buffer* b = ws->buffer;
    if (b == nullptr || b->data == nullptr || b->capacity - b->size < kHeaderBytes + size) {
        device_->ReleaseWriteSession(ws);
        return result::out_of_memory;
    }
    uint8_t header[kHeaderBytes];
    build_header(header);
    uint8_t* out = b->data + b->size;
    if (ciphers_[kHeaderSend] != nullptr) {
        ciphers_[kHeaderSend]->Process(out, header, kHeaderBytes);
    } else {
        std::memcpy(out, header, kHeaderBytes);
    }
    if (size != 0) {
        if (ciphers_[kBodySend] != nullptr) {
            ciphers_[kBodySend]->Process(out + kHeaderBytes, packet.data(), size);
        } else {
            std::memcpy(out + kHeaderBytes, packet.data(), size);
        }
    }
    b->size += kHeaderBytes + size;
    device_->ReleaseWriteSession(ws);
    return 0;
}

template <class Derived, uint32_t kHeaderBytes>
int FramedProtocol<Derived, kHeaderBytes>::CheckOptionCall(const void* data, uint32_t length) {
    if (data == nullptr || length == 0) return result::bad_argument;
    if (device_ != nullptr) {
        auto* d = dynamic_cast<CDevice*>(device_);
        if (d != nullptr && !d->CheckThread()) return result::wrong_thread;
    }
    return 0;
}

template <class Derived, uint32_t kHeaderBytes>
int FramedProtocol<Derived, kHeaderBytes>::SetCipherPair(const void* data, uint32_t length,
                                                         bool header) {
    if (length != sizeof(CipherPairSetup)) return result::bad_argument;
    const auto* setup = static_cast<const CipherPairSetup*>(data);
    if (int r = ApplyHalf(setup->outgoing, header ? kHeaderSend : kBodySend); r != 0) {
        // Refused halfway: the incoming cipher is taken over like every cipher handed with a
        // key, and let go, since it will not be used (the incoming direction stays as it was).
        const CipherSetup& in = setup->incoming;
        if (in.key != nullptr && in.cipher != nullptr &&
            in.cipher != ciphers_[header ? kHeaderReceive : kBodyReceive])
            in.cipher->Release();
        return r;
    }
    return ApplyHalf(setup->incoming, header ? kHeaderReceive : kBodyReceive);
}

template <class Derived, uint32_t kHeaderBytes>
int FramedProtocol<Derived, kHeaderBytes>::ApplyHalf(const CipherSetup& half, Position position) {
    crypt::IStreamCipher*& slot = ciphers_[position];
    auto drop = [&] {
        if (slot != nullptr) slot->Release();
        slot = nullptr;
        self().OnCipherDropped(position);
    };
    if (half.key == nullptr) {
        if (half.key_length == 0) drop();
        return 0;
    }
    bool created = false;
    crypt::IStreamCipher* cipher = half.cipher;
    if (cipher == nullptr) {
        void* out = nullptr;
        if (detail::CreateStreamCipher(&out) != 0) return result::missing_out;
        cipher = static_cast<crypt::IStreamCipher*>(out);
        if (cipher->SetCipher(Derived::kCipherName, 0) != 0) {
            cipher->Release();
            drop();
            return result::missing_out;
        }
        created = true;
    }
    if (slot != cipher) drop();
    slot = cipher;
    if (slot->SetKey(half.key, half.key_length, half.vector, half.vector_length) != 0) {
        drop();
        return result::bad_argument;
    }
    self().OnCipherKeyed(position, created);
    return 0;
}

template <class Derived, uint32_t kHeaderBytes>
void FramedProtocol<Derived, kHeaderBytes>::Drop() {
    broken_ = true;
    ReleaseHeld();
    if (device_ != nullptr) device_->Disconnect(handle_, 0);
}

template <class Derived, uint32_t kHeaderBytes>
void FramedProtocol<Derived, kHeaderBytes>::ReleaseHeld() {
    if (held_ != 0 && budget_ != nullptr) budget_->ReleaseBody(held_);
    held_ = 0;
}

template <class Derived, uint32_t kHeaderBytes>
void FramedProtocol<Derived, kHeaderBytes>::TrimBodyBuffer() {
    if (packet_.capacity() > CDevice::kSmallBodyBytes) packet_.resize(0);
}

template <class Derived, uint32_t kHeaderBytes>
void FramedProtocol<Derived, kHeaderBytes>::RefuseBody(uint32_t body_length) {
    SDeviceLimits limits;
    budget_->GetLimits(&limits, sizeof limits);
    LogLine(1,
            "framing: connection %d closed: its body of %u bytes does not fit the bodies being "
            "gathered (%llu of %llu bytes held)",
            static_cast<int>(handle_.index), static_cast<unsigned>(body_length),
            static_cast<unsigned long long>(budget_->held_body_bytes()),
            static_cast<unsigned long long>(limits.held_body_bytes));
    Drop();
}

template <class Derived, uint32_t kHeaderBytes>
void FramedProtocol<Derived, kHeaderBytes>::Deliver() {
    ReleaseHeld();
    crypt::IStreamCipher* c = ciphers_[kBodyReceive];
    const uint32_t size = packet_.size();
    if (c != nullptr && size != 0 && self().DeciphersWholeBody())
        c->Process(packet_.data(), packet_.data(), size);
    const int verdict = self().Verdict();
    if (layer_ != nullptr) {
        if (verdict < 0) {
            layer_->OnPacket(packet_);
        } else {
            layer_->OnPacketError(packet_, verdict);
        }
    }
    packet_.clear();
    TrimBodyBuffer();
    in_frame_ = false;
    pending_ = 0;
}

template <class Derived, uint32_t kHeaderBytes>
long FramedProtocol<Derived, kHeaderBytes>::OnReceive(const uint8_t* bytes, int length, int flags) {
    if (length <= 0 || bytes == nullptr) return 0;
    if ((flags & 1) != 0) {
        if (layer_ != nullptr)
            for (int i = 0; i < length; ++i) layer_->OnState(bytes[i]);
        return 0;
    }
    if (broken_) return 0;
    add_ref();  // a layer may let go of the connection while it handles a packet
    const uint8_t* p = bytes;
    uint32_t n = static_cast<uint32_t>(length);
    try {
        while (n != 0 && !broken_) {
            if (!in_frame_) {
                const uint32_t take = std::min(kHeaderBytes - scratch_used_, n);
                std::memcpy(scratch_ + scratch_used_, p, take);
                scratch_used_ += take;
                p += take;
                n -= take;
                if (scratch_used_ < kHeaderBytes) break;
                scratch_used_ = 0;
                uint8_t header[kHeaderBytes];
                if (ciphers_[kHeaderReceive] != nullptr) {
                    ciphers_[kHeaderReceive]->Process(header, scratch_, kHeaderBytes);
                } else {
                    std::memcpy(header, scratch_, kHeaderBytes);
                }
                uint32_t body_length = 0;
                uint16_t opcode = 0;
                if (!self().ReadHeader(header, &body_length, &opcode)) {
                    Drop();
                    break;
                }
                // The body's announced length comes out of the device's budget before any
                // of its bytes are kept; beyond the budget it is refused as an oversized one,
                // costing this connection only.
                if (body_length != 0 && budget_ != nullptr) {
                    if (!budget_->HoldBody(body_length)) {
                        RefuseBody(body_length);
                        break;
                    }
                    held_ = body_length;
                }
                packet_.clear();
                packet_.opcode = opcode;
                packet_.receive_flags = flags;
                // Room for the whole body at once, which the budget already counts: a buffer
                // grown piece by piece moves each time it outgrows its block, and with many
                // bodies growing side by side the blocks they left behind can hold as much
                // again. Pages the peer has not filled yet are not touched.
                packet_.reserve(body_length);
                pending_ = body_length;
                in_frame_ = true;
                if (pending_ == 0) {
                    Deliver();
                    continue;
                }
            }
            const uint32_t take = std::min(pending_, n);
            const uint32_t at = packet_.size();
            packet_.write(p, take);
            self().OnBodyChunk(packet_.data() + at, take);
            pending_ -= take;
            p += take;
            n -= take;
            if (pending_ == 0) Deliver();
        }
    } catch (const std::exception&) {
        Drop();
    }
    release();
    return 0;
}

}  // namespace ovix::net
