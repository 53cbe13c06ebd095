// The equaliser panel: the band sliders and their frequency labels follow
// the current preset, the colours and the enabled look follow the equaliser
// state, and the rest of the player asks for a refresh through one deferred
// rebuild task.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "db/db.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "player/eq_preset_list.h"
#include "player/main_screen.h"
#include "player/player.h"
#include "player/player_hosts.h"
#include "player/player_posts.h"
#include "player/task_queue.h"
#include "player/task_types.h"
#include "ui/widgets/builders.h"

namespace ovix::mp {

using ui::EThemeColour;
using ui::GetThemeColour;
using ui::MainScreen;
using ui::SetTint;
using ui::SMainScreen;

namespace {

// Flags of the deferred rebuild.
constexpr uint32_t kRebuildPlot = 1;    // response plot and its widget
constexpr uint32_t kRebuildPanel = 2;   // labels, colours and slider values
constexpr uint32_t kRebuildLabels = 4;  // labels and colours
constexpr uint32_t kRebuildDelayMs = 16;
// Sliders count in hundredths of a dB.
constexpr float kSliderScale = 100.0f;

struct SEqRebuildArgs {  // 91
    uint32_t flags;
    int32_t band;
};

std::string UnitText(const char* key, const char* fallback) {
    std::string text;
    CDb* db = GetPlayerDatabase();
    if (db == nullptr || !db->GetLocalizedStdText(key, text) || text.empty() || text == key)
        return fallback;
    return text;
}

// The panel's three looks of sliders and labels.
enum class EEqLook { kMarked, kBandColours, kActive, kInactive };

void LookColour(EEqLook look, int32_t band, int32_t bandCount, float out[4]) {
    switch (look) {
        case EEqLook::kMarked:
            GetThemeColour(EThemeColour::SliderSelect, out);
            return;
        case EEqLook::kActive:
            GetThemeColour(EThemeColour::SliderDefault, out);
            return;
        case EEqLook::kInactive:
            GetThemeColour(EThemeColour::Label1, out);
            return;
        case EEqLook::kBandColours: {
            // A hue ramp over the band positions, low bands red, high bands blue.
            const float t = bandCount > 1 ? static_cast<float>(band) / (bandCount - 1) : 0.0f;
            out[0] = 1.0f - t;
            out[1] = 1.0f - std::fabs(2.0f * t - 1.0f);
            out[2] = t;
            out[3] = 1.0f;
            return;
        }
    }
}

}  // namespace

std::string FormatEqBandFrequency(float frequency, const std::string& hz, const std::string& khz) {
    char text[64];
    if (frequency >= 1000.0f) {
        // Tenths of a kHz, halves away from zero.
        const long tenths = std::lround(frequency / 100.0f);
        if (tenths % 10 != 0)
            std::snprintf(text, sizeof text, "%ld.%ld %s", tenths / 10, tenths % 10, khz.c_str());
        else
            std::snprintf(text, sizeof text, "%ld %s", tenths / 10, khz.c_str());
    } else {
        std::snprintf(text, sizeof text, "%ld %s", std::lround(frequency), hz.c_str());
    }
    return text;
}

int32_t ClampedEqBandOffset(int32_t offset, int32_t bandCount, int32_t sliders) {
    return bandCount > sliders ? std::min(offset, bandCount - sliders) : 0;
}

void CPlayer::RefreshEqBands() {
    const SEQPreset* preset =
        dsp.currentEqPreset != nullptr ? dsp.currentEqPreset->object : nullptr;
    const SEqPanelState& panel = EqPanel();
    for (size_t i = 0; i < panel.bandSliders.size(); ++i) {
        gfx::IGUISlider* slider = panel.bandSliders[i];
        if (slider == nullptr) continue;
        int32_t value = 0;
        if (preset != nullptr) {
            const auto band = static_cast<uint32_t>(dsp.eqBandOffset + static_cast<int32_t>(i));
            value = static_cast<int32_t>(
                std::lround(preset->GetBand(dsp.eqChannel, band).gain * kSliderScale));
        }
        slider->SetValue(value, 0);
    }
}

void CPlayer::UpdateEqFrequencyLabels() {
    const SEQPreset* preset =
        dsp.currentEqPreset != nullptr ? dsp.currentEqPreset->object : nullptr;
    const SEqPanelState& panel = EqPanel();
    const std::string hz = UnitText("LBL__SI_HZ", "Hz");
    const std::string khz = UnitText("LBL__SI_KHZ", "kHz");
    for (size_t i = 0; i < panel.bandLabels.size(); ++i) {
        gfx::IGUITextLabel* label = panel.bandLabels[i];
        if (label == nullptr) continue;
        float frequency = 0.0f;
        if (preset != nullptr) {
            const auto band = static_cast<uint32_t>(dsp.eqBandOffset + static_cast<int32_t>(i));
            frequency = preset->GetBand(dsp.eqChannel, band).frequency;
        }
        const std::string text = FormatEqBandFrequency(frequency, hz, khz);
        label->SetTextA(text.c_str(), static_cast<uint32_t>(text.size()), 0);
    }
}

void CPlayer::RefreshEqColours() {
    const SEQPreset* preset =
        dsp.currentEqPreset != nullptr ? dsp.currentEqPreset->object : nullptr;
    const SEqPanelState& panel = EqPanel();
    // A stored peak track gain keeps the bands as they are: the panel shows
    // them marked.
    const bool trackLevel = PeakTrackGainInForce();
    const bool bandsLocked = preset != nullptr && (preset->lock & SEQPreset::kLockBands) != 0;
    const int32_t bandCount = preset != nullptr ? preset->BandCount() : 0;
    EEqLook look = EEqLook::kInactive;
    if (trackLevel || bandsLocked)
        look = EEqLook::kMarked;
    else if (settings.EqEnabled && settings.BodePlotSpec && bandCount > 4)
        look = EEqLook::kBandColours;
    else if (settings.EqEnabled)
        look = EEqLook::kActive;
    const size_t count = std::max(panel.bandSliders.size(), panel.bandLabels.size());
    for (size_t i = 0; i < count; ++i) {
        float colour[4];
        LookColour(look, dsp.eqBandOffset + static_cast<int32_t>(i), bandCount, colour);
        if (i < panel.bandSliders.size() && panel.bandSliders[i] != nullptr)
            SetTint(panel.bandSliders[i], colour);
        if (i < panel.bandLabels.size() && panel.bandLabels[i] != nullptr)
            SetTint(panel.bandLabels[i], colour);
    }
    // The preamp slider and its value label are the volume panel's: their
    // marked look (preamp locked, or the per-track condition above) waits for
    // that panel's colours, so that the look the panel built stays as it is.
}

void CPlayer::RefreshEqPanel() {
    if (guiRoot == nullptr) return;
    UpdateEqFrequencyLabels();
    RefreshEqColours();
    RefreshEqBands();
}

void CPlayer::SetEqSlidersEnabled(bool on) {
    float colour[4];
    LookColour(on ? EEqLook::kActive : EEqLook::kInactive, 0, 0, colour);
    for (gfx::IGUISlider* slider : EqPanel().bandSliders)
        if (slider != nullptr) SetTint(slider, colour);
}

void CPlayer::SetEqPanelEnabled(bool on) {
    SetEqSlidersEnabled(on);
    if (gfx::IGUIButton* button = MainScreen().eqButton) button->SetValue(on ? 1 : 0, 0);
    PostEqUiRebuild(false, kRebuildPlot | kRebuildLabels, -1);
}

void CPlayer::UpdateEqWidgets() { SetEqPanelEnabled(settings.EqEnabled); }

void CPlayer::ClampEqBandOffset(const SEQPresetRef* reference) {
    if (reference == nullptr || reference->object == nullptr) return;
    dsp.eqBandOffset =
        ClampedEqBandOffset(dsp.eqBandOffset, reference->object->BandCount(), dsp.eqBandSliders);
}

void CPlayer::SetEqGainRange(float lower, float upper) {
    // The range is the whole program's, as every player shows the same panel.
    if (lower == g_eqRanges.gainMin && upper == g_eqRanges.gainMax) return;
    g_eqRanges.gainMin = lower;
    g_eqRanges.gainMax = upper;
    if (guiRoot == nullptr) return;
    SEqPanelState& panel = EqPanel();
    const float ends[2] = {lower, upper};
    for (int i = 0; i < 2; ++i) {
        if (panel.rangeLabels[i] == nullptr) continue;
        char text[32];
        const int n = std::snprintf(text, sizeof text, "%d", static_cast<int>(ends[i]));
        panel.rangeLabels[i]->SetTextA(text, static_cast<uint32_t>(n), 0);
    }
    for (gfx::IGUISlider* slider : panel.bandSliders)
        if (slider != nullptr)
            slider->SetRange(static_cast<int32_t>(std::lround(lower * kSliderScale)),
                             static_cast<int32_t>(std::lround(upper * kSliderScale)));
    RefreshEqBands();
}

void CPlayer::PostEqUiRebuild(bool, uint32_t flags, int32_t bandIndex) {
    const SEqRebuildArgs args{flags, bandIndex};
    STaskPayload<kTaskEqUiRebuild>* payload = nullptr;
    oxautil::EventObject* task = MakeTaskOf<kTaskEqUiRebuild>(&CPlayer::EqUiRebuildTask, &payload);
    SetTaskArgs(payload, args);
    task->delay = kRebuildDelayMs;
    // Requests before the rebuild runs join it: their flags add up and the
    // last band asked for is focused.
    taskQueue->PostTaskMerge(task, [args](oxautil::EventObject* queued, oxautil::EventObject*) {
        SEqRebuildArgs merged{};
        if (!GetTaskArgs<kTaskEqUiRebuild>(queued, merged)) return;
        merged.flags |= args.flags;
        merged.band = args.band;
        if (auto* queuedPayload = TaskPayload<STaskPayload<kTaskEqUiRebuild>>(queued))
            SetTaskArgs(queuedPayload, merged);
    });
}

void CPlayer::EqUiRebuildTask(oxautil::EventObject* task) {
    SEqRebuildArgs args{};
    if (!GetTaskArgs<kTaskEqUiRebuild>(task, args)) return;
    if (guiRoot == nullptr) return;
    const SEQPreset* preset =
        dsp.currentEqPreset != nullptr ? dsp.currentEqPreset->object : nullptr;
    const int32_t count = preset != nullptr ? preset->BandCount() : 0;
    uint32_t flags = args.flags;
    if (count != dsp.eqShownBandCount) {
        BuildEqBandControls();
        dsp.eqShownBandCount = count;
        RefreshEqPanel();
        flags = kRebuildPlot;
    }
    if ((flags & kRebuildPanel) != 0) {
        RefreshEqPanel();
    } else if ((flags & kRebuildLabels) != 0) {
        UpdateEqFrequencyLabels();
        RefreshEqColours();
    }
    if ((flags & kRebuildPlot) != 0) {
        // The response plot is drawn by the plot widget from the current
        // preset; it has nothing to refresh until it exists.
    }
    // Focusing a band waits for band widgets that take the focus.
}

}  // namespace ovix::mp
