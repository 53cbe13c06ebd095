// Play lists of files that need not exist, for the tests that show or play
// a list without a library behind it.
#pragma once

#include <cstdint>
#include <string>

#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "util/text.h"

namespace ovix::mp::testing {

// A play-list file's list `list_id` of `count` one-minute entries, ids
// `first_entry_id` + i, paths "/nowhere/i.flac"; with `titled` each is
// titled "song i". Rewound; the caller owns the one reference.
inline CPlayList* MakeFileList(uint64_t list_id, int count, uint64_t first_entry_id, bool titled) {
    auto* list = new CPlayList;
    list->type = kListPlaylistFile;
    list->id = list_id;
    list->UpdateKey();
    for (int i = 0; i < count; ++i) {
        auto* e = new PLEntry;
        e->id = first_entry_id + static_cast<uint64_t>(i);
        e->path = "/nowhere/" + std::to_string(i) + ".flac";
        e->pathStandalone = 1;
        if (titled) e->titleText = util::WideFromUtf8(("song " + std::to_string(i)).c_str());
        e->duration = 60000;
        list->AddEntry(e, false);
        e->release();
    }
    list->RebuildIndex();
    list->Rewind();
    return list;
}

}  // namespace ovix::mp::testing
