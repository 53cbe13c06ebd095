/*
 * Shows the network output's stream parameters as rows, edits them in a copy and writes that copy
 * to the player on Done. The constructor fills the copy through FromPlayer, Build ties the rows,
 * switches and slider to it, and OnDone passes it to WriteToPlayer, whose result decides whether
 * the output is opened again. A chooser row goes through OpenChooser to a list whose listener
 * works on the same copy. Choices, CheckedChoice and Choose share one index space, so their lists
 * must come out in the same order. A null layout, rate 0 and an empty format stand for stereo,
 * 44100 and LPCM.
 */
#include "ui/dsp/output/output_to_setup_dialog.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "oxalib/oxalcp/log.h"
#include "oxalib/text.h"
#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/host/rows/settings_rows.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "services/app_log.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_chooser.h"
#include "upnp/install.h"
#include "upnp/protocol_info.h"
#include "upnp/renderer.h"
#include "upnp/upnp.h"
#include "util/text.h"
#include "util/units/output_names.h"
#include "util/units/speaker_setups.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {

namespace {

constexpr const char* kTitleKey = "LBL__OUTPUT_TO";
constexpr const char* kRowButtonImage = "button_settings";
// Percent, both ends included. The slider conversion, the refresh and the write to the player hold
// the limit to this range.
constexpr int32_t kLimitMin = 5, kLimitMax = 100;
// The rate that a stored frequency of 0 stands for, in the row text, the checked choice and the
// log.
constexpr uint32_t kDefaultRate = 44100;
constexpr uint32_t kHighestRate = 768000;
// The channel layouts offered: the table's entries from the second on with
// 2 to 8 channels.
constexpr int kMinChannels = 2, kMaxChannels = 8;
constexpr const char* kStereoKey = "SPKR_SETUP__STEREO";

// The row buttons carry no dialog of their own: the dialog is found by its
// window id.
COutputToSetupDialog* ShownDialog() {
    // The cast gives null when no such window is open or the window found is of another class, so
    // callers test the result.
    return dynamic_cast<COutputToSetupDialog*>(FindOpenDialog(COutputToSetupDialog::kWindowId));
}

const util::SSpeakerSetup* StereoSetup() { return util::FindSpeakerSetupByName(kStereoKey); }

// The shown layout: the default entry stands for stereo.
const util::SSpeakerSetup* ShownChannels(const util::SSpeakerSetup* setup) {
    // Null and the table's first entry mean the same thing here. Both have to be mapped, because
    // the first entry is not among the offered layouts and a search for it would find nothing.
    return setup == nullptr || setup == util::GetSpeakerSetup(0) ? StereoSetup() : setup;
}

// The position in this list is the chooser's id for a layout. The list is built anew on each call
// and follows the table's order, so an index taken from one call fits the next as long as the
// table stays the same.
std::vector<const util::SSpeakerSetup*> OfferedLayouts() {
    std::vector<const util::SSpeakerSetup*> out;
    for (uint32_t i = 1; i < util::GetSpeakerSetupCount(); ++i) {
        const util::SSpeakerSetup* s = util::GetSpeakerSetup(i);
        // The mask holds one bit per channel, so the count of set bits is the channel count: a
        // mask of 0x3F has six bits set and is offered, a mask with a single bit is left out.
        const int channels = std::popcount(s->mask);
        if (channels >= kMinChannels && channels <= kMaxChannels) out.push_back(s);
    }
    return out;
}

std::vector<uint32_t> OfferedRates() {
    std::vector<uint32_t> rates;
    util::ListSampleRatesUpTo(rates, kHighestRate);
    // Holds the list to the limit whatever the helper put in; a rate of exactly 768000 stays.
    std::erase_if(rates, [](uint32_t r) { return r > kHighestRate; });
    return rates;
}

// The chooser of one row: it finds the dialog again by its window name and
// hands it the chosen index.
class COutputToChooserListener final : public ui::IListSelectDialog::IEventListener {
public:
    // Keeps the dialog's window name instead of a pointer, so a dialog that closed while the
    // chooser is open is simply not found, and no dangling pointer is used.
    COutputToChooserListener(std::string parent, int32_t row)
        : parent_(std::move(parent)), row_(row) {}

    COutputToSetupDialog* Parent() const {
        return dynamic_cast<COutputToSetupDialog*>(FindOpenDialog(parent_.c_str()));
    }
    void Fill(ui::IListSelectDialog* chooser, int32_t&) override {
        COutputToSetupDialog* dialog = Parent();
        auto* d = dialog != nullptr ? dialog->Data() : nullptr;
        // Leaves before the old entries are removed, so the chooser keeps what it shows when the
        // dialog has gone.
        if (d == nullptr) return;
        chooser->RemoveAllEntries();
        const std::vector<std::string> choices = COutputToSetupDialog::Choices(*d, row_);
        const int32_t checked = COutputToSetupDialog::CheckedChoice(*d, row_);
        for (size_t i = 0; i < choices.size(); ++i) {
            auto entry = std::make_unique<ui::IListSelectDialog::Entry>();
            // The id is the index into Choices, and OnApplied passes it back to Choose as such.
            entry->id = static_cast<int64_t>(i);
            entry->name = choices[i];
            // With a checked index of -1 no entry is marked, as when the copy holds a format that
            // the list does not offer.
            entry->selected = static_cast<int32_t>(i) == checked;
            chooser->AppendEntry(std::move(entry));
        }
    }
    // Only remembers the tap. The copy changes in OnApplied, so a chooser left without applying
    // has no effect.
    void OnIdSelected(ui::IListSelectDialog*, int64_t id) override { chosen_ = id; }
    void GetDefaultChoice(ui::IListSelectDialog*, int64_t& id) override {
        // LPCM, stereo and 44100 head their lists; the stream size's default
        // is "infinite, close" when the list has more than two entries.
        id = row_ == COutputToSetupDialog::kRowStreamSize ? 2 : 0;
        // The layout table's order decides where stereo stands, so its index is searched for; if
        // it is not offered, the first layout serves as the default.
        if (row_ == COutputToSetupDialog::kRowChannels) {
            const auto layouts = OfferedLayouts();
            const auto at = std::find(layouts.begin(), layouts.end(), StereoSetup());
            id = at != layouts.end() ? at - layouts.begin() : 0;
        }
    }
    void OnApplied(ui::IListSelectDialog*) override {
        COutputToSetupDialog* dialog = Parent();
        auto* d = dialog != nullptr ? dialog->Data() : nullptr;
        // chosen_ stays -1 until an entry is selected, so applying without a selection changes
        // nothing.
        if (d == nullptr || chosen_ < 0) return;
        // Choose returns false when the choice is the one already held, which spares a rebuild of
        // the rows.
        if (COutputToSetupDialog::Choose(*d, row_, static_cast<int32_t>(chosen_))) {
            dialog->Rebuild();
            DialogHost().OnUserActivity();
        }
    }

private:
    std::string parent_;
    int32_t row_;
    int64_t chosen_ = -1;
};

// The callback signature has no room for a row number, so the row is a template argument and each
// row gets a function of its own.
template <int32_t Row>
void OnChooserRow(int32_t value, ovix::gfx::IRenderable* item) {
    ListView::OnRowButton(value, item);
    if (COutputToSetupDialog* self = ShownDialog()) self->OpenChooser(Row);
}

// Build indexes this table with the row number, so its order must follow ERow.
const ovix::gfx::GUIValueCallback kRowCallbacks[4] = {
    &OnChooserRow<COutputToSetupDialog::kRowFormat>,
    &OnChooserRow<COutputToSetupDialog::kRowChannels>,
    &OnChooserRow<COutputToSetupDialog::kRowFrequency>,
    &OnChooserRow<COutputToSetupDialog::kRowStreamSize>,
};

// One key serves both the row's title and the title of the chooser it opens. Any row number other
// than the first three counts as the stream size, as it does in the other switches over rows.
const char* RowTitleKey(int32_t row) {
    switch (row) {
        case COutputToSetupDialog::kRowFormat:
            return "LBL__DESC_FORMAT";
        case COutputToSetupDialog::kRowChannels:
            return "LBL__DESC_CH";
        case COutputToSetupDialog::kRowFrequency:
            return "LBL__DESC_FREQ";
        default:
            return "DLG_OUTPUT__SSIZE_TYPE_TITLE";
    }
}

}  // namespace

// ---- the edited record -------------------------------------------------------------

void COutputToSetupDialog::SFields::SetDefaults() { *this = SFields(); }

// The table's first layout becomes null in the copy, which is also the default of SFields, so a
// copy of default settings compares equal to a fresh one. WriteToPlayer turns null back into that
// entry.
COutputToSetupDialog::SFields COutputToSetupDialog::FromPlayer(const CPlayerCore& p) {
    SFields f;
    f.pushTags = p.CorePorts().Settings().UPnPPushTags ? 1 : 0;
    f.replaceDeviceVolume = p.CorePorts().Settings().OutReplaceDevVolume ? 1 : 0;
    f.volumeLimit = p.CorePorts().Settings().OutVolumeLimit;
    f.streamSizeType = p.CorePorts().Settings().UPnPStreamSizeType;
    f.channels = p.CorePorts().Settings().outSpeakerSetup == util::GetSpeakerSetup(0)
                     ? nullptr
                     : p.CorePorts().Settings().outSpeakerSetup;
    f.frequency = static_cast<uint32_t>(p.CorePorts().Settings().OutFrequency);
    f.format = p.CorePorts().Settings().outOptionText;
    return f;
}

// Compares field by field and stores just what differs. The result covers format, layout, rate,
// limit and stream size; the two switches are reported through `any` alone, so flipping one saves
// the settings without restarting the stream.
bool COutputToSetupDialog::WriteToPlayer(const SFields& f, CPlayerCore& p, bool& any) {
    // The dialog writes many of the block's fields at once.
    auto& s = p.CorePorts().MutableSettings();
    bool stream = false;
    const util::SSpeakerSetup* channels =
        f.channels != nullptr ? f.channels : util::GetSpeakerSetup(0);
    // Both sides are brought to the table entry before they are compared. Without this a null in
    // the player and a null in the copy would be judged by different rules, and an untouched
    // layout could count as a change.
    const util::SSpeakerSetup* held =
        s.outSpeakerSetup != nullptr ? s.outSpeakerSetup : util::GetSpeakerSetup(0);
    // The comma joins the assignment and the flag into the one statement that the condition
    // governs; splitting it needs braces.
    if (f.format != s.outOptionText) s.outOptionText = f.format, stream = true;
    if (channels != held) s.outSpeakerSetup = channels, stream = true;
    if (static_cast<int32_t>(f.frequency) != s.OutFrequency)
        s.OutFrequency = static_cast<int32_t>(f.frequency), stream = true;
    // The limit is compared after clamping, so a copy holding 3 is stored as 5, and it counts as a
    // change only if the player does not already hold 5.
    const int32_t limit = general::ClampInt(f.volumeLimit, kLimitMin, kLimitMax);
    if (limit != s.OutVolumeLimit) s.OutVolumeLimit = limit, stream = true;
    if (f.streamSizeType != s.UPnPStreamSizeType)
        s.UPnPStreamSizeType = f.streamSizeType, stream = true;
    // Starts from the stream result; the two switches below can only raise it to true.
    any = stream;
    if ((f.replaceDeviceVolume != 0) != s.OutReplaceDevVolume) {
        s.OutReplaceDevVolume = f.replaceDeviceVolume != 0;
        any = true;
    }
    if ((f.pushTags != 0) != s.UPnPPushTags) {
        s.UPnPPushTags = f.pushTags != 0;
        any = true;
    }
    return stream;
}

// Does nothing without a running player, and leaves before the settings are marked when the copy
// matches them.
void COutputToSetupDialog::CWindowData::OnDone(IDialogWindow*) {
    CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
    if (player == nullptr) return;
    bool any = false;
    const bool stream = WriteToPlayer(fields, *player, any);
    if (!any) return;
    player->SetDirtyFlag(settings::kAreaMisc);
    // Opening again makes sense only while a network output is in use. Otherwise the new values
    // wait in the settings.
    const bool reopen = stream && player->EngineOptions().networkOutput != nullptr;
    // The stream restarts with the new parameters; a switch alone does not
    // interrupt it.
    if (reopen) player->PostOpenUsbDevice(false, false);
    // The log gives the values in effect: LPCM for an empty format, 44100 for rate 0, and the
    // limit as read back from the settings, since the copy may hold one that was clamped on the
    // way.
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "network output set-up stored (%s, %u Hz, limit %d)%s",
                         fields.format.empty() ? "LPCM" : fields.format.c_str(),
                         fields.frequency == 0 ? kDefaultRate : fields.frequency,
                         player->CorePorts().Settings().OutVolumeLimit,
                         reopen ? ": output re-opened" : "");
}

void COutputToSetupDialog::CWindowData::OnUndo(IDialogWindow* dialog) {
    // Resets the fields but not the renderer, so the format row still offers that renderer's
    // formats. The assignment is made in place, which keeps the addresses that the switches and
    // the label editor are bound to. The player is not touched until Done.
    fields.SetDefaults();
    if (dialog != nullptr) dialog->Rebuild();
}

// ---- choices and texts -------------------------------------------------------------

std::vector<std::string> COutputToSetupDialog::Choices(const CWindowData& d, int32_t row) {
    std::vector<std::string> out;
    switch (row) {
        case kRowFormat:
            // The renderer's own formats come first. Without a UPnP object, or when the call
            // fails, the general list replaces whatever is in `out`.
            if (CUPnP* upnp = upnp::GetUPnP();
                upnp == nullptr || !upnp->GetFormatNames(d.renderer, out))
                out = upnp::OutputFormatNames();
            break;
        case kRowChannels:
            // Shows the layout's text, while Choose goes by its key at the same index.
            for (const util::SSpeakerSetup* s : OfferedLayouts()) out.emplace_back(s->text);
            break;
        case kRowFrequency:
            for (uint32_t rate : OfferedRates()) out.push_back(std::to_string(rate));
            break;
        default:
            upnp::GetStreamSizeTypeTexts(out);
            break;
    }
    return out;
}

int32_t COutputToSetupDialog::CheckedChoice(const CWindowData& d, int32_t row) {
    const SFields& f = d.fields;
    const std::vector<std::string> choices = Choices(d, row);
    switch (row) {
        case kRowFormat: {
            const std::string wanted = f.format.empty() ? std::string("LPCM") : f.format;
            // The case of letters is ignored: a stored "lpcm" matches "LPCM". The first match
            // wins.
            for (size_t i = 0; i < choices.size(); ++i)
                if (oxa::strings::equals_nocase(choices[i].c_str(), wanted.c_str()))
                    return static_cast<int32_t>(i);
            return -1;
        }
        case kRowChannels: {
            const auto layouts = OfferedLayouts();
            // Layouts are compared by address, so the copy must hold pointers into the layout
            // table and not to copies of its entries.
            const auto at = std::find(layouts.begin(), layouts.end(), ShownChannels(f.channels));
            return at != layouts.end() ? static_cast<int32_t>(at - layouts.begin()) : -1;
        }
        case kRowFrequency: {
            const auto rates = OfferedRates();
            const uint32_t shown = f.frequency == 0 ? kDefaultRate : f.frequency;
            const auto at = std::find(rates.begin(), rates.end(), shown);
            return at != rates.end() ? static_cast<int32_t>(at - rates.begin()) : -1;
        }
        default:
            // The stream size type is itself the index into its list. With three texts, 2 is valid
            // and 3 gives -1.
            return f.streamSizeType >= 0 && f.streamSizeType < static_cast<int32_t>(choices.size())
                       ? f.streamSizeType
                       : -1;
    }
}

bool COutputToSetupDialog::Choose(CWindowData& d, int32_t row, int32_t index) {
    const std::vector<std::string> choices = Choices(d, row);
    // Refuses a bad index before it is used on the lists below, which are read without a further
    // check.
    if (index < 0 || index >= static_cast<int32_t>(choices.size())) return false;
    if (index == CheckedChoice(d, row)) return false;
    SFields& f = d.fields;
    const auto at = static_cast<size_t>(index);
    switch (row) {
        case kRowFormat:
            f.format = choices[at];
            break;
        case kRowChannels:
            // Found again by its key, as the settings store it.
            f.channels = util::FindSpeakerSetupByName(OfferedLayouts()[at]->key);
            break;
        case kRowFrequency:
            // Reads the number from the same list that Choices turned into text, so nothing has to
            // be parsed back.
            f.frequency = OfferedRates()[at];
            break;
        default:
            f.streamSizeType = index;
            break;
    }
    return true;
}

std::string COutputToSetupDialog::Description(const SFields& f, int32_t row) {
    switch (row) {
        case kRowFormat:
            return f.format.empty() ? std::string("LPCM") : f.format;
        case kRowChannels:
            // The result is read without a null test, so the layout table must contain the entry
            // named by kStereoKey.
            return ShownChannels(f.channels)->text;
        case kRowFrequency:
            return std::to_string(f.frequency == 0 ? kDefaultRate : f.frequency);
        default:
            return upnp::GetStreamSizeTypeText(f.streamSizeType);
    }
}

int32_t COutputToSetupDialog::LimitFromPos(int32_t position) {
    // Maps the slider linearly to percent: position 0 gives 5, 2000 gives 19 + 5 = 24 and 10000
    // gives 100. The clamp after it catches positions outside that span.
    const double limit = std::round(static_cast<double>(position) * 0.0095 + 5.0);
    return general::ClampInt(static_cast<int32_t>(limit), kLimitMin, kLimitMax);
}

int32_t COutputToSetupDialog::LimitPos(int32_t limit) {
    // The inverse of the line in LimitFromPos: 1 / 0.0095 is 105.26316 and 5 / 0.0095 is 526.3158,
    // so a limit of 24 leads back to position 2000. Change both functions together.
    return general::SliderPos(limit, 105.26316, -526.3158);
}

// ---- the dialog --------------------------------------------------------------------

COutputToSetupDialog::COutputToSetupDialog(IGUIWindowData* data, const void* params) {
    CWindowData* made = nullptr;
    // Given window data is taken over with the edits it holds. The player is read only when there
    // is none, so a window created again from its data does not lose unsaved changes.
    if (data == nullptr) {
        made = new CWindowData();
        const auto* p = static_cast<const OutputToSetupDialog::SParams*>(params);
        // The entry's pointer carries the renderer's key (null: none).
        if (p != nullptr)
            made->renderer = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p->pointer));
        // Without a running player the fields keep the defaults of SFields.
        if (CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>())
            made->fields = FromPlayer(*player);
    }
    TakeData(data, made);
}

bool COutputToSetupDialog::CreateWindow() {
    CWindowData* d = Data();
    if (d == nullptr || !InitWindow(kWindowId, kTitleKey, nullptr, &CreateFromWindowData))
        return false;
    std::string name;
    CUPnP* upnp = upnp::GetUPnP();
    // The renderer's name replaces the general title only if a renderer was passed in and its name
    // can be had; otherwise the title from InitWindow stays.
    if (d->renderer != 0 && upnp != nullptr && upnp->GetDeviceName(d->renderer, name)) {
        CreateTitleBar();
        util::SetDialogTitle(this, name.c_str(), 0);
    }
    return true;
}

bool COutputToSetupDialog::Build() {
    CWindowData* d = Data();
    if (d == nullptr || StartRows() == nullptr) return false;
    SFields& f = d->fields;
    // Drops the pointers of an earlier build before new rows are made, so nothing refers to rows
    // that have been replaced.
    limit_ = {};
    chooserRows_.clear();
    const std::string address = upnp::GetLocalAddressText();
    // This row only informs: it shows the local address and has no callback.
    if (AddListEntry(SetupText("LBL__NETWORK").c_str(), address.c_str(), nullptr, nullptr) ==
        nullptr)
        return false;
    // Relies on the ERow values running from 0 without a gap, since the row number picks the
    // title, the description and the callback.
    for (int32_t row = kRowFormat; row <= kRowStreamSize; ++row) {
        std::string title = SetupText(RowTitleKey(row));
        if (row == kRowStreamSize) title += " (UPnP/DLNA)";
        ListEntry* entry =
            AddButtonEntry(kRowButtonImage, title.c_str(), Description(f, row).c_str(),
                           kRowCallbacks[row], nullptr, nullptr, nullptr);
        if (entry == nullptr) return false;
        chooserRows_.push_back(entry);
    }
    // The switch is bound to the byte inside the window data, so the data has to outlive the row.
    if (AddSwitchRow("DLG_OUTPUT__REPLACE_DVOLUME_TITLE", "DLG_OUTPUT__REPLACE_DVOLUME_DESC",
                     {nullptr, &f.replaceDeviceVolume}, nullptr) == nullptr)
        return false;
    // The colour mark is the text renderer's: the warning shows in yellow.
    const std::string push =
        SetupText("DLG_OUTPUT__PUSH_TAGS_DESC") + "\n|c|FFFFCCFF|e|EXPERIMENTAL, CAN BE UNSTABLE!";
    if (AddSwitchRow("DLG_OUTPUT__PUSH_TAGS_TITLE", push.c_str(), {nullptr, &f.pushTags}, nullptr,
                     true) == nullptr)
        return false;
    WText caption;
    util::FormatKeyAndUnit("DLG_OUTPUT__VLIMIT_TITLE", util::kUnitPercent, caption);
    if (!AddSlider(nullptr, "VLIMIT", caption, &OnLimitSlider, limit_)) return false;
    // Must follow AddSlider, which fills limit_ with the label used here. The editor writes
    // straight into volumeLimit, and OnEditDone brings the number into range afterwards.
    AttachLabelEditor(limit_.valueLabel, &f.volumeLimit, ui::kFormatWhole);
    const std::string clear = SetupText("LBL__AUTOCONNECT") + ": " + SetupText("LBL__CLEAR");
    if (AddButtonEntry("button_cancel", clear.c_str(), SetupText("LBL__CLEAR_DESC").c_str(),
                       &OnClearButton, nullptr, nullptr, nullptr) == nullptr)
        return false;
    // Comes last because it writes to the limit's label and slider, which have to exist by then.
    Refresh(true);
    return true;
}

void COutputToSetupDialog::Refresh(bool moveSlider) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    SFields& f = d->fields;
    // A typed limit below 6 becomes 5, above 100 becomes 100.
    f.volumeLimit = f.volumeLimit < 6 ? kLimitMin : std::min(f.volumeLimit, kLimitMax);
    ReadSwitches();
    ui::SetLabelValue(limit_.valueLabel, ui::kFormatWhole, f.volumeLimit);
    // A whole percent covers many slider positions: position 2050 gives 24, whose own position is
    // 2000. Callers that must not disturb the slider's place pass false.
    if (moveSlider) general::MoveSlider(limit_.slider, LimitPos(f.volumeLimit));
}

// The typed number is already in the copy; this clamps it, shows the result and moves the slider
// to match.
void COutputToSetupDialog::OnEditDone(void*) { Refresh(true); }

// The two switches do not depend on each other, so a flip needs no refresh of other controls.
void COutputToSetupDialog::OnSwitched(const SSwitch&) { DialogHost().HapticFeedback(); }

IDialogWindow* COutputToSetupDialog::OpenChooser(int32_t row) {
    // One chooser at a time: a further tap while a child dialog is open is ignored and returns
    // null, as is a tap while the UI is suspended.
    if (DialogHost().IsUISuspended() || GetChildDialog() != nullptr) return nullptr;
    const std::string name = DialogWindowName(this);
    ui::IListSelectDialog* chooser = ui::IListSelectDialog::OpenList(
        RowTitleKey(row), false, new COutputToChooserListener(name, row));
    if (chooser == nullptr) return nullptr;
    AttachChild(chooser);
    DialogHost().HapticFeedback();
    return chooser;
}

void COutputToSetupDialog::OnLimitSlider(int32_t value, ovix::gfx::IRenderable* slider) {
    // Changes the copy alone; the limit reaches the player with Done.
    OnFieldSlider(slider, value, [](SFields& f, int32_t p) { f.volumeLimit = LimitFromPos(p); });
}

// Acts at once and outside the edited copy, so neither Undo nor leaving the dialog brings the
// cleared renderers back. It marks its own settings area, not the one OnDone marks.
void COutputToSetupDialog::OnClearButton(int32_t value, ovix::gfx::IRenderable* item) {
    ListView::OnRowButton(value, item);
    CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
    if (player == nullptr) return;
    ClearAutoConnectDevices();
    player->SetDirtyFlag(settings::kAreaOutputToAutoconnect);
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "auto-connect renderers cleared");
    DialogHost().HapticFeedback();
}

}  // namespace ovix::mp
