// Options of the interface, playback and miscellaneous settings rows that
// have no other home in the player: plain values the rows write and read
// back, each named after its row key. Options that live elsewhere (the
// settings block, the DSP options, the engine options, the browser's
// category order) are read and set there.
//
// Threads: main thread under the global player lock, except `AGPSens` of the
// settings block, which the level analysis reads (atomic access).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/tables/dsp_button_table.h"

namespace ovix::mp {

// One button of the main screen's DSP control row ("SETTING__UI_DSP").
using SDspButton = util::SDspButtonRecord;

// The main screen's DSP control row before any row or dialog changes it:
// EQ, COMPRESSOR (optional), AGC, AGP, PREAMP, all enabled.
inline std::vector<SDspButton> DefaultDspButtons() { return util::DefaultDspButtonRow(); }

// The display window rectangle handed to the graphics device.
struct SWindowRect {
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
    bool operator==(const SWindowRect&) const = default;
};

struct SSettingRowValues {
    // "SETTING__UI"
    bool LargeTimerLbl = false;
    bool HideAlbumArt = true;
    bool SpectrDelayedPeaks = true;
    uint32_t SpectrDelay = 0;
    bool SpectrFlattener = true;
    int32_t LastSleepTime = 0;
    bool IgnoreDefChoice = false;
    std::vector<int32_t> panelTopControls;  // control ids 1-28, in order
    uint32_t searchSongDetails = 1;         // bit k: the k-th tag key (bit 0 title)
    int32_t displayWidth = 0;               // the saved display size (0: none yet)
    int32_t displayHeight = 0;
    SWindowRect windowRect;
    // "SETTING__UI_DSP": the DSP control row in display order.
    std::vector<SDspButton> dspButtons = DefaultDspButtons();

    // "SETTING__GAIN": the gain control shows the preamp slider.
    bool gainSliderShown = false;

    // "SETTING__WAKE" (type, use-type and volume switch live in the wake
    // alarm's restore record).
    int64_t wakeTime = 0;       // seconds after local midnight; 0 none
    int64_t wakeDuration = -1;  // minutes; below 1 no limit
    float wakeVolume = 0.0f;
    int32_t wakeGroupType = 0;
    int64_t wakeGroupGuid = 0;

    // "SETTING__MISC"
    float ReplayGainDefV = 0.0f;
    uint32_t replayGainFlags = 0x8000;   // 0x8000 track, 0x4000 album
    uint32_t resamplerFlags = 0x400000;  // 0x400000 quality, 0x800000 audiophile
    float Disco = 0.0f;
    uint32_t WDGIntensity = 0;
    float ArtPulsation = 0.0f;
    bool WakeLock = false;
    bool PowerLock = false;
    bool PlayLock = false;
    bool FullScreen = false;
    bool Wallpaper = false;
    bool LockScreen = false;
    bool UIListPB = false;
    bool FNameAsMeta = false;
    float eqSensitivityRest = 0.55f;  // 1 - EQSensitivity
    bool PowerAutoPlay = false;
    bool PowerAutoStop = false;
    bool MediaButtonLPress = true;
    bool MediaButtonSignal = false;
    bool PlayOnStart = false;
    bool AudioFocus = true;
    bool AudioFocusPause = false;
    bool HiResSpeaker = false;
    bool ScrobbleLastFM = false;
    int32_t ClockMode = 0;
    bool QueueDynamic = false;
    bool QueueUnique = false;
    bool QueueRandom = false;
    bool QueueAuto = false;
    bool QueueAutoClear = false;
    bool PlaylistUnique = false;
    bool Lyrics = false;
    bool LyricsAuto = false;
    bool LyricsSameLoc = false;
    bool Rating = false;
    bool RatingTList = false;
    bool RatingIgnoreTags = false;
    int32_t SortSources = 0;
    int32_t SortAlbums = 0;
    int32_t SortArtistAlbums = 0;
    int32_t SortComposerAlbums = 0;
    uint32_t RadioService = 0;
    bool ShowAdverts = false;
    // Where the news feed is fetched from (http or https); empty: never.
    std::string NewsFeedUrl;
};

}  // namespace ovix::mp
