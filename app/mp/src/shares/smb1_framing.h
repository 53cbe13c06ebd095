// SMB1 over direct TCP: each message travels behind a 4-byte session header
// (type 0, 24-bit big-endian length) and the 32-byte SMB header. The framing
// keeps the connection's outgoing header template (process id, multiplex
// id, tree id, user id, flags2) and reassembles the incoming byte stream
// into whole messages, whatever the chunks the socket delivers.
//
// Incoming lengths are the peer's: a length below 32 or a stream without
// the 0xFF "SMB" tag ends the connection, and a message over kMaxMessage
// does too, before anything is sized by it.
//
// Threads: one object belongs to one connection and is used by the thread
// that drives that connection; no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace ovix::mp::smb {

// Thomas Wang's 64-to-32-bit hash of the owner key: the connection's
// process id.
uint32_t ProcessIdOfOwner(uint64_t owner);

class CProtocolSMBTCPD {
public:
    static constexpr size_t kSessionHeader = 4;
    static constexpr size_t kSmbHeader = 32;
    static constexpr size_t kHeader = kSessionHeader + kSmbHeader;
    // Far above any reply to the buffer sizes this client offers.
    static constexpr uint32_t kMaxMessage = 1u << 20;

    static constexpr uint16_t kFlags2Unicode = 0x8000;
    static constexpr uint16_t kFlags2NtStatus = 0x4000;
    static constexpr uint16_t kFlags2ExtendedSecurity = 0x0800;
    static constexpr uint16_t kFlags2LongNames = 0x0001;

    // One whole message: the SMB header (32 bytes) and the body behind it.
    struct SMessage {
        uint8_t command = 0;
        uint32_t status = 0;       // the header's 32-bit NT status
        std::vector<uint8_t> smb;  // SMB header and body, without the session header
        const uint8_t* Body() const { return smb.data() + kSmbHeader; }
        size_t BodySize() const { return smb.size() - kSmbHeader; }
        uint16_t Uid() const { return static_cast<uint16_t>(smb[28] | (smb[29] << 8)); }
        uint16_t Tid() const { return static_cast<uint16_t>(smb[24] | (smb[25] << 8)); }
    };

    // `multiplex` is the connection's request id, the same on every message.
    CProtocolSMBTCPD(uint64_t owner, uint16_t multiplex);

    // The session header, the template with the command, then the body.
    std::vector<uint8_t> Frame(uint8_t command, const uint8_t* body, size_t size) const;

    // Takes a chunk of the stream. False when the stream is broken (the
    // connection must end); whole messages wait in the queue.
    bool OnReceive(const uint8_t* bytes, size_t size);
    bool HasMessage() const { return !ready_.empty(); }
    SMessage TakeMessage();
    bool Broken() const { return broken_; }
    // Nothing held of a partial header or body.
    bool Idle() const { return pending_.empty(); }

    uint16_t Flags2() const;
    void SetFlags2(uint16_t flags2);
    void SetTreeId(uint16_t tid);
    void SetUserId(uint16_t uid);
    uint16_t UserId() const;
    uint32_t ProcessId() const { return pid_; }
    uint16_t Multiplex() const { return mid_; }

private:
    uint8_t template_[kHeader] = {};
    uint32_t pid_ = 0;
    uint16_t mid_ = 0;
    std::vector<uint8_t> pending_;  // bytes of a message not yet whole
    std::deque<SMessage> ready_;
    bool broken_ = false;
};

}  // namespace ovix::mp::smb
