/*
 * Decides whether a target may be deleted from storage, shows the choices this allows and carries
 * out the removal. Build keeps the answer of OffersDelete in deleteRow_, the radio rows write the
 * user's choice to the window data's ignore byte, and ApplyRemoval combines the two. The path is
 * checked again for each item at removal time, so a shown Delete row is an offer and no promise.
 * All removals go through the installed host; without one no window is created and nothing is
 * removed.
 */
#include "ui/library/file_remove_dialog.h"

#include <string>
#include <vector>

#include "ovixgfx/gui.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_dialog.h"
#include "ui/dialogs/list_view.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

IFileRemovalHost* g_removalHost = nullptr;

// The directory watches wait while the removal runs, and a little after:
// the deletions would otherwise start rescans of half-removed folders.
constexpr uint64_t kWatchesHeld = 0xFFFFFFFFu;
constexpr uint64_t kWatchesResumeMs = 3000;
// An entry's cue index of a file that is no cue track.
constexpr uint64_t kNoCueSheet = ~uint64_t{0};

// Ids 0 and all ones both mean a plain file; id 5, say, is a cue track. Such a track is a section
// of a larger audio file, so deleting the file for it would take its neighbours too.
bool IsCueTrack(const SRemovalEntry& entry) {
    return entry.cueId != 0 && entry.cueId != kNoCueSheet;
}

constexpr auto RemovalDialogOf = &IDialogWindow::FromObjectAs<CFileRemoveDialog>;

bool MayDelete(IFileRemovalHost& host, const SRemovalEntry& target) {
    return removal::MayDeleteFromStorage(target.path, target.real, host.KeptFolders());
}

}  // namespace

void SetFileRemovalHost(IFileRemovalHost* host) { g_removalHost = host; }
IFileRemovalHost* FileRemovalHost() { return g_removalHost; }

bool CFileRemoveDialog::CreateWindow() {
    if (Data() == nullptr || FileRemovalHost() == nullptr) return false;
    return InitWindowWithButtons(kWindowId, kTitleKey, {kButtonCancel, kButtonDone},
                                 &CreateFromWindowData) &&
           IsOpen();
}

// An unknown target is answered by its kind: an unknown folder offers no Delete, while an unknown
// playlist file or entry still does. That costs nothing later, because the removal looks the item
// up again and deletes no file it cannot find.
bool CFileRemoveDialog::OffersDelete(IFileRemovalHost& host, const SFields& f, bool* cue_track) {
    if (cue_track != nullptr) *cue_track = false;
    if (f.mode == FileRemoveDialog::kModeList) {
        SRemovalEntry target;
        switch (f.listKind) {
            case kKindFolderList:
            case kKindFolderList2:
                return false;
            case kKindFolder:
                return host.FolderPath(f.listId, target) && MayDelete(host, target);
            case kKindPlaylistFile:
                return !host.PlaylistFilePath(f.listId, target) || MayDelete(host, target);
            default:
                return true;
        }
    }
    SRemovalEntry entry;
    if (!host.FindEntry(f.listKind, f.listId, f.entryId, entry)) return true;
    if (IsCueTrack(entry)) {
        if (cue_track != nullptr) *cue_track = true;
        return false;
    }
    return MayDelete(host, entry);
}

bool CFileRemoveDialog::Build() {
    CWindowData* d = Data();
    IFileRemovalHost* host = FileRemovalHost();
    if (d == nullptr || host == nullptr || EnsureShownListView() == nullptr) return false;
    bool cue = false;
    // Must be settled before the choices are rebuilt, since AddChoices reads it to decide on the
    // second row and on the first mark.
    deleteRow_ = OffersDelete(*host, d->fields, &cue);
    if (cue) {
        const WString title = util::WideFromUtf8((LocalizedUtf8(kTitleKey) + " (CUE)").c_str());
        SetTitleText(title.c_str(), static_cast<int32_t>(title.length()));
    }
    RebuildChoices(this, selection_);
    return !Choices().empty();
}

void CFileRemoveDialog::AddChoices() {
    CWindowData* d = Data();
    if (d == nullptr) return;
    const float none[2] = {0, 0};
    ListEntry* ignore = AddListEntry(LocalizedUtf8("LBL__IGNORE").c_str(),
                                     LocalizedUtf8("LBL__IGNORE_DESC").c_str(), nullptr, &OnRadio,
                                     nullptr, nullptr, none, 0);
    if (ignore == nullptr) return;
    // Without the Delete row Ignore is the only choice, whatever the byte.
    AddChoice(kChoiceIgnore, ignore, d->fields.ignore != 0 || !deleteRow_, selection_);
    if (!deleteRow_) return;
    ListEntry* del = AddListEntry(LocalizedUtf8("LBL__DELETE").c_str(),
                                  LocalizedUtf8("LBL__DELETE_FILE_DESC").c_str(), nullptr, &OnRadio,
                                  nullptr, nullptr, none, 0);
    // With both rows made, exactly one starts marked: byte 1 marks Ignore, byte 0 marks Delete.
    if (del != nullptr) AddChoice(kChoiceDelete, del, d->fields.ignore == 0, selection_);
}

void CFileRemoveDialog::OnRadio(int32_t value, ovix::gfx::IRenderable* radio) {
    CFileRemoveDialog* self = RemovalDialogOf(radio);
    CWindowData* d = self != nullptr ? self->Data() : nullptr;
    if (d == nullptr) return;
    const int32_t index = self->IndexOfRadio(radio);
    // The radio a move turns off tells too: only the marked one's own tap
    // (which must not turn it off) is answered then.
    if (value == 0 && index != self->selection_.current) return;
    self->MoveSelection(index, self->selection_, true, dynamic_cast<ovix::gfx::IGUIItem*>(radio));
    // Taken from the selection after the move, not from the tapped row, so the byte agrees with
    // the mark on screen.
    d->fields.ignore = self->IdAt(self->selection_.current) == kChoiceIgnore ? 1 : 0;
    DialogHost().HapticFeedback();
}

// ---- the removal ---------------------------------------------------------------

void CFileRemoveDialog::RemoveOneTrack(IFileRemovalHost& host, int32_t kind, uint64_t list,
                                       uint64_t entry, bool want_delete) {
    bool delete_file = false;
    if (want_delete) {
        SRemovalEntry found;
        // The lookup has to come first: the cue and path checks read what it fills in. A refusal
        // only turns the file deletion off, and the track still goes to the host.
        delete_file = host.FindEntry(kind, list, entry, found) && !IsCueTrack(found) &&
                      MayDelete(host, found);
    }
    host.RemoveTrack(kind, list, entry, delete_file);
}

void CFileRemoveDialog::RemoveEveryTrack(IFileRemovalHost& host, int32_t kind, uint64_t list,
                                         bool want_delete) {
    // The ids first: each removal changes the list.
    for (uint64_t id : host.ListEntryIds(kind, list))
        RemoveOneTrack(host, kind, list, id, want_delete);
}

void CFileRemoveDialog::RemovePlaylistFile(IFileRemovalHost& host, uint64_t id, bool want_delete) {
    SRemovalEntry file;
    const bool known = host.PlaylistFilePath(id, file);
    host.RemovePlaylistFile(id, want_delete && known && MayDelete(host, file));
}

void CFileRemoveDialog::RemoveSelection(IFileRemovalHost& host, bool want_delete) {
    bool whole_list = false, playlist_file = false;
    // Selection() returns a vector by value, so the loop walks a copy that the removals cannot
    // disturb.
    for (const SRemovalItem& item : host.Selection()) {
        // Entry id 0 stands for a whole list. An item of kind 2 with entry 0 is thus removed as a
        // playlist file, one of kind 7 with entry 0 track by track, and one with entry 12 as a
        // single track.
        if (item.entryId != 0) {
            RemoveOneTrack(host, item.listKind, item.listId, item.entryId, want_delete);
        } else if (item.listKind == kKindPlaylistFile) {
            RemovePlaylistFile(host, item.listId, want_delete);
            playlist_file = true;
        } else {
            RemoveEveryTrack(host, item.listKind, item.listId, want_delete);
            whole_list = true;
        }
    }
    // Ends the batch once for the whole selection; the two flags likewise keep each refresh to
    // one, however many items asked for it.
    host.FinishTracks();
    host.EndMultiSelect();
    if (whole_list) host.PostLibraryRefresh();
    if (playlist_file) host.RefreshPlaylists();
}

void CFileRemoveDialog::ApplyRemoval(SFields& f) {
    IFileRemovalHost* host = FileRemovalHost();
    if (host == nullptr) return;
    // The byte is remembered as it stands, even when no Delete row was shown: with byte 0 the item
    // is removed as with Ignore, yet the stored default stays Delete.
    if ((f.ignore != 0) != host->IgnoreByDefault()) host->SetIgnoreByDefault(f.ignore != 0);
    // Without the Delete row nothing is deleted, whatever the byte says.
    const bool want_delete = deleteRow_ && f.ignore == 0;
    // Comes before the first removal. No branch below returns early, so the call that ends this
    // open-ended hold is reached; a new early return would have to end it too.
    host->PostponeWatches(kWatchesHeld);
    // The mode is tested before the multi-selection, so a playlist file or folder opened in list
    // mode is removed by itself even while a selection is on.
    if (f.mode == FileRemoveDialog::kModeList) {
        if (f.listKind == kKindPlaylistFile) {
            RemovePlaylistFile(*host, f.listId, want_delete);
            host->RefreshPlaylists();
        } else if (f.listKind == kKindFolder || f.listKind == kKindFolderList ||
                   f.listKind == kKindFolderList2) {
            SRemovalEntry folder;
            const bool known = host->FolderPath(f.listId, folder);
            host->RemoveFolder(f.listId, want_delete && known && MayDelete(*host, folder));
        }
    } else if (host->IsMultiSelectOn()) {
        RemoveSelection(*host, want_delete);
    } else if (f.entryId != 0 || f.listKind == kKindNone) {
        RemoveOneTrack(*host, f.listKind, f.listId, f.entryId, want_delete);
        host->FinishTracks();
    } else {
        RemoveEveryTrack(*host, f.listKind, f.listId, want_delete);
        host->FinishTracks();
        if (f.listKind != kKindQueue) host->PostLibraryRefresh();
    }
    host->PostponeWatches(kWatchesResumeMs);
    host->ShowRemovalNotice();
}

}  // namespace ovix::mp
