/*
 * Builds the sliding play panel, keeps it in step with the player and hides it when it has been
 * idle. Creation lays out the controls, registers the panel with the widget host and only then
 * subscribes to player events; the destructor undoes the registrations. Event handlers read fresh
 * facts from the host and redraw the parts they concern, several of them doing nothing while the
 * interface is suspended. Frame ticks move the slide and compare the time with the last activity,
 * which the touch handlers keep current. Frames are requested when a slide has to run and dropped
 * when it ends.
 */
#include "ui/widgets/panels/play_ctrl.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ovixgfx/button.h"
#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/event_hook.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "ovixgfx/texture.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/side_slide.h"
#include "uikit/gfx_objects.h"
#include "uikit/image_items.h"
#include "uikit/theme_store.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

PlayCtrlWidget* WidgetOfListener(void* listener) { return static_cast<PlayCtrlWidget*>(listener); }

// An event without an argument reads as 0, so a rating event that carries none sets the rating to
// 0.
int64_t ArgValue(const void* arg) {
    return arg != nullptr ? static_cast<const SBusArg*>(arg)->value : 0;
}

}  // namespace

PlayCtrlWidget* PlayCtrlOf(gfx::IObject* object) {
    return IDialogWindow::FromObjectAs<PlayCtrlWidget>(object);
}

IDialogWindow* PlayCtrlWidget::Show(bool openTouched) {
    return ShowDialog(new (std::nothrow) PlayCtrlWidget(openTouched));
}

// Only a wide layout that is not compact gives the panel its full width; the others use 480 units.
// The height shrinks as the vertical scale grows: at a scale of 1.25 it is 250 / 1.25 = 200 units.
// The start offset is minus that height, which puts the whole panel below its resting place.
PlayCtrlWidget::PlayCtrlWidget(bool openTouched) {
    const SDialogLayout l = CurrentDialogLayout();
    flags_ |= kOwnGeometry;
    landscape_ = l.wide ? 1 : 0;
    width_ = l.wide && !l.compact ? l.width : 480;
    height_ = static_cast<int32_t>(std::lround(250 / ScaleY()));
    offset_[0] = 0;
    offset_[1] = -height_;
    openTouched_ = openTouched ? 1 : 0;
    parent_ = WidgetHost().GetDisplayLayer(landscape_ != 0);
}

// Also runs for a panel whose creation stopped halfway, so each step checks what was really set
// up. The host's panel pointer is cleared only if it still names this object; otherwise closing an
// old panel would unregister a newer one.
PlayCtrlWidget::~PlayCtrlWidget() {
    DropFrames();
    IWidgetHost& host = WidgetHost();
    if (subscribed_) host.UnsubscribeAll(this);
    if (host.GetPlayControls() == this) host.SetPlayControls(nullptr, nullptr);
    if (playButton_ != nullptr) host.RegisterPlayButton(playButton_, false);
    host.OnPlayControlsClosed();
    rating_.trackIds.clear();
}

void PlayCtrlWidget::RequestFrames() { KeepFrameInterval(frameRequest_, true, 10); }

void PlayCtrlWidget::DropFrames() { DropFrameInterval(frameRequest_); }

// Frames may already have been dropped, so a slide-out that is turned around has to ask for them
// again or the panel would not move back.
void PlayCtrlWidget::CancelSlideOut(uint64_t time) {
    if (slide_.CancelSlideOut(time)) RequestFrames();
}

void PlayCtrlWidget::Touched(uint64_t time) {
    slide_.lastActivity = time;
    CancelSlideOut(time);
}

// The order matters. The title block is placed between the list and "more" buttons, so both come
// before it. Platform shifts are applied in design units and must precede the division by the
// vertical scale. Subscribing comes after the controls exist, because it runs a handler at once. A
// false return can leave some members null, which the destructor allows for.
bool PlayCtrlWidget::Create(gfx::IDevice* device) {
    device_ = device;
    IWidgetHost& host = WidgetHost();
    const SPlayCtrlFacts facts = host.GetPlayCtrlFacts();
    // The window, as wide as the layout and H high.
    const int32_t size[2] = {width_, height_};
    if (!CreateGUIWindow(device_, kWindowId, size, &OnWindowTouch, parent_)) return false;
    gfx::IRenderableGroup* root = window_->GetRoot();
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);

    // The background image with its event hook; the image may be missing.
    gfx::IGUIManager* gui = GuiManagerOf(device_);
    ovix::auto_deref_ptr<gfx::IGUIEventHook> hook;
    const float pixels[2] = {ScaleX() * w, ScaleY() * h};
    if (gfx::ITexture* back = util::CreateImagePanel(device_, "back_playctrl.png", pixels, 2)) {
        back->SetName("Img[BACK]");
        float c[4];
        UnpackColour(facts.panelColour, facts.panelOpacity, c);
        SetTint(back, c);
        root->Add(back, 0);
        backdrop_ = back;
        // Lines the picture's top edge up with the panel's top. In a 200-unit panel at a scale of
        // 1.25, a box height of 200 is 160 units, so y becomes 40.
        back->SetY(h - std::round(BoxHeight(back) / ScaleY()));
        AttachOwner(back, this);
        back->SetEventCallback(&OnBackgroundTouch);
        hook.reset(NewGuiItem<gfx::IGUIEventHook>(gui, gfx::CLSID_GUIEventHook));
        if (!hook) return false;
        hook->SetName("IEHook[WINDOW]");
        hook->SetBoxes(0, 0, w * ScaleX(), h);
        // The hook takes the touches on no control for the background: they
        // restart the idle clock and go on to the window.
        AttachOwner(hook.get(), this);
        hook->SetEventCallback(&OnBackgroundTouch);
    }
    root->SetBoxes(0, 0, w, h);

    // The client layer over the root's box.
    const float rect[4] = {0, 0, w, h};
    if (!CreateClientLayer(rect)) return false;
    flags_ |= 2;

    // 4-16. The buttons, the slider, the time labels, the list and "more"
    // buttons; then the title block goes between them.
    if (!CreateButtons() || !CreateSlider() || !CreateTimeLabels()) return false;
    ShowListButton(facts.listKind);
    if (!CreateMoreButton() || !CreateTitleBlock()) return false;
    // Without a background picture no hook was made, hence the check.
    if (hook) clientLayer_->Add(hook.detach(), 0);
    // Platform features.
    if (facts.feature25) {
        // The layer rises by 10 and some children are lowered again. Before the stretch below, the
        // time labels end up 5 higher, while the previous, next, loop and settings buttons stay
        // where they were; the layer's other children rise by the full 10.
        clientLayer_->SetY(clientLayer_->position.y + 10);
        for (gfx::IRenderable* item :
             {static_cast<gfx::IRenderable*>(timeDone_), static_cast<gfx::IRenderable*>(timeLeft_)})
            if (item != nullptr) item->SetY(item->position.y - 5);
        for (gfx::IGUIButton* item : {prevButton_, nextButton_, recordSettingsButton_, loopButton_})
            if (item != nullptr) item->SetY(item->position.y - 10);
    }
    if (facts.feature24 && landscape_) {
        if (recordSettingsButton_ != nullptr)
            recordSettingsButton_->SetX(recordSettingsButton_->position.x - 25);
        if (loopButton_ != nullptr) loopButton_->SetX(loopButton_->position.x + 25);
    }
    // The design heights are stretched to the screen.
    for (gfx::IRenderable* item :
         {static_cast<gfx::IRenderable*>(prevButton_), static_cast<gfx::IRenderable*>(nextButton_),
          static_cast<gfx::IRenderable*>(loopButton_),
          static_cast<gfx::IRenderable*>(recordSettingsButton_),
          static_cast<gfx::IRenderable*>(slider_), static_cast<gfx::IRenderable*>(timeDone_),
          static_cast<gfx::IRenderable*>(timeLeft_)})
        if (item != nullptr) item->SetY(item->position.y / ScaleY());
    LayoutTimesAndSlider();
    // The rating layer is missing from the stretch above because this call divides its height by
    // the scale itself; stretching it there as well would apply the scale twice.
    RebuildRatingAndFormat(false);
    // The panel starts below its place and slides in.
    const gfx::vec3 at = {static_cast<float>(offset_[0]), static_cast<float>(offset_[1]), 0};
    root->SetPosition(&at);

    // The player keeps the panel and its play button.
    host.SetPlayControls(this, slider_);
    host.RegisterPlayButton(playButton_, true);
    // The button also shows the playing state when playback is only intended and has not started
    // yet.
    playButton_->SetValue(facts.playing ? 1 : (facts.playIntent ? 1 : 0), 0);
    Subscribe();
    rating_.SetRating(facts.rating, false, false);
    if (!facts.uiSuspended) Refresh();
    RecordStateChanged();
    Update();
    host.OnPlayControlsOpened();
    // The idle clock starts at opening, so an untouched panel gets the full auto-hide time.
    // Without this the first frame would measure idleness from an earlier value.
    slide_.lastActivity = FrameTime();
    slide_.CancelSlideOut(slide_.lastActivity);
    RequestFrames();
    if (openTouched_) {
        const gfx::SGUIWindowParams p = {kEventTouched, 0, 0};
        window_->PostEvent(2, &p);
    }
    // The dialog base sends the layout event; the panel keeps its geometry.
    Relayout();
    return true;
}

// The widget itself is the listener, and the handlers cast it back without a check. The flag set
// here makes the destructor unsubscribe, without which a later event would reach a destroyed
// panel.
void PlayCtrlWidget::Subscribe() {
    IWidgetHost& host = WidgetHost();
    host.Subscribe(this, "DEVENT_TYPE__RATING_VALUE", &OnRatingValue);
    host.Subscribe(this, "DEVENT_TYPE__PB_MODE_TYPE", &OnPlaybackModeType);
    host.Subscribe(this, "DEVENT_TYPE__PB_MODE", &OnPlaybackMode);
    host.Subscribe(this, "DEVENT_TYPE__SFX_DEVICE", &OnOutputDevice);
    host.Subscribe(this, "DEVENT_TYPE__UI_SUSPENDED", &OnUISuspended);
    host.Subscribe(this, "DEVENT_TYPE__UPDATE_TAGS", &OnTagsUpdated);
    host.Subscribe(this, "DEVENT_TYPE__PROGRESS_NOTICE", &OnProgressNotice);
    host.Subscribe(this, "DEVENT_TYPE__RECORD_STATE", &OnRecordState);
    subscribed_ = true;
    // A notice announced before the panel listened (a song that failed to
    // open while another page showed) is shown now.
    OnProgressNotice(this, nullptr);
}

void PlayCtrlWidget::Refresh() {
    const SPlayCtrlFacts facts = WidgetHost().GetPlayCtrlFacts();
    UpdateRecordButtons();
    trackInfo_.UpdateTitle();
    trackInfo_.UpdateSubtitle(false);
    // The readings are dropped so that the mean starts afresh, while the window size is carried
    // over.
    const uint32_t size = bitrate_.windowSize;
    bitrate_.Clear();
    bitrate_.windowSize = size;
    ShowListButton(facts.listKind);
    LayoutTimesAndSlider();
    Update();
    FillFormatPanel();
    LayoutTransportRow();
    // The stars are hidden for a stream, not destroyed, so the next refresh on a track that can be
    // rated brings them back.
    if (rating_.layer != nullptr) rating_.layer->SetVisible(facts.streamSource ? 0 : 1);
}

void PlayCtrlWidget::Update() {
    IWidgetHost& host = WidgetHost();
    const SPlayCtrlFacts facts = host.GetPlayCtrlFacts();
    UpdateTimeTexts();
    SMarkerInputs markers;
    // When the host has no marker inputs, the slider's markers are left as they were.
    if (host.GetMarkerInputs(markers)) UpdateSliderMarkers(facts.abStage, markers);
    UpdateBitrate();
    // A cut second line alternates with its other form while music plays.
    if (!facts.scrollTags) trackInfo_.Alternate(FrameTime());
}

// The block fills the space between the list button and the "more" button, so both positions must
// be final horizontally. If kMargin were 10, a list button ending at 60 and a "more" button at 420
// would give x = 65 and a width of 355. Without a list button the margin itself is the left edge.
bool PlayCtrlWidget::CreateTitleBlock() {
    gfx::IGUIButton* list = listButtons_[listIconIndex_];
    const float left = list != nullptr ? list->position.x + WidthInUnits(list) : kMargin;
    const auto x = static_cast<int32_t>(left) + kMargin / 2;
    const auto y = static_cast<int32_t>(std::lround(kMargin / ScaleY()));
    const auto width = static_cast<int32_t>(moreButton_->position.x) - x;
    if (!trackInfo_.Create(this, clientLayer_, x, y, &OnInfoTap, &OnControlTouch, false, width, 50))
        return false;
    // The "more" button is drawn above the block.
    moreButton_->AddRef();
    if (clientLayer_->Remove(moreButton_) == 0) moreButton_->Release();
    clientLayer_->Add(moreButton_, 0);
    return true;
}

void PlayCtrlWidget::SyncAlbumArtOffset() {
    // The album art is the main screen's ("Lyr[A-LINKER]"), laid out by its
    // page: the panel does not move it as it slides, so a new picture has no
    // offset to take over.
}

// Used both at creation and on the record event. During a capture the settings button is disabled
// and its value set to 0; afterwards both return to 1.
void PlayCtrlWidget::RecordStateChanged() {
    const SPlayCtrlFacts facts = WidgetHost().GetPlayCtrlFacts();
    Refresh();
    if (recordSettingsButton_ != nullptr) {
        recordSettingsButton_->SetEnabled(facts.capturing ? 0 : 1);
        recordSettingsButton_->SetValue(facts.capturing ? 0 : 1, 0);
    }
}

// The format panel exists only for some tracks, so a null control is simply passed over.
void PlayCtrlWidget::ShowMiddleBand(bool shown) {
    const uint8_t v = shown ? 1 : 0;
    if (timeDone_ != nullptr) timeDone_->SetVisible(v);
    if (timeLeft_ != nullptr) timeLeft_->SetVisible(v);
    if (slider_ != nullptr) slider_->SetVisible(v);
    if (formatPanel_ != nullptr) formatPanel_->SetVisible(v);
}

// ---- Events ----

void PlayCtrlWidget::OnRatingValue(void* listener, const void* arg) {
    PlayCtrlWidget* w = WidgetOfListener(listener);
    w->rating_.SetRating(static_cast<int32_t>(ArgValue(arg)), false, false);
}

// A change that arrives during suspension is skipped here; OnUISuspended rebuilds the button once
// the suspension ends.
void PlayCtrlWidget::OnPlaybackModeType(void* listener, const void*) {
    PlayCtrlWidget* w = WidgetOfListener(listener);
    if (WidgetHost().GetPlayCtrlFacts().uiSuspended) return;
    w->CreateLoopModeButton(false);
}

void PlayCtrlWidget::OnPlaybackMode(void* listener, const void*) {
    WidgetOfListener(listener)->UpdateLoopModeButton();
}

void PlayCtrlWidget::OnOutputDevice(void* listener, const void*) {
    if (WidgetHost().GetPlayCtrlFacts().trackFmt == 2)
        WidgetOfListener(listener)->FillFormatPanel();
}

// Acts only when the flag has been cleared, catching up on the loop button and title texts.
void PlayCtrlWidget::OnUISuspended(void* listener, const void*) {
    PlayCtrlWidget* w = WidgetOfListener(listener);
    if (WidgetHost().GetPlayCtrlFacts().uiSuspended) return;
    w->CreateLoopModeButton(false);
    w->trackInfo_.UpdateTitle();
    w->trackInfo_.UpdateSubtitle(false);
}

// New tags can change nearly everything on show, so the whole panel is refreshed, not only the
// title.
void PlayCtrlWidget::OnTagsUpdated(void* listener, const void*) {
    if (WidgetHost().GetPlayCtrlFacts().uiSuspended) return;
    WidgetOfListener(listener)->Refresh();
}

void PlayCtrlWidget::OnProgressNotice(void* listener, const void*) {
    if (WidgetHost().GetPlayCtrlFacts().uiSuspended) return;
    // While a notice is up the title block shows it and the middle band
    // makes room.
    PlayCtrlWidget* w = WidgetOfListener(listener);
    // A true result means a notice is up and hides the band; a false one brings it back, so the
    // same handler serves both the start and the end of a notice.
    w->ShowMiddleBand(!w->trackInfo_.UpdateNotice());
}

void PlayCtrlWidget::OnRecordState(void* listener, const void*) {
    WidgetOfListener(listener)->RecordStateChanged();
}

// The panel's own codes are handled first, and the event still goes on to the dialog base. A
// touched code restarts the idle clock but does not turn a slide-out around.
uint32_t PlayCtrlWidget::OnWindowEvent(const gfx::SGUIWindowEvent* event) {
    if (event == nullptr) return 1;
    if (event->type == kWindowMessage) {
        switch (event->params[0]) {
            case kEventTouched:
                slide_.lastActivity = FrameTime();
                break;
            case kEventRebuildRating:
                RebuildRatingAndFormat(false);
                break;
            case kEventSpin:
                WidgetHost().StartSpinAnimation(recordSettingsButton_);
                break;
            default:
                break;
        }
    }
    return IDialogWindow::OnWindowEvent(event);
}

// Runs the slide first and considers auto-hide only when the slide reports idle, so a moving panel
// is not asked to hide. Arriving is reported to the host both at the end of a real slide and when
// the panel was already in place.
void PlayCtrlWidget::OnFrameTick(uint64_t time, uint32_t delta) {
    if (window_ == nullptr || window_->GetRoot() == nullptr) return;
    const SPlayCtrlFacts facts = WidgetHost().GetPlayCtrlFacts();
    IWidgetHost& host = WidgetHost();
    if (facts.scrollTags && host.IsTextRefreshPending()) {
        trackInfo_.UpdateTitle();
        trackInfo_.UpdateSubtitle(false);
    }
    const SSlide::EStep moved =
        SlideVertically(*this, slide_, static_cast<float>(height_), delta, time);
    if (moved == SSlide::EStep::kGone || moved == SSlide::EStep::kArrived) DropFrames();
    if (moved == SSlide::EStep::kArrived) host.OnPlayControlsInPlace();
    if (moved == SSlide::EStep::kIdle) {
        if (slide_.showing) {
            // Already in place (a layout put it there): nothing to slide.
            slide_.showing = 0;
            DropFrames();
            host.OnPlayControlsInPlace();
        }
        if (!facts.autoHide) {
            // With auto-hide off the clock follows the frame time, so switching it on later does
            // not hide the panel at once for idleness gathered before.
            slide_.lastActivity = time;
        } else if (time > slide_.lastActivity && time - slide_.lastActivity > kAutoHideMs) {
            host.AutoHidePlayControls();
        }
    }
}

// The request counts as handled whether or not the slide changed, and frames are asked for only if
// it did.
bool PlayCtrlWidget::OnBack(bool hide) {
    if (slide_.Back(hide, FrameTime())) RequestFrames();
    return true;
}

// ---- Touches ----

gfx::SEventAnswer PlayCtrlWidget::OnControlTouch(void* event, gfx::IObject* object) {
    PlayCtrlWidget* w = PlayCtrlOf(object);
    const auto* e = static_cast<const gfx::SGUIEvent*>(event);
    // A missing event or a time stamp of 0 falls back to the frame time; storing 0 would make the
    // panel look long idle.
    if (w != nullptr) w->Touched(e != nullptr && e->time != 0 ? e->time : w->FrameTime());
    return {0, 0};
}

// Unlike a touch on a control, this restarts the idle clock without turning a slide-out around.
// The zero answer lets the touch go on to the window.
gfx::SEventAnswer PlayCtrlWidget::OnBackgroundTouch(void* event, gfx::IObject* object) {
    PlayCtrlWidget* w = PlayCtrlOf(object);
    const auto* e = static_cast<const gfx::SGUIEvent*>(event);
    if (w != nullptr)
        w->slide_.lastActivity = e != nullptr && e->time != 0 ? e->time : w->FrameTime();
    return {0, 0};
}

// Last stop for touches the controls and background passed on. It answers with the object's id,
// and counts the touch as activity only while auto-hide is on.
gfx::SEventAnswer PlayCtrlWidget::OnWindowTouch(void* event, gfx::IObject* object) {
    PlayCtrlWidget* w = PlayCtrlOf(object);
    const auto* e = static_cast<const gfx::SGUIEvent*>(event);
    if (w != nullptr && WidgetHost().GetPlayCtrlFacts().autoHide)
        w->Touched(e != nullptr && e->time != 0 ? e->time : w->FrameTime());
    return {1, object != nullptr ? object->GetId() : 0};
}

// ---- Rating ----

void PlayCtrlWidget::OnRatingStarState(int32_t state, gfx::IRenderable* star) {
    PlayCtrlWidget* w = PlayCtrlOf(star);
    // The owner may be attached to the star's parent instead of the star.
    if (w == nullptr && star != nullptr) w = PlayCtrlOf(star->GetParent());
    if (w == nullptr) return;
    auto* item = dynamic_cast<gfx::IGUIItem*>(star);
    if (WidgetHost().GetPlayCtrlFacts().streamSource) {
        // A stream has no rating: the star goes back.
        if (item != nullptr) item->SetValue(state != 0 ? 0 : 1, 0);
        return;
    }
    w->rating_.OnStarToggled(star, state != 0, true);
    w->Touched(w->FrameTime());
}

// Any touch on the stars restarts the idle clock, but only events with the tested flag set, on a
// track that is not a stream, are handled as a drag and claimed by the layer. The rest are passed
// on.
gfx::SEventAnswer PlayCtrlWidget::OnRatingEvent(void* event, gfx::IObject* layer) {
    PlayCtrlWidget* w = PlayCtrlOf(layer);
    auto* e = static_cast<gfx::SGUIEvent*>(event);
    if (w == nullptr || e == nullptr) return {0, 0};
    w->slide_.lastActivity = e->time != 0 ? e->time : w->FrameTime();
    if ((e->flags & 8) != 0 && !WidgetHost().GetPlayCtrlFacts().streamSource) {
        w->rating_.OnDrag(e, dynamic_cast<gfx::IPositional*>(layer));
        return {1, layer->GetId()};
    }
    return {0, 0};
}

// With keepRating true only the format panel is remade. Otherwise the stars are destroyed before
// the facts are checked, so a rating that has been switched off disappears here.
void PlayCtrlWidget::RebuildRatingAndFormat(bool keepRating) {
    const SPlayCtrlFacts facts = WidgetHost().GetPlayCtrlFacts();
    if (!keepRating) rating_.Destroy();
    if (formatPanel_ != nullptr) DestroyFormatPanel();
    if (!keepRating && facts.ratingShown && clientLayer_ != nullptr) {
        SRatingCtrlParams p;
        p.parent = clientLayer_;
        p.starCallback = &OnRatingStarState;
        p.layerCallback = &OnRatingEvent;
        p.owner = this;
        p.starSize[0] = p.starSize[1] = 21;
        p.spacing = 47;
        p.initialRating = facts.rating;
        if (rating_.Create(p) && rating_.layer != nullptr) {
            // Centres the stars: a 256-unit layer in a 480-unit panel starts at 112. The height is
            // 10 design units less with feature25, where Create has raised the client layer by 10.
            const float x = (static_cast<float>(width_) - WidthInUnits(rating_.layer)) / 2;
            SetXY(rating_.layer, x, (facts.feature25 ? 200 : 210) / ScaleY());
        }
    }
    if (facts.trackFmt != 0 && CreateFormatPanel()) FillFormatPanel();
}

}  // namespace ovix::mp::ui
