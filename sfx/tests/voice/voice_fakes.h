// Stand-ins for the voice tests: a concrete voice, a bus that is its own
// render target, and an effect that records what the chain does with it.
#pragma once

#include <atomic>
#include <cstring>
#include <vector>

#include "sfx/effect.h"
#include "sfx/voice.h"
#include "voice/source.h"

namespace ovix::OVIX_SFX_NS::testing_voice {

// Builds float formats and minimal voice, bus and effect objects whose state tests can set or read
// directly. A voice gets its format through Open, and adding it to a bus lists it, raises its
// attach count and runs its attach hook under the voice lock. The effect answers calls with preset
// values and keeps counters, so a test can check which calls reached it and with which format.
inline SAudioFormat FloatFormat(uint32_t channels, uint32_t rate, uint32_t mask = 0) {
    SAudioFormat f = kUnsetAudioFormat;
    f.sampleKind = kSampleKindFloat;
    f.channels = channels;
    f.bitsPerSample = 32;
    f.sampleRate = rate;
    // A mask of 0 means the default for the channel count, so a format whose mask really is 0 has
    // to be made afterwards, for instance with TestVoice::SetMask(0).
    f.channelMask = mask != 0 ? mask : DefaultChannelMask(channels);
    return f;
}

// A voice of any kind with a fixed format.
class TestVoice final : public CSource {
public:
    explicit TestVoice(uint32_t kind = kVoiceKindSubMix) : CSource(kind) {}
    uint32_t GetFormat(SAudioFormat* out) override {
        // Until Open has run, or after a test clears hasFormat, the call fails with 3 and leaves
        // *out untouched.
        if (out == nullptr || !hasFormat) return 3;
        *out = format_;
        return 0;
    }
    // The format and its flag are stored before PrepareFormat runs, so a GetFormat call from
    // inside it already succeeds with the new format.
    void Open(const SAudioFormat& f) {
        format_ = f;
        hasFormat = true;
        PrepareFormat(nullptr, nullptr);
    }
    void MakePositional() { positional_ = new SPositionalParams(DefaultPositionalParams()); }
    uint32_t MatrixMapping() override { return mapping; }
    // Changes only the stored mask; PrepareFormat is not run again, so whatever Open prepared
    // stays as it was.
    void SetMask(uint32_t mask) { format_.channelMask = mask; }

    bool hasFormat = false;
    uint32_t mapping = 0;
};

// A bus voice (master mix or sub-mix kind) that is its own render target.
class TestBus final : public IVoice, public IRenderTargetOwner, public IRenderTarget {
public:
    TestBus(uint32_t kind, const SAudioFormat& f) : kind_(kind), format_(f) {}
    // IUserData / IRefCounted
    void SetUserData(ovix::IDestroyable*) override {}
    ovix::IDestroyable* GetUserData() override { return nullptr; }
    // The count is a constant and Release deletes nothing: the test owns the bus and decides its
    // lifetime.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    // IVoice
    uint32_t GetType() override { return kind_; }
    uint64_t GetId() override { return 0; }
    uint32_t GetFormat(SAudioFormat* out) override {
        if (out == nullptr || !formatOk) return 3;
        *out = format_;
        return 0;
    }
    void SetVolume(float) override {}
    float GetVolume() override { return 1.0f; }
    uint32_t SetChannelVolumes(const float*, uint32_t) override { return 0; }
    uint32_t GetChannelVolumes(float*, uint32_t) override { return 0; }
    void SetVolumeRange(float, float) override {}
    void GetVolumeRange(float*, float*) override {}
    void SetMute(bool) override {}
    bool IsMuted() override { return false; }
    uint32_t ReservedOperation(void*, uint32_t) override { return 7; }
    // IRenderTargetOwner
    IRenderTarget* BusRenderTarget() override { return this; }
    // IRenderTarget
    IVoice* OwnerVoice() override { return this; }
    // Listing and counting come before the hook, so OnAttachToBus sees the voice already attached.
    // Adding the same voice twice gives two entries and raises its count by 2.
    uint32_t AddInput(CSource* voice, uint32_t) override {
        inputs.push_back(voice);
        voice->AttachCount().fetch_add(1);
        voice->LockVoice();
        voice->OnAttachToBus(this);
        voice->UnlockVoice();
        return 0;
    }
    // Drops the first matching entry only: after two adds, one removal leaves one entry and a
    // count one lower. A voice that is not listed keeps its count.
    void RemoveInput(CSource* voice) override {
        for (size_t i = 0; i < inputs.size(); ++i)
            if (inputs[i] == voice) {
                inputs.erase(inputs.begin() + static_cast<long>(i));
                voice->AttachCount().fetch_sub(1);
                return;
            }
    }
    // Only the sound and the mixer use these.
    void SetInputs(CSource* const*, uint32_t) override {}
    IPanningMaster* PanningMaster() override { return nullptr; }

    // Borrowed pointers in the order of attachment; the bus never deletes them.
    std::vector<CSource*> inputs;
    // Set to false to make GetFormat fail with 3, as for a bus without a usable format.
    bool formatOk = true;

private:
    uint32_t kind_;
    SAudioFormat format_;
};

// An effect that counts the chain's calls.
class TestEffect final : public IEffect {
public:
    TestEffect(uint32_t widths, int32_t max_inputs, uint32_t prepare_answer = 0)
        : widths_(widths), maxInputs_(max_inputs), prepareAnswer_(prepare_answer) {}
    uint32_t AddRef() override { return ++refs; }
    // Only counts: reaching 0 does not delete the effect, so a test can still read refs
    // afterwards.
    uint32_t Release() override { return --refs; }
    uint32_t GetDescriptor(void* destination, uint32_t length) override {
        ovix::sfx::SEffectDescriptor d{};
        d.SampleWidths = widths_;
        d.InputChannels[0] = -1;
        d.InputChannels[1] = 1;
        d.InputChannels[2] = maxInputs_;
        // A shorter buffer gets just the leading bytes of the descriptor, and a longer one keeps
        // its tail unchanged.
        std::memcpy(destination, &d, length < sizeof(d) ? length : sizeof(d));
        return 0;
    }
    uint32_t EnumerateEffects(EffectEnumerateCallback, void*) override { return 0; }
    uint32_t Initialize(const ovix::sfx::SEffectDescriptor*,
                        const ovix::sfx::SEffectParams*) override {
        return 0;
    }
    uint32_t GetParameters(ovix::sfx::SEffectParams*) override { return 0; }
    uint32_t GetParameterValues(uint64_t, float*, uint32_t) override { return 0; }
    uint32_t SetParameters(const ovix::sfx::SEffectParams*) override { return 0; }
    uint32_t SetParameterValues(uint64_t, const float*, uint32_t) override { return 0; }
    // The format is recorded even when the preset answer is a refusal, but prepared rises only on
    // 0. With prepare_answer 5, lastFormat is filled and prepared stays 0.
    uint32_t Prepare(const SEffectFormat* format) override {
        lastFormat = *format;
        if (prepareAnswer_ == 0) ++prepared;
        return prepareAnswer_;
    }
    uint32_t Unprepare() override {
        // One successful Prepare and one Unprepare bring the count back to 0; an Unprepare without
        // a successful Prepare shows as -1.
        --prepared;
        return 0;
    }
    uint32_t Reset() override {
        ++resets;
        return 0;
    }
    uint32_t OnEnable() override {
        ++enables;
        return 0;
    }
    // Reports success without touching either block, so no samples are produced here.
    uint32_t Process(SRenderBlock*, SRenderBlock*) override { return 0; }
    uint32_t EndProcess() override { return 0; }
    uint32_t Reserved17() override { return 0; }
    uint32_t GetResponse(uint32_t, SEffectValues*, SEffectValues*) override { return 0; }
    uint32_t AddEventListener(IEventListener*) override { return 0; }

    // Starts at 1 for the creator's own reference, so a balanced chain leaves it at 1.
    int refs = 1;
    int prepared = 0;
    int resets = 0;
    int enables = 0;
    SEffectFormat lastFormat{};

private:
    uint32_t widths_;
    int32_t maxInputs_;
    uint32_t prepareAnswer_;
};

// ByBuild picks one of the two widths at compile time, so tests can name one constant in either
// build.
inline constexpr uint32_t kOwnWidth =
    ByBuild(ovix::sfx::kSampleWidthFloat64, ovix::sfx::kSampleWidthFloat32);

}  // namespace ovix::OVIX_SFX_NS::testing_voice
