// What the library's playback-progress row needs of a play list: its names,
// its resume text, its shuffle order and a way to make an entry current. The
// play lists answer it for their own lists; the library keeps no list type
// of its own.
//
// Threads: the thread that holds the list (the player's main thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ovix::mp {

// The entry to continue with, and whether the load made it current.
struct SResumeTarget {
    std::int64_t entryId = -1;  // -1: none yet
    bool found = false;
};

struct SPlayList {
    virtual ~SPlayList() = default;

    virtual std::uint32_t Type() const = 0;
    virtual std::uint64_t Id() const = 0;
    // The list's own key; 0 when it has none yet.
    virtual std::uint64_t Key() const = 0;
    virtual std::string& ResumeText() = 0;
    virtual const std::string& ResumeText() const = 0;
    virtual std::uint32_t EntryCount() const = 0;
    // True while the list plays in shuffle order; the ids of its shuffle
    // sequence in order.
    virtual bool IsShuffled() const = 0;
    virtual void ShuffleSequence(std::vector<std::int64_t>& ids) const = 0;
    // The player's shuffle switch.
    virtual bool PlayerShuffles() const = 0;
    // Puts the list into shuffle order with an empty sequence.
    virtual void BeginShuffleOrder() = 0;
    // Appends the list's entry of that id to the sequence; false when the
    // list has no such entry.
    virtual bool AppendToShuffle(std::int64_t id) = 0;
    // The entry id a resume text names; -1 when it names none.
    virtual std::int64_t ResumeEntryOf(const std::string& text) const = 0;
    // Makes the entry of that id current (in shuffle order: at its place in
    // the sequence); false when the list has no such entry.
    virtual bool MakeCurrent(std::int64_t id) = 0;
};

}  // namespace ovix::mp
