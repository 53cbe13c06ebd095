// Framing version 1.

#include "ovixnet/framing.h"

#include <oxalib/hash.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "framed_protocol_impl.h"
#include "ovixnet/framing_creators.h"
#include "ovixnet/module_services.h"
#include "ovixnet/result.h"

namespace ovix::net {

namespace framing {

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
    if ((in[0] & 0x80) != 0) return false;
    const uint8_t h[7] = {in[2], in[1], in[0], 0, in[4], in[6], in[5]};
    if (oxa::hash::crc7(h, 7, 0) != in[3]) return false;
    *length = uint32_t{h[0]} | uint32_t{h[1]} << 8 | uint32_t{h[2]} << 16;
    *opcode = static_cast<uint16_t>(h[5] | h[6] << 8);
    *body_check = h[4];
    return true;
}

}  // namespace framing

CProtocolV1::CProtocolV1() = default;

int CProtocolV1::Write(const Packet& packet) {
    if (state_ == kStateDisconnected) return result::disconnected;
    const uint32_t size = packet.size();
    if (size > kFrameV1MaxBody) return result::too_long;
    const uint8_t check = body_check_ != 0 ? oxa::hash::crc7(packet.data(), size, 0) : 0xFE;
    return WriteFrame(packet, [&](uint8_t* header) {
        framing::BuildHeaderV1(header, size, packet.opcode, check);
    });
}

int CProtocolV1::SetOption(int id, const void* data, uint32_t length) {
    if (int r = CheckOptionCall(data, length); r != 0) return r;
    switch (id) {
        case kFramingOptionBodyCheck:
            std::memcpy(&body_check_, data, std::min<uint32_t>(length, 4));
            return 0;
        case kFramingOptionHeaderCiphers:
        case kFramingOptionBodyCiphers:
            return SetCipherPair(data, length, id == kFramingOptionHeaderCiphers);
        case kFramingOptionMaxBody: {
            if (length < 4) return result::bad_argument;
            uint32_t v;
            std::memcpy(&v, data, 4);
            if (v == 0 || v > kFrameV1MaxBody) return result::bad_argument;
            max_body_ = v;
            return 0;
        }
        default:
            return result::bad_argument;
    }
}

void CProtocolV1::OnCipherDropped(Position position) {
    // Piecewise deciphering is only right for the protocol's own running key stream.
    if (position == kBodyReceive) streaming_decrypt_ = 0;
}

void CProtocolV1::OnCipherKeyed(Position position, bool created) {
    if (position == kBodyReceive) streaming_decrypt_ = created ? 1 : 0;
    if (created) {
        // The first bytes of an RC4 key stream are weak; neither side uses them.
        uint8_t zeros[1024] = {};
        ciphers_[position]->Process(zeros, zeros, sizeof zeros);
    }
}

bool CProtocolV1::ReadHeader(const uint8_t* header, uint32_t* body_length, uint16_t* opcode) {
    return framing::ParseHeaderV1(header, body_length, opcode, &header_body_check_) &&
           *body_length <= max_body_;
}

void CProtocolV1::OnBodyChunk(uint8_t* bytes, uint32_t length) {
    if (streaming_decrypt_ != 0 && ciphers_[kBodyReceive] != nullptr)
        ciphers_[kBodyReceive]->Process(bytes, bytes, length);
}

int CProtocolV1::Verdict() {
    if (body_check_ != 0 &&
        oxa::hash::crc7(packet_.data(), packet_.size(), 0) != header_body_check_)
        return 0;
    return -1;
}

template class FramedProtocol<CProtocolV1, 7>;

namespace detail {
uint32_t CreateProtocolV1(void** out) { return CreateAs<IProtocol, CProtocolV1>(out); }
uint32_t CreateProtocolV1Factory(void** out) {
    return CreateAs<IProtocolFactory, CProtocolV1Factory>(out);
}
}  // namespace detail

}  // namespace ovix::net
