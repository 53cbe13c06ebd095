// What the start part (start/start_part_data.h and the start-up pass in
// start/) asks of the rest of the player: of the platform, the orientation
// mask; of the settings, the interface defaults of an older library, the
// miscellaneous row's mark and the save; of the DSP, its defaults, the
// automatic gain, the analysis workers, the settings load's mark and whether
// a profile is in force; of the playback and the screens, the displays and
// widgets a start brings into step. The player implements it
// (host/start_port_calls.cpp) and hands it to the part when it makes it; the
// start reaches nothing above it otherwise.
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <cstdint>
#include <memory>

namespace ovix::mp {
class CPlayer;
}

namespace ovix::sfx {
class ISound;
}

namespace ovix::mp::start {

class IStartPorts {
public:
    virtual ~IStartPorts() = default;

    // ---- what the part's own marks set off ----
    // The orientation mask handed to the platform (0 any, 1 portrait, 3
    // landscape).
    virtual void SetDockRotation(int32_t mask) = 0;
    // The interface defaults of a library whose settings predate them.
    virtual void ApplyFirstRunDefaults() = 0;
    // The miscellaneous settings row marked for the next save, and the save
    // of every marked row.
    virtual void MarkMiscRowChanged() = 0;
    virtual void SaveSettings() = 0;

    // ---- the settings and the DSP the load pass applies ----
    // The built-in DSP defaults, before the rows override them.
    virtual void ResetDspDefaults() = 0;
    // The host's miscellaneous items, read after the rows.
    virtual void ApplyHostMiscItems() = 0;
    virtual void SetAgpActive(bool active) = 0;
    // Whether the gain (`tempo` false) or the tempo analysis worker exists,
    // and its start for the work queued in the library.
    virtual bool HasAnalysisWorker(bool tempo) const = 0;
    virtual void StartAnalysisWorker(bool tempo) = 0;
    // Set while the pass loads the rows: the DSP setters they reach note
    // nothing in a profile meanwhile.
    virtual void SetDspSettingsLoading(bool on) = 0;
    // A DSP profile is in force (applied, and its record still listed).
    virtual bool DspProfileApplied() const = 0;

    // ---- the screens a start brings into step ----
    // A GUI is built (a start without one brings no screen into step).
    virtual bool InterfaceBuilt() const = 0;
    // The orientation the view size or the platform reported (the host's).
    virtual int32_t ReportedOrientation() const = 0;
    // The category the browser shows (0..12).
    virtual int32_t CurrentBrowserCategory() const = 0;
    // A UPnP device chooser is open.
    virtual bool UpnpChooserOpen() const = 0;
    virtual void ApplyOrientationLayout(int32_t layout, bool force) = 0;
    // The main screen counts as not laid out, so that the next layout runs.
    virtual void ForgetScreenLayout() = 0;
    virtual void RefreshAllCategoryCounts(bool flag) = 0;
    // The prompt of a library without sources (non-zero when it is shown).
    virtual int32_t PromptSourceSetup(int32_t category, bool noticeOnly) = 0;
    virtual void ShowListByRef(const char* text) = 0;
    virtual bool NavigateBrowser(int32_t category) = 0;
    // The category's current place in the browser's stack.
    virtual int32_t BrowserIndex(int32_t category) const = 0;
    virtual void UpdateMeterWidgets() = 0;
    virtual void CheckDatabaseNotice() = 0;
    virtual void SetAnimatedWidgetsRunning(bool running) = 0;
    virtual void RepostViewSize() = 0;
    virtual void UpdateEqWidgets() = 0;
    virtual void PostEqUiRebuild(bool ignored, uint32_t flags, int32_t bandIndex) = 0;
    virtual void RefreshOutputControls() = 0;
    virtual void SetUiVisibility(int32_t state) = 0;
    // Whether the interface shows; and the interface counted as shown
    // without a show's steps (the first refresh's hide then runs its own).
    virtual bool InterfaceVisible() const = 0;
    virtual void CountInterfaceVisible() = 0;
    // Whether the interface is suspended (no input, no drawing; the host's).
    virtual bool InterfaceSuspended() const = 0;

    // ---- the playback ----
    virtual void RefreshMuteDisplay() = 0;
    virtual bool ChangeTrack(uint32_t flags, uint32_t preparedSound,
                             const uint64_t* previousEntryId) = 0;
    virtual void RefreshPlaybackModeState() = 0;

    // ---- what the start's recorder link and services ask of the parts above ----
    // The recorder's failure notice, the chain's per-sound part on its
    // monitor, the playback profile it saves first, and the start's route.
    virtual void PostToast(int32_t noticeId, const char* imageName) = 0;
    virtual void ApplyPerSoundDsp(ovix::sfx::ISound* sound) = 0;
    virtual void SelectPlaybackProfile() = 0;
    virtual void OnAudioRouteChange(uint32_t routeMask, int32_t changeKind, bool quiet) = 0;
};

// The player's implementation of the calls (made by the player's construction).
std::unique_ptr<IStartPorts> MakeStartPorts(CPlayer& player);

}  // namespace ovix::mp::start
