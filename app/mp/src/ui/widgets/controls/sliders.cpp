/*
 * Builds sliders with an optional label and value box, and stand-alone value boxes. CreateSlider
 * assembles knob faces, track, label and value layer on one layer, then hands the parts back
 * through the parameter struct. Positions that depend on text width or reading direction are left
 * to two layout callbacks, which work from sizes and positions recorded at creation. The track is
 * stored as the slider's caption, and the state callback and the value layout find it there.
 */
#include "ui/widgets/controls/sliders.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/texture.h"
#include "ui/widgets/widget_host.h"
#include "uikit/gfx_objects.h"
#include "uikit/image_items.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

// The caller's flag wins: a slider that keeps left to right is not mirrored even in a
// right-to-left language.
bool Mirrored(bool keep_left_to_right) {
    return !keep_left_to_right && WidgetHost().IsRightToLeft();
}

}  // namespace

SSliderParams::SSliderParams() {
    GetThemeColour(EThemeColour::CommonD, valueColour, 1);
    track.file = "slider2_background.png";
    const char* files[3] = {"slider2_button_off.png", "slider2_button_sel.png",
                            "slider2_button_sel.png"};
    // The index is the face number CreateSlider passes to SetFace. Faces 1 and 2 share one image.
    for (int i = 0; i < 3; ++i) {
        knobs[i].file = files[i];
        GetThemeColour(EThemeColour::ButtonBg, knobs[i].tint);
    }
}

SValueBoxParams::SValueBoxParams() { GetThemeColour(EThemeColour::LabelBg, colour); }

// Recolours the track while the slider is pressed and restores the default colour on any other
// state. A slider whose track image could not be made has no caption and is left alone.
void OnSliderState(uint32_t new_state, uint32_t, uint32_t, gfx::IRenderable* item) {
    auto* slider = dynamic_cast<gfx::IGUIItem*>(item);
    gfx::IRenderable* track = slider != nullptr ? slider->GetCaption() : nullptr;
    if (track == nullptr) return;
    float c[4];
    GetThemeColour((new_state & gfx::GUISTATE_PRESSED) ? EThemeColour::SliderSelect
                                                       : EThemeColour::SliderDefault,
                   c);
    SetTint(track, c);
}

void LayoutSliderLabel(gfx::IObject* object, IDestroyable* data) {
    auto* label = dynamic_cast<gfx::IGUITextLabel*>(object);
    auto* ud = dynamic_cast<SSliderLabelPositionUD*>(data);
    if (label == nullptr || ud == nullptr) return;
    float x = static_cast<float>(kMargin / 2);
    if (Mirrored(ud->keepLeftToRight)) {
        const float slider_x = ud->slider != nullptr ? ud->slider->position.x : 0;
        // The label sits in the slider's overlay group, so the offsets of the layer and the slider
        // are taken off to leave the text kMargin short of the parent's right edge. With a parent
        // 400 wide, text 80, layer at 10 and slider at 0, x is 310 - kMargin. The slider's x is
        // read live because LayoutSliderValueLayer moves a mirrored slider.
        x = ud->parentSize[0] - (label->GetTextWidth() + kMargin + ud->layerPosition[0] + slider_x);
    }
    // The lift is added after the first division and is itself scaled once: a track 40 high, a
    // lift of 48 and a scale of 2 give (20 + 48) / 2 = 34.
    const float y = (BoxHeight(ud->track) / ScaleY() + ud->labelLift) / ScaleY();
    SetXY(label, x, y);
    // The group's box only grows to take in the label's lower right corner; it does not shrink
    // when a shorter text follows. Fractions are cut off, so a corner at 130.7 counts as 130.
    if (auto* group = dynamic_cast<gfx::IPositional*>(label->parent)) {
        const float cx = x + BoxWidth(label), cy = y + BoxHeight(label);
        float* b = group->boundingBox;
        group->SetBoxes(std::trunc(std::min(b[0], cx)), std::trunc(std::min(b[1], cy)),
                        std::trunc(std::max(b[2], cx)), std::trunc(std::max(b[3], cy)));
    }
}

void LayoutSliderValueLayer(gfx::IObject* object, IDestroyable* data) {
    auto* layer = dynamic_cast<gfx::IPositional*>(object);
    auto* ud = dynamic_cast<SSliderVLayerPositionUD*>(data);
    if (layer == nullptr || ud == nullptr || ud->slider == nullptr) return;
    const bool mirror = Mirrored(ud->keepLeftToRight);
    gfx::IRenderable* track = ud->slider->GetCaption();
    const float track_units = WidthInUnits(track);
    // Mirrored, the margins cancel and x becomes minus the layer's own x, which puts the box at
    // the parent's left edge. Otherwise it stands kMargin to the right of the track.
    const float x = kMargin + (mirror ? -(ud->layerPosition[0] + kMargin) : track_units);
    // Centres the box on the slider's height: a slider at y 34 and 40 high with a box 30 high
    // gives 39, before scaling.
    const float y =
        (ud->slider->position.y + (BoxHeight(ud->slider) - BoxHeight(layer)) / 2) * ScaleY();
    SetXY(layer, x, y);
    if (mirror)
        ud->slider->SetX(ud->parentSize[0] - (track_units + kMargin + ud->layerPosition[0]));
}

// Call this before CreateSlider, which reads these values. The layer goes up by 32 and the slider
// down by 34 within it, so the slider ends up 2 below the row's origin.
void PlaceInSetupRow(SSliderParams& p) {
    p.position[0] = 0;
    p.position[1] = -32;
    p.sliderPosition[1] = 34;
    p.labelLift = 48;
}

// Returns null when the GUI manager, layer, slider or a requested label cannot be made; a missing
// image or value box only leaves that part out. The caller gets the layer's creation reference,
// while the slider, label and value pointers in p carry no reference of their own. The parent's
// size is read once here, so it must be final before the call.
gfx::IRenderableGroup* CreateSlider(SSliderParams& p) {
    gfx::IGUIManager* gui = GuiManagerOf(p.device);
    if (gui == nullptr) return nullptr;
    gfx::IDevice* device = p.device != nullptr ? p.device : util::PlayerDevice();
    const float pw = BoxWidth(p.parent), ph = BoxHeight(p.parent);
    ovix::auto_deref_ptr<gfx::IRenderableGroup> layer(
        util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup));
    if (!layer) return nullptr;
    const ovix::auto_deref_ptr<gfx::IGUISlider> slider(
        NewGuiItem<gfx::IGUISlider>(gui, gfx::CLSID_GUISlider));
    if (!slider) return nullptr;
    if (p.tag != nullptr) {
        char name[128];
        FormatName128(name, "Sld[%s]", p.tag);
        slider->SetName(name);
    }

    // Knob faces; a track-only slider keeps an invisible first face for its
    // size and loads no others.
    for (uint32_t i = 0; i < 3; ++i) {
        SImageRequest request = p.knobs[i];
        // Works on a copy, so p.knobs keeps its sizes, but a knob size set by the caller has no
        // effect.
        request.size[0] = request.size[1] = 0;
        gfx::ITexture* knob = LoadRequestedImage(device, request, nullptr);
        if (knob == nullptr) continue;
        if (p.trackOnly) {
            float c[4] = {request.tint[0], request.tint[1], request.tint[2], 0};
            SetTint(knob, c);
        }
        slider->SetFace(i, knob);
        if (p.trackOnly) break;
    }

    float tw = p.trackSize[0], th = p.trackSize[1];
    // A width of 0 means fill the parent, less the margins and the value box. With a scale of 1, h
    // 8, a box 80 wide and a parent 400 wide, that is 400 - 96 - 16 = 288, or 384 without the box.
    // heightAdjust applies only in this case; an explicit width keeps the given height.
    if (std::fabs(tw) <= 1e-6f) {
        const int32_t h = kMargin / 2;
        tw = ScaleX() * (pw - (p.valueBox ? 2 * h + kSliderValueBoxWidth / ScaleX() : 0) +
                         p.widthAdjust - 2 * h);
        th = th + p.heightAdjust;
    }
    const float track_size[2] = {tw, th};
    gfx::ITexture* track = util::CreateImagePanel(device, p.track.file, track_size, 2);
    if (track != nullptr) {
        float c[4];
        GetThemeColour(EThemeColour::SliderDefault, c);
        SetTint(track, c);
        slider->SetCaption(track);
    }
    slider->SetRange(p.minimum, p.maximum);
    slider->SetValueCallback(p.valueCallback);
    slider->SetStateCallback(&OnSliderState);
    slider->SetStateBit(0, 0);
    SetXY(slider.get(), p.sliderPosition[0], p.sliderPosition[1]);
    slider->SetValue(p.initialValue, 0);
    float progress[4];
    GetThemeColour(EThemeColour::SliderProgress, progress);
    slider->ShowProgressLine(progress);
    AttachOwner(slider.get(), p.owner);

    // This extra reference is for the layer. The local holder drops its own on return, and
    // p.slider then lives as long as the layer keeps the slider.
    slider->AddRef();
    layer->Add(slider.get(), 0);
    float lo[2], hi[2];
    const float ssize[2] = {BoxWidth(slider.get()), BoxHeight(slider.get())};
    const float tsize[2] = {track != nullptr ? tw : 0, track != nullptr ? th : 0};
    // The box covers the origin, the track size and the slider's far edge. A slider at 34 and 40
    // high with a track 12 high gives 0 to 74.
    for (int a = 0; a < 2; ++a) {
        const float end = p.sliderPosition[a] + ssize[a];
        lo[a] = std::min(end, std::min(tsize[a], 0.0f));
        hi[a] = std::max(end, tsize[a]);
    }

    gfx::IGUITextLabel* label_item = nullptr;
    if (p.label != nullptr || p.labelW != nullptr) {
        label_item = NewGuiItem<gfx::IGUITextLabel>(gui, gfx::CLSID_GUITextLabel);
        gfx::IRenderableGroup* group = slider->GetOverlayGroup();
        if (label_item == nullptr || group == nullptr) {
            // The label has no owner yet, so it is released by hand; the layer and slider are
            // released by their holders.
            if (label_item != nullptr) label_item->Release();
            return nullptr;
        }
        label_item->SetFont(GetGuiFont(gui, p.font));
        oxa::strings::fstring<unsigned short> text = UpperText(p.label, p.labelW, false);
        label_item->SetText(text.data, text.length(), 0);
        float c[4];
        GetThemeColour(EThemeColour::Label1, c, 1);
        SetTint(label_item, c);
        group->Add(label_item, 0);
        auto* ud = new SSliderLabelPositionUD();
        ud->slider = slider.get();
        ud->parentSize[0] = pw, ud->parentSize[1] = ph;
        ud->layerPosition[0] = p.position[0], ud->layerPosition[1] = p.position[1];
        ud->track = track;
        ud->labelLift = p.labelLift;
        ud->keepLeftToRight = p.keepLeftToRight;
        SetLayoutCallback(label_item, &LayoutSliderLabel, ud);
    }

    if (p.valueBox) {
        auto* vlayer = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
        if (vlayer != nullptr) {
            const float size[2] = {kSliderValueBoxWidth, kSliderValueBoxHeight};
            vlayer->SetBoxes(0, 0, size[0], size[1]);
            float bg[4];
            GetThemeColour(EThemeColour::LabelBg, bg);
            if (gfx::IRectangle* r = Rect(size, bg)) vlayer->Add(r, 0);
            if (p.valueBoxFrame) {
                float outer[4], inner[4];
                for (int k = 0; k < 3; ++k) {
                    // Pulls each channel towards mid-grey, the outer line more than the inner: 0.9
                    // becomes 0.816 outside and 0.872 inside, and 0.1 becomes 0.184 and 0.128. A
                    // dark box thus gets a lighter frame and a light box a darker one.
                    outer[k] = 0.5f + 0.79f * (bg[k] - 0.5f);
                    inner[k] = 0.5f + 0.93f * (bg[k] - 0.5f);
                }
                outer[3] = inner[3] = 1.66f * bg[3];
                const float at[2] = {0, 0};
                if (gfx::IRenderableGroup* b = util::CreateDoubleBorder(size, outer, inner, at))
                    vlayer->Add(b, 0);
            }
            auto* value = NewGuiItem<gfx::IGUITextLabel>(gui, gfx::CLSID_GUITextLabel);
            if (value != nullptr) {
                value->SetFont(GetGuiFont(gui, "FreeSansBold18"));
                // Only a placeholder: the initial value is not written here, so the caller fills
                // in the text through p.valueLabel.
                value->SetTextA("--", 2, 0);
                SetTint(value, p.valueColour);
                SetXY(value, 11, 8);
                value->SetBoxes(0, 0, size[0], size[1]);
                vlayer->Add(value, 0);
                p.valueLabel = value;
            }
            layer->Add(vlayer, 0);
            auto* ud = new SSliderVLayerPositionUD();
            ud->slider = slider.get();
            ud->parentSize[0] = pw, ud->parentSize[1] = ph;
            ud->layerPosition[0] = p.position[0], ud->layerPosition[1] = p.position[1];
            ud->keepLeftToRight = p.keepLeftToRight;
            SetLayoutCallback(vlayer, &LayoutSliderValueLayer, ud);
            for (int a = 0; a < 2; ++a) {
                const float v = (a == 0 ? vlayer->position.x : vlayer->position.y) + size[a];
                hi[a] = std::max(hi[a], v);
            }
            p.valueLayer = vlayer;
        }
    }

    // Set last, because the value box above may still have pushed the far edges out.
    layer->SetBoxes(lo[0], lo[1], hi[0], hi[1]);
    SetXY(layer.get(), p.position[0], p.position[1]);
    AddToParent(p.parent, layer.get());
    p.slider = slider.get();
    p.labelItem = label_item;
    return layer.detach();
}

// Adds shadow, background and border in that order, each only when asked for. A part that cannot
// be made is skipped and its pointer in p is null, so null is returned only when the layer itself
// fails.
gfx::IRenderableGroup* CreateValueBox(SValueBoxParams& p) {
    auto* layer = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
    if (layer == nullptr) return nullptr;
    // Stored names only with a tag.
    char name[128];
    if (p.tag != nullptr) {
        FormatName128(name, "Lyr[%s-V]", p.tag);
        layer->SetName(name);
    }
    layer->SetBoxes(0, 0, p.size[0], p.size[1]);
    SetXY(layer, p.position[0], p.position[1]);
    if (p.shadow) {
        if ((p.shadowRect = Rect(p.size, p.secondColour)) != nullptr) layer->Add(p.shadowRect, 0);
    }
    if (p.background) {
        if ((p.backgroundRect = Rect(p.size, p.colour)) != nullptr) {
            if (p.tag != nullptr) {
                FormatName128(name, "Rect[%s-BG]", p.tag);
                p.backgroundRect->SetName(name);
            }
            layer->Add(p.backgroundRect, 0);
        }
    }
    if (p.bordered) {
        float outer[4], inner[4];
        for (int k = 0; k < 3; ++k) {
            // The same frame shades as in CreateSlider, but derived from the box's own colour, so
            // a changed colour changes the border even without a background.
            outer[k] = 0.5f + 0.79f * (p.colour[k] - 0.5f);
            inner[k] = 0.5f + 0.93f * (p.colour[k] - 0.5f);
        }
        outer[3] = inner[3] = 1.66f * p.colour[3];
        const float at[2] = {0, 0};
        if ((p.border = util::CreateDoubleBorder(p.size, outer, inner, at)) != nullptr) {
            if (p.tag != nullptr) {
                FormatName128(name, "Rect[%s-B]", p.tag);
                p.border->SetName(name);
            }
            layer->Add(p.border, 0);
        }
    }
    AddToParent(p.parent, layer);
    p.layer = layer;
    return layer;
}

}  // namespace ovix::mp::ui
