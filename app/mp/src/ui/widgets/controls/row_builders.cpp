/*
 * Provides the panel, button and switch builders for the library rows and installs them as a table
 * of function pointers. Each builder translates the row's plain arguments into the parameter
 * struct of the matching control and calls its Create function. The builders are local to this
 * file, so other code reaches them through the table, between InstallRowBuilders and
 * UninstallRowBuilders.
 */
#include "ui/widgets/controls/row_builders.h"

#include <algorithm>

#include "ovixgfx/group.h"
#include "ui/dialogs/library_rows.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/radio_buttons.h"

namespace ovix::mp::ui {

namespace {

// The parent gets a reference of its own, so the caller's stays valid. A refused Add gives that
// extra reference back.
void AddToParent(gfx::IRenderableGroup* parent, gfx::IRenderable* item) {
    if (parent == nullptr || item == nullptr) return;
    item->AddRef();
    if (parent->Add(item, 0) != 0) item->Release();
}

gfx::IGUIButton* MakeRowPanel(gfx::IDevice* device, gfx::IRenderableGroup* parent, const char* tag,
                              float w, float h, const float colours[3][4],
                              gfx::GUIValueCallback click, void* owner) {
    SAreaParams p;
    p.device = device;
    p.tag = tag;
    p.click = click;
    p.owner = owner;
    p.size[0] = w;
    p.size[1] = h;
    p.widthInExtent = true;
    for (int i = 0; i < 3; ++i) std::copy(colours[i], colours[i] + 4, p.colours[i]);
    p.separatorLines = false;
    gfx::IGUIButton* panel = CreatePanel(p);
    if (panel == nullptr) return nullptr;
    char name[128];
    FormatName128(name, "Pnl[%s]", tag != nullptr ? tag : "");
    panel->SetName(name);
    // The row's height is given in extent units already.
    const float size[2] = {w / ScaleX(), h / ScaleY()};
    // The size is set again after creation, divided by the screen scale: at a scale of 2, a width
    // of 200 becomes 100.
    ResizePanel(panel, size);
    AddToParent(parent, panel);
    return panel;
}

gfx::IGUIButton* MakeRowButton(gfx::IDevice* device, gfx::IRenderableGroup* parent,
                               const char* image, const float tint[4], float w, float h,
                               gfx::GUIValueCallback click, void* owner) {
    SButtonParams p;
    p.device = device;
    p.parent = parent;
    p.click = click;
    p.owner = owner;
    // Every button state shows the same image at the same size. A null tint leaves the default
    // tint of the request in place.
    for (auto& frame : p.frames) {
        frame.file = image;
        if (tint != nullptr) std::copy(tint, tint + 4, frame.tint);
        frame.size[0] = w / ScaleX();
        frame.size[1] = h / ScaleY();
    }
    return CreateButton(p);
}

gfx::IGUIButton* MakeRowSwitch(gfx::IDevice* device, gfx::IRenderableGroup* parent,
                               const SRowBuilders::SSwitch& s) {
    SRadioButtonParams p;
    p.device = device;
    p.parent = parent;
    p.textW = s.text;
    p.click = s.click;
    p.owner = s.owner;
    p.initialState = s.initialState;
    p.position[0] = s.position[0];
    p.position[1] = s.position[1];
    // This order fixes the meaning of the indexes in s.images and s.tints: 0 off, 1 on, 2 pressed.
    // A null image keeps the default file, but the tint is always overwritten.
    SImageRequest* requests[3] = {&p.off, &p.on, &p.pressed};
    for (int i = 0; i < 3; ++i) {
        if (s.images[i] != nullptr) requests[i]->file = s.images[i];
        std::copy(s.tints[i], s.tints[i] + 4, requests[i]->tint);
    }
    gfx::IGUIButton* button = CreateRadioButton(p);
    // The label pointer is written only on success, so after a null result the caller's variable
    // still holds its old value.
    if (button != nullptr && s.label != nullptr) *s.label = p.label;
    return button;
}

}  // namespace

void InstallRowBuilders() {
    SRowBuilders builders;
    builders.panel = &MakeRowPanel;
    builders.button = &MakeRowButton;
    builders.radioSwitch = &MakeRowSwitch;
    SetRowBuilders(&builders);
}

void UninstallRowBuilders() { SetRowBuilders(nullptr); }

}  // namespace ovix::mp::ui
