/*
 * Draws an analog clock dialog out of line and disc items and turns its hands to follow local
 * time. Create builds the dial, the month dial, the date box and two buttons, and only then
 * registers with the widget host and subscribes to its timer events. Window ticks and layout
 * events lead to UpdateTime, which compares the new time with last_ and touches just the items
 * whose value changed. The angle functions are pure and give whole rotations, so no error builds
 * up between ticks. Closing is split in two: the handlers note in restoreVisibility_ whether the
 * interface state must be restored, and the destructor acts on it.
 */
#include "ui/widgets/panels/clock.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "ovixgfx/button.h"
#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/material.h"
#include "ovixgfx/primitives.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/sliders.h"
#include "ui/widgets/widget_host.h"
#include "uikit/gfx_objects.h"
#include "uikit/image_items.h"
#include "uikit/screen_grid.h"
#include "util/player_context.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

// The value of SDialogLayout::mode for which Layout puts the buttons to the left and right of the
// dial instead of above and below it.
constexpr int32_t kClockWideMode = 3;
// The interface's normal visibility state.
constexpr int32_t kClockNormalUi = 1;

// Sizes here are in layout units, except kTickRadiusPx, which is in pixels and has to be divided
// by the scale before it is added to a unit coordinate.
constexpr float kFaceSize = 480;
constexpr float kMonthDialSize = 80;
constexpr float kTickRadiusPx = 200;
constexpr float kMonthRadius = 40;
constexpr float kDateBoxSize[2] = {100, 36};

constexpr float kMajorTick[4] = {0.855f, 0.871f, 0.953f, 1.0f};
constexpr float kHourTick[4] = {0.451f, 0.533f, 0.843f, 1.0f};
constexpr float kHandColour[4] = {0.451f, 0.533f, 0.843f, 0.9f};
constexpr float kMonthColour[4] = {0.702f, 0.741f, 0.918f, 1.0f};
constexpr float kMonthHandColour[4] = {0.702f, 0.741f, 0.918f, 0.9f};
constexpr float kDateColour[4] = {0.702f, 0.741f, 0.918f, 0.8f};

// Shared by all clocks and read at each UpdateTime, so a replacement takes effect at the next
// update of a clock that is already open.
ClockWidget::TimeSource g_clockTimeSource = nullptr;

// Finds the widget behind a touched item; the result can be null and is checked before use.
constexpr auto ClockOfItem = &IDialogWindow::FromObjectAs<ClockWidget>;

// The "common_a" colour at an alpha.
void ClockAlertColour(float alpha, float out[4]) {
    GetThemeColour(EThemeColour::CommonA, out, alpha);
}

// The unit vector of a dial angle in degrees, clockwise from 12 o'clock.
void DialDirection(float degrees, float& dx, float& dy) {
    // Negating the angle makes it run clockwise, and the 270 degree shift puts zero at the top
    // with y growing upwards: 0 gives (0, 1), 90 gives (1, 0) and 180 gives (0, -1).
    const double theta = (-static_cast<double>(degrees) - 270.0) * M_PI / 180.0;
    dx = static_cast<float>(std::cos(theta));
    dy = static_cast<float>(std::sin(theta));
}

// A line item from (x0, y0) to (x1, y1) in its own frame, `width` wide, at
// (x, y) of the parent; null when it cannot be made.
gfx::ISmoothLine* AddDialLine(gfx::IRenderableGroup* parent, float x, float y, const float from[2],
                              const float to[2], float width, const float colour[4]) {
    auto* line = util::CreateGfxObject<gfx::ISmoothLine>(gfx::CLSID_SmoothLine);
    if (line == nullptr) return nullptr;
    gfx::SMaterial m = {};
    std::copy(colour, colour + 4, m.colour);
    m.pointSize = width;
    m.flags = gfx::MATERIAL_COLOUR | gfx::MATERIAL_BLEND;
    // Source alpha over what lies below, as tinted items blend (SetTint): a
    // mode outside the renderer's table sends no blend factors, and a line
    // would then take whatever the item drawn before it left set.
    m.blendMode = 1;
    line->SetMaterial(&m);
    // GetPoint returns the line's own storage, so the end points are written in place, and Rebuild
    // has to follow them for the new ends to be drawn.
    float* a = line->GetPoint(0);
    float* b = line->GetPoint(1);
    a[0] = from[0], a[1] = from[1];
    b[0] = to[0], b[1] = to[1];
    line->Rebuild();
    SetXY(line, x, y);
    parent->Add(line, 0);
    return line;
}

// A hand: `length` long from its pivot offset, pointing at 12 o'clock.
gfx::ISmoothLine* AddDialHand(gfx::IRenderableGroup* parent, float c, float width, float length,
                              float pivot_x, const float colour[4]) {
    // The line starts at y = 0 of its own frame, so a rotation swings it about the dial's centre.
    // The x offset is about half the line's width, for example -4 for the hour hand's width of 8.
    const float from[2] = {pivot_x, 0};
    const float to[2] = {pivot_x, length};
    return AddDialLine(parent, c, c, from, to, width, colour);
}

bool AddDialDisc(gfx::IRenderableGroup* parent, float c, float size, const float colour[4]) {
    auto* disc = util::CreateGfxObject<gfx::ICircle>(gfx::CLSID_Circle);
    if (disc == nullptr) return false;
    disc->SetFilled(true);
    disc->SetSegments(15);
    SetTint(disc, colour);
    // The box is centred on the disc's own origin, so placing the disc at (c, c) puts its middle
    // there, not its corner.
    disc->SetBoxes(-size * 0.5f, -size * 0.5f, size * 0.5f, size * 0.5f);
    SetXY(disc, c, c);
    parent->Add(disc, 0);
    return true;
}

// Sets an absolute angle, not a step from the previous one, so a missed or repeated update does no
// harm. A hand that was never made is ignored.
void TurnHand(gfx::ISmoothLine* hand, float degrees) {
    if (hand == nullptr) return;
    const gfx::vec3 r = {0, 0, degrees};
    hand->SetRotation(&r);
}

void SetTimerButton(gfx::IGUIButton* button, int32_t state, bool shown) {
    if (button == nullptr) return;
    button->SetValue(state, 0);
    button->SetVisible(shown ? 1 : 0);
}

}  // namespace

// ---- The dial's arithmetic -------------------------------------------------------------------

SClockHands ClockHandRotations(int32_t hour, int32_t minute, int32_t second) {
    // The minute hand moves a tenth of a degree every second, the hour hand
    // a twelfth of that (both in whole steps).
    const int32_t m = second * 36 / 360 + 6 * minute;
    // The angles are subtracted because rotation runs counter-clockwise. At 3:15:30, m is 3 + 90 =
    // 93, so the minute hand gets 268.8 and the second hand 180.8. Integer division holds the
    // seconds' share of m between 0 and 5.
    SClockHands h;
    h.second = 360.8f - 6.0f * static_cast<float>(second);
    // The base of 190 instead of 360.8 turns the short tail almost opposite the second hand; at 30
    // seconds they stand at 10 and 180.8 degrees.
    h.tail = 190.0f - 6.0f * static_cast<float>(second);
    h.minute = 361.8f - static_cast<float>(m);
    // At 3:15:30 this is 363 - (7 + 90 - 360) = 626, the same direction as 266. Hour 15 gives 266
    // directly, so a 24-hour value needs no reduction to 12 hours first.
    h.hour = 363.0f - static_cast<float>(m / 12 + 30 * hour - 360);
    return h;
}

int32_t DaysInMonth(int32_t year, int32_t month) {
    static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Zero marks a month out of range; MonthHandRotation tests for it before dividing.
    if (month < 1 || month > 12) return 0;
    if (month != 2) return kDays[month - 1];
    // Century years are leap years only when divisible by 400: 2000 has 29 days in February, 1900
    // has 28.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
}

float MonthHandRotation(int32_t year, int32_t month, int32_t day) {
    const int32_t days = DaysInMonth(year, month);
    // The fraction of the month gone by, reaching 1 on its last day. The month hand therefore runs
    // on without a jump: 31 January gives 363 - 30 * 2 = 303, and 1 February about 301.9.
    const float part = days > 0 ? static_cast<float>(day) / static_cast<float>(days) : 0.0f;
    return 363.0f - 30.0f * (static_cast<float>(month) + part);
}

// Moves a week that starts with Sunday as 0 to one that starts with Monday: 0 becomes 6, 1 becomes
// 0 and 6 becomes 5.
int32_t WeekdayKeyIndex(int32_t weekday) { return weekday == 0 ? 6 : weekday - 1; }

SClockTime LocalClockTime(std::time_t when) { return util::LocalTimeAt(when); }

// ---- The widget ------------------------------------------------------------------------------

void ClockWidget::SetTimeSource(TimeSource source) { g_clockTimeSource = source; }

ClockWidget::ClockWidget() = default;

// Also runs after a Create that failed part way, so each step either checks what was really taken
// or does no harm when nothing was.
ClockWidget::~ClockWidget() {
    IWidgetHost& host = WidgetHost();
    // The slot is cleared only while it still names this object, so a clock that registered later
    // keeps its entry.
    if (host.GetClockWidget() == this) host.SetClockWidget(nullptr);
    // The host holds this object's address as the listener; left subscribed, a later timer event
    // would call into freed memory.
    host.UnsubscribeAll(this);
    if (restoreVisibility_) host.SetUiVisibility(kClockNormalUi);
    if (wakeLock_) host.SetClockWakeLock(false);
    host.ShowSideBorders(true);
}

IClockWidget* ClockWidget::Show() {
    return dynamic_cast<IClockWidget*>(ShowDialog(new (std::nothrow) ClockWidget()));
}

gfx::IGUIButton* ClockWidget::MakeTimerButton(const char* icon, gfx::GUIValueCallback press,
                                              bool on) {
    SButtonParams p;
    p.device = device_;
    p.parent = clientLayer_;
    p.owner = this;
    p.click = press;
    p.icons[0].file = icon;
    p.icons[0].size[0] = p.icons[0].size[1] = 32;
    float led[4];
    GetThemeColour(EThemeColour::ButtonLed, led, 0.5f);
    // The first icon is the dimmed one, at half opacity; the other two are copies of it with the
    // alpha raised to 1, so the three differ in nothing but opacity.
    std::copy(led, led + 4, p.icons[0].tint);
    p.icons[1] = p.icons[0];
    p.icons[1].tint[3] = 1;
    p.icons[2] = p.icons[1];
    gfx::IGUIButton* button = CreateButton(p);
    if (button == nullptr) return nullptr;
    GrowHitBox(button, 20);
    SetTimerButton(button, on ? 1 : 0, on);
    return button;
}

bool ClockWidget::BuildDial() {
    const float c = kFaceSize * 0.5f;
    const float sx = ScaleX(), sy = ScaleY();
    float common[4];
    ClockAlertColour(1, common);
    // Steps of 6 degrees give 60 ticks: 4 at the quarters, 8 at the remaining hours and 48 plain
    // ones.
    for (int32_t a = 0; a < 360; a += 6) {
        float dx = 0, dy = 0;
        DialDirection(static_cast<float>(a), dx, dy);
        const float* colour = common;
        float width = 1, length = 0.05f;
        // The quarters must be tested first, since each multiple of 90 is also a multiple of 30
        // and would otherwise be drawn as an hour tick.
        if (a % 90 == 0) {
            colour = kMajorTick, width = 4, length = 0.1f;
        } else if (a % 30 == 0) {
            colour = kHourTick, width = 3, length = 0.075f;
        }
        // The radius is in pixels and the centre in units, hence the division by the scale. With
        // sx = 2 the tick at 90 degrees starts at x = 240 + 200 / 2 = 340.
        const float px = c + kTickRadiusPx * dx / sx, py = c + kTickRadiusPx * dy / sy;
        const float from[2] = {0, 0};
        // Ticks grow outwards from the radius by a share of it: 10, 15 or 20 pixels for plain,
        // hour and quarter ticks.
        const float to[2] = {length * kTickRadiusPx * dx / sx, length * kTickRadiusPx * dy / sy};
        if (AddDialLine(face_, px, py, from, to, width, colour) == nullptr) return false;
    }
    float hand[4];
    ClockAlertColour(0.9f, hand);
    hourHand_ = AddDialHand(face_, c, 8, 150, -4, kHandColour);
    minuteHand_ = AddDialHand(face_, c, 6, 200, -3, kHandColour);
    secondHand_ = AddDialHand(face_, c, 3, 200, -1, hand);
    secondTail_ = AddDialHand(face_, c, 4, 20, 1, hand);
    if (hourHand_ == nullptr || minuteHand_ == nullptr || secondHand_ == nullptr ||
        secondTail_ == nullptr)
        return false;
    // Added after the hands, so that the disc covers the ends where they meet.
    return AddDialDisc(face_, c, 10, common);
}

bool ClockWidget::BuildMonthDial() {
    const float d = kMonthDialSize * 0.5f;
    auto* ring = util::CreateGfxObject<gfx::ILineGroup>(gfx::CLSID_LineGroup);
    if (ring == nullptr) return false;
    const gfx::SVertexGroupDesc desc = {1, 129, 12, 0};
    ring->Init(&desc);
    SetTint(ring, kMonthColour);
    SetXY(ring, d, d);
    monthDial_->Add(ring, 0);
    for (int32_t a = 0; a < 360; a += 30) {
        float dx = 0, dy = 0;
        DialDirection(static_cast<float>(a), dx, dy);
        const float from[2] = {0, 0};
        // Each tick is 0.15 * 40 = 6 units long and starts on the radius, so at 90 degrees it runs
        // from x = 80 to x = 86.
        const float to[2] = {0.15f * kMonthRadius * dx, 0.15f * kMonthRadius * dy};
        if (AddDialLine(monthDial_, d + kMonthRadius * dx, d + kMonthRadius * dy, from, to, 1,
                        kMonthColour) == nullptr)
            return false;
    }
    if (!AddDialDisc(monthDial_, d, 6, kMonthColour)) return false;
    monthHand_ = AddDialHand(monthDial_, d, 2, kMonthRadius, -1, kMonthHandColour);
    return monthHand_ != nullptr;
}

bool ClockWidget::Create(gfx::IDevice* device) {
    device_ = device;
    // The steps sit in a lambda so that each early return still reaches Relayout below. Items made
    // before a failure stay in their members, and Layout checks the pointers it needs.
    const bool made = [&] {
        const SDialogLayout l = CurrentDialogLayout();
        const int32_t size[2] = {l.width, l.height};
        IWidgetHost& host = WidgetHost();
        if (!CreateGUIWindow(device_, kWindowId, size, &OnWindowTouch,
                             host.GetMainScreenLayer("Lyr[TOP-HOOK]")))
            return false;
        const float sx = ScaleX(), sy = ScaleY();
        // The backdrop hangs directly on the window root and is sized in pixels, while the client
        // layer takes the same extent in layout units. Layout keeps to the same split.
        const float pixels[2] = {sx * static_cast<float>(l.width),
                                 sy * static_cast<float>(l.height)};
        const float black[4] = {0, 0, 0, 1};
        const float origin[2] = {0, 0};
        gfx::IRectangle* back = util::CreateRectItem(pixels, black, origin);
        if (back == nullptr) return false;
        window_->GetRoot()->Add(back, 0);
        background_ = back;
        backdrop_ = back;
        const float rect[4] = {0, 0, static_cast<float>(l.width), static_cast<float>(l.height)};
        if (!CreateClientLayer(rect)) return false;

        face_ = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
        if (face_ == nullptr) return false;
        face_->SetName("Lyr[CLOCK-MECH]");
        face_->SetBoxes(0, 0, kFaceSize, kFaceSize);
        clientLayer_->Add(face_, 0);
        monthDial_ = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
        if (monthDial_ == nullptr) return false;
        monthDial_->SetName("Lyr[MONTHS-MECH]");
        monthDial_->SetBoxes(0, 0, kMonthDialSize, kMonthDialSize);
        SetXY(monthDial_, std::round(45 * sx) + 80, std::round(45 * sy) + 80);
        // The month dial and the date box join the face before BuildDial adds the ticks and hands,
        // so the hands pass over them.
        face_->Add(monthDial_, 0);

        SValueBoxParams box;
        box.parent = face_;
        box.background = true;
        box.size[0] = kDateBoxSize[0], box.size[1] = kDateBoxSize[1];
        box.colour[3] = 0.6f;
        box.bordered = true;
        dateBox_ = CreateValueBox(box);
        // The date box and its label are optional: if either cannot be made, the clock opens
        // without a date and UpdateTime skips the text.
        if (dateBox_ != nullptr) {
            SetXY(dateBox_, kFaceSize - (kDateBoxSize[0] + std::round(70 * sx)),
                  (kFaceSize - kDateBoxSize[1] / sy) * 0.5f);
            gfx::IGUITextLabel* label =
                NewFontLabel(GuiManagerOf(device_), "FreeSans14", 14, kDateColour);
            if (label != nullptr) {
                label->SetName("Lbl[WDATE]");
                dateBox_->Add(label, 0);
                dateLabel_ = label;
            }
        }
        if (!BuildDial() || !BuildMonthDial()) return false;

        sleepButton_ = MakeTimerButton("icon_timer.png", &OnSleepPress, host.HasSleepTimer());
        wakeButton_ = MakeTimerButton("icon_timer_wake.png", &OnWakePress, host.HasWakeAlarm());
        if (sleepButton_ == nullptr || wakeButton_ == nullptr) return false;

        // Registration waits until all required items exist, so a failed build is never seen by
        // the host and gets no events.
        host.SetClockWidget(this);
        host.Subscribe(this, "DEVENT_TYPE__TIMER_WAKE", &OnWakeEvent);
        host.Subscribe(this, "DEVENT_TYPE__TIMER_SLEEP", &OnSleepEvent);
        // Sets the hands and the date now, so the dial does not wait for the first window tick to
        // show the time.
        UpdateTime();
        if (host.ClockWakeLockOption()) {
            host.SetClockWakeLock(true);
            // Remembers that the lock was taken, because the option may have changed by the time
            // the destructor has to release it.
            wakeLock_ = 1;
        }
        host.ShowSideBorders(false);
        return true;
    }();
    Relayout();
    return made;
}

void ClockWidget::UpdateTime() {
    const std::time_t now = g_clockTimeSource != nullptr ? g_clockTimeSource() : std::time(nullptr);
    const SClockTime t = LocalClockTime(now);
    // The date text and the month hand depend on the day, so they are left alone on the ordinary
    // once-a-second updates.
    if (t.day != last_.day) {
        char key[32];
        // For Wednesday the 5th, weekday 3 gives the key LBL__WDAY_2, and the text becomes the
        // upper-case day name, two spaces and 5.
        std::snprintf(key, sizeof key, "LBL__WDAY_%d", WeekdayKeyIndex(t.weekday));
        const std::string text = util::Texts().GetLocalizedText(key) + "  " + std::to_string(t.day);
        dateText_ = UpperText(text.c_str(), nullptr, false);
        if (dateLabel_ != nullptr && dateBox_ != nullptr) {
            dateLabel_->SetText(dateText_.data, dateText_.length(), 0);
            const float height = dateLabel_->GetTextSize()[1];
            const float width = dateLabel_->GetTextWidth();
            dateLabel_->SetBoxes(0, 0, width, height);
            // Centres the text in the 100 by 36 box; the height is taken as pixels and so divided
            // by the scale. A text 60 wide and 28 high at a vertical scale of 2 lands at (20, 11).
            SetXY(dateLabel_, (kDateBoxSize[0] - width) * 0.5f,
                  kDateBoxSize[1] * 0.5f - height * 0.5f / ScaleY());
        }
        TurnHand(monthHand_, MonthHandRotation(t.year, t.month, t.day));
    }
    if (t.second != last_.second || t.minute != last_.minute || t.hour != last_.hour) {
        const SClockHands h = ClockHandRotations(t.hour, t.minute, t.second);
        TurnHand(secondHand_, h.second);
        TurnHand(secondTail_, h.tail);
        TurnHand(minuteHand_, h.minute);
        TurnHand(hourHand_, h.hour);
        // Standing inside the time comparison, the blink flips once for each new second, however
        // often ticks or layout events call this method.
        if (blink_ && sleepButton_ != nullptr)
            sleepButton_->SetValue(sleepButton_->GetValue() != 0 ? 0 : 1, 0);
    }
    // Stored last, since both comparisons above need the previous time.
    last_ = t;
}

void ClockWidget::Layout() {
    if (window_ == nullptr || clientLayer_ == nullptr || face_ == nullptr) return;
    const SDialogLayout l = CurrentDialogLayout();
    const float sx = ScaleX(), sy = ScaleY();
    const float w = static_cast<float>(l.width), h = static_cast<float>(l.height);
    if (background_ != nullptr) background_->SetBoxes(0, 0, sx * w, sy * h);
    SetXY(clientLayer_, 0, 0);
    clientLayer_->SetBoxes(0, 0, w, h);
    // Half of the space left over on each axis, which is also the margin the buttons are centred
    // in below. An 800 by 480 layout gives fx = 160 and fy = 0.
    const float fx = (w - kFaceSize) * 0.5f, fy = (h - kFaceSize) * 0.5f;
    SetXY(face_, fx, fy);
    if (sleepButton_ == nullptr || wakeButton_ == nullptr) return;
    const float bw = WidthInUnits(sleepButton_), bh = HeightInUnits(sleepButton_);
    if (l.compact) {
        SetXY(sleepButton_, 30, 30);
        SetXY(wakeButton_, w - 60, 30);
    } else if (l.mode == kClockWideMode) {
        // Each button is centred in a side margin. With w = 800 and a button 40 wide, sleep starts
        // at 80 - 20 = 60 and wake at 480 + 240 - 20 = 700.
        SetXY(sleepButton_, fx * 0.5f - bw * 0.5f, (h - bh) * 0.5f);
        SetXY(wakeButton_, kFaceSize + 0.75f * (w - kFaceSize) - bw * 0.5f, (h - bh) * 0.5f);
    } else {
        // Sleep goes in the middle of the margin above the dial and wake in the one below, y
        // growing upwards. With h = 800, fy = 160 and a button 40 high they start at 700 and 60.
        SetXY(sleepButton_, (w - bw) * 0.5f, h - (bh + fy) * 0.5f);
        SetXY(wakeButton_, (w - bw) * 0.5f, (fy - bh) * 0.5f);
    }
}

uint32_t ClockWidget::OnWindowEvent(const gfx::SGUIWindowEvent* event) {
    if (event == nullptr) return 1;
    // Copied: the base handler deletes the dialog on its closed event.
    const int32_t type = static_cast<int32_t>(event->type);
    const uint32_t code = event->params[0];
    const uint32_t handled = IDialogWindow::OnWindowEvent(event);
    // Leaves without touching a member, as the object may no longer exist after the base handler
    // has run.
    if (handled == 0) return 0;
    if (type == kWindowLayout) {
        UpdateTime();
        Layout();
    } else if (type == kWindowMessage && code == kEventClose) {
        // Must be noted before closing starts, because the destructor reads it to decide whether
        // to restore the interface.
        restoreVisibility_ = WidgetHost().GetUiVisibility() != kClockNormalUi ? 1 : 0;
        OnBack(true);
    } else if (type == kWindowTick) {
        UpdateTime();
    }
    return handled;
}

gfx::SEventAnswer ClockWidget::OnWindowTouch(void* event, gfx::IObject* object) {
    const auto* e = static_cast<const gfx::SGUIEvent*>(event);
    ClockWidget* clock = ClockOfItem(object);
    // Acts on the press alone; the other touch events of the same tap get the same answer but
    // change nothing.
    if (clock != nullptr && e != nullptr && (e->flags & gfx::GUIEVENT_PRESS) != 0) {
        IWidgetHost& host = WidgetHost();
        clock->restoreVisibility_ = host.GetUiVisibility() != kClockNormalUi ? 1 : 0;
        host.HapticFeedback();
        clock->Close(true);
    }
    return {1, 0};
}

void ClockWidget::OnSleepPress(int32_t, gfx::IRenderable* button) {
    IWidgetHost& host = WidgetHost();
    // The button's value is taken from the host, not from the press, so it shows whether a timer
    // is running and not how often it was tapped.
    if (auto* b = dynamic_cast<gfx::IGUIButton*>(button)) b->SetValue(host.HasSleepTimer(), 0);
    host.OpenSleepTimerDialog();
    host.HapticFeedback();
}

void ClockWidget::OnWakePress(int32_t, gfx::IRenderable* button) {
    IWidgetHost& host = WidgetHost();
    // Read once, so that the value shown and the choice between cancelling and opening the dialog
    // rest on the same state.
    const bool set = host.HasWakeAlarm();
    if (auto* b = dynamic_cast<gfx::IGUIButton*>(button)) b->SetValue(set ? 1 : 0, 0);
    if (set)
        host.CancelWakeAlarm();
    else
        host.OpenWakeTimerDialog();
    host.HapticFeedback();
}

void ClockWidget::OnWakeEvent(void* listener, const void* argument) {
    // The cast is right only for the exact ClockWidget address given at subscription; the class
    // has two bases, so a base pointer could differ from it.
    auto* clock = static_cast<ClockWidget*>(listener);
    const auto* arg = static_cast<const IWidgetHost::SBusArgument*>(argument);
    if (clock == nullptr || arg == nullptr || clock->wakeButton_ == nullptr) return;
    clock->wakeButton_->SetValue(static_cast<int32_t>(arg->value), 0);
}

void ClockWidget::OnSleepEvent(void* listener, const void* argument) {
    auto* clock = static_cast<ClockWidget*>(listener);
    const auto* arg = static_cast<const IWidgetHost::SBusArgument*>(argument);
    if (clock == nullptr || arg == nullptr) return;
    // A value of -1 starts the blinking and leaves the button's visibility alone; UpdateTime does
    // the flipping.
    if (arg->value == -1) {
        clock->blink_ = 1;
        return;
    }
    clock->blink_ = 0;
    // Writing the value also undoes whatever phase the blink stopped in. The button stays visible
    // only for a value of 1.
    SetTimerButton(clock->sleepButton_, static_cast<int32_t>(arg->value), arg->value == 1);
}

}  // namespace ovix::mp::ui
