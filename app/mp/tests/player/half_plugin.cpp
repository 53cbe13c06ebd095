// An effect plug-in library for the plug-in chain tests, as a real one
// reaches the engine: its start entry registers one module class whose
// registry data names a "VST3" module of the category "ICAT<dsp-efx>"; the
// module offers one effect, which halves every sample it is handed.
#include <atomic>
#include <cstdint>
#include <cstring>

#include "sfx/build.h"
#include "sfx/effect.h"
#include "sfx/factory.h"
#include "sfx/library.h"
#include "sfx/result.h"

// The engine build whose interfaces the library is built against.
namespace engine = ::ovix::OVIX_SFX_NS;

namespace {

// These three values go into both the effect's own descriptor and the class descriptor registered
// at start, so shared constants keep the two from drifting apart.
constexpr uint32_t kInterfaceId = 0x4B50480Fu;
constexpr uint32_t kVersion = 1;
constexpr uint32_t kFamily = 0x4B505846u;

// Borrowed from the init block: no reference is taken on it, so closing only clears the pointer.
engine::IFactory* g_factory = nullptr;
// Set once by the start entry and read by Process for every sample; any value other than 64
// selects the float path.
uint32_t g_width = 64;  // the engine's bus sample width

// Builds the one description that both GetDescriptor and EnumerateEffects hand out, so their
// answers match.
ovix::sfx::SEffectDescriptor Descriptor() {
    ovix::sfx::SEffectDescriptor d{};
    d.InterfaceId = kInterfaceId;
    d.Version = kVersion;
    d.FamilyId = kFamily;
    d.EffectType = ovix::sfx::kEffectCustom;
    d.SampleWidths = ovix::sfx::kSampleWidthFloat32 | ovix::sfx::kSampleWidthFloat64;
    std::strncpy(d.Name, "Half", sizeof d.Name);
    std::strncpy(d.Vendor, "Kestrov Tests", sizeof d.Vendor);
    // The loop writes -1, 2, 2 and the next line changes the middle entry, so inputs and outputs
    // both end as -1, 1, 2.
    for (int i = 0; i < 3; ++i) d.InputChannels[i] = d.OutputChannels[i] = i == 0 ? -1 : 2;
    d.InputChannels[1] = d.OutputChannels[1] = 1;
    return d;
}

class HalfEffect final : public engine::IEffect {
public:
    uint32_t AddRef() override { return ++count_; }
    // The count starts at 1 for the creator. The new count is kept in a local because the member
    // is gone once the object deletes itself; the listeners are destroyed before that, while their
    // array still exists.
    uint32_t Release() override {
        const uint32_t now = --count_;
        if (now == 0) {
            for (IEventListener* l : listeners_)
                if (l != nullptr) l->Destroy();
            delete this;
        }
        return now;
    }
    // Copies no more than the caller's length, so a shorter buffer receives the leading bytes of
    // the descriptor and the call still answers kOk.
    uint32_t GetDescriptor(void* destination, uint32_t length) override {
        const ovix::sfx::SEffectDescriptor d = Descriptor();
        std::memcpy(destination, &d, length < sizeof d ? length : sizeof d);
        return engine::result::kOk;
    }
    // The descriptor lives on this call's stack, so the callback must copy whatever it wants to
    // keep. The return value is the number of effects reported.
    uint32_t EnumerateEffects(engine::EffectEnumerateCallback callback, void* user) override {
        if (callback == nullptr) return 0;
        const ovix::sfx::SEffectDescriptor d = Descriptor();
        callback(&d, sizeof d, user);
        return 1;
    }
    // The descriptor argument is ignored, and null parameters leave the stored block as it was,
    // zeroed at first.
    uint32_t Initialize(const ovix::sfx::SEffectDescriptor*,
                        const ovix::sfx::SEffectParams* params) override {
        if (params != nullptr) params_ = *params;
        return engine::result::kOk;
    }
    uint32_t GetParameters(ovix::sfx::SEffectParams* destination) override {
        if (destination != nullptr) *destination = params_;
        return engine::result::kOk;
    }
    uint32_t GetParameterValues(uint64_t, float*, uint32_t) override {
        return engine::result::kNotSupported;
    }
    uint32_t SetParameters(const ovix::sfx::SEffectParams* params) override {
        if (params != nullptr) params_ = *params;
        return engine::result::kOk;
    }
    uint32_t SetParameterValues(uint64_t, const float*, uint32_t) override {
        return engine::result::kNotSupported;
    }
    uint32_t Prepare(const engine::SEffectFormat*) override { return engine::result::kOk; }
    uint32_t Unprepare() override { return engine::result::kOk; }
    uint32_t Reset() override { return engine::result::kOk; }
    uint32_t OnEnable() override { return engine::result::kOk; }
    // The data pointers are read as arrays of per-channel sample pointers, not as interleaved
    // samples. Only channels present on both sides are written: 6 in and 2 out touches channels 0
    // and 1. The frame count comes from the input, so each output channel needs room for that many
    // samples. Every sample is read before its own slot is written, so input and output may share
    // buffers.
    uint32_t Process(engine::SRenderBlock* in, engine::SRenderBlock* out) override {
        if (in == nullptr || out == nullptr || in->data == nullptr || out->data == nullptr)
            return 0;
        for (uint32_t c = 0; c < in->channels && c < out->channels; ++c) {
            for (uint32_t i = 0; i < in->frames; ++i) {
                if (g_width == 64) {
                    auto** from = reinterpret_cast<double**>(in->data);
                    auto** to = reinterpret_cast<double**>(out->data);
                    to[c][i] = from[c][i] * 0.5;
                } else {
                    auto** from = reinterpret_cast<float**>(in->data);
                    auto** to = reinterpret_cast<float**>(out->data);
                    to[c][i] = from[c][i] * 0.5f;
                }
            }
        }
        return 1;
    }
    uint32_t EndProcess() override { return engine::result::kOk; }
    uint32_t Reserved17() override { return engine::result::kNotSupported; }
    uint32_t GetResponse(uint32_t, engine::SEffectValues*, engine::SEffectValues*) override {
        return engine::result::kNotSupported;
    }
    // Takes the first empty slot; the loop variable is a reference to the pointer so that the
    // assignment lands in the array. A fifth listener is refused with kNotSupported. A stored
    // listener belongs to the effect, which destroys it on the last Release.
    uint32_t AddEventListener(IEventListener* listener) override {
        for (IEventListener*& l : listeners_) {
            if (l == nullptr) {
                l = listener;
                return engine::result::kOk;
            }
        }
        return engine::result::kNotSupported;
    }

private:
    std::atomic<uint32_t> count_{1};
    ovix::sfx::SEffectParams params_{};
    IEventListener* listeners_[4] = {};
};

class HalfClass final : public engine::IClassObject {
public:
    uint32_t AddRef() override { return ++count_; }
    uint32_t Release() override {
        const uint32_t now = --count_;
        if (now == 0) delete this;
        return now;
    }
    // The new effect leaves with a count of 1, which the caller has to release. It is cast to the
    // interface before being stored, since a void pointer carries no type to adjust from later.
    uint32_t CreateInstance(const ovix::SIdRecord*, void** out) override {
        if (out == nullptr) return engine::result::kBadArgument;
        *out = static_cast<engine::IEffect*>(new HalfEffect);
        return engine::result::kOk;
    }

private:
    std::atomic<uint32_t> count_{1};
};

}  // namespace

// C linkage keeps the entry names unmangled, and default visibility keeps them in the dynamic
// symbol table even when the build hides symbols, so a loader can look them up by name.
#define EXPORT extern "C" __attribute__((visibility("default")))

// The size must match exactly, which rejects a caller built with a different init layout before
// the other fields are read. The registration's result becomes the result of the start entry.
EXPORT uint32_t oVixSFXPlugin_Init(const engine::SPluginInit* init, uint32_t size) {
    if (init == nullptr || size != sizeof(engine::SPluginInit) || init->factory == nullptr)
        return engine::result::kBadArgument;
    g_factory = init->factory;
    g_width = init->setup.widths[1];
    engine::SClassDescriptor descriptor{};
    descriptor.interface_id = kInterfaceId;
    descriptor.version = kVersion;
    descriptor.family = kFamily;
    // The data area holds two 64-byte text fields, the first at offset 0 and the second at 64.
    // Both texts are shorter than their field, so strncpy fills the rest with zeros and each stays
    // terminated.
    std::strncpy(reinterpret_cast<char*>(descriptor.data), "VST3 half", 64);
    std::strncpy(reinterpret_cast<char*>(descriptor.data) + 64, "icat<DSP-EFX>", 64);
    descriptor.class_object = new HalfClass;
    return g_factory->RegisterDescriptor(&descriptor, sizeof descriptor);
}

EXPORT void oVixSFXPlugin_Close() { g_factory = nullptr; }
