// Song rows: the small pool of row objects that the track list of the
// library browser and the queue recycles while the user scrolls. Each row
// is bound to one entry of a play list at a time (title, artist and album
// lines, the duration or running time, a play/pause button, a thin rating
// bar, an optional sort icon, and the looks of the current track, a pressed
// and a selected row), or shows a group header between the songs of two
// groups in place of a song.
//
// A tap plays the row's own list at the row's position (or pauses and
// resumes it when it is the current track); a long press opens the song's
// management dialog; in multi-select mode taps select and deselect. A row
// that holds no list does nothing when tapped: its list went, and another
// list's position must never walk this one. The player keeps every bound
// row in its map by track id (through the dialog host) to mark the current
// track's rows and refresh their time text.
//
// Threads: the main thread only (frame, touch handling, the player's
// per-frame playback update). The list reference is a foundation reference
// pointer, unlinked under the list's spin lock.
#pragma once

#include <cstdint>

#include "oxalib/reference_counted.h"
#include "playlists/play_list.h"
#include "ui/dialogs/library_rows.h"
#include "ui/dialogs/list_roller.h"

namespace ovix::gfx {
class IGUIButton;
class IGUIManager;
class IGUITextLabel;
class IRectangle;
class IRenderableGroup;
}  // namespace ovix::gfx

namespace ovix::mp {

class UIPListGroupEntry;

// The play/pause button builder of the widgets area ("But[PLAY-STOP]" in
// the parent, owned by `owner`), installed like the row builders because
// the widgets lie above this area. Null: rows cannot be made.
using PlayStopBuilder = ovix::gfx::IGUIButton* (*)(ovix::gfx::IDevice* device,
                                                   ovix::gfx::IRenderableGroup* parent,
                                                   void* owner);
void SetPlayStopBuilder(PlayStopBuilder builder);
// The installed builder (null before the widgets area installs it): other
// song rows (the search results') make their play buttons with it too.
PlayStopBuilder GetPlayStopBuilder();

// The size of a song row in layout units: W - M (- 143 in the wide layout)
// by round(80 / Sy).
float SongRowWidth();
float SongRowHeight();

class UIPListFileEntry final : public IUIPListEntry {
public:
    // The player's time record: four 64-bit values, the fourth a time in ms.
    struct STimeRecord {
        int64_t values[4] = {-1, -1, 0, 0};
    };

    UIPListFileEntry();
    // Drops a header without showing the song items, unbinds keeping the
    // look (the map, list, entry and position go), then the base goes.
    ~UIPListFileEntry() override;

    // The graphics: row layer "Lyr[PL-SONG]", panel "DB-TRACK", rating bar
    // (when both rating-bar options are on), sort icon, text block, time
    // label and play/pause button. False when a part cannot be made (the
    // caller destroys the row); a sort icon whose image is missing only
    // leaves the row without one.
    bool Create(ovix::gfx::IGUIManager* panel_gui, ovix::gfx::IGUIManager* label_gui);
    // The three-line text block in `parent` over the box (x0, y0, x1, y1):
    // "Lbl[TL-NAME]", "Lbl[TL-ALBUM]", "Lbl[TL-ARTIST]"; null when it or a
    // label cannot be made. The sort widget's row copy uses it too.
    static ovix::gfx::IRenderableGroup* CreateTextBlock(ovix::gfx::IRenderableGroup* parent,
                                                        const int32_t box[4],
                                                        ovix::gfx::IGUITextLabel** title,
                                                        ovix::gfx::IGUITextLabel** album,
                                                        ovix::gfx::IGUITextLabel** artist);
    // Adds the row layer to `parent` at row index i (from the top).
    void Place(int32_t index, ovix::gfx::IRenderableGroup* parent);
    // Takes the row layer out of its parent group.
    void Detach();
    // Shows an entry of a list at its position; nothing without list or
    // entry. Answers whether the row shows the selected look.
    bool Bind(CPlayList* list, PLGroupList::iterator group, PLEntryList::iterator node,
              PLEntry* entry);
    // Leaves the map, drops list, entry and position; unless `keep`, also
    // resets the look for reuse.
    void Unbind(bool keep);
    // Makes the row a group header for `at` when the group changes there
    // (forward: the header stands before the entry, else after it): 1 when
    // it now shows a header, 0 otherwise.
    int32_t BindHeader(CPlayList* list, bool forward, UIPListFileEntry* neighbour,
                       UIPListFileEntry* top, const PLWindowEntry& at);
    // Removes and destroys the header shown; with `show` the song items
    // come back.
    void DropHeader(bool show);
    // The time label; with `force` its visibility and text are set anew.
    void UpdateTime(const STimeRecord& record, bool force);
    // The entry's length again where the running time stood: the track
    // stopped and nothing followed it, so it has no running time to show
    // (the running time rests at "00:00"). Kept until a refresh while it
    // plays.
    void ShowLengthAfterStop();
    bool ShowsLengthAfterStop() const { return lengthAfterStop_; }
    // The current track's look; `state` (when given) the play/pause state.
    void SetPlaying(const uint8_t* state);
    // The normal look; with `restore` the entry's duration comes back.
    void SetNotPlaying(bool restore);
    // 0 hides the rating bar, 1 to 5 its width.
    void SetRating(int32_t rating);

    // The roller's recycle callback of the track list: rebinds `row` to what
    // follows the bottom row (direction 1) or precedes the top row (0).
    // 1 rebound, 2 at the list's end, 0 at its start.
    static int32_t OnRecycle(ListRoller* roller, ovix::gfx::IPositional* row,
                             ovix::gfx::IPositional** out, int32_t direction, void* user);

    // Callbacks (the row through the item's kind-1 user data).
    static ovix::gfx::SEventAnswer OnTouch(void* event, ovix::gfx::IObject* layer);
    static ovix::gfx::SEventAnswer OnPress(void* event, ovix::gfx::IObject* layer);
    static void OnClick(int32_t state, ovix::gfx::IRenderable* panel);
    static void OnPanelState(uint32_t new_state, uint32_t old_state, uint32_t cause,
                             ovix::gfx::IRenderable* panel);
    static void OnPlayButton(int32_t state, ovix::gfx::IRenderable* button);
    static ovix::gfx::SEventAnswer OnSortIcon(void* event, ovix::gfx::IObject* icon);

    // The row whose layer (or item) this is, through its kind-1 user data.
    static UIPListFileEntry* FromLayer(ovix::gfx::IObject* layer);

    // The names the player and the fill use.
    void BindEntry(CPlayList* list, const PLWindowEntry& at) {
        Bind(list, at.group, at.node, at.entry);
    }
    static int32_t OnRecycleRow(ListRoller* roller, ovix::gfx::IPositional* row,
                                ovix::gfx::IPositional** out, int32_t direction, void* user) {
        return OnRecycle(roller, row, out, direction, user);
    }

    ovix::gfx::IRenderableGroup* GetRowLayer() const { return rowLayer; }
    ovix::gfx::IRenderableGroup* GetParent() const { return parentGroup; }
    PLEntry* GetEntry() const { return entry_; }
    CPlayList* GetList() const { return list_.get(); }
    bool HasPosition() const { return hasPosition_; }
    PLPosition GetPosition() const { return {groupNode_, entryNode_}; }
    int64_t TrackId() const { return static_cast<int64_t>(itemId); }
    // The row's key in the multi-selection: its list and its track.
    SRowKey SelectionKey() const { return {selectionListKind, selectionListId, itemId}; }
    bool ShowsHeader() const { return header_ != nullptr; }
    UIPListGroupEntry* GetHeader() const { return header_; }
    bool HeaderForward() const { return headerDirection_ != 0; }
    const char* TimeText() const { return timeText_; }
    bool LongTime() const { return longTime_ != 0; }
    int32_t TextWidth() const { return textWidth_; }
    // The current track's look, and the play state it was given.
    bool ShowsPlaying() const { return playingLook_ != 0; }
    uint8_t PlayState() const { return playState_; }

    ovix::gfx::IRenderableGroup* textBlock = nullptr;
    ovix::gfx::IGUITextLabel* artistLabel = nullptr;
    ovix::gfx::IGUITextLabel* albumLabel = nullptr;
    ovix::gfx::IGUITextLabel* timeLabel = nullptr;
    ovix::gfx::IGUIButton* playButton = nullptr;
    ovix::gfx::IRectangle* ratingBar = nullptr;

private:
    void SetSongItemsVisible(bool visible);
    void SetTitleColour(uint32_t rgb);
    // Tap and play-button play: the row's own list at its position.
    bool PlayOwnList(bool play);
    void TwoLineLayout();
    void ThreeLineLayout();

    PLEntry* entry_ = nullptr;  // one reference while bound
    oxa::pointers::reference_ptr<CPlayList> list_;
    PLGroupList::iterator groupNode_{};
    PLEntryList::iterator entryNode_{};
    bool hasPosition_ = false;
    UIPListGroupEntry* header_ = nullptr;  // owned
    char timeText_[16] = {};
    uint8_t headerDirection_ = 0;
    uint8_t longTime_ = 0;
    // The label shows the entry's length since the track stopped.
    bool lengthAfterStop_ = false;
    uint8_t registered_ = 0;
    uint8_t playingLook_ = 0;
    uint8_t playState_ = 0;
    int32_t textWidth_ = 0;
};

}  // namespace ovix::mp
