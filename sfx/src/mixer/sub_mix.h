// The sub-mix: an intermediate bus that is a source (volume, effect chain,
// output buses with matrices, group) and a render target that sounds and
// other sub-mixes feed.
//
// Threads: any thread may call the operations; the source part's lock guards
// them. The render thread renders the bus inside the master mix's walk.
#pragma once

#include <atomic>
#include <cstdint>

#include "mixer/render_target.h"
#include "oxalib/memory.h"
#include "sfx/mix.h"
#include "voice/source.h"

namespace ovix::OVIX_SFX_NS {

class CSubMix final : public TSourceForwarder<ISubMix>,
                      public IRenderTargetOwner,
                      public oxa::memory::class_linker {
public:
    using oxa::memory::class_linker::operator new;
    using oxa::memory::class_linker::operator delete;

    CSubMix();
    ~CSubMix() override;

    // IVoice / ISource: the source part's operations (TSourceForwarder);
    // the kind is the sub-mix's (4) and the format its own.
    uint32_t GetFormat(SAudioFormat* out) override;
    uint32_t Open(ISystem* system, const SAudioFormat* format) override;
    uint32_t GlideVolume(float gain, uint64_t frames, uint32_t flags) override;
    uint64_t GlideFramesLeft() override;
    // Ends a running glide where it stands, then sets the gain.
    void SetVolume(float gain) override;

    // One block of a glide: the gain at the block's start and at its end,
    // and whether it is the last block before the sounds hold.
    struct SGlideStep {
        bool running = false;
        float from = 0.0f;
        float to = 0.0f;
        bool closes = false;
    };
    // The render pass's step of a running glide, once a pass (the block of
    // `frames` frames of pass `pass`; asked again in the same pass, the same
    // answer), with the voice lock held: the gain moves on to where the glide
    // is at the block's end. Nothing runs: `running` is false.
    SGlideStep StepGlide(uint64_t pass, uint32_t frames);
    // A glide with kGlideHoldsSounds has ended: the sounds hold (read by the
    // render pass, voice lock held).
    bool HoldsSounds() const { return holdsSounds_; }

    // IRenderTargetOwner
    IRenderTarget* BusRenderTarget() override { return &target_; }

    CRenderable& Target() { return target_; }
    bool IsOpened() const { return opened_ != 0; }
    ISubMix* Interface() { return this; }
    // Every sub-mix the engine hands out is one of these (the create entry
    // makes no other kind), so the mixer takes a sound's effect bus back
    // without a dynamic cast on the render path. Null stays null.
    static CSubMix* FromInterface(ISubMix* mix) { return static_cast<CSubMix*>(mix); }

protected:
    uint32_t OnLastRelease() override;
    void OnAttachedToTarget(IRenderTarget* target) override;

private:
    // The gain is stored with its silence bit kept in step (voice lock held).
    void StoreGain(float gain);

    CRenderable target_;
    uint8_t opened_ = 0;
    // The glide (voice lock): from, to, its length and the frames rendered
    // of it, the pass last stepped and the gain that block started from.
    // `gliding_` lets a pass without one skip the lock.
    struct SGlide {
        float from = 0.0f;
        float to = 0.0f;
        uint64_t length = 0;
        uint64_t done = 0;
        uint64_t pass = 0;
        float blockFrom = 0.0f;
        bool holds = false;
    } glide_;
    bool holdsSounds_ = false;
    std::atomic<bool> gliding_{false};
};

// The create entry's body for the sub-mix's class id: 0 with a new sub-mix
// (one reference), 2 without memory, 4 without an out pointer.
uint32_t CreateSubMix(const ovix::SIdRecord* id, void** out);

}  // namespace ovix::OVIX_SFX_NS
