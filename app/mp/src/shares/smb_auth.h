// The challenge-response computations of SMB authentication: NT hash and
// NTLMv1 response, the NTLM2 session response, NTLMv2 and LMv2, and the three
// NTLMSSP messages (negotiate written, challenge read, authenticate written).
//
// No response here is ever derived from the LM hash: a server that only takes
// LM gets the NT response in its place, and a password never leaves in clear
// from this file (clear text is the "PLAIN" entries' own choice, made by the
// layer that sees the server's negotiate reply).
//
// Everything reading a peer's message checks offset + length against the
// message before it touches a byte, and the target-information walk is
// bounded by the buffer it walks.
//
// Threads: stateless functions; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ovix::mp::smb::auth {

using Bytes = std::vector<uint8_t>;
using Hash16 = std::array<uint8_t, 16>;
using Challenge8 = std::array<uint8_t, 8>;
using Response24 = std::array<uint8_t, 24>;

// What an entry's authentication name asks for, compared without regard to
// ASCII case; an unknown name reads as the default, "LM+NTLM".
enum class ELevel : uint8_t { Plain = 1, Lm = 2, Ntlm = 3, LmNtlm = 4, Ntlm2 = 6 };
ELevel LevelOfName(const char* name);

// UTF-8 to UTF-16LE bytes; a broken sequence becomes U+FFFD.
Bytes Utf16Le(const std::string& text);

// MD4 of the password in UTF-16LE.
Hash16 NtHash(const std::string& password);
// DES of the challenge under the NT hash padded to 21 bytes.
Response24 NtlmResponse(const std::string& password, const Challenge8& challenge);
// The NTLMv1 session base key: MD4 of the NT hash.
Hash16 NtlmSessionKey(const std::string& password);

// HMAC-MD5 keyed with the NT hash over the upper-cased user and the domain.
Hash16 NtlmV2Hash(const std::string& domain, const std::string& user, const std::string& password);

struct SNtlmV2 {
    Bytes nt;          // the 16-byte proof, then the blob
    Response24 lm{};   // LMv2: HMAC over both challenges, then the client's
    Hash16 ntProof{};  // the first 16 bytes of `nt`
    Hash16 sessionKey{};
};
// `timestamp` counts 100 ns since 1601; `targetInfo` is copied into the blob
// as the server sent it.
SNtlmV2 NtlmV2Response(const std::string& domain, const std::string& user,
                       const std::string& password, const Challenge8& server,
                       const Challenge8& client, uint64_t timestamp, const Bytes& targetInfo);

// The NTLM2 session response (extended session security without target
// information): NT = NTLMv1 response to MD5(server, client)'s first 8 bytes;
// LM = the client challenge and 16 zero bytes.
struct SNtlm2Session {
    Response24 nt{};
    Response24 lm{};
};
SNtlm2Session Ntlm2SessionResponse(const std::string& password, const Challenge8& server,
                                   const Challenge8& client);

// NTLMSSP.
inline constexpr uint32_t kFlagUnicode = 0x1;
inline constexpr uint32_t kFlagSign = 0x10;
inline constexpr uint32_t kFlagSeal = 0x20;
inline constexpr uint32_t kFlagTargetTypeServer = 0x20000;
inline constexpr uint32_t kFlagExtendedSecurity = 0x80000;
inline constexpr uint32_t kFlagKeyExchange = 0x40000000;
inline constexpr uint32_t kNegotiateFlags = 0xA2088287;

// The negotiate message: no domain, no workstation, version 6.1.7601 rev 15.
Bytes NtlmsspNegotiate();

// A challenge message as read; names are UTF-8.
struct SChallengeMessage {
    uint32_t flags = 0;
    Challenge8 challenge{};
    std::string targetName;
    bool hasTargetInfo = false;
    Bytes targetInfo;  // the pairs as sent, for the NTLMv2 blob
    // NetBIOS computer, NetBIOS domain, DNS computer, DNS domain.
    std::string names[4];
};
// False for a message shorter than its fixed part, or one whose buffers lie
// (even partly) past its end.
bool ParseChallenge(const uint8_t* data, size_t size, SChallengeMessage& out);

struct SAuthenticateInput {
    ELevel level = ELevel::LmNtlm;
    std::string user;
    // The user's domain, when the login named one ("DOMAIN\\user"); empty:
    // the server's, as its challenge names it.
    std::string domain;
    std::string password;
    std::string workstation;
    Challenge8 clientChallenge{};
    uint64_t timestamp = 0;  // 100 ns since 1601
    // A scan's probe: MS-NLMP's anonymous form (an LM field of one zero byte,
    // an empty NT field, an empty user), whatever the entry holds.
    bool anonymous = false;
};
// Reads the challenge and writes the authenticate message. False when the
// challenge does not parse, or when the entry asks for NTLMv2 and the
// challenge brings no target information to answer it with.
bool NtlmsspAuthenticate(const SAuthenticateInput& input, const uint8_t* challenge, size_t size,
                         Bytes& out);

// 100 ns intervals since 1601 of the wall clock; a fresh random challenge.
uint64_t WindowsTimeNow();
Challenge8 RandomChallenge();

}  // namespace ovix::mp::smb::auth
