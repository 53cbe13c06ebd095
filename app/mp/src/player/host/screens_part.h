// The player's members the screens (ui/screens/) define for the screens'
// part and the library browser's and the lists' screens
// (ui/screens/browser/). Declared here so that the player links them without
// seeing the screens' headers (those only the screens call are described
// where they are defined). The layer stands beside the player's tower, a base
// of the player of its own: what its members need of the rest of the player
// (the layers beside the tower, the interface's among them, the play's view,
// the playback, the core's and the task posts) they ask through its port
// (ports/screens_layer_ports.h); the rest of the player reaches it through the
// state's accessor (PlayerScreens()). The data the screens write is the
// screens' part's (host/screens_part_data.h), which asks the rest of the
// player only through a port of its own (ports/screens_ports.h).
#pragma once

#include <array>
#include <memory>

#include "player/core/core_part.h"
#include "player/host/host_part.h"
#include "player/playback/playback_part.h"
#include "player/ports/screens_layer_ports.h"

namespace ovix::gfx {
class IGUIManager;
}

namespace ovix::mp::screens {
class CScreensPart;
class IScreensPorts;
struct SArtState;
struct SMeterState;
}  // namespace ovix::mp::screens

namespace ovix::mp {

class ITaskResultReceiver;

class CPlayerScreens {
public:
    CPlayerScreens();
    ~CPlayerScreens();
    CPlayerScreens(const CPlayerScreens&) = delete;
    CPlayerScreens& operator=(const CPlayerScreens&) = delete;
    // Takes the calls the player implements for the layer; the player's
    // construction calls it once the whole object exists.
    void InstallScreensLayerPorts(std::unique_ptr<screens::IScreensLayerPorts> ports);
    // What the layer asks of the rest of the player; public for the
    // browser's helpers and hosts that act outside a member.
    screens::IScreensLayerPorts& ScreensLayerPorts() const { return *layerPorts_; }
    // Makes the part on the calls the screens implement for it; the player's
    // construction calls it once the whole object exists.
    void InstallScreensPart(std::unique_ptr<screens::IScreensPorts> ports);
    // The part that holds the screens' data: the browser's stacks, the
    // category order, the rows of each track, the meters, the equaliser
    // plot's state.
    screens::CScreensPart& ScreensPart() { return *screensPart_; }
    const screens::CScreensPart& ScreensPart() const { return *screensPart_; }
    // The GUI root (the toolkit's manager with its windows): null while no GUI is built, and
    // before the part is made.
    ovix::gfx::IGUIManager* GuiRoot() const;
    using SMeterState = screens::SMeterState;
    SMeterState& Meters();
    const SMeterState& Meters() const;
    screens::SArtState& Art();
    const screens::SArtState& Art() const;
    // What the start-up, the settings rows and the screens read and set of
    // the part: a category's current place in its stack, and the order of
    // the TOP list and the root layers.
    int32_t BrowserIndex(int32_t category) const;
    const std::array<int32_t, CPlayerState::kCategoryCount>& CategoryOrder() const;
    void SetCategoryOrder(const std::array<int32_t, CPlayerState::kCategoryCount>& order);
    // The interface's visibility (frame::kUiHidden, kUiVisible or kUiGone),
    // as the interface's last change or release left it.
    int32_t InterfaceVisibility() const;

    // Play lists, the queue, library categories, the browser and sources.
    void AddMostPlayed(uint64_t trackId);
    void AddRecentlyPlayed(uint64_t trackId);
    int32_t AddToQueue(IUIPListEntry* entry, uint32_t flags);
    void AppendToQueue(CPlayList* list, bool wasOpen);
    void EnqueueNext(IUIPListEntry* entry);
    // Every entry of `list` joins the open queue (copied) after the track
    // that plays, or at its end when that track is not in it. False when the
    // queue is not open or `list` is the queue.
    bool InsertAfterCurrent(CPlayList* list);
    // The multi-selection of library items (main thread): whole lists
    // (entry id 0) or single entries of a list, kept in ticking order. With
    // the mode off nothing counts as selected. A completed addition turns
    // the mode off; 0 when it stopped early (adding after the current track
    // while that track is not in the queue).
    // A list is named by its kind and 64-bit id (album and artist ids use
    // all 64 bits).
    void SelectItem(int32_t listKind, uint64_t listId, uint64_t entryId);
    void DeselectItem(int32_t listKind, uint64_t listId, uint64_t entryId);
    bool IsItemSelected(int32_t listKind, uint64_t listId, uint64_t entryId) const;
    // 0 mode off or nothing ticked, 1 the first item is an entry, 2 a list.
    int32_t GetSelectionKind() const;
    uint32_t GetMultiSelectCount() const;
    void SetMultiSelectMode(bool on);
    void SetMultiSelect(bool on) { SetMultiSelectMode(on); }
    int32_t AddSelectionTo(CPlayList* target, bool afterCurrent);
    void EnqueueSelection(CPlayList* queue, bool afterPlaying);
    // User playlists (main thread).
    std::pair<int64_t, int64_t> EnsurePlaylistsSource(bool inBackground, bool scan);
    // A new empty playlist file in the playlists folder, created exclusively
    // (a name taken already gets "-2", "-3", ...), registered in the
    // library; its id, 0 on failure.
    uint64_t CreatePlaylist(bool show);
    void RenamePlaylist(uint64_t id, const char* newName);
    void OnPlaylistDeleted(uint64_t id);
    void OnPlaylistFileRemoved(uint64_t id) { OnPlaylistDeleted(id); }
    void PostPlaylistFolderScan();
    bool BrowserBack();
    bool BrowserForward();
    void BuildBrowserPositionString(int32_t category, std::string& text);
    // The browser position text of the current category.
    void BuildBrowserReference(std::string& text);
    void ClearPlayList(int32_t kind, uint64_t id);
    SBrowserLayer* CreateBrowserLayer(IUIPListEntry* row, SBrowserLayer* parentLayer,
                                      int32_t category, uint64_t itemKey, bool gridFlag);
    void DetachPlayListReferences(CPlayList* list);
    int32_t FillFolderLayer(uint64_t folderId, int32_t index);
    int32_t FillSourceFoldersLayer(int32_t index);
    SBrowserLayer* GetCurrentBrowserLayer();
    // The current layer's category (13 or 14 for a layer of nothing and the
    // TOP list); -1 without a layer.
    int32_t GetCurrentBrowserLayerCategory();
    bool IsLibraryCategoryOptional(int32_t category) const;
    bool IsQueueActive() const;
    void JumpToLetter(int32_t character);
    // A new record of a list item's artwork (null and false when it has
    // none); a group's first album may be given, as to ResolveItemArt.
    bool LoadListItemArtwork(int32_t listKind, uint64_t itemId, SItemArt*& record,
                             uint64_t groupAlbum = 0);
    bool RequestItemArtIcon(UIPListGroupEntry* row);
    bool ResolveItemArt(int32_t kind, uint64_t id, SItemArt* result, uint64_t groupAlbum = 0);
    bool FindCachedItemArt(int32_t kind, uint64_t id, std::string& source, std::string& mime);
    void CacheItemArt(int32_t kind, uint64_t id, const std::string& source,
                      const std::string& mime);
    void ClearItemArtCache();
    bool NavigateBrowser(int32_t categoryIndex);
    // A new song row for the main track list, appended to the part's song rows; null
    // when it cannot be made (a half-made row is destroyed).
    UIPListFileEntry* NewSongRow();
    void OnEntryRemoved(uint64_t entryId);
    void OpenBrowserItem(IUIPListEntry* row, uint32_t flags);
    bool PopBrowserLayer(int32_t category, bool allowEmpty);
    void PostListRefreshByIndex(int32_t categoryIndex, bool flag);
    void PostSaveBrowserPosition();
    // Drops every layer and builds the TOP list, the TOP records and the
    // root layers anew; false when a view could not be made.
    bool RebuildBrowser();
    void RefillFolderLayers(bool flag);
    void RefreshAllCategoryCounts(bool flag);
    void RefreshBrowserList(int32_t kind);
    int32_t RefreshCategory(int32_t category);
    void RefreshCategoryCount(int32_t categoryIndex, bool refresh);
    // Refreshes the browser category that shows list kind `listKind` and,
    // with `refreshCounts`, its entry counts; nothing without the browser.
    void RefreshCategoryById(int32_t listKind, bool refreshCounts);
    void RefreshListViews(int32_t kind);
    // The rows of the current browser layer that are on the screen show
    // again what they mark (an equaliser preset bound to their item, the
    // selection), as when they scroll into view.
    void RefreshBrowserRow();
    // After a track change: the track list, when it shows the active list
    // and is laid out, brings the current entry into view; given the entry
    // that played before and found in the list, only while that entry's row
    // is on screen (the listener who scrolled away keeps the place).
    void ScrollTrackListToCurrent(const uint64_t* previousEntryId);
    void ResortPlayList(CPlayList* list);
    void ReleaseSongRows();
    // Destroys the song rows, unregistered first, and tells nobody: for the
    // player's own release, when the roller and the listeners go too.
    void FreeSongRows();
    // Plays the list from the entry at the position (start false: stops the
    // entry when it is the current track, else nothing); then follows the
    // "SwipePlay" option to the display page and marks the lists and their
    // positions for saving. True when something started or was asked to.
    bool PlayFromList(bool start, CPlayList* list, const PLPosition& position);
    void RemoveListEntry(CPlayList* list, uint64_t entryId, bool noViewRefresh);
    void ShowListByRef(const char* text);

    // The library browser's stacks and layers (main thread). Push appends to
    // the current category's stack; the pops, truncations and drops never
    // read past a stack and keep its current index inside it.
    bool CreateCategoryRootLayers();
    void GetVisibleCategories(std::vector<int32_t>& categories) const;
    void ClearBrowserLayers();
    void PushBrowserLayer(CPlayerState::BrowserLayerPtr layer, bool makeCurrent);
    void PopCurrentBrowserLayer(bool allowEmpty);
    void TruncateBrowserStack(int32_t category, int32_t count);
    // Pops layers of the category's stack (null row: the radio category)
    // until no more than the given number remain.
    void TrimBrowserCategory(IUIPListEntry* categoryRow, int32_t layersToKeep);
    bool FillRadioDirectoryLayer(ListView* listView, int32_t directoryId);
    // Fills the directory's layer of the radio category when it stands empty
    // (its download has ended); true when that layer is the one shown.
    bool RefillRadioDirectoryLayer(uint32_t directoryId);
    void TruncateCurrentBrowserStack(int32_t count);
    void DropBrowserLayersAfterCurrent(int32_t category);
    int32_t GetBrowserStackSize(int32_t category) const;
    // The layer at `index` of a category's stack, or null.
    SBrowserLayer* GetBrowserLayer(int32_t category, int32_t index);
    void ShowBrowserLayer(SBrowserLayer* layer, bool visible);
    void HideBrowserActionButtons();
    bool BrowserBackTo(int32_t index);
    bool BrowserForwardTo(int32_t index);
    void ReattachCurrentLayerView();
    // Frees every layer and the TOP list and forgets the browser's rows and
    // buttons (the GUI goes).
    void ReleaseBrowser();

    // The browser's category layers: each fill answers the rows it added
    // (0 when its layer or list view is missing).
    int32_t FillPlaylistsLayer();
    int32_t FillArtistsLayer(int32_t index);
    int32_t FillComposersLayer(int32_t index);
    int32_t FillAlbumsLayer(int32_t kind, uint64_t id, int32_t index);
    int32_t FillGenresLayer(int32_t index);
    int32_t FillRadioLayer();
    int32_t FillYearsLayer(int32_t index);
    int32_t FillRatingsLayer();
    int32_t FillTempoLayer(int32_t index);
    int32_t FillTempoRangesLayer();
    int32_t FillTempoValuesLayer();
    int32_t FillSourcesLayer();

    // The body of the delayed position save: the current category's text
    // becomes the saved one, and a non-empty one marks its settings row.
    void RunBrowserPositionSave();

    // Where in the library browser a list was opened: the top category (14: none), the layer depth
    // to end at, the top layer's scroll position and the items opened on the way.
    static bool ParseBrowserPosition(CPlayerState::BrowserPosition& record, const char* text);
    static void FormatBrowserPosition(const CPlayerState::BrowserPosition& record,
                                      std::string& text);

    // The rows of the list views that show a track, by the track's id.
    void RegisterFileRow(UIPListFileEntry* row);
    void UnregisterFileRow(UIPListFileEntry* row);
    void RefreshNowPlayingRows();
    void DetachRowsOfList(CPlayList* list);

    // (The track change, the transport, the notices and the track texts they call are declared
    // with their owners.)
    // Opens the chooser of the categories the TOP list shows and of their
    // order; null while the interface is suspended or when it cannot open.
    ui::IListSelectDialog* ShowTopViewChooser();
    void SwitchBrowserLayer(SBrowserLayer* fromLayer, SBrowserLayer* layer);
    // Whether the title line shows the current track's place in its list
    // ("[n/count] ").
    bool WantsTrackPosition() const;
    void GetSecondLine(std::string& text, bool alternate) const;
    void GetTitleLine(std::string& text) const;
    // List upkeep: emptying an open list (stopping it first when it plays,
    // with `stopIfActive`), and the browser's layers after the content or
    // count of a list kind changed in a category's stack at a depth.
    void ClearPlayList(CPlayList* list, bool stopIfActive);
    void RememberBrowserPosition(CPlayList* list);
    // Shows an item in the browser: its category from the first layer, then
    // the item (a folder through its parents) opened as a tap would; with
    // `show` the main screen moves to its library page. False when the item
    // is not found.
    bool ShowInLibrary(int32_t kind, uint64_t id, bool show);
    // The global search window (folders alone in folder mode); an open one
    // comes back with its text entry.
    void ShowGlobalSearch(bool folder_mode);
    void ShowSearchScopeDialog();
    bool PlayFromSearchResults(bool start, uint64_t track_id);
    IDialogWindow* ShowSourceSelection();
    IDialogWindow* ShowUpnpSelection(bool servers);
    IDialogWindow* OpenLocalFolderBrowser();
    // The folder browser over the device's places for one source, its
    // folders marked: Done gives the source the marked folders.
    void EditSourceFolders(int32_t sourceId);
    void RefreshSpecialListCount(int32_t kind);
    // Releases an open list and puts the browser back on the row that opened
    // it, which opens it again.
    void CloseListAndReturn(CPlayList* list);
    void RefreshBrowserAfterListChange(int32_t category, int32_t kind, int32_t depth);
    // Whether the top strip offers a control: its option is on, or the
    // library category it opens is shown.
    bool IsTopCtrlAvailable(int32_t controlId) const;

    // Task bodies for the library, lists, ratings and sources.
    // Task 85: a LAN scan's or share listing's result for the open LAN view
    // (dropped when none is open).
    void NetScanResultTask(oxautil::EventObject* task);

    // Empties both hit sets and the last query.
    void ResetFind();
    void SearchPlayList(CPlayList& list, const WString& text);
    // The list shown at the next hit for the text (a new search for a new
    // text); the hit's place, or null when there is none.
    const PLPosition* FindInPlayList(CPlayList& list, const WString& text);
    bool FindInListView(const WString& text);
    // The lookup bar's text: searched in the current layer's list view, or
    // in its play list while the song list has its fast-scroll slider.
    void OnLookupText(const char* text);
    void BuildLetterIndex(ListView* view);
    // Shows the slider for the song list of `list` (never for fewer than 25
    // entries) at the entry of its lowest song row.
    void UpdateFastScroll(CPlayList* list, bool show);
    // The slider and the letter strip for the current layer.
    void ShowScrollAids(bool show);
    // The lookup bar over the browser's lists (made when there is none;
    // with `show` told it was touched); null while the interface is
    // suspended.
    IDialogWindow* OpenLookupControl(bool show);
    bool OpenRowForItem(SBrowserLayer* layer, uint32_t itemKind, uint64_t itemId, int32_t top);

private:
    // The calls outlive the part that holds them.
    std::unique_ptr<screens::IScreensLayerPorts> layerPorts_;
    std::unique_ptr<screens::IScreensPorts> screensPorts_;
    std::unique_ptr<screens::CScreensPart> screensPart_;
};

}  // namespace ovix::mp
