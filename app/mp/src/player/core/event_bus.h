// The player's in-process event bus: state changes (play state, track, modes,
// DSP switches, library and source changes, UI state) announced to whoever
// subscribed. Event types are ids hashed from fixed names, so a component
// names an event type without a shared header of numbers.
//
// Threads: the bus has no lock. Subscribe, unsubscribe and dispatch run on the
// player's main thread or under the global player lock.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

namespace ovix::mp {

// The names of the event types; each id is the lookup3 hash of "DEVENT_TYPE__" + suffix.
#define KESTROV_EVENT_TYPES(X) \
    X(TIMER_SLEEP)             \
    X(TIMER_SLEEP_VALUE)       \
    X(TIMER_WAKE)              \
    X(RG_ENABLE)               \
    X(RG_VALUE)                \
    X(LRC_ENABLE)              \
    X(RATING_VALUE)            \
    X(UPDATE_TAGS)             \
    X(UPNP_DEVICE)             \
    X(PB_MODE)                 \
    X(PB_MODE_TYPE)            \
    X(SFX_DEVICE)              \
    X(SFX_CHANGED)             \
    X(PLIST_RENAME)            \
    X(PLIST_ADD)               \
    X(PLIST_DEL)               \
    X(PLIST_INACTIVE)          \
    X(SPECTR_MODE)             \
    X(SPECTR_FOLLOW)           \
    X(FTP_SERVER)              \
    X(FTP_CLIENTS)             \
    X(SRC_RENAME)              \
    X(SRC_ADD)                 \
    X(SRC_DEL)                 \
    X(SRC_STATE)               \
    X(SRC_REFRESH)             \
    X(DSP_TEMPO_ENABLE)        \
    X(DSP_TEMPO_VALUE)         \
    X(DSP_FRC_ENABLE)          \
    X(TRACK_STATE)             \
    X(DB_CLEAR_CACHE)          \
    X(UI_MULTISEL_MODE)        \
    X(CLEAR_SEARCH)            \
    X(PLAY_STATE)              \
    X(NETWORK_STATE)           \
    X(VOLUME_GLOBAL)           \
    X(KEYBOARD)                \
    X(UI_SUSPENDED)            \
    X(PROGRESS_NOTICE)         \
    X(RECORD_STATE)            \
    X(MAIN_SCR_CHANGED)        \
    X(PROFILE)                 \
    X(ATH)                     \
    X(TRACK_LIST)

// The process-wide event type ids, filled when the first bus is made (0 before).
#define KESTROV_DECLARE_EVENT_TYPE(suffix) extern uint32_t DEVENT_TYPE__##suffix;
KESTROV_EVENT_TYPES(KESTROV_DECLARE_EVENT_TYPE)
#undef KESTROV_DECLARE_EVENT_TYPE

// The argument most dispatchers hand along: a kind and a value of 64 bits each.
// The bus passes every argument through untouched; each type's dispatchers fix
// what travels with it.
struct SEventArg {
    int64_t kind;
    int64_t value;
};

// Kinds of SEventArg.
enum EEventArgKind : int64_t {
    kEventArgBool = 1,
    kEventArgFloat = 2,  // value holds the bits of a double
    kEventArgInt = 3,
    kEventArgId = 4,
};

class CEventBus {
public:
    // Called with the subscriber's listener pointer and the dispatched argument.
    using Callback = void (*)(void* listener, const void* argument);

    CEventBus();
    CEventBus(const CEventBus&) = delete;
    CEventBus& operator=(const CEventBus&) = delete;

    // Computes the event type ids (once per process) and sets up the containers.
    void Init();

    // Adds (listener, callback) at the end of the type's subscribers. A listener
    // is subscribed at most once per type: a second callback for the pair is dropped.
    void Subscribe(void* listener, uint32_t type, Callback callback);
    // Removes every subscription of the listener.
    void UnsubscribeAll(void* listener);
    // Removes the listener's subscription to one type.
    void Unsubscribe(void* listener, uint32_t type);
    // Calls the type's subscribers in subscription order. A callback may
    // subscribe or unsubscribe meanwhile: the walk looks the list up again
    // for every entry, so it never reads a removed one (the entry after one
    // removed meanwhile may miss this dispatch).
    void Dispatch(uint32_t type, const void* argument);

private:
    struct Subscription {
        void* listener;
        Callback callback;
    };

    std::map<void*, std::set<uint32_t>> listeners_;  // which types each listener heard
    std::unordered_map<uint32_t, std::vector<Subscription>> subscriptions_;
};

// The id of an event type from its whole name ("DEVENT_TYPE__PLAY_STATE").
uint32_t EventTypeId(const char* name);

// True when the library database object exists with an open database and the
// player exists; library code asks it before it dispatches.
bool IsLibraryReady();

}  // namespace ovix::mp
