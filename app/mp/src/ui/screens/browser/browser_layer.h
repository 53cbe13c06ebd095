// One layer of the library browser: what a category's stack holds at one
// depth. Index 0 of every stack is a TOP record (category 14) standing for
// the shared TOP list, index 1 the category's root list, deeper indices the
// lists opened by tapping items. A layer either lists items in its own list
// view or shows a play list in the main song list (list key set, no view).
//
// Threads: the main thread only, under the player's global lock. The stack
// that holds a layer owns it; popping it destroys its list view and unlinks
// its list reference from the play list.
#pragma once

#include <cstdint>
#include <memory>

#include "oxalib/reference_counted.h"
#include "player/lists/browse_categories.h"
#include "playlists/play_list.h"
#include "ui/dialogs/list_view.h"
#include "util/text.h"

namespace ovix::mp {

struct SBrowserLayer {
    // The category a TOP record carries; layer code takes 13 as a layer that
    // shows nothing.
    static constexpr uint32_t kTopCategory = 14;
    static constexpr uint32_t kEmptyCategory = 13;

    // 0-12, or kTopCategory for a TOP record.
    uint32_t category = 0;
    // 0 for a TOP record, 1 for a root layer, the parent's depth + 1
    // otherwise; equal to the layer's index in its stack.
    uint32_t depth = 0;
    // The play-list key (CPlayList::MakeKey of the item's list kind and id)
    // of the item whose tap made the layer; 0 for TOP and root records.
    uint64_t itemKey = 0;
    // The key of the play list the layer shows in the main song list; 0 when
    // it shows its own list view.
    uint64_t listKey = 0;
    // For a folder layer, the folder whose contents it lists (0: the
    // top-level folders); 0 in every other layer.
    uint64_t folderId = 0;
    // The shown play list; may be empty while listKey is set, and is then
    // bound from the play-list map when the layer is shown. Cleared by the
    // list itself when it goes.
    oxa::pointers::reference_ptr<CPlayList> list;
    // The layer's own list of items; null for TOP records and play-list
    // layers.
    std::unique_ptr<ListView> listView;
    // The item that opened the layer (the browser position text reads them).
    uint32_t itemKind = 0;
    uint64_t itemId = 0;

    bool IsTop() const { return category == kTopCategory; }
    // Whether the layer shows a play list in the main song list.
    bool ShowsList() const { return listKey != 0; }
};

}  // namespace ovix::mp
