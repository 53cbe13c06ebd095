#pragma once
// Network addresses: an IPv4 or IPv6 address with a port and, for IPv6, a scope id; the
// address-text parser; resolution through the system resolver; subnets; classification.
//
// An Address is a value: copies are independent and one thread uses an address at a time.
// Its data lives in a pooled record, so creating and dropping addresses in the socket loop
// does not touch the heap once the process-wide record cache is warm. Nothing here throws.

#include <sys/socket.h>

#include <cstdint>

#include "ovixnet/string.h"

namespace ovix::net {

// Family codes used throughout the networking core.
inline constexpr int32_t kFamilyIPv4 = 0;
inline constexpr int32_t kFamilyIPv6 = 1;
inline constexpr int32_t kFamilyUnset = -1;  // as an argument: any family

// Socket kinds of resolution.
inline constexpr int32_t kKindStream = 0;
inline constexpr int32_t kKindDatagram = 1;

// Result of a resolution or a connection attempt.
struct SResult {
    uint32_t code = 0;        // 0 success
    int32_t system_code = 0;  // the resolver's or system's own error number, 0 when none
    char text[256] = {};      // a message, empty on success
};

// A subnet: family (-1 until parsed), the masked address and the mask.
struct SSubnet {
    int32_t family = -1;
    uint8_t address[16] = {};
    uint8_t mask[16] = {};
};

// Classification bits (Address::classify and the interface address kinds).
inline constexpr uint32_t kClassPrivate = 0x02;
inline constexpr uint32_t kClassLoopback = 0x04;
inline constexpr uint32_t kClassBroadcast = 0x10;
inline constexpr uint32_t kClassMulticast = 0x20;
inline constexpr uint32_t kClassLinkLocal = 0x40;

class Address {
public:
    struct Impl;

    Address();
    // Parses like set_text; null or text that does not parse leaves the address unset.
    explicit Address(const char* text);
    Address(const Address& other);
    explicit Address(const Address* other);  // null gives an unset address
    Address(const sockaddr* address, int length);
    Address(int32_t family, const uint8_t* bytes, uint16_t port, uint32_t scope);
    Address& operator=(const Address& other);
    virtual ~Address();

    // 0, or 3 when the text is null or does not parse as a numeric address; unchanged then.
    uint32_t set_text(const char* text);
    // As set_text, but the port stays as it was.
    uint32_t set_host(const char* text);
    void set_port(uint16_t port);
    // 0, or 22 for a family other than 0 and 1.
    uint32_t set(int32_t family, const uint8_t* bytes, uint16_t port, uint32_t scope);
    // 0; 3 null or too short; 15 another family.
    uint32_t set_sockaddr(const sockaddr* address, int length);
    void clear();

    int32_t family() const;
    uint16_t port() const;
    uint32_t scope() const;
    const uint8_t* raw() const;
    const char* ip_text() const;
    bool is_valid() const;

    // "[ip%scope]:port" or "[ip]:port" with the given separator; valid until the next change.
    const char* to_string(char separator = '%') const;
    // 0; 3 null buffer; 11 when the buffer cannot hold the text and its terminator (the cut
    // text is still written).
    uint32_t to_text(char* buffer, uint32_t size, char separator = '%') const;
    // The system's socket address. 0 and *length = 16 or 28; 3 null; 11 room too small;
    // 15 unset.
    uint32_t get_sockaddr(sockaddr* out, socklen_t* length) const;
    // In-process map key (never stored or sent); 0 when unset.
    uint64_t key() const;
    // CRC-64 of the address bytes; 0 when unset.
    uint64_t hash() const;

    bool operator==(const Address& other) const;
    bool operator!=(const Address& other) const { return !(*this == other); }

    // 0 and the outputs; 1 the text does not parse; 3 null text. Changes no address.
    static uint32_t parse_text(const char* text, int32_t* family, CString* host, uint16_t* port,
                               uint32_t* scope);

    // Resolution through the system resolver (blocks on the calling thread).
    SResult Resolve(int32_t family, int32_t kind, const char* host);
    // 0 and the host name; 1 no name; 15 unset.
    uint32_t reverse_lookup(CString* name) const;
    uint32_t classify() const;

    // Empties the process-wide record cache (module shut-down).
    static void ClearCache();
    static uint32_t CacheSize();

private:
    Impl* impl_;
};

// The address-text parser. The caller presets family to -1 and port and scope to 0; host
// receives at most 255 characters and a terminator. True when a host was found.
bool ParseAddressText(const char* text, int32_t* family, char (&host)[256], uint16_t* port,
                      uint32_t* scope);
// Key of a socket address as Address::key computes it; 0 when the length is below 2.
uint64_t SockaddrKey(const sockaddr* address, socklen_t length);

// Numeric text conversions (inet_ntop / inet_pton rules). Text: 0 or the errno (ENOSPC,
// EAFNOSUPPORT). Parse: 1 success, 0 bad text, -1 unknown family.
int AddressToText(int32_t family, const uint8_t* bytes, char* out, uint32_t size);
int TextToAddress(int32_t family, const char* text, uint8_t* out);

// Calls back with each resolver result until the callback answers false.
using ResolveCallback = bool (*)(const sockaddr* address, socklen_t length, Address* target);
SResult ResolveHost(ResolveCallback callback, Address* target, int32_t family, int32_t kind,
                    const char* host);
// 0; 3 null text, no "/" or an address of neither family; 15 empty or unparsable address.
uint32_t ParseSubnet(SSubnet* out, const char* text);
void MakePrefixMask(uint8_t (&out)[16], int bits);
bool IsPrivateAddress(int32_t family, const uint8_t* bytes);
bool IsLoopbackAddress(int32_t family, const uint8_t* bytes);
bool IsLinkLocalAddress(int32_t family, const uint8_t* bytes);
bool IsBroadcastAddress(int32_t family, const uint8_t* bytes);
bool IsMulticastAddress(int32_t family, const uint8_t* bytes);
// True when the host name was read and is not empty.
bool ReadHostName(char* buffer, uint32_t size);

}  // namespace ovix::net
