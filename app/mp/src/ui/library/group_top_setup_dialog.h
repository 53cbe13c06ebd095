// The set-up of a whole group category (genres, artists, albums, years,
// composers, tempo), opened from its top management dialog: the order of its
// album lists, the default order of its groups' track lists and three
// display switches (album art, tiles, an all-songs entry).
//
// The switches change only the window data until Done applies them. The
// track-list order is chosen in the sort-mode chooser straight into the
// window data and stored when the window data goes, whichever button closed
// the dialog. The album order applies when its chooser goes after Done;
// Cancel there changes nothing.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <map>

#include "ui/dialogs/list_chooser.h"
#include "ui/library/sort_choosers.h"
#include "ui/library/top_manage_dialogs.h"

namespace ovix::mp {

class CGroupTopSetupDialog final : public TTopDialog<CGroupTopSetupDialog, GroupTopSetupDialog> {
public:
    static constexpr const char* kWindowId = "GROUP-TOP-SETUP";
    class CWindowData final : public IGUIWindowData {
    public:
        explicit CWindowData(int32_t category);
        void OnDone(IDialogWindow* dialog) override;
        void OnUndo(IDialogWindow* dialog) override;
        int32_t category = 0;
        uint64_t groupId = 0;  // every group of the category
        STopSortOrder order;
        STopSortOrder opened;
        uint8_t albumArt = 0;
        uint8_t tileView = 0;
        uint8_t allSongs = 0;

    protected:
        // Stores a changed track-list order.
        ~CWindowData() override;
    };

    // The album order chooser's listener: the final state of every entry on
    // Done, applied when the chooser goes.
    class SSetupDialogResultListener final : public ui::IListSelectDialog::IEventListener {
    public:
        explicit SSetupDialogResultListener(int32_t category) : category_(category) {}
        ~SSetupDialogResultListener() override;
        void Fill(ui::IListSelectDialog* chooser, int32_t& top_index) override;
        void OnIdSelected(ui::IListSelectDialog* chooser, int64_t id) override;
        void OnIdNotSelected(ui::IListSelectDialog* chooser, int64_t id) override;
        // An id no entry has: Undo leaves nothing chosen.
        void GetDefaultChoice(ui::IListSelectDialog* chooser, int64_t& id) override { id = 3; }
        const std::map<int32_t, bool>& Chosen() const { return chosen_; }

    private:
        int32_t category_;
        std::map<int32_t, bool> chosen_;
    };

    static IDialogWindow* Construct(IGUIWindowData* data, const void* params);

    // Which rows a category shows.
    static bool HasAlbumOrderRow(int32_t category);
    static bool HasAlbumArtRow(int32_t category);
    static bool HasTileViewRow(int32_t category) { return category != 14; }
    static bool HasAllSongsRow(int32_t category) { return category != 5 && category != 14; }
    // Album art is on by default for the playlists, albums and folders.
    static uint8_t DefaultAlbumArt(int32_t category);

    bool CreateWindow() override;
    bool Build() override;
    void Press(int32_t action) override;

    // The album order row's action.
    static constexpr int32_t kAlbumOrder = 100;
};

}  // namespace ovix::mp
