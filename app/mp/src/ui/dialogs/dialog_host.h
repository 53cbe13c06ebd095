// What the dialog framework needs of the player: the graphics device and the
// layer dialogs hang in, the dialog stack, frame-interval requests, the
// per-frame update of list rollers, user activity, haptic feedback, event-bus
// subscriptions and a few interface settings.
//
// The player sits above this area; it installs its implementation when its
// interface is built and removes it once the interface is gone (the dialogs
// leave its stack as their windows close). Meanwhile the defaults answer as
// a player without an interface: the device the screens' kit knows
// (util::PlayerDevice), no dialog layer, no stack, no frames, no updates,
// settings at their defaults.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <vector>

namespace ovix::gfx {
class IDevice;
class IRenderableGroup;
}  // namespace ovix::gfx

namespace ovix::mp {

class CDialogStack;
class CPlayList;
class ListRoller;
class UIPListFileEntry;
struct PLPosition;

// The player's options song rows read (bytes of its settings).
struct SSongRowOptions {
    bool numbering = false;    // numbered titles
    bool listDuration = true;  // the duration or running time on each row
    bool ratingBar = false;    // both rating-bar options
    bool playlistSortIcon = false;
    bool queueSortIcon = false;
    bool albumLine = true;     // the album line in album lists
    bool tapLock = false;      // taps on song rows do nothing
    bool multiSelect = false;  // taps select and deselect
};

// An object the player updates once per frame with the frame's delta (list
// rollers). `registered` says whether it is on the player's list.
class IFrameTarget {
public:
    virtual ~IFrameTarget() = default;
    virtual void Update(uint32_t deltaMs) = 0;
    bool registered = false;
    // The interval asked for while registered, and its request's handle.
    int32_t frameIntervalMs = 10;
    uint64_t frameRequest = 0;
};

class IDialogHost {
public:
    virtual ~IDialogHost() = default;

    virtual ovix::gfx::IDevice* GetDevice();
    // The layer every dialog window's root layer is added to.
    virtual ovix::gfx::IRenderableGroup* GetDialogLayer() { return nullptr; }
    // The player's dialog stack, or null.
    virtual CDialogStack* GetDialogStack() { return nullptr; }
    // Frame requests: at least every `ms` (0: the player's default); the
    // handle is 0 while none is held.
    virtual void RequestFrameInterval(uint64_t& handle, int32_t ms) {}
    virtual void CancelFrameInterval(uint64_t& handle) { handle = 0; }
    // Puts a target on the per-frame list with its interval request, once;
    // the removal withdraws both. Both keep `registered` in step.
    virtual void AddUpdateTarget(IFrameTarget* target) {}
    virtual void RemoveUpdateTarget(IFrameTarget* target) {}
    virtual void OnUserActivity() {}
    virtual void HapticFeedback() {}
    // Removes every event-bus subscription of the listener.
    virtual void UnsubscribeAll(void* listener) {}
    // The screen-orientation setting: 0, 1 or 3.
    virtual int32_t GetScreenOrientation() { return 0; }
    virtual bool IsRightToLeft() { return false; }
    // "ListDamping3" and "UIListDemo".
    virtual float GetListDamping() { return 0.055f; }
    virtual bool GetListHint() { return false; }
    // The layout's bottom-bar position and button-bar offset, layout units.
    virtual void GetBottomBarPosition(float out[2]) { out[0] = out[1] = 0; }
    virtual void GetButtonBarOffset(float out[2]) { out[0] = out[1] = 0; }

    // ---- Song lists: the track list, its pool of song rows, and what a row
    // asks of playback. Without a player there is no track list, no row is
    // made and nothing plays.
    // The main track list's roller and the layer its rows hang in.
    virtual ListRoller* GetTrackListRoller() { return nullptr; }
    virtual ovix::gfx::IRenderableGroup* GetTrackListLayer() { return nullptr; }
    // The list the track list shows (only it refreshes the rows).
    virtual CPlayList* GetTrackListList() { return nullptr; }
    virtual void SetTrackListList(CPlayList* list) {}
    // A new row appended to the player's pool (null when none can be made);
    // the pool in making order; dropping every row (the track list is reset
    // and "DEVENT_TYPE__TRACK_LIST" announced).
    virtual UIPListFileEntry* NewSongRow() { return nullptr; }
    virtual std::vector<UIPListFileEntry*>* GetSongRows() { return nullptr; }
    virtual void ReleaseSongRows() {}
    // The visible row count of the track list (its roller's N).
    virtual int32_t GetTrackListRowCount() { return 8; }
    virtual SSongRowOptions GetSongRowOptions() { return {}; }
    // The player's map of bound rows: entering marks the row playing when
    // its track is the current one.
    virtual void RegisterSongRow(UIPListFileEntry* row) {}
    virtual void UnregisterSongRow(UIPListFileEntry* row) {}
    virtual int64_t GetCurrentTrackId() { return 0; }
    virtual bool IsPaused() { return false; }
    // The running time text of the current track.
    virtual const char* GetElapsedTimeText() { return ""; }
    virtual int32_t GetTrackRating(int64_t track_id) { return 0; }
    // The browser's current category (10: ratings).
    virtual int32_t GetBrowserCategory() { return -1; }
    // Plays the list at the position (play false on the current track only
    // pauses); false when nothing could be started.
    virtual bool PlayListAt(CPlayList* list, const PLPosition& at, bool play) { return false; }
    // The selection of multi-select mode: {list kind, list id} with a track id.
    virtual bool IsSongSelected(uint32_t kind, uint64_t list_id, int64_t track_id) { return false; }
    virtual void SetSongSelected(uint32_t kind, uint64_t list_id, int64_t track_id, bool on) {}
    // The management dialogs of a song and of the selection.
    virtual void OpenSongManageDialog(uint32_t kind, uint64_t list_id, int64_t track_id) {}
    virtual void OpenMultiselectManageDialog() {}
    // The list sort widget for a row (and, for a user playlist, the bottom
    // bar when none is open).
    virtual void OpenSongRowSort(UIPListFileEntry* row) {}
    // A list of that kind and id, open or loaded; null when there is none.
    virtual CPlayList* FindOrLoadPlayList(uint32_t kind, uint64_t list_id) { return nullptr; }
};

// The installed host (the defaults when none is); null restores them.
IDialogHost& DialogHost();
void SetDialogHost(IDialogHost* host);

}  // namespace ovix::mp
