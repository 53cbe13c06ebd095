// What the library browser's own code calls of itself across its files (the
// stacks, the navigation, the fills, the find and the choosers): taken out
// of the player's screens members because nothing outside the screens names
// them. Each takes the layer of the player the browser is defined in (its
// members are the screens' part's), not the whole object.
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/host/screens_part.h"

namespace ovix::mp {

class ITaskResultReceiver;
struct SListFind;

// The play list the current layer shows; null without a layer.
CPlayList* GetCurrentBrowserLayerList(CPlayerScreens& player);
// A new list view under the library page's list layer, sized to its rows;
// null without a GUI or when it cannot be made.
std::unique_ptr<ListView> MakeBrowserListView(bool grid);
// After the library page's list layer changed size: a browser made for
// another height is made anew.
void LayoutBrowser(CPlayerScreens& player);
// Fills the main song list from a play list (its rows bound anew).
void ShowInMainList(CPlayerScreens& player, CPlayList* list);
// The TOP list's rows, one per category shown; the number added (0 when its
// list view is missing).
int32_t FillTopList(CPlayerScreens& player);
// Switches the browser to the category's current layer and shows it.
void ShowBrowserCategoryList(CPlayerScreens& player, int32_t category);
// Opens, layer by layer, the rows of the given item ids.
bool SelectEntriesByIds(CPlayerScreens& player, const std::vector<uint64_t>& path);
// The ways to the list that plays: the browser walks into the playing
// track's item of a category (its artist, composer, album, genre, folder or
// year), or shows the active list where it was opened (false without one, or
// for the search results, which the global search shows); then the main
// screen snapped to the library page.
void RevealCurrentTrack(CPlayerScreens& player, int32_t category);
bool ShowCurrentList(CPlayerScreens& player);
void ShowCurrentListAndSnap(CPlayerScreens& player);
// The year key of an album's date text: its first four units' low bytes, the
// first in the lowest byte; CPlayerState::kNoYearCode for an empty date or a key
// of 0.
uint32_t GetAlbumYearCode(const std::basic_string<unsigned short>& date);
// The id of the folder path of the current track (its case folded), 0
// without one.
uint64_t GetCurrentFolderPathId(const CPlayerScreens& player);
void ReopenFolderLayers(CPlayerScreens& player, bool forward);
// Steps the current category's browser back to its first layer; false when a
// layer is missing on the way.
bool StepBackToCategoryTop(CPlayerScreens& player);
// The browser's list view that arrow keys and row steps act on (the current
// layer's, the TOP list's for a TOP layer), null while the interface is
// suspended.
ListView* GetBrowserListView(CPlayerScreens& player);

// The find's state, made on first use.
SListFind& ListFind(CPlayerScreens& player);
// Moves the browser's fast-scroll slider to an index while it shows.
void MoveFastScrollTo(int32_t index);

// The art of any item (kind, id) resolved in the background and handed to
// `handler` (taken over) on the main thread; false when no job could be
// posted (the handler is then the caller's).
bool RequestItemArt(int32_t kind, uint64_t id, ITaskResultReceiver* handler);

// The add-to-playlist chooser ("LIST-SEL-T[1]") for a list (entry 0: the
// whole list) or, while the multi-selection is on, the selection: checking a
// playlist adds to it at once and marks it.
void ShowAddToPlaylistFor(const CPlayerScreens& player, int32_t listKind, uint64_t listId,
                          uint64_t entryId);
// The properties list of a discovered device ("UPNP_DEVICE_PROPS"), with the
// auto-connect switch for renderers; null when it cannot open.
IDialogWindow* ShowUpnpProperties(const CPlayerScreens& player, uint64_t key, int32_t mode);

}  // namespace ovix::mp
