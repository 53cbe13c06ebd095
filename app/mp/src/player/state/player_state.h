// The player's data: every field, nested type and constant of the one player
// object, in one class so that they are built and destroyed in one order.
// The parts of the player (one per room, each deriving from the one below
// it; the core's room holds two) add its operations on top. No part reaches
// the whole object from here: only the screens' members, its top, hand it on.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "oxalib/fstring.h"
#include "oxalib/lists.h"
#include "oxalib/mutex.h"
#include "oxalib/reference_counted.h"
#include "player/state/art_values.h"
#include "player/state/dsp_options.h"
#include "player/state/keyboard_state.h"
#include "player/state/output_kinds.h"
#include "player/state/settings_row_values.h"
#include "services/band_map.h"
#include "services/peak_markers.h"
#include "util/player_context.h"
#include "util/units/speaker_setups.h"
#include "util/user_data.h"

namespace Json {
class Value;
}
namespace ovix {
class IDestroyable;
class IFile;
class IRefCounted;
}  // namespace ovix
namespace ovix::sfx {
class IDriver;
class ISound;
class IEffect;
struct SAudioDeviceInfo;
struct SEffectDescriptor;
struct SEffectParams;
struct SSoundPlaybackInfo;
}  // namespace ovix::sfx
namespace ovix::sfx::mini {
struct SDeviceMatch;
}
namespace ovix::gfx {
class IGUIItem;
class ILineGroup;
class IParticleGroup;
class IRenderable;
class IRenderableGroup;
class IRectangle;
class ITexture;
class IVertexGroup;
struct SGUIEvent;
}  // namespace ovix::gfx
namespace oxautil {
class EventObject;
class EventQueue;
}  // namespace oxautil

namespace ovix::mp::util {
struct STrackText;
}
namespace ovix::mp::core {
class CCorePart;
class ICorePorts;
}  // namespace ovix::mp::core
namespace ovix::mp::playback {
class IPlayState;
}
namespace ovix::mp::ui {
class IListSelectDialog;
}

namespace ovix::mp {

class CPlayer;
struct SBrowserLayer;

class CEventBus;
class CTaskQueue;
class EQPresetList;
class CNormalize;
class INormalizeHost;
class COutputDevice;
class CPlayList;
class SLyricsList;
class CPlaylistFile;
class IDialogWindow;
class IUIPListEntry;
class ListView;
struct PLEntry;
struct PLPosition;
class UIPListFileEntry;
class UIPListGroupEntry;
class ISecondTickObject;
class IUpdateTarget;
struct SAudioDeviceEntry;
struct SCompressorPreset;
struct SDspState;
struct SEQPresetRef;
struct SEqBandBlock;
struct SEqBinding;
struct SEqPanelState;
struct SEqPlotState;
struct SEqPresetListState;
struct SFrcPresetListState;
struct SItemArt;
struct SRating;
struct PLEntry;
struct SPlaybackInfo;
struct SRadioStation;
struct SScreenMetrics;
struct SStreamInfo;
struct SStreamRecord;
namespace upnp {
struct SDevice;
}

class CPlayerState {
public:
    CPlayerState();
    ~CPlayerState();
    CPlayerState(const CPlayerState&) = delete;
    CPlayerState& operator=(const CPlayerState&) = delete;

    // The screens own the layer's type (the screens' part holds the stacks).
    using SBrowserLayer = ovix::mp::SBrowserLayer;
    struct SBrowserLayerFree {
        void operator()(SBrowserLayer* layer) const;
    };
    using BrowserLayerPtr = std::unique_ptr<SBrowserLayer, SBrowserLayerFree>;
    struct SSoundObjInfo;
    // A play list named by its kind and id.
    struct SListRef {
        int32_t kind = 0;
        uint64_t id = 0;  // a playlist file's id is a 64-bit hash of its path
    };
    // A place in a play list: its group and the entry within it.
    struct SListPosition {
        int32_t group = 0;
        int32_t entry = 0;
    };
    // A library item an equaliser preset binds to: category 3 genre, 5 album,
    // 9 folder.
    struct SLibraryItem {
        int32_t category = 0;
        int64_t id = 0;
    };
    // The line and area colours of one equaliser band.
    struct SColourPair {
        uint32_t line = 0;
        uint32_t area = 0;
    };
    struct SSpectrumRates {
        int32_t display = 0;
        int32_t output = 0;
    };
    struct SOutputFormat {
        int32_t sampleKind = 0;
        int32_t channels = 0;
        int32_t bits = 0;
        int32_t validBits = 0;
        int32_t rate = 0;
    };
    // What a survey of the network sources found.
    struct SNetSourceSurvey {
        int32_t smbUnreachable = 0;
        int32_t smb = 0;
        int32_t upnpServerMissing = 0;
        int32_t upnp = 0;
        int32_t otherUnreachable = 0;
        int32_t other = 0;
        bool smbAddressSilent = false;
    };
    // Generated replies name tracks by small numbers; this maps them back.
    using TrackIdMap = std::unordered_map<uint32_t, uint64_t>;
    using OpenListMap = std::map<uint64_t, CPlayList*>;
    // Called with the user data when a volume fade ends.
    using FadeCompletion = void (*)(void* userData, int32_t argument);

    static constexpr int kCategoryCount = 13;
    // Settings-dirty bits written at shut-down besides the marked ones: play
    // list, play-list position, queue, miscellaneous.
    static constexpr uint32_t kShutdownSaveBits = 0xFu << 17;
    static constexpr uint32_t kBrowserPositionBit = 17;

    // Frame loop, task queue, commands, engine life and settings saving: wired to the runtime's
    // task queue, event bus and background updater.
    // The two colours of the long-operation indicator (RGBA, 0..1): the
    // theme's, or while a long operation runs the blink colours; `toggle`
    // flips the blink phase first.
    struct SIndicatorColours {
        std::array<float, 4> first{};
        std::array<float, 4> second{};
    };

    // The core part (core/core_part_data.h), made first by the player's
    // construction; declared before every other field, it and its port go
    // after them, so that what their destructors take off the frame still
    // finds it.
    core::CCorePart& CorePart() const { return *corePart_; }

    // The play as every part reads it (the playback part owns it; see
    // ports/play_state.h).
    bool IsPlaying() const;
    uint32_t CurrentSound() const;
    uint32_t PreloadedSound() const;
    PLEntry* CurrentEntry() const;
    PLEntry* PreloadedEntry() const;
    bool SeekPending() const;
    int64_t NextWakeAlarm() const;
    uint32_t ActionTone() const;
    uint32_t OutputRouteKind() const;
    int32_t OutputKind() const;
    int32_t OutputAudioSession() const;
    bool OutputOwnVolume() const;
    bool Muted() const;
    int64_t AwaitedPreload() const;
    int64_t PendingOpen() const;
    bool PlayWhenLoaded() const;
    bool EngineReportWaits() const;
    bool StoppedAtListEnd() const;
    bool ListEndRendered(uint64_t renderedFrames) const;
    bool SkipPending() const;
    bool NoticeShown() const;
    const WString& NoticeText() const;
    int32_t TimeLabelMode() const;

public:
    // What the core asks of the parts above it; public for the core's
    // callbacks that reach the part outside a member.
    core::ICorePorts& CorePorts() const { return *corePorts_; }

protected:
    // Makes the core part with the player's side of its port.
    void AttachCorePart(std::unique_ptr<core::ICorePorts> ports);
    // The playback part hands its view of the play when it is made.
    void AttachPlayState(const playback::IPlayState& state);

private:
    std::unique_ptr<core::ICorePorts> corePorts_;
    std::unique_ptr<core::CCorePart> corePart_;
    const playback::IPlayState* playState_ = nullptr;

public:
    // Playback: sounds, transport, track change, volumes and the play state.
    // (The open output driver's audio session and whether the device offers
    // its own volume are the playback part's.)

    // (The engine threads' reports for the per-frame playback update are
    // the playback part's.)

    // Play lists, the queue, library categories, the browser and sources.
    // The browser position, category switching and the ways to the list that plays.
    // The year key of an album's date text: its first four units' low bytes,
    // the first in the lowest byte; kNoYearCode for an empty date or a key of 0.
    static constexpr uint32_t kNoYearCode = 0xFFFFFFFFu;

    // Where in the library browser a list was opened: the top category (14:
    // none), the layer depth to end at, the top layer's scroll position and
    // the items opened on the way.
    struct BrowserPosition {
        struct SElement {
            int64_t guid = 0;
            int32_t type = 0;
            int32_t listPosition = 0;
        };
        int32_t top = 14;
        int32_t iterator = 0;
        int32_t position = 0;
        std::vector<SElement> path;
    };

    // The background load of slow sources and the playing of list entries.
    // A station the load belongs to: its id, name and whether the library has it.
    struct SStationRecord {
        uint64_t id = 0;
        std::u16string name;
        uint8_t present = 0;
    };

    // The DSP chain: equaliser, correction, dynamics, spatial effects, tempo and presets.
    static constexpr uint32_t kProfilesDirtyBit = 30;

    // (The level analysis's state is the DSP part's.)

    // (The spectrum's and the level meter's state is the screens' part's.)

    // Network outputs and servers, USB and output devices, online services.
    // ---- output routes, device changes and the output reopen ----
    // (The current output kind and the open device's record are the playback
    // part's; the route mask is the engine options' `routeMask`.)
    // (When the player last came back from suspension is the core part's.)
    // (An audio interruption the platform reports is the playback part's.)

    // What the main screen and the platform show of the current sound: its format texts, the
    // stream's station texts, the tags a renderer gets, the wake notice, the action tone and the
    // sound's output buses.
    // Connects a sound to the current output's buses: kAttachOk, or
    // kAttachFailed when a bus list of the sound has no room.
    static constexpr int32_t kAttachOk = 0;
    static constexpr int32_t kAttachFailed = 1;

    // The interface's remaining entry points.
    // A layout's {width, height}; the active test compares the GUI's size
    // with layout 0 (wide layout) or layout 1.
    struct SLayoutSize {
        int32_t width = 0;
        int32_t height = 0;
    };

    // Interface, platform and list switches (the album-art switch is the
    // host part's).
    // (The time texts' clock forms are the host part's.)

    // The album art and the background visuals (album_art*.cpp, background_visuals.cpp), main
    // thread.
    // (The art item, what it shows and whether that is still to be loaded,
    // its candidates, frame and fades are the screens' part's.)

    // ---- members ------------------------------------------------------------
    // (The playback modes and the output fade are the playback part's.)
    // (Mute is the playback part's.)
    // (The clocks, the run time, the frame-time statistic and the
    // frame-interval requests are the core part's.)
    // (The visibility change's clock step and its resume guard are the
    // screens' part's.)
    // (The long-operation and task indicators are the screens' part's; the
    // vibration's option is the host part's.)

    // (The main screen's format texts and whether the current sound's bit
    // rate varies are the playback part's.)
    // (The action tone's sound and the next wake alarm are the playback
    // part's.)

    // Output configuration (the open device's driver API id is the playback
    // part's).
    // (A failed output's refresh request raised without an engine and the
    // USB device's descriptor are the core part's.)

    // Playback state (the play itself, the current sound and its entry, is
    // the playback part's).
    // (The background load awaited and whether it is to play are the
    // playback part's.)
    // (The entry a list was started at when it gave no sound is the
    // playback part's.)
    // (The interface locks the list dialogs hold are the screens' part's.)
    // (The on-screen keyboard and the text it edits are the screens' part's.)
    // (The touch the tap filter holds and the count of the GUI's releases
    // are the screens' part's.)
    // The layout kinds (3 portrait, 4 landscape; 8 before the first) and the
    // layout the main screen was laid out for (the orientation the view size
    // gave is the host part's).
    static constexpr int32_t kLayoutPortrait = 3;
    static constexpr int32_t kLayoutLandscape = 4;
    static constexpr int32_t kLayoutNone = 8;
    // (The layout the main screen was laid out in is the screens' part's;
    // whether the surface is away with the interface kept is the host
    // part's; the sound and the time at which the player suspended, whether
    // it is suspended, at rest, and the last idle poll's result are the core
    // part's.)

    // (The cells shared with the engine's callback threads are the playback
    // part's.)

    // The current sound and the track change (main thread).
    // (The current and the preloaded sound and their entries, the held sound,
    // the preload's flags and a user's crossfade waiting for its entry's
    // open are the playback part's, as are the next-entry search's direction
    // and a skip waiting for the frame.)
    // (The play range and the resume position are the playback part's.)

    // (The album-art icon's texture request is the playback part's.)

    // (The seek the user asked for is the playback part's, as is the scale
    // of its position.)
    // (The master volume's and the preamp's ramps are the playback part's.)
    // (The position query's last playback information and the time texts
    // on screen are the playback part's.)
    using SPlaybackInfo = ovix::mp::SPlaybackInfo;

    // The current sound and the track change (main thread); the sounds,
    // their entries, the
    // preload flags, the fade switches and times are the playback part's.
    // (The per-track flags of the current sound, its track id and rate, its
    // channels, the previous sound's rates, its start time, a network
    // track's stall watch, the play range and the resume position are the
    // playback part's; the state restore's mark is the lists part's; the
    // command mark and the notice flag are the commands', below.)

    // Stop and pause (main thread; the stop's own marks and the stop at the
    // list's end are the playback part's).
    // (The output reopen's mark is the playback part's.)

    // Play lists (the open lists by key and the one that plays are the lists part's).
    // (The current entry and the held sound are the playback part's.)
    // (The "SETTING__MISC" options new lists take are the host's row values:
    // PlaylistUnique, QueueDynamic, QueueUnique, QueueRandom;
    // QueueAuto and QueueAutoClear rule the additions to the queue.)
    // (The background load's name and the last stream opened are the
    // playback part's, as is the resume pair; its play-when-loaded flag is
    // the transport's, its notice flag the track texts'.)
    // Set while a saved playing state is restored; the keep-state flag.
    // (The state-restore and keep-state flags are the track change's.)
    // ("SequentialRewind" is the lists part's.)
    // (The file rows by track id, the rows of the current track and the
    // browser's category order are the screens' part's.)

    // The library browser (main thread; its stacks of layers are the
    // screens' part's).
    // (Whether the TOP list shows each category is the host part's.)
    // (The current category is the screens' part's.)
    // (The TOP list's view is the screens' part's.)
    // (The tile views, "GroupTileView", are the host part's; the all-songs
    // mask is the settings block's GroupAllSongs.)
    // (The TOP rows' buttons, the multi-selection and the playlists the
    // add-to-playlist chooser marked are the screens' part's.)
    // (The open list-sort and busy widgets and the last browser position
    // text the delayed save built are the screens' part's.)

    // Lock-carrying containers.
    // (The source scans' marks, the storage roots and the sources waiting
    // for their reachability check are the lists part's.)

    // (The interface language is the host part's; the device locale is
    // among the start's values; whether a release of the GUI runs is the
    // screens' part's.)
    // (The request to show the hidden interface again is the host part's.)

    // (What the core's start hands the player is the start part's.)
    // (The drawing pause and the settings areas waiting for their save are
    // the core part's.)

    // (The list find's last query and hits are the screens' part's.)

    // Commands: (the USB-output wish and mute are the playback part's, the
    // proximity sensor's option and cover and the time the volume widget
    // last showed the host part's, the skip's frame-interval request the
    // core part's).
    // (Mute is the small operations', above.)

    // (The time texts and the notice are the playback part's.)

    // (The play controls with their position slider, the top control strip,
    // the play-state items and the animated widgets are the screens' part's.)

    // (Library updates that arrived while the player was busy and a browser
    // rebuild that waits for the interface are the lists part's.)
    // (The browser's builds and the count the lists refresh noted when it was
    // last asked for are the screens' part's.)

    // (The marks of a source-open result handled, an engine restart, a stop
    // and the wake lock last sent are the playback part's; whether the player
    // is on external power is the host part's.)

    // (The auto-connect row's ids are the host part's, the library's scan
    // flags the lists part's, the notices not yet acknowledged the host
    // part's.)

protected:
};

}  // namespace ovix::mp
