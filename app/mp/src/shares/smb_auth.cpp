#include "shares/smb_auth.h"

#include <oxalib/oxacrypt/des.h>
#include <oxalib/oxacrypt/digests.h>
#include <strings.h>
#include <sys/random.h>
#include <sys/time.h>

#include <cstring>
#include <cwctype>

#include "util/text.h"

namespace ovix::mp::smb::auth {

namespace {

constexpr uint8_t kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
// Major 6, minor 1, build 7601, three reserved bytes, NTLM revision 15.
constexpr uint8_t kVersion[8] = {6, 1, 0xB1, 0x1D, 0, 0, 0, 0x0F};
constexpr uint32_t kFlagAnonymous = 0x800;

void PutU16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU64(Bytes& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

template <class Digest>
Hash16 DigestOf(const uint8_t* a, size_t na, const uint8_t* b = nullptr, size_t nb = 0) {
    Digest d;
    if (na != 0) d.update(a, static_cast<uint32_t>(na));
    if (nb != 0) d.update(b, static_cast<uint32_t>(nb));
    Hash16 out{};
    d.finalize(out.data());
    return out;
}

// RFC 2104 with MD5's 64-byte block; keys here are never longer than 16.
Hash16 HmacMd5(const uint8_t* key, size_t key_size, const uint8_t* a, size_t na,
               const uint8_t* b = nullptr, size_t nb = 0) {
    uint8_t inner[64] = {};
    uint8_t outer[64] = {};
    std::memcpy(inner, key, key_size < 64 ? key_size : 64);
    std::memcpy(outer, inner, 64);
    for (int i = 0; i < 64; ++i) {
        inner[i] ^= 0x36;
        outer[i] ^= 0x5C;
    }
    oxacrypt::MD5 first;
    first.update(inner, 64);
    if (na != 0) first.update(a, static_cast<uint32_t>(na));
    if (nb != 0) first.update(b, static_cast<uint32_t>(nb));
    Hash16 mid{};
    first.finalize(mid.data());
    return DigestOf<oxacrypt::MD5>(outer, 64, mid.data(), mid.size());
}

// Seven key bits per byte in the upper bits; DES ignores the lowest.
void SpreadDesKey(const uint8_t* in7, uint8_t* out8) {
    out8[0] = in7[0] & 0xFE;
    out8[1] = static_cast<uint8_t>((in7[0] << 7) | (in7[1] >> 1));
    out8[2] = static_cast<uint8_t>((in7[1] << 6) | (in7[2] >> 2));
    out8[3] = static_cast<uint8_t>((in7[2] << 5) | (in7[3] >> 3));
    out8[4] = static_cast<uint8_t>((in7[3] << 4) | (in7[4] >> 4));
    out8[5] = static_cast<uint8_t>((in7[4] << 3) | (in7[5] >> 5));
    out8[6] = static_cast<uint8_t>((in7[5] << 2) | (in7[6] >> 6));
    out8[7] = static_cast<uint8_t>(in7[6] << 1);
}

Response24 DesLong(const Hash16& hash, const Challenge8& challenge) {
    uint8_t key21[21] = {};
    std::memcpy(key21, hash.data(), hash.size());
    Response24 out{};
    for (int i = 0; i < 3; ++i) {
        uint8_t key[8];
        SpreadDesKey(key21 + 7 * i, key);
        oxacrypt::DES::Encryptor des;
        des.set_key(key, 8);
        des.process_block(out.data() + 8 * i, challenge.data());
    }
    return out;
}

// UTF-16LE code units of a UTF-8 text.
std::u16string Utf16Units(const std::string& text) {
    std::u16string out;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<uint8_t>(text[i]);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            if (i + len > n) {
                len = 1;
            } else {
                cp = c & (0x7F >> len);
                bool good = true;
                for (size_t k = 1; k < len; ++k) {
                    const auto cc = static_cast<uint8_t>(text[i + k]);
                    if ((cc & 0xC0) != 0x80) good = false;
                    cp = (cp << 6) | (cc & 0x3F);
                }
                if (!good || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                    cp = 0xFFFD;
                    len = 1;
                }
            }
        }
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

Bytes UnitsToBytes(const std::u16string& units) {
    Bytes out;
    out.reserve(units.size() * 2);
    for (char16_t u : units) PutU16(out, static_cast<uint16_t>(u));
    return out;
}

// UTF-16LE bytes to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8OfUtf16(const uint8_t* p, size_t bytes) {
    return util::Utf8OfUtf16LeLossy(p, bytes / 2);
}

// A security buffer of `size` bytes, taken only when it lies inside the
// message; an empty one always does.
bool TakeBuffer(const uint8_t* msg, size_t size, size_t at, const uint8_t** data, size_t* length) {
    const size_t len = GetU16(msg + at);
    const size_t offset = GetU32(msg + at + 4);
    if (len == 0) {
        *data = nullptr;
        *length = 0;
        return true;
    }
    if (offset > size || len > size - offset) return false;
    *data = msg + offset;
    *length = len;
    return true;
}

std::string TextOf(const uint8_t* p, size_t n, bool unicode) {
    if (n == 0) return {};
    return unicode ? Utf8OfUtf16(p, n) : std::string(reinterpret_cast<const char*>(p), n);
}

Bytes TextBytes(const std::string& text, bool unicode) {
    if (unicode) return Utf16Le(text);
    return Bytes(text.begin(), text.end());
}

}  // namespace

ELevel LevelOfName(const char* name) {
    if (name == nullptr) return ELevel::LmNtlm;
    if (strcasecmp(name, "PLAIN") == 0) return ELevel::Plain;
    if (strcasecmp(name, "LM") == 0) return ELevel::Lm;
    if (strcasecmp(name, "NTLM") == 0) return ELevel::Ntlm;
    if (strcasecmp(name, "NTLM2") == 0) return ELevel::Ntlm2;
    return ELevel::LmNtlm;
}

Bytes Utf16Le(const std::string& text) { return UnitsToBytes(Utf16Units(text)); }

Hash16 NtHash(const std::string& password) {
    const Bytes units = Utf16Le(password);
    return DigestOf<oxacrypt::MD4>(units.data(), units.size());
}

Response24 NtlmResponse(const std::string& password, const Challenge8& challenge) {
    return DesLong(NtHash(password), challenge);
}

Hash16 NtlmSessionKey(const std::string& password) {
    const Hash16 hash = NtHash(password);
    return DigestOf<oxacrypt::MD4>(hash.data(), hash.size());
}

Hash16 NtlmV2Hash(const std::string& domain, const std::string& user, const std::string& password) {
    std::u16string name = Utf16Units(user);
    for (char16_t& u : name) u = static_cast<char16_t>(std::towupper(static_cast<wint_t>(u)));
    name += Utf16Units(domain);
    const Bytes bytes = UnitsToBytes(name);
    const Hash16 key = NtHash(password);
    return HmacMd5(key.data(), key.size(), bytes.data(), bytes.size());
}

SNtlmV2 NtlmV2Response(const std::string& domain, const std::string& user,
                       const std::string& password, const Challenge8& server,
                       const Challenge8& client, uint64_t timestamp, const Bytes& targetInfo) {
    const Hash16 key = NtlmV2Hash(domain, user, password);
    Bytes blob;
    blob.reserve(28 + targetInfo.size() + 4);
    PutU32(blob, 0x00000101);
    PutU32(blob, 0);
    PutU64(blob, timestamp);
    blob.insert(blob.end(), client.begin(), client.end());
    PutU32(blob, 0);
    blob.insert(blob.end(), targetInfo.begin(), targetInfo.end());
    PutU32(blob, 0);

    SNtlmV2 out;
    out.ntProof =
        HmacMd5(key.data(), key.size(), server.data(), server.size(), blob.data(), blob.size());
    out.nt.assign(out.ntProof.begin(), out.ntProof.end());
    out.nt.insert(out.nt.end(), blob.begin(), blob.end());
    out.sessionKey = HmacMd5(key.data(), key.size(), out.ntProof.data(), out.ntProof.size());
    const Hash16 lm =
        HmacMd5(key.data(), key.size(), server.data(), server.size(), client.data(), client.size());
    std::memcpy(out.lm.data(), lm.data(), 16);
    std::memcpy(out.lm.data() + 16, client.data(), 8);
    return out;
}

SNtlm2Session Ntlm2SessionResponse(const std::string& password, const Challenge8& server,
                                   const Challenge8& client) {
    const Hash16 mixed =
        DigestOf<oxacrypt::MD5>(server.data(), server.size(), client.data(), client.size());
    Challenge8 session{};
    std::memcpy(session.data(), mixed.data(), 8);
    SNtlm2Session out;
    out.nt = NtlmResponse(password, session);
    std::memcpy(out.lm.data(), client.data(), 8);
    return out;
}

Bytes NtlmsspNegotiate() {
    Bytes out(kSignature, kSignature + 8);
    PutU32(out, 1);
    PutU32(out, kNegotiateFlags);
    // Empty domain and workstation buffers, their offsets at the end of the
    // fixed part.
    for (int i = 0; i < 2; ++i) {
        PutU16(out, 0);
        PutU16(out, 0);
        PutU32(out, 40);
    }
    out.insert(out.end(), kVersion, kVersion + 8);
    return out;
}

bool ParseChallenge(const uint8_t* data, size_t size, SChallengeMessage& out) {
    out = SChallengeMessage{};
    if (data == nullptr || size < 32) return false;
    out.flags = GetU32(data + 20);
    std::memcpy(out.challenge.data(), data + 24, 8);
    const bool unicode = (out.flags & kFlagUnicode) != 0;
    const uint8_t* name = nullptr;
    size_t name_size = 0;
    if (!TakeBuffer(data, size, 12, &name, &name_size)) return false;
    out.targetName = TextOf(name, name_size, unicode);
    if (size < 48) return true;
    const uint8_t* info = nullptr;
    size_t info_size = 0;
    if (!TakeBuffer(data, size, 40, &info, &info_size)) return false;
    out.hasTargetInfo = info_size != 0;
    out.targetInfo.assign(info, info + info_size);
    // Pairs of (id, length, bytes) up to the end-of-list pair; one that runs
    // past the buffer refuses the message.
    size_t at = 0;
    while (at + 4 <= info_size) {
        const uint16_t id = GetU16(info + at);
        const uint16_t len = GetU16(info + at + 2);
        if (id == 0) break;
        if (len > info_size - at - 4) return false;
        if (id >= 1 && id <= 4) out.names[id - 1] = Utf8OfUtf16(info + at + 4, len);
        at += 4 + static_cast<size_t>(len);
    }
    return true;
}

bool NtlmsspAuthenticate(const SAuthenticateInput& input, const uint8_t* challenge, size_t size,
                         Bytes& out) {
    out.clear();
    SChallengeMessage reply;
    if (!ParseChallenge(challenge, size, reply)) return false;
    uint32_t flags =
        reply.flags & ~(kFlagKeyExchange | kFlagTargetTypeServer | kFlagSeal | kFlagSign);
    const bool unicode = (flags & kFlagUnicode) != 0;

    Bytes lm;
    Bytes nt;
    std::string user = input.user;
    std::string domain = input.domain.empty() ? reply.targetName : input.domain;
    if (input.anonymous) {
        lm.assign(1, 0);
        user.clear();
        domain.clear();
        flags |= kFlagAnonymous;
    } else if (reply.hasTargetInfo) {
        const SNtlmV2 v2 = NtlmV2Response(input.domain.empty() ? reply.names[1] : input.domain,
                                          input.user, input.password, reply.challenge,
                                          input.clientChallenge, input.timestamp, reply.targetInfo);
        lm.assign(v2.lm.begin(), v2.lm.end());
        nt = v2.nt;
    } else if (input.level == ELevel::Ntlm2) {
        // The entry asks for NTLMv2 and the server gives nothing to build it
        // from: weaker responses are not offered behind the user's back.
        return false;
    } else if ((flags & kFlagExtendedSecurity) != 0) {
        const SNtlm2Session s =
            Ntlm2SessionResponse(input.password, reply.challenge, input.clientChallenge);
        lm.assign(s.lm.begin(), s.lm.end());
        nt.assign(s.nt.begin(), s.nt.end());
    } else {
        const Response24 r = NtlmResponse(input.password, reply.challenge);
        nt.assign(r.begin(), r.end());
        lm = nt;
    }

    const Bytes fields[6] = {
        lm,
        nt,
        TextBytes(domain, unicode),
        TextBytes(user, unicode),
        TextBytes(input.anonymous ? std::string() : input.workstation, unicode),
        Bytes()};
    constexpr uint32_t kFixed = 8 + 4 + 6 * 8 + 4 + 8;
    out.assign(kSignature, kSignature + 8);
    PutU32(out, 3);
    uint32_t offset = kFixed;
    for (const Bytes& f : fields) {
        if (f.size() > 0xFFFF) return false;
        PutU16(out, static_cast<uint16_t>(f.size()));
        PutU16(out, static_cast<uint16_t>(f.size()));
        PutU32(out, offset);
        offset += static_cast<uint32_t>(f.size());
    }
    PutU32(out, flags);
    out.insert(out.end(), kVersion, kVersion + 8);
    for (const Bytes& f : fields) out.insert(out.end(), f.begin(), f.end());
    return true;
}

uint64_t WindowsTimeNow() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    const uint64_t us =
        static_cast<uint64_t>(tv.tv_sec) * 1000000u + static_cast<uint64_t>(tv.tv_usec);
    return us * 10u + 116444736000000000ull;
}

Challenge8 RandomChallenge() {
    Challenge8 out{};
    size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = getrandom(out.data() + got, out.size() - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return out;
}

}  // namespace ovix::mp::smb::auth
