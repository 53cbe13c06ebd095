/*
 * Lists the files of one folder that pass a prefix and extension filter, one row with a switch for
 * each. Scan fills the window data's items, Build turns them into rows, and the row callbacks lead
 * from a touched widget back to its item by position. The items, the rows and the switches
 * therefore have to keep the same order and length, and the handlers do nothing where the lengths
 * differ. The selection is kept as a file name in the window data, so it does not depend on the
 * widgets.
 */
#include "ui/appearance/file_list_dialog.h"

#include <new>
#include <string>
#include <utility>

#include "fs/documents.h"
#include "fs/file_dispatch.h"
#include "ovixgfx/button.h"
#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "oxalib/fs.h"
#include "oxalib/text.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_view.h"
#include "uikit/screen_layout.h"
#include "util/text.h"

namespace ovix::mp::ui {

namespace {

// This is U+FFFD, the Unicode replacement character, in UTF-8.
constexpr const char* kReplacement = "\xEF\xBF\xBD";

// Letter case is ASCII's: other bytes of a name compare as they are.

constexpr auto FileListOf = &IDialogWindow::FromObjectAs<FileListDialog>;

}  // namespace

// The result is for display only: different names can come out the same, so files are still
// addressed by fileName.
std::string ShownFileName(const std::string& name) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    size_t i = 0;
    while (i < name.size()) {
        const size_t n = util::Utf8SequenceAt(name, i);
        // A length of 0 means no valid sequence starts here. Only one byte is skipped, so reading
        // picks up again at the next valid one; control characters are replaced as well, and "a",
        // byte 1, "b" keeps its two letters around the mark.
        if (n == 0 || (n == 1 && (p[i] < 0x20 || p[i] == 0x7F))) {
            out += kReplacement;
            ++i;
            continue;
        }
        out.append(name, i, n);
        i += n;
    }
    return out;
}

// Shortens a path for showing: with documents at "/docs/", the folder "/docs/a" becomes "/a" and
// "/docs" itself becomes "/". A folder elsewhere comes back unchanged.
std::string FolderUnderDocuments(const std::string& folder) {
    std::string documents = fs::DocumentsFolder();
    while (documents.size() > 1 && documents.back() == '/') documents.pop_back();
    if (documents.empty() || folder.compare(0, documents.size(), documents) != 0) return folder;
    if (folder.size() == documents.size()) return "/";
    // Only a whole folder name counts: "/docs2" is not under "/docs".
    if (folder[documents.size()] != '/') return folder;
    return folder.substr(documents.size());
}

// ---- window data ------------------------------------------------------------------

FileListDialog::CWindowData::CWindowData(std::string folder_in, std::string selected_in)
    : folder(std::move(folder_in)), selected(std::move(selected_in)) {}

bool FileListDialog::CWindowData::PassesFilters(const std::string& name) const {
    if (!extension.empty()) {
        // A dot after the first character, and the text after the last one
        // exactly the extension.
        const size_t dot = name.rfind('.');
        // The extension is held without its dot. "a.tar.gz" passes for "gz" but not for "tar.gz",
        // and ".gz" fails because its only dot comes first. Unlike the prefix, the extension has
        // to match in letter case.
        if (name.size() < 2 || dot == std::string::npos || dot == 0) return false;
        if (name.find('/', dot) != std::string::npos) return false;
        const std::string after = name.substr(dot + 1);
        if (after.empty() || after != extension) return false;
    }
    return oxa::strings::starts_with_nocase(name, prefix);
}

void FileListDialog::CWindowData::Scan() {
    // Clearing comes first, so an empty folder name or a failed listing leaves no items from an
    // earlier scan.
    items.clear();
    oxa::fs::dir_list list;
    if (folder.empty() || fs::ListDirectory(list, folder, 2 | 4, 8 | 16) == 0) return;
    list.remove_dots();
    list.sort();
    // With neither a prefix nor an extension set, the list stays empty.
    if (prefix.empty() && extension.empty()) return;
    for (const oxa::fs::dir_list::entry& e : list) {
        if (!PassesFilters(e.name)) continue;
        SFileItem item;
        item.fileName = e.name;
        item.kind = e.attributes;
        // AcceptItem has the last word on each entry that passed the filters, and it sees the item
        // before it is moved into the list.
        if (AcceptItem(item)) items.push_back(std::move(item));
    }
}

void FileListDialog::CWindowData::OnUndo(IDialogWindow* dialog) {
    // The scan has to come before the rebuild, because Build reads only the items already in the
    // window data.
    Scan();
    // The rebuild reports the user's activity.
    if (dialog != nullptr)
        dialog->Rebuild();
    else
        DialogHost().OnUserActivity();
}

// ---- the dialog --------------------------------------------------------------------

FileListDialog::FileListDialog(IGUIWindowData* data, const SParams* params, bool attach) {
    if (data != nullptr) {
        SetWindowData(data, 1);
    } else {
        // If this allocation fails, the dialog has no window data and OpenWindow later refuses to
        // open it.
        auto* made = new (std::nothrow) CWindowData(params != nullptr ? params->folder : "",
                                                    params != nullptr ? params->selected : "");
        if (made != nullptr) SetWindowData(made, 0);
    }
    // OnAttach runs while this constructor is still at work, so the part of a derived class does
    // not exist yet. Its second argument tells kept data, 1, from fresh data, 0.
    if (IGUIWindowData* d = GetWindowData(); d != nullptr && attach)
        d->OnAttach(this, data != nullptr ? 1 : 0);
}

FileListDialog::~FileListDialog() = default;

IDialogWindow* FileListDialog::Construct(IGUIWindowData* data, const void* params) {
    if (data != nullptr) return CreateFromWindowData(data);
    return new (std::nothrow) FileListDialog(nullptr, static_cast<const SParams*>(params));
}

IDialogWindow* FileListDialog::CreateFromWindowData(IGUIWindowData* data) {
    return DialogOverData<FileListDialog, CWindowData>(data, nullptr);
}

void FileListDialog::Register(bool on) {
    RegisterDialogClass(kWindowId, on ? &FileListDialog::Construct : nullptr);
}

FileListDialog::CWindowData* FileListDialog::Data() {
    return dynamic_cast<CWindowData*>(GetWindowData());
}

bool FileListDialog::OpenWindow(const char* window_id, const char* title_key,
                                DialogFactory factory) {
    if (Data() == nullptr) return false;
    if (!InitWindow(window_id, title_key, nullptr, factory)) return false;
    return IsOpen();
}

bool FileListDialog::CreateWindow() {
    return OpenWindow(kWindowId, kTitleKey, &CreateFromWindowData);
}

bool FileListDialog::Build() {
    CWindowData* d = Data();
    // Both values are read before EnsureShownListView and the clearing of the rows, so that a
    // rebuild can return to the place the user had scrolled to.
    const bool existed = listView_ != nullptr;
    const int32_t top = existed ? listView_->GetTopIndex() : 0;
    ListView* view = EnsureShownListView();
    if (d == nullptr || view == nullptr) return false;
    view->RemoveAllEntries();
    switches_.clear();
    for (const SFileItem& item : d->items) {
        const std::string name =
            !item.displayName.empty() ? item.displayName : ShownFileName(item.fileName);
        ListEntry* row =
            AddListEntry(name.c_str(), item.description.c_str(), &OnRowEvent, &OnRowSwitch);
        // Stopping here leaves fewer switches than items, which UpdateSwitches and OnRowSwitch
        // notice by comparing the sizes.
        if (row == nullptr) return false;
        // The panel tells a tap from a long press by its hold time.
        if (auto* panel = dynamic_cast<ovix::gfx::IGUIButton*>(row->panel))
            panel->SetHoldTime(kLongPressMs, nullptr);
        // A row without a usable switch still adds a null, so that index i stays the same for
        // items and switches.
        switches_.push_back(dynamic_cast<ovix::gfx::IGUIItem*>(row->control));
    }
    if (existed) view->SetTopIndex(top, false);
    return true;
}

void FileListDialog::UpdateSwitches(bool flag) {
    CWindowData* d = Data();
    if (d == nullptr || switches_.size() != d->items.size()) return;
    bool found = false;
    const std::string& shown = d->ShownSelection();
    for (size_t i = 0; i < switches_.size(); ++i) {
        // Only the first item with the shown name is switched on: for items a, b, b and the
        // selection b, the switches get 0, 1, 0.
        const bool on = !found && d->items[i].fileName == shown;
        found = found || on;
        if (switches_[i] != nullptr) switches_[i]->SetValue(on ? 1 : 0, flag ? 1 : 0);
    }
}

void FileListDialog::OnRowSwitch(int32_t state, ovix::gfx::IRenderable* control) {
    FileListDialog* dialog = FileListOf(control);
    CWindowData* d = dialog != nullptr ? dialog->Data() : nullptr;
    if (d == nullptr) return;
    // Switching a row on selects its file and puts the other switches off, so at most one stays
    // on. Switching one off leaves the selected name as it was.
    if (state != 0 && dialog->switches_.size() == d->items.size()) {
        for (size_t i = 0; i < dialog->switches_.size(); ++i) {
            ovix::gfx::IGUIItem* sw = dialog->switches_[i];
            if (sw == control) {
                d->selected = d->items[i].fileName;
            } else if (sw != nullptr) {
                sw->SetValue(0, 0);
            }
        }
    }
    DialogHost().HapticFeedback();
}

void FileListDialog::OnRowEvent(int32_t, ovix::gfx::IRenderable* panel) {
    DialogHost().HapticFeedback();
    ovix::gfx::IGUIItem* item = dialogs::ReleasePressed(panel);
    FileListDialog* dialog = FileListOf(panel);
    CWindowData* d = dialog != nullptr ? dialog->Data() : nullptr;
    // The press is released before this test, so a panel does not stay pressed when the event
    // leads to nothing.
    if (d == nullptr || dialog->listView_ == nullptr || !util::IsClickEvent(item)) return;
    const std::vector<ListView::ListEntryBase*>& rows = dialog->listView_->Entries();
    if (rows.size() != d->items.size()) return;
    for (size_t i = 0; i < rows.size(); ++i) {
        auto* row = dynamic_cast<ListView::ListEntry*>(rows[i]);
        if (row == nullptr || row->panel != panel) continue;
        // A copy: the hold may scan the folder again.
        const SFileItem held = d->items[i];
        d->OnItemHold(dialog, held);
        // The hold may have rebuilt the list, so neither the rows nor the items are touched after
        // it.
        return;
    }
}

}  // namespace ovix::mp::ui
