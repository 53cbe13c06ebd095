// The address filter.
//
// A subnet text that does not parse changes nothing: every text of a call is parsed before
// any list, the mode or the observer is touched. Emptying the lists instead would turn a
// mistyped deny list into "everything passes".

#include "ovixnet/firewall.h"

#include <cstring>
#include <new>

#include "ovixnet/device_creators.h"
#include "ovixnet/module_services.h"
#include "ovixnet/result.h"

namespace ovix::net {

CIPFirewall::~CIPFirewall() {
    if (observer_ != nullptr) observer_->Release();
}

bool CIPFirewall::ParseAll(const char* const* texts, uint32_t count, List* v4, List* v6) {
    for (uint32_t i = 0; i < count; ++i) {
        SSubnet s;
        if (ParseSubnet(&s, texts[i]) != 0) return false;
        if (s.family == kFamilyIPv4)
            v4->push_back(s);
        else if (s.family == kFamilyIPv6)
            v6->push_back(s);
        else
            return false;
    }
    return true;
}

uint32_t CIPFirewall::SetDenyList(const char* const* texts, uint32_t count) {
    oxa::threads::unique_lock g(*static_cast<oxa::threads::recursive_mutex*>(this));
    if (texts == nullptr || count == 0) {
        deny_v4_.clear();
        deny_v6_.clear();
        return 0;
    }
    List v4 = deny_v4_, v6 = deny_v6_;
    if (!ParseAll(texts, count, &v4, &v6)) return result::bad_argument;
    deny_v4_.swap(v4);
    deny_v6_.swap(v6);
    return 0;
}

uint32_t CIPFirewall::SetAllowList(const char* const* texts, uint32_t count) {
    oxa::threads::unique_lock g(*static_cast<oxa::threads::recursive_mutex*>(this));
    if (texts == nullptr || count == 0) {
        allow_v4_.clear();
        allow_v6_.clear();
        return 0;
    }
    List v4 = allow_v4_, v6 = allow_v6_;
    if (!ParseAll(texts, count, &v4, &v6)) return result::bad_argument;
    allow_v4_.swap(v4);
    allow_v6_.swap(v6);
    return 0;
}

uint32_t CIPFirewall::Configure(const SFirewallConfig* config, uint32_t size,
                                IFirewallObserver* observer) {
    if (config == nullptr || size != sizeof(SFirewallConfig)) return result::bad_argument;
    oxa::threads::unique_lock g(*static_cast<oxa::threads::recursive_mutex*>(this));
    // Both lists are checked first so that a bad deny text cannot leave new allow entries.
    List a4 = allow_v4_, a6 = allow_v6_, d4 = deny_v4_, d6 = deny_v6_;
    if (config->allow == nullptr || config->allow_count == 0) {
        a4.clear();
        a6.clear();
    } else if (!ParseAll(config->allow, config->allow_count, &a4, &a6)) {
        return result::bad_argument;
    }
    if (config->deny == nullptr || config->deny_count == 0) {
        d4.clear();
        d6.clear();
    } else if (!ParseAll(config->deny, config->deny_count, &d4, &d6)) {
        return result::bad_argument;
    }
    allow_v4_.swap(a4);
    allow_v6_.swap(a6);
    deny_v4_.swap(d4);
    deny_v6_.swap(d6);
    mode_ = config->mode;
    // The previous observer is dropped without being told, as callers expect.
    observer_ = observer;
    return 0;
}

bool CIPFirewall::Matches(const List& list, const Address& address) {
    const uint8_t* b = address.raw();
    const int words = address.family() == kFamilyIPv4 ? 1 : 4;
    for (const SSubnet& s : list) {
        bool all = true;
        for (int w = 0; w < words && all; ++w) {
            uint32_t a, m, e;
            std::memcpy(&a, b + 4 * w, 4);
            std::memcpy(&m, s.mask + 4 * w, 4);
            std::memcpy(&e, s.address + 4 * w, 4);
            all = (a & m) == e;
        }
        if (all) return true;
    }
    return false;
}

bool CIPFirewall::Check(const Address& address) {
    oxa::threads::unique_lock g(*static_cast<oxa::threads::recursive_mutex*>(this));
    bool pass;
    const int32_t family = address.family();
    const bool v4 = family == kFamilyIPv4, v6 = family == kFamilyIPv6;
    if (mode_ == kFirewallRefuseAll) {
        pass = false;
    } else if ((v4 || v6) && mode_ == kFirewallDenyList) {
        pass = !Matches(v4 ? deny_v4_ : deny_v6_, address);
    } else if ((v4 || v6) && mode_ == kFirewallAllowList) {
        pass = Matches(v4 ? allow_v4_ : allow_v6_, address);
    } else {
        pass = true;
    }
    if (observer_ != nullptr) {
        if (pass)
            observer_->OnAllowed(address);
        else
            observer_->OnRefused(address);
    }
    return pass;
}

namespace detail {
uint32_t CreateIPFirewall(void** out) { return CreateAs<IIPFirewall, CIPFirewall>(out); }
}  // namespace detail

}  // namespace ovix::net
