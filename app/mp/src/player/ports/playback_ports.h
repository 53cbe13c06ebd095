// What the playback part (playback/playback_part_data.h and the player's
// playback operations in playback/) asks of the rest of the player: of the
// output, the level its fade sets; of the frame, the ramp's start mark and
// the frame-interval requests that keep frames coming while a fade runs; of
// the lists and the browser, the category a list shows in and the views that
// follow it; of the screens, the controls, meters and notices a change of
// playback redraws; of the host and the screens, the clock texts of the
// times and the sleep timer's minutes. The player implements it
// (host/player_playback_ports.cpp) and hands it to the part when it makes
// it; the playback reaches nothing above it otherwise. What it asks of the
// parts below and beside it is the part its base declares
// (ports/playback_core_ports.h).
//
// Also the values of the part the other parts read: the playback modes, the
// output fade, the silence detector's profile values.
//
// Threads: the main thread under the global player lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/ports/playback_core_ports.h"

namespace ovix::mp {
class CPlayer;
class CPlayList;
}  // namespace ovix::mp
namespace ovix::gfx {
class ITexture;
}
namespace ovix::mp::util {
class IPlayerContext;
}

namespace ovix::mp {

// The playback modes and fades (SETTING__PLISTBHVR, SETTING__GAIN's fade
// values; `CrossfadeIn`, `CrossfadeOut`, `CrossfadeManual` and `StopFadeOut`
// live in the settings block).
struct SPlaybackModes {
    bool fadesOn = false;
    bool crossfadeMode = false;
    int32_t fadeInMs = 5250;
    int32_t fadeOutMs = 5250;
    // A manual track change runs (read by the fades of a new sound).
    bool manualChange = false;
    // The A-B loop: 0 none, 1 point A set, 2 range in force; A and the
    // length in sample frames.
    int32_t abPending = 0;
    int64_t abPointA = 0;
    int64_t abLength = 0;
    // The fade button's label key last shown, null before the first.
    const char* fadeLabelKey = nullptr;
    // The player waits for a list to open, and playback was asked for
    // meanwhile.
    bool waitingForList = false;
    bool playRequested = false;
    // The all-songs list is being opened.
    bool openingAllSongs = false;
};

// What asked for a user's crossfade (next, previous, a chosen entry, the
// start of a list); kNone: nothing.
enum class ECrossfadeAsk : uint8_t { kNone, kNext, kPrevious, kChosen, kListStart };

// Called with the user data when an output fade ends.
using FadeCompletion = void (*)(void* userData, int32_t argument);

// The output fade: one ramp of the output's level at a time.
struct SOutputFade {
    int32_t elapsedMs = 0;
    int32_t durationMs = 0;  // 0: none runs
    float from = 1.0f;
    float to = 1.0f;
    uint64_t frameRequest = 0;
    FadeCompletion completion = nullptr;
    int32_t argument = 0;
    void* userData = nullptr;
    // The frame clock's reading when the fade began (MarkRampStart), until
    // its first step; 0 after it.
    uint64_t startedAt = 0;
    // At its end the fade first has the sound that plays hold after its next
    // block (a stop's fade: see StepFade), and waits the frames' time in
    // heldMs for it while holding.
    bool holdsSound = false;
    bool holding = false;
    int32_t heldMs = 0;
    // The output glides to `to` itself, frame by frame as it renders (see
    // GlideFade): the frames only wait for its end.
    bool glides = false;
};

// The silence detector's values a DSP profile carries (the output stage
// applies them when it opens).
struct SProfileSilence {
    bool active = false;
    float threshold = -40.0f;
    uint32_t silenceMs = 100;
    uint32_t soundMs = 1000;
};

}  // namespace ovix::mp

namespace ovix::mp::playback {

class IPlaybackPorts : public IPlaybackCorePorts {
public:
    virtual ~IPlaybackPorts() = default;

    // ---- the output and the frame ----
    // The output's level (the effect host's volume, 0..1).
    virtual void SetOutputLevel(float level) = 0;
    // The sound that plays asked to play one block more, across which the
    // output moves down to the level it was set to, and then to hold where
    // it is (see sfx::kStopHoldAfterBlock); false when none plays: nothing
    // to wait for.
    virtual bool HoldPlayingSound() { return false; }
    // Whether the sound asked to hold holds now (or plays no more).
    virtual bool PlayingSoundHeld() { return true; }
    // The output's level moves to `level` over the next `ms` of what it
    // renders, frame by frame, and with `holdSound` the sound that plays
    // holds at its end (see sfx::kGlideHoldsSounds); false when it cannot
    // (none is open).
    virtual bool GlideOutputLevel(float level, int32_t ms, bool holdSound) {
        (void)level;
        (void)ms;
        (void)holdSound;
        return false;
    }
    // The output's glide has frames still to render.
    virtual bool OutputGlides() { return false; }
    // A ramp begins: its first step counts from the frame clock's reading now.
    virtual void MarkRampStart(uint64_t& startedAt) = 0;
    // Frames at least every `ms` while the request stands (its handle set),
    // and the request withdrawn (the handle cleared).
    virtual void RequestFrameInterval(uint64_t& handle, int32_t ms) = 0;
    virtual void CancelFrameInterval(uint64_t& handle) = 0;
    // A fade ended: the frame rate is chosen again after its delay.
    virtual void RechooseFrameRate() = 0;

    // ---- the lists and the browser ----
    // The browser shows the category (false: it could not).
    virtual bool NavigateBrowser(int32_t category) = 0;
    virtual void RefreshCategory(int32_t category) = 0;
    virtual void RefreshCategoryCount(int32_t category, bool refresh) = 0;
    virtual void RefreshCategoryById(int32_t listKind, bool refreshCounts) = 0;
    // The list the last play came from (the main screen's own choice).
    virtual CPlayList* FindLastPlayList() = 0;

    // ---- the screens: what a change of playback redraws ----
    // A GUI is built (before it, and after its release, nothing is redrawn).
    virtual bool InterfaceBuilt() const = 0;
    virtual void RefreshPlayControls() = 0;
    virtual void UpdatePlayControls() = 0;
    // The open play controls (none: nothing) show the position on their
    // slider (ten-thousandths; a negative one leaves it where it stands)
    // and are drawn again.
    virtual void ShowPositionOnControls(int32_t fraction) = 0;
    virtual void RefreshVolumeDisplay() = 0;
    virtual void PostVolumeWidgetRefresh(uint8_t value) = 0;
    virtual void RefreshStereoDspButton(bool relabel) = 0;
    virtual void RefreshNowPlayingRows() = 0;
    virtual void PostEqUiRebuild(bool ignored, uint32_t flags, int32_t bandIndex) = 0;
    virtual void PostBodePlotRefresh(bool on) = 0;
    virtual void UpdateMeterEntries(float level) = 0;
    virtual void UpdateMeterWidgets() = 0;
    virtual void ClearSpectrumBars() = 0;
    virtual void ShowToastIcon(int32_t iconKind, const char* imagePath) = 0;
    // The default album art of the program shown; false when it could not be.
    virtual bool ShowDefaultAlbumArt() = 0;
    // The art is the default from now on (put back while no interface is up).
    virtual void NoteDefaultArtShown() = 0;
    virtual void SetUiVisibility(int32_t state) = 0;
    // The interface's visibility (frame::kUiHidden, kUiVisible or kUiGone).
    virtual int32_t InterfaceVisibility() const = 0;
    // The host is asked to bring its hidden window back.
    virtual void AskToShowInterface() = 0;
    virtual void ScrollTrackListToCurrent(const uint64_t* previousEntryId) = 0;
    virtual void OnTrackChanged() = 0;
    // The rows of the current track show its running time, or their lengths.
    virtual void ShowRowProgress(int64_t positionMs) = 0;
    virtual void ShowRowLengths() = 0;
    // The analyser's spectrum displays of one frame: the bars from its
    // latest spectrum and the markers over them, then the next spectrum
    // asked for.
    virtual void FeedSpectrumDisplays() = 0;

    // ---- what the playback's task bodies ask of the host and the screens ----
    // A held skip ends (the skip's key was let go or the sound refused).
    virtual void EndSkip() = 0;
    // A platform message by name, now or queued.
    virtual void PostPlatformMessage(const char* name, bool immediate) = 0;
    // Whether the screen is to stay awake (the wake-lock task's decision).
    virtual bool WantsScreenAwake() const = 0;
    // Whether the surface is away with the interface kept (the host's).
    virtual bool InBackground() const = 0;
    // Whether the interface is suspended (no input, no drawing; the host's).
    virtual bool InterfaceSuspended() const = 0;
    virtual void RefreshAlbumArtItem() = 0;
    // The local copy of the remote picture `url` the main screen's art asked
    // for, empty when it could not be downloaded.
    virtual void OnRemoteArtCopy(const std::string& url, const std::string& local) = 0;

    // ---- the texts the host and the screens define for the playback ----
    // A clock text of `ms` in one of the player's time formats (the host's
    // rule: an unknown format gives the short one, a negative time shows
    // as 0).
    virtual void FormatClockText(const char* format, int64_t ms, char (&text)[32]) = 0;
    // The host's clock form of a time under an hour, or from an hour on
    // (`longForm`); it lasts as long as the player.
    virtual const char* TimeFormat(bool longForm) const = 0;
    // The minutes the sleep timer's display shows now (the screens' rule).
    virtual int32_t SleepMinutesLeft() = 0;

    // ---- the player as the utilities and the output routes see it ----
    // The player's half of the utilities' context (the recorder's state).
    virtual util::IPlayerContext& PlayerContext() = 0;
    // The format the output wants for the current sound, as the player's
    // output format query answers it (the caller checks there is one).
    virtual uint32_t QueryOutputFormat() = 0;

    // ---- what the sound callbacks ask of the screens ----
    // The art item faded to `item` (null: none) when its picture failed.
    virtual void StartAlbumArtFade(ovix::gfx::ITexture* item) = 0;

    // ---- what the start handed the player (the start's part) ----
    // The resources folder (the action tone's file is under it), lasting
    // as long as the player, and the last playing list's reference the last
    // run stored (the radio's resume), until the start opens it.
    virtual const std::string& StartResourcesFolder() const = 0;
    virtual const std::string& SavedListPos() const = 0;
};

// The part as the player holds it: made and freed where its data is seen.
class CPlaybackPart;
struct SPlaybackPartFree {
    void operator()(CPlaybackPart* part) const;
};
using PlaybackPartPtr = std::unique_ptr<CPlaybackPart, SPlaybackPartFree>;
PlaybackPartPtr MakePlaybackPart(IPlaybackPorts& ports);

// The player's side of the ports (host/player_playback_ports.cpp).
std::unique_ptr<IPlaybackPorts> MakePlaybackPorts(CPlayer& player);

}  // namespace ovix::mp::playback
