// Which play list is active, the resume text kept for it, and the player's
// interface going in and out of its suspended state. Main thread, under the
// global player lock.
#include <algorithm>
#include <cmath>
#include <string>

#include "db/db.h"
#include "player/core/event_bus.h"
#include "player/lists/list_progress_view.h"
#include "player/lists/lists_part.h"
#include "player/lists/lists_part_data.h"
#include "player/ports/lists_ports.h"
#include "player/ports/play_state.h"
#include "player/ports/player_hosts.h"
#include "player/state/list_play_values.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_types.h"
#include "playlists/play_list.h"
#include "playlists/resume_refs.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

// The played part of the current sound in ten-thousandths of its length,
// played and remaining time together (a cue track's times are its own);
// 0 while nothing is known of it.
int64_t PlayedTenThousandths(int64_t playedMs, int64_t remainingMs) {
    if (playedMs <= 0 || remainingMs < 0) return 0;
    const double total = static_cast<double>(playedMs) + static_cast<double>(remainingMs);
    return std::min<int64_t>(10000, std::llround(10000.0 * static_cast<double>(playedMs) / total));
}

}  // namespace

void CPlayerLists::BuildResumeReference(std::string* text) {
    if (ActiveList() == nullptr) return;
    CPlayList& list = *ActiveList();
    PLEntry* entry = list.GetCurrentEntry();
    std::string built;
    if (entry != nullptr) {
        int64_t progress = 0;
        if (entry == Ports().CurrentEntry()) {
            const SPlaybackInfo& now = Ports().CurrentPlayPosition();
            progress = PlayedTenThousandths(now.positionMs, now.remainingMs);
        }
        built = MakeResumeReference(static_cast<int64_t>(list.id), static_cast<int32_t>(list.type),
                                    static_cast<int64_t>(entry->id), progress);
        if (!list.browserText.empty()) built += "!" + list.browserText;
    }
    if (text != nullptr) {
        *text = built;
    } else {
        list.resumeText = built;
    }
}

void CPlayerLists::ActivatePlayList(CPlayList* list, bool start, bool applyModes) {
    CPlayList* old = ActiveList();
    if (old != nullptr) {
        if (CDb* db = GetPlayerDatabase()) {
            CListProgressView view(*old, Ports().Settings().Shuffle);
            if (old->GetEntryCount() > 0) {
                BuildResumeReference(nullptr);
                db->SavePlayListProgress(view, Ports().Closing() ? 0u : 1u);
            } else {
                db->DeletePlaybackProgress(view);
            }
        }
    }
    if (list == nullptr) {
        // A library reload releases the list only to open it again at the
        // track that plays: the sound goes on meanwhile.
        if (Lists().ReloadKeepsSound()) {
            SetActiveList(nullptr);
            return;
        }
        Ports().StopSoundState(true);
        Ports().CloseCurrentSound(true, true, true);
        SetActiveList(nullptr);
        return;
    }
    SetActiveList(list);
    if (list != old && applyModes) {
        if (Ports().Settings().PbModeType == kLoopList)
            list->wrapAround = Ports().Settings().PbMode ? 1 : 0;
        list->SetShuffle(Ports().Settings().Shuffle, false);
    }
    if (list->type == kListQueue && list->dynamicQueue != 0) {
        if (old != nullptr && old != list && Ports().IsPlaying())
            Lists().SetPreviousListName(util::ToUtf8(old->title));
    } else {
        Lists().SetPreviousListName({});
    }
    // No sound is prepared in advance here: the transport keeps its own.
    if (!start) return;
    PLEntry* entry = list->GetCurrentEntry();
    if (Lists().ReloadKeepsSound() && entry != nullptr && Ports().CurrentSound() != 0 &&
        static_cast<int64_t>(entry->id) == GetCurrentTrackId()) {
        // Reopened by a library reload at the playing track: the new list's
        // entries take the old ones' places beside the same sound.
        Ports().MovePlayToList(list, entry);
        return;
    }
    // A list started at an entry that gives no sound (as the start resumes
    // it, or a playlist file opened) goes on past it when it is played; an
    // entry the user picked, which does not come this way, only fails.
    const bool started = Ports().ChangeTrack(0, 0, nullptr);
    const bool unplayable =
        !started && entry != nullptr && Ports().CurrentSound() == 0 && Ports().PendingOpen() == 0;
    Ports().NoteListStart(unplayable, unplayable ? entry->id : 0);
}

void CPlayerLists::ResumeAt(CPlayList* list, uint64_t entryId, float progress, bool play) {
    if (list == nullptr) return;
    PLPosition at;
    if (list->FindEntryPos(at, entryId) &&
        (list->current == nullptr || list->current->id != entryId)) {
        list->SetCurrentPos(at);
    }
    const PLEntry* entry = list->GetCurrentEntry();
    // The stored progress is the stored entry's: a list that no longer holds
    // that entry (a queued file outside the library, a song gone since)
    // starts the entry it stands at from its beginning, not at the other's
    // share of its length.
    const bool same = entry == nullptr || entry->id == entryId;
    const auto tenThousandths =
        same ? static_cast<int64_t>(std::llround(progress * 10000.0f)) : int64_t{0};
    Ports().ResumeNextStartAt(
        entry != nullptr ? lists::ResumePairFor(entry->start, entry->duration, tenThousandths)
                         : lists::ResumePairFor(-1, 0, tenThousandths));
    ActivatePlayList(list, true, true);
    Ports().ResumeNextStartAt({0, 0});
    // A reload that began with nothing playing starts nothing. One that kept
    // the sound leaves its play state to it: the sound may have reached its
    // end meanwhile (its stop not taken yet), and a play queued now would
    // start that track again after the list's end had stopped it.
    const bool keptSound = Lists().ReloadKeepsSound() && Lists().ReloadSound() != nullptr &&
                           Ports().GetCurrentSoundSlot() == Lists().ReloadSound();
    if (play && !Lists().ReloadIdle() && !keptSound)
        Ports().PostCommand(lists::kPlayCommand, 1, 0, 0, 1);
}

void CPlayerLists::SetUiSuspended(bool suspend, int32_t previous) {
    if (suspend) {
        if (Ports().Settings().AGP) {
            Ports().SetAgpActive(false);
            Ports().PostAnalysisUpdate(0);
        } else {
            Ports().ResetAnalysis(false);
        }
        Ports().SetInterfaceSuspended(true);
        Ports().StartBackgroundKeepAlive();
        Ports().PostSaveBrowserPosition();
    } else {
        if (Ports().GuiReleasing()) return;
        Ports().ReleaseBackgroundKeepAlive();
        Ports().PostLyrics(nullptr);
        Ports().PostRatingRefresh();
        if (previous != -1) {
            Ports().SetInterfaceSuspended(false);
            Ports().RefreshMainScreen();
            Ports().ForgetPollResult();
        }
    }
    Ports().PostOutputUiState();
    // Touches and scrolls that came while the interface was away are stale.
    for (ETaskType type : {kTaskTouch, kTaskTouchMove, kTaskListStep, kTaskScroll})
        Ports().DropQueuedTasks(static_cast<int32_t>(type));
    const SEventArg state{kEventArgBool, suspend ? 1 : 0};
    Ports().DispatchOnBus("DEVENT_TYPE__UI_SUSPENDED", &state);
    Ports().OnUserActivity();
}

void CPlayerLists::SetUiActive(bool active) { Ports().SetInterfaceSuspended(!active); }

void CPlayerLists::SaveBrowserPosition(std::string& text) {
    Ports().BuildBrowserReference(text);
    if (!text.empty()) Ports().SetDirtyFlag(CPlayerState::kBrowserPositionBit);
}

void CPlayerLists::ReleaseFrameObjects() {
    const SEventArg released{kEventArgBool, 0};
    Ports().DispatchOnBus("DEVENT_TYPE__TRACK_LIST", &released);
}

}  // namespace ovix::mp
