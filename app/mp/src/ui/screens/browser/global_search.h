// The global search window ("GLOB-SEARCH"): a list chooser over the library
// search. The user types a text; the results come grouped under a header
// per kind (artists, composers, albums, playlists, songs, or folders in
// folder mode) that opens and closes on a tap; album, folder and playlist
// rows load their art in the background; the song that plays is marked; a
// tap plays a song within the results or opens any other item in the
// library browser. A small chooser sets which song fields the search reads.
//
// The results, the open headers and the first row shown live in the
// library's search state, so a window closed by a choice opens again where
// it was; a window that goes any other way clears them.
//
// Threads: the main thread only, under the player's global lock; the art
// jobs run on the task processor and hand their answers back to the main
// thread, where a row that went in the meantime is simply not there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "oxalib/reference_counted.h"
#include "ui/dialogs/list_chooser.h"

namespace ovix::gfx {
class IGUIButton;
}

namespace ovix::mp {

class SGlobalSearchDialogResultListener final : public ui::IListSelectDialog::IEventListener {
public:
    // The kinds of result rows (list kinds); a header row has id 0.
    static constexpr int32_t kPlaylists = 2, kArtists = 4, kAlbums = 5, kSongs = 6, kFolders = 9,
                             kComposers = 13;
    // The window id.
    static constexpr const char* kWindowId = "GLOB-SEARCH";

    // A row of the results. Art jobs hold weak references to it.
    struct ListEntry final : ui::IListSelectDialog::Entry,
                             oxa::pointers::reference_ptr_host_linker<ListEntry> {
        ~ListEntry() override;
        uint64_t itemId = 0;  // 0 for a header
        int32_t kind = 0;
        ListView::ListEntry* row = nullptr;           // held by the chooser's list view
        ovix::gfx::IGUIButton* playButton = nullptr;  // song rows; held by the row
        bool marked = false;                          // multi-select
    };

    explicit SGlobalSearchDialogResultListener(bool folder_mode) : folderMode_(folder_mode) {}
    // Clears the search state unless the window closed by a choice, and
    // leaves multi-select mode.
    ~SGlobalSearchDialogResultListener() override;

    void OnCreated(ui::IListSelectDialog* chooser) override;
    void Fill(ui::IListSelectDialog* chooser, int32_t& top_index) override;
    void OnEntryAction(ui::IListSelectDialog* chooser,
                       ui::IListSelectDialog::Entry* entry) override;
    void OnEntryClicked(ui::IListSelectDialog* chooser,
                        ui::IListSelectDialog::Entry* entry) override;
    void GetLookupText(ui::IListSelectDialog* chooser, std::string& text) override;
    void OnLookupText(ui::IListSelectDialog* chooser, const char* text) override;

    // The open window's listener, null when none is open.
    static SGlobalSearchDialogResultListener* Open();
    ui::IListSelectDialog* Chooser() const { return chooser_; }
    bool FolderMode() const { return folderMode_; }
    // Runs the search for `text` (empty: clears the results), sets the title
    // and rebuilds.
    void SetSearchText(const std::string& text);
    // The close through the window's own close: the state stays.
    void CloseByChoice();
    // The play buttons of the rows of the current track show playing or
    // paused; the others stopped.
    void MarkCurrentTrack();

    // The library search's categories for a window: folders alone in folder
    // mode (48 with file names), else the kinds the browser's top view shows
    // or the song scope names (artists, composers, albums), and playlists
    // when their category is shown.
    static uint32_t CategoryMask(bool folder_mode, const bool top_view_shown[13],
                                 uint32_t song_scope);

private:
    void AddHeader(ui::IListSelectDialog* chooser, int32_t kind, std::size_t count);
    // A row of either kind, built; a header has id 0.
    ListEntry* AddRow(ui::IListSelectDialog* chooser, int32_t kind, uint64_t id,
                      const std::string& name, const std::string& second);
    ListEntry* AddResult(ui::IListSelectDialog* chooser, int32_t kind, uint64_t id,
                         const std::string& name, const std::string& second);
    void AddSongRow(ui::IListSelectDialog* chooser, uint64_t id, const std::string& title,
                    const std::string& second);
    void RequestArt(ListEntry* entry);
    static void OnPlayButton(int32_t state, ovix::gfx::IRenderable* button);
    static void OnBusEvent(void* listener, const void* argument);

    ui::IListSelectDialog* chooser_ = nullptr;
    bool folderMode_ = false;
    bool closedByChoice_ = false;
    // The song rows, weakly: a resize makes the window anew, its rows going
    // with the old one before the new one fills, while the bus still calls.
    std::vector<std::unique_ptr<oxa::pointers::reference_ptr<ListEntry>>> songRows_;
    // The song rows still alive.
    std::vector<ListEntry*> SongRows() const;
};

// The search scope chooser: the song fields the search reads (title, artist,
// composer, album), kept in the player's "SearchSongDetails" mask.
class SSongsSetupDialogEventListener final : public ui::IListSelectDialog::IEventListener {
public:
    explicit SSongsSetupDialogEventListener(uint32_t mask) : mask_(mask) {}
    void Fill(ui::IListSelectDialog* chooser, int32_t& top_index) override;
    void OnIdSelected(ui::IListSelectDialog*, int64_t id) override;
    void OnIdNotSelected(ui::IListSelectDialog*, int64_t id) override;
    void OnDefaultsApplied(ui::IListSelectDialog* chooser) override;
    void OnApplied(ui::IListSelectDialog*) override;
    uint32_t Mask() const { return mask_; }

private:
    uint32_t mask_;
};

}  // namespace ovix::mp
