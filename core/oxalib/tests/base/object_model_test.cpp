// Base interfaces, reference counting and the tracking pointers.

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include "oxalib/interfaces.h"
#include "oxalib/memory.h"
#include "oxalib/reference_counted.h"

namespace {

std::atomic<int> g_destroyed{0};

class IThing : public ovix::IService, public ovix::IRefCounted {
public:
    virtual int Value() = 0;
};

class CThing : public IThing,
               public oxa::memory::class_linker,
               public oxa::pointers::reference_counted {
public:
    ~CThing() override { ++g_destroyed; }
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }
    int Value() override { return 7; }
};

TEST(ObjectModel, ReleaseDeletesAtZero) {
    g_destroyed = 0;
    IThing* t = new CThing;
    EXPECT_EQ(t->AddRef(), 2u);
    EXPECT_EQ(t->Release(), 1u);
    EXPECT_EQ(g_destroyed.load(), 0);
    EXPECT_EQ(t->Value(), 7);
    EXPECT_EQ(t->Release(), 0u);
    EXPECT_EQ(g_destroyed.load(), 1);
}

TEST(ObjectModel, ConcurrentReferencesDeleteOnce) {
    g_destroyed = 0;
    constexpr int kRounds = 3000;
    IThing* shared = nullptr;
    // Two long-lived threads and this one race to drop their references each round.
    std::barrier sync(3);
    auto worker = [&] {
        for (int r = 0; r < kRounds; ++r) {
            sync.arrive_and_wait();  // shared is set
            shared->AddRef();
            shared->Release();
            shared->Release();
            sync.arrive_and_wait();  // everyone has dropped
        }
    };
    std::thread a(worker), b(worker);
    for (int r = 0; r < kRounds; ++r) {
        shared = new CThing;
        shared->AddRef();
        shared->AddRef();
        sync.arrive_and_wait();
        shared->Release();
        sync.arrive_and_wait();
        if (g_destroyed.load() != r + 1) break;
    }
    a.join();
    b.join();
    EXPECT_EQ(g_destroyed.load(), kRounds);
}

TEST(ObjectModel, DefaultQueryInterfaceSupportsNothing) {
    CThing* t = new CThing;
    void* out = &out;
    for (uint32_t id : {0u, 1u, 0x35c2ab5bu, 0xffffffffu}) {
        const ovix::SIdRecord rec{id, 1, id};
        EXPECT_EQ(t->QueryInterface(&rec, &out), 7u);
        EXPECT_EQ(out, &out);
    }
    EXPECT_EQ(t->QueryInterface(nullptr, nullptr), 7u);
    t->Release();
}

TEST(ObjectModel, AutoDerefPtrReleases) {
    g_destroyed = 0;
    IThing* t = new CThing;
    {
        ovix::auto_deref_ptr<IThing> a(t);
        t->AddRef();
        ovix::auto_deref_ptr<IThing> b(t);
        EXPECT_EQ(a->Value(), 7);
        b.reset();
        EXPECT_EQ(g_destroyed.load(), 0);
    }
    EXPECT_EQ(g_destroyed.load(), 1);
    ovix::auto_deref_ptr<IThing> c(new CThing);
    IThing* kept = c.detach();
    EXPECT_FALSE(c);
    EXPECT_EQ(kept->Release(), 0u);
}

// A move hands the one reference on (the source is left empty, the old target
// of the destination is released); shared takes a reference of its own; put
// drops the held reference before a creating call writes its new one.
TEST(ObjectModel, AutoDerefPtrMovesSharesAndReceives) {
    g_destroyed = 0;
    std::vector<ovix::auto_deref_ptr<IThing>> held;
    for (int i = 0; i < 20; ++i) held.emplace_back(new CThing);  // reallocations move them
    EXPECT_EQ(g_destroyed.load(), 0);
    ovix::auto_deref_ptr<IThing> first(std::move(held.front()));
    EXPECT_FALSE(held.front());
    held.back() = std::move(first);
    EXPECT_FALSE(first);
    EXPECT_EQ(g_destroyed.load(), 1);  // the last one, replaced
    held.back() = std::move(held.back());
    EXPECT_EQ(held.back()->Value(), 7);
    held.clear();
    EXPECT_EQ(g_destroyed.load(), 20);

    g_destroyed = 0;
    IThing* lent = new CThing;
    {
        auto own = ovix::auto_deref_ptr<IThing>::shared(lent);
        EXPECT_EQ(own.get(), lent);
    }
    EXPECT_EQ(g_destroyed.load(), 0);
    EXPECT_FALSE(ovix::auto_deref_ptr<IThing>::shared(nullptr));
    ovix::auto_deref_ptr<IThing> made(lent);
    auto create = [](IThing** out) {
        *out = new CThing;
        return true;
    };
    EXPECT_TRUE(create(made.put()));
    EXPECT_EQ(g_destroyed.load(), 1);  // the lent one went before the new one came
    EXPECT_NE(made.get(), nullptr);
    made.reset();
    EXPECT_EQ(g_destroyed.load(), 2);
}

// A tracked object whose deallocation checks that every tracking pointer was
// already cleared when its memory is handed back.
class Host : public oxa::pointers::reference_ptr_host_linker<Host> {
public:
    static std::vector<oxa::pointers::reference_ptr<Host>*>* watched;
    static int cleared_at_free;
    static void operator delete(void* p) {
        cleared_at_free = 0;
        for (auto* w : *watched) cleared_at_free += w->get() == nullptr;
        ::operator delete(p);
    }
    int id = 0;
};
std::vector<oxa::pointers::reference_ptr<Host>*>* Host::watched = nullptr;
int Host::cleared_at_free = -1;

TEST(ReferencePtr, HostDeathClearsPointers) {
    Host* h = new Host;
    oxa::pointers::reference_ptr<Host> p1(h), p2, p3;
    p2.reset(h);
    p3.reset(h);
    std::vector<oxa::pointers::reference_ptr<Host>*> watched{&p1, &p2, &p3};
    Host::watched = &watched;
    EXPECT_EQ(h->tracked_count(), 3u);
    EXPECT_EQ(p2.get(), h);
    delete h;
    EXPECT_EQ(Host::cleared_at_free, 3);
    EXPECT_EQ(p1.get(), nullptr);
    EXPECT_EQ(p2.get(), nullptr);
    EXPECT_EQ(p3.get(), nullptr);
    p1.reset();  // harmless after the host is gone
}

TEST(ReferencePtr, ResetRules) {
    Host a, b;
    oxa::pointers::reference_ptr<Host> p;
    p.reset();  // unset to null: nothing
    EXPECT_EQ(p.get(), nullptr);
    p.reset(&a);
    p.reset(&a);  // same target: nothing
    EXPECT_EQ(a.tracked_count(), 1u);
    {
        oxa::pointers::reference_ptr<Host> q(&a);
        EXPECT_EQ(a.tracked_count(), 2u);
        p.reset(&b);
        EXPECT_EQ(a.tracked_count(), 1u);
        EXPECT_EQ(b.tracked_count(), 1u);
    }
    EXPECT_EQ(a.tracked_count(), 0u);
    p.reset();
    EXPECT_EQ(b.tracked_count(), 0u);
}

TEST(ReferencePtr, ConcurrentResets) {
    Host hosts[3];
    constexpr int kThreads = 4;
    constexpr int kPtrs = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            oxa::pointers::reference_ptr<Host> ptrs[kPtrs];
            unsigned x = 99u + t;
            for (int i = 0; i < 20000; ++i) {
                x = x * 1103515245u + 12345u;
                auto& p = ptrs[(x >> 8) % kPtrs];
                const unsigned pick = (x >> 16) % 4;
                p.reset(pick == 3 ? nullptr : &hosts[pick]);
                if (p.get() != (pick == 3 ? nullptr : &hosts[pick])) std::abort();
            }
        });
    }
    for (auto& th : threads) th.join();
    for (Host& h : hosts) EXPECT_EQ(h.tracked_count(), 0u);
}

struct Counted {
    virtual ~Counted() { ++g_destroyed; }
    int v = 5;
};
struct CountedChild : Counted {
    int w = 6;
};

TEST(CountedRef, LastReferenceDeletesOnce) {
    g_destroyed = 0;
    {
        oxa::pointers::counted_ref<Counted> a(new CountedChild);
        oxa::pointers::counted_ref<Counted> b = a;
        oxa::pointers::counted_ref<Counted> c;
        c = b;
        EXPECT_EQ(c->v, 5);
        oxa::pointers::counted_ref<Counted> d = std::move(c);
        EXPECT_FALSE(c);
        a.reset();
        b.reset();
        EXPECT_EQ(g_destroyed.load(), 0);
    }
    EXPECT_EQ(g_destroyed.load(), 1);

    g_destroyed = 0;
    constexpr int kRounds = 3000;
    oxa::pointers::counted_ref<Counted> copies[2];
    std::barrier sync(2);
    std::thread other([&] {
        for (int r = 0; r < kRounds; ++r) {
            sync.arrive_and_wait();  // copies made
            copies[1].reset();
            sync.arrive_and_wait();
        }
    });
    for (int r = 0; r < kRounds; ++r) {
        {
            oxa::pointers::counted_ref<Counted> first(new CountedChild);
            copies[0] = first;
            copies[1] = first;
        }
        sync.arrive_and_wait();
        copies[0].reset();
        sync.arrive_and_wait();
        if (g_destroyed.load() != r + 1) break;
    }
    other.join();
    EXPECT_EQ(g_destroyed.load(), kRounds);
}

}  // namespace
