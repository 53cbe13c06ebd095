// The graphics of a list entry: row layer, panel, icon, name and description
// labels, marker, sort handle, and the row's text layout.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "ovixgfx/button.h"
#include "ovixgfx/device.h"
#include "ovixgfx/event_hook.h"
#include "ovixgfx/label.h"
#include "ovixgfx/material.h"
#include "ovixgfx/module.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/texture.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/list_view.h"
#include "uikit/gfx_objects.h"
#include "uikit/image_items.h"
#include "uikit/theme_store.h"
#include "util/places/url_schemes.h"

namespace ovix::mp {

namespace {

using dialogs::AddTo;
using dialogs::kMargin;
using dialogs::NewItem;
using dialogs::Stretch;
using dialogs::TintBlended;
using dialogs::TintRgb;

// Colour and 0.8 opacity that LoadIcon passes to SetIcon; the sort button's group goes in with a
// null tint instead and keeps the colours of its parts.
constexpr float kIconTint[4] = {218.0f / 255, 222.0f / 255, 243.0f / 255, 0.8f};
constexpr uint32_t kEntrySecondaryText = 0x9B9AA0;  // "label_1"

// Process-wide hooks shared by the rows of all views. While the switch maker is null AddSwitch
// returns false, and while the sort opener is null a press on the sort handle is answered but
// opens nothing.
ListView::ListEntry::SwitchMaker g_switchMaker = nullptr;
ListView::ListEntry::SortOpener g_sortOpener = nullptr;

// Width and height straight from the bounding box, with no null test. The row layer's box is set
// in layout units, so its W and H are units already; for shapes, images and labels UnitsW and
// UnitsH divide by the display scale first.
float W(ovix::gfx::IPositional* p) { return p->boundingBox[2] - p->boundingBox[0]; }
float H(ovix::gfx::IPositional* p) { return p->boundingBox[3] - p->boundingBox[1]; }
// Sizes of items in units, as the toolkit's size operation reports them.
float UnitsW(ovix::gfx::IPositional* p) { return p != nullptr ? W(p) / Stretch(0) : 0.0f; }
// A null item measures 0, so a missing icon or control simply takes no room in the layout sums
// below.
float UnitsH(ovix::gfx::IPositional* p) { return p != nullptr ? H(p) / Stretch(1) : 0.0f; }

// Prefers the view's own device and falls back to the dialog host's. The result is null when
// neither has a device, which is why SetFont tests the manager again.
ovix::gfx::IGUIManager* Gui(ListView* view) {
    ovix::gfx::IDevice* d = view != nullptr ? view->GetDevice() : nullptr;
    if (d == nullptr) d = DialogHost().GetDevice();
    return d != nullptr ? d->GetGUIManager() : nullptr;
}

// When the manager or the named font is missing, the label keeps the font it had.
void SetFont(ovix::gfx::IGUIManager* gui, ovix::gfx::IGUITextLabel* l, const char* name) {
    if (ovix::gfx::IGUIFont* f = gui != nullptr ? gui->GetFont(name) : nullptr) l->SetFont(f);
}
void SetFont(ovix::gfx::IGUIManager* gui, ovix::gfx::IGUIMultiTextLabel* l, const char* name) {
    if (ovix::gfx::IGUIFont* f = gui != nullptr ? gui->GetFont(name) : nullptr) l->SetFont(f);
}

// A row's name or description label of `class_id`, named `name`, in `font`
// and the colour `rgb`, at (85, y) of the row's layer: one line of text, or
// text wrapped across the view's row width; null when it could not be made
// or added.
template <class Label>
Label* MakeRowLabel(ListView* view, ovix::gfx::IRenderableGroup* layer, uint32_t class_id,
                    const char* name, const char* font, uint32_t rgb, float y) {
    ovix::gfx::IGUIManager* gui = Gui(view);
    auto* label = NewItem<Label>(gui, class_id);
    if (label == nullptr) return nullptr;
    label->SetName(name);
    SetFont(gui, label, font);
    if constexpr (std::is_same_v<Label, ovix::gfx::IGUIMultiTextLabel>) {
        // The view's full row width is a first value; SetTexts narrows it once the icon and
        // controls are known.
        label->SetWidth(view != nullptr ? view->GetRowWidth() : 0);
        label->SetLineSpacing(8);
    }
    TintRgb(label, rgb);
    dialogs::PlaceAt(label, 85, y);
    if (!AddTo(layer, label)) return nullptr;
    return label;
}

// The extent a shape draws to cover w x h layout units: a shape's box is
// drawn at the display's one scale, layout units (where the row's contents
// are placed) at each side's own, so a row whose shapes took its size in
// layout units ended short of its switches and values where the sides scale
// unlike.
void ShapeSize(float w, float h, float out[2]) {
    // With scales of 1.5 across and 2 up, a 400 x 80 row gives a shape of 600 x 160.
    out[0] = w * Stretch(0);
    out[1] = h * Stretch(1);
}

// The row panel: a button whose three state faces are rectangles in the
// view's colours (the pressed one the highlight over the row colour), with
// a separator line along the bottom unless the view has none.
ovix::gfx::IGUIItem* MakePanel(ListView* view, float w, float h) {
    auto* panel = NewItem<ovix::gfx::IGUIButton>(Gui(view), ovix::gfx::CLSID_GUIButton);
    if (panel == nullptr) return nullptr;
    panel->SetName("Pnl[LENTRY]");
    float pressed[4];
    const float* c0 = view->panelColours[0];
    const float* c2 = view->panelColours[2];
    // The pressed colour is blended in 8-bit integers. With a highlight channel of 255 at alpha
    // 128 over a row channel of 0, (255 * 128 + 0 * 127) >> 8 gives 127, stored as 127 / 255. The
    // shift divides by 256, so full white at full alpha comes out as 254.
    const int a = std::min(255, static_cast<int>(std::lround(c2[3] * 255)));
    for (int i = 0; i < 3; ++i) {
        const int v2 = std::min(255, static_cast<int>(std::lround(c2[i] * 255)));
        const int v0 = std::min(255, static_cast<int>(std::lround(c0[i] * 255)));
        pressed[i] = static_cast<float>((v2 * a + v0 * (255 - a)) >> 8) / 255;
    }
    const int a0 = std::min(255, static_cast<int>(std::lround(c0[3] * 255)));
    // Alpha is composited the same way: highlight 128 over an opaque row gives 128 + ((127 * 255)
    // >> 8) = 254.
    pressed[3] = static_cast<float>(a + (((255 - a) * a0) >> 8)) / 255;
    // The index here is the button's state number, so the blended colour has to stay third to be
    // the pressed face.
    const float* faces[3] = {view->panelColours[0], view->panelColours[1], pressed};
    float accent[4];
    UnpackColour(dialogs::ThemeAccent(), 0.2f, accent);
    for (uint32_t s = 0; s < 3; ++s) {
        auto* group =
            util::CreateGfxObject<ovix::gfx::IRenderableGroup>(ovix::gfx::CLSID_RenderableGroup);
        // A group that could not be made leaves that state without a face; SetHeight skips such a
        // state later.
        if (group == nullptr) continue;
        group->SetBoxes(0, 0, w, h);
        float size[2];
        ShapeSize(w, h, size);
        const float at[2] = {0, 0};
        // The rectangle must go in before the separator: SetHeight tells the two apart by their
        // order alone, taking the first child as the background and the second as the line.
        AddTo(group, util::CreateRectItem(size, faces[s], at));
        if (!view->noSeparators) {
            // The line is stronger on the pressed face. This overwrites the alpha that
            // UnpackColour put in, and the colour channels stay shared by the three faces.
            accent[3] = s == 2 ? 0.6f : 0.2f;
            const float line[2] = {size[0], Stretch(1)};
            AddTo(group, util::CreateRectItem(line, accent, at));
        }
        panel->SetFace(s, group);
    }
    panel->SetBoxes(0, 0, w, h);
    panel->SetMode(ovix::gfx::GUIBUTTON_MODE_RELEASE);
    panel->SetStateBit(0, 0);
    return panel;
}

}  // namespace

void ListView::ListEntry::SetSwitchMaker(SwitchMaker maker) { g_switchMaker = maker; }

void ListView::ListEntry::SetSortOpener(SortOpener opener) { g_sortOpener = opener; }

// The result of Create is not consulted before AddEntry, so the view can hold an entry whose layer
// or panel is null; the methods below test those pointers. With a null view nothing is built or
// added.
ListView::ListEntry::ListEntry(ListView* view, const char* icon) {
    if (view == nullptr) return;
    Create(view, icon);
    view->AddEntry(this);
}

ListView::ListEntry::~ListEntry() { ForgetOwner(rowLayer, owner); }

bool ListView::ListEntry::Create(ListView* view, const char* icon_path) {
    // Stored before the null test, so a call with a null view also clears the view the entry had.
    listView = view;
    if (view == nullptr) return false;
    auto* layer =
        util::CreateGfxObject<ovix::gfx::IRenderableGroup>(ovix::gfx::CLSID_RenderableGroup);
    if (layer == nullptr) return false;
    layer->SetName("Lyr[LENTRY]");
    // Links the layer back to this entry. The sort button and its hook carry the same kind of
    // object, from which OnSortButton recovers the entry.
    layer->SetUserData(new UserDataPtr(this));
    layer->SetBoxes(0, 0, view->GetRowWidth(), view->GetRowHeight());
    // On a repeated call the earlier layer's reference is dropped, and only after the new layer
    // exists, so a failed allocation leaves the old one in place.
    if (rowLayer != nullptr) rowLayer->Release();
    rowLayer = layer;
    ovix::gfx::IGUIItem* p = MakePanel(view, view->GetRowWidth(), view->GetRowHeight());
    if (p == nullptr || !AddTo(layer, p, 1)) return false;
    panel = p;
    // The icon is optional: a row whose icon can't be loaded still counts as created.
    LoadIcon(icon_path);
    return true;
}

bool ListView::ListEntry::IsWebIcon(const char* path) { return util::IsHttpUrl(path); }

// Loads an icon only into a row that has none; to replace one, call SetIcon directly.
void ListView::ListEntry::LoadIcon(const char* path) {
    if (path == nullptr || *path == '\0' || icon != nullptr || listView == nullptr) return;
    const float size[2] = {68, 68};
    ovix::gfx::IRenderable* image = nullptr;
    if (!IsWebIcon(path)) image = util::CreateImageItem(listView->GetDevice(), path, size);
    // Taken by web addresses, which skip the image item above, and by other paths for which that
    // item could not be made.
    if (image == nullptr) {
        const util::SImageSource source = {path, nullptr};
        image = util::CreateImageTexture(&source, size, nullptr, 0, size, nullptr, 0);
    }
    if (image == nullptr) return;
    image->SetName("Img[ICON]");
    SetIcon(image, kIconTint);
}

// Replaces the row's icon. A null tint leaves the image's colours as they are.
void ListView::ListEntry::SetIcon(ovix::gfx::IRenderable* image, const float tint[4]) {
    if (image == nullptr || rowLayer == nullptr) return;
    if (tint != nullptr) TintBlended(image, tint);
    util::RemoveShared(rowLayer, icon);
    // Cleared before the add, so a failed AddTo leaves the row with no icon rather than with a
    // pointer to the one just removed.
    icon = nullptr;
    if (!AddTo(rowLayer, image)) return;
    icon = image;
    PlaceIcon();
}

// Five units from the leading edge and one above centre. A 68 x 68 icon in a 480 x 80 row lands at
// (5, 7), or at x = 480 - 5 - 68 = 407 from right to left. The height comes from the layer, so
// this must run again after the row is resized.
void ListView::ListEntry::PlaceIcon() {
    if (icon == nullptr || rowLayer == nullptr) return;
    const float rw = W(rowLayer), rh = H(rowLayer);
    const float iw = UnitsW(icon), ih = UnitsH(icon);
    const bool rtl = listView != nullptr && listView->rightToLeft;
    dialogs::PlaceAt(icon, rtl ? rw - 5 - iw : 5, (rh - ih) * 0.5f + 1);
}

// The y of 50 is provisional, as SetTexts moves the label. If a multi-line name exists too,
// SetTexts writes the name there and leaves this label's text alone.
bool ListView::ListEntry::CreateNameLabel() {
    firstLabel = MakeRowLabel<ovix::gfx::IGUITextLabel>(
        listView, rowLayer, ovix::gfx::CLSID_GUITextLabel, "Lbl[NAME]", "FreeSansBold16",
        GetThemeStoreTextColour(), 50);
    return firstLabel != nullptr;
}

// Shares its item name with the single-line label, so a search by name can't tell the two kinds
// apart.
bool ListView::ListEntry::CreateMultiLineNameLabel() {
    multiLineName = MakeRowLabel<ovix::gfx::IGUIMultiTextLabel>(
        listView, rowLayer, ovix::gfx::CLSID_GUIMultiTextLabel, "Lbl[NAME]", "FreeSansBold16",
        GetThemeStoreTextColour(), 50);
    return multiLineName != nullptr;
}

bool ListView::ListEntry::CreateDescLabel() {
    description = MakeRowLabel<ovix::gfx::IGUIMultiTextLabel>(
        listView, rowLayer, ovix::gfx::CLSID_GUIMultiTextLabel, "Lbl[DESC]", "FreeSans13",
        kEntrySecondaryText, 45);
    return description != nullptr;
}

// Works out where the name goes, in layout units, with the name and description centred as one
// block. The y is the bottom edge of a single-line name but the top edge of a multi-line one, and
// SetTexts depends on that difference when it hangs the description below. Heights must be final
// first, since the sums read the labels and the layer.
void ListView::ListEntry::GetTextOrigin(float out[2]) {
    const bool rtl = listView != nullptr && listView->rightToLeft;
    // The item on the left edge decides the indent: the icon normally, the control when the row
    // runs from right to left.
    ovix::gfx::IPositional* side = rtl ? static_cast<ovix::gfx::IPositional*>(control) : icon;
    const float c = UnitsW(side);
    // An item on that side adds half a margin of air after it. A 68-unit icon gives 68 plus one
    // and a half margins; without one, the text starts one margin in.
    out[0] = c + kMargin + (c != 0 ? kMargin / 2.0f : 0.0f);
    const float h = rowLayer != nullptr ? H(rowLayer) : 0;
    const float sigma = Stretch(1);
    const float nh = firstLabel != nullptr ? H(firstLabel) : 0;
    const float n2h = multiLineName != nullptr ? H(multiLineName) : 0;
    const float dh = description != nullptr ? std::trunc(H(description)) : 0;
    // A description without height adds no gap, so the name is then not pushed off centre.
    const float g = dh != 0 ? std::round(kMargin / sigma) : 0;
    if (multiLineName != nullptr && description != nullptr)
        out[1] = (h + dh + std::trunc(n2h + std::trunc(nh)) + g) / 2;
    else if (multiLineName != nullptr)
        out[1] = (h - (n2h / sigma + nh / sigma)) / 2;
    else if (description != nullptr)
        out[1] = (h + dh + std::trunc(nh) + g) / 2 - nh / sigma;
    else
        out[1] = (h - nh / sigma) / 2;
}

// Takes layout units. The layer, button and face groups get them as they are, while the shapes
// inside need the drawn size from ShapeSize.
void ListView::ListEntry::SetHeight(const float size[2]) {
    if (rowLayer != nullptr) rowLayer->SetBoxes(0, 0, size[0], size[1]);
    auto* item = dynamic_cast<ovix::gfx::IGUIItem*>(panel);
    if (item == nullptr) return;
    item->SetBoxes(0, 0, size[0], size[1]);
    for (uint32_t s = 0; s < 3; ++s) {
        auto* face = dynamic_cast<ovix::gfx::IRenderableGroup*>(item->GetFace(s));
        if (face == nullptr) continue;
        face->SetBoxes(0, 0, size[0], size[1]);
        // The rectangle, then the separator line along the bottom.
        if (face->First() == 0) continue;
        float drawn[2];
        ShapeSize(size[0], size[1], drawn);
        face->Current()->SetBoxes(0, 0, drawn[0], drawn[1]);
        // The separator keeps its height of one unit and changes only in width. In a view without
        // separators there is no second child and Next ends the walk.
        if (face->Next() != 0) face->Current()->SetBoxes(0, 0, drawn[0], Stretch(1));
    }
}

// Grows the row to hold wrapped text. Widths and texts must be set before, because the line counts
// and heights follow from the wrapping.
void ListView::ListEntry::FitHeight() {
    const int32_t lines = (description != nullptr ? description->GetLineCount() : 0) +
                          (multiLineName != nullptr ? multiLineName->GetLineCount() : 0);
    // Lines of both wrapping labels are added up, so a one-line name with a one-line description
    // already qualifies. A name in the single-line label is not counted.
    if (lines < 2 || rowLayer == nullptr) return;
    const float sigma = Stretch(1);
    float h = (description != nullptr ? H(description) : 0) +
              (multiLineName != nullptr ? H(multiLineName) : 0) +
              (description != nullptr ? std::round(kMargin / sigma) : 0) +
              std::round(2 * kMargin / sigma) +
              static_cast<float>(listView != nullptr ? listView->extraHeight : 0);
    // At a vertical scale of 1 a sum of 79 leaves the height alone and 80 is applied; at a scale
    // of 2 the threshold is 40.
    if (h >= std::round(80 / sigma)) {
        const float size[2] = {panel != nullptr ? W(panel) : W(rowLayer), h};
        SetHeight(size);
    }
}

// Lays out the whole row. A null name or description keeps the text already shown, so passing null
// for both only repeats the layout. Bit 0 of the flags keeps the current height: no reset and no
// refit. This parameter hides the member of the same name that AddSortButton writes.
void ListView::ListEntry::SetTexts(const char* name, const char* desc, const float offset[2],
                                   uint32_t flags) {
    if (rowLayer == nullptr || listView == nullptr) return;
    const bool rtl = listView->rightToLeft;
    const float rw = listView->GetRowWidth(), rh = listView->GetRowHeight();
    // Back to the view's standard height first. FitHeight does nothing for short text, so without
    // this a row that once grew would stay tall.
    if ((flags & 1) == 0) {
        const float size[2] = {rw, rh};
        SetHeight(size);
    }
    PlaceIcon();
    const float ox = offset != nullptr ? offset[0] : 0, oy = offset != nullptr ? offset[1] : 0;
    // Runs twice: the text width below needs the control's x, and the control's y needs the height
    // that results from the text. The offset shifts the controls but not the texts.
    auto place_control = [&]() {
        if (control == nullptr) return;
        const float cw = UnitsW(control), ch = UnitsH(control);
        const float cx = ox + (rtl ? kMargin : rw - cw - kMargin);
        dialogs::PlaceAt(control, cx, oy + (H(rowLayer) - ch) * 0.5f + 1);
        if (innerControl == nullptr) return;
        const float iw = UnitsW(innerControl), ih = UnitsH(innerControl);
        // One control width is left free between the two. With both 40 wide and the outer one at
        // 440, the inner one goes to 440 - 40 - 40 = 360; from right to left, an outer one at 20
        // puts it at 100.
        dialogs::PlaceAt(innerControl, rtl ? cx + 2 * cw : cx - cw - iw,
                         oy + (H(rowLayer) - ih) * 0.5f + 1);
    };
    place_control();
    // From here c collects the width that the texts can't use.
    float c = std::trunc(UnitsW(icon));
    // The texts end before the innermost control shown.
    ovix::gfx::IGUIItem* inner =
        innerControl != nullptr && innerControl->IsVisible() != 0 ? innerControl : control;
    // A hidden inner control has already given way to the outer one; if that is hidden too, the
    // text gets its room.
    const bool shown = inner != nullptr && inner->IsVisible() != 0;
    if (shown) {
        // The control's half of the row tells which side it takes from. In a 480 row with a 68
        // icon, a control at 400 makes c = 68 + 80 = 148; a 40-wide control at 20 makes it 20 + 68
        // + 40 = 128.
        const float cx = inner->GetPosition()->x;
        if (cx * 100 / rw < 50)
            c = cx + UnitsW(icon) + UnitsW(inner);
        else
            c += rw - cx;
    } else {
        c += kMargin / 2;
    }
    const float t = std::trunc(rw - (std::trunc(c) + 2 * kMargin));
    if (description != nullptr) {
        // The width goes in ahead of the text, and also when no new text is given, since the
        // controls may have changed the room left.
        description->SetWidth(t);
        description->SetAlignment(rtl ? 2 : 1);
        if (desc != nullptr) description->SetTextA(desc, static_cast<uint32_t>(std::strlen(desc)));
    }
    if (multiLineName != nullptr) {
        multiLineName->SetWidth(t);
        multiLineName->SetAlignment(rtl ? 2 : 1);
        if (name != nullptr)
            multiLineName->SetTextA(name, static_cast<uint32_t>(std::strlen(name)));
    } else if (firstLabel != nullptr && name != nullptr) {
        // On a row too narrow for its contents t is negative, and converting that to an unsigned
        // value would be undefined, hence the floor of 0.
        firstLabel->SetTextA(name, static_cast<uint32_t>(std::strlen(name)),
                             static_cast<uint32_t>(std::max(t, 0.0f)));
    }
    // Has to come after the texts are wrapped and before GetTextOrigin, which centres within the
    // final height.
    if ((flags & 1) == 0 && (description != nullptr || multiLineName != nullptr)) FitHeight();
    float origin[2];
    GetTextOrigin(origin);
    const float gap = std::round(kMargin / Stretch(1));
    ovix::gfx::IPositional* name_item = nullptr;
    if (firstLabel != nullptr) {
        // From right to left the label's right edge is set to the end of the text area, so a
        // shorter name moves further right.
        dialogs::PlaceAt(firstLabel, rtl ? origin[0] + t - UnitsW(firstLabel) : origin[0],
                         origin[1]);
        name_item = firstLabel;
    } else if (multiLineName != nullptr) {
        dialogs::PlaceAt(multiLineName, rtl ? origin[0] + t - UnitsW(multiLineName) : origin[0],
                         origin[1]);
        name_item = multiLineName;
    }
    if (description != nullptr) {
        // The description's position is its top edge. Below a single-line name, placed by its
        // bottom edge, one gap is enough; below a multi-line name, placed by its top edge, that
        // name's height comes off as well. Without a name it takes the origin itself.
        float y = origin[1];
        if (name_item == firstLabel && firstLabel != nullptr)
            y = firstLabel->GetPosition()->y - gap;
        else if (name_item != nullptr)
            y = name_item->GetPosition()->y - UnitsH(name_item) - gap;
        dialogs::PlaceAt(description,
                         name_item != nullptr && !rtl ? name_item->GetPosition()->x : origin[0], y);
    }
    // Repeated because FitHeight may have changed the height in which the icon and controls are
    // centred.
    PlaceIcon();
    place_control();
}

// Null text empties the label. The return value tells whether the number of lines changed, not
// whether the text was set: false also covers new text with the same line count, for which the row
// is not laid out again.
bool ListView::ListEntry::SetDescription(const char* text) {
    if (description == nullptr) return false;
    const int32_t before = description->GetLineCount();
    description->SetTextA(text != nullptr ? text : "", text != nullptr ? std::strlen(text) : 0);
    if (description->GetLineCount() == before) return false;
    const float none[2] = {0, 0};
    // Null texts keep what the labels show while the height is worked out afresh. RefitEntry
    // follows, so the view sees the entry's new height.
    SetTexts(nullptr, nullptr, none, 0);
    if (listView != nullptr) listView->RefitEntry(this);
    return true;
}

bool ListView::ListEntry::AddSwitch(ovix::gfx::GUIValueCallback callback, void* params,
                                    void* owner) {
    if (callback == nullptr || rowLayer == nullptr || listView == nullptr) return false;
    // The widgets area's radio-button builder, installed with the player's
    // interface; a process without one makes rows without switches.
    if (g_switchMaker == nullptr) return false;
    ovix::gfx::IGUIItem* sw =
        g_switchMaker(listView->GetDevice(), rowLayer, callback, params, owner);
    if (sw == nullptr) return false;
    // A larger touch area: 10 to each side, 5 above and below.
    sw->eventBox[0] -= 10, sw->eventBox[2] += 10;
    sw->eventBox[1] -= 5, sw->eventBox[3] += 5;
    // From now on SetTexts keeps the texts clear of this item and places it anew. The position
    // below serves until then, without an offset.
    control = sw;
    const float rw = W(rowLayer), rh = H(rowLayer);
    dialogs::PlaceAt(sw, listView->rightToLeft ? kMargin : rw - UnitsW(sw) - kMargin,
                     (rh - UnitsH(sw)) * 0.5f + 1);
    return true;
}

// Also returns false when the view has markers switched off, so false need not mean that something
// failed.
bool ListView::ListEntry::AddMarker() {
    if (listView == nullptr || !listView->markersEnabled || rowLayer == nullptr) return false;
    float accent[4];
    UnpackColour(dialogs::ThemeAccent(), 0.6f, accent);
    const float size[2] = {8, 8}, at[2] = {3, 5};
    return AddTo(rowLayer, util::CreateTriangleItem(size, accent, at));
}

// Adds a sort handle in front of the icon. The image and an event hook over it share one callback,
// and the handle becomes part of the row's icon, so PlaceIcon and the text indent take it into
// account.
bool ListView::ListEntry::AddSortButton() {
    if (rowLayer == nullptr || listView == nullptr) return false;
    // Both are this call's until the row's layers take them.
    ovix::auto_deref_ptr<ovix::gfx::IRenderable> sort(
        util::CreateImageItem(listView->GetDevice(), "icon_sort.png", nullptr));
    ovix::auto_deref_ptr<ovix::gfx::IGUIEventHook> hook(
        NewItem<ovix::gfx::IGUIEventHook>(Gui(listView), ovix::gfx::CLSID_GUIEventHook));
    if (!sort || !hook) return false;
    float accent[4];
    UnpackColour(dialogs::ThemeAccent(), 0.65f, accent);
    TintBlended(sort.get(), accent);
    dialogs::PlaceAt(sort.get(), 5, 10);
    // Widens the touch area by 40 to the right and 20 upward. This must precede the copies below,
    // which give the hook the enlarged box.
    sort->eventBox[2] += 40;
    sort->eventBox[3] += 20;
    sort->SetUserData(new UserDataPtr(this));
    sort->SetEventCallback(&OnSortButton);
    hook->SetName("IEHook[SORT]");
    std::copy(sort->eventBox, sort->eventBox + 4, hook->boundingBox);
    std::copy(sort->eventBox, sort->eventBox + 4, hook->eventBox);
    dialogs::PlaceAt(hook.get(), 5, 10);
    // A second back link, because OnSortButton reads the entry from whichever item received the
    // event.
    hook->SetUserData(new UserDataPtr(this));
    hook->SetEventCallback(&OnSortButton);
    AddTo(rowLayer, hook.detach());
    if (icon != nullptr) {
        auto* group =
            util::CreateGfxObject<ovix::gfx::IRenderableGroup>(ovix::gfx::CLSID_RenderableGroup);
        if (group == nullptr) return false;
        ovix::gfx::IRenderable* old = icon;
        old->AddRef();
        if (rowLayer->Remove(old) == 0) old->Release();
        // The old icon is about to move into the group. Were the pointer kept, SetIcon would take
        // it for the icon to remove from the row.
        icon = nullptr;
        const float x = UnitsW(sort.get()) + std::round(kMargin / Stretch(0));
        dialogs::PlaceAt(old, x, 0);
        // The group's box is in drawn size because UnitsW and UnitsH divide by the scale again. At
        // a scale of 1, a 32-wide handle and a 68-wide icon make it 100 wide plus the margin
        // between them.
        group->SetBoxes(0, 0, std::round((x + UnitsW(old)) * Stretch(0)),
                        std::round(Stretch(1) * UnitsH(old)));
        AddTo(group, sort.detach());
        AddTo(group, old);
        // Null tint: the handle was coloured above and the old icon keeps its own colours.
        SetIcon(group, nullptr);
    } else {
        SetIcon(sort.detach(), nullptr);
    }
    flags |= 2u;
    return true;
}

// Events other than a press are left unanswered. A press is answered with the item's id even when
// no opener is installed or the entry can't be recovered.
ovix::gfx::SEventAnswer ListView::ListEntry::OnSortButton(void* event, ovix::gfx::IObject* item) {
    auto* e = static_cast<ovix::gfx::SGUIEvent*>(event);
    if (e == nullptr || (e->flags & ovix::gfx::GUIEVENT_PRESS) == 0) return {0, 0};
    auto* data = item != nullptr ? dynamic_cast<UserDataPtr*>(item->GetUserData()) : nullptr;
    auto* entry = data != nullptr ? static_cast<ListEntry*>(data->owner()) : nullptr;
    if (entry != nullptr && g_sortOpener != nullptr) g_sortOpener(entry);
    return {1, item->GetId()};
}

// Needs CreateDescLabel first. The new font can change the wrapping, but nothing is laid out here;
// row height and positions follow at the next SetTexts.
bool ListView::ListEntry::SetDescBold() {
    if (description == nullptr) return false;
    SetFont(Gui(listView), description, "FreeSansBold16");
    description->SetBreakAnywhere(1);
    TintRgb(description, GetThemeStoreTextColour());
    return true;
}

// Leaves the icon, panel and inner control as they are. The layout isn't redone either, although
// the next SetTexts will treat a hidden control as absent and widen the text.
void ListView::ListEntry::ShowContent(bool shown) {
    const uint8_t v = shown ? 1 : 0;
    if (firstLabel != nullptr) firstLabel->SetVisible(v);
    if (multiLineName != nullptr) multiLineName->SetVisible(v);
    if (description != nullptr) description->SetVisible(v);
    if (control != nullptr) control->SetVisible(v);
}

}  // namespace ovix::mp
