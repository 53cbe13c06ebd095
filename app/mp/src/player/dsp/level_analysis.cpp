// When the level analysis of the playing signal runs: it feeds the automatic
// gain by peak, the meters, the album-art pulsation and the live-level
// dialogs, and costs power, so it runs only while one of them needs it. The
// choice is a pure function of the player's state; the player applies it to
// its output listener's analyser.
#include "player/dsp/level_analysis.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "player/core/player_posts.h"
#include "player/dsp/dsp_part.h"
#include "player/dsp/dsp_part_data.h"
#include "player/ports/dsp_engine.h"
#include "player/ports/platform_callbacks.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "player/tasks/service_tasks.h"
#include "services/agp_processor.h"
#include "services/dsp_data_listener.h"
#include "sfx/mix.h"
#include "util/units/speaker_setups.h"

namespace ovix::mp {

namespace {

constexpr uint32_t kDefaultOutputPeriodMs = 20;
constexpr uint32_t kMonoSpeakerSetup = 3;

// The frames of the mix's block, which the output listener is handed at a
// time; a mix that does not say has the default period's.
uint32_t BlockFrames(const sfx::SMasterMixStatus& status, const sfx::SAudioFormat& format) {
    if (status.framesPerBlock != 0) return status.framesPerBlock;
    return static_cast<uint32_t>(static_cast<uint64_t>(format.sampleRate) * kDefaultOutputPeriodMs /
                                 1000);
}

// The automatic gain's thread, made with the first player that wants it and
// kept (stopped or paused) for the run.
CAGPProcessor& AgpProcessor() {
    static CAGPProcessor processor;
    return processor;
}

// The preamp's floor under the automatic gain, and the excess after which
// the worker starts again from silence.
constexpr float kAgpPreampFloorDb = -30.0f;
constexpr float kAgpRestartExcessDb = 100.0f;
constexpr int32_t kAgpMeterRangeDb = 30;

// The worker's excess hook: the correction is posted as task 100 (merged
// posts keep the larger excess). On the worker's thread.
void OnAgpExcess(void* user, float excessDb) {
    if (user != nullptr) static_cast<dsp::IDspPorts*>(user)->PostPeakOvershoot(excessDb);
}

}  // namespace

float AgpCorrectedPreampDb(float preampDb, float excessDb) {
    return std::max(preampDb - excessDb, kAgpPreampFloorDb);
}

int32_t AgpMeterStep(float levelDb, int32_t scale, uint32_t frameMs, float& peakHold) {
    const auto level = static_cast<int32_t>(std::clamp(static_cast<int64_t>(std::llround(levelDb)),
                                                       static_cast<int64_t>(-kAgpMeterRangeDb),
                                                       static_cast<int64_t>(kAgpMeterRangeDb)));
    const int32_t d = 2 * scale * (level + kAgpMeterRangeDb) / (2 * kAgpMeterRangeDb);
    if (peakHold < static_cast<float>(d)) peakHold = static_cast<float>(d);
    const auto shown = static_cast<int32_t>(peakHold);
    peakHold -= static_cast<float>(scale) * static_cast<float>(frameMs) / 1000.0f;
    return shown;
}

bool CPlayerDsp::HasOutputListener() const {
    sfx::IMasterMix* master = dsp::OutputMaster();
    if (Analysis().listenerMaster == nullptr || Analysis().listenerMaster != master ||
        GetDspDataListener() == nullptr)
        return false;
    // A mix opened again with another format or block needs the listener
    // set up anew (its buffers are made for them).
    sfx::SAudioFormat format = sfx::kUnsetAudioFormat;
    sfx::SMasterMixStatus status{};
    return master->GetFormat(&format) == sfx::result::kOk &&
           master->GetStatus(&status, sizeof status) == sfx::result::kOk &&
           format.sampleRate == Analysis().listenerRate &&
           format.channels == Analysis().listenerChannels &&
           BlockFrames(status, format) == Analysis().listenerBlockFrames;
}

void CPlayerDsp::AttachDSPDataListener() {
    ResetLevelDisplays();
    DspPorts().UpdateMeterEntries(0.0f);
    DspPorts().UpdateMeterWidgets();
    if (HasOutputListener()) {
        SetAgpActive(false);
        DspPorts().PostAnalysisUpdate(1);
        return;
    }
    // Off a bus it was on (whose format changed) before it is set up again.
    if (Analysis().listenerMaster != nullptr) DetachAnalysis(false);
    sfx::IMasterMix* master = dsp::OutputMaster();
    if (master == nullptr) return;
    CDSPDataListener& listener = EnsureDspDataListener();
    sfx::SAudioFormat format = sfx::kUnsetAudioFormat;
    sfx::SMasterMixStatus status{};
    if (master->GetFormat(&format) != sfx::result::kOk) return;
    master->GetStatus(&status, sizeof status);
    Analysis().noLevelYet = -1;

    // What the analyser reads of the player: the speaker set-up, the
    // correction gain, the output period (the mix's block) and the delay.
    CDSPAsync& analyser = listener.Analyser();
    const util::SSpeakerSetup* speakers = DspPorts().Settings().outSpeakerSetup;
    analyser.SetMonoOutput(speakers != nullptr && speakers->kind == kMonoSpeakerSetup);
    analyser.SetCorrectionGain(DspOptions().frcEnabled ? DspOptions().frcGain : 1.0f);
    const uint32_t periodMs =
        status.framesPerBlock != 0 && format.sampleRate != 0
            ? static_cast<uint32_t>(static_cast<uint64_t>(status.framesPerBlock) * 1000 /
                                    format.sampleRate)
            : kDefaultOutputPeriodMs;
    analyser.SetTimings(periodMs != 0 ? periodMs : kDefaultOutputPeriodMs,
                        DspPorts().RowValues().SpectrDelay);
    // The file output renders its latency's blocks at each wake-up.
    analyser.SetRendersAhead(DspPorts().OutputKind() == kOutputFile);

    // The bus carries samples of the bound engine build's width, a block of
    // the mix at a time.
    const auto bits = static_cast<int32_t>(sfx::mini::System::Instance().boundBits);
    const uint32_t blockFrames = BlockFrames(status, format);
    if (!listener.Setup(static_cast<int32_t>(format.sampleRate),
                        static_cast<int32_t>(format.channels), bits,
                        DspPorts().IsDopSound(DspPorts().CurrentSound()), blockFrames))
        return;
    master->SetOutputListener(&listener);
    Analysis().listenerMaster = master;
    Analysis().listenerRate = format.sampleRate;
    Analysis().listenerChannels = format.channels;
    Analysis().listenerBlockFrames = blockFrames;
    AgpProcessor().SetAnalyser(&analyser);
    Analysis().active = true;  // so that the switch below takes effect
    SetAgpActive(false);
    DspPorts().PostAnalysisUpdate(1);
    DspPorts().ClearSpectrumBars();
}

void CPlayerDsp::AttachAnalysis() {
    if (dsp::EffectHost() == nullptr || HasOutputListener()) return;
    AttachDSPDataListener();
    if (HasOutputListener()) UpdateAnalysis(0);
}

void CPlayerDsp::SetSpectrumDelay(int32_t delayMs) {
    const uint32_t delay = delayMs > 0 ? static_cast<uint32_t>(delayMs) : 0;
    if (!DspPorts().StoreSpectrumDelay(delay)) return;
    // The delay sizes the analyser's rings: attach again with new ones.
    if (!HasOutputListener()) return;
    ResetAnalysis(false);
    AttachDSPDataListener();
}

void CPlayerDsp::DetachAnalysis(bool destroyFlag) {
    if (sfx::IMasterMix* master = dsp::OutputMaster();
        master != nullptr && Analysis().listenerMaster == master)
        master->SetOutputListener(nullptr);
    Analysis().listenerMaster = nullptr;
    CAGPProcessor& agp = AgpProcessor();
    if (destroyFlag) {
        agp.Stop();
        agp.SetAnalyser(nullptr);
    } else if (auto* worker = agp.GetWorker()) {
        worker->StopAndWait(true);
    }
    if (CDSPDataListener* listener = GetDspDataListener()) {
        if (destroyFlag) {
            listener->Converter().Stop();
            listener->Analyser().Stop();
            DeleteDspDataListener();
        } else {
            for (util::thread::CThread* t :
                 {static_cast<util::thread::CThread*>(&listener->Converter()),
                  static_cast<util::thread::CThread*>(&listener->Analyser())}) {
                if (auto* worker = t->GetWorker()) worker->StopAndWait(true);
            }
            listener->Analyser().Reset();
            listener->Clear();
        }
    }
    DspPorts().ClearSpectrumBars();
}

void CPlayerDsp::ResetAnalysis(bool release) {
    if (!HasOutputListener() && !release && Analysis().listenerMaster == nullptr) return;
    DetachAnalysis(release);
    DspPorts().UpdateMeterEntries(0.0f);
    Analysis().noLevelYet = -1;
    Analysis().active = false;
}

void CPlayerDsp::SetLevelWanted(bool flag) {
    CDSPDataListener* listener = GetDspDataListener();
    if (listener == nullptr) return;
    CDSPAsync& analyser = listener->Analyser();
    // The gain thread runs only for the automatic gain; the level displays
    // read the analyser themselves.
    CAGPProcessor& agp = AgpProcessor();
    if (flag && DspPorts().Settings().AGP) {
        agp.SetAnalyser(&analyser);
        agp.SetSensitivity(std::atomic_ref<const float>(DspPorts().Settings().AGPSens).load());
        agp.SetExcessHook(&OnAgpExcess, &DspPorts());
        agp.Start();
        if (auto* worker = agp.GetWorker()) worker->resume();
    } else if (auto* worker = agp.GetWorker()) {
        worker->StopAndWait(false);
    }
    analyser.SetLevelWanted(flag);
    analyser.UpdateRunState();
}

bool CPlayerDsp::ReadMeterLevel(float& value) const {
    CDSPDataListener* listener = GetDspDataListener();
    if (listener == nullptr || !HasOutputListener()) return false;
    CDSPAsync& analyser = listener->Analyser();
    value = analyser.GetLastMeanSquare();
    // Each read asks for the next block's level.
    analyser.Request(CDSPAsync::kRequestLevel);
    return true;
}

void CPlayerDsp::SetSpectrumWanted(bool flag) {
    CDSPDataListener* listener = GetDspDataListener();
    if (listener == nullptr) return;
    listener->Analyser().SetSpectrumWanted(flag);
    listener->Analyser().UpdateRunState();
    if (!flag) DspPorts().ClearSpectrumBars();
}

SAnalysisChoice ChooseAnalysis(const SAnalysisInputs& in) {
    SAnalysisChoice out;
    const bool storedGainWithoutRms = in.storedGainInForce && !in.storedGainIsRms;
    if (!in.interfaceBuilt || in.interfaceHidden) {
        if (!in.agp || storedGainWithoutRms) {
            out.run = false;
            return out;
        }
    } else if (!in.agp) {
        const bool shown = in.screenPage1 || (in.artPulsation > 0.000001f && in.screenPage0);
        out.run = in.liveLevelDialogs > 0 || (shown && !in.metersBlocked);
        return out;
    }
    // With AGP on: the gain goes back to the equaliser's preamp when the
    // track changed (not for the first track after a start).
    if (!in.keepGain && !storedGainWithoutRms && in.agpResetGain && in.trackId != in.lastAgpTrack) {
        out.rampBack = in.lastAgpTrack != 0;
        out.newAgpTrack = in.trackId;
        out.trackChanged = true;
    }
    out.run = in.pauseWhenIdle ? in.playing : true;
    return out;
}

void CPlayerDsp::AddAnalysisClient(bool add) {
    DspPart().CountLevelDialog(add);
    DspPorts().PostAnalysisUpdate(1);
}

void CPlayerDsp::UpdateAnalysis(uint32_t keepGain) {
    // The first update after an output opened puts the listener on it; the
    // attachment comes back here.
    if (!HasOutputListener()) {
        AttachAnalysis();
        return;
    }
    SAnalysisInputs in;
    in.interfaceBuilt = DspPorts().HasGui();
    in.interfaceHidden = DspPorts().InterfaceSuspended();
    in.agp = DspPorts().Settings().AGP;
    in.agpResetGain = DspPorts().Settings().AGPResetGain;
    in.storedGainInForce = DspOptions().trackGainInForce;
    in.storedGainIsRms = DspPart().TrackGain().isRms;
    in.liveLevelDialogs = Analysis().liveLevelDialogs;
    in.screenPage0 = DspPorts().IsScreenPage0();
    in.screenPage1 = DspPorts().IsScreenPage1();
    in.artPulsation = DspPorts().RowValues().ArtPulsation;
    in.metersBlocked = Analysis().metersBlocked;
    in.keepGain = keepGain != 0;
    in.trackId = static_cast<uint64_t>(DspPorts().GetCurrentTrackId());
    in.lastAgpTrack = DspPart().AgpLastTrackId();
    in.pauseWhenIdle = Analysis().pauseWhenIdle;
    in.playing = DspPorts().IsPlaying();
    const SAnalysisChoice choice = ChooseAnalysis(in);
    if (choice.trackChanged) {
        if (choice.rampBack) SetAgpGain(true, GetEqPreamp());
        DspPart().SetAgpLastTrackId(choice.newAgpTrack);
    }
    // The analysis thread runs only with AGP on; otherwise the wish is kept
    // for the analyser alone.
    Analysis().running = choice.run;
    SetLevelWanted(choice.run);
}

void CPlayerDsp::SetAgpActive(bool on) {
    if (!HasOutputListener() || Analysis().active == on) return;
    Analysis().active = on;
    if (!on) ResetLevelDisplays();
}

void CPlayerDsp::ResetLevelDisplays() { DspPart().ClearLevels(); }

}  // namespace ovix::mp

namespace ovix::mp {

void CPlayerDsp::PeakOvershootTask(oxautil::EventObject* task) {
    SPeakOvershootArgs args;
    if (GetTaskArgs<kTaskAgpCorrection>(task, args)) ApplyAgpCorrection(args.overshootDb);
}

void CPlayerDsp::ApplyAgpCorrection(float excessDb) {
    if (!DspPorts().Settings().AGP) return;
    // A track level without a gain of its own keeps the preamp as it is,
    // and a running preamp ramp is not cut short.
    if (DspOptions().trackGainInForce && !DspPart().TrackGain().isRms) return;
    if (DspPorts().SoundGainRampRunning()) return;
    const float preampDb = static_cast<float>(DspPart().SoundGainMb()) / 100.0f;
    const float corrected = AgpCorrectedPreampDb(preampDb, excessDb);
    SetPreampGain(static_cast<int32_t>(std::lround(corrected * 100.0f)), true, true);
    if (excessDb > kAgpRestartExcessDb) RestartAgpAnalysis();
    platform::NotifyLevelAdjust(excessDb, excessDb, corrected);
}

bool CPlayerDsp::UpdateAgpLevel(bool keepSmoothing, bool wait) {
    return AgpProcessor().UpdateLevel(keepSmoothing, wait);
}

void CPlayerDsp::UpdateAgpFrame() {
    CAGPProcessor& agp = AgpProcessor();
    if (agp.GetWorker() == nullptr) return;
    // The sensitivity the set-up changes takes effect on the next step.
    agp.SetSensitivity(std::atomic_ref<const float>(DspPorts().Settings().AGPSens).load());
    UpdateAgpMeter();
}

void CPlayerDsp::UpdateAgpMeter() {
    if (Analysis().agpMeterScale <= 0) return;
    CAGPProcessor& agp = AgpProcessor();
    // While the automatic gain is off the meter shows the raw level.
    const float level = DspPorts().Settings().AGP ? agp.GetSmoothedLevel() : agp.GetLevel();
    Analysis().agpMeterValue = AgpMeterStep(level, Analysis().agpMeterScale,
                                            DspPorts().FrameDelta(), Analysis().agpPeakHold);
}

void CPlayerDsp::RestartAgpAnalysis() {
    CAGPProcessor& agp = AgpProcessor();
    agp.Stop();
    agp.ResetLevels();
    if (!Analysis().running || !DspPorts().Settings().AGP) return;
    if (CDSPDataListener* listener = GetDspDataListener()) agp.SetAnalyser(&listener->Analyser());
    agp.Start();
    if (auto* worker = agp.GetWorker()) worker->resume();
}

}  // namespace ovix::mp
