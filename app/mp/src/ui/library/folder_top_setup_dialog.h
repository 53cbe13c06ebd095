// The set-up of the folders category, opened from its top management dialog:
// the folder lists' default order, album art, tiles, and file names in place
// of the tags' texts. The switches wait in the window data for Done; the
// order is chosen in the sort-mode chooser and stored when the window data
// goes, whichever button closed the dialog, and the open folder lists are
// then dropped so that they are built again in the new order.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>

#include "ui/library/sort_choosers.h"
#include "ui/library/top_manage_dialogs.h"

namespace ovix::mp {

class CFolderTopSetupDialog final : public TTopDialog<CFolderTopSetupDialog, FolderTopSetupDialog> {
public:
    static constexpr const char* kWindowId = "FOLDER-TOP-SETUP";
    // The folders category's library kind and its bit in the masks.
    static constexpr int32_t kCategory = 9;
    class CWindowData final : public IGUIWindowData {
    public:
        CWindowData();
        void OnDone(IDialogWindow* dialog) override;
        void OnUndo(IDialogWindow* dialog) override;
        uint8_t fileNames = 0;
        uint8_t albumArt = 0;
        uint8_t tileView = 0;
        STopSortOrder order;
        STopSortOrder opened;

    protected:
        ~CWindowData() override;
    };

    bool CreateWindow() override;
    bool Build() override;
    void Press(int32_t action) override;
};

}  // namespace ovix::mp
