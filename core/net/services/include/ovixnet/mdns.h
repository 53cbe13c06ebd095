#pragma once
// Multicast DNS queries: a worker thread "net-mdns" sends one PTR question for a service type
// (such as "_googlecast._tcp.local") to 224.0.0.251:5353, listens for the query's whole
// timeout, and hands every service it heard of to the caller's sink in one call.
//
// Threads: Query may be called from any thread. Sending, receiving, parsing and the sink's
// OnResults all happen on "net-mdns"; the result array and records live only during that
// call. Once Destroy has returned no sink is called.

#include <oxalib/interfaces.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ovixnet/address.h"

namespace ovix::net {

inline constexpr uint32_t kClassMdnsService = 0xe9a4b2f0;

class IMdnsService : public IDestroyable {
public:
    struct STxtEntry {
        char key[10];
        char value[241];
    };
    // One service that answered.
    struct SResult {
        int32_t port = 0;       // SRV
        int32_t txt_count = 0;  // TXT
        Address sender;         // where the datagram came from
        Address ipv4;           // A
        Address ipv6;           // AAAA
        char name[257] = {};    // the PTR target, e.g. "Kitchen._googlecast._tcp.local."
        STxtEntry txt[128] = {};
    };
    // The caller's sink; never destroyed by the service.
    class IQueryResult : public IDestroyable {
    public:
        virtual void OnResults(SResult** results, int count) = 0;
    };

    // config: an 8-byte record holding one `const Address*`, the local interface (null: any).
    // 0 (also when already started); 3 bad record; 23 the socket could not be set up.
    virtual int Start(const void* config, int size) = 0;
    // 0 queued; 3 without name or sink.
    virtual int Query(const char* name, IQueryResult* sink, int timeout_ms) = 0;
};

namespace mdns {

inline constexpr uint16_t kTypeA = 1;
inline constexpr uint16_t kTypePTR = 12;
inline constexpr uint16_t kTypeTXT = 16;
inline constexpr uint16_t kTypeAAAA = 28;
inline constexpr uint16_t kTypeSRV = 33;

// The question datagram for `name` (labels split at ".", a final "." ignored), type PTR, class
// 1 or, with unicast_response, 0x8001. Bytes written; 0 when it does not fit.
size_t BuildQuery(uint8_t* out, size_t capacity, uint16_t id, const char* name,
                  bool unicast_response);

// Decodes the name at `offset` into `out` (labels each followed by "."); false when the name
// is damaged (out of bounds, too many labels or pointers, too long). `next` receives the
// offset after the name in place.
bool DecodeName(const uint8_t* data, size_t size, size_t offset, char* out, size_t out_size,
                size_t* next);
// Offset after the name at `offset` without following pointers; false when damaged.
bool SkipName(const uint8_t* data, size_t size, size_t offset, size_t* next);

// Fills one result's TXT entries from a record's data.
void ParseTxt(const uint8_t* data, size_t size, IMdnsService::SResult* result);

// Results of one query, filled datagram by datagram.
struct Results {
    std::vector<std::unique_ptr<IMdnsService::SResult>> items;
};

// Parses one datagram heard during a query for `asked`. Only responses count; a result starts
// at a PTR answer whose owner is the asked name (ASCII case ignored), and the SRV, TXT, A and
// AAAA records that follow in the same datagram fill it. Answers the number of complete
// records seen (0 ends the receive step).
int ParseDatagram(const uint8_t* data, size_t size, const Address& sender, const char* asked,
                  Results* into);

}  // namespace mdns

}  // namespace ovix::net
