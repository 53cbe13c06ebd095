// The host's one state record: what the callbacks and the bridge share from
// the start of the program to its end. The core's callbacks carry no context,
// so they reach it through g_platform_state.
//
// Threads: the main thread sets the record up before the start and reads it
// after the stop. In between, the plain fields belong to the callbacks, which
// the core makes one at a time under its global lock (from its frame or its
// background updater); the log, the URL opener and the atomic field may be
// used from any thread, and the descriptors are only read and written.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "linux/folder_grants.h"
#include "linux/host_folders.h"
#include "linux/host_log.h"
#include "linux/host_options.h"
#include "linux/music_library.h"
#include "linux/now_playing.h"
#include "linux/signal_stop.h"
#include "linux/system_volume.h"
#include "linux/ui_queue.h"
#include "linux/unique_fd.h"
#include "linux/url_opener.h"

namespace ovix::mp::host {

// The services the record owns read it in turn: they are only named here, so
// that their headers and this one make no circle. Whatever makes or ends a
// record includes desktop_services.h and mpris.h.
class CDesktopServices;
class CMprisService;
class IViewController;

struct SPlatformState {
    SHostOptions options;
    SHostFolders folders;
    CHostLog log;

    std::atomic<int32_t> keyboard_views{0};  // live keyboard text-input models
    std::atomic<int32_t> surface_shown{0};   // 1 while a surface is reported shown to the core
    int32_t forced_display_mode = 0;         // 0 free, 1 to 4 forced orientation modes
    bool proximity_control = false;          // the ProximityCtrl setting is on and a sensor works
    uint32_t route_mask = 0;                 // last audio-route mask sent to the core
    std::string pasteboard_text;             // the bytes lent to the core by slot 11
    std::string start_error;                 // why the core's start failed, once it did

    // Now playing, as slot 12 last told it: the track's identity (a change is
    // a track change) and whether it plays.
    bool now_playing_known = false;
    intptr_t now_playing_identity = 0;
    std::atomic<bool> playing{false};
    // Slot 12 has told of playback once since the start.
    std::atomic<bool> played{false};
    // A track was taken up since the start, played or not: slot 12 named one
    // (an identity neither 0, no track, nor -1, the recorder's entry) or told
    // of an open on its way (a tap on a row, a command), or the listener
    // opened one through the host (MM_OpenForListener), before the core took
    // the open up.
    std::atomic<bool> track_taken{false};
    // The library's first update has been seen (slot 18, "DB_UPDATED").
    bool library_updated = false;
    // Set by slot 18 when the first update finds that nothing has played
    // and no track was taken up since the start; the main loop sends the
    // play command and clears it.
    std::atomic<bool> play_wanted{false};

    CUniqueFd boost_event;  // eventfd the frame-rate boost writes and the main loop drains
    CUniqueFd signals;      // signalfd of SIGINT and SIGTERM
    // The watch that ends the program a second after a signal (made right
    // after the descriptors above, which it reads and writes, and gone before
    // them); the loops stop once it has taken a signal.
    std::unique_ptr<CSignalStop> signal_stop;
    CUrlOpener url_opener;

    // The surface's controller while a window or pbuffer is up, else null;
    // the main thread's only.
    IViewController* view_controller = nullptr;
    int64_t surface_shown_at = 0;  // monotonic ms of the last shown surface, 0 while hidden
    CUiEventQueue ui_events;       // work for the main thread, posted from any thread

    // The music library of --music-library, its id index and its connection,
    // made before the start and released after the stop; without the flag
    // there is no connection.
    SMusicLibrary music_library_manifest;
    SMediaLibraryIdCache media_cache;
    ovix::auto_deref_ptr<CMPMediaDBConnectionItunes> music_library;

    // The granted folders: their store and connection, made at the start.
    std::unique_ptr<CFolderGrants> grants;

    // The now-playing record the media-player interface shows (its own lock:
    // slots 12, 14 and 15 may come from the background updater), the system
    // volume, and the interface on the session bus while the core runs.
    CNowPlaying now_playing;
    CSystemVolume system_volume;
    std::unique_ptr<CMprisService> mpris;
    // The desktop services beside it (route, watchers, reachability, file
    // selector), made after the start and dropped before the stop.
    std::unique_ptr<CDesktopServices> desktop;
    // An audio interruption began and has not ended (main thread).
    bool interrupted = false;
    // Slot 9 asked for a route check; the main loop runs it.
    std::atomic<bool> route_check_wanted{false};
    // The core opened an output device ("HW_DEVICE_CHANGED" 1); the main loop
    // reads its card's route.
    std::atomic<bool> output_opened{false};
    // A script's import step names its file: the file selector opens no
    // chooser for it.
    bool file_from_script = false;
    // The log has said that no system alarm backs the wake alarm (once a run).
    bool wake_alarm_said = false;
};

// Set by the program entry for the lifetime of the record; null otherwise.
extern SPlatformState* g_platform_state;

}  // namespace ovix::mp::host
