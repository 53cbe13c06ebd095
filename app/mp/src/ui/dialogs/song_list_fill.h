// How a play list fills the main screen's track list: a fixed pool of at
// most N + 1 song rows (N the visible rows) bound to the window of entries
// around a position, a row turning into a group header where a new group
// begins; refreshing those rows in place after a change, and keeping the
// playing entry in sight.
//
// The play lists know nothing of screens, so these are free functions over
// CPlayList here in the dialog framework. The rows and the track-list roller
// are the player's; they come through the dialog host. Only the list the
// track list shows (the host's answer) refreshes it.
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <cstdint>
#include <vector>

#include "playlists/play_list.h"
#include "ui/dialogs/list_roller.h"

namespace ovix::gfx {
class IRenderableGroup;
}

namespace ovix::mp {

class UIPListFileEntry;

// What EnsureVisible found: the entry at the position is on a row of the
// roller.
struct SVisibleEntry {
    bool found = false;
    PLEntry* entry = nullptr;
};

// Fills the track list from the list's own position with the host's parent
// layer, roller and the song rows' recycle callback; the list kept by
// KeepTrackListTop fills from its kept top row instead, once.
void ShowInListView(CPlayList& list);
// Remembers the entry on the track list's top row, before the interface
// goes for a rebuild (a new size, a turn): the first list shown after it,
// when it is that list, shows that row at its top again rather than its
// start. Any list shown after forgets it.
void KeepTrackListTop();
// Drops the player's song rows, sets the roller up for N rows under
// `parent` and binds up to N + 1 new rows from `at`.
void FillListView(CPlayList& list, const PLPosition& at, ovix::gfx::IRenderableGroup* parent,
                  ListRoller* roller, ListRoller::RecycleCallback callback);
// Rebinds the existing rows from `at`; nothing while the roller coasts
// under no finger, nothing for a list the track list does not show.
void RefreshListView(CPlayList& list, const PLPosition& at, ListRoller* roller,
                     bool skip_visible_check, bool rebind, bool no_scroll);
// RefreshListView at the list's position, rebinding, scrolling allowed.
void RefreshListViewAtCurrent(CPlayList& list, ListRoller* roller, bool skip_visible_check);
// The entries of `list` the roller's rows show, top first (a group's header
// row shows none); none when the track list shows another list.
std::vector<PLEntry*> ShownEntries(const CPlayList& list, ListRoller* roller);
// Those rows bound again to the entries they show, each where it stands
// (nothing scrolls or moves): their texts are the entries' texts now, also
// while the list coasts.
void RebindShownRows(CPlayList& list, ListRoller* roller);
SVisibleEntry EnsureVisible(CPlayList& list, const PLPosition& at, ListRoller* roller, bool nudge);
// True for the first entry of the first section, and for a list without
// sections.
bool IsFirstPosition(const CPlayList& list, const PLPosition& at);

// The names the sort widget and the bottom bar use for the refreshes.
inline void Insert(CPlayList& list, const PLPosition& at, ListRoller* roller,
                   bool skip_visible_check, bool rebind, bool no_scroll) {
    RefreshListView(list, at, roller, skip_visible_check, rebind, no_scroll);
}
inline void InsertAtCurrent(CPlayList& list, ListRoller* roller, bool skip_visible_check) {
    RefreshListViewAtCurrent(list, roller, skip_visible_check);
}

}  // namespace ovix::mp
