/*
 * Edits the kind, width kind and colour of the band that the filter set-up dialog has open. The
 * constructor copies band and colour from the set-up, each row opens a chooser or picker that
 * changes the copy, and OnDone writes the copy back and applies it. The choosers' listeners keep
 * the dialog's window name, look the dialog up again when a choice arrives and rebuild it to show
 * the result. The set-up is likewise looked up on each use, so it has to stay open for Build and
 * OnDone to work.
 */
#include "ui/dsp/filters/filter_advanced_dialog.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ovixgfx/gui.h"
#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "ui/appearance/colour_picker.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dsp/filters/filter_setup_dialog.h"
#include "ui/dsp/filters/filter_setup_values.h"
#include "util/text.h"
#include "util/units/output_names.h"

namespace ovix::mp {

namespace {

namespace gfx = ovix::gfx;
namespace fs = filtersetup;

constexpr const char* kAdvancedTitleKey = "LBL__FILTER";
constexpr const char* kKindKey = "LBL__DSP_FILTER_TYPE";
constexpr const char* kWidthKindKey = "LBL__DSP_PARAM_TYPE";
constexpr const char* kColourKey = "DLG_UI_THEME__COLOR_TITLE";
// The kinds offered, in the chooser's order: low shelf, high shelf,
// peaking, low-pass, high-pass, band-stop, band-pass.
constexpr int32_t kOfferedKinds[] = {12, 13, 11, 1, 4, 9, 7};

constexpr auto AdvancedDialogOf = &IDialogWindow::FromObjectAs<CDSPFilterAdvancedSetupDialog>;

// Looked up by name on each call because the dialog can close or be re-made while a chooser is
// open. Null when no dialog has that name or it is of another type.
CDSPFilterAdvancedSetupDialog::CWindowData* OwnerData(const std::string& owner) {
    auto* dialog = dynamic_cast<CDSPFilterAdvancedSetupDialog*>(FindOpenDialog(owner.c_str()));
    return dialog != nullptr ? dialog->Data() : nullptr;
}

void RebuildOwner(const std::string& owner) {
    if (IDialogWindow* dialog = FindOpenDialog(owner.c_str())) dialog->Rebuild();
    if (CPlayerCore* player = GetPlayerPart<CPlayerCore>()) player->OnUserActivity();
}

// `current` is written only when a choice matches. If the band's value is not on offer, it keeps
// its initial -1 and every pick counts as a change.
void AddChoices(ui::IListSelectDialog* chooser,
                const std::vector<CDSPFilterAdvancedSetupDialog::SChoice>& choices, int64_t chosen,
                int64_t& current) {
    chooser->RemoveAllEntries();
    for (const auto& choice : choices) {
        auto entry = std::make_unique<ui::IListSelectDialog::Entry>();
        entry->id = choice.id;
        entry->name = choice.text;
        entry->selected = choice.id == chosen;
        if (entry->selected) current = choice.id;
        chooser->AppendEntry(std::move(entry));
    }
}

}  // namespace

CDSPFilterSetupDialog* FindFilterSetupDialog() {
    return dynamic_cast<CDSPFilterSetupDialog*>(FindOpenDialog(CDSPFilterSetupDialog::kWindowId));
}

// ---- Window data ----

void CDSPFilterAdvancedSetupDialog::CWindowData::OnDone(IDialogWindow*) {
    // Without an open set-up there is nowhere to write, and the edit is dropped.
    CDSPFilterSetupDialog* setup = FindFilterSetupDialog();
    CDSPFilterSetupDialog::CWindowData* target = setup != nullptr ? setup->Data() : nullptr;
    if (target == nullptr || setup->GetDevice() == nullptr) return;
    // Converted once, from the set-up's width kind to the one chosen last.
    band.value = fs::ConvertWidth(target->band.form, band.form, band.value, target->band.gain,
                                  target->ranges[2][0], target->ranges[2][1]);
    // Gain and frequency belong to the set-up's sliders and grip. They are taken from there so
    // that assigning the whole band below does not bring back the values copied when this dialog
    // opened.
    band.gain = target->band.gain;
    band.frequency = target->band.frequency;
    target->band = band;
    // Line and area colour both take the new red, green and blue, while each keeps its own alpha:
    // a picked 1, 0, 0, 1 over an area with alpha 0.3 gives 1, 0, 0, 0.3.
    for (auto& c : target->colours) std::copy(colour, colour + 3, c);
    setup->Rebuild();
    if (CPlayerCore* player = GetPlayerPart<CPlayerCore>()) player->OnUserActivity();
    target->Apply();
}

// Only the colour goes back to its default; the kind and width kind chosen here stay.
void CDSPFilterAdvancedSetupDialog::CWindowData::OnUndo(IDialogWindow* dialog) {
    CDSPFilterSetupDialog* setup = FindFilterSetupDialog();
    if (CDSPFilterSetupDialog::CWindowData* target = setup != nullptr ? setup->Data() : nullptr)
        target->DefaultColour(colour);
    if (dialog != nullptr) dialog->Rebuild();
    if (CPlayerCore* player = GetPlayerPart<CPlayerCore>()) player->OnUserActivity();
}

// ---- Listeners ----

void CDSPFilterAdvancedSetupDialog::SBandFieldListener::Fill(ui::IListSelectDialog* chooser,
                                                             int32_t&) {
    const CWindowData* data = OwnerData(owner_);
    AddChoices(chooser, choices_, data != nullptr ? data->band.*field_ : -1, current_);
}

void CDSPFilterAdvancedSetupDialog::SBandFieldListener::OnIdSelected(ui::IListSelectDialog*,
                                                                     int64_t id) {
    // Fill stored the value in force in current_, so picking that value again neither writes nor
    // rebuilds.
    if (id == current_) return;
    CWindowData* data = OwnerData(owner_);
    if (data == nullptr) return;
    Choose(data->band, static_cast<uint32_t>(id));
    RebuildOwner(owner_);
}

CDSPFilterAdvancedSetupDialog::SFilterTypeResultListener::SFilterTypeResultListener(
    std::string owner)
    : SBandFieldListener(std::move(owner), &SEQBand::kind) {
    for (int32_t kind : kOfferedKinds)
        choices_.push_back(
            {kind, util::ToUtf8(util::GetFilterTypeText(static_cast<uint32_t>(kind)))});
}

// The listener's end is the moment of commit. Opened on kind 11, unticking it moves state_ from
// 255 to 0, and the band becomes kind 0 here. If kind 12 is picked as well, Choose sets state_ to
// 1 and this does nothing.
CDSPFilterAdvancedSetupDialog::SFilterTypeResultListener::~SFilterTypeResultListener() {
    if (state_ != 0) return;
    // Committed with the kind in force unchosen and nothing else: no filter.
    if (CWindowData* data = OwnerData(owner_)) {
        data->band.kind = 0;
        RebuildOwner(owner_);
    }
}

// The width kind goes back to Q because the old one may not exist for the new kind, such as a
// slope on a peaking filter. The width's number is left alone; OnDone converts it.
void CDSPFilterAdvancedSetupDialog::SFilterTypeResultListener::Choose(SEQBand& band, uint32_t id) {
    state_ = 1;
    band.kind = id;
    band.form = fs::kWidthQ;
}

void CDSPFilterAdvancedSetupDialog::SFilterTypeResultListener::OnIdNotSelected(
    ui::IListSelectDialog*, int64_t id) {
    // The test for 255 keeps an untick that arrives after another kind was picked from undoing
    // that pick. In the opposite order Choose overwrites the 0 with 1.
    if (id == current_ && state_ == 255) state_ = 0;
}

// Q is on offer for every kind. Kinds 7, 9 and 11 add the bandwidth and the two shelves the slope,
// so low-pass (1) and high-pass (4) have Q alone.
CDSPFilterAdvancedSetupDialog::SParamTypeResultListener::SParamTypeResultListener(std::string owner,
                                                                                  uint32_t kind)
    : SBandFieldListener(std::move(owner), &SEQBand::form) {
    choices_.push_back({static_cast<int32_t>(fs::kWidthQ), "Q"});
    if (kind == 7 || kind == 9 || kind == 11)
        choices_.push_back({static_cast<int32_t>(fs::kWidthBandwidth), "BW"});
    else if (kind == fs::kKindLowShelf || kind == fs::kKindHighShelf)
        choices_.push_back({static_cast<int32_t>(fs::kWidthSlope), "S"});
}

// ---- The dialog ----

CDSPFilterAdvancedSetupDialog::CDSPFilterAdvancedSetupDialog(IGUIWindowData* data)
    : TDialogOnData(data) {
    if (data != nullptr) return;
    auto* made = new CWindowData();
    CDSPFilterSetupDialog* setup = FindFilterSetupDialog();
    // With no set-up open, the new data keeps a zeroed band and black, and Build then refuses to
    // show it.
    if (CDSPFilterSetupDialog::CWindowData* source = setup != nullptr ? setup->Data() : nullptr) {
        made->band = source->band;
        std::copy(source->colours[0], source->colours[0] + 4, made->colour);
        // The colour is edited as opaque; the plot's own alphas stay in the set-up's data.
        made->colour[3] = 1;
    }
    SetWindowData(made, 0);
}

CDSPFilterAdvancedSetupDialog::CWindowData* CDSPFilterAdvancedSetupDialog::Data() {
    return dynamic_cast<CWindowData*>(GetWindowData());
}

bool CDSPFilterAdvancedSetupDialog::CreateWindow() {
    if (Data() == nullptr) return false;
    return InitWindow(kWindowId, kAdvancedTitleKey, nullptr, &CreateFromWindowData);
}

bool CDSPFilterAdvancedSetupDialog::Build() {
    CWindowData* data = Data();
    CDSPFilterSetupDialog* setup = FindFilterSetupDialog();
    CDSPFilterSetupDialog::CWindowData* source = setup != nullptr ? setup->Data() : nullptr;
    if (data == nullptr || GetDevice() == nullptr || source == nullptr) return false;
    ListView* view = EnsureShownListView();
    if (view == nullptr) return false;
    // Removing the rows loses the scroll position, so it is read first and put back once the rows
    // exist again.
    const int32_t top = view->GetTopIndex();
    view->RemoveAllEntries();
    // A band whose kind is fixed gives an empty list, which still counts as a successful build.
    if (source->CanChooseKind()) {
        const std::string kind = util::ToUtf8(util::GetFilterTypeText(data->band.kind));
        const std::string form = util::GetFilterParamName(data->band.form);
        const std::string filter = SetupText(kAdvancedTitleKey);
        // Each row's button finds the dialog again through its user data.
        IDialogWindow* self = this;
        if (AddSettingsEntry(SetupText(kKindKey).c_str(), kind.c_str(), &OnFilterTypeRow,
                             new UserDataPtr(self), nullptr, nullptr) == nullptr ||
            AddSettingsEntry(SetupText(kWidthKindKey).c_str(), form.c_str(), &OnParamTypeRow,
                             new UserDataPtr(self), nullptr, nullptr) == nullptr ||
            AddSettingsEntry(SetupText(kColourKey).c_str(), filter.c_str(), &OnColorRow,
                             new UserDataPtr(self), data->colour, nullptr) == nullptr)
            return false;
    }
    view->SetTopIndex(top, true);
    return true;
}

ui::IListSelectDialog* CDSPFilterAdvancedSetupDialog::OpenChooser(
    const char* title_key, ui::IListSelectDialog::IEventListener* listener) {
    if (listener == nullptr) return nullptr;
    if (DialogHost().IsUISuspended()) {
        // No chooser will take the listener over, so it is destroyed here instead of leaking.
        listener->Destroy();
        return nullptr;
    }
    ui::IListSelectDialog* chooser = ui::IListSelectDialog::OpenList(title_key, false, listener);
    if (chooser == nullptr) return nullptr;
    if (GetChildDialog() == nullptr) AttachChild(chooser);
    return chooser;
}

ui::IListSelectDialog* CDSPFilterAdvancedSetupDialog::OpenKindChooser() {
    ui::IListSelectDialog* chooser =
        OpenChooser(kKindKey, new SFilterTypeResultListener(DialogWindowName(this)));
    // The kind in force may be unchosen: Done then leaves no filter.
    if (chooser != nullptr)
        if (ui::IListSelectDialog::SParams* p = chooser->GetParams()) p->choiceRequired = false;
    DialogHost().HapticFeedback();
    return chooser;
}

ui::IListSelectDialog* CDSPFilterAdvancedSetupDialog::OpenWidthKindChooser() {
    CWindowData* data = Data();
    if (data == nullptr) return nullptr;
    // The listener gets the kind from this dialog's copy, so the width kinds on offer follow a
    // kind picked a moment ago and not yet passed to the set-up.
    ui::IListSelectDialog* chooser = OpenChooser(
        kWidthKindKey, new SParamTypeResultListener(DialogWindowName(this), data->band.kind));
    DialogHost().HapticFeedback();
    return chooser;
}

IDialogWindow* CDSPFilterAdvancedSetupDialog::OpenColourPicker() {
    CWindowData* data = Data();
    CDSPFilterSetupDialog* setup = FindFilterSetupDialog();
    CDSPFilterSetupDialog::CWindowData* source = setup != nullptr ? setup->Data() : nullptr;
    if (data == nullptr || source == nullptr) return nullptr;
    float reset[4];
    // The picker's reset colour comes from the set-up, which knows the band's place among the
    // others.
    source->DefaultColour(reset);
    auto* context = new ui::IColorPicker::Context(kWindowId, data->colour, reset);
    return ui::ColorPickerDialog::Open(this, context);
}

void CDSPFilterAdvancedSetupDialog::OnFilterTypeRow(int32_t, gfx::IRenderable* row) {
    if (CDSPFilterAdvancedSetupDialog* self = AdvancedDialogOf(row)) self->OpenKindChooser();
}

void CDSPFilterAdvancedSetupDialog::OnParamTypeRow(int32_t, gfx::IRenderable* row) {
    if (CDSPFilterAdvancedSetupDialog* self = AdvancedDialogOf(row)) self->OpenWidthKindChooser();
}

void CDSPFilterAdvancedSetupDialog::OnColorRow(int32_t, gfx::IRenderable* row) {
    if (CDSPFilterAdvancedSetupDialog* self = AdvancedDialogOf(row)) self->OpenColourPicker();
}

}  // namespace ovix::mp
