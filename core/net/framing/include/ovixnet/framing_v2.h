#pragma once
// Framing version 2: a 13-byte header that adds a sequence number and a sender time stamp to
// the version 1 fields, a body limit learned from the connection, and verdicts on arriving
// packets (bad body check 0, late 1, out of sequence 2) through the layer's OnPacketError.
//
// Threads as version 1: everything but Write on the updating thread; Write from any thread
// takes its sequence number inside the connection's write session.

#include <cstdint>
#include <memory>

#include "ovixnet/crypt.h"
#include "ovixnet/device.h"
#include "ovixnet/framed_protocol.h"
#include "ovixnet/processors.h"

namespace ovix::net {

inline constexpr uint32_t kClassProtocolV2 = 0x4a514777;
inline constexpr uint32_t kClassProtocolV2Factory = 0xb01cd253;

// The settings record of option 0 (20 bytes).
struct SFramingV2Settings {
    int32_t body_check = 1;
    int32_t sequence_check = 1;
    int32_t max_body = 0;          // 0 keeps the learned maximum
    int32_t delay_threshold = -1;  // milliseconds; -1 turns the delay check off
    int32_t window = 2;
};
static_assert(sizeof(SFramingV2Settings) == 20);

class CProtocolV2 : public FramedProtocol<CProtocolV2, 13> {
public:
    CProtocolV2();

    // 28 disconnected; 16 no maximum or stale handle; 17 above the maximum; 2 no room; 29 the
    // connection's output queue is at its cap (nothing written); 0.
    int Write(const Packet& packet) override;
    int SetOption(int id, const void* data, uint32_t length) override;

    int32_t max_body() const { return max_body_; }
    const WindowedAverage& delays() const { return delays_; }
    int64_t created_ms() const { return created_ms_; }

private:
    friend class FramedProtocol<CProtocolV2, 13>;
    static constexpr const char* kCipherName = "OFB:TwoFish";
    void OnCipherDropped(Position) {}
    void OnCipherKeyed(Position, bool) {}
    // 0 learned, 16 not.
    int LearnMaxBody();
    int64_t Now();
    bool ReadHeader(const uint8_t* header, uint32_t* body_length, uint16_t* opcode);
    void OnBodyChunk(uint8_t*, uint32_t) {}
    bool DeciphersWholeBody() const { return true; }
    int Verdict();
    void BeforeConnect() {
        if (max_body_ == 0) LearnMaxBody();
    }

    uint8_t header_body_check_ = 0;
    uint16_t header_sequence_ = 0;
    uint32_t header_stamp_ = 0;
    int32_t sequence_check_ = 1;
    int32_t max_body_ = 0;
    int32_t delay_threshold_ = -1;
    int32_t window_ = 2;
    uint16_t send_sequence_ = 0;
    uint16_t last_received_ = 0;
    WindowedAverage delays_;
    int64_t created_ms_ = 0;
};
extern template class FramedProtocol<CProtocolV2, 13>;

class CProtocolV2Factory : public FramedProtocolFactory<CProtocolV2> {};

namespace framing {
struct HeaderV2 {
    uint32_t length = 0;
    uint16_t opcode = 0;
    uint8_t body_check = 0;
    uint16_t sequence = 0;
    uint32_t stamp = 0;
};
void BuildHeaderV2(uint8_t out[13], const HeaderV2& h);
// False when bit 23 is set or the header check does not match.
bool ParseHeaderV2(const uint8_t in[13], HeaderV2* h);
}  // namespace framing

}  // namespace ovix::net
