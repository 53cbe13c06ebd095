// The opcode dispatcher with its state comparator, the windowed average, and the processors
// over a lossy link made here.

#include "ovixnet/processors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ovixnet/module.h"

using namespace ovix::net;
using namespace ovix::net::proc;

namespace {

// Both dispatch callbacks append here, so the order and number of entries show which one ran. The
// log is shared, so a test clears it before the calls it wants to judge.
std::vector<std::string> g_calls;

// Tags the entry with whether the context was null. That is how the case for opcode 4, invoked
// without a context, can expect exactly "null:4".
void InvokedHandler(void* context, const Packet& p) {
    g_calls.push_back((context ? "ctx:" : "null:") + std::to_string(p.opcode));
}
void Fallback(void*, const Packet& p) { g_calls.push_back("default:" + std::to_string(p.opcode)); }

Packet Op(uint16_t opcode) {
    Packet p;
    p.opcode = opcode;
    return p;
}

// Checks the order of refusals around a table made for size 7. Every case pins a result code
// together with the callback it caused, so a refusal that still ran a handler fails too.
TEST(NetPacketHandlerInvoker, DispatchRules) {
    ovix::SIdRecord id{kClassPacketHandlerInvoker, 1, kModuleId};
    void* out = nullptr;
    ASSERT_EQ(CreateInstance(&id, &out), 0u);
    auto* inv = static_cast<IPacketHandlerInvoker*>(out);
    EXPECT_EQ(inv->Init(0, GreaterEqual::Shared()), 2u);
    ASSERT_EQ(inv->Init(7, GreaterEqual::Shared()), 0u);
    // The size given to Init is an exclusive bound: opcode 7 cannot be registered (13), and
    // invoking 7 or 9 answers 25. Opcode 5 lies within it but has no entry, which answers 8
    // instead.
    EXPECT_EQ(inv->Register(0, 7, "7", InvokedHandler, 0), 13u);
    ASSERT_EQ(inv->Register(0, 1, "1", InvokedHandler, 0), 0u);
    // The first argument is the state the comparator tests against. With GreaterEqual, opcode 2
    // registered at 3 is refused with 26 in state 2 and runs in states 3, 4 and 0xFFFFFFFF, so the
    // comparison is unsigned.
    ASSERT_EQ(inv->Register(3, 2, "2", InvokedHandler, 0), 0u);
    ASSERT_EQ(inv->Register(0, 3, "3", nullptr, 0), 0u);
    // The last argument 1 lets the handler run with a null context. Opcode 1, registered with 0,
    // answers 4 in that situation.
    ASSERT_EQ(inv->Register(0, 4, "4", InvokedHandler, 1), 0u);
    int ctx = 0;
    struct Case {
        uint16_t opcode;
        uint32_t state;
        bool with_context;
        int result;
        const char* call;
    } cases[] = {
        {9, 0, true, 25, nullptr},  {7, 0, true, 25, nullptr}, {5, 0, true, 8, nullptr},
        {3, 0, true, 8, nullptr},  // no default yet
        {1, 0, true, 0, "ctx:1"},   {1, 0, false, 4, nullptr}, {2, 2, true, 26, nullptr},
        {2, 3, true, 0, "ctx:2"},   {2, 4, true, 0, "ctx:2"},  {2, 0xFFFFFFFF, true, 0, "ctx:2"},
        {4, 0, false, 0, "null:4"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.opcode);
        // Without this a refused case would be compared with the entry its predecessor left
        // behind.
        g_calls.clear();
        EXPECT_EQ(inv->Invoke(k.with_context ? &ctx : nullptr, k.state, Op(k.opcode)), k.result);
        EXPECT_EQ(g_calls, k.call ? std::vector<std::string>{k.call} : std::vector<std::string>{});
    }
    // A default entry stands in for one registered without a callback, never for a gap.
    ASSERT_EQ(inv->Register(0, kDefaultHandler, "default", Fallback, 0), 0u);
    // Both calls below share one log. The single "default:3" afterwards proves that the gap at 5
    // added nothing.
    g_calls.clear();
    EXPECT_EQ(inv->Invoke(&ctx, 0, Op(3)), 0);
    EXPECT_EQ(inv->Invoke(&ctx, 0, Op(5)), 8);
    EXPECT_EQ(g_calls, std::vector<std::string>{"default:3"});
    // A later registration replaces the earlier one.
    ASSERT_EQ(inv->Register(5, 1, "1", InvokedHandler, 0), 0u);
    // State 4 satisfied the first registration at state 0 but is below the new 5, so 26 shows that
    // the old entry is gone.
    EXPECT_EQ(inv->Invoke(&ctx, 4, Op(1)), 26);
    // The create entry handed this object to the test, and its interface is ended by Destroy, not
    // by a reference count.
    inv->Destroy();
}

// The estimate blends the current window with the average of the last full one, so a new window
// does not begin from a single sample alone. The steps below depend on each other and must stay in
// this order.
TEST(NetWindowedAverage, WindowsSmoothingAndNegativeSamples) {
    WindowedAverage w;
    w.window = 2;
    EXPECT_EQ(w.Add(100), 100);  // one sample
    EXPECT_EQ(w.Add(200), 150);  // window of two
    // The window is full: the next sample starts a new one and the old sum becomes the
    // previous average; the estimate is (50 + 300 / 2) / 2.
    EXPECT_EQ(w.Add(50), 100);
    EXPECT_EQ(w.largest, 200);
    // The totals run on across windows: the third sample opened a new window, yet it is still
    // counted as the third.
    EXPECT_EQ(w.total_samples, 3);
    // A negative sample restarts the window and the totals.
    EXPECT_EQ(w.Add(-10), (-10 + 300 / 2) / 2);
    // The restart drops the totals but not the previous average. The estimate above still uses 300
    // / 2 = 150 and gives (-10 + 150) / 2 = 70.
    EXPECT_EQ(w.total_samples, 1);
    EXPECT_EQ(w.total_sum, -10);
    WindowedAverage none;
    // A default window of 0 takes no samples at all: the estimate stays 0 and the window stays
    // empty.
    EXPECT_EQ(none.Add(500), 0);
    EXPECT_EQ(none.in_window, 0u);
}

}  // namespace

#include "ovixnet/reliable.h"
#include "processor_testing.h"

namespace {

using namespace proctest;

// Sorts a reliable stack's callbacks into deliveries and failures. A null packet marks a payload
// given up, and then only the failed sequence is read. Otherwise the payload is copied into a
// string of its own, so the record does not depend on the callback's buffer. payloads and inner
// grow together, index by index.
struct ReliableInfo {
    std::vector<uint32_t> failed;
    std::vector<std::string> payloads;
    std::vector<int> inner;
    static void Callback(const Packet* p, const void* info, void* user) {
        auto* r = static_cast<ReliableInfo*>(user);
        const auto* i = static_cast<const SReliablePacketInfo*>(info);
        if (p == nullptr) {
            r->failed.push_back(i->failed_sequence);
            return;
        }
        r->payloads.emplace_back(reinterpret_cast<const char*>(i->payload), i->length);
        // -1 stands for a payload sent without an inner opcode, which keeps it apart from a real
        // opcode 0.
        r->inner.push_back(i->inner_opcode ? *i->inner_opcode : -1);
    }
};

// A device that is never started: processors only need one bound.
struct Unstarted {
    IDevice* d;
    Unstarted() {
        ovix::SIdRecord id{kClassDevice, 1, kModuleId};
        void* out = nullptr;
        // EXPECT rather than ASSERT, because the fatal form returns from the function and cannot
        // be used in a constructor.
        EXPECT_EQ(CreateInstance(&id, &out), 0u);
        d = static_cast<IDevice*>(out);
    }
    ~Unstarted() { d->Release(); }
};

// Two stacks joined by hand: a writes into ab and b into ba, so a test must flush ab to b and ba
// to a. Nothing moves until the test calls Tick and FlushTo, which makes every step repeatable.
// The device and the wires are declared before the stacks, so they are destroyed after them.
struct ReliablePair {
    Unstarted dev;
    Wire ab, ba;
    CReliableStack a, b;
    ReliableInfo at_a, at_b;
    explicit ReliablePair(uint32_t window = 20, int32_t initial = 200) {
        SReliableSettings s{0, window, initial};
        EXPECT_EQ(a.Init(dev.d, &ab, 0x55, ReliableInfo::Callback, &at_a, &s), 0u);
        EXPECT_EQ(b.Init(dev.d, &ba, 0x55, ReliableInfo::Callback, &at_b, &s), 0u);
    }
};

// Each case breaks one condition, so its code can be tied to that condition: 8 for no callback, 3
// for opcode 0 or no device, 27 for a target that does not accept writes.
TEST(NetReliableStack, InitChecks) {
    Unstarted dev;
    Wire w;
    ReliableInfo r;
    SReliableSettings s{0, 20, 200};
    struct Case {
        IDevice* device;
        int accepts;
        uint16_t opcode;
        ProcessorCallback cb;
        uint32_t result;
    } cases[] = {
        {dev.d, 1, 0x55, nullptr, 8},
        {dev.d, 1, 0, ReliableInfo::Callback, 3},
        {nullptr, 1, 0x55, ReliableInfo::Callback, 3},
        {dev.d, 0, 0x55, ReliableInfo::Callback, 27},
        {dev.d, 1, 0x55, ReliableInfo::Callback, 0},
    };
    for (const Case& k : cases) {
        // A fresh stack per case keeps an earlier Init from influencing the next. The wire is
        // shared, so its accepts value has to be set every time.
        CReliableStack st;
        w.accepts = k.accepts;
        EXPECT_EQ(st.Init(k.device, &w, k.opcode, k.cb, &r, &s), k.result);
    }
    // Without settings a 5 ms timer is needed: an unstarted device refuses it.
    CReliableStack st;
    w.accepts = 1;
    EXPECT_EQ(st.Init(dev.d, &w, 0x55, ReliableInfo::Callback, &r, nullptr), 14u);
    // Even after the failed Init the estimate shows the initial value used without settings.
    EXPECT_EQ(st.estimate(), 200);
}

TEST(NetReliableStack, ExactlyOnceInOrderOverALossyReorderingLink) {
    ReliablePair p;
    // The wire numbers every write, resends included. a loses writes 1, 4, 7 and so on, and b
    // loses 0, 4, 8. A resend gets a new number, so no payload is lost for good just because of
    // its sequence.
    p.ab.drop = [](int n) { return n % 3 == 1; };
    p.ba.drop = [](int n) { return n % 4 == 0; };
    std::vector<std::string> sent;
    for (int i = 0; i < 100; ++i) {
        sent.push_back("payload " + std::to_string(i));
        ASSERT_EQ(p.a.Send(sent.back().data(), static_cast<uint32_t>(sent.back().size())), 0);
    }
    // Acknowledgements leave b only in its Tick, so that call has to stand between the two
    // flushes. The limit of 400 rounds turns a stalled exchange into a failed check instead of an
    // endless loop.
    for (int round = 0; round < 400 && (p.a.unacknowledged() != 0); ++round) {
        p.a.Tick(250);
        p.ab.FlushTo(&p.b, round % 2 == 0);
        p.b.Tick(250);
        p.ba.FlushTo(&p.a);
    }
    EXPECT_EQ(p.a.unacknowledged(), 0u);
    // Comparing the whole list checks three things at once: nothing missing, nothing twice, and
    // the sending order kept in spite of the reversed rounds.
    EXPECT_EQ(p.at_b.payloads, sent);
    EXPECT_EQ(p.b.held_back(), 0u);
}

TEST(NetReliableStack, HeldBackPayloadsAreAcknowledgedOnArrival) {
    ReliablePair p;
    for (const char* s : {"1", "2", "3"}) p.a.Send(s, 1);
    p.a.Tick(1);
    ASSERT_EQ(p.ab.queue.size(), 3u);
    // Arrival order 1, 3, 2.
    std::swap(p.ab.queue[1], p.ab.queue[2]);
    // 1 is delivered at once, 3 is held back, and the arrival of 2 releases both.
    p.ab.FlushTo(&p.b);
    EXPECT_EQ(p.at_b.payloads, (std::vector<std::string>{"1", "2", "3"}));
    // One acknowledgement packet with the numbers in arrival order.
    p.b.Tick(1);
    ASSERT_EQ(p.ba.queue.size(), 1u);
    Packet ack = p.ba.queue.front();
    // The wire carries over only the opcode and the bytes, so the packing flag has to be set again
    // before the fields are read.
    ack.set_flags(kProcessorPacking);
    uint8_t kind;
    uint16_t n;
    uint32_t s1, s2, s3;
    // An acknowledgement is laid out as kind 1, a 16-bit count, then one 32-bit sequence for each
    // payload.
    ack >> kind >> n >> s1 >> s2 >> s3;
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(std::vector<uint32_t>({s1, s2, s3}), std::vector<uint32_t>({1, 3, 2}));
    // A duplicate is acknowledged again, never delivered twice.
    p.a.ClearSent();
    p.ba.queue.clear();
    Packet again;
    again.set_flags(kProcessorPacking);
    again.opcode = 0x55;
    // Kind 0 marks a payload, here with sequence 2, which b has already delivered. The flag is set
    // before these fields are written so that they are packed as the stack reads them.
    again << uint8_t{0} << uint32_t{2} << uint16_t{0};
    again.write("2", 1);
    EXPECT_EQ(p.b.OnPacket(again), 0);
    EXPECT_EQ(p.at_b.payloads.size(), 3u);
    p.b.Tick(1);
    EXPECT_EQ(p.ba.queue.size(), 1u);
    // An acknowledgement for a number not outstanding is ignored.
    p.ba.FlushTo(&p.a);
    // a has forgotten its sent payloads, so the acknowledgement for 2 matches nothing, and the
    // count must stay at 0 rather than go below it.
    EXPECT_EQ(p.a.unacknowledged(), 0u);
}

TEST(NetReliableStack, RetransmitsAfterThreeEstimates) {
    ReliablePair p;  // estimate 200: overdue after more than 600 ms
    p.a.Send("x", 1);
    p.a.Tick(5);
    EXPECT_EQ(p.ab.written, 1);
    for (int i = 0; i < 6; ++i) p.a.Tick(100);  // age 601 after the sixth
    EXPECT_EQ(p.ab.written, 2);
    // The resend restarts the wait: five more ticks reach only age 501, and the sixth brings 601
    // and the third write.
    for (int i = 0; i < 5; ++i) p.a.Tick(100);
    EXPECT_EQ(p.ab.written, 2);
    p.a.Tick(100);
    EXPECT_EQ(p.ab.written, 3);
}

TEST(NetReliableStack, AtMostThreeResendsPerTickOldestFirst) {
    ReliablePair p(0, 0);  // window 0: estimate 0, every sent payload is overdue next tick
    for (int i = 0; i < 5; ++i) p.a.Send("x", 1);
    p.a.Tick(1);
    EXPECT_EQ(p.ab.written, 5);
    p.ab.queue.clear();
    p.a.Tick(1);
    // Five first sends plus three resends. The limit leaves payloads 4 and 5 untouched in this
    // tick, so they are the oldest in the next one.
    EXPECT_EQ(p.ab.written, 8);
    p.ab.queue.clear();
    p.a.Tick(1);
    // Payloads 4 and 5 waited longest and go first.
    ASSERT_EQ(p.ab.queue.size(), 3u);
    Packet first = p.ab.queue[0];
    first.set_flags(kProcessorPacking);
    uint8_t kind;
    uint32_t seq;
    first >> kind >> seq;
    EXPECT_EQ(seq, 4u);
}

TEST(NetReliableStack, RetryLimitReportsFailureAndStops) {
    ReliablePair p(0, 0);
    // The second limit counts resends, not sends: with 2, the payload is written three times
    // before it is given up.
    p.a.SetLimits(16, 2);
    p.a.Send("lost", 4);
    for (int i = 0; i < 6; ++i) p.a.Tick(1);
    // The loop runs longer than the three writes need, so a resend after the failure would show up
    // here.
    EXPECT_EQ(p.ab.written, 3);  // sent once, resent twice
    // One entry, so the failure is reported once, and its value shows that sequences start at 1. A
    // payload given up also no longer counts as unacknowledged.
    EXPECT_EQ(p.at_a.failed, std::vector<uint32_t>{1});
    EXPECT_EQ(p.a.unacknowledged(), 0u);
}

TEST(NetReliableStack, HeldBackLimitDropsLaterPayloadsUnacknowledged) {
    ReliablePair p;
    p.b.SetLimits(2, 0);
    for (const char* s : {"1", "2", "3", "4"}) p.a.Send(s, 1);
    p.a.Tick(1);
    // Payload 1 is copied before it leaves the queue, so it can arrive last. After the pop, index
    // 0 is payload 2.
    Packet one = p.ab.queue.front();
    p.ab.queue.pop_front();
    EXPECT_EQ(p.b.OnPacket(p.ab.queue[0]), 0);
    EXPECT_EQ(p.b.OnPacket(p.ab.queue[1]), 0);
    // With a held-back limit of 2, payloads 2 and 3 fill the store and 4 is refused. It must not
    // be acknowledged either, or the sender would never send it again.
    EXPECT_EQ(p.b.OnPacket(p.ab.queue[2]), 2);  // a third ahead of the gap
    p.ab.queue.clear();
    EXPECT_EQ(p.b.held_back(), 2u);
    EXPECT_EQ(p.b.OnPacket(one), 0);
    EXPECT_EQ(p.at_b.payloads, (std::vector<std::string>{"1", "2", "3"}));
    // Payload 4 was never acknowledged, so the sender resends it.
    p.b.Tick(1);
    p.ba.FlushTo(&p.a);
    EXPECT_EQ(p.a.unacknowledged(), 1u);
    // Eight rounds of 300 ms are 2400 ms, well past the 600 ms wait that follows from the initial
    // estimate of 200.
    for (int i = 0; i < 8 && p.a.unacknowledged() != 0; ++i) {
        p.a.Tick(300);
        p.ab.FlushTo(&p.b);
        p.b.Tick(300);
        p.ba.FlushTo(&p.a);
    }
    EXPECT_EQ(p.at_b.payloads, (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST(NetReliableStack, InnerOpcodesAndRoundTripSamples) {
    ReliablePair p;
    Packet pk;
    pk.opcode = 9;
    pk.write("hello", 5);
    ASSERT_EQ(p.a.SendPacket(pk), 0);
    ASSERT_EQ(p.a.SendWithOpcode(3, nullptr, 0), 0);
    ASSERT_EQ(p.a.Send("raw", 3), 0);
    p.a.Tick(1);
    p.ab.FlushTo(&p.b);
    EXPECT_EQ(p.at_b.payloads, (std::vector<std::string>{"hello", "", "raw"}));
    // SendPacket passes the packet's own opcode on as the inner one, and a plain Send has none,
    // hence -1. The empty payload in the middle still takes its place in the order.
    EXPECT_EQ(p.at_b.inner, (std::vector<int>{9, 3, -1}));
    // Samples join the initial estimate of 200 in a window of 20.
    EXPECT_EQ(p.a.AddRttSample(100), 150);
    // With window 0 a sample has no effect, and the estimate stays 0.
    ReliablePair none(0, 0);
    EXPECT_EQ(none.a.AddRttSample(100), 0);
}

TEST(NetReliableStack, DamagedPacketsAreRefusedCleanly) {
    ReliablePair p;
    for (int i = 0; i < 5; ++i) p.a.SendWithOpcode(static_cast<uint16_t>(i), "abcdef", 6);
    p.a.Tick(1);
    std::vector<Packet> good(p.ab.queue.begin(), p.ab.queue.end());
    p.b.Tick(1);
    good.push_back(p.ba.queue.empty() ? good[0] : p.ba.queue.front());
    // A fixed seed makes the same damage come up on every run, so a failing round can be repeated.
    std::mt19937 rng(3);
    for (int round = 0; round < 500; ++round) {
        const Packet& g = good[rng() % good.size()];
        std::string bytes(reinterpret_cast<const char*>(g.data()), g.size());
        if (round % 2 == 0 && !bytes.empty()) {
            // The remainder is always below the current size, so at least one byte is cut off.
            // Even rounds hand such shortened packets to b, while odd rounds hand a packets with a
            // single flipped bit.
            bytes.resize(rng() % bytes.size());
        } else if (!bytes.empty()) {
            bytes[rng() % bytes.size()] ^= static_cast<char>(1u << (rng() % 8));
        }
        Packet d;
        d.opcode = 0x55;
        if (!bytes.empty()) d.write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        const int r = (round & 1) ? p.a.OnPacket(d) : p.b.OnPacket(d);
        // 0 has to be allowed as well: a bit flipped inside the payload bytes leaves a well-formed
        // packet.
        EXPECT_TRUE(r == 0 || r == 1 || r == 2);
    }
    Packet other;
    other.opcode = 0x56;
    EXPECT_EQ(p.a.OnPacket(other), 1);
}

}  // namespace

#include "net_testing.h"
#include "ovixnet/grouping.h"
#include "ovixnet/keepalive.h"

namespace {

// The ping tests share this clock and nothing resets it between them. A test therefore either sets
// it first or moves it by a difference.
int64_t g_now = 1000;
int64_t TestClock() { return g_now; }

// A started device whose clock the test sets.
struct ClockedDevice {
    nettest::DeviceHolder holder;
    ClockedDevice() {
        EXPECT_EQ(holder.Start("select"), 0u);
        // From here on time moves only when a test changes g_now, so round trips come out as exact
        // numbers.
        holder.impl()->loop()->set_clock(TestClock);
    }
};

struct PingInfo {
    std::vector<int32_t> estimates;
    std::vector<std::string> payloads;
    static void Callback(const Packet* p, const void* info, void* user) {
        auto* r = static_cast<PingInfo*>(user);
        r->estimates.push_back(*static_cast<const int32_t*>(info));
        // The bytes from the read position onward are the payload alone, without the ping's own
        // fields.
        r->payloads.emplace_back(reinterpret_cast<const char*>(p->data()) + p->rpos(),
                                 p->remaining());
    }
};

// Wired like ReliablePair, but over a started device, because round trips are measured with the
// device's clock.
struct PingPair {
    ClockedDevice dev;
    Wire ab, ba;
    CPingPong a, b;
    PingInfo at_a, at_b;
    explicit PingPair(uint32_t window = 100) {
        SPingPongSettings s{0, window};
        EXPECT_EQ(a.Init(dev.holder.device, &ab, 0x70, PingInfo::Callback, &at_a, &s), 0u);
        EXPECT_EQ(b.Init(dev.holder.device, &ba, 0x70, PingInfo::Callback, &at_b, &s), 0u);
    }
};

// Takes the packet by value, so setting the flag and reading the fields leave the queued packet as
// it was for the later flush. The layout is kind, an 8-bit number, then the sender's current
// 32-bit estimate.
std::pair<int, int32_t> ReadPing(Packet p) {
    p.set_flags(kProcessorPacking);
    uint8_t kind, number;
    uint32_t estimate;
    p >> kind >> number >> estimate;
    return {number, static_cast<int32_t>(estimate)};
}

TEST(NetPingPong, RoundTripEstimatesOnBothSides) {
    PingPair p;
    g_now = 1000;
    ASSERT_EQ(p.a.Send(nullptr, 0), 0);
    EXPECT_EQ(ReadPing(p.ab.queue.front()), std::make_pair(0, 0));
    p.ab.FlushTo(&p.b);  // b answers and takes a's estimate (0) as a sample
    EXPECT_EQ(p.b.GetRtt(), 0);
    g_now = 1040;
    p.ba.FlushTo(&p.a);
    EXPECT_EQ(p.a.GetRtt(), 40);  // the first estimate is the first sample
    // One entry shows that a's callback ran when the pong arrived and was given the estimate
    // already updated.
    EXPECT_EQ(p.at_a.estimates, std::vector<int32_t>{40});
    // b pings; a's answer takes b's announcement, and b measures 60 ms.
    ASSERT_EQ(p.b.Send(nullptr, 0), 0);
    p.ba.FlushTo(&p.a);
    EXPECT_EQ(p.a.GetRtt(), 20);  // (40 + 0) / 2
    // b sent its ping at 1040, so an answer arriving at 1100 is the sample of 60.
    g_now = 1100;
    p.ab.FlushTo(&p.b);
    EXPECT_EQ(p.b.GetRtt(), 30);  // (0 + 60) / 2
    // A pong for a number not pending is refused and changes nothing.
    Packet pong(1, kProcessorPacking);
    pong.opcode = 0x70;
    pong << uint8_t{1} << uint8_t{77};
    EXPECT_EQ(p.a.OnPacket(pong), 2);
    EXPECT_EQ(p.a.GetRtt(), 20);
}

TEST(NetPingPong, NumbersWrapPayloadsAndReset) {
    PingPair p;
    // Uses up all 256 values of the 8-bit number without any answer, so the next ping has to reuse
    // a number that is still pending.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(p.a.Send(nullptr, 0), 0);
    p.ab.queue.clear();
    ASSERT_EQ(p.a.Send("0123456789", 10), 0);  // the 257th reuses number 0
    EXPECT_EQ(ReadPing(p.ab.queue.front()).first, 0);
    p.ab.FlushTo(&p.b);
    EXPECT_EQ(p.at_b.payloads, std::vector<std::string>{"0123456789"});
    // Reset between ping and pong: the pong is refused.
    p.a.Reset();
    ASSERT_EQ(p.ba.queue.size(), 1u);
    // The pong answers number 0, which was pending until Reset forgot it. A late answer must not
    // become a sample.
    EXPECT_EQ(p.a.OnPacket(p.ba.queue.front()), 2);
    // A failed write answers 2.
    p.ab.fail_writes = true;
    EXPECT_EQ(p.a.Send(nullptr, 0), 2);
}

TEST(NetPingPong, WindowZeroKeepsTheEstimateAtZero) {
    PingPair p(0);
    p.a.Send(nullptr, 0);
    p.ab.FlushTo(&p.b);
    g_now += 50;
    p.ba.FlushTo(&p.a);
    // The 50 ms round trip is completed, but window 0 averages nothing.
    EXPECT_EQ(p.a.GetRtt(), 0);
}

TEST(NetPingPong, DamagedPacketsAreRefusedCleanly) {
    PingPair p;
    p.a.Send("payload", 7);
    const Packet ping = p.ab.queue.front();
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        std::string bytes(reinterpret_cast<const char*>(ping.data()), ping.size());
        // Odd rounds shorten the ping and even rounds flip one bit. The ping always has header
        // bytes, so the remainder by its size is never taken by zero.
        if (round % 2) {
            bytes.resize(rng() % bytes.size());
        } else {
            bytes[rng() % bytes.size()] ^= static_cast<char>(1u << (rng() % 8));
        }
        Packet d;
        d.opcode = 0x70;
        if (!bytes.empty()) d.write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        const int r = p.b.OnPacket(d);
        EXPECT_TRUE(r == 0 || r == 1 || r == 2);
    }
}

// A one-way arrangement: a groups packets onto ab, the test flushes them into b, and at_b collects
// what b unpacks.
struct GroupPair {
    Unstarted dev;
    Wire ab;
    CGroupingStack a, b;
    Received at_b;
    GroupPair() {
        SGroupingSettings s{0};
        Received unused;
        EXPECT_EQ(a.Init(dev.d, &ab, 0x60, Received::Callback, &unused, &s), 0u);
        EXPECT_EQ(b.Init(dev.d, &ab, 0x60, Received::Callback, &at_b, &s), 0u);
    }
};

// Reads the group header from a copy: the kind, then a 32-bit total of the payload bytes in the
// group.
uint32_t GroupTotal(Packet p) {
    p.set_flags(kProcessorPacking);
    uint8_t kind;
    uint32_t total;
    p >> kind >> total;
    return total;
}

TEST(NetGroupingStack, SplitsAndJoinsInSendingOrder) {
    GroupPair g;
    ASSERT_EQ(g.a.Send("0123456789", 10), 0);
    ASSERT_EQ(g.a.Send(nullptr, 0), 0);
    ASSERT_EQ(g.a.Send("abcde", 5), 0);
    Packet twelve;
    twelve.opcode = 12;
    twelve.write("twelve", 6);
    ASSERT_EQ(g.a.SendPacket(twelve), 0);
    ASSERT_EQ(g.a.SendWithOpcode(7, nullptr, 0), 0);  // empty packets at the end still arrive
    ASSERT_EQ(g.a.SendWithOpcode(8, nullptr, 0), 0);
    g.a.Tick();
    ASSERT_EQ(g.ab.queue.size(), 1u);
    // 10 + 0 + 5 + 6 + 0 + 0 = 21: the total counts payload bytes only, so empty packets and
    // opcodes add nothing. Payloads sent without an opcode arrive as opcode 0 below.
    EXPECT_EQ(GroupTotal(g.ab.queue.front()), 21u);
    g.ab.FlushTo(&g.b);
    using P = std::pair<uint16_t, std::string>;
    EXPECT_EQ(g.at_b.packets,
              (std::vector<P>{
                  {0, "0123456789"}, {0, ""}, {0, "abcde"}, {12, "twelve"}, {7, ""}, {8, ""}}));
    // An empty queue sends nothing.
    g.a.Tick();
    EXPECT_TRUE(g.ab.queue.empty());
}

TEST(NetGroupingStack, ResetDropsWhatWasQueued) {
    GroupPair g;
    g.a.Send("gone", 4);
    g.a.Reset();
    g.a.Send("kept", 4);
    g.a.Tick();
    ASSERT_EQ(g.ab.queue.size(), 1u);
    // 4 and not 8: Reset has to clear the byte total along with the queued payloads, or the header
    // would no longer match the group.
    EXPECT_EQ(GroupTotal(g.ab.queue.front()), 4u);
    g.ab.FlushTo(&g.b);
    ASSERT_EQ(g.at_b.packets.size(), 1u);
    EXPECT_EQ(g.at_b.packets[0].second, "kept");
    // Another kind answers 1; a null callback is refused at Init.
    Packet other(1, kProcessorPacking);
    other.opcode = 0x60;
    other << uint8_t{3};
    EXPECT_EQ(g.b.OnPacket(other), 1);
    CGroupingStack c;
    EXPECT_EQ(c.Init(g.dev.d, &g.ab, 0x60, nullptr, nullptr, nullptr), 8u);
}

TEST(NetGroupingStack, DamagedGroupsAreRefusedCleanly) {
    GroupPair g;
    for (int i = 0; i < 6; ++i) g.a.SendWithOpcode(static_cast<uint16_t>(i), "some bytes", 10);
    g.a.Tick();
    const Packet group = g.ab.queue.front();
    std::mt19937 rng(9);
    for (int round = 0; round < 400; ++round) {
        std::string bytes(reinterpret_cast<const char*>(group.data()), group.size());
        if (round % 2) {
            bytes.resize(rng() % bytes.size());
        } else {
            bytes[rng() % bytes.size()] ^= static_cast<char>(1u << (rng() % 8));
        }
        Packet d;
        d.opcode = 0x60;
        if (!bytes.empty()) d.write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // Cleared every round so that the bound below applies to a single group.
        g.at_b.packets.clear();
        const int r = g.b.OnPacket(d);
        EXPECT_TRUE(r == 0 || r == 1 || r == 2);
        // Damage in the header or the lengths may change how many packets come out. The bound of
        // 70 catches a group that makes the receiver deliver without end.
        EXPECT_LE(g.at_b.packets.size(), 6u + 64u);
    }
}

}  // namespace

#include "framing_testing.h"
#include "ovixnet/framing.h"
#include "ovixnet/reliable.h"

namespace {

// Hands a connection's packets to one processor.
class ProcessorLayer : public nettest::RecLayer {
public:
    // Holds the address of the test's pointer, not the processor itself, because the layer is made
    // before the stacks exist. The test can then switch the processor in or out at any time.
    ProcessorLayer(nettest::Seen* s, IProcessor** target) : RecLayer(s), target_(target) {}
    int OnPacket(const Packet& p) override {
        // Only a packet the processor declares not its own, or one that comes while none is set,
        // goes on to the recording layer. A packet the processor refuses for another reason ends
        // here.
        if (*target_ != nullptr && (*target_)->OnPacket(p) != kProcessorNotMine) return 1;
        return RecLayer::OnPacket(p);
    }

private:
    IProcessor** target_;
};

// Builds a framed connection for each accepted socket and leaves the newest framing where the test
// can reach it. All connections share the one layer.
class FramedServer : public CoreListenerFactory {
public:
    FramedServer(CDevice* device, ILayer* layer) : device_(device), layer_(layer) {}
    Handler* CreateHandler(const Address&) override {
        framing = new CProtocolV1;
        framing->SetLayer(layer_);
        return new SocketHandler(device_->loop(), new CProtocol(device_, device_->loop(), framing));
    }
    // Null until a connection is accepted. It takes no reference of its own, so it is of use only
    // while that connection lives.
    CProtocolV1* framing = nullptr;

private:
    CDevice* device_;
    ILayer* layer_;
};

// Two reliable stacks on both ends of a real framed connection, driven by the device's own
// timers: the payloads arrive in order.
TEST(NetProcessorsOverFraming, ReliableDeliveryThroughDeviceTimers) {
    nettest::DeviceHolder d;
    ASSERT_EQ(d.Start("select", 0, 1), 0u);
    nettest::Seen server_seen, client_seen;
    IProcessor* server_proc = nullptr;
    IProcessor* client_proc = nullptr;
    auto* server_layer = new ProcessorLayer(&server_seen, &server_proc);
    auto* factory = new FramedServer(d.impl(), server_layer);  // the port owns it
    // Port 0 lets the system pick a free port, and BoundAddress then tells the client which one it
    // was.
    TCPPort port(d.impl()->loop(), Address("127.0.0.1:0"), factory, nullptr);
    ASSERT_EQ(port.Listen(), 0u);
    auto* client = new CProtocolV1;
    // The test's own reference keeps the framing usable whatever the connection does with it. The
    // Release at the end matches it.
    client->AddRef();
    ConnectionHandle h;
    SConnectOptions o;
    ASSERT_EQ(d->Connect(&h, port.BoundAddress(), client,
                         new ProcessorLayer(&client_seen, &client_proc), &o)
                  .code,
              0u);
    ASSERT_TRUE(nettest::Pump(d.device, [&] { return client->state() == 1; }));
    // The server's framing exists once a first packet went through.
    Packet hello;
    hello.opcode = 1;
    ASSERT_EQ(client->Write(hello), 0);
    ASSERT_TRUE(nettest::Pump(d.device, [&] { return server_seen.packets.size() == 1; }));
    ASSERT_NE(factory->framing, nullptr);

    ReliableInfo got;
    ReliableInfo unused;
    // Declared after the device, so both stacks are destroyed while it still exists.
    CReliableStack sender, receiver;
    // The first setting is 1 instead of the 0 used by the pairs above: no Tick is called here, so
    // the device has to drive both stacks.
    SReliableSettings s{1, 20, 50};
    ASSERT_EQ(sender.Init(d.device, client, 0x33, ReliableInfo::Callback, &unused, &s), 0u);
    ASSERT_EQ(receiver.Init(d.device, factory->framing, 0x33, ReliableInfo::Callback, &got, &s),
              0u);
    client_proc = &sender;
    server_proc = &receiver;
    std::vector<std::string> sent;
    for (int i = 0; i < 30; ++i) {
        sent.push_back("message " + std::to_string(i));
        sender.Send(sent.back().data(), static_cast<uint32_t>(sent.back().size()));
    }
    // Delivery alone is not enough: the last acknowledgements travel back after it, so the sender
    // must be empty too. The pass limit is ten times Pump's default.
    ASSERT_TRUE(nettest::Pump(
        d.device,
        [&] { return got.payloads.size() == sent.size() && sender.unacknowledged() == 0; },
        200000));
    EXPECT_EQ(got.payloads, sent);
    // The stacks are locals of this test, so the layers must stop pointing at them before the
    // teardown can bring in another packet.
    client_proc = server_proc = nullptr;
    d->DisconnectAll(1);
    client->Release();
}

}  // namespace

#include "ovixnet/crypt.h"
#include "ovixnet/file_transfer.h"
#include "ovixnet/framing_v2.h"

namespace {

TEST(NetCreateEntry, MakesCiphersFramingsAndProcessors) {
    // Each class is released through the interface the create entry hands out.
    struct Counted {
        uint32_t cls;
        // The create entry hands out a void pointer, and a cast from it adjusts no address. Each
        // class therefore has to be cast to the very interface it was handed out as, before going
        // on to the shared base.
        ovix::IRefCounted* (*as)(void*);
    } counted[] = {
        {kClassStreamCipher,
         [](void* p) -> ovix::IRefCounted* { return static_cast<crypt::IStreamCipher*>(p); }},
        {kClassHash, [](void* p) -> ovix::IRefCounted* { return static_cast<crypt::IHash*>(p); }},
        {kClassProtocolV1,
         [](void* p) -> ovix::IRefCounted* { return static_cast<IProtocol*>(p); }},
        {kClassProtocolV2,
         [](void* p) -> ovix::IRefCounted* { return static_cast<IProtocol*>(p); }},
        {kClassProtocolV1Factory,
         [](void* p) -> ovix::IRefCounted* { return static_cast<IProtocolFactory*>(p); }},
        {kClassProtocolV2Factory,
         [](void* p) -> ovix::IRefCounted* { return static_cast<IProtocolFactory*>(p); }},
    };
    for (const Counted& c : counted) {
        ovix::SIdRecord id{c.cls, 1, kModuleId};
        void* out = nullptr;
        ASSERT_EQ(CreateInstance(&id, &out), 0u) << std::hex << c.cls;
        ASSERT_NE(out, nullptr);
        // 0 shows that the create entry's reference was the only one, so this call ends the
        // object.
        EXPECT_EQ(c.as(out)->Release(), 0u);
    }
    // These classes have no reference count for the caller to drop. One Destroy through the common
    // interface ends each of them.
    const uint32_t destroyable[] = {kClassPacketHandlerInvoker, kClassReliableStack, kClassPingPong,
                                    kClassGroupingStack, kClassFileTransfer};
    for (uint32_t cls : destroyable) {
        ovix::SIdRecord id{cls, 1, kModuleId};
        void* out = nullptr;
        ASSERT_EQ(CreateInstance(&id, &out), 0u) << std::hex << cls;
        static_cast<ovix::IDestroyable*>(out)->Destroy();
    }
    // A known class asked for in version 2 is refused with 3, so the version is checked as well as
    // the class.
    ovix::SIdRecord wrong_version{kClassProtocolV1, 2, kModuleId};
    void* out = nullptr;
    EXPECT_EQ(CreateInstance(&wrong_version, &out), 3u);
}

}  // namespace
