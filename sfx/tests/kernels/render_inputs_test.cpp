// The bus render pass over a fake tree of targets, sounds and sub-mixes:
// which inputs are rendered, counted, stopped and cleared for, the DoP
// settling at the top of the tree, sub-mixes met twice in one pass, and the
// lock order.
#include "kernels/render_inputs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ovix::OVIX_SFX_NS {
namespace {

struct FakeTarget;

// One struct plays both kinds of input: `type` picks the kind, and `subTarget` is filled in by the
// tests for sub-mixes only. Tests build it positionally, as in `{"shared", kVoiceTypeSubMix}`, so
// `name` and `type` must remain the first two fields.
struct FakeInput {
    std::string name;
    uint32_t type = kVoiceTypeSound;
    uint64_t group = 1;
    uint32_t status = kRenderStatusPlaying;
    bool dop = false;
    uint32_t channels = 2;
    uint32_t renderResult = 512;  // what its per-sound render returns
    FakeTarget* subTarget = nullptr;
    SRenderPassStats* passRecord = nullptr;
    int renders = 0;
};

// `channelBuffers` holds raw pointers into `storage`, so `storage` must not be resized once
// FakeTarget's constructor has set them, and a copied block would still point into the original's
// samples.
struct FakeRender : SMixBusBlock {
    std::string name;
    std::vector<bus_sample_t> storage;
    int passesBegun = 0;
};

// Holds its inputs by plain pointer and owns none of them. That lets one FakeInput sit in two
// targets at once, and it must outlive each pass over either.
struct FakeTarget {
    std::string name;
    FakeRender render;
    std::vector<FakeInput*> inputs;
    std::vector<FakeInput*> pendingAdditions;
    bool isSubMix = false;
    int mixedIntoParent = 0;

    FakeTarget(std::string n, uint32_t channels, int32_t frames) : name(std::move(n)) {
        // Reads the member, since `n` has already been moved from.
        render.name = name;
        render.format.channels = channels;
        render.frames = frames;
        // Planar layout: channel c starts at c * frames, so with 2 channels of 512 frames channel
        // 1 begins at element 512. The nonzero fill makes a skipped clear visible as 7.0.
        render.storage.assign(static_cast<size_t>(channels) * frames, 7.0);  // stale
        for (uint32_t c = 0; c < channels; ++c)
            render.channelBuffers[c] = render.storage.data() + static_cast<size_t>(c) * frames;
    }
};

// The fake neighbours: records every call, in order.
struct FakeTree {
    using Target = FakeTarget*;
    using Render = FakeRender;
    std::vector<std::string> log;
    std::vector<std::string> held;  // locks held now, innermost last
    bool lockOrderBroken = false;

    void Take(const std::string& lock) { held.push_back(lock); }
    // Locks must be released innermost first. With "inputs:master" then "voice:s" held, dropping
    // "inputs:master" sets the flag, which stays set for the life of the tree. The innermost entry
    // is popped even on a mismatch, and a drop with nothing held only sets the flag.
    void Drop(const std::string& lock) {
        if (held.empty() || held.back() != lock) lockOrderBroken = true;
        if (!held.empty()) held.pop_back();
    }

    uint32_t InputCount(Target t) { return static_cast<uint32_t>(t->inputs.size()); }
    bool HasPendingChanges(Target t) { return !t->pendingAdditions.empty(); }
    Render* RenderOf(Target t) { return &t->render; }
    // Null for a plain bus such as the master, which is why RenderSound logs an owner only for
    // sounds inside a sub-mix.
    FakeTarget* OwnerSubMix(Target t) { return t->isSubMix ? t : nullptr; }
    void LockInputs(Target t) { Take("inputs:" + t->name); }
    void UnlockInputs(Target t) { Drop("inputs:" + t->name); }
    // Emptying the list after the append means a later pass does not add the same inputs again.
    void ApplyPendingInputs(Target t, uint32_t) {
        for (FakeInput* in : t->pendingAdditions) t->inputs.push_back(in);
        t->pendingAdditions.clear();
    }
    template <class F>
    void ForEachInput(Target t, F f) {
        // Iterates the live vector, so `f` must not add to or remove from this same target's
        // inputs.
        for (FakeInput* in : t->inputs) f(in);
    }
    void LockVoice(FakeInput* in) { Take("voice:" + in->name); }
    void UnlockVoice(FakeInput* in) { Drop("voice:" + in->name); }
    uint64_t GroupMask(FakeInput* in) { return in->group; }
    uint32_t VoiceType(FakeInput* in) { return in->type; }
    FakeInput* AsSound(FakeInput* in) { return in; }
    Target SubMixTarget(FakeInput* in) { return in->subTarget; }
    uint32_t SoundStatus(FakeInput* in) { return in->status; }
    bool IsDoP(FakeInput* in) { return in->dop; }
    uint32_t SoundChannels(FakeInput* in) { return in->channels; }
    void SetPassRecord(FakeInput* in, SRenderPassStats* s) { in->passRecord = s; }
    // Leaves the other bits alone: playing plus end of stream becomes 0x10 plus end of stream. The
    // log entry is what the tests look for.
    void StopPlayback(FakeInput* in, uint32_t) {
        log.push_back("stop " + in->name);
        in->status = (in->status | 0x10) & ~kRenderStatusPlaying;
    }
    // Returns 0 to render, 1 when the block already holds this pass, and -1 on failure.
    // `passesBegun` counts calls, so repeats and failures are included.
    int32_t BeginPass(Render* r, Render* parent, uint64_t passId, uint64_t mask) {
        ++r->passesBegun;
        if (r->passId == passId) {
            if (r->passMask & ~mask) {
                r->passMask |= mask;
                return 0;
            }
            return 1;
        }
        // Comes after the same-pass check, so a block already rendered in this pass is not failed
        // by another parent. It also comes before `passId` is written, so a failed begin does not
        // mark the block as rendered.
        if (parent != nullptr && parent->frames == 0) return -1;
        r->passId = passId;
        r->passMask = mask;
        r->effectsRun = 0;
        // Only requests the clear; the samples stay stale until ClearBuffers runs and resets the
        // flag.
        r->clearPending = 1;
        return 0;
    }
    void ClearBuffers(Render* r) {
        // True when the innermost lock is a voice lock, meaning the clear happened while an input
        // was being handled. `rfind` with position 0 is a prefix test.
        const bool inWalk = !held.empty() && held.back().rfind("voice:", 0) == 0;
        log.push_back("clear " + r->name + (inWalk ? " in walk" : ""));
        for (bus_sample_t& v : r->storage) v = 0;
        r->clearPending = 0;
    }
    // Touches no samples; the log keeps the first channel and the start frame, so "dop 0 300"
    // means from channel 0, frame 300.
    void FillDoPSilence(Render*, int32_t first, int32_t start) {
        log.push_back("dop " + std::to_string(first) + " " + std::to_string(start));
    }
    uint32_t RenderSound(Target t, FakeInput* sound, FakeTarget* owner, SRenderPassStats*, uint64_t,
                         uint64_t) {
        log.push_back("render " + sound->name + (owner ? " owner " + owner->name : ""));
        ++sound->renders;
        // Adds rather than assigns, and only to frame 0: one render into a cleared block reads
        // 1.0, a second would read 2.0, and one into a stale block 8.0.
        for (uint32_t c = 0; c < t->render.format.channels; ++c)
            t->render.channelBuffers[c][0] += 1.0;
        return sound->renderResult;
    }
    // Moves no audio, only logs and counts. The top of the tree has no parent and returns before
    // either. The parent is cleared on the first mix into it, hence "mix S into A" followed by
    // "clear A in walk".
    int32_t MixIntoParent(Render*, Target self, Target parent, Render* parentRender, uint64_t) {
        if (parent == nullptr) return 0;
        log.push_back("mix " + self->name + " into " + parent->name);
        ++self->mixedIntoParent;
        if (parentRender->clearPending) ClearBuffers(parentRender);
        return 0;
    }
};

// Null parent and parent render make the target the top of the tree; the default mask admits every
// group.
uint32_t RenderMaster(FakeTree& tree, FakeTarget& master, SRenderPassStats& stats, uint64_t pass,
                      uint64_t mask = ~uint64_t{0}) {
    return RenderInputsT(tree, &master, &stats, nullptr, nullptr, pass, mask);
}

TEST(RenderInputs, EmptyBusIsNotBegun) {
    FakeTree tree;
    FakeTarget master("master", 2, 512);
    SRenderPassStats stats{};
    EXPECT_EQ(RenderMaster(tree, master, stats, 1), 0u);
    EXPECT_EQ(master.render.passesBegun, 0);
    // A pending addition is enough to begin, and it is applied before the walk.
    FakeInput a{"a"};
    master.pendingAdditions.push_back(&a);
    EXPECT_EQ(RenderMaster(tree, master, stats, 2), 512u);
    EXPECT_EQ(a.renders, 1);
}

TEST(RenderInputs, WhichSoundInputsAreRenderedClearedAndStopped) {
    struct Row {
        const char* what;
        uint32_t type;
        uint64_t group;
        uint32_t status;
        bool rendered, cleared, stopped, counted;
    };
    const Row rows[] = {
        {"playing", kVoiceTypeSound, 1, kRenderStatusPlaying, true, true, false, true},
        {"out of group", kVoiceTypeSound, 2, kRenderStatusPlaying, false, false, false, false},
        {"stopped", kVoiceTypeSound, 1, 0x10, false, true, false, false},
        {"end of stream", kVoiceTypeSound, 1, kRenderStatusPlaying | kRenderStatusEndOfStream,
         false, true, true, false},
        {"positional bit", kVoiceTypeSound, 1, kRenderStatusPlaying | kRenderStatusPositional,
         false, true, false, false},
        {"positional type", 3, 1, kRenderStatusPlaying, false, false, false, false},
    };
    for (const Row& row : rows) {
        FakeTree tree;
        FakeTarget master("master", 2, 512);
        FakeInput in{"s"};
        in.type = row.type;
        in.group = row.group;
        in.status = row.status;
        master.inputs.push_back(&in);
        SRenderPassStats stats{};
        // 512 is expected even where the sound never renders, so there it can only be the bus's
        // frame count, not the sound's result.
        EXPECT_EQ(RenderMaster(tree, master, stats, 1, 1), 512u) << row.what;
        EXPECT_EQ(in.renders, row.rendered ? 1 : 0) << row.what;
        bool cleared = false;
        // An exact match, so a clear outside the walk, logged as "clear master", does not count.
        // The out-of-group row relies on this: no clear in the walk, yet silence and no pending
        // clear afterwards.
        for (const auto& e : tree.log) cleared |= e == "clear master in walk";
        EXPECT_EQ(cleared, row.cleared) << row.what;
        bool stopped = false;
        for (const auto& e : tree.log) stopped |= e == "stop s";
        EXPECT_EQ(stopped, row.stopped) << row.what;
        // The group test comes first: an input outside it does not even get the pass record.
        EXPECT_EQ(in.passRecord != nullptr, row.group == 1 && row.type == kVoiceTypeSound)
            << row.what;
        // Nothing wrote the block: it is silence, not the previous pass.
        EXPECT_EQ(master.render.channelBuffers[1][5], 0.0) << row.what;
        EXPECT_EQ(master.render.channelBuffers[0][0], row.counted ? 1.0 : 0.0) << row.what;
        EXPECT_EQ(master.render.clearPending, 0) << row.what;
        EXPECT_FALSE(tree.lockOrderBroken);
        EXPECT_TRUE(tree.held.empty());
    }
}

// `shared` is reached through A and again through B. The second BeginPass sees pass 7 already
// recorded and returns 1, so the sound is not rendered again but the finished block is still mixed
// into B.
TEST(RenderInputs, SubMixFeedingTwoBusesRendersOncePerPass) {
    FakeTree tree;
    FakeTarget master("master", 2, 512), busA("A", 2, 512), busB("B", 2, 512), shared("S", 2, 512);
    busA.isSubMix = busB.isSubMix = shared.isSubMix = true;
    FakeInput sound{"x"};
    shared.inputs.push_back(&sound);
    FakeInput sharedIn{"shared", kVoiceTypeSubMix};
    sharedIn.subTarget = &shared;
    busA.inputs.push_back(&sharedIn);
    busB.inputs.push_back(&sharedIn);
    FakeInput aIn{"a", kVoiceTypeSubMix}, bIn{"b", kVoiceTypeSubMix};
    aIn.subTarget = &busA;
    bIn.subTarget = &busB;
    master.inputs = {&aIn, &bIn};
    SRenderPassStats stats{};
    EXPECT_EQ(RenderMaster(tree, master, stats, 7), 512u);
    EXPECT_EQ(sound.renders, 1);
    EXPECT_EQ(shared.mixedIntoParent, 2);  // into A, then into B
    // Each sub-mix clears the block it mixes into first (A, master, B).
    const std::vector<std::string> expected = {
        "clear S in walk", "render x owner S",  "mix S into A",
        "clear A in walk", "mix A into master", "clear master in walk",
        "mix S into B",    "clear B in walk",   "mix B into master"};
    EXPECT_EQ(tree.log, expected);
    EXPECT_FALSE(tree.lockOrderBroken);
    // The next pass renders it again.
    EXPECT_EQ(RenderMaster(tree, master, stats, 8), 512u);
    EXPECT_EQ(sound.renders, 2);
}

// Six bus channels against the sound's two give "dop 2 0", the fill from channel 2 up. A 300-frame
// result in a 512-frame block adds "dop 0 300" for the tail; a full block has no tail. An ordinary
// sound beside it turns `dopOutput` off and no tail is filled.
TEST(RenderInputs, DoPSettlingAtTheTopOfTheTree) {
    struct Row {
        const char* what;
        uint32_t dopFrames;  // what the DoP sound's render returns
        bool ordinaryToo;    // an ordinary sound also renders
        uint8_t dopOutput;
        std::vector<std::string> fills;
    };
    const Row rows[] = {
        {"short DoP block", 300, false, 1, {"dop 2 0", "dop 0 300"}},
        {"full DoP block", 512, false, 1, {"dop 2 0"}},
        {"with ordinary sound", 300, true, 0, {"dop 2 0"}},
        {"DoP renders nothing", 0, false, 1, {"dop 2 0", "dop 0 0", "dop 0 0"}},
    };
    for (const Row& row : rows) {
        FakeTree tree;
        FakeTarget master("master", 6, 512);
        FakeInput dop{"d"};
        dop.dop = true;
        dop.renderResult = row.dopFrames;
        FakeInput plain{"p"};
        master.inputs.push_back(&dop);
        if (row.ordinaryToo) master.inputs.push_back(&plain);
        SRenderPassStats stats{};
        EXPECT_EQ(RenderMaster(tree, master, stats, 1), 512u);
        std::vector<std::string> fills;
        for (const auto& e : tree.log)
            if (e.rfind("dop", 0) == 0) fills.push_back(e);
        EXPECT_EQ(fills, row.fills) << row.what;
        EXPECT_EQ(master.render.dopOutput, row.dopOutput) << row.what;
        // The counters are expected back at zero after a top-level pass, even though a DoP sound
        // was rendered.
        EXPECT_EQ(stats.dopSounds, 0u);
        EXPECT_EQ(stats.dopFrames, 0u);
        EXPECT_EQ(stats.renderedSounds, 0u);
    }
}

TEST(RenderInputs, FailedBeginOrMixReturnsZero) {
    FakeTree tree;
    FakeTarget master("master", 2, 512), sub("sub", 2, 512);
    FakeInput s{"s"};
    sub.inputs.push_back(&s);
    sub.isSubMix = true;
    FakeRender noPeriod;
    noPeriod.frames = 0;
    SRenderPassStats stats{};
    // The parent render passed here is `noPeriod`, not the master's own. Its zero frames make
    // BeginPass return -1, so the call yields 0 and the sound is not touched.
    EXPECT_EQ(RenderInputsT(tree, &sub, &stats, &master, &noPeriod, 1, ~uint64_t{0}), 0u);
    EXPECT_EQ(s.renders, 0);
}

}  // namespace
}  // namespace ovix::OVIX_SFX_NS
