// The host part's own data: the interface language and what it and the
// device locale say about the layout (Thai, right to left), the texts (Chinese,
// Japanese, French unit words) and the fonts' preferred faces, the screens'
// requests to keep the screen awake and the external power, whether the
// surface is away with the interface kept, whether the interface is
// suspended, the network's reachability as
// reported, whether an audio interruption's end resumes playback, the
// orientation the view size or the platform's request gave, the vibration's
// and the proximity sensor's options and the sensor's cover, the time texts'
// clock forms, the notices not yet acknowledged, the album-art and tile-view
// switches and when the gain control a system volume change shows last
// showed, the request to show the hidden interface again, the settings rows'
// values (the options of the interface, playback and misc rows with no other
// home), the network outputs switched to when they appear, the library
// categories the TOP list shows, and the settings block with the sound
// set-up's options. Only the
// host's operations and the player's construction include this header; the
// other parts read it through the host's calls in host/host_part.h. What the
// part asks of the rest of the player goes through its port
// (ports/host_ports.h), and nothing else.
//
// Threads: the main thread, under the global player lock; the show request
// from any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "player/state/settings_block.h"
#include "player/state/settings_row_values.h"
#include "util/store_changed.h"

namespace ovix::mp::host {

class IHostPorts;

class CHostPart {
public:
    explicit CHostPart(IHostPorts& ports);
    ~CHostPart();
    CHostPart(const CHostPart&) = delete;
    CHostPart& operator=(const CHostPart&) = delete;

    IHostPorts& Ports() const { return ports_; }

    // ---- the interface language and the locale's flags ----
    // A locale text reached the player: the interface language (`isUiLanguage`,
    // kept as the part's) or the device locale; `deviceLocale` is as it stands
    // after it. The layout and text flags follow the interface
    // language, the unit words and the fonts either side, and the legacy code
    // page the text's language (a device locale no row takes picks the
    // western page; such an interface language leaves the page).
    void ApplyLocale(const std::string& text, bool isUiLanguage, const std::string& deviceLocale);
    // The interface language of the texts last loaded (empty before any).
    const std::string& UiLanguage() const { return uiLanguage_; }
    // The fonts' preferences from a language code alone: the Traditional
    // Chinese faces for "zh_CHT", "zh_HK", "zh_MO", "zh_TW", "zh_SG" and
    // "zh_TR", the Japanese ones for a code beginning with "ja"; null clears
    // both.
    void SetFontPreferences(const char* code);
    bool ThaiLayout() const { return thaiLayout_; }
    bool RightToLeftLayout() const { return rightToLeftLayout_; }
    bool ChineseLanguage() const { return chineseLanguage_; }
    bool JapaneseLanguage() const { return japaneseLanguage_; }
    bool FrenchUnits() const { return frenchUnits_; }
    bool PreferTraditionalChinese() const { return preferTraditionalChinese_; }
    bool PreferJapanese() const { return preferJapanese_; }

    // ---- the screens' screen-awake requests ----
    // The lyrics and the clock screen ask to keep the screen awake while they
    // show; a change has the wake lock decided again. Not stored.
    void SetWakeRequestLyrics(bool on);
    void SetWakeRequestClock(bool on);
    bool ScreenAwakeRequested() const { return wakeRequestLyrics_ || wakeRequestClock_; }

    // ---- the external power ----
    // The platform's charging report: 1 on external power; any other value
    // is off it.
    void NotePowerReport(int32_t report) { onExternalPower_ = report == 1; }
    bool OnExternalPower() const { return onExternalPower_; }
    // Whether the options and the screens keep the screen awake: the
    // "WakeLock" option, a screen's request, or the "PowerLock" option while
    // on external power.
    bool KeepsScreenAwake(bool wakeLock, bool powerLock) const {
        return wakeLock || ScreenAwakeRequested() || (powerLock && onExternalPower_);
    }
    // And the "PlayLock" option: while the player is not suspended (a pause
    // keeps it awake until the output stops) and whenever it plays.
    static bool PlayKeepsScreenAwake(bool playLock, bool suspended, bool playing) {
        return playLock && (!suspended || playing);
    }

    // ---- the surface away with the interface kept ----
    // Whether the platform took the surface away and the interface stays
    // built for its return (the player runs on in the background); a change
    // answers what it was before.
    bool InBackground() const { return inBackground_; }
    bool SetInBackground(bool on) {
        const bool before = inBackground_;
        inBackground_ = on;
        return before;
    }

    // ---- the interface's suspension ----
    // Whether the interface is away (its surface in the background, or its
    // GUI released until the next build): it takes no input and draws
    // nothing. Apart from the background, which may end first; a change
    // answers what it was before.
    bool InterfaceSuspended() const { return interfaceSuspended_; }
    bool SetInterfaceSuspended(bool on) { return std::exchange(interfaceSuspended_, on); }

    // ---- the network's reachability ----
    // The platform's last reachability report taken; unreachable until one
    // came. A report that the network came back waits while `holdComingUp`
    // (the application going into the background, suspended and silent, takes
    // it on its return); one that it went is always taken. Answers whether
    // the report was taken.
    bool NetworkReachable() const { return networkReachable_; }
    bool TakeReachabilityReport(bool reachable, bool holdComingUp) {
        if (reachable && holdComingUp) return false;
        networkReachable_ = reachable;
        return true;
    }

    // ---- the audio interruption ----
    // An interruption began (a second report of the same one too): playback
    // that ran then resumes at its end; a report while nothing plays keeps
    // what an earlier one found. The end takes the answer, once.
    void NoteInterruptionBegan(bool playing) { resumeAfterInterruption_ |= playing; }
    bool TakeResumeAfterInterruption() {
        const bool resume = resumeAfterInterruption_;
        resumeAfterInterruption_ = false;
        return resume;
    }

    // ---- the orientation ----
    // The orientation the last view size or the platform's request gave, in
    // the player's layout kinds (3 portrait, 4 landscape); portrait until one
    // came.
    int32_t Orientation() const { return orientation_; }
    void SetOrientation(int32_t orientation) { orientation_ = orientation; }

    // ---- the library categories shown ----
    // Whether the TOP list shows each category ("MediaLibrary"); all until
    // the settings are read. A category outside 0..12 is never shown, and a
    // change of one changes nothing.
    static constexpr int32_t kCategoryCount = 13;
    using CategoriesShown = std::array<uint8_t, kCategoryCount>;
    const CategoriesShown& Shown() const { return categoriesShown_; }
    void SetShown(const CategoriesShown& shown) { categoriesShown_ = shown; }
    bool CategoryShown(int32_t category) const {
        return category >= 0 && category < kCategoryCount && categoriesShown_[category] != 0;
    }
    void SetCategoryShown(int32_t category, bool shown) {
        if (category >= 0 && category < kCategoryCount) categoriesShown_[category] = shown ? 1 : 0;
    }

    // ---- the vibration and the proximity sensor ----
    // The "Vibrator" option: a button press vibrates. Stored as the row
    // reads it; telling the platform is the caller's.
    bool Vibrator() const { return vibrator_; }
    void SetVibrator(bool on) { vibrator_ = on; }
    // The "ProximityCtrl" option: covering the sensor runs the play commands.
    bool ProximityControl() const { return proximityControl_; }
    void SetProximityControl(bool on) { proximityControl_ = on; }
    // The frame-clock time the sensor was last covered, 0 while it is not
    // (a cover noted at time 0 counts from 1).
    uint64_t ProximityCoveredAt() const { return proximityCoveredAt_; }
    void NoteProximityCovered(uint64_t at) { proximityCoveredAt_ = at != 0 ? at : 1; }
    void EndProximityCover() { proximityCoveredAt_ = 0; }

    // ---- the time texts' clock forms ----
    // The form of a time under an hour and the form from an hour on, which
    // shows hundredths while the recorder captures (as last noted). The
    // host's clock text tells the forms apart by these texts.
    static constexpr char kShortTimeFormat[] = "%02d:%02d";
    static constexpr char kLongTimeFormat[] = "%02d:%02d:%02d";
    static constexpr char kLongTimeFormatHundredths[] = "%02d:%02d:%02d.%02d";
    const char* TimeFormat(bool longForm) const {
        if (!longForm) return kShortTimeFormat;
        return clockHundredths_ ? kLongTimeFormatHundredths : kLongTimeFormat;
    }
    void SetClockHundredths(bool on) { clockHundredths_ = on; }

    // ---- the notices not yet acknowledged ----
    // A set bit: that notice (the hi-resolution ones, the news, the privacy
    // policy) is still pending; every bit is until the notice row is read.
    uint32_t PendingNotices() const { return pendingNotices_; }
    void SetPendingNotices(uint32_t mask) { pendingNotices_ = mask; }
    // The notices of `bits` are acknowledged; the others stay pending.
    void AcknowledgeNotices(uint32_t bits) { pendingNotices_ &= ~bits; }

    // ---- the album-art and tile-view switches ----
    // "AlbumArt", by its low byte alone (non-zero: the large art); the
    // switch answers whether that byte changed.
    uint8_t AlbumArtFlag() const { return albumArtFlag_; }
    bool SetAlbumArtFlag(uint32_t value) {
        const auto low = static_cast<uint8_t>(value & 0xFF);
        return std::exchange(albumArtFlag_, low) != low;
    }
    // "GroupTileView": bit k lays lists of kind k out as tiles; none is
    // until the row is read.
    uint32_t TileViewMask() const { return tileViewMask_; }
    void SetTileViewMask(uint32_t mask) { tileViewMask_ = mask; }

    // ---- the gain control a system volume change shows ----
    // It shows at most once in kVolumeWidgetQuietMs of run time (ms), the
    // first time once that much run time has passed: true, and the turn is
    // taken, when it may show at `now`.
    static constexpr int64_t kVolumeWidgetQuietMs = 3000;
    bool TakeVolumeWidgetTurn(int64_t now) {
        if (now - volumeWidgetShownAt_ < kVolumeWidgetQuietMs) return false;
        volumeWidgetShownAt_ = now;
        return true;
    }

    // ---- the request to show the interface again ----
    // Set when the player showed its hidden interface by itself (a wake
    // alarm); the host takes it once and brings its window back
    // (APP_TakeShowRequest). Any thread.
    void AskToShow() { showAsked_.store(true); }
    bool TakeShowRequest() { return showAsked_.exchange(false); }
    // ---- the settings rows' values ----
    // As the rows and the options' setters last wrote them; the rows' load
    // and the tests write the record whole.
    const SSettingRowValues& RowValues() const { return rowValues_; }
    SSettingRowValues& MutableRowValues() { return rowValues_; }
    // What the parts below the host write of them. The word's bits within
    // `mask` are taken from `bits` and the others kept (the ReplayGain's
    // modes, the resampler's); the delay and the news option are stored as
    // given; each answers whether the value changed.
    bool StoreReplayGainModes(uint32_t bits, uint32_t mask) {
        return StoreBits(rowValues_.replayGainFlags, bits, mask);
    }
    bool StoreResamplerBits(uint32_t bits, uint32_t mask) {
        return StoreBits(rowValues_.resamplerFlags, bits, mask);
    }
    bool StoreSpectrumDelay(uint32_t delayMs) {
        return util::StoreIfChanged(rowValues_.SpectrDelay, delayMs);
    }
    bool StoreShowAdverts(bool on) { return util::StoreIfChanged(rowValues_.ShowAdverts, on); }
    // The ReplayGain's gain for a track without one.
    void SetReplayGainDefault(float db) { rowValues_.ReplayGainDefV = db; }
    // The wake alarm's time of day (seconds after local midnight; 0 none).
    void SetWakeTime(int64_t time) { rowValues_.wakeTime = time; }
    // The first run's defaults: no disco lights and no album-art pulsation.
    void ClearArtEffects() {
        rowValues_.Disco = 0.0f;
        rowValues_.ArtPulsation = 0.0f;
    }

    // ---- the settings block and the sound set-up's options ----
    // As the rows, the options' setters and the parts' narrow stores last
    // wrote them; the settings' defaults and load write them whole.
    const SSettingsBlock& Settings() const { return settings_; }
    SSettingsBlock& MutableSettings() { return settings_; }
    const SSoundOptions& SoundOptions() const { return soundOptions_; }
    SSoundOptions& MutableSoundOptions() { return soundOptions_; }
    // What the parts below the host write of them, one field at a time;
    // each answers whether the value changed.
    bool StoreSetting(bool SSettingsBlock::*field, bool value) {
        return util::StoreIfChanged(settings_.*field, value);
    }
    bool StoreSetting(int32_t SSettingsBlock::*field, int32_t value) {
        return util::StoreIfChanged(settings_.*field, value);
    }
    bool StoreSetting(uint32_t SSettingsBlock::*field, uint32_t value) {
        return util::StoreIfChanged(settings_.*field, value);
    }
    bool StoreSetting(float SSettingsBlock::*field, float value) {
        return util::StoreIfChanged(settings_.*field, value);
    }
    bool StoreSoundOption(bool SSoundOptions::*field, bool value) {
        return util::StoreIfChanged(soundOptions_.*field, value);
    }
    // The level analysis reads `AGPSens` on its own thread, so it is stored
    // atomically.
    bool StoreAgpSensitivity(float value) {
        return std::atomic_ref<float>(settings_.AGPSens).exchange(value) != value;
    }

    // ---- the network outputs switched to when they appear ----
    // Their ids in the order they came, each once (the auto-connect row's
    // copy of the control point's set, which it saves while no control point
    // keeps one); a known id keeps its place.
    const std::vector<int64_t>& AutoConnectIds() const { return autoConnectIds_; }
    void NoteAutoConnectId(int64_t id);
    void ForgetAutoConnectId(int64_t id) { std::erase(autoConnectIds_, id); }
    void ForgetAutoConnectIds() { autoConnectIds_.clear(); }

private:
    static bool StoreBits(uint32_t& word, uint32_t bits, uint32_t mask) {
        return util::StoreIfChanged(word, (word & ~mask) | (bits & mask));
    }

    IHostPorts& ports_;

    std::string uiLanguage_;
    bool thaiLayout_ = false;
    bool rightToLeftLayout_ = false;
    bool chineseLanguage_ = false;
    bool japaneseLanguage_ = false;
    bool frenchUnits_ = false;
    bool preferTraditionalChinese_ = false;
    bool preferJapanese_ = false;

    bool wakeRequestLyrics_ = false;
    bool wakeRequestClock_ = false;
    bool onExternalPower_ = false;
    bool inBackground_ = false;
    bool interfaceSuspended_ = false;
    bool networkReachable_ = false;
    bool resumeAfterInterruption_ = false;

    int32_t orientation_ = 3;
    CategoriesShown categoriesShown_{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    bool vibrator_ = false;
    bool proximityControl_ = false;
    uint64_t proximityCoveredAt_ = 0;
    bool clockHundredths_ = false;
    uint32_t pendingNotices_ = 0xFFFFFFFFu;
    uint8_t albumArtFlag_ = 0;
    uint32_t tileViewMask_ = 0;
    int64_t volumeWidgetShownAt_ = 0;
    std::atomic<bool> showAsked_{false};
    SSettingRowValues rowValues_;
    SSettingsBlock settings_;
    SSoundOptions soundOptions_;
    std::vector<int64_t> autoConnectIds_;
};

}  // namespace ovix::mp::host
