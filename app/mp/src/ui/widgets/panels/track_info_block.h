// The small block that says what is playing: a title line, a second line
// (album and artist in either order) and a notice line that takes their
// place while the player shows a progress notice. The play controls and the
// track info bar each embed one and drive it; the block only fits its texts.
// The whole block is one touchable area ("TAG-BACK") whose tap the owner
// handles.
//
// Texts come from the player through the widget host. Without scrolling
// tags a text too long for the block is cut with "..."; a cut second line is
// remembered, so the owner's periodic update can alternate the two forms
// while music plays.
//
// Ownership: every item belongs to the owner's layer tree; the block never
// frees one. Threads: the main thread inside the player's frame.
#pragma once

#include <cstdint>

#include "ovixgfx/gui_item.h"
#include "ovixgfx/object.h"
#include "oxalib/reference_counted.h"

namespace ovix::gfx {
class IGUIButton;
class IGUITextLabel;
class IRenderableGroup;
}  // namespace ovix::gfx

namespace ovix::mp {
class IDialogWindow;
}

namespace ovix::mp::ui {

class TrackInfo : public virtual oxa::noncopyable {
public:
    // How long a cut second line stays before the other form is tried.
    static constexpr uint64_t kAlternateMs = 5001;

    // Makes the block in `parent` at (x, y) with the size (width, height) in
    // layout units: the backing box (only `with_box`), the group "Lyr[META]",
    // the area "TAG-BACK" (tap: `tap`, other events: `touch`) and the three
    // labels. False when an item could not be made (those made stay).
    bool Create(IDialogWindow* owner, ovix::gfx::IRenderableGroup* parent, int32_t x, int32_t y,
                ovix::gfx::GUIValueCallback tap, ovix::gfx::EventCallback touch, bool with_box,
                int32_t width, int32_t height);
    // Rewrites the title line from the player's.
    void UpdateTitle();
    // Rewrites the second line in form 0 (what the player keeps second
    // first) or, with `alternate`, the other.
    void UpdateSubtitle(bool alternate);
    // Shows the player's notice in place of the two lines while its notice
    // flag is set; answers whether a notice shows (never without the label).
    bool UpdateNotice();
    // The periodic alternation of a cut second line at frame time `now`.
    void Alternate(uint64_t now);

    ovix::gfx::IRenderableGroup* Box() const { return box_; }
    ovix::gfx::IRenderableGroup* Group() const { return group_; }
    ovix::gfx::IGUIButton* Area() const { return area_; }
    ovix::gfx::IGUITextLabel* TitleLabel() const { return title_; }
    ovix::gfx::IGUITextLabel* SubtitleLabel() const { return subtitle_; }
    ovix::gfx::IGUITextLabel* NoticeLabel() const { return notice_; }
    bool IsAlternate() const { return alternate_ != 0; }
    // Frame time (ms) the second line was last cut; 0 while it fits.
    uint64_t ShortenedAt() const { return shortenedAt_; }
    // Redraws the render-to-texture group once.
    void Redraw();

private:
    // Shows `text` in a label: scrolling within the block with scrolling
    // tags on, else cut to the block's width; false when it was cut.
    bool ShowText(ovix::gfx::IGUITextLabel* label, const char* text);
    // The block's text width in layout units.
    float TextWidth() const;

    ovix::gfx::IRenderableGroup* box_ = nullptr;
    ovix::gfx::IRenderableGroup* group_ = nullptr;
    ovix::gfx::IGUIButton* area_ = nullptr;
    ovix::gfx::IGUITextLabel* title_ = nullptr;
    ovix::gfx::IGUITextLabel* subtitle_ = nullptr;
    ovix::gfx::IGUITextLabel* notice_ = nullptr;
    uint8_t alternate_ = 0;
    uint64_t shortenedAt_ = 0;
};

}  // namespace ovix::mp::ui
