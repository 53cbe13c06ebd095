#pragma once
// Framing version 2: a 13-byte header that adds a sequence number and a sender time stamp to
// the version 1 fields, a body limit learned from the connection, and verdicts on arriving
// packets (bad body check 0, late 1, out of sequence 2) through the layer's OnPacketError.
//
// Threads as version 1: everything but Write on the updating thread; Write from any thread
// takes its sequence number inside the connection's write session.

#include <oxalib/memory.h>
#include <oxalib/reference_counted.h>

#include <cstdint>
#include <memory>

#include "ovixnet/crypt.h"
#include "ovixnet/device.h"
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

class CProtocolV2 : public IProtocol,
                    public oxa::memory::class_linker,
                    public oxa::pointers::reference_counted {
public:
    CProtocolV2();
    ~CProtocolV2() override;

    // 28 disconnected; 16 no maximum or stale handle; 17 above the maximum; 2 no room; 0.
    int Write(const Packet& packet) override;
    int AcceptsWrite() override { return 1; }
    int OnConnect(IDevice* device, ConnectionHandle handle, const Address& peer) override;
    void OnDisconnect(int reason, int code, const char* text) override;
    long OnReceive(const uint8_t* bytes, int length, int flags) override;
    void OnOversize(int, const char*) override {}
    int SetLayer(ILayer* layer) override;
    ILayer* GetLayer() override { return layer_; }
    int SetOption(int id, const void* data, uint32_t length) override;
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }

    void set_address(const Address& address);
    const Address* address() const { return address_.get(); }
    int32_t state() const { return state_; }
    int32_t max_body() const { return max_body_; }
    const WindowedAverage& delays() const { return delays_; }
    int64_t created_ms() const { return created_ms_; }

private:
    enum Position { kHeaderSend, kHeaderReceive, kBodySend, kBodyReceive };
    int ApplyHalf(const CipherSetup& half, Position position);
    // 0 learned, 16 not.
    int LearnMaxBody();
    int64_t Now();
    int Verdict();
    void Drop();
    void Deliver();

    IDevice* device_ = nullptr;
    ConnectionHandle handle_ = kInvalidHandle;
    uint32_t pending_ = 0;
    uint8_t scratch_[13] = {};
    uint32_t scratch_used_ = 0;
    Packet packet_;
    std::unique_ptr<Address> address_;
    ILayer* layer_ = nullptr;
    crypt::IStreamCipher* ciphers_[4] = {};
    int32_t state_ = 0;
    uint8_t header_body_check_ = 0;
    uint16_t header_sequence_ = 0;
    uint32_t header_stamp_ = 0;
    int32_t body_check_ = 1;
    int32_t sequence_check_ = 1;
    int32_t max_body_ = 0;
    int32_t delay_threshold_ = -1;
    int32_t window_ = 2;
    uint16_t send_sequence_ = 0;
    uint16_t last_received_ = 0;
    WindowedAverage delays_;
    int64_t created_ms_ = 0;
    bool in_frame_ = false;
    bool broken_ = false;
};

class CProtocolV2Factory : public IProtocolFactory,
                           public oxa::memory::class_linker,
                           public oxa::pointers::reference_counted {
public:
    IProtocol* Create(const Address& peer) override;
    void SetAddress(const Address& address) override { address_ = address; }
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }

private:
    Address address_;
};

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
