// The player's side of the analysis workers: making the gain worker, what it
// asks of the player (equaliser presets, results for the main thread), and
// the analysis options it runs with.
#include <cmath>
#include <memory>
#include <set>

#include "analysis/normalize.h"
#include "db/db.h"
#include "player/dsp/eq_preset_list.h"
#include "player/player.h"
#include "player/ports/player_hosts.h"
#include "settings/eq_presets.h"

namespace ovix::mp {

namespace {

class CPlayerNormalizeHost final : public INormalizeHost {
public:
    explicit CPlayerNormalizeHost(CPlayer& player) : player_(player) {}

    // On the caller's thread (the main one): the preset list is the main
    // thread's.
    std::optional<sfx::SEffectParams> FindEqPreset(int32_t id) override {
        SEQPresetRef* box = player_.LockEqPreset(id);
        if (box == nullptr) return std::nullopt;
        std::optional<sfx::SEffectParams> params;
        if (box->object != nullptr) params = box->object->params;
        ReleaseEqPresetRef(box);
        return params;
    }
    bool ListEqPresetIds(std::set<uint32_t>& ids) override {
        for (const auto& [id, box] : player_.EqPresets().byId) ids.insert(id);
        return true;
    }
    // Any thread: the task queue takes posts from every thread.
    void OnResult(uint64_t trackId, uint8_t kind, uint8_t analysed, int32_t tempo) override {
        player_.NotifyAnalysisResult(trackId, kind, analysed, static_cast<float>(tempo));
    }

private:
    CPlayer& player_;
};

CNormalize::SOptions AnalysisOptions(const CPlayer& player) {
    CNormalize::SOptions options;
    options.r128 = player.settings.NormGainR128;
    const float reference = player.settings.NormGainRef;
    options.referenceLufs =
        std::isfinite(reference) ? std::fmin(0.0f, std::fmax(-36.0f, reference)) : -14.0f;
    options.strict = player.settings.NormStrict;
    return options;
}

}  // namespace

CNormalize* CPlayerDsp::GetNormalizer(int32_t mode) {
    if (mode != CNormalize::kModeGain) return nullptr;
    if (normalizer == nullptr) {
        CDb* db = GetPlayerDatabase();
        if (db == nullptr) return nullptr;
        if (normalizeHost == nullptr)
            normalizeHost = std::make_unique<CPlayerNormalizeHost>(Self());
        auto worker = std::make_unique<CNormalize>(*db, *normalizeHost);
        worker->SetOptions(AnalysisOptions(Self()));
        worker->SetNetworkUsable(Self().IsNetworkUsable());
        if (!worker->Start(mode)) return nullptr;
        normalizer = std::move(worker);
    }
    normalizer->SetOptions(AnalysisOptions(Self()));
    return normalizer.get();
}

CNormalize* CPlayerDsp::PeekNormalizer() const { return normalizer.get(); }

void CPlayerDsp::NotifyAnalysisResult(uint64_t trackId, uint8_t kind, uint8_t analysed,
                                      float tempo) {
    Self().PostAnalysisTask(trackId, kind, analysed, static_cast<int32_t>(std::lround(tempo)));
}

void CPlayerDsp::PostAnalysisResult(uint64_t trackId, bool gainFlag, int32_t flag, float bpm) {
    Self().PostAnalysisTask(trackId, gainFlag ? 1 : 0, flag != 0 ? 1 : 0,
                            static_cast<int32_t>(std::lround(bpm)));
}

}  // namespace ovix::mp
