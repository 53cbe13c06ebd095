/*
 * Builds outgoing SMB1 messages from a prepared 36-byte header and cuts the incoming byte stream
 * back into messages. The constructor writes the connection's fixed fields, the setters patch in
 * flags, tree id and user id as the log-in learns them, and Frame copies the result and adds
 * length and command. OnReceive collects chunks until a message is whole and queues it for
 * TakeMessage. A stream once judged broken stays so; a new object is needed to start over.
 */
#include "shares/smb1_framing.h"

#include <cstring>

namespace ovix::mp::smb {

uint32_t ProcessIdOfOwner(uint64_t owner) {
    uint64_t k = owner;
    k = (k << 18) - k - 1;
    k = k ^ (k >> 31);
    k = k * 21;
    k = k ^ (k >> 11);
    k = k + (k << 6);
    k = k ^ (k >> 22);
    return static_cast<uint32_t>(k);
}

CProtocolSMBTCPD::CProtocolSMBTCPD(uint64_t owner, uint16_t multiplex)
    : pid_(ProcessIdOfOwner(owner)), mid_(multiplex) {
    // Indexes count from the session header, so each is the SMB header's offset plus 4: flags2, at
    // 10 there, sits at 14. The process id is split, high half at 16 and low half at 30.
    uint8_t* t = template_;
    t[4] = 0xFF;
    t[5] = 'S';
    t[6] = 'M';
    t[7] = 'B';
    t[13] = 0x08;  // path names without regard to case
    // Unicode, 32-bit status and long names; the connection adds extended security when its login
    // level wants it.
    SetFlags2(0xC001);
    t[16] = static_cast<uint8_t>(pid_ >> 16);
    t[17] = static_cast<uint8_t>(pid_ >> 24);
    t[30] = static_cast<uint8_t>(pid_);
    t[31] = static_cast<uint8_t>(pid_ >> 8);
    t[34] = static_cast<uint8_t>(mid_);
    t[35] = static_cast<uint8_t>(mid_ >> 8);
}

std::vector<uint8_t> CProtocolSMBTCPD::Frame(uint8_t command, const uint8_t* body,
                                             size_t size) const {
    std::vector<uint8_t> out(template_, template_ + kHeader);
    const size_t length = kSmbHeader + size;
    // The length leaves out the session header: a 3-byte body gives 35, written 0, 0, 35.
    out[1] = static_cast<uint8_t>(length >> 16);
    out[2] = static_cast<uint8_t>(length >> 8);
    out[3] = static_cast<uint8_t>(length);
    out[8] = command;
    if (size != 0) out.insert(out.end(), body, body + size);
    return out;
}

bool CProtocolSMBTCPD::OnReceive(const uint8_t* bytes, size_t size) {
    if (broken_) return false;
    if (size == 0) return true;
    pending_.insert(pending_.end(), bytes, bytes + size);
    // Consumed bytes are counted here and erased once after the loop, so the buffer does not move
    // while messages are cut from it.
    size_t at = 0;
    for (;;) {
        const size_t left = pending_.size() - at;
        if (left < kSessionHeader) break;
        const uint8_t* h = pending_.data() + at;
        const uint32_t length = (uint32_t{h[1]} << 16) | (uint32_t{h[2]} << 8) | h[3];
        // A keep-alive, or any other empty session message.
        if (length == 0) {
            at += kSessionHeader;
            continue;
        }
        // A length that cannot hold an SMB header, or a tag that is not
        // SMB's, ends the stream as soon as it is seen: waiting for the rest
        // of a header that will not come would only run into the time-out.
        const bool bad_tag =
            left >= 8 && (h[4] != 0xFF || h[5] != 'S' || h[6] != 'M' || h[7] != 'B');
        if (length < kSmbHeader || length > kMaxMessage || bad_tag) {
            broken_ = true;
            pending_.clear();
            return false;
        }
        if (left < kHeader) break;
        // An unfinished message stays in pending_ for the next chunk.
        if (left < kSessionHeader + length) break;
        SMessage message;
        message.command = h[8];
        message.status = uint32_t{h[9]} | (uint32_t{h[10]} << 8) | (uint32_t{h[11]} << 16) |
                         (uint32_t{h[12]} << 24);
        message.smb.assign(h + kSessionHeader, h + kSessionHeader + length);
        ready_.push_back(std::move(message));
        at += kSessionHeader + length;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

// The queue must not be empty: ask HasMessage first.
CProtocolSMBTCPD::SMessage CProtocolSMBTCPD::TakeMessage() {
    SMessage m = std::move(ready_.front());
    ready_.pop_front();
    return m;
}

uint16_t CProtocolSMBTCPD::Flags2() const {
    return static_cast<uint16_t>(template_[14] | (template_[15] << 8));
}

void CProtocolSMBTCPD::SetFlags2(uint16_t flags2) {
    template_[14] = static_cast<uint8_t>(flags2);
    template_[15] = static_cast<uint8_t>(flags2 >> 8);
}

void CProtocolSMBTCPD::SetTreeId(uint16_t tid) {
    template_[28] = static_cast<uint8_t>(tid);
    template_[29] = static_cast<uint8_t>(tid >> 8);
}

void CProtocolSMBTCPD::SetUserId(uint16_t uid) {
    template_[32] = static_cast<uint8_t>(uid);
    template_[33] = static_cast<uint8_t>(uid >> 8);
}

uint16_t CProtocolSMBTCPD::UserId() const {
    return static_cast<uint16_t>(template_[32] | (template_[33] << 8));
}

}  // namespace ovix::mp::smb
