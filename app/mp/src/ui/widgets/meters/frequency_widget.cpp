#include "ui/widgets/meters/frequency_widget.h"

#include <cmath>
#include <new>

#include "ovixgfx/button.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/input_event.h"
#include "ovixgfx/line_group.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/primitives.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/meters/meter_bars.h"
#include "ui/widgets/meters/plot_grid.h"
#include "ui/widgets/widget_host.h"
#include "uikit/gfx_objects.h"
#include "uikit/screen_grid.h"
#include "uikit/theme_store.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

constexpr const char* kMoveLayer = "Lyr[MOV-X]";
constexpr const char* kSubscribed[] = {"DEVENT_TYPE__SPECTR_MODE", "DEVENT_TYPE__SPECTR_FOLLOW",
                                       "DEVENT_TYPE__SFX_DEVICE"};
constexpr float kToggleSize = 42;
// The overlay's user event: rebuild it.
constexpr uint32_t kEventOverlay = 0;
// The dB the equaliser curve spans over the bars' height, as the bars do.
constexpr float kOverlaySpan = 60;

SpectrumWidget* SpectrumOf(gfx::IObject* object) {
    return dynamic_cast<SpectrumWidget*>(static_cast<IDialogWindow*>(OwnerOf(object)));
}

}  // namespace

IDialogWindow* SpectrumWidget::Show() { return ShowDialog(FromWindowData(nullptr)); }

// Only makes the widget: the dialog stack that calls it creates what it
// gets (a widget created here too would leave a second window behind).
IDialogWindow* SpectrumWidget::FromWindowData(IGUIWindowData* data) {
    auto* widget = new (std::nothrow) SpectrumWidget();
    if (widget == nullptr) return nullptr;
    if (data != nullptr) {
        widget->SetWindowData(data, 1);
    } else if (auto* fresh = new (std::nothrow) CWindowData()) {
        widget->SetWindowData(fresh, 0);
    }
    return widget;
}

SpectrumWidget::~SpectrumWidget() {
    Detach();
    // A widget the player no longer records (a newer one took its slot)
    // still takes its own page away.
    ReleasePage();
}

bool SpectrumWidget::Create(gfx::IDevice* device) {
    device_ = device;
    const SDialogLayout layout = CurrentDialogLayout();
    const int32_t size[2] = {layout.width, layout.height};
    if (!CreateGUIWindow(device, kWindowId, size, &OnBackgroundTouch, nullptr)) return false;
    AttachOwner(window_->GetRoot(), static_cast<IDialogWindow*>(this));
    bands_ = layout.wide ? kBands << 1 : kBands;
    IWidgetHost& host = WidgetHost();
    host.SetSpectrumWidget(this);
    host.SetSpectrumBandCount(bands_);
    for (const char* name : kSubscribed) host.Subscribe(this, name, &OnRebuildEvent);
    if (CDialogStack* stack = DialogHost().GetDialogStack()) stack->Push(this, &FromWindowData);
    const bool open = IsOpen();
    Relayout();
    return open;
}

void SpectrumWidget::OnRebuildEvent(void* listener, const void*) {
    if (auto* widget = static_cast<SpectrumWidget*>(listener)) widget->Rebuild();
}

gfx::IGUIButton* SpectrumWidget::MakeToggle(const char* off, const char* on, bool value,
                                            gfx::GUIValueCallback click, float y) {
    SButtonParams b;
    b.device = device_;
    b.parent = clientLayer_;
    b.click = click;
    b.owner = static_cast<IDialogWindow*>(this);
    const char* files[3] = {off, on, value ? on : off};
    float tint[4];
    GetThemeColour(EThemeColour::ButtonFg, tint);
    for (int i = 0; i < 3; ++i) {
        b.frames[i].file = files[i];
        b.frames[i].size[0] = b.frames[i].size[1] = kToggleSize;
        std::copy(tint, tint + 4, b.frames[i].tint);
    }
    gfx::IGUIButton* button = CreateButton(b);
    if (button == nullptr) return nullptr;
    GrowHitBox(button, 15);
    const float offset[2] = {-10, y};
    button->AlignIn(gfx::ALIGN_RIGHT | gfx::ALIGN_TOP, clientLayer_, offset);
    button->SetValue(value ? 1 : 0, 0);
    return button;
}

bool SpectrumWidget::Build() {
    IWidgetHost& host = WidgetHost();
    host.ResetSpectrumDisplay();
    if (page_ != nullptr) TearDown();

    const SDialogLayout layout = CurrentDialogLayout();
    const auto w = static_cast<float>(layout.width), h = static_cast<float>(layout.height);
    gfx::IRenderableGroup* moving = host.GetMainScreenLayer(kMoveLayer);
    page_ = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
    if (page_ == nullptr) return false;
    page_->SetName(kPageName);
    page_->SetBoxes(0, 0, w, h);
    // Page swipes work over the page as over the main screen's own pages.
    // The window root in it takes every touch, so the page hears them
    // first: what the main screen does not take as a swipe goes on to the
    // root (a press closes the page).
    page_->SetPreEventCallback(host.GetMainScreenTouchCallback());
    SetXY(page_, w * static_cast<float>(host.GetMainScreenPageIndex(1)), 0);
    gfx::IRenderableGroup* root = window_->GetRoot();
    page_->Add(root, 0);
    root->AddRef();  // the window keeps its own reference
    if (moving != nullptr) moving->Add(page_, 0);
    host.SetSmallSpectrumVisible(false);
    root->SetBoxes(0, 0, w, h);
    const int32_t size[2] = {layout.width, layout.height};
    window_->SetSize(size);
    const float rect[4] = {0, 0, w, h};
    if (!CreateClientLayer(rect)) return false;
    // The page lies over the display page's own controls; on a ground of
    // the window colour they do not show through the grid.
    float ground[4];
    GetThemeColour(EThemeColour::WindowBg, ground, 1.0f);
    if (gfx::IRectangle* back = Rect(w * ScaleX(), h * ScaleY(), ground))
        clientLayer_->Add(back, 0);

    // Bar layout in pixels.
    const float px = util::PixelsPerUnit(0), py = util::PixelsPerUnit(1);
    const auto available = static_cast<int32_t>(std::trunc(px * (w - 32)));
    const SSpectrumBarLayout bars = LayoutSpectrumBars(available, bands_, ScaleX());
    const std::vector<int32_t> widths = SpectrumBarWidths(bars, bands_);

    SPlotGridParams grid;
    grid.device = device_;
    grid.parent = clientLayer_;
    grid.width = layout.width, grid.height = layout.height;
    grid.yMinimum = -60, grid.yMaximum = 0, grid.yDivisions = 6;
    grid.xMaximum = host.GetSpectrumDisplayRate() / 2;
    grid.logarithmic = host.GetFreqScaleType() == 1;
    if (CreatePlotGrid(grid) == nullptr) return false;

    barAreaHeight_ = layout.height - 45;
    float x = kPlotAreaX * px;
    const float length = py * std::trunc(h - 45);
    for (int32_t i = 0; i < bands_; ++i) {
        const float at[2] = {x / px, kPlotAreaY};
        gfx::ILineGroup* bar = CreateMeterBar(at, static_cast<float>(widths[i]), length);
        if (bar == nullptr) return false;
        clientLayer_->Add(bar, 0);
        host.SetSpectrumBar(i, bar);
        x += static_cast<float>(widths[i] + 1);
    }

    overlayOrigin_[0] = grid.origin[0], overlayOrigin_[1] = grid.origin[1];
    overlaySize_[0] = grid.plotSize[0] * ScaleX(), overlaySize_[1] = grid.plotSize[1] * ScaleY();
    const gfx::SGUIWindowParams overlay = {kEventOverlay, 0, 0};
    window_->PostEvent(2, &overlay);

    // The toggles of an earlier build went with its client layer.
    scaleToggle_ = MakeToggle("button_flat_spec_lin.png", "button_flat_spec_log.png",
                              host.GetFreqScaleType() == 1, &OnScaleButton, -10);
    if (scaleToggle_ == nullptr) return false;
    followToggle_ = MakeToggle("button_flat_spec_follow_hw.png", "button_flat_spec_follow_tr.png",
                               host.GetSpectrumFollowTrack(), &OnFollowButton,
                               -(HeightInUnits(scaleToggle_) + 20));
    if (followToggle_ == nullptr) return false;

    // The player's bars now live here, scaled to this bar area.
    host.SetSpectrumScale(scaleHold_.Build(host.GetSpectrumScale(), barAreaHeight_));
    host.AttachSpectrumMeters(clientLayer_, bands_);
    host.ResetSpectrumDisplay();
    return true;
}

uint32_t SpectrumWidget::OnWindowEvent(const gfx::SGUIWindowEvent* event) {
    if (event != nullptr && event->type == kWindowMessage && event->params[0] == kEventOverlay) {
        ReleaseOverlay();
        if (clientLayer_ != nullptr) {
            // The curve builder lays its curves out in layout units.
            const float size[2] = {overlaySize_[0] / ScaleX(), overlaySize_[1] / ScaleY()};
            IWidgetHost& host = WidgetHost();
            overlay_ = host.CreateSpectrumEqCurve(size, overlayOrigin_, kOverlaySpan,
                                                  host.GetSpectrumDisplayRate());
            // Over the bars, under the toggles.
            if (overlay_ != nullptr && clientLayer_->Add(overlay_, 0) != 0) {
                overlay_->Release();
                overlay_ = nullptr;
            }
        }
    }
    return IDialogWindow::OnWindowEvent(event);
}

void SpectrumWidget::OnScaleButton(int32_t, gfx::IRenderable* item) {
    auto* button = dynamic_cast<gfx::IGUIButton*>(item);
    if (button == nullptr) return;
    button->SetValue(0, 0);
    if (SpectrumOf(button) == nullptr) return;
    IWidgetHost& host = WidgetHost();
    host.SetFreqScaleType(host.GetFreqScaleType() == 0 ? 1 : 0);
    host.SetDirtyFlag(kDirtyBit);
    host.HapticFeedback();
}

void SpectrumWidget::OnFollowButton(int32_t value, gfx::IRenderable* item) {
    if (SpectrumOf(item) == nullptr) return;
    IWidgetHost& host = WidgetHost();
    host.SetSpectrumFollowTrack(value == 1);
    host.SetDirtyFlag(kDirtyBit);
    host.HapticFeedback();
}

gfx::SEventAnswer SpectrumWidget::OnBackgroundTouch(void* event, gfx::IObject* object) {
    SpectrumWidget* widget = SpectrumOf(object);
    if (widget == nullptr) return {0, 0};
    const auto* e = static_cast<const gfx::SGUIEvent*>(event);
    if (e != nullptr && (e->flags & gfx::GUIEVENT_PRESS) != 0) {
        WidgetHost().HapticFeedback();
        widget->Close(true);
    }
    return {1, 0};
}

void SpectrumWidget::Detach() {
    IWidgetHost& host = WidgetHost();
    if (host.GetSpectrumWidget() != this) return;
    host.SetSpectrumWidget(nullptr);
    bands_ = kBands;
    host.SetSpectrumBandCount(kBands);
    TearDown();
    host.UnsubscribeAll(this);
    // The scale is the player's and outlives the interface: it goes back
    // even while the interface goes, or the page the rebuilt interface
    // opens again would scale it a second time.
    host.SetSpectrumScale(scaleHold_.Detach(host.GetSpectrumScale()));
    // The meter objects go with the interface.
    if (host.IsUiTearingDown()) return;
    host.AttachSpectrumMeters(nullptr, kBands);
    host.ResetSpectrumDisplay();
}

void SpectrumWidget::ReleasePage() {
    if (page_ == nullptr) return;
    gfx::IRenderableGroup* root = window_ != nullptr ? window_->GetRoot() : nullptr;
    if (page_ != root) util::RemoveShared(page_, root);
    if (gfx::IRenderableGroup* moving = WidgetHost().GetMainScreenLayer(kMoveLayer))
        moving->Remove(page_);
    page_->Release();
    page_ = nullptr;
}

void SpectrumWidget::ReleaseOverlay() {
    if (overlay_ == nullptr) return;
    util::RemoveShared(clientLayer_, overlay_);
    overlay_ = nullptr;
}

void SpectrumWidget::TearDown() {
    IWidgetHost& host = WidgetHost();
    ReleasePage();
    ReleaseOverlay();
    for (int32_t i = 0; i < kMaxBands; ++i) host.SetSpectrumBar(i, nullptr);
    scaleToggle_ = followToggle_ = nullptr;
    if (clientLayer_ != nullptr) RemoveClientLayer();
    host.SetSmallSpectrumVisible(true);
}

}  // namespace ovix::mp::ui
