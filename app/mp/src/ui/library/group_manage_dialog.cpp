/*
 * Builds the action menu of one library group from its kind, its id and the player's options, and
 * carries out the pressed row. The window data holds what must survive a rebuild: the title, the
 * clear switch, the bound preset and the edited file name. The dialog itself keeps pointers to the
 * controls of the current rows. Build makes the rows, Press turns a row into a host call, another
 * dialog or a text entry, and TextEntered takes the typed answer. An edited playlist file name
 * waits in the window data until OnDone renames the file and tells the host.
 */
#include "ui/library/group_manage_dialog.h"

#include <initializer_list>
#include <new>
#include <string>

#include "db/db.h"
#include "db/db_records.h"
#include "playlists/list_kinds.h"
#include "playlists/lists_host.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_dialog.h"
#include "ui/dialogs/list_view.h"
#include "ui/library/entry_texts.h"
#include "ui/library/song_dialog_host.h"
#include "ui/library/song_edits.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

// Library kinds the rows test.
constexpr int32_t kKindPlaylist = kListPlaylistFile, kKindGenre = kListGenre,
                  kKindArtist = kListArtist, kKindAlbum = kListAlbum, kKindStreaming = kListRadio,
                  kKindFolder = kListFolderTree, kKindRating = kListRating, kKindYear = kListYear,
                  kKindComposer = kListComposer, kKindSubfolder = kListFolder;
// Information row styles.
constexpr int32_t kGroupInfoPlain = 0;

bool KindIn(int32_t kind, std::initializer_list<int32_t> kinds) {
    for (int32_t k : kinds)
        if (k == kind) return true;
    return false;
}

// The same test gates the lookup in BoundPreset and both equaliser rows in Build, so they agree on
// which groups can hold a binding. The subfolder kind is not one of them.
bool BindsEq(int32_t kind) { return KindIn(kind, {kKindGenre, kKindAlbum, kKindFolder}); }

// The folder part of a path: the text before the last separator; a scheme's
// "://" keeps its second slash.
std::string GroupFolderPart(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return std::string();
    if (slash > 0 && path[slash - 1] == '/' && slash > 1 && path[slash - 2] == ':')
        return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

// The result -1 stands for no library, a kind that takes no binding, and no stored binding alike.
// Build reads it as a group whose preset can still be bound.
int32_t BoundPreset(int32_t kind, uint64_t id) {
    CDb* db = ListsHost().LibraryDatabase();
    SEqBinding binding;
    if (db == nullptr || !BindsEq(kind) ||
        !db->FindEqPresetBinding(static_cast<uint32_t>(kind), id, binding))
        return -1;
    return binding.presetId;
}

}  // namespace

// ---- window data -----------------------------------------------------------------

CGroupManageDialog::CWindowData::CWindowData(int32_t kind_in, uint64_t id_in,
                                             bool hide_multi_select)
    : kind(kind_in), id(id_in), showMultiSelect(!hide_multi_select) {
    // Read once here and kept, so Build picks between the bind and unbind rows without asking the
    // library again. Press updates it after either action.
    eqPreset = BoundPreset(kind, id);
    // The streaming list takes its title from the interface texts, so it has one even when no
    // library database is open.
    if (kind == kKindStreaming) {
        title = LocalizedUtf8("LBL__PLL_STREAMING");
        return;
    }
    CDb* db = ListsHost().LibraryDatabase();
    WString name;
    SCategoryItem item;
    item.kind = kind;
    item.id = id;
    // Without a database or a stored name the title stays empty, and CreateWindow then makes no
    // title bar.
    if (db != nullptr && db->GetCategoryItemName(item, name)) title = util::ToUtf8(name);
    // A rating's stored name is the bare value, so the category's text goes in front to say what
    // the value counts.
    if (kind == kKindRating) title = LocalizedUtf8("LBL__PLL_RATINGS") + ": " + title;
}

// Renames the playlist file in its own folder, with the name left by TextEntered. The path is read
// from the library at this point, not kept from Build. The edited flag is cleared only after a
// successful rename, so a refused one leaves the edit pending in the window data.
void CGroupManageDialog::CWindowData::OnDone(IDialogWindow*) {
    if (kind != kKindPlaylist || !fileNameChanged) return;
    CDb* db = ListsHost().LibraryDatabase();
    std::string path;
    if (db == nullptr || !db->GetExtPlaylistPath(id, path) || path.empty()) return;
    const std::string folder = GroupFolderPart(path);
    std::string name = fileName;
    if (!folder.empty() && folder.back() == '/')
        while (!name.empty() && (name.front() == '/' || name.front() == '\\')) name.erase(0, 1);
    const std::string target =
        folder.empty() ? name : (folder.back() == '/' ? folder + name : folder + "/" + name);
    // The name was edited and then set back to the stored one, so there is nothing to rename and
    // no notice to show.
    if (target == path) return;
    IGroupDialogsHost& host = GroupDialogsHost();
    ISongDialogHost* files = SongDialogHost();
    if (files == nullptr) {
        host.Refuse("rename: no file layer for " + path);
        return;
    }
    // Never over another file: POSIX rename would replace it.
    switch (songedit::CheckRename(path, target, files->FileExists(target), files->LocalPath(path),
                                  files->LocalPath(target))) {
        case songedit::ERenameCheck::kSameFile:
            return;
        case songedit::ERenameCheck::kTargetTaken:
            host.Refuse("rename: " + target + " exists");
            return;
        // A name that differs only in letter case goes on to the rename like a free one.
        case songedit::ERenameCheck::kAllowed:
        case songedit::ERenameCheck::kCaseOnly:
            break;
    }
    if (!files->RenameFile(path, target)) {
        host.Refuse("rename: " + path + " to " + target + " failed");
        return;
    }
    // Cleared before the host is told, so another Done does not rename again. The host gets the
    // new path only once the file really has it, because it reads the list again from there.
    fileNameChanged = false;
    host.PlaylistFileRenamed(id, target);
}

// ---- the dialog ------------------------------------------------------------------

IDialogWindow* CGroupManageDialog::Construct(IGUIWindowData* data, const void* params) {
    // Existing window data is taken as it is and the parameters are ignored, which keeps a pending
    // edit. With neither data nor parameters there is no dialog.
    if (data != nullptr) return CreateFromWindowData(data);
    if (params == nullptr) return nullptr;
    const auto* p = static_cast<const GroupManageDialog::SParams*>(params);
    // A non-zero value in the parameters hides the multi-selection row.
    return DialogOverNewData<CGroupManageDialog, CWindowData>(p->key.kind, p->key.id,
                                                              p->value != 0);
}

bool CGroupManageDialog::CreateWindow() {
    CWindowData* d = Data();
    if (d == nullptr) return false;
    if (!InitWindow(kWindowId, nullptr, nullptr, &CreateFromWindowData) || !IsOpen()) return false;
    if (!d->title.empty()) {
        CreateTitleBar();
        const WString title = util::WideFromUtf8(d->title.c_str());
        SetTitleText(title.c_str(), static_cast<int32_t>(title.length()));
    }
    return true;
}

// Each information row is added to the list and recorded in info_ with the same label and value,
// so InfoRows matches what is shown.
void CGroupManageDialog::AddInfo(const char* key, const std::string& value, int32_t style) {
    const std::string label = LocalizedUtf8(key) + ":";
    AddLinkEntry(label.c_str(), value.c_str(), style);
    info_.push_back({label, value});
}

// Makes all rows anew from the window data and the options as they are now. It also serves
// rebuilds, so it must not rely on rows from an earlier run. False means that the bar, the list
// view or a row could not be made.
bool CGroupManageDialog::Build() {
    CWindowData* d = Data();
    if (d == nullptr) return false;
    // The bar depends on whether a file name is waiting to be applied, which is why TextEntered
    // sets the flag before it calls Rebuild.
    if (!SetCancelDoneBar(d->fileNameChanged)) return false;
    const bool existed = listView_ != nullptr;
    // The scroll position is read before the rows are removed and set again at the end, so a
    // rebuild does not throw the user back to the top.
    const int32_t top = existed ? listView_->GetTopIndex() : 0;
    ListView* view = EnsureShownListView();
    if (view == nullptr) return false;
    view->RemoveAllEntries();
    // These pointers belong to controls held by the rows just removed, so they must go together
    // with them.
    buttons_.clear();
    info_.clear();
    IGroupDialogsHost& host = GroupDialogsHost();
    const int32_t kind = d->kind;
    const bool queue = host.IsQueueOptionOn();
    bool made = true;
    // The first row that fails sets made to false, and the later calls then add nothing. The
    // failure is reported once, after the last row.
    const auto add = [&](bool shown, const char* image, const char* label, const char* desc,
                         ERow row) {
        if (made && shown) made = AddPressRow(image, label, desc, row);
    };
    add(queue, "button_addqueue", "LBL__ENQUEUE", "LBL__ENQUEUE_DESC", ERow::kEnqueue);
    if (made && queue) {
        // The enqueue row's clear switch, as a row of its own below it.
        const std::string clear = LocalizedUtf8("LBL__CLEAR");
        ListEntry* row = AddListEntry(clear.c_str(), nullptr, nullptr, &OnClearSwitch);
        if (row == nullptr) return false;
        ListView::ListEntry::ShiftSwitch(row, true);
        // The switch is a new control on each build, so it takes its state from the window data,
        // without animation.
        if (row->control != nullptr) row->control->SetValue(d->clearQueue ? 1 : 0, 0);
        buttons_.push_back({row->control, ERow::kClearQueue});
    }
    add(queue && host.IsQueueActiveWithEntries(), "button_addqueue_next", "LBL__ENQUEUE_NEXT",
        "LBL__ENQUEUE_DESC", ERow::kEnqueueNext);
    add(queue, "button_delqueue", "LBL__DEQUEUE", "LBL__DEQUEUE_DESC", ERow::kDequeue);
    add(DialogHost().IsPlaylistOptionOn(), "button_addplist", "LBL__ADDPLIST", "LBL__ADDPLIST_DESC",
        ERow::kAddToPlaylist);
    add(kind != kKindStreaming, "button_settings", "LBL__SETUP", "LBL__SETUP_DESC", ERow::kSetup);
    add(d->showMultiSelect, "button_multiselect", "LBL__ADDMULTISEL", "LBL__MULTISEL_TOGGLE_DESC",
        ERow::kMultiSelect);
    add(kind == kKindPlaylist, "button_edit", "LBL__RENAME", "LBL__RENAME_DESC", ERow::kRename);
    // The bind and unbind rows test opposite sides of eqPreset, so a group that can hold a binding
    // shows exactly one of them.
    add(BindsEq(kind) && d->eqPreset == -1, "button_addeq", "LBL__BINDEQ", "LBL__BINDEQ_DESC",
        ERow::kBindEq);
    add(BindsEq(kind) && d->eqPreset != -1, "button_deleq", "LBL__UNBINDEQ", "LBL__UNBINDEQ_DESC",
        ERow::kUnbindEq);
    add(kind == kKindRating, "button_cancel", "LBL__CLEAR", "LBL__CLEAR_DESC", ERow::kClearRating);
    add(KindIn(kind, {kKindGenre, kKindArtist, kKindAlbum, kKindFolder, kKindRating, kKindYear,
                      kKindComposer}),
        "button_cancel", "LBL__REMOVE", "LBL__REMOVE_DESC", ERow::kRemove);
    // Playlist files have a row value of their own for removal, but Press treats both removal rows
    // the same way.
    add(kind == kKindPlaylist, "button_cancel", "LBL__REMOVE", "LBL__REMOVE_DESC",
        ERow::kRemovePlaylist);
    if (!made) return false;
    const bool rows = AddInfoRows();
    view->SetTopIndex(existed ? top : 0, false);
    return rows;
}

// Details are optional: a missing database, path or folder leaves them out and still returns true,
// so the actions above stay usable. False is returned only when the file-name row cannot be made.
bool CGroupManageDialog::AddInfoRows() {
    CWindowData* d = Data();
    CDb* db = ListsHost().LibraryDatabase();
    if (db == nullptr) return true;
    if (d->kind == kKindPlaylist) {
        std::string path;
        if (!db->GetExtPlaylistPath(d->id, path) || path.empty()) return true;
        // Filled from the path only while empty, so a name already edited survives the rebuild
        // that follows the edit.
        if (d->fileName.empty()) d->fileName = entrytext::NamePart(path);
        const std::string label = LocalizedUtf8("LBL__DESC_FNAME") + ":";
        ListEntry* row =
            AddButtonEntry("button_edit", label.c_str(), d->fileName.c_str(), &OnRowButton,
                           new UserDataPtr(static_cast<IDialogWindow*>(this)), nullptr, nullptr);
        if (row == nullptr) return false;
        if (row->control != nullptr) row->control->SetName("EDIT");
        buttons_.push_back({row->control, ERow::kEditFileName});
        info_.push_back({label, d->fileName});
        // The folder comes from the stored path, as an edit changes the name but not the place.
        AddInfo("LBL__DESC_FOLDER", GroupFolderPart(path), kGroupInfoPlain);
        return true;
    }
    if (d->kind == kKindFolder || d->kind == kKindSubfolder) {
        std::string folder;
        if (!db->GetFolderPath(d->id, folder)) return true;
        const SFolderStats stats = db->GetFolderStats(d->id);
        AddInfo("LBL__DESC_FOLDER", folder, kGroupInfoPlain);
        AddInfo("LBL__SONGS_OR_RECS", std::to_string(stats.trackCount), kGroupInfoPlain);
        AddInfo("LBL__DESC_DUR", entrytext::DurationText(stats.totalMs), kGroupInfoPlain);
    }
    return true;
}

void CGroupManageDialog::OpenTextEntry(ERow row, const std::string& text) {
    const std::u16string units = util::ToUtf16(text);
    // The answer finds this dialog again by its window id: the entry may
    // outlive it.
    if (OpenLabelEntry(*this, units.c_str(), 0, &OnTextDone) == nullptr) return;
    // Set only once the entry is open, so a failed opening leaves the earlier editing state alone.
    editing_ = row;
    editingText_ = true;
}

// Kept in the window data, where Build finds it for a new switch and Press passes it on with the
// enqueue row.
void CGroupManageDialog::SetClearQueue(bool on) {
    if (CWindowData* d = Data()) d->clearQueue = on;
}

// Runs the action of one row. Queue actions close the dialog only when the host reports success,
// set-up and text entries leave it open beneath them, and the equaliser actions rebuild it in
// place.
void CGroupManageDialog::Press(ERow row) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    IGroupDialogsHost& host = GroupDialogsHost();
    const uint64_t pair[2] = {static_cast<uint64_t>(d->kind), d->id};
    switch (row) {
        case ERow::kEnqueue:
            // A queue or list that cannot be had keeps the dialog open.
            if (host.EnqueueGroup(d->kind, d->id, d->clearQueue)) Close(true);
            return;
        // The switch acts through OnClearSwitch, so a press on its row has nothing to do.
        case ERow::kClearQueue:
            return;
        case ERow::kEnqueueNext:
            if (host.EnqueueGroupNext(d->kind, d->id)) Close(true);
            return;
        case ERow::kDequeue:
            if (host.DequeueGroup(d->kind, d->id)) Close(true);
            return;
        case ERow::kAddToPlaylist:
            DialogHost().ShowAddToPlaylist(d->kind, d->id, 0);
            Close(true);
            return;
        case ERow::kSetup:
            // The set-up is attached as a child only while this dialog has none, so an existing
            // child is not replaced.
            if (IDialogWindow* child = GroupSetupDialog::Show(d->kind, d->id))
                if (GetChildDialog() == nullptr) AttachChild(child);
            return;
        case ERow::kMultiSelect:
            host.ToggleMultiSelect();
            Close(true);
            return;
        case ERow::kRename:
            OpenTextEntry(row, d->title);
            return;
        case ERow::kEditFileName:
            OpenTextEntry(row, d->fileName);
            return;
        case ERow::kBindEq:
            host.BindCurrentEqPreset(d->kind, d->id);
            // The binding is read back from the library, not assumed. If none was stored this
            // gives -1 and the bind row stays.
            d->eqPreset = BoundPreset(d->kind, d->id);
            Rebuild();
            return;
        case ERow::kUnbindEq:
            host.UnbindEqPreset(d->kind, d->id);
            d->eqPreset = -1;
            Rebuild();
            return;
        case ERow::kClearRating:
            host.ClearRating(d->id);
            Close(true);
            return;
        case ERow::kRemove:
        case ERow::kRemovePlaylist:
            FileRemoveDialog::ShowForPair(pair);
            Close(true);
            return;
    }
}

// A playlist's display name goes to the host at once, whereas a file name is only stored here for
// OnDone. Answers for other rows are ignored.
void CGroupManageDialog::TextEntered(ERow row, const std::string& typed) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    if (row == ERow::kRename) {
        const std::string text = songedit::Trim(typed);
        // A blank answer changes nothing.
        if (text.empty()) return;
        d->title = text;
        const WString title = util::WideFromUtf8(text.c_str());
        // The dialog may have opened without a title and so without a title bar, which is then
        // made before the text is set.
        if (GetTitleLabel() == nullptr) CreateTitleBar();
        SetTitleText(title.c_str(), static_cast<int32_t>(title.length()));
        GroupDialogsHost().RenamePlaylist(d->id, util::ToUtf16(text));
        return;
    }
    if (row != ERow::kEditFileName) return;
    const std::string name = songedit::CleanFileName(typed);
    // A blank answer is dropped silently, like a cancelled entry. An answer such as ".." has text
    // but leaves no usable name, so the user gets a refusal.
    if (name.empty()) {
        const std::string t = songedit::Trim(typed);
        if (!t.empty()) GroupDialogsHost().Refuse("rename: \"" + t + "\" names no file");
        return;
    }
    d->fileName = name;
    d->fileNameChanged = true;
    Rebuild();
}

// The dialog is found from the control. The haptic answer follows even when no dialog is found.
void CGroupManageDialog::OnClearSwitch(int32_t state, ovix::gfx::IRenderable* control) {
    if (CGroupManageDialog* dialog = Of(control)) dialog->SetClearQueue(state != 0);
    DialogHost().HapticFeedback();
}

}  // namespace ovix::mp
