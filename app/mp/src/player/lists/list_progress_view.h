// A play list as the library's playback-progress row sees it
// (db/list_progress.h): its names and resume text, its shuffle sequence (the
// shuffle history) and the entry to continue with.
//
// Threads: the main thread, which holds the list.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "db/list_progress.h"
#include "playlists/play_list.h"
#include "playlists/resume_refs.h"

namespace ovix::mp {

// Lets the database code read and restore a list's playback progress through the SPlayList
// interface. Changes go straight into the list: a restore can refill the shuffle history with
// AppendToShuffle, rebuild the pool with BeginShuffleOrder and pick the entry with MakeCurrent.
// The view holds a reference to the list, which must outlive it, and the player's shuffle setting
// as it was at construction.
class CListProgressView final : public SPlayList {
public:
    CListProgressView(CPlayList& list, bool playerShuffles)
        : list_(list), playerShuffles_(playerShuffles) {}

    std::uint32_t Type() const override { return list_.type; }
    std::uint64_t Id() const override { return list_.id; }
    std::uint64_t Key() const override { return list_.key; }
    std::string& ResumeText() override { return list_.resumeText; }
    const std::string& ResumeText() const override { return list_.resumeText; }
    std::uint32_t EntryCount() const override { return list_.GetEntryCount(); }
    bool IsShuffled() const override { return list_.shuffle != 0; }
    void ShuffleSequence(std::vector<std::int64_t>& ids) const override {
        ids.clear();
        for (const PLEntry* entry : list_.shuffleHistory) {
            // Null slots are skipped, so the sequence may be shorter than the history.
            if (entry != nullptr) ids.push_back(static_cast<std::int64_t>(entry->id));
        }
    }
    bool PlayerShuffles() const override { return playerShuffles_; }
    void BeginShuffleOrder() override {
        // Everything not in the restored sequence is still to be drawn.
        list_.BuildShufflePool();
        list_.shuffle = 1;
        // No entry is current in the new order until MakeCurrent names one.
        list_.shuffleCurrent = nullptr;
    }
    bool AppendToShuffle(std::int64_t id) override {
        PLPosition at;
        if (!list_.FindEntryPos(at, static_cast<std::uint64_t>(id))) return false;
        PLEntry* entry = list_.EntryAt(at);
        if (entry == nullptr) return false;
        // Taken out of the pool as it joins the history, so that it isn't drawn a second time:
        // with 5, 7 and 9 in the pool, id 7 leaves 5 and 9.
        list_.RemoveFromPool(entry);
        list_.PushHistory(entry);
        return true;
    }
    std::int64_t ResumeEntryOf(const std::string& text) const override {
        SResumeReference reference;
        return ParseResumeReference(reference, text) ? reference.entryId : -1;
    }
    bool MakeCurrent(std::int64_t id) override {
        PLPosition at;
        if (!list_.FindEntryPos(at, static_cast<std::uint64_t>(id))) return false;
        if (!list_.SetCurrentPos(at)) return false;
        if (list_.shuffle != 0) {
            PLEntry* entry = list_.EntryAt(at);
            const auto node =
                std::find(list_.shuffleHistory.begin(), list_.shuffleHistory.end(), entry);
            // The cursor moves to the entry only when the history holds it; otherwise it stays
            // where it was, while shuffleCurrent is set either way.
            if (node != list_.shuffleHistory.end()) list_.historyCursor = node;
            list_.shuffleCurrent = entry;
        }
        return true;
    }

private:
    CPlayList& list_;
    bool playerShuffles_;
};

}  // namespace ovix::mp
