// SMB servers' own names: what a server tells of itself before any log-in
// (its NTLMSSP challenge names the computer and the domain), the server-text
// rules that turn those names into an entry's server name, the reverse name
// look-up when the server tells none, and the table of LAN hosts by name
// that the host refresh keeps, so an entry named by host still reaches its
// server after the server's address changed.
//
// A name learnt from a peer is data: it is bounded, stripped of separators
// and control characters, and only ever compared with the names of the
// user's own entries; what is connected to is always a numeric address the
// scan itself probed.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "shares/smb1_layer.h"
#include "shares/smb_auth.h"
#include "shares/smb_client.h"
#include "shares/wire_bytes.h"
#include "util/places/net_entry.h"
#include "util/steady_ms.h"
#include "util/text.h"

namespace ovix::mp::smb {

namespace {

// A DNS name is at most 253 characters; a NetBIOS name 15.
constexpr size_t kMaxNameLength = 255;
// The two replies read before any log-in are small; a peer announcing more
// is not an SMB2 server worth reading.
constexpr uint32_t kMaxReplyBytes = 65536;
constexpr int kProbeTimeoutMs = 5000;
constexpr uint32_t kSmb2MoreProcessing = 0xC0000016u;

using wire::Put16;
using wire::Put32;
using wire::Put64;

uint32_t Rd16(const std::vector<uint8_t>& in, size_t at) {
    return at + 2 <= in.size() ? static_cast<uint32_t>(in[at] | (in[at + 1] << 8)) : 0;
}
uint32_t Rd32(const std::vector<uint8_t>& in, size_t at) {
    return at + 4 <= in.size() ? Rd16(in, at) | (Rd16(in, at + 2) << 16) : 0;
}

// The 64-byte SMB2 header of a request.
std::vector<uint8_t> Smb2Header(uint16_t command, uint64_t message_id) {
    std::vector<uint8_t> h = {0xFE, 'S', 'M', 'B'};
    Put16(h, 64);  // StructureSize
    Put16(h, 0);   // CreditCharge
    Put32(h, 0);   // Status
    Put16(h, command);
    Put16(h, 1);  // CreditRequest
    Put32(h, 0);  // Flags
    Put32(h, 0);  // NextCommand
    Put64(h, message_id);
    Put32(h, 0);      // Reserved (process id)
    Put32(h, 0);      // TreeId
    Put64(h, 0);      // SessionId
    h.resize(64, 0);  // Signature
    return h;
}

class CProbeSocket {
public:
    ~CProbeSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Connect(const std::string& host, uint16_t port) {
        in_addr v4{};
        if (::inet_pton(AF_INET, host.c_str(), &v4) != 1) return false;
        deadline_ = util::SteadyMs() + kProbeTimeoutMs;
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return false;
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr = v4;
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return true;
        if (errno != EINPROGRESS || !Wait(POLLOUT)) return false;
        int err = 0;
        socklen_t len = sizeof err;
        return ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
    // One message behind its 4-byte direct-TCP length.
    bool Send(const std::vector<uint8_t>& message) {
        std::vector<uint8_t> frame = {0, static_cast<uint8_t>(message.size() >> 16),
                                      static_cast<uint8_t>(message.size() >> 8),
                                      static_cast<uint8_t>(message.size())};
        frame.insert(frame.end(), message.begin(), message.end());
        size_t sent = 0;
        while (sent < frame.size()) {
            const ssize_t n = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (!Wait(POLLOUT)) return false;
            } else {
                return false;
            }
        }
        return true;
    }
    // The next message; false past the deadline, on a closed stream or for
    // a length over the bound (checked before anything is sized by it).
    bool Receive(std::vector<uint8_t>& out) {
        uint8_t head[4];
        if (!ReadExactly(head, 4) || head[0] != 0) return false;
        const uint32_t length = (static_cast<uint32_t>(head[1]) << 16) |
                                (static_cast<uint32_t>(head[2]) << 8) | head[3];
        if (length > kMaxReplyBytes) return false;
        out.assign(length, 0);
        return ReadExactly(out.data(), length);
    }

private:
    bool Wait(short events) {
        const int64_t left = deadline_ - util::SteadyMs();
        if (left <= 0) return false;
        pollfd p{fd_, events, 0};
        return ::poll(&p, 1, static_cast<int>(left)) == 1;
    }
    bool ReadExactly(uint8_t* at, size_t size) {
        size_t got = 0;
        while (got < size) {
            const ssize_t n = ::recv(fd_, at + got, size - got, 0);
            if (n > 0) {
                got += static_cast<size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (!Wait(POLLIN)) return false;
            } else {
                return false;
            }
        }
        return true;
    }

    int fd_ = -1;
    int64_t deadline_ = 0;
};

// The names an SMB2/3 server gives in the challenge to a log-in that is
// never completed: nothing of any account is sent.
bool Smb2ChallengeNames(const std::string& host, uint16_t port, std::vector<std::string>& out) {
    CProbeSocket socket;
    if (!socket.Connect(host, port)) return false;
    std::vector<uint8_t> negotiate = Smb2Header(0, 0);
    static constexpr uint16_t kDialects[] = {0x0202, 0x0210, 0x0300, 0x0302};
    Put16(negotiate, 36);  // StructureSize
    Put16(negotiate, static_cast<uint32_t>(std::size(kDialects)));
    Put16(negotiate, 1);  // SecurityMode: signing enabled
    Put16(negotiate, 0);
    Put32(negotiate, 0);  // Capabilities
    const smb::auth::Challenge8 guid_a = smb::auth::RandomChallenge();
    const smb::auth::Challenge8 guid_b = smb::auth::RandomChallenge();
    negotiate.insert(negotiate.end(), guid_a.begin(), guid_a.end());
    negotiate.insert(negotiate.end(), guid_b.begin(), guid_b.end());
    Put64(negotiate, 0);  // ClientStartTime
    for (const uint16_t d : kDialects) Put16(negotiate, d);
    std::vector<uint8_t> reply;
    if (!socket.Send(negotiate) || !socket.Receive(reply)) return false;
    if (reply.size() < 64 + 8 || reply[0] != 0xFE || reply[1] != 'S' || Rd32(reply, 8) != 0 ||
        Rd16(reply, 12) != 0)
        return false;

    const smb::auth::Bytes token = smb::auth::NtlmsspNegotiate();
    std::vector<uint8_t> setup = Smb2Header(1, 1);
    Put16(setup, 25);    // StructureSize
    setup.push_back(0);  // Flags
    setup.push_back(1);  // SecurityMode
    Put32(setup, 0);     // Capabilities
    Put32(setup, 0);     // Channel
    Put16(setup, 64 + 24);
    Put16(setup, static_cast<uint32_t>(token.size()));
    Put64(setup, 0);  // PreviousSessionId
    setup.insert(setup.end(), token.begin(), token.end());
    if (!socket.Send(setup) || !socket.Receive(reply)) return false;
    if (reply.size() < 64 + 8 || Rd16(reply, 12) != 1 || Rd32(reply, 8) != kSmb2MoreProcessing)
        return false;
    const uint32_t offset = Rd16(reply, 64 + 4);
    const uint32_t length = Rd16(reply, 64 + 6);
    if (offset < 64 || static_cast<uint64_t>(offset) + length > reply.size()) return false;
    // The challenge, bare or inside an SPNEGO answer.
    static constexpr uint8_t kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
    const uint8_t* begin = reply.data() + offset;
    const uint8_t* end = begin + length;
    const uint8_t* at = std::search(begin, end, std::begin(kSignature), std::end(kSignature));
    if (at == end) return false;
    smb::auth::SChallengeMessage parsed;
    if (!smb::auth::ParseChallenge(at, static_cast<size_t>(end - at), parsed)) return false;
    out.clear();
    for (const std::string* name : {&parsed.names[1], &parsed.names[0]}) {
        const std::string clean = CleanServerName(*name);
        if (!clean.empty()) out.push_back(clean);
    }
    return true;
}

// The LAN hosts learnt by name: lower-cased name to numeric address.
struct SLanHosts {
    std::mutex mutex;
    std::map<std::string, std::string> byName;
};
SLanHosts& LanHosts() {
    static SLanHosts hosts;
    return hosts;
}

bool IsNumericHostText(const std::string& host) {
    in_addr v4{};
    in6_addr v6{};
    std::string bare = host;
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']')
        bare = bare.substr(1, bare.size() - 2);
    return ::inet_pton(AF_INET, bare.c_str(), &v4) == 1 ||
           ::inet_pton(AF_INET6, bare.c_str(), &v6) == 1;
}

}  // namespace

std::string CleanServerName(const std::string& name) {
    std::string out;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '\\' || c == '/') continue;
        if (out.size() >= kMaxNameLength) break;
        out.push_back(c);
    }
    // A cut in the middle of a UTF-8 sequence drops its start.
    size_t lead = out.size();
    while (lead > 0 && out.size() - lead < 4 &&
           (static_cast<unsigned char>(out[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead > 0) {
        const auto first = static_cast<unsigned char>(out[lead - 1]);
        const size_t want = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        if (out.size() - (lead - 1) < want) out.resize(lead - 1);
    }
    return out;
}

bool ProbeServerNames(const std::string& address, std::vector<std::string>& names) {
    names.clear();
    if (Smb2ChallengeNames(address, 445, names)) return true;
    // A server that takes no SMB2 dialect: its SMB1 negotiate and challenge,
    // with MS-NLMP's anonymous answer and nothing of any entry.
    CNatLayerSMB layer;
    CNatLayerSMB::SOptions options;
    options.host = address;
    options.anonymous = true;
    options.share = "IPC$";
    options.timeoutMs = kProbeTimeoutMs;
    options.listing = true;
    // A set-up that told fewer than two names: the server's own name from
    // its information (RAP NetServerGetInfo on the anonymous IPC$ tree).
    if (layer.Connect(options) == CNatLayerSMB::EConnect::Ok && layer.Names().size() < 2) {
        SRapServerInfo info;
        layer.GetServerInfo(info);
    }
    for (const std::string& name : layer.Names()) {
        const std::string clean = CleanServerName(name);
        if (!clean.empty()) names.push_back(clean);
    }
    layer.Disconnect();
    return !names.empty();
}

std::string ServerTextOfNames(const std::vector<std::string>& names) {
    if (names.empty()) return "?";
    std::string text;
    for (const std::string& name : names) text += "\\" + name;
    return text;
}

std::string ReverseLookupName(const sockaddr_storage& address) {
    char host[NI_MAXHOST] = {};
    const socklen_t size =
        address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), size, host, sizeof host, nullptr,
                      0, NI_NAMEREQD) != 0)
        return std::string();
    return CleanServerName(host);
}

void ApplyServerNameRules(SNetInfo& entry, const std::function<std::string()>& reverse) {
    bool reversed = false;
    if (entry.serverName.empty()) {
        // "\domain\server": the third part of the split names the server.
        std::vector<std::string> parts;
        size_t start = 0;
        for (size_t at = entry.serverText.find('\\');; at = entry.serverText.find('\\', start)) {
            parts.push_back(entry.serverText.substr(
                start, at == std::string::npos ? std::string::npos : at - start));
            if (at == std::string::npos) break;
            start = at + 1;
        }
        if (parts.size() > 2) entry.serverName = CleanServerName(parts[2]);
        if (entry.serverName.empty() && reverse) {
            entry.serverName = CleanServerName(reverse());
            reversed = !entry.serverName.empty();
        }
    }
    if (util::IsUnsetNetText(entry.serverText)) {
        if (!entry.serverName.empty()) entry.serverText = "\\\\" + entry.serverName;
        return;
    }
    if (std::count(entry.serverText.begin(), entry.serverText.end(), '\\') > 1) return;
    if (reversed) {
        const std::string t = "\\" + entry.serverName;
        if (entry.serverText == t)
            entry.serverText = "\\" + t;
        else
            entry.serverText += t;
        return;
    }
    entry.serverText = "\\" + entry.serverText;
}

void ResolveServerName(SNetInfo& entry, const sockaddr_storage* address) {
    std::string host = address != nullptr ? util::AddressText(*address) : std::string();
    if (host.empty()) host = entry.address.substr(0, entry.address.find_first_of("/\\"));
    std::vector<std::string> names;
    if (IsNumericHostText(host) && ProbeServerNames(host, names))
        entry.serverText = ServerTextOfNames(names);
    ApplyServerNameRules(entry, [&]() -> std::string {
        sockaddr_storage peer{};
        if (address != nullptr) {
            peer = *address;
        } else {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&peer);
            if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) != 1) return std::string();
            v4->sin_family = AF_INET;
        }
        return ReverseLookupName(peer);
    });
}

std::string LanHostKey(std::string text) { return util::LowerAscii(std::move(text)); }

void SetLanHostAddress(const std::string& name, const std::string& address) {
    std::lock_guard<std::mutex> lock(LanHosts().mutex);
    LanHosts().byName[LanHostKey(name)] = address;
}

std::string LanHostAddress(const std::string& name) {
    if (name.empty() || IsNumericHostText(name)) return std::string();
    std::lock_guard<std::mutex> lock(LanHosts().mutex);
    const auto found = LanHosts().byName.find(LanHostKey(name));
    return found != LanHosts().byName.end() ? found->second : std::string();
}

void ClearLanHosts() {
    std::lock_guard<std::mutex> lock(LanHosts().mutex);
    LanHosts().byName.clear();
}

std::string EntryHostName(const SNetInfo& entry) {
    std::string text = entry.address;
    if (text.compare(0, 6, "smb://") == 0) text = text.substr(6);
    while (!text.empty() && (text.front() == '\\' || text.front() == '/')) text.erase(0, 1);
    std::string host = text.substr(0, text.find_first_of("/\\"));
    // "name:port" keeps the name.
    if (const size_t colon = host.find(':');
        colon != std::string::npos && host.find(':', colon + 1) == std::string::npos)
        host = host.substr(0, colon);
    if (host.empty() || util::IsUnsetNetText(host) || host == "0.0.0.0" || IsNumericHostText(host))
        return std::string();
    if (host.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") !=
        std::string::npos)
        return std::string();
    return host;
}

}  // namespace ovix::mp::smb
