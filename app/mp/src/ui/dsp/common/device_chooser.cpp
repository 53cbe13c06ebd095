/*
 * Shows a list of audio devices with check marks and passes the outcome to a callback.
 * OpenDeviceSelection sets up the chooser and gives it a new listener, which fills the list from
 * the library database and follows the checks. Two records run side by side: marks_ decides what a
 * refill shows, chosen_ is what Done reports. OnApplied sends chosen_ and sets done_; without it
 * the destructor sends the initial set as a cancel, so destroying the listener is itself a report.
 */
#include "ui/dsp/common/device_chooser.h"

#include <memory>
#include <utility>

#include "db/db.h"
#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "playlists/list_loaders.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_host.h"
#include "util/units/output_names.h"

namespace ovix::mp {

namespace {

using ui::IListSelectDialog;

constexpr const char* kChooserTitleKey = "LBL__DEVICE";
// The chooser's number among the player's choosers.
constexpr int32_t kChooserKind = 1;

}  // namespace

SDeviceSelectResultListener::SDeviceSelectResultListener(const std::set<int64_t>& initial,
                                                         DeviceSelectResult result,
                                                         std::string parent_id, int32_t kind)
    : result_(std::move(result)), parentId_(std::move(parent_id)), initial_(initial), kind_(kind) {}

SDeviceSelectResultListener::~SDeviceSelectResultListener() {
    if (done_ || !result_) return;
    result_(initial_, FindParent(), true);
}

// Looked up at each report instead of kept as a pointer, because the opener may close while the
// chooser is open.
IDialogWindow* SDeviceSelectResultListener::FindParent() const {
    return FindOpenDialog(parentId_.c_str());
}

void SDeviceSelectResultListener::KeepMarks(IListSelectDialog* chooser) {
    for (const auto& e : chooser->Entries()) marks_[e->id] = e->selected;
}

void SDeviceSelectResultListener::Fill(IListSelectDialog* chooser, int32_t&) {
    // Must run before the entries are removed below, since their check states go with them.
    KeepMarks(chooser);
    devices_.clear();
    // Without a database the list ends up empty, yet marks_ keeps its ids for a later fill.
    if (CDb* db = LibraryDatabase()) db->LoadAudioDevices(devices_, static_cast<uint32_t>(kind_));
    chooser->RemoveAllEntries();
    for (const SAudioDeviceRow& device : devices_) {
        auto entry = std::make_unique<Entry>();
        entry->id = device.id;
        entry->name = device.userName.empty() ? device.name : device.userName;
        const auto mark = marks_.find(device.id);
        // A kept mark wins over the initial set. With initial {3, 5} and marks_[5] false, a refill
        // shows 5 unchecked; a device 7 without a mark is looked up in initial_ and starts
        // unchecked.
        entry->selected = mark != marks_.end() ? mark->second : initial_.count(device.id) != 0;
        entry->description = util::GetDriverApiName(device.driver, kind_ != 0);
        chooser->AppendEntry(std::move(entry));
    }
    KeepMarks(chooser);
}

// chosen_ starts empty, not as a copy of initial_, so an id reaches the Done result only through
// this call.
void SDeviceSelectResultListener::OnIdSelected(IListSelectDialog*, int64_t id) {
    chosen_.insert(id);
}

void SDeviceSelectResultListener::OnIdNotSelected(IListSelectDialog*, int64_t id) {
    chosen_.erase(id);
}

void SDeviceSelectResultListener::OnEntrySwitched(IListSelectDialog*, Entry* entry, int32_t state) {
    if (entry != nullptr) marks_[entry->id] = state != 0;
}

void SDeviceSelectResultListener::OnApplied(IListSelectDialog*) {
    // Set ahead of the callback so that the destructor does not follow with a cancel.
    done_ = true;
    if (result_) result_(chosen_, FindParent(), false);
}

void SDeviceSelectResultListener::OnEntryAction(IListSelectDialog* chooser, Entry* entry) {
    if (entry == nullptr) return;
    IDialogWindow* dialog = DeviceConfigManageDialog::Show(static_cast<uint64_t>(entry->id));
    if (dialog != nullptr) chooser->AttachChild(dialog);
    DialogHost().HapticFeedback();
}

void SDeviceSelectResultListener::GetDefaultState(IListSelectDialog*, int64_t, uint8_t& state) {
    state = 0;
}

void SDeviceSelectResultListener::OnDefaultsApplied(IListSelectDialog* chooser) {
    // Reads the marks again after the defaults went in; otherwise a refill could bring back checks
    // from before the Undo.
    KeepMarks(chooser);
}

IListSelectDialog* OpenDeviceSelection(IDialogWindow* parent, const std::set<int64_t>& current,
                                       DeviceSelectResult result, int32_t kind) {
    // No listener exists yet, so this return leaves the result function uncalled.
    if (DialogHost().IsUISuspended()) return nullptr;
    IListSelectDialog* chooser =
        IListSelectDialog::Create(kChooserKind, false, kDeviceChooserWindowId, kChooserTitleKey);
    if (chooser == nullptr) return nullptr;
    if (IListSelectDialog::SParams* p = chooser->GetParams()) {
        p->multiple = true;
        p->mode = IListSelectDialog::kModeList;
        p->SetPlainButtons({IDialogWindow::kButtonCancel, IDialogWindow::kButtonDone});
    }
    // A chooser that does not open is destroyed, and its listener reports
    // the cancel.
    if (!chooser->OpenWith(new SDeviceSelectResultListener(current, std::move(result),
                                                           DialogWindowName(parent), kind)))
        return nullptr;
    // A parent that already has a child keeps it; the chooser is then open without being attached.
    if (parent != nullptr && parent->GetChildDialog() == nullptr) parent->AttachChild(chooser);
    return chooser;
}

}  // namespace ovix::mp
