// The colour picker: one colour with its opacity, chosen from a grid of
// ready colours (a grey ramp, then hue rows of falling brightness and
// saturation down to the pure hues), previewed on the caller's sample (a
// bar, the digits "0123456789", a picture or a panel picture), with a
// panel behind More holding an opacity slider and the colour as six
// hexadecimal digits, both editable. It edits a private copy: Done writes
// it into the caller's colour and has the caller's dialog rebuilt; Cancel
// drops it; Undo takes the reset colour the caller gave.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oxalib/interfaces.h"
#include "ui/dialogs/dialog_window.h"

namespace ovix::gfx {
class IGUISlider;
class IGUITextLabel;
class IRenderableGroup;
}  // namespace ovix::gfx

namespace ovix::mp::ui {

class IColorPicker : public IDialogWindow {
public:
    // What the caller hands over; the picker owns it from then on.
    struct Context final : public ovix::IDestroyable {
        Context(std::string name, float* target, const float reset[4]);
        Context(std::string name, bool text_sample, float* target, const float reset[4]);
        void Destroy() override { delete this; }

        std::string Name;     // the caller's window id: Done finds it again by it
        std::string Picture;  // a picture the colour is previewed on; empty: none
        bool PanelPicture = false;
        bool FullWidth = false;
        bool TextSample = false;  // without a picture: the colour on "0123456789"
        float* Target = nullptr;  // the caller's RGBA; Done overwrites it
        float ResetColor[4] = {0, 0, 0, 0};
    };
};

class ColorPickerDialog final : public IColorPicker {
public:
    static constexpr const char* kWindowId = "CPICKER";
    static constexpr int32_t kCellUnits = 12;
    static constexpr int32_t kCellsPerRow = 40;

    class CWindowData final : public IGUIWindowData {
    public:
        explicit CWindowData(Context* context);
        // Done: the colour into the caller's, the caller's dialog rebuilt.
        void OnDone(IDialogWindow* dialog) override;
        // Undo: the reset colour (Activate shows it).
        void OnUndo(IDialogWindow* dialog) override;
        Context* context() const { return context_; }
        float colour[4] = {0, 0, 0, 1};

    protected:
        ~CWindowData() override;

    private:
        Context* context_;  // owned
    };

    // With window data (kept by the stack) or a context (fresh data made).
    ColorPickerDialog(IGUIWindowData* data, Context* context);
    // Lets go of the dialog's own references to the grid and the panel.
    ~ColorPickerDialog() override;
    static IDialogWindow* CreateFromWindowData(IGUIWindowData* data);
    // Opens a picker over `context` (owned; destroyed when nothing opens)
    // as the child of `caller` when it has none.
    static ColorPickerDialog* Open(IDialogWindow* caller, Context* context);
    static void Register(bool on);

    bool CreateWindow() override;
    bool Build() override;
    void Activate(bool active) override;
    void OnEditDone(void* editor) override;

    CWindowData* Data();
    // The grid as built, row by row: each cell's 24-bit colour.
    const std::vector<uint32_t>& Cells() const { return cells_; }
    int32_t Rows() const { return rows_; }
    // The cell the selection frame marks, -1 while it is hidden.
    int32_t SelectedCell() const { return selected_; }
    // A touch on cell `index` (as a press or a move over it).
    void TouchCell(int32_t index);
    void ToggleMore();
    bool IsMoreShown() const;
    const std::string& HexText() const { return hexText_; }

    static ovix::gfx::SEventAnswer OnColorCell(void* event, ovix::gfx::IObject* hook);
    static ovix::gfx::SEventAnswer OnMorePanelTouch(void* event, ovix::gfx::IObject* panel);
    static void OnOpacitySlider(int32_t position, ovix::gfx::IRenderable* slider);
    static void OnMoreButton(int32_t value, ovix::gfx::IRenderable* button);

private:
    bool BuildMorePanel();
    void UpdateColorViews();
    // Opacity clamped, its label, the slider, the views.
    void ShowOpacity();
    void PlaceFrame(int32_t index);
    void DropGroups();
    float FromTop(float y, float height) const;

    // Ours beside the client layer's reference, so that a rebuild can take
    // them off it.
    ovix::auto_deref_ptr<ovix::gfx::IRenderableGroup> grid_;
    ovix::auto_deref_ptr<ovix::gfx::IRenderableGroup> more_;
    ovix::gfx::IRenderable* preview_ = nullptr;  // held by the grid
    ovix::gfx::IRenderable* frame_ = nullptr;    // held by the grid
    ovix::gfx::IGUISlider* opacitySlider_ = nullptr;
    ovix::gfx::IGUITextLabel* opacityLabel_ = nullptr;
    ovix::gfx::IGUITextLabel* hexLabel_ = nullptr;
    std::string hexText_ = "000000";
    std::string opacityText_;
    std::vector<uint32_t> cells_;
    int32_t rows_ = 0;
    int32_t selected_ = -1;
    float height_ = 600;  // the units the grid and the preview are laid out in
    SButtonDesc bar_[3];
};

// The grid's colours for S rows (the grey row, then S - 1 hue rows), row by
// row, 40 a row, 24-bit; only the grey row for S of 1 or less.
std::vector<uint32_t> ColourGridCells(int32_t rows);

}  // namespace ovix::mp::ui
