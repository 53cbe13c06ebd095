// The codec factories the WAV and AU stream formats register, keyed by
// container name and the container's number for the coding.
#include "codecs/g711_codec.h"
#include "codecs/ima_adpcm_codec.h"
#include "codecs/ms_adpcm_codec.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {
namespace {

// The registry owns the factory once it took it; a refused one is ended here.
template <class Factory>
uint32_t RegisterOne(IFactory* registry, const char* container, uint32_t codec_id) {
    Factory* factory = Factory::Create(container, codec_id);
    if (factory == nullptr) return result::kNoMemory;
    const uint32_t answer = registry->RegisterCodec(factory);
    if (answer != result::kOk) factory->Destroy();
    return answer;
}

}  // namespace

uint32_t RegisterWaveCodecs(IFactory* factory, const char* container) {
    if (factory == nullptr || container == nullptr) return result::kBadArgument;
    uint32_t answer = RegisterOne<CCodecFactory_MsAdpcm>(factory, container, kWaveCodecMsAdpcm);
    if (answer == result::kOk) {
        answer = RegisterOne<CCodecFactory_ALaw>(factory, container, kWaveCodecALaw);
    }
    if (answer == result::kOk) {
        answer = RegisterOne<CCodecFactory_ULaw>(factory, container, kWaveCodecULaw);
    }
    if (answer == result::kOk) {
        answer = RegisterOne<CCodecFactory_ImaAdpcm>(factory, container, kWaveCodecImaAdpcm);
    }
    return answer;
}

uint32_t RegisterAuCodecs(IFactory* factory) {
    if (factory == nullptr) return result::kBadArgument;
    uint32_t answer = RegisterOne<CCodecFactory_ALaw>(factory, "AU", kAuCodecALaw);
    if (answer == result::kOk)
        answer = RegisterOne<CCodecFactory_ULaw>(factory, "AU", kAuCodecULaw);
    return answer;
}

}  // namespace ovix::OVIX_SFX_NS
