// The software effect host: life cycle, result codes, parameter hand-over,
// instance making and the render-thread entry, also under concurrency.
#include "effects/effect_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "effect_test_support.h"
#include "sfx/result.h"

namespace {

using namespace effect_test;
namespace sfxns = ovix::OVIX_SFX_NS;
using sfxns::CEffectSoftware;
using sfxns::SEffectFormat;
using sfxns::SRenderBlock;

// The host is reference counted, so a HostPtr gives back its one reference through Release and
// never deletes the object itself.
struct HostDeleter {
    void operator()(CEffectSoftware* e) const { e->Release(); }
};
using HostPtr = std::unique_ptr<CEffectSoftware, HostDeleter>;

// Makes a host holding the single reference that the returned pointer will release. A null result
// stays harmless to the deleter, since unique_ptr doesn't call it for null.
HostPtr NewHost() {
    void* out = nullptr;
    EXPECT_EQ(sfxns::CreateEffectObject(nullptr, &out), 0u);
    // The void pointer carries an IEffect pointer, so it has to become one again before the
    // downcast. Casting straight to CEffectSoftware would be wrong if that base does not sit at
    // the object's start.
    return HostPtr(static_cast<CEffectSoftware*>(static_cast<sfxns::IEffect*>(out)));
}

// Slots 0 to 3 are the target level, the window in seconds and the lower and upper gain limits.
// Tests override single slots to force clamping.
SEffectParams AgcParams() {
    SEffectParams p = MakeParams(12);
    p.SetSlotF(0, 0.0f);
    p.SetSlotF(1, 0.08f);
    p.SetSlotF(2, -90.0f);
    p.SetSlotF(3, 90.0f);
    return p;
}

// Slot 0 is written as a signed integer, not a float. Algorithms 0 and 1 make instances; any other
// value makes Prepare fail.
SEffectParams PitchParams(int32_t algorithm) {
    SEffectParams p = MakeParams(9);
    p.SetSlotI(0, algorithm);
    p.SetSlotF(1, 12.0f);
    return p;
}

// Takes a host through the required order, Initialize and then Prepare, with a descriptor whose
// type matches the block.
HostPtr Prepared(const SEffectParams& p, uint32_t channels, uint32_t rate = 48000) {
    HostPtr h = NewHost();
    const SEffectDescriptor d = MakeDescriptor(p.EffectType);
    EXPECT_EQ(h->Initialize(&d, &p), 0u);
    const SEffectFormat f{channels, rate, 64};
    EXPECT_EQ(h->Prepare(&f), 0u);
    return h;
}

TEST(EffectHost, InitializeChecksItsArguments) {
    HostPtr h = NewHost();
    SEffectDescriptor d = MakeDescriptor(12);
    const SEffectParams p = AgcParams();
    EXPECT_EQ(h->Initialize(nullptr, &p), 3u);
    EXPECT_EQ(h->Initialize(&d, nullptr), 3u);
    // Each pass starts from a fresh copy of the good descriptor, so exactly one zero channel entry
    // is present and must cause the refusal by itself.
    for (int i = 0; i < 3; ++i) {
        SEffectDescriptor bad = d;
        bad.OutputChannels[i] = 0;
        EXPECT_EQ(h->Initialize(&bad, &p), 3u);
        bad = d;
        bad.InputChannels[i] = 0;
        EXPECT_EQ(h->Initialize(&bad, &p), 3u);
    }
    // These are the gaps in the list of types that EnumerateEffects reports, plus values past its
    // end. The descriptor still says 12, so it is the block's type that is refused.
    for (uint32_t type : {0u, 7u, 8u, 15u, 17u, 18u, 20u, 99u}) {
        const SEffectParams other = MakeParams(type);
        EXPECT_EQ(h->Initialize(&d, &other), 7u) << type;
    }
    // A width mask of 0 is accepted and replaced: it reads back as 3 below. The refused calls
    // above don't stop this one from succeeding.
    d.SampleWidths = 0;
    ASSERT_EQ(h->Initialize(&d, &p), 0u);
    SEffectDescriptor back;
    // The fill pattern shows which bytes GetDescriptor wrote: after a 12-byte request EffectType
    // must still read 0xcccccccc.
    std::memset(&back, 0xcc, sizeof(back));
    EXPECT_EQ(h->GetDescriptor(nullptr, 264), 3u);
    EXPECT_EQ(h->GetDescriptor(&back, 12), 0u);  // only the first 12 bytes
    EXPECT_EQ(back.InterfaceId, d.InterfaceId);
    EXPECT_EQ(back.EffectType, 0xccccccccu);
    // A size beyond the structure must be cut to the descriptor's own 264 bytes, or the copy would
    // run past the local variable.
    EXPECT_EQ(h->GetDescriptor(&back, 1000), 0u);
    EXPECT_EQ(back.SampleWidths, 3u);
    EXPECT_EQ(back.EffectType, 12u);
}

TEST(EffectHost, NothingWorksBeforePrepare) {
    HostPtr h = NewHost();
    const SEffectDescriptor d = MakeDescriptor(12);
    SEffectParams p = AgcParams();
    p.SetSlotF(2, 50.0f);  // never clamped before preparation
    p.SetSlotF(3, 10.0f);
    ASSERT_EQ(h->Initialize(&d, &p), 0u);
    SEffectParams back;
    float values[4] = {};
    EXPECT_EQ(h->GetParameters(&back), 9u);
    EXPECT_EQ(h->GetParameterValues(1, values, 4), 9u);
    EXPECT_EQ(h->SetParameters(&p), 9u);
    EXPECT_EQ(h->SetParameterValues(1, values, 4), 9u);
    // The empty mask is answered before the check for preparation, which is why this call succeeds
    // where the one above returns 9.
    EXPECT_EQ(h->SetParameterValues(0, values, 4), 0u);  // mask 0: nothing to do
    // The state is checked before the arguments: null pointers still give 9, not an argument
    // error.
    EXPECT_EQ(h->GetResponse(0, nullptr, nullptr), 9u);
    EXPECT_EQ(h->Reset(), 0u);
    EXPECT_EQ(h->OnEnable(), 0u);
    EXPECT_EQ(h->Reserved17(), 7u);

    Planar buf(2, 16);
    buf.ch[0].assign(16, 0.25);
    SRenderBlock in = buf.block(), out{};
    // For Process 0 means that no processing took place, unlike the other calls, where 0 is
    // success. The samples must stay as they were.
    EXPECT_EQ(h->Process(&in, &out), 0u);
    EXPECT_EQ(buf.ch[0][3], 0.25);

    const SEffectFormat f24{2, 48000, 24};
    // An unsupported sample width leaves no instance behind, and the same host can be prepared
    // afterwards with a valid format.
    EXPECT_EQ(h->Prepare(&f24), 34u);
    EXPECT_EQ(h->InstanceCount(), 0u);
    const SEffectFormat f{2, 48000, 64};
    ASSERT_EQ(h->Prepare(&f), 0u);
    ASSERT_EQ(h->GetParameters(&back), 0u);
    // The lower limit of 50 is above the upper one of 10, so it is pulled down to 10 and both
    // limits end up equal.
    EXPECT_EQ(back.SlotF(2), 10.0f);  // clamped at preparation
    EXPECT_EQ(back.SlotF(3), 10.0f);
    EXPECT_EQ(h->Unprepare(), 0u);
    EXPECT_EQ(h->GetParameters(&back), 9u);
}

TEST(EffectHost, SlotOperations) {
    HostPtr h = Prepared(AgcParams(), 2);
    const float in[3] = {6.0f, 0.5f, -20.0f};
    // Values are indexed by slot, not packed. Mask 0x5 selects slots 0 and 2, so in[0] and in[2]
    // are stored while in[1], 0.5, is skipped.
    ASSERT_EQ(h->SetParameterValues(0x5, in, 3), 0u);
    float out[3] = {0, 0, 0};
    ASSERT_EQ(h->GetParameterValues(0x7, out, 3), 0u);
    EXPECT_EQ(out[0], 6.0f);
    EXPECT_EQ(out[1], 0.08f);  // slot 1 untouched
    EXPECT_EQ(out[2], -20.0f);
    float many[65] = {};
    EXPECT_EQ(h->SetParameterValues(1, many, 65), 3u);
    EXPECT_EQ(h->GetParameterValues(1, many, 65), 3u);
    // Reading with an empty mask or a count of 0 is an error, whereas writing with either is a
    // successful no-op.
    EXPECT_EQ(h->GetParameterValues(0, many, 4), 3u);
    EXPECT_EQ(h->GetParameterValues(1, many, 0), 3u);
    EXPECT_EQ(h->GetParameterValues(1, nullptr, 4), 3u);
    EXPECT_EQ(h->SetParameterValues(1, nullptr, 4), 3u);
    EXPECT_EQ(h->SetParameterValues(1, many, 0), 0u);
    // Written slots are clamped.
    const float big = 100.0f;
    ASSERT_EQ(h->SetParameterValues(1, &big, 1), 0u);
    ASSERT_EQ(h->GetParameterValues(1, out, 1), 0u);
    EXPECT_EQ(out[0], 18.0f);

    SEffectParams other = MakeParams(13);
    // A block of another type can't replace the parameters of prepared instances. The refusal
    // leaves the stored type and the clamped 18 in place.
    EXPECT_EQ(h->SetParameters(&other), 3u);
    SEffectParams back;
    ASSERT_EQ(h->GetParameters(&back), 0u);
    EXPECT_EQ(back.SlotF(0), 18.0f);
    EXPECT_EQ(back.EffectType, 12u);
}

TEST(EffectHost, EnumeratesImplementedTypes) {
    HostPtr h = NewHost();
    struct Seen {
        std::vector<uint32_t> types;
        uint32_t answer;
    } seen{{}, 1};
    // The lambda captures nothing and reaches its state through the user pointer. Its return value
    // steers the walk: nonzero goes on, 0 stops.
    auto cb = [](const SEffectDescriptor* d, uint32_t size, void* user) -> uint32_t {
        auto* s = static_cast<Seen*>(user);
        EXPECT_EQ(size, 264u);
        EXPECT_STREQ(d->Name, ovix::sfx::EffectTypeName(d->EffectType));
        EXPECT_EQ(d->SampleWidths, ByBuild(2u, 1u));
        EXPECT_EQ(d->InputChannels[2], 8);
        EXPECT_EQ(std::strlen(d->Vendor), 20u);
        s->types.push_back(d->EffectType);
        return s->answer;
    };
    EXPECT_EQ(h->EnumerateEffects(cb, &seen), 14u);
    EXPECT_EQ(seen.types, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 16, 19}));
    seen = {{}, 0};
    // The entry at which the callback stops is counted too, so an immediate stop returns 1 and not
    // 0.
    EXPECT_EQ(h->EnumerateEffects(cb, &seen), 1u);
    EXPECT_EQ(h->EnumerateEffects(nullptr, &seen), 0u);
}

TEST(EffectHost, PerChannelInstances) {
    HostPtr h = Prepared(PitchParams(0), 2);
    EXPECT_EQ(h->InstanceCount(), 2u);
    EXPECT_EQ(h->GetResponse(0, nullptr, nullptr), 7u);  // per-channel: no curve

    Planar three(3, 32);
    SRenderBlock in = three.block(), out{};
    // Two instances can't serve three channels, so the block is refused. The one-channel block
    // below is accepted, as fewer channels than prepared are allowed.
    EXPECT_EQ(h->Process(&in, &out), 0u);

    Planar one(1, 32);
    one.ch[0].assign(32, 1.0);
    in = one.block();
    ASSERT_EQ(h->Process(&in, &out), 1u);
    // With no target given in out, the work is done in place and the host fills out with the
    // input's pointers, frames and channels.
    EXPECT_EQ(out.data, in.data);
    EXPECT_EQ(out.frames, 32u);
    EXPECT_EQ(out.channels, 1u);
    EXPECT_EQ(one.ch[0][0], 0.0);  // the shifter's latency: silence comes out first

    // An algorithm other than 0 and 1 makes nothing; the preparation fails
    // with no instance and no empty entry left behind.
    HostPtr bad = NewHost();
    const SEffectParams p = PitchParams(5);
    const SEffectDescriptor d = MakeDescriptor(9);
    ASSERT_EQ(bad->Initialize(&d, &p), 0u);
    const SEffectFormat f{2, 48000, 64};
    EXPECT_EQ(bad->Prepare(&f), 2u);
    EXPECT_EQ(bad->InstanceCount(), 0u);
    EXPECT_EQ(bad->Process(&in, &out), 0u);
    // With no channel nothing is made and that is no failure.
    const SEffectFormat none{0, 48000, 64};
    EXPECT_EQ(h->Unprepare(), 0u);
    EXPECT_EQ(h->Prepare(&none), 0u);
    EXPECT_EQ(h->InstanceCount(), 0u);
}

TEST(EffectHost, SingleInstanceTypesAndRounding) {
    HostPtr h = Prepared(AgcParams(), 6);
    EXPECT_EQ(h->InstanceCount(), 1u);
    ASSERT_TRUE(h->FirstInstance()->allChannels);
    float x[3] = {0, 1, 2}, y[2] = {0, 0};
    sfxns::SEffectValues vx{x, 3}, vy{y, 2};
    ASSERT_EQ(h->GetResponse(0, &vx, &vy), 0u);
    EXPECT_EQ(y[1], 0.0f);
    // The caller's rounding mode survives every call.
    std::fesetround(FE_UPWARD);
    Planar buf(6, 64);
    SRenderBlock in = buf.block(), out{};
    EXPECT_EQ(h->Process(&in, &out), 1u);
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    // The rounding mode belongs to the thread and would otherwise carry over into later tests.
    std::fesetround(FE_TONEAREST);
}

// The block decides the type: a reverb descriptor with a distortion block
// makes one distortion instance per channel.
TEST(EffectHost, TheBlockChoosesTheType) {
    HostPtr h = NewHost();
    const SEffectDescriptor d = MakeDescriptor(1);
    SEffectParams p = MakeParams(3);
    const float v[] = {0.2f, -26, 8000, 3600, 3600};
    for (int i = 0; i < 5; ++i) p.SetSlotF(i, v[i]);
    ASSERT_EQ(h->Initialize(&d, &p), 0u);
    const SEffectFormat f{2, 48000, 64};
    ASSERT_EQ(h->Prepare(&f), 0u);
    EXPECT_EQ(h->InstanceCount(), 2u);
    EXPECT_EQ(h->FirstInstance()->effectType, 3u);
    EXPECT_FALSE(h->FirstInstance()->allChannels);
}

// Instances run with rounding toward zero: a gain stage's products come out
// as that mode rounds them.
TEST(EffectHost, ProcessingRoundsTowardZero) {
    SEffectParams p = MakeParams(16);
    p.Put<uint32_t>(8, 1);
    ovix::sfx::SCrossoverOutput o{};
    o.gainDb = -3.0f;
    p.Put(12, o);
    HostPtr h = Prepared(p, 1);
    auto x = Noise(4096, 1.0, 3);
    Planar buf(1, 4096);
    for (size_t i = 0; i < x.size(); ++i) {
        // The factor fills the low bits so that the products are inexact; with short values both
        // rounding modes could give the same result.
        x[i] = static_cast<Sample>(x[i] * 1.000000123456789);  // all the sample's bits in use
        buf.ch[0][i] = static_cast<Sample>(x[i]);
    }
    SRenderBlock in = buf.block(), out{};
    ASSERT_EQ(h->Process(&in, &out), 1u);
    // -3 dB is 10^(-3/20) = 10^-0.15, about 0.708. Reading a volatile keeps the compiler from
    // computing the products ahead of time or moving them across the fesetround calls.
    volatile double gain = static_cast<double>(::exp10f(-0.15f));
    std::vector<Sample> nearest(x.size()), zero(x.size());
    for (size_t i = 0; i < x.size(); ++i) nearest[i] = static_cast<Sample>(gain * x[i]);
    std::fesetround(FE_TOWARDZERO);
    for (size_t i = 0; i < x.size(); ++i) zero[i] = static_cast<Sample>(gain * x[i]);
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(buf.ch[0], zero);
    // Shows that the input tells the two modes apart; without this the equality above could hold
    // for either.
    EXPECT_NE(buf.ch[0], nearest);
}

// Deletes itself in Destroy, so it must be allocated with new. The counter lives outside the
// object and can be read after its end.
struct CountingListener : ovix::sfx::IEffectEventListener {
    explicit CountingListener(int* c) : destroyed(c) {}
    void Destroy() override {
        ++*destroyed;
        delete this;
    }
    int* destroyed;
};

TEST(EffectHost, ListenersAreOwned) {
    int destroyed = 0;
    {
        HostPtr h = NewHost();
        auto* a = new CountingListener(&destroyed);
        auto* b = new CountingListener(&destroyed);
        EXPECT_EQ(h->AddEventListener(nullptr), 0u);
        EXPECT_EQ(h->AddEventListener(a), 0u);
        EXPECT_EQ(h->AddEventListener(a), 0u);  // the repeat is dropped, not destroyed
        EXPECT_EQ(h->AddEventListener(b), 0u);
        // A listener added again behind another one is owned once: destroying
        // it twice would free it twice.
        EXPECT_EQ(h->AddEventListener(a), 0u);
        EXPECT_EQ(h->AddRef(), 2u);
        EXPECT_EQ(h->Release(), 1u);
        EXPECT_EQ(destroyed, 0);
    }
    // Four successful adds of two objects end in one Destroy each, when the HostPtr drops the last
    // reference.
    EXPECT_EQ(destroyed, 2);
}

// Parameter writers race the render thread; every block sees either the old
// or the new parameters, never a torn update.
TEST(EffectHost, ConcurrentParametersAndProcessing) {
    HostPtr h = Prepared(AgcParams(), 2);
    std::atomic<bool> stop{false};
    std::atomic<int> processed{0};
    std::thread render([&] {
        Planar buf(2, 256);
        // Runs until the writers are done and at least 20 blocks have been processed, so a quick
        // finish by the writers can't leave the test empty.
        while (!stop.load() || processed.load() < 20) {
            // Processing is in place, so the input is written anew each time; otherwise the gain
            // would build up from block to block.
            for (auto& c : buf.ch) c.assign(256, 0.1);
            SRenderBlock in = buf.block(), out{};
            if (h->Process(&in, &out) == 1) ++processed;
            for (double v : buf.ch[0]) ASSERT_TRUE(std::isfinite(v));
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                SEffectParams p = AgcParams();
                // Targets run from -18 to 18, and t shifts each writer so that they store
                // different values at the same step.
                p.SetSlotF(0, static_cast<float>((i + t) % 37) - 18.0f);
                p.SetSlotF(1, 0.001f * static_cast<float>(1 + i % 50));
                ASSERT_EQ(h->SetParameters(&p), 0u);
                // Mask 1 << 3 picks slot 3 alone, so the three leading zeros are never stored. The
                // upper limit moves between 0 and 9 and stays above the lower one of -90.
                const float values[4] = {0.0f, 0.0f, 0.0f, static_cast<float>(i % 10)};
                ASSERT_EQ(h->SetParameterValues(1u << 3, values, 4), 0u);
                if (i % 50 == 0) {
                    ASSERT_EQ(h->Reset(), 0u);
                }
            }
        });
    }
    // The writers are joined before stop is set, so the render thread keeps processing during all
    // of their updates.
    for (auto& w : writers) w.join();
    stop = true;
    render.join();
    EXPECT_GT(processed.load(), 0);
}

}  // namespace
