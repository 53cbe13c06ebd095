// Band records, band sections and the multiband equaliser, against
// audio-EQ-cookbook designs filtered by scipy.
#include "effects/equaliser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "effect_test_support.h"
#include "effects/effect_host.h"

namespace {

using namespace effect_test;
namespace fx = ovix::OVIX_SFX_NS::effect;
namespace sfxns = ovix::OVIX_SFX_NS;
using fx::CSoftwareEffect_EqualiserMB;

constexpr uint32_t kEqualiserFrames = 2048;

// Widening a float to double is exact, so the reference designs its filters from the very values
// the effect sees: 0.7f is written as 0.69999998807907104, not as 0.7.
std::string RecordsJson(const std::vector<SBandRecord>& rs) {
    std::string s = "[";
    for (size_t i = 0; i < rs.size(); ++i) {
        const SBandRecord& r = rs[i];
        if (i) s += ",";
        s += "[" + std::to_string(r.kind) + "," + Num(r.frequency) + "," +
             std::to_string(r.widthForm) + "," + Num(r.width) + "," + Num(r.gain) + "]";
    }
    return s + "]";
}

// A reference case: each channel's band list and its input.
struct Scenario {
    // Both lists are indexed by channel. There may be more inputs than sets; the extra ones belong
    // to channels without bands and never reach the reference.
    std::vector<std::vector<SBandRecord>> sets;
    std::vector<std::vector<double>> inputs;
};

// The samples go out planar, all of channel 0 and then all of channel 1, one channel per band set.
// The frame count is read from the first input, so there must be at least one input and all must
// have the same length.
ReferenceJob MakeJob(const Scenario& sc) {
    ReferenceJob job;
    job.mode = "bandsets";
    job.json = "\"fs\":" + Num(kRate) + ",\"frames\":" + std::to_string(sc.inputs[0].size()) +
               ",\"sets\":[";
    for (size_t c = 0; c < sc.sets.size(); ++c) {
        if (c) job.json += ",";
        job.json += RecordsJson(sc.sets[c]);
        job.data.insert(job.data.end(), sc.inputs[c].begin(), sc.inputs[c].end());
    }
    job.json += "]";
    return job;
}

// Undoes the planar layout of MakeJob: 4096 values for 2 channels become two lists of 2048. The
// inner condition only keeps a channel count of 0 from dividing by zero.
std::vector<std::vector<double>> Split(const std::vector<double>& out, size_t channels) {
    std::vector<std::vector<double>> r(channels);
    const size_t frames = out.size() / (channels ? channels : 1);
    for (size_t c = 0; c < channels; ++c)
        r[c].assign(out.begin() + c * frames, out.begin() + (c + 1) * frames);
    return r;
}

// The count is separate from the list so that a test can claim more bands than it supplies; the
// remaining records stay zero. Records past the sixtieth are dropped because they would overwrite
// the table address at byte 1216.
SEffectParams SharedBlock(const std::vector<SBandRecord>& rs, uint32_t count) {
    SEffectParams p = MakeParams(14);
    p.Put<uint32_t>(8, count);
    for (size_t i = 0; i < rs.size() && i < 60; ++i) p.Put(16 + 20 * i, rs[i]);
    return p;
}

// Eight records of which six are filters, using all three width forms 0, 1 and 2.
std::vector<SBandRecord> SomeBands() {
    return {{12, 250.0f, 0, 0.7f, 4.0f},  {11, 500.0f, 1, 1.0f, -6.0f},
            {11, 900.0f, 0, 2.0f, 0.0f},  // 0 dB peaking: not a filter, skipped
            {11, 3000.0f, 1, 0.5f, 5.0f}, {13, 6000.0f, 2, 1.0f, -3.0f},
            {1, 15000.0f, 0, 0.8f, 0.0f}, {4, 40.0f, 0, 0.7071f, 0.0f},
            {0, 1000.0f, 0, 1.0f, 0.0f}};  // kind 0: skipped
}

Scenario SharedScenario() {
    const auto bands = SomeBands();
    const auto x = Noise(kEqualiserFrames, 0.5, 11);
    std::vector<double> x2(x.size());
    // The second channel is a scaled, inverted copy of the first. With equal inputs, channels that
    // shared or swapped their running state could go unnoticed. Halving is exact in binary, so the
    // copy adds no rounding.
    for (size_t i = 0; i < x.size(); ++i) x2[i] = -0.5 * x[i];
    return {{bands, bands}, {x, x2}};
}

Scenario LayoutScenario() {
    Scenario sc;
    for (uint32_t c = 0; c < 8; ++c) {
        // Every channel has its own frequencies, gains and noise, so filtering with a neighbour's
        // bands misses the reference. Channel 0 peaks at 200 Hz with 3 dB, channel 7 at 2650 Hz
        // with 10 dB.
        sc.sets.push_back({{11, 200.0f + 350.0f * c, 0, 1.5f, 3.0f + c},
                           {12, 120.0f + 30.0f * c, 0, 0.7f, -2.0f - c}});
        sc.inputs.push_back(Noise(512, 0.5, 100 + c));
    }
    return sc;
}

Scenario PerChannelScenario() {
    Scenario sc;
    // The four positions cover the combinations: a filter on both channels, on neither, and twice
    // on channel 1 only, once against a 0 dB band and once against an empty record.
    sc.sets = {
        {{11, 300, 0, 1, 4}, {0, 0, 0, 0, 0}, {11, 800, 0, 1, 0}, {0, 0, 0, 0, 0}},
        {{11, 500, 1, 1, -4}, {0, 0, 0, 0, 0}, {11, 900, 0, 2, 5}, {11, 4000, 0, 1, 6}},
    };
    for (uint32_t c = 0; c < 6; ++c) sc.inputs.push_back(Noise(1024, 0.5, 40 + c));
    return sc;
}

Scenario SharedThenPerChannelScenario() {
    const auto x = Noise(kEqualiserFrames, 0.5, 9);
    // Both channels get the same noise but opposite corrections, +6 dB at 1000 Hz and -8 dB at
    // 3000 Hz, so only the bands can make their outputs differ.
    return {{{{11, 1000, 0, 1, 6}}, {{11, 3000, 0, 2, -8}}}, {x, x}};
}

Scenario HostScenario() {
    const auto x = Noise(kEqualiserFrames, 0.5, 21);
    return {{{{11, 700, 0, 1, 5}}, {{12, 300, 0, 0.7f, -6}}}, {x, x}};
}

// Holds the reference outputs that the tests below compare with. They are computed once for the
// whole suite, because starting Python for every test would be slow.
class Equaliser : public ::testing::Test {
protected:
    // Looked up by case name, then by channel, then by frame.
    static std::map<std::string, std::vector<std::vector<double>>> refs;

    static void SetUpTestSuite() {
        // The per-channel case passes on only the first two of its six inputs, those with a band
        // set. The names are the keys the tests use, so the two must stay in step.
        const std::pair<const char*, Scenario> cases[] = {
            {"shared", SharedScenario()},
            {"layouts", LayoutScenario()},
            {"perchannel",
             Scenario{PerChannelScenario().sets,
                      {PerChannelScenario().inputs[0], PerChannelScenario().inputs[1]}}},
            {"sharedthen", SharedThenPerChannelScenario()},
            {"host", HostScenario()},
        };
        std::vector<ReferenceJob> jobs;
        for (const auto& c : cases) jobs.push_back(MakeJob(c.second));
        std::string error;
        ASSERT_TRUE(RunReferences(jobs, error)) << error;
        // Results are paired with cases by position, which works because the jobs were built in
        // the same order.
        for (size_t i = 0; i < jobs.size(); ++i)
            refs[cases[i].first] = Split(jobs[i].out, cases[i].second.sets.size());
    }
};

std::map<std::string, std::vector<std::vector<double>>> Equaliser::refs;

// Runs a fresh block through the effect in two halves.
std::vector<std::vector<double>> RunBlocks(fx::ISoftwareEffect<Sample>& e,
                                           const std::vector<std::vector<double>>& inputs,
                                           uint32_t channels) {
    // The samples are copied in, so the caller's inputs stay intact for comparison. There may be
    // more inputs than channels; the extra ones are ignored.
    Planar buf(channels, static_cast<uint32_t>(inputs[0].size()));
    for (uint32_t c = 0; c < channels; ++c)
        for (size_t i = 0; i < inputs[c].size(); ++i)
            buf.ch[c][i] = static_cast<Sample>(inputs[c][i]);
    // Two calls instead of one make the filters carry their state across a block boundary: 2048
    // frames run as 1024 and 1024. The length must be even, or the last frame would stay
    // unprocessed.
    const uint32_t half = static_cast<uint32_t>(inputs[0].size() / 2);
    for (uint32_t part = 0; part < 2; ++part) {
        std::vector<Sample*> ptrs(channels);  // exactly the block's channel count
        for (uint32_t c = 0; c < channels; ++c) ptrs[c] = buf.ch[c].data() + part * half;
        sfxns::SRenderBlock in{ptrs.data(), half, channels, 0}, out{};
        e.Process(&in, &out);
        // The effect works in place, so the output block has to name the same pointer array as the
        // input block.
        EXPECT_EQ(out.data, in.data);
    }
    std::vector<std::vector<double>> r(channels);
    for (uint32_t c = 0; c < channels; ++c) r[c].assign(buf.ch[c].begin(), buf.ch[c].end());
    return r;
}

// Builds with 64-bit samples must agree with the reference to 1e-9. With 32-bit samples the
// rounding of the samples themselves is much coarser, hence 1e-5.
double EqualiserTolerance() { return ByBuild(1e-9, 1e-5); }

// Kinds 11, 12 and 13 do nothing without gain, so a gain of 0, or one as small as 1e-7, makes them
// invalid. Kind 1 ignores the gain but needs a frequency and a width above zero. Kind 20 passes:
// this check does not ask whether a section can be built, which is what SetBandFilter decides.
TEST(BandFilter, Validity) {
    EXPECT_FALSE(fx::IsValidBand({11, 1000, 0, 1, 0}));
    EXPECT_TRUE(fx::IsValidBand({11, 1000, 0, 1, 0.5f}));
    EXPECT_FALSE(fx::IsValidBand({12, 1000, 0, 1, 0}));
    EXPECT_FALSE(fx::IsValidBand({13, 1000, 0, 1, 1e-7f}));
    EXPECT_TRUE(fx::IsValidBand({1, 1000, 0, 1, 0}));
    EXPECT_FALSE(fx::IsValidBand({1, 0, 0, 1, 0}));
    EXPECT_FALSE(fx::IsValidBand({1, 1000, 0, 0, 0}));
    EXPECT_FALSE(fx::IsValidBand({0, 1000, 0, 1, 3}));
    EXPECT_TRUE(fx::IsValidBand({20, 1000, 0, 1, 0}));
}

TEST(BandFilter, SlotsKeepOrReplaceSections) {
    fx::FilterSlot slot = nullptr;
    // The kind passes the validity check but has no section, so the call fails and the empty slot
    // stays empty.
    ASSERT_FALSE(fx::SetBandFilter(slot, {20, 1000, 0, 1, 0}, kRate));
    EXPECT_EQ(slot, nullptr);

    // The record is bounded on its way into the section: 30000 Hz drops to 48000 / 2 - 20 = 23980,
    // and the zero width rises to the floor.
    ASSERT_TRUE(fx::SetBandFilter(slot, {11, 30000, 0, 0, 3}, kRate));
    fx::BandSection* first = slot;
    EXPECT_EQ(slot->setup.frequency, 23980.0f);
    EXPECT_EQ(slot->setup.width, 0.000001f);
    EXPECT_EQ(slot->sampleRate, kRate);
    // Made-up state values act as markers: if they survive the next call the section was updated,
    // and if they are gone it was rebuilt.
    slot->s1 = 0.25;
    slot->s2 = -0.5;
    ASSERT_TRUE(fx::SetBandFilter(slot, {11, 2000, 0, 1, 3}, kRate));
    EXPECT_EQ(slot, first);  // same object, state kept
    EXPECT_EQ(slot->s1, 0.25);
    EXPECT_EQ(slot->setup.frequency, 2000.0f);
    // A different kind needs a new section. The check looks at the state and not at the address,
    // since an allocator may hand out the same address again.
    ASSERT_TRUE(fx::SetBandFilter(slot, {12, 2000, 0, 1, 3}, kRate));
    EXPECT_EQ(slot->kind, 12);
    EXPECT_EQ(slot->s1, 0.0);  // a new object starts from rest

    // Kind 2 is stored as a section of kind 1, so the kind of a section can differ from the kind
    // that was asked for.
    ASSERT_TRUE(fx::SetBandFilter(slot, {2, 2000, 0, 1, 0}, kRate));
    EXPECT_EQ(slot->kind, 1);
    slot->s1 = 1.0;
    ASSERT_TRUE(fx::SetBandFilter(slot, {2, 2000, 0, 1, 0}, kRate));
    EXPECT_EQ(slot->s1, 0.0);  // occlusion kinds are rebuilt on every call

    // An all-zero record succeeds and yields kind 14, whose b0 of 1 and b1 of 0 let the signal
    // through. This is the filler for channels that have no filter at a band another channel uses.
    ASSERT_TRUE(fx::SetBandFilter(slot, {0, 0, 0, 0, 0}, kRate));
    EXPECT_EQ(slot->kind, 14);
    EXPECT_EQ(slot->b0, 1.0);
    EXPECT_EQ(slot->b1, 0.0);
    fx::ClearSlot(slot);
}

TEST_F(Equaliser, SharedBandsMatchScipy) {
    const Scenario sc = SharedScenario();
    CSoftwareEffect_EqualiserMB eq(SharedBlock(sc.sets[0], 8), 2, kRate, nullptr);
    // Eight records go in, and the 0 dB peak and the kind 0 record take no slot.
    EXPECT_EQ(eq.BandsInUse(), 6u);
    const auto& ref = refs["shared"];
    const auto got = RunBlocks(eq, sc.inputs, 2);
    EXPECT_LT(MaxDiff(got[0], ref[0]), EqualiserTolerance());
    EXPECT_LT(MaxDiff(got[1], ref[1]), EqualiserTolerance());
    // The other channels carry pass-through objects with channel 0's coefficients.
    for (uint32_t k = 0; k < eq.BandsInUse(); ++k) {
        EXPECT_EQ(eq.Slot(1, k)->b0, eq.Slot(0, k)->b0);
        EXPECT_EQ(eq.Slot(1, k)->f2, eq.Slot(0, k)->f2);
    }
}

TEST_F(Equaliser, UnbuildableOrMissingBandsPassAudio) {
    auto bands = SomeBands();
    const auto x = Noise(256, 0.5, 3);
    // Three ways to end up without bands: none given, only one without effect, and a set that
    // would give six filters if its last record could be built.
    std::vector<std::vector<SBandRecord>> cases = {{}, {{11, 500, 0, 1, 0}}, bands};
    cases[2].push_back({15, 500, 0, 1, 2});  // one kind above 13 spoils the set
    for (const auto& rs : cases) {
        CSoftwareEffect_EqualiserMB eq(SharedBlock(rs, static_cast<uint32_t>(rs.size())), 1, kRate,
                                       nullptr);
        EXPECT_EQ(eq.BandsInUse(), 0u);
        // The comparison is exact because the signal must be left untouched. That also holds with
        // 32-bit samples, since the noise contains only values a float can represent.
        EXPECT_EQ(RunBlocks(eq, {x}, 1)[0], x);
    }
    // A count of 70 reads 60 records: the unbuildable ones after them are never seen.
    SEffectParams p = SharedBlock({}, 70);
    // A gain of 0.5 dB makes each of these records a real filter, so the number in use equals the
    // number of records read.
    for (uint32_t i = 0; i < 60; ++i) p.Put(16 + 20 * i, SBandRecord{11, 1000, 0, 1, 0.5f});
    CSoftwareEffect_EqualiserMB eq(p, 1, kRate, nullptr);
    EXPECT_EQ(eq.BandsInUse(), 60u);
}

// Every pairing of the channel count an instance was made for and the
// channel count of a block: channels below both are filtered by their own
// bands, every other channel is left alone, and the block's pointer array is
// never read beyond its count.
TEST_F(Equaliser, ChannelLayouts) {
    Scenario sc = LayoutScenario();
    auto& sets = sc.sets;
    const auto& inputs = sc.inputs;
    const auto& ref = refs["layouts"];
    std::vector<const SBandRecord*> table;
    // The table points into the scenario's own vectors, which must not grow or go away before the
    // capture below.
    for (auto& s : sets) table.push_back(s.data());
    SEffectParams p = MakeParams(14);
    p.Put<uint32_t>(8, 2);
    p.Put<uint32_t>(12, 8);
    p.Put<uint64_t>(1216, reinterpret_cast<uintptr_t>(table.data()));
    ovix::sfx::SEqualiserBandSets copy;
    ASSERT_TRUE(ovix::sfx::CaptureEqualiserBandSets(p, copy));
    for (uint32_t made = 1; made <= 8; ++made) {
        for (uint32_t block = 1; block <= 8; ++block) {
            // Each of the 64 pairings gets a new instance, so no filter state leaks from one
            // layout into the next. The captured sets are shared by all of them.
            CSoftwareEffect_EqualiserMB eq(p, made, kRate, &copy);
            ASSERT_EQ(eq.ChannelsInUse(), made);
            const auto got = RunBlocks(eq, inputs, block);
            for (uint32_t c = 0; c < block; ++c) {
                // For an instance made for 2 channels and a block of 5, channels 0 and 1 must
                // match the reference while 2 to 4 must equal their input exactly. Made for 5 with
                // a block of 2, only channels 0 and 1 exist to be checked.
                if (c < made)
                    EXPECT_LT(MaxDiff(got[c], ref[c]), EqualiserTolerance())
                        << made << " " << block << " " << c;
                else
                    EXPECT_EQ(got[c], inputs[c]) << made << " " << block << " " << c;
            }
        }
    }
}

TEST_F(Equaliser, PerChannelSets) {
    Scenario sc = PerChannelScenario();
    auto& sets = sc.sets;
    std::vector<const SBandRecord*> table = {sets[0].data(), sets[1].data()};
    SEffectParams p = MakeParams(14);
    p.Put<uint32_t>(8, 4);
    p.Put<uint32_t>(12, 2);
    p.Put<uint64_t>(1216, reinterpret_cast<uintptr_t>(table.data()));
    ovix::sfx::SEqualiserBandSets copy;
    ASSERT_TRUE(ovix::sfx::CaptureEqualiserBandSets(p, copy));
    // The instance is made for six channels but only two have band sets, so two are in use and the
    // other four must pass through unchanged.
    CSoftwareEffect_EqualiserMB eq(p, 6, kRate, &copy);
    // Band 1 is nowhere a filter and is skipped; band 3 is a filter on
    // channel 1 only, so channel 0 gets a pass-through object in that slot.
    EXPECT_EQ(eq.BandsInUse(), 3u);
    EXPECT_EQ(eq.ChannelsInUse(), 2u);
    // Slots count only the bands kept: bands 0, 2 and 3 occupy slots 0, 1 and 2, so band 3 is
    // found in slot 2.
    EXPECT_EQ(eq.Slot(0, 2)->kind, 14);
    const auto& inputs = sc.inputs;
    const auto& ref = refs["perchannel"];
    const auto got = RunBlocks(eq, inputs, 6);
    EXPECT_LT(MaxDiff(got[0], ref[0]), EqualiserTolerance());
    EXPECT_LT(MaxDiff(got[1], ref[1]), EqualiserTolerance());
    for (uint32_t c = 2; c < 6; ++c) EXPECT_EQ(got[c], inputs[c]);
}

TEST_F(Equaliser, UpdatesKeepStateAndResetClearsIt) {
    auto bands = SomeBands();
    CSoftwareEffect_EqualiserMB eq(SharedBlock(bands, 8), 1, kRate, nullptr);
    const auto x = Noise(kEqualiserFrames, 0.5, 5);
    // This run serves only to leave non-zero state in the sections; its output is not needed.
    RunBlocks(eq, {x}, 1);
    fx::BandSection* before = eq.Slot(0, 0);
    // The kind stays the same, so the update can change the coefficients of the existing section.
    // Replacing it would drop the running state in the middle of the signal.
    bands[0].gain = 6.0f;  // only a gain changes
    eq.Update(SharedBlock(bands, 8));
    EXPECT_EQ(eq.Slot(0, 0), before);
    EXPECT_NE(eq.Slot(0, 0)->s1, 0.0);  // the running state came back from the cache

    // After Reset the equaliser answers like a fresh one.
    eq.Reset();
    CSoftwareEffect_EqualiserMB fresh(SharedBlock(bands, 8), 1, kRate, nullptr);
    // Exact equality is possible because both instances have the same bands and must start from
    // the same state. Any state that survived the reset would change the first samples.
    EXPECT_EQ(RunBlocks(eq, {x}, 1), RunBlocks(fresh, {x}, 1));
}

// A shared set copied into another channel's section must not be mistaken
// for that channel's own section once the channels get separate sets.
TEST_F(Equaliser, SharedThenPerChannel) {
    Scenario sc = SharedThenPerChannelScenario();
    // Both channels start on the shared 1000 Hz band, which leaves channel 1 with a section built
    // from channel 0's record.
    CSoftwareEffect_EqualiserMB eq(SharedBlock(sc.sets[0], 1), 2, kRate, nullptr);
    auto& sets = sc.sets;
    std::vector<const SBandRecord*> table = {sets[0].data(), sets[1].data()};
    SEffectParams p = MakeParams(14);
    p.Put<uint32_t>(8, 1);
    p.Put<uint32_t>(12, 2);
    p.Put<uint64_t>(1216, reinterpret_cast<uintptr_t>(table.data()));
    ovix::sfx::SEqualiserBandSets copy;
    ASSERT_TRUE(ovix::sfx::CaptureEqualiserBandSets(p, copy));
    // The new sets are handed over before the update, so that the update builds from them and not
    // from the shared records.
    eq.SetBandSets(&copy);
    eq.Update(p);
    eq.Reset();
    const auto& ref = refs["sharedthen"];
    const auto got = RunBlocks(eq, sc.inputs, 2);
    EXPECT_LT(MaxDiff(got[0], ref[0]), EqualiserTolerance());
    // Channel 1 is the critical one: its reference has only the 3000 Hz cut, so a left-over 1000
    // Hz boost would be far outside the tolerance.
    EXPECT_LT(MaxDiff(got[1], ref[1]), EqualiserTolerance());
}

// The host copies the per-channel sets when a block is handed over and never
// follows the address stored in its block again.
TEST_F(Equaliser, HostCopiesBandSetsAtHandOver) {
    const Scenario sc = HostScenario();
    const auto& sets = sc.sets;
    const auto& x = sc.inputs[0];
    const auto& ref = refs["host"];

    void* obj = nullptr;
    ASSERT_EQ(sfxns::CreateEffectObject(nullptr, &obj), 0u);
    // The pointer went through void*, so it is first turned back into the interface type and only
    // then into the class. A direct cast would skip any address adjustment between the two.
    auto* host = static_cast<sfxns::CEffectSoftware*>(static_cast<sfxns::IEffect*>(obj));
    {
        // The records and the table are owned by this inner scope, so everything after it has to
        // run on the host's own copy. The gain changed at the end would pull channel 0 away from
        // its 5 dB reference if the host read the records late.
        auto owned = std::make_unique<std::vector<std::vector<SBandRecord>>>(sets);
        auto table = std::make_unique<std::vector<const SBandRecord*>>();
        for (auto& s : *owned) table->push_back(s.data());
        SEffectParams p = MakeParams(14);
        p.Put<uint32_t>(8, 1);
        p.Put<uint32_t>(12, 2);
        p.Put<uint64_t>(1216, reinterpret_cast<uintptr_t>(table->data()));
        const SEffectDescriptor d = MakeDescriptor(14);
        ASSERT_EQ(host->Initialize(&d, &p), 0u);
        // The caller's records change and then go away before preparation.
        (*owned)[0][0].gain = -20.0f;
    }
    const sfxns::SEffectFormat f{2, static_cast<uint32_t>(kRate), 64};
    ASSERT_EQ(host->Prepare(&f), 0u);
    // Slot writes hand over the same copy (the band count stays 1).
    float one;
    const uint32_t count = 1;
    // The call takes floats, but the band count is an integer, so its bit pattern is copied.
    // Assigning the number would store the bits of 1.0f, which read as an integer are 1065353216.
    std::memcpy(&one, &count, sizeof(count));
    ASSERT_EQ(host->SetParameterValues(1, &one, 1), 0u);

    Planar buf(2, kEqualiserFrames);
    for (uint32_t i = 0; i < kEqualiserFrames; ++i)
        buf.ch[0][i] = buf.ch[1][i] = static_cast<Sample>(x[i]);
    sfxns::SRenderBlock in = buf.block(), out{};
    // Success is 1 here, whereas the setup calls above report it as 0.
    ASSERT_EQ(host->Process(&in, &out), 1u);
    const std::vector<double> c0(buf.ch[0].begin(), buf.ch[0].end());
    const std::vector<double> c1(buf.ch[1].begin(), buf.ch[1].end());
    EXPECT_LT(MaxDiff(c0, ref[0]), EqualiserTolerance());
    EXPECT_LT(MaxDiff(c1, ref[1]), EqualiserTolerance());
    host->Release();
}

// The master mix's own equaliser takes its copy from the caller's block while
// it is live; later updates use that copy.
TEST_F(Equaliser, DirectOwnerCopiesAtUpdate) {
    const Scenario sc = HostScenario();
    auto owned = std::make_unique<std::vector<std::vector<SBandRecord>>>(sc.sets);
    auto table = std::make_unique<std::vector<const SBandRecord*>>();
    for (auto& s : *owned) table->push_back(s.data());
    SEffectParams p = MakeParams(14);
    p.Put<uint32_t>(8, 1);
    p.Put<uint32_t>(12, 2);
    p.Put<uint64_t>(1216, reinterpret_cast<uintptr_t>(table->data()));
    // It starts from an empty block, without bands or a table address, so the sets can only come
    // from the update that follows.
    std::unique_ptr<CSoftwareEffect_EqualiserMB> eq(
        CSoftwareEffect_EqualiserMB::CreateFromCaller(MakeParams(14), 2, kRate));
    ASSERT_TRUE(eq);
    EXPECT_EQ(eq->BandsInUse(), 0u);
    // This is the call that reads through the caller's address, so it must come before the records
    // and the table are released.
    eq->UpdateFromCaller(p);
    eq->Reset();
    owned.reset();
    table.reset();
    // The block still carries the old address and both counts. Matching the reference afterwards
    // shows that the bands were rebuilt from the copy.
    eq->Update(p);  // the stored address is gone and is not followed
    const auto got = RunBlocks(*eq, sc.inputs, 2);
    EXPECT_LT(MaxDiff(got[0], refs["host"][0]), EqualiserTolerance());
    EXPECT_LT(MaxDiff(got[1], refs["host"][1]), EqualiserTolerance());
}

}  // namespace
