// The play queue's management ("QUEUE-MNG"), opened by a long press on the
// queue's row: the dynamic-queue switch, the copy of the whole queue into
// a playlist, its export as a new M3U8 file in the playlists folder, and
// its removal. The switch and Undo change only the window data; Done
// applies the queue options; the three action rows act at once and close
// the dialog.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "playlists/list_kinds.h"
#include "ui/dialogs/library_dialog.h"
#include "ui/dialogs/library_dialog_entries.h"

namespace ovix::mp {

class CQueueManageDialog final : public TLibraryDialog<CQueueManageDialog> {
public:
    static constexpr const char* kClassKey = QueueManageDialog::kClassKey;
    using CWindowData = QueueManageDialog::CWindowData;
    static constexpr const char* kTitleKey = "LBL__PLL_QUEUE";
    // The queue's list.
    static constexpr int32_t kQueueKind = kListQueue;

    explicit CQueueManageDialog(CWindowData* data) : TLibraryDialog(data) {}

    bool CreateWindow() override;
    // The switch, then (with the "Playlist" option) add-to-playlist and
    // export, then remove.
    bool Build() override;

    // The export row's description: the text up to its first line break
    // (when longer than two characters and holding one), then the real
    // playlists folder on a line of its own.
    static std::string ExportDescription(const std::string& text, const std::string& folder);

    // The action rows below the switch.
    enum class ERow { kAddToPlaylist, kExport, kRemove };

    // The rows' actions; false (the dialog stays) when the queue is not open.
    bool AddToPlaylist();
    bool Export();
    void Remove();
    // A press on an action row's button (the skeleton's OnRowButton).
    void Press(ERow row);

    static void OnDynamicSwitch(int32_t state, ovix::gfx::IRenderable* control);

private:
    friend class TLibraryDialog<CQueueManageDialog>;

    std::vector<std::pair<ovix::gfx::IGUIItem*, ERow>> buttons_;  // held by the rows
};

}  // namespace ovix::mp
