// The settings block: the values of the settings rows the player keeps as
// plain fields, and the sound set-up's options beside them. A plain record
// of its own so that the parts which only read it need not see the
// player's data; the host part holds both (host/host_part_data.h).
//
// Threads: the main thread under the global player lock, except `AGPSens`,
// which the level analysis reads (atomic access).
#pragma once

#include <cstdint>
#include <string>

namespace ovix::mp::util {
struct SSpeakerSetup;
}

namespace ovix::mp {

// The values of the settings rows the player keeps as plain fields; each field
// carries its row key's name ("SETTING__OPT" widget toggles as Opt<key>, the
// tempo and reverb keys as Tempo<key> and Reverb<key>, the equaliser's
// "Enabled" as EqEnabled).
struct SSettingsBlock {
    // Texts the initialiser empties: two near the start, one after the
    // network buffer values, and the output options' text.
    std::string leadTexts[2];
    std::string netText;
    std::string outOptionText;
    int32_t outOptionValue = 0;
    const util::SSpeakerSetup* outSpeakerSetup = nullptr;
    bool AGP = false;
    float AGPSens = 0.0f;
    bool AGPResetGain = false;
    float AGPResetGainValue = 0.0f;
    int32_t DitherType = 0;
    bool CrossfadeManual = false;
    int32_t CrossfadeIn = 0;
    int32_t CrossfadeOut = 0;
    bool EqEnabled = false;
    int32_t PresetBindSpeaker = 0;
    int32_t PresetBindJack = 0;
    int32_t PresetBindA2DP = 0;
    int32_t PresetBindHDMI = 0;
    int32_t PresetBindUSB = 0;
    int32_t PresetBindUPNP = 0;
    bool BodePlotSpec = false;
    float TempoValue = 0.0f;
    float TempoValuePS = 0.0f;
    int32_t ReverbId = 0;
    float ReverbMixLevel = 0.0f;
    bool PbMode = false;
    int32_t PbModeType = 0;
    bool Shuffle = false;
    bool PlistOnceRewind = false;
    int32_t TrackFmt = 0;
    bool TrackNr = false;
    int32_t DspWidgets = 0;
    int32_t FreqScaleType = 0;
    float SpectrScale = 0.0f;
    bool LockDSPPlot = false;
    bool PbModeToggle = false;
    int32_t BodePlotMin = 0;
    bool PbModeButton = false;
    bool ShuffleModeButton = false;
    bool ScrollTags = false;
    bool AutoHidePlayCtrl = false;
    bool SwipeTrack = false;
    bool PNowColorBG = false;
    bool GroupSwitchModeButton = false;
    bool OnScreenCtrls = false;
    int32_t Weekdays = 0;
    bool GuessMetadata = false;
    bool NoMusicBackup = false;
    bool OptClock = false;
    bool OptSleepTimer = false;
    bool OptWakeTimer = false;
    bool OptPlaylist = false;
    bool OptQueue = false;
    bool OptNetwork = false;
    bool OptRecentlyAdded = false;
    bool OptRecentlyPlayed = false;
    bool OptMostPlayed = false;
    int32_t FastSeekTime = 0;
    int32_t RewindPCT = 0;
    int32_t StopFadeOut = 0;
    int32_t VibratorDur = 0;
    int32_t ActiveFPSSleepTime = 0;
    bool ReplayGain = false;
    bool ReplayGainAlbumList = false;
    bool AutoRotate = false;
    bool RotateDockLandscape = false;
    bool LockScreenAArt = false;
    float ListDamping3 = 0.0f;
    bool SwipeScreen = false;
    bool SwipePlay = false;
    bool UIListDemo = false;
    int32_t UIGroupAArt = 0;
    int32_t GroupAllSongs = 0;
    float EQSensitivity = 0.0f;
    bool JackAutoStop = false;
    bool MediaButton = false;
    float MediaButtonSignalVolume = 0.0f;
    bool A2DP = false;
    bool AVRCP = false;
    int32_t PlayOnStartDelay = 0;
    bool HWGainSlider = false;
    bool ProximityCtrlUI = false;
    float AudioFocusVolume = 0.0f;
    int32_t SfxFrequency = 0;
    bool Upmix = false;
    bool SfxDSDVolCtrl = false;
    bool TapHideCtrl = false;
    bool TapTitleCtrl = false;
    bool TrListTrackNr = false;
    bool TrListAlbumInAlbum = false;
    bool TrListTime = false;
    int32_t CtrlColor = 0;
    float CtrlAlphaB = 0.0f;
    float CtrlAlphaT = 0.0f;
    bool LyricsWakeLock = false;
    bool LyricsTs = false;
    bool ClockWakeLock = false;
    bool NetSMB1 = false;
    bool NetMeta = false;
    bool UPnPMetaFileFallback = false;
    bool NetPreferDirect = false;
    bool UPnPDMR = false;
    bool UPnPDMS = false;
    int32_t NetSrcUpdDelay = 0;
    int32_t NetBufferSize = 0;
    int32_t NetBufferPreload = 0;
    bool UPnPPushTags = false;
    bool OutReplaceDevVolume = false;
    int32_t OutVolumeLimit = 0;
    // PEM file of the roots a Cast receiver's device certificate must chain
    // to; empty: none is trusted.
    std::string CastRootsFile;
    int32_t UPnPStreamSizeType = 0;
    // The remote-console service: host name, numeric fallback address, port
    // and the key both sides cipher with (a secret: stored enciphered, never
    // logged). Empty by default, so nothing connects until the user sets them.
    std::string RConsoleHost;
    std::string RConsoleAddr;
    int32_t RConsolePort = 33201;
    std::string RConsoleKey;
    int32_t OutFrequency = 0;
    bool NormGain = false;
    bool NormDCOffset = false;
    bool NormGainR128 = false;
    bool NormStrict = false;
    float NormGainRef = 0.0f;
    bool EQPresetListFilerGenre = false;
    bool EQPresetListFilerAlbum = false;
    bool EQPresetListFilerFolder = false;
    bool USBReplaceVolume = false;
    bool USBVolumeCtrl = false;
    int32_t Service = 0;
    bool SfxGenericDRV = false;
    bool Sfx32BitOutput = false;
    // The output stage's keys (SETTING__MISC `Balance`, `PhaseInv` as its
    // switch and channel mask, `ReverseStereo`).
    float Balance = 0.0f;
    bool PhaseInv = false;
    uint32_t PhaseInvMask = 0x563F;
    bool ReverseStereo = false;
    // The equaliser row's SETTING__EQ `PresetIdUnb` (the last free preset
    // made current, -1 none), `PlotEQSumm` and `SliderStep` (dB, 0 for no
    // step).
    int32_t PresetIdUnb = -1;
    bool PlotEQSumm = false;
    float SliderStep = 0.0f;
};

// Options of the sound set-up the settings block does not hold.
struct SSoundOptions {
    bool PreciseDur = false;
    bool History = false;
    bool SpectrTrackFreqMax = false;
    bool muteDop = false;
    bool pseudoStereo = false;
};

}  // namespace ovix::mp
