#pragma once
// A mutex-guarded queue of typed events: a ready list drained in order by its owner and a
// delayed list whose entries count down and move to the ready list when their delay runs out.
// Events are found, removed, collected and replaced by their type id, which lets an owner keep
// at most one queued event of a type.

#include <cstddef>
#include <cstdint>
#include <list>
#include <new>

#include "oxalib/debug.h"
#include "oxalib/memory.h"
#include "oxalib/mutex.h"
#include "oxalib/reference_counted.h"

namespace oxa::lists {

class dlist_head;

// The intrusive links of a listed object; every object starts out unlinked.
struct dlist_node {
    dlist_head* head = nullptr;  // the list holding the entry, null when unlinked
    dlist_node* prev = nullptr;
    dlist_node* next = nullptr;

    bool is_linked() const noexcept { return head != nullptr; }
    dlist_head* get_head() const noexcept { return head; }
};

namespace double_linked {

// Links at the start of a listed object of type T; T derives from it.
template <class T>
struct dlist_entry : dlist_node {
    T* next_entry() const noexcept { return static_cast<T*>(static_cast<dlist_entry*>(next)); }
    T* prev_entry() const noexcept { return static_cast<T*>(static_cast<dlist_entry*>(prev)); }
};

}  // namespace double_linked

// An intrusive doubly linked list {count, first, last}. It owns none of its entries.
// Not thread-safe: the owner guards it.
class dlist_head {
public:
    dlist_head() = default;
    dlist_head(const dlist_head&) = delete;
    dlist_head& operator=(const dlist_head&) = delete;

    // Links an unlinked entry after `last`.
    void push_back(dlist_node* that) noexcept {
        that->head = this;
        that->prev = last;
        that->next = nullptr;
        if (last != nullptr)
            last->next = that;
        else
            first = that;
        last = that;
        ++count;
    }

    // Unlinks an entry of this list and clears its three links. Unlinking an entry that is not
    // linked, or linked to another list, is a program error.
    void unlink(dlist_node* that) {
        OXA_ASSERT_MSG(that->is_linked(),
                       "oxa::lists::dlist_head::unlink: unlinkage try of not linked list entry");
        OXA_ASSERT_MSG(that->get_head() == this,
                       "oxa::lists::dlist_head::unlink: unlinkage from wrong list_head is "
                       "attempted");
        if (that->prev != nullptr)
            that->prev->next = that->next;
        else
            first = that->next;
        if (that->next != nullptr)
            that->next->prev = that->prev;
        else
            last = that->prev;
        that->head = nullptr;
        that->prev = nullptr;
        that->next = nullptr;
        --count;
    }

    bool empty() const noexcept { return first == nullptr; }

    // Fields, in this order.
    std::uint32_t count = 0;
    dlist_node* first = nullptr;
    dlist_node* last = nullptr;
};

}  // namespace oxa::lists

namespace oxautil {

// A standard-library allocator on the calling thread's foundation pool, for the lists through
// which the queue hands events out.
template <class T>
struct pool_allocator {
    using value_type = T;
    pool_allocator() noexcept = default;
    template <class U>
    pool_allocator(const pool_allocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        void* p = oxa::memory::aligned_allocate(n * sizeof(T), alignof(T) > 8 ? alignof(T) : 8);
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { oxa::memory::aligned_free(p); }
    template <class U>
    bool operator==(const pool_allocator<U>&) const noexcept {
        return true;
    }
};

// One queued event. A poster makes it with `new EventObject(type, size)` (16-byte aligned, from
// the calling thread's pool), allocates the payload with oxa::memory::allocate, stores it in
// `event_data` and hands the event to a queue. Whoever takes it out again owns it and releases
// it with `delete`, which frees the payload too: the payload type must need no destructor.
class EventObject : public oxa::noncopyable,
                    public oxa::memory::class_linker,
                    public oxa::lists::double_linked::dlist_entry<EventObject> {
public:
    EventObject(std::uint32_t type, std::uint32_t size) noexcept
        : event_size(size), event_type(type) {}
    ~EventObject() { oxa::memory::free(event_data); }

    // True when the event carries a T (T::ID and sizeof(T) match). With checks enabled a
    // mismatch is a program error and throws oxa::exception.
    template <class T>
    bool valid() const {
#if OXA_ASSERTS_ENABLED
        if (!(event_type == T::ID))
            oxa::detail::check_failed(__FILE__, __LINE__, "event_type == _Ty::ID",
                                      "EventObject::valid() wrong event type");
        if (!(event_size == sizeof(T)))
            oxa::detail::check_failed(__FILE__, __LINE__, "event_size == sizeof(_Ty)",
                                      "EventObject::valid() wrong event size");
#endif
        return event_type == T::ID && event_size == sizeof(T);
    }

    // The payload as a T; the event keeps owning it.
    template <class T>
    T* get() const {
#if OXA_ASSERTS_ENABLED
        if (!valid<T>())
            oxa::detail::check_failed(__FILE__, __LINE__, "valid<_Ty>()",
                                      "EventObject::get() invalid event type");
#endif
        return static_cast<T*>(event_data);
    }

    EventObject* next_event() const noexcept { return next_entry(); }

    // Fields after the links, in this order.
    void* event_data = nullptr;  // payload from the foundation allocator, owned by the event
    std::uint32_t event_size;    // payload bytes
    std::uint32_t event_type;    // type id
    std::uint32_t delay = 0;     // countdown in the owner's unit; 0 means ready
};

// The queue. It neither allocates nor frees events: posters allocate them, and whoever takes
// an event out (the drainer, or the receiver of replace or remove) releases it.
//
// Locking: every operation except tick() expects the caller to hold mutex() around the call.
// Any thread may post (add or replace); only the owner's thread drains and ticks. Hold the
// mutex for list operations only, never while handling an event.
class EventQueue : public oxa::noncopyable {
public:
    // Lists of events handed to the caller; the nodes come from the foundation allocator.
    using event_list = std::list<EventObject*, pool_allocator<EventObject*>>;

    EventQueue() = default;
    // Events still queued are left to their owner (the queue frees nothing).
    ~EventQueue() = default;

    oxa::threads::mutex& mutex() noexcept { return mutex_; }

    // Appends the event to `delayed` when its delay is not 0, else to `ready`.
    void add(EventObject* event);

    // Unlinks every queued event of the new event's type (from `ready`, then from `delayed`),
    // then adds the new event. Returns the last event removed, null when none. When `removed`
    // is given, every removed event is also appended to it in the order of removal (the last
    // of them being the one returned); the caller then releases each event of the list once.
    // A type that is posted only through replace has at most one queued event, so only owners
    // that also add() such a type need the list.
    EventObject* replace(EventObject* event, event_list* removed = nullptr);

    // Unlinks and returns the first event of the type, from `ready` first, null when none.
    EventObject* remove(std::uint32_t type);

    // The same search without unlinking; the event stays owned by the queue's owner.
    EventObject* find(std::uint32_t type);

    // Appends every event of the type (those of `ready` first, each list in order) to `out`;
    // they stay queued. True when `out` is not empty afterwards.
    bool collect(std::uint32_t type, event_list& out);

    // Takes the mutex itself: counts the delayed events down by `elapsed`; those whose delay
    // does not exceed it get delay 0 and move, in their order, to the end of `ready`.
    void tick(std::uint32_t elapsed);

    // The draining step: unlinks and returns the first ready event, null when none.
    EventObject* pop_ready();

    // Unlinks a queued event from whichever list holds it (for owners that find
    // events by more than their type). False, leaving it alone, when the event
    // is not queued here.
    bool unlink(EventObject* event);

    // Gives a queued event a new delay: it leaves its list and goes to the end of the list
    // of that delay, as add() places it. False, leaving it alone, when the event is not
    // queued here.
    bool redelay(EventObject* event, std::uint32_t delay);

    const oxa::lists::dlist_head& ready() const noexcept { return ready_; }
    const oxa::lists::dlist_head& delayed() const noexcept { return delayed_; }

    // Walks `ready`, then `delayed`. The caller holds the mutex while walking and must not
    // unlink the current event.
    class iterator {
    public:
        explicit iterator(EventQueue& queue) noexcept
            : ready_(&queue.ready_), delayed_(&queue.delayed_) {}

        // The first event of `ready`, or of `delayed` when `ready` is empty, or null.
        EventObject* first() noexcept;
        // The event after the current one (continuing from the end of `ready` into `delayed`),
        // null after the last.
        EventObject* next() noexcept;

    private:
        // Enters the list of `phase` (0 ready, 1 delayed) at its first event, going on to the
        // next list while one is empty; past the last list, the end (null).
        EventObject* enter(int phase) noexcept;

        oxa::lists::dlist_head* ready_;
        oxa::lists::dlist_head* delayed_;
        EventObject* current_ = nullptr;
        int phase_ = -1;  // -1 none, 0 in ready, 1 in delayed
    };

private:
    oxa::threads::mutex mutex_;  // guards both lists
    oxa::lists::dlist_head ready_;
    oxa::lists::dlist_head delayed_;
};

}  // namespace oxautil
