#pragma once
// What both framings share: a fixed-size header before every body, optional stream ciphers on
// header and body (each direction its own), and one receive state machine that gathers
// headers in a scratch buffer, deciphers and parses them, gathers the body as it arrives and
// hands the packet to the layer.
//
// `Derived` supplies the header format through these members (the base is its friend):
//   bool ReadHeader(const uint8_t* header, uint32_t* body_length, uint16_t* opcode)
//       parses a deciphered header and keeps what delivery needs; false drops the connection.
//   void OnBodyChunk(uint8_t* bytes, uint32_t length)  a body piece has just arrived.
//   bool DeciphersWholeBody()  the body cipher runs over the whole body at delivery.
//   int Verdict()  -1 delivers the packet, otherwise the OnPacketError code.
//   void BeforeConnect()  runs before the connection counts as open.
//   kCipherName  the cipher made when a setup brings a key but no cipher.
//   void OnCipherDropped(Position), void OnCipherKeyed(Position, bool created)  a slot was
//       emptied, or now holds a keyed cipher (`created` when this protocol made it).
//
// Memory: a body being gathered holds the length its header announced from the device's
// budget (SDeviceLimits::held_body_bytes, shared by all of the device's connections) until it
// is delivered or the connection ends; a header whose body would go beyond the budget drops
// its connection with a log line, as one above the framing's own maximum does. The body's
// buffer is reserved at the announced length once the budget holds it, and a buffer above
// CDevice::kSmallBodyBytes is given back once its body is delivered.
//
// Threads: OnConnect, OnDisconnect, OnReceive run on the device's updating thread; WriteFrame
// may come from any thread and does its cipher work inside the connection's write session.

#include <oxalib/memory.h>
#include <oxalib/reference_counted.h>

#include <cstdint>
#include <memory>
#include <new>

#include "ovixnet/crypt.h"
#include "ovixnet/device.h"

namespace ovix::net {

template <class Derived, uint32_t kHeaderBytes>
class FramedProtocol : public IProtocol,
                       public oxa::memory::class_linker,
                       public oxa::pointers::reference_counted {
public:
    ~FramedProtocol() override;

    int AcceptsWrite() override { return 1; }
    int OnConnect(IDevice* device, ConnectionHandle handle, const Address& peer) override;
    void OnDisconnect(int reason, int code, const char* text) override;
    long OnReceive(const uint8_t* bytes, int length, int flags) override;
    void OnOversize(int, const char*) override {}
    int SetLayer(ILayer* layer) override;
    ILayer* GetLayer() override { return layer_; }
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }

    void set_address(const Address& address);
    const Address* address() const { return address_.get(); }
    // The connection's state as state() answers it: not yet connected, connected, ended.
    static constexpr int32_t kStateNew = 0;
    static constexpr int32_t kStateConnected = 1;
    static constexpr int32_t kStateDisconnected = 2;
    int32_t state() const { return state_; }

protected:
    enum Position { kHeaderSend, kHeaderReceive, kBodySend, kBodyReceive };

    FramedProtocol() = default;

    // Writes one frame of `packet`'s body; `build_header(uint8_t out[kHeaderBytes])` runs
    // inside the write session, so anything it numbers follows the frames' order on the wire.
    // 16 no device or stale handle; 2 no room; 29 the connection's output queue is at its
    // cap (nothing written); 0 queued.
    template <class BuildHeader>
    int WriteFrame(const Packet& packet, BuildHeader&& build_header);
    // The checks every option call starts with: 3 no data, 21 not on the updating thread, 0.
    int CheckOptionCall(const void* data, uint32_t length);
    // A CipherPairSetup for the header (`header`) or the body ciphers; 3 bad size or key,
    // 4 no cipher, 0. Once the size is right, every cipher handed with a key is taken over
    // (its reference kept or released), whichever half is refused; one handed without a key
    // stays the caller's.
    int SetCipherPair(const void* data, uint32_t length, bool header);
    // The stream went out of step: ignore the rest and let the connection go.
    void Drop();

    IDevice* device_ = nullptr;
    ConnectionHandle handle_ = kInvalidHandle;
    Packet packet_;
    ILayer* layer_ = nullptr;
    crypt::IStreamCipher* ciphers_[4] = {};
    int32_t body_check_ = 1;
    int32_t state_ = kStateNew;

private:
    Derived& self() { return static_cast<Derived&>(*this); }
    void Deliver();
    // Gives the current body's share of the device's budget back.
    void ReleaseHeld();
    // Frees a buffer above CDevice::kSmallBodyBytes: kept between bodies, it would stay
    // outside the budget for as long as the connection lasts. Never while the layer holds
    // the packet.
    void TrimBodyBuffer();
    // The budget cannot hold a body of `body_length`: logs it and drops the connection.
    void RefuseBody(uint32_t body_length);
    int ApplyHalf(const CipherSetup& half, Position position);

    std::unique_ptr<Address> address_;
    CDevice* budget_ = nullptr;           // the device whose body budget this connection draws on
    uint32_t held_ = 0;                   // bytes of that budget the current body holds
    uint32_t pending_ = 0;                // body bytes of the current frame still to come
    uint8_t scratch_[kHeaderBytes] = {};  // a header arriving in pieces
    uint32_t scratch_used_ = 0;
    bool in_frame_ = false;  // a header was read and its body is being gathered
    bool broken_ = false;    // the stream went out of step; the rest is ignored
};

// A factory whose protocols all learn the factory's address.
template <class Protocol>
class FramedProtocolFactory : public IProtocolFactory,
                              public oxa::memory::class_linker,
                              public oxa::pointers::reference_counted {
public:
    IProtocol* Create(const Address&) override {
        auto* p = new (std::nothrow) Protocol;
        if (p != nullptr) p->set_address(address_);
        return p;
    }
    void SetAddress(const Address& address) override { address_ = address; }
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }

private:
    Address address_;
};

}  // namespace ovix::net
