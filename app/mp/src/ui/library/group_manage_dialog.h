// The action menu of one library group ("GROUP-MNG"): an album, artist,
// genre, composer, year, folder, playlist file, rating value or the
// streaming list, opened by a long press on its browser row. Its rows put
// the group into the queue (emptied first while the clear switch is on),
// after the current track, or take it out; add it to a playlist; open its
// set-up as a child; toggle the multi-selection; rename a playlist; bind or
// unbind an equaliser preset; remove it; and show its details. Only a
// playlist file's new name waits for Done; every other action acts at once.
//
// A new file name is cleaned of the characters a file name cannot hold and
// of control characters (a line break would split an M3U entry), trimmed,
// and refused when empty, "." or ".."; Done never renames over another file.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/dialogs/library_dialog.h"
#include "ui/dialogs/library_dialog_entries.h"
#include "ui/library/group_dialogs_host.h"

namespace ovix::mp {

class CGroupManageDialog final : public TLibraryDialog<CGroupManageDialog> {
public:
    static constexpr const char* kWindowId = "GROUP-MNG";
    static constexpr const char* kClassKey = GroupManageDialog::kClassKey;

    class CWindowData final : public IGUIWindowData {
    public:
        CWindowData(int32_t kind, uint64_t id, bool hide_multi_select);
        // Renames a playlist file whose name was edited.
        void OnDone(IDialogWindow* dialog) override;

        int32_t kind = 0;
        uint64_t id = 0;
        int32_t eqPreset = -1;  // the bound preset, -1 none
        std::string title;      // UTF-8
        std::string fileName;   // the playlist file's name being edited
        bool clearQueue = false;
        bool showMultiSelect = true;
        bool fileNameChanged = false;
        int32_t rating = -1;

    protected:
        ~CWindowData() override = default;
    };

    enum class ERow : int32_t {
        kEnqueue,
        kClearQueue,
        kEnqueueNext,
        kDequeue,
        kAddToPlaylist,
        kSetup,
        kMultiSelect,
        kRename,
        kBindEq,
        kUnbindEq,
        kClearRating,
        kRemove,
        kRemovePlaylist,
        kEditFileName,
    };

    static IDialogWindow* Construct(IGUIWindowData* data, const void* params);

    explicit CGroupManageDialog(CWindowData* data) : TLibraryDialog(data) {}

    bool CreateWindow() override;
    bool Build() override;

    void Press(ERow row);
    // The clear switch of the enqueue row.
    void SetClearQueue(bool on);
    // A confirmed text entry of the rename or the file-name row.
    void TextEntered(ERow row, const std::string& typed);
    const std::vector<std::pair<ovix::gfx::IGUIItem*, ERow>>& Buttons() const { return buttons_; }
    // The information rows' (label, value) as the last Build made them.
    const std::vector<std::pair<std::string, std::string>>& InfoRows() const { return info_; }

    static void OnClearSwitch(int32_t state, ovix::gfx::IRenderable* control);

private:
    friend class TLibraryDialog<CGroupManageDialog>;

    void AddInfo(const char* key, const std::string& value, int32_t style);
    bool AddInfoRows();
    void OpenTextEntry(ERow row, const std::string& text);

    std::vector<std::pair<ovix::gfx::IGUIItem*, ERow>> buttons_;  // held by the rows
    std::vector<std::pair<std::string, std::string>> info_;
    ERow editing_ = ERow::kRename;
    bool editingText_ = false;
};

}  // namespace ovix::mp
