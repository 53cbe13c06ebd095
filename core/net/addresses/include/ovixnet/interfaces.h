#pragma once
// The machine's network interfaces (from getifaddrs, with the SIOCGIF* flag and MTU queries)
// and the two collection classes that hand out interface records and addresses.
//
// Enumeration reads the system afresh on every call and may run on any thread. Collections
// are not synchronised internally; their embedded lock is for callers that share them.

#include <oxalib/interfaces.h>
#include <oxalib/memory.h>
#include <oxalib/mutex.h>
#include <oxalib/reference_counted.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "ovixnet/address.h"

namespace ovix::net {

// Interface flags.
inline constexpr uint32_t kIfUp = 0x01;
inline constexpr uint32_t kIfLoopback = 0x04;
inline constexpr uint32_t kIfPointToPoint = 0x08;
inline constexpr uint32_t kIfBroadcast = 0x10;
inline constexpr uint32_t kIfMulticast = 0x20;

// One interface of the enumeration.
struct InterfaceRecord {
    std::string name;
    uint32_t mtu = 0;
    uint32_t flags = 0;
    uint64_t hw_address = 0;  // the first up to 6 bytes of the link-level address, in order
    uint32_t hw_length = 0;
    int32_t ipv4_index = 0;
    uint32_t ipv4_kinds = 0;
    Address netmask;
    Address peer_address;  // broadcast, or point-to-point destination, else unset
    int32_t ipv6_index = 0;
    uint32_t ipv6_kinds = 0;
    std::map<uint64_t, Address> addresses;  // every address, by Address::key
};
using InterfaceList = std::list<InterfaceRecord*>;

// 0; 3 without a list; 23 no socket; 24 the configuration could not be read.
uint32_t ListInterfaces(InterfaceList* list);
void FreeInterfaceList(InterfaceList* list);
// Index of the interface carrying the socket address; 0 when none.
int32_t InterfaceIndexOf(const sockaddr* address);
// Whether the interface carrying this numeric IP text is up.
bool IsInterfaceUp(const char* ip_text);

class IAddressCollection;

// The public interface record.
struct SNetInterfaceInfo {
    SNetInterfaceInfo() = default;
    SNetInterfaceInfo(const SNetInterfaceInfo& other);
    SNetInterfaceInfo& operator=(const SNetInterfaceInfo& other);
    virtual ~SNetInterfaceInfo();

    char name[256] = {};
    uint32_t flags = 0;
    uint32_t mtu = 0;
    uint64_t hw_address = 0;
    uint32_t hw_length = 0;
    int32_t ipv4_index = 0;
    uint32_t ipv4_kinds = 0;
    Address address;
    Address netmask;
    Address peer_address;
    IAddressCollection* ipv4_list = nullptr;
    int32_t ipv6_index = 0;
    uint32_t ipv6_kinds = 0;
    IAddressCollection* ipv6_addresses = nullptr;
    IAddressCollection* ipv6_list2 = nullptr;
    IAddressCollection* ipv6_list3 = nullptr;
};

template <class Item, class Self>
class ICollection : public IRefCounted, public ICloneable<Self>, public ISyncLockable {
public:
    virtual Item* GetAt(uint32_t index) = 0;
    // The new count; 0xFFFFFFFF for a missing item.
    virtual uint32_t Add(const Item* item) = 0;
    // 0xFFFFFFFF beyond the count; 0 when now empty; else index.
    virtual uint32_t RemoveAt(uint32_t index) = 0;
    virtual uint32_t GetCount() = 0;
    virtual void Clear() = 0;
    virtual bool First() = 0;
    virtual bool Next() = 0;
    virtual Item* Current() = 0;
};

class IAddressCollection : public ICollection<Address, IAddressCollection> {};
class IInterfaceCollection : public ICollection<SNetInterfaceInfo, IInterfaceCollection> {};

template <class Iface, class Item, uint32_t ClassId>
class CCollection : public Iface,
                    public oxa::memory::class_linker,
                    public oxa::pointers::reference_counted {
public:
    CCollection() : lock_(mutex_) {}
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }
    Item* GetAt(uint32_t index) override {
        return index < items_.size() ? &items_[index] : nullptr;
    }
    uint32_t Add(const Item* item) override {
        if (item == nullptr) return 0xFFFFFFFFu;
        items_.push_back(*item);
        return static_cast<uint32_t>(items_.size());
    }
    uint32_t RemoveAt(uint32_t index) override {
        if (index >= items_.size()) return 0xFFFFFFFFu;
        items_.erase(items_.begin() + index);
        return items_.empty() ? 0 : index;
    }
    uint32_t GetCount() override { return static_cast<uint32_t>(items_.size()); }
    void Clear() override {
        while (!items_.empty()) items_.pop_back();
    }
    bool First() override {
        cursor_ = 0;
        return !items_.empty();
    }
    bool Next() override {
        if (cursor_ >= items_.size()) return false;
        ++cursor_;
        return cursor_ < items_.size();
    }
    Item* Current() override { return cursor_ < items_.size() ? &items_[cursor_] : nullptr; }
    ISyncLock* GetSyncLock() override { return &lock_; }
    Iface* Clone() override;

private:
    std::vector<Item, oxa::memory::allocator_s<Item>> items_;
    uint32_t cursor_ = 0;
    oxa::threads::recursive_mutex mutex_;
    ovix::common::ISyncLockT<oxa::threads::recursive_mutex> lock_;
};

using CAddressCollection = CCollection<IAddressCollection, Address, 0x86c228c9>;
using CInterfaceCollection = CCollection<IInterfaceCollection, SNetInterfaceInfo, 0x3fe3919c>;

}  // namespace ovix::net
