/*
 * Hosts a track info block in a sliding strip and keeps its texts current. Create subscribes to
 * the host's events, whose static callbacks recover the widget from the listener pointer and
 * rewrite or recentre the labels. Touches and OnBack change the shared slide state, and
 * OnFrameTick moves the window until the slide arrives or is gone. Text work is held back while
 * the interface is suspended and caught up by the event that arrives once it no longer is.
 */
#include "ui/widgets/panels/track_info.h"

#include <algorithm>
#include <cmath>

#include "ovixgfx/button.h"
#include "ovixgfx/device.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/material.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/side_slide.h"
#include "ui/widgets/widget_host.h"
#include "uikit/screen_layout.h"
#include "uikit/theme_store.h"
#include "util/player_values.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

// The alignment that centres across a width.
constexpr uint32_t kCentreAcross = 4;
constexpr int32_t kSlideFrameMs = 10;
constexpr int32_t kBlockHeight = 50;

constexpr auto InfoBlockOf = &IDialogWindow::FromObjectAs<TrackInfoWidget>;

// Valid only because the widget subscribes itself as a TrackInfoWidget; a listener registered
// through another type must not be passed here.
TrackInfoWidget* Listener(void* listener) { return static_cast<TrackInfoWidget*>(listener); }

}  // namespace

// The height grows with the player's text size: at a text factor and vertical scale of 1 it is 32
// + 28 = 60 units, and the start offset is then -60, one full height away from 0. The width
// follows the layout only when that is wide and not compact; otherwise it is 480.
TrackInfoWidget::TrackInfoWidget(bool open_touched) {
    flags_ |= kOwnGeometry;
    const SDialogLayout l = CurrentDialogLayout();
    IWidgetHost& host = WidgetHost();
    parent_ = host.GetDisplayLayer(l.wide);
    height_ = static_cast<int32_t>(std::trunc((32 * util::PlayerTextSizeFactor() + 28) / ScaleY()));
    offset_[0] = 0;
    offset_[1] = -height_;
    openTouched_ = open_touched ? 1 : 0;
    width_ = l.wide ? (l.compact ? 480 : l.width) : 480;
}

// Unsubscribing is essential, since the host's callbacks receive this object as a plain pointer
// and would otherwise reach a deleted widget.
TrackInfoWidget::~TrackInfoWidget() {
    DropFrames();
    IWidgetHost& host = WidgetHost();
    if (host.GetTrackInfoBar() == this) host.SetTrackInfoBar(nullptr);
    host.UnsubscribeAll(this);
}

// A null dialog passes through the cast as null, so callers must check the result.
ITrackInfoWidget* TrackInfoWidget::Show(bool open_touched) {
    return dynamic_cast<ITrackInfoWidget*>(ShowDialog(new TrackInfoWidget(open_touched)));
}

// Called whenever the slide state reports that it has movement to run; OnFrameTick drops the
// interval again when the movement ends.
void TrackInfoWidget::RequestFrames() { KeepFrameInterval(frameRequest_, true, kSlideFrameMs); }

void TrackInfoWidget::DropFrames() { DropFrameInterval(frameRequest_); }

bool TrackInfoWidget::CreateWindow() {
    const float sx = ScaleX(), sy = ScaleY();
    const int32_t size[2] = {static_cast<int32_t>(sx * static_cast<float>(width_)), height_};
    if (!CreateGUIWindow(device_, kWindowId, size, &OnWindowTouch, parent_)) return false;
    gfx::IRenderableGroup* root = window_->GetRoot();
    const float rect[4] = {0, 0, static_cast<float>(width_), static_cast<float>(height_)};
    root->SetBoxes(0, 0, rect[2], rect[3]);
    if (!CreateClientLayer(rect)) return true;
    flags_ |= 2;

    // The block's result leaves the bar as made: a missing label is skipped
    // below.
    const auto mx = static_cast<int32_t>(std::lround(kMargin / sx));
    const auto my = static_cast<int32_t>(std::lround(kMargin / sy));
    const int32_t layout_width = CurrentDialogLayout().width;
    block_.Create(this, clientLayer_, mx, my, &OnInfoTap, &OnControlTouch, true,
                  layout_width - 2 * mx, kBlockHeight);
    float text[4] = {1, 1, 1, 1};
    if (const CUITheme* theme = GetThemeStore())
        std::copy(theme->colourTable[kThemeNowText], theme->colourTable[kThemeNowText] + 4, text);
    // Scales the theme's own alpha instead of replacing it: 1.0 becomes 0.85 and 0.5 becomes
    // 0.425. This overrides the tint the block gave its two lines.
    text[3] *= 0.85f;
    for (gfx::IGUITextLabel* label : {block_.TitleLabel(), block_.SubtitleLabel()})
        if (label != nullptr) SetTint(label, text);
    SetXY(root, static_cast<float>(offset_[0]), static_cast<float>(offset_[1]));
    return true;
}

// The host learns of the bar only after the base class has created it, so a failed creation leaves
// no registration or subscription behind.
bool TrackInfoWidget::Create(gfx::IDevice* device) {
    if (!IDialogWindow::Create(device)) return false;
    IWidgetHost& host = WidgetHost();
    host.SetTrackInfoBar(this);
    host.Subscribe(this, "DEVENT_TYPE__UI_SUSPENDED", &OnUISuspended);
    host.Subscribe(this, "DEVENT_TYPE__UPDATE_TAGS", &OnTagsUpdated);
    host.Subscribe(this, "DEVENT_TYPE__PROGRESS_NOTICE", &OnProgressNotice);
    // While suspended the texts are left alone; OnUISuspended fills them in later.
    if (!host.IsUiSuspended()) RefreshTexts();
    // A notice announced before the bar listened is shown now.
    OnProgressNotice(this, nullptr);
    if (host.IsTrackChangeBusy()) host.ShowPlayButtonsPlaying();
    host.RequestLayout();
    if (openTouched_ && window_ != nullptr) {
        const gfx::SGUIWindowParams p = {kEventTouched, 0, 0};
        window_->PostEvent(kWindowMessage, &p);
    }
    // The activity is stamped before the slide is started, so both use the same frame time.
    slide_.lastActivity = FrameTime();
    CancelSlideOut(slide_.lastActivity);
    return true;
}

// Shrinks the label's box to its text first, because alignment works on the box. In a block 460
// wide, a text of 200 gets a box of 200 and is centred, while one of 600 is held to 460 and fills
// the width.
void TrackInfoWidget::Centre(gfx::IGUITextLabel* label) {
    gfx::IRenderableGroup* group = block_.Group();
    if (label == nullptr || group == nullptr) return;
    const float across = WidthInUnits(group);
    const float height = label->boundingBox[3] - label->boundingBox[1];
    label->SetBoxes(0, 0, std::min(label->GetTextWidth(), across), height);
    label->AlignX(kCentreAcross, across, 0);
}

// Both texts must be set before centring, which measures them. The subtitle goes back to its first
// form here.
void TrackInfoWidget::RefreshTexts() {
    block_.UpdateTitle();
    block_.UpdateSubtitle(false);
    Centre(block_.TitleLabel());
    Centre(block_.SubtitleLabel());
    block_.Redraw();
}

void TrackInfoWidget::Update() { block_.Alternate(FrameTime()); }

// Asks for ticks only if the slide state says there is something to move.
void TrackInfoWidget::CancelSlideOut(uint64_t time) {
    if (slide_.CancelSlideOut(time)) RequestFrames();
}

bool TrackInfoWidget::OnBack(bool hide) {
    if (slide_.Back(hide, FrameTime())) RequestFrames();
    return true;
}

void TrackInfoWidget::OnFrameTick(uint64_t time, uint32_t delta) {
    IWidgetHost& host = WidgetHost();
    // Runs before the window check, so a pending refresh of scrolling tags is not tied to the
    // slide.
    if (host.ScrollTags() && host.IsTextRefreshPending()) RefreshTexts();
    if (window_ == nullptr || window_->GetRoot() == nullptr) return;
    const SSlide::EStep moved =
        SlideVertically(*this, slide_, static_cast<float>(height_), delta, time);
    if (moved == SSlide::EStep::kGone || moved == SSlide::EStep::kArrived) DropFrames();
    // While the strip rests without its showing mark, the activity time follows the clock.
    if (moved == SSlide::EStep::kIdle && !slide_.showing) {
        slide_.lastActivity = time;
    }
}

// Notes a touch message and still hands the event to the base class, which must see every event
// that is not null.
uint32_t TrackInfoWidget::OnWindowEvent(const gfx::SGUIWindowEvent* event) {
    if (event == nullptr) return 1;
    if (event->type == kWindowMessage) {
        if (event->params[0] == kEventTouched) slide_.lastActivity = FrameTime();
    }
    return IDialogWindow::OnWindowEvent(event);
}

gfx::SEventAnswer TrackInfoWidget::OnWindowTouch(void* event, gfx::IObject* object) {
    TrackInfoWidget* w = InfoBlockOf(object);
    const auto* e = static_cast<const gfx::SGUIEvent*>(event);
    if (w != nullptr) {
        const uint64_t time = e != nullptr ? e->time : w->FrameTime();
        w->slide_.lastActivity = time;
        w->CancelSlideOut(time);
    }
    return {0, 0};
}

// Touches on the block's tap area count like touches on the window, so either one turns a
// slide-out back.
gfx::SEventAnswer TrackInfoWidget::OnControlTouch(void* event, gfx::IObject* object) {
    return OnWindowTouch(event, object);
}

void TrackInfoWidget::OnInfoTap(int32_t, gfx::IRenderable* area) {
    TrackInfoWidget* w = InfoBlockOf(area);
    auto* button = dynamic_cast<gfx::IGUIButton*>(area);
    if (w == nullptr) return;
    // Whether the press was long is asked before the area forgets it.
    const bool long_press = button != nullptr && util::IsClickEvent(button);
    if (button != nullptr) button->SetValue(0, 0);
    // A long press opens song management, a short one the browser. An area that is not a button
    // counts as a short press.
    if (long_press)
        WidgetHost().ShowSongManagement();
    else
        WidgetHost().ShowBrowserAtCurrent();
    w->block_.Redraw();
}

// Despite the event's name, it acts only when the interface is not suspended, which makes it the
// catch-up on resuming.
void TrackInfoWidget::OnUISuspended(void* listener, const void*) {
    if (TrackInfoWidget* w = Listener(listener); w != nullptr && !WidgetHost().IsUiSuspended())
        w->RefreshTexts();
}

// Tag changes during suspension are dropped here without loss, since the refresh on resuming reads
// the current lines.
void TrackInfoWidget::OnTagsUpdated(void* listener, const void*) {
    if (TrackInfoWidget* w = Listener(listener); w != nullptr && !WidgetHost().IsUiSuspended())
        w->RefreshTexts();
}

// Also called directly by Create with a null argument, so the argument must stay unused. The
// notice is centred after its update because its width comes from the new text.
void TrackInfoWidget::OnProgressNotice(void* listener, const void*) {
    TrackInfoWidget* w = Listener(listener);
    if (w == nullptr || WidgetHost().IsUiSuspended()) return;
    w->block_.UpdateNotice();
    w->Centre(w->block_.NoticeLabel());
    w->block_.Redraw();
}

}  // namespace ovix::mp::ui
