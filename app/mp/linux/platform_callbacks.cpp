#include "linux/platform_callbacks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fs/media_connection.h"
#include "linux/desktop_services.h"
#include "linux/folder_grants.h"
#include "linux/now_playing_art.h"
#include "linux/platform_actions.h"
#include "linux/platform_commands.h"
#include "linux/platform_state.h"
#include "linux/ui_queue.h"
#include "linux/view_controller.h"

namespace ovix::mp::host {
namespace {

// Bits of the now-playing record's state: the player plays; a track's open
// is on its way.
constexpr int32_t kNowPlayingStatePlaying = 1;
constexpr int32_t kNowPlayingStateOpening = 2;

// The display mode setting is read as at most 31 characters.
constexpr size_t kModeSettingSize = 32;

// The wait before the core checks an unchanged audio route again.
constexpr int32_t kRouteRecheckDelayMs = 1000;

size_t Length(const char* text) { return text == nullptr ? 0 : std::strlen(text); }

template <class Fn>
void Register(int32_t slot, Fn fn) {
    if (g_platform_state != nullptr) g_platform_state->log.Line("register callback %d", slot);
    APP_SetPlatformCallback(slot, reinterpret_cast<PlatformCallback>(fn));
}

}  // namespace

void MM_RegisterPlatformCallbacks() {
    // One line per slot, in kRegisteredCallbacks' order.
    Register(kCallbackDockRotation, &MM_OnForcedDisplayMode);
    Register(kCallbackSettingChanged, &MM_OnSettingChanged);
    Register(kCallbackShowKeyboard, &MM_OnKeyboard);
    Register(kCallbackBoostFrameRate, &MM_OnBoostFrameRate);
    Register(kCallbackGetSystemVolume, &MM_GetSystemVolume);
    Register(kCallbackSetSystemVolume, &MM_SetSystemVolume);
    Register(kCallbackGetPasteboardText, &MM_GetPasteboardText);
    Register(kCallbackVibrate, &MM_Vibrate);
    Register(kCallbackOpenUrl, &MM_OpenExternalUrl);
    Register(kCallbackSetNowPlayingInfo, &MM_SetNowPlayingInfo);
    Register(kCallbackRatingChanged, &MM_OnRatingChanged);
    Register(kCallbackNowPlayingPosition, &MM_SetNowPlayingPosition);
    Register(kCallbackLockScreenArtwork, &MM_SetNowPlayingArtwork);
    Register(kCallbackGetMediaDbConnection, &MM_GetMediaDbConnection);
    Register(kCallbackPostUiMessage, &MM_OnUiMessage);
    Register(kCallbackShareFiles, &MM_ShareFiles);
    Register(kCallbackCheckAudioRoute, &MM_OnRouteCheck);
    Register(kCallbackOpenFileSelector, &MM_OpenFileSelector);
    Register(kCallbackHasRecordPermission, &MM_HasRecordPermission);
    Register(kCallbackScheduleWakeAlarm, &MM_ScheduleWakeAlarm);
}

void MM_OnForcedDisplayMode(int32_t mode) {
    SPlatformState* state = g_platform_state;
    if (state == nullptr) return;
    state->forced_display_mode = mode;
    state->log.Line("callback 0 forced display mode %d", mode);
    if (state->view_controller != nullptr) state->view_controller->ScheduleForcedOrientation();
}

void MM_OnKeyboard(int32_t show, int32_t kind, const char* text) {
    SPlatformState* state = g_platform_state;
    if (state == nullptr) return;
    state->log.Line("callback 1 keyboard: show %d kind %d, text of %zu bytes", show, kind,
                    Length(text));
    // Without a view to type in, a keyboard cannot be shown: the core hears
    // that it closed. Hiding has no view to hide then.
    const bool done = state->view_controller != nullptr &&
                      state->view_controller->ShowKeyboard(show != 0, kind, text);
    if (show != 0 && !done) MM_SendCommand(PCMD_KEYBOARD_CLOSED, kCommandOrdinary);
}

void MM_OnSettingChanged(const char* key) {
    SPlatformState* state = g_platform_state;
    if (state == nullptr || key == nullptr) return;
    state->log.Line("callback 5 setting changed: %s", key);
    const std::string name = key;
    if (name == "AutoRotate" || name == "RotateDockLandscape") {
        char mode[kModeSettingSize] = {};
        APP_GetSetting("ForceDisplayMode", mode, sizeof mode);
        state->forced_display_mode = std::atoi(mode);
        state->log.Line("forced display mode %d", state->forced_display_mode);
        if (state->view_controller != nullptr) state->view_controller->ScheduleForcedOrientation();
    } else if (name == "ProximityCtrl") {
        // No proximity sensor on this machine: the control stays off.
        const bool wanted = ReadBoolSetting(key);
        state->proximity_control = false;
        state->log.Line("proximity control %s: no sensor", wanted ? "on" : "off");
    } else if (name == "LockScreenAArt") {
        if (ReadBoolSetting(key)) {
            MM_SendCommand(PCMD_NOW_PLAYING_REFRESH, kCommandOrdinary);
        } else {
            state->log.Line("lock-screen artwork off: the picture leaves the now-playing record");
            state->now_playing.SetArtUrl("");
            state->ui_events.PostNowPlaying(MonotonicMs());
        }
    } else if (name == "NoMusicBackup") {
        // Nothing to mark on this host: the start said why.
    } else if (name == "AudioFocus") {
        ReadBoolSetting(key);  // read as the core expects; the value changes nothing
        MM_SendCommand(PCMD_PAUSE, kCommandAtOnce | kCommandOrdinary);
        MM_SendCommand(PCMD_PAUSE, kCommandRemote | kCommandOrdinary);
        // This machine has no audio session to re-activate: the activation
        // always succeeds, which ends a recorded interruption; the route is
        // read afresh.
        state->interrupted = false;
        const uint32_t old = state->route_mask;
        state->route_mask = state->desktop != nullptr ? state->desktop->CurrentRouteMask()
                                                      : MM_ComputeAudioRouteMask(state->options);
        state->log.Line("audio focus: no audio session here; route mask %u", state->route_mask);
        MM_SendCommand(PCMD_AUDIO_ROUTE, kCommandOrdinary, static_cast<int32_t>(state->route_mask));
        if (state->route_mask == old)
            MM_SendCommand(PCMD_ROUTE_RECHECK, kCommandOrdinary, 0, 0, kRouteRecheckDelayMs);
    }
    // "FullScreen" and "Wallpaper" act on a view; there is none without a window.
}

void MM_OnRouteCheck(bool idle_suspended) {
    SPlatformState* state = g_platform_state;
    if (state == nullptr) return;
    if (idle_suspended) {
        state->log.Line("callback 9 route check (idle 1): nothing to check");
        return;
    }
    // The check reads udev and changes the route the main loop keeps: it
    // runs there, woken now (this may be the core's background updater).
    state->log.Line("callback 9 route check (idle 0)");
    state->route_check_wanted.store(true);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(state->boost_event.Get(), &one, sizeof one);
}

float MM_GetSystemVolume() {
    SPlatformState* state = g_platform_state;
    return state == nullptr ? 0.0f : static_cast<float>(state->system_volume.Get());
}

void MM_SetSystemVolume(float volume) {
    SPlatformState* state = g_platform_state;
    if (state == nullptr) return;
    const CSystemVolume::ESetResult result =
        state->system_volume.SetFromCore(volume, MonotonicMs());
    state->log.Line("callback 3 system volume %.4f%s", volume,
                    result == CSystemVolume::ESetResult::kEcho ? ": the echo of a report, dropped"
                    : result == CSystemVolume::ESetResult::kUnchanged ? ": unchanged"
                                                                      : "");
    if (result == CSystemVolume::ESetResult::kChanged)
        state->ui_events.PostNowPlaying(MonotonicMs());
}

void MM_OnBoostFrameRate() {
    SPlatformState* state = g_platform_state;
    if (state == nullptr) return;
    state->log.Line("callback 10 boost");
    const uint64_t one = 1;
    // A full counter already wakes the loop: nothing is lost when this fails.
    [[maybe_unused]] const ssize_t n = ::write(state->boost_event.Get(), &one, sizeof one);
}

int32_t MM_GetPasteboardText(const char** text) {
    SPlatformState* state = g_platform_state;
    if (state == nullptr) return 0;
    state->pasteboard_text.clear();
    // SDL's clipboard while a window is up; headless and without a GUI there
    // is none to read.
    if (state->view_controller != nullptr)
        state->pasteboard_text = state->view_controller->ClipboardText();
    state->log.Line("callback 11 pasteboard: %zu bytes", state->pasteboard_text.size());
    if (text != nullptr) *text = state->pasteboard_text.c_str();
    return static_cast<int32_t>(state->pasteboard_text.size());
}

void MM_SetNowPlayingInfo(const SNowPlayingInfo* info) {
    SPlatformState* state = g_platform_state;
    if (state == nullptr || info == nullptr) return;
    const bool opening = (info->state & kNowPlayingStateOpening) != 0;
    state->log.Line("callback 12 now playing: state %d track %d/%d%s",
                    info->state & kNowPlayingStatePlaying, info->track_number, info->track_count,
                    opening ? ", an open on its way" : "");
    const bool new_track =
        state->now_playing.Snapshot().track != static_cast<int64_t>(info->identity);
    state->now_playing.OnInfo(*info, MonotonicMs());
    // Without a shown surface the core is asked to tell the rest of a new track.
    if (new_track && info->identity != -1 && state->surface_shown.load() != 1)
        MM_SendCommand(PCMD_NOW_PLAYING_REFRESH, kCommandOrdinary);
    state->ui_events.PostNowPlaying(MonotonicMs());
    state->playing.store((info->state & kNowPlayingStatePlaying) != 0);
    if (state->playing.load()) state->played.store(true);
    // A track is taken up once a record names one, or tells of an open on
    // its way (which names none until it answers), whoever began it.
    if ((info->identity != 0 && info->identity != -1) || opening) state->track_taken.store(true);
    if (state->now_playing_known && state->now_playing_identity == info->identity) return;
    state->now_playing_known = true;
    state->now_playing_identity = info->identity;
    // One line per change of track, whatever else the record says.
    const char* title = info->title != nullptr && info->title[0] != '\0' ? info->title : "untitled";
    const char* artist = info->artist != nullptr ? info->artist : "";
    // The place in the list only when the core gives one.
    char place[48] = "";
    if (info->track_count > 0)
        std::snprintf(place, sizeof place, ", track %d of %d", info->track_number,
                      info->track_count);
    state->log.Line("track change: \"%s\"%s%s%s, %" PRId64 " ms", title,
                    artist[0] != '\0' ? " by " : "", artist, place,
                    info->elapsed_ms + info->remaining_ms);
}

intptr_t MM_OnRatingChanged(int64_t track, const char* path, int32_t rating) {
    if (SPlatformState* state = g_platform_state)
        state->log.Line("callback 13 rating changed: track %" PRId64 " rating %d", track, rating);
    return static_cast<intptr_t>(track);
}

void MM_SetNowPlayingPosition(int64_t elapsed_ms, int64_t remaining_ms, int32_t forced,
                              float rate) {
    SPlatformState* state = g_platform_state;
    if (state == nullptr) return;
    state->log.Line("callback 14 now playing position %" PRId64 " ms, %" PRId64
                    " ms left, forced %d, rate %.2f",
                    elapsed_ms, remaining_ms, forced, rate);
    if (state->now_playing.OnPosition(elapsed_ms, (forced & 1) != 0, rate, MonotonicMs()))
        state->ui_events.PostNowPlaying(MonotonicMs());
}

void MM_SetNowPlayingArtwork(const char* path, const void* bytes, size_t count) {
    SPlatformState* state = g_platform_state;
    if (state == nullptr) return;
    state->log.Line("callback 15 artwork: %s, %zu bytes", path == nullptr ? "no path" : path,
                    bytes == nullptr ? 0 : count);
    if (!ReadBoolSetting("LockScreenAArt")) return;
    const std::string url = CopyNowPlayingArt(state->folders.caches, path, bytes, count);
    // A track without a picture publishes too: clients drop the one before.
    if (state->now_playing.SetArtUrl(url)) state->ui_events.PostNowPlaying(MonotonicMs());
}

void MM_Vibrate(int32_t value) {
    // A desktop does not vibrate: the call does nothing, and says so once.
    static std::atomic<bool> told{false};
    SPlatformState* state = g_platform_state;
    if (state == nullptr || told.exchange(true)) return;
    state->log.Line("callback 16 vibrate for %d ms: no vibration on this host", value);
}

void MM_ShareFiles(const char* paths, const char* mime_type) {
    // A desktop has no share sheet: the files it would offer are logged.
    if (SPlatformState* state = g_platform_state) {
        const std::vector<std::string> files = SharedFiles(paths);
        state->log.Line("callback 17 share of %zu files as %s: no share sheet on this host",
                        files.size(), mime_type == nullptr ? "no type" : mime_type);
        for (const std::string& file : files) state->log.Line("  shared file %s", file.c_str());
    }
}

bool MM_HandleUiMessage(SPlatformState& state, const char* name, const char* text) {
    if (name == nullptr) return false;
    if (std::strcmp(name, "UI_CLEAR_SCREEN") == 0) {
        if (state.view_controller != nullptr) state.view_controller->ClearScreenGL();
        state.log.Line("ui message UI_CLEAR_SCREEN");
        return true;
    }
    if (std::strcmp(name, "UI_WAKE_LOCK") == 0) {
        const bool keep_awake = IsTrueSettingText(text);
        state.log.Line("ui message UI_WAKE_LOCK: keep the screen awake %s",
                       keep_awake ? "on" : "off");
        state.ui_events.PostWakeLock(keep_awake, MonotonicMs());
        return true;
    }
    if (std::strcmp(name, "DB_FOLDER_ADD") == 0) {
        state.log.Line("ui message DB_FOLDER_ADD");
        if (state.view_controller != nullptr) {
            state.view_controller->AddFolder();
        } else {
            state.log.Line("no window to pick a folder in (grant folders with --grant)");
        }
        return true;
    }
    // The player's deletions of items it could not delete itself: only inside
    // a granted folder, and a link goes as a link (its target stays). A file's
    // message never takes a folder's contents with it.
    const bool file = std::strcmp(name, "IO_EXT_DELETE_FILE") == 0;
    if (file || std::strcmp(name, "IO_EXT_DELETE_DIR") == 0) {
        struct stat st {};
        const bool named = text != nullptr && *text != '\0' && ::lstat(text, &st) == 0;
        const bool removed =
            named && state.grants && !(file && S_ISDIR(st.st_mode)) &&
            state.grants->Connection().Remove(text, file ? kItemFile : kItemFolder);
        state.log.Line(
            "ui message %s %s: %s", name, text == nullptr ? "" : text,
            removed ? "removed" : "not removed (not in a granted folder, or it cannot be)");
        return true;
    }
    // The core's output device: "0" before it closes for a change, "1" once
    // the new one is open. The route is the output card's, so the main loop
    // reads it again for the card now open.
    if (std::strcmp(name, "HW_DEVICE_CHANGED") == 0) {
        const bool opened = text != nullptr && std::strcmp(text, "1") == 0;
        state.log.Line("ui message HW_DEVICE_CHANGED %s: %s", opened ? "1" : "0",
                       opened ? "the output device is open" : "the output device closes");
        if (opened) {
            state.output_opened.store(true);
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(state.boost_event.Get(), &one, sizeof one);
        }
        return true;
    }
    // The library's changes. The media-player interface shows the playing
    // track, not a track list (the core hands this host no queue), so they
    // reach nothing outside the player; the first update asks for the
    // start's play again (MM_OnUiMessage).
    if (std::strcmp(name, "DB_UPDATED") == 0) {
        state.log.Line("ui message DB_UPDATED: the library changed");
        return true;
    }
    if (std::strcmp(name, "DB_SOURCE_MODIFIED") == 0) {
        state.log.Line("ui message DB_SOURCE_MODIFIED: a library source came or went");
        return true;
    }
    if (std::strcmp(name, "SETTINGS_RESTORED") == 0) {
        state.log.Line(
            "ui message SETTINGS_RESTORED: Settings Restored: Restart application to reload "
            "restored settings fully.");
        return true;
    }
    return false;
}

SPlatformPointerPair MM_OnUiMessage(const char* name, const char* text) {
    SPlatformState* state = g_platform_state;
    if (state == nullptr) return {nullptr, nullptr};
    const bool handled = MM_HandleUiMessage(*state, name, text);
    if (!handled)
        state->log.Line(
            "callback 18 ui message %s, text of %zu bytes: nothing on this host takes it",
            name == nullptr ? "(none)" : name, Length(text));
    // A folder the user withdraws from the library, by its folder or by its
    // place in the player ("uwps://" and the folder).
    if (state->grants && name != nullptr && std::strcmp(name, "DB_FOLDER_DEL") == 0) {
        const bool place = text != nullptr && std::strncmp(text, "uwps://", 7) == 0;
        state->grants->Withdraw(place ? text + 7 : text);
    }
    // The first start's scan fills the library after the start's play found
    // nothing to play: the library's first update asks again. A start whose
    // play did play is not asked again: its first update is the refresh of
    // the sources some seconds later, and what the user stopped or what
    // failed since stays so. Nor is one where a track was taken up that
    // never played (opened and stopped during its open, or stopped at
    // once): a record without a track (identity 0) is not one, as a window's
    // start tells such a record before any track. The command goes out from
    // the main loop, not from inside the core's frame.
    if (name != nullptr && std::strcmp(name, "DB_UPDATED") == 0 && !state->library_updated) {
        state->library_updated = true;
        if (!state->playing.load() && !state->played.load() && !state->track_taken.load()) {
            state->play_wanted.store(true);
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(state->boost_event.Get(), &one, sizeof one);
        }
    }
    return {nullptr, nullptr};
}

int32_t MM_GetMediaDbConnection(const SMediaDbConnectionId* id, IMPMediaDBConnection** connection) {
    SPlatformState* state = g_platform_state;
    const uint32_t which = id == nullptr ? 0 : id->id;
    IMPMediaDBConnection* found = nullptr;
    // The music library is there only with a manifest.
    const char* what = "none";
    if (state != nullptr && which == kMediaDbMusicLibraryId && state->music_library) {
        found = state->music_library.get();
        what = "music library";
    }
    if (state != nullptr && which == kMediaDbGrantedFoldersId && state->grants) {
        found = &state->grants->Connection();
        what = "granted folders";
    }
    if (state != nullptr)
        state->log.Line("callback 19 media connection %08" PRIX32 ": %s", which, what);
    if (connection == nullptr) return kMediaDbNoSlot;
    if (found == nullptr) return kMediaDbNotFound;
    found->AddRef();
    *connection = found;
    return kMediaDbFound;
}

int32_t MM_OpenFileSelector(const char* type_filter) {
    SPlatformState* state = g_platform_state;
    if (state == nullptr) return 0;
    const char* type = type_filter == nullptr || *type_filter == '\0' ? "any file" : type_filter;
    // A script's import step names the file itself and hands it over.
    if (state->file_from_script) {
        state->log.Line("callback 22 file selector for %s: the file comes from the script", type);
        return 1;
    }
    state->log.Line("callback 22 file selector for %s", type);
    if (state->desktop == nullptr) return 0;
    return state->desktop->OpenFileSelector(type_filter);
}

void MM_ScheduleWakeAlarm(int32_t enable, int32_t hour, int32_t minute) {
    // The wake alarm rings inside the running player only: this host starts
    // no closed player and wakes no sleeping machine for it (waking one takes
    // privileges a player does not hold), which the log says once.
    SPlatformState* state = g_platform_state;
    if (state == nullptr) return;
    if (enable != 0 && !state->wake_alarm_said) {
        state->wake_alarm_said = true;
        state->log.Line(
            "not on Linux: a system wake alarm (the alarm rings only while the player runs; "
            "nothing starts a closed player or wakes a sleeping machine for it)");
    }
    if (enable != 0) {
        state->log.Line("callback 20 wake alarm at %02d:%02d: no system alarm on this host", hour,
                        minute);
    } else {
        state->log.Line("callback 20 wake alarm cancelled: no system alarm on this host");
    }
}

bool MM_HasRecordPermission() {
    if (SPlatformState* state = g_platform_state)
        state->log.Line("callback 21 record permission: granted");
    return true;
}

}  // namespace ovix::mp::host
