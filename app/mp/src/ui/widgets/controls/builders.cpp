/*
 * Builds the buttons, labels, areas and panels that the widgets are made of, and holds the colour,
 * scale and centring arithmetic they share. A builder takes a parameter record, resolves the GUI
 * manager and device, creates the item, gives it faces and callbacks, and adds it to the parent if
 * there is one. Boxes are measured in extent and positions are set in units; ScaleX and ScaleY
 * convert between the two. Labels are placed by layout hooks, which SetLayoutCallback stores on
 * the item and runs at once, so a label must be in its parent before its hook is set.
 */
#include "ui/widgets/controls/builders.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/font.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/texture.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/widgets/widget_host.h"
#include "uikit/gfx_objects.h"
#include "uikit/image_items.h"
#include "uikit/theme_store.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

void Rgba(float out[4], float r, float g, float b, float a) {
    out[0] = r, out[1] = g, out[2] = b, out[3] = a;
}
// Turns a byte channel into the 0 to 1 range: 255 gives 1 and 0 gives 0.
constexpr float Byte(int value) { return value / 255.0f; }

// Without a theme store (the widget tests' own builds) the theme's defaults.
struct SDefaultColour {
    EThemeColour id;
    float rgba[4];
};
// Holds one row for each colour that ThemeRgba can answer. A colour added there needs a row here
// too, or it has no value when there is no theme store.
constexpr SDefaultColour kDefaultColours[] = {
    {EThemeColour::LabelBg, {0, 0, 0, 0.6f}},
    {EThemeColour::ButtonFg, {Byte(218), Byte(222), Byte(243), 1}},
    {EThemeColour::ButtonBg, {1, 1, 1, 1}},
    {EThemeColour::WindowBg, {0, 0, 0, 0}},
    {EThemeColour::SliderDefault, {Byte(96), Byte(121), Byte(159), 0.8f}},
    {EThemeColour::SliderSelect, {Byte(122), Byte(145), Byte(175), 0.8f}},
    {EThemeColour::SliderProgress, {Byte(237), Byte(239), Byte(250), 0.95f}},
};

// The theme's RGBA slot of a colour that has one.
const float* ThemeRgba(const CUITheme& theme, EThemeColour id) {
    // Null means that the colour is not stored as four floats; GetThemeColour handles the packed
    // ones before it comes here.
    switch (id) {
        case EThemeColour::LabelBg:
            return theme.labelBg;
        case EThemeColour::ButtonFg:
            return theme.colourTable[kThemeButtonFg];
        case EThemeColour::ButtonBg:
            return theme.colourTable[kThemeButtonBg];
        case EThemeColour::WindowBg:
            return theme.colourTable[kThemeWindowBg];
        case EThemeColour::SliderDefault:
            return theme.sliderDefault;
        case EThemeColour::SliderSelect:
            return theme.sliderSelected;
        case EThemeColour::SliderProgress:
            return theme.sliderProgress;
        default:
            return nullptr;
    }
}

gfx::IGUIButton* NewButton(gfx::IGUIManager* gui) {
    return NewGuiItem<gfx::IGUIButton>(gui, gfx::CLSID_GUIButton);
}

// The length of a zero-terminated UTF-16 text.
uint32_t WideLength(const unsigned short* text) {
    // The text must not be null: the count reads from its first character on.
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    return static_cast<uint32_t>(n);
}

gfx::IRenderableGroup* NewGroup() {
    return util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
}

}  // namespace

// Fills `out` from the theme, or from the defaults when there is no store. Packed colours carry no
// alpha of their own, so a negative `alpha` makes them opaque. Colours stored as four floats keep
// their own alpha unless `alpha` is 0 or more.
void GetThemeColour(EThemeColour id, float out[4], float alpha) {
    const CUITheme* theme = GetThemeStore();
    auto word = [&](uint32_t rgb) { UnpackColour(rgb, alpha >= 0 ? alpha : 1.0f, out); };
    switch (id) {
        case EThemeColour::CommonD:
            word(theme != nullptr ? theme->textColour : CUITheme::kDefaultTextColour);
            return;
        case EThemeColour::CommonS:
            word(theme != nullptr ? theme->accentColour : CUITheme::kDefaultAccentColour);
            return;
        case EThemeColour::CommonA:
            word(theme != nullptr ? theme->alertColour : CUITheme::kDefaultAlertColour);
            return;
        case EThemeColour::Label1:
            word(theme != nullptr ? theme->label1Colour : CUITheme::kDefaultLabel1Colour);
            return;
        case EThemeColour::ButtonLabel:
            word(theme != nullptr ? theme->buttonLabelColour : CUITheme::kDefaultButtonLabelColour);
            return;
        case EThemeColour::ButtonLed:
            word(theme != nullptr ? theme->buttonLedColour : CUITheme::kDefaultButtonLedColour);
            return;
        default:
            break;
    }
    const float* rgba = theme != nullptr ? ThemeRgba(*theme, id) : nullptr;
    // A default is looked up only while no theme slot was found. For a colour in neither table,
    // the red, green and blue of `out` are left as they were.
    for (const SDefaultColour& fallback : kDefaultColours)
        if (rgba == nullptr && fallback.id == id) rgba = fallback.rgba;
    if (rgba != nullptr) std::copy(rgba, rgba + 4, out);
    if (alpha >= 0) out[3] = alpha;
}

// Stores a layout hook with its data and runs it once. The object takes over `data`: it is
// destroyed here when there is no object to hold it, and later when other data replaces it.
void SetLayoutCallback(gfx::IPositional* object, gfx::RefreshHook hook, IDestroyable* data) {
    if (object == nullptr) {
        if (data != nullptr) data->Destroy();
        return;
    }
    // Setting the same data again must not destroy it, since it stays in use.
    if (object->refreshData != nullptr && object->refreshData != data)
        object->refreshData->Destroy();
    object->refreshData = data;
    object->refreshHook = hook;
    // Running the hook now places the item without waiting for the next layout; the stamp then
    // records the generation it was laid out for.
    if (hook != nullptr) hook(object, data);
    object->refreshStamp = gfx::Module().layoutGeneration;
}

// Without a parent nothing is added, and the item stays with the caller.
void AddToParent(gfx::IRenderableGroup* parent, gfx::IRenderable* item) {
    if (parent != nullptr) parent->Add(item, 0);
}

// Takes the item out of its group and releases one reference. An item without a parent group, or a
// null item, counts as removed and is not released. When the group refuses, false is returned and
// the reference is kept.
bool RemoveFromParent(gfx::IRenderable* item) {
    auto* parent =
        item != nullptr ? dynamic_cast<gfx::IRenderableGroup*>(item->GetParent()) : nullptr;
    if (parent == nullptr) return true;
    if (parent->Remove(item) != gfx::result::ok) return false;
    item->Release();
    return true;
}

// The depth is set to 0 too, so a z given earlier is lost. The item must not be null.
void SetXY(gfx::IPositional* item, float x, float y) {
    const gfx::vec3 v = {x, y, 0};
    item->SetPosition(&v);
}

gfx::IRectangle* Rect(float w, float h, const float colour[4]) {
    const float size[2] = {w, h};
    const float at[2] = {0, 0};
    return util::CreateRectItem(size, colour, at);
}

void SetTint(gfx::IRenderable* item, const float colour[4]) { dialogs::TintBlended(item, colour); }

// Wraps the owner's address in user data, replacing what the item carried. Nothing is attached for
// a null owner.
void AttachOwner(gfx::IObject* item, void* owner) {
    if (item != nullptr && owner != nullptr) item->SetUserData(new UserDataPtr(owner));
}

// Gives back the pointer stored by AttachOwner, or null when the user data is of another kind. The
// type is lost on the way, so the caller must cast to exactly the type that was attached.
void* OwnerOf(gfx::IObject* item) {
    if (item == nullptr) return nullptr;
    auto* data = dynamic_cast<UserData*>(item->GetUserData());
    if (data == nullptr || data->kind != UserData::kPointer) return nullptr;
    return reinterpret_cast<void*>(data->value);
}

// A stretch of 0 is read as 1, because the result is used as a divisor.
float ScaleX() {
    const float s = gfx::DisplayMetrics().unitStretch[0];
    return s != 0 ? s : 1.0f;
}
float ScaleY() {
    const float s = gfx::DisplayMetrics().unitStretch[1];
    return s != 0 ? s : 1.0f;
}
float BoxWidth(const gfx::IPositional* item) {
    return item != nullptr ? item->boundingBox[2] - item->boundingBox[0] : 0;
}
float BoxHeight(const gfx::IPositional* item) {
    return item != nullptr ? item->boundingBox[3] - item->boundingBox[1] : 0;
}
float WidthInUnits(const gfx::IPositional* item) { return BoxWidth(item) / ScaleX(); }
float HeightInUnits(const gfx::IPositional* item) { return BoxHeight(item) / ScaleY(); }
// Widens the touch box on all four sides without moving the item: with `by` 10, a box from 0 to 40
// becomes -10 to 50. The flag marks the box as changed.
void GrowHitBox(gfx::IPositional* item, float by) {
    if (item == nullptr) return;
    item->eventBox[0] -= by, item->eventBox[1] -= by;
    item->eventBox[2] += by, item->eventBox[3] += by;
    item->AddFlags(gfx::DIRTY_EVENT_BOX);
}
// An item without a material counts as fully transparent.
float MaterialAlpha(gfx::IRenderable* item) {
    const gfx::SMaterial* m = item != nullptr ? item->GetMaterial() : nullptr;
    return m != nullptr ? m->colour[3] : 0;
}

gfx::IRenderable* MakeGuiItem(gfx::IGUIManager* gui, uint32_t class_id) {
    if (gui == nullptr) return nullptr;
    const SIdRecord id = {class_id, 1, gfx::kModuleId};
    return gui->CreateItem(&id);
}

// A null device stands for the player's own, so builders can be called without one.
gfx::IGUIManager* GuiManagerOf(gfx::IDevice* device) {
    if (device == nullptr) device = util::PlayerDevice();
    return device != nullptr ? device->GetGUIManager() : nullptr;
}

// Makes the image a request names and tints it. A null device gives null here, with no fallback to
// the player's, so callers resolve the device first.
gfx::ITexture* LoadRequestedImage(gfx::IDevice* device, const SImageRequest& request,
                                  const float* fallback, bool alternative) {
    if (request.file == nullptr || device == nullptr) return nullptr;
    // One non-zero side is enough for the size to be passed on; with both 0 the loader gets no
    // size at all.
    const bool sized = request.size[0] != 0 || request.size[1] != 0;
    gfx::ITexture* image =
        alternative
            ? util::CreateImageItemUnshared(device, request.file, sized ? request.size : nullptr)
            : util::CreateImageItem(device, request.file, sized ? request.size : nullptr);
    if (image == nullptr) return nullptr;
    // The request's own tint wins over `fallback`; with neither, the image keeps its colours.
    if (request.HasTint())
        SetTint(image, request.tint);
    else if (fallback != nullptr)
        SetTint(image, fallback);
    return image;
}

gfx::IGUIFont* GetGuiFont(gfx::IGUIManager* gui, const char* name) {
    return gui != nullptr && name != nullptr ? gui->GetFont(name) : nullptr;
}

// The narrow text wins when both are given; with neither, the result is empty.
oxa::strings::fstring<unsigned short> UpperText(const char* text, const unsigned short* textW,
                                                bool upper) {
    oxa::strings::fstring<unsigned short> out;
    if (text != nullptr) {
        out = util::WideFromUtf8(text);
    } else if (textW != nullptr) {
        out.assign(textW, WideLength(textW));
    }
    if (upper) util::MakeUpperWide(out);
    return out;
}

// The label colour is read from the theme when the record is made, so a record kept over a theme
// change still holds the old colour.
SButtonParams::SButtonParams() { GetThemeColour(EThemeColour::ButtonLabel, labelColour, 1); }

// Each face starts opaque white; callers set the colours they want before building.
SAreaParams::SAreaParams() {
    for (auto& c : colours) Rgba(c, 1, 1, 1, 1);
}

// Recolours a button's text when its state changes. It looks up the item named "Label", so the
// black copy behind it, "Label-BACK", keeps its colour. A state with none of the tested bits
// changes nothing.
void OnButtonState(uint32_t new_state, uint32_t, uint32_t, gfx::IRenderable* item) {
    auto* button = dynamic_cast<gfx::IGUIItem*>(item);
    if (button == nullptr) return;
    gfx::IRenderableGroup* group = button->GetOverlayGroup();
    gfx::IRenderable* label = group != nullptr ? group->FindByName("Label") : nullptr;
    if (label == nullptr) return;
    float c[4];
    // ON and PRESSED are tested first, so they win if OFF is set as well.
    if (new_state & (gfx::GUISTATE_ON | gfx::GUISTATE_PRESSED))
        GetThemeColour(EThemeColour::CommonD, c, 1);
    else if (new_state & gfx::GUISTATE_OFF)
        GetThemeColour(EThemeColour::ButtonLabel, c, 1);
    else
        return;
    SetTint(label, c);
}

namespace {
float LineHeight(gfx::IGUITextLabel* label) {
    const float* size = label->GetTextSize();
    return size != nullptr ? size[1] : 0;
}
}  // namespace

// Centres a button's text in its parent and sets the black copy one unit to the right and one up.
// In an 80 by 40 parent, a text 50 wide and 12 high goes to 15, 14 and its copy to 16, 13. The
// item's name tells the two apart.
void LayoutButtonLabel(gfx::IObject* object, IDestroyable*) {
    auto* label = dynamic_cast<gfx::IGUITextLabel*>(object);
    if (label == nullptr || label->parent == nullptr) return;
    const float w = WidthInUnits(label->parent), h = HeightInUnits(label->parent);
    const float t = label->GetTextWidth(), l = LineHeight(label);
    if (std::strcmp(label->GetName(), "Label-BACK") == 0)
        SetXY(label, w / 2 - (t / 2 - 1), h / 2 - (l / 2 + 1));
    else
        SetXY(label, w / 2 - t / 2, h / 2 - l / 2);
}

// Centres a caption across its parent and sets it down from the parent's bottom edge. The x offset
// is in units, while the y offset is in extent and divided by the scale. Without a parent the x
// position is kept; without data both offsets are 0.
void LayoutTextLabel(gfx::IObject* object, IDestroyable* data) {
    auto* label = dynamic_cast<gfx::IGUITextLabel*>(object);
    auto* ud = dynamic_cast<SLabelPositionUD*>(data);
    if (label == nullptr) return;
    const float ox = ud != nullptr ? ud->offset[0] : 0, oy = ud != nullptr ? ud->offset[1] : 0;
    gfx::IPositional* parent = label->parent;
    const float x = parent != nullptr ? (WidthInUnits(parent) - label->GetTextWidth()) / 2 + ox
                                      : label->position.x;
    const float y = oy / ScaleY() + (parent != nullptr ? HeightInUnits(parent) : 0);
    SetXY(label, x, y);
}

// Builds an image button in steps that depend on each other: faces first, since the button takes
// its size from face 0, then the position, which needs that size, then the labels and the
// description. The finished label and description are handed back through `p`. Null is returned
// only when the button itself cannot be made.
gfx::IGUIButton* CreateButton(SButtonParams& p) {
    gfx::IGUIManager* gui = GuiManagerOf(p.device);
    gfx::IGUIButton* button = NewButton(gui);
    if (button == nullptr) return nullptr;
    gfx::IDevice* device = p.device != nullptr ? p.device : util::PlayerDevice();
    char name[128];
    if (p.tag != nullptr) {
        FormatName128(name, "But[%s]", p.tag);
        button->SetName(name);
    }
    SImageRequest frames[3] = {p.frames[0], p.frames[1], p.frames[2]};
    // The standard frames come in only when face 0 has neither a frame nor an icon. They then
    // replace all three requests, including any given for faces 1 and 2.
    if (frames[0].file == nullptr && p.icons[0].file == nullptr) {
        frames[0] = {}, frames[1] = {}, frames[2] = {};
        frames[0].file = "button_sq_2x_off.png";
        frames[1].file = "button_sq_2x_on.png";
        frames[2].file = "button_sq_2x_sel.png";
    }
    float bg[4], fg[4];
    GetThemeColour(EThemeColour::ButtonBg, bg);
    GetThemeColour(EThemeColour::ButtonFg, fg);
    // A face is the frame with its icon in one group, or the bare icon when there is no frame.
    // With neither, the face is not set.
    for (uint32_t i = 0; i < 3; ++i) {
        gfx::IRenderableGroup* group = nullptr;
        gfx::ITexture* frame = LoadRequestedImage(device, frames[i], bg);
        if (frame != nullptr) {
            group = NewGroup();
            if (group != nullptr) {
                group->Add(frame, 0);
                gfx::CopyBoxes(group, frame);
            } else {
                // Without a group nothing can hold the frame, so it is released here and the icon
                // alone becomes the face.
                frame->Release();
                frame = nullptr;
            }
        }
        gfx::ITexture* icon = LoadRequestedImage(device, p.icons[i], fg, p.alternativeImages);
        if (icon != nullptr) {
            // A scale of -1 mirrors the icon about its own origin, so it extends to the other side
            // of it. Moving it down by its height brings it back: a 30 high icon in a 60 high
            // frame, at scale 1, is set at 45 instead of 15 and covers the same area.
            if (p.flipIcons) {
                const gfx::vec3 flip = {1, -1, 1};
                icon->SetScale(&flip);
            }
            float ix = 0, iy = 0;
            if (group != nullptr) {
                ix = (BoxWidth(frame) - BoxWidth(icon)) / 2 / ScaleX();
                iy = (BoxHeight(frame) - BoxHeight(icon)) / 2 / ScaleY();
            }
            if (p.flipIcons) iy += HeightInUnits(icon);
            SetXY(icon, ix, iy);
            if (group != nullptr) {
                group->Add(icon, 0);
                // The group holds the icon now; clearing the pointer marks it as handed over.
                icon = nullptr;
            }
        }
        gfx::IRenderable* face = group != nullptr ? static_cast<gfx::IRenderable*>(group) : icon;
        if (face != nullptr) button->SetFace(i, face);
    }
    button->FitToFace(0);
    button->SetValueCallback(p.click);
    button->SetStateCallback(&OnButtonState);
    button->SetStateBit(0, 0);
    button->SetMode(p.pressMode);
    // A long-press time of 0 means the default of 1000.
    button->SetHoldTime(p.longPressMs != 0 ? p.longPressMs : 1000, gui);
    // Every square button ends in press mode 1: the record's mode only
    // matters until the long-press time is set.
    button->SetMode(gfx::GUIBUTTON_MODE_RELEASE);
    button->SetOptions(p.inputFlags);

    float x = static_cast<float>(p.x), y = static_cast<float>(p.y);
    if (p.parent != nullptr) {
        // Alignment bit 2 counts x from the right edge, bit 8 counts y from the middle and bit 16
        // from the bottom. If both 8 and 16 are set, 8 wins. In a parent 480 wide, a button 60
        // wide with x at -10 lands at 410.
        if (p.align & 2) x += BoxWidth(p.parent) - WidthInUnits(button);
        if (p.align & 8)
            y += (BoxHeight(p.parent) - HeightInUnits(button)) / 2;
        else if (p.align & 16)
            y += BoxHeight(p.parent) - HeightInUnits(button);
    }
    SetXY(button, x, y);
    button->SetValue(p.initialState, 0);
    AttachOwner(button, p.owner);
    // The touch box is set anew to the button's own size from its origin, so a caller that wants a
    // larger one must grow it after this call.
    button->eventBox[0] = 0, button->eventBox[1] = 0;
    button->eventBox[2] = WidthInUnits(button), button->eventBox[3] = HeightInUnits(button);
    button->AddFlags(gfx::DIRTY_EVENT_BOX);
    AddToParent(p.parent, button);

    if (p.text != nullptr || p.textW != nullptr) {
        oxa::strings::fstring<unsigned short> text = UpperText(p.text, p.textW);
        const char* font = p.font;
        // Thai text is given a larger font, but only where the record asks for FreeSansBold12 and
        // passes the text as wide characters. Other fonts stay as requested.
        if (WidgetHost().IsThai() && p.textW != nullptr && p.textW[0] != 0 &&
            IsMostlyThai(p.textW) && font != nullptr && std::strcmp(font, "FreeSansBold12") == 0)
            font = "FreeSansBold14";
        gfx::IRenderableGroup* labels = button->GetOverlayGroup();
        // The first pass makes the black copy and the second the coloured text. Their names
        // matter: LayoutButtonLabel and OnButtonState find them by these.
        for (int k = 0; k < 2 && labels != nullptr; ++k) {
            auto* label = NewGuiItem<gfx::IGUITextLabel>(gui, gfx::CLSID_GUITextLabel);
            if (label == nullptr) break;
            label->SetName(k == 0 ? "Label-BACK" : "Label");
            float c[4];
            if (k == 0)
                Rgba(c, 0, 0, 0, 1);
            else
                std::copy(p.labelColour, p.labelColour + 4, c);
            SetTint(label, c);
            label->SetFont(GetGuiFont(gui, font));
            label->SetText(text.data, text.length(), 0);
            labels->Add(label, 0);
            // This must follow the Add above: the hook runs at once and returns without placing a
            // label that has no parent.
            SetLayoutCallback(label, &LayoutButtonLabel, nullptr);
            if (k == 1) p.label = label;
        }
    }

    if (p.description != nullptr || p.descriptionW != nullptr) {
        auto* d = NewGuiItem<gfx::IGUIMultiTextLabel>(gui, gfx::CLSID_GUIMultiTextLabel);
        if (d != nullptr) {
            if (p.tag != nullptr) {
                FormatName128(name, "Txt[%s]", p.tag);
                d->SetName(name);
            }
            d->SetFont(GetGuiFont(gui, "FreeSans14"));
            const float parent_w = BoxWidth(p.parent);
            // With no width given, the text gets what the button leaves of the parent, less a
            // margin on both sides, cut to a whole number.
            const float width = p.descriptionWidth > 0
                                    ? static_cast<float>(p.descriptionWidth)
                                    : std::trunc(parent_w - WidthInUnits(button) - 2 * kMargin -
                                                 p.descriptionWidth);
            d->SetWidth(width);
            d->SetLineSpacing(5);
            float c[4];
            GetThemeColour(EThemeColour::ButtonFg, c, 1);
            // Rounds each channel down to a whole byte step: 0.5 becomes 127/255.
            for (int k = 0; k < 3; ++k) c[k] = std::floor(c[k] * 255) / 255;
            SetTint(d, c);
            if (p.descriptionW != nullptr) {
                d->SetText(p.descriptionW, WideLength(p.descriptionW));
            } else {
                d->SetTextA(p.description, static_cast<uint32_t>(std::strlen(p.description)));
            }
            // Bit 64 takes the given position as it is. Otherwise y is worked out from the text's
            // height, and bit 1 decides between the margin and 0 for x.
            if (p.descriptionAlign & 64) {
                SetXY(d, static_cast<float>(p.descriptionPos[0]),
                      static_cast<float>(p.descriptionPos[1]));
            } else {
                const int32_t lines = d->GetLineCount();
                const float* ts = d->GetTextSize();
                const float lh = ts != nullptr ? ts[1] : 0;
                // The 5 here has to match the line spacing set above. Two lines of 14 give 28 + 5
                // = 33 plus the margin.
                const float h = kMargin + lines * lh + (lines - 1) * 5.0f;
                const float ph = BoxHeight(p.parent);
                float dy = h;
                if (p.descriptionAlign & 8)
                    dy = (ph + h) / 2;
                else if (p.descriptionAlign & 16)
                    dy = ph - h + kMargin;
                SetXY(d, (p.descriptionAlign & 1) ? kMargin : 0, dy);
            }
            // Without a parent the description is not added anywhere and can be reached only
            // through `descriptionItem`.
            if (p.parent != nullptr) p.parent->Add(d, 0);
            p.descriptionItem = d;
        }
    }
    return button;
}

// Makes a label with a font, a square text size and a tint. It has no text, name or parent yet;
// those are left to the caller.
gfx::IGUITextLabel* NewFontLabel(gfx::IGUIManager* gui, const char* font, float size,
                                 const float colour[4]) {
    auto* label = NewGuiItem<gfx::IGUITextLabel>(gui, gfx::CLSID_GUITextLabel);
    if (label == nullptr) return nullptr;
    label->SetFont(GetGuiFont(gui, font));
    const float text[2] = {size, size};
    label->SetTextSize(text);
    SetTint(label, colour);
    return label;
}

namespace {
// A caption's text: its key's text in capitals.
oxa::strings::fstring<unsigned short> CaptionText(const char* key) {
    const std::string text = key != nullptr ? util::Texts().GetLocalizedText(key) : std::string();
    return UpperText(text.c_str(), nullptr);
}
}  // namespace

// Makes a caption from a text key and adds it to `parent`. The key also becomes the label's name,
// and FitTextLabel reads the text again through that name, so renaming a caption breaks its
// refitting.
gfx::IGUITextLabel* CreateTextLabel(gfx::IRenderableGroup* parent, const char* key, float offset_x,
                                    float offset_y) {
    gfx::IGUIManager* gui = GuiManagerOf(nullptr);
    if (parent == nullptr || gui == nullptr) return nullptr;
    auto* label = NewGuiItem<gfx::IGUITextLabel>(gui, gfx::CLSID_GUITextLabel);
    if (label == nullptr) return nullptr;
    label->SetName(key);
    oxa::strings::fstring<unsigned short> wide = CaptionText(key);
    const char* font = "FreeSansBold8";
    if (WidgetHost().IsThai() && wide.length() != 0 && IsMostlyThai(wide.data))
        font = "FreeSansBold11";
    label->SetFont(GetGuiFont(gui, font));
    float c[4];
    GetThemeColour(EThemeColour::Label1, c, 1);
    SetTint(label, c);
    label->SetText(wide.data, wide.length(), 0);
    parent->Add(label, 0);
    auto* ud = new SLabelPositionUD();
    ud->offset[0] = offset_x, ud->offset[1] = offset_y;
    // The label owns the offsets from here on, and FitTextLabel finds them, with the cut flag, in
    // its refresh data.
    SetLayoutCallback(label, &LayoutTextLabel, ud);
    return label;
}

// Shortens a caption to `room` units, or brings back the whole text when there is room again or
// `room` is 0 or less. Labels that were not made by CreateTextLabel lack the position data and are
// left alone.
void FitTextLabel(gfx::IGUITextLabel* label, float room) {
    auto* ud = label != nullptr ? dynamic_cast<SLabelPositionUD*>(label->refreshData) : nullptr;
    if (ud == nullptr) return;
    // A whole text that fits is left as it is, untouched.
    if (!ud->cut && (room <= 0 || WidthInUnits(label) <= room)) return;
    // The full text is set first, because the width of a text already cut says nothing about
    // whether the whole would fit.
    const oxa::strings::fstring<unsigned short> wide = CaptionText(label->GetName());
    label->SetText(wide.data, wide.length(), 0);
    ud->cut = room > 0 && WidthInUnits(label) > room;
    if (ud->cut) {
        // The label's width limit counts the font's own advances.
        const float sx = label->scale.x != 0 ? label->scale.x : 1.0f;
        // Converts units to the font's measure: 100 units at a stretch of 1.5 and a label scale of
        // 0.5 give 300. The limit stays at 1 or more, since 0 is what the uncut calls pass.
        const auto limit = static_cast<uint32_t>(std::max(std::floor(room * ScaleX() / sx), 1.0f));
        label->SetText(wide.data, wide.length(), limit);
    }
    // The text's width has changed, so the caption has to be centred again.
    LayoutTextLabel(label, ud);
}

// Finds the first caption by its layout hook, not by its name; a caption given another hook is no
// longer found. The walk moves the group's own cursor, so it must not be called from inside
// another walk over the same group.
gfx::IGUITextLabel* CaptionOf(gfx::IRenderableGroup* overlay) {
    if (overlay == nullptr) return nullptr;
    for (uint32_t more = overlay->First(); more != 0; more = overlay->Next()) {
        gfx::IRenderable* item = overlay->Current();
        if (item != nullptr && item->refreshHook == &LayoutTextLabel)
            return dynamic_cast<gfx::IGUITextLabel*>(item);
    }
    return nullptr;
}

// Builds a flat touch area with plain coloured rectangles as faces. The size is in units unless
// the record says extent.
gfx::IGUIButton* CreateGroupArea(const SAreaParams& p) {
    gfx::IGUIManager* gui = GuiManagerOf(p.device);
    if (gui == nullptr) return nullptr;
    float w = p.size[0], h = p.size[1];
    // With stretches of 1.5 and 2, a size of 100 by 40 becomes 150 by 80; with the width in extent
    // 100 by 80; with only the height in extent 150 by 40. The height flag is not looked at when
    // the width flag is set.
    if (p.widthInExtent) {
        h *= ScaleY();
    } else {
        w *= ScaleX();
        if (!p.heightInExtent) h *= ScaleY();
    }
    gfx::IGUIButton* button = NewButton(gui);
    if (button == nullptr) return nullptr;
    if (p.tag != nullptr) {
        char name[128];
        FormatName128(name, "GArea[%s]", p.tag);
        button->SetName(name);
    }
    // Face 0 may be left out, so that the area shows nothing while it is off.
    for (uint32_t i = p.noOffImage ? 1 : 0; i < 3; ++i) {
        gfx::IRectangle* r = Rect(w, h, p.colours[i]);
        if (r != nullptr) button->SetFace(i, r);
    }
    // The boxes are set by hand, since there may be no face 0 to take the size from.
    button->SetBoxes(0, 0, w, h);
    button->SetMode(gfx::GUIBUTTON_MODE_RELEASE);
    button->SetOptions(2);
    button->SetHoldTime(1000, gui);
    button->SetStateBit(0, 0);
    SetXY(button, static_cast<float>(p.position[0]), static_cast<float>(p.position[1]));
    AttachOwner(button, p.owner);
    button->SetValueCallback(p.click);
    AddToParent(p.parent, button);
    return button;
}

namespace {

// Colour 2 laid over colour 0 in bytes, as the pressed panel shows it.
void Overlay(const float c0[4], const float c2[4], float out[4]) {
    auto byte = [](float v) { return std::min(255, static_cast<int>(std::lround(v * 255))); };
    const int a = byte(c2[3]);
    for (int k = 0; k < 3; ++k)
        out[k] = ((byte(c2[k]) * a + byte(c0[k]) * (255 - a)) >> 8) / 255.0f;
    out[3] = (a + (((255 - a) * byte(c0[3])) >> 8)) / 255.0f;
}

}  // namespace

// Builds a panel whose faces are groups: the background first, then the optional separator line.
// ResizePanel relies on that order. The record's owner is not attached here, so OwnerOf finds none
// on a new panel.
gfx::IGUIButton* CreatePanel(const SAreaParams& p) {
    gfx::IGUIManager* gui = GuiManagerOf(p.device);
    gfx::IGUIButton* button = NewButton(gui);
    if (button == nullptr) return nullptr;
    const float w = p.widthInExtent ? p.size[0] : p.size[0] * ScaleX();
    const float h = p.size[1] * ScaleY();
    float accent[4];
    GetThemeColour(EThemeColour::CommonS, accent);
    for (uint32_t i = 0; i < 3; ++i) {
        gfx::IRenderableGroup* group = NewGroup();
        if (group == nullptr) continue;
        group->SetBoxes(0, 0, w, h);
        float c[4];
        // Face 2 shows its colour blended over the face 0 colour, worked out once here, so the
        // group holds one rectangle instead of two.
        if (i == 2)
            Overlay(p.colours[0], p.colours[2], c);
        else
            std::copy(p.colours[i], p.colours[i] + 4, c);
        if (gfx::IRectangle* r = Rect(w, h, c)) group->Add(r, 0);
        if (p.separatorLines) {
            // The line is one unit high and stronger on face 2.
            accent[3] = i == 2 ? 0.6f : 0.2f;
            if (gfx::IRectangle* line = Rect(w, ScaleY(), accent)) group->Add(line, 0);
        }
        button->SetFace(i, group);
    }
    button->SetBoxes(0, 0, w, h);
    button->SetMode(gfx::GUIBUTTON_MODE_RELEASE);
    button->SetHoldTime(1000, gui);
    button->SetStateBit(0, 0);
    SetXY(button, static_cast<float>(p.position[0]), static_cast<float>(p.position[1]));
    button->SetValueCallback(p.click);
    AddToParent(p.parent, button);
    return button;
}

// Gives a panel from CreatePanel a new size, in units both ways even if its width was first given
// in extent.
void ResizePanel(gfx::IGUIButton* panel, const float size[2]) {
    if (panel == nullptr) return;
    const float w = size[0] * ScaleX(), h = size[1] * ScaleY();
    panel->SetBoxes(0, 0, w, h);
    for (uint32_t i = 0; i < 3; ++i) {
        // Faces that are not groups, such as those of CreateGroupArea, are skipped and keep their
        // size.
        auto* face = dynamic_cast<gfx::IRenderableGroup*>(panel->GetFace(i));
        if (face == nullptr) continue;
        face->SetBoxes(0, 0, w, h);
        uint32_t n = 0;
        // Child 0 is the background and takes the full height; child 1 is the line and stays one
        // unit high. Later children are not touched.
        for (uint32_t more = face->First(); more != 0 && n < 2; more = face->Next(), ++n) {
            gfx::IRenderable* child = face->Current();
            if (child != nullptr) child->SetBoxes(0, 0, w, n == 0 ? h : ScaleY());
        }
    }
}

// Makes the small button that shows play on face 0 and pause on faces 1 and 2. No value callback
// is set here.
gfx::IGUIButton* CreatePlayStopButton(gfx::IDevice* device, gfx::IRenderableGroup* parent,
                                      void* owner) {
    gfx::IGUIButton* button = NewButton(GuiManagerOf(device));
    if (button == nullptr) return nullptr;
    // The image loader needs a real device, while the manager lookup above accepts null.
    if (device == nullptr) device = util::PlayerDevice();
    button->SetName("But[PLAY-STOP]");
    float fg[4];
    GetThemeColour(EThemeColour::ButtonFg, fg);
    const char* files[3] = {"button_flat_play_on.png", "button_flat_pause_on.png",
                            "button_flat_pause_on.png"};
    for (uint32_t i = 0; i < 3; ++i) {
        SImageRequest request;
        request.file = files[i];
        request.size[0] = request.size[1] = 30;
        if (gfx::ITexture* image = LoadRequestedImage(device, request, fg))
            button->SetFace(i, image);
    }
    button->FitToFace(0);
    AttachOwner(button, owner);
    button->SetStateBit(0, 0);
    // The touch box grows mostly to the left and downwards, by 30, and by only 5 at the top and
    // right, where the button sits near its parent's corner.
    button->eventBox[0] -= 30, button->eventBox[1] -= 5;
    button->eventBox[2] += 5, button->eventBox[3] += 30;
    button->AddFlags(gfx::DIRTY_EVENT_BOX);
    if (parent != nullptr) {
        button->AlignXIn(gfx::ALIGN_RIGHT, parent, 4 - kMargin);
        button->SetY(kMargin / ScaleY());
        AddToParent(parent, button);
    }
    return button;
}

namespace {
// Bit 1 of the flags takes the item's box as it is; without it the width is converted to units.
float ItemWidth(gfx::IPositional* item, uint32_t flags) {
    return (flags & 1) ? BoxWidth(item) : WidthInUnits(item);
}
}  // namespace

// Gives the x that centres an item in cell `index` of `count` equal cells over `span`. With span
// 480, margin 12 and 3 cells, a cell is 156 wide; an item 60 wide in cell 1 goes to 156 + (156 -
// 60 + 12) / 2 = 210, so its middle is at 240.
float CenterX(gfx::IPositional* item, uint32_t flags, int32_t index, int32_t count, float span,
              float margin) {
    if (count <= 0) return 0;
    const float cell = (span - margin) / count;
    return index * cell + (cell - ItemWidth(item, flags) + margin) / 2;
}

float CenterY(gfx::IPositional* item, uint32_t flags, int32_t index, int32_t count, float span,
              float margin) {
    // No cells means position 0, which also avoids a division by zero.
    if (count <= 0) return 0;
    const float cell = (span - margin) / count;
    const float h = (flags & 1) ? BoxHeight(item) : HeightInUnits(item);
    return index * cell + (cell - h + margin) / 2;
}

// Here the parent's box is taken as it stands and only the item's width is converted;
// CenterXInParentUnits converts both.
float CenterXInParent(gfx::IPositional* parent, gfx::IPositional* item, int32_t index,
                      int32_t count, float margin) {
    if (count <= 0) return 0;
    const float cell = (BoxWidth(parent) - margin) / count;
    return index * cell + (cell + margin - WidthInUnits(item)) / 2;
}

// A parent box of 960 at a stretch of 2 with 4 cells gives cells of 120; an item 40 units wide in
// cell 1 goes to 120 + 40 = 160.
float CenterXInParentUnits(gfx::IPositional* parent, gfx::IPositional* item, int32_t index,
                           int32_t count) {
    if (count <= 0) return 0;
    const float cell = BoxWidth(parent) / (ScaleX() * count);
    return index * cell + (cell - WidthInUnits(item)) / 2;
}

void CenterXYInParentUnits(gfx::IPositional* parent, gfx::IPositional* item, int32_t index,
                           int32_t count, float out[2]) {
    out[0] = CenterXInParentUnits(parent, item, index, count);
    // The index and count apply to x only; y is the middle of the whole parent.
    out[1] = (BoxHeight(parent) - BoxHeight(item)) / 2 / ScaleY();
}

// Halves the touch box in both directions. A box from 0 to 40 becomes 10 to 30. Each call halves
// it again.
void ShrinkTouchArea(gfx::IPositional* item) {
    if (item == nullptr) return;
    float* b = item->eventBox;
    for (int a = 0; a < 2; ++a) {
        // Both old edges are read before either is written, because each new edge depends on both.
        const float lo = b[a], hi = b[a + 2];
        b[a] = (lo + hi) / 4;
        b[a + 2] = (3 * hi - lo) / 4;
    }
    item->AddFlags(gfx::DIRTY_EVENT_BOX);
}

// The three tables share one index, so a new size needs an entry in each and a new loop bound. A
// size that is not listed, such as 15, gives null, which GetGuiFont turns into no font.
const char* GetFontName(int32_t size, bool bold) {
    static const char* const kPlain[] = {"FreeSans10", "FreeSans11", "FreeSans12", "FreeSans13",
                                         "FreeSans14", "FreeSans16", "FreeSans18", "FreeSans20"};
    static const char* const kBold[] = {"FreeSansBold10", "FreeSansBold11", "FreeSansBold12",
                                        "FreeSansBold13", "FreeSansBold14", "FreeSansBold16",
                                        "FreeSansBold18", "FreeSansBold20"};
    static const int32_t kSizes[] = {10, 11, 12, 13, 14, 16, 18, 20};
    for (int i = 0; i < 8; ++i)
        if (kSizes[i] == size) return bold ? kBold[i] : kPlain[i];
    return nullptr;
}

// The parameter is a reference to an array of exactly 128, so a buffer of another size does not
// compile and the bound is always right.
int FormatName128(char (&buffer)[128], const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = util::FormatBounded(buffer, sizeof buffer, format, args);
    va_end(args);
    return n;
}

// "ROW" and 3 give "ROW3"; a null text leaves just the number.
int FormatNameNumber(char (&buffer)[128], const char* text, int32_t number) {
    return FormatName128(buffer, "%s%d", text != nullptr ? text : "", number);
}

// Weighs Thai characters against others: each one in the Thai block adds 1 and each other letter
// takes 1 away. Two Thai and two Latin letters give 0, which is not enough. Null and empty texts
// give false.
bool IsMostlyThai(const unsigned short* text) {
    if (text == nullptr) return false;
    int sum = 0;
    for (const unsigned short* c = text; *c != 0; ++c) {
        const unsigned short u = *c;
        if (u >= 0x0E00 && u <= 0x0E7F) {
            ++sum;
            continue;
        }
        // Spaces, digits and punctuation, including the full-width signs, count for neither side,
        // so three Thai letters followed by "12" still score 3.
        const bool neutral = u == '\t' || u == '\n' || u == '\f' || u == '\r' || u == ' ' ||
                             (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) ||
                             (u >= 0x5B && u <= 0x60) || (u >= 0x7B && u <= 0x7E) ||
                             (u >= '0' && u <= '9') || (u >= 0xFF01 && u <= 0xFF0F) ||
                             (u >= 0xFF1A && u <= 0xFF20) || (u >= 0xFF3B && u <= 0xFF40);
        if (!neutral) --sum;
    }
    return sum > 0;
}

}  // namespace ovix::mp::ui
