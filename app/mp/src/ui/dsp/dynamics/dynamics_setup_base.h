// What the compressor's and the automatic gain control's set-up dialogs
// share: a response plot in a row of its own (or pinned above the list), a
// slider row per preset value (the value box takes typed values straight
// into the live preset), the
// preset selector ("#1" to "#3"), and the live rule: a slider writes the
// preset at once and marks its value pending; the next window tick shows
// the values, pushes the preset to the engine through the player (nothing
// while the stage is off) and hands it to the plot. Every refresh keeps the
// values within their ranges; a typed text that gives no finite number
// leaves the value as it was. While the dialog exists it is one client of
// the player's live level analysis, and while playback runs it asks for
// frames so the plot's level marker moves.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/dialogs/list_view_dialog.h"
#include "ui/dsp/common/dsp_setup_base.h"
#include "ui/widgets/meters/plot_views.h"

namespace ovix::gfx {
class IGUIButton;
}  // namespace ovix::gfx

namespace ovix::mp::dspdialogs {

// One slider row: its object name, caption, the value from a position and
// the position from a value, the range a refresh keeps and how the value
// label writes the value.
struct SDynamicsRow {
    const char* tag;
    size_t field;  // the value's place in the preset's floats
    WString (*caption)();
    float (*fromPosition)(int32_t position);
    int32_t (*toPosition)(float value);
    float lo, hi;
    int32_t (*format)(float value);  // a value format of the label
};

// The caption of the level window's row: "Window (RMS), " and the time's
// parameter label with its unit (`time_kind`: the stage's time parameter).
WString RmsWindowCaption(uint32_t time_kind);

class CDynamicsSetupDialog : public general::CSetupListDialog,
                             public ui::IPlotEventListener,
                             public PlayerRMSRequest {
public:
    static constexpr size_t kPresetCount = 3;

    CDynamicsSetupDialog();
    ~CDynamicsSetupDialog() override;

    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;
    bool Build() override;
    void OnEditDone(void* editor) override;
    void OnPlotLockChanged(bool locked) override;

    // Keeps the values in range, shows them, puts the sliders at them when
    // asked, pushes the preset and feeds the plot; `full` binds the value
    // boxes to the selected preset again.
    void Refresh(bool full, bool moveSliders);
    // The pending values of a slider move, shown and pushed.
    void ApplyPending();
    // Before Done hands the preset over: what a slider moved last.
    void FinishEdits() {
        if (pending_ != 0) ApplyPending();
    }
    // After Undo: the selected preset's factory values shown.
    void ShowPreset() { Refresh(true, true); }

    const std::vector<general::SSliderRow>& SliderRows() const { return sliders_; }
    ovix::gfx::IGUIButton* PresetButton(size_t index) const { return presetButtons_[index]; }
    uint32_t PendingFlags() const { return pending_; }
    virtual ui::IPlot& Plot() = 0;

    static void OnSlider(int32_t value, ovix::gfx::IRenderable* slider);
    static void OnPresetButton(int32_t value, ovix::gfx::IRenderable* button);

protected:
    virtual const SDynamicsRow* Rows(size_t& count) const = 0;
    // The selected live preset's values, in the rows' order.
    virtual float* LiveValues() = 0;
    virtual int32_t SelectedPreset() const = 0;
    // Switches the stage to preset `index` (off and on again while it runs).
    virtual void SelectPreset(int32_t index) = 0;
    virtual void PushPreset() = 0;
    virtual void FeedPlot() = 0;
    // Rows after the sliders (the compressor's limiter and side chain).
    virtual bool BuildExtraRows() { return true; }
    virtual void RefreshExtra(bool full) {}
    // The plot's vertical range.
    virtual void PlotRange(int32_t range[2]) const = 0;
    void MarkPending(uint32_t flags) { pending_ |= flags; }
    // Play state changes: frames while playback runs.
    static void OnPlayState(void* listener, const void* argument);
    void FollowPlayState();

private:
    bool BuildPresetRow();
    void KeepInRange(float* values);

    ui::SPlotOwner owner_;
    dspdialogs::CPlotPlace place_;
    std::vector<general::SSliderRow> sliders_;
    std::array<ovix::gfx::IGUIButton*, kPresetCount> presetButtons_{};
    // The values before a value was typed: a refused text puts them back.
    std::vector<float> beforeEdit_;
    const float* boundPreset_ = nullptr;
    uint32_t pending_ = 0;
    bool framesHeld_ = false;
};

}  // namespace ovix::mp::dspdialogs
