#pragma once
// Framing version 1: a 7-byte header (body length, header and body CRC-7, opcode) before
// every packet, with optional stream ciphers on header and body, each direction its own.
//
// OnConnect, OnDisconnect, OnReceive and SetOption run on the device's updating thread;
// Write may come from any thread and does its cipher work inside the connection's write
// session, so frames and cipher streams stay in order.

#include <cstdint>
#include <memory>

#include "ovixnet/crypt.h"
#include "ovixnet/device.h"
#include "ovixnet/framed_protocol.h"

namespace ovix::net {

inline constexpr uint32_t kClassProtocolV1 = 0x4a514776;
inline constexpr uint32_t kClassProtocolV1Factory = 0x0d0b2094;

// The largest body the frame header can carry.
inline constexpr uint32_t kFrameV1MaxBody = 0x7FFFFF;

// Options of SetOption.
inline constexpr int kFramingOptionBodyCheck = 0;      // int32, non-zero checks bodies
inline constexpr int kFramingOptionHeaderCiphers = 1;  // CipherPairSetup
inline constexpr int kFramingOptionBodyCiphers = 2;    // CipherPairSetup
// uint32: the largest body a peer may announce (1..kFrameV1MaxBody); a larger one drops the
// connection before any of its bytes are kept.
inline constexpr int kFramingOptionMaxBody = 3;

class CProtocolV1 : public FramedProtocol<CProtocolV1, 7> {
public:
    CProtocolV1();

    // 28 disconnected; 16 stale handle; 2 no room; 17 body above kFrameV1MaxBody; 29 the
    // connection's output queue is at its cap (nothing written); 0 queued.
    int Write(const Packet& packet) override;
    int SetOption(int id, const void* data, uint32_t length) override;

private:
    friend class FramedProtocol<CProtocolV1, 7>;
    static constexpr const char* kCipherName = "ARC4";
    void OnCipherDropped(Position position);
    void OnCipherKeyed(Position position, bool created);
    bool ReadHeader(const uint8_t* header, uint32_t* body_length, uint16_t* opcode);
    void OnBodyChunk(uint8_t* bytes, uint32_t length);
    bool DeciphersWholeBody() const { return streaming_decrypt_ == 0; }
    int Verdict();
    void BeforeConnect() {}

    uint8_t streaming_decrypt_ = 0;
    uint8_t header_body_check_ = 0;
    uint32_t max_body_ = kFrameV1MaxBody;
};
extern template class FramedProtocol<CProtocolV1, 7>;

class CProtocolV1Factory : public FramedProtocolFactory<CProtocolV1> {};

namespace framing {
// The wire header of a frame with body length `length` (below 2^23), opcode and body check
// (CRC-7 of the body, or 0xFE when unchecked).
void BuildHeaderV1(uint8_t out[7], uint32_t length, uint16_t opcode, uint8_t body_check);
// Reads a wire header; false when bit 23 is set or the header check does not match.
bool ParseHeaderV1(const uint8_t in[7], uint32_t* length, uint16_t* opcode, uint8_t* body_check);
}  // namespace framing

}  // namespace ovix::net
