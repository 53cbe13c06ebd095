// The value types of the screens' part's data (screens_part_data.h): the
// spectrum's and the level meter's state, the main screen's album art, the
// buttons of the TOP list's rows, the touch the tap filter holds, the main
// screen's indicators and the interface's visibility with its change's step.
// Plain values: they hold what the screens give them and do nothing by
// themselves.
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "player/host/default_art_mark.h"
#include "player/state/art_values.h"
#include "player/state/frame_timers.h"
#include "services/band_map.h"
#include "services/peak_markers.h"

namespace ovix::gfx {
class IGUIItem;
class IGUIManager;
class ILineGroup;
class ITexture;
class IVertexGroup;
}  // namespace ovix::gfx

namespace ovix::mp {
class IUIPListEntry;
class IUpdateTarget;
}  // namespace ovix::mp

namespace ovix::mp::screens {

// The spectrum bars and their markers. The bars are the spectrum page's
// (its client layer owns them; the page clears its entries before it lets
// them go); the player owns one reference to the marker graph and the level
// bar, whatever layer shows them.
struct SMeterState {
    static constexpr int32_t kMaxBars = 256;
    static constexpr int32_t kFftSize = 512;
    SSpectrumBandMap map;
    int32_t barCount = 128;
    float gain = 1.0f;  // the display's gain on the bars' dB
    std::vector<float> levels, smoothed;
    std::vector<float> magnitudes;  // a frame of the analyser, bin k at k + 1
    std::array<ovix::gfx::ILineGroup*, kMaxBars> bars{};
    // The main-screen plot's row (its tree holds them): the bars above
    // whenever the full-page spectrum has none of its own.
    std::array<ovix::gfx::ILineGroup*, kMaxBars> plotBars{};
    int32_t plotBarCount = 0;
    int32_t verticalScale = 0;
    ovix::gfx::IVertexGroup* markerGraph = nullptr;
    int32_t markerCount = 0;  // the graph's elements
    SPeakMarkers peaks;
    ovix::gfx::ILineGroup* levelBar = nullptr;
};

// The main screen's album art: its item and the item's icon (the screens
// hold one reference on each), what it shows and whether that is still to be
// loaded, the current track's candidates, the item's place, frame and fades, the level its pulse
// follows, the swipe across it and the frame step that runs the fades.
struct SArtState {
    SArtState();
    ~SArtState();
    ovix::gfx::ITexture* item = nullptr;
    ovix::gfx::ITexture* icon = nullptr;
    SArtSource shown;
    // The picture handed to the platform's now-playing record while no
    // interface was built: the build's load of the same one hands it no
    // second time.
    SArtSource handed;
    CDefaultArtMark defaultArt;
    // The current track's art candidates in their order, the one chosen and
    // the track they were collected for.
    SArtCandidates candidates;
    // What it shows was chosen while no interface was built and is still to
    // be loaded: the interface's build loads it.
    bool pending = false;
    // The picture of the current track that could not be shown (damaged, or
    // too large to decode within a frame), so that a refresh of the same
    // track neither decodes it again nor logs it twice.
    SArtSource refused;
    uint64_t refusedTrack = 0;
    uint32_t sound = 0;
    float position[2] = {0, 0};
    float size[2] = {0, 0};
    // The art's area and item box for the current layout (SetAlbumArtFrame).
    SArtFrame frame;
    float baseScale = 1.0f;
    float fadeAlpha = 0.0f;
    // The level the pulsation follows (dB), which the frames the pulse runs
    // feed from the level analysis; at rest (-30 dB and below leave the art
    // its own size) until fed.
    float pulseLevelDb = -30.0f;
    float backgroundAlpha = 0.0f;
    float backgroundTarget = 0.0f;
    bool swipeGuard = false;
    float swipeStartX = 0;
    bool swiping = false;
    std::unique_ptr<IUpdateTarget> frameStep;
};

// The buttons of the TOP list's rows, each with its row: the playlists' and
// the sources' refresh, the queue's clear and "+AI" (none before the TOP
// list is filled, nor after it goes).
struct SRowButton {
    IUIPListEntry* row = nullptr;
    ovix::gfx::IGUIItem* item = nullptr;
};
struct SRowButtons {
    SRowButton playlists;
    SRowButton sources;
    SRowButton queueClear;
    SRowButton queueAi;
};

// The touch that went down last, as the tap filter holds it: phase, pointer,
// position and the frame-clock time it went down (0 once a move passed the
// filter or the touch went up).
struct STouchDown {
    int32_t phase = 0;
    int32_t pointer = 0;
    int32_t x = 0;
    int32_t y = 0;
    int64_t timeStamp = 0;
};

// The main screen's indicators: the long operation's and the task queue's.
enum class EIndicator { kLongOperation, kTasks };

// The interface's visibility, its change's clock step and the guard of its
// resume half: a hide steps the clock widget once; the show after it undoes
// that step, once; while the resume half runs, a further change is refused.
class CVisibilityStep {
public:
    // Hidden (frame::kUiHidden) until the start's first refresh, visible
    // (kUiVisible), or gone with the GUI (kUiGone) from a release until the
    // next build shows it.
    int32_t State() const { return state_; }
    // A change answers the state before it; one to the state it has, or one
    // asked while the resume half runs, changes nothing (none).
    std::optional<int32_t> Change(int32_t state) {
        if (state == state_ || resuming_) return std::nullopt;
        return std::exchange(state_, state);
    }
    // The state without a change's steps: the release's gone, the visible
    // the start's first refresh hides from.
    void Set(int32_t state) { state_ = state; }
    bool Resuming() const { return resuming_; }
    bool ClockStepDone() const { return clockStepDone_; }
    void NoteClockStepped() { clockStepDone_ = true; }
    // Begins the resume half; answers whether a hide's step is to be undone.
    bool BeginResume() {
        resuming_ = true;
        const bool undo = clockStepDone_;
        clockStepDone_ = false;
        return undo;
    }
    void EndResume() { resuming_ = false; }

private:
    int32_t state_ = frame::kUiHidden;
    bool clockStepDone_ = false;
    bool resuming_ = false;
};

// The UPnP device choosers: how many are open (a close counts down only
// what opened), and the renderer chooser's switch that makes the next
// renderer found the output; any renderer chosen ends it, so it acts once
// (not saved).
class CUpnpChoosers {
public:
    int32_t OpenCount() const { return open_; }
    bool AnyOpen() const { return open_ > 0; }
    void NoteOpened() { ++open_; }
    void NoteClosed() {
        if (open_ > 0) --open_;
    }
    bool ConnectNextRenderer() const { return connectNext_; }
    void SetConnectNextRenderer(bool on) { connectNext_ = on; }

private:
    int32_t open_ = 0;
    bool connectNext_ = false;
};

// The GUI root: the toolkit's manager with its windows (not owned: the
// device holds it), from the build that attaches it to the release that
// drops it; null while no GUI is built. A release drops it only once the
// windows it closes are gone, so that they still find it on their way out.
class CGuiRoot {
public:
    ovix::gfx::IGUIManager* Manager() const { return manager_; }
    bool Built() const { return manager_ != nullptr; }
    void Attach(ovix::gfx::IGUIManager* manager) { manager_ = manager; }
    void Drop() { manager_ = nullptr; }

private:
    ovix::gfx::IGUIManager* manager_ = nullptr;
};

}  // namespace ovix::mp::screens
