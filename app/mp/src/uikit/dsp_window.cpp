/*
 * Builds a plot window as one layer, adding a panel rectangle first, then an optional touch hook,
 * then optional scale marks. The layer stays in an auto_deref_ptr while it is put together, so an
 * early return releases it, and detach passes its reference on at the end. Colours are read from
 * the current theme while the objects are being made. SetDspWindowBackdrop later recolours the
 * panel and finds it by the child order that CreateDspWindow sets up.
 */
#include "uikit/dsp_window.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>

#include "ovixgfx/device.h"
#include "ovixgfx/event_hook.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/line_group.h"
#include "ovixgfx/material.h"
#include "ovixgfx/module.h"
#include "ovixgfx/primitives.h"
#include "uikit/gfx_objects.h"
#include "uikit/image_items.h"
#include "uikit/theme_store.h"

namespace ovix::mp::util {

namespace {

// Null when the player has no device or the device has no GUI manager. An item that turns out not
// to be an event hook is released by the smart pointer, as detach runs after a successful cast.
ovix::gfx::IGUIEventHook* CreateHook() {
    ovix::gfx::IDevice* device = PlayerDevice();
    ovix::gfx::IGUIManager* gui = device != nullptr ? device->GetGUIManager() : nullptr;
    if (gui == nullptr) return nullptr;
    const ovix::SIdRecord id = {ovix::gfx::CLSID_GUIEventHook, 1, ovix::gfx::kModuleId};
    ovix::auto_deref_ptr<ovix::gfx::IRenderable> item(gui->CreateItem(&id));
    auto* hook = dynamic_cast<ovix::gfx::IGUIEventHook*>(item.get());
    if (hook != nullptr) item.detach();
    return hook;
}

// A line group in the grid colour (blended, line width 1).
ovix::gfx::ILineGroup* CreateGridLines() {
    ovix::auto_deref_ptr<ovix::gfx::ILineGroup> lines(
        CreateGfxObject<ovix::gfx::ILineGroup>(ovix::gfx::CLSID_LineGroup));
    if (!lines) return nullptr;
    const ovix::gfx::SVertexGroupDesc desc = {GL_LINES, ovix::gfx::VB_2D, 0, 0};
    if (lines->Init(&desc) != 0) return nullptr;
    SetLineMaterial(lines.get(), CurrentTheme().GridColour(), 1);
    return lines.detach();
}

// Both ends carry the same colour, so the line has one even colour from x 0 to x_end.
void AddHorizontal(ovix::gfx::ILineGroup* lines, float x_end, float y) {
    const float* c = CurrentTheme().GridColour();
    const ovix::gfx::SVertex3D start = {0, y, 0, c[0], c[1], c[2], c[3], 0, 0};
    const ovix::gfx::SVertex3D end = {x_end, y, 0, c[0], c[1], c[2], c[3], 0, 0};
    lines->AddLine(&start, &end);
}

}  // namespace

ovix::gfx::IRenderableGroup* CreateDspWindow(ovix::gfx::IRenderableGroup* parent,
                                             const float size[2], const float position[2],
                                             ovix::gfx::EventCallback callback, bool marks) {
    if (size == nullptr || position == nullptr) return nullptr;
    ovix::auto_deref_ptr<ovix::gfx::IRenderableGroup> layer(
        CreateGfxObject<ovix::gfx::IRenderableGroup>(ovix::gfx::CLSID_RenderableGroup));
    if (!layer) return nullptr;
    layer->SetName(kDspWindowLayerName);
    layer->SetBoxes(0, 0, size[0], size[1]);
    const ovix::gfx::vec3 at = {position[0], position[1], 0};
    layer->SetPosition(&at);

    const float origin[2] = {0, 0};
    ovix::gfx::IRectangle* panel = CreateRectItem(size, CurrentTheme().panelColour, origin);
    if (panel == nullptr) return nullptr;
    // The panel goes in before anything else and has to stay the first child, because
    // SetDspWindowBackdrop takes the first child for the backdrop.
    layer->Add(panel, 1);

    if (callback != nullptr) {
        ovix::gfx::IGUIEventHook* hook = CreateHook();
        if (hook == nullptr) return nullptr;
        hook->SetName(kDspWindowHookName);
        hook->SetBoxes(0, 0, size[0], size[1]);
        hook->SetEventCallback(callback);
        layer->Add(hook, 0);
    }

    if (marks && AddPlotMarks(layer.get(), size, false) == nullptr) return nullptr;
    // A parent that takes the window holds the reference; else the caller does.
    if (parent != nullptr && parent->Add(layer.get(), 0) != 0) return nullptr;
    return layer.detach();
}

void SetDspWindowBackdrop(ovix::gfx::IRenderableGroup* window, const float rgba[4]) {
    if (window == nullptr || rgba == nullptr || window->First() == 0) return;
    // The backdrop is the window's first child (added to the front).
    ovix::gfx::IRenderable* backdrop = window->Current();
    ovix::gfx::SMaterial* m = backdrop != nullptr ? backdrop->GetMaterial() : nullptr;
    if (m == nullptr || dynamic_cast<ovix::gfx::IRectangle*>(backdrop) == nullptr) return;
    // Working on a copy keeps the material's other fields and flag bits; just the colour, the
    // blend mode and two flags change.
    ovix::gfx::SMaterial veiled = *m;
    std::copy(rgba, rgba + 4, veiled.colour);
    veiled.flags |= ovix::gfx::MATERIAL_COLOUR | ovix::gfx::MATERIAL_BLEND;
    veiled.blendMode = 1;
    backdrop->SetMaterial(&veiled);
}

ovix::gfx::ILineGroup* AddPlotMarks(ovix::gfx::IRenderableGroup* layer, const float size[2],
                                    bool ticks) {
    if (layer == nullptr || size == nullptr) return nullptr;
    const float w = size[0], h = size[1];
    ovix::auto_deref_ptr<ovix::gfx::ILineGroup> lines(CreateGridLines());
    if (!lines) return nullptr;
    // For h = 101 the lines lie at 0, 50 and 101, since 50.5 is cut down and not rounded.
    for (float y : {0.0f, std::trunc(h / 2), std::trunc(h)}) AddHorizontal(lines.get(), w, y);
    lines->Commit();

    // Both groups are finished before either joins the layer, so a failure here leaves the layer
    // untouched and frees the first group.
    ovix::gfx::ILineGroup* tick_lines = nullptr;
    if (ticks) {
        tick_lines = CreateGridLines();
        if (tick_lines == nullptr) return nullptr;
        const float x_end = std::round(ovix::gfx::DisplayMetrics().scale * (w + 5));
        // For h = 100 the ticks lie at 0, 17, 33, 50, 67, 83 and 100. The last one uses h as it
        // is, unrounded.
        for (float y : {0.0f, std::round(h / 6), std::round(h / 3), std::round(h / 2),
                        std::round(2 * h / 3), std::round(5 * h / 6), h}) {
            AddHorizontal(tick_lines, x_end, y);
        }
        tick_lines->Commit();
    }

    lines->SetVisible(1);
    layer->Add(lines.get(), 0);
    if (tick_lines != nullptr) {
        tick_lines->SetVisible(1);
        layer->Add(tick_lines, 0);
    }
    return lines.detach();  // the layer's now
}

}  // namespace ovix::mp::util
