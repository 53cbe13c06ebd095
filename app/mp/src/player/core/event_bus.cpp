/*
 * Delivers events synchronously to callbacks registered per event type, where a type is the hash
 * of its name. One map leads from type to subscriptions in order of subscribing, another from
 * listener to its types, so that a listener can be dropped whole. The type variables read 0 until
 * the first bus is constructed.
 */
#include "player/core/event_bus.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "oxalib/hash.h"

namespace ovix::mp {

#define KESTROV_DEFINE_EVENT_TYPE(suffix) uint32_t DEVENT_TYPE__##suffix = 0;
KESTROV_EVENT_TYPES(KESTROV_DEFINE_EVENT_TYPE)
#undef KESTROV_DEFINE_EVENT_TYPE

namespace {

void ComputeEventTypes() {
#define KESTROV_HASH_EVENT_TYPE(suffix) \
    DEVENT_TYPE__##suffix = EventTypeId("DEVENT_TYPE__" #suffix);
    KESTROV_EVENT_TYPES(KESTROV_HASH_EVENT_TYPE)
#undef KESTROV_HASH_EVENT_TYPE
}

}  // namespace

uint32_t EventTypeId(const char* name) {
    return oxa::hash::hash_bytes(name, static_cast<uint32_t>(std::strlen(name)));
}

CEventBus::CEventBus() { Init(); }

void CEventBus::Init() {
    static std::once_flag computed;
    // Later buses find the ids computed; call_once also makes a concurrent constructor wait for
    // them.
    std::call_once(computed, ComputeEventTypes);
    subscriptions_.max_load_factor(1.0f);
}

void CEventBus::Subscribe(void* listener, uint32_t type, Callback callback) {
    auto known = listeners_.find(listener);
    // A repeated pair keeps its first callback, even if another is passed.
    if (known != listeners_.end() && known->second.count(type) != 0) return;
    subscriptions_[type].push_back({listener, callback});
    listeners_[listener].insert(type);
}

void CEventBus::Unsubscribe(void* listener, uint32_t type) {
    auto found = subscriptions_.find(type);
    if (found == subscriptions_.end()) return;
    std::vector<Subscription>& list = found->second;
    auto entry = std::find_if(list.begin(), list.end(),
                              [listener](const Subscription& s) { return s.listener == listener; });
    if (entry != list.end()) list.erase(entry);
    if (list.empty()) subscriptions_.erase(found);
}

void CEventBus::UnsubscribeAll(void* listener) {
    auto known = listeners_.find(listener);
    if (known == listeners_.end()) return;
    // Moved out first, since erasing the record destroys its set.
    const std::set<uint32_t> types = std::move(known->second);
    listeners_.erase(known);
    for (uint32_t type : types) Unsubscribe(listener, type);
}

void CEventBus::Dispatch(uint32_t type, const void* argument) {
    for (size_t i = 0;; ++i) {
        // Looked up anew each pass and the entry copied: a callback may subscribe or unsubscribe,
        // which can invalidate iterators and references. A listener added to this type meanwhile
        // is called too.
        auto found = subscriptions_.find(type);
        if (found == subscriptions_.end() || i >= found->second.size()) return;
        const Subscription entry = found->second[i];
        entry.callback(entry.listener, argument);
    }
}

}  // namespace ovix::mp
