/*
 * Runs a colour picker whose working RGBA lives in the window data, not in the widgets, so a
 * rebuild can drop the widgets and fill new ones from it. Build lays out the preview, the grid and
 * the hidden More panel. Cell touches, slider moves and finished text edits change that RGBA and
 * refresh the preview and the texts. Done copies it to the caller's floats and rebuilds the dialog
 * found under the caller's name, while Undo changes only the private copy. Places are reckoned
 * from the top edge and turned over by FromTop, which needs the height that Build sets first.
 */
#include "ui/appearance/colour_picker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/event_hook.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/input_event.h"
#include "ovixgfx/label.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/slider.h"
#include "ovixgfx/texture.h"
#include "oxalib/fstring.h"
#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "ui/appearance/appearance_values.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/sliders.h"
#include "uikit/gfx_objects.h"
#include "uikit/image_items.h"
#include "uikit/theme_store.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp::ui {

namespace {

namespace gfx = ovix::gfx;
using dialogs::AddTo;
using dialogs::Stretch;

// The width is exactly 40 cells of 12 units, and the 240 that Build centres the preview on is half
// of it. A change to the cell size or the cells per row has to be carried into these numbers.
constexpr float kClientWidth = 480;
constexpr float kClientHeight = 600;
constexpr float kMorePanelHeight = 150;
constexpr float kPreviewBarHeight = 50;
constexpr const char* kPickerTitleKey = "DLG_CPICKER__TITLE";
constexpr const char* kPickerOpacityKey = "DLG_UI_THEME__OPACITY_TITLE";
constexpr const char* kDigits = "0123456789";

// What the cells' hook carries: the dialog.
struct SCellUD final : public UserData {
    SCellUD(IDialogWindow* dialog, int32_t cell) : UserData(kInteger, cell), dialog(dialog) {}
    // The picker closes under a held cell: the drag that goes on finds none.
    void Forget(const void* owner) override {
        // The test is by address, so the owner handed in has to be the dialog's IDialogWindow
        // address. With the pointer cleared, OnColorCell finds no picker and changes no colour.
        if (owner != nullptr && owner == dialog) dialog = nullptr;
    }
    IDialogWindow* dialog;
};

void PaintItem(gfx::IRenderable* item, const float rgba[4]) { dialogs::TintBlended(item, rgba); }

void UnpackCell(uint32_t rgb, float out[4]) { UnpackColour(rgb, 1.0f, out); }

// Which of the levels v, t, p and q (in that order) is red, green and blue
// in each sixth of the hue circle, from red on.
constexpr uint8_t kSixthOrder[6][3] = {{0, 1, 2}, {3, 0, 2}, {2, 0, 1},
                                       {2, 3, 0}, {1, 2, 0}, {0, 2, 3}};

// Cells and the colour being edited go through the same PackColour, so Build and TouchCell can
// compare them as whole numbers instead of comparing rounded floats.
uint32_t CellOf(float r, float g, float b) {
    const float c[4] = {r, g, b, 1};
    return general::PackColour(c);
}

// Boxes are in stretched coordinates, and dividing by the stretch gives layout units: a box 75
// high at a stretch of 1.5 is 50 units. A null item counts as 0.
float HeightOf(const gfx::IPositional* item) {
    return item != nullptr ? (item->boundingBox[3] - item->boundingBox[1]) / Stretch(1) : 0;
}
float WidthOf(const gfx::IPositional* item) {
    return item != nullptr ? (item->boundingBox[2] - item->boundingBox[0]) / Stretch(0) : 0;
}

// The height the picker lays itself out in: its own, or the client area's
// where the screen leaves less (the wide and the square layouts; the grid
// then holds fewer rows, the grey ramp and the pure hues still among them).
float PickerHeight(const gfx::IPositional* client) {
    // A missing or empty client box gives 0 and falls back to 600. A client of 480 units gives
    // 480, and one of 800 is held at 600.
    const float room = HeightOf(client);
    return room > 0 ? std::min(kClientHeight, room) : kClientHeight;
}

constexpr auto PickerOf = &IDialogWindow::FromObjectAs<ColorPickerDialog>;

IDialogWindow* MakePicker(IGUIWindowData* data, const void* params) {
    // The factory passes params as const, but the picker takes the context over and destroys it
    // later, hence the const_cast.
    auto* context = static_cast<IColorPicker::Context*>(const_cast<void*>(params));
    if (data == nullptr && context == nullptr) return nullptr;
    return new ColorPickerDialog(data, context);
}

}  // namespace

// Cells are stored row by row, so index / 40 is the row and index % 40 the column. Build,
// PlaceFrame and OnColorCell all count on this order.
std::vector<uint32_t> ColourGridCells(int32_t rows) {
    const int32_t n = ColorPickerDialog::kCellsPerRow;
    std::vector<uint32_t> cells;
    for (int32_t i = 0; i < n; ++i) {
        // Dividing by 39 rather than 40 lets the ramp reach both ends: column 0 is black and
        // column 39 is white.
        const float grey = static_cast<float>(i) / 39.0f;
        cells.push_back(CellOf(grey, grey, grey));
    }
    if (rows <= 1) return cells;
    // k counts down, so v climbs from row to row and is exactly 1 in the last one. With 8 rows, k
    // runs from 6 to 0 and v from 1 - 5/7 * 6/7, about 0.388, to 1. The loop is entered only with
    // two rows or more, so the divisor is at least 1.
    for (int32_t k = rows - 2; k >= 0; --k) {
        const float v = 1.0f - (5.0f / 7.0f) * static_cast<float>(k) / static_cast<float>(rows - 1);
        for (int32_t j = 0; j < n; ++j) {
            // Here the divisor is 40, since the hue circle closes and a column 40 would be red
            // again. Column 10 gives h = 1.5, so sector 1 and f = 0.5.
            const float h = 6.0f * static_cast<float>(j) / 40.0f;
            const float sector = std::floor(h);
            const float f = h - sector;
            // These are the usual HSV levels with the saturation set equal to v, so a darker row
            // is also less saturated. At v = 0.5, p is 0.25; in the last row p is 0 and the hues
            // are pure.
            const float p = v * (1 - v);
            const float q = v - f * v * v;
            const float t = v - v * v + f * v * v;
            // Each sixth of the hues takes its red, green and blue from
            // the four levels in an order of its own.
            const float level[4] = {v, t, p, q};
            const auto s = static_cast<int32_t>(sector);
            // For column 10 of the last row the levels are v 1, t 0.5, p 0 and q 0.5; sector 1
            // picks q, v and p, which is red 0.5, green 1, blue 0. The range check keeps a stray
            // sector from reading past the table.
            const uint8_t* order = kSixthOrder[s >= 0 && s < 6 ? s : 0];
            cells.push_back(CellOf(level[order[0]], level[order[1]], level[order[2]]));
        }
    }
    return cells;
}

IColorPicker::Context::Context(std::string name, float* target, const float reset[4])
    : Name(std::move(name)), Target(target) {
    // With a null reset the four zeros stay, and Undo then sets black at opacity 0.
    if (reset != nullptr) std::copy(reset, reset + 4, ResetColor);
}

IColorPicker::Context::Context(std::string name, bool text_sample, float* target,
                               const float reset[4])
    : Context(std::move(name), target, reset) {
    TextSample = text_sample;
}

ColorPickerDialog::CWindowData::CWindowData(Context* context) : context_(context) {
    // Editing starts from a copy of the caller's colour. Without a target the default stays: black
    // at opacity 1.
    if (context_ != nullptr && context_->Target != nullptr)
        std::copy(context_->Target, context_->Target + 4, colour);
}

// The context belongs to the window data and not to the dialog, so a dialog made again over kept
// data still has its target, name and reset colour.
ColorPickerDialog::CWindowData::~CWindowData() {
    if (context_ != nullptr) context_->Destroy();
}

void ColorPickerDialog::CWindowData::OnDone(IDialogWindow*) {
    if (context_ == nullptr) return;
    // The target is written before the caller's rebuild, so that the rebuild can read the new
    // colour. The pointer is a plain one: the caller's floats have to outlive the picker, even
    // when the caller's dialog is closed.
    if (context_->Target != nullptr) std::copy(colour, colour + 4, context_->Target);
    // The caller shows the new colour after its rebuild; gone, it only
    // keeps the colour.
    if (IDialogWindow* caller = FindOpenDialog(context_->Name.c_str())) caller->Rebuild();
    if (CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>()) player->OnUserActivity();
}

void ColorPickerDialog::CWindowData::OnUndo(IDialogWindow*) {
    // This replaces all four floats, opacity included, and touches no widget. The views follow
    // when ShowOpacity next runs.
    if (context_ != nullptr) std::copy(context_->ResetColor, context_->ResetColor + 4, colour);
}

// Kept window data brings its own context, so one passed beside it is surplus and is destroyed at
// once. Without kept data, the fresh CWindowData takes the context over and destroys it at its own
// end.
ColorPickerDialog::ColorPickerDialog(IGUIWindowData* data, Context* context) {
    if (data != nullptr) {
        SetWindowData(data, 1);
        if (context != nullptr) context->Destroy();
    } else if (context != nullptr) {
        SetWindowData(new CWindowData(context), 0);
    }
    if (CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>()) player->OnUserActivity();
    bar_[0].type = kButtonCancel;
    bar_[1].type = kButtonUndo;
    // The middle button has a second role, More, with a press handler of its own beside Undo.
    bar_[1].type2 = kButtonMore;
    bar_[1].onPress2 = &OnMoreButton;
    bar_[2].type = kButtonDone;
}

// The client layer holds references of its own while the window lives.
ColorPickerDialog::~ColorPickerDialog() = default;

IDialogWindow* ColorPickerDialog::CreateFromWindowData(IGUIWindowData* data) {
    return DialogOverData<ColorPickerDialog, CWindowData>(data, nullptr);
}

ColorPickerDialog* ColorPickerDialog::Open(IDialogWindow* caller, Context* context) {
    if (context == nullptr) return nullptr;
    auto* picker = new (std::nothrow) ColorPickerDialog(nullptr, context);
    if (picker == nullptr) {
        // No window data exists yet to own the context, so it has to be destroyed by hand here.
        context->Destroy();
        return nullptr;
    }
    if (!static_cast<IDialogWindow*>(picker)->Create(DialogHost().GetDevice())) {
        // By now the window data owns the context; destroying the context here as well would free
        // it twice.
        picker->Destroy();
        return nullptr;
    }
    // A caller that already has a child keeps that child. The picker still opens and is returned,
    // only not attached.
    if (caller != nullptr && caller->GetChildDialog() == nullptr) caller->AttachChild(picker);
    DialogHost().HapticFeedback();
    return picker;
}

void ColorPickerDialog::Register(bool on) {
    RegisterDialogClass(kWindowId, on ? &MakePicker : nullptr);
}

ColorPickerDialog::CWindowData* ColorPickerDialog::Data() {
    return dynamic_cast<CWindowData*>(GetWindowData());
}

bool ColorPickerDialog::CreateWindow() {
    // Data() is also null when the window data is of another class, so the picker opens only over
    // data it can edit.
    if (Data() == nullptr) return false;
    SButtonBar bar = {3, bar_};
    if (!InitWindow(kWindowId, kPickerTitleKey, &bar, &CreateFromWindowData)) return false;
    // This asks for the full 480 by 600 units. Build measures the client box again, so a smaller
    // area in force by then gives fewer rows.
    if (gfx::IRenderableGroup* client = GetClientLayer())
        client->SetBoxes(0, 0, kClientWidth * Stretch(0), kClientHeight * Stretch(1));
    return true;
}

// The client layer's y runs upwards: a place given from the top edge, for
// an item `height` units high.
float ColorPickerDialog::FromTop(float y, float height) const { return height_ - y - height; }

// The plain pointers refer to items inside the two groups, so they are cleared together with them;
// a stale one would be painted by the next UpdateColorViews. Each group leaves its parent while
// our own reference still keeps it alive.
void ColorPickerDialog::DropGroups() {
    for (ovix::auto_deref_ptr<gfx::IRenderableGroup>* group : {&grid_, &more_}) {
        RemoveFromParent(group->get());
        group->reset();
    }
    preview_ = frame_ = nullptr;
    opacitySlider_ = nullptr;
    opacityLabel_ = hexLabel_ = nullptr;
}

// This may run again on an open dialog, so it first drops the old groups and takes the colour from
// the window data. The preview is made before the grid because its height decides the number of
// rows, and the More panel comes last because it is placed from the grid.
bool ColorPickerDialog::Build() {
    CWindowData* data = Data();
    gfx::IRenderableGroup* client = GetClientLayer();
    gfx::IDevice* device = GetDevice();
    gfx::IGUIManager* gui = device != nullptr ? device->GetGUIManager() : nullptr;
    if (data == nullptr || client == nullptr || gui == nullptr) return false;
    const Context* context = data->context();
    height_ = PickerHeight(client);
    DropGroups();
    grid_.reset(util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup));
    if (!grid_) return false;
    grid_->SetName("Lyr[COLORS]");
    std::copy(client->boundingBox, client->boundingBox + 4, grid_->boundingBox);
    grid_->SetBoxes(client->boundingBox[0], client->boundingBox[1], client->boundingBox[2],
                    client->boundingBox[3]);
    grid_->AddRef();  // the client's, which AddTo hands over
    if (!AddTo(client, grid_.get())) return false;

    // The preview, by the caller's sample: ours until the grid takes it.
    ovix::auto_deref_ptr<gfx::IRenderable> preview;
    // A picture wins over the text sample; with neither, the preview is a plain bar across the
    // full width.
    const bool text_sample = context != nullptr && context->TextSample;
    const bool picture = context != nullptr && !context->Picture.empty();
    if (picture) {
        // A panel is drawn to a size, both sides of it: the bar's height
        // (a picture keeps its own size).
        const float size[2] = {context->FullWidth ? kClientWidth * Stretch(0) : 0,
                               context->PanelPicture ? kPreviewBarHeight * Stretch(1) : 0};
        preview.reset(context->PanelPicture
                          ? util::CreateImagePanel(device, context->Picture.c_str(), size, 2)
                          : util::CreateImageItem(device, context->Picture.c_str(), size));
    } else if (text_sample) {
        auto* label = NewGuiItem<gfx::IGUITextLabel>(gui, gfx::CLSID_GUITextLabel);
        if (label != nullptr) {
            label->SetName("Lbl[CSAMPLE]");
            label->SetFont(GetGuiFont(gui, "FreeSans32"));
            label->SetTextA(kDigits, 10, 0);
            const float* size = label->GetTextSize();
            label->SetBoxes(0, 0, label->GetTextWidth(), size != nullptr ? size[1] : 0);
        }
        preview.reset(label);
    } else {
        const float size[2] = {kClientWidth * Stretch(0), kPreviewBarHeight * Stretch(1)};
        // White is only the starting tint: ShowOpacity at the end of Build paints the preview in
        // the colour being edited.
        const float colour[4] = {1, 1, 1, 1};
        const float at[2] = {0, 0};
        preview.reset(util::CreateRectItem(size, colour, at));
    }
    if (!preview) return false;
    preview->SetName("Img[CPREVIEW]");

    // The grid: as many whole rows as leave room for the preview (rounded
    // down: a row more would push the preview past the client area's end).
    const float margin = static_cast<float>(CurrentDialogLayout().margin);
    // At a height of 600 with a 50 unit preview and a margin of 10, 540 / 12 gives 45 rows; at a
    // height of 480 it is 420 / 12 = 35.
    rows_ =
        static_cast<int32_t>(std::floor((height_ - HeightOf(preview.get()) - margin) / kCellUnits));
    // Where the preview and margin use up the height, the quotient may be 0 or negative; the grey
    // row is kept even then.
    rows_ = std::max(rows_, 1);
    cells_ = ColourGridCells(rows_);
    const uint32_t current = general::PackColour(data->colour);
    // If several cells equal the current colour, the last one gets the frame. With no match, -1
    // leaves the frame hidden.
    int32_t match = -1;
    const float cell_size[2] = {kCellUnits * Stretch(0), kCellUnits * Stretch(1)};
    // The cells never change while the picker is open: they are drawn once
    // into a texture of their own, which every later frame draws as one
    // picture (a drag across the grid redraws only the frame and preview).
    const float rows_height = static_cast<float>(kCellUnits * rows_);
    auto* cells = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroupTexture);
    if (cells == nullptr) return false;
    cells->SetName("Lyr[CCELLS]");
    cells->SetBoxes(0, 0, kClientWidth * Stretch(0), rows_height * Stretch(1));
    dialogs::PlaceAt(cells, 0, FromTop(0, rows_height));
    if (!AddTo(grid_.get(), cells)) return false;
    for (size_t i = 0; i < cells_.size(); ++i) {
        const float x = static_cast<float>(static_cast<int32_t>(i) % kCellsPerRow * kCellUnits);
        const float y = static_cast<float>(static_cast<int32_t>(i) / kCellsPerRow * kCellUnits);
        float colour[4];
        UnpackCell(cells_[i], colour);
        // Inside the texture the rows are turned over against rows_height, not height_. With 45
        // rows, cell 41 is column 1 of row 1 and lands at x = 12, y = 540 - 12 - 12 = 516.
        const float at[2] = {x, rows_height - y - kCellUnits};
        gfx::IRectangle* cell = util::CreateRectItem(cell_size, colour, at);
        if (!AddTo(cells, cell)) return false;
        if (cells_[i] == current) match = static_cast<int32_t>(i);
    }
    cells->Invalidate(0);
    // One hook over all cells finds the touched one from the touch's place:
    // a hook per cell costs each touch a walk over thousands of them.
    auto* hook = NewGuiItem<gfx::IGUIEventHook>(gui, gfx::CLSID_GUIEventHook);
    if (hook == nullptr) return false;
    hook->SetName("IEHook[CCELLS]");
    hook->SetBoxes(0, 0, kClientWidth * Stretch(0), rows_height * Stretch(1));
    dialogs::PlaceAt(hook, 0, FromTop(0, rows_height));
    // The hook stands for all cells at once, so it carries -1 and OnColorCell works out the index.
    // That sum holds only while the hook covers the same area as the cells.
    hook->SetUserData(new SCellUD(this, -1));
    hook->SetEventCallback(&OnColorCell);
    if (!AddTo(grid_.get(), hook)) return false;

    // The grid takes the preview's reference.
    preview_ = preview.get();
    // detach gives our reference away, so preview_ was taken before it. If the grid refuses the
    // item, preview_ is cleared and cannot be painted later.
    if (!AddTo(grid_.get(), preview.detach())) {
        preview_ = nullptr;
        return false;
    }
    float px = 0;
    // A sample narrower than the window is centred on 240: one 100 units wide starts at 190. The
    // plain bar and a full-width picture stay at 0.
    if (text_sample || (picture && !context->FullWidth)) px = 240 - WidthOf(preview_) / 2;
    dialogs::PlaceAt(preview_, px,
                     FromTop(static_cast<float>(kCellUnits * rows_) + margin, HeightOf(preview_)));

    // The selection frame, cyan, one unit around a cell.
    auto* frame = util::CreateGfxObject<gfx::IRectangle>(gfx::CLSID_Border);
    if (frame == nullptr) return false;
    frame->SetName("Brd[CSELECT]");
    // The box reaches out by 1 on every side, so PlaceFrame can use the cell's own corner and the
    // border still lies around the cell.
    frame->SetBoxes(-1, -1, cell_size[0] + 1, cell_size[1] + 1);
    const float cyan[4] = {0, 1, 1, 1};
    PaintItem(frame, cyan);
    frame->SetVisible(0);
    frame_ = frame;
    if (!AddTo(grid_.get(), frame)) {
        frame_ = nullptr;
        return false;
    }
    selected_ = -1;
    if (match >= 0) PlaceFrame(match);

    // The panel has to exist before ShowOpacity, which fills its slider and labels.
    if (!BuildMorePanel()) return false;
    ShowOpacity();
    return true;
}

// The panel takes its width and place from grid_, which must be built by now. At a height of 600
// its lower edge lies 600 - 150 = 450 above the grid's. It starts hidden, so a rebuild closes a
// panel that was open.
bool ColorPickerDialog::BuildMorePanel() {
    gfx::IRenderableGroup* client = GetClientLayer();
    gfx::IDevice* device = GetDevice();
    if (client == nullptr || !grid_) return false;
    more_.reset(util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup));
    if (!more_) return false;
    more_->SetName("Lyr[MORE]");
    const float width = WidthOf(grid_.get());
    more_->SetBoxes(0, 0, width * Stretch(0), kMorePanelHeight * Stretch(1));
    // Over the grid's top rows.
    dialogs::PlaceAt(more_.get(), grid_->GetPosition()->x,
                     grid_->GetPosition()->y + FromTop(0, kMorePanelHeight));
    more_->SetUserData(new UserDataPtr(this));
    more_->SetEventCallback(&OnMorePanelTouch);
    more_->AddRef();  // the client's, which AddTo hands over
    if (!AddTo(client, more_.get())) return false;

    SValueBoxParams back;
    back.parent = more_.get();
    back.tag = "MORE";
    back.background = true;
    back.size[0] = width * Stretch(0);
    back.size[1] = kMorePanelHeight * Stretch(1);
    if (CreateValueBox(back) == nullptr) return false;

    const std::string caption = util::Texts().GetLocalizedText(kPickerOpacityKey);
    SSliderParams s;
    s.device = device;
    s.parent = more_.get();
    s.tag = "OPACITY";
    s.label = caption.c_str();
    s.owner = static_cast<IDialogWindow*>(this);
    s.minimum = 0;
    s.maximum = general::kSliderPositions;
    s.position[0] = static_cast<float>(CurrentDialogLayout().margin) / 2;
    s.position[1] = 50;
    s.valueCallback = &OnOpacitySlider;
    if (CreateSlider(s) == nullptr || s.slider == nullptr) return false;
    // CreateSlider returns the parts it made through the same struct. The slider is required,
    // while the value label may be missing.
    opacitySlider_ = s.slider;
    opacityLabel_ = s.valueLabel;
    if (opacityLabel_ != nullptr) {
        opacityLabel_->SetName("Lbl[OPACITY-V]");
        // The record gets the address of opacityText_, and OnEditDone tells the two text fields
        // apart by such addresses. Both strings therefore have to stay members that live as long
        // as the dialog.
        AttachLabelEditorRecord(opacityLabel_,
                                new SLabelEditorUD(SLabelEditorUD::kTextValue, &opacityText_, this,
                                                   ui::kFormat3Decimals));
    }

    const float m = static_cast<float>(CurrentDialogLayout().margin);
    SValueBoxParams box;
    box.parent = more_.get();
    box.tag = "CVALUE";
    box.background = true;
    box.size[0] = (width - 2 * m) * Stretch(0);
    // At a width of 480 and a margin of 10 the box is 460 by 50 units.
    box.size[1] = (2 * m + 30) * Stretch(1);
    box.position[0] = m;
    // Below the slider (the panel's y runs upwards too).
    box.position[1] = 10;
    gfx::IRenderableGroup* value_box = CreateValueBox(box);
    if (value_box == nullptr) return false;
    gfx::IGUIManager* gui = device != nullptr ? device->GetGUIManager() : nullptr;
    auto* label = NewGuiItem<gfx::IGUITextLabel>(gui, gfx::CLSID_GUITextLabel);
    if (label == nullptr) return false;
    label->SetName("Lbl[CVALUE]");
    label->SetFont(GetGuiFont(gui, "FreeSansBold20"));
    float text[4];
    UnpackColour(GetThemeStoreTextColour(), 1.0f, text);
    PaintItem(label, text);
    if (!AddTo(value_box, label)) return false;
    hexLabel_ = label;
    // The zeros are a placeholder until Build's ShowOpacity writes the real digits.
    SetLabelText(label, "000000", 0);
    AttachLabelEditorRecord(label,
                            new SLabelEditorUD(SLabelEditorUD::kTextValue, &hexText_, this, 0));
    more_->SetVisible(0);
    return true;
}

// The flag makes no difference: the colour may have changed in the window data alone, as after
// OnUndo, so the views are refreshed either way.
void ColorPickerDialog::Activate(bool) { ShowOpacity(); }

void ColorPickerDialog::ShowOpacity() {
    CWindowData* data = Data();
    if (data == nullptr) return;
    float& opacity = data->colour[3];
    // NaN is tested first because clamp's comparisons are false for it and would let it through.
    // The reference writes the result back, so an opacity of 1.3 is also stored, and later handed
    // over, as 1.
    opacity = std::isnan(opacity) ? 1.0f : std::clamp(opacity, 0.0f, 1.0f);
    opacityText_ = FormatValue(ui::kFormat3Decimals, opacity);
    SetLabelValueF(opacityLabel_, ui::kFormat3Decimals, opacity);
    if (opacitySlider_ != nullptr) opacitySlider_->SetValue(general::PositionOfOpacity(opacity), 0);
    UpdateColorViews();
}

void ColorPickerDialog::UpdateColorViews() {
    CWindowData* data = Data();
    if (data == nullptr) return;
    PaintItem(preview_, data->colour);
    char hex[16];
    // The padding keeps leading zeros, so pure green reads 00FF00 and not FF00. The same text is
    // kept in hexText_, the string tied to the label's editor.
    std::snprintf(hex, sizeof hex, "%06X", general::PackColour(data->colour));
    hexText_ = hex;
    SetLabelText(hexLabel_, hexText_, 0);
}

void ColorPickerDialog::OnEditDone(void* editor) {
    CWindowData* data = Data();
    auto* ud = static_cast<SLabelEditorUD*>(editor);
    if (data == nullptr) return;
    // The edited field is known by the address of its string, the one BuildMorePanel put in the
    // editor record.
    if (ud != nullptr && ud->variable() == &hexText_) {
        // Hexadecimal up to the first other character; nothing reads 0.
        const uint32_t rgb = oxa::strings::hex_to_uint32(hexText_.c_str()) & 0xFFFFFF;
        // "12G4" stops at the G and becomes 000012; the mask keeps the low six digits, so
        // "1FF8000" becomes FF8000.
        UnpackColour(rgb, 1.0f, data->colour);
    } else if (ud != nullptr && ud->variable() == &opacityText_) {
        data->colour[3] = general::TypedOpacity(opacityText_, data->colour[3]);
    }
    // Both texts are written afresh from the stored colour, so what was typed gives way to the
    // value really in use.
    ShowOpacity();
}

void ColorPickerDialog::PlaceFrame(int32_t index) {
    if (frame_ == nullptr || index < 0 || index >= static_cast<int32_t>(cells_.size())) return;
    // Index 83 is column 3 of row 2: x is 36 and the distance from the top is 24.
    dialogs::PlaceAt(frame_, static_cast<float>(index % kCellsPerRow * kCellUnits),
                     FromTop(static_cast<float>(index / kCellsPerRow * kCellUnits), kCellUnits));
    frame_->SetVisible(1);
    selected_ = index;
}

void ColorPickerDialog::TouchCell(int32_t index) {
    CWindowData* data = Data();
    if (data == nullptr || index < 0 || index >= static_cast<int32_t>(cells_.size())) return;
    // The frame moves before the comparison, so it follows the finger even onto a cell of the
    // current colour. The return after it saves a repaint and leaves the stored floats unrounded.
    PlaceFrame(index);
    if (cells_[static_cast<size_t>(index)] == general::PackColour(data->colour)) return;
    float rgb[4];
    UnpackCell(cells_[static_cast<size_t>(index)], rgb);
    // Only red, green and blue are copied, so the chosen opacity outlasts a change of cell.
    std::copy(rgb, rgb + 3, data->colour);
    UpdateColorViews();
}

void ColorPickerDialog::ToggleMore() {
    if (more_) more_->SetVisible(IsMoreShown() ? 0 : 1);
}

bool ColorPickerDialog::IsMoreShown() const { return more_ && more_->IsVisible() != 0; }

gfx::SEventAnswer ColorPickerDialog::OnColorCell(void* event, gfx::IObject* hook) {
    auto* e = static_cast<gfx::SGUIEvent*>(event);
    auto* ud = hook != nullptr ? dynamic_cast<SCellUD*>(hook->GetUserData()) : nullptr;
    if (e == nullptr || ud == nullptr ||
        (e->flags & (gfx::GUIEVENT_PRESS | gfx::GUIEVENT_MOVE)) == 0)
        return {0, 0};
    auto* picker = dynamic_cast<ColorPickerDialog*>(ud->dialog);
    auto* area = dynamic_cast<gfx::IPositional*>(hook);
    // The touch is still answered as taken when the picker has gone, and no cell is looked up.
    if (picker == nullptr || area == nullptr) return {1, hook->GetId()};
    // The touch in pixels against the hook's box on the screen, whose y
    // runs upwards: the cell's column from the left, its row from the top.
    const float* box = area->absEventBox;
    const float cell_x = kCellUnits * Stretch(0), cell_y = kCellUnits * Stretch(1);
    const float dx = static_cast<float>(e->x) - box[0];
    const float dy = box[3] - static_cast<float>(e->y);
    // The cast to an integer cuts towards zero, so a touch 5 pixels left of the grid would count
    // as column 0 without this test. At a stretch of 1, dx 30 and dy 25 give column 2 and row 2,
    // which is index 82.
    if (dx >= 0 && dy >= 0) {
        const auto column = static_cast<int32_t>(dx / cell_x);
        const auto row = static_cast<int32_t>(dy / cell_y);
        // The column has its own limit because a column 40 would otherwise land on the first cell
        // of the next row.
        if (column < kCellsPerRow && row < picker->rows_)
            picker->TouchCell(row * kCellsPerRow + column);
    }
    return {1, hook->GetId()};
}

gfx::SEventAnswer ColorPickerDialog::OnMorePanelTouch(void*, gfx::IObject* panel) {
    // The open panel keeps every touch from the grid beneath it.
    return {1, panel != nullptr ? panel->GetId() : 0};
}

// This repeats ShowOpacity's text updates but leaves out its SetValue, so the slider is not set
// again from within its own callback.
void ColorPickerDialog::OnOpacitySlider(int32_t position, gfx::IRenderable* slider) {
    ColorPickerDialog* self = PickerOf(slider);
    CWindowData* data = self != nullptr ? self->Data() : nullptr;
    if (data == nullptr) return;
    data->colour[3] = general::OpacityOfPosition(position);
    self->opacityText_ = FormatValue(ui::kFormat3Decimals, data->colour[3]);
    SetLabelValueF(self->opacityLabel_, ui::kFormat3Decimals, data->colour[3]);
    self->UpdateColorViews();
}

void ColorPickerDialog::OnMoreButton(int32_t, gfx::IRenderable* button) {
    // The button's value is put back to 0 whether or not a picker is found for it.
    if (auto* b = dynamic_cast<gfx::IGUIItem*>(button)) b->SetValue(0, 0);
    if (ColorPickerDialog* self = PickerOf(button)) self->ToggleMore();
    DialogHost().HapticFeedback();
}

}  // namespace ovix::mp::ui
