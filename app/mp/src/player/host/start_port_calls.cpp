// The player's side of the start part's port: each call is the player's own
// operation of that name, or the platform's.
#include "player/dsp/option_writes.h"
#include "player/dsp/profile_choice.h"
#include "player/host/player_object.h"
#include "player/host/screens_part_data.h"
#include "player/playback/engine_outputs.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/player_hosts.h"
#include "player/ports/start_ports.h"
#include "player/state/frame_timers.h"
#include "settings/setting_areas.h"

namespace ovix::mp::start {

namespace {

class CStartPortCalls final : public IStartPorts {
public:
    explicit CStartPortCalls(CPlayer& player) : player_(player) {}

    void SetDockRotation(int32_t mask) override { platform::SetDockRotation(mask); }
    void ApplyFirstRunDefaults() override { player_.ApplyFirstRunDefaults(); }
    void MarkMiscRowChanged() override { player_.SetDirtyFlag(settings::kAreaMisc); }
    void SaveSettings() override { player_.SaveSettings(true); }

    void ResetDspDefaults() override { player_.ResetDspDefaults(); }
    void ApplyHostMiscItems() override { ovix::mp::ApplyHostMiscItems(player_); }
    void SetAgpActive(bool active) override { player_.SetAgpActive(active); }
    bool HasAnalysisWorker(bool tempo) const override {
        return (tempo ? player_.PeekBpmAnalyzer() : player_.PeekNormalizer()) != nullptr;
    }
    // The modes the workers are made in: 0 for the gain's, 1 for the tempo's.
    void StartAnalysisWorker(bool tempo) override {
        if (tempo)
            player_.GetBpmAnalyzer(1);
        else
            player_.GetNormalizer(0);
    }
    void SetDspSettingsLoading(bool on) override { dsp::SetSettingsLoading(player_, on); }
    bool DspProfileApplied() const override {
        return player_.DspOptions().activeProfile != nullptr;
    }

    bool InterfaceBuilt() const override { return player_.GuiRoot() != nullptr; }
    int32_t ReportedOrientation() const override { return player_.Orientation(); }
    int32_t CurrentBrowserCategory() const override {
        return static_cast<int32_t>(player_.ScreensPart().CurrentCategory());
    }
    bool UpnpChooserOpen() const override { return player_.ScreensPart().UpnpChoosers().AnyOpen(); }
    void ApplyOrientationLayout(int32_t layout, bool force) override {
        player_.ApplyOrientationLayout(layout, force);
    }
    void ForgetScreenLayout() override { player_.ScreensPart().ForgetLayout(); }
    void RefreshAllCategoryCounts(bool flag) override { player_.RefreshAllCategoryCounts(flag); }
    int32_t PromptSourceSetup(int32_t category, bool noticeOnly) override {
        return player_.PromptSourceSetup(category, noticeOnly);
    }
    void ShowListByRef(const char* text) override { player_.ShowListByRef(text); }
    bool NavigateBrowser(int32_t category) override { return player_.NavigateBrowser(category); }
    int32_t BrowserIndex(int32_t category) const override { return player_.BrowserIndex(category); }
    void UpdateMeterWidgets() override { player_.UpdateMeterWidgets(); }
    void CheckDatabaseNotice() override { player_.CheckDatabaseNotice(); }
    void SetAnimatedWidgetsRunning(bool running) override {
        player_.SetAnimatedWidgetsRunning(running);
    }
    void RepostViewSize() override { player_.RepostViewSize(); }
    void UpdateEqWidgets() override { player_.UpdateEqWidgets(); }
    void PostEqUiRebuild(bool ignored, uint32_t flags, int32_t bandIndex) override {
        player_.PostEqUiRebuild(ignored, flags, bandIndex);
    }
    void RefreshOutputControls() override { player_.RefreshOutputControls(); }
    void SetUiVisibility(int32_t state) override { player_.SetUiVisibility(state); }
    bool InterfaceVisible() const override {
        return player_.InterfaceVisibility() == frame::kUiVisible;
    }
    void CountInterfaceVisible() override {
        player_.ScreensPart().VisibilityStep().Set(frame::kUiVisible);
    }
    bool InterfaceSuspended() const override { return player_.InterfaceSuspended(); }

    void RefreshMuteDisplay() override { player_.RefreshMuteDisplay(); }
    bool ChangeTrack(uint32_t flags, uint32_t preparedSound,
                     const uint64_t* previousEntryId) override {
        return player_.ChangeTrack(flags, preparedSound, previousEntryId);
    }
    void RefreshPlaybackModeState() override { player_.RefreshPlaybackModeState(); }

    void PostToast(int32_t noticeId, const char* imageName) override {
        player_.PostToast(noticeId, imageName);
    }
    void ApplyPerSoundDsp(ovix::sfx::ISound* sound) override {
        playback::ApplyPerSoundDsp(player_, sound);
    }
    void SelectPlaybackProfile() override { dsp::SelectPlaybackProfile(player_); }
    void OnAudioRouteChange(uint32_t routeMask, int32_t changeKind, bool quiet) override {
        player_.OnAudioRouteChange(routeMask, changeKind, quiet);
    }

private:
    CPlayer& player_;
};

}  // namespace

std::unique_ptr<IStartPorts> MakeStartPorts(CPlayer& player) {
    return std::make_unique<CStartPortCalls>(player);
}

}  // namespace ovix::mp::start
