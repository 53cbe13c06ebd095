// The small switches of the interface, the platform and the lists: keeping
// the screen awake, full screen and rotation, the media button and its
// signal, Bluetooth, the proximity sensor, audio focus, the library's sort
// and grouping options, the play queue's and the playlists' rules,
// scrobbling and rating. Each setter keeps its option where the settings
// row reads and writes it, marks that row changed (not while the stored
// settings load: the row is what they came from) and then tells the
// platform, posts a task or refreshes what shows the option. Also the
// time-text formats, the full save and the delayed command post.
//
// Threads: the main thread, under the global player lock.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "db/db.h"
#include "player/core/player_posts.h"
#include "player/host/host_part_data.h"
#include "player/host/player_object.h"
#include "player/lists/browse_categories.h"
#include "player/lists/track_ratings.h"
#include "player/ports/host_ports.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/player_hosts.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "services/app_log.h"
#include "settings/setting_areas.h"
#include "util/store_changed.h"

namespace ovix::mp {

namespace switches {

// The browser's layers a sort change keeps in the current category.
constexpr int32_t kKeptSortLayers = 2;
// A delayed command: queued as a platform request, a millisecond on. (The
// at-once and cancel bits together would remove queued commands instead.)
constexpr int32_t kDelayedCommandMs = 1;
// The bounds of the media-button signal's volume (its row's range).
constexpr float kSignalVolumeMin = 0.01f;
constexpr float kSignalVolumeMax = 1.0f;
// While the settings load, the list row is left as the load found it.
constexpr uint32_t kAreaPlistBit = 1u << settings::kAreaPlist;

// The option's row is marked for the next save, except while the stored
// settings are applied: they came from that row.
void MarkChanged(host::IHostPorts& ports, uint32_t area) {
    if (!ports.LoadingSettings()) ports.SetDirtyFlag(area);
}

void Notify(bool notify, const char* key) {
    if (notify) platform::NotifySettingChanged(key);
}

// Sets or clears the category's bit of a mask option; true when it changed.
bool StoreCategoryBit(uint32_t& mask, int32_t category, bool on) {
    if (category < 0 || category >= 32) {
        util::LogWarning("MP", "switches: category %d has no bit of its own; nothing changes",
                         category);
        return false;
    }
    const uint32_t bit = 1u << category;
    return util::StoreIfChanged(mask, on ? (mask | bit) : (mask & ~bit));
}

bool StoreCategoryBit(int32_t& mask, int32_t category, bool on) {
    uint32_t bits = static_cast<uint32_t>(mask);
    const bool changed = StoreCategoryBit(bits, category, on);
    mask = static_cast<int32_t>(bits);
    return changed;
}

// Whether a sort mode is one the row keeps (0 to 13); another is refused.
bool SortModeValid(int32_t mode, const char* key) {
    if (mode >= 0 && mode <= 13) return true;
    util::LogWarning("MP", "switches: %s %d is not a sort mode; the option stays", key, mode);
    return false;
}

// The media-button signal is the action tone (PlayActionTone), made once at
// the tone volume and kept for the program's life: with the option off it
// only stops playing, so there is nothing to release, and the option's
// volume is the settings row's alone.
void TellSignalSound(bool release, float volume, float oldVolume) {
    (void)release;
    (void)volume;
    (void)oldVolume;
}

}  // namespace switches

using switches::MarkChanged;
using switches::Notify;

// ---- screen awake ---------------------------------------------------------------

void CPlayerHost::SetWakeLock(bool on) {
    if (!util::StoreIfChanged(MutableRowValues().WakeLock, on)) return;
    MarkChanged(HostPorts(), settings::kAreaMisc);
    HostPorts().PostWakeLockUpdate();
}

void CPlayerHost::SetPowerLock(bool on) {
    if (!util::StoreIfChanged(MutableRowValues().PowerLock, on)) return;
    MarkChanged(HostPorts(), settings::kAreaMisc);
    HostPorts().PostWakeLockUpdate();
}

void CPlayerHost::SetPlayLock(bool on) {
    if (!util::StoreIfChanged(MutableRowValues().PlayLock, on)) return;
    MarkChanged(HostPorts(), settings::kAreaMisc);
    HostPorts().PostWakeLockUpdate();
}

void CPlayerHost::SetWakeRequestLyrics(bool on) { HostPart().SetWakeRequestLyrics(on); }

void CPlayerHost::SetWakeRequestClock(bool on) { HostPart().SetWakeRequestClock(on); }

// ---- platform switches ------------------------------------------------------------

void CPlayerHost::SetScrobbling(bool on, bool notify) {
    if (util::StoreIfChanged(MutableRowValues().ScrobbleLastFM, on))
        MarkChanged(HostPorts(), settings::kAreaMisc);
    Notify(notify, "ScrobbleLastFM");
    if (on) HostPorts().PostNowPlayingUpdate();
}

void CPlayerHost::SetClockMode(int32_t value) {
    if (value != 0 && value != 1) {
        util::LogWarning("MP", "switches: clock mode %d is neither 0 nor 1; the option stays",
                         value);
        return;
    }
    if (util::StoreIfChanged(MutableRowValues().ClockMode, value))
        MarkChanged(HostPorts(), settings::kAreaMisc);
}

void CPlayerHost::SetAlbumArtFlag(uint32_t value) {
    if (!HostPart().SetAlbumArtFlag(value)) return;
    if (HostPart().AlbumArtFlag() == 0) HostPorts().RefreshAlbumArtItem();
}

void CPlayerHost::SetFullScreen(bool on) {
    if (!util::StoreIfChanged(MutableRowValues().FullScreen, on)) return;
    MarkChanged(HostPorts(), settings::kAreaMisc);
    if (!HostPorts().InterfaceBuilt()) return;
    HostPorts().RequestLayout();
    platform::NotifySettingChanged("FullScreen");
}

void CPlayerHost::SetMediaButton(bool on, bool notify) {
    if (!util::StoreIfChanged(MutableSettings().MediaButton, on)) return;
    MarkChanged(HostPorts(), settings::kAreaMisc);
    Notify(notify, "MediaButton");
}

void CPlayerHost::SetMediaButtonLongPress(int32_t value, bool notify) {
    if (!util::StoreIfChanged(MutableRowValues().MediaButtonLPress, value != 0)) return;
    MarkChanged(HostPorts(), settings::kAreaMisc);
    Notify(notify, "MediaButtonLPress");
}

void CPlayerHost::SetMediaButtonSignal(int32_t value) {
    const bool on = value != 0;
    if (!util::StoreIfChanged(MutableRowValues().MediaButtonSignal, on)) return;
    MarkChanged(HostPorts(), settings::kAreaMisc);
    if (!on) switches::TellSignalSound(true, 0.0f, 0.0f);
}

void CPlayerHost::SetMediaButtonSignalVolume(float volume) {
    if (!(volume >= switches::kSignalVolumeMin && volume <= switches::kSignalVolumeMax)) {
        util::LogWarning("MP", "switches: signal volume %g is outside 0.01..1; the option stays",
                         static_cast<double>(volume));
        return;
    }
    const float old = Settings().MediaButtonSignalVolume;
    if (!util::StoreIfChanged(MutableSettings().MediaButtonSignalVolume, volume)) return;
    MarkChanged(HostPorts(), settings::kAreaMisc);
    switches::TellSignalSound(false, volume, old);
}

void CPlayerHost::SetA2dpOption(bool value, bool notify) {
    if (util::StoreIfChanged(MutableSettings().A2DP, value))
        MarkChanged(HostPorts(), settings::kAreaMisc);
    Notify(notify, "A2DP");
}

void CPlayerHost::SetProximityControl(bool value, bool notify) {
    if (ProximityControl() != value) {
        StoreProximityControl(value);
        MarkChanged(HostPorts(), settings::kAreaMisc);
    }
    Notify(notify, "ProximityCtrl");
}

void CPlayerHost::SetAudioFocus(bool on) {
    if (!util::StoreIfChanged(MutableRowValues().AudioFocus, on)) return;
    MarkChanged(HostPorts(), settings::kAreaMisc);
    platform::NotifySettingChanged("AudioFocus");
}

void CPlayerHost::SetAutoRotate(bool on, bool notify) {
    if (util::StoreIfChanged(MutableSettings().AutoRotate, on))
        MarkChanged(HostPorts(), settings::kAreaMisc);
    // A screen that may no longer rotate goes back to its docked layout.
    if (!on && HostPorts().InterfaceBuilt())
        HostPorts().ApplyOrientationLayout(Settings().RotateDockLandscape
                                               ? CPlayerState::kLayoutLandscape
                                               : CPlayerState::kLayoutPortrait,
                                           false);
    Notify(notify, "AutoRotate");
}

void CPlayerHost::SetRotateDockLandscape(bool on, bool notify) {
    if (util::StoreIfChanged(MutableSettings().RotateDockLandscape, on))
        MarkChanged(HostPorts(), settings::kAreaMisc);
    Notify(notify, "RotateDockLandscape");
}

void CPlayerHost::SetRatingEnabled(bool on) {
    if (!util::StoreIfChanged(MutableRowValues().Rating, on)) return;
    // Off, the current track keeps no rating record.
    if (!on) HostPorts().ForgetRatingRecord();
    MarkChanged(HostPorts(), settings::kAreaMisc);
    MarkChanged(HostPorts(), settings::kAreaUi);
    HostPorts().PostRatingRefresh();
    if (!InterfaceSuspended() && !InBackground())
        PostLibraryRefresh(false, false);
    else if (InBackground())
        HostPorts().RequestLayout();
}

// ---- library sort and grouping ----------------------------------------------------

void CPlayerHost::StepBrowserBackForSort() {
    if (HostPorts().GetBrowserStackSize(HostPorts().CurrentBrowserCategory()) >
        switches::kKeptSortLayers)
        HostPorts().TruncateCurrentBrowserStack(switches::kKeptSortLayers);
}

void CPlayerHost::SetSortSources(int32_t mode) {
    if (!switches::SortModeValid(mode, "SortSources")) return;
    if (!util::StoreIfChanged(MutableRowValues().SortSources, mode)) return;
    // Sorted sources drop the order the user gave them by hand, which the
    // playback-behaviour row keeps.
    if (mode != 0) {
        HostPorts().SetSourceOrder({});
        MarkChanged(HostPorts(), settings::kAreaPlistBehaviour);
    }
    // The sources' category lists them anew.
    HostPorts().PostListRefresh(static_cast<int32_t>(kListSource), 0);
    MarkChanged(HostPorts(), settings::kAreaMisc);
}

void CPlayerHost::ResortArtistsOrComposers(int32_t category) {
    if (CDb* db = GetPlayerDatabase()) db->ClearLibraryCache();
    if (!HostPorts().InterfaceBuilt()) return;
    StepBrowserBackForSort();
    if (HostPorts().TopListShown()) HostPorts().RefreshCategory(category);
}

void CPlayerHost::SetSortArtistAlbums(int32_t mode) {
    if (!switches::SortModeValid(mode, "SortArtistAlbums")) return;
    if (!util::StoreIfChanged(MutableRowValues().SortArtistAlbums, mode)) return;
    MarkChanged(HostPorts(), settings::kAreaMisc);
    ResortArtistsOrComposers(kBrowseArtists);
}

void CPlayerHost::SetSortComposerAlbums(int32_t mode) {
    if (!switches::SortModeValid(mode, "SortComposerAlbums")) return;
    if (!util::StoreIfChanged(MutableRowValues().SortComposerAlbums, mode)) return;
    MarkChanged(HostPorts(), settings::kAreaMisc);
    ResortArtistsOrComposers(kBrowseComposers);
}

void CPlayerHost::SetSortAlbums(int32_t mode) {
    if (!switches::SortModeValid(mode, "SortAlbums")) return;
    if (!util::StoreIfChanged(MutableRowValues().SortAlbums, mode)) return;
    if (CDb* db = GetPlayerDatabase()) db->ResortAlbums();
    if (HostPorts().InterfaceBuilt() && HostPorts().TopListShown())
        HostPorts().RefreshCategory(kBrowseAlbums);
    MarkChanged(HostPorts(), settings::kAreaMisc);
}

bool CPlayerHost::SetGroupAlbumArt(int32_t category, bool on) {
    if (!switches::StoreCategoryBit(MutableSettings().UIGroupAArt, category, on)) return false;
    MarkChanged(HostPorts(), settings::kAreaMisc);
    if (HostPorts().InterfaceBuilt()) {
        StepBrowserBackForSort();
        HostPorts().RefreshCategory(category);
    }
    return true;
}

bool CPlayerHost::SetGroupTileView(int32_t category, bool on) {
    uint32_t mask = HostPart().TileViewMask();
    if (!switches::StoreCategoryBit(mask, category, on)) return false;
    HostPart().SetTileViewMask(mask);
    MarkChanged(HostPorts(), settings::kAreaMisc);
    if (HostPorts().InterfaceBuilt()) PostLibraryRefresh(false, false);
    return true;
}

bool CPlayerHost::SetGroupAllSongs(int32_t category, bool on) {
    if (!switches::StoreCategoryBit(MutableSettings().GroupAllSongs, category, on)) return false;
    MarkChanged(HostPorts(), settings::kAreaMisc);
    if (HostPorts().InterfaceBuilt()) PostLibraryRefresh(false, false);
    return true;
}

// ---- play queue and playlists -----------------------------------------------------

CPlayList* CPlayerHost::LoadedQueue() {
    return HostPorts().FindPlayList(static_cast<int32_t>(kListQueue), kQueueListId);
}

void CPlayerHost::SetQueueDynamic(bool on) {
    if (!util::StoreIfChanged(MutableRowValues().QueueDynamic, on)) return;
    MarkChanged(HostPorts(), settings::kAreaMisc);
    if (CPlayList* queue = LoadedQueue()) queue->dynamicQueue = on ? 1 : 0;
}

void CPlayerHost::SetQueueUnique(bool on) {
    if (!util::StoreIfChanged(MutableRowValues().QueueUnique, on)) return;
    MarkChanged(HostPorts(), settings::kAreaMisc);
    CPlayList* queue = LoadedQueue();
    if (queue == nullptr) return;
    queue->unique = on ? 1 : 0;
    if (on && queue->RemoveDuplicates() > 0) {
        queue->RebuildIndex();
        if (HostPorts().InterfaceBuilt())
            HostPorts().RefreshListViews(static_cast<int32_t>(kListQueue));
    }
}

void CPlayerHost::SetQueueRandom(bool on) {
    if (!util::StoreIfChanged(MutableRowValues().QueueRandom, on)) return;
    MarkChanged(HostPorts(), settings::kAreaMisc);
    CPlayList* queue = LoadedQueue();
    if (queue == nullptr) return;
    queue->randomInsert = on ? 1 : 0;
    if (on && queue->ShuffleEntries()) {
        queue->RebuildIndex();
        if (HostPorts().InterfaceBuilt())
            HostPorts().RefreshListViews(static_cast<int32_t>(kListQueue));
    }
}

void CPlayerHost::SetPlaylistUnique(bool on) {
    if (!util::StoreIfChanged(MutableRowValues().PlaylistUnique, on)) return;
    MarkChanged(HostPorts(), settings::kAreaMisc);
    for (const auto& [key, list] : HostPorts().OpenLists())
        if (list != nullptr && list->type == kListPlaylistFile) list->unique = on ? 1 : 0;
}

void CPlayerHost::PostLibraryRefresh(bool first, bool second) {
    HostPorts().PostListsRefresh(false, first, second);
}

// ---- time texts, the full save, delayed commands ----------------------------------

const char* CPlayerHost::TimeFormat(bool longForm) const { return HostPart().TimeFormat(longForm); }

void CPlayerHost::UpdateTimeFormats() {
    HostPart().SetClockHundredths(HostPorts().IsRecorderCapturing());
    if (HostPorts().InterfaceBuilt()) HostPorts().RefreshTimeTexts();
}

void FormatTimeText(const char* format, int64_t ms, char (&text)[32]) {
    if (ms < 0) ms = 0;
    const int hours = static_cast<int>(ms / 3600000);
    const int minutes = static_cast<int>((ms / 60000) % 60);
    const int seconds = static_cast<int>((ms / 1000) % 60);
    const int hundredths = static_cast<int>((ms / 10) % 100);
    if (format != nullptr && std::strcmp(format, host::CHostPart::kLongTimeFormatHundredths) == 0)
        std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", hours, minutes, seconds,
                      hundredths);
    else if (format != nullptr && std::strcmp(format, host::CHostPart::kLongTimeFormat) == 0)
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, seconds);
    else
        std::snprintf(text, sizeof text, "%02d:%02d", minutes, seconds);
}

void CPlayerHost::SaveAllSettings() {
    uint32_t all = 0xFFFFFFFFu;
    // The list row keeps what the load found while the stored settings apply.
    if (HostPorts().LoadingSettings()) all &= ~switches::kAreaPlistBit;
    HostPorts().MarkDirtyAreas(all);
    HostPorts().SaveSettings(true);
}

void CPlayerHost::PostCommandDelayed(int32_t command) {
    HostPorts().PostCommand(command, kCommandPlatform, 0, 0, switches::kDelayedCommandMs);
}

}  // namespace ovix::mp
