// The player's operations defined in player/host/ (the hosts' implementations, GUI build, input,
// interface state). The host's layer stands beside the player's tower, not in it: its own data is
// its part's (host/host_part_data.h), and it reaches the rest of the player, the parts below as
// those above, only through its port (ports/host_ports.h). It holds the start's part too
// (start/start_part_data.h), whose calls the rest of the player and its callers name here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/state/start_values.h"

namespace ovix::mp::host {
class CHostPart;
class IHostPorts;
}  // namespace ovix::mp::host

namespace ovix::mp::start {
class CStartPart;
class IStartPorts;
}  // namespace ovix::mp::start

namespace oxautil {
class EventObject;
}

namespace ovix::mp {

class CPlayList;
struct SSettingRowValues;
struct SSettingsBlock;
struct SSoundOptions;

class CPlayerHost {
public:
    CPlayerHost();
    ~CPlayerHost();
    // Makes the part on the calls the player implements for it; the player's
    // construction calls it once the whole object exists.
    void InstallHostPart(std::unique_ptr<host::IHostPorts> ports);

    // ---- the start's part (host/start_part_calls.cpp) ----
    // Made on the calls the player implements for it once the whole object
    // exists. Its operations are its own (start/start_operations.h); the
    // calls below forward to it.
    void InstallStartPart(std::unique_ptr<start::IStartPorts> ports);
    start::CStartPart& StartPart() { return *startPart_; }
    const start::CStartPart& StartPart() const { return *startPart_; }
    // The start-up pass: after the engine start and after a restore with
    // (false, false), on the first frame with (true, false); answers true.
    bool RunStartupPass(bool interfacePass, bool keepTimers);
    // What the core's start handed the player: its folders, the device's id,
    // the start locale and flags, the sources. The host's start writes them
    // (tests set their own); the parts below ask through their ports. The
    // folders are derived from the host's four roots; the library folder
    // goes back to the product data's (answered).
    const SStartValues& StartValues() const;
    SStartValues& StartValues();
    void StoreStartFolders(const std::string& documents, const std::string& resources,
                           const std::string& productData, const std::string& caches);
    const std::string& ResetLibraryFolder();
    // What the settings load and the database leave for the start-up pass:
    // a database made anew, and whether the interface defaults of an older
    // library are still due.
    void MarkNewDatabase();
    bool IsNewDatabase() const;
    void SetNewDatabase(bool on);
    bool FirstRunDefaultsWanted() const;
    void SetFirstRunDefaultsWanted(bool wanted);
    // The last playing list's reference and the browser's list position the
    // last run stored; the position is tried once (taking it leaves none).
    const std::string& SavedListRef() const;
    void SetSavedListRef(std::string text);
    const std::string& SavedListPos() const;
    void SetSavedListPos(std::string text);
    std::string TakeSavedListPos();
    // The DAC-mode window asked for at the interface pass; taking the wish
    // answers whether it was there.
    bool TakeDacModeWindowWish();

    // What the locale texts say (host/host_part_data.h holds it): the Thai
    // and the mirrored right-to-left layout the dialogs and widgets lay out
    // in, Chinese and Japanese interface texts, French unit words, and the
    // fonts' Traditional Chinese and Japanese faces first.
    bool ThaiLayout() const;
    bool RightToLeftLayout() const;
    bool ChineseLanguage() const;
    bool JapaneseLanguage() const;
    bool FrenchUnits() const;
    bool PreferTraditionalChinese() const;
    bool PreferJapanese() const;
    // The orientation the last view size or the platform's request gave
    // (kLayoutPortrait or kLayoutLandscape; host/host_part_data.h holds it).
    int32_t Orientation() const;
    void SetOrientation(int32_t orientation);
    // Whether the TOP list shows each library category (host/host_part_data.h
    // holds them; a category outside 0..12 is not shown and not set).
    using CategoriesShown = std::array<uint8_t, 13>;
    bool CategoryShown(int32_t category) const;
    void SetCategoryShown(int32_t category, bool shown);
    const CategoriesShown& CategoriesShownFlags() const;
    void SetCategoriesShown(const CategoriesShown& shown);
    // The "Vibrator" and "ProximityCtrl" options as their rows hold them
    // (the Store calls change nothing else; the setters below and the
    // screens' SetVibrator also tell the platform and mark the row), and the
    // time the proximity sensor was last covered (0: not covered).
    bool Vibrator() const;
    void StoreVibrator(bool on);
    bool ProximityControl() const;
    void StoreProximityControl(bool on);
    uint64_t ProximityCoveredAt() const;
    void NoteProximityCovered(uint64_t frameTime);
    void EndProximityCover();
    // Whether the platform last reported external power, and its report
    // (1 on external power).
    bool OnExternalPower() const;
    void NotePowerReport(int32_t report);
    // Whether the surface is away with the interface kept for its return
    // (the player runs on in the background); a change answers what it was.
    bool InBackground() const;
    bool SetInBackground(bool on);
    // Whether the interface is suspended (no input, no drawing): the
    // suspension's steps (SetUiSuspended) and the GUI's release and build set
    // it; a change answers what it was.
    bool InterfaceSuspended() const;
    bool SetInterfaceSuspended(bool on);
    // The platform's last reachability report taken (unreachable until one
    // came); a report, taken unless it says the network came back while
    // that is held (answers whether it was taken).
    bool NetworkReachable() const;
    bool TakeReachabilityReport(bool reachable, bool holdComingUp);
    // An audio interruption began (with whether playback ran), and its end
    // takes whether playback resumes, once.
    void NoteInterruptionBegan(bool playing);
    bool TakeResumeAfterInterruption();
    // The notices not yet acknowledged, one bit each (host/host_part_data.h
    // holds them): the notice row reads and writes them, a closed notice
    // acknowledges its own.
    uint32_t PendingNotices() const;
    void SetPendingNotices(uint32_t mask);
    void AcknowledgeNotices(uint32_t bits);
    // The settings rows' values (host/host_part_data.h holds them): read by
    // every layer above the host, written by the rows, the options' setters
    // and tests arranging a state. The parts below reach them and their few
    // stores through the core's port.
    const SSettingRowValues& RowValues() const;
    SSettingRowValues& MutableRowValues();
    // The stores the parts below make (host/host_part_data.h has their rules).
    bool StoreReplayGainModes(uint32_t bits, uint32_t mask);
    bool StoreResamplerBits(uint32_t bits, uint32_t mask);
    bool StoreSpectrumDelay(uint32_t delayMs);
    bool StoreShowAdverts(bool on);
    void SetReplayGainDefault(float db);
    void SetWakeTime(int64_t time);
    void ClearArtEffects();
    // The settings block and the sound set-up's options (host/host_part_data.h
    // holds them): read by every layer above the host, written by the rows,
    // the options' setters, the settings' load and tests arranging a state.
    // The parts below read them through the core's port.
    const SSettingsBlock& Settings() const;
    SSettingsBlock& MutableSettings();
    const SSoundOptions& SoundOptions() const;
    SSoundOptions& MutableSoundOptions();
    // The parts' stores of one field (host/host_part_data.h has their rule).
    bool StoreSetting(bool SSettingsBlock::*field, bool value);
    bool StoreSetting(int32_t SSettingsBlock::*field, int32_t value);
    bool StoreSetting(uint32_t SSettingsBlock::*field, uint32_t value);
    bool StoreSetting(float SSettingsBlock::*field, float value);
    bool StoreSoundOption(bool SSoundOptions::*field, bool value);
    bool StoreAgpSensitivity(float value);
    // The ids of the network outputs switched to when they appear, in the
    // order they came, each once (the auto-connect row's copy).
    const std::vector<int64_t>& AutoConnectIds() const;
    void NoteAutoConnectId(int64_t id);
    void ForgetAutoConnectId(int64_t id);
    void ForgetAutoConnectIds();

    // Playback: sounds, transport, track change, volumes and the play state.
    void PostPlatformMessage(const char* name, bool immediate);
    // On the main thread: the messages queued before it go out first, in
    // their order, then this one, all within this frame rather than the next.
    void SendPlatformMessageNow(const char* name);
    // Posts the last view size again (a rebuild's layout).
    void RepostViewSize();
    // Queues the gain correction after an output peak overshoot; a queued
    // one keeps the larger value. Any thread.
    void PostPeakOvershoot(float overshootDb);
    void RequestFileDeletion(const char* path);
    void SetA2dpOption(bool value, bool notify);
    void SetPlayLock(bool on);
    void SetPowerLock(bool on);
    void SetProximityControl(bool value, bool notify);
    void SetScrobbling(bool on, bool notify);
    void ShareFile(const char* path, const char* name);

    // Play lists, the queue, library categories, the browser and sources.
    void DeleteFileFromStorage(const char* path);
    void DeleteFolderFromStorage(const char* path, bool recursive);
    void PostLibraryRefresh(bool first, bool second);
    bool SetGroupAlbumArt(int32_t category, bool on);
    bool SetGroupAllSongs(int32_t category, bool on);
    bool SetGroupTileView(int32_t category, bool on);
    void SetPlaylistUnique(bool on);
    void SetQueueDynamic(bool on);
    void SetQueueRandom(bool on);
    void SetQueueUnique(bool on);
    void SetRatingEnabled(bool on);
    void SetSortAlbums(int32_t mode);
    void SetSortArtistAlbums(int32_t mode);
    void SetSortComposerAlbums(int32_t mode);
    void SetSortSources(int32_t mode);

    // The interface: screens, widgets, dialogs, notices and the keyboard.
    void HapticFeedback();
    void SetAudioFocus(bool on);
    void SetAutoRotate(bool on, bool notify);
    void SetClockMode(int32_t value);
    void SetFullScreen(bool on);
    void SetMediaButton(bool on, bool notify);
    void SetMediaButtonLongPress(int32_t value, bool notify);
    void SetMediaButtonSignal(int32_t value);
    void SetMediaButtonSignalVolume(float volume);
    void SetRotateDockLandscape(bool on, bool notify);
    void SetWakeLock(bool on);

    // Interface, platform and list switches. Each setter keeps its option
    // where its settings row reads it and marks the row changed (not while
    // the stored settings load); those of the platform tell it by the key's
    // name. The group setters answer whether the category's bit changed.
    // The two screen-awake requests of the lyrics and clock screens are not
    // stored; WantsScreenAwake is the wake-lock task's decision from them,
    // the three lock options, the power state and the play state.
    void SetWakeRequestLyrics(bool on);
    void SetWakeRequestClock(bool on);
    bool WantsScreenAwake() const;
    // "AlbumArt": compared by its low byte; switching it off refreshes the
    // album-art display (host/host_part_data.h holds it).
    void SetAlbumArtFlag(uint32_t value);
    uint8_t AlbumArtFlag() const;
    // "GroupTileView" (host/host_part_data.h holds it): bit k lays lists of
    // kind k out as tiles. The store changes nothing else (SetGroupTileView
    // also marks the row and refreshes the browser).
    uint32_t GroupTileMask() const;
    void StoreGroupTileMask(uint32_t mask);
    // Whether the gain control a system volume change shows may show now
    // (host/host_part_data.h keeps when it last did): true, and noted at the
    // run time, once it has been quiet long enough.
    bool TakeVolumeWidgetTurn();
    // The player showed its hidden interface by itself (host/host_part_data.h
    // keeps the request): the host takes the request once and brings its
    // window back. Any thread.
    void AskToShowInterface();
    bool TakeShowRequest();
    // The time labels' formats: "%02d:%02d" short; long "%02d:%02d:%02d",
    // with ".%02d" hundredths while a recording captures. The labels are
    // refreshed when the interface is up.
    void UpdateTimeFormats();
    // The short (under an hour) or the long time format as last updated.
    const char* TimeFormat(bool longForm) const;
    // Marks every settings area (the list row's not while the stored
    // settings load) and saves at once.
    void SaveAllSettings();
    // Queues the command as a platform request, 1 ms on.
    void PostCommandDelayed(int32_t command);

protected:
    // A sort change keeps at most two layers of the current category.
    void StepBrowserBackForSort();
    void ResortArtistsOrComposers(int32_t category);
    // The play queue when it is loaded, else null.
    CPlayList* LoadedQueue();

public:
    // Task bodies: run by the frame loop when their task is drained.
    // The view size and input bodies (types 4, 46 to 50): the layout values
    // and scale from the reported sizes, touches through the tap filter to
    // the touch pointer, and scrolls, arrow and page keys to the focused list.
    void ViewSizeTask(oxautil::EventObject* task);

    // Player commands and the task bodies beside them: opening a URL handed to the player (6), a
    // requested track (5), the proximity timer (63).
    // The platform's Wi-Fi reachability (87): posted after `delayMs`,
    // replacing a queued report when asked; its body stores it and takes
    // the network up or down.
    void PostWifiState(int32_t reachable, bool replace, uint32_t delayMs);
    void WifiStateTask(oxautil::EventObject* task);

    // Task bodies for the library, lists, ratings and sources.
    // Task 45: sends the queued platform message.
    void PlatformMessageTask(oxautil::EventObject* task);

    // Task bodies for playback, the engine and the background state.
    // Task 102: the platform's vibration for a button press.
    void HapticTask(oxautil::EventObject* task);

    // Services.
    // Traditional Chinese for "zh_CHT", "zh_HK", "zh_MO", "zh_TW", "zh_SG" and
    // "zh_TR", Japanese for a code beginning with "ja"; a null code clears both.
    void SetLanguageFlags(const char* code);
    // A locale text reaches the player: the interface language of the texts
    // just loaded (`uiLanguage`: the base's, then the chosen file's, which
    // decides), or the device locale the start hands over (kept as the start
    // locale). Derives the layout and text flags (the writing direction the
    // dialogs and widgets lay out in) and the foundation's legacy code page
    // (locale_flags.cpp); the fonts' preferences follow the interface
    // language, the device locale until one is chosen, and a traditional
    // Chinese locale on either side keeps those faces first.
    void SetLanguage(const char* locale, bool uiLanguage);
    // The interface language of the texts last loaded (empty before any).
    const std::string& InterfaceLanguage() const;

    // Steps of the GUI release whose objects are wired in with their areas
    // (the interface's release runs them).
    void CloseGuiWindows();
    void ReleaseGuiObjects();

protected:
    host::CHostPart& HostPart() { return *hostPart_; }
    const host::CHostPart& HostPart() const { return *hostPart_; }
    host::IHostPorts& HostPorts() { return *hostPorts_; }
    const host::IHostPorts& HostPorts() const { return *hostPorts_; }

private:
    // The start's calls outlive its part, and both the host's: the start's
    // part goes after the host's, and with the layer before the player's
    // tower (the tower is the player's first base).
    std::unique_ptr<start::IStartPorts> startPorts_;
    std::unique_ptr<start::CStartPart> startPart_;
    // The calls outlive the part that holds them.
    std::unique_ptr<host::IHostPorts> hostPorts_;
    std::unique_ptr<host::CHostPart> hostPart_;
};

// A clock text of `ms` in one of the player's time formats (an unknown
// format gives the short one); a negative time shows as 0.
void FormatTimeText(const char* format, int64_t ms, char (&text)[32]);

}  // namespace ovix::mp
