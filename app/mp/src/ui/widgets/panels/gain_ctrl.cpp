/*
 * Slides a panel in from beyond the right edge, lends it the player's volume layer, and slides it
 * out again after a time without use. Show reuses the panel in the host's slot if there is one, so
 * repeated calls prolong its stay instead of stacking panels. Touches and posted idle events
 * restart the stay through KeepShowing, while OnFrameTick moves the panel and checks the idle
 * time. slidingIn_, slidingOut_ and speed_ hold the state of the movement. The volume layer is
 * taken from its holder in Create and has to be given back in the destructor.
 */
#include "ui/widgets/panels/gain_ctrl.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/event_hook.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/input_event.h"
#include "ovixgfx/module.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/texture.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/widget_host.h"
#include "uikit/image_items.h"
#include "uikit/theme_store.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

constexpr int32_t kGainSlideFrameMs = 10;
// Factors on the step in OnFrameTick, where a 10 ms frame moves the panel 10 * 0.0875 * speed
// units: about 0.44 at the start of the way in and 2.6 on the way out.
constexpr float kGainInSpeed = 0.5f;
constexpr float kGainOutSpeed = 3.0f;

constexpr auto GainPanelOf = &IDialogWindow::FromObjectAs<GainCtrlWidget>;

// The open panel of the host's slot, or null.
GainCtrlWidget* OpenGainPanel() {
    return dynamic_cast<GainCtrlWidget*>(WidgetHost().GetGainWidget());
}

// round(10 + 330 / ys) layout units: 340 pixels of panel whatever the scale.
int32_t GainPanelHeightUnits() {
    return static_cast<int32_t>(std::lround(10.0f + 330.0f / ScaleY()));
}

}  // namespace

GainCtrlWidget::GainCtrlWidget(gfx::IRenderableGroup* parent, bool touched)
    : parent_(parent), touched_(touched ? 1 : 0) {
    flags_ |= kOwnGeometry;
    // One panel width past the right edge. The resting place is one width inside it, so the panel
    // travels two widths.
    hiddenX_ = static_cast<float>(CurrentDialogLayout().width) + kPanelWidth;
    // The height has to be set first because PlaceVertically reads it. Both run before Create
    // moves the volume layer, whose own position may decide where the panel goes.
    height_ = GainPanelHeightUnits();
    panelY_ = PlaceVertically();
}

GainCtrlWidget::~GainCtrlWidget() {
    // Drops the frame request, which would otherwise outlive the panel that asked for it.
    Frames(0);
    IWidgetHost& host = WidgetHost();
    if (host.GetGainWidget() == this) host.SetGainWidget(nullptr);
    if (borrowed_ != nullptr) {
        // The layer is taken out before the client layer goes away with the panel, and is put back
        // at its saved position.
        if (clientLayer_ != nullptr && clientLayer_->Remove(borrowed_) == 0) {
            const gfx::vec3 at = {savedPosition_[0], savedPosition_[1], savedPosition_[2]};
            borrowed_->SetPosition(&at);
            // After Remove the reference belongs to this code and a successful Add passes it on.
            // With no holder, or one that refuses, it must be released here or the layer leaks.
            if (borrowedFrom_ == nullptr || borrowedFrom_->Add(borrowed_, 0) != 0)
                borrowed_->Release();
        }
        borrowed_ = nullptr;
        host.RestoreVolumeLayer();
    }
}

float GainCtrlWidget::PlaceVertically() const {
    IWidgetHost& host = WidgetHost();
    const SDialogLayout l = CurrentDialogLayout();
    const float screen = static_cast<float>(l.height), h = static_cast<float>(height_);
    const int32_t page = host.GetScreenPage();
    // Centred with a shift of 10 units: a screen 800 high and a panel 340 high give 230 + 10 =
    // 240.
    if (host.IsMainScreenHidden() || page == 2) return (screen - h) * 0.5f + 10;
    if (page == 1 || l.compact) {
        // Here the panel takes the volume layer's own height on the screen, converted from pixels
        // to units, or 0 without such a layer.
        gfx::IRenderableGroup* volume = host.GetVolumeLayer();
        return volume != nullptr ? volume->GetPosition()->y / ScaleY() : 0.0f;
    }
    if (l.wide) return (screen - h) * 0.5f + 10;
    // Centred between the bar above (the track categories, else the play
    // controls) and the top controls below.
    float top = 0;
    IDialogWindow* above = host.GetTrackCategoryWidget();
    if (above == nullptr || above->GetWindow() == nullptr) above = host.GetPlayControls();
    if (above != nullptr && above->GetWindow() != nullptr) {
        gfx::IRenderableGroup* root = above->GetWindow()->GetRoot();
        if (root != nullptr)
            top = root->GetPosition()->y + (root->boundingBox[3] - root->boundingBox[1]);
    }
    // With top = 100, 60 units of top controls and a screen of 800, the space is 640, and a panel
    // 340 high lands at 150 + 100 + 10 = 260.
    const float space = screen - top - host.GetTopControlsHeight();
    return (space - h) * 0.5f + top + 10;
}

IGainCtrlWidget* GainCtrlWidget::Show(bool touched) {
    IWidgetHost& host = WidgetHost();
    if (host.IsUiSuspended()) return nullptr;
    if (GainCtrlWidget* open = OpenGainPanel()) {
        // Turns back a panel that is sliding out; one that is not is left as it is. The posted
        // event then restarts its stay if the call came from a touch.
        open->OnBack(false);
        if (touched && open->window_ != nullptr) {
            const gfx::SGUIWindowParams p = {0, 0, 0};
            open->window_->PostEvent(kIdleEvent, &p);
        }
        return open;
    }
    auto* panel =
        new (std::nothrow) GainCtrlWidget(host.GetMainScreenLayer("Lyr[VTOP-HOOK]"), touched);
    return dynamic_cast<IGainCtrlWidget*>(ShowDialog(panel));
}

// Prolongs the stay of an open panel but never opens one. The change is posted to the window and
// reaches KeepShowing through OnWindowEvent.
void GainCtrlWidget::NoteGainChange() {
    GainCtrlWidget* open = OpenGainPanel();
    if (open == nullptr || open->window_ == nullptr) return;
    const gfx::SGUIWindowParams p = {0, 0, 0};
    open->window_->PostEvent(kIdleEvent, &p);
}

// Replaces the held frame request by one of `ms` (0: none).
void GainCtrlWidget::Frames(int32_t ms) { RestartFrameInterval(frameRequest_, ms); }

void GainCtrlWidget::TurnBackIn(uint64_t time) {
    idleClock_ = time;
    // The speed is reset because the way out runs faster and may have sped up further. The panel
    // returns from wherever it is, without a jump.
    speed_ = kGainInSpeed;
    slidingIn_ = 1;
    slidingOut_ = 0;
    Frames(kGainSlideFrameMs);
}

// The stay starts again at `time`; a panel already sliding out comes back in. A change that
// arrives as the stay ends is posted and may be taken only after the tick that began the
// slide out: it keeps the panel all the same.
void GainCtrlWidget::KeepShowing(uint64_t time) {
    idleClock_ = time;
    if (slidingOut_) TurnBackIn(time);
}

bool GainCtrlWidget::Create(gfx::IDevice* device) {
    device_ = device;
    IWidgetHost& host = WidgetHost();
    const SDialogLayout l = CurrentDialogLayout();
    const int32_t size[2] = {l.width, l.height};
    if (!CreateGUIWindow(device_, kWindowId, size, &OnOutsideTouch, parent_)) return false;
    const float xs = ScaleX(), ys = ScaleY();
    const float pixels[2] = {kPanelWidth * xs, static_cast<float>(height_) * ys};

    // The background, tinted with the interface colour; it takes the touches
    // on the panel, and its hook keeps them from the window root.
    ovix::auto_deref_ptr<gfx::ITexture> back(
        util::CreateImagePanel(device_, "back_gainctrl.png", pixels, 3));
    if (!back) return false;
    back->SetName("Img[BACK]");
    const SPlayCtrlFacts facts = host.GetPlayCtrlFacts();
    float tint[4];
    UnpackColour(facts.panelColour, facts.panelOpacity, tint);
    SetTint(back.get(), tint);
    back->MoveY(-10.0f / ys);
    backdrop_ = back.get();
    // Gives the image its owner, which is how GainPanelOf gets from the touched item back to this
    // widget; the hook below needs the same.
    AttachOwner(back.get(), this);
    back->SetEventCallback(&OnPanelTouch);

    gfx::IGUIManager* gui = GuiManagerOf(device_);
    ovix::auto_deref_ptr<gfx::IGUIEventHook> hook(
        NewGuiItem<gfx::IGUIEventHook>(gui, gfx::CLSID_GUIEventHook));
    if (!hook) return false;
    hook->SetName("IEHook[WINDOW]");
    hook->SetBoxes(back->boundingBox[0], back->boundingBox[1], back->boundingBox[2],
                   back->boundingBox[3]);
    AttachOwner(hook.get(), this);
    hook->SetEventCallback(&OnPanelTouch);

    const float rect[4] = {0, 0, pixels[0], pixels[1]};
    if (!CreateClientLayer(rect)) return false;
    flags_ |= 2;

    // A panel in the theme's panel colour under the image, when there is one.
    float panel[4];
    GetThemeColour(EThemeColour::WindowBg, panel, 0.5f);
    // A colour counts as black when its three channels round to 0 on the 0 to 255 scale, so 0.0019
    // still does and 0.002 does not. Opacity plays no part.
    const bool black = std::min(255.0f, std::round(panel[0] * 255)) == 0 &&
                       std::min(255.0f, std::round(panel[1] * 255)) == 0 &&
                       std::min(255.0f, std::round(panel[2] * 255)) == 0;
    if (!black) {
        // Takes the image's position after its shift, so that the rectangle lies exactly behind
        // it.
        const float at[2] = {back->GetPosition()->x, back->GetPosition()->y};
        gfx::IRectangle* rectangle = util::CreateRectItem(pixels, panel, at);
        if (rectangle == nullptr) return false;
        clientLayer_->Add(rectangle, 0);
    }
    clientLayer_->Add(back.detach(), 0);
    clientLayer_->Add(hook.detach(), 0);
    const gfx::vec3 start = {hiddenX_, panelY_, 0};
    clientLayer_->SetPosition(&start);

    // The volume layer moves into the panel.
    host.SetGainWidget(this);
    if (gfx::IRenderableGroup* volume = host.GetVolumeLayer()) {
        gfx::IRenderableGroup* from = host.GetVolumeLayerHolder();
        const gfx::vec3* p = volume->GetPosition();
        savedPosition_[0] = p->x, savedPosition_[1] = p->y, savedPosition_[2] = p->z;
        if (from != nullptr && from->Remove(volume) == 0) {
            // Recorded only once the holder has let go of the layer, so the destructor never
            // returns something that was not taken.
            borrowed_ = volume;
            borrowedFrom_ = from;
            const gfx::vec3 origin = {0, 0, 0};
            volume->SetPosition(&origin);
            if (clientLayer_->Add(volume, 0) != 0) {
                // Put back where it was: the panel shows without it.
                volume->SetPosition(p);
                from->Add(volume, 0);
                borrowed_ = nullptr;
            } else {
                // The layer's value text, and the gain hook over it, stand
                // below the slider's track and so below the panel's own box:
                // the panel takes touches wherever the layer does, or a tap
                // on the value would never reach its hook.
                float* e = clientLayer_->eventBox;
                const float* v = volume->eventBox;
                // The layer now sits at the panel's origin, so both boxes can be compared
                // directly. The result encloses both: {0, 0, 100, 340} and {0, -30, 80, 300}
                // become {0, -30, 100, 340}.
                e[0] = std::min(e[0], v[0]), e[1] = std::min(e[1], v[1]);
                e[2] = std::max(e[2], v[2]), e[3] = std::max(e[3], v[3]);
                clientLayer_->AddFlags(gfx::DIRTY_EVENT_BOX);
            }
        }
    }
    host.SetVolumeLayerMode(false, true);
    if (host.GetScreenPage() == 1 && !host.HasOpenDialogs()) backdrop_->SetVisible(0);
    if (touched_) {
        const gfx::SGUIWindowParams p = {0, 0, 0};
        window_->PostEvent(kIdleEvent, &p);
    }
    idleClock_ = FrameTime();
    if (slidingOut_)
        TurnBackIn(idleClock_);
    else
        Frames(kGainSlideFrameMs);
    return true;
}

bool GainCtrlWidget::OnBack(bool slide_out) {
    if (slide_out) {
        slidingOut_ = 1;
        // Starts at the outward speed at least, but never slows a panel that already moves faster.
        // Nothing is closed here; OnFrameTick does that once the panel is out of sight.
        speed_ = std::max(speed_, kGainOutSpeed);
        Frames(kGainSlideFrameMs);
    } else if (slidingOut_) {
        TurnBackIn(FrameTime());
    }
    return true;
}

void GainCtrlWidget::OnFrameTick(uint64_t time, uint32_t delta) {
    if (clientLayer_ == nullptr) return;
    const float d = static_cast<float>(delta);
    const float step = d * 0.0875f * speed_;
    const float growth = 1 + d / 150.0f;
    const gfx::vec3* at = clientLayer_->GetPosition();
    // Tested before slidingIn_, because OnBack does not clear that flag: a panel told to leave
    // while still coming in has both set.
    if (slidingOut_) {
        float x = at->x + step;
        if (x >= hiddenX_) {
            Close(true);
            if (window_ != nullptr && window_->GetRoot() != nullptr)
                window_->GetRoot()->SetVisible(0);
            Frames(0);
            x = hiddenX_;
        }
        const gfx::vec3 to = {x, at->y, 0};
        clientLayer_->SetPosition(&to);
        // The factor exceeds 1 only for frames longer than about 16.7 ms: 10 ms gives 0.96, raised
        // to 1, and 30 ms gives 1.08. Slow frames thus speed up the way out.
        speed_ *= std::max(growth * 0.9f, 1.0f);
        return;
    }
    if (slidingIn_) {
        const float target = static_cast<float>(CurrentDialogLayout().width - kPanelWidth);
        if (at->x <= target) return;
        float x = at->x - step;
        if (x <= target) {
            slidingIn_ = 0;
            // The stay counts from the moment the panel is fully in, so the slide does not use it
            // up, and the frame rate drops back to the host's base interval.
            idleClock_ = time;
            Frames(WidgetHost().GetBaseFrameInterval());
            x = target;
        }
        const gfx::vec3 to = {x, at->y, 0};
        clientLayer_->SetPosition(&to);
        speed_ *= growth;
        // Growth only multiplies, so a speed of zero would stay zero and the panel would never
        // arrive.
        if (std::fabs(speed_) <= 1e-6f) speed_ = 0.1f;
        return;
    }
    // Written as a sum because the times are unsigned: an idleClock_ slightly ahead of `time`
    // would make a difference wrap to a huge value and end the stay at once.
    if (time > idleClock_ + kIdleMs && !keepOpen_) OnBack(true);
}

uint32_t GainCtrlWidget::OnWindowEvent(const gfx::SGUIWindowEvent* event) {
    if (event == nullptr) return 1;
    // Handled before the base handler, which may delete the dialog on its closing event; the event
    // is still passed on afterwards.
    if (event->type == kIdleEvent && event->params[0] == 0) KeepShowing(FrameTime());
    return IDialogWindow::OnWindowEvent(event);
}

gfx::SEventAnswer GainCtrlWidget::OnPanelTouch(void* event, gfx::IObject* object) {
    GainCtrlWidget* w = GainPanelOf(object);
    const auto* e = static_cast<const gfx::SGUIEvent*>(event);
    if (w == nullptr) return {1, 0};
    // Any touch event on the panel counts, not just a press, so a long drag on the slider keeps it
    // open. The event's own time is used when there is one.
    w->KeepShowing(e != nullptr ? e->time : w->FrameTime());
    return {1, 0};
}

gfx::SEventAnswer GainCtrlWidget::OnOutsideTouch(void* event, gfx::IObject* object) {
    GainCtrlWidget* w = GainPanelOf(object);
    const auto* e = static_cast<const gfx::SGUIEvent*>(event);
    // A press elsewhere starts the slide out unless keepOpen_ is set, the same flag that holds off
    // the idle timeout. The answer is 0 where OnPanelTouch gives 1.
    if (w != nullptr && e != nullptr && (e->flags & gfx::GUIEVENT_PRESS) != 0 && !w->keepOpen_)
        w->OnBack(true);
    return {0, 0};
}

}  // namespace ovix::mp::ui
