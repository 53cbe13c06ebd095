// The management dialogs of the library browser's categories, opened by a
// long press on a category of the top list: the group categories (EQ
// unbinding for genres and albums, the category's set-up), the playlists
// (unique entries, album art, tiles, the ignored playlists, their folder),
// the folders (ignored folders, the set-up), the sources (their order, a
// scan of all, the removal of all), internet radio (its two directories,
// the station file) and all songs (into the queue, the ignored songs, the
// list's set-up).
//
// Switches change only the window data until Done; Cancel applies nothing.
// The action rows act at once: scan, delete, enqueue and unbind close the
// dialog, the rows that open a child keep it open behind the child.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/library/top_dialog.h"

namespace ovix::mp {

class CGroupTopManageDialog final : public TTopDialog<CGroupTopManageDialog, GroupTopManageDialog> {
public:
    static constexpr const char* kWindowId = "GROUP-TOP-MNG";
    class CWindowData final : public IGUIWindowData {
    public:
        int32_t category = 0;

    protected:
        ~CWindowData() override = default;
    };
    static IDialogWindow* Construct(IGUIWindowData* data, const void* params);
    // The title key of a group category; null for any other kind.
    static const char* TitleKeyOf(int32_t category);
    // Genres and albums have EQ bindings to take off.
    static bool HasUnbindRow(int32_t category) { return category == 3 || category == 5; }
    // Removes every EQ binding of the category's items (albums or genres) in
    // one transaction; other categories change nothing.
    static void UnbindEq(int32_t category);

    bool CreateWindow() override;
    bool Build() override;
    void Press(int32_t action) override;
};

class CPListTopManageDialog final : public TTopDialog<CPListTopManageDialog, PListTopManageDialog> {
public:
    static constexpr const char* kWindowId = "PLIST-TOP-MNG";
    // The playlists category's id among the masks' bits.
    static constexpr int32_t kCategory = 2;
    class CWindowData final : public IGUIWindowData {
    public:
        // The player's options when the dialog opened.
        CWindowData();
        void OnDone(IDialogWindow* dialog) override;
        void OnUndo(IDialogWindow* dialog) override;
        uint8_t unique = 0;
        uint8_t albumArt = 0;
        uint8_t tileView = 0;

    protected:
        ~CWindowData() override = default;
    };
    // The folder row's value and link kind for the playlists folder setting:
    // the folder that holds it, in display form.
    static std::string FolderShown(const std::string& setting, int32_t& link_kind);

    bool CreateWindow() override;
    bool Build() override;
    void Press(int32_t action) override;
};

class CFolderTopManageDialog final
    : public TTopDialog<CFolderTopManageDialog, FolderTopManageDialog> {
public:
    static constexpr const char* kWindowId = "FOLDER-TOP-MNG";

    bool CreateWindow() override;
    bool Build() override;
    void Press(int32_t action) override;
};

class CSourceTopManageDialog final
    : public TTopDialog<CSourceTopManageDialog, SourceTopManageDialog> {
public:
    static constexpr const char* kWindowId = "SOURCE-TOP-MNG";
    // Drops the queued scans, then queues one of every source that is not
    // ignored and refreshes by itself.
    static void ScanAll();
    // Queues the removal of every source of the library.
    static void DeleteAll();

    bool CreateWindow() override;
    bool Build() override;
    void Press(int32_t action) override;
};

class CStreamingTopManageDialog final
    : public TTopDialog<CStreamingTopManageDialog, StreamingTopManageDialog> {
public:
    static constexpr const char* kWindowId = "STREAM-TOP-MNG";
    // The radio category's library kind.
    static constexpr int32_t kCategory = 8;
    class CWindowData final : public IGUIWindowData {
    public:
        CWindowData();
        void OnDone(IDialogWindow* dialog) override;
        void OnUndo(IDialogWindow* dialog) override;
        uint8_t provider[2] = {1, 1};

    protected:
        ~CWindowData() override = default;
    };
    // The station list file in the data folder: its separator (a backslash
    // on smb:// paths) added unless the folder ends with it; the file alone
    // without a folder.
    static std::string StationFilePath(const std::string& data_folder);

    bool CreateWindow() override;
    bool Build() override;
    void Press(int32_t) override {}
};

class CSongTopManageDialog final : public TTopDialog<CSongTopManageDialog, SongTopManageDialog> {
public:
    static constexpr const char* kWindowId = "SONG-TOP-MNG";
    class CWindowData final : public IGUIWindowData {
    public:
        uint8_t clearFirst = 0;

    protected:
        ~CWindowData() override = default;
    };

    bool CreateWindow() override;
    bool Build() override;
    void Press(int32_t action) override;
    // The clear-first check on the enqueue row (held by the row).
    ovix::gfx::IGUIItem* ClearCheck() const { return clearCheck_; }
    static void OnClearCheck(int32_t state, ovix::gfx::IRenderable* control);

private:
    ovix::gfx::IGUIItem* clearCheck_ = nullptr;
};

// Registers the family of category management dialogs under their class
// keys; false withdraws them.
void RegisterTopDialogs(bool on);

}  // namespace ovix::mp
