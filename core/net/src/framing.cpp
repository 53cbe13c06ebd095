// Framing version 1.

#include "ovixnet/framing.h"

#include <oxalib/hash.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "internal.h"
#include "ovixnet/module.h"

namespace ovix::net {

namespace framing {

// Example: length 0x012345 and opcode 0x0102 go out as 01 23 45, the header check, the body check,
// then 01 02. Bits of the length above 24 are not stored, so the caller bounds it first, as Write
// does.
void BuildHeaderV1(uint8_t out[7], uint32_t length, uint16_t opcode, uint8_t body_check) {
    // The check covers the header in host order with its own byte zeroed; the swaps to
    // network order come after.
    uint8_t h[7] = {static_cast<uint8_t>(length),
                    static_cast<uint8_t>(length >> 8),
                    static_cast<uint8_t>(length >> 16),
                    0,
                    body_check,
                    static_cast<uint8_t>(opcode),
                    static_cast<uint8_t>(opcode >> 8)};
    h[3] = oxa::hash::crc7(h, 7, 0);
    out[0] = h[2];
    out[1] = h[1];
    out[2] = h[0];
    out[3] = h[3];
    out[4] = h[4];
    out[5] = h[6];
    out[6] = h[5];
}

bool ParseHeaderV1(const uint8_t in[7], uint32_t* length, uint16_t* opcode, uint8_t* body_check) {
    // The top bit of the first byte must be clear, which limits a length to 0x7FFFFF.
    if ((in[0] & 0x80) != 0) return false;
    // Rebuilds the bytes BuildHeaderV1 ran its check over: host order, byte 3 zeroed. The outputs
    // are written after both tests, so a refused header leaves them as they were.
    const uint8_t h[7] = {in[2], in[1], in[0], 0, in[4], in[6], in[5]};
    if (oxa::hash::crc7(h, 7, 0) != in[3]) return false;
    *length = uint32_t{h[0]} | uint32_t{h[1]} << 8 | uint32_t{h[2]} << 16;
    *opcode = static_cast<uint16_t>(h[5] | h[6] << 8);
    *body_check = h[4];
    return true;
}

}  // namespace framing

CProtocolV1::CProtocolV1() = default;

CProtocolV1::~CProtocolV1() {
    if (layer_ != nullptr) layer_->Release();
    for (auto*& c : ciphers_) {
        if (c != nullptr) c->Release();
        c = nullptr;
    }
}

void CProtocolV1::set_address(const Address& address) {
    address_.reset(new (std::nothrow) Address(address));
}

int CProtocolV1::OnConnect(IDevice* device, ConnectionHandle handle, const Address& peer) {
    // Device, handle and state are set before the layer is told, so the layer can call Write from
    // inside its OnConnect.
    device_ = device;
    handle_ = handle;
    state_ = 1;
    if (layer_ != nullptr) layer_->OnConnect(device, this, handle, peer);
    return 0;
}

void CProtocolV1::OnDisconnect(int reason, int code, const char* text) {
    // Set before the layer hears of it, so a Write from inside its OnDisconnect already gets 28.
    state_ = 2;
    if (layer_ != nullptr) layer_->OnDisconnect(reason, code, text);
}

// Takes over one reference from the caller: none is added here, and the old layer is released at
// once. Passing the current layer again therefore needs a further reference.
int CProtocolV1::SetLayer(ILayer* layer) {
    if (layer == nullptr) return 3;
    if (layer_ != nullptr) layer_->Release();
    layer_ = layer;
    return 0;
}

int CProtocolV1::Write(const Packet& packet) {
    if (state_ == 2) return 28;
    const uint32_t size = packet.size();
    if (size > kFrameV1MaxBody) return 17;
    const uint8_t* body = packet.data();
    // Taken over the clear body, before any cipher. With checks off 0xFE fills the byte, and a
    // receiver whose body_check_ is 0 does not compare it.
    const uint8_t check = body_check_ != 0 ? oxa::hash::crc7(body, size, 0) : 0xFE;
    uint8_t header[7];
    framing::BuildHeaderV1(header, size, packet.opcode, check);
    if (device_ == nullptr) return 16;
    IDevice::WriteSession* ws = nullptr;
    const uint32_t r = device_->AcquireWriteSession(&ws, handle_, 7 + size, 0);
    if (r == 2) return 2;
    if (r != 0) return 16;
    CoreDevice::Buffer* b = ws->buffer;
    // Room for the whole frame is tested before either send cipher runs, so a refused packet
    // leaves both key streams in step with the peer.
    if (b == nullptr || b->data == nullptr || b->capacity - b->size < 7 + size) {
        device_->ReleaseWriteSession(ws);
        return 2;
    }
    uint8_t* out = b->data + b->size;
    if (ciphers_[kHeaderSend] != nullptr) {
        ciphers_[kHeaderSend]->Process(out, header, 7);
    } else {
        std::memcpy(out, header, 7);
    }
    if (size != 0) {
        if (ciphers_[kBodySend] != nullptr) {
            ciphers_[kBodySend]->Process(out + 7, body, size);
        } else {
            std::memcpy(out + 7, body, size);
        }
    }
    b->size += 7 + size;
    device_->ReleaseWriteSession(ws);
    return 0;
}

int CProtocolV1::SetOption(int id, const void* data, uint32_t length) {
    if (data == nullptr || length == 0) return 3;
    if (device_ != nullptr) {
        auto* d = dynamic_cast<CDevice*>(device_);
        if (d != nullptr && !d->CheckThread()) return 21;
    }
    switch (id) {
        case kFramingOptionBodyCheck:
            std::memcpy(&body_check_, data, std::min<uint32_t>(length, 4));
            return 0;
        case kFramingOptionHeaderCiphers:
        case kFramingOptionBodyCiphers: {
            if (length != sizeof(CipherPairSetup)) return 3;
            const auto* setup = static_cast<const CipherPairSetup*>(data);
            const bool header = id == kFramingOptionHeaderCiphers;
            // The outgoing half goes first. If it fails the incoming half is not touched; if the
            // incoming half fails the outgoing one stays applied.
            if (int r = ApplyHalf(setup->outgoing, header ? kHeaderSend : kBodySend); r != 0)
                return r;
            return ApplyHalf(setup->incoming, header ? kHeaderReceive : kBodyReceive);
        }
        case kFramingOptionMaxBody: {
            if (length < 4) return 3;
            uint32_t v;
            std::memcpy(&v, data, 4);
            if (v == 0 || v > kFrameV1MaxBody) return 3;
            // Limits what OnReceive accepts; Write keeps to kFrameV1MaxBody whatever is set here.
            max_body_ = v;
            return 0;
        }
        default:
            return 3;
    }
}

// Sets, rekeys or clears one cipher slot. A null key with length 0 clears it; a null key with
// another length changes nothing and still returns 0. A cipher given in half is taken over with
// its reference, otherwise an ARC4 one is created. If keying fails the slot ends up empty.
int CProtocolV1::ApplyHalf(const CipherSetup& half, Position position) {
    crypt::IStreamCipher*& slot = ciphers_[position];
    auto drop = [&] {
        if (slot != nullptr) slot->Release();
        slot = nullptr;
        // Piecewise deciphering is only right for the protocol's own running key stream.
        if (position == kBodyReceive) streaming_decrypt_ = 0;
    };
    if (half.key == nullptr) {
        if (half.key_length == 0) drop();
        return 0;
    }
    bool created = false;
    crypt::IStreamCipher* cipher = half.cipher;
    if (cipher == nullptr) {
        SIdRecord id{kClassStreamCipher, 1, kModuleId};
        void* out = nullptr;
        if (CreateInstance(&id, &out) != 0) return 4;
        cipher = static_cast<crypt::IStreamCipher*>(out);
        if (cipher->SetCipher("ARC4", 0) != 0) {
            cipher->Release();
            drop();
            return 4;
        }
        created = true;
    }
    // The caller may pass the cipher already in the slot to rekey it; releasing it first could
    // destroy it before SetKey.
    if (slot != cipher) drop();
    slot = cipher;
    if (slot->SetKey(half.key, half.key_length, half.vector, half.vector_length) != 0) {
        drop();
        return 3;
    }
    // Must come after drop(), which resets the flag. A cipher created here deciphers body bytes as
    // they arrive; a supplied one gets the whole body in one call from Deliver.
    if (position == kBodyReceive) streaming_decrypt_ = created ? 1 : 0;
    if (created) {
        // The first bytes of an RC4 key stream are weak; neither side uses them.
        uint8_t zeros[1024] = {};
        // Moves the key stream on by 1024 bytes. Both peers have to do this or what follows
        // deciphers wrongly; a supplied cipher is not moved.
        slot->Process(zeros, zeros, sizeof zeros);
    }
    return 0;
}

void CProtocolV1::Drop() {
    // After a refused header the start of the next frame is unknown, so OnReceive ignores stream
    // bytes once this is set.
    broken_ = true;
    if (device_ != nullptr) device_->Disconnect(handle_, 0);
}

// Finishes one frame: deciphers a body that was not deciphered on arrival, compares it with the
// check byte kept in header_, tells the layer and resets for the next header. Deciphering happens
// without a layer too, which keeps the key stream in step.
void CProtocolV1::Deliver() {
    crypt::IStreamCipher* c = ciphers_[kBodyReceive];
    const uint32_t size = packet_.size();
    if (c != nullptr && streaming_decrypt_ == 0 && size != 0)
        c->Process(packet_.data(), packet_.data(), size);
    if (layer_ != nullptr) {
        if (body_check_ != 0 && oxa::hash::crc7(packet_.data(), size, 0) != header_[4]) {
            layer_->OnPacketError(packet_, 0);
        } else {
            layer_->OnPacket(packet_);
        }
    }
    packet_.clear();
    in_frame_ = false;
    pending_ = 0;
}

// Cuts the byte stream into frames whatever the chunk sizes; scratch_, packet_ and pending_ carry
// an unfinished frame between calls. A frame with a 5-byte body that arrives as 10 bytes and then
// 2 leaves pending_ at 2 after the first call and is delivered in the second.
long CProtocolV1::OnReceive(const uint8_t* bytes, int length, int flags) {
    if (length <= 0 || bytes == nullptr) return 0;
    // With bit 0 set the bytes are states for the layer and must not enter the frame buffers.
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
                const uint32_t take = std::min(7 - scratch_used_, n);
                std::memcpy(scratch_ + scratch_used_, p, take);
                scratch_used_ += take;
                p += take;
                n -= take;
                if (scratch_used_ < 7) break;
                scratch_used_ = 0;
                if (ciphers_[kHeaderReceive] != nullptr) {
                    ciphers_[kHeaderReceive]->Process(header_, scratch_, 7);
                } else {
                    std::memcpy(header_, scratch_, 7);
                }
                uint32_t body_length = 0;
                uint16_t opcode = 0;
                uint8_t check = 0;
                if (!framing::ParseHeaderV1(header_, &body_length, &opcode, &check) ||
                    body_length > max_body_) {
                    Drop();
                    break;
                }
                packet_.clear();
                packet_.opcode = opcode;
                packet_.receive_flags = flags;
                pending_ = body_length;
                in_frame_ = true;
                if (pending_ == 0) {
                    // There is no body to wait for. If n is already 0 the loop ends, and the frame
                    // would otherwise sit until more bytes came.
                    Deliver();
                    continue;
                }
            }
            // The body buffer grows with the bytes that came, never with what was announced.
            const uint32_t take = std::min(pending_, n);
            const uint32_t at = packet_.size();
            packet_.write(p, take);
            if (streaming_decrypt_ != 0 && ciphers_[kBodyReceive] != nullptr)
                ciphers_[kBodyReceive]->Process(packet_.data() + at, packet_.data() + at, take);
            pending_ -= take;
            p += take;
            n -= take;
            if (pending_ == 0) Deliver();
        }
    } catch (const std::exception&) {
        Drop();
    }
    // This may be the last reference, so no member may be used after it.
    release();
    return 0;
}

// The address passed in is ignored; the protocol gets the factory's own address_. Returns null
// when there is no memory.
IProtocol* CProtocolV1Factory::Create(const Address&) {
    auto* p = new (std::nothrow) CProtocolV1;
    if (p != nullptr) p->set_address(address_);
    return p;
}

namespace detail {
// The pointer becomes an IProtocol before it becomes void, so the caller must cast back to
// IProtocol, not to the class. CreateInstance has already refused a null out.
uint32_t CreateProtocolV1(void** out) {
    auto* p = new (std::nothrow) CProtocolV1;
    if (p == nullptr) return 2;
    *out = static_cast<IProtocol*>(p);
    return 0;
}
uint32_t CreateProtocolV1Factory(void** out) {
    auto* f = new (std::nothrow) CProtocolV1Factory;
    if (f == nullptr) return 2;
    *out = static_cast<IProtocolFactory*>(f);
    return 0;
}
}  // namespace detail

}  // namespace ovix::net
