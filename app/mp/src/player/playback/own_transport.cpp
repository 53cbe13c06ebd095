// The player's side of its own renderer's AVTransport: the renderer list
// (kind 23) a control point's URIs fill, the commands it sends, and the
// state it reads back. Every call here runs on the main thread except
// `TransportCommand`, which only posts or queues.
#include "player/playback/own_transport.h"

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "player/core/event_bus.h"
#include "player/core/player_commands.h"
#include "player/core/player_instance.h"
#include "player/core/player_posts.h"
#include "player/core/tasks_part.h"
#include "player/playback/playback_part.h"
#include "player/playback/sound_open.h"
#include "player/playback/transport_steps.h"
#include "player/state/engine_options.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "sfx/tag_collection.h"
#include "upnp/srv/device_host.h"
#include "upnp/srv/transport.h"

namespace ovix::mp {
namespace {

using upnp::srv::STransportSnapshot;

// The tags the last URI came with (one reference), none when it gave fewer
// than three. Main thread.
ovix::sfx::ITagCollection* g_pending_tags = nullptr;

// The URIs as the control point gave them, by entry id, for the renderer
// entries whose fetch differs from them (a fragment dropped): the renderer
// names its track by what it was given. Main thread.
std::map<uint64_t, std::string> g_given_uris;

// The renderer entries whose metadata named a finite track, by id, and
// whether the next URI given is one. Main thread.
std::set<uint64_t> g_track_entries;
bool g_next_is_track = false;

// A seek that came while the renderer's entry had no open sound yet (its
// Play still on its way, or its server still answering): the place that
// entry's play starts from, by entry id (0 none). `at_start` when the start
// was handed it, so the opened sound begins there; otherwise the sound is
// moved there once it opens. Main thread.
struct SKeptStart {
    uint64_t entry_id = 0;
    int64_t ms = 0;
    bool at_start = false;
};
SKeptStart g_kept_start;

// The renderer entry whose open failed (0 none): the transport reports the
// fault until another URI replaces the entry or its sound opens after all.
// A Play does not clear it: one that came after the failure (a slow machine
// takes the Play after a quick refusal) may open nothing again, and the
// status would then say OK over a transport that plays nothing. An atomic: the hooks that set and
// clear it run on either thread.
std::atomic<uint64_t> g_failed_entry{0};

void DropKeptStart(CPlayerPlayback& player) {
    if (g_kept_start.at_start) player.ResumeNextStartAt({0, 0});
    g_kept_start = {};
}

// What the renderer fetches for a URI: a fragment is never part of the
// request the server sees, only of the URI it reached the renderer in.
std::string FetchedUri(const std::string& uri) { return uri.substr(0, uri.find('#')); }

// The URI the control point gave for `entry`.
std::string GivenUri(const PLEntry& entry) {
    const auto found = g_given_uris.find(entry.id);
    return found != g_given_uris.end() ? found->second : entry.FullPath();
}

// The renderer list, made and registered the first time a URI comes.
CPlayList* RendererList(CPlayerPlayback& player, uint64_t list_id) {
    if (CPlayList* found =
            player.PlaybackPorts().PlayerLists().FindPlayList(kListRenderer, list_id))
        return found;
    auto* list = new CPlayList();
    list->type = kListRenderer;
    list->id = list_id;
    list->UpdateKey();
    list->Finalize();
    if (!player.PlaybackPorts().PlayerLists().RegisterPlayList(list)) {
        player.PlaybackPorts().PlayerLists().ReleasePlayList(list, nullptr);
        return nullptr;
    }
    return list;
}

PLEntry* NewRendererEntry(const std::string& uri, uint64_t entry_id) {
    auto* entry = new PLEntry();
    entry->path = FetchedUri(uri);
    if (entry->path != uri) g_given_uris[entry_id] = uri;
    if (g_next_is_track) g_track_entries.insert(entry_id);
    entry->pathStandalone = 1;
    entry->pathIsUrl = 1;
    entry->id = entry_id;
    return entry;
}

// Whether the sound open now is `entry`'s, its open not on its way.
bool SoundOpenFor(CPlayerPlayback& player, const PLEntry& entry) {
    const PLEntry* playing = player.PlayState().CurrentEntry();
    return player.PlayState().CurrentSound() != 0 && player.PlayState().PendingOpen() == 0 &&
           playing != nullptr && playing->id == entry.id;
}

void TransportSnapshot(STransportSnapshot& out) {
    CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>();
    if (player == nullptr) return;
    out.playing = player->PlayState().IsPlaying();
    // An open a stop has come to plays nothing when it answers: the renderer
    // is stopped, not on its way to a play.
    out.busy = player->PlaybackPorts().IsBusy() && !player->PlaybackPart().PendingLoad().Stopped();
    out.suspended = player->PlaybackPorts().Suspended();
    CPlayList* list = player->PlaybackPorts().PlayerLists().ActiveList();
    out.has_active_list = list != nullptr;
    out.renderer_list_active = list != nullptr && list->type == kListRenderer;
    out.reconnecting = out.renderer_list_active && playback::StreamReconnecting(*player);
    const PLEntry* entry = list != nullptr ? list->GetCurrentEntry() : nullptr;
    out.has_current_entry = entry != nullptr;
    if (entry != nullptr) {
        out.current_id = static_cast<int64_t>(entry->id);
        out.current_position = static_cast<uint32_t>(entry->ordinal < 0 ? 0 : entry->ordinal);
        out.entry_count = list->GetEntryCount();
    }
    out.has_current_sound = player->PlayState().CurrentSound() != 0;
    const PLEntry* sounding = player->PlayState().CurrentEntry();
    out.entry_sound = out.has_current_sound &&
                      (!out.renderer_list_active ||
                       (entry != nullptr && sounding != nullptr && sounding->id == entry->id));
    if (out.entry_sound) {
        const auto& at = playback::CurrentPlayPosition(*player);
        out.elapsed_ms = at.positionMs;
        out.remaining_ms = at.remainingMs;
        const int64_t total = at.positionMs + at.remainingMs;
        out.progress = total > 0 ? static_cast<double>(at.positionMs) / total : 0.0;
        player->GetSoundSourceName(player->PlayState().CurrentSound(), out.source_name);
        // The renderer's own entry plays what its URI named: it answers with
        // that URI, fragment and all.
        if (out.renderer_list_active && out.source_name == entry->FullPath())
            out.source_name = GivenUri(*entry);
        out.network_sound = playback::IsNetworkSound(*player);
    } else if (out.renderer_list_active && entry != nullptr) {
        // Its sound not open yet (or its open failed): the transport holds
        // its URI, with no length and no place yet.
        out.source_name = GivenUri(*entry);
        out.network_sound = entry->pathIsUrl != 0;
    }
    if (entry != nullptr && g_kept_start.entry_id == entry->id && !SoundOpenFor(*player, *entry))
        out.kept_start_ms = g_kept_start.ms;
    out.open_failed = entry != nullptr && out.renderer_list_active &&
                      g_failed_entry.load() == entry->id && !SoundOpenFor(*player, *entry);
}

void RendererPlayUri(uint64_t list_id, const std::string& uri, uint64_t entry_id) {
    CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>();
    if (player == nullptr) return;
    // A track whose stop still fades out was stopped: its stop ends now, or
    // the fade's end would stop the new URI's load after it and drop the
    // play a control point asks for meanwhile.
    const bool stopping = playback::StopFadeRunning(*player);
    if (stopping) player->EndRunningFade();
    const bool was_playing = player->PlayState().IsPlaying() && !stopping;
    // The same track keeps playing; only its tags may have changed.
    if (was_playing && player->PlayState().CurrentEntry() != nullptr &&
        GivenUri(*player->PlayState().CurrentEntry()) == uri) {
        if (g_next_is_track)
            g_track_entries.insert(player->PlayState().CurrentEntry()->id);
        else
            g_track_entries.erase(player->PlayState().CurrentEntry()->id);
        return;
    }
    CPlayList* list = RendererList(*player, list_id);
    if (list == nullptr) return;
    g_failed_entry.store(0);
    // A place sought on the entry this URI replaces is not the new one's.
    DropKeptStart(*player);
    player->PlaybackPorts().PlayerLists().ActivatePlayList(nullptr, true, true);
    list->Clear();
    g_given_uris.clear();
    g_track_entries.clear();
    PLEntry* entry = NewRendererEntry(uri, entry_id);
    list->AddEntry(entry, false);
    list->UpdateEntryTitles();
    list->RebuildIndex();
    list->SetCurrent(entry);
    entry->release();
    player->PlaybackPorts().PlayerLists().ActivatePlayList(list, true, true);
    if (was_playing) player->PlaybackPorts().PostCommand(kCommandPlay, 0x85, 0, 0, 0);
}

void RendererQueueNextUri(uint64_t list_id, const std::string& uri, uint64_t entry_id) {
    CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>();
    if (player == nullptr) return;
    CPlayList* list = RendererList(*player, list_id);
    if (list == nullptr) return;
    PLEntry* entry = NewRendererEntry(uri, entry_id);
    list->AddEntry(entry, false);
    list->UpdateEntryTitles();
    list->RebuildIndex();
    entry->release();
}

void RendererRemoveEntry(uint64_t list_id, uint64_t entry_id) {
    CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>();
    if (player == nullptr) return;
    if (CPlayList* list =
            player->PlaybackPorts().PlayerLists().FindPlayList(kListRenderer, list_id)) {
        if (list->RemoveEntryById(entry_id)) list->RebuildIndex();
    }
    g_given_uris.erase(entry_id);
    g_track_entries.erase(entry_id);
}

// A seek to `ms` on the renderer's entry before its sound opened has no
// sound to move: it is kept as the place the entry's play starts from.
// False when there is a sound to seek (or no renderer entry).
bool KeepSeekAsStart(CPlayerPlayback& player, int64_t ms) {
    CPlayList* list = player.PlaybackPorts().PlayerLists().ActiveList();
    if (list == nullptr || list->type != kListRenderer) return false;
    const PLEntry* entry = list->GetCurrentEntry();
    if (entry == nullptr || SoundOpenFor(player, *entry)) return false;
    DropKeptStart(player);
    g_kept_start.entry_id = entry->id;
    g_kept_start.ms = ms;
    // A start not begun yet opens the sound there; one whose open is on its
    // way took its place already (or an earlier URI's sound still stands),
    // and the entry's sound is moved once open.
    if (player.PlayState().PendingOpen() == 0 && player.PlayState().CurrentSound() == 0) {
        player.ResumeNextStartAt({0, ms});
        g_kept_start.at_start = true;
    }
    return true;
}

// Once the kept entry's sound is open: moved to the kept place, unless it
// opened there (or past it). Another entry current drops the place.
void ApplyKeptStart() {
    if (g_kept_start.entry_id == 0) return;
    CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>();
    if (player == nullptr) return;
    CPlayList* list = player->PlaybackPorts().PlayerLists().ActiveList();
    const PLEntry* entry = list != nullptr ? list->GetCurrentEntry() : nullptr;
    if (entry == nullptr || entry->id != g_kept_start.entry_id) {
        DropKeptStart(*player);
        return;
    }
    if (!SoundOpenFor(*player, *entry)) return;
    const SKeptStart kept = g_kept_start;
    g_kept_start = {};
    // A start handed the place opened there; one that was not (another
    // way in than the entry's start) is moved now.
    if (kept.at_start && playback::CurrentPlayPosition(*player).positionMs >= kept.ms) return;
    player->SeekToMs(kept.ms, true);
}

void TransportCommand(int32_t command, int32_t first, int64_t second, int32_t way) {
    CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>();
    if (player == nullptr) return;
    if (command == commands::kSeek && way == upnp::srv::kRunNow && KeepSeekAsStart(*player, second))
        return;
    // A place sought on this track is not the one another track starts from.
    if (command == commands::kNextTrack || command == commands::kPreviousTrack)
        DropKeptStart(*player);
    switch (way) {
        case upnp::srv::kPostRenderer:
            // Queued, with the renderer bit the player heeds while the
            // renderer list is active.
            player->PlaybackPorts().PostCommand(command, 0x81, first, second, 1);
            break;
        case upnp::srv::kRunNow:
            player->PlaybackPorts().RunCommandNow(command, first, static_cast<int32_t>(second));
            break;
        case upnp::srv::kRewindIdle:
            player->PlaybackPorts().RemoveQueuedCommands(command);
            player->PlaybackPorts().QueueCommand(command, first, static_cast<int32_t>(second));
            break;
        default:
            player->PlaybackPorts().QueueCommand(command, first, static_cast<int32_t>(second));
            break;
    }
}

void RendererPendingTags(const std::vector<std::pair<std::string, std::string>>& tags) {
    ReleaseRendererTags();
    CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>();
    if (player == nullptr || tags.empty()) return;
    ovix::sfx::ITagCollection* made = CreateTagCollection();
    if (made == nullptr) return;
    for (const auto& [key, text] : tags) {
        // The key is a constant; the text is copied by the collection.
        const ovix::sfx::STagItem item{key.c_str(),
                                       ovix::sfx::kTagKindText,
                                       0,
                                       text.c_str(),
                                       static_cast<uint32_t>(text.size() + 1),
                                       0};
        made->Add(&item);
    }
    g_pending_tags = made;
    playback::RefreshTrackTags(*player, 1);
}

void RendererUriIsTrack(bool track) { g_next_is_track = track; }

void OnTransportPlayState(void*, const void*) {
    ApplyKeptStart();
    upnp::srv::NotifyTransportChanged(false);
}

void OnTransportUpdateTags(void*, const void* argument) {
    ApplyKeptStart();
    const auto* value = static_cast<const SEventArg*>(argument);
    // Only a track change refreshes the media.
    if (value != nullptr && value->value != 0) upnp::srv::NotifyTransportChanged(true);
}

}  // namespace

void NoteRendererOpenFailed(const PLEntry* entry, const std::string& path) {
    CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>();
    if (player == nullptr) return;
    CPlayList* list = player->PlaybackPorts().PlayerLists().ActiveList();
    const PLEntry* current =
        list != nullptr && list->type == kListRenderer ? list->GetCurrentEntry() : nullptr;
    if (current == nullptr) return;
    if (entry != nullptr ? entry->id != current->id : path != current->FullPath()) return;
    g_failed_entry.store(current->id);
    upnp::srv::NotifyTransportFault();
}

void InstallOwnTransportHooks() {
    upnp::srv::STransportHooks hooks;
    hooks.snapshot = &TransportSnapshot;
    hooks.play_uri = &RendererPlayUri;
    hooks.queue_next_uri = &RendererQueueNextUri;
    hooks.remove_entry = &RendererRemoveEntry;
    hooks.command = &TransportCommand;
    hooks.pending_tags = &RendererPendingTags;
    hooks.uri_is_track = &RendererUriIsTrack;
    upnp::srv::SetTransportHooks(hooks);
}

void SubscribeOwnTransport(CPlayerTasks& player) {
    player.SubscribeOnBus("DEVENT_TYPE__PLAY_STATE", &OnTransportPlayState);
    player.SubscribeOnBus("DEVENT_TYPE__UPDATE_TAGS", &OnTransportUpdateTags);
}

ovix::sfx::ITagCollection* RendererItemTags() {
    if (ovix::sfx::ITagCollection* item = CreateTagCollection()) {
        if (upnp::srv::GetRendererTrackTags(item) && item->GetCount() > 0) return item;
        item->Release();
    }
    if (g_pending_tags == nullptr) return nullptr;
    g_pending_tags->AddRef();
    return g_pending_tags;
}

bool RendererEntryIsTrack(const PLEntry& entry) { return g_track_entries.count(entry.id) != 0; }

void ReleaseRendererTags() {
    if (g_pending_tags != nullptr) g_pending_tags->Release();
    g_pending_tags = nullptr;
}

}  // namespace ovix::mp
