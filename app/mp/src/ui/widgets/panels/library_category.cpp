/*
 * Puts the strip's layer into the library page, fills it with category rows and moves it by the
 * widget's own frame ticks. Create builds the window and rows and registers the strip with the
 * widget host; touches restart the idle clock in slide_, and OnFrameTick either checks that clock
 * or advances the slide. Row callbacks get the strip back from the touched button and its category
 * from rows_. Closing goes through OnBack, which only starts the slide; the destructor undoes the
 * registration and takes the layer out of the page.
 */
#include "ui/widgets/panels/library_category.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "ovixgfx/button.h"
#include "ovixgfx/device.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/input_event.h"
#include "ovixgfx/texture.h"
#include "ui/dialogs/list_roller.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/side_slide.h"
#include "ui/widgets/widget_host.h"
#include "uikit/image_items.h"
#include "uikit/screen_layout.h"
#include "uikit/theme_store.h"
#include "util/tables/library_tables.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

// The interval asked for whenever a slide is started or turned back; OnFrameTick passes 0 once it
// has ended.
constexpr int32_t kStripSlideMs = 10;
// Categories 0-12 follow the library's visibility; later ones always show.
constexpr int32_t kLastLibraryCategory = 12;

constexpr auto CategoryBarOf = &IDialogWindow::FromObjectAs<LibraryCategoryWidget>;

}  // namespace

LibraryCategoryWidget::LibraryCategoryWidget() {
    flags_ |= kOwnGeometry;
    // Pixels divided by the vertical scale give layout units: content of 960 at scale 1.5 makes
    // 640. Create replaces this value when the host reports a list area.
    height_ = static_cast<int32_t>(
        std::lround(static_cast<float>(CurrentDialogLayout().content) / ScaleY()));
}

LibraryCategoryWidget::~LibraryCategoryWidget() {
    Frames(0);
    IWidgetHost& host = WidgetHost();
    // Cleared only while it still points here, so another strip's registration survives.
    if (host.GetLibraryCategoryWidget() == this) host.SetLibraryCategoryWidget(nullptr);
    host.SetCategoryButtonState(0);
    list_.Clear();
    rows_.clear();
    // Out of the library page: the page's reference keeps the layer alive
    // until then.
    gfx::IRenderableGroup* root = window_ != nullptr ? window_->GetRoot() : nullptr;
    // Remove must return 0 before the reference added in Create is dropped; a layer that has
    // already left the page is not released again.
    if (page_ != nullptr && root != nullptr &&
        root->GetParent() == static_cast<gfx::IPositional*>(page_) && page_->Remove(root) == 0)
        root->Release();
}

// A strip that is sliding out stays registered until its destructor runs, so a second press in
// that time closes it again instead of opening another beside it.
void LibraryCategoryWidget::Toggle() {
    if (IDialogWindow* open = WidgetHost().GetLibraryCategoryWidget())
        open->OnBack(true);
    else
        Show();
}

IDialogWindow* LibraryCategoryWidget::Show() {
    return ShowDialog(new (std::nothrow) LibraryCategoryWidget());
}

void LibraryCategoryWidget::Frames(int32_t ms) { RestartFrameInterval(frameRequest_, ms); }

bool LibraryCategoryWidget::Create(gfx::IDevice* device) {
    device_ = device;
    IWidgetHost& host = WidgetHost();
    const SDialogLayout l = CurrentDialogLayout();
    const float xs = ScaleX(), ys = ScaleY();
    // The strip covers the list area exactly where the layout put it (the
    // normal layouts leave the header's buttons below it and the top
    // strip's room above); elsewhere it stands on the page's content.
    const bool normal = !l.wide && !l.compact;
    float listBottom = 0, listHeight = 0;
    // Without a list area the constructor's height stays.
    if (normal && host.GetLibraryListArea(listBottom, listHeight))
        height_ = static_cast<int32_t>(std::lround(listHeight));
    const int32_t size[2] = {width_ - 22,
                             static_cast<int32_t>(std::lround(static_cast<float>(l.height) / ys))};
    if (!CreateGUIWindow(device_, kWindowId, size, &OnWindowTouch, nullptr)) return false;
    gfx::IRenderableGroup* root = window_->GetRoot();
    // The page holds a reference of its own while the strip is in it.
    root->AddRef();
    page_ = host.InsertIntoLibraryPage(root)
                ? dynamic_cast<gfx::IRenderableGroup*>(root->GetParent())
                : nullptr;
    // With no page to hold it, the extra reference goes back at once; the destructor skips its own
    // release because page_ is null.
    if (page_ == nullptr) root->Release();

    const float pixels[2] = {static_cast<float>(width_ - 22), ys * static_cast<float>(height_)};
    if (gfx::ITexture* back = util::CreateImagePanel(device_, "back_gainctrl.png", pixels, 3)) {
        back->SetName("Img[BACK]");
        const SPlayCtrlFacts play = host.GetPlayCtrlFacts();
        float tint[4];
        UnpackColour(play.panelColour, play.panelOpacity, tint);
        SetTint(back, tint);
        root->Add(back, 0);
        backdrop_ = back;
        root->SetBoxes(back->boundingBox[0], back->boundingBox[1], back->boundingBox[2],
                       back->boundingBox[3]);
    }
    const float rect[4] = {0, 0, static_cast<float>(width_ - 22), static_cast<float>(height_)};
    if (!CreateClientLayer(rect)) return true;
    flags_ |= 2;

    // The strip starts at x -100, its full width left of the target 0, so the first slide covers
    // the whole strip.
    restY_ = normal ? listBottom : 0.0f;
    SetXY(root, restX_, restY_);
    GrowHitBox(root, 20);
    GrowHitBox(clientLayer_, 20);

    // The enabled categories, one icon row each, in the player's order; the
    // rows are as wide as the strip, not the screen's list rows.
    ListLayout().rowWidth = std::round(static_cast<float>(width_ - 22) / xs);
    // One visible row per 80 units and at least one: a height of 640 gives 8, a height of 79 still
    // gives 1.
    list_.Create(clientLayer_, device_, std::max(1, height_ / 80), 0, 0);
    gfx::IGUIManager* gui = GuiManagerOf(device_);
    for (int32_t index : host.GetLibraryCategoryOrder()) {
        // Must come before the cast to unsigned below, which would turn a negative index into a
        // huge one.
        if (index < 0) continue;
        if (index <= kLastLibraryCategory && !host.IsLibraryCategoryShown(index)) continue;
        auto* entry = new (std::nothrow) ListView::ListEntry();
        if (entry == nullptr) continue;
        // The list gets an entry only after its Create has succeeded, so a failed one is deleted
        // here.
        if (!entry->Create(&list_,
                           util::GetBrowseCategoryIcon(static_cast<uint32_t>(index)).file)) {
            delete entry;
            continue;
        }
        list_.AddEntry(entry);
        auto* panel = dynamic_cast<gfx::IGUIButton*>(entry->panel);
        if (panel == nullptr) continue;
        AttachOwner(panel, this);
        panel->SetPreEventCallback(&OnRowTouch);
        panel->SetValueCallback(&OnRowClick);
        if (gui != nullptr) panel->SetHoldTime(1000, gui);
        rows_[panel] = index;
    }

    host.SetLibraryCategoryWidget(this);
    // The idle time counts from the end of building, not from the request to open.
    slide_.lastActivity = FrameTime();
    host.SetCategoryButtonState(1);
    return true;
}

bool LibraryCategoryWidget::Sliding() { return SlideMoves(*this, slide_, targetX_); }

bool LibraryCategoryWidget::OnBack(bool close) {
    if (close) {
        slide_.StartSlideOut();
    } else if (slide_.closing) {
        // Without a fresh clock a strip brought back after a timeout would close again on the
        // first tick after it arrives.
        slide_.lastActivity = FrameTime();
        slide_.CancelSlideOut();
    }
    Frames(kStripSlideMs);
    return true;
}

// Use of the strip always restarts the idle clock, but the faster ticks are asked for only when a
// slide-out was really cancelled.
void LibraryCategoryWidget::Touched(uint64_t time) {
    slide_.lastActivity = time;
    if (!slide_.CancelSlideOut()) return;
    Frames(kStripSlideMs);
}

void LibraryCategoryWidget::OnFrameTick(uint64_t time, uint32_t delta) {
    gfx::IRenderableGroup* root = window_ != nullptr ? window_->GetRoot() : nullptr;
    if (root == nullptr) return;
    if (!slide_.opening && !slide_.closing) {
        // With the last touch at 1000 the strip closes on the first tick at 6001 or later. A
        // coasting list only postpones this, as the next tick checks again.
        if (time - slide_.lastActivity >= kIdleMs && !list_.GetRoller().IsCoasting()) OnBack(true);
        return;
    }
    const SSideSlide::EStep done = SlideSideways(
        *this, slide_, targetX_, static_cast<float>(width_), delta, time, EGonePlace::kJustOutside);
    // Frames uses a member even after kGone, so the slide step must leave the widget alive until
    // this method returns.
    if (done == SSideSlide::EStep::kGone || done == SSideSlide::EStep::kArrived) Frames(0);
}

gfx::SEventAnswer LibraryCategoryWidget::OnWindowTouch(void* event, gfx::IObject* object) {
    LibraryCategoryWidget* w = CategoryBarOf(object);
    const auto* e = static_cast<const gfx::SGUIEvent*>(event);
    if (w != nullptr) w->Touched(e != nullptr ? e->time : w->FrameTime());
    return {1, 0};
}

gfx::SEventAnswer LibraryCategoryWidget::OnRowTouch(void* event, gfx::IObject* object) {
    LibraryCategoryWidget* w = CategoryBarOf(object);
    const auto* e = static_cast<const gfx::SGUIEvent*>(event);
    // A press brings a closing strip back; the release of the long press
    // that has just sent it away must not.
    if (w != nullptr && (e == nullptr || (e->flags & gfx::GUIEVENT_PRESS) != 0))
        w->Touched(e != nullptr ? e->time : w->FrameTime());
    return {0, 0};
}

void LibraryCategoryWidget::OnRowClick(int32_t, gfx::IRenderable* row) {
    auto* button = dynamic_cast<gfx::IGUIButton*>(row);
    LibraryCategoryWidget* w = CategoryBarOf(row);
    if (button == nullptr || w == nullptr) return;
    // Read before SetValue resets the button, since the answer is taken from the button itself.
    const bool long_press = util::IsClickEvent(button);
    button->SetValue(0, 0);
    w->Touched(w->FrameTime());
    const auto found = w->rows_.find(row);
    // A row without a category leaves the strip open, with its idle clock restarted.
    if (found == w->rows_.end()) return;
    IWidgetHost& host = WidgetHost();
    if (long_press)
        host.ShowTopManagement(found->second);
    else
        host.SwitchBrowserCategory(found->second);
    w->OnBack(true);
    host.HapticFeedback();
}

}  // namespace ovix::mp::ui
