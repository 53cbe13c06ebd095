// The standard furniture of a dialog window: backdrop, header and bottom
// bars, title bar, button bar with the default cancel, done and undo
// actions, and the running progress bar.
//
// The control builders of the widgets area use this area (their widgets are
// dialog windows), so the furniture makes its few boxes, buttons and the
// progress slider from the toolkit directly, with the builders' images,
// colours and placements.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ovixgfx/button.h"
#include "ovixgfx/device.h"
#include "ovixgfx/event_hook.h"
#include "ovixgfx/label.h"
#include "ovixgfx/material.h"
#include "ovixgfx/module.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/slider.h"
#include "ovixgfx/texture.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/dialog_window.h"
#include "uikit/gfx_objects.h"
#include "uikit/image_items.h"
#include "uikit/screen_grid.h"
#include "uikit/theme_store.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

using dialogs::AddTo;
using dialogs::NewItem;
using dialogs::Stretch;

using ovix::gfx::IRenderable;
using ovix::gfx::IRenderableGroup;

// The panel colour of the theme (all zero: no coloured backdrop).
// The panel colour of the theme, the built-in one while there is no store
// (all zero: no coloured backdrop).
void PanelColour(float out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = CurrentTheme().panelColour[i];
}

uint32_t TextColour() { return GetThemeStoreTextColour(); }

// The caller holds the new group's reference and must either hand it on through AddTo or release
// it. A null name leaves the group unnamed, as the per-state button faces are.
IRenderableGroup* NewGroup(const char* name) {
    auto* g = util::CreateGfxObject<IRenderableGroup>(ovix::gfx::CLSID_RenderableGroup);
    if (g != nullptr && name != nullptr) g->SetName(name);
    return g;
}

// The size is in drawn pixels, so callers multiply layout units by Stretch first. The result may
// be null, which callers can pass straight to AddTo because it answers false for a missing child.
IRenderable* NewRect(const char* name, float w, float h, const float colour[4]) {
    const float size[2] = {w, h}, at[2] = {0, 0};
    IRenderable* r = util::CreateRectItem(size, colour, at);
    if (r != nullptr && name != nullptr) r->SetName(name);
    return r;
}

// A missing device gives a null manager, which NewItem turns into a null item. Callers can
// therefore nest the two calls and check only the final result.
ovix::gfx::IGUIManager* Gui(ovix::gfx::IDevice* device) {
    return device != nullptr ? device->GetGUIManager() : nullptr;
}

// The button callbacks are static and get only the button, so the dialog is found again through
// the owner record that MakeBarButton stored as the button's user data.
IDialogWindow* DialogOfButton(IRenderable* button) {
    return button != nullptr ? IDialogWindow::FromObject(button) : nullptr;
}

// Between the two buttons of a joined pair, in layout units.
constexpr float kJoinedGap = 4;

// Each button callback runs this before anything else, while the button is sure to exist: closing
// the dialog later may take the button with it. The cast also makes a null button, or one that is
// no GUI item, a no-op.
void ResetButton(IRenderable* button) {
    if (auto* b = dynamic_cast<ovix::gfx::IGUIItem*>(button)) b->SetValue(0, 0);
}

}  // namespace

// Builds the backdrop and hands it to the window's root. The name "lock.png", in any letter case,
// loads no image but gives a near-black layer with the theme's panel colour added; any other name
// is loaded as an image. `size` is in layout units, and backdrop_ is set only once the root has
// taken the item.
IRenderable* IDialogWindow::CreateBackdrop(const char* image, const float size[2], float alpha) {
    IRenderableGroup* root = window_ != nullptr ? window_->GetRoot() : nullptr;
    if (root == nullptr || image == nullptr) return nullptr;
    const SDialogLayout l = CurrentDialogLayout();
    float w = size[0], h = size[1];
    // Only a size that is zero on both axes means "use the layout's own". With one axis zero, the
    // size is taken as given and the backdrop has no extent on that axis.
    if (std::fabs(w) <= 1e-6f && std::fabs(h) <= 1e-6f) {
        w = static_cast<float>(l.width);
        h = (flags_ & kTallHeader) != 0 ? 800.0f : static_cast<float>(l.content);
    }
    // Boxes are in pixels, so each layout size is multiplied by its axis stretch: a width of 480
    // at a stretch of 1.5 gives a 720 pixel box.
    const float sx = Stretch(0), sy = Stretch(1);
    IRenderable* backdrop = nullptr;
    if (strcasecmp(image, "lock.png") == 0) {
        IRenderableGroup* group = NewGroup("Lyr[BACK]");
        if (group == nullptr) return nullptr;
        group->SetBoxes(0, 0, w * sx, h * sy);
        // `alpha` scales this black layer, so 0.5 gives 0.475. The panel colour rectangle below
        // keeps the theme's own alpha whatever the caller passes.
        const float black[4] = {0, 0, 0, 0.95f * alpha};
        AddTo(group, NewRect("Rec[BACK]", w * sx, h * sy, black));
        float panel[4];
        PanelColour(panel);
        if (panel[0] != 0 || panel[1] != 0 || panel[2] != 0 || panel[3] != 0)
            AddTo(group, NewRect("Rec[BACK-C]", w * sx, h * sy, panel));
        backdrop = group;
    } else {
        const float want[2] = {w * sx, h * sy};
        IRenderable* img = util::CreateImageItem(device_, image, want);
        if (img == nullptr) return nullptr;
        img->SetName("Img[BACK]");
        // An image without a material keeps its own opacity, and `alpha` then has no effect.
        if (ovix::gfx::SMaterial* m = img->GetMaterial()) m->colour[3] = alpha;
        backdrop = img;
    }
    // AddTo releases the backdrop when the root refuses it, so the pointer must not be stored or
    // used after a failure.
    if (!AddTo(root, backdrop)) return nullptr;
    backdrop_ = backdrop;
    return backdrop;
}

// Adds the coloured bars behind the title and the buttons. A wide layout has no such bars and
// counts as success. Each call makes new boxes and appends them to headerBars_ and footerBars_, so
// a second call adds to the first one's bars instead of replacing them.
bool IDialogWindow::LayoutFrame(bool header, bool footer, bool force) {
    const SDialogLayout l = CurrentDialogLayout();
    if (l.wide) return true;
    IRenderableGroup* root = window_ != nullptr ? window_->GetRoot() : nullptr;
    if (root == nullptr) return false;
    float sx = Stretch(0), sy = Stretch(1);
    const util::SScreenGrid& g = util::ScreenGrid();
    if (l.compact && g.forceCompact == 0 && g.screenW > g.screenH && g.screenH > 0) {
        // A square-ish landscape screen: the frame takes the screen's own
        // proportions.
        const float px = static_cast<float>(g.screenW) / 480,
                    py = static_cast<float>(g.screenH) / 800;
        // Dividing by the smaller ratio leaves 1 on that axis and puts the excess on the other. A
        // 1024 by 768 screen gives px 2.13 and py 0.96, so sx becomes about 2.22 and sy 1, and the
        // bars come out about 1067 pixels wide.
        const float m = std::min(px, py);
        sx = px / m;
        sy = py / m;
    }
    float panel[4];
    PanelColour(panel);
    // Only the theme's red, green and blue are used here. The bars have a fixed alpha of 0.9, so a
    // theme without a panel colour gets nearly opaque black bars.
    const float colour[4] = {panel[0], panel[1], panel[2], 0.9f};
    // Makes a group holding one coloured rectangle and puts it in the root at (x, y). Until the
    // root takes the box it belongs to this lambda, hence the explicit release when the rectangle
    // fails; after the second AddTo there is nothing left to release on either path.
    auto make_box = [&](const char* name, float height, float x, float y) -> IRenderable* {
        IRenderableGroup* box = NewGroup(name);
        if (box == nullptr) return nullptr;
        box->SetBoxes(0, 0, 480 * sx, height);
        if (!AddTo(box, NewRect(nullptr, 480 * sx, height, colour))) {
            box->Release();
            return nullptr;
        }
        const ovix::gfx::vec3 at = {x, y, 0};
        box->SetPosition(&at);
        if (!AddTo(root, box)) return nullptr;
        return box;
    };
    // A compact layout gets a header bar only when the caller forces it.
    if (header && (!l.compact || force)) {
        const float height = (flags_ & kTallHeader) != 0 ? 75.0f : 20.0f;
        const float top = l.compact ? 480.0f : static_cast<float>(l.height);
        // The bar's height is in pixels but its position is in layout units, so the height is
        // divided by the stretch before it is taken off the top. At an sy of 2, a 20 pixel bar
        // starts 10 units below the top edge.
        IRenderable* box = make_box("Lyr[HEADER-V]", height, 0, top - height / sy);
        if (box == nullptr) return false;
        headerBars_.push_back(box);
    }
    if (footer) {
        float at[2];
        // The host decides where the bottom bar sits; only its height of 80 is fixed here.
        DialogHost().GetBottomBarPosition(at);
        IRenderable* box = make_box("Lyr[FOOTER-V]", 80, at[0], at[1]);
        if (box == nullptr) return false;
        footerBars_.push_back(box);
    }
    return true;
}

// Makes the title's label, its tinted background strip and the hook that catches taps on the
// strip. Compact and wide layouts get null, even if a label exists already. Otherwise a second
// call returns the existing label, so callers may call this freely. The background and the hook
// are optional: if either fails, the title is still made.
ovix::gfx::IGUITextLabel* IDialogWindow::CreateTitleBar() {
    const SDialogLayout l = CurrentDialogLayout();
    if (l.compact || l.wide) return nullptr;
    if (titleLabel_ != nullptr) return titleLabel_;
    IRenderableGroup* root = window_ != nullptr ? window_->GetRoot() : nullptr;
    ovix::gfx::IGUIManager* gui = Gui(device_);
    if (root == nullptr || gui == nullptr) return nullptr;
    auto* label = NewItem<ovix::gfx::IGUITextLabel>(gui, ovix::gfx::CLSID_GUITextLabel);
    if (label == nullptr) return nullptr;
    label->SetName("Lbl[DLG-TITLE]");
    if (ovix::gfx::IGUIFont* font = gui->GetFont("FreeSansBold18")) label->SetFont(font);
    float accent[4];
    UnpackColour(dialogs::ThemeAccent(), 0.2f, accent);
    IRenderable* bg =
        NewRect("Bg[DLG-TITLE-BG]", static_cast<float>(l.width) * Stretch(0), 38, accent);
    if (AddTo(root, bg)) titleBackground_ = bg;
    // The hook has the same box as the background, so a press anywhere on the strip counts, not
    // just one on the text. It carries the dialog as user data because the callback is static.
    auto* hook = NewItem<ovix::gfx::IGUIEventHook>(gui, ovix::gfx::CLSID_GUIEventHook);
    if (hook != nullptr) {
        hook->SetName("IEHook[DLG-TITLE-BG]");
        hook->SetBoxes(0, 0, static_cast<float>(l.width) * Stretch(0), 38);
        hook->SetEventCallback(&OnTitleTap);
        hook->SetUserData(new UserDataPtr(this));
        if (AddTo(root, hook)) titleHook_ = hook;
    }
    dialogs::TintRgb(label, TextColour());
    if (!AddTo(root, label)) return nullptr;
    titleLabel_ = label;
    return label;
}

// Shows the localized text for `key` in upper case. Without a label this does nothing and stores
// nothing, unlike SetTitleText, which keeps the text for later.
void IDialogWindow::SetTitle(const char* key) {
    if (key == nullptr || titleLabel_ == nullptr) return;
    const std::string text = util::Texts().GetLocalizedText(key);
    WString wide;
    // A text that is not valid UTF-8 gives an empty title, not a partly converted one.
    if (!text.empty() && !wide.assign_utf8(text.data(), text.size())) wide.assign(nullptr, 0);
    util::MakeUpperWide(wide);
    titleText_ = std::move(wide);
    // The label gets a pointer into titleText_, so the member is filled first and the local string
    // is never handed out. A negative titleWidth_ is passed as 0, since the cast to unsigned would
    // make it a huge width.
    titleLabel_->SetText(titleText_.data, static_cast<uint32_t>(titleText_.length()),
                         static_cast<uint32_t>(std::max(titleWidth_, 0)));
    LayoutTitle(layoutMode_);
}

void IDialogWindow::SetTitleText(const unsigned short* text, int32_t length) {
    if (text == nullptr) return;
    // A length of zero or less means the text ends with a zero unit, which the loop below looks
    // for. A caller with an unterminated buffer must pass its positive length.
    std::size_t n = length > 0 ? static_cast<std::size_t>(length) : 0;
    if (length <= 0)
        while (text[n] != 0) ++n;
    WString wide;
    wide.assign(text, n);
    util::MakeUpperWide(wide);
    titleText_ = std::move(wide);
    if (titleLabel_ != nullptr)
        titleLabel_->SetText(titleText_.data, static_cast<uint32_t>(titleText_.length()),
                             static_cast<uint32_t>(std::max(titleWidth_, 0)));
    LayoutTitle(CurrentDialogLayout().mode);
}

// In a compact or wide layout CreateTitleBar gives null and the key is not applied. The return
// value is then whatever label the dialog already had, which may be null.
ovix::gfx::IGUITextLabel* IDialogWindow::EnsureTitle(const char* key) {
    if (CreateTitleBar() != nullptr) SetTitle(key);
    return titleLabel_;
}

// Each part is checked on its own, because CreateTitleBar can succeed without the background or
// the hook.
void IDialogWindow::SetTitleVisible(bool visible) {
    for (IRenderable* r : {titleBackground_, titleHook_, static_cast<IRenderable*>(titleLabel_)})
        if (r != nullptr) r->SetVisible(visible ? 1 : 0);
}

ovix::gfx::SEventAnswer IDialogWindow::OnTitleTap(void* event, ovix::gfx::IObject* hook) {
    auto* e = static_cast<ovix::gfx::SGUIEvent*>(event);
    // Only the press is handled; other events are answered with zeros.
    if (e == nullptr || (e->flags & ovix::gfx::GUIEVENT_PRESS) == 0) return {0, 0};
    IDialogWindow* dialog = FromObject(hook);
    if (dialog != nullptr && dialog->window_ != nullptr) {
        ovix::gfx::SGUIWindowParams p = {};
        p.a = 0xFFFF;
        dialog->window_->PostEvent(kWindowMessage, &p);
    }
    return {1, hook->GetId()};
}

// Fills in the frame and icon names for the off, on and selected faces of a button type. `out` is
// reset before the type is looked at, so an unknown type returns false but still leaves a record
// with default values, whose x and align MakeBarButton goes on to read.
bool IDialogWindow::SetButtonImages(uint32_t type, int32_t variant, SButtonImages* out) {
    if (out == nullptr) return false;
    *out = SButtonImages();
    const char* stem = nullptr;
    bool wide = false;
    switch (type) {
        case kButtonCancel:
            stem = "cancel", wide = true;
            break;
        case kButtonDone:
            stem = "done", wide = true;
            break;
        case kButtonUndo:
            stem = "undo";
            break;
        case kButtonNew:
            stem = "new";
            break;
        case kButtonSelectAll:
            stem = "select_all";
            break;
        case kButtonPrevPage:
            stem = "pprev", wide = true;
            break;
        case kButtonLookup:
            stem = "lookup";
            break;
        case kButtonSearch:
            stem = "search";
            break;
        case kButtonSettings:
            stem = "settings";
            break;
        case kButtonMore:
            stem = "more";
            break;
        default:
            return false;
    }
    // Variant 1 forces the single-width frame and 2 the double one; any other value keeps the
    // type's own choice. Cancel is double by default, so with variant 1 it gets
    // "button_sq_off.png" in place of "button_sq_2x_off.png".
    if (variant == 1) wide = false;
    if (variant == 2) wide = true;
    // The image names are static texts so the record can point at them.
    static const struct {
        const char* stem;
        const char* names[3];
    } icons[] = {
        {"cancel", {"button_cancel_off.png", "button_cancel_sel.png", "button_cancel_sel.png"}},
        {"done", {"button_done_off.png", "button_done_sel.png", "button_done_sel.png"}},
        {"undo", {"button_undo_off.png", "button_undo_sel.png", "button_undo_sel.png"}},
        {"new", {"button_new_off.png", "button_new_sel.png", "button_new_sel.png"}},
        {"select_all",
         {"button_select_all_off.png", "button_select_all_sel.png", "button_select_all_sel.png"}},
        {"pprev", {"button_pprev_off.png", "button_pprev_on.png", "button_pprev_sel.png"}},
        {"lookup", {"button_lookup_off.png", "button_lookup_sel.png", "button_lookup_sel.png"}},
        {"search", {"button_search_off.png", "button_search_sel.png", "button_search_sel.png"}},
        {"settings",
         {"button_settings_off.png", "button_settings_sel.png", "button_settings_sel.png"}},
        {"more", {"button_more_off.png", "button_more_sel.png", "button_more_sel.png"}},
    };
    // The stem set in the switch must match a row of this table exactly. A type added to the
    // switch without a row would get a frame but no icon.
    for (const auto& i : icons)
        if (std::strcmp(i.stem, stem) == 0)
            for (int s = 0; s < 3; ++s) out->icons[s] = i.names[s];
    static const char* const square[3] = {"button_sq_off.png", "button_sq_on.png",
                                          "button_sq_sel.png"};
    static const char* const twice[3] = {"button_sq_2x_off.png", "button_sq_2x_on.png",
                                         "button_sq_2x_sel.png"};
    for (int s = 0; s < 3; ++s) out->frames[s] = wide ? twice[s] : square[s];
    if (type == kButtonPrevPage) {
        out->align = 20;
        out->x = -5;
    }
    return true;
}

namespace {

// A square button with its state images (frame with the icon centred on
// it), the callback, the owner and a 1000 ms long press; null when no
// button item can be made.
ovix::gfx::IGUIButton* MakeBarButton(ovix::gfx::IDevice* device, IRenderableGroup* parent,
                                     IDialogWindow* owner, uint32_t type, int32_t variant,
                                     IDialogWindow::ButtonCallback callback, uint32_t extra_align) {
    // The order matters from here on: the faces come first, FitToFace then sizes the button from
    // face 0, and the alignment and the touch box below are worked out from that size.
    ovix::gfx::IGUIManager* gui = Gui(device);
    auto* button = NewItem<ovix::gfx::IGUIButton>(gui, ovix::gfx::CLSID_GUIButton);
    if (button == nullptr) return nullptr;
    IDialogWindow::SButtonImages images;
    if (IDialogWindow::SetButtonImages(type, variant, &images)) {
        for (uint32_t s = 0; s < 3; ++s) {
            // Both are this face's until the button or its group takes them.
            ovix::auto_deref_ptr<IRenderable> frame(
                util::CreateImageItem(device, images.frames[s], nullptr));
            ovix::auto_deref_ptr<IRenderable> icon(
                util::CreateImageItem(device, images.icons[s], nullptr));
            if (frame) {
                IRenderableGroup* group = NewGroup(nullptr);
                // Skipping the state is enough here, because the frame and the icon are still held
                // by their auto_deref_ptr and are released at the end of the pass.
                if (group == nullptr) continue;
                const float fw = frame->boundingBox[2] - frame->boundingBox[0];
                const float fh = frame->boundingBox[3] - frame->boundingBox[1];
                group->SetBoxes(0, 0, fw, fh);
                AddTo(group, frame.detach());
                if (icon) {
                    const float iw = icon->boundingBox[2] - icon->boundingBox[0];
                    const float ih = icon->boundingBox[3] - icon->boundingBox[1];
                    // Image extents are in pixels and positions in layout units, so the centring
                    // offset is divided by the stretch. An 80 pixel frame with a 40 pixel icon at
                    // a stretch of 2 gives 20 pixels, thus 10 units.
                    const ovix::gfx::vec3 at = {(fw - iw) / 2 / Stretch(0),
                                                (fh - ih) / 2 / Stretch(1), 0};
                    icon->SetPosition(&at);
                    AddTo(group, icon.detach());
                }
                button->SetFace(s, group);
            } else if (icon) {
                button->SetFace(s, icon.detach());
            }
        }
        button->FitToFace(0);
    }
    button->SetValueCallback(callback);
    button->SetHoldTime(1000, gui);
    button->SetMode(ovix::gfx::GUIBUTTON_MODE_RELEASE);
    button->SetStateBit(0, 0);
    // This is the link DialogOfButton follows back to the dialog. Without it the default callbacks
    // would find no dialog and return early.
    button->SetUserData(new UserDataPtr(owner));
    const float w = button->boundingBox[2] - button->boundingBox[0];
    const float h = button->boundingBox[3] - button->boundingBox[1];
    float x = static_cast<float>(images.x);
    // The type's own alignment and the caller's are joined bit by bit, and only bit 2 is acted on
    // here. It is set in the 66 used for the second button of a pair, but not in the 20 of the
    // previous-page button.
    const uint32_t align = images.align | extra_align;
    const float pw = parent->boundingBox[2] - parent->boundingBox[0];
    // The parent's width is taken as layout units while the button's is in pixels, so a parent
    // must have its box set in layout units before a right-aligned button is made in it.
    if ((align & 2) != 0) x += pw - w / Stretch(0);
    button->SetX(x);
    button->eventBox[0] = 0, button->eventBox[1] = 0;
    button->eventBox[2] = w / Stretch(0), button->eventBox[3] = h;
    if (!AddTo(parent, button)) return nullptr;
    return button;
}

// The middle half of a touch area that starts at the origin.
void ShrinkTouchArea(IRenderable* item) {
    for (int axis = 0; axis < 2; ++axis) {
        const float lo = item->eventBox[axis], hi = item->eventBox[axis + 2];
        // Both old bounds are read into lo and hi first, since the first assignment overwrites one
        // that the second still needs.
        item->eventBox[axis] = (lo + hi) / 4;
        item->eventBox[axis + 2] = (3 * hi - lo) / 4;
    }
}

// Types without a default get null, so such a button reports nothing unless its description brings
// its own callback.
IDialogWindow::ButtonCallback DefaultCallback(uint32_t type) {
    switch (type) {
        case IDialogWindow::kButtonCancel:
            return &IDialogWindow::OnCancelButton;
        case IDialogWindow::kButtonDone:
            return &IDialogWindow::OnDoneButton;
        case IDialogWindow::kButtonUndo:
            return &IDialogWindow::OnUndoButton;
        default:
            return nullptr;
    }
}

}  // namespace

// Replaces the whole button bar. The old items go first, even when `bar` is null, which makes a
// null bar the way to clear it. The new items are not placed here: LayoutButtons does that from
// barItems_. A failure part-way returns false and leaves the earlier buttons in place.
bool IDialogWindow::SetButtons(const SButtonBar* bar) {
    IRenderableGroup* root = window_ != nullptr ? window_->GetRoot() : nullptr;
    for (IRenderable* item : barItems_) LetItemGo(root, item);
    barItems_.clear();
    if (bar == nullptr || root == nullptr) return root != nullptr;
    for (uint32_t i = 0; i < bar->count; ++i) {
        // A reference, not a copy: the buttons made are written back into the caller's
        // descriptions through `button` and `button2`.
        SButtonDesc& d = bar->buttons[i];
        ButtonCallback first = d.onPress != nullptr ? d.onPress : DefaultCallback(d.type);
        // Two non-zero types make a joined pair, which takes up one slot in barItems_ and is
        // placed as one item.
        if (d.type != 0 && d.type2 != 0) {
            IRenderableGroup* joined = NewGroup("Lyr[JOIN-BUT]");
            if (joined == nullptr || !AddTo(root, joined)) return false;
            d.button = MakeBarButton(device_, joined, this, d.type, d.variant, first, 0);
            if (d.button == nullptr) return false;
            ShrinkTouchArea(d.button);
            ButtonCallback second = d.onPress2 != nullptr ? d.onPress2 : DefaultCallback(d.type2);
            // The second button sits right-aligned in the joined layer, a gap
            // after the first: side by side their icons (an undo arrow, a
            // gear), each as wide as its frame, ran into one another. The
            // layer's width is in layout units, the buttons' extents drawn.
            const float w1 = (d.button->boundingBox[2] - d.button->boundingBox[0]) / Stretch(0);
            // This provisional box exists so the second button can align to its right edge. With a
            // first button 80 units wide the layer is 164 wide, so a second one of equal width
            // starts at 84, which leaves the gap of 4.
            joined->SetBoxes(0, 0, 2 * w1 + kJoinedGap,
                             d.button->boundingBox[3] - d.button->boundingBox[1]);
            d.button2 = MakeBarButton(device_, joined, this, d.type2, d.variant2, second, 66);
            if (d.button2 == nullptr) return false;
            ShrinkTouchArea(d.button2);
            // Starting from zero keeps the layer's origin inside the joined box. A button with a
            // negative x, such as the previous-page one at -5, extends it to the left.
            float lo[2] = {0, 0}, hi[2] = {0, 0};
            for (ovix::gfx::IGUIButton* b : {d.button, d.button2}) {
                const ovix::gfx::vec3* p = b->GetPosition();
                lo[0] = std::min(lo[0], p->x + b->boundingBox[0] / Stretch(0));
                lo[1] = std::min(lo[1], p->y + b->boundingBox[1] / Stretch(1));
                hi[0] = std::max(hi[0], p->x + b->boundingBox[2] / Stretch(0));
                hi[1] = std::max(hi[1], p->y + b->boundingBox[3] / Stretch(1));
            }
            // The union was gathered in layout units and is turned back into pixels here, because
            // LayoutButtons divides an item's box by the stretch when it measures it.
            joined->SetBoxes(lo[0] * Stretch(0), lo[1] * Stretch(1), hi[0] * Stretch(0),
                             hi[1] * Stretch(1));
            barItems_.push_back(joined);
        } else {
            d.button = MakeBarButton(device_, root, this, d.type, d.variant, first, 0);
            if (d.button == nullptr) return false;
            barItems_.push_back(d.button);
        }
    }
    return true;
}

// Swaps a bar item in its slot, or closes the slot when `with` is null. The new item is neither
// added to a group nor placed here, so the caller adds it and runs the layout again. An item that
// is not in the bar changes nothing and gives false.
bool IDialogWindow::ReplaceBarItem(IRenderable* item, IRenderable* with) {
    const auto slot = std::find(barItems_.begin(), barItems_.end(), item);
    if (item == nullptr || slot == barItems_.end()) return false;
    // Out of the list first: a layout never reads an item its layer let go.
    if (with != nullptr)
        *slot = with;
    else
        barItems_.erase(slot);
    LetItemGo(dynamic_cast<IRenderableGroup*>(item->GetParent()), item);
    return true;
}

// Gives the position of one button, with `index` counting from 1. The bar is cut into `count`
// equal slots and the button is centred in its own: along the bottom in mode 1, in a column at the
// side in mode 3. Any other mode has a span of 0, so all buttons land on the same spot.
void IDialogWindow::GetButtonPosition(int32_t index, int32_t count, int32_t mode, float width,
                                      float height, bool no_side_offset, float out[2]) {
    const SDialogLayout l = CurrentDialogLayout();
    const int32_t span = mode == 1 ? l.width - 80 : (mode == 3 ? l.content - 120 : 0);
    const int32_t slot = count > 0 ? span / count : 0;
    // The middle of the slot. In mode 1 with a width of 480 and two buttons, the span is 400 and a
    // slot 200, so the first middle is 100 and the second 300. Adding the margin of 40 and taking
    // off half of an 80 unit button puts them at 100 and 300.
    const int32_t d = slot * index - slot / 2;
    float offset[2];
    DialogHost().GetButtonBarOffset(offset);
    if (mode == 3) {
        const float side = no_side_offset ? 0.0f : 87.0f;
        out[0] = static_cast<float>((l.width + 480) / 2) + side - width / 2;
        out[1] = static_cast<float>(d + 60) - height / 2;
    } else {
        out[0] = static_cast<float>(d + 40) - width / 2;
        // On the bottom edge: 5 units lower cut the buttons' frames there.
        out[1] = 0;
    }
    out[0] += offset[0];
    out[1] += offset[1];
}

// Spreads the items over the bar for the dialog's stored layout mode. The slots depend on the
// number of items, so this has to run again after SetButtons or ReplaceBarItem changes the list.
void IDialogWindow::LayoutButtons() {
    const int32_t n = static_cast<int32_t>(barItems_.size());
    for (int32_t i = 0; i < n; ++i) {
        IRenderable* item = barItems_[static_cast<std::size_t>(i)];
        const float w = (item->boundingBox[2] - item->boundingBox[0]) / Stretch(0);
        const float h = (item->boundingBox[3] - item->boundingBox[1]) / Stretch(1);
        float at[2];
        GetButtonPosition(i + 1, n, layoutMode_, w, h, false, at);
        const ovix::gfx::vec3 p = {at[0], at[1], 0};
        item->SetPosition(&p);
    }
}

void IDialogWindow::OnCancelButton(int32_t, IRenderable* button) {
    ResetButton(button);
    IDialogWindow* dialog = DialogOfButton(button);
    if (dialog == nullptr) return;
    // The window data hears of the cancel while the dialog is still open. Close comes last, and
    // nothing touches the dialog after it.
    if (dialog->windowData_ != nullptr) dialog->windowData_->OnCancel(dialog);
    DialogHost().HapticFeedback();
    dialog->Close(true);
}

void IDialogWindow::OnDoneButton(int32_t, IRenderable* button) {
    ResetButton(button);
    IDialogWindow* dialog = DialogOfButton(button);
    if (dialog == nullptr) return;
    // The dialog's own data is told first and the parent's handler second, so the parent can rely
    // on what OnDone has already stored. Both run before Close.
    if (dialog->windowData_ != nullptr) dialog->windowData_->OnDone(dialog);
    // Attached as a child: the close user data is the parent.
    if (dialog->closeCallback_ == &OnChildClosedCallback && dialog->closeUserData_ != nullptr) {
        // The cast is valid only because the close callback was compared first: with any other
        // callback the close user data could be of another type.
        auto* parent = static_cast<IDialogWindow*>(dialog->closeUserData_);
        if (parent->eventHandler_ != nullptr) parent->eventHandler_->OnChildDone(dialog);
    }
    DialogHost().HapticFeedback();
    dialog->Close(true);
}

void IDialogWindow::OnUndoButton(int32_t, IRenderable* button) {
    ResetButton(button);
    IDialogWindow* dialog = DialogOfButton(button);
    if (dialog == nullptr) return;
    if (dialog->windowData_ != nullptr) dialog->windowData_->OnUndo(dialog);
    // Undo leaves the dialog open, so it is activated again instead of closed.
    dialog->Activate(false);
    DialogHost().HapticFeedback();
}

// Closes like cancel does, but without telling the window data, so no OnCancel runs.
void IDialogWindow::OnCloseButton(int32_t, IRenderable* button) {
    ResetButton(button);
    IDialogWindow* dialog = DialogOfButton(button);
    if (dialog == nullptr) return;
    DialogHost().HapticFeedback();
    dialog->Close(true);
}

// Makes the running progress bar once; later calls return true at once. progressBar_ is set only
// after the root has taken the bar, so a failed attempt can simply be repeated.
bool IDialogWindow::CreateProgressBar() {
    if (progressBar_ != nullptr) return true;
    IRenderableGroup* root = window_ != nullptr ? window_->GetRoot() : nullptr;
    // The bar is this call's until the root takes it.
    ovix::auto_deref_ptr<ovix::gfx::IGUIItem> slider(
        NewItem<ovix::gfx::IGUIItem>(Gui(device_), ovix::gfx::CLSID_GUISlider));
    if (root == nullptr || !slider) return false;
    const SDialogLayout l = CurrentDialogLayout();
    slider->SetName("NPROGRESS");
    slider->SetRange(0, 100);
    slider->SetUserData(new UserDataPtr(this));
    // In a wide layout the bar matches the title background where there is one, both in width here
    // and in x further down.
    const float width = l.wide && titleBackground_ != nullptr
                            ? titleBackground_->boundingBox[2] - titleBackground_->boundingBox[0]
                            : static_cast<float>(l.width);
    slider->SetBoxes(0, 0, width, 12);
    // The theme's slider progress colour, the accent while it has none.
    float colour[4];
    UnpackColour(dialogs::ThemeAccent(), 1.0f, colour);
    if (const CUITheme* theme = GetThemeStore()) {
        const float* p = theme->sliderProgress;
        if (p[0] != 0 || p[1] != 0 || p[2] != 0 || p[3] != 0) std::copy(p, p + 4, colour);
    }
    dialogs::TintBlended(slider.get(), colour);
    // The bar's rail across its width: a slider takes its axis and length
    // from its rail, and one without a rail runs upwards, its touch box
    // climbing the screen as the bar ran. Without a thumb the touch box
    // stays the bar's own; the running value shows as the progress line
    // over the rail.
    if (auto* s = dynamic_cast<ovix::gfx::IGUISlider*>(slider.get())) {
        const float railSize[2] = {width, 12}, origin[2] = {0, 0};
        // The rail has the progress colour at three tenths of its alpha, so the full-strength
        // progress line stands out against it.
        const float railColour[4] = {colour[0], colour[1], colour[2], colour[3] * 0.3f};
        if (ovix::gfx::IRectangle* rail = util::CreateRectItem(railSize, railColour, origin))
            s->SetCaption(rail);
        else
            s->SetRailLength(static_cast<int32_t>(width));
        s->ShowProgressLine(colour);
    }
    ovix::gfx::vec3 at = {0, 0, 0};
    if (l.wide)
        at.x = titleBackground_ != nullptr ? titleBackground_->GetPosition()->x : 0;
    else if (l.compact)
        at.y = -4;
    else
        at.y = static_cast<float>(l.height) - 12;
    slider->SetPosition(&at);
    // The smart pointer must let go before AddTo, which takes over the reference and releases it
    // itself on failure; keeping it in both places would release the bar twice.
    ovix::gfx::IGUIItem* bar = slider.detach();
    if (!AddTo(root, bar)) return false;
    progressBar_ = bar;
    return true;
}

// The progress flag is set even if no bar can be made, and the next call then tries again. The
// frame request is made only while frameRequest_ is zero, so repeated calls do not stack up
// requests.
void IDialogWindow::ShowProgress() {
    flags_ |= kProgress;
    if (progressBar_ == nullptr) CreateProgressBar();
    if (frameRequest_ == 0) DialogHost().RequestFrameInterval(frameRequest_, 500);
}

void IDialogWindow::HideProgress() {
    // The complement is computed as an int, so it is cast back to the width of the flags.
    flags_ &= static_cast<uint16_t>(~kProgress);
    if (progressBar_ != nullptr) {
        IRenderableGroup* root = window_ != nullptr ? window_->GetRoot() : nullptr;
        LetItemGo(root, progressBar_);
        // Clearing the pointer lets the next ShowProgress build a new bar; otherwise
        // CreateProgressBar would take the released one for a live bar.
        progressBar_ = nullptr;
    }
    if (frameRequest_ != 0) DialogHost().CancelFrameInterval(frameRequest_);
}

}  // namespace ovix::mp
