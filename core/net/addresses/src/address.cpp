// Address values, their record cache, the address-text parser and the numeric conversions.

#include "ovixnet/address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <oxalib/fstring.h>
#include <oxalib/lists.h>
#include <oxalib/memory.h>
#include <oxalib/os.h>
#include <oxalib/oxacrypt/crc.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "ovixnet/module_services.h"
#include "ovixnet/result.h"

namespace ovix::net {

// Holds an IP address, port and scope in pooled records and converts them to and from text, socket
// structures and CRC64 keys. Each Address owns one record from acquire_record until its destructor
// gives it back, and copying an address copies the record's contents, not the pointer. Text is
// split by ParseAddressText and converted by TextToAddress, and it reaches the record only when
// both succeed. Changing a value drops the cached key and marks the formatted text stale; key()
// and to_string() rebuild them on demand, so even these const calls write to the record.
struct Address::Impl : oxa::object_pool::cache_links, oxa::memory::class_linker {
    // An IPv4 address sits in the first 4 bytes; parsing text or a sockaddr leaves the other 12
    // zero.
    uint8_t bytes[16] = {};
    uint16_t port = 0;
    uint16_t flags = 1;  // bit 0: the formatted text must be rebuilt
    uint32_t scope = 0;
    int32_t family = -1;
    // 0 means not computed yet. It is mutable because the const key() fills it.
    mutable uint64_t key = 0;
    // The numeric text without port or scope. It is rebuilt eagerly by changed(), unlike the
    // formatted text, and is empty while no family is set.
    char ip[80] = {};
    mutable char formatted[80] = {};
    // The separator that the formatted text was built with; asking for a different one forces a
    // rebuild.
    mutable char formatted_separator = 0;

    // The remembered separator is left alone, since bit 0 of flags forces a rebuild whatever it
    // holds.
    void reset() {
        std::memset(bytes, 0, sizeof bytes);
        port = 0;
        flags = 1;
        scope = 0;
        family = -1;
        key = 0;
        ip[0] = 0;
        formatted[0] = 0;
    }
    // The cached key and texts travel together with the flags, so a copy of an already formatted
    // address needs no new formatting.
    void copy_from(const Impl& o) {
        std::memcpy(bytes, o.bytes, sizeof bytes);
        port = o.port;
        flags = o.flags;
        scope = o.scope;
        family = o.family;
        key = o.key;
        std::memcpy(ip, o.ip, sizeof ip);
        std::memcpy(formatted, o.formatted, sizeof formatted);
        formatted_separator = o.formatted_separator;
    }
    // Call this after bytes and family have their new values, because the numeric text is built
    // from them here.
    void changed() {
        key = 0;
        flags |= 1;
        if (family == kFamilyUnset || AddressToText(family, bytes, ip, sizeof ip) != 0) ip[0] = 0;
    }
    bool parse(const char* text, bool keep_port);
};

namespace {

void clear_address_cache() { Address::ClearCache(); }
const SModuleCleanup kCacheCleanup{clear_address_cache, nullptr};

// The process-wide record cache (at most 10000 idle records), emptied when the module stops.
oxa::object_pool::cache<Address::Impl>& address_record_cache() {
    // Built on first use, so no other static object has to be constructed earlier. The second
    // static ties the cleanup registration to that same first call.
    static oxa::object_pool::cache<Address::Impl> cache(10000);
    static const bool registered = RegisterCleanup(&kCacheCleanup);
    (void)registered;
    return cache;
}

// Throwing on failure means no constructed Address has a null impl_, which the other methods rely
// on without checking. The reset makes a reused record start out unset.
Address::Impl* acquire_record() {
    Address::Impl* r = address_record_cache().acquire();
    if (r == nullptr) throw std::bad_alloc();
    r->reset();
    return r;
}

void release_record(Address::Impl* r) {
    r->reset();
    address_record_cache().release(r);
}

// Reads at most max_chars characters: blanks, an optional plus sign, then digits. It stops at the
// first other character, gives 0 when there are no digits and UINT32_MAX when the number is too
// large.
uint32_t read_unsigned(const char* p, size_t max_chars) {
    size_t i = 0;
    while (i < max_chars && (p[i] == ' ' || p[i] == '\t')) ++i;
    if (i < max_chars && p[i] == '+') ++i;
    uint64_t value = 0;
    for (; i < max_chars && p[i] >= '0' && p[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(p[i] - '0');
        // Holding the value one above the limit keeps "too large" recognisable, and the next
        // multiplication by 10 still fits in 64 bits.
        if (value > UINT32_MAX) value = UINT32_MAX + uint64_t{1};
    }
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

// Cuts the name to 255 characters so that the terminator always fits.
void copy_host(char (&host)[256], const char* begin, size_t length) {
    if (length > 255) length = 255;
    std::memcpy(host, begin, length);
    host[length] = 0;
}

}  // namespace

// Splits text into host, port and scope without any name lookup. The family, port and scope
// pointers may be null. The family is written only when the guess at the end finds a separator,
// and a bracketed text without a port leaves *port untouched, so callers preset their variables.
bool ParseAddressText(const char* text, int32_t* family, char (&host)[256], uint16_t* port,
                      uint32_t* scope) {
    host[0] = 0;
    if (text == nullptr || *text == 0) return false;
    // The work is done on a trimmed copy; the pointers below point into it and must not outlive
    // this call.
    oxa::strings::fstring<char> copy;
    copy.assign(text, std::strlen(text));
    copy.trim();
    if (copy.empty()) return false;
    const char* s = copy.data;
    const size_t n = copy.length();

    if (s[0] == '[') {
        // Brackets keep the colons of an IPv6 host apart from the colon before the port. Without
        // the closing one the text is refused.
        const char* close = std::strchr(s, ']');
        if (close == nullptr) return false;
        // The scope follows "%" inside the brackets, with or without a "+" after it, so
        // that the printed form "[fe80::1%4]:80" reads back.
        const char* percent = static_cast<const char*>(std::memchr(s, '%', close - s));
        const char* host_end = close;
        uint32_t sc = 0;
        // For "[fe80::1%4]:80" the host ends at the percent sign, giving "fe80::1", scope 4 and
        // port 80.
        if (percent != nullptr) {
            size_t digits = static_cast<size_t>(close - percent - 1);
            if (digits > 31) digits = 31;
            sc = read_unsigned(percent + 1, digits);
            host_end = percent;
        }
        if (scope) *scope = sc;
        copy_host(host, s + 1, static_cast<size_t>(host_end - s - 1));
        // A colon with nothing behind it counts as no port.
        if (close[1] == ':' && close[2] != 0) {
            const uint32_t p = read_unsigned(close + 2, 15);
            if (port) *port = static_cast<uint16_t>(p);
        }
        if (host[0] == 0) return false;
    } else {
        if (port) *port = 0;
        if (scope) *scope = 0;
        const char* rest = s;
        const char* slash = std::strchr(s, '/');
        if (slash != nullptr && slash - s >= 3 && slash[-1] == ':' && slash[1] == '/') {
            const size_t scheme_len = static_cast<size_t>(slash - 1 - s);
            static const struct {
                const char* name;
                uint16_t port;
            } kSchemes[] = {{"http", 80}, {"https", 443}, {"ftp", 21}, {"ssh", 22}};
            for (const auto& sc : kSchemes) {
                if (std::strlen(sc.name) == scheme_len &&
                    std::strncmp(s, sc.name, scheme_len) == 0) {
                    if (port) *port = sc.port;
                    break;
                }
            }
            rest = slash + 2;
        }
        const char* colon = std::strchr(rest, ':');
        // Two or more colons mean a bare IPv6 address, so the whole rest is the host. A port can
        // be given with IPv6 only in the bracketed form.
        if (colon != nullptr && std::strchr(colon + 1, ':') != nullptr) {
            copy_host(host, rest, std::strlen(rest));
        } else if (colon != nullptr) {
            copy_host(host, rest, static_cast<size_t>(colon - rest));
            // With nothing after the colon, the port from the scheme, or 0, stays.
            if (colon[1] != 0) {
                uint64_t value = 0;
                for (const char* p = colon + 1; *p >= '0' && *p <= '9'; ++p) {
                    value = value * 10 + static_cast<uint64_t>(*p - '0');
                    // Capping on each digit keeps a long run of digits from wrapping the 64-bit
                    // value.
                    if (value > UINT32_MAX) value = UINT32_MAX;
                }
                if (port) *port = static_cast<uint16_t>(value);
            }
        } else {
            copy_host(host, rest, std::strlen(rest));
        }
        if (host[0] == 0) return false;
    }
    (void)n;
    // Family guess from the last separator among the first 16 characters.
    int last_dot = -1, last_colon = -1;
    for (int i = 0; i < 16 && host[i] != 0; ++i) {
        if (host[i] == '.') last_dot = i;
        if (host[i] == ':') last_colon = i;
    }
    // With neither separator, as in "localhost", the caller's value stays as it was.
    if (family) {
        if (last_dot > last_colon)
            *family = kFamilyIPv4;
        else if (last_colon > last_dot)
            *family = kFamilyIPv6;
    }
    return true;
}

// Returns 0 or an errno value, and writes to out only on success.
int AddressToText(int32_t family, const uint8_t* bytes, char* out, uint32_t size) {
    if (family == kFamilyIPv4) {
        char tmp[16];
        std::snprintf(tmp, sizeof tmp, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
        // Room for the longest form, 15 characters and the terminator, is required even when the
        // actual text is shorter.
        if (size < 16) return ENOSPC;
        std::memcpy(out, tmp, std::strlen(tmp) + 1);
        return 0;
    }
    if (family == kFamilyIPv6) {
        char tmp[INET6_ADDRSTRLEN];
        if (inet_ntop(AF_INET6, bytes, tmp, sizeof tmp) == nullptr) return errno;
        const size_t len = std::strlen(tmp);
        if (len + 1 > size) return ENOSPC;
        std::memcpy(out, tmp, len + 1);
        return 0;
    }
    return EAFNOSUPPORT;
}

// Follows the inet_pton convention: 1 for success, 0 for text that is not an address of this
// family, -1 with errno set for an unknown family. For IPv4 only 4 bytes of out are written.
int TextToAddress(int32_t family, const char* text, uint8_t* out) {
    if (family == kFamilyIPv4) {
        uint8_t b[16] = {};
        if (inet_pton(AF_INET, text, b) != 1) return 0;
        std::memcpy(out, b, 4);
        return 1;
    }
    if (family == kFamilyIPv6) return inet_pton(AF_INET6, text, out) == 1 ? 1 : 0;
    errno = EAFNOSUPPORT;
    return -1;
}

// Everything is parsed into locals first, so a refused text leaves the record exactly as it was.
// With keep_port the port found in the text is ignored and the present one stays.
bool Address::Impl::parse(const char* text, bool keep_port) {
    int32_t fam = -1;
    char host[256];
    uint16_t p = 0;
    uint32_t sc = 0;
    if (!ParseAddressText(text, &fam, host, &p, &sc)) return false;
    // Zeroed in full, because an IPv4 conversion fills 4 bytes while all 16 are copied to the
    // record.
    uint8_t b[16] = {};
    if (fam == kFamilyIPv6) {
        if (TextToAddress(kFamilyIPv6, host, b) != 1) return false;
    } else if (fam == kFamilyIPv4) {
        if (TextToAddress(kFamilyIPv4, host, b) != 1) return false;
        // A scope has a meaning for IPv6 only, so one written behind an IPv4 address is dropped.
        sc = 0;
    } else {
        return false;
    }
    std::memcpy(bytes, b, 16);
    family = fam;
    scope = sc;
    if (!keep_port) port = p;
    changed();
    return true;
}

Address::Address() : impl_(acquire_record()) {}
// Null or unparsable text gives an unset address; is_valid() tells the difference.
Address::Address(const char* text) : impl_(acquire_record()) {
    if (text != nullptr) impl_->parse(text, false);
}
Address::Address(const Address& other) : impl_(acquire_record()) { impl_->copy_from(*other.impl_); }
Address::Address(const Address* other) : impl_(acquire_record()) {
    if (other != nullptr) impl_->copy_from(*other->impl_);
}
// The result of set_sockaddr is not passed on, so a refused structure also shows only as an unset
// address.
Address::Address(const sockaddr* address, int length) : impl_(acquire_record()) {
    set_sockaddr(address, length);
}
Address::Address(int32_t family, const uint8_t* bytes, uint16_t port, uint32_t scope)
    : impl_(acquire_record()) {
    set(family, bytes, port, scope);
}
Address& Address::operator=(const Address& other) {
    // The check also keeps memcpy from running with the same source and destination, which it does
    // not allow.
    if (this != &other) impl_->copy_from(*other.impl_);
    return *this;
}
Address::~Address() { release_record(impl_); }

uint32_t Address::set_text(const char* text) {
    if (text == nullptr) return result::bad_argument;
    return impl_->parse(text, false) ? 0 : 3;
}
uint32_t Address::set_host(const char* text) {
    if (text == nullptr) return result::bad_argument;
    return impl_->parse(text, true) ? 0 : 3;
}
// The numeric text does not contain the port, so only the key and the formatted text are
// invalidated and changed() is not needed.
void Address::set_port(uint16_t port) {
    impl_->port = port;
    impl_->key = 0;
    impl_->flags |= 1;
}
// When bytes is not null it must point to 16 readable bytes, for IPv4 as well. Null gives the
// all-zero address of the family.
uint32_t Address::set(int32_t family, const uint8_t* bytes, uint16_t port, uint32_t scope) {
    if (family != kFamilyIPv4 && family != kFamilyIPv6) return result::refused;
    if (bytes != nullptr)
        std::memcpy(impl_->bytes, bytes, 16);
    else
        std::memset(impl_->bytes, 0, 16);
    impl_->family = family;
    impl_->port = port;
    impl_->scope = family == kFamilyIPv6 ? scope : 0;
    impl_->changed();
    return 0;
}
uint32_t Address::set_sockaddr(const sockaddr* address, int length) {
    // 16 is the size of sockaddr_in; the larger IPv6 structure has its own check below, before the
    // record is touched.
    if (address == nullptr || length < 16) return result::bad_argument;
    // Family 0 (AF_UNSPEC) is read as IPv4.
    if (address->sa_family == AF_INET || address->sa_family == 0) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        std::memset(impl_->bytes, 0, 16);
        std::memcpy(impl_->bytes, &in->sin_addr, 4);
        // Ports are kept in host byte order in the record and converted only at the sockaddr
        // boundary.
        impl_->port = ntohs(in->sin_port);
        impl_->scope = 0;
        impl_->family = kFamilyIPv4;
    } else if (address->sa_family == AF_INET6) {
        if (length < static_cast<int>(sizeof(sockaddr_in6))) return result::bad_argument;
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        std::memcpy(impl_->bytes, &in6->sin6_addr, 16);
        impl_->port = ntohs(in6->sin6_port);
        impl_->scope = in6->sin6_scope_id;
        impl_->family = kFamilyIPv6;
    } else {
        return result::bad_address;
    }
    impl_->changed();
    return 0;
}
void Address::clear() { impl_->reset(); }

int32_t Address::family() const { return impl_->family; }
uint16_t Address::port() const { return impl_->port; }
uint32_t Address::scope() const { return impl_->scope; }
const uint8_t* Address::raw() const { return impl_->bytes; }
const char* Address::ip_text() const { return impl_->ip; }
bool Address::is_valid() const { return impl_->family != kFamilyUnset; }

// Gives "[ip]:port", or "[ip<separator>scope]:port" when the scope is not 0. The pointer leads
// into the record, so the text changes with a later call using another separator and ends with the
// address.
const char* Address::to_string(char separator) const {
    if ((impl_->flags & 1) != 0 || impl_->formatted_separator != separator) {
        char text[160];
        if (impl_->scope != 0)
            std::snprintf(text, sizeof text, "[%s%c%u]:%u", impl_->ip, separator, impl_->scope,
                          impl_->port);
        else
            std::snprintf(text, sizeof text, "[%s]:%u", impl_->ip, impl_->port);
        // At most 79 characters are kept.
        const size_t n = std::min<size_t>(std::strlen(text), sizeof impl_->formatted - 1);
        std::memcpy(impl_->formatted, text, n);
        impl_->formatted[n] = 0;
        impl_->formatted_separator = separator;
        impl_->flags &= static_cast<uint16_t>(~1u);
    }
    return impl_->formatted;
}

uint32_t Address::to_text(char* buffer, uint32_t size, char separator) const {
    if (buffer == nullptr) return result::bad_argument;
    const char* text = to_string(separator);
    const size_t len = std::strlen(text);
    if (size == 0) return result::too_small;
    const size_t n = len < size - 1 ? len : size - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    return len + 1 > size ? 11 : 0;
}

// On entry *length is the room in out, on success the size written. Neither is changed on an
// error.
uint32_t Address::get_sockaddr(sockaddr* out, socklen_t* length) const {
    if (out == nullptr || length == nullptr) return result::bad_argument;
    if (impl_->family == kFamilyIPv4) {
        if (*length < sizeof(sockaddr_in)) return result::too_small;
        // Zero-initialised so that the padding bytes are fixed; key() runs its CRC over the whole
        // structure.
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(impl_->port);
        std::memcpy(&in.sin_addr, impl_->bytes, 4);
        std::memcpy(out, &in, sizeof in);
        *length = sizeof in;
        return 0;
    }
    if (impl_->family == kFamilyIPv6) {
        if (*length < sizeof(sockaddr_in6)) return result::too_small;
        sockaddr_in6 in6{};
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(impl_->port);
        std::memcpy(&in6.sin6_addr, impl_->bytes, 16);
        in6.sin6_scope_id = impl_->scope;
        std::memcpy(out, &in6, sizeof in6);
        *length = sizeof in6;
        return 0;
    }
    return result::bad_address;
}

// A CRC64 over the raw structure, padding included, so a sockaddr from elsewhere matches
// Address::key() only if its unused bytes are zero too. Returns 0 for null or for a length below
// 2.
uint64_t SockaddrKey(const sockaddr* address, socklen_t length) {
    if (address == nullptr || length < 2) return 0;
    oxacrypt::CRC64 crc(~uint64_t{0});
    crc.update(address, static_cast<uint32_t>(length));
    uint8_t out[8];
    crc.finalize(out);
    uint64_t v = 0;
    // Joins the bytes with out[0] as the lowest, so the result does not depend on the host's byte
    // order: 01 02 followed by zeros gives 0x0201.
    for (int i = 7; i >= 0; --i) v = (v << 8) | out[i];
    return v;
}

// Covers family, port, address and, for IPv6, the scope. It is computed once and kept until a
// setter zeroes it; an unset address has key 0.
uint64_t Address::key() const {
    if (impl_->family == kFamilyUnset) return 0;
    if (impl_->key == 0) {
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        if (get_sockaddr(reinterpret_cast<sockaddr*>(&ss), &len) != 0) return 0;
        impl_->key = SockaddrKey(reinterpret_cast<sockaddr*>(&ss), len);
    }
    return impl_->key;
}

// Covers only the address bytes, so addresses that differ just in port share one hash. Use key()
// where the port must count.
uint64_t Address::hash() const {
    if (impl_->family == kFamilyUnset) return 0;
    oxacrypt::CRC64 crc(~uint64_t{0});
    crc.update(impl_->bytes, impl_->family == kFamilyIPv4 ? 4 : 16);
    uint8_t out[8];
    crc.finalize(out);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | out[i];
    return v;
}

bool Address::operator==(const Address& other) const {
    if (this == &other) return true;
    // When both keys happen to be cached, comparing them replaces the field-by-field check.
    // Nothing is computed here just for the comparison.
    if (impl_->key != 0 && other.impl_->key != 0) return impl_->key == other.impl_->key;
    if (impl_->family != other.impl_->family || impl_->port != other.impl_->port) return false;
    // Two unset addresses compare zero bytes and are equal if their ports match.
    const size_t n = impl_->family == kFamilyIPv4 ? 4 : impl_->family == kFamilyIPv6 ? 16 : 0;
    return std::memcmp(impl_->bytes, other.impl_->bytes, n) == 0;
}

// Splits text without needing an Address. The outputs are written only on success, and each may be
// null. The host need not be numeric: "localhost" succeeds with family -1.
uint32_t Address::parse_text(const char* text, int32_t* family, CString* host, uint16_t* port,
                             uint32_t* scope) {
    if (text == nullptr) return result::bad_argument;
    int32_t f = -1;
    char h[256];
    uint16_t p = 0;
    uint32_t s = 0;
    if (!ParseAddressText(text, &f, h, &p, &s)) return result::failed;
    if (family) *family = f;
    if (host) host->assign(h);
    if (port) *port = p;
    if (scope) *scope = s;
    return 0;
}

void Address::ClearCache() { address_record_cache().clear(); }
uint32_t Address::CacheSize() { return address_record_cache().size(); }

}  // namespace ovix::net
