// Playing an entry of a list the user tapped, and the pending-load state that
// keeps slow sources off the main thread: the load is marked by the hash of
// its name, and answers for another name are dropped. Main thread under the
// global player lock, except the two posts that say otherwise.
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "db/db.h"
#include "db/radio_stations.h"
#include "oxalib/file.h"
#include "oxalib/hash.h"
#include "player/lists/list_progress_view.h"
#include "player/lists/lists_part.h"
#include "player/lists/lists_part_data.h"
#include "player/ports/lists_ports.h"
#include "player/ports/player_hosts.h"
#include "player/state/list_play_values.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_types.h"
#include "playlists/play_list.h"
#include "playlists/resume_refs.h"
#include "util/places/url_coding.h"
#include "util/tables/library_tables.h"

namespace ovix::mp {

namespace {

// Starts what the user picked, a list entry or a radio station, and runs the pending mark and
// notice of a source that opens in the background. PlayListEntry settles the list's modes and
// place, activates the list, then starts the entry through the port. The URL and station paths set
// the mark with BeginPendingLoad before they post the open, so that the answer can be matched with
// it. The mark, the pending URL and the notice are kept behind Ports(), and ClearPendingLoad takes
// them down.
constexpr const char* kUrlSourceKey = "SRC<url>";

// The entry at a {group, entry} place of a list, and its position.
PLEntry* EntryAtPlace(CPlayList& list, const CPlayerState::SListPosition& place, PLPosition& at) {
    // Both indexes count from 0, so in a list of one group the place {1, 0} is refused by the next
    // test, 1 >= 1. at.group may already be set when the entry index is refused, so `at` counts
    // only with a non-null answer.
    if (place.group < 0 || place.entry < 0) return nullptr;
    if (static_cast<std::size_t>(place.group) >= list.groups.size()) return nullptr;
    at.group = std::next(list.groups.begin(), place.group);
    PLGroup* group = *at.group;
    if (static_cast<std::size_t>(place.entry) >= group->entries.size()) return nullptr;
    at.entry = std::next(group->entries.begin(), place.entry);
    return *at.entry;
}

using lists::SLoadAgainArgs;
// PostLoadRedirect copies the struct byte by byte into the payload's args block; a struct that
// outgrows the block stops the build here instead of overrunning it.
static_assert(sizeof(SLoadAgainArgs) <= sizeof(STaskPayload<kTaskLoadAgain>::args));

}  // namespace

// A null position means continuing where the list stands, by its resume text or its database row.
// False can also come after the list was activated or the old sound stopped, so a caller can't
// read it as nothing having changed.
bool CPlayerLists::PlayListEntry(CPlayList* list, const CPlayerState::SListPosition* position) {
    if (list == nullptr) return false;
    const bool wasActive = list == ActiveList();
    PLEntry* entry = nullptr;
    PLPosition at{};
    // The stored progress and the entry it was stored for.
    int64_t progress = 0;
    int64_t progressOf = -1;

    if (position != nullptr) {
        if (wasActive) {
            entry = EntryAtPlace(*list, *position, at);
            if (entry == nullptr) return false;
        } else {
            if (Ports().Settings().PbModeType == kLoopList)
                list->wrapAround = Ports().Settings().PbMode ? 1 : 0;
            if ((list->shuffle != 0) != Ports().Settings().Shuffle)
                list->SetShuffle(Ports().Settings().Shuffle, false);
            entry = EntryAtPlace(*list, *position, at);
        }
    } else {
        bool restored = false;
        SResumeReference reference;
        // Resume text already in the list wins, and the database isn't asked. If it does not
        // parse, progress stays 0 and progressOf -1, so an entry started below begins at its
        // beginning.
        if (!list->resumeText.empty()) {
            if (ParseResumeReference(reference, list->resumeText)) {
                progress = reference.progress;
                progressOf = reference.entryId;
            }
        } else if (CDb* db = GetPlayerDatabase()) {
            CListProgressView view(*list, Ports().Settings().Shuffle);
            SResumeTarget target;
            if (db->LoadPlayListProgress(view, target)) {
                if (ParseResumeReference(reference, list->resumeText)) {
                    progress = reference.progress;
                    progressOf = reference.entryId;
                }
                restored = target.found;
            }
        }
        // Read after the load, since the load can move the list's position through the view's
        // MakeCurrent.
        at = list->position;
        if (!wasActive) {
            if (Ports().Settings().Shuffle) {
                // A restored shuffle order is kept; a new one is begun just for an unshuffled list
                // with nothing restored. The position is read again because the new shuffle may
                // have moved it.
                if (list->shuffle == 0 && !restored) {
                    list->SetShuffle(true, true);
                    at = list->position;
                }
                if (Ports().Settings().PbModeType == kLoopList)
                    list->wrapAround = Ports().Settings().PbMode ? 1 : 0;
            } else {
                list->SetShuffle(false, false);
            }
        }
        entry = list->EntryAt(at);
        if (wasActive && entry == nullptr) return false;
    }

    if (!wasActive) {
        // With both flags false the activation starts nothing and applies no modes, which were
        // settled above. The entry is looked up again from `at`, so the pointer from before the
        // call isn't relied on.
        ActivatePlayList(list, false, false);
        entry = list->EntryAt(at);
        if (entry == nullptr) return false;
    }

    // Only a sound that can hand over to the entry keeps playing.
    if (!(Ports().IsPlaying() && Ports().CanPrepareTransition(entry))) Ports().StopSoundState(true);

    bool crossfaded = false;
    // Tapping the entry that already is the active list's current track opens nothing: the code
    // goes on to the play command, and the stored progress is not used.
    if (!(wasActive && GetCurrentTrackId() == static_cast<int64_t>(entry->id))) {
        list->SetCurrentPos(at);
        // The progress is its own entry's: a list that no longer holds that
        // entry, or stands at another (a shuffle begun anew), starts the
        // entry it stands at from its beginning.
        if (static_cast<int64_t>(entry->id) != progressOf) progress = 0;
        // The start position is set for this one start and put back to {0, 0} right after, on
        // success and failure alike, so that a later start doesn't inherit it.
        Ports().ResumeNextStartAt(lists::ResumePairFor(entry->start, entry->duration, progress));
        const bool started = Ports().StartEntryOrCrossfade(entry, crossfaded);
        Ports().ResumeNextStartAt({0, 0});
        // A start that answers false with an open pending isn't a failure: the source is still
        // being opened in the background.
        if (!started && Ports().PendingOpen() == 0) return false;
    }
    if (!crossfaded || Ports().PendingOpen() != 0)
        Ports().PostCommand(lists::kPlayCommand, 1, 0, 0, 1);
    // The rows of the shown list were bound before the start: bound anew they
    // mark the entry that is current now.
    if (!Ports().InterfaceSuspended()) Ports().ReattachBrowserListView();
    return true;
}

bool CPlayerLists::PlayRadioStation(uint64_t stationId, const char* url) {
    CDb* db = GetPlayerDatabase();
    if (db == nullptr || db->FindRadioStation(stationId) == nullptr) return false;
    const bool play = !Lists().StateRestoring();
    if (url != nullptr && *url != '\0') {
        PostSourceLoad(url, kUrlSourceKey, true, play, 0, 0, nullptr);
        return true;
    }
    // The station's own stream, opened in the background under its name.
    SRadioStation station;
    if (!db->FindRadioStation(stationId, station) || station.url.empty()) return false;
    CPlayerState::SStationRecord record;
    record.id = stationId;
    const util::WString& name = station.info.name;
    if (name.length() != 0)
        record.name.assign(reinterpret_cast<const char16_t*>(name.c_str()), name.length());
    record.present = 0;
    OpenUrlAsync(station.url.c_str(), false, &record, play);
    return true;
}

void CPlayerLists::BeginPendingLoad(const char* name, bool play) {
    const std::string text = name != nullptr ? name : "";
    if (Ports().CurrentSound() == 0) Ports().ClearTrackTimes(false, false);
    // The mark is made from the name's exact bytes, so an answer has to come back under the same
    // spelling. OpenUrlAsync therefore passes the decoded text both here and to PostUrlOpen as the
    // name.
    Ports().BeginPendingLoad(static_cast<int64_t>(oxa::hash::hash_bytes(
                                 text.data(), static_cast<uint32_t>(text.size()))),
                             play);
    Ports().SetPendingUrl(text.c_str());
    if (Ports().PlayWhenLoaded() && !Ports().InterfaceSuspended()) Ports().RefreshListViews(0);
    Ports().ShowLoadingNotice();
    Ports().PostNowPlayingUpdate();
}

void CPlayerLists::ReleaseHeldOpen() { Lists().ReleaseHeldShare(); }

void CPlayerLists::ClearPendingLoad() {
    Ports().EndPendingLoad();
    Ports().SetPendingUrl(nullptr);
    Ports().TakeDownNotice();
}

void CPlayerLists::UpdateLoadNotice(bool loading, util::EOpenFailure why) {
    if (loading) {
        if (Ports().PlayWhenLoaded() && !Ports().InterfaceSuspended()) Ports().RefreshListViews(0);
        Ports().ShowLoadingNotice();
    } else {
        Ports().CloseCurrentSound(true, true, true);
        Ports().ShowFailedNotice(why);
    }
    Ports().PostNowPlayingUpdate();
}

void CPlayerLists::PostSourceLoad(const char* name, const char* sourceKey, bool standalone,
                                  bool playWhenLoaded, int64_t resumeProgress,
                                  int64_t resumePosition,
                                  const CPlayerState::SStationRecord* station) {
    // A station record has no use before the stream tables take it.
    (void)station;
    // Marked before the post, so the answer can't arrive ahead of the mark it is checked against.
    BeginPendingLoad(name, playWhenLoaded);
    PostStreamOpen(name, sourceKey, standalone, playWhenLoaded, resumeProgress, resumePosition);
}

void CPlayerLists::PostLoadRedirect(const char* name, const char* sourceKey, bool standalone,
                                    bool playWhenLoaded, int64_t resumeProgress,
                                    int64_t resumePosition,
                                    const CPlayerState::SStationRecord* station) {
    // The block carries no station record; the redirected load goes on as a
    // plain source.
    (void)station;
    STaskPayload<kTaskLoadAgain>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskLoadAgain>(RegisteredTaskBody(kTaskLoadAgain), &payload);
    if (task == nullptr) return;
    if (payload != nullptr) {
        payload->url = new std::string(name != nullptr ? name : "");
        payload->ids = nullptr;
        // sourceKey travels as a pointer, not as a copy, so its text must outlive the task, as a
        // constant such as kUrlSourceKey does. The name above is copied to the heap and goes with
        // the payload.
        const SLoadAgainArgs args{sourceKey, resumeProgress, resumePosition,
                                  static_cast<uint8_t>(playWhenLoaded ? 1 : 0),
                                  static_cast<uint8_t>(standalone ? 1 : 0)};
        std::memcpy(payload->args, &args, sizeof args);
    }
    Ports().PostTaskReplace(task);
}

void CPlayerLists::PostOpenUrl(const char* urlOrPath, int descriptor) {
    STaskPayload<kTaskOpenUrl>* payload = nullptr;
    oxautil::EventObject* task = MakeTaskOf<kTaskOpenUrl>(nullptr, &payload);
    if (task == nullptr) return;
    if (payload != nullptr) {
        payload->url = new std::string(urlOrPath != nullptr ? urlOrPath : "");
        payload->fd = descriptor;
    }
    Ports().PostTaskReplace(task);
}

void CPlayerLists::OpenUrlAsync(const char* url, bool remember,
                                const CPlayerState::SStationRecord* station, bool play) {
    (void)remember;
    (void)station;
    // Copied before the stop and close calls below, so the text stays valid even if the caller's
    // pointer belongs to the sound being closed.
    const std::string given = url != nullptr ? url : "";
    std::string decoded;
    util::UrlDecode(decoded, given.data(), given.size(), false);
    if (Ports().CurrentSound() != 0) {
        Ports().StopSoundState(true);
        Ports().CloseCurrentSound(true, true, true);
    }
    Ports().DiscardPendingLoadFollowUps();
    BeginPendingLoad(decoded.c_str(), play);
    // The open gets the URL as given, escapes included, and the decoded text as its name: for
    // a%20b the load is marked and named "a b".
    PostUrlOpen(given.c_str(), decoded.c_str(), play);
}

CPlayList* CPlayerLists::FindOrLoadPlayList(int32_t listKind, uint64_t id, CPlayList** loaded) {
    if (loaded != nullptr) *loaded = nullptr;
    if (CPlayList* open = FindPlayList(listKind, id)) return open;
    CPlayList* list = OpenPlayList(listKind, id, true, nullptr);
    // `loaded` is filled just for a list opened by this call, so a caller can tell it from one
    // that was open before, for which it stays null.
    if (loaded != nullptr) *loaded = list;
    return list;
}

CPlayList* CPlayerLists::FindQueuePlayList(uint64_t id, bool load) {
    if (CPlayList* open = FindPlayList(kListQueue, id)) return open;
    return load ? OpenPlayList(kListQueue, id, true, nullptr) : nullptr;
}

void CPlayerLists::ShowCategory(int32_t listKind, bool recount) {
    if (!Ports().HasBrowserLayer()) return;
    const auto category =
        static_cast<int32_t>(util::ListKindToBrowseCategory(static_cast<uint32_t>(listKind)));
    // Valid categories run from 0 to kCategoryCount - 1; a list kind that maps outside them has
    // nothing to refresh.
    if (category < 0 || category >= CPlayerState::kCategoryCount) return;
    Ports().RefreshCategory(category);
    if (recount) Ports().RefreshCategoryCount(category, true);
}

}  // namespace ovix::mp
