/*
 * Keeps the three values of the silence detector in the window data and shows each as a slider and
 * an editable label. A slider move or a finished edit writes its field, then Refresh clamps all
 * three, redraws the labels and has the player send its set-up again. The dialog's own values
 * reach the player through Apply, which stores them before it sends. The position functions come
 * in pairs, one direction for reading a slider and one for placing it.
 */
#include "ui/dsp/dynamics/silence_detection_setup_dialog.h"

#include <algorithm>
#include <cmath>

#include "ovixgfx/slider.h"
#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/playback/playback_part.h"
#include "ui/dialogs/dialog_host.h"

namespace ovix::mp {

namespace {

constexpr float kThresholdMin = -80.0f;
constexpr int32_t kTimeMin = 10;
constexpr int32_t kTimeMax = 1500;

WText SilenceCaption(std::initializer_list<const char*> parts) {
    // Keys are localised, the separators are plain.
    std::string text;
    for (const char* part : parts) {
        // The first character decides: ", " and " - " begin with a comma or a space and are copied
        // as they are, the rest is looked up as a key.
        const bool key = part[0] != ',' && part[0] != ' ';
        text += key ? SetupText(part) : std::string(part);
    }
    WText out;
    return ToFStringW(out, text);
}

void SendSilenceDetection() {
    if (CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>())
        player->PlayerPlayback().ApplySilenceDetection();
}

}  // namespace

CSilenceDetectionSetupDialog::SFields CSilenceDetectionSetupDialog::FromPlayer(
    const CPlayerCore& p) {
    SFields f;
    f.threshold = p.PlayerPlayback().ProfileSilence().threshold;
    // The time is capped before the cast, because a huge unsigned value would turn negative and
    // Clamp would then raise it to 10. So 3000000000 becomes INT32_MAX here and 1500 in Clamp.
    f.silenceMs = static_cast<int32_t>(
        std::min<uint32_t>(p.PlayerPlayback().ProfileSilence().silenceMs, INT32_MAX));
    f.soundMs = static_cast<int32_t>(
        std::min<uint32_t>(p.PlayerPlayback().ProfileSilence().soundMs, INT32_MAX));
    return f;
}

void CSilenceDetectionSetupDialog::Clamp(SFields& f) {
    // NaN needs its own test, since std::clamp compares false on it and would hand it back.
    // Infinities are clamped to the nearer end.
    f.threshold = std::isnan(f.threshold) ? -40.0f : std::clamp(f.threshold, kThresholdMin, 0.0f);
    f.silenceMs = std::clamp(f.silenceMs, kTimeMin, kTimeMax);
    f.soundMs = std::clamp(f.soundMs, kTimeMin, kTimeMax);
}

// The steps in double precision: in single precision the last position
// would give -0.0000076 dB and 1499 ms instead of the ends of the ranges.
float CSilenceDetectionSetupDialog::ThresholdFromPos(int32_t position) {
    const double db = static_cast<double>(position) * 0.008 - 80.0;
    return std::clamp(static_cast<float>(db), kThresholdMin, 0.0f);
}

int32_t CSilenceDetectionSetupDialog::TimeFromPos(int32_t position) {
    // The cast drops the fraction: position 100 gives 24.9, so 24 ms.
    return static_cast<int32_t>(static_cast<double>(position) * 0.149 + 10.0);
}

int32_t CSilenceDetectionSetupDialog::ThresholdPos(float db) {
    // The inverse of ThresholdFromPos: 125 is 1 / 0.008 and 10000 is 80 * 125, so -40 dB belongs
    // to position 5000.
    return general::SliderPos(db, 125.0, 10000.0);
}

int32_t CSilenceDetectionSetupDialog::TimePos(int32_t ms) {
    // The inverse of TimeFromPos, with 6.7114096 as 1 / 0.149: 100 ms comes out near position 604.
    // The whole sum is done here, which leaves factor 1 and offset 0 for the helper.
    return general::SliderPos(static_cast<float>(ms) * 6.7114096f - 67.114098f, 1.0, 0.0);
}

void CSilenceDetectionSetupDialog::Apply(CPlayerCore& player, SFields f) {
    Clamp(f);
    player.PlayerPlayback().SetSilenceDetection(f.threshold, f.silenceMs, f.soundMs);
    // The engine hears the new values now, not at the next profile change.
    player.PlayerPlayback().ApplySilenceDetection();
}

bool CSilenceDetectionSetupDialog::Build() {
    CWindowData* d = Data();
    if (d == nullptr || StartRows() == nullptr) return false;
    SFields& f = d->fields;
    // Build can run again, so the rows of an earlier run are forgotten before new ones are made.
    threshold_ = silence_ = sound_ = {};
    if (!AddSlider(nullptr, "THRESHOLD", SilenceCaption({"LBL__DSP_THRESHOLD", ", ", "LBL__SI_DB"}),
                   &OnThresholdSlider, threshold_) ||
        !AddSlider(nullptr, "TIME_SILENCE",
                   SilenceCaption({"LBL__TIME", " - ", "LBL__SILENCE", ", ", "LBL__SI_TIME_MSEC"}),
                   &OnSilenceSlider, silence_) ||
        !AddSlider(nullptr, "TIME_SOUND",
                   SilenceCaption({"LBL__TIME", " - ", "LBL__SOUND", ", ", "LBL__SI_TIME_MSEC"}),
                   &OnSoundSlider, sound_))
        return false;
    // The labels get the addresses of fields in the window data, so an edit lands there directly
    // and unclamped; OnEditDone puts it right afterwards.
    MakeLabelEditable(threshold_.valueLabel, &f.threshold, ui::kFormatLead2Decimals);
    AttachLabelEditor(silence_.valueLabel, &f.silenceMs, ui::kFormatWhole);
    AttachLabelEditor(sound_.valueLabel, &f.soundMs, ui::kFormatWhole);
    Refresh(true);
    return true;
}

void CSilenceDetectionSetupDialog::Refresh(bool moveSliders) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    SFields& f = d->fields;
    Clamp(f);
    // Taken after Clamp, so the value OnEditDone falls back on is finite and in range.
    thresholdBefore_ = f.threshold;
    ui::SetLabelValueF(threshold_.valueLabel, ui::kFormatLead2Decimals, f.threshold);
    ui::SetLabelValue(silence_.valueLabel, ui::kFormatWhole, f.silenceMs);
    ui::SetLabelValue(sound_.valueLabel, ui::kFormatWhole, f.soundMs);
    // False is for a slider being dragged: setting it from the rounded value would pull it away
    // from the user's position.
    if (moveSliders) {
        general::MoveSlider(threshold_.slider, ThresholdPos(f.threshold));
        general::MoveSlider(silence_.slider, TimePos(f.silenceMs));
        general::MoveSlider(sound_.slider, TimePos(f.soundMs));
    }
    SendSilenceDetection();
}

void CSilenceDetectionSetupDialog::OnEditDone(void*) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    // A text that gives no finite number leaves the threshold as it was.
    d->fields.threshold = dspdialogs::FiniteOr(d->fields.threshold, thresholdBefore_);
    Refresh(true);
}

void CSilenceDetectionSetupDialog::OnThresholdSlider(int32_t value,
                                                     ovix::gfx::IRenderable* slider) {
    OnFieldSlider(slider, value, [](SFields& f, int32_t p) { f.threshold = ThresholdFromPos(p); });
}

void CSilenceDetectionSetupDialog::OnSilenceSlider(int32_t value, ovix::gfx::IRenderable* slider) {
    OnFieldSlider(slider, value, [](SFields& f, int32_t p) { f.silenceMs = TimeFromPos(p); });
}

void CSilenceDetectionSetupDialog::OnSoundSlider(int32_t value, ovix::gfx::IRenderable* slider) {
    OnFieldSlider(slider, value, [](SFields& f, int32_t p) { f.soundMs = TimeFromPos(p); });
}

}  // namespace ovix::mp
