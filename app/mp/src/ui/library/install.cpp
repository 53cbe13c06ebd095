/*
 * Registers the dialog classes and script openers with the interface and takes them out again, in
 * two mirrored lists. The same call with true or false switches a class on or off, and an opener
 * is set with a function and cleared with null under the same name. Each entry of one list has its
 * counterpart in the other, so a dialog added to RegisterDialogs must be added to
 * UnregisterDialogs too, or it stays registered after the withdrawal.
 */
#include "ui/library/install.h"

#include "ui/dialogs/dialog_entries.h"
#include "ui/library/file_remove_dialog.h"
#include "ui/library/folder_top_setup_dialog.h"
#include "ui/library/group_manage_dialog.h"
#include "ui/library/group_setup_dialog.h"
#include "ui/library/group_top_setup_dialog.h"
#include "ui/library/multiselect_manage_dialog.h"
#include "ui/library/net_entry_manage_dialog.h"
#include "ui/library/queue_manage_dialog.h"
#include "ui/library/radio_manage_dialog.h"
#include "ui/library/song_manage_dialog.h"
#include "ui/library/top_manage_dialogs.h"
#include "ui/recording/format_selection_dialog.h"
#include "ui/recording/format_setup_dialog.h"
#include "ui/recording/library_setup_dialog.h"
#include "ui/recording/recording_setup_list.h"
#include "ui/sources/dir_list_dialog.h"
#include "ui/sources/dir_manage_dialog.h"
#include "ui/sources/source_manage_dialog.h"
#include "ui/sources/source_setup_dialog.h"
#include "ui/sources/sources_setup_dialog.h"

namespace ovix::mp::libdialogs {

namespace {

// The script's openers, as the play controls' settings button and the
// output settings' format row open them.
IDialogWindow* OpenRecordingSetup() { return SRecordSetupDialogEventListener::ShowChooser(); }
// A function without parameters, in the form RegisterDialogOpener takes;
// CRecorderLibrarySetupDialog::Show is passed there directly.
IDialogWindow* OpenFormatList() { return FormatSelectionDialog::Show(); }

}  // namespace

void RegisterDialogs() {
    CDirListDialog::Register(true);
    DirManageDialog::Register(true);
    CFormatSelectionDialog::Register(true);
    CFormatSetupDialog::Register(true);
    CRecordSetupListener::Install(true);
    // The name is spelled out here and again in UnregisterDialogs; both must match for the opener
    // to be withdrawn.
    RegisterDialogOpener("RECORDING-SETUP", &OpenRecordingSetup);
    RegisterDialogOpener(CFormatSelectionDialog::kWindowId, &OpenFormatList);
    CSourcesSetupDialog::Register(true);
    CSourceSetupDialog::Register(true);
    CSourceManageDialog::Register(true);
    CQueueManageDialog::Register(true);
    CSongManageDialog::Register(true);
    // Covers the top management dialogs in one call. CGroupTopSetupDialog, which is opened from
    // one of them, is registered separately.
    RegisterTopDialogs(true);
    CGroupTopSetupDialog::Register(true);
    CFolderTopSetupDialog::Register(true);
    CFileRemoveDialog::Register(true);
    CMultiselectManageDialog::Register(true);
    CRecorderLibrarySetupDialog::Register(true);
    // The class is registered under its window id above; this adds the way for the script to open
    // it by that same id.
    RegisterDialogOpener(CRecorderLibrarySetupDialog::kWindowId,
                         &CRecorderLibrarySetupDialog::Show);
    CGroupSetupDialog::Register(true);
    CRadioManageDialog::Register(true);
    CGroupManageDialog::Register(true);
    CNetEntryManageDialog::Register(true);
}

// Follows the order of registration, not its reverse, which keeps the two lists easy to compare.
void UnregisterDialogs() {
    CDirListDialog::Register(false);
    DirManageDialog::Register(false);
    CFormatSelectionDialog::Register(false);
    CFormatSetupDialog::Register(false);
    CRecordSetupListener::Install(false);
    // The null function takes the place of OpenRecordingSetup, so the name no longer leads to it.
    RegisterDialogOpener("RECORDING-SETUP", nullptr);
    RegisterDialogOpener(CFormatSelectionDialog::kWindowId, nullptr);
    CSourcesSetupDialog::Register(false);
    CSourceSetupDialog::Register(false);
    CSourceManageDialog::Register(false);
    CQueueManageDialog::Register(false);
    CSongManageDialog::Register(false);
    RegisterTopDialogs(false);
    CGroupTopSetupDialog::Register(false);
    CFolderTopSetupDialog::Register(false);
    CFileRemoveDialog::Register(false);
    CMultiselectManageDialog::Register(false);
    CRecorderLibrarySetupDialog::Register(false);
    RegisterDialogOpener(CRecorderLibrarySetupDialog::kWindowId, nullptr);
    CGroupSetupDialog::Register(false);
    CRadioManageDialog::Register(false);
    CGroupManageDialog::Register(false);
    CNetEntryManageDialog::Register(false);
}

}  // namespace ovix::mp::libdialogs
