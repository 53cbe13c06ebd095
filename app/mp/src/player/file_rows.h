// A row of a list view that shows one track: what the player's now-playing
// marks need of it. The list views bind rows to lists and register them with
// the player (CPlayer::RegisterFileRow) so that the current-track highlight
// follows track changes without a search through every list.
//
// Threads: main thread.
#pragma once

#include <cstdint>

namespace ovix::mp {

class CPlayList;
struct PLEntry;

struct UIPListFileEntry {
    UIPListFileEntry() = default;
    ~UIPListFileEntry() { DetachFromList(); }
    UIPListFileEntry(const UIPListFileEntry&) = delete;
    UIPListFileEntry& operator=(const UIPListFileEntry&) = delete;

    // Binds the row to an entry of a list: one reference to the entry is
    // held until the row is detached.
    void Bind(CPlayList* owner, PLEntry* shown, int64_t id);
    // Drops the entry reference and forgets the list.
    void DetachFromList();

    int64_t trackId = 0;
    PLEntry* entry = nullptr;
    CPlayList* list = nullptr;
    // The current-track highlight and its playing indicator.
    bool highlighted = false;
    bool playingMark = false;
};

}  // namespace ovix::mp
