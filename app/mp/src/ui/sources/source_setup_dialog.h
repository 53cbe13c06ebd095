// The set-up of one library source ("SRC-SETUP"), opened from its row of the
// sources list as that list's child: edit its folders, scan it now, rename
// it, ignore it or take it back, delete it. Ignore, Unignore and Delete post
// their request and close at once: the source changes in the background.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/library_dialog.h"
#include "ui/sources/source_rows.h"

namespace ovix::mp {

// The rows, in the order they are built.
enum class ESourceSetupRow : int32_t { kEdit, kScan, kRename, kIgnore, kDelete };

class CSourceSetupDialog final : public TSourceRowsDialog<CSourceSetupDialog, ESourceSetupRow,
                                                          TLibraryDialog<CSourceSetupDialog>> {
public:
    static constexpr const char* kWindowId = "SRC-SETUP";
    static constexpr const char* kClassKey = kWindowId;
    static constexpr const char* kTitleKey = "LBL__PLL_SOURCES";
    using CWindowData = SourceSetupDialog::CWindowData;

    using ERow = ESourceSetupRow;

    explicit CSourceSetupDialog(CWindowData* data) : TSourceRowsDialog(data) {}
    ~CSourceSetupDialog() override;

    // The window, then the source's name as its title.
    bool CreateWindow() override;
    bool Build() override;

    uint32_t SourceId();
    // What a press on a row does.
    void Press(ERow row);
    // The text entry's answer: a text of one character or more renames the
    // source; an empty one changes nothing.
    void NameEntered(const std::u16string& text);

    static void OnNameEntered(const char16_t* text, void* user);
    // The "FTP" switch row of a source the built-in FTP server can share
    // (`FtpRow()`): on while it is the shared one; its name counts the
    // connected clients, its description shows the address, login and
    // password.

    // The name key of the fourth row: Unignore for an ignored source.
    const char* IgnoreRowKey() const { return ignored_ ? "LBL__UNIGNORE" : "LBL__IGNORE"; }

private:
    bool ignored_ = false;  // the Ignore flag when the rows were built
};

}  // namespace ovix::mp
