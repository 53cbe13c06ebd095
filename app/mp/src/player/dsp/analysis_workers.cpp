// The player's side of the analysis workers: making the gain and tempo
// workers, what they ask of the player (equaliser presets, results for the
// main thread), and the analysis options they run with.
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

// Makes and starts the worker of `mode` in `slot` unless it is there; null
// when it cannot start (no library, a failed start).
CNormalize* EnsureWorker(CPlayer& player, std::unique_ptr<INormalizeHost>& host,
                         std::unique_ptr<CNormalize>& slot, int32_t mode) {
    if (slot == nullptr) {
        CDb* db = GetPlayerDatabase();
        if (db == nullptr) return nullptr;
        if (host == nullptr) host = std::make_unique<CPlayerNormalizeHost>(player);
        auto worker = std::make_unique<CNormalize>(*db, *host);
        worker->SetOptions(AnalysisOptions(player));
        worker->SetNetworkUsable(player.IsNetworkUsable());
        if (!worker->Start(mode)) return nullptr;
        slot = std::move(worker);
    }
    slot->SetOptions(AnalysisOptions(player));
    return slot.get();
}

}  // namespace

CNormalize* CPlayerDsp::GetNormalizer(int32_t mode) {
    if (mode != CNormalize::kModeGain) return nullptr;
    return EnsureWorker(Self(), normalizeHost, normalizer, mode);
}

CNormalize* CPlayerDsp::PeekNormalizer() const { return normalizer.get(); }

CNormalize* CPlayerDsp::GetBpmAnalyzer(int32_t mode) {
    if (mode != CNormalize::kModeTempo) return nullptr;
    return EnsureWorker(Self(), normalizeHost, bpmAnalyzer, mode);
}

CNormalize* CPlayerDsp::PeekBpmAnalyzer() const { return bpmAnalyzer.get(); }

void CPlayerDsp::NotifyAnalysisResult(uint64_t trackId, uint8_t kind, uint8_t analysed,
                                      float tempo) {
    Self().PostAnalysisTask(trackId, kind, analysed, static_cast<int32_t>(std::lround(tempo)));
}

void CPlayerDsp::PostAnalysisResult(uint64_t trackId, bool gainFlag, int32_t flag, float bpm) {
    Self().PostAnalysisTask(trackId, gainFlag ? 1 : 0, flag != 0 ? 1 : 0,
                            static_cast<int32_t>(std::lround(bpm)));
}

}  // namespace ovix::mp
