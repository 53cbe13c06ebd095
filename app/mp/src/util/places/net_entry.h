// Saved network entries: their id and kind follow from the address text, and
// the set-up dialogs change them field by field. Also the device's own LAN
// address among its network interfaces, and a small text download.
//
// Threads: an entry is a plain value; the functions are stateless.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace ovix::mp {

// The authentication method names, in the order a stored name is recognised.
// An entry points at one of these texts, never at a copy: the texts live in
// one array, so every part of the program sees the same addresses.
inline constexpr char kNetAuthNames[6][8] = {"LM+NTLM", "NTLM", "NTLM2", "LM", "PLAIN", "SSL/TLS"};
inline constexpr const char* kNetAuthMethods[] = {kNetAuthNames[0], kNetAuthNames[1],
                                                  kNetAuthNames[2], kNetAuthNames[3],
                                                  kNetAuthNames[4], kNetAuthNames[5]};
inline constexpr const char* kNetAuthDefault = kNetAuthNames[0];
// What an empty or unknown stored name reads as.
inline constexpr const char* kNetAuthFallback = kNetAuthNames[3];

// A saved network entry (share, server, account): a plain value. The
// networking shares keep and use it; the utilities only set its fields.
// `connTexts`, `serverText`, `serverName` and `attached` are filled by the
// network-share layer at run time and never stored.
struct SNetInfo {
    uint32_t id = 0;    // CRC-32 of the upper-cased address; 0 for an empty one
    uint32_t kind = 0;  // 0 none, 1 share or host, 2 FTP, 3 SFTP, 4 HTTP, 5 mail
    std::string address;
    std::list<std::string> connTexts;
    std::string serverText;  // backslash-separated; its third part names the server
    std::string serverName;  // the server's host name
    std::string desc;
    // One of the six constant method names, never a copy.
    const char* auth = kNetAuthDefault;
    std::string login;
    std::string password;
    std::string sshPrivateKey;
    std::string sshPublicKey;
    uint8_t attached = 0;
};

// What the network-share layer hands out when it lists its entries.
using NetInfoList = std::list<SNetInfo>;

}  // namespace ovix::mp

namespace ovix::mp::util {

// id = CRC-32 of the address with ASCII letters upper-cased (0 for an empty
// address); kind by the address's scheme.
void UpdateNetEntryId(SNetInfo& entry);
void SetNetEntryAddress(SNetInfo& entry, const std::string& address);
// base, then "/" and the sub-path when it is not empty.
void SetNetEntryAddressPath(SNetInfo& entry, const std::string& base, const std::string& sub);
// prefix + numeric IP + ":" + port.
void SetNetEntryHostPort(SNetInfo& entry, const std::string& prefix,
                         const sockaddr_storage& address);
void SetNetEntryLogin(SNetInfo& entry, const std::string& text);
void SetNetEntryPassword(SNetInfo& entry, const std::string& text);
void SetNetEntrySshPrivateKey(SNetInfo& entry, const std::string& text);
void SetNetEntrySshPublicKey(SNetInfo& entry, const std::string& text);
// Empties everything but the server name and the description.
void ResetNetEntry(SNetInfo& entry);
// An empty text or "?" counts as not given.
bool IsUnsetNetText(const std::string& text);

// The saved entry that serves `url`, or null: the first entry (of `kind`, or
// of any kind for 0) whose scheme, host and port equal the URL's and whose
// path is a whole-segment prefix of the URL's path ("/music" serves
// "/music/a.flac", not "/musicals"). Scheme and host compare without regard
// to case; a missing port is the scheme's default. An entry without a host
// (an unedited "ftp://", or "?") serves nothing, so one server's credentials
// never go to another. The pointer lives as long as the list is unchanged.
const SNetInfo* FindNetEntryByAddress(const NetInfoList& entries, const std::string& url,
                                      uint32_t kind);
// Whether a saved entry's address serves `url` by that rule.
bool NetEntryServesUrl(const std::string& entry_address, const std::string& url);
// The same look-up under the name the web files' credential rule uses.
inline const SNetInfo* FindNetInfoByPrefix(const NetInfoList& entries, const std::string& url,
                                           uint32_t kind) {
    return FindNetEntryByAddress(entries, url, kind);
}

// The prefix length of an IPv4 network "a.b.c.d/bits" or "a.b.c.d/m.m.m.m";
// -1 for a text that names none (no "/", a mask with a gap, a bad address).
int SubnetPrefixLength(const std::string& address);

// One network interface as the system lists it.
struct SNetInterface {
    std::string name;
    uint8_t flags = 0;  // kInterfaceBroadcast
    bool has_address = false;
    sockaddr_storage address{};
    sockaddr_storage netmask{};
};
inline constexpr uint8_t kInterfaceBroadcast = 0x2;

// The system's interfaces with their IPv4 addresses, in the system's order
// (getifaddrs); one record per interface name.
std::vector<SNetInterface> EnumerateInterfaces();
// The first "ppp", "pptp", "tun", "utun" or "p2p" interface with an address;
// -1 when there is none.
int FindTunnelInterface(const std::vector<SNetInterface>& interfaces);
// The LAN interface ("en*", "bridge*", or a 192.168 broadcast interface, or
// the only one); -1 when there is none.
int FindLanInterface(const std::vector<SNetInterface>& interfaces);
// The local address (and netmask when asked); false, outputs untouched, when
// no interface qualifies. "NetPreferDirect" tries the tunnel choice first.
bool GetLocalAddress(sockaddr_storage& address, sockaddr_storage* netmask);
bool GetLocalAddress(const std::vector<SNetInterface>& interfaces, bool prefer_direct,
                     sockaddr_storage& address, sockaddr_storage* netmask);
// The numeric IP text of an address.
std::string AddressText(const sockaddr_storage& address);

// Reads at most 65535 bytes of a URL up to the first zero byte; true when
// any were read, false too when the transfer ended with an error before
// (the server cut it off).
bool FetchUrlText(std::string& out, const char* url);

}  // namespace ovix::mp::util
