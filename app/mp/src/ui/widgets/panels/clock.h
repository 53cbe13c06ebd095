// The standby clock: a full-screen analog dial drawn from line and disc
// primitives (60 ticks, hour, minute and second hands, a small month dial, a
// weekday-and-day box) with round buttons for the sleep timer and the wake
// alarm. The player shows it when its interface leaves the normal state; a
// tap anywhere closes it and brings the normal interface back.
//
// The dial's angles are plain functions of the local time, so they can be
// checked without a screen. The widget reads the time through a replaceable
// source (the process clock by default).
//
// While it lives the widget holds a player interface lock (the main screen
// stays hidden).
//
// Ownership: the dialog framework owns the widget; the widget host keeps a
// plain pointer to it while it lives. Threads: the main thread inside the
// player's frame.
#pragma once

#include <cstdint>
#include <ctime>

#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/list_view_dialog.h"
#include "util/time/time_text.h"

namespace ovix::gfx {
class IGUIButton;
class IGUITextLabel;
class IRenderableGroup;
class ISmoothLine;
}  // namespace ovix::gfx

namespace ovix::mp::ui {

// The local time as the clock shows it.
using SClockTime = util::SLocalTime;

// The hands' rotations about the z axis in degrees (counter-clockwise; the
// hands are drawn pointing at 12 o'clock).
struct SClockHands {
    float second = 0;
    float tail = 0;
    float minute = 0;
    float hour = 0;
};

SClockHands ClockHandRotations(int32_t hour, int32_t minute, int32_t second);
// Days of a month of the Gregorian calendar (0 for a month outside 1-12).
int32_t DaysInMonth(int32_t year, int32_t month);
// The month hand's rotation: it moves through each month by the day.
float MonthHandRotation(int32_t year, int32_t month, int32_t day);
// The index of the weekday's name key "LBL__WDAY_%d": 0 Monday to 6 Sunday.
int32_t WeekdayKeyIndex(int32_t weekday);
// The record of a point in time in the process's local time zone.
SClockTime LocalClockTime(std::time_t when);

class IClockWidget : public IDialogWindow {};

class ClockWidget final : public IClockWidget, public PlayerUILock {
public:
    static constexpr const char* kWindowId = "CLOCK-WDGT";
    // The user event that closes the clock.
    static constexpr uint32_t kEventClose = 0;

    using TimeSource = std::time_t (*)();
    // Replaces where the clock reads the time (null: the process clock).
    static void SetTimeSource(TimeSource source);

    ClockWidget();
    ~ClockWidget() override;

    // Opens a new clock (null when it cannot be made).
    static IClockWidget* Show();

    bool Create(ovix::gfx::IDevice* device) override;
    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;

    static ovix::gfx::SEventAnswer OnWindowTouch(void* event, ovix::gfx::IObject* object);
    static void OnSleepPress(int32_t value, ovix::gfx::IRenderable* button);
    static void OnWakePress(int32_t value, ovix::gfx::IRenderable* button);
    static void OnWakeEvent(void* listener, const void* argument);
    static void OnSleepEvent(void* listener, const void* argument);

    // State the tests read.
    const SClockTime& LastTime() const { return last_; }
    ovix::gfx::IRenderableGroup* Face() { return face_; }
    ovix::gfx::IRenderableGroup* MonthDial() { return monthDial_; }
    ovix::gfx::ISmoothLine* HourHand() { return hourHand_; }
    ovix::gfx::ISmoothLine* MinuteHand() { return minuteHand_; }
    ovix::gfx::ISmoothLine* SecondHand() { return secondHand_; }
    ovix::gfx::ISmoothLine* SecondTail() { return secondTail_; }
    ovix::gfx::ISmoothLine* MonthHand() { return monthHand_; }
    ovix::gfx::IGUIButton* SleepButton() { return sleepButton_; }
    ovix::gfx::IGUIButton* WakeButton() { return wakeButton_; }
    ovix::gfx::IGUITextLabel* DateLabel() { return dateLabel_; }
    bool Blinking() const { return blink_ != 0; }
    bool HoldsWakeLock() const { return wakeLock_ != 0; }

private:
    bool BuildDial();
    bool BuildMonthDial();
    ovix::gfx::IGUIButton* MakeTimerButton(const char* icon, ovix::gfx::GUIValueCallback press,
                                           bool on);
    void UpdateTime();
    void Layout();

    ovix::gfx::IRenderable* background_ = nullptr;
    ovix::gfx::IRenderableGroup* face_ = nullptr;
    ovix::gfx::IRenderableGroup* monthDial_ = nullptr;
    ovix::gfx::IRenderableGroup* dateBox_ = nullptr;
    ovix::gfx::ISmoothLine* hourHand_ = nullptr;
    ovix::gfx::ISmoothLine* minuteHand_ = nullptr;
    ovix::gfx::ISmoothLine* secondHand_ = nullptr;
    ovix::gfx::ISmoothLine* secondTail_ = nullptr;
    ovix::gfx::ISmoothLine* monthHand_ = nullptr;
    ovix::gfx::IGUIButton* sleepButton_ = nullptr;
    ovix::gfx::IGUIButton* wakeButton_ = nullptr;
    ovix::gfx::IGUITextLabel* dateLabel_ = nullptr;
    // The date text the label references.
    oxa::strings::fstring<unsigned short> dateText_;
    SClockTime last_;
    uint8_t restoreVisibility_ = 0;
    uint8_t blink_ = 0;
    uint8_t wakeLock_ = 0;
};

}  // namespace ovix::mp::ui
