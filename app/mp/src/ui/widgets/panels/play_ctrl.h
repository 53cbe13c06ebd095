// The play controls: the panel at the bottom of the main screen's display
// page from which the user plays. It holds the play/pause button with
// previous, next and stop, the two record buttons, the loop-mode and list
// buttons, the recording-settings and "more" buttons, the position slider
// between the elapsed and remaining times, the optional format panel and
// rating stars. It slides in from below when it opens and slides out (and
// closes) when hidden, after 5000 ms without a touch when auto-hide is on.
//
// Every control only posts requests: a tap becomes a player command (the
// widget host's QueueCommand) run on the next frame; the widget never starts
// or stops sound. What it shows comes from the host's facts and from the
// player's events.
//
// Coordinates are layout units, x to the right and y upwards from the
// panel's bottom edge. Threads: the main thread inside the player's frame.
#pragma once

#include <cstdint>

#include "ovixgfx/input_event.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/widgets/controls/rating_ctrl.h"
#include "ui/widgets/controls/slide_state.h"
#include "ui/widgets/panels/track_info_block.h"
#include "ui/widgets/widget_host.h"

namespace ovix::gfx {
class IGUIButton;
class IGUIEventHook;
class IGUISlider;
class IGUITextLabel;
class IRenderable;
class IRenderableGroup;
class ITexture;
}  // namespace ovix::gfx

namespace ovix::mp::ui {

// The bitrate shown in the format panel: the mean of a window of readings,
// smoothed with the mean of the window before. All values kbit/s.
struct SBitrateStats {
    uint32_t windowSum = 0;     // S
    uint32_t smoothedSum = 0;   // P: the previous window's sum (halved in)
    uint32_t runningTotal = 0;  // T
    uint32_t peak = 0;
    uint32_t windowSize = 8;   // N
    uint32_t windowCount = 0;  // n: readings in the window
    uint64_t readingCount = 0;

    // Takes one reading; true when the shown value changed (then `shown`).
    bool Add(uint32_t reading, uint32_t& shown);
    // The shown value of the current state.
    uint32_t Shown() const;
    // Clears everything but the window size.
    void Clear();
};

class IPlayCtrlWidget : public IDialogWindow {
public:
    // Moves the album art with the panel; the player calls it after it
    // loads a new album-art image.
    virtual void SyncAlbumArtOffset() = 0;
    // The playback-state poll: the times, the slider markers, the bitrate
    // and the subtitle alternation.
    virtual void Update() = 0;
    // The album-art icon on the list button; null restores the list icon.
    virtual void SetListButtonImage(ovix::gfx::ITexture* texture) = 0;
};

class PlayCtrlWidget final : public IPlayCtrlWidget {
public:
    static constexpr const char* kWindowId = "PLAY-CTRL";
    static constexpr uint32_t kLongPressMs = mp::kLongPressMs;
    static constexpr uint64_t kAutoHideMs = 5000;
    static constexpr int32_t kListIconCount = 13;
    // User event codes.
    static constexpr uint32_t kEventTouched = 0;
    static constexpr uint32_t kEventRebuildRating = 2;
    static constexpr uint32_t kEventSpin = 3;
    // The settings-changed bit of the play controls' settings.
    static constexpr uint32_t kSettingsBit = 22;
    // Player commands the buttons post.
    static constexpr int32_t kCommandPause = 0;
    static constexpr int32_t kCommandPlay = 1;
    static constexpr int32_t kCommandNext = 2;
    static constexpr int32_t kCommandPrevious = 3;
    static constexpr int32_t kCommandFastForward = 19;
    static constexpr int32_t kCommandRewind = 20;
    static constexpr int32_t kCommandLoop = 38;
    static constexpr int32_t kCommandRecord = 41;

    // The creation entry: constructs and opens the panel; null when it could
    // not be made (the dialog framework destroyed it then).
    static IDialogWindow* Show(bool openTouched);

    explicit PlayCtrlWidget(bool openTouched);
    ~PlayCtrlWidget() override;

    bool Create(ovix::gfx::IDevice* device) override;
    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;
    // true starts the slide-out; false turns a running slide-out around.
    bool OnBack(bool hide) override;
    void SyncAlbumArtOffset() override;
    void Update() override;
    void SetListButtonImage(ovix::gfx::ITexture* texture) override;

    // Everything shown again from the player's facts.
    void Refresh();

    // Toolkit callbacks.
    static void OnPlayButtonState(uint32_t newState, uint32_t oldState, uint32_t cause,
                                  ovix::gfx::IRenderable* item);
    static void OnPlayButtonClick(int32_t state, ovix::gfx::IRenderable* item);
    static void OnRecPauseButtonState(uint32_t newState, uint32_t oldState, uint32_t cause,
                                      ovix::gfx::IRenderable* item);
    static void OnRecPauseButtonClick(int32_t state, ovix::gfx::IRenderable* item);
    static void OnSkipButtonState(uint32_t newState, uint32_t oldState, uint32_t cause,
                                  ovix::gfx::IRenderable* item);
    static void OnPrevButtonClick(int32_t state, ovix::gfx::IRenderable* item);
    static void OnNextButtonClick(int32_t state, ovix::gfx::IRenderable* item);
    static void OnStopButtonClick(int32_t state, ovix::gfx::IRenderable* item);
    static void OnRecPlayButtonClick(int32_t state, ovix::gfx::IRenderable* item);
    static void OnRecordSettingsButton(int32_t state, ovix::gfx::IRenderable* item);
    static void OnLoopModeButtonClick(int32_t state, ovix::gfx::IRenderable* item);
    static void OnListButtonClick(int32_t state, ovix::gfx::IRenderable* item);
    static void OnMoreButton(int32_t state, ovix::gfx::IRenderable* item);
    static void OnInfoTap(int32_t state, ovix::gfx::IRenderable* item);
    static ovix::gfx::SEventAnswer OnControlTouch(void* event, ovix::gfx::IObject* object);
    static ovix::gfx::SEventAnswer OnBackgroundTouch(void* event, ovix::gfx::IObject* object);
    static ovix::gfx::SEventAnswer OnWindowTouch(void* event, ovix::gfx::IObject* object);
    static ovix::gfx::SEventAnswer OnTimeLabelTouch(void* event, ovix::gfx::IObject* object);

    // State the tests and the player read.
    int32_t PanelHeight() const { return height_; }
    float Speed() const { return slide_.speed; }
    bool IsShowing() const { return slide_.showing != 0; }
    bool IsHiding() const { return slide_.hiding != 0; }
    bool IsSeeking() const { return seeking_ != 0; }
    uint64_t LastActivity() const { return slide_.lastActivity; }
    int32_t ListIconIndex() const { return listIconIndex_; }
    int32_t LoopModeBuiltFor() const { return loopModeBuiltFor_; }
    const SBitrateStats& Bitrate() const { return bitrate_; }
    const int64_t* MarkerCache() const { return markerCache_; }
    ovix::gfx::IGUISlider* Slider() { return slider_; }
    ovix::gfx::IGUIButton* PlayButton() { return playButton_; }
    ovix::gfx::IGUIButton* StopButton() { return stopButton_; }
    ovix::gfx::IGUIButton* RecPlayButton() { return recPlayButton_; }
    ovix::gfx::IGUIButton* RecPauseButton() { return recPauseButton_; }
    ovix::gfx::IGUIButton* PrevButton() { return prevButton_; }
    ovix::gfx::IGUIButton* NextButton() { return nextButton_; }
    ovix::gfx::IGUIButton* LoopButton() { return loopButton_; }
    ovix::gfx::IGUIButton* RecordSettingsButton() { return recordSettingsButton_; }
    ovix::gfx::IGUIButton* MoreButton() { return moreButton_; }
    ovix::gfx::IGUIButton* ListButton(int32_t index) {
        return index >= 0 && index < kListIconCount ? listButtons_[index] : nullptr;
    }
    ovix::gfx::IGUITextLabel* TimeDoneLabel() { return timeDone_; }
    ovix::gfx::IGUITextLabel* TimeLeftLabel() { return timeLeft_; }
    ovix::gfx::IGUITextLabel* FormatLabel(int32_t i) {
        return i >= 0 && i < 4 ? formatLabels_[i] : nullptr;
    }
    ovix::gfx::IRenderableGroup* FormatPanel() { return formatPanel_; }
    ovix::gfx::IRenderableGroup* RatingLayer() { return rating_.layer; }
    TrackInfo& Info() { return trackInfo_; }
    ovix::gfx::IRenderable* Highlight(int32_t i) {
        return i >= 0 && i < 3 ? highlights_[i] : nullptr;
    }
    // The time mode's texts each label points at now.
    const char* TimeDoneText() const { return timeDoneText_; }
    const char* TimeLeftText() const { return timeLeftText_; }

    // Times and slider (play_ctrl_times.cpp).
    void LayoutTimesAndSlider();
    void UpdateTimeTexts();
    void SetSliderTrack(float width);
    // The markers of the A-B loop or the sub-range; the stage comes from the
    // facts.
    void UpdateSliderMarkers(int32_t abStage, const SMarkerInputs& in);
    void UpdateBitrate();
    bool CreateFormatPanel();
    void FillFormatPanel();
    void LayoutFormatPanel();
    void ShiftForFormatPanel();
    void DestroyFormatPanel();
    void ToggleTimeFont();
    void RebuildRatingAndFormat(bool keepRating);

    // Buttons (play_ctrl_buttons.cpp).
    void LayoutTransportRow();
    void UpdateRecordButtons();
    void CreateLoopModeButton(bool first);
    // Moves a button of the panel back inside its edges.
    void KeepInsidePanel(ovix::gfx::IGUIButton* button);
    void UpdateLoopModeButton();
    void ShowListButton(int32_t listKind);

private:
    friend struct PlayCtrlBuild;

    // A touch on a control: the idle clock restarts and a slide-out turns.
    void Touched(uint64_t time);
    void CancelSlideOut(uint64_t time);
    void RequestFrames();
    void DropFrames();
    void OnFrameTick(uint64_t time, uint32_t delta) override;
    bool CreateButtons();
    ovix::gfx::IGUIButton* MakeButton(const char* name, const char* const images[3],
                                      ovix::gfx::GUIStateCallback state,
                                      ovix::gfx::GUIValueCallback click, int32_t column,
                                      int32_t columns, float y);
    bool CreateSlider();
    bool CreateTimeLabels();
    bool CreateMoreButton();
    bool CreateTitleBlock();
    void Subscribe();
    // Event-bus handlers; `listener` is the widget.
    static void OnRatingValue(void* listener, const void* arg);
    static void OnPlaybackModeType(void* listener, const void* arg);
    static void OnPlaybackMode(void* listener, const void* arg);
    static void OnOutputDevice(void* listener, const void* arg);
    static void OnUISuspended(void* listener, const void* arg);
    static void OnTagsUpdated(void* listener, const void* arg);
    static void OnProgressNotice(void* listener, const void* arg);
    static void OnRecordState(void* listener, const void* arg);
    static void OnRatingStarState(int32_t state, ovix::gfx::IRenderable* star);
    static ovix::gfx::SEventAnswer OnRatingEvent(void* event, ovix::gfx::IObject* layer);
    void RecordStateChanged();
    void ShowMiddleBand(bool shown);
    // Buttons' own helpers.
    void MoveHighlights(bool recordButton, uint32_t state);

    // 1-9: the controls (owned by the window's layer tree).
    ovix::gfx::IGUISlider* slider_ = nullptr;
    ovix::gfx::IGUIEventHook* sliderHook_ = nullptr;
    ovix::gfx::IRenderable* sliderTrack_ = nullptr;
    ovix::gfx::IGUIButton* playButton_ = nullptr;
    ovix::gfx::IGUIButton* stopButton_ = nullptr;
    ovix::gfx::IGUIButton* recPlayButton_ = nullptr;
    ovix::gfx::IGUIButton* recordSettingsButton_ = nullptr;
    ovix::gfx::IGUIButton* loopButton_ = nullptr;
    ovix::gfx::IGUIButton* prevButton_ = nullptr;
    ovix::gfx::IGUIButton* nextButton_ = nullptr;
    ovix::gfx::IGUIButton* recPauseButton_ = nullptr;
    // 10: the rating stars, for the current track.
    SRatingCtrl rating_;
    int32_t ratingIndex_ = -1;
    // 11: the title block.
    TrackInfo trackInfo_;
    // 12: bits, frequency, bitrate or channels, format name.
    ovix::gfx::IGUITextLabel* formatLabels_[4] = {nullptr, nullptr, nullptr, nullptr};
    // 13: the display page.
    ovix::gfx::IRenderableGroup* parent_ = nullptr;
    // 14-17.
    int32_t offset_[2] = {0, 0};
    SSlide slide_;
    float companion_ = 0.352f;
    uint8_t landscape_ = 0, openTouched_ = 0;
    // 18-21.
    ovix::gfx::IGUIButton* moreButton_ = nullptr;
    ovix::gfx::IGUITextLabel* timeDone_ = nullptr;
    ovix::gfx::IGUITextLabel* timeLeft_ = nullptr;
    // Pause, play and record highlights.
    ovix::gfx::IRenderable* highlights_[3] = {nullptr, nullptr, nullptr};
    ovix::gfx::IRenderableGroup* formatPanel_ = nullptr;
    // 22-23: one list button per list icon index.
    ovix::gfx::IGUIButton* listButtons_[kListIconCount] = {};
    uint8_t listCustomImage_[kListIconCount] = {};
    int32_t listIconIndex_ = 5;
    // 24-29.
    int64_t timePressTime_ = 0;
    int64_t markerCache_[3] = {0, 0, 0};
    uint8_t seeking_ = 0;
    SBitrateStats bitrate_;
    int32_t loopModeBuiltFor_ = -1;
    int32_t height_ = 0;
    // The window width in units.
    int32_t width_ = 480;
    uint64_t frameRequest_ = 0;
    bool subscribed_ = false;
    // The texts the time labels point at (the player's buffers).
    const char* timeDoneText_ = nullptr;
    const char* timeLeftText_ = nullptr;
};

// The panel an item belongs to (its kind-1 user data), or null.
PlayCtrlWidget* PlayCtrlOf(ovix::gfx::IObject* object);

}  // namespace ovix::mp::ui
