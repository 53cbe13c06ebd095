// The engine's effect interface, as a voice's or a bus's effect chain sees
// it, with the block record the render pass hands to an effect.
//
// Threads: the bus render thread calls Process and EndProcess; the player's
// threads call the parameter operations; the voice's chain set-up calls
// Prepare and Unprepare. An implementation serialises them with its own lock.
// AddRef and Release may come from any thread.
#pragma once

#include <cstdint>

#include "oxalib/interfaces.h"
#include "sfx/build.h"
#include "sfx/effect_types.h"

namespace ovix::OVIX_SFX_NS {

// Block record of the render pass: planar channels of the build's sample type.
// The record does not own the channel arrays.
struct SRenderBlock {
    bus_sample_t** data;  // one pointer per channel
    uint32_t frames;
    uint32_t channels;
    uint8_t flag;
};
static_assert(sizeof(SRenderBlock) == 24);

// The sample format an effect is prepared for.
struct SEffectFormat {
    uint32_t channels;
    uint32_t sampleRate;
    uint32_t bitsPerSample;  // 32 or 64 (float samples)
};

// A float array with its length, as response queries take and fill them.
struct SEffectValues {
    float* values;
    uint32_t count;
};

// Called by EnumerateEffects with a descriptor, its size (264) and the user
// value; answering 0 ends the enumeration.
using EffectEnumerateCallback = uint32_t (*)(const ovix::sfx::SEffectDescriptor* descriptor,
                                             uint32_t size, void* user);

// Results are the engine's result codes (sfx/result.h): 0 success, 2 no
// instance could be made, 3 bad argument or a block of another type, 7 not
// supported, 9 not prepared, 34 unsupported sample format.
class IEffect : public ovix::IRefCounted {
public:
    using IEventListener = ovix::sfx::IEffectEventListener;

    // Copies min(length, 264) bytes of the effect's descriptor.
    virtual uint32_t GetDescriptor(void* destination, uint32_t length) = 0;
    // Calls back once per implemented type; answers the number of calls.
    virtual uint32_t EnumerateEffects(EffectEnumerateCallback callback, void* user) = 0;
    // Stores the descriptor and the block (unclamped). The caller keeps both.
    virtual uint32_t Initialize(const ovix::sfx::SEffectDescriptor* descriptor,
                                const ovix::sfx::SEffectParams* params) = 0;
    virtual uint32_t GetParameters(ovix::sfx::SEffectParams* destination) = 0;
    // Slots 0..count-1 selected by the mask bits; values are the slots' raw 32 bits.
    virtual uint32_t GetParameterValues(uint64_t mask, float* destination, uint32_t count) = 0;
    virtual uint32_t SetParameters(const ovix::sfx::SEffectParams* params) = 0;
    virtual uint32_t SetParameterValues(uint64_t mask, const float* source, uint32_t count) = 0;
    virtual uint32_t Prepare(const SEffectFormat* format) = 0;
    virtual uint32_t Unprepare() = 0;
    virtual uint32_t Reset() = 0;
    virtual uint32_t OnEnable() = 0;
    // Answers 1 when it produced output into `out`, 0 when the block is to
    // stay as it was.
    virtual uint32_t Process(SRenderBlock* in, SRenderBlock* out) = 0;
    virtual uint32_t EndProcess() = 0;
    virtual uint32_t Reserved17() = 0;
    virtual uint32_t GetResponse(uint32_t index, SEffectValues* x, SEffectValues* y) = 0;
    // Takes ownership of the listener.
    virtual uint32_t AddEventListener(IEventListener* listener) = 0;

protected:
    ~IEffect() override = default;
};

}  // namespace ovix::OVIX_SFX_NS
