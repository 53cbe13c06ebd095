/*
 * Fills the recording set-up list and acts on its rows. Fill reads the recorder and adds the rows;
 * OnIdSelected opens a child chooser for a row, or toggles the channel buttons within the mux row.
 * The layout and rate choosers have listeners of their own, which note the row picked, write it to
 * the recorder in OnApplied and call RecChanged to mark the settings and rebuild the set-up list.
 * The pointers muxRow_, group_ and items_ belong to the list as last filled, so Fill resets them
 * before it removes the rows.
 */
#include "ui/recording/recording_setup_list.h"

#include <memory>
#include <new>

#include "analysis/recorder/recorder.h"
#include "ovixgfx/button.h"
#include "oxalib/text.h"
#include "settings/setting_areas.h"
#include "settings/settings_host.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_chooser.h"
#include "ui/recording/format_selection_dialog.h"
#include "ui/widgets/controls/radio_buttons.h"
#include "ui/widgets/panels/play_ctrl.h"
#include "util/player_context.h"
#include "util/text.h"
#include "util/units/speaker_setups.h"
#include "util/units/unit_labels.h"
#include "util/user_data.h"

namespace ovix::mp {

namespace {

using Entry = ui::IListSelectDialog::Entry;

constexpr const char* kRecSetupWindow = "RECORDING-SETUP";
constexpr const char* kRecSetupIcon = "icon_setting.png";
constexpr const char* kRecDefaultKey = "LBL__DEFAULT";
constexpr int32_t kRecChannelItemWidth = 56;
// The channels' row within the mux row, from its lower left corner.
constexpr int32_t kRecChannelGroupAt[2] = {4, 12};
constexpr uint32_t kRecTopRateBit = 20;

SRecordSetupDialogEventListener* MakeRecordSetupListener() {
    return new (std::nothrow) CRecordSetupListener();
}

// The chooser takes the entry over, so the returned pointer is only borrowed. When no row is made
// the result is null and row is left untouched, which is why callers start theirs at null.
Entry* RecAddEntry(ui::IListSelectDialog* chooser, int64_t id, const std::string& name,
                   const std::string& description, bool marked, ListView::ListEntry** row) {
    auto entry = std::make_unique<Entry>();
    entry->id = id;
    entry->name = name;
    entry->description = description;
    entry->selected = marked;
    Entry* raw = entry.get();
    ListView::ListEntry* made = chooser->AppendEntry(std::move(entry));
    if (made == nullptr) return nullptr;
    if (row != nullptr) *row = made;
    return raw;
}

// The shared last step of a change made in a chooser. The rebuilt rows read the recorder again, so
// callers must store the new value first.
void RecChanged() {
    settings::Host().SetDirtyFlag(settings::kAreaRecorder);
    if (IDialogWindow* setup = FindOpenDialog(kRecSetupWindow)) setup->Rebuild();
    DialogHost().OnUserActivity();
}

// The channel-layout list: the plain and mono speaker set-ups.
class CRecLayoutListener final : public ui::IListSelectDialog::IEventListener {
public:
    void Fill(ui::IListSelectDialog* chooser, int32_t&) override {
        CRecorder* recorder = CRecorder::Instance();
        if (recorder == nullptr) return;
        chooser->RemoveAllEntries();
        const util::SSpeakerSetup* current =
            util::FindSpeakerSetupByMask(recorder->OutChannelMask());
        for (uint32_t i = 0; i < util::GetSpeakerSetupCount(); ++i) {
            const util::SSpeakerSetup* s = util::GetSpeakerSetup(i);
            // Skipped set-ups leave gaps in the ids: an id is the table index, not the row's
            // place, so OnApplied can look the set-up up directly.
            if (s == nullptr || (s->kind != 0 && s->kind != 3)) continue;
            if (s == current) marked_ = i;
            RecAddEntry(chooser, i, s->text, "", s == current, nullptr);
        }
    }
    void OnIdSelected(ui::IListSelectDialog*, int64_t id) override { chosen_ = id; }
    // The default is the set-up found for mask 0; id is left as passed in when no table entry
    // matches.
    void GetDefaultChoice(ui::IListSelectDialog*, int64_t& id) override {
        for (uint32_t i = 0; i < util::GetSpeakerSetupCount(); ++i)
            if (util::GetSpeakerSetup(i) == util::FindSpeakerSetupByMask(0)) id = i;
    }
    void OnApplied(ui::IListSelectDialog*) override {
        CRecorder* recorder = CRecorder::Instance();
        const util::SSpeakerSetup* s =
            chosen_ >= 0 ? util::GetSpeakerSetup(static_cast<uint32_t>(chosen_)) : nullptr;
        // Picking the row already marked changes nothing, so no settings are marked and no rebuild
        // runs. The sign test above keeps -1, no pick, from turning into a huge unsigned index.
        if (recorder == nullptr || s == nullptr || chosen_ == marked_) return;
        recorder->SetOutChannelMask(static_cast<uint32_t>(s->mask));
        RecChanged();
    }

private:
    int64_t marked_ = -1;
    int64_t chosen_ = -1;
};

// The sample-rate list: the default, then the table's rates up to the
// device's highest one.
class CRecRateListener final : public ui::IListSelectDialog::IEventListener {
public:
    void Fill(ui::IListSelectDialog* chooser, int32_t&) override {
        CRecorder* recorder = CRecorder::Instance();
        if (recorder == nullptr) return;
        chooser->RemoveAllEntries();
        // Kept in the member because a row's id is its index here, which OnApplied turns back into
        // a rate. Entry 0 holds rate 0, the default, so an OutFrequency of 0 marks the first row.
        rates = CRecordSetupListener::OfferedRates(recorder->Device().rateMask);
        for (size_t i = 0; i < rates.size(); ++i) {
            std::string text;
            if (i == 0) {
                WString upper = util::WideFromUtf8(SetupText(kRecDefaultKey).c_str());
                util::MakeUpperWide(upper);
                text = util::ToUtf8(upper);
            } else {
                text = std::to_string(rates[i]);
            }
            const bool marked = rates[i] == recorder->OutFrequency();
            if (marked) marked_ = static_cast<int64_t>(i);
            RecAddEntry(chooser, static_cast<int64_t>(i), text, "", marked, nullptr);
        }
    }
    void OnIdSelected(ui::IListSelectDialog*, int64_t id) override { chosen_ = id; }
    void GetDefaultChoice(ui::IListSelectDialog*, int64_t& id) override { id = 0; }
    void OnApplied(ui::IListSelectDialog*) override {
        CRecorder* recorder = CRecorder::Instance();
        if (recorder == nullptr || chosen_ < 0 || chosen_ >= static_cast<int64_t>(rates.size()) ||
            chosen_ == marked_)
            return;
        recorder->SetOutFrequency(rates[static_cast<size_t>(chosen_)]);
        RecChanged();
    }

    std::vector<uint32_t> rates;

private:
    int64_t marked_ = -1;
    int64_t chosen_ = -1;
};

void OnRecDeviceChosen(int64_t device, void*) {
    CRecorder* recorder = CRecorder::Instance();
    if (recorder == nullptr) return;
    recorder->SelectDevice(device);
    RecChanged();
}

// The listener must be the very IDialogWindow pointer that OpenRateList subscribed: a cast back
// from void can't adjust for another base class.
void OnRecDeviceEvent(void* listener, const void*) {
    auto* chooser = static_cast<IDialogWindow*>(listener);
    if (chooser == nullptr) return;
    chooser->Rebuild();
    DialogHost().OnUserActivity();
}

constexpr auto RecChooserOf = &IDialogWindow::FromObjectAs<ui::IListSelectDialog>;

}  // namespace

// When the listener goes, the play controls are sent kEventSpin, provided their window is open and
// not already closing.
CRecordSetupListener::~CRecordSetupListener() {
    IDialogWindow* controls = FindOpenDialog(ui::PlayCtrlWidget::kWindowId);
    ovix::gfx::IGUIWindow* window = controls != nullptr ? controls->GetWindow() : nullptr;
    if (window != nullptr && !window->IsClosing()) {
        const ovix::gfx::SGUIWindowParams layout = {ui::PlayCtrlWidget::kEventSpin, 0, 0};
        window->PostEvent(kWindowMessage, &layout);
    }
}

void CRecordSetupListener::Install(bool on) { SetMaker(on ? &MakeRecordSetupListener : nullptr); }

// The list starts with 0 for the default and runs through every bit up to the highest one set,
// gaps included. With bits 3 and 5 set, top is 5 and the rates of bits 1 to 5 follow the 0, six
// entries in all. A mask with none of bits 1 to 20 gives the 0 alone.
std::vector<uint32_t> CRecordSetupListener::OfferedRates(uint32_t rateMask) {
    std::vector<uint32_t> rates = {0};
    uint32_t top = 0;
    for (uint32_t bit = 1; bit <= kRecTopRateBit; ++bit)
        if ((rateMask & (1u << bit)) != 0) top = bit;
    for (uint32_t bit = 1; bit <= top; ++bit) rates.push_back(RecorderRateOfBit(bit));
    return rates;
}

// Joins the parts that apply: a WAV record gives name, codec and depth, a FLAC record name and
// depth, another format the name alone. A codec without a name is left out together with its
// comma.
std::string CRecordSetupListener::FormatText() {
    CRecorder* recorder = CRecorder::Instance();
    if (recorder == nullptr) return "";
    const SRecordingFormat& f = recorder->CurrentFormat();
    std::string text = CFormatSelectionDialog::FormatName(f.key);
    // Keys compare by text: the records may hold another copy of the literal.
    const bool wav = f.key != nullptr && oxa::strings::equals_nocase(f.key, kRecordWavKey);
    if (wav) {
        if (const char* codec = GetWavCodecName(f.Word(0))) text += std::string(", ") + codec;
    }
    if (wav || (f.key != nullptr && oxa::strings::equals_nocase(f.key, kRecordFlacKey))) {
        // A sample size of 0 is shown as 16 bits.
        const uint32_t bits = f.output.bitsPerSample != 0 ? f.output.bitsPerSample : 16;
        WString depth;
        util::FormatBitDepth(f.output.sampleKind, bits, depth);
        text += ", " + util::ToUtf8(depth);
    }
    return text;
}

void CRecordSetupListener::Fill(ui::IListSelectDialog* chooser, int32_t&) {
    CRecorder* recorder = CRecorder::Instance();
    chooser_ = chooser;
    // Fill runs again on a rebuild. The old list's pointers go before its rows do, and showNext_
    // returns to true because BuildChannels hides the new group.
    muxRow_ = nullptr;
    group_ = nullptr;
    items_.clear();
    showNext_ = true;
    chooser->RemoveAllEntries();
    if (recorder == nullptr) return;
    // Shown in place of the values that count as default here: a layout mask of 0 or one without a
    // set-up, a negative mux, and a rate of 0.
    const std::string fallback = SetupText(kRecDefaultKey);
    const sfx::SAudioDeviceInfo& device = recorder->Device();
    ListView::ListEntry* deviceRow = nullptr;
    RecAddEntry(chooser, kDevice, SetupText("LBL__DEVICE"),
                settings::Host().GetOutputDeviceDisplayName(device, nullptr), false, &deviceRow);
    // The device stands apart from the format rows below it.
    if (deviceRow != nullptr) deviceRow->AddMarker();
    RecAddEntry(chooser, kFormat, SetupText("LBL__DESC_FORMAT"), FormatText(), false, nullptr);
    const util::SSpeakerSetup* layout = util::FindSpeakerSetupByMask(recorder->OutChannelMask());
    RecAddEntry(chooser, kLayout, SetupText("LBL__DESC_CH"),
                layout == nullptr || layout->mask == 0 ? fallback : layout->text, false, nullptr);
    const int32_t mux = recorder->OutChannelMux();
    ListView::ListEntry* row = nullptr;
    RecAddEntry(chooser, kMux, SetupText("LBL__CHANNEL_MUX"),
                mux < 0 ? fallback : std::to_string(mux), false, &row);
    muxRow_ = row;
    if (row != nullptr) BuildChannels(chooser, row);
    // Without the channels' group the rate row is left out.
    if (group_ != nullptr) {
        const uint32_t rate = recorder->OutFrequency();
        RecAddEntry(chooser, kRate, SetupText("LBL__DESC_FREQ"),
                    rate == 0 ? fallback : std::to_string(rate), false, nullptr);
    }
    for (const auto& e : chooser->Entries()) e->icon = kRecSetupIcon;
    const std::string title =
        SetupText("DLG_STGS__RECORDING_TITLE") + ": " + SetupText("DLG_STGS__TITLE");
    const WString wide = util::WideFromUtf8(title.c_str());
    chooser->SetTitleText(wide.c_str(), static_cast<int32_t>(wide.length()));
}

// Makes one button per channel of the device, numbered from 0: two channels give "0" and "1".
// Returning without a group, for want of a recorder or a row layer, also makes Fill leave out the
// rate row.
void CRecordSetupListener::BuildChannels(ui::IListSelectDialog* chooser, ListView::ListEntry* row) {
    CRecorder* recorder = CRecorder::Instance();
    if (recorder == nullptr || row->rowLayer == nullptr) return;
    const uint32_t channels = recorder->Device().format.channels;
    ui::SRadioGroupParams p;
    p.device = chooser->GetDevice();
    p.parent = row->rowLayer;
    p.itemWidth = kRecChannelItemWidth;
    p.position[0] = kRecChannelGroupAt[0];
    p.position[1] = kRecChannelGroupAt[1];
    p.selected = recorder->OutChannelMux();
    for (uint32_t c = 0; c < channels; ++c) {
        ui::SRadioGroupParams::Item item;
        item.click = &OnChannelItem;
        item.userData = new UserData(UserData::kInteger, static_cast<intptr_t>(c));
        item.text = util::WideFromUtf8(std::to_string(c).c_str());
        p.items.push_back(std::move(item));
    }
    group_ = ui::CreateRadioGroup(p);
    if (group_ == nullptr) return;
    // The loop above sets no button, so they are read after CreateRadioGroup. The order is kept:
    // items_[c] is channel c, as OnChannel relies on.
    for (const auto& item : p.items) items_.push_back(item.button);
    group_->SetVisible(0);
}

// showNext_ tells what the next call does, not what is on screen: after a Fill the first tap shows
// the channels and the second hides them.
void CRecordSetupListener::ToggleChannels(ui::IListSelectDialog* chooser) {
    if (group_ == nullptr || muxRow_ == nullptr) return;
    const bool show = showNext_;
    showNext_ = !showNext_;
    group_->SetVisible(show ? 1 : 0);
    // The channels take the row's place while they show: its texts and icon
    // step aside.
    if (muxRow_->icon != nullptr) muxRow_->icon->SetVisible(show ? 0 : 1);
    if (muxRow_->firstLabel != nullptr) muxRow_->firstLabel->SetVisible(show ? 0 : 1);
    if (muxRow_->description != nullptr) muxRow_->description->SetVisible(show ? 0 : 1);
}

// Switching a channel on makes it the mux; switching it off stores -1, the default. The row's text
// is changed in place, since RecChanged would rebuild the list and Fill starts it with the
// channels hidden.
void CRecordSetupListener::OnChannel(int32_t index, bool on) {
    CRecorder* recorder = CRecorder::Instance();
    if (recorder == nullptr || index < 0 || index >= static_cast<int32_t>(items_.size())) return;
    if (on) {
        // Read before the new mux is stored, to find the button to turn off. It may have none:
        // with a mux of 5 and a device of two channels, the range check skips it.
        const int32_t before = recorder->OutChannelMux();
        if (before >= 0 && before < static_cast<int32_t>(items_.size()) && before != index &&
            items_[static_cast<size_t>(before)] != nullptr)
            items_[static_cast<size_t>(before)]->SetValue(0, 0);
        recorder->SetOutChannelMux(index);
        if (muxRow_ != nullptr) muxRow_->SetDescription(std::to_string(index).c_str());
    } else {
        recorder->SetOutChannelMux(-1);
        if (muxRow_ != nullptr) muxRow_->SetDescription(SetupText(kRecDefaultKey).c_str());
    }
    settings::Host().SetDirtyFlag(settings::kAreaRecorder);
    DialogHost().HapticFeedback();
}

void CRecordSetupListener::OnChannelItem(int32_t value, ovix::gfx::IRenderable* item) {
    ui::IListSelectDialog* chooser = RecChooserOf(item);
    auto* self =
        chooser != nullptr ? dynamic_cast<CRecordSetupListener*>(chooser->Listener()) : nullptr;
    auto* ud = item != nullptr ? dynamic_cast<UserData*>(item->GetUserData()) : nullptr;
    if (self == nullptr || ud == nullptr || ud->kind != UserData::kInteger) return;
    self->OnChannel(static_cast<int32_t>(ud->value), value != 0);
}

ui::IListSelectDialog* CRecordSetupListener::OpenLayoutList(ui::IListSelectDialog*) {
    if (DialogHost().IsUISuspended()) return nullptr;
    return ui::IListSelectDialog::OpenList("LBL__DESC_CH", false, new CRecLayoutListener());
}

ui::IListSelectDialog* CRecordSetupListener::OpenRateList(ui::IListSelectDialog* chooser) {
    // While the UI is suspended no list opens and no subscription is made.
    if (DialogHost().IsUISuspended()) return nullptr;
    // From here on a device event lists the set-up's rows again.
    if (chooser != nullptr)
        DialogHost().Subscribe(static_cast<IDialogWindow*>(chooser), "DEVENT_TYPE__SFX_DEVICE",
                               &OnRecDeviceEvent);
    return ui::IListSelectDialog::OpenList("LBL__DESC_FREQ", false, new CRecRateListener());
}

// The mux row works inside the list and opens no dialog, so it is handled ahead of the child check
// and still answers while a chooser is attached. The other rows are ignored then, which keeps the
// list to one child.
void CRecordSetupListener::OnIdSelected(ui::IListSelectDialog* chooser, int64_t id) {
    CRecorder* recorder = CRecorder::Instance();
    if (chooser == nullptr || recorder == nullptr) return;
    if (id == kMux) {
        ToggleChannels(chooser);
        return;
    }
    if (chooser->GetChildDialog() != nullptr) return;
    IDialogWindow* child = nullptr;
    if (id == kFormat) child = FormatSelectionDialog::Show();
    if (id == kDevice)
        child =
            AudioDeviceSelectionDialog::Show(chooser, 0, &OnRecDeviceChosen, recorder->DeviceId());
    if (id == kLayout) child = OpenLayoutList(chooser);
    if (id == kRate) child = OpenRateList(chooser);
    // A child the list won't take is destroyed, so it doesn't stay open without its parent. Null
    // means that the opener gave no dialog or the id matched none of the rows above.
    if (child != nullptr && !chooser->AttachChild(child)) child->Destroy();
}

}  // namespace ovix::mp
