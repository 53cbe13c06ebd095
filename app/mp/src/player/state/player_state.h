// The base of the player's tower: the core part with its port, made first and
// destroyed last, the view of the play the playback part hands it, and the
// nested types and constants the layers above name. Every part owns its own
// data (its part's data header); the layers (one per room, each deriving from
// the one below it; the core's room holds two) add the operations on top. No
// part reaches the whole object from here: only the screens' members, its
// top, hand it on.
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
#include "util/output_format.h"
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

// The layers that stand beside the tower rather than in it (each a base of
// the player of its own, reached by the layers above through an accessor
// below).
class CPlayerLists;
class CPlayerDsp;
class CPlayerHost;
class CPlayerPanels;
class CPlayerPlayback;
class CPlayerScreens;
class CPlayerInterface;

class CPlayerState {
public:
    CPlayerState();
    ~CPlayerState();
    CPlayerState(const CPlayerState&) = delete;
    CPlayerState& operator=(const CPlayerState&) = delete;

    // The screens own the layer's type.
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
    using SOutputFormat = util::SOutputFormat;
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
    // The playback information the position query answers.
    using SPlaybackInfo = ovix::mp::SPlaybackInfo;
    // Called with the user data when a volume fade ends.
    using FadeCompletion = void (*)(void* userData, int32_t argument);

    static constexpr int kCategoryCount = 13;
    // Settings-dirty bits written at shut-down besides the marked ones: play
    // list, play-list position, queue, miscellaneous.
    static constexpr uint32_t kShutdownSaveBits = 0xFu << 17;
    static constexpr uint32_t kBrowserPositionBit = 17;
    // The DSP profiles' settings-dirty bit.
    static constexpr uint32_t kProfilesDirtyBit = 30;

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

    // The layers beside the tower, for the layers above them: set once by
    // the player's construction, before any of them is called.
    CPlayerLists& PlayerLists() const { return *besides_.lists; }
    CPlayerDsp& PlayerDsp() const { return *besides_.dsp; }
    CPlayerHost& PlayerHost() const { return *besides_.host; }
    CPlayerPanels& PlayerPanels() const { return *besides_.panels; }
    CPlayerPlayback& PlayerPlayback() const { return *besides_.playback; }
    CPlayerScreens& PlayerScreens() const { return *besides_.screens; }
    CPlayerInterface& PlayerInterface() const { return *besides_.interface; }

protected:
    // Makes the core part with the player's side of its port.
    void AttachCorePart(std::unique_ptr<core::ICorePorts> ports);
    // The playback part hands its view of the play when it is made.
    void AttachPlayState(const playback::IPlayState& state);
    struct SBesides {
        CPlayerLists* lists = nullptr;
        CPlayerDsp* dsp = nullptr;
        CPlayerHost* host = nullptr;
        CPlayerPanels* panels = nullptr;
        CPlayerPlayback* playback = nullptr;
        CPlayerScreens* screens = nullptr;
        CPlayerInterface* interface = nullptr;
    };
    void AttachBesides(const SBesides& besides) { besides_ = besides; }

private:
    std::unique_ptr<core::ICorePorts> corePorts_;
    std::unique_ptr<core::CCorePart> corePart_;
    const playback::IPlayState* playState_ = nullptr;
    SBesides besides_;

public:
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

    // A station the background load belongs to: its id, name and whether the
    // library has it.
    struct SStationRecord {
        uint64_t id = 0;
        std::u16string name;
        uint8_t present = 0;
    };

    // Connects a sound to the current output's buses: kAttachOk, or
    // kAttachFailed when a bus list of the sound has no room.
    static constexpr int32_t kAttachOk = 0;
    static constexpr int32_t kAttachFailed = 1;

    // A layout's {width, height}; the active test compares the GUI's size
    // with layout 0 (wide layout) or layout 1.
    struct SLayoutSize {
        int32_t width = 0;
        int32_t height = 0;
    };

    // The layout kinds: 3 portrait, 4 landscape; 8 before the first.
    static constexpr int32_t kLayoutPortrait = 3;
    static constexpr int32_t kLayoutLandscape = 4;
    static constexpr int32_t kLayoutNone = 8;
};

}  // namespace ovix::mp
