// The render target of a master mix or sub-mix: its bus block, the ordered
// list of sources that feed it, the queued connection changes, and the walk
// that renders one pass of the bus tree below it.
//
// Locks, in nesting order: the owning voice's lock (a master mix's mix lock),
// then the input-list lock, then the pending lock; a parent target's
// input-list lock before a child sub-mix's. While the owning master mix is
// started, AddInput and RemoveInput only queue (pending lock alone), so a
// source never waits for a render in progress; the next pass applies them.
#pragma once

#include <cstdint>
#include <list>

#include "mixer/audio_render.h"
#include "oxalib/mutex.h"
#include "sfx/positional.h"
#include "voice/source.h"

namespace ovix::OVIX_SFX_NS {

class CMasterMix;
class CSoundSW;
class CSubMix;
struct SRenderPassStats;

// What the render target needs of its master mix (defined with the master mix).
bool MasterMixIsStarted(CMasterMix* master);
bool MasterMixIsMuted(CMasterMix* master);

// The positional panning table of a master mix, or null when it has none.
// The master mix's side installs the lookup once (any thread; the lookup
// itself must be callable from the system's task thread); without one no
// table is found and positional sounds keep their matrices.
using MasterPanTableLookup = const SPanTable* (*)(CMasterMix* master);
void SetMasterPanTableLookup(MasterPanTableLookup lookup);
const SPanTable* MasterMixPanTable(CMasterMix* master);

class CRenderable : public IRenderTarget {
public:
    CRenderable();
    virtual ~CRenderable();
    CRenderable(const CRenderable&) = delete;
    CRenderable& operator=(const CRenderable&) = delete;

    // IRenderTarget
    IVoice* OwnerVoice() override { return ownerVoice; }
    uint32_t AddInput(CSource* source, uint32_t flag) override;
    // Also has the source drop its output matrix towards this target.
    void RemoveInput(CSource* source) override;
    void SetInputs(CSource* const* sources, uint32_t count) override;
    IPanningMaster* PanningMaster() override;

    // Moves queued changes into the active inputs; bit 0 of the flags applies
    // only the removals. The caller holds the input-list lock.
    void ApplyPendingChanges(uint32_t flags);
    // Records the owning master mix here and in every sub-mix input, recursively.
    void SetOwnerMaster(CMasterMix* master);
    // Copies the active inputs in order: 0, or 11 when more are connected.
    uint32_t GetInputs(IVoice** inputs, uint32_t* count);

    // The mix walk for one pass: the bus frames when the target rendered, else 0.
    uint32_t RenderBus(SRenderPassStats* stats, CRenderable* parent, AudioRender* parentBus,
                       uint64_t pass, uint64_t groupMask);
    // One playing sound into this bus: the bus frames it accounted for.
    uint32_t RenderSound(CSoundSW* sound, CSource* busVoice, SRenderPassStats* stats, uint64_t pass,
                         uint64_t groupMask);

    uint32_t ActiveCount() const { return static_cast<uint32_t>(inputs_.size()); }
    bool HasPending();

    AudioRender bus;
    IVoice* ownerVoice = nullptr;
    // The sub-mix voice that owns this target (null for a master mix).
    CSubMix* ownerSource = nullptr;
    CMasterMix* ownerMaster = nullptr;
    // Guards the active inputs. Taken after the master mix's lock and the
    // parent bus's input lock, before the inputs' voice locks; a voice holding
    // its own lock only tries it (MaybeApplyNow).
    oxa::threads::recursive_mutex inputsLock;
    // Guards the two pending lists. A leaf, taken under a voice's lock
    // (AddInput, RemoveInput) or the input lock.
    oxa::threads::mutex pendingLock;

private:
    friend struct SRenderTree;
    void MaybeApplyNow();

    std::list<CSource*> inputs_;
    std::list<CSource*> pendingAdd_;
    std::list<CSource*> pendingRemove_;
};

}  // namespace ovix::OVIX_SFX_NS
