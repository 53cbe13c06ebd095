#include "effects/effect_host.h"

#include <cstring>
#include <mutex>

#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {
namespace {

using ovix::sfx::SEffectDescriptor;
using ovix::sfx::SEffectParams;

using Guard = std::lock_guard<oxa::threads::mutex>;

}  // namespace

CEffectSoftware::CEffectSoftware() {
    m_descriptor.SampleWidths = ovix::sfx::kSampleWidthFloat32 | ovix::sfx::kSampleWidthFloat64;
}

CEffectSoftware::~CEffectSoftware() {
    for (IEventListener* l : m_listeners) l->Destroy();
    m_listeners.clear();
    DeleteInstances();
}

void CEffectSoftware::DeleteInstances() {
    for (Instance* i : m_instances) delete i;
    m_instances.clear();
}

size_t CEffectSoftware::InstanceCount() {
    Guard g(*this);
    return m_instances.size();
}

CEffectSoftware::Instance* CEffectSoftware::FirstInstance() {
    Guard g(*this);
    return m_instances.empty() ? nullptr : m_instances.front();
}

uint32_t CEffectSoftware::GetDescriptor(void* destination, uint32_t length) {
    if (destination == nullptr) return result::kBadArgument;
    Guard g(*this);
    std::memcpy(destination, &m_descriptor,
                length < sizeof(m_descriptor) ? length : sizeof(m_descriptor));
    return result::kOk;
}

uint32_t CEffectSoftware::EnumerateEffects(EffectEnumerateCallback callback, void* user) {
    if (callback == nullptr) return 0;
    SEffectDescriptor d{};
    d.InterfaceId = ovix::sfx::kEffectInterfaceId;
    d.Version = ovix::sfx::kEffectInterfaceVersion;
    d.FamilyId = ovix::sfx::kEffectFamilyId;
    std::memcpy(d.Vendor, ovix::sfx::kEffectVendor, sizeof(ovix::sfx::kEffectVendor));
    d.SampleWidths = kBusSampleWidth;
    for (int i = 0; i < 3; ++i) {
        const int32_t v = i == 0 ? -1 : (i == 1 ? 1 : 8);
        d.InputChannels[i] = v;
        d.OutputChannels[i] = v;
    }
    uint32_t calls = 0;
    for (uint32_t type = 0; type < ovix::sfx::kEffectTypeCount; ++type) {
        if (!ovix::sfx::IsImplementedEffectType(type)) continue;
        d.EffectType = type;
        std::memset(d.Name, 0, sizeof(d.Name));
        std::strncpy(d.Name, ovix::sfx::EffectTypeName(type), sizeof(d.Name) - 1);
        ++calls;
        if (callback(&d, sizeof(d), user) == 0) break;
    }
    return calls;
}

bool CEffectSoftware::CaptureBandSets(const SEffectParams& block) {
    if (block.EffectType != ovix::sfx::kEffectEqualiser ||
        block.At<uint64_t>(ovix::sfx::kEqTableOffset) == 0) {
        m_hasBandSets = false;
        return true;
    }
    if (!m_bandSets) {
        m_bandSets.reset(new (std::nothrow) ovix::sfx::SEqualiserBandSets);
        if (!m_bandSets) return false;
    }
    m_hasBandSets = ovix::sfx::CaptureEqualiserBandSets(block, *m_bandSets);
    return true;
}

uint32_t CEffectSoftware::Initialize(const SEffectDescriptor* descriptor,
                                     const SEffectParams* params) {
    if (descriptor == nullptr || params == nullptr) return result::kBadArgument;
    for (int i = 0; i < 3; ++i)
        if (descriptor->InputChannels[i] == 0 || descriptor->OutputChannels[i] == 0)
            return result::kBadArgument;
    if (!ovix::sfx::IsImplementedEffectType(params->EffectType)) return result::kNotSupported;
    Guard g(*this);
    if (!CaptureBandSets(*params)) return result::kNoMemory;
    m_descriptor = *descriptor;
    m_descriptor.SampleWidths = ovix::sfx::kSampleWidthFloat32 | ovix::sfx::kSampleWidthFloat64;
    m_channels = 0;
    m_rate = 0;
    m_params = *params;
    return result::kOk;
}

uint32_t CEffectSoftware::GetParameters(SEffectParams* destination) {
    if (destination == nullptr) return result::kBadArgument;
    Guard g(*this);
    if (m_instances.empty() || m_instances.front() == nullptr) return result::kNotPrepared;
    *destination = m_instances.front()->params;
    destination->EffectType = m_instances.front()->effectType;
    return result::kOk;
}

uint32_t CEffectSoftware::GetParameterValues(uint64_t mask, float* destination, uint32_t count) {
    if (destination == nullptr || mask == 0 || count == 0 || count > ovix::sfx::kEffectMaskedSlots)
        return result::kBadArgument;
    Guard g(*this);
    if (m_instances.empty() || m_instances.front() == nullptr) return result::kNotPrepared;
    const SEffectParams& p = m_instances.front()->params;
    for (uint32_t i = 0; i < count && mask != 0; ++i) {
        const uint64_t bit = uint64_t{1} << i;
        if ((mask & bit) == 0) continue;
        std::memcpy(&destination[i], &p.Slots[i], sizeof(float));
        mask &= ~bit;
    }
    return result::kOk;
}

void CEffectSoftware::HandOver() {
    const ovix::sfx::SEqualiserBandSets* sets = m_hasBandSets ? m_bandSets.get() : nullptr;
    for (Instance* i : m_instances) {
        if (i == nullptr) break;
        i->params = m_params;
        if (i->effectType == ovix::sfx::kEffectEqualiser) HandBandSetsOver(i, sets);
        i->pending = 1;
        if (i->allChannels) break;
    }
}

uint32_t CEffectSoftware::SetParameters(const SEffectParams* params) {
    if (params == nullptr) return result::kBadArgument;
    Guard g(*this);
    if (m_instances.empty() || m_instances.front() == nullptr) return result::kNotPrepared;
    if (params->EffectType != m_instances.front()->effectType) return result::kBadArgument;
    if (!CaptureBandSets(*params)) return result::kNoMemory;
    m_params = *params;
    ovix::sfx::ClampEffectParams(&m_params, &m_params, m_rate);
    HandOver();
    return result::kOk;
}

uint32_t CEffectSoftware::SetParameterValues(uint64_t mask, const float* source, uint32_t count) {
    if (source == nullptr) return result::kBadArgument;
    if (mask == 0 || count == 0) return result::kOk;
    if (count > ovix::sfx::kEffectMaskedSlots) return result::kBadArgument;
    Guard g(*this);
    if (m_instances.empty() || m_instances.front() == nullptr) return result::kNotPrepared;
    for (uint32_t i = 0; i < count; ++i)
        if ((mask >> i) & 1u) std::memcpy(&m_params.Slots[i], &source[i], sizeof(float));
    ovix::sfx::ClampEffectParams(&m_params, &m_params, m_rate);
    // The band sets stay those of the last block handed over: an address in
    // the stored bytes is never followed.
    HandOver();
    return result::kOk;
}

uint32_t CEffectSoftware::Prepare(const SEffectFormat* format) {
    if (format == nullptr) return result::kBadArgument;
    Guard g(*this);
    if (format->bitsPerSample != 32 && format->bitsPerSample != 64)
        return result::kUnsupportedFormat;
    m_channels = format->channels;
    m_rate = format->sampleRate;
    ovix::sfx::ClampEffectParams(&m_params, &m_params, m_rate);
    try {
        return CreateEffectInstances(m_params, m_channels, m_rate,
                                     m_hasBandSets ? m_bandSets.get() : nullptr, m_instances);
    } catch (...) {
        return result::kNoMemory;
    }
}

uint32_t CEffectSoftware::Unprepare() {
    Guard g(*this);
    DeleteInstances();
    return result::kOk;
}

uint32_t CEffectSoftware::Reset() {
    Guard g(*this);
    for (Instance* i : m_instances)
        if (i != nullptr) i->Reset();
    return result::kOk;
}

uint32_t CEffectSoftware::Process(SRenderBlock* in, SRenderBlock* out) {
    if (in == nullptr || out == nullptr) return 0;
    Guard g(*this);
    if (m_instances.empty() || m_instances.front() == nullptr) return 0;
    try {
        Instance* first = m_instances.front();
        if (first->allChannels) {
            if (first->pending) {
                first->Update(first->params);
                first->pending = 0;
            }
            effect::FPUMode rounding;
            first->Process(in, out);
            return 1;
        }
        if (in->channels > m_instances.size()) return 0;
        for (uint32_t c = 0; c < in->channels; ++c) {
            Instance* i = m_instances[c];
            if (i->pending) {
                i->Update(i->params);
                i->pending = 0;
            }
            effect::FPUMode rounding;
            i->ProcessInPlace(in->data[c], in->frames);
        }
        out->data = in->data;
        out->frames = in->frames;
        out->channels = in->channels;
        return 1;
    } catch (...) {
        return 0;
    }
}

uint32_t CEffectSoftware::GetResponse(uint32_t index, SEffectValues* x, SEffectValues* y) {
    Guard g(*this);
    if (m_instances.empty() || m_instances.front() == nullptr) return result::kNotPrepared;
    Instance* first = m_instances.front();
    if (!first->allChannels) return result::kNotSupported;
    try {
        if (first->pending) {
            first->Update(first->params);
            first->pending = 0;
        }
        effect::FPUMode rounding;
        return first->GetResponse(index, x, y);
    } catch (...) {
        return result::kNoMemory;
    }
}

uint32_t CEffectSoftware::AddEventListener(IEventListener* listener) {
    if (listener == nullptr) return result::kOk;
    Guard g(*this);
    // Each listener is owned once, wherever it already stands in the list:
    // the host destroys every entry, and a repeat would be destroyed twice.
    for (IEventListener* l : m_listeners)
        if (l == listener) return result::kOk;
    try {
        m_listeners.push_back(listener);
    } catch (...) {
        return result::kNoMemory;
    }
    return result::kOk;
}

uint32_t CreateEffectObject(const ovix::SIdRecord* id, void** out) {
    (void)id;
    if (out == nullptr) return result::kInvalidHandle;
    auto* effect = new (std::nothrow) CEffectSoftware();
    if (effect == nullptr) return result::kNoMemory;
    *out = static_cast<IEffect*>(effect);
    return result::kOk;
}

uint32_t StartEffects(oxa::os::callback_registry& cleanup) {
    effect::InitWaveTables(cleanup);
    return result::kOk;
}

}  // namespace ovix::OVIX_SFX_NS
