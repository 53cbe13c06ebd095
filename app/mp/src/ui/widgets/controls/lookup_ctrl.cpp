/*
 * Slides a text bar in from the right edge, shows the platform keyboard's text in it and passes
 * that text to the owner's callback. Create puts the bar in the host's lookup slot, asks for
 * frames and opens the keyboard; OnFrameTick then moves the bar and closes it at the end of a
 * slide-out. A text message reaches the label and the callback through ShowText. Touches and
 * button presses restart idleClock_ and turn a running slide-out back. slidingIn_ and slidingOut_
 * choose the motion, and slidingOut_ wins when both are set.
 */
#include "ui/widgets/controls/lookup_ctrl.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/primitives.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/widget_host.h"
#include "uikit/image_items.h"
#include "util/text.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

// The touch and button callbacks are static and get only an object; this leads from that object
// back to its bar. Callers check the result for null.
constexpr auto WidgetOf = &IDialogWindow::FromObjectAs<LookupCtrlWidget>;

std::string KeyboardTextUtf8() {
    const std::u16string text = WidgetHost().GetKeyboardText();
    std::string out;
    if (!text.empty())
        util::Utf16ToUtf8(out, reinterpret_cast<const unsigned short*>(text.data()), text.size());
    return out;
}

}  // namespace

// The bar starts at x = l.width, just past the right edge, and moves left to targetX_. Its width
// is the text limit plus 60 units, the end where the button stands: 330 in landscape, 480
// otherwise. The height is cut to a whole number, so a ScaleY of 1.5 gives 46.
LookupCtrlWidget::LookupCtrlWidget(gfx::IRenderableGroup* parent, const SLookupCallback& callback,
                                   bool touched, bool next_mode)
    : parent_(parent), callback_(callback) {
    const SDialogLayout l = CurrentDialogLayout();
    flags_ |= kOwnGeometry;
    landscape_ = l.wide ? 1 : 0;
    height_ = static_cast<int32_t>(std::trunc(70 / ScaleY()));
    textWidth_ = landscape_ ? 270 : 420;
    width_ = textWidth_ + 60;
    position_[0] = l.width;
    position_[1] = l.compact ? 5 : l.height - height_;
    targetX_ = landscape_ ? 470.0f : 0.0f;
    touched_ = touched ? 1 : 0;
    nextMode_ = next_mode ? 1 : 0;
}

// The frame request is dropped in any case, but the slot and the keyboard are touched only while
// the slot still names this bar. A bar that has already been replaced there would otherwise hide
// the keyboard of its successor.
LookupCtrlWidget::~LookupCtrlWidget() {
    DropFrames();
    IWidgetHost& host = WidgetHost();
    if (host.GetLookupWidget() == this) {
        host.SetLookupWidget(nullptr);
        host.ShowKeyboard(kKeyboardOwner, 0, nullptr, false);
    }
}

void LookupCtrlWidget::RequestFrames() { KeepFrameInterval(frameRequest_, true, 10); }

void LookupCtrlWidget::DropFrames() { DropFrameInterval(frameRequest_); }

bool LookupCtrlWidget::CreateWindow() {
    const int32_t size[2] = {width_, height_};
    if (!CreateGUIWindow(device_, kWindowId, size, &OnRootTouch, parent_)) return false;
    gfx::IRenderableGroup* root = window_->GetRoot();
    const float pixels[2] = {width_ * ScaleX(), height_ * ScaleY()};
    const float origin[2] = {0, 0};
    float c[4];
    GetThemeColour(EThemeColour::WindowBg, c, 0.9f);
    // Added before the tinted rectangle, this nearly opaque plate has no callback; the 0.2 tint
    // added after it is the one that takes the touches.
    gfx::IRectangle* back_b = util::CreateRectItem(pixels, c, origin);
    if (back_b == nullptr) return false;
    back_b->SetTag("Lyr[BACK-B]");
    root->Add(back_b, 0);
    GetThemeColour(EThemeColour::CommonS, c, 0.2f);
    gfx::IRectangle* back = util::CreateRectItem(pixels, c, origin);
    if (back == nullptr) return false;
    back->SetTag("Lyr[BACK]");
    AttachOwner(back, this);
    back->SetEventCallback(&OnBackTouch);
    root->Add(back, 0);
    const float rect[4] = {0, 0, static_cast<float>(width_), static_cast<float>(height_)};
    if (!CreateClientLayer(rect)) return false;
    root->SetBoxes(0, 0, static_cast<float>(width_), static_cast<float>(height_));

    gfx::IGUIManager* gui = GuiManagerOf(device_);
    textLabel_ = NewGuiItem<gfx::IGUITextLabel>(gui, gfx::CLSID_GUITextLabel);
    if (textLabel_ == nullptr) return false;
    textLabel_->SetFont(GetGuiFont(gui, "FreeSansBold20"));
    GetThemeColour(EThemeColour::CommonD, c, 0.9f);
    SetTint(textLabel_, c);
    // The placeholder is set before the size is read, because the boxes, and after them the
    // alignment, are worked out from the measured text.
    textLabel_->SetTextA("?", 1, 0);
    const float* ts = textLabel_->GetTextSize();
    textLabel_->SetBoxes(0, 0, textLabel_->GetTextWidth(), ts != nullptr ? ts[1] : 0);
    const float label_offset[2] = {10, 0};
    textLabel_->AlignIn(gfx::ALIGN_LEFT | gfx::ALIGN_VCENTER, clientLayer_, label_offset);
    clientLayer_->Add(textLabel_, 0);

    SButtonParams b;
    b.device = device_;
    b.parent = clientLayer_;
    b.owner = this;
    if (nextMode_) {
        b.frames[0].file = b.frames[1].file = "button_pnext_on.png";
        b.frames[2].file = "button_pnext_sel.png";
        b.click = &OnNext;
    } else {
        b.frames[0].file = b.frames[1].file = "button_cancel_off.png";
        b.frames[2].file = "button_cancel_sel.png";
        b.click = &OnCancel;
    }
    gfx::IGUIButton* button = CreateButton(b);
    if (button == nullptr) return false;
    GrowHitBox(button, 20);
    const float button_offset[2] = {0, 0};
    button->AlignIn(gfx::ALIGN_RIGHT | gfx::ALIGN_VCENTER, clientLayer_, button_offset);

    const gfx::vec3 at = {static_cast<float>(position_[0]), static_cast<float>(position_[1]), 0};
    root->SetPosition(&at);
    GrowHitBox(root, 20);
    return true;
}

bool LookupCtrlWidget::Create(gfx::IDevice* device) {
    if (!IDialogWindow::Create(device)) return false;
    IWidgetHost& host = WidgetHost();
    host.SetLookupWidget(this);
    if (touched_ && window_ != nullptr) {
        const gfx::SGUIWindowParams p = {kEventTouched, 0, 0};
        window_->PostEvent(kWindowMessage, &p);
    }
    idleClock_ = FrameTime();
    if (slidingOut_) {
        speed_ = 0.5f;
        slidingIn_ = 1;
        slidingOut_ = 0;
    }
    // The bar slides in from the right edge at 10 ms frames.
    if (slidingIn_) RequestFrames();
    // The keyboard starts with empty text, so a new bar does not take over what was typed before.
    host.ShowKeyboard(kKeyboardOwner, 0, u"", true);
    host.ResetSearchState();
    return true;
}

// The "?" is only for the label: on empty text the owner's callback gets an empty string and can
// drop its lookup.
void LookupCtrlWidget::ShowText() {
    const std::string text = KeyboardTextUtf8();
    if (textLabel_ != nullptr) {
        if (!text.empty())
            textLabel_->SetTextA(text.c_str(), static_cast<uint32_t>(text.size()),
                                 static_cast<uint32_t>(textWidth_));
        else
            textLabel_->SetTextA("?", 1, 0);
    }
    if (callback_.fn != nullptr) callback_.fn(text.c_str(), callback_.user);
}

// Distance per frame is speed_ * delta * 0.0875, so a 10 ms frame at speed 0.5 moves 0.4375 units.
// With neither slide running, the bar starts to leave once more than kIdleMs have passed since
// idleClock_.
void LookupCtrlWidget::OnFrameTick(uint64_t time, uint32_t delta) {
    gfx::IRenderableGroup* root = window_ != nullptr ? window_->GetRoot() : nullptr;
    if (root == nullptr) return;
    const float t = static_cast<float>(delta);
    const float growth = 1 + t / 150;
    const float step = speed_ * t * 0.0875f;
    const float y = static_cast<float>(position_[1]);
    if (slidingOut_) {
        float x = root->position.x + step;
        if (x >= static_cast<float>(width_)) {
            Close(true);
            root->SetVisible(0);
            DropFrames();
            x = static_cast<float>(width_);
        }
        const gfx::vec3 at = {x, y, 0};
        root->SetPosition(&at);
        // The factor falls below 1 for frames shorter than about 16.7 ms and is then held at 1, so
        // a 10 ms frame keeps the speed while a 20 ms frame raises it by 2 percent.
        speed_ *= std::max(growth * 0.9f, 1.0f);
    } else if (slidingIn_) {
        if (root->position.x < targetX_) return;
        float x = root->position.x - step;
        if (x <= targetX_) {
            slidingIn_ = 0;
            // Idle time counts from the end of the slide-in, not from the opening. The fast frames
            // are given back here, as the bar now stands still.
            idleClock_ = time;
            DropFrames();
            x = targetX_;
        }
        const gfx::vec3 at = {x, y, 0};
        root->SetPosition(&at);
        speed_ *= growth;
        if (std::fabs(speed_) <= 1e-6f) speed_ = 0.1f;
    } else if (time > idleClock_ + kIdleMs) {
        OnBack(true);
    }
}

// params[0] carries the user event code. Both codes restart the idle time, only the text code
// refreshes the label, and the event still goes on to the base class.
uint32_t LookupCtrlWidget::OnWindowEvent(const gfx::SGUIWindowEvent* event) {
    if (event == nullptr) return 1;
    if (event->type == kWindowMessage) {
        if (event->params[0] == kEventText) {
            idleClock_ = FrameTime();
            ShowText();
        } else if (event->params[0] == kEventTouched) {
            idleClock_ = FrameTime();
        }
    }
    return IDialogWindow::OnWindowEvent(event);
}

// Does nothing unless the bar is leaving. The speed goes back to 0.5 because OnBack raised it to
// at least 3; the slide-in then goes on from the current x.
void LookupCtrlWidget::CancelSlideOut(uint64_t time) {
    if (!slidingOut_) return;
    idleClock_ = time;
    speed_ = 0.5f;
    slidingIn_ = 1;
    slidingOut_ = 0;
    RequestFrames();
}

// slidingIn_ is left as it is, since OnFrameTick looks at slidingOut_ first.
bool LookupCtrlWidget::OnBack(bool out) {
    if (out) {
        slidingOut_ = 1;
        if (speed_ < 3) speed_ = 3;
        RequestFrames();
    } else {
        CancelSlideOut(FrameTime());
    }
    return true;
}

void LookupCtrlWidget::Touched(const gfx::SGUIEvent* e) {
    const uint64_t time = e != nullptr ? e->time : FrameTime();
    idleClock_ = time;
    CancelSlideOut(time);
}

gfx::SEventAnswer LookupCtrlWidget::OnRootTouch(void* event, gfx::IObject* object) {
    LookupCtrlWidget* w = WidgetOf(object);
    const auto* e = static_cast<const gfx::SGUIEvent*>(event);
    if (w != nullptr) w->Touched(e);
    return {1, object != nullptr ? object->GetId() : 0};
}

// A press on the bar's background also toggles the keyboard, so a user who has hidden it can get
// it back.
gfx::SEventAnswer LookupCtrlWidget::OnBackTouch(void* event, gfx::IObject* object) {
    LookupCtrlWidget* w = WidgetOf(object);
    const auto* e = static_cast<const gfx::SGUIEvent*>(event);
    if (w != nullptr) {
        w->Touched(e);
        if (e != nullptr && (e->flags & gfx::GUIEVENT_PRESS)) WidgetHost().PostToggleKeyboard();
    }
    return {0, 0};
}

// The value is set back to 0 so that the button does not stay down. The bar is looked up on the
// item first and then on its parent.
LookupCtrlWidget* LookupCtrlWidget::Pressed(gfx::IRenderable* item) {
    auto* button = dynamic_cast<gfx::IGUIItem*>(item);
    if (button != nullptr) button->SetValue(0, 0);
    LookupCtrlWidget* w = WidgetOf(item);
    if (w == nullptr && item != nullptr) w = WidgetOf(item->GetParent());
    if (w == nullptr) return nullptr;
    w->idleClock_ = w->FrameTime();
    w->CancelSlideOut(w->idleClock_);
    return w;
}

// Unlike ShowText, this skips empty text: there is nothing to find a next match for.
void LookupCtrlWidget::OnNext(int32_t, gfx::IRenderable* item) {
    LookupCtrlWidget* w = Pressed(item);
    if (w == nullptr) return;
    const std::string text = KeyboardTextUtf8();
    if (!text.empty() && w->callback_.fn != nullptr)
        w->callback_.fn(text.c_str(), w->callback_.user);
    WidgetHost().HapticFeedback();
}

// Pressed is called for its effects as well as for the null check. Only the keyboard text is
// cleared here; the label and the owner follow when a text event reaches ShowText.
void LookupCtrlWidget::OnCancel(int32_t, gfx::IRenderable* item) {
    if (Pressed(item) == nullptr) return;
    WidgetHost().SetKeyboardText(u"");
    WidgetHost().HapticFeedback();
}

}  // namespace ovix::mp::ui
