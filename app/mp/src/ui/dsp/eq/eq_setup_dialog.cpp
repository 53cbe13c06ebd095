/*
 * Edits the bands, gains and preamp of one reference-counted preset in place, with the window data
 * holding that preset, a backup copy and the shown channel set. Callbacks find the dialog from the
 * pressed control, write into the preset and redraw the affected controls. Slider moves then set
 * livePending, which the next window tick or OnDone turns into one ApplyLive, while other edits
 * call ApplyLive themselves. Build creates the rows and fills them through SyncControls, and may
 * run many times over the same window data. The backup is compared at the end: OnDone commits, and
 * the window data's destructor restores an uncommitted preset.
 */
#include "ui/dsp/eq/eq_setup_dialog.h"

#include <array>
#include <cmath>
#include <new>

#include "ovixgfx/button.h"
#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "player/core/player_instance.h"
#include "player/host/interface_screens.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dsp/eq/eq_layout_dialog.h"
#include "ui/widgets/controls/radio_buttons.h"
#include "util/text.h"
#include "util/units/output_names.h"
#include "util/units/speaker_setups.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {

namespace {

// The correction list's plot spans -12 to 12 dB whatever the gain range.
constexpr float kCorrectionSpan = 12.0f;
// The preamp slider's two ends, dB.
constexpr float kPreampLow = -30.0f;
// Kinds of the channel set counts' speaker layouts, one to eight channels.
constexpr uint64_t kSpeakerMasks[8] = {0x1, 0x3, 0xB, 0x33, 0x3B, 0x60F, 0x70F, 0x63F};

// Rounds a slider position to the nearest step and holds it within 0 to 10000. The range is tested
// before the conversion, so a huge or infinite value cannot overflow lround's result.
int32_t EqRoundPos(double value) {
    if (!(value > 0)) return 0;  // NaN too
    if (value >= 10000) return 10000;
    return static_cast<int32_t>(std::lround(value));
}

CPlayerInterface* EqDialogPlayer() { return GetPlayerPart<CPlayerInterface>(); }

}  // namespace

// ---- The window data ----

CEqSetupDialog::CWindowData::CWindowData(CPlayerInterface* owner, SEQPresetRef* given,
                                         bool correction_list, bool read_only)
    : player(owner), readOnly(read_only), correction(correction_list) {
    // A preset handed in is referenced twice, once for each pointer, and the destructor releases
    // both. A null requested later tells the dialog that it works on the player's current preset.
    if (given != nullptr) {
        requested = AddEqPresetRef(given);
        preset = AddEqPresetRef(given);
    } else if (player != nullptr) {
        preset = player->InterfacePorts().PlayerDsp().GetCurrentEqPreset();
    }
    SEQPreset* p = Preset();
    // The copy has to be taken before any edit, because OnDone and the destructor compare against
    // it to find out whether anything changed.
    if (p != nullptr) backup = *p;
    // A read-only request from the caller stands. Otherwise the preset's own band lock decides for
    // an unbound preset and for the correction list, and also for a bound equaliser preset that
    // has the lock. A bound equaliser preset without it, say bind 2 and no band lock, leaves the
    // answer to the player.
    if (p != nullptr && !readOnly) {
        const bool locked = (p->lock & SEQPreset::kLockBands) != 0;
        if (p->bind == 0 || locked || correction)
            readOnly = locked;
        else
            readOnly =
                player != nullptr && player->InterfacePorts().PlayerDsp().IsEqPresetLocked(preset);
    }
    // Without channel sets the common set is the one to edit. The current equaliser preset opens
    // on the set the player last had chosen, and any other preset opens on its first set.
    if (p == nullptr || p->ChannelSetCount() == 0)
        channel = kEqCommonSet;
    else if (!correction && IsCurrent() && player != nullptr)
        channel = player->InterfacePorts().PlayerDsp().DspOptions().eqChannel;
    else
        channel = 0;
}

// Puts the backup back unless OnDone committed. An unchanged preset skips this, so closing a
// dialog without edits neither applies nor marks anything.
CEqSetupDialog::CWindowData::~CWindowData() {
    SEQPreset* p = Preset();
    if (!committed && p != nullptr && !(*p == backup)) {
        // The dialog's edits go: the preset as it was reaches the player.
        const bool was_read_only = readOnly;
        *p = backup;
        // ApplyLive returns early on a read-only preset, so the flag is lowered for this one call.
        // ApplyLive also checks IsCurrent, so a preset not in use is restored without reaching the
        // player.
        readOnly = false;
        ApplyLive();
        readOnly = was_read_only;
        if (player != nullptr) {
            player->InterfacePorts().SetDirtyFlag(correction ? settings::kAreaFcPresetFile
                                                             : settings::kAreaEqPresetFile);
            // The player's own equaliser controls may still show the dropped edits, so they are
            // asked to rebuild. The correction list takes no part in this.
            if (!correction && IsCurrent())
                player->InterfacePorts().PlayerPanels().PostEqUiRebuild(false, kEqRebuildAll, -1);
        }
    }
    // The references go last, since p above points into the object they hold.
    ReleaseEqPresetRef(requested);
    ReleaseEqPresetRef(preset);
}

// Compares ids, not pointers. The two lists keep their current id in different places, so the
// correction flag has to match the list the preset came from.
bool CEqSetupDialog::CWindowData::IsCurrent() const {
    const SEQPreset* p = Preset();
    if (p == nullptr || player == nullptr) return false;
    const auto id = static_cast<int32_t>(p->id);
    return correction ? id == player->InterfacePorts().PlayerDsp().ProfileFrcPresetId()
                      : id == player->InterfacePorts().PlayerDsp().DspOptions().currentEqPresetId;
}

// The pending mark is cleared before the early return. Otherwise a preset that is not in use would
// be tried again on every window tick.
void CEqSetupDialog::CWindowData::ApplyLive() {
    livePending = false;
    if (readOnly || player == nullptr || !IsCurrent()) return;
    ++liveApplies;
    if (correction)
        player->InterfacePorts().PlayerDsp().ApplyFrcPreset(preset);
    else
        player->InterfacePorts().PlayerDsp().SelectEqPreset(preset, true);
}

void CEqSetupDialog::CWindowData::OnDone(IDialogWindow*) {
    SEQPreset* p = Preset();
    if (readOnly || p == nullptr) return;
    // The last slider move may not have met a window tick yet, so it is applied here before the
    // dialog closes.
    if (livePending) ApplyLive();
    // Set before the player check, so the edits are kept even without a player. From here on the
    // destructor leaves the preset alone.
    committed = true;
    if (player == nullptr) return;
    if (!(*p == backup))
        player->InterfacePorts().SetDirtyFlag(correction ? settings::kAreaFcPresetFile
                                                         : settings::kAreaEqPresetFile);
    // The shown set is a matter of view, not part of the preset, so it reaches the player only on
    // Done and only for the equaliser preset in use.
    if (!correction && IsCurrent()) player->InterfacePorts().PlayerPanels().SetEqChannel(channel);
}

// Resets the gains instead of restoring the backup, and does not commit. Cancelling afterwards
// still brings back the preset as it was at opening.
void CEqSetupDialog::CWindowData::OnUndo(IDialogWindow* dialog) {
    SEQPreset* p = Preset();
    if (readOnly || p == nullptr) return;
    p->ResetGains();
    if (dialog != nullptr) dialog->Rebuild();
    if (player != nullptr) player->InterfacePorts().OnUserActivity();
    ApplyLive();
    if (player != nullptr)
        player->InterfacePorts().PlayerPanels().PostEqUiRebuild(false, kEqRebuildAll, -1);
}

// ---- Opening ----

IDialogWindow* CEqSetupDialog::Show(SEQPresetRef* preset, bool correction, bool read_only) {
    CPlayerInterface* player = EqDialogPlayer();
    if (player == nullptr || DialogHost().IsUISuspended()) return nullptr;
    auto* data = new CWindowData(player, preset, correction, read_only);
    return OpenDialogEntry("EQSetupDialog::Show", kWindowId, data, nullptr);
}

namespace {

// The class behind the window id: on kept window data, or on the entry's
// record (the current preset; its two values the correction and read-only
// flags).
IDialogWindow* MakeEqSetupDialog(IGUIWindowData* data, const void* params) {
    // Kept window data carries the edits, the backup and the shown set over to the new dialog.
    // Without it new data is made with a null preset, which means the current one, and missing
    // parameters count as both flags off.
    if (data != nullptr) return CEqSetupDialog::CreateFromWindowData(data);
    const auto* p = static_cast<const EQSetupDialog::SParams*>(params);
    return DialogOverNewData<CEqSetupDialog, CEqSetupDialog::CWindowData>(
        EqDialogPlayer(), nullptr, p != nullptr && p->value != 0, p != nullptr && p->value2 != 0);
}

}  // namespace

void CEqSetupDialog::RegisterClass(bool on) {
    RegisterDialogClass(kWindowId, on ? &MakeEqSetupDialog : nullptr);
}

// The window data can outlive the dialog. Its plot context points at this dialog and at a plot
// that is one of its members, so it is emptied before both are gone.
CEqSetupDialog::~CEqSetupDialog() {
    if (CWindowData* d = Data()) d->plotContext = {};
}

// ---- Maps ----

float CEqSetupDialog::GainFromPos(int32_t position, float lo, float hi) {
    // In double: position 5000 of a symmetric range is 0 dB exactly.
    return static_cast<float>(
        static_cast<double>(position) * (static_cast<double>(hi) - lo) / 10000.0 + lo);
}

// The inverse of GainFromPos. With a range of -12 to 12 dB, a gain of 3 gives 15 * 10000 / 24 =
// 6250. An empty, reversed or NaN range gives 0 instead of a division by zero, and a gain outside
// the range lands on the nearer end.
int32_t CEqSetupDialog::GainPos(float gain, float lo, float hi) {
    if (!(hi > lo)) return 0;
    return EqRoundPos(static_cast<double>(gain - lo) * 10000.0 / static_cast<double>(hi - lo));
}

// One step is 0.006 dB over a fixed range of -30 to 30 dB: position 0 is -30, 5000 is 0 and 6000
// is 6 dB.
float CEqSetupDialog::PreampFromPos(int32_t position) {
    return static_cast<float>(position) * 0.006f + kPreampLow;
}

// The inverse of PreampFromPos, about 166.67 steps per dB: 6 dB gives 6000. A preamp beyond 30 dB
// either way puts the slider at its end, while the preset's value stays as it is.
int32_t CEqSetupDialog::PreampPos(float preamp) {
    return EqRoundPos(static_cast<double>(preamp) * 166.66667 + 5000.0005);
}

void CEqSetupDialog::PlotSpan(float lo, float hi, bool correction, int32_t out[2]) {
    auto truncated = [](float v) {
        if (!std::isfinite(v)) return 0;
        // The value is limited before the cast, because converting a float that does not fit an
        // int32_t is undefined.
        return static_cast<int32_t>(std::fmax(std::fmin(v, 1e6f), -1e6f));
    };
    const int32_t l = correction ? -static_cast<int32_t>(kCorrectionSpan) : truncated(lo);
    const int32_t h = correction ? static_cast<int32_t>(kCorrectionSpan) : truncated(hi);
    // Integer division drops the remainder towards zero, so an odd end moves outwards and an even
    // one stays. A range of -15 to 15 becomes -16 to 16: -16 / 2 * 2 and 16 / 2 * 2. A range of
    // -12 to 12 is kept, as -13 / 2 is -6 and 13 / 2 is 6.
    out[0] = ((l - 1) / 2) * 2;
    out[1] = ((h + 1) / 2) * 2;
}

std::string CEqSetupDialog::BandName(const SEQBand& band, uint32_t index) {
    std::string name = SetupText("LBL__BAND");
    name += " #" + std::to_string(index + 1) + " (";
    name += util::ToUtf8(util::GetFilterTypeText(band.kind));
    name += ")";
    return name;
}

std::string CEqSetupDialog::BandDescription(const SEQBand& band) {
    std::string out;
    util::FormatEqBandText({band.frequency, band.form, band.value, band.gain}, out, false);
    return out;
}

// ---- The window ----

bool CEqSetupDialog::CreateWindow() {
    CWindowData* d = Data();
    if (d == nullptr || d->Preset() == nullptr) return false;
    std::array<SButtonDesc, 3> bar{};
    SButtonBar buttons;
    buttons.buttons = bar.data();
    if (d->readOnly) {
        bar[0].type = kButtonCancel;
        bar[1].type = kButtonSettings;
        bar[1].onPress = &OnLayoutButton;
        // Settings is counted in only when the dialog shows the current preset. A preset handed in
        // for viewing gets Cancel alone.
        buttons.count = d->requested != nullptr ? 1 : 2;
    } else {
        bar[0].type = kButtonCancel;
        bar[1].type = kButtonUndo;
        // Undo and the layout dialog share one button here, the latter through the button's second
        // type and callback.
        bar[1].type2 = kButtonSettings;
        bar[1].onPress2 = &OnLayoutButton;
        bar[2].type = kButtonDone;
        buttons.count = 3;
    }
    return InitWindow(kWindowId, kTitleKey, &buttons, &CreateFromWindowData);
}

bool CEqSetupDialog::AddPlotRow(const int32_t span[2]) {
    CWindowData* d = Data();
    // The context is filled before AddPlot, which is given it. It lives in the window data and has
    // to be renewed for each dialog built around that data.
    d->plotContext = {&plot_, this};
    plot_.SetEventListener(this);
    return place_.AddPlot(*this, plot_, d->plotContext, span);
}

bool CEqSetupDialog::AddChannelRow() {
    CWindowData* d = Data();
    SEQPreset* p = d->Preset();
    const uint32_t sets = p->ChannelSetCount();
    ListEntry* row = CreateListEntry(nullptr, nullptr, nullptr, nullptr, 0);
    if (row == nullptr || row->rowLayer == nullptr) {
        // The row joins the list only through SetEntryTexts further down, so until then each
        // failure has to delete it here.
        delete row;
        return false;
    }
    std::vector<std::string> names;
    // The table is indexed by the number of sets less one, so two sets take the second mask. With
    // more than eight sets, or too few names, a button shows its number, such as "#9".
    if (sets >= 1 && sets <= 8) util::GetSpeakerNames(kSpeakerMasks[sets - 1], names);
    ui::SRadioGroupParams g;
    g.device = GetDevice();
    g.parent = row->rowLayer;
    g.itemWidth = 0;
    g.selected = d->channel;
    for (uint32_t c = 0; c < sets; ++c) {
        ui::SRadioGroupParams::Item item;
        item.click = &OnChannelButton;
        item.userData = new UserDataPtr(static_cast<IDialogWindow*>(this));
        const std::string text = c < names.size() ? names[c] : "#" + std::to_string(c + 1);
        item.text = util::WideFromUtf8(text.c_str());
        g.items.push_back(std::move(item));
    }
    if (ui::CreateRadioGroup(g) == nullptr) {
        delete row;
        return false;
    }
    for (const auto& item : g.items) {
        // A button that was not made is stored as null too, so that an index in channelButtons_
        // stays equal to the channel set's number.
        channelButtons_.push_back(item.button);
        if (item.button != nullptr) {
            item.button->SetValue(
                static_cast<int32_t>(channelButtons_.size() - 1) == d->channel ? 1 : 0, 0);
        }
    }
    const float none[2] = {0, 0};
    SetEntryTexts(row, nullptr, nullptr, none, 0);
    const float size[2] = {ui::LayoutBoxWidth(row->rowLayer),
                           ui::LayoutBoxHeight(row->rowLayer) + 10};
    row->SetHeight(size);
    return true;
}

bool CEqSetupDialog::AddBandRow(uint32_t index) {
    CWindowData* d = Data();
    const SEQBand& band = d->Preset()->GetBand(d->channel, index);
    const std::string name = BandName(band, index);
    const std::string desc = BandDescription(band);
    auto* ud = new UserDataPtr(static_cast<IDialogWindow*>(this));
    ListEntry* row = AddButtonEntry("button_settings", name.c_str(), desc.c_str(), &OnBandButton,
                                    ud, nullptr, nullptr);
    if (row == nullptr) return false;
    // The sort handle takes the icon's place at the row's start: the texts,
    // laid out before it came, move beside it (and the settings button,
    // placed again with them, back out to the row's end).
    // (The row's own layout, not the dialog's, which would add it to the
    // list a second time.)
    if (row->AddSortButton()) {
        const float none[2] = {0, 0};
        row->SetTexts(name.c_str(), desc.c_str(), none, 0);
        ListView::ListEntry::ShiftSwitch(row, true);
    }
    // The gain slider in a row of its own under the band's texts; a reorder
    // builds the rows again, so each slider stays under its band.
    general::SSliderRow slider;
    const std::string tag = std::to_string(index);
    // A read-only dialog shows the slider without a callback. OnBandSlider checks the flag again
    // as well.
    if (!AddSlider(nullptr, tag.c_str(), WText(), d->readOnly ? nullptr : &OnBandSlider, slider))
        return false;
    SBandRow out;
    out.entry = row;
    out.slider = slider.slider;
    out.valueLabel = slider.valueLabel;
    out.button = dynamic_cast<ovix::gfx::IGUIButton*>(row->control);
    // Rows are added in band order, so the index in bandRows_ is the band's index. The slider and
    // button callbacks find their band that way.
    bandRows_.push_back(out);
    return true;
}

bool CEqSetupDialog::AddPreampRow() {
    CWindowData* d = Data();
    WString caption;
    util::FormatKeyAndUnit("LBL__PREAMP", util::kUnitDecibel, caption);
    WText text;
    text.assign(caption.data, caption.length());
    if (!AddSlider(nullptr, "PREAMP", text, d->readOnly ? nullptr : &OnPreampSlider, preamp_))
        return false;
    if (!d->readOnly) {
        preamp_.slider->SetMultiPressCallback(&OnPreampMultiPress, 2);
        // The label's editor gets a pointer straight to the preset's preamp, so OnEditDone has
        // only to redraw and apply. The window data's reference keeps the preset alive meanwhile.
        MakeLabelEditable(preamp_.valueLabel, &d->Preset()->preamp, ui::kFormat2Decimals);
    }
    return true;
}

bool CEqSetupDialog::Build() {
    CWindowData* d = Data();
    SEQPreset* p = d != nullptr ? d->Preset() : nullptr;
    if (p == nullptr) return false;
    ListView* view = EnsureListView();
    // Read before the list is started anew and set again at the end, so that a rebuild, after a
    // reorder for example, does not scroll the user back to the top.
    const int32_t top = view != nullptr ? view->GetTopIndex() : 0;
    // These pointers belong to the rows of the previous build, so they are dropped before the new
    // list starts. A build that fails halfway then leaves no old ones behind.
    bandRows_.clear();
    channelButtons_.clear();
    preamp_ = {};
    d->plotContext = {};
    if (place_.StartList(*this) == nullptr || StartRows() == nullptr) return false;
    // Makes the list report moved rows to OnEntryMoved.
    GetListView()->eventListener = this;
    int32_t span[2];
    PlotSpan(g_eqRanges.gainMin, g_eqRanges.gainMax, d->correction, span);
    if (!AddPlotRow(span)) return false;
    if (p->ChannelSetCount() > 0 && !AddChannelRow()) return false;
    // A negative count becomes 0 first, since the cast to unsigned would turn -1 into over four
    // billion rows.
    const auto count = static_cast<uint32_t>(std::max(p->BandCount(), 0));
    for (uint32_t i = 0; i < count; ++i)
        if (!AddBandRow(i)) return false;
    if (!AddPreampRow()) return false;
    PointPlotAtChannel();
    // The rows were made without slider positions. This fills them from the preset, along with the
    // value labels.
    SyncControls(true);
    GetListView()->SetTopIndex(top, false);
    return true;
}

// The plot keeps pointers to the preset's own bands, not copies. It has to be pointed again when
// another set is shown or when a band's filter kind changes to or from none.
void CEqSetupDialog::PointPlotAtChannel() {
    CWindowData* d = Data();
    if (d == nullptr || d->Preset() == nullptr) return;
    std::vector<SEQBand*> bands;
    d->Preset()->GetBandPointers(d->channel, bands);
    plot_.Reset(1, true);
    plot_.responses.clear();
    // The bands are handed over as filter parameters by a plain pointer cast. The assertion
    // compares the sizes only, so a change to either struct must also keep the fields in the same
    // order and of the same types.
    static_assert(sizeof(SEQBand) == sizeof(sfx::SFilterParams));
    // Bands of no filter have no response to add (the engine refuses them).
    for (SEQBand* b : bands)
        if (b->kind != kEqFilterNull)
            plot_.responses.push_back(reinterpret_cast<const sfx::SFilterParams*>(b));
}

void CEqSetupDialog::SyncControls(bool preamp_slider) {
    CWindowData* d = Data();
    SEQPreset* p = d != nullptr ? d->Preset() : nullptr;
    if (p == nullptr) return;
    const float lo = g_eqRanges.gainMin, hi = g_eqRanges.gainMax;
    // The smaller of the two counts is used, so rows built before the number of bands changed do
    // not read past the last band.
    const size_t count =
        std::min(bandRows_.size(), static_cast<size_t>(std::max(p->BandCount(), 0)));
    for (size_t i = 0; i < count; ++i) {
        const SEQBand& band = p->GetBand(d->channel, static_cast<uint32_t>(i));
        SBandRow& row = bandRows_[i];
        if (row.slider != nullptr) row.slider->SetValue(GainPos(band.gain, lo, hi), 0);
        ui::SetLabelValueF(row.valueLabel, ui::kFormat2Decimals, band.gain);
        if (row.entry != nullptr) row.entry->SetDescription(BandDescription(band).c_str());
    }
    PointPlotAtChannel();
    ui::SetLabelValueF(preamp_.valueLabel, ui::kFormat2Decimals, p->preamp);
    // Left out while the preamp slider itself is being dragged, so the slider is not set from its
    // own rounded value under the finger.
    if (preamp_slider && preamp_.slider != nullptr)
        preamp_.slider->SetValue(PreampPos(p->preamp), 0);
}

// Used when the same rows come to stand for other bands. The names are rewritten as well, because
// the filter kind in them can differ from one channel set to the next; SyncControls does the rest.
void CEqSetupDialog::RefreshBandRows() {
    CWindowData* d = Data();
    SEQPreset* p = d != nullptr ? d->Preset() : nullptr;
    if (p == nullptr) return;
    for (size_t i = 0; i < bandRows_.size(); ++i) {
        const SEQBand& band = p->GetBand(d->channel, static_cast<uint32_t>(i));
        if (ListView::ListEntry* row = bandRows_[i].entry) {
            const std::string name = BandName(band, static_cast<uint32_t>(i));
            const float none[2] = {0, 0};
            row->SetTexts(name.c_str(), nullptr, none, 1);
        }
    }
    SyncControls(true);
}

// Finds the band by comparing the control's address; -1 means the slider belongs to no current
// band row.
int32_t CEqSetupDialog::BandOfSlider(const ovix::gfx::IRenderable* slider) const {
    for (size_t i = 0; i < bandRows_.size(); ++i)
        if (bandRows_[i].slider == slider) return static_cast<int32_t>(i);
    return -1;
}

uint32_t CEqSetupDialog::OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) {
    if (event != nullptr && event->type == kWindowTick) {
        // A slider dragged over several input events this frame: one apply.
        if (CWindowData* d = Data(); d != nullptr && d->livePending) d->ApplyLive();
        plot_.Update();
    }
    return TDialogOnData::OnWindowEvent(event);
}

// The edited value is already in the preset. It is applied at once, not marked pending, as an edit
// ends once where a drag brings many moves.
void CEqSetupDialog::OnEditDone(void*) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    SyncControls(true);
    d->ApplyLive();
}

void CEqSetupDialog::OnPlotLockChanged(bool) {
    Rebuild();
    if (CPlayerInterface* player = EqDialogPlayer()) player->InterfacePorts().OnUserActivity();
}

// Called when the list already has its new order while the preset still has the old one. Only the
// bands of the shown channel set are reordered.
void CEqSetupDialog::OnEntryMoved(uint32_t index, ListView::ListEntryBase*) {
    CWindowData* d = Data();
    SEQPreset* p = d != nullptr ? d->Preset() : nullptr;
    ListView* view = GetListView();
    if (p == nullptr || view == nullptr || d->readOnly) return;
    if (index >= view->Entries().size() ||
        bandRows_.size() != static_cast<size_t>(std::max(p->BandCount(), 0)))
        return;
    std::vector<SEQBand> order;
    std::vector<SBandRow> rows;
    // Walks the list from top to bottom and picks out the band rows, passing over the plot,
    // channel and slider rows. With bands A, B, C and C dragged to the top, the old indices come
    // out as 2, 0, 1 and order becomes C, A, B.
    for (ListView::ListEntryBase* e : view->Entries()) {
        for (const SBandRow& r : bandRows_) {
            if (r.entry != e) continue;
            const auto old = static_cast<uint32_t>(&r - bandRows_.data());
            // A copy is needed: SetBand below overwrites the preset's bands one by one, and a
            // reference could then read a band that was already replaced.
            order.push_back(p->GetBand(d->channel, old));
            rows.push_back(r);
        }
    }
    // If a band row is no longer in the list the reorder is given up, before anything was written.
    if (order.size() != bandRows_.size()) return;
    for (size_t i = 0; i < order.size(); ++i)
        p->SetBand(d->channel, static_cast<uint32_t>(i), order[i]);
    // The rows move along with their bands, so that RefreshBandRows writes each name and
    // description to the right row.
    bandRows_ = std::move(rows);
    d->ApplyLive();
    RefreshBandRows();
    // The rows again in band order, each slider under its band.
    Rebuild();
}

// ---- Callbacks ----

void CEqSetupDialog::OnBandSlider(int32_t value, ovix::gfx::IRenderable* slider) {
    auto* self = Of<CEqSetupDialog>(slider);
    CWindowData* d = self != nullptr ? self->Data() : nullptr;
    if (d == nullptr || d->readOnly || d->Preset() == nullptr) return;
    const int32_t band = self->BandOfSlider(slider);
    if (band < 0) return;
    SEQPreset* p = d->Preset();
    const float gain = GainFromPos(value, g_eqRanges.gainMin, g_eqRanges.gainMax);
    // The gain is read back after the write and compared, so a move that leaves the stored value
    // as it was causes no redraw and no apply.
    const float before = p->GetBand(d->channel, static_cast<uint32_t>(band)).gain;
    p->SetBandGain(d->channel, static_cast<uint32_t>(band), gain);
    const SEQBand& now = p->GetBand(d->channel, static_cast<uint32_t>(band));
    if (now.gain == before) return;
    d->livePending = true;
    // Only this row is updated. A full SyncControls would also set the slider that is being
    // dragged.
    SBandRow& row = self->bandRows_[static_cast<size_t>(band)];
    ui::SetLabelValueF(row.valueLabel, ui::kFormat2Decimals, now.gain);
    if (row.entry != nullptr) row.entry->SetDescription(BandDescription(now).c_str());
    self->PointPlotAtChannel();
}

void CEqSetupDialog::OnBandButton(int32_t, ovix::gfx::IRenderable* button) {
    auto* self = Of<CEqSetupDialog>(button);
    CWindowData* d = self != nullptr ? self->Data() : nullptr;
    if (d == nullptr) return;
    ListView::OnRowButton(0, button);
    int32_t band = -1;
    for (size_t i = 0; i < self->bandRows_.size(); ++i)
        if (self->bandRows_[i].button == button) band = static_cast<int32_t>(i);
    // One child dialog at a time: a second press while the filter set-up is open does nothing
    // more.
    if (band < 0 || self->GetChildDialog() != nullptr) return;
    // The filter set-up edits that band of the preset this dialog edits
    // (which need not be the player's current one), on a reference of its
    // own; its Cancel puts the band back into the same preset.
    if (IDialogWindow* child = DSPFilterSetupDialog::Show(1, d->preset, d->channel, band, nullptr,
                                                          d->readOnly ? 1 : 0))
        self->AttachChild(child);
    DialogHost().HapticFeedback();
}

void CEqSetupDialog::OnChannelButton(int32_t value, ovix::gfx::IRenderable* button) {
    auto* self = Of<CEqSetupDialog>(button);
    CWindowData* d = self != nullptr ? self->Data() : nullptr;
    if (d == nullptr) return;
    int32_t c = -1;
    for (size_t i = 0; i < self->channelButtons_.size(); ++i)
        if (self->channelButtons_[i] == button) c = static_cast<int32_t>(i);
    if (c < 0) return;
    auto* item = static_cast<ovix::gfx::IGUIButton*>(self->channelButtons_[static_cast<size_t>(c)]);
    // A value of 0 means the press switched the button off, which would leave the group with no
    // set chosen.
    if (value == 0) {
        // A tap on the shown set's button: it stays on.
        item->SetValue(1, 0);
        return;
    }
    // The channel may lie outside the buttons, as it can come from the player's options, so it is
    // checked before it is used as an index.
    if (d->channel >= 0 && static_cast<size_t>(d->channel) < self->channelButtons_.size() &&
        d->channel != c)
        if (auto* old = self->channelButtons_[static_cast<size_t>(d->channel)]) old->SetValue(0, 0);
    if (c != d->channel) {
        // Stored before the refresh, which reads the bands of this channel. No preset value
        // changes, so nothing is applied.
        d->channel = c;
        self->RefreshBandRows();
    }
    DialogHost().HapticFeedback();
}

void CEqSetupDialog::OnPreampSlider(int32_t value, ovix::gfx::IRenderable* slider) {
    auto* self = Of<CEqSetupDialog>(slider);
    CWindowData* d = self != nullptr ? self->Data() : nullptr;
    if (d == nullptr || d->readOnly || d->Preset() == nullptr) return;
    d->Preset()->preamp = PreampFromPos(value);
    self->SyncControls(false);
    d->livePending = true;
}

// A double press sets the preamp to 0 dB, which moves the slider to its middle position, 5000.
void CEqSetupDialog::OnPreampMultiPress(uint32_t count, ovix::gfx::IGUISlider* slider) {
    if (count < 2) return;
    auto* self = Of<CEqSetupDialog>(slider);
    CWindowData* d = self != nullptr ? self->Data() : nullptr;
    if (d == nullptr || d->readOnly || d->Preset() == nullptr) return;
    d->Preset()->preamp = 0;
    self->SyncControls(true);
    d->ApplyLive();
}

void CEqSetupDialog::OnLayoutButton(int32_t, ovix::gfx::IRenderable* button) {
    auto* self = Of<CEqSetupDialog>(button);
    CWindowData* d = self != nullptr ? self->Data() : nullptr;
    if (d == nullptr || self->GetChildDialog() != nullptr) return;
    // A null here stands for the player's current preset, the same meaning it has in the window
    // data.
    if (IDialogWindow* child = CEqLayoutDialog::Show(d->requested)) self->AttachChild(child);
    DialogHost().HapticFeedback();
}

}  // namespace ovix::mp
