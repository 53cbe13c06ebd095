/*
 * Builds a row of five stars that acts as one rating value, and a plain row of star images. Create
 * puts five radio buttons on a layer; taps come in through OnStarToggled and drags through OnDrag,
 * and both end in SetRating, which lights the stars and, on a commit, posts a rating task for the
 * listed tracks or the current one. shownRating lets SetRating drop a commit that repeats the last
 * one. Create has to run first, and Destroy clears the layer and the star pointers together.
 */
#include "ui/widgets/controls/rating_ctrl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ovixgfx/class_ids.h"
#include "ovixgfx/texture.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/radio_buttons.h"
#include "ui/widgets/widget_host.h"
#include "uikit/gfx_objects.h"
#include "uikit/image_items.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

bool AddRatingStars(gfx::IRenderableGroup* group, uint32_t align, const float position[2],
                    int32_t rating) {
    gfx::IDevice* device = util::PlayerDevice();
    if (group == nullptr || device == nullptr) return false;
    float tint[4];
    GetThemeColour(EThemeColour::ButtonFg, tint);
    const float size[2] = {35, 35};
    for (int32_t i = 0; i < 5; ++i) {
        gfx::ITexture* star = util::CreateImageItem(
            device, rating > i ? "button_star_on.png" : "button_star_off.png", size);
        if (star == nullptr) return false;
        SetTint(star, tint);
        const float at[2] = {position[0] + 64.0f * i, position[1]};
        if (align == 0) {
            const gfx::vec3 v = {at[0], at[1], 0};
            star->SetPosition(&v);
        } else {
            star->AlignIn(align, group, at);
        }
        // A result of 0 means the group took the star. Otherwise the reference is still held here
        // and has to be released. Stars added in earlier rounds stay in the group when this
        // returns false.
        if (group->Add(star, 0) != 0) {
            star->Release();
            return false;
        }
    }
    return true;
}

bool SRatingCtrl::Create(const SRatingCtrlParams& p) {
    trackIds = p.trackIds;
    layer = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
    if (layer == nullptr) return false;
    AttachOwner(layer, p.owner);
    layer->SetEventCallback(p.layerCallback);
    AddToParent(p.parent, layer);
    float tint[4];
    GetThemeColour(EThemeColour::ButtonFg, tint);
    for (int32_t i = 0; i < 5; ++i) {
        SRadioButtonParams r;
        r.parent = layer;
        r.pin = {};
        r.off = {};
        r.off.file = "button_star_off.png";
        r.on = {};
        r.on.file = "button_star_on.png";
        r.pressed = r.on;
        for (SImageRequest* s : {&r.off, &r.on, &r.pressed}) {
            std::copy(tint, tint + 4, s->tint);
            s->size[0] = p.starSize[0], s->size[1] = p.starSize[1];
        }
        r.click = p.starCallback;
        r.owner = p.owner;
        r.position[0] = p.spacing * i;
        r.position[1] = 0;
        gfx::IGUIButton* star = CreateRadioButton(r);
        if (star == nullptr) return false;
        // The touch area reaches 20 further right and down than the image. The layer's box below
        // is built from boundingBox, so this extra does not count there.
        star->eventBox[2] += 20;
        star->eventBox[3] += 20;
        star->AddFlags(gfx::DIRTY_EVENT_BOX);
        stars[i] = star;
    }
    // The layer's box is the union of the five star boxes, each shifted by its star's position.
    // The first star seeds it, so the origin is not pulled in when the stars lie elsewhere.
    float lo[2] = {0, 0}, hi[2] = {0, 0};
    for (int32_t i = 0; i < 5; ++i) {
        gfx::IGUIButton* s = stars[i];
        const float x0 = s->position.x + s->boundingBox[0], y0 = s->position.y + s->boundingBox[1];
        const float x1 = s->position.x + s->boundingBox[2], y1 = s->position.y + s->boundingBox[3];
        if (i == 0) {
            lo[0] = x0, lo[1] = y0, hi[0] = x1, hi[1] = y1;
        } else {
            lo[0] = std::min(lo[0], x0), lo[1] = std::min(lo[1], y0);
            hi[0] = std::max(hi[0], x1), hi[1] = std::max(hi[1], y1);
        }
    }
    layer->SetBoxes(lo[0], lo[1], hi[0], hi[1]);
    const gfx::vec3 at = {p.position[0], p.position[1], 0};
    layer->SetPosition(&at);
    // The given rating is only displayed. shownRating stays -1, so a first commit of that same
    // rating is still posted.
    if (p.initialRating >= 0 && p.initialRating <= 5) {
        for (int32_t i = 0; i < 5; ++i) stars[i]->SetValue(i < p.initialRating ? 1 : 0, 0);
        shownRating = -1;
    }
    return true;
}

void SRatingCtrl::SetRating(int32_t r, bool commit, bool drag) {
    // The upper limit and the r >= 1 test below keep stars[r - 1] in range. A null first star
    // means there is no row to light.
    if (r > 5 || stars[0] == nullptr || (commit && r == shownRating)) return;
    if (drag && r >= 1 && stars[r - 1]->IsPressed()) return;
    for (int32_t i = 0; i < 5; ++i) stars[i]->SetValue(i < r ? 1 : 0, 0);
    if (!commit) {
        shownRating = -1;
        return;
    }
    IWidgetHost& host = WidgetHost();
    if (trackIds.empty()) {
        host.PostRatingTask(host.GetCurrentTrackId(), r);
    } else {
        for (int64_t id : trackIds) host.PostRatingTask(id, r);
    }
    shownRating = r;
}

int32_t SRatingCtrl::OnStarToggled(gfx::IRenderable* star, bool checked, bool commit) {
    int32_t i = 0;
    while (i < 5 && stars[i] != star) ++i;
    if (i == 5 || star == nullptr) return -1;
    int32_t rating;
    if (checked) {
        rating = i + 1;
    } else if (i < 4) {
        // Tapping a lit star that has lit stars after it makes it the last one: with four lit, a
        // tap on the second relights it and gives 2. Tapping the last lit star takes it away: with
        // three lit, a tap on the third gives 2.
        if (stars[i + 1]->GetValue() != 0) {
            stars[i]->SetValue(1, 0);
            rating = i + 1;
        } else {
            stars[i]->SetValue(0, 0);
            rating = i;
        }
    } else {
        stars[4]->SetValue(0, 0);
        rating = 4;
    }
    SetRating(rating, commit, false);
    return rating;
}

void SRatingCtrl::OnDrag(const gfx::SGUIEvent* event, gfx::IPositional* item, bool commit) {
    if (event == nullptr || item == nullptr) return;
    item->UpdateTransform();
    item->UpdateBoundingBox();
    const float left = item->absBoundingBox[0], right = item->absBoundingBox[2];
    const float step = (right - left) * 0.2f;
    // A row without width would divide by zero below. Rounding switches at the middle of each
    // fifth: on a row from 0 to 300 the step is 60, so x 20 gives 0, x 100 gives 2, and x 335
    // gives 6, which SetRating ignores.
    if (std::fabs(step) <= 1e-6f) return;
    // A finger left of the row means no star, not a negative rating.
    const int32_t r = static_cast<int32_t>(std::lround((event->x - left) / step));
    SetRating(std::max(r, 0), commit, true);
}

void SRatingCtrl::Destroy() {
    if (layer != nullptr) {
        auto* parent = dynamic_cast<gfx::IRenderableGroup*>(layer->GetParent());
        if (parent != nullptr && parent->GetKind() == gfx::KIND_GROUP) {
            if (parent->Remove(layer) == 0) layer->Release();
        } else {
            layer->Release();
        }
    }
    layer = nullptr;
    for (auto& s : stars) s = nullptr;
}

}  // namespace ovix::mp::ui
