// The player's side of the playback part's ports: each call answered by the
// player it was made with.
#include "ovixgfx/gui_item.h"
#include "player/host/player_object.h"
#include "player/host/screens_part_data.h"
#include "player/playback/playback_part_data.h"
#include "player/ports/dsp_engine.h"
#include "player/ports/playback_ports.h"
#include "player/ports/screen_calls.h"
#include "player/state/frame_timers.h"
#include "services/dsp_data_listener.h"

namespace ovix::mp::playback {

namespace {

class CPlayerPlaybackPorts final : public IPlaybackPorts {
public:
    explicit CPlayerPlaybackPorts(CPlayer& player) : player_(player) {}

    void SetOutputLevel(float level) override {
        if (sfx::ISubMix* output = dsp::EffectHost()) {
            dsp::COutputLock lock;
            output->SetVolume(level);
        }
    }
    void MarkRampStart(uint64_t& startedAt) override { player_.MarkRampStart(startedAt); }
    void RequestFrameInterval(uint64_t& handle, int32_t ms) override {
        player_.RequestFrameInterval(handle, ms);
    }
    void CancelFrameInterval(uint64_t& handle) override { player_.CancelFrameInterval(handle); }
    void RechooseFrameRate() override { player_.RechooseFrameRateLater(); }

    bool NavigateBrowser(int32_t category) override { return player_.NavigateBrowser(category); }
    void RefreshCategory(int32_t category) override { player_.RefreshCategory(category); }
    void RefreshCategoryCount(int32_t category, bool refresh) override {
        player_.RefreshCategoryCount(category, refresh);
    }
    void RefreshCategoryById(int32_t listKind, bool refreshCounts) override {
        player_.RefreshCategoryById(listKind, refreshCounts);
    }
    CPlayList* FindLastPlayList() override { return ui::FindLastPlayList(player_); }

    bool InterfaceBuilt() const override { return player_.GuiRoot() != nullptr; }
    void RefreshPlayControls() override { player_.RefreshPlayControls(); }
    void UpdatePlayControls() override { player_.UpdatePlayControls(); }
    void ShowPositionOnControls(int32_t fraction) override {
        const screens::CScreensPart& screens = player_.ScreensPart();
        if (screens.PlayControls() == nullptr) return;
        if (screens.PositionSlider() != nullptr && fraction >= 0)
            screens.PositionSlider()->SetValue(fraction, 0);
        ui::UpdatePlayControls(player_);
    }
    void RefreshVolumeDisplay() override { player_.RefreshVolumeDisplay(); }
    void PostVolumeWidgetRefresh(uint8_t value) override { player_.PostVolumeWidgetRefresh(value); }
    void RefreshStereoDspButton(bool relabel) override { player_.RefreshStereoDspButton(relabel); }
    void RefreshNowPlayingRows() override { player_.RefreshNowPlayingRows(); }
    void PostEqUiRebuild(bool ignored, uint32_t flags, int32_t bandIndex) override {
        player_.PostEqUiRebuild(ignored, flags, bandIndex);
    }
    void PostBodePlotRefresh(bool on) override { player_.PostBodePlotRefresh(on); }
    void UpdateMeterEntries(float level) override { player_.UpdateMeterEntries(level); }
    void UpdateMeterWidgets() override { player_.UpdateMeterWidgets(); }
    void ClearSpectrumBars() override { player_.ClearSpectrumBars(); }
    void ShowToastIcon(int32_t iconKind, const char* imagePath) override {
        player_.ShowToastIcon(iconKind, imagePath);
    }
    bool ShowDefaultAlbumArt() override {
        return player_.ShowDefaultAlbumArt(CPlayer::DefaultAlbumArtImage());
    }
    void NoteDefaultArtShown() override { player_.Art().defaultArt.NoteShown(); }
    void SetUiVisibility(int32_t state) override { player_.SetUiVisibility(state); }
    int32_t InterfaceVisibility() const override { return player_.InterfaceVisibility(); }
    void AskToShowInterface() override { player_.AskToShowInterface(); }
    void ScrollTrackListToCurrent(const uint64_t* previousEntryId) override {
        player_.ScrollTrackListToCurrent(previousEntryId);
    }
    void OnTrackChanged() override { player_.OnTrackChanged(); }
    void ShowRowProgress(int64_t positionMs) override { ui::ShowRowProgress(player_, positionMs); }
    void ShowRowLengths() override { ui::ShowRowLengths(player_); }
    void FeedSpectrumDisplays() override {
        CDSPDataListener* listener = GetDspDataListener();
        if (listener == nullptr) return;
        CDSPAsync& analyser = listener->Analyser();
        // Bars that came before the listener ask for spectra here; the bars
        // going ask no more (their page tells the analyser). Without the
        // full-page spectrum's bars the main-screen plot's row shows it.
        player_.InstallPlotSpectrumBars();
        if (player_.Meters().bars[0] == nullptr) return;
        if (!analyser.IsSpectrumWanted()) player_.SetSpectrumWanted(true);
        player_.UpdateSpectrum();
        player_.PeakStep();
        analyser.Request(CDSPAsync::kRequestSpectrum);
    }

    void EndSkip() override { player_.EndSkip(); }
    void PostPlatformMessage(const char* name, bool immediate) override {
        player_.PostPlatformMessage(name, immediate);
    }
    bool WantsScreenAwake() const override { return player_.WantsScreenAwake(); }
    bool InBackground() const override { return player_.InBackground(); }
    bool InterfaceSuspended() const override { return player_.InterfaceSuspended(); }
    void RefreshAlbumArtItem() override { player_.RefreshAlbumArtItem(); }
    void OnRemoteArtCopy(const std::string& url, const std::string& local) override {
        player_.OnRemoteArtCopy(url, local);
    }

    void FormatClockText(const char* format, int64_t ms, char (&text)[32]) override {
        FormatTimeText(format, ms, text);
    }
    const char* TimeFormat(bool longForm) const override { return player_.TimeFormat(longForm); }
    int32_t SleepMinutesLeft() override {
        return SleepTimerMinutesLeft(player_.Timer(frame::kSleepTimer));
    }

    util::IPlayerContext& PlayerContext() override { return player_.Context(); }
    uint32_t QueryOutputFormat() override {
        const playback::COutputCheck::FormatQuery query =
            player_.PlaybackPart().OutputCheck().FormatQueryOf();
        return query != nullptr ? query(player_) : 0;
    }

    void StartAlbumArtFade(ovix::gfx::ITexture* item) override { player_.StartAlbumArtFade(item); }

    const std::string& StartResourcesFolder() const override {
        return player_.StartValues().resourcesFolder;
    }
    const std::string& SavedListRef() const override { return player_.SavedListRef(); }

private:
    CPlayer& player_;
};

}  // namespace

std::unique_ptr<IPlaybackPorts> MakePlaybackPorts(CPlayer& player) {
    return std::make_unique<CPlayerPlaybackPorts>(player);
}

}  // namespace ovix::mp::playback
