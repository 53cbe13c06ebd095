// The current track's id, a list's upkeep after its content changed, and
// opening a list again from a saved resume reference (the rows that show the
// current track: the screens' current_rows.cpp).
// Main thread.
#include <algorithm>
#include <string>
#include <vector>

#include "db/db.h"
#include "player/core/event_bus.h"
#include "player/lists/list_progress_view.h"
#include "player/lists/lists_part.h"
#include "player/lists/lists_part_data.h"
#include "player/ports/lists_ports.h"
#include "player/ports/player_hosts.h"
#include "player/state/list_play_values.h"
#include "player/state/settings_block.h"
#include "playlists/play_list.h"
#include "playlists/resume_refs.h"
#include "util/ids.h"
#include "util/tables/library_tables.h"

namespace ovix::mp {

// Tells which track is current, brings the player and database into step with a list whose entries
// changed, and turns saved reference text back into an open list. OpenPendingListRef feeds a
// waiting reference into OpenPlayListByRef, which finds or opens the list, restores its progress
// and hands over to ResumeAt. Text whose list would not open is kept in the state behind Lists().
// List pointers can go stale when another list is activated, so ContinueToNeighbourList carries a
// key across that step.
int64_t CPlayerLists::GetCurrentTrackId() const {
    if (Ports().CurrentEntry() != nullptr) return static_cast<int64_t>(Ports().CurrentEntry()->id);
    std::string name;
    // With no current entry, the sound's source name is hashed instead, so the same name gives the
    // same id; 0 means there was neither entry nor name.
    Ports().GetSoundSourceName(Ports().CurrentSound(), name);
    if (name.empty()) return 0;
    return static_cast<int64_t>(util::Crc64Hash(name.data(), name.size()));
}

void CPlayerLists::SelectPlayList(CPlayList* list, bool updateUi, bool activate) {
    if (list == nullptr) return;
    const uint32_t count = list->GetEntryCount();
    // The count is read once, before anything is activated. An active list that became empty is
    // deactivated; passing activate as false refreshes a filled list without starting playback.
    if (list == ActiveList() && count == 0) {
        ActivatePlayList(nullptr, false, false);
    } else if (activate && count > 0) {
        ActivatePlayList(list, true, true);
        Ports().PostCommand(lists::kPlayCommand, 1, 0, 0, 1);
    }
    CDb* db = GetPlayerDatabase();
    if (list->type == kListQueue) {
        if (!Ports().InterfaceSuspended() && Ports().Settings().OptQueue)
            Ports().RefreshCategoryCount(
                static_cast<int32_t>(util::ListKindToBrowseCategory(kListQueue)), true);
        // An emptied queue also loses its resume text and stored progress, which would otherwise
        // point at entries it no longer holds.
        if (count == 0) {
            list->Clear();
            list->resumeText.clear();
            if (db != nullptr) db->DeletePlaybackProgress(CListProgressView(*list, false));
        }
    }
    // Asked afresh, because the activation above may have changed which list is active.
    if (list == ActiveList()) {
        const SEventArg tags{kEventArgBool, 1};
        Ports().DispatchOnBus("DEVENT_TYPE__UPDATE_TAGS", &tags);
    }
    // The flag guards stored data too: with updateUi false, an empty statistics list leaves its
    // table as it is.
    if (updateUi && count == 0 && db != nullptr) {
        // An emptied statistics list empties its table too.
        if (list->type == kListRecentlyAdded) db->ClearRecentlyAdded();
        if (list->type == kListRecentlyPlayed) db->ClearRecentlyPlayed();
        if (list->type == kListMostPlayed) db->ClearPlayCounts();
    }
}

void CPlayerLists::OpenPlayListByRef(const char* referenceText, bool force) {
    if (referenceText == nullptr || *referenceText == '\0') return;
    // Copied before the stored reference is cleared, so a pointer into that string would do no
    // harm.
    const std::string text = referenceText;
    Lists().SetUnresolvedListRef({});
    SResumeReference reference;
    if (!ParseResumeReference(reference, text)) return;

    const auto kind = static_cast<uint32_t>(reference.listKind);
    const auto id = static_cast<uint64_t>(reference.listId);
    CPlayList* list = FindPlayListByKey(CPlayList::MakeKey(kind, id));
    if (list == nullptr) {
        list = OpenPlayList(reference.listKind, id, true, nullptr);
        if (list == nullptr) {
            Lists().SetUnresolvedListRef(text);
            return;
        }
    } else if (!force && list == ActiveList()) {
        // Without force, the active list keeps its position, browser text and resume text.
        return;
    }

    const std::string browser(reference.browserText.c_str(), reference.browserText.length());
    // The last character is dropped, so "abcd" is stored as "abc"; a text of one character or none
    // leaves the list's old value.
    if (browser.size() > 1) list->browserText = browser.substr(0, browser.size() - 1);

    SResumeTarget target;
    target.entryId = reference.entryId;
    if (CDb* db = GetPlayerDatabase()) {
        CListProgressView view(*list, Ports().Settings().Shuffle);
        db->LoadPlayListProgress(view, target);
    }
    list->resumeText = text;

    const uint32_t category = util::ListKindToBrowseCategory(kind);
    // A radio list's position always begins at its directory, a layer of its
    // own kind: the radio category keeps that position for itself, and the
    // station is still resumed.
    if (kind != kListRadio && category < static_cast<uint32_t>(CPlayerState::kCategoryCount)) {
        CPlayerState::BrowserPosition position;
        // A position that starts in a layer of the list's own kind ends the work here without
        // ResumeAt. ReloadAfterSourcesChanged relies on knowing this and resumes such a list
        // itself.
        if (Ports().ParseBrowserPosition(position, list->browserText.c_str()) &&
            !position.path.empty() && position.path.front().type == reference.listKind) {
            return;
        }
    }
    // Progress is stored in ten-thousandths: 2500 becomes 0.25 of the track.
    ResumeAt(list, static_cast<uint64_t>(reference.entryId),
             static_cast<float>(reference.progress) * 0.0001f, true);
    if (kind == kListRadio && list->GetEntryCount() == 0) Lists().SetUnresolvedListRef(text);
}

bool CPlayerLists::OpenPendingListRef(CPlayList* list) {
    const std::string reference = Lists().TakePendingListRef();
    if (reference.empty()) return false;
    OpenPlayListByRef(reference.c_str(), false);
    // True only if a list other than the given one is now active.
    return ActiveList() != nullptr && ActiveList() != list;
}

bool CPlayerLists::ContinueToNeighbourList(bool forwards, bool startAtLast) {
    // The active list may be released by the continuation: follow it by key.
    CPlayList* previous = ActiveList();
    const uint64_t previousKey = previous != nullptr ? previous->key : 0;
    const bool continued = forwards ? ContinueInCategory(1, false, nullptr)
                                    : ContinueInCategory(2, startAtLast, nullptr);
    if (continued) {
        if (ActiveList() != nullptr) return true;
        // The step succeeded but left no list active, so the previous one is looked up by key and
        // reopened if it still exists; the result is false even then.
        if (CPlayList* again = FindPlayListByKey(previousKey)) OpenContinuedList(again, true);
        return false;
    }
    if (Lists().RewindsCategory(Ports().Settings().PbModeType))
        return ContinueInCategory(0, false, nullptr);
    return false;
}

}  // namespace ovix::mp
