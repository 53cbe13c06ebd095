/*
 * Edits the defaults of the folders category on a copy held in the window data. The constructor
 * reads the current values, the switches write their bytes, and OnDone hands these to the host.
 * The sort order takes another path: the chooser works on the order field, and the destructor
 * passes it on together with the order found at opening.
 */
#include "ui/library/folder_top_setup_dialog.h"

#include <memory>
#include <new>
#include <string>

#include "settings/setting_areas.h"
#include "settings/settings_host.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_dialog.h"
#include "ui/dialogs/library_dialog_entries.h"
#include "ui/library/top_dialog_host.h"

namespace ovix::mp {

namespace {

// The order row's action.
constexpr int32_t kFolderTrackListOrder = 101;

}  // namespace

// ---- the folders' set-up -----------------------------------------------------------

CFolderTopSetupDialog::CWindowData::CWindowData() {
    // Both copies start equal, so a difference at the end means that the order was changed in
    // between.
    order = opened = ReadCategoryOrder(kCategory);
    if (ITopDialogHost* host = TopDialogHost()) {
        const STopDialogSettings s = host->Settings();
        fileNames = s.fileNamesAsTexts ? 1 : 0;
        albumArt = HasKindBit(s.albumArtMask, kCategory) ? 1 : 0;
        tileView = HasKindBit(s.tileViewMask, kCategory) ? 1 : 0;
    }
}

CFolderTopSetupDialog::CWindowData::~CWindowData() { StoreCategoryOrder(kCategory, opened, order); }

void CFolderTopSetupDialog::CWindowData::OnDone(IDialogWindow*) {
    ITopDialogHost* host = TopDialogHost();
    if (host == nullptr) return;
    bool changed = false;
    // Compared with the host's present value, not the one read at opening; the folder lists are
    // released only when the two differ.
    if ((fileNames != 0) != host->Settings().fileNamesAsTexts) {
        changed = host->SetFileNamesAsTexts(fileNames != 0);
        host->ReleasePlayListsOfKind(kCategory);
    }
    // The setter stands left of the || so that it runs in any case; the other way round, an
    // earlier change would skip it.
    changed = host->SetGroupAlbumArt(kCategory, albumArt != 0) || changed;
    changed = host->SetGroupTileView(kCategory, tileView != 0) || changed;
    if (changed) settings::Host().SetDirtyFlag(settings::kAreaMisc);
}

void CFolderTopSetupDialog::CWindowData::OnUndo(IDialogWindow* dialog) {
    // Undo sets fixed defaults, not the values at opening, and leaves the order alone. The bytes
    // come first because Redraw reads them.
    fileNames = 0;
    albumArt = 1;
    tileView = 0;
    if (auto* d = dynamic_cast<CFolderTopSetupDialog*>(dialog)) d->Switches().Redraw();
}

bool CFolderTopSetupDialog::CreateWindow() {
    if (Data() == nullptr) return false;
    return InitTopWindow(kWindowId, "LBL__PLL_FOLDERS", true, &CreateFromWindowData);
}

bool CFolderTopSetupDialog::Build() {
    CWindowData* d = Data();
    if (d == nullptr || !StartRows()) return false;
    const std::string name =
        LocalizedUtf8("DLG_GRPSETUP__SORT_BY") + " (" + LocalizedUtf8("LBL__DEFAULT") + ")";
    const std::string desc = LocalizedUtf8("DLG_GRPSETUP__SORT_BY_TRACK_LIST_DESC");
    ListEntry* row = AddSettingsEntry(name.c_str(), desc.c_str(), &OnActionButton,
                                      new UserDataPtr(this), nullptr, nullptr);
    if (row == nullptr) return false;
    actions_.push_back({row->control, kFolderTrackListOrder});
    // The chain stops at the first row that fails, and Build fails with it.
    return switches_.Add(this, LocalizedUtf8("DLG_UI__LSCREEN_AART_TITLE"), "", &d->albumArt) &&
           switches_.Add(this, LocalizedUtf8("LBL__TILE_VIEW"), "", &d->tileView) &&
           switches_.Add(this, LocalizedUtf8("LBL__DESC_FNAME"),
                         LocalizedUtf8("DLG_GRPSETUP__FN_METADATA_REPLACE_DESC"), &d->fileNames);
}

void CFolderTopSetupDialog::Press(int32_t action) {
    CWindowData* d = Data();
    // Hands over the address of the mode inside the window data, which must therefore outlive the
    // chooser's use of it.
    if (d != nullptr && action == kFolderTrackListOrder)
        OpenTrackListChooser(kCategory, 0, &d->order.mode, this);
}

}  // namespace ovix::mp
