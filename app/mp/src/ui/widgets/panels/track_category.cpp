/*
 * Chooses category buttons from the host's facts about the playing track and routes their presses
 * back to the host. Create fills a map from button to category, and OnCategoryPress looks the
 * pressed button up there before asking for the browser or a dialog. The slide state joins the
 * rest: touches stamp its last activity and turn a running slide-out back, while OnFrameTick moves
 * the slide or starts closing an idle bar. The host's pointer to the widget is set late in Create
 * and cleared in the destructor, which lets Show find an open bar.
 */
#include "ui/widgets/panels/track_category.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <set>

#include "ovixgfx/button.h"
#include "ovixgfx/device.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/input_event.h"
#include "ovixgfx/label.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/texture.h"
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

constexpr int32_t kCategorySlideMs = 10;
// The library's row kinds of the group-management dialog by category.
constexpr int32_t kRowArtist = 4, kRowAlbum = 5, kRowGenre = 3, kRowFolder = 9, kRowYear = 12;

// Finds the bar from a graphics object handed to a static callback; the callbacks check the result
// for null before using it.
constexpr auto BarOfItem = &IDialogWindow::FromObjectAs<TrackCategoryWidget>;

}  // namespace

// Sizes are settled here because Create reads them. The height is divided by the vertical scale
// and Create multiplies it back for the background's pixels: at a scale of 2 it is 55 units, or
// 110 pixels. The resting x equals the layout width, so the bar starts wholly outside the right
// edge.
TrackCategoryWidget::TrackCategoryWidget() {
    flags_ |= kOwnGeometry;
    const SDialogLayout l = CurrentDialogLayout();
    restX_ = l.width;
    width_ = l.width;
    height_ = static_cast<int32_t>(std::lround(110.0f / ScaleY()));
}

// Stops the frame interval first, then clears the host's pointer only if it still names this bar,
// so that a newer bar's registration survives.
TrackCategoryWidget::~TrackCategoryWidget() {
    Frames(0);
    IWidgetHost& host = WidgetHost();
    if (host.GetTrackCategoryWidget() == this) host.SetTrackCategoryWidget(nullptr);
}

// Keeps to one bar at a time: an open one is asked to come back, which changes something only if
// it was sliding out.
IDialogWindow* TrackCategoryWidget::Show() {
    IWidgetHost& host = WidgetHost();
    if (IDialogWindow* open = host.GetTrackCategoryWidget()) {
        open->OnBack(false);
        return open;
    }
    return ShowDialog(new (std::nothrow) TrackCategoryWidget());
}

// An interval of 0 stops the ticks, as the destructor and the end of a slide use it.
void TrackCategoryWidget::Frames(int32_t ms) { RestartFrameInterval(frameRequest_, ms); }

// Stamps the activity as well as turning the slide, so the idle time is counted afresh from this
// moment.
void TrackCategoryWidget::Reopen(uint64_t time) {
    slide_.lastActivity = time;
    slide_.CancelSlideOut();
    Frames(kCategorySlideMs);
}

// Gives up before making a window when the host has no facts or no track is present. Later
// failures of single buttons or of the background are tolerated, but a missing client layer or
// path label makes the result false.
bool TrackCategoryWidget::Create(gfx::IDevice* device) {
    device_ = device;
    IWidgetHost& host = WidgetHost();
    STrackCategoryFacts facts;
    if (!host.GetTrackCategoryFacts(facts) || !facts.present) return false;

    // The categories of the track, always its folder.
    std::set<int32_t> kinds = {kFolder};
    // Album and year both need the album to be found, and year needs a known year too. A track
    // with no album found and artist and genre ids of 0 gets the folder button alone.
    if (facts.shown[kAlbum] && facts.albumFound) kinds.insert(kAlbum);
    if (facts.shown[kYear] && facts.albumFound && facts.hasYear) kinds.insert(kYear);
    if (facts.shown[kArtist] && facts.artistId != 0) kinds.insert(kArtist);
    if (facts.shown[kGenre] && facts.genreId != 0) kinds.insert(kGenre);

    const int32_t size[2] = {width_, height_};
    if (!CreateGUIWindow(device_, kWindowId, size, &OnWindowTouch,
                         host.GetMainScreenLayer("Lyr[L-DISP-LINKER]")))
        return false;
    gfx::IRenderableGroup* root = window_->GetRoot();
    const float xs = ScaleX(), ys = ScaleY();
    const float pixels[2] = {xs * static_cast<float>(width_), ys * static_cast<float>(height_)};

    // The background, tinted with the interface colour, over the theme's
    // window colour when it has one.
    if (gfx::ITexture* back = util::CreateImagePanel(device_, "back_panel.png", pixels, 2)) {
        back->SetName("Img[BACK]");
        const SPlayCtrlFacts play = host.GetPlayCtrlFacts();
        float tint[4];
        UnpackColour(play.panelColour, play.panelOpacity, tint);
        SetTint(back, tint);
        float window[4];
        GetThemeColour(EThemeColour::WindowBg, window, 0.9f);
        // Compares in 8-bit steps, so a nearly black colour counts as black: 0.001 * 255 rounds to
        // 0. Black gets no rectangle under the image.
        const bool black = std::lround(window[0] * 255) == 0 && std::lround(window[1] * 255) == 0 &&
                           std::lround(window[2] * 255) == 0;
        if (!black) {
            const float at[2] = {0, 0};
            if (gfx::IRectangle* under = util::CreateRectItem(pixels, window, at))
                root->Add(under, 0);
        }
        root->Add(back, 0);
        root->SetBoxes(back->boundingBox[0], back->boundingBox[1], back->boundingBox[2],
                       back->boundingBox[3]);
        backdrop_ = back;
    }
    const float rect[4] = {0, 0, static_cast<float>(width_), static_cast<float>(height_)};
    if (!CreateClientLayer(rect)) return false;
    flags_ |= 2;

    // The buttons in the order album, artist, genre, folder, year.
    const int32_t order[5] = {kAlbum, kArtist, kGenre, kFolder, kYear};
    const int32_t count = static_cast<int32_t>(kinds.size());
    int32_t made = 0;
    for (int32_t kind : order) {
        // Skipped categories do not advance the slot counter, so they leave no gap. With only
        // album and folder, album takes slot 0 of 2 and folder slot 1 of 2.
        if (kinds.count(kind) == 0) continue;
        SButtonParams p;
        p.device = device_;
        p.parent = root;
        p.owner = this;
        p.click = &OnCategoryPress;
        p.pressMode = 2;
        p.longPressMs = kLongPressMs;
        p.icons[0].file = util::GetBrowseCategoryIcon(static_cast<uint32_t>(kind)).file;
        p.icons[0].size[0] = p.icons[0].size[1] = 64;
        // The same picture serves all three button states.
        p.icons[1] = p.icons[0];
        p.icons[2] = p.icons[0];
        gfx::IGUIButton* button = CreateButton(p);
        if (button == nullptr) continue;
        float at[2];
        CenterXYInParentUnits(root, button, made, count, at);
        SetXY(button, at[0], at[1]);
        GrowHitBox(button, 15);
        // OnCategoryPress depends on this entry; a button absent from the map is ignored there.
        buttons_[button] = kind;
        ++made;
    }

    // The playing list's path above the buttons.
    float colour[4] = {1, 1, 1, 1};
    if (const CUITheme* theme = GetThemeStore())
        std::copy(theme->colourTable[kThemeNowText], theme->colourTable[kThemeNowText] + 4, colour);
    pathLabel_ = NewFontLabel(GuiManagerOf(device_), "FreeSans16", 16, colour);
    if (pathLabel_ != nullptr) {
        pathLabel_->SetName("Lbl[PLIST-PATH]");
        root->Add(pathLabel_, 0);
        pathText_ = UpperText(facts.pathText.c_str(), nullptr, false);
        // Limits the path to 20 units less than the layout width, for example 460 of 480.
        pathLabel_->SetText(pathText_.data, pathText_.length(),
                            static_cast<uint32_t>(CurrentDialogLayout().width - 20));
        const float* ts = pathLabel_->GetTextSize();
        const float w = pathLabel_->GetTextWidth();
        // The box is fitted to the text before placing, because the centring uses the text's own
        // width: 200 units of text in a 480 wide root start at 140.
        pathLabel_->SetBoxes(0, 0, w, ts != nullptr ? ts[1] : 0);
        SetXY(pathLabel_, (WidthInUnits(root) - w) * 0.5f, std::round(10.0f / ys));
        for (auto& [button, kind] : buttons_) button->MoveY(10);
    }

    // Just outside the right edge, on top of the play controls.
    if (IDialogWindow* controls = host.GetPlayControls()) {
        if (controls->GetWindow() != nullptr) {
            gfx::IRenderableGroup* croot = controls->GetWindow()->GetRoot();
            // The controls' y plus their box height gives the line where they end: y 20 with a
            // height of 100 gives 120. Without a play controls window the bar stays at 0.
            restY_ = static_cast<int32_t>(std::trunc(croot->GetAbsolutePosition()->y)) +
                     static_cast<int32_t>(croot->boundingBox[3] - croot->boundingBox[1]);
        }
    }
    SetXY(root, static_cast<float>(restX_), static_cast<float>(restY_));
    GrowHitBox(root, 20);

    // Registered once the window is built, so Show cannot return a half-made bar from the host.
    // The gain widget is then asked to close.
    host.SetTrackCategoryWidget(this);
    if (IDialogWindow* gain = host.GetGainWidget()) gain->OnBack(true);
    slide_.lastActivity = FrameTime();
    return pathLabel_ != nullptr;
}

// Closing only starts the slide; the ticks carry it out. With false, a bar that is not closing is
// left as it is.
bool TrackCategoryWidget::OnBack(bool close) {
    if (close) {
        slide_.StartSlideOut();
        Frames(kCategorySlideMs);
    } else if (slide_.closing) {
        Reopen(FrameTime());
    }
    return true;
}

bool TrackCategoryWidget::Sliding() { return SlideMoves(*this, slide_, targetX_); }

void TrackCategoryWidget::OnFrameTick(uint64_t time, uint32_t delta) {
    gfx::IRenderableGroup* root = window_ != nullptr ? window_->GetRoot() : nullptr;
    if (root == nullptr) return;
    // At rest the tick only watches the idle time: with the last activity at 1000, the first tick
    // at 6001 or later starts the slide-out.
    if (!slide_.opening && !slide_.closing) {
        if (time - slide_.lastActivity >= kIdleMs) OnBack(true);
        return;
    }
    const SSideSlide::EStep done = SlideSideways(
        *this, slide_, targetX_, static_cast<float>(width_), delta, time, EGonePlace::kJustOutside);
    // The fast ticks are needed only while the bar moves, so they end when it has arrived or gone.
    if (done == SSideSlide::EStep::kGone || done == SSideSlide::EStep::kArrived) Frames(0);
}

gfx::SEventAnswer TrackCategoryWidget::OnWindowTouch(void* event, gfx::IObject* object) {
    TrackCategoryWidget* w = BarOfItem(object);
    const auto* e = static_cast<const gfx::SGUIEvent*>(event);
    if (w != nullptr) {
        // Prefers the event's own time and falls back to the frame clock when no event is passed.
        const uint64_t time = e != nullptr ? e->time : w->FrameTime();
        w->slide_.lastActivity = time;
        if (w->slide_.closing) w->Reopen(time);
    }
    return {1, 0};
}

// A press counts as activity even when its button turns out not to be in the map, so the bar is
// kept open before the lookup.
void TrackCategoryWidget::OnCategoryPress(int32_t, gfx::IRenderable* item) {
    auto* button = dynamic_cast<gfx::IGUIButton*>(item);
    TrackCategoryWidget* w = BarOfItem(item);
    if (button == nullptr || w == nullptr) return;
    // Asked before the state is reset: the button forgets the press then.
    const bool long_press = util::IsClickEvent(button);
    button->SetValue(0, 0);
    const uint64_t time = w->FrameTime();
    w->slide_.lastActivity = time;
    if (w->slide_.closing) w->Reopen(time);
    const auto found = w->buttons_.find(button);
    if (found == w->buttons_.end()) return;
    const int32_t kind = found->second;
    IWidgetHost& host = WidgetHost();
    if (!long_press) {
        host.OpenBrowserAtTrackCategory(kind);
        host.HapticFeedback();
        return;
    }
    // The facts are read again because the track may have changed since the buttons were made; the
    // ids therefore belong to the track playing now.
    STrackCategoryFacts facts;
    const bool present = host.GetTrackCategoryFacts(facts) && facts.present;
    int32_t row = 0;
    uint64_t id = 0;
    switch (kind) {
        case kArtist:
            row = kRowArtist, id = facts.artistId;
            break;
        case kAlbum:
            row = kRowAlbum, id = facts.albumId;
            break;
        case kGenre:
            row = kRowGenre, id = facts.genreId;
            break;
        case kFolder:
            row = kRowFolder, id = facts.folderId;
            break;
        case kYear:
            // The year key is used only with a found album; otherwise the id stays 0 and no dialog
            // is asked for.
            row = kRowYear, id = facts.albumFound ? facts.yearKey : 0;
            break;
        default:
            break;
    }
    // Haptic feedback from here is the fallback for a long press that opened no dialog.
    if (present && id != 0 && host.ShowGroupManagement(row, id)) return;
    host.HapticFeedback();
}

}  // namespace ovix::mp::ui
