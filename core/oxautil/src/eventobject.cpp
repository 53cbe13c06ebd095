// The event queue's list operations.
#include "oxautil/eventobject.h"

namespace oxautil {
namespace {

// The downcast goes through dlist_entry<EventObject>, the base that holds the links, so it holds
// only for nodes that are part of an EventObject.
EventObject* as_event(oxa::lists::dlist_node* node) noexcept {
    return static_cast<EventObject*>(
        static_cast<oxa::lists::double_linked::dlist_entry<EventObject>*>(node));
}

EventObject* find_in(const oxa::lists::dlist_head& list, std::uint32_t type) noexcept {
    for (oxa::lists::dlist_node* n = list.first; n != nullptr; n = n->next) {
        EventObject* e = as_event(n);
        if (e->event_type == type) return e;
    }
    return nullptr;
}

}  // namespace

void EventQueue::add(EventObject* event) {
    if (event->delay != 0)
        delayed_.push_back(event);
    else
        ready_.push_back(event);
}

// Ready is scanned before delayed, so the returned event is a delayed one whenever that list held
// a match.
EventObject* EventQueue::replace(EventObject* event, event_list* removed) {
    const std::uint32_t type = event->event_type;
    EventObject* last_removed = nullptr;
    for (oxa::lists::dlist_head* list : {&ready_, &delayed_}) {
        oxa::lists::dlist_node* n = list->first;
        while (n != nullptr) {
            // Read before the unlink, because the node's own link can't be relied on once it has
            // left the list.
            oxa::lists::dlist_node* following = n->next;
            EventObject* e = as_event(n);
            if (e->event_type == type) {
                list->unlink(e);
                if (removed != nullptr) removed->push_back(e);
                last_removed = e;
            }
            n = following;
        }
    }
    // Added only after both scans: the new event has the type being removed and would otherwise be
    // taken out itself.
    add(event);
    return last_removed;
}

EventObject* EventQueue::remove(std::uint32_t type) {
    if (EventObject* e = find_in(ready_, type)) {
        ready_.unlink(e);
        return e;
    }
    if (EventObject* e = find_in(delayed_, type)) {
        delayed_.unlink(e);
        return e;
    }
    return nullptr;
}

EventObject* EventQueue::find(std::uint32_t type) {
    if (EventObject* e = find_in(ready_, type)) return e;
    return find_in(delayed_, type);
}

bool EventQueue::collect(std::uint32_t type, event_list& out) {
    for (const oxa::lists::dlist_head* list : {&ready_, &delayed_}) {
        for (oxa::lists::dlist_node* n = list->first; n != nullptr; n = n->next) {
            EventObject* e = as_event(n);
            if (e->event_type == type) out.push_back(e);
        }
    }
    return !out.empty();
}

// Locks the mutex itself; the other operations here leave locking to the caller.
void EventQueue::tick(std::uint32_t elapsed) {
    oxa::threads::unique_lock guard(mutex_);
    oxa::lists::dlist_node* n = delayed_.first;
    while (n != nullptr) {
        oxa::lists::dlist_node* following = n->next;
        EventObject* e = as_event(n);
        // Subtracting only when delay is larger keeps the unsigned value from wrapping: 300 less
        // 250 leaves 50, and a further 100 then makes the event ready with delay 0.
        if (e->delay > elapsed) {
            e->delay -= elapsed;
        } else {
            e->delay = 0;
            delayed_.unlink(e);
            ready_.push_back(e);
        }
        n = following;
    }
}

EventObject* EventQueue::pop_ready() {
    oxa::lists::dlist_node* n = ready_.first;
    if (n == nullptr) return nullptr;
    ready_.unlink(n);
    return as_event(n);
}

// An event in no list or in another queue's list is refused and left untouched.
bool EventQueue::unlink(EventObject* event) {
    oxa::lists::dlist_head* list = event->get_head();
    if (list != &ready_ && list != &delayed_) return false;
    list->unlink(event);
    return true;
}

bool EventQueue::redelay(EventObject* event, std::uint32_t delay) {
    if (!unlink(event)) return false;
    // Set between unlink and add, since add picks the list by the new delay. Even an unchanged
    // delay moves the event to the end.
    event->delay = delay;
    add(event);
    return true;
}

// Phase 0 is the ready list and 1 the delayed one; empty lists are skipped. Called with 2, the
// loop doesn't run and the iterator ends.
EventObject* EventQueue::iterator::enter(int phase) noexcept {
    for (; phase <= 1; ++phase) {
        const oxa::lists::dlist_head* list = phase == 0 ? ready_ : delayed_;
        if (list->first != nullptr) {
            phase_ = phase;
            current_ = as_event(list->first);
            return current_;
        }
    }
    phase_ = -1;
    current_ = nullptr;
    return current_;
}

EventObject* EventQueue::iterator::first() noexcept { return enter(0); }

EventObject* EventQueue::iterator::next() noexcept {
    if (current_ == nullptr) return nullptr;
    // The link is read at the time of the call, so the current event must still be queued then.
    if (current_->next == nullptr) return enter(phase_ + 1);
    current_ = as_event(current_->next);
    return current_;
}

}  // namespace oxautil
