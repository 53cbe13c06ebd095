/*
 * Checks the event queue's ordering, countdown, removal and iteration rules, then runs it under
 * several threads. Tests build events on the heap, pass them to a queue, and compare pointers, so
 * both identity and order are verified. Since the queue frees nothing, each event a test takes out
 * is deleted there and drain_all disposes of the rest. The helper and tick lock the mutex
 * themselves, so a test lets go of its own guard before calling either.
 */
#include "oxautil/eventobject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/testing.h"

namespace {

using oxautil::EventObject;
using oxautil::EventQueue;

struct Ping {
    static constexpr std::uint32_t ID = 7;
    std::uint32_t poster;
    std::uint32_t seq;
};

// Has the same 8-byte size as Ping under another ID, so only the type check can tell the two
// apart.
struct Pong {
    static constexpr std::uint32_t ID = 8;
    std::uint64_t value;
};

// Makes an event the way a poster does: record, then a payload from the foundation allocator.
template <class T>
EventObject* make_event(const T& payload, std::uint32_t delay = 0) {
    auto* e = new EventObject(T::ID, sizeof(T));
    e->delay = delay;
    e->event_data = oxa::memory::allocate(sizeof(T));
    std::memcpy(e->event_data, &payload, sizeof(T));
    return e;
}

// Carries no payload, for tests that look only at type, delay and list position.
EventObject* bare_event(std::uint32_t type, std::uint32_t delay = 0) {
    auto* e = new EventObject(type, 0);
    e->delay = delay;
    return e;
}

// Releases everything still queued (the queue itself frees nothing).
void drain_all(EventQueue& q) {
    // Held over both loops, because neither pop_ready nor remove locks.
    oxa::threads::unique_lock g(q.mutex());
    while (EventObject* e = q.pop_ready()) delete e;
    while (q.delayed().first) {
        auto* e = static_cast<EventObject*>(q.delayed().first);
        // Ready is empty by now and e heads the delayed list, so it is the first event of its type
        // and a removal by type must return exactly e.
        EXPECT_EQ(q.remove(e->event_type), e);
        delete e;
    }
}

// Takes no lock: where other threads could use the queue, the caller must hold it.
std::vector<EventObject*> ready_order(EventQueue& q) {
    std::vector<EventObject*> v;
    for (auto* n = q.ready().first; n; n = n->next) v.push_back(static_cast<EventObject*>(n));
    return v;
}

TEST(EventQueue, DelayedEventMaturesWhenElapsedSumReachesDelay) {
    struct Case {
        std::uint32_t delay;
        std::vector<std::uint32_t> ticks;
        int ready_after;  // index of the tick after which the event is ready, -1 never
    };
    const Case cases[] = {
        {300, {100, 100, 100}, 2},
        {300, {250, 100}, 1},
        {300, {0, 0, 299}, -1},
        {5, {5}, 0},  // a delay equal to the elapsed amount matures
        {1, {0}, -1},
    };
    for (const Case& c : cases) {
        EventQueue q;
        EventObject* e = bare_event(1, c.delay);
        {
            oxa::threads::unique_lock g(q.mutex());
            q.add(e);
        }
        EXPECT_EQ(q.delayed().count, 1u);
        // Keeps the first tick index at which the event is seen ready; -1 stays when the ticks
        // fall short, as with 0, 0 and 299 against a delay of 300.
        int became_ready = -1;
        std::uint32_t expected_delay = c.delay;
        for (std::size_t i = 0; i < c.ticks.size(); ++i) {
            q.tick(c.ticks[i]);
            // Mirrors the countdown with a floor at 0: a delay of 300 with ticks 250 and 100 gives
            // 50, then 0.
            expected_delay = expected_delay > c.ticks[i] ? expected_delay - c.ticks[i] : 0;
            EXPECT_EQ(e->delay, expected_delay);
            if (became_ready < 0 && q.ready().count == 1) became_ready = static_cast<int>(i);
        }
        EXPECT_EQ(became_ready, c.ready_after) << "delay " << c.delay;
        drain_all(q);
    }
}

TEST(EventQueue, MaturingEventsKeepTheirOrderBehindReadyOnes) {
    EventQueue q;
    EventObject* r = bare_event(1);
    EventObject* d1 = bare_event(2, 50);
    EventObject* d2 = bare_event(3, 10);
    EventObject* d3 = bare_event(4, 500);
    EventObject* d4 = bare_event(5, 50);
    {
        oxa::threads::unique_lock g(q.mutex());
        // d1 goes in before r, yet r must come out first: it is ready at once, while d1 joins that
        // list only on the tick.
        for (EventObject* e : {d1, r, d2, d3, d4}) q.add(e);
    }
    // Delays 50, 10 and 50 all end within 60, while 500 drops to 440. The matured events line up
    // in the order they were added, not by due time, so d1 with 50 stays ahead of d2 with 10.
    q.tick(60);
    EXPECT_EQ(ready_order(q), (std::vector<EventObject*>{r, d1, d2, d4}));
    EXPECT_EQ(q.delayed().count, 1u);
    EXPECT_EQ(d3->delay, 440u);
    drain_all(q);
}

TEST(EventQueue, ReplaceRemovesEveryEventOfTheTypeAndHandsAllBack) {
    EventQueue q;
    EventObject* ready_old = bare_event(9);
    EventObject* other = bare_event(3);
    EventObject* delayed_old = bare_event(9, 100);
    EventObject* fresh = bare_event(9, 200);
    EventQueue::event_list removed;
    {
        oxa::threads::unique_lock g(q.mutex());
        q.add(ready_old);
        q.add(other);
        q.add(delayed_old);
        // The one removed last (the delayed one) is returned; the list holds both.
        EXPECT_EQ(q.replace(fresh, &removed), delayed_old);
        // No event of type 42 is queued, so nothing is handed back, but the new event is still
        // added.
        EXPECT_EQ(q.replace(bare_event(42), nullptr), nullptr);
    }
    EXPECT_EQ(removed, (EventQueue::event_list{ready_old, delayed_old}));
    for (EventObject* e : removed) {
        EXPECT_FALSE(e->is_linked());
        delete e;
    }
    EXPECT_EQ(q.ready().count, 2u);    // other, 42
    EXPECT_EQ(q.delayed().count, 1u);  // fresh restarts its own countdown
    EXPECT_EQ(q.delayed().first, fresh);
    // 200 less 150 leaves 50. Had the new event taken over the old one's delay of 100, it would be
    // ready by now.
    q.tick(150);
    EXPECT_EQ(fresh->delay, 50u);
    drain_all(q);
}

TEST(EventQueue, FindRemoveAndCollectPreferReadyEvents) {
    EventQueue q;
    EventObject* delayed = bare_event(5, 10);
    EventObject* ready_a = bare_event(5);
    EventObject* ready_b = bare_event(5);
    oxa::threads::unique_lock g(q.mutex());
    // The delayed event is added first, so the results below show that the ready list is preferred
    // rather than the earlier arrival.
    q.add(delayed);
    q.add(ready_a);
    q.add(bare_event(6));
    q.add(ready_b);

    EXPECT_EQ(q.find(5), ready_a);
    EXPECT_EQ(q.find(77), nullptr);

    EventQueue::event_list out;
    EXPECT_TRUE(q.collect(5, out));
    EXPECT_EQ(out, (EventQueue::event_list{ready_a, ready_b, delayed}));
    EXPECT_EQ(q.ready().count + q.delayed().count, 4u);  // collected events stay queued

    // A non-empty out list answers true even without a match.
    EXPECT_TRUE(q.collect(77, out));
    EventQueue::event_list empty;
    EXPECT_FALSE(q.collect(77, empty));

    // Repeated removal by type goes through the ready matches in order, then the delayed one, then
    // answers null.
    EXPECT_EQ(q.remove(5), ready_a);
    EXPECT_EQ(q.remove(5), ready_b);
    EXPECT_EQ(q.remove(5), delayed);
    EXPECT_EQ(q.remove(5), nullptr);
    delete ready_a;
    delete ready_b;
    delete delayed;
    // drain_all takes the same mutex, so the guard is let go first.
    g.unlock();
    drain_all(q);
}

// Two ready events and a delayed one in a queue, one in another queue and
// one in none: what a move between and out of the lists meets.
struct SQueuedAndLoose {
    // The tests unpack these members with structured bindings, which go by declaration order: a
    // member added or moved here needs the same change in both binding lists. There is no
    // destructor, so each test frees the events itself.
    EventQueue q;
    EventQueue other;
    EventObject* ready_a = bare_event(5);
    EventObject* ready_b = bare_event(5);
    EventObject* delayed = bare_event(5, 10);
    EventObject* foreign = bare_event(5);
    EventObject* loose = bare_event(5);

    // With the queue's lock held.
    void Queue() {
        q.add(ready_a);
        q.add(ready_b);
        q.add(delayed);
        other.add(foreign);
    }
};

TEST(EventQueue, UnlinkTakesAQueuedEventFromEitherListOnly) {
    SQueuedAndLoose events;
    auto& [q, other, ready_a, ready_b, delayed, foreign, loose] = events;
    oxa::threads::unique_lock g(q.mutex());
    events.Queue();

    EXPECT_TRUE(q.unlink(ready_b));  // not the first of its type
    EXPECT_TRUE(q.unlink(delayed));
    EXPECT_FALSE(q.unlink(foreign));  // queued elsewhere: left where it is
    EXPECT_FALSE(q.unlink(loose));
    // ready_a stays although it has the same type as the events taken out, since unlink goes by
    // the event itself and not by its type.
    EXPECT_EQ(ready_order(q), (std::vector<EventObject*>{ready_a}));
    EXPECT_EQ(q.delayed().count, 0u);
    EXPECT_EQ(other.ready().count, 1u);
    EXPECT_FALSE(ready_b->is_linked());
    delete ready_b;
    delete delayed;
    // Never queued, so no drain_all would reach it.
    delete loose;
    g.unlock();
    drain_all(q);
    drain_all(other);
}

TEST(EventQueue, RedelayMovesAQueuedEventToTheEndOfItsNewList) {
    SQueuedAndLoose events;
    auto& [q, other, ready_a, ready_b, delayed, foreign, loose] = events;
    {
        oxa::threads::unique_lock g(q.mutex());
        events.Queue();

        EXPECT_TRUE(q.redelay(delayed, 0));  // behind the ready ones
        EXPECT_EQ(ready_order(q), (std::vector<EventObject*>{ready_a, ready_b, delayed}));
        EXPECT_TRUE(q.redelay(ready_a, 0));  // same delay: still to the end
        EXPECT_EQ(ready_order(q), (std::vector<EventObject*>{ready_b, delayed, ready_a}));
        // A nonzero delay sends a ready event back to the delayed list.
        EXPECT_TRUE(q.redelay(ready_b, 30));
        EXPECT_EQ(ready_order(q), (std::vector<EventObject*>{delayed, ready_a}));
        EXPECT_EQ(q.delayed().count, 1u);
        EXPECT_FALSE(q.redelay(foreign, 40));  // queued elsewhere: left where it is
        EXPECT_FALSE(q.redelay(loose, 40));
        // The delay is written only after a successful unlink, so a refused event keeps its old
        // one.
        EXPECT_EQ(foreign->delay, 0u);
        EXPECT_EQ(other.ready().count, 1u);
        EXPECT_FALSE(loose->is_linked());
    }
    // 30 less 29 leaves 1, so ready_b is still waiting; the tick of 1 that follows equals the
    // remainder and matures it.
    q.tick(29);
    {
        oxa::threads::unique_lock g(q.mutex());
        EXPECT_EQ(ready_order(q), (std::vector<EventObject*>{delayed, ready_a}));
    }
    q.tick(1);
    {
        oxa::threads::unique_lock g(q.mutex());
        EXPECT_EQ(ready_order(q), (std::vector<EventObject*>{delayed, ready_a, ready_b}));
    }
    delete loose;
    drain_all(q);
    drain_all(other);
}

TEST(EventQueue, IteratorWalksReadyThenDelayed) {
    EventQueue q;
    {
        EventQueue::iterator it(q);
        EXPECT_EQ(it.first(), nullptr);
        // Stepping on past the end keeps answering null.
        EXPECT_EQ(it.next(), nullptr);
    }
    EventObject* d1 = bare_event(1, 5);
    EventObject* d2 = bare_event(2, 5);
    q.add(d1);
    q.add(d2);
    EventQueue::iterator only_delayed(q);
    EXPECT_EQ(only_delayed.first(), d1);  // an empty ready list starts in delayed
    EXPECT_EQ(only_delayed.next(), d2);
    EXPECT_EQ(only_delayed.next(), nullptr);

    EventObject* r1 = bare_event(3);
    // Added last but visited first, because the walk follows the lists and not the time of adding.
    q.add(r1);
    EventQueue::iterator it(q);
    std::vector<EventObject*> seen;
    for (EventObject* e = it.first(); e; e = it.next()) seen.push_back(e);
    EXPECT_EQ(seen, (std::vector<EventObject*>{r1, d1, d2}));
    drain_all(q);
}

TEST(EventQueue, PayloadAccessChecksTypeAndSize) {
    EventObject* e = make_event(Ping{3, 4});
    EXPECT_TRUE(e->valid<Ping>());
    EXPECT_EQ(e->get<Ping>()->seq, 4u);
#if OXA_ASSERTS_ENABLED
    testing::internal::CaptureStderr();  // the failed checks print their reports there
    try {
        (void)e->valid<Pong>();
        ADD_FAILURE() << "no exception";
    } catch (const oxa::exception& ex) {
        EXPECT_STREQ(ex.what(), "EventObject::valid() wrong event type");
        EXPECT_STREQ(ex.file, "eventobject");
    }
    // The ID matches and only the size is off, 3 instead of 8, so the type check passes and the
    // size check is the one that throws.
    EventObject wrong_size(Pong::ID, 3);
    try {
        (void)wrong_size.valid<Pong>();
        ADD_FAILURE() << "no exception";
    } catch (const oxa::exception& ex) {
        EXPECT_STREQ(ex.what(), "EventObject::valid() wrong event size");
    }
    EXPECT_NE(
        testing::internal::GetCapturedStderr().find("assertion failed for 'event_type == _Ty::ID'"),
        std::string::npos);
#endif
    delete e;
}

TEST(EventQueue, ListMisuseIsAProgramError) {
#if OXA_ASSERTS_ENABLED
    oxa::lists::dlist_head a, b;
    oxa::lists::dlist_node n;
    testing::internal::CaptureStderr();  // the failed checks print their reports there
    // The node is in no list yet, which is refused just as the wrong list is below.
    EXPECT_THROW(a.unlink(&n), oxa::exception);
    a.push_back(&n);
    try {
        b.unlink(&n);
        ADD_FAILURE() << "no exception";
    } catch (const oxa::exception& ex) {
        EXPECT_STREQ(ex.what(),
                     "oxa::lists::dlist_head::unlink: unlinkage from wrong list_head is attempted");
    }
    testing::internal::GetCapturedStderr();
    // Succeeds after the refused attempt, which shows that the failed call left the node linked in
    // its own list. It also has to leave the list before both go out of scope.
    a.unlink(&n);
    EXPECT_EQ(a.count, 0u);
    EXPECT_EQ(a.first, nullptr);
    EXPECT_EQ(a.last, nullptr);
#else
    KESTROV_SKIP_NOT_IN_THIS_BUILD() << "checks disabled";
#endif
}

// Several posters add and replace under the mutex while the owner drains and ticks. Every
// posted event is handled or handed back by replace exactly once, and each poster's ready
// events are handled in the order they were posted.
TEST(EventQueue, ConcurrentPostersAndOneDrainer) {
    constexpr std::uint32_t kPosters = 4;
    constexpr std::uint32_t kPerPoster = 5000;
    // Each poster adds its index, giving types 100 to 103, so a replace takes out only that
    // poster's own events and no type meets 200.
    constexpr std::uint32_t kSingleton = 100;  // per-poster type posted through replace
    constexpr std::uint32_t kDelayedType = 200;

    EventQueue q;
    std::atomic<std::uint32_t> posters_done{0};
    std::atomic<std::uint64_t> replaced{0};
    // These two vectors and order_ok need no lock: only the drainer touches them until it is
    // joined.
    std::vector<std::uint64_t> handled(kPosters, 0);
    std::vector<std::uint32_t> last_ready_seq(kPosters, 0);
    bool order_ok = true;

    std::vector<std::thread> posters;
    for (std::uint32_t p = 0; p < kPosters; ++p) {
        posters.emplace_back([&, p] {
            std::uint32_t seed = 12345u + p;
            // Starts at 1 because the last seen sequence starts at 0 and the order check demands a
            // strictly larger one.
            for (std::uint32_t i = 1; i <= kPerPoster; ++i) {
                // Unsigned arithmetic wraps, and the seed depends only on the poster index, so
                // each poster makes the same sequence of kinds and delays on every run.
                seed = seed * 1664525u + 1013904223u;
                const std::uint32_t kind = (seed >> 24) % 3;
                // Delays run from 1 to 40. At 7 per tick, a delay of 40 takes six ticks: five
                // leave 5, and the sixth matures it.
                EventObject* e = make_event(Ping{p, i}, kind == 1 ? (seed >> 8) % 40 + 1 : 0);
                // Delayed events and the per-poster singletons get types of their own (same
                // payload), so that the plain ready events can be checked for order.
                if (kind == 1) e->event_type = kDelayedType;
                if (kind == 2) e->event_type = kSingleton + p;
                EventQueue::event_list removed;
                {
                    oxa::threads::unique_lock g(q.mutex());
                    if (kind == 2)
                        q.replace(e, &removed);
                    else
                        q.add(e);
                }
                // Freed outside the lock; replace has already unlinked them, so no other thread
                // can reach them.
                for (EventObject* r : removed) delete r;
                replaced += removed.size();
            }
            ++posters_done;
        });
    }

    std::thread drainer([&] {
        for (;;) {
            // Once this reads true, every event has been posted, so finding both lists empty
            // further down is final. Before that, an empty queue could still fill again.
            const bool finished = posters_done.load() == kPosters;
            q.tick(7);
            for (;;) {
                EventObject* e;
                {
                    // Locked for one pop at a time, so posters can get in between events.
                    oxa::threads::unique_lock g(q.mutex());
                    e = q.pop_ready();
                }
                if (!e) break;
                // Holds for all the event types here, since each was made with a Ping payload
                // before its type was changed.
                auto* ping = static_cast<Ping*>(e->event_data);
                ++handled[ping->poster];
                // Delayed events are handled later than their sequence suggests, so only the plain
                // ready type is checked for order.
                if (e->event_type == Ping::ID) {
                    if (ping->seq <= last_ready_seq[ping->poster]) order_ok = false;
                    last_ready_seq[ping->poster] = ping->seq;
                }
                delete e;
            }
            if (finished) {
                oxa::threads::unique_lock g(q.mutex());
                if (q.ready().count == 0 && q.delayed().count == 0) break;
            }
        }
    });

    for (auto& t : posters) t.join();
    drainer.join();

    std::uint64_t total = replaced.load();
    for (std::uint64_t h : handled) total += h;
    // 4 posters with 5000 events each make 20000; a lost event would lower the sum and one handled
    // twice would raise it.
    EXPECT_EQ(total, std::uint64_t{kPosters} * kPerPoster);
    EXPECT_TRUE(order_ok);
    EXPECT_EQ(q.ready().count, 0u);
    EXPECT_EQ(q.delayed().count, 0u);
}

}  // namespace
