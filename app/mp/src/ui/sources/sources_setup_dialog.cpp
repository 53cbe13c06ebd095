/*
 * Lists the library's sources under a Refresh row and keeps the list current in two ways: a source
 * event rebuilds it whole, while a window tick looks at the scan flag and restyles the Refresh row
 * alone. Build fills rows_, which ties each list entry to its source id. The static callbacks find
 * the dialog from the touched control, and the member handlers then find the source by comparing
 * that control or panel with rows_. Since rows_ and refresh_ point into the list view, both are
 * reset whenever its entries are removed.
 */
#include "ui/sources/sources_setup_dialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/db_records.h"
#include "ovixgfx/gui.h"
#include "playlists/lists_host.h"
#include "playlists/source_tasks.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_dialog.h"
#include "ui/dialogs/list_view.h"
#include "ui/sources/source_setup_dialog.h"
#include "uikit/theme_store.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

constexpr const char* kSourceRowIcon = "icon_source.png";
// The source events that change what the list shows.
constexpr const char* kSourceEvents[] = {"DEVENT_TYPE__SRC_RENAME", "DEVENT_TYPE__SRC_ADD",
                                         "DEVENT_TYPE__SRC_DEL", "DEVENT_TYPE__SRC_STATE",
                                         "DEVENT_TYPE__SRC_REFRESH"};

// Leads from a control to the dialog that holds it; the callbacks do nothing to the list when the
// answer is null.
constexpr auto SourcesDialogOf = &IDialogWindow::FromObjectAs<CSourcesSetupDialog>;

}  // namespace

bool CSourcesSetupDialog::CreateWindow() {
    if (Data() == nullptr) return false;
    for (const char* event : kSourceEvents) DialogHost().Subscribe(this, event, &OnSourceEvent);
    SButtonDesc buttons[2];
    buttons[0].type = kButtonCancel;
    buttons[0].variant = 2;
    buttons[1].type = kButtonNew;
    buttons[1].variant = 2;
    buttons[1].onPress = &OnNewButton;
    SButtonBar bar = {2, buttons};
    return InitWindow(kWindowId, kTitleKey, &bar, &CreateFromWindowData) && IsOpen();
}

uint32_t CSourcesSetupDialog::OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) {
    const uint32_t answer = IListViewDialog::OnWindowEvent(event);
    // A closed event has deleted the dialog by now; only a tick looks on.
    if (answer != 0 && event != nullptr && event->type == kWindowTick) {
        const bool scanning = DialogHost().IsScanInProgress();
        if (scanning != scanSeen_) {
            scanSeen_ = scanning;
            StyleRefreshRow();
        }
    }
    return answer;
}

bool CSourcesSetupDialog::Build() {
    ListView* view = EnsureShownListView();
    if (view == nullptr) return false;
    view->RemoveAllEntries();
    // These point to the entries just removed, so they are reset before any step that can return
    // early.
    rows_.clear();
    refresh_ = nullptr;
    const std::string name = LocalizedUtf8("LBL__REFRESH");
    const std::string desc = LocalizedUtf8("LBL__REFRESH_SOURCES_DESC");
    ListEntry* row = AddListEntry(name.c_str(), desc.c_str(), nullptr, &OnRefreshSwitch);
    if (row == nullptr) return false;
    refresh_ = row->control;
    if (refresh_ != nullptr) refresh_->SetValue(0, 0);
    BuildSourceRows();
    // StyleRefreshRow reads scanSeen_ and does not ask the host, so the flag is stored first. The
    // next tick then restyles only if the scan has started or ended since.
    scanSeen_ = DialogHost().IsScanInProgress();
    StyleRefreshRow();
    return true;
}

// A scan in progress counts as having a folder, so a source whose folders are not known yet is not
// marked as an error; its text is then empty. Without a database the folder list stays empty too,
// which outside a scan reads as the error. Two folders "/a" and "/b" give "/a; /b".
std::string CSourcesSetupDialog::FoldersText(uint32_t source_id, bool scanning, bool* has_folder) {
    std::vector<std::string> folders;
    if (CDb* db = ListsHost().LibraryDatabase()) db->GetTopLevelFolders(source_id, folders);
    if (has_folder != nullptr) *has_folder = scanning || !folders.empty();
    if (folders.empty() && !scanning)
        return LocalizedUtf8("LBL__ERROR") + ": " + LocalizedUtf8("LBL__ZERO_PATH");
    std::string text;
    for (const std::string& folder : folders) {
        if (!text.empty()) text += "; ";
        text += folder;
    }
    return text;
}

void CSourcesSetupDialog::BuildSourceRows() {
    rows_.clear();
    CDb* db = ListsHost().LibraryDatabase();
    std::vector<SSourceName> sources;
    // With no database or no readable list the Refresh row stands alone, and OnRefreshSwitched
    // takes its branch for an empty list.
    if (db == nullptr || !db->GetPlaylists(sources)) return;
    const float none[2] = {0, 0};
    for (const SSourceName& source : sources) {
        const auto id = static_cast<uint32_t>(source.id);
        SSourceRecord record;
        GetSourceInfo(id, record, false);
        uint8_t state = 0;
        const bool scanning = DialogHost().GetSourceScanState(id, &state);
        bool has_folder = false;
        const std::string desc = FoldersText(id, scanning, &has_folder);
        const std::string name = util::ToUtf8(source.name);
        ListEntry* row = AddListEntry(name.c_str(), desc.c_str(), &OnSourceTap, &OnSourceSwitch,
                                      kSourceRowIcon, nullptr, none, 0);
        // A row that cannot be made ends the list there.
        if (row == nullptr) return;
        if (row->control != nullptr) row->control->SetValue(record.AutoRefresh ? 1 : 0, 0);
        // The scan comes first: an ignored source that is being scanned is yellow, and takes the
        // LED colour only when the list is built again after the scan.
        if (scanning) {
            const float yellow[4] = {1, 1, 0, 0.5f};
            dialogs::TintBlended(row->icon, yellow);
        } else if (record.Ignore || !has_folder) {
            const CUITheme* theme = GetThemeStore();
            // The colour is packed as 0xRRGGBB and each byte is divided by 255: 0xFF8000 becomes
            // 1.0, 0.502 and 0. The fourth value is fixed at one half and does not come from the
            // theme.
            const uint32_t rgb =
                theme != nullptr ? theme->buttonLedColour : CUITheme::kDefaultButtonLedColour;
            const float led[4] = {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
                                  static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
                                  static_cast<float>(rgb & 0xFF) / 255.0f, 0.5f};
            dialogs::TintBlended(row->icon, led);
        }
        // Only entries that were made get here, so an empty rows_ means that no source is shown.
        rows_.push_back(SSourceRow{row, id, name, desc});
    }
}

// Shows the state held in scanSeen_, so a caller updates that first.
void CSourcesSetupDialog::StyleRefreshRow() {
    float colours[2][4];
    DialogHost().GetScanIndicatorColours(false, colours);
    dialogs::TintBlended(refresh_, colours[1]);
    if (refresh_ != nullptr) refresh_->SetValue(scanSeen_ ? 1 : 0, 0);
    if (scanSeen_)
        ShowProgress();
    else if (GetProgressBar() != nullptr)
        HideProgress();
}

void CSourcesSetupDialog::OnRefreshSwitched(int32_t state) {
    if (!rows_.empty()) {
        DialogHost().RefreshSources(state != 0);
    } else {
        // Nothing to refresh: the player explains how a source is added.
        DialogHost().PostNamedCommand("SOURCE");
        // No refresh was started, so the switch goes back to off.
        if (refresh_ != nullptr) refresh_->SetValue(0, 0);
    }
}

void CSourcesSetupDialog::OnSourceSwitched(ovix::gfx::IRenderable* control, int32_t state) {
    // The callback brings only the control, so the source is found by comparing pointers. A
    // control that belongs to no row changes nothing.
    for (const SSourceRow& r : rows_)
        if (r.row != nullptr && r.row->control == control) {
            // The new state is not kept in rows_; the next Build reads AutoRefresh from the
            // source's record again.
            DialogHost().SetSourceAutoRefresh(r.sourceId, state != 0);
            return;
        }
}

void CSourcesSetupDialog::OnSourceTapped(ovix::gfx::IRenderable* panel) {
    for (const SSourceRow& r : rows_) {
        if (r.row == nullptr || r.row->panel != panel) continue;
        IDialogWindow* child = SourceSetupDialog::Show(static_cast<int32_t>(r.sourceId));
        // A child that is already attached keeps its place; the set-up becomes the child only when
        // there is none.
        if (child != nullptr && GetChildDialog() == nullptr) AttachChild(child);
        return;
    }
}

void CSourcesSetupDialog::OnRefreshSwitch(int32_t state, ovix::gfx::IRenderable* control) {
    if (CSourcesSetupDialog* dialog = SourcesDialogOf(control)) dialog->OnRefreshSwitched(state);
    DialogHost().HapticFeedback();
}

void CSourcesSetupDialog::OnSourceSwitch(int32_t state, ovix::gfx::IRenderable* control) {
    if (CSourcesSetupDialog* dialog = SourcesDialogOf(control))
        dialog->OnSourceSwitched(control, state);
    DialogHost().HapticFeedback();
}

void CSourcesSetupDialog::OnSourceTap(int32_t, ovix::gfx::IRenderable* panel) {
    if (CSourcesSetupDialog* dialog = SourcesDialogOf(panel)) dialog->OnSourceTapped(panel);
    DialogHost().HapticFeedback();
}

void CSourcesSetupDialog::OnSourceEvent(void* listener, const void*) {
    auto* self = static_cast<CSourcesSetupDialog*>(listener);
    if (self == nullptr) return;
    // A rebuild replaces every entry, so no pointer taken from rows_ may be kept across a source
    // event.
    self->Rebuild();
    DialogHost().OnUserActivity();
}

void CSourcesSetupDialog::OnNewButton(int32_t, ovix::gfx::IRenderable*) {
    // The list is not changed here: a source that gets added appears when its event rebuilds the
    // rows.
    DialogHost().ShowSourceSelection();
    DialogHost().HapticFeedback();
}

}  // namespace ovix::mp
