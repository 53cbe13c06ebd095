/*
 * Shows a slider that glides in from the right, scrolls a list while dragged, and fades and glides
 * out when left idle. Show puts the widget on the dialog host's update list, and Update then
 * drives the slides, the fade and the letter's timeout until the widget leaves that list. Control
 * runs both ways: OnValue turns a slider value into a list position, and SetTopIndex turns a list
 * position into a slider value. Both count from the bottom, so kRange stands for the first entry
 * and 0 for the end. The list is the widget's own view if set, else the browser's view, else the
 * browser's song list.
 */
#include "ui/widgets/controls/fast_scroll.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/slider.h"
#include "ovixgfx/texture.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/list_roller.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/widget_host.h"
#include "uikit/gfx_objects.h"
#include "uikit/image_items.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

constexpr float kMarginUnits = 10;
constexpr const char* kKnobImage = "button_scroll.png";
constexpr float kSliderLetterBox[2] = {120, 110};
// The state bit a held slider reports.
constexpr uint32_t kPressedBit = 4;
// The slider's "on" state bit.
constexpr uint32_t kOnBit = 2;
// The player's base frame interval, asked for while the widget moves.
constexpr int32_t kBaseIntervalMs = 16;

FastScrollWidget* SliderOwner(gfx::IRenderable* item) {
    return static_cast<FastScrollWidget*>(OwnerOf(item));
}

// Reads the theme's button colour and scales its alpha alone, leaving red, green and blue as they
// are.
void ButtonBg(float alpha_factor, float out[4]) {
    GetThemeColour(EThemeColour::ButtonBg, out);
    out[3] *= alpha_factor;
}

}  // namespace

FastScrollWidget::FastScrollWidget() {
    const SDialogLayout l = CurrentDialogLayout();
    // `hiddenX_` is the layer's resting place off to the right. Shown, it stands `sliderWidth_`
    // further left: with 480 and a width of 28, at 452.
    hiddenX_ = l.wide ? 665 : 480;
    // 28 pixels expressed in layout units, so a horizontal scale of 2 gives 14.
    sliderWidth_ = static_cast<int32_t>(std::lround(28 / ScaleX()));
    trackAlphaNow_ = trackAlpha_;
    wantedFrameIntervalMs = kBaseIntervalMs;
}

FastScrollWidget::~FastScrollWidget() {
    // The update list was given a pointer to this widget, so the widget must be off the list
    // before it goes away.
    LeaveUpdates();
    // The layer leaves the page with the widget; the widget's own reference
    // goes with its owner.
    RemoveFromParent(layer_.get());
}

uint64_t FastScrollWidget::FrameTime() const {
    return device_ != nullptr ? device_->GetFrameTime() : 0;
}

void FastScrollWidget::LeaveUpdates() {
    // The update list holds the frame request while the widget is on it.
    if (registered) DialogHost().RemoveUpdateTarget(this);
}

// Builds the hidden layer with track, slider and, on request, the letter display. False means a
// part could not be made. A successful call leaves the widget disabled until SetVisible or a touch
// on the slider enables it.
bool FastScrollWidget::Create(gfx::IDevice* device, gfx::IRenderableGroup* parent,
                              ListRoller* roller, bool letters, float top_room) {
    gfx::IGUIManager* gui = GuiManagerOf(device);
    if (parent == nullptr || gui == nullptr) return false;
    device_ = device;
    letters_ = letters ? 1 : 0;
    roller_ = roller;
    static_ = 0;
    trackAlphaNow_ = trackAlpha_;
    const SDialogLayout l = CurrentDialogLayout();
    const bool wide = l.wide;
    const float m = kMarginUnits;

    auto* main = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
    if (main == nullptr) return false;
    AttachOwner(main, this);
    // The parent takes the made reference; the widget holds one of its own,
    // so that the layer lives as long as the widget, whichever goes first.
    layer_ = ovix::auto_deref_ptr<gfx::IRenderableGroup>::shared(main);
    parent->Add(main, 0);
    main->SetVisible(0);
    const float page_height = static_cast<float>(l.height);
    // The narrow layout keeps 85 units free (half the margin plus 80), so a page 800 high gives
    // 715. `top_room` takes off more, and a negative value counts as 0.
    const float f =
        (wide ? static_cast<float>(l.height) : page_height - m / 2 - 80) - std::max(top_room, 0.0f);
    main->SetBoxes(0, -5, 40, f + 5);
    // The touch area reaches 20 units beyond the layer's box on each side, which makes the narrow
    // slider easier to catch.
    main->eventBox[0] = -20, main->eventBox[1] = -25;
    main->eventBox[2] = 60, main->eventBox[3] = f + 25;
    main->AddFlags(gfx::DIRTY_EVENT_BOX);
    if (wide)
        SetXY(main, 610, 0);
    else
        SetXY(main, 480, m / 2 + 80);

    const float sx = ScaleX(), sy = ScaleY();
    float colour[4] = {trackColour_[0], trackColour_[1], trackColour_[2], trackAlphaNow_};
    // Both edges are rounded to whole pixels and the height is taken from the rounded values, so
    // track and box agree. With f 715 and scale 1 they are 720 and -5, and the rail length becomes
    // 715.
    const float top = std::round((f + 5) * sy), bottom = std::round(-5 * sy);
    const float size[2] = {std::round(40 * sx), top - bottom};
    const float origin[2] = {0, bottom};
    track_ = util::CreateRectItem(size, colour, origin);
    if (track_ == nullptr) return false;
    track_->SetBoxes(0, bottom, size[0], top);
    if (!CreateSlider(device)) return false;
    slider_->SetRailLength(static_cast<int32_t>(std::trunc((top - (bottom + m)) / sy)));
    // Needs `layer_` to be set, since the display is added to it and aligned within it.
    if (letters_ && !CreateLetterDisplay(device, wide)) return false;

    enabled_ = static_;
    Hide();
    if (letterDisplay_ != nullptr) letterDisplay_->SetVisible(0);
    letterClock_ = 0;
    return true;
}

bool FastScrollWidget::CreateSlider(gfx::IDevice* device) {
    gfx::IGUIManager* gui = GuiManagerOf(device);
    auto* slider = NewGuiItem<gfx::IGUISlider>(gui, gfx::CLSID_GUISlider);
    if (slider == nullptr) {
        // The track is normally handed to the slider through SetCaption. With no slider to take
        // it, its reference has to be given back here.
        track_->Release();
        track_ = nullptr;
        return false;
    }
    float tint[4];
    ButtonBg(1.0f, tint);
    for (uint32_t state = 0; state < 3; ++state) {
        SImageRequest request;
        request.file = kKnobImage;
        gfx::ITexture* knob = LoadRequestedImage(device, request, tint);
        if (knob != nullptr) slider->SetFace(state, knob);
    }
    slider->FitToFace(0);
    SetXY(track_, -kMarginUnits / 2, 0);
    slider->SetCaption(track_);  // the slider takes the track's reference
    AttachOwner(slider, this);
    slider->SetRange(0, kRange);
    slider->SetValueCallback(&OnSliderValue);
    slider->SetStateCallback(&OnSliderState);
    slider->SetStateBits(kOnBit, 0);
    const gfx::vec3 at = {0, 0, 0};
    slider->SetPosition(&at);
    const float margins[4] = {-20, -20, 20, 20};
    slider->SetThumbMargins(margins);
    layer_->Add(slider, 0);
    slider_ = slider;
    // The slider starts at its highest value, which matches a list standing at its first entry.
    slider_->SetValue(kRange, 0);
    return true;
}

// Builds the box that shows the current letter during a drag. It is a child of the layer and so
// moves along with it.
bool FastScrollWidget::CreateLetterDisplay(gfx::IDevice* device, bool wide) {
    gfx::IGUIManager* gui = GuiManagerOf(device);
    auto* group = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
    if (group == nullptr) return false;
    group->SetBoxes(0, 0, kSliderLetterBox[0], kSliderLetterBox[1]);
    layer_->Add(group, 0);
    letterDisplay_ = group;
    // Shifts the box left from the layer's centre towards the middle of the page. With slider
    // width 28 and hidden x 480 the offset is -226; the shown layer's centre at 472 then puts the
    // box around 246.
    const float offset[2] = {static_cast<float>(sliderWidth_ - hiddenX_) / 2, wide ? -55.0f : 0};
    group->AlignIn(gfx::ALIGN_HCENTER | gfx::ALIGN_VCENTER, layer_.get(), offset);
    float accent[4];
    GetThemeColour(EThemeColour::CommonS, accent, 0.2f);
    const float origin[2] = {0, 0};
    letterBack_ = util::CreateRectItem(kSliderLetterBox, accent, origin);
    if (letterBack_ == nullptr) return false;
    letterBack_->SetName("Lyr[DISP-BACK]");
    group->Add(letterBack_, 0);
    letterLabel_ = NewGuiItem<gfx::IGUITextLabel>(gui, gfx::CLSID_GUITextLabel);
    if (letterLabel_ == nullptr) return false;
    letterLabel_->SetFont(GetGuiFont(gui, "FreeSansBold64"));
    const float text_size[2] = {64, 64};
    letterLabel_->SetTextSize(text_size);
    GetThemeColour(EThemeColour::CommonS, accent, 0.9f);
    SetTint(letterLabel_, accent);
    SetXY(letterLabel_, 22, 24);
    group->Add(letterLabel_, 0);
    if (wide) group->MoveY(50);
    return true;
}

void FastScrollWidget::SetTrackAlpha(float alpha) {
    // Remembered even when there is no track, so that OnSliderState can apply the latest alpha
    // again.
    trackAlphaNow_ = alpha;
    if (track_ == nullptr) return;
    const float c[4] = {trackColour_[0], trackColour_[1], trackColour_[2], alpha};
    SetTint(track_, c);
}

// `fraction` runs from 0 to 1, and 1 means half the theme colour's alpha. The three faces are
// tinted together, so a change of slider state during a slide keeps the same strength.
void FastScrollWidget::SetKnobAlpha(float fraction) {
    if (static_ || slider_ == nullptr) return;
    float c[4];
    ButtonBg(0.5f * fraction, c);
    for (uint32_t state = 0; state < 3; ++state)
        if (gfx::IRenderable* knob = slider_->GetFace(state)) SetTint(knob, c);
}

// Disabling hides at once, without a slide. Enabling without `animate` only allows the widget to
// appear; a later Show brings it in.
void FastScrollWidget::SetVisible(bool enabled, bool animate) {
    enabled_ = enabled ? 1 : 0;
    if (!enabled)
        Hide();
    else if (animate)
        Show();
}

// Jumps to the hidden place and resets the slide-out state and speed. Leaving the update list ends
// the per-frame work, and the browser's letter strip is switched back on.
void FastScrollWidget::Hide() {
    if (layer_) {
        layer_->SetX(static_cast<float>(hiddenX_));
        layer_->SetVisible(0);
    }
    speed_ = 0.5f;
    slidingOut_ = 0;
    if (letters_ && letterDisplay_ != nullptr) {
        letterDisplay_->SetVisible(0);
        letterClock_ = 0;
    }
    LeaveUpdates();
    WidgetHost().ShowLetterStrip(true);
}

bool FastScrollWidget::IsShown() { return layer_ && layer_->IsVisible() != 0; }

// Also serves as the sign of activity: on a widget already visible it just restarts the idle time.
// On a disabled one it starts the slide out instead.
void FastScrollWidget::Show() {
    idleClock_ = FrameTime();
    if (!enabled_) {
        slidingOut_ = 1;
        if (static_) Hide();
        return;
    }
    if (!layer_ || layer_->IsVisible()) return;
    layer_->SetVisible(1);
    slidingIn_ = 1;
    SetKnobAlpha(0);
    SetTrackAlpha(trackAlpha_);
    // Guarded so that the widget is not added to the update list twice.
    if (!registered) DialogHost().AddUpdateTarget(this);
}

// `d` is the time since the last update in milliseconds. One of three phases runs: sliding in,
// sliding out, or fading while idle. A held slider skips the fade, so it cannot vanish under the
// finger.
void FastScrollWidget::Update(uint32_t d) {
    if (!layer_) return;
    const auto shown_x = static_cast<float>(hiddenX_ - sliderWidth_);
    const float step = static_cast<float>(d) * 0.01f;
    // The speed grows with each frame, so the slide accelerates. With d 16 the step is 0.16 and
    // the growth about 1.27: the first frame moves 0.08 units and the speed goes from 0.5 to about
    // 0.63.
    const float growth = 1 + static_cast<float>(d) / 60;
    const float x = layer_->GetPosition()->x;
    const float y = layer_->GetPosition()->y;
    if (!static_) {
        if (slidingIn_) {
            if (x > shown_x) {
                float nx = x - speed_ * step;
                // The last step is cut to the exact shown place. The idle time starts here, so the
                // slide itself does not use it up.
                if (nx <= shown_x) {
                    slidingIn_ = 0;
                    idleClock_ = FrameTime();
                    speed_ = 0.5f;
                    nx = shown_x;
                }
                // Goes from 0 at the hidden place to 1 at the shown place. With 480, 452 and a
                // width of 28, x 466 gives 0.5.
                SetKnobAlpha((shown_x - nx + static_cast<float>(sliderWidth_)) /
                             static_cast<float>(sliderWidth_));
                SetXY(layer_.get(), nx, y);
                speed_ *= growth;
            } else {
                slidingIn_ = 0;
            }
            WidgetHost().ShowLetterStrip(false);
        } else if (slidingOut_) {
            float nx = x + speed_ * step;
            if (nx >= static_cast<float>(hiddenX_)) {
                speed_ = 0.5f;
                slidingOut_ = 0;
                layer_->SetVisible(0);
                if (letterDisplay_ != nullptr) letterDisplay_->SetVisible(0);
                nx = static_cast<float>(hiddenX_);
                SetKnobAlpha(shown_x / nx);
                SetXY(layer_.get(), nx, y);
                LeaveUpdates();
                WidgetHost().ShowLetterStrip(true);
                return;
            }
            // Starts at 1 and falls little: at x 480 with a shown place of 452 it is about 0.94,
            // so the knob stays nearly at full strength until the layer is hidden.
            SetKnobAlpha(shown_x / nx);
            SetXY(layer_.get(), nx, y);
            // Gentler acceleration than on the way in, and the lower bound of 1 keeps short frames
            // from slowing it: d 6 would give 0.99 and counts as 1.
            speed_ *= std::max(growth * 0.9f, 1.0f);
        } else if (!held_) {
            const uint64_t now = FrameTime();
            // A clock that stands at or before the stored time gives 0 instead of wrapping round
            // in unsigned arithmetic.
            const uint64_t t = now > idleClock_ ? now - idleClock_ : 0;
            float factor = 0;
            if (t < kIdleMs)
                factor = std::max(1.2f - static_cast<float>(t) / kIdleMs, 0.0f);
            else
                slidingOut_ = 1;
            SetTrackAlpha(trackAlpha_ * factor);
        }
    }
    // Runs beside the slides and does not depend on them. The timeout stays in force after the
    // letter is hidden; ShowLetter restarts the clock.
    if (letterTimeout_ >= 1) {
        letterClock_ += static_cast<int32_t>(d);
        if (letterClock_ >= letterTimeout_ && letterDisplay_ != nullptr) {
            letterDisplay_->SetVisible(0);
            letterClock_ = 0;
        }
    }
}

ListView* FastScrollWidget::ServedView() const {
    return listView_ != nullptr ? listView_ : WidgetHost().GetBrowserListView();
}

// Moves the slider to match a list that now starts at `index`. With 100 entries in one column, 8
// row slots and 1 extra row, max is 90: index 0 gives kRange, 45 gives half of it, and 90 or more
// gives 0.
void FastScrollWidget::SetTopIndex(int32_t index) {
    if (slider_ == nullptr) return;
    int32_t max = 0;
    if (ListView* view = ServedView()) {
        const int32_t count = static_cast<int32_t>(view->Entries().size());
        max = count - view->Columns() * (view->GetRowSlots() + view->GetExtraRows() + 1);
    } else if (roller_ != nullptr && WidgetHost().GetBrowserSongCount() >= 0) {
        max = WidgetHost().GetBrowserSongCount() - (roller_->visible + 1);
    } else {
        return;
    }
    const int32_t value =
        index >= max ? 0
                     : static_cast<int32_t>(std::llround(static_cast<double>(max - index) * kRange /
                                                         static_cast<double>(max)));
    slider_->SetValue(value, 0);
    // The letter belongs to a drag position, so a move reported by the list takes it away.
    if (letters_ && letterDisplay_ != nullptr) {
        letterDisplay_->SetVisible(0);
        letterClock_ = 0;
    }
}

void FastScrollWidget::ShowLetter(char16_t c) {
    if (!letters_ || letterLabel_ == nullptr) return;
    letter_[0] = c;
    letter_[1] = 0;
    const unsigned short text[2] = {static_cast<unsigned short>(c), 0};
    letterLabel_->SetText(text, 1, 0);
    // Centres by the measured width of this letter: a box of 120 at scale 1 and a letter 40 wide
    // put it at x 40.
    SetXY(letterLabel_,
          (std::round(kSliderLetterBox[0] / ScaleX()) - letterLabel_->GetTextWidth()) / 2, 24);
    if (letterDisplay_ != nullptr) letterDisplay_->SetVisible(1);
    letterTimeout_ = kLetterMs;
    letterClock_ = 0;
}

void FastScrollWidget::OnSliderState(uint32_t new_state, uint32_t, uint32_t,
                                     gfx::IRenderable* slider) {
    FastScrollWidget* w = SliderOwner(slider);
    if (w == nullptr) return;
    if ((new_state & kPressedBit) == 0) {
        w->held_ = 0;
        return;
    }
    // Must come before Show, which would start the slide out on a disabled widget. Touching the
    // slider thus enables it.
    w->enabled_ = 1;
    w->held_ = 1;
    w->Show();
    w->SetTrackAlpha(w->trackAlphaNow_);
}

void FastScrollWidget::OnSliderValue(int32_t value, gfx::IRenderable* slider) {
    if (FastScrollWidget* w = SliderOwner(slider)) w->OnValue(value);
}

// Turns a slider value into a list position and counts as activity through Show, so dragging keeps
// the widget from timing out.
void FastScrollWidget::OnValue(int32_t v) {
    enabled_ = 1;
    Show();
    // A gliding list stops, so the drag alone decides where it stands.
    auto stop = [](ListRoller& roller) {
        if (!roller.held() && roller.IsCoasting()) roller.Stop(false);
    };
    const double share = 1.0 - static_cast<double>(v) / kRange;
    if (ListView* view = ServedView()) {
        stop(view->GetRoller());
        const int32_t count = static_cast<int32_t>(view->Entries().size());
        int32_t i = static_cast<int32_t>(std::llround((count - 1) * share));
        // Above 0, the rows on screen are taken off so that the result is a top index. With 100
        // entries, 8 slots, 1 extra row and the slider at half, 99 * 0.5 rounds to 50, and 10 less
        // gives 40.
        if (v >= 1) i -= view->GetRowSlots() + view->GetExtraRows() + 1;
        // Holds the index to at most the last but one entry, so value 0 with 100 entries gives 98.
        // The next line lifts negative results to 0, which covers lists of no or one entry.
        if (i >= count - 1) i = count - 2;
        i = std::max(i, 0);
        view->SetTopIndex(i, false);
        if (listView_ == nullptr && letters_ && count > 0)
            if (const char16_t c = WidgetHost().GetEntryLetter(view, i)) ShowLetter(c);
        return;
    }
    const int32_t count = WidgetHost().GetBrowserSongCount();
    if (count < 0 || roller_ == nullptr) return;
    stop(*roller_);
    const int32_t i = static_cast<int32_t>(std::llround((count - 1) * share));
    char16_t letter = 0;
    // The host fills in `letter` and may refuse the position, in which case its song list is reset
    // and no letter appears.
    if (!WidgetHost().ShowBrowserSongAt(i, letter)) {
        WidgetHost().ResetBrowserSongList();
        return;
    }
    if (letter != 0) ShowLetter(letter);
}

namespace {

// The list dialogs' handle on a slider of their own.
class CListFastScroll final : public SListDialogMakers::IFastScroll {
public:
    explicit CListFastScroll(ListView* view) : view_(view) {}
    // The body runs before the `widget` member is destroyed, so the view loses its listener while
    // that is still alive. A listener set by someone else is left alone. The view is not owned and
    // must still exist at this point.
    ~CListFastScroll() override {
        if (view_ != nullptr && view_->indexListener == &widget) view_->indexListener = nullptr;
    }
    bool IsShown() override { return widget.IsShown(); }
    void Show(bool animated) override { widget.SetVisible(true, animated); }

    FastScrollWidget widget;

private:
    ListView* view_;
};

}  // namespace

// Returns a handle the caller owns, or null without a view or when the widget cannot be built. The
// slider has no letter display, and the view learns of it only after Create has succeeded, so a
// failed one is never left as listener.
SListDialogMakers::IFastScroll* MakeListFastScroll(gfx::IDevice* device,
                                                   gfx::IRenderableGroup* parent, ListView* view) {
    if (view == nullptr) return nullptr;
    auto slider = std::make_unique<CListFastScroll>(view);
    if (!slider->widget.Create(device, parent, &view->GetRoller(), false)) return nullptr;
    slider->widget.SetListView(view);
    view->indexListener = &slider->widget;
    return slider.release();
}

}  // namespace ovix::mp::ui
