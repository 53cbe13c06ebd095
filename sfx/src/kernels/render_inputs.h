// The bus render pass over inputs: renders one bus for one pass by mixing
// every input (sounds through the per-sound render, sub-mixes recursively
// through their own buses) into the bus's render block, then hands a
// sub-mix's finished block on to its parent.
//
// The walk is written once, over a Tree that gives it the render targets,
// their inputs and the operations of the mixer and the sounds; the mixer's
// render target calls it with its own Tree (one set of thin forwarding
// functions) and the tests with a fake one. A Tree provides (Target, Input,
// Sound and Owner are its pointer types; Render derives from SMixBusBlock):
//
//   uint32_t InputCount(Target)           count of inputs, under inputsLock
//   bool HasPendingChanges(Target)        additions or removals, under pendingLock
//   Render* RenderOf(Target)              the target's render block
//   Owner OwnerSubMix(Target)             the owning voice when it is a sub-mix
//                                         (voice type 4), else null
//   void LockInputs(Target) / UnlockInputs(Target)     inputsLock (recursive)
//   void ApplyPendingInputs(Target, uint32_t flags)    under inputsLock
//   template <class F> void ForEachInput(Target, F)    list order, under inputsLock
//   void LockVoice(Input) / UnlockVoice(Input)         the input's voice lock
//   uint64_t GroupMask(Input)
//   uint32_t VoiceType(Input)             2 sound, 3 positional, 4 sub-mix, 5 master
//   Sound AsSound(Input)                  the sound of a type-2 input
//   Target SubMixTarget(Input)            the render target of a type-4 input
//   uint32_t SoundStatus(Sound)           the voice status word
//   bool IsDoP(Sound)                     the stream carries DSD over PCM
//   uint32_t SoundChannels(Sound)         the stream format's channel count
//   void SetPassRecord(Sound, SRenderPassStats*)
//   void StopPlayback(Sound, uint32_t flags)
//   int32_t BeginPass(Render*, Render* parent, uint64_t passId, uint64_t groupMask)
//   void ClearBuffers(Render*)            zeros every channel, clearPending 0
//   void FillDoPSilence(Render*, int32_t firstChannel, int32_t startFrame)
//   uint32_t RenderSound(Target, Sound, Owner, SRenderPassStats*, uint64_t passId,
//                        uint64_t groupMask)
//   int32_t MixIntoParent(Render*, Target self, Target parent, Render* parentRender,
//                         uint64_t passId)
//
// Threads: the thread that renders the master mix's pass. Lock order: the
// target's inputsLock, the input's voice lock, then (a sub-mix input) the
// sub-mix's locks one after another and its inputsLock inside the recursive
// call. Nothing is allocated here.
#pragma once

#include <cstdint>

#include "kernels/mix_job.h"

namespace ovix::OVIX_SFX_NS {

class CMasterMix;

// The pass record: one per master mix, handed down unchanged through the
// whole tree of one pass and written only by the rendering thread.
struct SRenderPassStats {
    CMasterMix* master;       // the master mix that renders
    uint32_t dopSounds;       // DoP sound inputs met in this pass
    uint32_t dopFrames;       // bus frames delivered by DoP sounds in this pass
    uint32_t renderedSounds;  // other sounds whose render returned non-zero
};

inline constexpr uint32_t kVoiceTypeSound = 2;
inline constexpr uint32_t kVoiceTypeSubMix = 4;
inline constexpr uint32_t kRenderStatusPlaying = 0x20;
inline constexpr uint32_t kRenderStatusEndOfStream = 0x80000;
inline constexpr uint32_t kRenderStatusPositional = 0x8000000;

// Renders `target`'s bus for the pass `passId` with the group mask. `parent`
// and `parentRender` are null for a master mix. Returns the bus `frames` when
// the pass completed, 0 when there was nothing to render or the pass failed.
template <class Tree>
uint32_t RenderInputsT(Tree& tree, typename Tree::Target target, SRenderPassStats* stats,
                       typename Tree::Target parent, typename Tree::Render* parentRender,
                       uint64_t passId, uint64_t groupMask) {
    using Render = typename Tree::Render;

    // Anything to render at all? (A bus with nothing is not even begun.)
    tree.LockInputs(target);
    const uint32_t count = tree.InputCount(target);
    tree.UnlockInputs(target);
    if (count == 0 && !tree.HasPendingChanges(target)) return 0;

    Render* render = tree.RenderOf(target);
    const int32_t begun = tree.BeginPass(render, parentRender, passId, groupMask);
    if (begun < 0) return 0;

    if (begun == 0) {
        // A sub-mix's volume and silence bits apply to its own sounds.
        const auto owner = tree.OwnerSubMix(target);

        render->dopOutput = 0;
        render->soundMark = 0;
        tree.LockInputs(target);
        tree.ApplyPendingInputs(target, 0);
        tree.ForEachInput(target, [&](auto input) {
            tree.LockVoice(input);
            if ((tree.GroupMask(input) & ~groupMask) == 0) {
                const uint32_t type = tree.VoiceType(input);
                if (type == kVoiceTypeSound) {
                    const auto sound = tree.AsSound(input);
                    const uint32_t status = tree.SoundStatus(sound);
                    bool play = (status & kRenderStatusPlaying) != 0 &&
                                (status & kRenderStatusPositional) == 0;
                    tree.SetPassRecord(sound, stats);
                    if ((status & kRenderStatusEndOfStream) != 0) {
                        tree.StopPlayback(sound, 0);
                        play = false;
                    }
                    // The first sound input of the pass clears the bus, played or not.
                    if (render->clearPending == 1) tree.ClearBuffers(render);
                    const bool dop = tree.IsDoP(sound);
                    if (dop) {
                        ++stats->dopSounds;
                        const uint32_t channels = tree.SoundChannels(sound);
                        if (render->format.channels > channels) {
                            tree.FillDoPSilence(render, static_cast<int32_t>(channels), 0);
                        }
                    }
                    if (play) {
                        const uint32_t n =
                            tree.RenderSound(target, sound, owner, stats, passId, groupMask);
                        if (n != 0) {
                            if (dop) {
                                stats->dopFrames += n;
                            } else {
                                ++stats->renderedSounds;
                                render->soundMark = AddToSoundMark(render->soundMark, sound);
                            }
                        } else if (dop) {
                            tree.FillDoPSilence(render, 0, 0);
                        }
                    }
                } else if (type == kVoiceTypeSubMix) {
                    const auto sub = tree.SubMixTarget(input);
                    tree.LockInputs(sub);
                    const uint32_t subCount = tree.InputCount(sub);
                    tree.UnlockInputs(sub);
                    if (subCount != 0 || tree.HasPendingChanges(sub)) {
                        // The sub-mix adds its finished bus into this one itself.
                        RenderInputsT(tree, sub, stats, target, render, passId, groupMask);
                    }
                }
            }
            tree.UnlockVoice(input);
        });
        tree.UnlockInputs(target);

        // No input cleared or wrote the block: it still holds the previous
        // pass. Deliver silence rather than repeat it.
        if (render->clearPending == 1) tree.ClearBuffers(render);

        // At the top of the tree the DoP counters of the whole pass decide
        // whether the block carries DoP data.
        if (parentRender == nullptr) {
            if (stats->dopFrames != 0 && stats->renderedSounds == 0) {
                render->dopOutput = 1;
                if (stats->dopFrames < static_cast<uint32_t>(render->frames)) {
                    tree.FillDoPSilence(render, 0, static_cast<int32_t>(stats->dopFrames));
                }
            } else if (stats->dopFrames == 0 && stats->dopSounds != 0 &&
                       stats->renderedSounds == 0) {
                render->dopOutput = 1;
                tree.FillDoPSilence(render, 0, 0);
            }
            stats->renderedSounds = 0;
            stats->dopSounds = 0;
            stats->dopFrames = 0;
        }
    }

    if (tree.MixIntoParent(render, target, parent, parentRender, passId) < 0) return 0;
    return static_cast<uint32_t>(render->frames);
}

}  // namespace ovix::OVIX_SFX_NS
