/*
 * Runs a chain of effects in place over planar bus buffers and wraps the multiband equaliser in a
 * small holder type. In the chain, one input record passes from effect to effect, its channel
 * count following the last accepted output, while the samples stay in the caller's buffers. The
 * equaliser functions share a holder that owns its effect object, so a holder has to be created
 * before it is updated or processed.
 */
#include "mixer/bus_effects.h"

#include <cstring>

#include "core/services.h"
#include "effects/equaliser.h"
#include "sfx/effect.h"
#include "sfx/effect_types.h"

namespace ovix::OVIX_SFX_NS {

void RunBusEffectChain(const SEffectChainEntry* entries, size_t count,
                       bus_sample_t* const* channels, uint32_t n, uint32_t frames,
                       uint32_t formatChannels, uint8_t effectFlag) {
    bus_sample_t* pointers[8];
    for (uint32_t c = 0; c < 8; ++c) pointers[c] = c < n ? channels[c] : nullptr;
    SRenderBlock in{pointers, frames, formatChannels < n ? formatChannels : n, effectFlag};
    for (size_t e = 0; e < count; ++e) {
        const SEffectChainEntry& entry = entries[e];
        if (!entry.enabled || entry.effect == nullptr) continue;
        // Zero or too large a request means all n buffers: with n = 2, entries of 0, 2 and 6 all
        // get 2, and an entry of 1 gets 1.
        const uint32_t wanted = entry.channels == 0 || entry.channels > n ? n : entry.channels;
        SRenderBlock out{pointers, frames, wanted, effectFlag};
        // A return of 0 skips EndProcess too and leaves `in` as it was, so the next effect sees
        // the channel count of the last accepted output.
        if (entry.effect->Process(&in, &out) == 0) continue;
        if (out.frames != frames) {
            ReportTrap(34, "ProcessEfx",
                       "samples per channel - [%d] of effect output must be the same as input "
                       "buffer samples per channel - [%d]",
                       static_cast<int>(out.frames), static_cast<int>(frames));
        } else if (out.channels > n) {
            ReportTrap(34, "ProcessEfx",
                       "effect output channels[%d] must be more than channels[%d]",
                       static_cast<int>(out.channels), static_cast<int>(n));
        } else if (out.data == nullptr || out.data[0] == nullptr) {
            ReportTrap(34, "ProcessEfx", "effect output data can not be NULL");
        } else {
            // An effect may answer with buffers of its own, told apart by the first pointer alone.
            // They are copied back before EndProcess, so nothing reads them after that call.
            if (out.data[0] != in.data[0]) {
                for (uint32_t j = 0; j < out.channels; ++j)
                    std::memcpy(pointers[j], out.data[j], frames * sizeof(bus_sample_t));
            }
            in.channels = out.channels;
        }
        entry.effect->EndProcess();
    }
}

class CBusEqualiser {
public:
    effect::CSoftwareEffect_EqualiserMB* eq = nullptr;
};

namespace {
// Leaves the 8-byte head zero and fills the rest, so `params` must be non-null and hold
// sizeof(SEffectParams) - 8 readable bytes.
ovix::sfx::SEffectParams MakeBlock(const void* params) {
    ovix::sfx::SEffectParams block;
    std::memset(&block, 0, sizeof block);
    std::memcpy(reinterpret_cast<uint8_t*>(&block) + 8, params, sizeof block - 8);
    return block;
}
}  // namespace

CBusEqualiser* CreateBusEqualiser(const void* params, uint32_t channels, uint32_t rate) {
    const ovix::sfx::SEffectParams block = MakeBlock(params);
    auto* eq = effect::CSoftwareEffect_EqualiserMB::CreateFromCaller(
        block, channels, static_cast<double>(static_cast<float>(rate)));
    if (eq == nullptr) return nullptr;
    auto* holder = new (std::nothrow) CBusEqualiser;
    // The holder does not own the effect yet, so it is deleted here or it would leak.
    if (holder == nullptr) {
        delete eq;
        return nullptr;
    }
    holder->eq = eq;
    return holder;
}

void UpdateBusEqualiser(CBusEqualiser* holder, const void* params) {
    const ovix::sfx::SEffectParams block = MakeBlock(params);
    holder->eq->UpdateFromCaller(block);
    holder->eq->Reset();
}

void ProcessBusEqualiser(CBusEqualiser* holder, bus_sample_t** channels, uint32_t frames,
                         uint32_t channelCount) {
    // One block serves as input and output, so the samples are filtered in place.
    SRenderBlock b{channels, frames, channelCount, 0};
    holder->eq->Process(&b, &b);
}

void DestroyBusEqualiser(CBusEqualiser* holder) {
    // Null is accepted here, whereas updating and processing dereference the holder at once.
    if (holder == nullptr) return;
    delete holder->eq;
    delete holder;
}

}  // namespace ovix::OVIX_SFX_NS
