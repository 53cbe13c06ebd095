// The sub-mix: an intermediate bus that is a source (volume, effect chain,
// output buses with matrices, group) and a render target that sounds and
// other sub-mixes feed.
//
// Threads: any thread may call the operations; the source part's lock guards
// them. The render thread renders the bus inside the master mix's walk.
#pragma once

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
    CRenderable target_;
    uint8_t opened_ = 0;
};

// The create entry's body for the sub-mix's class id: 0 with a new sub-mix
// (one reference), 2 without memory, 4 without an out pointer.
uint32_t CreateSubMix(const ovix::SIdRecord* id, void** out);

}  // namespace ovix::OVIX_SFX_NS
