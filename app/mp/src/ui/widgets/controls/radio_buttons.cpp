/*
 * Builds radio buttons and rows of them, and cross-fades a button's on and off images when its
 * state changes. CreateRadioGroup makes a box, fills it through CreateRadioButton and then sizes
 * the box around the buttons. A state change enters OnRadioButtonState, which either sets the two
 * alphas at once or starts one named fader per image through FadeRadioButtonImage. The fades
 * overwrite the alpha in the image's material, so the alpha an image is meant to have is kept in
 * its user data and put back when a fade ends.
 */
#include "ui/widgets/controls/radio_buttons.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "ovixgfx/animator.h"
#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/texture.h"
#include "ui/widgets/controls/sliders.h"
#include "ui/widgets/widget_host.h"
#include "uikit/image_items.h"
#include "util/player_context.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

// An image without stored data counts as fully opaque, so CreateRadioButton stores data only when
// an image's alpha differs from 1.
float FullAlpha(gfx::IRenderable* image) {
    auto* ud =
        image != nullptr ? dynamic_cast<SRadioButtonTextureUD*>(image->GetUserData()) : nullptr;
    return ud != nullptr ? ud->fullAlpha : 1.0f;
}

// Lets go of a named fade: it leaves its image with no callbacks and the
// device's list, and its frame request goes with it. A detached fader would
// otherwise stay listed without a target, never finish and hold the fast
// frame rate for good.
void DropFade(gfx::IDevice* device, const char* name) {
    gfx::IAnimator* old = device->FindAnimator(name);
    if (old == nullptr) return;
    const gfx::SAnimatorCallbacks none = {};
    old->SetTarget(nullptr, &none);
    // A result of 0 means the fader was taken off the list, and the reference the list held is
    // then released here.
    if (device->RemoveAnimator(old) == 0) old->Release();
}

// The tolerance grows with the first size but is never below 1e-6: for a size of 200 it is 0.0002.
// This keeps rounding noise from counting as a different size.
bool SameSize(float a, float b) { return std::fabs(a - b) <= 1e-6f * std::max(1.0f, std::fabs(a)); }

}  // namespace

float ImageAlpha(gfx::IRenderable* image) {
    gfx::SMaterial* m = image != nullptr ? image->GetMaterial() : nullptr;
    return m != nullptr ? m->colour[3] : 1.0f;
}

// The material is copied, changed and set again as a whole, so its other values stay as they were.
// An image without a material is left alone.
void SetImageAlpha(gfx::IRenderable* image, float alpha) {
    gfx::SMaterial* m = image != nullptr ? image->GetMaterial() : nullptr;
    if (m == nullptr) return;
    gfx::SMaterial copy = *m;
    copy.colour[3] = alpha;
    image->SetMaterial(&copy);
}

// Covers a fade that is dropped before its end: DropFade takes the callbacks away first, so
// OnRadioFadeFinished does not run for it and the request would stay open.
FadeInOutRadioButtonTexture_AnimatorUserData::~FadeInOutRadioButtonTexture_AnimatorUserData() {
    if (request != 0) WidgetHost().CancelFrameInterval(request);
}

// Defaults that a caller may change before CreateRadioButton. As pin.file is set, a button gets
// the pin background unless the caller clears it or asks for pinOnly.
SRadioButtonParams::SRadioButtonParams() {
    off.file = "led_rd_off.png";
    on.file = "led_rd_on.png";
    GetThemeColour(EThemeColour::ButtonLed, on.tint, 1);
    pressed.file = "led_rd_sel.png";
    GetThemeColour(EThemeColour::ButtonBg, pressed.tint);
    pin.file = "button_pin_rd.png";
}

// Placement 0 or 20 centres the label below the parent, 10 puts it to the right and centres it
// vertically, and other values use the lower right corner. A 60 unit text under a 40 unit button
// gets x = -10. Without user data the placement is 0 with no offset, which is why
// CreateRadioButton attaches data only for other settings.
void LayoutRadioButtonLabel(gfx::IObject* object, IDestroyable* data) {
    auto* label = dynamic_cast<gfx::IGUITextLabel*>(object);
    if (label == nullptr) return;
    auto* ud = dynamic_cast<SRadioButtonLabelUD*>(data);
    const float w = label->parent != nullptr ? WidthInUnits(label->parent) : 0;
    const float h = label->parent != nullptr ? HeightInUnits(label->parent) : 0;
    const int32_t placement = ud != nullptr ? ud->placement : 0;
    float x, y;
    if (placement == 0 || placement == 20) {
        x = (w - label->GetTextWidth()) / 2;
        y = h + kMargin;
    } else if (placement == 10) {
        const float* ts = label->GetTextSize();
        x = w + kMargin;
        y = (h - (ts != nullptr ? ts[1] : 0)) / 2;
    } else {
        x = w;
        y = h;
    }
    if (ud != nullptr) x += ud->offset[0], y += ud->offset[1];
    SetXY(label, x, y);
}

// The parameters are also an output: p.label and p.descriptionItem receive the items made here.
// Null comes back only when there is no GUI manager or the button itself cannot be made; a picture
// that fails to load just leaves its face unset.
gfx::IGUIButton* CreateRadioButton(SRadioButtonParams& p) {
    gfx::IGUIManager* gui = GuiManagerOf(p.device);
    if (gui == nullptr) return nullptr;
    auto* button = NewGuiItem<gfx::IGUIButton>(gui, gfx::CLSID_GUIButton);
    if (button == nullptr) return nullptr;
    gfx::IDevice* device = p.device != nullptr ? p.device : util::PlayerDevice();
    char name[128];
    if (p.text != nullptr) {
        FormatName128(name, "But[%s]", p.text);
        button->SetName(name);
    }
    float bg[4], fg[4];
    GetThemeColour(EThemeColour::ButtonBg, bg);
    GetThemeColour(EThemeColour::ButtonFg, fg);
    // The pin background sits behind the LED (the caption is drawn first).
    gfx::ITexture* background = nullptr;
    if (p.pin.file != nullptr && !p.pinOnly) {
        background = LoadRequestedImage(device, p.pin, bg);
        if (background != nullptr) {
            button->SetCaption(background);
        }
    }
    const SImageRequest* requests[3] = {&p.off, &p.on, &p.pressed};
    for (uint32_t i = 0; i < 3; ++i) {
        gfx::ITexture* image = p.pinOnly ? LoadRequestedImage(device, p.pin, bg)
                                         : LoadRequestedImage(device, *requests[i], fg);
        if (image == nullptr) continue;
        // An image of another size than the pin is centred on it. The boxes are in pixels and the
        // position in layout units, hence the division by the scale: a 20 pixel LED on a 40 pixel
        // pin at scale 2 goes to 5.
        if (background != nullptr && (!SameSize(BoxWidth(image), BoxWidth(background)) ||
                                      !SameSize(BoxHeight(image), BoxHeight(background))))
            SetXY(image, (BoxWidth(background) - BoxWidth(image)) / 2 / ScaleX(),
                  (BoxHeight(background) - BoxHeight(image)) / 2 / ScaleY());
        button->SetFace(i, image);
    }
    button->FitToFace(0);
    button->SetValueCallback(p.click);
    gfx::IRenderable* off_image = button->GetFace(0);
    gfx::IRenderable* on_image = button->GetFace(1);
    // The alphas must be read now, before a state change can alter them. Once one of the two
    // images is not opaque, both get stored data.
    if ((off_image != nullptr && ImageAlpha(off_image) != 1) ||
        (on_image != nullptr && ImageAlpha(on_image) != 1)) {
        for (gfx::IRenderable* image : {off_image, on_image}) {
            if (image == nullptr) continue;
            auto* ud = new SRadioButtonTextureUD();
            ud->fullAlpha = ImageAlpha(image);
            image->SetUserData(ud);
        }
    }
    button->SetStateCallback(&OnRadioButtonState);
    button->SetMode(gfx::GUIBUTTON_MODE_RELEASE);
    button->SetOptions(0);
    button->SetHoldTime(1000, gui);
    button->SetStateBit(0, 0);
    SetXY(button, p.position[0], p.position[1]);
    // The state callback and the stored alphas are in place before the first value is set.
    button->SetValue(p.initialState, 0);
    AttachOwner(button, p.owner);
    const float w = WidthInUnits(button), h = HeightInUnits(button);
    // The touch area reaches 10 units past each edge: a 40 unit wide button reacts from -10 to 50.
    // The box is written directly, so the dirty flag has to be raised by hand.
    button->eventBox[0] = -10, button->eventBox[1] = -10;
    button->eventBox[2] = w + 10, button->eventBox[3] = h + 10;
    button->AddFlags(gfx::DIRTY_EVENT_BOX);
    AddToParent(p.parent, button);

    if (p.text != nullptr || p.textW != nullptr) {
        auto* label = NewGuiItem<gfx::IGUITextLabel>(gui, gfx::CLSID_GUITextLabel);
        gfx::IRenderableGroup* labels = button->GetOverlayGroup();
        if (label != nullptr && labels != nullptr) {
            if (p.text != nullptr) {
                FormatName128(name, "Lbl[%s]", p.text);
                label->SetName(name);
            }
            oxa::strings::fstring<unsigned short> text = UpperText(p.text, p.textW, p.upperCase);
            const char* font;
            char sized[32];
            // Only the default size of 10 is replaced by the larger font for mostly Thai text;
            // another size is used as asked. The length is tested before the text is looked at.
            if (p.labelFontSize == 10) {
                font = WidgetHost().IsThai() && text.length() != 0 && IsMostlyThai(text.data)
                           ? "FreeSansBold12"
                           : "FreeSansBold10";
            } else {
                std::snprintf(sized, sizeof sized, "FreeSansBold%d", p.labelFontSize);
                font = sized;
            }
            label->SetFont(GetGuiFont(gui, font));
            float c[4];
            GetThemeColour(EThemeColour::CommonD, c, 1);
            SetTint(label, c);
            label->SetText(text.data, text.length(), 0);
            labels->Add(label, 0);
            SRadioButtonLabelUD* ud = nullptr;
            if (p.labelOffsetX != 0 || p.labelOffsetY != 0 || p.labelPlacement != 0) {
                ud = new SRadioButtonLabelUD();
                ud->offset[0] = p.labelOffsetX, ud->offset[1] = p.labelOffsetY;
                ud->placement = p.labelPlacement;
            }
            SetLayoutCallback(label, &LayoutRadioButtonLabel, ud);
            p.label = label;
        } else if (label != nullptr) {
            // No overlay group has taken the label, so it is released here.
            label->Release();
        }
    }

    // The description goes into p.parent, not into the button, so its position is relative to the
    // parent. Without a parent it is only handed back in p.descriptionItem. The 8-bit text wins
    // when both are given, and the wide text must end in a zero, as its length is counted up to
    // there.
    if (p.description != nullptr || p.descriptionW != nullptr) {
        auto* d = NewGuiItem<gfx::IGUIMultiTextLabel>(gui, gfx::CLSID_GUIMultiTextLabel);
        if (d != nullptr) {
            if (p.text != nullptr) {
                FormatName128(name, "Txt[%s]", p.text);
                d->SetName(name);
            }
            d->SetFont(GetGuiFont(gui, "FreeSans13"));
            d->SetWidth(365);
            d->SetLineSpacing(5);
            float c[4];
            GetThemeColour(EThemeColour::Label1, c, 1);
            SetTint(d, c);
            if (p.description != nullptr) {
                d->SetTextA(p.description, static_cast<uint32_t>(std::strlen(p.description)));
            } else {
                std::size_t n = 0;
                while (p.descriptionW[n] != 0) ++n;
                d->SetText(p.descriptionW, static_cast<uint32_t>(n));
            }
            SetXY(d, p.descriptionPos[0], p.descriptionPos[1]);
            if (p.parent != nullptr) p.parent->Add(d, 0);
            p.descriptionItem = d;
        }
    }
    return button;
}

// Button values are set only once, while the row is built; a g.selected outside the item range
// leaves all of them off. On success each item gets its button and label back.
gfx::IRenderableGroup* CreateRadioGroup(SRadioGroupParams& g) {
    SValueBoxParams box;
    box.parent = g.parent;
    box.background = g.background;
    box.bordered = g.bordered;
    box.position[0] = static_cast<float>(g.position[0]);
    box.position[1] = static_cast<float>(g.position[1]);
    gfx::IRenderableGroup* layer = CreateValueBox(box);
    if (layer == nullptr) return nullptr;

    const int32_t count = static_cast<int32_t>(g.items.size());
    float w = static_cast<float>(g.itemWidth);
    if (g.itemWidth == 0 && count > 0) {
        w = (BoxWidth(g.parent) - 2 * kMargin) / count;
        // Up to four items take a quarter of the inner width each, however few they are: with 400
        // units, two items get 200 * 0.5 = 100. Five items share the width and get 80 each.
        if (count <= 4) w *= count * 0.25f;
    }
    float lo[2] = {0, 0}, hi[2] = {0, 0};
    bool first = true;
    for (int32_t i = 0; i < count; ++i) {
        SRadioGroupParams::Item& item = g.items[i];
        SRadioButtonParams p;
        p.device = g.device;
        p.parent = layer;
        p.labelFontSize = g.labelFontSize;
        p.upperCase = g.upperCase;
        p.click = item.click;
        p.position[0] = w * i;
        p.position[1] = 0;
        // The parameters hold only pointers into these two strings, so both must live until
        // CreateRadioButton has returned.
        std::string utf8;
        oxa::strings::fstring<unsigned short> shown;
        if (item.text.size > 1) {
            shown = item.text;
            p.textW = shown.data;
        } else if (item.key != nullptr) {
            utf8 = util::Texts().GetLocalizedText(item.key);
            p.text = utf8.c_str();
        } else {
            char number[32];
            std::snprintf(number, sizeof number, "#%d", i + 1);
            utf8 = number;
            p.text = utf8.c_str();
        }
        gfx::IGUIButton* button = CreateRadioButton(p);
        if (button == nullptr) {
            // One failed button gives up the whole row, so a caller never gets a group with gaps.
            if (g.parent != nullptr) g.parent->Remove(layer);
            layer->Release();
            return nullptr;
        }
        char name[32];
        std::snprintf(name, sizeof name, "Pin[ID-%d]", i);
        button->SetName(name);
        if (item.userData != nullptr) {
            button->SetUserData(item.userData);
            // The user data now belongs to the button; clearing the field keeps the item from
            // holding it as a second owner.
            item.userData = nullptr;
        }
        button->SetValue(i == g.selected ? 1 : 0, 0);
        item.button = button;
        item.label = p.label;
        const float bx = button->position.x, by = button->position.y;
        const float corner[2] = {bx + WidthInUnits(button), by + HeightInUnits(button)};
        if (first) {
            lo[0] = bx, lo[1] = by, hi[0] = corner[0], hi[1] = corner[1];
            first = false;
        } else {
            lo[0] = std::min(lo[0], bx), lo[1] = std::min(lo[1], by);
            hi[0] = std::max(hi[0], corner[0]), hi[1] = std::max(hi[1], corner[1]);
        }
    }
    // The size is measured from the layer's origin, or from further left or up if a button starts
    // there. Two 40 unit buttons at 0 and 100 give a width of 140; an empty group gives 0.
    const float width = std::round(hi[0] - std::min(lo[0], 0.0f));
    const float height = std::round(hi[1] - std::min(lo[1], 0.0f));
    layer->SetBoxes(0, 0, width, height);
    // The background was made before the size was known and has to follow it now. The centring
    // below reads the layer's width, so it must come after SetBoxes.
    if (box.backgroundRect != nullptr) box.backgroundRect->SetBoxes(0, 0, width, height);
    layer->MoveX((BoxWidth(g.parent) - BoxWidth(layer)) / 2);
    return layer;
}

// A change of the pressed bit alone is ignored, as it does not alter which image shows. The
// targets carry a sign: positive fades in up to that alpha, negative fades out from its size.
// Turning on with full alphas 1 and 0.5 gives 1 for the on image and -0.5 for the off image.
void OnRadioButtonState(uint32_t new_state, uint32_t old_state, uint32_t animate,
                        gfx::IRenderable* item) {
    if (((new_state ^ old_state) & ~gfx::GUISTATE_PRESSED) == 0) return;
    auto* button = dynamic_cast<gfx::IGUIItem*>(item);
    if (button == nullptr) return;
    gfx::IRenderable* on_image = button->GetFace(1);
    gfx::IRenderable* off_image = button->GetFace(0);
    if (on_image == nullptr || off_image == nullptr) return;
    const float u = FullAlpha(on_image), v = FullAlpha(off_image);
    char on_name[128], off_name[128];
    // The button's address in the names keeps the fades of different buttons apart and lets a
    // later change find the one still running.
    FormatName128(on_name, "Anm[RB-ON-%p]", static_cast<void*>(button));
    FormatName128(off_name, "Anm[RB-OFF-%p]", static_cast<void*>(button));
    gfx::IDevice* device = util::PlayerDevice();
    // Without the animate bit a fade still running must go first, or it would keep changing the
    // alpha that is set below.
    if ((animate & 1) == 0 && device != nullptr)
        for (const char* n : {on_name, off_name}) DropFade(device, n);
    float on_target, off_target;
    if (new_state & gfx::GUISTATE_ON) {
        on_target = u, off_target = -v;
    } else {
        on_target = -u, off_target = v;
    }
    if (animate == 0) {
        SetImageAlpha(on_image, std::max(on_target, 0.0f));
        SetImageAlpha(off_image, std::max(off_target, 0.0f));
    } else {
        FadeRadioButtonImage(on_image, on_name, on_target);
        FadeRadioButtonImage(off_image, off_name, off_target);
    }
    // A finished fade-out has hidden its image, so both are shown again; in the direct case the
    // alpha alone decides which one is seen.
    on_image->SetVisible(1);
    off_image->SetVisible(1);
}

// A fade of the same name is dropped first, so an image has one fader at most. The speed scales
// with the alpha to cover: a target of -0.5 starts at 0.5, ends at 0 and runs at 0.001, while a
// target of 1 runs from 0 to 1 at 0.002.
void FadeRadioButtonImage(gfx::IRenderable* image, const char* name, float target) {
    gfx::IDevice* device = util::PlayerDevice();
    if (device == nullptr || image == nullptr) return;
    DropFade(device, name);
    const SIdRecord id = {gfx::CLSID_LinearFader, 1, gfx::kModuleId};
    auto* fader = dynamic_cast<gfx::IAnimatorFader*>(device->CreateAnimator(&id));
    if (fader == nullptr) return;
    fader->SetName(name);
    SetImageAlpha(image, target > 0 ? 0.0f : std::fabs(target));
    const gfx::SAnimatorCallbacks callbacks = {&OnRadioFadeStep, &OnRadioFadeFinished, nullptr};
    fader->SetTarget(image, &callbacks);
    image->SetVisible(1);
    fader->SetSpeed(0.002f * std::fabs(target));
    fader->SetEnd(target > 0 ? std::fabs(target) : 0.0f);
    fader->SetDirection(target);
    fader->SetRunning(1);
    fader->SetAutoRemove(1);
    auto* ud = new FadeInOutRadioButtonTexture_AnimatorUserData();
    // Asks for 10 ms frames while the fade lives; the request is given back at its end or when
    // this data is destroyed.
    WidgetHost().RequestFrameInterval(ud->request, 10);
    fader->SetUserData(ud);
    // On success the device's list keeps the reference from CreateAnimator; otherwise it is
    // released here.
    if (device->AddAnimator(fader) != 0) fader->Release();
}

// Steps with a tick of 0 or less change nothing. A positive one adds tick * 0.0025, so a tick of
// 10 adds 0.025, and the result is held between 0 and 1.
void OnRadioFadeStep(gfx::IAnimator*, gfx::IRenderable* image, const void* step) {
    const auto* s = static_cast<const gfx::SScalarStep*>(step);
    if (s == nullptr || s->tick <= 0 || image == nullptr) return;
    SetImageAlpha(image, std::clamp(ImageAlpha(image) + s->tick * 0.0025f, 0.0f, 1.0f));
}

void OnRadioFadeFinished(gfx::IAnimator* fader, gfx::IRenderable* image, const void*) {
    if (image != nullptr) {
        // The faded-out image must be hidden before its full alpha is put back: after that the
        // alpha no longer tells that it had faded out, and it would stay on screen.
        if (ImageAlpha(image) <= 1e-6f) image->SetVisible(0);
        SetImageAlpha(image, FullAlpha(image));
    }
    auto* ud =
        fader != nullptr
            ? dynamic_cast<FadeInOutRadioButtonTexture_AnimatorUserData*>(fader->GetUserData())
            : nullptr;
    if (ud != nullptr && ud->request != 0) WidgetHost().CancelFrameInterval(ud->request);
}

}  // namespace ovix::mp::ui
