/*
 * Turns what the sleep timer and track position dialogs ask into calls on the player. Starting the
 * timer converts minutes to milliseconds and keeps a non-zero choice as the last one. Reading a
 * position first picks the entry, the current one or one looked up in a list, then adds the
 * entry's own start and length, the library's or the file's span and, for the current track, the
 * player's range adjustment. Applying writes either a play range or the list entry, and both ways
 * end in the same three calls that bring the sound and the shown progress up to date.
 */
#include "ui/screens/interface/timer_position_calls.h"

#include <strings.h>

#include <string>

#include "db/db.h"
#include "fs/source_paths.h"
#include "kinds/file_kinds.h"
#include "oxalib/oxalcp/log.h"
#include "player/host/interface_screens.h"
#include "player/ports/player_hosts.h"
#include "player/state/frame_timers.h"
#include "playlists/list_kinds.h"
#include "playlists/lists_host.h"
#include "playlists/play_list.h"
#include "services/app_log.h"
#include "settings/setting_areas.h"
#include "tracks/stream_source.h"
#include "ui/screens/browser/list_find.h"

namespace ovix::mp::ui {

namespace {

// The entry's track offset and length from the library; a length it does
// not know is the file's, 0 when the file does not open either.
void ReadTrackSpan(const PLEntry& entry, STrackPositionSource& source) {
    if (CDb* db = GetPlayerDatabase()) {
        CDb::SEntryFile file;
        file.trackId = entry.id;
        // An entry outside any group has no folder to give, so the library gets null there and has
        // the name and the flags to go by.
        file.folderPath = entry.group != nullptr ? entry.group->name.c_str() : nullptr;
        file.name = entry.path;
        file.nameIsFullPath = entry.pathStandalone != 0;
        file.isStream = entry.pathIsUrl != 0;
        const CDb::SEntrySpan span = db->GetEntryTimeSpan(&file);
        source.trackOffset = span.startMs;
        source.trackLength = span.lengthMs;
    }
    // A URL entry stops here with whatever the library knew, so its address is not opened just to
    // measure it. A local file of length 0 goes on to be opened.
    if (source.trackLength > 0 || entry.pathIsUrl != 0) return;
    if (const ovix::auto_deref_ptr<util::IStreamFormat> format{
            util::OpenStreamSource(entry.FullPath(), 0)}) {
        source.trackLength = util::GetStreamTimeMs(format.get());
    }
}

}  // namespace

void StartSleepTimerFor(CPlayerInterface& player, int32_t minutes) {
    if (minutes != 0)
        player.InterfacePorts().PlayerHost().MutableRowValues().LastSleepTime = minutes;
    // 45 minutes become 2,700,000 ms. The product is 32 bits wide, which holds up to 35,791
    // minutes.
    const int32_t ms = minutes * 60000;
    player.StartSleepTimer(&ms);
    player.InterfacePorts().SetDirtyFlag(settings::kAreaUi);
    // What the timer now runs, as the player holds it.
    if (oxalcp::CLog* log = util::GetLogger()) {
        const core::SIntervalTimer& timer = player.InterfacePorts().Timer(frame::kSleepTimer);
        log->print(oxalcp::level_information, "MP", "sleep timer %d: %d ms", frame::kSleepTimer,
                   timer.period);
    }
}

bool ReadTrackPosition(CPlayerInterface& player, STrackPositionSource& source) {
    PLEntry* entry = nullptr;
    if (source.currentTrack || source.entryId == 0) {
        // Entry id 0 means the current track too. Writing the flag back lets the later test, and
        // the caller, see one answer for both ways of asking.
        source.currentTrack = true;
        entry = player.InterfacePorts().CurrentEntry();
        if (entry == nullptr) return false;
        if (player.InterfacePorts().PlayerLists().ActiveList() != nullptr) {
            source.listKind =
                static_cast<int32_t>(player.InterfacePorts().PlayerLists().ActiveList()->type);
            source.listId = player.InterfacePorts().PlayerLists().ActiveList()->id;
        }
        source.entryId =
            static_cast<uint64_t>(player.InterfacePorts().PlayerLists().GetCurrentTrackId());
    } else {
        entry = FindListEntry(player.InterfacePorts().PlayerLists().FindPlayList(
                                  static_cast<int32_t>(source.listKind), source.listId),
                              source.entryId);
    }
    // An entry that left its list is not a failure: the answer is true with `found` left as the
    // caller set it.
    if (entry == nullptr) return true;
    source.found = true;
    source.entryStart = entry->start;
    source.entryLength = entry->duration;
    ReadTrackSpan(*entry, source);
    const std::string path = entry->FullPath();
    const char* mime = fs::MimeTypeFromPath(path.c_str(), 0);
    source.mpeg = mime != nullptr && strcasecmp(mime, "audio/mpeg") == 0;
    if (source.currentTrack) {
        // The length the player's range is made on: the entry's, else what
        // the library or the file gave.
        source.fullLength = entry->duration > 0 ? entry->duration : source.trackLength;
        // The player holds one range adjustment, tagged with its track. One made for another track
        // is not reported, and the range fields keep the caller's values.
        if (player.InterfacePorts().RangeAdjustment().trackGuid == entry->id) {
            source.rangeStart = player.InterfacePorts().RangeAdjustment().startAdded;
            source.rangeEndAdjust = player.InterfacePorts().RangeAdjustment().lengthAdded;
        }
    }
    return true;
}

void ApplyTrackPosition(CPlayerInterface& player, const STrackPositionApply& apply) {
    SPlayRange range;
    if (apply.currentTrack) {
        range.trackGuid = apply.rangeTrackId;
        range.startAdded = apply.rangeStart;
        range.lengthAdded = apply.rangeEndAdjust;
    } else {
        CPlayList* list =
            player.InterfacePorts().PlayerLists().FindPlayList(apply.listKind, apply.listId);
        PLEntry* entry = FindListEntry(list, apply.entryId);
        // Returning before anything is written also keeps `list` from being read below when the
        // lookup found nothing.
        if (entry == nullptr) return;
        entry->start = apply.entryStart;
        entry->duration = apply.entryLength;
        if (list->type == kListPlaylistFile) {
            // An M3U8 file is written in the extended style, whatever style
            // it was read in: only "#EXTPOS" keeps the range for the next
            // read.
            const bool saved =
                list->fileKind == static_cast<uint32_t>(kFileKindM3u) && apply.entryStart >= 0
                    ? list->WriteM3U8(list->filePath, 1)
                    : list->SaveToPlaylistFile();
            if (!saved) ListsHost().ReportPlaylistNotSaved(*list);
            player.InterfacePorts().Screens().PostListRefreshByIndex(0, false);
        }
    }
    player.InterfacePorts().EndPendingAction();
    // Entry mode passes null because its new start and length already stand in the entry; `range`
    // is filled for the current track alone.
    player.InterfacePorts().ApplyPlayRange(apply.currentTrack ? &range : nullptr);
    player.InterfacePorts().SeekToFraction(-1, false, true);
}

}  // namespace ovix::mp::ui
