// The five-star rating control that list rows and the play controls embed
// (tapped or dragged across; a committed rating is posted as the player's
// rating task), and the static row of five star images of the library
// browser's rating rows.
//
// Threads: the main thread inside the player's frame.
#pragma once

#include <cstdint>
#include <vector>

#include "ovixgfx/button.h"
#include "ovixgfx/group.h"
#include "ovixgfx/input_event.h"

namespace ovix::mp::ui {

struct SRatingCtrlParams {
    ovix::gfx::IRenderableGroup* parent = nullptr;
    ovix::gfx::GUIValueCallback starCallback = nullptr;  // routed to OnStarToggled
    ovix::gfx::EventCallback layerCallback = nullptr;    // routed to OnDrag; null: no drag
    void* owner = nullptr;
    float position[2] = {0, 0};
    float starSize[2] = {35, 35};
    float spacing = 64;
    int32_t initialRating = -1;  // above 5: no star lit
    std::vector<int64_t> trackIds;
};

struct SRatingCtrl {
    ovix::gfx::IRenderableGroup* layer = nullptr;
    ovix::gfx::IGUIButton* stars[5] = {};
    // The last committed rating 0 to 5, or -1 while the stars show one that
    // was not committed.
    int32_t shownRating = -1;
    // Empty: the current track.
    std::vector<int64_t> trackIds;

    bool Create(const SRatingCtrlParams& params);
    // Ratings above 5 are ignored; a commit of the shown rating posts nothing.
    void SetRating(int32_t rating, bool commit, bool drag);
    // The resulting rating, or -1 when the item is none of the stars.
    int32_t OnStarToggled(ovix::gfx::IRenderable* star, bool checked, bool commit);
    // The rating of the star under the touch: 0 at the left edge, never
    // below 0 left of the row.
    void OnDrag(const ovix::gfx::SGUIEvent* event, ovix::gfx::IPositional* item,
                bool commit = true);
    void Destroy();
};

// Adds five star images (lit up to `rating`) to the group at (x + 64 i, y),
// or aligned to the group with `align` and that offset. False when an image
// cannot be made.
bool AddRatingStars(ovix::gfx::IRenderableGroup* group, uint32_t align, const float position[2],
                    int32_t rating);

}  // namespace ovix::mp::ui
