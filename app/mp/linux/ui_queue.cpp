/*
 * Queues events for the user interface and runs them later from a loop that asks when the next
 * drain is due. Posting puts an event into the queue, arms a drain time and calls on_posted;
 * RunDue takes each due time and lets Drain advance the delays, run the ready events and arm
 * another drain while some remain. The events and the armed times have separate mutexes, never
 * held together here, and handlers run with neither held, so they can post again.
 */
#include "linux/ui_queue.h"

#include <time.h>

#include <cstring>
#include <string>
#include <vector>

namespace ovix::mp::host {
namespace {

using oxautil::EventObject;

// The payload is copied as raw bytes, so T must be trivially copyable, and its handler must come
// first because Drain reads it from there.
template <class T>
EventObject* MakeEvent(const T& payload) {
    auto* event = new EventObject(T::ID, sizeof(T));
    event->event_data = oxa::memory::allocate(sizeof(T));
    std::memcpy(event->event_data, &payload, sizeof(T));
    return event;
}

void RunNowPlaying(CUiEventQueue& queue, const EventObject& event) {
    if (event.valid<CUiEventQueue::SNowPlayingEvent>() && queue.on_now_playing)
        queue.on_now_playing();
}

void RunWakeLock(CUiEventQueue& queue, const EventObject& event) {
    const auto* lock = event.get<CUiEventQueue::SWakeLockEvent>();
    if (queue.on_wake_lock) queue.on_wake_lock(lock->keep_awake != 0);
}

constexpr char kMultipleUriPrefix[] = "multiple_uri://";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// False when a '%' is not followed by two hexadecimal digits.
bool PercentDecode(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) return false;
        // "%2F" gives 2 * 16 + 15 = 47, a slash. An escape cut off by the end of the text has a
        // digit of -1 and fails above.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

}  // namespace

std::vector<std::string> SharedFiles(const char* text) {
    std::vector<std::string> files;
    if (text == nullptr) return files;
    const std::string all = text;
    const size_t prefix = sizeof kMultipleUriPrefix - 1;
    if (all.compare(0, prefix, kMultipleUriPrefix) != 0) {
        // A text without the prefix is one file and is taken as it stands, with no percent
        // decoding.
        if (!all.empty()) files.push_back(all);
        return files;
    }
    size_t start = prefix;
    while (start <= all.size()) {
        size_t end = all.find('|', start);
        if (end == std::string::npos) end = all.size();
        std::string decoded;
        if (end > start && PercentDecode(all.substr(start, end - start), decoded) &&
            !decoded.empty())
            files.push_back(decoded);
        start = end + 1;
    }
    return files;
}

int64_t MonotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void CUiEventQueue::PostNowPlaying(int64_t now_ms) {
    SNowPlayingEvent payload{};
    payload.handler = &RunNowPlaying;
    Post(MakeEvent(payload), kNowPlayingDelayMs, now_ms);
}

void CUiEventQueue::PostWakeLock(bool keep_awake, int64_t now_ms) {
    SWakeLockEvent payload{};
    payload.handler = &RunWakeLock;
    payload.keep_awake = keep_awake ? 1 : 0;
    Post(MakeEvent(payload), 0, now_ms);
}

void CUiEventQueue::Post(EventObject* event, uint32_t delay_ms, int64_t now_ms) {
    // With a delay of 0 the event keeps the value its constructor gave it.
    if (delay_ms != 0) event->delay = delay_ms;
    oxautil::EventQueue::event_list removed;
    {
        oxa::threads::unique_lock guard(events_.mutex());
        events_.replace(event, &removed);
    }
    // Released outside the mutex.
    for (EventObject* old : removed) delete old;
    // The drain is armed once the event is in the queue, and on_posted comes last, so a loop it
    // wakes already finds the new time.
    Arm(now_ms + kDrainStepMs);
    if (on_posted) on_posted();
}

void CUiEventQueue::Arm(int64_t at_ms) {
    std::lock_guard guard(armed_mutex_);
    armed_.insert(at_ms);
}

int64_t CUiEventQueue::NextDrainMs() const {
    std::lock_guard guard(armed_mutex_);
    return armed_.empty() ? -1 : *armed_.begin();
}

size_t CUiEventQueue::ArmedDrains() const {
    std::lock_guard guard(armed_mutex_);
    return armed_.size();
}

void CUiEventQueue::RunDue(int64_t now_ms) {
    for (;;) {
        {
            std::lock_guard guard(armed_mutex_);
            if (armed_.empty() || *armed_.begin() > now_ms) return;
            // The time is taken out and the mutex released before the drain, because Drain and the
            // handlers may call Arm, which locks the same mutex.
            armed_.erase(armed_.begin());
        }
        Drain(now_ms);
    }
}

void CUiEventQueue::Drain(int64_t now_ms) {
    // The foundation's tick takes a 32-bit count of milliseconds.
    const auto delta = static_cast<uint32_t>(now_ms - drained_at_);
    drained_at_ = now_ms;
    events_.tick(delta);
    for (;;) {
        EventObject* event = nullptr;
        {
            oxa::threads::unique_lock guard(events_.mutex());
            event = events_.pop_ready();
        }
        if (event == nullptr) break;
        // Every payload starts with its handler.
        Handler handler = nullptr;
        // An event too small to hold a handler is deleted without being run; the size check keeps
        // the copy inside its data.
        if (event->event_data != nullptr && event->event_size >= sizeof handler)
            std::memcpy(&handler, event->event_data, sizeof handler);
        if (handler != nullptr) handler(*this, *event);
        delete event;
    }
    // Delayed events advance when a drain ticks them, so another must be armed while any are left.
    // Queued locks the queue's mutex itself and is called with no guard held.
    if (Queued() != 0) Arm(now_ms + kDrainStepMs);
}

size_t CUiEventQueue::Queued() {
    oxa::threads::unique_lock guard(events_.mutex());
    size_t count = 0;
    for (const auto* n = events_.ready().first; n != nullptr; n = n->next) ++count;
    for (const auto* n = events_.delayed().first; n != nullptr; n = n->next) ++count;
    return count;
}

void CUiEventQueue::Clear() {
    std::vector<EventObject*> dropped;
    {
        oxa::threads::unique_lock guard(events_.mutex());
        while (EventObject* e = events_.pop_ready()) dropped.push_back(e);
        // pop_ready yields just the ready events; those still waiting are unlinked one by one.
        // Deletion follows after the mutex is released, as in Post.
        while (events_.delayed().first != nullptr) {
            auto* e = static_cast<EventObject*>(events_.delayed().first);
            events_.unlink(e);
            dropped.push_back(e);
        }
    }
    for (EventObject* e : dropped) delete e;
    std::lock_guard guard(armed_mutex_);
    armed_.clear();
}

}  // namespace ovix::mp::host
