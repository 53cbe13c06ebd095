/*
 * Edits how one library group is sorted and shown, through four switches and a chooser of sort
 * modes. The window data loads the stored setting, or the default, and keeps it twice: as the
 * working values and as the values last known to be stored. Switches change the working flags, and
 * the chooser's listener writes the chosen mode straight into the working mode through a pointer.
 * OnDone compares both copies, stores a difference in the library and then tells the host, so
 * nothing reaches the library before Done.
 */
#include "ui/library/group_setup_dialog.h"

#include <memory>
#include <new>
#include <string>

#include "db/db.h"
#include "db/db_records.h"
#include "playlists/lists_host.h"
#include "playlists/sort_modes.h"
#include "playlists/source_tasks.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_dialog.h"
#include "ui/dialogs/list_view.h"
#include "ui/library/group_dialogs_host.h"
#include "util/tables/library_tables.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

// These numbers are both indexes into kModeLabels and bit positions in the chooser's mask, so they
// must stay in step with the table's order.
constexpr uint32_t kModeComposer = 3, kModeRating = 8, kModeTempo = 9;
// The library kind whose set-up also carries the source's own option.
constexpr int32_t kKindSource = 10;

// The chooser's label of a mode: its keys' texts joined as the mode reads.
struct SModeLabel {
    // Read from the front up to the first null, so a used key must not follow an empty slot.
    const char* keys[3];
    const char* joint;  // between the keys
};
// Indexed by the mode itself. Mode 5 joins the year and album texts with ", ", and mode 6 joins
// artist, year and album. Slot 0 is no mode, and the last mode gets its text in ModeLabel.
constexpr SModeLabel kModeLabels[kLastSortMode + 1] = {
    {{nullptr, nullptr, nullptr}, ""},
    {{"LBL__DESC_TITLE", nullptr, nullptr}, ""},
    {{"LBL__DESC_ARTIST", nullptr, nullptr}, ""},
    {{"LBL__DESC_COMPOSER", nullptr, nullptr}, ""},
    {{"LBL__DESC_ALBUM", nullptr, nullptr}, ""},
    {{"LBL__DESC_YEAR", "LBL__DESC_ALBUM", nullptr}, ", "},
    {{"LBL__DESC_ARTIST", "LBL__DESC_YEAR", "LBL__DESC_ALBUM"}, ", "},
    {{"LBL__DESC_ARTIST", "LBL__DESC_ALBUM", nullptr}, ", "},
    {{"LBL__PLL_RATINGS", nullptr, nullptr}, ""},
    {{"LBL__PLL_TEMPO", nullptr, nullptr}, ""},
    {{"LBL__DESC_DISC", "LBL__DESC_TRACK_NR", nullptr}, ", "},
    {{"LBL__DESC_FNAME", nullptr, nullptr}, ""},
    {{"LBL__DESC_FOLDER", "LBL__DESC_FNAME", nullptr}, ", "},
    {{nullptr, nullptr, nullptr}, ""},
};

// Asked of the host each time the chooser is filled, so the list follows the options as they are
// at that moment.
SSortModeOffer CurrentOffer() {
    IGroupDialogsHost& host = GroupDialogsHost();
    SSortModeOffer offer;
    offer.composer = host.IsComposerCategoryOn();
    offer.rating = host.IsRatingOptionOn();
    offer.tempo = host.HasAnalysedTempo();
    return offer;
}

constexpr auto GroupSetupOf = &IDialogWindow::FromObjectAs<CGroupSetupDialog>;

// Ties a switch to its texts. The same table drives the making of the rows, the display of the
// flags and the search for the switch that was touched.
struct SSwitchRow {
    CGroupSetupDialog::ESwitch which;
    const char* label;
    const char* description;  // null: none
};
// The order here is the order of the rows on screen. Controls are stored by the enum's value
// instead, so rows can be moved without changing which flag they set.
constexpr SSwitchRow kSwitchRows[] = {
    {CGroupSetupDialog::ESwitch::kReverse, "DLG_GRPSETUP__REVERSE_LABEL", nullptr},
    {CGroupSetupDialog::ESwitch::kTrackNumbers, "LBL__DESC_TRACK_NR", "DLG_UI__TRACK_NR_DESC"},
    {CGroupSetupDialog::ESwitch::kFromMetadata, "DLG_GRPSETUP__FN_METADATA_TITLE",
     "DLG_GRPSETUP__FN_METADATA_DESC"},
    {CGroupSetupDialog::ESwitch::kFileName, "LBL__DESC_FNAME",
     "DLG_GRPSETUP__FN_METADATA_REPLACE_DESC"},
};

}  // namespace

// ---- the sort-mode chooser -------------------------------------------------------

SSortModeDialogEventListener::SSortModeDialogEventListener(int32_t kind, uint64_t id,
                                                           IGUIWindowData* owner, uint32_t* mode,
                                                           int64_t mask)
    : kind_(kind),
      id_(id),
      owner_(ovix::auto_deref_ptr<IGUIWindowData>::shared(owner)),
      mode_(mode),
      mask_(mask) {}

// An id of 0 marks the setting as the default one, and the title says so in brackets.
std::string SSortModeDialogEventListener::TitleText(uint64_t id) {
    std::string title = LocalizedUtf8("DLG_GRPSETUP__SORT_BY");
    if (id == 0) title += " (" + LocalizedUtf8("LBL__DEFAULT") + ")";
    return title;
}

std::string SSortModeDialogEventListener::ModeLabel(uint32_t mode) {
    // Tested before the table is read, because this mode's text needs brackets that the joint
    // between keys cannot give.
    if (mode == kLastSortMode)
        return LocalizedUtf8("LBL__TIME") + " (" + LocalizedUtf8("LBL__FILE") + ")";
    if (mode == 0 || mode > kLastSortMode) return std::string();
    const SModeLabel& label = kModeLabels[mode];
    std::string text;
    for (const char* key : label.keys) {
        if (key == nullptr) break;
        if (!text.empty()) text += label.joint;
        text += LocalizedUtf8(key);
    }
    return text;
}

// A mode needs its bit in the mask, and three modes also need their feature in the player. A mask
// of 18 has bits 1 and 4 set, so it lets through title and album only, while -1 sets every bit and
// leaves the choice to the offer.
bool SSortModeDialogEventListener::IsOffered(uint32_t mode, int64_t mask,
                                             const SSortModeOffer& offer) {
    if (mode == 0 || mode > kLastSortMode) return false;
    // The mask is made unsigned before the shift, so no sign bit is drawn in from the left.
    if (((static_cast<uint64_t>(mask) >> mode) & 1) == 0) return false;
    if (mode == kModeComposer) return offer.composer;
    if (mode == kModeRating) return offer.rating;
    if (mode == kModeTempo) return offer.tempo;
    return true;
}

void SSortModeDialogEventListener::OnCreated(ui::IListSelectDialog* chooser) {
    const WString title = util::WideFromUtf8(TitleText(id_).c_str());
    chooser->SetTitleText(title.c_str(), static_cast<int32_t>(title.length()));
}

void SSortModeDialogEventListener::Fill(ui::IListSelectDialog* chooser, int32_t&) {
    chooser->RemoveAllEntries();
    const SSortModeOffer offer = CurrentOffer();
    // Without a target the current mode counts as 0. The loop starts at 1, so no entry is then
    // marked as selected.
    const uint32_t current = mode_ != nullptr ? *mode_ : 0;
    for (uint32_t mode = 1; mode <= kLastSortMode; ++mode) {
        if (!IsOffered(mode, mask_, offer)) continue;
        auto entry = std::make_unique<ui::IListSelectDialog::Entry>();
        entry->id = mode;
        entry->name = ModeLabel(mode);
        entry->selected = mode == current;
        chooser->AppendEntry(std::move(entry));
    }
}

// The choice is written to the target at once. State 0 records that a mode was chosen, so
// OnApplied keeps it.
void SSortModeDialogEventListener::OnIdSelected(ui::IListSelectDialog*, int64_t id) {
    if (mode_ != nullptr) *mode_ = static_cast<uint32_t>(id);
    state_ = 0;
}

// Only the untouched state -1 moves to 1. A report of an unselected entry that comes after a
// selected one therefore cannot undo the choice, and a later selection still sets the state to 0.
void SSortModeDialogEventListener::OnIdNotSelected(ui::IListSelectDialog*, int64_t) {
    if (state_ == -1) state_ = 1;
}

// State 1 means that entries were reported but none was selected, so the mode falls back to the
// group's default. After a choice of mode 4 the state is 0 and the 4 stays.
void SSortModeDialogEventListener::OnApplied(ui::IListSelectDialog*) {
    if (state_ == 1 && mode_ != nullptr)
        *mode_ = util::GetDefaultSortMode(static_cast<uint32_t>(kind_), id_);
}

void SSortModeDialogEventListener::GetDefaultChoice(ui::IListSelectDialog*, int64_t& id) {
    id = util::GetDefaultSortMode(static_cast<uint32_t>(kind_), id_);
}

// Gives null while the interface is suspended, and the listener is not even created then. The
// owner is handed over along with the mode pointer because the pointer may lead into the owner's
// data, as it does for the set-up dialog.
ui::IListSelectDialog* ShowSortModeChooser(int32_t kind, uint64_t id, IGUIWindowData* owner,
                                           uint32_t* mode, int64_t mask) {
    if (DialogHost().IsUISuspended()) return nullptr;
    return ui::IListSelectDialog::OpenList(
        "DLG_GRPSETUP__SORT_BY", false,
        new SSortModeDialogEventListener(kind, id, owner, mode, mask));
}

// ---- window data -----------------------------------------------------------------

CGroupSetupDialog::CWindowData::CWindowData(int32_t kind_in, uint64_t id_in)
    : kind(kind_in), id(id_in) {
    SGroupSort stored;
    CDb* db = ListsHost().LibraryDatabase();
    // A group without a stored setting, or a player without a library, starts from the default
    // mode with no flags.
    if (db == nullptr || !db->GetGroupSortOrder(static_cast<uint32_t>(kind), id, &stored)) {
        stored.sortMode = util::GetDefaultSortMode(static_cast<uint32_t>(kind), id);
        stored.flags = 0;
    }
    // The opened values are the baseline that OnDone compares with.
    sortMode = openedMode = stored.sortMode;
    flags = openedFlags = stored.flags;
}

void CGroupSetupDialog::CWindowData::OnDone(IDialogWindow*) {
    // An unchanged setting is not written, so opening the dialog and pressing Done does not turn a
    // default into a stored setting.
    if (sortMode == openedMode && flags == openedFlags) return;
    CDb* db = ListsHost().LibraryDatabase();
    SGroupSort setting;
    setting.sortMode = sortMode;
    setting.flags = flags;
    // On failure the baseline stays as it was, so another Done still sees the difference and tries
    // again.
    if (db == nullptr || !db->SetGroupSortOrder(static_cast<uint32_t>(kind), id, setting)) {
        GroupDialogsHost().Refuse("group set-up: the setting of " + std::to_string(kind) + "/" +
                                  std::to_string(id) + " was not stored");
        return;
    }
    // The stored values become the new baseline, so a second Done without further changes does
    // nothing.
    openedMode = sortMode;
    openedFlags = flags;
    // For this kind the id also names a source, which is told whether file names come from
    // metadata. This waits until the setting is stored, so the two cannot part when storing fails.
    if (kind == kKindSource)
        SetSourceMetaFilename(static_cast<uint32_t>(id), (flags & kFileNameFromMetadata) != 0);
    GroupDialogsHost().OnGroupSetupStored(kind, id);
}

// Clears the flags but leaves the sort mode alone. Flags of 0 show the track-number switch on and
// the other three off. The flags are cleared even if the window is not this dialog; only the
// redraw is then skipped.
void CGroupSetupDialog::CWindowData::OnUndo(IDialogWindow* dialog) {
    flags = 0;
    if (auto* self = dynamic_cast<CGroupSetupDialog*>(dialog)) self->ShowFlags(true);
}

// ---- the dialog ------------------------------------------------------------------

IDialogWindow* CGroupSetupDialog::Construct(IGUIWindowData* data, const void* params) {
    // Given window data is used again with its unsaved changes, and the parameters count only when
    // there is none.
    if (data != nullptr) return CreateFromWindowData(data);
    if (params == nullptr) return nullptr;
    const auto* p = static_cast<const GroupSetupDialog::SParams*>(params);
    return DialogOverNewData<CGroupSetupDialog, CWindowData>(p->kind, p->id);
}

bool CGroupSetupDialog::CreateWindow() {
    if (Data() == nullptr) return false;
    return InitWindow(kWindowId, kTitleKey, nullptr, &CreateFromWindowData) && IsOpen();
}

bool CGroupSetupDialog::Build() {
    ListView* view = Data() != nullptr ? EnsureShownListView() : nullptr;
    if (view == nullptr) return false;
    view->RemoveAllEntries();
    // The rows that held these controls are gone, so the pointers are emptied before new rows are
    // made. If a row then fails, the remaining ones are null and not stale.
    for (auto*& item : switches_) item = nullptr;
    for (const SSwitchRow& r : kSwitchRows) {
        const std::string label = LocalizedUtf8(r.label);
        const std::string desc = r.description != nullptr ? LocalizedUtf8(r.description) : "";
        ListEntry* row = AddListEntry(
            label.c_str(), r.description != nullptr ? desc.c_str() : nullptr, nullptr, &OnSwitch);
        if (row == nullptr) return false;
        ListView::ListEntry::ShiftSwitch(row, true);
        switches_[static_cast<int32_t>(r.which)] = row->control;
    }
    const std::string sort = LocalizedUtf8("DLG_GRPSETUP__SORT_BY");
    const std::string sort_desc = LocalizedUtf8("DLG_GRPSETUP__SORT_BY_TRACK_LIST_DESC");
    if (AddListEntry(sort.c_str(), sort_desc.c_str(), &OnSortRow, nullptr) == nullptr) return false;
    // Comes after the loop because it needs the new controls. It is not animated, since the
    // switches only take their first state here.
    ShowFlags(false);
    return true;
}

// Turns flag bits into what a switch shows. Track numbers are stored as a "no" bit, so that switch
// is on while its bit is clear, and Switch inverts the value in the same way when it writes.
bool CGroupSetupDialog::SwitchShowsOn(ESwitch which, uint32_t flags) {
    switch (which) {
        case ESwitch::kReverse:
            return (flags & kReverse) != 0;
        case ESwitch::kTrackNumbers:
            return (flags & kNoTrackNumbers) == 0;
        case ESwitch::kFromMetadata:
            return (flags & kFileNameFromMetadata) != 0;
        case ESwitch::kFileName:
            return (flags & kFileName) != 0;
    }
    return false;
}

// Brings all switches in line with the working flags. Switches without a control are passed over.
void CGroupSetupDialog::ShowFlags(bool animated) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    for (const SSwitchRow& r : kSwitchRows)
        if (ovix::gfx::IGUIItem* item = SwitchItem(r.which))
            item->SetValue(SwitchShowsOn(r.which, d->flags) ? 1 : 0, animated ? 1 : 0);
}

// Changes one flag in the window data, and clears the rival flag when a file-name option is turned
// on. If kFileName is set and the metadata switch goes on, the flags gain kFileNameFromMetadata
// and lose kFileName. Both may be off together.
void CGroupSetupDialog::Switch(ESwitch which, bool on) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    const auto set = [&](uint32_t bit, bool value) {
        d->flags = value ? (d->flags | bit) : (d->flags & ~bit);
    };
    switch (which) {
        case ESwitch::kReverse:
            set(kReverse, on);
            break;
        case ESwitch::kTrackNumbers:
            set(kNoTrackNumbers, !on);
            break;
        case ESwitch::kFromMetadata:
            set(kFileNameFromMetadata, on);
            // The two file-name options exclude each other.
            if (on) {
                set(kFileName, false);
                // Only turning an option on can change the other switch, so only then are the
                // switches drawn again, animated because the user is watching.
                ShowFlags(true);
            }
            break;
        case ESwitch::kFileName:
            set(kFileName, on);
            if (on) {
                set(kFileNameFromMetadata, false);
                ShowFlags(true);
            }
            break;
    }
}

// Opens the chooser with a mask of -1, so only the player's own options narrow the modes. The
// choice lands in the window data's sortMode and is stored by OnDone. Null means that there is no
// window data or that the chooser did not open.
ui::IListSelectDialog* CGroupSetupDialog::OpenSortChooser() {
    CWindowData* d = Data();
    if (d == nullptr) return nullptr;
    ui::IListSelectDialog* chooser = ShowSortModeChooser(d->kind, d->id, d, &d->sortMode, -1);
    if (chooser != nullptr) AttachChild(chooser);
    return chooser;
}

void CGroupSetupDialog::OnSwitch(int32_t state, ovix::gfx::IRenderable* control) {
    CGroupSetupDialog* dialog = GroupSetupOf(control);
    if (dialog != nullptr) {
        // The callback brings only the control, so its address is compared with those Build
        // recorded to find which switch it is.
        for (const SSwitchRow& r : kSwitchRows)
            if (dialog->SwitchItem(r.which) == control) {
                dialog->Switch(r.which, state != 0);
                break;
            }
    }
    DialogHost().HapticFeedback();
}

// The row's pressed look is released first, before the chooser opens over it.
void CGroupSetupDialog::OnSortRow(int32_t, ovix::gfx::IRenderable* item) {
    dialogs::ReleasePressed(item);
    if (CGroupSetupDialog* dialog = GroupSetupOf(item)) dialog->OpenSortChooser();
    DialogHost().HapticFeedback();
}

}  // namespace ovix::mp
