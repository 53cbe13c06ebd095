#include "ui/widgets/meters/rms.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/line_group.h"
#include "ovixgfx/material.h"
#include "ovixgfx/texture.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/side_slide.h"
#include "ui/widgets/widget_host.h"
#include "uikit/dsp_window.h"
#include "uikit/gfx_objects.h"
#include "uikit/image_items.h"
#include "util/player_context.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace needle {

float LevelDb(bool present, float x) {
    if (!present) return kNoLevelDb;
    return 10.0f * std::log10(2.0f * x);
}

void SBallistics::Step(float level, uint32_t dt) {
    if (level > held) held = std::clamp(level, kFloorDb, kTopDb);
    const bool rising = held > meter;
    const float rate = rising ? 0.05f : -0.0125f;
    meter = std::clamp(meter + rate * static_cast<float>(dt), kFloorDb, kTopDb);
    if (rising && meter >= held) {
        meter = held;
        held = kFloorDb;
    }
}

float NeedleDegrees(float meter) { return -1.904762f * meter - 54.285713f; }

float TickDegrees(float db) { return 35.714286f - 1.9047619f * db; }

std::string ReadoutText(float shown, const std::string& unit) {
    char text[16];
    std::snprintf(text, sizeof text, "%d %s", static_cast<int>(std::lround(shown)), unit.c_str());
    return text;
}

}  // namespace needle

namespace {

constexpr uint32_t kMeterCaptureCounts = 0x04;
constexpr float kPi = 3.14159265358979f;
constexpr float kRadius = 120;         // the dB scale's inner edge, units from the centre
constexpr float kPercentRadius = 100;  // the percent scale's
// The dB values that get a long mark and a label.
constexpr int32_t kLabelledDb[] = {-60, -51, -42, -33, -25, -18, -12, -7, -3, 0, 3};
constexpr float kLabelShift[] = {-10, -10, -10, -10, -10, -10, -10, -5, -2.5f, 0, 0};

float Radians(float degrees) { return degrees * kPi / 180; }

gfx::ILineGroup* NewLines(float width, const float colour[4]) {
    ovix::auto_deref_ptr<gfx::ILineGroup> lines(
        util::CreateGfxObject<gfx::ILineGroup>(gfx::CLSID_LineGroup));
    if (!lines) return nullptr;
    // Marks and needle are placed in the face's box units, as its labels
    // are: the group scales them with the face at every screen size.
    const gfx::SVertexGroupDesc desc = {GL_LINES, gfx::VB_DYNAMIC, 0, 0};
    if (lines->Init(&desc) != 0) return nullptr;
    util::SetLineMaterial(lines.get(), colour, width);
    return lines.detach();
}

// A radial mark from `inner` pixels outwards by `length` at `degrees`.
void AddMark(gfx::ILineGroup* lines, const float centre[2], float degrees, float inner,
             float length) {
    const float c = std::cos(Radians(degrees)), s = std::sin(Radians(degrees));
    const gfx::SVertex3D a = {centre[0] + c * inner, centre[1] + s * inner, 0, 1, 1, 1, 1, 0, 0};
    const gfx::SVertex3D b = {
        centre[0] + c * (inner + length), centre[1] + s * (inner + length), 0, 1, 1, 1, 1, 0, 0};
    lines->AddLine(&a, &b);
}

gfx::IGUITextLabel* NewLabel(gfx::IDevice* device, const char* font, const float colour[4],
                             const char* text) {
    gfx::IGUIManager* gui = GuiManagerOf(device);
    auto* label = NewGuiItem<gfx::IGUITextLabel>(gui, gfx::CLSID_GUITextLabel);
    if (label == nullptr) return nullptr;
    label->SetFont(GetGuiFont(gui, font));
    SetTint(label, colour);
    label->SetTextA(text, static_cast<uint32_t>(std::char_traits<char>::length(text)), 0);
    const float* ts = label->GetTextSize();
    label->SetBoxes(0, 0, label->GetTextWidth(), ts != nullptr ? ts[1] : 0);
    return label;
}

void SetMeterAlpha(gfx::IRenderable* item, float alpha) {
    gfx::SMaterial* m = item != nullptr ? item->GetMaterial() : nullptr;
    if (m == nullptr) return;
    gfx::SMaterial copy = *m;
    copy.colour[3] = alpha;
    copy.flags |= gfx::MATERIAL_COLOUR | gfx::MATERIAL_BLEND;
    item->SetMaterial(&copy);
}

}  // namespace

RmsWidget::RmsWidget() {
    IWidgetHost& host = WidgetHost();
    height_ = static_cast<int32_t>(std::round(180 / ScaleY()));
    width_ = CurrentDialogLayout().width;
    state_.held = host.IsAudioActive() ? needle::kFloorDb : needle::kTopDb;
    unit_ = util::Texts().GetLocalizedText("LBL__SI_DB");
    flags_ |= kOwnGeometry;
    host.SetRmsWidget(this);
}

RmsWidget::~RmsWidget() {
    IWidgetHost& host = WidgetHost();
    if (host.GetRmsWidget() == this) host.SetRmsWidget(nullptr);
    host.UnsubscribeAll(this);
    SetSlideFrames(false);
    if (liveRequest_ != 0) host.CancelFrameInterval(liveRequest_);
}

void RmsWidget::SetSlideFrames(bool on) { KeepFrameInterval(slideRequest_, on, 10); }

// The 16 ms frames the meter moves by: kept while audio plays or the meter
// still moves, given back once it is at rest with nothing playing (an idle
// player then sleeps), asked for again when playback starts.
void RmsWidget::KeepLiveFrames(bool shown) {
    KeepFrameInterval(liveRequest_, active_ != 0 || (shown && Moving()), 16);
}

// At rest once the needle is down and its read-out has caught up.
bool RmsWidget::Moving() const {
    return state_.meter != needle::kFloorDb ||
           std::lround(state_.shown) != std::lround(state_.meter);
}

bool RmsWidget::PageShows() {
    IWidgetHost& host = WidgetHost();
    gfx::IRenderableGroup* page = host.GetDisplayLayer(false);
    return page != nullptr && page->IsVisible() && host.GetScreenPage() == 0;
}

// The same rule as the frames it keeps: a shown meter moving with nothing
// playing has them until it rests, so this answer turns false in time.
bool RmsWidget::IsMovingToRest() { return active_ == 0 && PageShows() && Moving(); }

void RmsWidget::PlaceVertically() {
    IWidgetHost& host = WidgetHost();
    const SDialogLayout l = CurrentDialogLayout();
    const bool square = l.width == l.height;
    const float a = host.GetPlayControls() != nullptr && !l.wide && !square ? 250.0f : 60.0f;
    restY_ = a / ScaleY() + 10;
    if (window_ != nullptr && window_->GetRoot() != nullptr) {
        gfx::IRenderableGroup* root = window_->GetRoot();
        SetXY(root, root->position.x, restY_);
    }
}

bool RmsWidget::CreateWindow() {
    const int32_t size[2] = {width_, height_};
    if (!CreateGUIWindow(device_, kWindowId, size, &OnTouch, WidgetHost().GetDisplayLayer(false)))
        return false;
    PlaceVertically();
    BuildFace();
    gfx::IRenderableGroup* root = window_->GetRoot();
    SetXY(root, restX_, restY_);
    GrowHitBox(root, 20);
    return true;
}

bool RmsWidget::BuildFace() {
    gfx::IRenderableGroup* root = window_->GetRoot();
    const float sx = ScaleX(), sy = ScaleY();
    const float w = sx * static_cast<float>(width_), h = sy * static_cast<float>(height_);
    root->SetBoxes(0, 0, w, h);
    const float size[2] = {w, h}, origin[2] = {0, 0};
    display_ = util::CreateDspWindow(root, size, origin, nullptr, false);
    if (display_ == nullptr) return false;
    // Over the album art: the picture shows through.
    util::SetDspWindowBackdrop(display_, util::kOverArtVeil);
    face_ = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
    if (face_ == nullptr) return false;
    face_->SetName("Lyr[RMS-MECH]");
    face_->SetBoxes(0, 0, w, h);
    root->Add(face_, 0);

    float text[4], accent[4], alert[4];
    GetThemeColour(EThemeColour::CommonD, text, 1);
    GetThemeColour(EThemeColour::CommonS, accent, 1);
    GetThemeColour(EThemeColour::CommonA, alert, 1);
    // The pivot in the marks' box units, and where children placed by
    // position find it: positions stretch by the screen's sides, boxes by
    // its scale, so the two differ where the sides scale unlike.
    const float centre[2] = {w * 0.5f, 10};
    const float pivot_x = centre[0] / sx;

    valueLabel_ = NewLabel(device_, "FreeSansBold12", text, "0");
    if (valueLabel_ == nullptr) return false;
    valueLabel_->SetDebugName("Lbl[RMS-VALUE]");
    face_->Add(valueLabel_, 0);

    // The dB scale: one mark a dB, long ones at the labelled values, the
    // marks above 0 dB in the alert colour.
    ovix::auto_deref_ptr<gfx::ILineGroup> marks(NewLines(3, text));
    ovix::auto_deref_ptr<gfx::ILineGroup> hot(NewLines(3, alert));
    if (!marks || !hot) return false;
    for (int32_t k = -60; k <= 3; ++k) {
        const bool labelled =
            std::find(std::begin(kLabelledDb), std::end(kLabelledDb), k) != std::end(kLabelledDb);
        const float length = (labelled ? 0.075f : 0.015f) * kRadius;
        AddMark((k > 0 ? hot : marks).get(), centre, needle::TickDegrees(static_cast<float>(k)),
                kRadius, length);
    }
    for (ovix::auto_deref_ptr<gfx::ILineGroup>* lines : {&marks, &hot}) {
        (*lines)->SetBoxes(0, 0, w, h);
        (*lines)->Commit();
        face_->Add(lines->detach(), 0);  // the face's now
    }
    for (size_t j = 0; j < std::size(kLabelledDb); ++j) {
        const float theta = Radians(needle::TickDegrees(static_cast<float>(kLabelledDb[j])));
        char number[8];
        std::snprintf(number, sizeof number, "%d", kLabelledDb[j]);
        gfx::IGUITextLabel* label =
            NewLabel(device_, "FreeSansBold10", kLabelledDb[j] == 3 ? alert : text, number);
        if (label == nullptr) return false;
        SetXY(label, pivot_x + 1.18f * (kRadius * std::cos(theta) / sx + kLabelShift[j]),
              10 + 141.6f * std::sin(theta) / sy);
        face_->Add(label, 0);
    }

    // The percent scale inside it.
    ovix::auto_deref_ptr<gfx::ILineGroup> percent(NewLines(2, accent));
    ovix::auto_deref_ptr<gfx::ILineGroup> over(NewLines(2, alert));
    if (!percent || !over) return false;
    for (int32_t p = 0; p <= 100; p += 10) {
        const float length = (p % 20 == 0 ? 0.065f : 0.015f) * kPercentRadius;
        AddMark(percent.get(), centre, 150 - 1.045f * static_cast<float>(p), kPercentRadius,
                length);
    }
    AddMark(over.get(), centre, 30, kPercentRadius, 0.065f * kPercentRadius);
    for (ovix::auto_deref_ptr<gfx::ILineGroup>* lines : {&percent, &over}) {
        (*lines)->SetBoxes(0, 0, w, h);
        (*lines)->Commit();
        face_->Add(lines->detach(), 0);  // the face's now
    }
    for (int32_t p = 0; p <= 100; p += 20) {
        const float theta = Radians(150 - 1.045f * static_cast<float>(p));
        const float shift = (p == 40 || p == 100) ? -10.0f : -5.0f;
        char number[12];
        std::snprintf(number, sizeof number, "%d", p);
        gfx::IGUITextLabel* label = NewLabel(device_, "FreeSansBold8", text, number);
        if (label == nullptr) return false;
        SetXY(label, pivot_x + 0.8333333f * (kPercentRadius * std::cos(theta) / sx + shift),
              centre[1] + 83.33333f * std::sin(theta) / sy);
        face_->Add(label, 0);
    }

    // The needle: a line from the pivot up, turned with its group.
    needleGroup_ = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
    if (needleGroup_ == nullptr) return false;
    needleGroup_->SetName("Lyr[RMS-NEEDLE]");
    SetXY(needleGroup_, pivot_x, centre[1]);
    root->Add(needleGroup_, 0);
    float needle_colour[4];
    GetThemeColour(EThemeColour::CommonS, needle_colour, 0.9f);
    needle_ = NewLines(3, needle_colour);
    if (needle_ == nullptr) return false;
    const gfx::SVertex3D a = {0, 0, 0, 1, 1, 1, 1, 0, 0};
    const gfx::SVertex3D b = {0, 130, 0, 1, 1, 1, 1, 0, 0};
    needle_->AddLine(&a, &b);
    needle_->SetBoxes(-1.5f, 0, 1.5f, 130);
    needle_->Commit();
    needleGroup_->Add(needle_, 0);
    const gfx::vec3 turn = {0, 0, needle::NeedleDegrees(state_.meter)};
    needleGroup_->SetRotation(&turn);

    // The clip LED, off and on, in the top-right corner.
    const float led_size[2] = {20, 20};
    ledOff_ = util::CreateImageItem(device_, "led_rd_off.png", led_size);
    ledOn_ = util::CreateImageItem(device_, "led_rd_on.png", led_size);
    const float corner[2] = {-10, -10};
    // Aligned in the display's size in units, as the LED measures its own:
    // the display's box is stretched, and its far corner by the box lay
    // past the screen's edge where the sides scale unlike.
    const float room[2] = {WidthInUnits(display_), HeightInUnits(display_)};
    if (ledOff_ != nullptr) {
        ledOff_->Align(gfx::ALIGN_RIGHT | gfx::ALIGN_TOP, room, corner);
        display_->Add(ledOff_, 0);
    }
    if (ledOn_ != nullptr) {
        float led[4];
        GetThemeColour(EThemeColour::ButtonLed, led, 1);
        led[3] = 0;
        SetTint(ledOn_, led);
        ledOn_->Align(gfx::ALIGN_RIGHT | gfx::ALIGN_TOP, room, corner);
        display_->Add(ledOn_, 0);
    }
    return true;
}

bool RmsWidget::Create(gfx::IDevice* device) {
    if (!IDialogWindow::Create(device)) return false;
    IWidgetHost& host = WidgetHost();
    SubscribeMeterEvents<&RmsWidget::PlaceVertically>(host);
    if (!host.IsUiSuspended()) RefreshActive();
    if (liveRequest_ == 0) host.RequestFrameInterval(liveRequest_, 16);
    slide_.lastActivity = FrameTime();
    return true;
}

void RmsWidget::RefreshActive() {
    IWidgetHost& host = WidgetHost();
    active_ = (host.IsAudioActive() || (host.GetCaptureState() & kMeterCaptureCounts) != 0) ? 1 : 0;
    KeepLiveFrames(true);
}

void RmsWidget::OnFrameTick(uint64_t time, uint32_t dt) {
    const SSideSlide::EStep done = SlideSideways(
        *this, slide_, targetX_, static_cast<float>(width_), dt, time, EGonePlace::kWhereItWent);
    if (done == SSideSlide::EStep::kGone || done == SSideSlide::EStep::kArrived)
        SetSlideFrames(false);
    // The meter moves only while the main screen's display page shows (the
    // screen rests on the first page, or moves between pages).
    IWidgetHost& host = WidgetHost();
    if (!PageShows()) {
        // A hidden meter does not move: it asks for frames only for playback.
        KeepLiveFrames(false);
        return;
    }
    float x = 0;
    const bool present = host.ReadAnalyserLevel(x);
    const uint32_t step = host.GetFrameStep();
    state_.Step(needle::LevelDb(present, x), step);
    if (needleGroup_ != nullptr) {
        const gfx::vec3 turn = {0, 0, needle::NeedleDegrees(state_.meter)};
        needleGroup_->SetRotation(&turn);
    }
    state_.Smooth();
    if (valueLabel_ != nullptr && face_ != nullptr) {
        const std::string text = needle::ReadoutText(state_.shown, unit_);
        valueLabel_->SetTextA(text.c_str(), static_cast<uint32_t>(text.size()), 0);
        float colour[4];
        GetThemeColour(state_.shown > 0 ? EThemeColour::ButtonLed : EThemeColour::CommonD, colour,
                       1);
        SetTint(valueLabel_, colour);
        const float* ts = valueLabel_->GetTextSize();
        const float lh = ts != nullptr ? ts[1] : 0;
        const float lw = valueLabel_->GetTextWidth();
        valueLabel_->SetBoxes(0, 0, lw, lh);
        const float fw = face_->boundingBox[2] - face_->boundingBox[0];
        const float fh = face_->boundingBox[3] - face_->boundingBox[1];
        SetXY(valueLabel_, (fw - lw) * 0.5f / ScaleX(), fh * 0.5f - 28 - lh * 0.5f / ScaleY());
    }
    if (ledOn_ != nullptr) {
        const float alpha =
            state_.meter > 0
                ? 1.0f
                : std::max(MaterialAlpha(ledOn_) - 0.003125f * static_cast<float>(dt), 0.0f);
        SetMeterAlpha(ledOn_, alpha);
    }
    KeepLiveFrames(true);
}

bool RmsWidget::OnBack(bool closing) {
    if (closing) {
        slide_.StartSlideOut();
        SetSlideFrames(true);
    } else if (slide_.closing) {
        slide_.lastActivity = FrameTime();
    }
    return true;
}

gfx::SEventAnswer RmsWidget::OnTouch(void* event, gfx::IObject* object) {
    auto* w = IDialogWindow::FromObjectAs<RmsWidget>(object);
    const auto* e = static_cast<const gfx::SGUIEvent*>(event);
    if (w != nullptr) w->slide_.lastActivity = e != nullptr ? e->time : w->FrameTime();
    return {0, 0};
}

}  // namespace ovix::mp::ui
