/*
 * Builds one radio row for each entry of a mode table and keeps the radios, the window data's
 * fields and the player in step. A tap on a radio changes the fields and then the other radios;
 * Apply is the step that hands the fields to the player. The rewind chooser works on a byte of its
 * own, read from the fields in Fill and written back in OnApplied. Build has to run first, since
 * UpdateRadios and OnRadio look in the array it fills.
 */
#include "ui/general/playback_mode_dialog.h"

#include <memory>

#include "ovixgfx/gui.h"
#include "player/state/loop_types.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/general/setup_rows.h"

namespace ovix::mp {

namespace {

constexpr const char* kOnceTitleKey = "DLG_PMODE_LBL__PLIST_ONCE";
constexpr const char* kRewindKey = "DLG_UI__REWINDPCT_TITLE";
// The order in which the radios are brought in line.
constexpr int32_t kRadioOrder[] = {kLoopList,       kLoopListOnce, kLoopTrack,     kLoopSingle,
                                   kLoopSingleNext, kLoopAB,       kLoopSequential};

// A null nameKey makes Build put the name together from two other texts.
struct SModeRow {
    int32_t loopType;
    const char* nameKey;
    const char* descriptionKey;
    const char* icon;
};
// The loop type, not the position, picks the slot in radios_, so rows can be reordered freely.
// Each type must be below kLoopTypes and appear once, or a later row would take an earlier one's
// slot.
constexpr SModeRow kModeRows[] = {
    {kLoopList, "DLG_PMODE_LBL__PLIST", "DLG_PMODE_LBL__PLIST_DESC", "button_flat_loop.png"},
    {kLoopListOnce, "DLG_PMODE_LBL__PLIST_ONCE", "DLG_PMODE_LBL__PLIST_ONCE_DESC",
     "button_flat_plist_once.png"},
    {kLoopTrack, "DLG_PMODE_LBL__TRACK", "DLG_PMODE_LBL__TRACK_DESC",
     "button_flat_loop_single.png"},
    {kLoopSingle, "DLG_PMODE_LBL__SINGLE", "DLG_PMODE_LBL__SINGLE_DESC", "button_flat_single.png"},
    {kLoopSingleNext, nullptr, "DLG_PMODE_LBL__SINGLE_NEXT_DESC", "button_flat_single_next.png"},
};

}  // namespace

bool CPlaybackModeSetupDialog::Build() {
    ListView* view = EnsureShownListView();
    if (view == nullptr) return false;
    view->RemoveAllEntries();
    // The old pointers belong to the rows just removed. Slots that get no row, kLoopAB and
    // kLoopSequential, stay null and are passed over.
    radios_.fill(nullptr);
    const float none[2] = {0, 0};
    for (const SModeRow& row : kModeRows) {
        // With the texts "Single" and "Next" the last row would read "Single (Next)".
        const std::string name = row.nameKey != nullptr ? SetupText(row.nameKey)
                                                        : SetupText("DLG_PMODE_LBL__SINGLE") +
                                                              " (" + SetupText("LBL__NEXT") + ")";
        const std::string description = SetupText(row.descriptionKey);
        ovix::gfx::GUIValueCallback tap = row.loopType == kLoopListOnce ? &OnOnceRow : nullptr;
        ListEntry* entry = AddListEntry(name.c_str(), description.c_str(), tap, &OnRadio, row.icon,
                                        nullptr, none, 0);
        // A row without its control fails the build too: its mode would have no radio to choose it
        // by.
        if (entry == nullptr || entry->control == nullptr) return false;
        radios_[row.loopType] = entry->control;
    }
    return true;
}

void CPlaybackModeSetupDialog::Activate(bool) { UpdateRadios(nullptr); }

void CPlaybackModeSetupDialog::UpdateRadios(const ovix::gfx::IRenderable* skip) {
    const SFields* f = Fields();
    if (f == nullptr) return;
    // With kLoopTrack chosen its radio gets 1 and the others 0; with kLoopAB chosen every radio
    // gets 0.
    for (int32_t type : kRadioOrder) {
        ovix::gfx::IGUIItem* radio = radios_[type];
        if (radio == nullptr || radio == skip) continue;
        radio->SetValue(type == f->loopType ? 1 : 0, 0);
    }
}

void CPlaybackModeSetupDialog::Apply() {
    const SFields* f = Fields();
    if (f == nullptr) return;
    DialogHost().ApplyPlaybackMode(f->loopType, f->plistOnceRewind != 0, f->sequentialRewind != 0);
}

// Changes the fields alone; showing them takes a call of UpdateRadios.
void CPlaybackModeSetupDialog::Reset() {
    SFields* f = Fields();
    if (f == nullptr) return;
    f->loopType = kLoopSingle;
    f->plistOnceRewind = 1;
    f->sequentialRewind = 0;
}

void CPlaybackModeSetupDialog::OnRadio(int32_t value, ovix::gfx::IRenderable* radio) {
    CPlaybackModeSetupDialog* self = DialogOf(radio);
    SFields* f = self != nullptr ? self->Fields() : nullptr;
    auto* item = dynamic_cast<ovix::gfx::IGUIItem*>(radio);
    if (f == nullptr || item == nullptr) return;
    int32_t type = -1;
    // The slot is the loop type: an item found in radios_[kLoopTrack] chooses kLoopTrack. Without
    // a match type stays -1 and nothing changes.
    for (int32_t t = 0; t < kLoopTypes; ++t)
        if (self->radios_[t] == item) type = t;
    if (type < 0) return;
    if (value == 0) {
        // A radio is not cleared by a tap.
        item->SetValue(1, 0);
        return;
    }
    f->loopType = type;
    self->UpdateRadios(radio);
    DialogHost().HapticFeedback();
}

void CPlaybackModeSetupDialog::OnOnceRow(int32_t, ovix::gfx::IRenderable* row) {
    if (CPlaybackModeSetupDialog* self = DialogOf(row)) self->ShowRewindChooser();
}

ui::IListSelectDialog* CPlaybackModeSetupDialog::ShowRewindChooser() {
    if (DialogHost().IsUISuspended()) return nullptr;
    // The listener gets the window's name, not a pointer, so a dialog closed in the meantime is
    // simply not found.
    const std::string name = DialogWindowName(this);
    ui::IListSelectDialog* chooser = ui::IListSelectDialog::OpenList(
        kOnceTitleKey, false, new SPlaylistOnceSetupResultListener(name));
    if (chooser == nullptr) return nullptr;
    if (GetChildDialog() == nullptr) AttachChild(chooser);
    DialogHost().HapticFeedback();
    return chooser;
}

PlaybackModeSetupDialog::SFields*
CPlaybackModeSetupDialog::SPlaylistOnceSetupResultListener::ParentFields() const {
    // Null when the dialog is no longer open or has no data; callers must check.
    auto* parent = dynamic_cast<CPlaybackModeSetupDialog*>(FindOpenDialog(parent_.c_str()));
    return parent != nullptr ? parent->Fields() : nullptr;
}

void CPlaybackModeSetupDialog::SPlaylistOnceSetupResultListener::Fill(
    ui::IListSelectDialog* chooser, int32_t&) {
    const SFields* f = ParentFields();
    if (f == nullptr) return;
    // Ticks change this copy only, so a chooser left without applying leaves the field as it was.
    pending_ = f->plistOnceRewind;
    chooser->RemoveAllEntries();
    auto entry = std::make_unique<ui::IListSelectDialog::Entry>();
    // The only entry; the handlers below test for this id.
    entry->id = 0;
    entry->selected = pending_ != 0;
    entry->name = SetupText(kRewindKey);
    chooser->AppendEntry(std::move(entry));
}

void CPlaybackModeSetupDialog::SPlaylistOnceSetupResultListener::OnIdSelected(
    ui::IListSelectDialog*, int64_t id) {
    if (id == 0) pending_ = 1;
}

void CPlaybackModeSetupDialog::SPlaylistOnceSetupResultListener::OnIdNotSelected(
    ui::IListSelectDialog*, int64_t id) {
    if (id == 0) pending_ = 0;
}

void CPlaybackModeSetupDialog::SPlaylistOnceSetupResultListener::GetDefaultState(
    ui::IListSelectDialog*, int64_t id, uint8_t& state) {
    // Undo: rewind on.
    if (id == 0) state = 1;
}

void CPlaybackModeSetupDialog::SPlaylistOnceSetupResultListener::OnApplied(ui::IListSelectDialog*) {
    if (SFields* f = ParentFields()) f->plistOnceRewind = pending_;
}

}  // namespace ovix::mp
