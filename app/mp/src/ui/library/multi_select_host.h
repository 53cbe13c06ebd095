// What the multi-selection's management dialog asks of the player: the
// browser's current list, the selection, the options that decide its rows,
// and the actions on the whole selection. The player installs its
// implementation when the dialogs are registered; tests install their own.
//
// Threads: the main thread only, under the player's global lock. The host
// outlives every dialog opened while it is installed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/selected_item.h"

namespace ovix::mp {

// One selected item (entry 0: the whole list), in selection order.
using SSelectionItem = SSelectedItem;

class IMultiSelectHost {
public:
    virtual ~IMultiSelectHost() = default;

    // The kind and id of the list the browser's current layer shows (its
    // open play list, else the layer's own list reference); 0 and 0
    // without a layer.
    virtual void CurrentList(int32_t& kind, uint64_t& id) = 0;
    virtual std::vector<SSelectionItem> Selection() = 0;
    virtual bool IsMultiSelectOn() = 0;
    virtual void SetMultiSelectMode(bool on) = 0;

    // The player's "Queue", "Playlist" and "Rating" options, the platform's
    // share feature, and whether the queue is the active, non-empty list.
    virtual bool QueueOption() = 0;
    virtual bool PlaylistOption() = 0;
    virtual bool RatingOption() = 0;
    virtual bool CanShare() = 0;
    virtual bool IsQueueActive() = 0;

    // The selection into the queue (loaded when needed; cleared first with
    // `clear`), at its end or after the playing entry; false, nothing
    // done, without a queue. The addition ends the multi-selection.
    virtual bool Enqueue(bool clear, bool after_playing) = 0;
    // The entries of those ids out of the queue, titles and index rebuilt.
    virtual void Dequeue(const std::vector<uint64_t>& entry_ids) = 0;
    // The entries of those ids out of the list; a playlist file is saved
    // and its category refreshed.
    virtual void RemoveFromList(int32_t kind, uint64_t id,
                                const std::vector<uint64_t>& entry_ids) = 0;
    // The add-to-playlist chooser for the selection.
    virtual void ShowAddToPlaylist() = 0;
    // The local file reference of a track the library knows (its local
    // path, percent-encoded); false when the library has no path for it.
    virtual bool ShareReference(uint64_t track_id, std::string& out) = 0;
    virtual void ShareFiles(const std::string& text) = 0;
    // Every entry id of the list, opened and released for the call.
    virtual std::vector<uint64_t> ListEntryIds(int32_t kind, uint64_t id) = 0;
    virtual void SetTrackRating(uint64_t track_id, int32_t rating) = 0;
    virtual void Toast(const char* image) = 0;
};

void SetMultiSelectHost(IMultiSelectHost* host);
IMultiSelectHost* MultiSelectHost();

}  // namespace ovix::mp
