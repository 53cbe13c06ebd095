#pragma once
// Framing version 1: a 7-byte header (body length, header and body CRC-7, opcode) before
// every packet, with optional stream ciphers on header and body, each direction its own.
//
// OnConnect, OnDisconnect, OnReceive and SetOption run on the device's updating thread;
// Write may come from any thread and does its cipher work inside the connection's write
// session, so frames and cipher streams stay in order.

#include <oxalib/memory.h>
#include <oxalib/reference_counted.h>

#include <cstdint>
#include <memory>

#include "ovixnet/crypt.h"
#include "ovixnet/device.h"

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

class CProtocolV1 : public IProtocol,
                    public oxa::memory::class_linker,
                    public oxa::pointers::reference_counted {
public:
    CProtocolV1();
    ~CProtocolV1() override;

    // 28 disconnected; 16 stale handle; 2 no room; 17 body above kFrameV1MaxBody; 0 queued.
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

private:
    enum Position { kHeaderSend, kHeaderReceive, kBodySend, kBodyReceive };
    int ApplyHalf(const CipherSetup& half, Position position);
    void Drop();
    void Deliver();

    IDevice* device_ = nullptr;
    ConnectionHandle handle_ = kInvalidHandle;
    uint32_t pending_ = 0;     // body bytes of the current frame still to come
    uint8_t scratch_[7] = {};  // a header arriving in pieces
    uint32_t scratch_used_ = 0;
    Packet packet_;
    std::unique_ptr<Address> address_;
    ILayer* layer_ = nullptr;
    crypt::IStreamCipher* ciphers_[4] = {};
    uint8_t streaming_decrypt_ = 0;
    uint8_t header_[7] = {};
    int32_t body_check_ = 1;
    int32_t state_ = 0;
    uint32_t max_body_ = kFrameV1MaxBody;
    bool in_frame_ = false;  // a header was read and its body is being gathered
    bool broken_ = false;    // the stream went out of step; the rest is ignored
};

class CProtocolV1Factory : public IProtocolFactory,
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
// The wire header of a frame with body length `length` (below 2^23), opcode and body check
// (CRC-7 of the body, or 0xFE when unchecked).
void BuildHeaderV1(uint8_t out[7], uint32_t length, uint16_t opcode, uint8_t body_check);
// Reads a wire header; false when bit 23 is set or the header check does not match.
bool ParseHeaderV1(const uint8_t in[7], uint32_t* length, uint16_t* opcode, uint8_t* body_check);
}  // namespace framing

}  // namespace ovix::net
