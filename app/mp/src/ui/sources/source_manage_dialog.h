// The management of one library source ("SRC-SETUP"), opened by a long
// press on its row of the browser's sources: edit its folders, rescan it,
// rename it, set up its order and options, ignore or unignore it, delete
// it, and the folders it holds (each with its virtual prefix resolved to the
// real folder). Edit, scan, ignore, unignore and delete close the dialog
// after asking; a rename and the set-up (opened as its child) keep it
// open. A source the built-in FTP server can share has an "FTP" switch row:
// on while it is the shared source, showing the server's address, the login
// and the password; the name carries the count of connected clients.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/dialogs/library_dialog_entries.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/sources/source_rows.h"

namespace ovix::mp {

enum class ESourceManageRow : int32_t { kEdit, kScan, kRename, kSetup, kIgnore, kDelete };

class CSourceManageDialog final : public TSourceRowsDialog<CSourceManageDialog, ESourceManageRow> {
public:
    static constexpr const char* kWindowId = "SRC-SETUP";

    class CWindowData final : public IGUIWindowData {
    public:
        uint32_t sourceId = 0;
        std::u16string name;  // kept up to date by Rename

    protected:
        ~CWindowData() override = default;
    };

    using ERow = ESourceManageRow;

    static IDialogWindow* CreateFromWindowData(IGUIWindowData* data);
    // From the entry's record (SourceManageDialog::SParams): fresh window
    // data with the row's id and name.
    static IDialogWindow* Construct(IGUIWindowData* data, const void* params);
    static void Register(bool on);

    CSourceManageDialog() = default;
    ~CSourceManageDialog() override;

    bool CreateWindow() override;
    bool Build() override;

    CWindowData* Data();
    // The source of the window data, or 0.
    uint32_t SourceId() {
        CWindowData* d = Data();
        return d != nullptr ? d->sourceId : 0;
    }
    void Press(ERow row);
    // The confirmed text, trimmed; an empty result changes nothing.
    void NameEntered(std::u16string text);
    // The info row's text: the folders, resolved, one a line (each followed
    // by a line break when there are several); empty without a folder.
    static std::string FoldersText(uint32_t source_id);

    bool Ignored() const { return ignored_; }

    static void OnNameEntered(const char16_t* text, void* user);

private:
    bool ignored_ = false;
};

}  // namespace ovix::mp
