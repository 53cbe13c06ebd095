// The waveform strip of the main screen: the latest block of the playing
// signal as a glowing line across the screen's width (five offset strokes),
// two horizontal lines at the recent peak with a small read-out of it, and a
// pulsing red LED while a recording runs. It draws only while audio is active
// and holds a flat line otherwise; the peak decays a little on every update.
//
// The samples come from the waveform capture buffer, which the render thread
// fills while the strip wants it; the strip reads and releases it on the main
// thread only through the buffer's guarded operations.
//
// Ownership: the dialog framework owns the widget (it deletes itself when its
// window closes); the widget host keeps a plain pointer to it while it lives.
// Threads: the main thread inside the player's frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialogs/dialog_window.h"
#include "ui/widgets/controls/slide_state.h"
#include "ui/widgets/meters/meter_events.h"

namespace ovix::gfx {
class ILineGroup;
class IVertexGroup;
class IGUITextLabel;
class ITexture;
class IRenderableGroup;
}  // namespace ovix::gfx

namespace ovix::mp::ui {

// The strip's drawing rules, apart from the toolkit so that they can be
// checked alone.
namespace wave {

// One point of the trace: its height in pixels from the strip's bottom and
// the clamped amplitude it stands for.
struct SPoint {
    float y;
    float a;
};

// Maps `count` samples onto `points` pixels of a strip `height` pixels high:
// pixel i takes the sample at the fractional position (i + 1) * count /
// points, interpolated linearly from the sample before it (so more samples
// than pixels are picked, fewer are stretched), clamped to -1..1. Returns
// the largest |a| of the frame (0 without samples or points).
float MapSamples(const float* samples, uint32_t count, uint32_t points, float height,
                 std::vector<SPoint>& out);

// The read-out of a peak in hundredths: "0.00" to "0.99", "1.00" from 100.
std::string PeakText(int32_t hundredths);

// The peak after one update: down by 2 % and 0.01, never below 0.
float DecayPeak(float peak);

}  // namespace wave

class IWaveformWidget : public IDialogWindow {
public:
    // True when the current peak is exactly 0 (the strip is at rest).
    virtual bool IsSilent() = 0;
};

class WaveformWidget final : public IWaveformWidget, public TMeterEvents<WaveformWidget> {
public:
    static constexpr const char* kWindowId = "WAVEFORM";
    static constexpr int32_t kStrokes = 5;

    WaveformWidget();
    ~WaveformWidget() override;

    // Opens the strip (null when it cannot be made).
    static IWaveformWidget* Show();

    bool Create(ovix::gfx::IDevice* device) override;
    bool CreateWindow() override;
    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;
    // true: slide out and close; false: stamp the frame time and turn a
    // running slide-out back in.
    bool OnBack(bool closing) override;
    bool IsSilent() override { return peak_ == 0.0f; }

    static ovix::gfx::SEventAnswer OnTouch(void* event, ovix::gfx::IObject* object);

    // State the tests and the player read.
    bool IsActive() const { return active_ != 0; }
    float Peak() const { return peak_; }
    int32_t PointCount() const { return widthPixels_; }
    float DisplayHeight() const { return displayHeight_; }
    float BaseY() const { return baseY_; }
    float RestY() const { return restY_; }
    bool IsOpening() const { return slide_.opening != 0; }
    bool IsClosing() const { return slide_.closing != 0; }
    ovix::gfx::IVertexGroup* Stroke(int32_t i) { return strokes_[i]; }
    ovix::gfx::ILineGroup* PeakLines() { return peakLines_; }
    ovix::gfx::IGUITextLabel* PeakLabel() { return peakLabel_; }
    ovix::gfx::ITexture* Led() { return led_; }
    ovix::gfx::IRenderableGroup* Display() { return display_; }

private:
    friend class TMeterEvents<WaveformWidget>;

    void Layout();
    bool BuildDisplay();
    void RefreshActive();
    void Draw(const float* samples, uint32_t count);
    void UpdatePeak();
    void PulseLed(uint32_t dt);
    void OnFrameTick(uint64_t time, uint32_t dt) override;
    void SetSlideFrames(bool on);
    void KeepLiveFrames();

    float restX_ = 0, restY_ = 0;
    float targetX_ = 0;
    float baseY_ = 0, displayHeight_ = 0;
    int32_t widthPixels_ = 0;
    SSideSlide slide_;
    ovix::gfx::IRenderableGroup* display_ = nullptr;   // held by the window layer
    ovix::gfx::ILineGroup* peakLines_ = nullptr;       // held by the display group
    ovix::gfx::IVertexGroup* strokes_[kStrokes] = {};  // held by the display group
    uint8_t active_ = 0;
    float peak_ = 1;
    ovix::gfx::ITexture* led_ = nullptr;  // held by the window layer
    uint8_t ledRising_ = 0;
    ovix::gfx::IGUITextLabel* peakLabel_ = nullptr;  // held by the display group
    int32_t shownHundredths_ = -1;
    // Whether the capture buffer was told it is wanted since the strip opened.
    bool bufferWanted_ = false;
    // The 16 ms frames the strip keeps while it lives, and the 10 ms frames
    // of a slide.
    uint64_t liveRequest_ = 0;
    uint64_t slideRequest_ = 0;
    std::vector<wave::SPoint> points_;
};

}  // namespace ovix::mp::ui
