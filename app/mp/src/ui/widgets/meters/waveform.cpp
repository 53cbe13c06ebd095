/*
 * Draws the playing signal as a strip of line vertices and animates its peak lines, read-out and
 * LED. Layout works out the strip's place and height and calls BuildDisplay, which replaces the
 * drawn objects and ends in RefreshActive to match them to the host's audio and capture state.
 * From then on OnFrameTick moves things: a full capture buffer goes through MapSamples and Draw,
 * then UpdatePeak, and is released afterwards. peak_ links these steps, since Draw raises it,
 * UpdatePeak lowers it, and KeepLiveFrames asks for frames until it is 0 with audio inactive.
 */
#include "ui/widgets/meters/waveform.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/line_group.h"
#include "ovixgfx/material.h"
#include "ovixgfx/texture.h"
#include "services/global_services.h"
#include "services/waveform_capture.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/side_slide.h"
#include "ui/widgets/widget_host.h"
#include "uikit/dsp_window.h"
#include "uikit/gfx_objects.h"
#include "uikit/image_items.h"
#include "uikit/theme_store.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace wave {

float MapSamples(const float* samples, uint32_t count, uint32_t points, float height,
                 std::vector<SPoint>& out) {
    // The output has its full length before the early return, so a caller without samples still
    // gets one zero point per pixel.
    out.assign(points, SPoint{0, 0});
    if (samples == nullptr || count == 0 || points == 0) return 0;
    // The half height is a whole number: a height of 101 gives 50, so amplitudes -1, 0 and 1 land
    // at 0, 50 and 100.
    const float half = std::trunc(height * 0.5f);
    const float stride = static_cast<float>(count) / static_cast<float>(points);
    float position = 0;
    float largest = 0;
    for (uint32_t i = 0; i < points; ++i) {
        // Pixel i stands at the fractional sample position (i + 1) * c / n
        // and takes the line between the samples on either side of it.
        position += stride;
        // The last pixel stands at position count, one past the last sample, so both indices are
        // capped. With 4 samples on 8 points, pixel 0 lies midway between samples 0 and 1, and
        // pixels 6 and 7 both take sample 3.
        const uint32_t j = std::min(static_cast<uint32_t>(std::trunc(position)), count - 1);
        const uint32_t next = std::min(j + 1, count - 1);
        const float a = std::clamp(
            samples[j] + (position - static_cast<float>(j)) * (samples[next] - samples[j]), -1.0f,
            1.0f);
        out[i] = {a * half + half, a};
        largest = std::max(largest, std::fabs(a));
    }
    return largest;
}

std::string PeakText(int32_t hundredths) {
    if (hundredths >= 100) return "1.00";
    char text[8];
    std::snprintf(text, sizeof text, "0.%02d", std::max(hundredths, 0));
    return text;
}

// The fixed 0.01 makes the peak reach exactly 0 (from about 0.0102 down) where the factor alone
// would only approach it; KeepLiveFrames and IsSilent compare with 0.
float DecayPeak(float peak) { return std::max(peak * 0.98f - 0.01f, 0.0f); }

}  // namespace wave

namespace {

// The recorder's capture state bits the strip reads.
constexpr uint32_t kStripCaptureCounts = 0x04;
constexpr uint32_t kStripCaptureRunning = 0x80;
// The engine object's status bit that whitens the LED.
constexpr uint32_t kEngineStatusLed = 0x20;
// Display modes whose strip sits lower on the page.
bool LowMode(int32_t mode) { return mode == 3 || mode == 4; }

util::CWaveformCapture* Buffer() { return util::GetWaveformCapture(); }

// The theme's two trace colours: the quiet end in the accent colour, the
// loud end in the text colour.
void TraceColours(float low[4], float high[4]) {
    GetThemeColour(EThemeColour::CommonS, low, 1);
    GetThemeColour(EThemeColour::CommonD, high, 1);
}

// Colour table entry 4 (the accent at alpha 0.4): the peak lines and label.
void PeakColour(float out[4]) {
    const CUITheme* theme = GetThemeStore();
    if (theme != nullptr) {
        std::copy(theme->colourTable[kThemeAccentSoft], theme->colourTable[kThemeAccentSoft] + 4,
                  out);
        return;
    }
    // Without a theme store the accent is asked for by name at the same alpha.
    GetThemeColour(EThemeColour::CommonS, out, 0.4f);
}

template <class Group>
Group* NewVertexObject(uint32_t class_id, uint32_t mode, bool colours) {
    // The smart pointer drops the new object if Init fails; on success detach hands the reference
    // to the caller.
    ovix::auto_deref_ptr<Group> group(util::CreateGfxObject<Group>(class_id));
    if (!group) return nullptr;
    // The strip rewrites its vertices every frame: the buffer keeps its own
    // copy past the upload, or the rewrites after the first would be lost.
    constexpr uint32_t kRewritten = gfx::VB_DYNAMIC | gfx::VB_KEEP_VERTICES;
    // The points are in the display's own box units (its width is the
    // layout's, stretched), not pixels: the group scales them as it scales
    // the box, so the strip spans its display at every screen size.
    const gfx::SVertexGroupDesc desc = {mode, colours ? (gfx::VB_COLOURS | kRewritten) : kRewritten,
                                        static_cast<uint16_t>(colours ? 1 : 0), 0};
    if (group->Init(&desc) != 0) return nullptr;
    return group.detach();
}

}  // namespace

WaveformWidget::WaveformWidget() {
    const SDialogLayout l = CurrentDialogLayout();
    const float s = ScaleY();
    widthPixels_ = static_cast<int32_t>(std::round(ScaleX() * static_cast<float>(l.width)));
    const int32_t mode = WidgetHost().GetDisplayMode();
    // Dividing by s turns pixels into layout units. At s = 1 the second branch gives 262 units, at
    // s = 2 it gives 514, and displayHeight_ is that times s. Layout later derives the final
    // height from baseY_.
    if (l.wide || l.compact || LowMode(mode))
        baseY_ = static_cast<float>(l.height) - 22 - 324 / s;
    else
        baseY_ = 766 - 504 / s;
    displayHeight_ = s * baseY_;
    flags_ |= kOwnGeometry;
    WidgetHost().SetWaveformWidget(this);
}

WaveformWidget::~WaveformWidget() {
    IWidgetHost& host = WidgetHost();
    // Another strip may have registered since, and its pointer must stay.
    if (host.GetWaveformWidget() == this) host.SetWaveformWidget(nullptr);
    if (active_ && Buffer() != nullptr) Buffer()->SetEnabled(false);
    host.UnsubscribeAll(this);
    SetSlideFrames(false);
    if (liveRequest_ != 0) host.CancelFrameInterval(liveRequest_);
}

// Slides have a request of their own, so ending one leaves the live frames alone.
void WaveformWidget::SetSlideFrames(bool on) { KeepFrameInterval(slideRequest_, on, 10); }

// The 16 ms frames the meter moves by: kept while audio plays or the meter
// still moves, given back once it is at rest with nothing playing (an idle
// player then sleeps), asked for again when playback starts.
void WaveformWidget::KeepLiveFrames() {
    // peak_ starts at 1, so a strip opened in silence still gets frames until its peak lines have
    // sunk to the middle, about 55 updates later.
    KeepFrameInterval(liveRequest_, active_ != 0 || peak_ != 0.0f, 16);
}

bool WaveformWidget::CreateWindow() {
    const int32_t size[2] = {widthPixels_, static_cast<int32_t>(std::round(displayHeight_))};
    if (!CreateGUIWindow(device_, kWindowId, size, &OnTouch, WidgetHost().GetDisplayLayer(false)))
        return false;
    // Layout sets restY_ and fills the window, so it must run before the root is placed.
    Layout();
    gfx::IRenderableGroup* root = window_->GetRoot();
    SetXY(root, restX_, restY_);
    GrowHitBox(root, 20);
    return true;
}

bool WaveformWidget::Create(gfx::IDevice* device) {
    if (!IDialogWindow::Create(device)) return false;
    IWidgetHost& host = WidgetHost();
    SubscribeMeterEvents<&WaveformWidget::Layout>(host);
    // Building the display may already have asked for these frames through RefreshActive; the test
    // keeps a second request from replacing the first one's handle.
    if (liveRequest_ == 0) host.RequestFrameInterval(liveRequest_, 16);
    slide_.lastActivity = FrameTime();
    return true;
}

void WaveformWidget::Layout() {
    IWidgetHost& host = WidgetHost();
    const SDialogLayout l = CurrentDialogLayout();
    const float s = ScaleY();
    const float h = static_cast<float>(l.height);
    const float d = h - (74 / s + baseY_);
    float y;
    // With play controls the strip's far edge lies 11 units plus 74 pixels short of the layout
    // height; without them the strip also takes up that room. For a height of 800, s = 1 and
    // baseY_ 262, y is 453 and the strip 262 high (edge 715), or, outside the low, wide and
    // compact cases, 263 and 526 (edge 789).
    if (host.GetPlayControls() != nullptr) {
        y = d - 11;
        displayHeight_ = baseY_ * s;
    } else {
        float g = 190 / s;
        float e = d - 11;
        if (LowMode(host.GetDisplayMode())) {
            e = d - 10;
            g -= 10 / s;
        } else if (l.wide || l.compact) {
            g = g - 180 / s - 11;
        }
        y = e - g;
        displayHeight_ = (g + 74 / s + baseY_) * s;
    }
    restY_ = y;
    // BuildDisplay reads displayHeight_, so the height has to be settled first.
    BuildDisplay();
    if (window_ != nullptr && window_->GetRoot() != nullptr) {
        gfx::IRenderableGroup* root = window_->GetRoot();
        // Only y changes: x may be part of the way through a slide.
        SetXY(root, root->position.x, y);
    }
}

// Rebuilds everything inside the window at the current size. A failure part of the way leaves the
// remaining pointers null, which is why the drawing methods test them before use.
bool WaveformWidget::BuildDisplay() {
    if (window_ == nullptr || window_->GetRoot() == nullptr) return false;
    gfx::IRenderableGroup* root = window_->GetRoot();
    const float w = static_cast<float>(widthPixels_), h = displayHeight_;
    const float s = ScaleY();
    root->SetBoxes(0, 0, w, h);
    // The layer hands back the reference it held: the old display goes with
    // everything in it, and the old LED.
    if (display_ != nullptr) {
        util::RemoveShared(root, display_);
        display_ = nullptr;
        peakLines_ = nullptr;
        peakLabel_ = nullptr;
        // These objects belonged to the display just removed, so their pointers must not outlive
        // it.
        for (gfx::IVertexGroup*& stroke : strokes_) stroke = nullptr;
    }
    if (led_ != nullptr) {
        util::RemoveShared(root, led_);
        led_ = nullptr;
    }
    const float size[2] = {w, h}, origin[2] = {0, 0};
    display_ = util::CreateDspWindow(root, size, origin, nullptr, true);
    if (display_ == nullptr) return false;
    // Over the album art: the picture shows through.
    util::SetDspWindowBackdrop(display_, util::kOverArtVeil);

    float peak[4];
    PeakColour(peak);
    peakLines_ = NewVertexObject<gfx::ILineGroup>(gfx::CLSID_LineGroup, GL_LINES, true);
    if (peakLines_ == nullptr) return false;
    const gfx::SVertex3D zero = {0, 0, 0, peak[0], peak[1], peak[2], peak[3], 0, 0};
    // Two empty lines reserve indices 0 and 1, which UpdatePeak rewrites in place.
    peakLines_->AddLine(&zero, &zero);
    peakLines_->AddLine(&zero, &zero);
    util::SetLineMaterial(peakLines_, peak, 1);
    peakLines_->SetBoxes(0, 0, w, h);
    peakLines_->Commit();
    display_->Add(peakLines_, 0);

    for (gfx::IVertexGroup*& stroke : strokes_) {
        stroke = NewVertexObject<gfx::IVertexGroup>(gfx::CLSID_VertexGroup, GL_LINE_STRIP, true);
        if (stroke == nullptr) return false;
        const gfx::SVertex3D flat = {0, 0, 0, 1, 1, 1, 1, 0, 0};
        stroke->ReserveVertices(static_cast<uint32_t>(widthPixels_));
        // One vertex per pixel column is laid down here; Draw and RefreshActive only overwrite
        // them by index, so their loops must keep to this count.
        for (int32_t i = 0; i < widthPixels_; ++i) stroke->AddVertex(&flat);
        constexpr float kWhite[4] = {1, 1, 1, 1};
        util::SetLineMaterial(stroke, kWhite, 1);
        stroke->SetBoxes(0, 0, w, h);
        stroke->Commit();
        display_->Add(stroke, 0);
    }

    const float led_size[2] = {20, 20};
    led_ = util::CreateImageItem(device_, "led_rd_on.png", led_size);
    if (led_ != nullptr) {
        const float red[4] = {1, 0, 0, 1};
        SetTint(led_, red);
        const SDialogLayout l = CurrentDialogLayout();
        SetXY(led_, l.wide ? 40.0f : 30.0f, h / s - 40);
        // Hidden until RefreshActive finds the capture running.
        led_->SetVisible(0);
        root->Add(led_, 0);
    }

    gfx::IGUIManager* gui = GuiManagerOf(device_);
    peakLabel_ = NewGuiItem<gfx::IGUITextLabel>(gui, gfx::CLSID_GUITextLabel);
    if (peakLabel_ == nullptr) return false;
    peakLabel_->SetName("Lbl[LEVEL]");
    peakLabel_->SetFont(GetGuiFont(gui, "FreeSansBold8"));
    SetTint(peakLabel_, peak);
    // No peak rounds to -1, so the next UpdatePeak is certain to write the text and place the
    // label.
    shownHundredths_ = -1;
    // The box is measured from this sample text; later read-outs have four characters too.
    peakLabel_->SetTextA("0.00", 4, 0);
    const float* ts = peakLabel_->GetTextSize();
    peakLabel_->SetBoxes(0, 0, peakLabel_->GetTextWidth(), ts != nullptr ? ts[1] : 0);
    SetXY(peakLabel_, 10, 0);
    display_->Add(peakLabel_, 0);
    // Comes last because it sets the visibility of the strokes and the LED made above.
    RefreshActive();
    return true;
}

void WaveformWidget::RefreshActive() {
    IWidgetHost& host = WidgetHost();
    const uint32_t capture = host.GetCaptureState();
    active_ = (host.IsAudioActive() || (capture & kStripCaptureCounts) != 0) ? 1 : 0;
    for (gfx::IVertexGroup* stroke : strokes_)
        if (stroke != nullptr) stroke->SetVisible(active_);
    util::CWaveformCapture* buffer = Buffer();
    // Runs when audio is inactive and also on the first call, so that an opening strip starts from
    // an empty buffer and a flat line. A rebuild during playback skips it and keeps the samples
    // being gathered.
    if (!active_ || !bufferWanted_) {
        if (buffer != nullptr) buffer->Reset();
        const gfx::SVertex3D flat = {0, 0, 0, 1, 1, 1, 1, 0, 0};
        for (gfx::IVertexGroup* stroke : strokes_) {
            if (stroke == nullptr) continue;
            for (int32_t i = 0; i < widthPixels_; ++i)
                stroke->SetVertex(static_cast<uint32_t>(i), &flat);
            stroke->Commit();
        }
    }
    // Capture is switched after the reset and follows active_, so nothing is gathered for a strip
    // that does not draw.
    if (buffer != nullptr) buffer->SetEnabled(active_ != 0);
    bufferWanted_ = true;
    if (led_ != nullptr) led_->SetVisible((capture & kStripCaptureRunning) != 0 ? 1 : 0);
    KeepLiveFrames();
}

void WaveformWidget::Draw(const float* samples, uint32_t count) {
    // An empty block leaves the last trace and the peak as they are.
    if (count == 0) return;
    const float largest = wave::MapSamples(samples, count, static_cast<uint32_t>(widthPixels_),
                                           displayHeight_, points_);
    float low[4], high[4];
    TraceColours(low, high);
    // The five strokes: the line itself and four faint copies around it.
    static constexpr float kOffsets[kStrokes][3] = {
        {0, 0, 1}, {1.2f, 1, 0.5f}, {0.8f, 0.5f, 0.8f}, {0.4f, -0.5f, 0.8f}, {0, -1, 0.5f}};
    for (int32_t k = 0; k < kStrokes; ++k) {
        gfx::IVertexGroup* stroke = strokes_[k];
        if (stroke == nullptr) continue;
        for (uint32_t i = 0; i < points_.size(); ++i) {
            // Loudness picks the colour for each vertex: an amplitude of 0.25, of either sign,
            // takes a quarter of the loud colour and three quarters of the quiet one. The stroke's
            // third offset is its alpha.
            const float m = std::fabs(points_[i].a);
            const gfx::SVertex3D v = {static_cast<float>(i) + kOffsets[k][0],
                                      points_[i].y + kOffsets[k][1],
                                      0,
                                      high[0] * m + low[0] * (1 - m),
                                      high[1] * m + low[1] * (1 - m),
                                      high[2] * m + low[2] * (1 - m),
                                      kOffsets[k][2],
                                      0,
                                      0};
            stroke->SetVertex(i, &v);
        }
        stroke->Commit();
    }
    // Draw only raises the peak; lowering it is left to UpdatePeak.
    if (largest > peak_) peak_ = largest;
}

void WaveformWidget::UpdatePeak() {
    const float half = displayHeight_ * 0.5f;
    const float n = static_cast<float>(widthPixels_);
    if (peakLines_ != nullptr) {
        float c[4];
        PeakColour(c);
        // The lines lie evenly about the middle: a height of 200 and a peak of 0.5 put them at 150
        // and 50.
        const float below = half + peak_ * half, above = half - peak_ * half;
        const gfx::SVertex3D a0 = {0, below, 0, c[0], c[1], c[2], c[3], 0, 0};
        const gfx::SVertex3D a1 = {n, below, 0, c[0], c[1], c[2], c[3], 0, 0};
        const gfx::SVertex3D b0 = {0, above, 0, c[0], c[1], c[2], c[3], 0, 0};
        const gfx::SVertex3D b1 = {n, above, 0, c[0], c[1], c[2], c[3], 0, 0};
        peakLines_->SetLine(0, &a0, &a1);
        peakLines_->SetLine(1, &b0, &b1);
        peakLines_->Commit();
    }
    const auto d = static_cast<int32_t>(std::round(peak_ * 100));
    // The label is rewritten and moved only when the rounded hundredths change, while the lines
    // follow the exact peak.
    if (d != shownHundredths_ && peakLabel_ != nullptr) {
        shownHundredths_ = d;
        const std::string text = wave::PeakText(d);
        peakLabel_->SetTextA(text.c_str(), static_cast<uint32_t>(text.size()), 0);
        SetXY(peakLabel_, peakLabel_->position.x, (half - peak_ * half) / ScaleY() - 11);
    }
    // Decay comes after drawing, so a new peak is shown once at its full height.
    peak_ = wave::DecayPeak(peak_);
}

void WaveformWidget::PulseLed(uint32_t dt) {
    if (led_ == nullptr || !led_->IsVisible()) return;
    float alpha = MaterialAlpha(led_);
    // At this rate the way between alpha 0.2 and 1 takes 640 ms; a 16 ms frame moves it by 0.02.
    const float step = 0.00125f * static_cast<float>(dt);
    if (ledRising_) {
        alpha += step;
        if (alpha >= 1) {
            alpha = 1;
            ledRising_ = 0;
        }
    } else {
        alpha -= step;
        if (alpha <= 0.2f) ledRising_ = 1;
    }
    IWidgetHost& host = WidgetHost();
    const bool white = (host.GetEngineStatus() & kEngineStatusLed) != 0 ||
                       (host.GetCaptureState() & kStripCaptureRunning) != 0;
    // Green and blue together turn the red LED white.
    const float k = white ? 1.0f : 0.0f;
    const float colour[4] = {1, k, k, alpha};
    SetTint(led_, colour);
}

void WaveformWidget::OnFrameTick(uint64_t time, uint32_t dt) {
    const SSideSlide::EStep done =
        SlideSideways(*this, slide_, targetX_, static_cast<float>(widthPixels_), dt, time,
                      EGonePlace::kWhereItWent);
    // Either end of a slide gives its 10 ms frames back.
    if (done == SSideSlide::EStep::kGone || done == SSideSlide::EStep::kArrived)
        SetSlideFrames(false);
    util::CWaveformCapture* buffer = Buffer();
    if (active_) {
        // Trace and peak advance once per full block, not once per frame, so their pace depends on
        // how fast the buffer fills.
        if (buffer != nullptr && buffer->IsFull()) {
            const util::CWaveformCapture::SSnapshot shot = buffer->Snapshot();
            Draw(shot.samples, shot.count);
            UpdatePeak();
            // The block is released only after it has been drawn, so that new samples cannot
            // replace it midway.
            buffer->ClearFull();
        }
    } else {
        const uint32_t count = buffer != nullptr ? buffer->Snapshot().count : 0;
        // With audio inactive the peak sinks on each tick once the buffer holds no samples; a
        // missing buffer counts as empty.
        if (count == 0) UpdatePeak();
    }
    PulseLed(dt);
    // Checked after the peak has moved, so the tick that brings it to 0 with audio inactive also
    // gives up the live frames.
    KeepLiveFrames();
}

uint32_t WaveformWidget::OnWindowEvent(const gfx::SGUIWindowEvent* event) {
    // A window message whose first parameter is 0 makes the strip read the host's state again; the
    // base class still gets the event.
    if (event != nullptr && event->type == kWindowMessage && event->params[0] == 0) RefreshActive();
    return IDialogWindow::OnWindowEvent(event);
}

bool WaveformWidget::OnBack(bool closing) {
    if (closing) {
        // Only starts the slide; OnFrameTick carries it out, which is why frames are requested
        // here.
        slide_.StartSlideOut();
        SetSlideFrames(true);
    } else {
        slide_.lastActivity = FrameTime();
        // A slide-out that was turned round needs frames for its way back; without one there is
        // nothing to move.
        if (slide_.CancelSlideOut()) SetSlideFrames(true);
    }
    return true;
}

gfx::SEventAnswer WaveformWidget::OnTouch(void*, gfx::IObject*) { return {0, 0}; }

}  // namespace ovix::mp::ui
