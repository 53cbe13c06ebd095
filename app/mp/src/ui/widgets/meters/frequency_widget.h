// The full-page spectrum analyser. Opening it moves the spectrum the main
// screen shows in a small layer onto a page-sized layer "Lyr[SPEC-FS]" on
// the main screen's second page: a frequency grid from 0 dB down to -60 dB,
// one bar per analyser band (128, 256 in the wide layout) and two toggles,
// one for the linear or logarithmic axis and one for following the track's
// rate. Tapping the background closes it and everything goes back.
//
// The widget builds the picture; the player updates the bars it finds in
// its bar table from frame to frame (through the widget host).
// Threads: the main thread.
#pragma once

#include <cstdint>

#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/window_data.h"
#include "ui/widgets/meters/spectrum_layout.h"

namespace ovix::gfx {
class IGUIButton;
class IRenderableGroup;
}  // namespace ovix::gfx

namespace ovix::mp::ui {

class ISpectrumWidget : public IDialogWindow {
public:
    // Gives the spectrum back to the main screen; nothing unless the
    // player's slot holds this widget. Also run by the destructor.
    virtual void Detach() = 0;
};

class SpectrumWidget final : public ISpectrumWidget {
public:
    static constexpr const char* kWindowId = "SPECTRUM-WIDGET";
    static constexpr const char* kPageName = "Lyr[SPEC-FS]";
    static constexpr int32_t kBands = 128;
    static constexpr int32_t kMaxBands = 256;
    // The player's refresh-request bit the toggles set.
    static constexpr uint32_t kDirtyBit = 22;

    // Exists so that the dialog stack can open the widget again after the
    // interface is rebuilt.
    class CWindowData final : public IGUIWindowData {
    public:
        int32_t value = 1;
    };

    SpectrumWidget() = default;
    ~SpectrumWidget() override;

    // Opens the widget (null when it cannot be made).
    static IDialogWindow* Show();
    // The dialog stack's factory: the widget, not yet created, with new
    // window data when given none.
    static IDialogWindow* FromWindowData(IGUIWindowData* data);

    bool Create(ovix::gfx::IDevice* device) override;
    bool Build() override;
    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;
    void Detach() override;

    static void OnScaleButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnFollowButton(int32_t value, ovix::gfx::IRenderable* button);
    static ovix::gfx::SEventAnswer OnBackgroundTouch(void* event, ovix::gfx::IObject* object);
    static void OnRebuildEvent(void* listener, const void* argument);

    // State the tests read.
    ovix::gfx::IRenderableGroup* PageLayer() const { return page_; }
    int32_t BandCount() const { return bands_; }
    ovix::gfx::IGUIButton* ScaleToggle() const { return scaleToggle_; }
    ovix::gfx::IGUIButton* FollowToggle() const { return followToggle_; }
    const float* OverlayOrigin() const { return overlayOrigin_; }
    const float* OverlaySize() const { return overlaySize_; }
    ovix::gfx::IRenderableGroup* Overlay() const { return overlay_; }

private:
    void TearDown();
    void ReleasePage();
    void ReleaseOverlay();
    ovix::gfx::IGUIButton* MakeToggle(const char* off, const char* on, bool value,
                                      ovix::gfx::GUIValueCallback click, float y);

    ovix::gfx::IRenderableGroup* page_ = nullptr;
    int32_t barAreaHeight_ = 0;
    ovix::gfx::IGUIButton* scaleToggle_ = nullptr;
    ovix::gfx::IGUIButton* followToggle_ = nullptr;
    // The equaliser's curve over the bars: the client layer holds it.
    ovix::gfx::IRenderableGroup* overlay_ = nullptr;
    float overlaySize_[2] = {0, 0};
    float overlayOrigin_[2] = {0, 0};
    int32_t bands_ = kBands;
    CSpectrumScaleHold scaleHold_;
};

}  // namespace ovix::mp::ui
