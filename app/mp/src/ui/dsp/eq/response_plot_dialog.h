// The enlarged response plot: a copy of one plot of a DSP dialog (a filter
// or equaliser response, a compressor or AGC curve) at twice its size (as far
// as the dialog's client area holds it) on a dialog of its own, with only a
// Cancel button. The copy is taken when the
// dialog opens and kept in the window data: later changes of the settings do
// not reach it, and it never points back into the source plot, which a
// rebuild of the source's dialog frees.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <memory>

#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/window_data.h"
#include "ui/widgets/meters/plot_views.h"

namespace ovix::gfx {
class IRenderableGroup;
}

namespace ovix::mp {

class CResponsePlotDialog final : public IDialogWindow {
public:
    static constexpr const char* kWindowId = "EFX-PLOT";
    static constexpr const char* kTitleKey = "DLG_STGS__DSP_TITLE";

    class CWindowData final : public IGUIWindowData {
    public:
        // A copy of the source's curves and size; none when the source has
        // no plot or its kind cannot be copied.
        explicit CWindowData(ui::IPlot* source);
        const ui::IPlot* Snapshot() const { return snapshot_.get(); }

    private:
        std::unique_ptr<ui::IPlot> snapshot_;
    };

    // The plot's opener: `source` is the plot's owner record (the plot and
    // its dialog). Null when no dialog opens.
    static IDialogWindow* Show(ui::SPlotOwner* source);
    static void RegisterClass(bool on);
    static IDialogWindow* CreateFromWindowData(IGUIWindowData* data);

    explicit CResponsePlotDialog(IGUIWindowData* data);
    ~CResponsePlotDialog() override;

    bool CreateWindow() override;
    // A new plot of the copy's kind, twice the copy's size within the client
    // area, filled from the copy; false without a copy or when the plot
    // cannot be made.
    bool Build() override;
    ui::IPlot* Plot() { return plot_.get(); }

private:
    void DropPlot();

    std::unique_ptr<ui::IPlot> plot_;
    ovix::gfx::IRenderableGroup* frame_ = nullptr;  // one reference; the client layer holds another
};

}  // namespace ovix::mp
