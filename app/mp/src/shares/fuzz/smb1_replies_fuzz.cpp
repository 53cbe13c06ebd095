// libFuzzer target over what the own SMB1 client reads of a server before it
// uses it: the direct-TCP framing of the byte stream, the RAP replies of the
// share and server lists and of the server's own entry, and the NetrShareEnum
// stub of the server-service pipe. The first byte picks the reader; for the
// RAP replies the second is the length of the parameters, the data follows;
// for the stream it is the size of the chunks the stream arrives in.
//
// What comes out: whole messages no shorter than their headers and no longer
// than the framing's bound; share names a list may keep (not empty, no
// separator, not ADMIN$), in natural order; no more servers than whole
// entries in the data, names and comments always UTF-8, a name at most its
// 16 bytes' worth. Reading beyond the input is the sanitizers' to catch.
//
// Built by CMake as mp_shares_smb1_replies_fuzz (cmake/KestrovFuzz.cmake)
// over the seed corpus of make_seeds.py; with the shared replay driver in the
// ordinary builds, with libFuzzer and the sanitizers in the clang build of
// scripts/fuzz.sh.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "oxalib/fs.h"
#include "shares/smb1_framing.h"
#include "shares/smb1_replies.h"

namespace {

using ovix::mp::smb::CProtocolSMBTCPD;
using ovix::mp::smb::ParseRapServerEnum;
using ovix::mp::smb::ParseRapServerInfo;
using ovix::mp::smb::ParseRapShareEnum;
using ovix::mp::smb::ParseShareEnumStub;
using ovix::mp::smb::SRapServer;
using ovix::mp::smb::SRapServerInfo;

bool IsUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t n = c < 0x80         ? 1
                         : (c >> 5) == 6  ? 2
                         : (c >> 4) == 14 ? 3
                         : (c >> 3) == 30 ? 4
                                          : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

void CheckShares(const std::vector<std::string>& shares) {
    for (const std::string& name : shares) {
        if (name.empty() || name == "ADMIN$" || name.find_first_of("/\\") != std::string::npos ||
            name.find('\0') != std::string::npos) {
            std::abort();
        }
    }
    if (!std::is_sorted(shares.begin(), shares.end(),
                        [](const std::string& a, const std::string& b) {
                            return oxa::fs::natural_less(a.c_str(), b.c_str());
                        })) {
        std::abort();
    }
}

void Stream(const uint8_t* data, size_t size, size_t chunk) {
    CProtocolSMBTCPD framing(1, 1);
    for (size_t at = 0; at < size; at += chunk) {
        if (!framing.OnReceive(data + at, std::min(chunk, size - at))) break;
        while (framing.HasMessage()) {
            const CProtocolSMBTCPD::SMessage m = framing.TakeMessage();
            if (m.smb.size() < CProtocolSMBTCPD::kSmbHeader ||
                m.smb.size() > CProtocolSMBTCPD::kMaxMessage) {
                std::abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t reader = data[0] % 5;
    if (reader == 0) {
        Stream(data + 2, size - 2, data[1] == 0 ? 1 : data[1]);
        return 0;
    }
    const size_t split = std::min<size_t>(data[1], size - 2);
    const std::vector<uint8_t> params(data + 2, data + 2 + split);
    const std::vector<uint8_t> rest(data + 2 + split, data + size);
    switch (reader) {
        case 1: {
            std::vector<std::string> shares;
            ParseRapShareEnum(params, rest, shares);
            CheckShares(shares);
            break;
        }
        case 2: {
            std::vector<SRapServer> servers;
            ParseRapServerEnum(params, rest, servers);
            if (servers.size() > rest.size() / 26) std::abort();
            for (const SRapServer& s : servers) {
                if (s.name.size() > 32 || !IsUtf8(s.name) || !IsUtf8(s.comment)) std::abort();
            }
            break;
        }
        case 3: {
            SRapServerInfo info;
            if (ParseRapServerInfo(params, rest, info) && rest.size() < 26) {
                std::abort();
            }
            if (!IsUtf8(info.name) || !IsUtf8(info.comment)) std::abort();
            break;
        }
        default: {
            std::vector<std::string> shares;
            ParseShareEnumStub(data + 2, size - 2, shares);
            CheckShares(shares);
            break;
        }
    }
    return 0;
}
