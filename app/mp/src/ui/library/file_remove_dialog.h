// The removal of library content ("ENTRY-REMOVE"): two radio rows, Ignore
// (the library forgets the item and records it in its ignore lists, so that
// scans skip it) and Delete (the file or folder goes from storage too), and
// Done that removes. The target is one entry of a list, every entry of a
// list, a playlist file or a folder; while the browser's multi-selection is
// on, Done removes the selection, deciding for each item on its own path.
//
// Nothing is ever deleted from storage that the player cannot delete (UPnP,
// the device library), nor "/", a bare place prefix, the Documents folder
// or a folder holding the player's own folders: such targets show no Delete
// row and are removed as with Ignore.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>

#include "ui/dialogs/choice_list.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/library_dialog.h"
#include "ui/library/file_removal_host.h"

namespace ovix::mp {

class CFileRemoveDialog final : public TLibraryDialog<CFileRemoveDialog>,
                                public IChoiceList,
                                public FileRemoveDialog::IApplier {
public:
    static constexpr const char* kWindowId = "ENTRY-REMOVE";
    static constexpr const char* kClassKey = kWindowId;
    static constexpr const char* kTitleKey = "LBL__REMOVE";
    // The choices' ids.
    static constexpr int64_t kChoiceIgnore = 1, kChoiceDelete = 0;
    // List kinds the dialog tells apart.
    static constexpr int32_t kKindNone = 0, kKindPlaylistFile = 2, kKindQueue = 7, kKindFolder = 9,
                             kKindFolderList = 16, kKindFolderList2 = 17;

    using SFields = FileRemoveDialog::SFields;
    using CWindowData = FileRemoveDialog::CWindowData;

    explicit CFileRemoveDialog(IGUIWindowData* data) : TLibraryDialog(data) {}

    bool CreateWindow() override;
    bool Build() override;
    void AddChoices() override;
    void ApplyRemoval(SFields& fields) override;

    // Whether the Delete row is offered for the target, and whether the
    // target is a cue track (the title then says so).
    static bool OffersDelete(IFileRemovalHost& host, const SFields& fields, bool* cue_track);
    bool DeleteRowShown() const { return deleteRow_; }

    static void OnRadio(int32_t value, ovix::gfx::IRenderable* radio);

private:
    // Each removal with its own decision: `want_delete` is the user's, the
    // item's path may still refuse it.
    static void RemoveOneTrack(IFileRemovalHost& host, int32_t kind, uint64_t list, uint64_t entry,
                               bool want_delete);
    static void RemoveEveryTrack(IFileRemovalHost& host, int32_t kind, uint64_t list,
                                 bool want_delete);
    static void RemovePlaylistFile(IFileRemovalHost& host, uint64_t id, bool want_delete);
    static void RemoveSelection(IFileRemovalHost& host, bool want_delete);

    SSelection selection_;
    bool deleteRow_ = false;
};

}  // namespace ovix::mp
