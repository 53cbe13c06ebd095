// The play controls' middle band: the time labels with the position slider
// between them, the slider's markers, and the format panel above the slider
// with the bitrate window and the "more" button that switches the panel.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ovixgfx/button.h"
#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/event_hook.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "ovixgfx/texture.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/panels/play_ctrl.h"
#include "uikit/gfx_objects.h"
#include "uikit/image_items.h"
#include "uikit/screen_layout.h"
#include "util/output_format.h"
#include "util/text.h"
#include "util/units/unit_labels.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

// Labels receive a pointer to this text through SetTextRef, so it must live as long as any label
// may show it; a string literal does.
constexpr const char* kNoTime = "--:--";
constexpr const char* kFormatFont = "FreeSansBold10";
// The index is shared with formatLabels_: 0 is the bit depth, 1 the rate, 2 the bitrate (or the
// channel text for the output format) and 3 the format name. UpdateBitrate and FillFormatPanel
// rely on this order.
constexpr const char* kFormatLabelNames[4] = {"Lbl[BITS]", "Lbl[FREQ-HZ]", "Lbl[BITRATE]",
                                              "Lbl[FORMAT]"};

// Adds a reading to a sum of readings and their count; a sum that would
// overflow starts again at the reading.
template <class Count>
void AddReading(uint32_t& sum, Count& count, uint32_t reading) {
    // Unsigned addition wraps, so a result below the old sum means an overflow. With a sum of
    // 4294967290 and a reading of 10, next is 4; the sum becomes 10 and the count 1, which keeps
    // sum / count a real average.
    const uint32_t next = sum + reading;
    if (next < sum) {
        sum = reading;
        count = 1;
    } else {
        sum = next;
        ++count;
    }
}

// Returns 0 for a null label or one without a text size, so callers can use the result unchecked.
float TimeLineHeight(gfx::IGUITextLabel* label) {
    const float* size = label != nullptr ? label->GetTextSize() : nullptr;
    return size != nullptr ? size[1] : 0;
}

// The label's boxes fit its text; the touch area grows by `grow` above and
// below.
void FitLabel(gfx::IGUITextLabel* label, float grow) {
    if (label == nullptr) return;
    const float w = label->GetTextWidth(), h = TimeLineHeight(label);
    label->SetBoxes(0, 0, w, h);
    // SetBoxes has to come first, because the growth is added to the event box as it stands after
    // that call.
    label->eventBox[1] -= grow;
    label->eventBox[3] += grow;
    label->AddFlags(gfx::DIRTY_EVENT_BOX);
}

// The label refers to the text instead of copying it, so the caller must keep the text alive until
// the label gets another. A null text shows as kNoTime.
void SetTextRef(gfx::IGUITextLabel* label, const char* text) {
    if (label == nullptr) return;
    if (text == nullptr) text = kNoTime;
    label->SetTextRef(text, static_cast<uint32_t>(std::strlen(text)), 0);
}

void SetWideText(gfx::IGUITextLabel* label, const std::u16string& text) {
    if (label == nullptr) return;
    label->SetText(reinterpret_cast<const unsigned short*>(text.data()),
                   static_cast<uint32_t>(text.size()), 0);
}

// The long channel text of a channel count.
std::string ChannelText(int32_t channels) {
    static const char* const kNames[9] = {"-",   "MONO", "STEREO", "2.1", "4.0",
                                          "4.1", "5.1",  "6.1",    "7.1"};
    if (channels >= 0 && channels <= 8) return kNames[channels];
    char text[16];
    // Counts above 8 are written as one channel after the point and the rest before it, so 10
    // gives "9.1".
    std::snprintf(text, sizeof text, "%d.1", channels - 1);
    return text;
}

}  // namespace

// ---- The bitrate window ----

uint32_t SBitrateStats::Shown() const {
    // Averages the readings of the current window with the smoothed past. smoothedSum is on the
    // scale of a full window, so it is divided by windowSize, while the window that is still
    // filling is divided by its own count. Either half stands alone while the other is empty, and
    // a windowSize of 0 turns the statistics off.
    if (windowSize == 0) return 0;
    if (windowCount == 0) return smoothedSum / windowSize;
    if (smoothedSum == 0) return windowSum / windowCount;
    return (windowSum / windowCount + smoothedSum / windowSize) / 2;
}

// Every field returns to its default, windowSize included, so a size set at run time has to be set
// again afterwards.
void SBitrateStats::Clear() { *this = SBitrateStats{}; }

// Returns true only when the average to show has changed, and writes `shown` only then; on false
// the caller's value stays as it was. The totals and the peak are updated either way, unless
// windowSize is 0.
bool SBitrateStats::Add(uint32_t reading, uint32_t& shown) {
    if (windowSize == 0) return false;
    const uint32_t old = Shown();
    if (windowCount < windowSize) {
        AddReading(windowSum, windowCount, reading);
    } else {
        // A full window is folded into the smoothed sum and the reading opens a new one. With
        // windowSize 4 and readings 100, 200, 300, 400, the sum 1000 moves to smoothedSum; a fifth
        // reading of 500 then shows (500 + 1000 / 4) / 2 = 375. Later folds take the mean of the
        // two sums, so older windows fade by half each time.
        smoothedSum = smoothedSum == 0 ? windowSum : (windowSum + smoothedSum) / 2;
        windowSum = reading;
        windowCount = 1;
    }
    AddReading(runningTotal, readingCount, reading);
    peak = std::max(peak, reading);
    uint32_t value = windowSum / windowCount;
    if (smoothedSum != 0) value = (value + smoothedSum / windowSize) / 2;
    if (value == old) return false;
    shown = value;
    return true;
}

// ---- Times and slider ----

void PlayCtrlWidget::LayoutTimesAndSlider() {
    // The order of the steps matters: label widths decide the track width, the track decides where
    // the slider and its hook go, and the texts come last because they replace the placeholders
    // used for measuring.
    if (timeDone_ == nullptr || timeLeft_ == nullptr || slider_ == nullptr) return;
    gfx::IRenderableGroup* root = window_ != nullptr ? window_->GetRoot() : nullptr;
    const float w = root != nullptr ? WidthInUnits(root) : static_cast<float>(width_);
    const SPlayCtrlFacts facts = WidgetHost().GetPlayCtrlFacts();
    // 1-2. Both labels are sized by the widest text they will show.
    const char* placeholder =
        facts.hourFormat ? (facts.capturing ? "00:00:00.00" : "00:00:00") : "00:00";
    // UpdateTimeTexts does not fit the labels again, so their boxes keep the placeholder's size
    // and the layout does not shift as the digits change.
    for (gfx::IGUITextLabel* label : {timeDone_, timeLeft_}) {
        label->SetTextA(placeholder, static_cast<uint32_t>(std::strlen(placeholder)), 0);
        FitLabel(label, 10);
    }
    // 3.
    timeDone_->SetVisible(1);
    timeLeft_->SetVisible(1);
    slider_->SetVisible(1);
    timeDone_->SetX(kMargin);
    timeLeft_->SetX(w - (WidthInUnits(timeLeft_) + kMargin));
    // The right label's height is the reference: the left label takes it here and the slider is
    // centred on it below.
    timeDone_->SetY(timeLeft_->position.y);
    // 4.
    SetSliderTrack(std::trunc(w - 2 * WidthInUnits(timeLeft_) - 4 * kMargin));
    // 5.
    if (facts.streamWithoutLength || !facts.trackLoaded) {
        timeDone_->SetX((w - WidthInUnits(timeDone_)) / 2);
        if (formatPanel_ != nullptr) timeDone_->SetY(timeDone_->position.y + 10);
        timeLeft_->SetVisible(0);
        slider_->SetVisible(0);
    } else if (sliderTrack_ != nullptr && root != nullptr) {
        slider_->SetX(CenterXInParentUnits(root, sliderTrack_, 1, 3));
        // Lines up the middles of slider and label: a slider 30 high beside a label 14 high at y
        // 100 goes to 92, and both middles are at 107.
        slider_->SetY(timeLeft_->position.y -
                      0.5f * (HeightInUnits(slider_) - HeightInUnits(timeLeft_)));
    }
    if (sliderHook_ != nullptr && sliderTrack_ != nullptr) {
        // The hook lies over the track (it hands its touches to the track's
        // callback while the slider shows), with room to miss it a little.
        const float tw = WidthInUnits(sliderTrack_), th = HeightInUnits(sliderTrack_);
        // The track is the slider's caption and its position is relative to the slider, so the two
        // positions are added.
        SetXY(sliderHook_, slider_->position.x + sliderTrack_->position.x,
              slider_->position.y + sliderTrack_->position.y);
        sliderHook_->SetBoxes(0, 0, tw, th);
        sliderHook_->eventBox[1] -= 20;
        sliderHook_->eventBox[3] += 10;
        sliderHook_->AddFlags(gfx::DIRTY_EVENT_BOX);
    }
    // 6.
    UpdateTimeTexts();
}

void PlayCtrlWidget::UpdateTimeTexts() {
    if (timeDone_ == nullptr || timeLeft_ == nullptr) return;
    const SPlayCtrlFacts facts = WidgetHost().GetPlayCtrlFacts();
    // This can hide the label that LayoutTimesAndSlider has just shown, when there is neither a
    // track nor a capture.
    timeDone_->SetVisible(facts.captureObject || facts.trackLoaded ? 1 : 0);
    // The time mode counts only while the right label shows.
    const int32_t mode = timeLeft_->IsVisible() ? facts.pbTimer : 0;
    const char* left = nullptr;
    const char* right = nullptr;
    switch (mode) {
        case 0:
            left = facts.elapsed, right = facts.remaining;
            break;
        case 1:
            left = facts.remaining, right = facts.elapsed;
            break;
        case 2:
            left = facts.elapsed, right = facts.total;
            break;
        default:
            // An unknown mode leaves both labels and the stored texts as they are.
            return;
    }
    if (left == nullptr) left = kNoTime;
    if (right == nullptr) right = kNoTime;
    timeDoneText_ = left;
    timeLeftText_ = right;
    SetTextRef(timeDone_, left);
    SetTextRef(timeLeft_, right);
}

// Takes the width in layout units and builds a new track image for it. If the image can't be made,
// the old track stays in place and in sliderTrack_.
void PlayCtrlWidget::SetSliderTrack(float width) {
    if (slider_ == nullptr) return;
    const float pixels = width * ScaleX();
    // Layouts call this often; a difference under half a pixel keeps the present track and saves
    // building the image again.
    if (sliderTrack_ != nullptr && std::fabs(BoxWidth(sliderTrack_) - pixels) < 0.5f) return;
    const float size[2] = {pixels, std::round(12 * ScaleY())};
    gfx::ITexture* track = util::CreateImagePanel(device_, "slider2_background.png", size, 2);
    if (track == nullptr) return;
    float c[4];
    GetThemeColour(EThemeColour::SliderDefault, c);
    SetTint(track, c);
    const SProgressCallbacks cb = WidgetHost().GetProgressCallbacks();
    track->SetEventCallback(cb.trackTap);
    slider_->SetCaption(track);
    sliderTrack_ = track;
    GetThemeColour(EThemeColour::SliderProgress, c);
    slider_->ShowProgressLine(c);
}

// Draws one highlight on the slider, with both ends given as fractions of the track's length.
// Stage 1 runs from point A to the current position, stage 2 covers the closed A-B section, and
// any other stage shows the range from `in`. markerCache_ remembers what was drawn last.
void PlayCtrlWidget::UpdateSliderMarkers(int32_t abStage, const SMarkerInputs& in) {
    if (slider_ == nullptr) return;
    // The A-B values are counted in samples, so the length is converted too: 180000 ms at 44100 Hz
    // is 7938000 samples, and a start at sample 2646000 with no offset is drawn at one third.
    const int64_t length = in.durationMs * in.sampleRate / 1000;
    const int64_t offset =
        in.startOffsetMs != -1 && in.offsetFlag ? in.startOffsetMs * in.sampleRate / 1000 : 0;
    float colour[4];
    GetThemeColour(EThemeColour::CommonS, colour, 0.5f);
    if (abStage == 1) {
        if (length <= 0) return;
        // The end follows the playing position, so this stage draws on every call and does not
        // consult the cache.
        slider_->SetHighlight(colour, static_cast<float>(in.abStart - offset) / length,
                              static_cast<float>(in.position - offset) / length);
        markerCache_[0] = 1, markerCache_[1] = 0, markerCache_[2] = 0;
        return;
    }
    if (abStage == 2) {
        // The section is drawn once on entering stage 2; later calls return here until another
        // stage or range has rewritten the cache.
        if (markerCache_[0] == 2 || length <= 0) return;
        slider_->SetHighlight(colour, static_cast<float>(in.abStart - offset) / length,
                              static_cast<float>(in.abStart - offset + in.abLength) / length);
        markerCache_[0] = 2, markerCache_[1] = 0, markerCache_[2] = 0;
        return;
    }
    if (markerCache_[0] == in.rangeId && markerCache_[1] == in.rangeStart &&
        markerCache_[2] == in.rangeExtent)
        return;
    if ((in.rangeStart != 0 || in.rangeExtent != 0) && in.durationMs >= 1) {
        const double d = static_cast<double>(in.durationMs);
        const double from = static_cast<double>(in.rangeStart) / d;
        // The extent is counted relative to the whole duration, so a negative one shortens the
        // range. With a duration of 200000, a start of 50000 and an extent of -100000, the
        // highlight runs from 0.25 to 0.75.
        const double to = (static_cast<double>(in.rangeExtent) + d) / d + from;
        slider_->SetHighlight(colour, static_cast<float>(from), static_cast<float>(to));
    } else {
        // Equal ends leave a highlight of no width, which clears an earlier one.
        slider_->SetHighlight(colour, 0, 0);
    }
    markerCache_[0] = in.rangeId, markerCache_[1] = in.rangeStart, markerCache_[2] = in.rangeExtent;
}

void PlayCtrlWidget::UpdateBitrate() {
    IWidgetHost& host = WidgetHost();
    const SPlayCtrlFacts facts = host.GetPlayCtrlFacts();
    // Only mode 1 shows a bitrate in label 2; in mode 2 the same label holds the channel text,
    // which must not be overwritten.
    if (!facts.variableBitrate || formatPanel_ == nullptr || facts.trackFmt != 1) return;
    uint32_t reading = 0;
    if (!host.GetBitrateReading(reading)) return;
    uint32_t shown = reading;
    // While capturing, the raw reading is shown and the averages are left alone. Otherwise an
    // unchanged average ends the call here and spares the new text and layout.
    if (!facts.capturing && !bitrate_.Add(reading, shown)) return;
    host.SetShownBitrate(shown);
    // The facts are fetched again because those above were taken before the host had the new
    // value.
    const SPlayCtrlFacts after = host.GetPlayCtrlFacts();
    if (gfx::IGUITextLabel* label = formatLabels_[2]) {
        // A copy: the player writes its texts anew for each track, which
        // would leave a reference pointing at freed memory.
        const char16_t* text = after.bitrateText != nullptr ? after.bitrateText : u"";
        label->SetText(reinterpret_cast<const unsigned short*>(text),
                       static_cast<uint32_t>(std::char_traits<char16_t>::length(text)), 0);
        FitLabel(label, 0);
    }
    LayoutFormatPanel();
}

// ---- The format panel ----

bool PlayCtrlWidget::CreateFormatPanel() {
    if (clientLayer_ == nullptr) return false;
    gfx::IGUIManager* gui = GuiManagerOf(device_);
    gfx::IGUIFont* font = GetGuiFont(gui, kFormatFont);
    // The font is checked before anything is built, so a missing one leaves the widget unchanged.
    if (font == nullptr) return false;
    auto* group = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
    if (group == nullptr) return false;
    group->SetName("Lyr[FMT]");
    clientLayer_->Add(group, 0);
    formatPanel_ = group;
    float c[4];
    GetThemeColour(EThemeColour::Label1, c);
    for (int32_t i = 0; i < 4; ++i) {
        auto* label = NewGuiItem<gfx::IGUITextLabel>(gui, gfx::CLSID_GUITextLabel);
        if (label == nullptr) return false;
        label->SetName(kFormatLabelNames[i]);
        label->SetFont(font);
        SetTint(label, c);
        group->Add(label, 0);
        formatLabels_[i] = label;
    }
    // formatPanel_ must be set by now, since ShiftForFormatPanel takes its direction from it.
    ShiftForFormatPanel();
    return true;
}

void PlayCtrlWidget::DestroyFormatPanel() {
    // Without a panel nothing may move: the shift back would have no earlier shift to undo.
    if (formatPanel_ == nullptr) return;
    LetItemGo(clientLayer_, formatPanel_);
    formatPanel_ = nullptr;
    // The labels are children of the group, so their pointers are dropped along with it, and
    // before the layout calls that follow.
    for (gfx::IGUITextLabel*& label : formatLabels_) label = nullptr;
    ShiftForFormatPanel();
}

void PlayCtrlWidget::FillFormatPanel() {
    if (formatPanel_ == nullptr) return;
    for (gfx::IGUITextLabel* label : formatLabels_)
        if (label == nullptr) return;
    IWidgetHost& host = WidgetHost();
    const SPlayCtrlFacts facts = host.GetPlayCtrlFacts();
    // Mode 2 describes the output format, the other modes the track itself. If the host has no
    // output format, the labels keep their texts and are only fitted and placed again.
    if (facts.trackFmt == 2) {
        util::SOutputFormat f;
        if (host.GetOutputFormat(f)) {
            WString bits, rate;
            util::FormatBitDepth(
                f.sampleKind, static_cast<uint32_t>(f.validBits != 0 ? f.validBits : f.bits), bits);
            util::FormatFrequency(static_cast<uint32_t>(f.rate), rate);
            formatLabels_[0]->SetText(bits.data, static_cast<uint32_t>(bits.length()), 0);
            formatLabels_[1]->SetText(rate.data, static_cast<uint32_t>(rate.length()), 0);
            SetWideText(formatLabels_[2], util::Utf16OfLatin1(ChannelText(f.channels).c_str()));
            // One-bit output gets its name from the rate; with a rate that has no name, or with
            // more bits, the label reads "PCM".
            const char* name =
                f.bits == 1 ? util::GetDsdRateName(static_cast<uint32_t>(f.rate)) : nullptr;
            SetWideText(formatLabels_[3], util::Utf16OfLatin1(name != nullptr ? name : "PCM"));
        }
    } else {
        // Copies, not references: the player writes these texts anew when
        // the next track starts, and a label would go on pointing at the
        // freed ones until the panel is filled again.
        const char16_t* texts[3] = {facts.bitsText, facts.rateText, facts.bitrateText};
        for (int i = 0; i < 3; ++i) {
            const char16_t* t = texts[i] != nullptr ? texts[i] : u"";
            formatLabels_[i]->SetText(reinterpret_cast<const unsigned short*>(t),
                                      static_cast<uint32_t>(std::char_traits<char16_t>::length(t)),
                                      0);
        }
        const char* name = facts.formatText != nullptr ? facts.formatText : "";
        formatLabels_[3]->SetTextA(name, static_cast<uint32_t>(std::strlen(name)), 0);
    }
    for (gfx::IGUITextLabel* label : formatLabels_) FitLabel(label, 0);
    LayoutFormatPanel();
}

void PlayCtrlWidget::LayoutFormatPanel() {
    if (formatPanel_ == nullptr || slider_ == nullptr || sliderTrack_ == nullptr) return;
    // The panel is as wide as the track, or 62.5 percent of the widget while the slider is hidden:
    // 300 for a width of 480. Each label is centred in its own quarter.
    const float wp =
        slider_->IsVisible() ? WidthInUnits(sliderTrack_) : static_cast<float>(width_) * 0.625f;
    for (int32_t i = 0; i < 4; ++i) {
        if (formatLabels_[i] == nullptr) continue;
        SetXY(formatLabels_[i], CenterX(formatLabels_[i], 0, i, 4, wp, 0), 4);
    }
    const float h = formatLabels_[0] != nullptr ? HeightInUnits(formatLabels_[0]) : 0;
    formatPanel_->SetBoxes(0, 0, wp, h);
    const float cw = clientLayer_ != nullptr ? WidthInUnits(clientLayer_) : width_;
    // Puts the panel two label heights above the track's top: with the slider at y 100, the track
    // 8 below that and labels 12 high, it goes to 84.
    SetXY(formatPanel_, (cw - wp) / 2, slider_->position.y - 2 * h + sliderTrack_->position.y);
}

void PlayCtrlWidget::ShiftForFormatPanel() {
    const SPlayCtrlFacts facts = WidgetHost().GetPlayCtrlFacts();
    // The move is relative, so it must run exactly once for each panel made or removed; repeated
    // calls would add up. Dividing by ScaleY makes it 10 pixels on screen, which is 5 units at a
    // scale of 2.
    const float c = (formatPanel_ != nullptr ? 10.0f : -10.0f) / ScaleY();
    for (gfx::IRenderable* item :
         {static_cast<gfx::IRenderable*>(slider_), static_cast<gfx::IRenderable*>(timeLeft_),
          static_cast<gfx::IRenderable*>(prevButton_), static_cast<gfx::IRenderable*>(nextButton_),
          static_cast<gfx::IRenderable*>(loopButton_),
          static_cast<gfx::IRenderable*>(recordSettingsButton_),
          static_cast<gfx::IRenderable*>(rating_.layer)})
        if (item != nullptr) item->SetY(item->position.y + c);
    if (timeDone_ != nullptr)
        timeDone_->SetY(timeDone_->position.y + (facts.streamWithoutLength ? 2 * c : c));
    LayoutTransportRow();
    LayoutTimesAndSlider();
}

void PlayCtrlWidget::OnMoreButton(int32_t, gfx::IRenderable* item) {
    PlayCtrlWidget* w = PlayCtrlOf(item);
    auto* button = dynamic_cast<gfx::IGUIButton*>(item);
    if (w == nullptr) return;
    IWidgetHost& host = WidgetHost();
    const SPlayCtrlFacts facts = host.GetPlayCtrlFacts();
    const bool longPress = util::IsClickEvent(button);
    // tapTitleCtrl swaps the two gestures: when it equals the IsClickEvent result, the press opens
    // song management, otherwise it switches the panel. The first case sets the button's value
    // from trackFmt, so it still tells whether a panel mode is on.
    if (facts.tapTitleCtrl == longPress) {
        host.ShowSongManagement();
        if (button != nullptr) button->SetValue(facts.trackFmt != 0 ? 1 : 0, 0);
        host.HapticFeedback();
        return;
    }
    // Presses step through the modes: no panel goes to 1, 1 goes to 2, and 2 goes back to 0.
    int32_t mode = 1;
    if (w->formatPanel_ != nullptr) mode = facts.trackFmt == 2 ? 0 : 2;
    w->DestroyFormatPanel();
    // The host gets the mode before the panel is filled, because FillFormatPanel picks its texts
    // by the host's facts.
    host.SetFormatPanelMode(mode);
    if (mode != 0 && w->CreateFormatPanel()) w->FillFormatPanel();
    if (button != nullptr) button->SetValue(mode != 0 ? 1 : 0, 0);
    host.HapticFeedback();
}

// ---- The time labels ----

gfx::SEventAnswer PlayCtrlWidget::OnTimeLabelTouch(void* event, gfx::IObject* object) {
    auto* e = static_cast<gfx::SGUIEvent*>(event);
    PlayCtrlWidget* w = PlayCtrlOf(object);
    if (e == nullptr || w == nullptr) return {0, 0};
    const uint64_t time = e->time != 0 ? e->time : w->FrameTime();
    IWidgetHost& host = WidgetHost();
    if (e->flags == gfx::GUIEVENT_PRESS) {
        // Capturing the three phases keeps the rest of the gesture coming to this label when the
        // finger slides off it; the release gives them back.
        if (e->pointer != nullptr)
            for (uint32_t phase = 1; phase <= 3; ++phase)
                e->pointer->SetCapture(phase, object->GetId());
        w->timePressTime_ = static_cast<int64_t>(time);
        if (host.GetPlayCtrlFacts().hasListOrTrack) host.PostTrackPositionHold(kLongPressMs);
        return {1, object->GetId()};
    }
    if (e->flags == gfx::GUIEVENT_RELEASE && e->target == object->GetId()) {
        if (e->pointer != nullptr)
            for (uint32_t phase = 1; phase <= 3; ++phase) e->pointer->SetCapture(phase, 0);
        // A short press switches the font and cancels the hold posted at the press. Pressed at
        // 5000, a release at 5999 still counts as short; one at 6000 leaves the hold to take its
        // course.
        if (static_cast<int64_t>(time) - w->timePressTime_ <= 999) {
            host.CancelTrackPositionHold();
            w->ToggleTimeFont();
        }
        w->Touched(time);
        return {1, object->GetId()};
    }
    return {0, 0};
}

void PlayCtrlWidget::ToggleTimeFont() {
    if (timeDone_ == nullptr || timeLeft_ == nullptr) return;
    // The present size is read from the measured line height, so no separate flag is needed here:
    // below 15 the small font is in use and the large one comes next.
    const bool large = std::lround(TimeLineHeight(timeDone_)) < 15;
    IWidgetHost& host = WidgetHost();
    host.SetLargeTimerLabel(large);
    gfx::IGUIFont* font = GetGuiFont(GuiManagerOf(device_), GetFontName(large ? 18 : 14, true));
    if (font == nullptr) return;
    timeDone_->SetFont(font);
    timeLeft_->SetFont(font);
    // The other font changes the label widths, so the track and slider have to be measured and
    // placed again.
    LayoutTimesAndSlider();
}

}  // namespace ovix::mp::ui
