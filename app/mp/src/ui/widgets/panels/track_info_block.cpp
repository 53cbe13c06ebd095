/*
 * Builds and updates the labels of a track block: title, second line and a notice that takes their
 * place. Create makes an optional backing box, a group, a touch area and then the labels; the
 * update methods fetch their text from the host, write it and invalidate the group. Without
 * scrolling tags, a second line that does not fit records when it was cut, and Alternate uses that
 * time to swap between its two forms. The update methods tolerate missing labels or a missing
 * group, so a partly made block can still be called.
 */
#include "ui/widgets/panels/track_info_block.h"

#include <string>

#include "ovixgfx/button.h"
#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/sliders.h"
#include "ui/widgets/widget_host.h"
#include "uikit/gfx_objects.h"
#include "uikit/image_items.h"
#include "uikit/theme_store.h"
#include "util/player_values.h"
#include "util/text.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

// The label boxes and where the lines sit in the block.
constexpr float kLabelWidth = 430;
constexpr float kLabelHeight = 16;
constexpr int32_t kTitleY = 30;
constexpr int32_t kSubtitleY = 5;
// The notice sits between the heights of the two lines, which works because UpdateNotice never
// shows it together with them.
constexpr int32_t kNoticeY = 15;

void ThemeEntry(EThemeEntry entry, float out[4]) {
    if (const CUITheme* theme = GetThemeStore()) {
        for (int i = 0; i < 4; ++i) out[i] = theme->colourTable[entry][i];
        return;
    }
    // Without a theme: the built-in text colour on no background.
    UnpackColour(CUITheme::kDefaultTextColour, entry == kThemeNowTextBg ? 0.0f : 1.0f, out);
}

float PanelOpacity() {
    const CUITheme* theme = GetThemeStore();
    return theme != nullptr ? theme->panelAlphaBottom : 1.0f;
}

// The caller still holds the label's reference on return and must pass it on through AddTo; a null
// result is caught there.
gfx::IGUITextLabel* NewBlockLabel(gfx::IGUIManager* gui, uint32_t class_id, const char* name,
                                  const char* font, const float colour[4], float x, float y) {
    auto* label = NewGuiItem<gfx::IGUITextLabel>(gui, class_id);
    if (label == nullptr) return nullptr;
    label->SetName(name);
    label->SetFont(GetGuiFont(gui, font));
    SetTint(label, colour);
    SetXY(label, x, y);
    label->SetBoxes(0, 0, kLabelWidth, kLabelHeight);
    return label;
}

// Hands the label's reference to the group.
bool AddTo(gfx::IRenderableGroup* group, gfx::IGUITextLabel* label) {
    // Reports a missing label as failure, which lets Create test making and adding in one step.
    if (group == nullptr || label == nullptr) return false;
    group->Add(label, 0);
    return true;
}

}  // namespace

// Stops at the first part that cannot be made and returns false, leaving the parts already added
// in place. The order matters: the area and labels need the group as their parent.
bool TrackInfo::Create(IDialogWindow* owner, gfx::IRenderableGroup* parent, int32_t x, int32_t y,
                       gfx::GUIValueCallback tap, gfx::EventCallback touch, bool with_box,
                       int32_t width, int32_t height) {
    IWidgetHost& host = WidgetHost();
    gfx::IDevice* device = owner != nullptr ? owner->GetDevice() : nullptr;
    gfx::IGUIManager* gui = GuiManagerOf(device);
    if (parent == nullptr || gui == nullptr) return false;
    const float f = util::PlayerTextSizeFactor();
    // Only a 16 unit share of the height scales with the text size: a height of 50 stays 50 at
    // factor 1 and becomes 58 at factor 1.5.
    const float h = static_cast<float>(height) - 16 + 16 * f;
    const float sx = ScaleX(), sy = ScaleY();
    const bool scroll = host.ScrollTags();

    if (with_box) {
        SValueBoxParams box;
        box.parent = parent;
        box.background = true;
        box.size[0] = sx * static_cast<float>(CurrentDialogLayout().width);
        box.size[1] = (32 * f + 43) / sy;
        box.colour[0] = box.colour[1] = box.colour[2] = 0;
        // Black at 70 percent of the panel's opacity, so a panel alpha of 0.5 gives 0.35.
        box.colour[3] = 0.7f * PanelOpacity();
        box_ = CreateValueBox(box);
        if (box_ == nullptr) return false;
    }

    // With scrolling tags the lines are drawn into a texture of the block's
    // size, so a line that scrolls is clipped to the block.
    auto* group = util::CreateGfxObject<gfx::IRenderableGroup>(
        scroll ? gfx::CLSID_RenderableGroupTexture : gfx::CLSID_RenderableGroup);
    if (group == nullptr) return false;
    group->SetName("Lyr[META]");
    SetXY(group, static_cast<float>(x), static_cast<float>(y));
    const float extent[2] = {sx * static_cast<float>(width), sy * h};
    group->SetBoxes(0, 0, extent[0], extent[1]);
    // The event box is set to the same extent as the drawing box, so touches are matched over the
    // whole block; the flag marks that box as changed.
    group->eventBox[0] = 0, group->eventBox[1] = 0;
    group->eventBox[2] = extent[0], group->eventBox[3] = extent[1];
    group->AddFlags(gfx::DIRTY_EVENT_BOX);
    group->Invalidate(scroll ? 1 : 0);
    parent->Add(group, 0);
    group_ = group;

    SAreaParams area;
    area.device = device;
    area.parent = group_;
    area.tag = "TAG-BACK";
    area.click = tap;
    area.owner = owner;
    area.size[0] = static_cast<float>(width);
    area.size[1] = extent[1];
    area.heightInExtent = true;
    area.noOffImage = false;
    ThemeEntry(kThemeNowTextBg, area.colours[0]);
    GetThemeColour(EThemeColour::CommonS, area.colours[1], 0.5f);
    GetThemeColour(EThemeColour::CommonS, area.colours[2], 0.5f);
    area_ = CreateGroupArea(area);
    if (area_ == nullptr) return false;
    // The owner hears every touch of the block first; it never takes one.
    area_->SetPreEventCallback(touch);

    float text[4];
    ThemeEntry(kThemeNowText, text);
    const auto half_margin = static_cast<float>(kMargin / 2);
    // Title and subtitle are scrolling labels whichever tag mode is set; ShowText decides at each
    // update whether to scroll them.
    title_ = NewBlockLabel(gui, gfx::CLSID_GUIScrollingTextLabel, "Lbl[TITLE]", "FreeSansBold16",
                           text, half_margin, kTitleY);
    if (!AddTo(group_, title_)) return false;
    subtitle_ = NewBlockLabel(gui, gfx::CLSID_GUIScrollingTextLabel, "Lbl[ALBUM-ARTIST]",
                              "FreeSans16", text, half_margin, kSubtitleY);
    if (!AddTo(group_, subtitle_)) return false;
    float accent[4];
    GetThemeColour(EThemeColour::CommonS, accent, 1.0f);
    notice_ = NewBlockLabel(gui, gfx::CLSID_GUITextLabel, "Lbl[NOTICE]", "FreeSansBold20", accent,
                            half_margin, kNoticeY);
    if (!AddTo(group_, notice_)) return false;
    // Hidden until UpdateNotice finds that the host shows a notice.
    notice_->SetVisible(0);

    // Replaces the positions given earlier with ones divided by the vertical scale: at a scale of
    // 2 the title moves from 30 to 15.
    SetXY(title_, half_margin, kTitleY / sy);
    SetXY(group_, static_cast<float>(x), static_cast<float>(y) / sy);
    return true;
}

// The labels start half a margin in, so that much is taken off the group's width. Without a group
// the result is 0.
float TrackInfo::TextWidth() const {
    return group_ != nullptr ? WidthInUnits(group_) - static_cast<float>(kMargin / 2) : 0;
}

// Returns whether the whole text fits, which UpdateSubtitle relies on. A missing label and a
// scrolling one both count as fitting, so neither starts the alternation.
bool TrackInfo::ShowText(gfx::IGUITextLabel* label, const char* text) {
    if (label == nullptr) return true;
    const WString wide = util::WideFromUtf8(text != nullptr ? text : "");
    const float width = TextWidth();
    // Clamped before the cast, because converting a negative float to an unsigned integer is
    // undefined.
    const auto limit = static_cast<uint32_t>(width > 0 ? width : 0);
    if (WidgetHost().ScrollTags()) {
        auto* scrolling = dynamic_cast<gfx::IGUIScrollingTextLabel*>(label);
        gfx::IDevice* device = util::PlayerDevice();
        if (scrolling != nullptr) {
            scrolling->SetScrollingText(GuiManagerOf(device), wide.c_str(), wide.length(),
                                        static_cast<int32_t>(limit));
            return true;
        }
    }
    // Also reached with scrolling tags when the label is not a scrolling one.
    return label->SetText(wide.c_str(), wide.length(), limit);
}

void TrackInfo::Redraw() {
    if (group_ != nullptr) group_->Invalidate(0);
}

void TrackInfo::UpdateTitle() {
    const std::string text = WidgetHost().GetTitleLine();
    ShowText(title_, text.c_str());
    Redraw();
}

void TrackInfo::UpdateSubtitle(bool alternate) {
    IWidgetHost& host = WidgetHost();
    const std::string text = host.GetSecondLine(alternate);
    const bool fits = ShowText(subtitle_, text.c_str());
    if (!host.ScrollTags()) {
        gfx::IDevice* device = util::PlayerDevice();
        // Serves as both flag and time: 0 means the line fits, anything else is the moment it was
        // cut. Without a device, 1 stands for "cut".
        shortenedAt_ = fits ? 0 : (device != nullptr ? device->GetFrameTime() : 1);
        // A frame clock at 0 would read as "fits".
        if (!fits && shortenedAt_ == 0) shortenedAt_ = 1;
    }
    Redraw();
}

// Meant to be polled: it returns at once when tags scroll or the line fits, so frequent calls cost
// little.
void TrackInfo::Alternate(uint64_t now) {
    IWidgetHost& host = WidgetHost();
    if (host.ScrollTags() || shortenedAt_ == 0) return;
    if (!host.IsPlaying()) {
        // Playback that stops brings the first form back once; the check keeps later polls from
        // rewriting the line.
        if (alternate_ != 0) {
            alternate_ = 0;
            UpdateSubtitle(false);
        }
        return;
    }
    if (now < shortenedAt_ + kAlternateMs) return;
    // Flips between 0 and 1. The update that follows stamps the time again if the new form is cut
    // too, which starts the next wait.
    alternate_ ^= 1;
    UpdateSubtitle(alternate_ != 0);
}

bool TrackInfo::UpdateNotice() {
    if (notice_ == nullptr) return false;
    IWidgetHost& host = WidgetHost();
    const std::u16string text = host.GetNoticeText();
    // The text is UTF-16 and SetText takes unsigned short units, so the pointer is cast and the
    // length passed along.
    notice_->SetText(reinterpret_cast<const unsigned short*>(text.data()),
                     static_cast<uint32_t>(text.size()), 0);
    const float* size = notice_->GetTextSize();
    // Fits the box to the text so that the owner can centre it; the standard label height stands
    // in when no text size is available.
    notice_->SetBoxes(0, 0, notice_->GetTextWidth(), size != nullptr ? size[1] : kLabelHeight);
    const bool shown = host.IsNoticeShown();
    notice_->SetVisible(shown ? 1 : 0);
    // Title and subtitle are the exact opposite of the notice, so they return by themselves on the
    // first update after it ends.
    if (title_ != nullptr) title_->SetVisible(shown ? 0 : 1);
    if (subtitle_ != nullptr) subtitle_->SetVisible(shown ? 0 : 1);
    Redraw();
    return shown;
}

}  // namespace ovix::mp::ui
