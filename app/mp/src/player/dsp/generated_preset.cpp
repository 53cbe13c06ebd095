// A generated preset reply made a new equaliser or correction preset, after
// the checks every reply passes (finite numbers within the equaliser's
// ranges, 1 to 60 bands).
//
// Threads: the main thread.
#include <json/json.h>

#include <memory>
#include <string>

#include "online/genai.h"
#include "oxalib/oxalcp/log.h"
#include "player/dsp/dsp_part.h"
#include "player/dsp/dsp_part_data.h"
#include "services/app_log.h"
#include "settings/eq_presets.h"

namespace ovix::mp {

// Turns a reply into a preset and adds it to the list that `kind` picks. An unknown kind or a
// refused reply returns false before any preset is made, so both lists stay as they were.
bool CPlayerDsp::ApplyGeneratedPreset(const Json::Value& reply, int32_t kind) {
    if (kind != genai::kEqPreset && kind != genai::kCorrectionPreset) return false;
    genai::SPresetReply read;
    std::string why;
    if (!genai::ReadPresetReply(reply, read, why)) {
        // Without a logger the reason is dropped, but the reply is still refused.
        if (oxalcp::CLog* log = util::GetLogger())
            log->print(oxalcp::level_warning, "GENAI", "generated preset refused: %s", why.c_str());
        return false;
    }
    auto preset = std::make_unique<SEQPreset>();
    preset->name = read.name;
    preset->preamp = read.preamp;
    for (size_t i = 0; i < read.bands.size(); ++i) {
        const genai::SPresetBand& from = read.bands[i];
        SEQBand band;
        band.kind = static_cast<uint32_t>(from.kind);
        band.frequency = from.freq;
        band.form = static_cast<uint32_t>(from.widthForm);
        band.value = from.width;
        band.gain = from.gain;
        // Bands keep the reply's order, all in the common set and none in a channel's own.
        preset->SetBand(kEqCommonSet, static_cast<uint32_t>(i), band);
    }
    preset->SetBandCount(static_cast<int32_t>(read.bands.size()));
    preset->UpdateChannelPointers();
    SEQPresetRef* box = MakeEqPresetRef(preset.release());
    if (kind == genai::kCorrectionPreset) {
        // One above this list's highest id, so 7 gives 8; the equaliser list below counts by its
        // own maximum.
        box->object->id = static_cast<uint32_t>(DspPart().MaxFrcPresetId() + 1);
        AddFrcPreset(box, true, true);
    } else {
        box->object->id = static_cast<uint32_t>(DspPart().MaxEqPresetId() + 1);
        AddEqPreset(box, true, true);
    }
    // Gives up the reference made here; the list keeps its own, so `box` must not be used
    // afterwards.
    ReleaseEqPresetRef(box);
    return true;
}

}  // namespace ovix::mp
