// Small toolkit helpers the dialog framework's files share: items through a
// GUI manager, adding a child whose reference the group takes, and the
// display's stretch per axis, and a blended tint.
//
// Threads: the main thread only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/material.h"
#include "ovixgfx/module.h"
#include "uikit/theme_store.h"

namespace ovix::mp::dialogs {

// The pointer's capture kind of a touch press.
inline constexpr uint32_t kTouchCapture = 1;
// The margin unit M of the rows' layout (layout units).
inline constexpr int32_t kMargin = 10;
// A release is a row's tap only after a press held longer than this (ms): a
// quicker one is a touch that only passed by.
inline constexpr int64_t kTapMs = 49;

// A new item of that class with one reference, as T; null when the manager
// is missing or the item is not a T.
template <class T>
T* NewItem(ovix::gfx::IGUIManager* gui, uint32_t class_id) {
    if (gui == nullptr) return nullptr;
    const ovix::SIdRecord id = {class_id, 1, ovix::gfx::kModuleId};
    ovix::auto_deref_ptr<ovix::gfx::IRenderable> item(gui->CreateItem(&id));
    T* typed = dynamic_cast<T*>(item.get());
    if (typed != nullptr) item.detach();
    return typed;
}

// Hands the child's reference to the group; false (the child released) when
// either is missing or the group refuses it.
inline bool AddTo(ovix::gfx::IRenderableGroup* group, ovix::gfx::IRenderable* child,
                  uint32_t at_front = 0) {
    if (child == nullptr) return false;
    if (group != nullptr && group->Add(child, at_front) == 0) return true;
    child->Release();
    return false;
}

// Puts the item at (x, y) in its parent's units; nothing for a null item.
inline void PlaceAt(ovix::gfx::IPositional* item, float x, float y) {
    if (item == nullptr) return;
    const ovix::gfx::vec3 at = {x, y, 0};
    item->SetPosition(&at);
}

// Shows or hides the item; nothing for a null item.
inline void ShowItem(ovix::gfx::IRenderable* item, bool shown) {
    if (item != nullptr) item->SetVisible(shown ? 1 : 0);
}

// Layout units to pixels on an axis (1 until the player sets the metrics).
inline float Stretch(int axis) {
    const float s = ovix::gfx::DisplayMetrics().unitStretch[axis];
    return s > 1e-6f ? s : 1.0f;
}

// The theme's accent colour ("common_s"), packed RGB; the built-in one while
// there is no theme store.
inline uint32_t ThemeAccent() {
    const CUITheme* theme = GetThemeStore();
    return theme != nullptr ? theme->accentColour : CUITheme::kDefaultAccentColour;
}

// A theme's colour slot, or `fallback` while the theme leaves it empty (all
// zero) or there is no theme store.
inline void ThemeSlotOr(const float* slot, const float fallback[4], float out[4]) {
    const bool empty =
        slot == nullptr || (slot[0] == 0 && slot[1] == 0 && slot[2] == 0 && slot[3] == 0);
    const float* c = empty ? fallback : slot;
    std::copy(c, c + 4, out);
}

// The list rows' colour and their highlight's, the theme's ("list"
// "default" and "select"), else the built-in dark row and blue highlight.
inline void ListRowColour(float out[4]) {
    static constexpr float kRow[4] = {0, 0, 0, 0.8f};
    const CUITheme* t = GetThemeStore();
    ThemeSlotOr(t != nullptr ? t->listDefault : nullptr, kRow, out);
}
inline void ListHighlightColour(float out[4]) {
    static constexpr float kHighlight[4] = {115.0f / 255, 136.0f / 255, 215.0f / 255, 0.4f};
    const CUITheme* t = GetThemeStore();
    ThemeSlotOr(t != nullptr ? t->listSelected : nullptr, kHighlight, out);
}

// 0xRRGGBB of a float colour, as the theme and the player pack it: each
// channel times 255, rounded to nearest and held to 0..255, so one outside
// 0..1 (or not a number) cannot spill into its neighbour.
inline uint32_t PackRgb(const float rgb[3]) {
    uint32_t packed = 0;
    for (int i = 0; i < 3; ++i) {
        const float scaled = std::round(rgb[i] * 255.0f);
        const uint32_t byte = !(scaled > 0.0f)   ? 0u
                              : scaled >= 255.0f ? 255u
                                                 : static_cast<uint32_t>(scaled);
        packed = (packed << 8) | byte;
    }
    return packed;
}

// Colours `r` (when there are both) with `rgba`, blended over what lies below.
inline void TintBlended(ovix::gfx::IRenderable* r, const float rgba[4]) {
    if (r == nullptr || rgba == nullptr) return;
    ovix::gfx::SMaterial m = {};
    std::copy(rgba, rgba + 4, m.colour);
    m.flags = ovix::gfx::MATERIAL_COLOUR | ovix::gfx::MATERIAL_BLEND;
    // Source alpha over what lies below. A mode outside the renderer's table
    // sends no blend factors, and the tint's alpha then counts for whatever
    // the last item drawn left set (a render target's premultiplied mode
    // draws a 0.7 panel at full strength).
    m.blendMode = 1;
    r->SetMaterial(&m);
}

// The same with a packed 0xRRGGBB colour at `alpha`.
inline void TintRgb(ovix::gfx::IRenderable* r, uint32_t rgb, float alpha = 1.0f) {
    float rgba[4];
    UnpackColour(rgb, alpha, rgba);
    TintBlended(r, rgba);
}

// A one-line text label named `name` in the manager's font `font` (left as
// the label's own when the manager has none of that name) and the colour
// `rgb`, with one reference; null when it cannot be made.
inline ovix::gfx::IGUITextLabel* NewTextLabel(ovix::gfx::IGUIManager* gui, const char* name,
                                              const char* font, uint32_t rgb) {
    auto* label = NewItem<ovix::gfx::IGUITextLabel>(gui, ovix::gfx::CLSID_GUITextLabel);
    if (label == nullptr) return nullptr;
    label->SetName(name);
    if (ovix::gfx::IGUIFont* f = gui->GetFont(font)) label->SetFont(f);
    TintRgb(label, rgb);
    return label;
}

// A row button's pressed look ends when its action runs (the action may open
// a dialog over it, and the release would never reach the button). The
// button as an item, null when it is none.
inline ovix::gfx::IGUIItem* ReleasePressed(ovix::gfx::IRenderable* button) {
    auto* item = dynamic_cast<ovix::gfx::IGUIItem*>(button);
    if (item != nullptr) item->ClearStateBits(ovix::gfx::GUISTATE_PRESSED, 0);
    return item;
}

}  // namespace ovix::mp::dialogs
