// Framing version 2.

#include "ovixnet/framing_v2.h"

#include <oxalib/hash.h>
#include <oxalib/random.h>
#include <oxalib/thread.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "framed_protocol_impl.h"
#include "ovixnet/framing_creators.h"
#include "ovixnet/module_services.h"
#include "ovixnet/result.h"

namespace ovix::net {

namespace framing {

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

CProtocolV2::CProtocolV2() : created_ms_(static_cast<int64_t>(oxa::time::monotonic_ms())) {
    delays_.window = 2;
}

int64_t CProtocolV2::Now() {
    const int64_t now = device_ != nullptr ? device_->NowMs() : 0;
    return now != 0 ? now : static_cast<int64_t>(oxa::time::monotonic_ms());
}

int CProtocolV2::LearnMaxBody() {
    if (device_ == nullptr) return result::stale_handle;
    SConnectionInfo info{};
    if (device_->GetConnectionInfo(handle_, &info, sizeof info) != 0 || info.fd == -1)
        return result::stale_handle;
    max_body_ = 65494;
    uint32_t size = 0;
    if (MaxDatagramSize(info.fd, &size)) {
        if (size < 14) return result::stale_handle;
        max_body_ = static_cast<int32_t>(size - 13);
    }
    return 0;
}

int CProtocolV2::Write(const Packet& packet) {
    if (state_ == kStateDisconnected) return result::disconnected;
    if (max_body_ == 0 && LearnMaxBody() != 0) return result::stale_handle;
    const uint32_t size = packet.size();
    if (max_body_ <= 0 || size > static_cast<uint32_t>(max_body_)) return result::too_long;
    framing::HeaderV2 h;
    h.length = size;
    h.opcode = packet.opcode;
    h.body_check = body_check_ != 0 ? oxa::hash::crc7(packet.data(), size, 0) : 0xFE;
    h.stamp = static_cast<uint32_t>(Now() - created_ms_);
    // Numbered inside the session, so the numbers follow the frames' order on the wire.
    return WriteFrame(packet, [&](uint8_t* header) {
        h.sequence = send_sequence_++;
        framing::BuildHeaderV2(header, h);
    });
}

int CProtocolV2::SetOption(int id, const void* data, uint32_t length) {
    if (int r = CheckOptionCall(data, length); r != 0) return r;
    switch (id) {
        case 0: {
            SFramingV2Settings s;
            std::memcpy(&s, data, std::min<uint32_t>(length, sizeof s));
            body_check_ = s.body_check;
            sequence_check_ = s.sequence_check;
            if (s.max_body > 0) max_body_ = s.max_body;
            delay_threshold_ = s.delay_threshold;
            window_ = s.window;
            delays_.Clear();
            delays_.window = static_cast<uint32_t>(s.window);
            return 0;
        }
        case 1:
        case 2:
            return SetCipherPair(data, length, id == 1);
        default:
            return result::bad_argument;
    }
}

bool CProtocolV2::ReadHeader(const uint8_t* header, uint32_t* body_length, uint16_t* opcode) {
    framing::HeaderV2 h;
    if (!framing::ParseHeaderV2(header, &h) ||
        (h.length != 0 && (max_body_ <= 0 || h.length > static_cast<uint32_t>(max_body_))))
        return false;
    *body_length = h.length;
    *opcode = h.opcode;
    header_body_check_ = h.body_check;
    header_sequence_ = h.sequence;
    header_stamp_ = h.stamp;
    return true;
}

int CProtocolV2::Verdict() {
    if (body_check_ != 0 &&
        oxa::hash::crc7(packet_.data(), packet_.size(), 0) != header_body_check_)
        return 0;
    if (sequence_check_ != 0) {
        const uint16_t s = header_sequence_;
        const uint16_t p = last_received_;
        last_received_ = s == 0xFFFF ? 0 : s;
        if (p != 0 && s != static_cast<uint16_t>(p + 1)) return 2;
    }
    if (delay_threshold_ == -1) return -1;
    const int64_t age = Now() - created_ms_;
    int64_t d = age - static_cast<int64_t>(header_stamp_);
    if (d < 0) d = -d;
    const int64_t a = window_ != 0 ? delays_.Add(static_cast<int32_t>(d)) : 0;
    int64_t e = d - a;
    if (e < 0) e = -e;
    const int64_t j = oxa::random::below(6);
    int64_t v = e + j - 3;
    if (v < 0) v = -v;
    return static_cast<uint32_t>(v) <= static_cast<uint32_t>(delay_threshold_) ? -1 : 1;
}

template class FramedProtocol<CProtocolV2, 13>;

namespace detail {
uint32_t CreateProtocolV2(void** out) { return CreateAs<IProtocol, CProtocolV2>(out); }
uint32_t CreateProtocolV2Factory(void** out) {
    return CreateAs<IProtocolFactory, CProtocolV2Factory>(out);
}
}  // namespace detail

}  // namespace ovix::net
