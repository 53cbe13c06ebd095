#pragma once
// The address filter: decides whether a peer may connect, by allow and deny lists of subnets
// for each address family and a mode saying which list applies. Listener factories ask it for
// every accepted TCP connection and every new UDP peer.
//
// Threads: any thread may configure the filter while listeners check addresses on the
// device's updating thread; one recursive mutex serialises every operation. The observer is
// called with that mutex held, on the thread that called Check.

#include <oxalib/interfaces.h>
#include <oxalib/mutex.h>
#include <oxalib/reference_counted.h>

#include <cstdint>
#include <vector>

#include "ovixnet/address.h"

namespace ovix::net {

inline constexpr uint32_t kClassIPFirewall = 0xafab5d19;

// Modes.
inline constexpr uint32_t kFirewallAllowAll = 0;
inline constexpr uint32_t kFirewallRefuseAll = 1;
inline constexpr uint32_t kFirewallAllowList = 2;  // only addresses in the allow list pass
inline constexpr uint32_t kFirewallDenyList = 3;   // all pass but those in the deny list

// Hears every decision. Release is called once, when the filter that holds it is destroyed.
class IFirewallObserver {
public:
    virtual ~IFirewallObserver() = default;
    virtual void Release() = 0;
    virtual void OnRefused(const Address& address) = 0;
    virtual void OnAllowed(const Address& address) = 0;
};

// The record Configure takes (40 bytes). Texts are subnets as ParseSubnet reads them.
struct SFirewallConfig {
    uint32_t mode = 0;
    uint32_t reserved0 = 0;
    const char* const* allow = nullptr;
    uint32_t allow_count = 0;
    uint32_t reserved1 = 0;
    const char* const* deny = nullptr;
    uint32_t deny_count = 0;
    uint32_t reserved2 = 0;
};
static_assert(sizeof(SFirewallConfig) == 40);

class IIPFirewall : public IRefCounted {
public:
    // 0; 3 for a bad record or a subnet text that does not parse. On 3 nothing changes.
    virtual uint32_t Configure(const SFirewallConfig* config, uint32_t size,
                               IFirewallObserver* observer) = 0;
    // Appends to the deny (allow) lists; none or 0 texts empty them. 3 when a text does not
    // parse, and then the lists stay as they were.
    virtual uint32_t SetDenyList(const char* const* texts, uint32_t count) = 0;
    virtual uint32_t SetAllowList(const char* const* texts, uint32_t count) = 0;
    // Whether the address passes; tells the observer.
    virtual bool Check(const Address& address) = 0;
};

class CIPFirewall : public IIPFirewall,
                    public oxa::threads::recursive_mutex,
                    public oxa::pointers::reference_counted {
public:
    CIPFirewall() = default;
    ~CIPFirewall() override;

    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }
    uint32_t Configure(const SFirewallConfig* config, uint32_t size,
                       IFirewallObserver* observer) override;
    uint32_t SetDenyList(const char* const* texts, uint32_t count) override;
    uint32_t SetAllowList(const char* const* texts, uint32_t count) override;
    bool Check(const Address& address) override;

private:
    using List = std::vector<SSubnet>;
    // Parses every text into v4 and v6 entries; false when one does not parse.
    static bool ParseAll(const char* const* texts, uint32_t count, List* v4, List* v6);
    static bool Matches(const List& list, const Address& address);

    List deny_v4_, deny_v6_, allow_v4_, allow_v6_;  // guarded by the recursive mutex (base)
    uint32_t mode_ = 0;
    IFirewallObserver* observer_ = nullptr;
};

}  // namespace ovix::net
