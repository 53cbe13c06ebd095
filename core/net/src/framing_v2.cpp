// Framing version 2.

#include "ovixnet/framing_v2.h"

#include <oxalib/hash.h>
#include <oxalib/random.h>
#include <oxalib/thread.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "internal.h"
#include "ovixnet/module.h"

namespace ovix::net {

namespace framing {

// Works as in version 1, with a sequence number and a stamp added. Length 0x000102, opcode 0x0304,
// sequence 0x0506 and stamp 0x0708090A go out as 00 01 02, the two checks, then 03 04 05 06 07 08
// 09 0A.
void BuildHeaderV2(uint8_t out[13], const HeaderV2& v) {
    uint8_t h[13] = {static_cast<uint8_t>(v.length),
                     static_cast<uint8_t>(v.length >> 8),
                     static_cast<uint8_t>(v.length >> 16),
                     0,
                     v.body_check,
                     static_cast<uint8_t>(v.opcode),
                     static_cast<uint8_t>(v.opcode >> 8),
                     static_cast<uint8_t>(v.sequence),
                     static_cast<uint8_t>(v.sequence >> 8),
                     static_cast<uint8_t>(v.stamp),
                     static_cast<uint8_t>(v.stamp >> 8),
                     static_cast<uint8_t>(v.stamp >> 16),
                     static_cast<uint8_t>(v.stamp >> 24)};
    h[3] = oxa::hash::crc7(h, 13, 0);
    const uint8_t wire[13] = {h[2], h[1], h[0],  h[3],  h[4],  h[6], h[5],
                              h[8], h[7], h[12], h[11], h[10], h[9]};
    std::memcpy(out, wire, 13);
}

bool ParseHeaderV2(const uint8_t in[13], HeaderV2* v) {
    if ((in[0] & 0x80) != 0) return false;
    // Undoes the wire order of BuildHeaderV2, with the check byte zeroed as it was when the check
    // was computed. A change to one table needs the same change in the other.
    const uint8_t h[13] = {in[2], in[1], in[0],  0,      in[4],  in[6], in[5],
                           in[8], in[7], in[12], in[11], in[10], in[9]};
    if (oxa::hash::crc7(h, 13, 0) != in[3]) return false;
    v->length = uint32_t{h[0]} | uint32_t{h[1]} << 8 | uint32_t{h[2]} << 16;
    v->body_check = h[4];
    v->opcode = static_cast<uint16_t>(h[5] | h[6] << 8);
    v->sequence = static_cast<uint16_t>(h[7] | h[8] << 8);
    v->stamp =
        uint32_t{h[9]} | uint32_t{h[10]} << 8 | uint32_t{h[11]} << 16 | uint32_t{h[12]} << 24;
    return true;
}

}  // namespace framing

// created_ms_ is the zero point for the stamps Write sends and for the age Verdict compares with
// received stamps.
CProtocolV2::CProtocolV2() : created_ms_(static_cast<int64_t>(oxa::time::monotonic_ms())) {
    delays_.window = 2;
}

CProtocolV2::~CProtocolV2() {
    if (layer_ != nullptr) layer_->Release();
    for (auto*& c : ciphers_) {
        if (c != nullptr) c->Release();
        c = nullptr;
    }
}

void CProtocolV2::set_address(const Address& address) {
    address_.reset(new (std::nothrow) Address(address));
}

// Prefers the device's clock; a missing device or a reading of 0 falls back to the monotonic
// clock.
int64_t CProtocolV2::Now() {
    const int64_t now = device_ != nullptr ? device_->NowMs() : 0;
    return now != 0 ? now : static_cast<int64_t>(oxa::time::monotonic_ms());
}

int CProtocolV2::LearnMaxBody() {
    if (device_ == nullptr) return 16;
    SConnectionInfo info{};
    if (device_->GetConnectionInfo(handle_, &info, sizeof info) != 0 || info.fd == -1) return 16;
    // Stands when MaxDatagramSize gives no size. With the 13-byte header it makes 65507, the
    // largest IPv4 UDP payload.
    max_body_ = 65494;
    uint32_t size = 0;
    if (MaxDatagramSize(info.fd, &size)) {
        // 14 is the header and one body byte. A size of 1472 gives a max_body_ of 1459.
        if (size < 14) return 16;
        max_body_ = static_cast<int32_t>(size - 13);
    }
    return 0;
}

int CProtocolV2::OnConnect(IDevice* device, ConnectionHandle handle, const Address& peer) {
    device_ = device;
    handle_ = handle;
    // Needs device_ and handle_, so it follows them. The result can be ignored: while max_body_ is
    // still 0, Write tries again. A limit set earlier through SetOption is kept.
    if (max_body_ == 0) LearnMaxBody();
    state_ = 1;
    if (layer_ != nullptr) layer_->OnConnect(device, this, handle, peer);
    return 0;
}

void CProtocolV2::OnDisconnect(int reason, int code, const char* text) {
    state_ = 2;
    if (layer_ != nullptr) layer_->OnDisconnect(reason, code, text);
}

// Takes over the caller's reference; it is released when another layer replaces this one or in the
// destructor.
int CProtocolV2::SetLayer(ILayer* layer) {
    if (layer == nullptr) return 3;
    if (layer_ != nullptr) layer_->Release();
    layer_ = layer;
    return 0;
}

int CProtocolV2::Write(const Packet& packet) {
    if (state_ == 2) return 28;
    // The limit may still be unknown, for instance when the connection had no descriptor at
    // OnConnect.
    if (max_body_ == 0 && LearnMaxBody() != 0) return 16;
    const uint32_t size = packet.size();
    if (max_body_ <= 0 || size > static_cast<uint32_t>(max_body_)) return 17;
    const uint8_t* body = packet.data();
    framing::HeaderV2 h;
    h.length = size;
    h.opcode = packet.opcode;
    h.body_check = body_check_ != 0 ? oxa::hash::crc7(body, size, 0) : 0xFE;
    h.stamp = static_cast<uint32_t>(Now() - created_ms_);
    IDevice::WriteSession* ws = nullptr;
    const uint32_t r = device_->AcquireWriteSession(&ws, handle_, 13 + size, 0);
    if (r == 2) return 2;
    if (r != 0) return 16;
    CoreDevice::Buffer* b = ws->buffer;
    // Refused before a sequence number is taken or a cipher runs, so a failed write leaves no gap
    // in the numbers and no shift in the key streams.
    if (b == nullptr || b->data == nullptr || b->capacity - b->size < 13 + size) {
        device_->ReleaseWriteSession(ws);
        return 2;
    }
    // Numbered inside the session, so the numbers follow the frames' order on the wire.
    h.sequence = send_sequence_++;
    uint8_t header[13];
    framing::BuildHeaderV2(header, h);
    uint8_t* out = b->data + b->size;
    if (ciphers_[kHeaderSend] != nullptr) {
        ciphers_[kHeaderSend]->Process(out, header, 13);
    } else {
        std::memcpy(out, header, 13);
    }
    if (size != 0) {
        if (ciphers_[kBodySend] != nullptr) {
            ciphers_[kBodySend]->Process(out + 13, body, size);
        } else {
            std::memcpy(out + 13, body, size);
        }
    }
    // Counts the frame in once it is complete: a 5-byte body adds 18.
    b->size += 13 + size;
    device_->ReleaseWriteSession(ws);
    return 0;
}

int CProtocolV2::SetOption(int id, const void* data, uint32_t length) {
    if (data == nullptr || length == 0) return 3;
    if (device_ != nullptr) {
        auto* d = dynamic_cast<CDevice*>(device_);
        if (d != nullptr && !d->CheckThread()) return 21;
    }
    switch (id) {
        case 0: {
            SFramingV2Settings s;
            std::memcpy(&s, data, std::min<uint32_t>(length, sizeof s));
            body_check_ = s.body_check;
            sequence_check_ = s.sequence_check;
            // Zero or a negative value keeps the limit already set or learned.
            if (s.max_body > 0) max_body_ = s.max_body;
            delay_threshold_ = s.delay_threshold;
            window_ = s.window;
            // The delay history starts afresh, because values gathered under the old window do not
            // fit the new one.
            delays_.Clear();
            delays_.window = static_cast<uint32_t>(s.window);
            return 0;
        }
        case 1:
        case 2: {
            if (length != sizeof(CipherPairSetup)) return 3;
            const auto* setup = static_cast<const CipherPairSetup*>(data);
            const bool header = id == 1;
            // The two halves are not one transaction: an outgoing cipher that was applied stays
            // when the incoming half fails.
            if (int r = ApplyHalf(setup->outgoing, header ? kHeaderSend : kBodySend); r != 0)
                return r;
            return ApplyHalf(setup->incoming, header ? kHeaderReceive : kBodyReceive);
        }
        default:
            return 3;
    }
}

// Follows the same key and ownership rules as version 1, but creates an OFB:TwoFish cipher when
// none is given. It throws no key stream away and sets no streaming flag, since bodies of this
// version are deciphered whole in Deliver.
int CProtocolV2::ApplyHalf(const CipherSetup& half, Position position) {
    crypt::IStreamCipher*& slot = ciphers_[position];
    auto drop = [&] {
        if (slot != nullptr) slot->Release();
        slot = nullptr;
    };
    if (half.key == nullptr) {
        if (half.key_length == 0) drop();
        return 0;
    }
    crypt::IStreamCipher* cipher = half.cipher;
    if (cipher == nullptr) {
        SIdRecord id{kClassStreamCipher, 1, kModuleId};
        void* out = nullptr;
        if (CreateInstance(&id, &out) != 0) return 4;
        cipher = static_cast<crypt::IStreamCipher*>(out);
        if (cipher->SetCipher("OFB:TwoFish", 0) != 0) {
            cipher->Release();
            drop();
            return 4;
        }
    }
    // Rekeying the cipher already in the slot must not release it first.
    if (slot != cipher) drop();
    slot = cipher;
    if (slot->SetKey(half.key, half.key_length, half.vector, half.vector_length) != 0) {
        drop();
        return 3;
    }
    return 0;
}

void CProtocolV2::Drop() {
    broken_ = true;
    if (device_ != nullptr) device_->Disconnect(handle_, 0);
}

// Judges the frame just completed: -1 accepts it, 0 means the body check failed, 2 a break in the
// sequence, 1 a delay out of bounds. It also updates last_received_ and delays_, so it must run
// once per frame, in order of arrival.
int CProtocolV2::Verdict() {
    if (body_check_ != 0 &&
        oxa::hash::crc7(packet_.data(), packet_.size(), 0) != header_body_check_)
        return 0;
    if (sequence_check_ != 0) {
        const uint16_t s = header_sequence_;
        const uint16_t p = last_received_;
        // A stored 0 means that the next number is not compared, so 0xFFFF is stored as 0 and the
        // wrap to 0 passes. After 5, a 7 returns 2 but is stored, so 8 passes again.
        last_received_ = s == 0xFFFF ? 0 : s;
        if (p != 0 && s != static_cast<uint16_t>(p + 1)) return 2;
    }
    if (delay_threshold_ == -1) return -1;
    const int64_t age = Now() - created_ms_;
    // Both sides count from the creation of their own protocol object, so d also holds the
    // difference between those two moments, not just the travel time.
    int64_t d = age - static_cast<int64_t>(header_stamp_);
    if (d < 0) d = -d;
    // With a window, the frame is judged by its distance from what delays_ returns; with window_
    // 0, d itself is judged.
    const int64_t a = window_ != 0 ? delays_.Add(static_cast<int32_t>(d)) : 0;
    int64_t e = d - a;
    if (e < 0) e = -e;
    const int64_t j = oxa::random::below(6);
    // The random j shifts the distance by j - 3. With d 40, a 30 and j 5, e is 10 and v is 12,
    // which passes a threshold of 12 but not one of 11. A frame near the threshold can go either
    // way.
    int64_t v = e + j - 3;
    if (v < 0) v = -v;
    return static_cast<uint32_t>(v) <= static_cast<uint32_t>(delay_threshold_) ? -1 : 1;
}

void CProtocolV2::Deliver() {
    crypt::IStreamCipher* c = ciphers_[kBodyReceive];
    const uint32_t size = packet_.size();
    // Comes before Verdict because the check covers the clear body. Empty bodies skip the cipher
    // here as they do in Write.
    if (c != nullptr && size != 0) c->Process(packet_.data(), packet_.data(), size);
    // Runs without a layer too, so the sequence and delay records follow the frames that arrive.
    const int verdict = Verdict();
    if (layer_ != nullptr) {
        if (verdict < 0) {
            layer_->OnPacket(packet_);
        } else {
            layer_->OnPacketError(packet_, verdict);
        }
    }
    packet_.clear();
    in_frame_ = false;
    pending_ = 0;
}

// Collects 13 header bytes, then the announced body, across as many calls as it takes. The header
// fields Verdict needs are kept in members, because the body may end in a later call than the
// header.
long CProtocolV2::OnReceive(const uint8_t* bytes, int length, int flags) {
    if (length <= 0 || bytes == nullptr) return 0;
    if ((flags & 1) != 0) {
        if (layer_ != nullptr)
            for (int i = 0; i < length; ++i) layer_->OnState(bytes[i]);
        return 0;
    }
    if (broken_) return 0;
    // A callback may release the protocol, so a reference is held until the loop is done.
    add_ref();
    const uint8_t* p = bytes;
    uint32_t n = static_cast<uint32_t>(length);
    try {
        while (n != 0 && !broken_) {
            if (!in_frame_) {
                const uint32_t take = std::min(13 - scratch_used_, n);
                std::memcpy(scratch_ + scratch_used_, p, take);
                scratch_used_ += take;
                p += take;
                n -= take;
                if (scratch_used_ < 13) break;
                scratch_used_ = 0;
                uint8_t header[13];
                if (ciphers_[kHeaderReceive] != nullptr) {
                    ciphers_[kHeaderReceive]->Process(header, scratch_, 13);
                } else {
                    std::memcpy(header, scratch_, 13);
                }
                framing::HeaderV2 h;
                // An empty frame passes even while max_body_ is unknown; a frame with a body needs
                // a known limit that covers it.
                if (!framing::ParseHeaderV2(header, &h) ||
                    (h.length != 0 &&
                     (max_body_ <= 0 || h.length > static_cast<uint32_t>(max_body_)))) {
                    Drop();
                    break;
                }
                packet_.clear();
                packet_.opcode = h.opcode;
                packet_.receive_flags = flags;
                header_body_check_ = h.body_check;
                header_sequence_ = h.sequence;
                header_stamp_ = h.stamp;
                pending_ = h.length;
                in_frame_ = true;
                if (pending_ == 0) {
                    // Delivered at once, as no body byte will come to trigger it.
                    Deliver();
                    continue;
                }
            }
            const uint32_t take = std::min(pending_, n);
            // Stored as received, still enciphered; packet_ grows with the bytes that came and not
            // with the announced length.
            packet_.write(p, take);
            pending_ -= take;
            p += take;
            n -= take;
            if (pending_ == 0) Deliver();
        }
    } catch (const std::exception&) {
        // An exception from a layer or from storing the body ends the connection, as the frame can
        // no longer be finished.
        Drop();
    }
    release();
    return 0;
}

// Uses the factory's address_ and not the argument, and returns null when there is no memory.
IProtocol* CProtocolV2Factory::Create(const Address&) {
    auto* p = new (std::nothrow) CProtocolV2;
    if (p != nullptr) p->set_address(address_);
    return p;
}

namespace detail {
uint32_t CreateProtocolV2(void** out) {
    auto* p = new (std::nothrow) CProtocolV2;
    if (p == nullptr) return 2;
    *out = static_cast<IProtocol*>(p);
    return 0;
}
// The caller has to cast the result back to IProtocolFactory, the type it had before it became
// void.
uint32_t CreateProtocolV2Factory(void** out) {
    auto* f = new (std::nothrow) CProtocolV2Factory;
    if (f == nullptr) return 2;
    *out = static_cast<IProtocolFactory*>(f);
    return 0;
}
}  // namespace detail

}  // namespace ovix::net
