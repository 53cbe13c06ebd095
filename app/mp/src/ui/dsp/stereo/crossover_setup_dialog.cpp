/*
 * Edits one speaker at a time of the selected crossover preset, working on the player's live
 * record so that changes are heard while the dialog is open. Slider, switch and filter callbacks
 * write the record and set bits in pending_; the next window tick passes these to Refresh, which
 * repairs values, updates the rows and the output mask, and then updates the engine and the plot.
 * Selected finds the record anew on each call from the current preset and speaker. A change of
 * speaker or preset needs a full Refresh, while a change of delay unit or emulation needs a new
 * Build.
 */
#include "ui/dsp/stereo/crossover_setup_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "ovixgfx/button.h"
#include "ovixgfx/label.h"
#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/playback/playback_part.h"
#include "settings/eq_presets.h"
#include "settings/setting_areas.h"
#include "sfx/effect_types.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dsp/common/dsp_setup_base.h"
#include "ui/dsp/stereo/crossover_settings_dialog.h"
#include "ui/dsp/stereo/stereo_setup_parts.h"
#include "util/text.h"
#include "util/units/speaker_setups.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {

namespace {

constexpr const char* kCrossoverTitleKey = "LBL__HW_SPEAKER";
constexpr int32_t kCrossoverRange[2] = {-18, 6};
// The delay unit the player keeps: 0 distance, 1 time.
constexpr int32_t kCrossoverDelayAsDistance = 0;

// An index outside the three presets is pulled to the nearest one, so a stored 5 reads slot 2
// rather than going past the array.
size_t CrossoverSlot(const CPlayerCore& player) {
    return static_cast<size_t>(std::clamp(player.PlayerDsp().DspOptions().crossoverId, 0, 2));
}

// The frequency limit: half the output rate less 5 Hz, in whole numbers.
float CrossoverFrequencyLimit(const CPlayerCore& player) {
    // A rate of 48000 gives 23995. The max stops a rate of zero from giving -5, which would be an
    // upper limit below the lower one.
    return static_cast<float>(std::max(player.PlayerDsp().GetOutputFrequency() / 2 - 5, 0));
}

// The filter dialog's edits of a speaker's filter, heard while it is open:
// each edit, an Undo and a revert go into the selected speaker's record of
// the live preset, so the sound follows the grip; Done (the filter dialog
// wrote the record itself) shows the filter row again. Nothing while no
// crossover dialog is open.
class CCrossoverFilterEditHandler final : public ui::IDSPFilterStandaloneEventHandler {
public:
    void OnDone(SEQBand**) override {
        if (CCrossoverSetupDialog* d = Open()) d->OnFilterApplied();
    }
    void OnUndo(SEQBand** band) override { Edited(band); }
    void OnRevert(SEQBand** band) override { Edited(band); }
    void OnChange(SEQBand** band) override { Edited(band); }

private:
    // The dialog is looked up by its window id for each event and no pointer is kept, so an event
    // that comes after the dialog has gone finds null and is dropped.
    static CCrossoverSetupDialog* Open() {
        return dynamic_cast<CCrossoverSetupDialog*>(
            FindOpenDialog(CCrossoverSetupDialog::kWindowId));
    }
    static void Edited(SEQBand** band) {
        CCrossoverSetupDialog* d = Open();
        if (d != nullptr && band != nullptr && *band != nullptr) d->OnFilterEdited(**band);
    }
};

}  // namespace

// Window data handed in is used as it is, with the speaker and limit it already carries. Only
// without it is new data made from the player, and the frequency limit is worked out here because
// Refresh clamps with the stored number, not with the current output rate.
CCrossoverSetupDialog::CCrossoverSetupDialog(IGUIWindowData* data) : TDialogOnData(data) {
    if (data != nullptr) return;
    auto* own = CWindowData::FromPlayer<CWindowData>();
    if (const CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>())
        own->frequencyLimit = CrossoverFrequencyLimit(*player);
    SetWindowData(own, 0);
}

// These hooks let shared preset code read, select, reset and apply crossover presets without
// knowing their type. They take the player as an argument, so the one static table holds no state
// of its own.
const dspdialogs::SPresetKind<CCrossoverSetupDialog::Presets>& CCrossoverSetupDialog::PresetKind() {
    static const dspdialogs::SPresetKind<Presets> kind{
        [](CPlayerCore& p) -> Presets& {
            return p.PlayerDsp().MutableDspOptions().crossoverPresets;
        },
        [](const CPlayerCore& p) { return p.PlayerDsp().DspOptions().crossoverId; },
        [](CPlayerCore& p, int32_t index) { p.PlayerDsp().SelectCrossoverPreset(index); },
        [](CPlayerCore& p) {
            p.PlayerPlayback().ResetCrossoverPreset(p.PlayerDsp().DspOptions().crossoverId);
        },
        [](CPlayerCore& p) { p.PlayerDsp().UpdateCrossoverEffect(); },
        settings::kAreaDspCrossover,
        true};
    return kind;
}

IDialogWindow* CCrossoverSetupDialog::Show() {
    if (GetRunningPlayerPart<CPlayerCore>() == nullptr || DialogHost().IsUISuspended())
        return nullptr;
    return OpenDialogEntry("CrossoverSetupDialog::Show", kWindowId, nullptr, nullptr);
}

// Position 0 gives -3 dB and 10000 gives 0 dB, so the slider can only lower a speaker.
float CCrossoverSetupDialog::AttenuationFromPos(int32_t position) {
    return static_cast<float>(position) * 0.0003f - 3.0f;
}

// Cutting to a whole number makes 20 positions share one value: 1019 gives 50.95, hence 50, and
// RangePos(50) returns 1000. Position 10000 gives 500.
float CCrossoverSetupDialog::RangeFromPos(int32_t position) {
    return std::trunc(static_cast<float>(position) * 0.05f);
}

// The slider's end is 20 ms, since 20 * 500 is 10000.
int32_t CCrossoverSetupDialog::DelayPos(float delay_ms) {
    return general::RoundToInt32(static_cast<double>(delay_ms) * 500.0);
}

// The delay becomes metres first; about 6.87 m reaches position 10000.
int32_t CCrossoverSetupDialog::DistancePos(float delay_ms) {
    return general::RoundToInt32(static_cast<double>(delay_ms * kMetresPerMs) * 1455.6041);
}

// The inverse of AttenuationFromPos: -1.5 dB gives 10000 - 5000, the middle of the slider. A typed
// value above 0 dB goes past 10000 and is limited by the caller.
int32_t CCrossoverSetupDialog::AttenuationPos(float attenuation) {
    return general::RoundToInt32(static_cast<double>(attenuation) * 3333.3335 + 10000.0);
}

int32_t CCrossoverSetupDialog::RangePos(float range) {
    return general::RoundToInt32(static_cast<double>(range) * 20.0);
}

// A speaker number is a place in the dialog's row, not an index into outputs; the channel bit is
// that index. The sign is tested before the cast, since -1 would turn into a huge unsigned number.
// Null means that the speaker has no record.
SCrossoverOutputRecord* CCrossoverSetupDialog::RecordOf(SCrossoverPreset& preset, int32_t speaker) {
    if (speaker < 0) return nullptr;
    const int bit = util::GetCrossoverChannelBit(static_cast<uint32_t>(speaker));
    if (bit < 0 || static_cast<size_t>(bit) >= preset.outputs.size()) return nullptr;
    return &preset.outputs[static_cast<size_t>(bit)];
}

// The pointer leads into the live preset and belongs to the current speaker only. Callers ask
// again for each event instead of keeping it, because a speaker or preset button changes the
// answer.
SCrossoverOutputRecord* CCrossoverSetupDialog::Selected() {
    CWindowData* data = Data();
    CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
    if (data == nullptr || player == nullptr) return nullptr;
    return RecordOf(
        player->PlayerDsp().MutableDspOptions().crossoverPresets[CrossoverSlot(*player)],
        data->speaker);
}

bool CCrossoverSetupDialog::CreateWindow() {
    if (Data() == nullptr) return false;
    bar_ = {};
    bar_[0].type = kButtonCancel;
    bar_[0].variant = 2;
    bar_[1].type = kButtonUndo;
    bar_[1].type2 = kButtonSettings;
    bar_[1].onPress2 = &OnSettingsButton;
    bar_[2].type = kButtonDone;
    bar_[2].variant = 2;
    // The bar points at bar_, a member, so the button descriptions outlive this call.
    SButtonBar bar = {3, bar_.data()};
    return InitWindow(kWindowId, kCrossoverTitleKey, &bar, &CreateFromWindowData);
}

bool CCrossoverSetupDialog::Build() {
    CWindowData* data = Data();
    CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
    ListView* view = EnsureListView();
    if (data == nullptr || player == nullptr || view == nullptr) return false;
    // The scroll position is read before the list is started again and put back at the end, so a
    // rebuild does not jump to the top.
    const int32_t top = view->GetTopIndex();
    if (place_.StartList(*this) == nullptr) return false;
    // Pointers to the rows of an earlier build are dropped before new rows are made. Only one of
    // the range slider and the filter row is created below, and the other stays empty.
    switches_.clear();
    speakerButtons_.clear();
    presetButtons_.clear();
    delay_ = attenuation_ = range_ = {};
    filterSwitch_ = nullptr;
    filterRow_ = nullptr;
    data->shownPreset = nullptr;
    // The speaker survives a rebuild in the window data, so it is brought into range before it
    // picks the lit button.
    data->speaker = std::clamp(data->speaker, 0, kSpeakerCount - 1);

    plot_.Reset(1, false);
    plot_.SetEventListener(this);
    data->plotOwner = {&plot_, this};
    bool built = place_.AddPlot(*this, plot_, data->plotOwner, kCrossoverRange);
    std::vector<std::string> names;
    util::GetSpeakerNames(kSpeakerMask, names);
    // There must be exactly one button for each speaker: missing names become empty strings and
    // surplus ones are cut.
    names.resize(kSpeakerCount);
    for (std::string& n : names) {
        const size_t from = n.find_first_not_of(' ');
        const size_t to = n.find_last_not_of(' ');
        // For " FL " the first and last other characters are at 1 and 2, so two characters are
        // kept. A name made only of blanks becomes empty.
        n = from == std::string::npos ? std::string() : n.substr(from, to - from + 1);
    }
    built = built && dspdialogs::AddNumberedButtonRow(*this, names, data->speaker, &OnSpeakerButton,
                                                      speakerButtons_);
    // With emulation on, the speaker gets a high-pass range slider; otherwise it gets a filter row
    // with its own switch. Refresh clears the field of whichever is not in use.
    if (built && player->PlayerDsp().DspOptions().crossoverDelayHF) {
        WString caption;
        util::FormatFilterFreqLabel(dspdialogs::kHighPassKind, caption);
        AddSlider(nullptr, "RANGE_HF", caption, &OnRangeSlider, range_);
    } else if (built) {
        filterRow_ = AddListEntry("", "", &OnFilterRowTap, &OnFilterSwitch);
        built = filterRow_ != nullptr;
        if (built) filterSwitch_ = filterRow_->control;
    }
    if (built) {
        AddSlider(nullptr, "ATTENUATION",
                  general::KeyAndUnit("LBL__DSP_ATTENUATION", dspdialogs::kUnitDb),
                  &OnAttenuationSlider, attenuation_);
        // The unit is fixed for the life of these rows, and the label binding, the slider position
        // and the moved flag all follow this member. A new unit therefore takes effect through a
        // rebuild, not a Refresh.
        delayAsDistance_ =
            player->PlayerDsp().DspOptions().crossoverDelayType == kCrossoverDelayAsDistance;
        AddSlider(nullptr, delayAsDistance_ ? "DELAY_M" : "DELAY",
                  general::KeyAndLabel("LBL__DSP_DELAY", delayAsDistance_
                                                             ? dspdialogs::kParamMetres
                                                             : dspdialogs::kParamMicroseconds),
                  &OnDelaySlider, delay_);
        built = dspdialogs::AddNumberedButtonRow(*this, {"", "", ""},
                                                 static_cast<int32_t>(CrossoverSlot(*player)),
                                                 &OnPresetButton, presetButtons_);
    }
    // Values are filled in only after the last row exists, because a full Refresh writes to all of
    // them.
    if (built) Refresh(true, kAllChanged, true);
    view->SetTopIndex(top, true);
    return built;
}

void CCrossoverSetupDialog::RefreshFilterRow(const SCrossoverOutputRecord& r) {
    // There is no filter row while emulation is on, so the call does nothing then.
    if (filterRow_ == nullptr) return;
    WString name;
    util::FormatFilterLabel(r.band.kind, name);
    std::string description;
    // Kind 0 has no parameters worth showing, so its description stays empty.
    if (r.band.kind != 0)
        util::FormatEqBandText({r.band.frequency, r.band.widthForm, r.band.width, r.band.gain},
                               description, false);
    const float none[2] = {0, 0};
    filterRow_->text = name;
    filterRow_->SetTexts(util::ToUtf8(name).c_str(), description.c_str(), none, 0);
    if (filterSwitch_ != nullptr) filterSwitch_->SetValue(r.FltEnabled == 1 ? 1 : 0, 0);
}

// With full set, the editable labels are bound again and the filter row is redrawn; moved chooses
// which sliders are repositioned; recompute_plot decides whether the plot gets a new effect. The
// labels, the output mask and the engine are updated on every call that finds a record. Nothing
// happens without window data, a player or a selected record.
void CCrossoverSetupDialog::Refresh(bool full, uint32_t moved, bool recompute_plot) {
    CWindowData* data = Data();
    CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
    SCrossoverOutputRecord* r = Selected();
    if (data == nullptr || player == nullptr || r == nullptr) return;
    SCrossoverPreset& preset =
        player->PlayerDsp().MutableDspOptions().crossoverPresets[CrossoverSlot(*player)];
    // The filter and the high-pass range exclude each other. The unused one is cleared in the live
    // record, so a value left from the other mode cannot keep working unseen.
    if (player->PlayerDsp().DspOptions().crossoverDelayHF)
        r->FltEnabled = 0;
    else
        r->RangeHF = 0;
    r->band.frequency = dspdialogs::ClampNanLow(r->band.frequency, 0.0f, data->frequencyLimit);
    // Typed values keep no limits, but a text that gave no finite number
    // (the value editor's "nan", "inf", "1e40") leaves the speaker neutral:
    // the engine would turn it into samples that are not numbers.
    for (float* value : {&r->Delay, &r->Gain, &r->RangeHF})
        if (!std::isfinite(*value)) *value = 0.0f;
    // A preset change is noticed by address, but a speaker change within the same preset is not,
    // so the speaker button must ask for a full refresh or the labels would go on editing the
    // previous speaker.
    if (full || data->shownPreset != &preset) {
        data->shownPreset = &preset;
        // The record keeps milliseconds while the label shows microseconds or metres. Typed text
        // therefore goes into a buffer in the window data, which OnEditDone converts; the other
        // two labels edit the record directly.
        MakeLabelEditable(delay_.valueLabel, delayAsDistance_ ? &data->distanceM : &data->delayUs,
                          delayAsDistance_ ? ui::kFormat4Decimals : ui::kFormatWhole);
        MakeLabelEditable(attenuation_.valueLabel, &r->Gain, ui::kFormatLead2Decimals);
        MakeLabelEditable(range_.valueLabel, &r->RangeHF, ui::kFormatWhole);
        RefreshFilterRow(*r);
    }
    // Both buffers are refilled from the record, so a delay of 2.5 ms reads 2500, and a rejected
    // entry is replaced by the value still in force.
    data->delayUs = r->Delay * 1000.0f;
    data->distanceM = r->Delay * kMetresPerMs;
    if (delayAsDistance_)
        ui::SetLabelValueF(delay_.valueLabel, ui::kFormat4Decimals, data->distanceM);
    else
        ui::SetLabelValue(delay_.valueLabel, ui::kFormatWhole,
                          general::RoundToInt32(data->delayUs));
    ui::SetLabelValueF(attenuation_.valueLabel, ui::kFormatLead2Decimals, r->Gain);
    ui::SetLabelValue(range_.valueLabel, ui::kFormatWhole, general::RoundToInt32(r->RangeHF));
    // Either delay flag moves the one delay slider; the unit fixed in Build decides which scale
    // applies.
    if ((moved & (kDelayMoved | kDistanceMoved)) != 0)
        general::MoveSlider(
            delay_.slider,
            std::clamp(delayAsDistance_ ? DistancePos(r->Delay) : DelayPos(r->Delay), 0, 10000));
    if ((moved & kAttenuationMoved) != 0)
        general::MoveSlider(attenuation_.slider, std::clamp(AttenuationPos(r->Gain), 0, 10000));
    if ((moved & kRangeMoved) != 0)
        general::MoveSlider(range_.slider, std::clamp(RangePos(r->RangeHF), 0, 10000));

    const int bit = util::GetCrossoverChannelBit(static_cast<uint32_t>(data->speaker));
    sfx::SFilterParams band{};
    // The band's bytes are read as the engine's filter parameters, so the fields of the two types
    // must stay in the same order and of the same size.
    std::memcpy(&band, &r->band, sizeof band);
    const bool filtered = r->FltEnabled == 1 && dspdialogs::FilterIsActive(band);
    const bool used = filtered || std::fabs(r->Gain) > 0.000001f || std::fabs(r->Delay) > 0.000001f;
    // A speaker with an active filter, an attenuation or a delay has its bit set in the mask, and
    // otherwise the bit is cleared. With bit 9, a gain of -1.5 sets 0x200, and returning it to 0
    // with nothing else in use removes it. This must precede the engine update below, which is to
    // see the new mask.
    if (bit >= 0) {
        if (used)
            preset.outputMask |= 1u << bit;
        else
            preset.outputMask &= ~(1u << bit);
    }
    player->PlayerDsp().UpdateCrossoverEffect();
    if (recompute_plot) ShowSpeakerOnPlot(preset, data->speaker);
}

void CCrossoverSetupDialog::ShowSpeakerOnPlot(const SCrossoverPreset& preset, int32_t speaker) {
    // The plot's engine effect answers for the outputs of an 8-channel
    // stream (records 0 to 7), while the side speakers' records are 9 and
    // 10: the plot's own copy of the preset holds the selected speaker's
    // record at its place among the dialog's speakers, the output the plot
    // asks for. The sound's preset stays as it is.
    const int bit = util::GetCrossoverChannelBit(static_cast<uint32_t>(speaker));
    if (speaker < 0 || speaker >= kSpeakerCount || bit < 0) return;
    SCrossoverPreset shown = preset;
    const auto at = static_cast<size_t>(speaker);
    // If the speaker at place 6 has bit 9, record 9 is copied over record 6 of the local preset.
    // Its mask bit has to move along, or the plot would go by the state of whichever channel owns
    // bit 6.
    shown.outputs[at] = preset.outputs[static_cast<size_t>(bit)];
    if ((preset.outputMask >> bit) & 1u)
        shown.outputMask |= 1u << at;
    else
        shown.outputMask &= ~(1u << at);
    sfx::SEffectParams block{};
    block.EffectType = sfx::kEffectCrossover;
    block.Put(sfx::kCrossoverMaskOffset, shown);
    plot_.SetEffect(speaker, block);
}

// The address of the edited variable tells which delay buffer was typed into: 2500 in the
// microsecond buffer stores 2.5 ms. Any finished edit then marks everything as changed, so the
// next tick repairs and shows the record.
void CCrossoverSetupDialog::OnEditDone(void* editor) {
    CWindowData* data = Data();
    SCrossoverOutputRecord* r = Selected();
    const auto* ud = static_cast<const SLabelEditorUD*>(editor);
    if (data != nullptr && r != nullptr && ud != nullptr) {
        // A buffer that holds no finite number leaves the delay as it was.
        if (ud->variable() == &data->delayUs && std::isfinite(data->delayUs * 0.001f))
            r->Delay = data->delayUs * 0.001f;
        else if (ud->variable() == &data->distanceM && std::isfinite(data->distanceM * kMsPerMetre))
            r->Delay = data->distanceM * kMsPerMetre;
    }
    pending_ = kAllChanged;
}

uint32_t CCrossoverSetupDialog::OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) {
    if (event != nullptr && event->type == kWindowTick) {
        // A child (the filter or the settings dialog) closed: what it wrote
        // into the speaker's record shows, the filter row included.
        if (childOpen_ && GetChildDialog() == nullptr) {
            Refresh(true, kAllChanged, true);
            pending_ = 0;
        }
        childOpen_ = GetChildDialog() != nullptr;
        if (pending_ != 0) {
            constexpr uint32_t kPlotChanges = kAttenuationMoved | kFilterChanged | 16 | kRangeMoved;
            // The plot is recomputed only when one of the bits above is pending. The moved sliders
            // are set again too, so a range drag settles on the position of its whole number.
            Refresh(false, pending_, (pending_ & kPlotChanges) != 0);
            pending_ = 0;
        }
        plot_.Update();
    }
    return TDialogOnData::OnWindowEvent(event);
}

void CCrossoverSetupDialog::OnPlotLockChanged(bool) {
    Rebuild();
    DialogHost().OnUserActivity();
}

void CCrossoverSetupDialog::OnDelaySlider(int32_t value, ovix::gfx::IRenderable* slider) {
    auto* self = Of<CCrossoverSetupDialog>(slider);
    SCrossoverOutputRecord* r = self != nullptr ? self->Selected() : nullptr;
    if (r == nullptr) return;
    // The record gets milliseconds in either unit; only the flag differs. The labels and the
    // engine wait for the next tick.
    r->Delay = DelayFromPos(value);
    self->pending_ |= self->delayAsDistance_ ? kDistanceMoved : kDelayMoved;
}

void CCrossoverSetupDialog::OnAttenuationSlider(int32_t value, ovix::gfx::IRenderable* slider) {
    auto* self = Of<CCrossoverSetupDialog>(slider);
    SCrossoverOutputRecord* r = self != nullptr ? self->Selected() : nullptr;
    if (r == nullptr) return;
    r->Gain = AttenuationFromPos(value);
    self->pending_ |= kAttenuationMoved;
}

void CCrossoverSetupDialog::OnRangeSlider(int32_t value, ovix::gfx::IRenderable* slider) {
    auto* self = Of<CCrossoverSetupDialog>(slider);
    SCrossoverOutputRecord* r = self != nullptr ? self->Selected() : nullptr;
    if (r == nullptr) return;
    r->RangeHF = RangeFromPos(value);
    self->pending_ |= kRangeMoved;
}

void CCrossoverSetupDialog::OnSpeakerButton(int32_t value, ovix::gfx::IRenderable* button) {
    const dspdialogs::SIDButtonUData* ud = dspdialogs::ButtonIndexOf(button);
    auto* self = ud != nullptr ? dynamic_cast<CCrossoverSetupDialog*>(ud->dialog) : nullptr;
    CWindowData* data = self != nullptr ? self->Data() : nullptr;
    if (data == nullptr) return;
    const auto index = static_cast<int32_t>(ud->index);
    // A value of 0 means the lit button was pressed and has turned itself off.
    if (value == 0) {
        // Radio behaviour: the lit speaker stays lit.
        if (auto* b = dynamic_cast<ovix::gfx::IGUIItem*>(button)) b->SetValue(1, 0);
        return;
    }
    data->speaker = index;
    dspdialogs::LightOnly(self->speakerButtons_, index);
    self->Refresh(true, kAllChanged, true);
    DialogHost().HapticFeedback();
}

void CCrossoverSetupDialog::OnPresetButton(int32_t value, ovix::gfx::IRenderable* button) {
    const dspdialogs::SIDButtonUData* ud = dspdialogs::ButtonIndexOf(button);
    auto* self = ud != nullptr ? dynamic_cast<CCrossoverSetupDialog*>(ud->dialog) : nullptr;
    CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
    if (self == nullptr || player == nullptr) return;
    const auto index = static_cast<int32_t>(ud->index);
    if (value == 0) {
        if (auto* b = dynamic_cast<ovix::gfx::IGUIItem*>(button)) b->SetValue(1, 0);
        return;
    }
    // Choosing the current preset again changes nothing, so the engine is not updated.
    if (index == player->PlayerDsp().DspOptions().crossoverId) return;
    dspdialogs::LightOnly(self->presetButtons_, index);
    // A running crossover takes the new preset in place.
    player->PlayerDsp().SelectCrossoverPreset(index);
    player->PlayerDsp().UpdateCrossoverEffect();
    self->Refresh(true, kAllChanged, true);
    DialogHost().HapticFeedback();
}

void CCrossoverSetupDialog::OnFilterSwitch(int32_t value, ovix::gfx::IRenderable* item) {
    auto* self = Of<CCrossoverSetupDialog>(item);
    SCrossoverOutputRecord* r = self != nullptr ? self->Selected() : nullptr;
    if (r == nullptr) return;
    r->FltEnabled = value != 0 ? 1 : 0;
    // The output mask and the engine follow at the next tick, when Refresh sees whether the filter
    // still counts.
    self->pending_ |= kFilterChanged;
    DialogHost().HapticFeedback();
}

void CCrossoverSetupDialog::OnFilterEdited(const SEQBand& band) {
    CWindowData* data = Data();
    SCrossoverOutputRecord* r = Selected();
    // An edit that arrives while the dialog is closing is dropped, so it cannot write into the
    // preset any more.
    if (data == nullptr || data->closing || r == nullptr) return;
    static_assert(sizeof(r->band) == sizeof(SEQBand));
    // The band and the record's filter share one layout (asserted above).
    std::memcpy(static_cast<void*>(&r->band), &band, sizeof band);
    pending_ |= kFilterChanged;
}

void CCrossoverSetupDialog::OnFilterApplied() {
    // Only the row is redrawn: the record already holds the band, and no pending flag is needed.
    if (SCrossoverOutputRecord* r = Selected()) RefreshFilterRow(*r);
}

void CCrossoverSetupDialog::OnFilterRowTap(int32_t, ovix::gfx::IRenderable* panel) {
    auto* self = Of<CCrossoverSetupDialog>(panel);
    SCrossoverOutputRecord* r = self != nullptr ? self->Selected() : nullptr;
    CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
    if (r == nullptr || player == nullptr) return;
    auto params = std::make_unique<ui::SDSPFilterStandaloneParams>();
    params->handler = new CCrossoverFilterEditHandler();
    // The filter dialog is given the address of the live band, not a copy, so the record must be
    // looked up before the dialog is opened.
    params->settings = &r->band;
    params->type = 0;
    params->frequency = 0;
    params->type2 = 3;
    params->q = 0;
    params->gainMin = -3;
    params->gainMax = 3;
    dspdialogs::OpenRecordFilter(*self, std::move(params), *player);
    DialogHost().HapticFeedback();
}

void CCrossoverSetupDialog::OnSettingsButton(int32_t, ovix::gfx::IRenderable* button) {
    IDialogWindow* self = FromObject(button);
    auto* crossover = dynamic_cast<CCrossoverSetupDialog*>(self);
    // Only one child may be open at a time. Attaching it lets OnWindowEvent notice when it closes
    // and show what it changed.
    if (crossover == nullptr || crossover->GetChildDialog() != nullptr) return;
    if (IDialogWindow* settings = CCrossoverSettingsDialog::Show())
        crossover->AttachChild(settings);
    DialogHost().HapticFeedback();
}

}  // namespace ovix::mp
