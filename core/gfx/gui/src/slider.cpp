// Sliders: placing the thumb for a value, dragging it, the progress line, the
// highlight and the n-times-press tracker.

#include "ovixgfx/slider.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "gui_item_impl.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/texture.h"

namespace ovix::gfx {

template class CBaseGUIItem<IGUISlider>;

namespace {
bool Differ(float a, float b) { return !NearlyEqual(a, b); }

// The rail's box and position, zeros without a rail.
struct SRail {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0, y = 0, height = 0;
    vec3 position = {0, 0, 0};
};
SRail RailOf(IRenderable* caption) {
    SRail r;
    if (caption == nullptr) return r;
    r.x1 = caption->boundingBox[0], r.y1 = caption->boundingBox[1];
    r.x2 = caption->boundingBox[2], r.y2 = caption->boundingBox[3];
    r.position = *caption->GetPosition();
    r.y = r.position.y;
    r.height = caption->GetHeight();
    return r;
}
}  // namespace

CGUISlider::CGUISlider() : CBaseGUIItem<IGUISlider>(KIND_SLIDER) {}

CGUISlider::~CGUISlider() = default;

int32_t CGUISlider::Travel() const {
    const int a = horizontal_ ? 0 : 1;
    const float b1 = boundingBox[a], b2 = boundingBox[a + 2];
    const float m1 = thumbMargins_[a], m2 = thumbMargins_[a + 2];
    // The rail's length is its drawn extent, at the display's one scale;
    // the thumb moves in layout units, each side's own scale: where the
    // sides scale unlike, the rail in layout units, or the thumb ran past
    // the rail's end onto what stands there. A horizontal slider's box is
    // its face's layout size (Layout); a vertical one keeps its face's drawn
    // box, which in layout units is that much shorter, or the thumb stopped
    // short of the rail's end.
    const float stretch = DisplayMetrics().unitStretch[a];
    const float unit = stretch > 1e-6f ? stretch : 1.0f;
    float face = 0;
    if (!horizontal_ && faces_[0] != nullptr) {
        const float drawn = faces_[0]->boundingBox[3] - faces_[0]->boundingBox[1];
        face = drawn - drawn / unit;
    }
    const float travel = static_cast<float>(railLength_) / unit + (b1 + m2) - b2 - m1 + face;
    // Whole units, a float's last bit of error (255 came out 254.99998) kept
    // from taking one off.
    return static_cast<int32_t>(std::floor(travel + 1e-3f));
}

void CGUISlider::LayoutHook(IObject* object, IDestroyable*) {
    if (auto* s = dynamic_cast<CGUISlider*>(object)) s->Layout();
}

void CGUISlider::InstallLayout() {
    refreshHook = &LayoutHook;
    refreshStamp = 0;
    Layout();
}

void CGUISlider::Layout() {
    // A texture rail takes its length from its size and, on a horizontal
    // slider, its boxes from its pixel size at the slider's scale; other rails
    // keep the length their boxes gave in SetCaption.
    IRenderable* rail =
        caption_ != nullptr && caption_->GetKind() == KIND_TEXTURE ? caption_ : nullptr;
    auto* texture = rail != nullptr ? dynamic_cast<ITexture*>(rail) : nullptr;
    if (texture == nullptr) rail = nullptr;
    int32_t rw = 0, rh = 0;
    if (texture != nullptr) texture->GetSize(&rw, &rh);
    if (rail != nullptr && horizontal_) {
        const vec3 one = {1, 1, 1};
        rail->SetScale(&one);
        float px = 0, py = 0;
        RailPixelSize(texture, &px, &py);
        // The picture's pixels in the units of the boxes, which the drawing
        // takes at the display's scale: on a scaled screen a box of the
        // screen's pixels drew the rail that many times too long (the play
        // controls' position rail ran off both sides of a 1080-wide screen).
        const float d = DisplayMetrics().scale > 0 ? DisplayMetrics().scale : 1.0f;
        const float w = px / d * scale.x + 1, h = scale.y * py / d;
        rail->SetBoxes(0, 0, w, h);
        rail->eventBox[0] = thumbMargins_[0];
        rail->eventBox[1] = thumbMargins_[1];
        rail->eventBox[2] = thumbMargins_[2] + w;
        rail->eventBox[3] = thumbMargins_[3] + h;
        rail->AddFlags(DIRTY_EVENT_BOX | DIRTY_ABS_EVENT_BOX);
    }
    if (rail != nullptr) SetRailLength(std::max(rw, rh));
    if (faces_[0] != nullptr && horizontal_) {
        float w = 0, h = 0;
        faces_[0]->GetSize(&w, &h);
        SetBoxes(0, 0, w, h);
        if (rail != nullptr && centreRail_) rail->SetY((h - rail->GetHeight()) * 0.5f);
    }
    Place(GetValue(), 0);
}

void CGUISlider::RailPixelSize(ITexture* texture, float* px, float* py) {
    // The quad's far corner is the picture's size in pixels; a texture
    // without a quad yet is taken at the display's scale.
    SVertex3D corner = {};
    IVertexBuffer* vb = texture->GetVertexBuffer();
    if (vb != nullptr && vb->GetCount() >= 2 && vb->GetVertex3D(1, &corner)) {
        *px = corner.x, *py = corner.y;
        return;
    }
    int32_t w = 0, h = 0;
    texture->GetSize(&w, &h);
    const float s = DisplayMetrics().scale;
    *px = static_cast<float>(w) * s, *py = static_cast<float>(h) * s;
}

void CGUISlider::SetScale(const vec3* v) {
    IPositional::SetScale(v);
    InstallLayout();
}

void CGUISlider::SetRailLength(int32_t length) {
    railLength_ = length < 0 ? (length == INT_MIN ? INT_MAX : -length) : length;
}

void CGUISlider::SetThumbMargins(const float m[4]) {
    if (m == nullptr) return;
    for (int i = 0; i < 4; ++i) {
        thumbMargins_[i] = m[i];
        boundingBox[i] += m[i];
        eventBox[i] += m[i];
    }
    AddFlags(DIRTY_BOX | DIRTY_EVENT_BOX | DIRTY_ABS_BOX | DIRTY_ABS_EVENT_BOX);
}

uint32_t CGUISlider::SetCaption(IRenderable* rail) {
    if (rail != nullptr) {
        const float w = rail->boundingBox[2] - rail->boundingBox[0];
        const float h = rail->boundingBox[3] - rail->boundingBox[1];
        railLength_ = static_cast<int32_t>(std::max(w, h));
        horizontal_ = w > h;
    }
    if (rail != caption_) {
        if (caption_ != nullptr) caption_->Release();
        caption_ = rail;
        if (rail != nullptr) rail->SetParent(this);
        if (overlayGroup_ != nullptr) RefitGroups();
    }
    InstallLayout();
    return result::ok;
}

void CGUISlider::SetRange(int32_t min, int32_t max) {
    min_ = min, max_ = max;
    if (value_ < min)
        SetValue(min, 0);
    else if (value_ > max)
        SetValue(max, 0);
    InstallLayout();
}

void CGUISlider::SetValue(int32_t v, uint32_t cause) {
    if (v == value_) return;
    Place(v, cause);
}

void CGUISlider::MoveMarker() {
    if (eventBoxMarker_ == nullptr) return;
    eventBoxMarker_->SetBoxes(0, 0, boundingBox[2] - boundingBox[0],
                              boundingBox[3] - boundingBox[1]);
    const vec3 at = {eventBox[0], eventBox[1], 0};
    eventBoxMarker_->SetPosition(&at);
}

void CGUISlider::Place(int32_t v, uint32_t cause) {
    if (railLength_ == 0) return;
    const int32_t value = std::min(std::max(v, min_), max_);
    value_ = value;
    // The linear map of [min, max] onto [0, travel]; an empty range or no
    // travel leaves the thumb at the start.
    const int32_t travel = Travel();
    double offset = 0;
    if (max_ > min_ && travel > 0)
        offset = std::round(static_cast<double>(travel) *
                            (static_cast<double>(value) - static_cast<double>(min_)) /
                            (static_cast<double>(max_) - static_cast<double>(min_)));
    const float o = static_cast<float>(offset);
    const vec3 at = horizontal_ ? vec3{o, 0, 0} : vec3{0, o, 0};
    for (IRenderable* f : faces_)
        if (f != nullptr) f->SetPosition(&at);
    for (int i = 0; i < 4; ++i)
        eventBox[i] = boundingBox[i] + ((i % 2 == 0) == horizontal_ ? o : 0.0f);
    AddFlags(DIRTY_EVENT_BOX | DIRTY_ABS_EVENT_BOX);
    RefreshExtras();
    MoveMarker();
    if (cause != 0 && stateCallback_ != nullptr)
        stateCallback_(state_ | GUISTATE_PRESSED, state_, 1, this);
}

void CGUISlider::ShowEventBox(const float colour[4]) {
    if (IRenderable* box = ShowDebugBox(colour, 1)) eventBoxMarker_ = box;
}

void CGUISlider::RefreshExtras(const float colour[4]) {
    if (progressLine_ != nullptr) {
        const SRail r = RailOf(caption_);
        const float width = std::trunc((r.x2 - 1 - r.x1) / scale.x);
        const float length =
            max_ == min_ ? 0.0f
                         : static_cast<float>(value_) * width / static_cast<float>(max_ - min_);
        float* end = progressLine_->GetPoint(1);
        end[0] = length, end[1] = 0;
        progressLine_->Rebuild();
    }
    RefreshHighlight(colour);
}

void CGUISlider::ShowProgressLine(const float colour[4]) {
    if (colour == nullptr) return;
    const bool fresh = progressLine_ == nullptr;
    if (fresh) {
        progressLine_ = new (std::nothrow) CSmoothLine();
        if (progressLine_ == nullptr) return;
    }
    const SRail r = RailOf(caption_);
    SMaterial m = {};
    for (int i = 0; i < 4; ++i) m.colour[i] = colour[i];
    m.pointSize = caption_ != nullptr ? (r.y2 - r.y1) * 0.25f : 2.0f;
    m.flags = MATERIAL_COLOUR | MATERIAL_POINT_SIZE | MATERIAL_BLEND;
    m.blendMode = 1;
    progressLine_->SetMaterial(&m);
    if (fresh) {
        const vec3 at = {0, (r.height * 0.5f) / DisplayMetrics().unitStretch[1] + (r.y - 0.0625f),
                         0};
        progressLine_->SetPosition(&at);
        IRenderableGroup* overlay = GetOverlayGroup();
        if (overlay == nullptr || overlay->Add(progressLine_, 1) != 0) {
            progressLine_->Release();
            progressLine_ = nullptr;
            return;
        }
    }
    RefreshExtras();
}

void CGUISlider::SetHighlight(const float colour[4], float from, float to) {
    if (!Differ(from, highlightFrom_) && colour == nullptr && !Differ(to, highlightTo_)) return;
    highlightFrom_ = from, highlightTo_ = to;
    RefreshHighlight(colour);
}

void CGUISlider::RefreshHighlight(const float colour[4]) {
    if (std::fabs(highlightFrom_) <= 1e-6f && std::fabs(highlightTo_) <= 1e-6f) {
        if (highlight_ != nullptr) {
            if (overlayGroup_ != nullptr) overlayGroup_->Remove(highlight_);
            highlight_->Release();
            highlight_ = nullptr;
        }
        return;
    }
    if (highlight_ == nullptr) {
        IRenderable* rect = new (std::nothrow) CRectangle();
        if (rect == nullptr) return;
        SMaterial m = {};
        m.colour[0] = 1, m.colour[1] = 1, m.colour[2] = 0, m.colour[3] = 0.5f;
        if (colour != nullptr)
            for (int i = 0; i < 4; ++i) m.colour[i] = colour[i];
        m.pointSize = 1;
        m.flags = MATERIAL_COLOUR | MATERIAL_POINT_SIZE | MATERIAL_BLEND;
        m.blendMode = 6;
        rect->SetMaterial(&m);
        IRenderableGroup* overlay = GetOverlayGroup();
        if (overlay == nullptr || overlay->Add(rect, 0) != 0) {
            rect->Release();
            return;
        }
        highlight_ = rect;
    }
    const SRail r = RailOf(caption_);
    const float c = (r.x2 - 1 - r.x1) / scale.x;
    highlight_->SetBoxes(highlightFrom_ * c, 0, highlightTo_ * c, r.height);
    highlight_->SetPosition(&r.position);
    if (colour != nullptr) {
        if (SMaterial* m = highlight_->GetMaterial()) {
            for (int i = 0; i < 4; ++i) m->colour[i] = colour[i];
            m->flags |= MATERIAL_COLOUR;
        }
    }
}

void CGUISlider::SetMultiPressCallback(GUIMultiPressCallback callback, uint32_t n) {
    ResetTracker();
    multiPress_ = callback;
    if (callback != nullptr) {
        trackerClient_ = this;
        tapsWanted_ = n;
    } else {
        trackerClient_ = nullptr;
        tapsWanted_ = 0;
    }
}

void CGUISlider::OnNTimesPress(uint32_t count) {
    if (multiPress_ != nullptr) multiPress_(count, this);
}

void CGUISlider::ResetTracker() {
    tapCount_ = 0;
    lastTapTime_ = 0;
    lastPressPoint_[0] = lastPressPoint_[1] = 0;
}

SEventAnswer CGUISlider::OnEvent(void* event) {
    auto* e = static_cast<SGUIEvent*>(event);
    const uint64_t id = GetId();
    const SEventAnswer handled = {1, id};
    if (e == nullptr) return {0, 0};
    const uint32_t f = e->flags;
    if (!(f & (GUIEVENT_PRESS | GUIEVENT_RELEASE | GUIEVENT_HELD | GUIEVENT_MOVE))) return handled;
    if (f & GUIEVENT_PRESS) ChangeState(state_ | GUISTATE_PRESSED, 1);
    if (f & GUIEVENT_RELEASE) ChangeState(state_ & ~GUISTATE_PRESSED, 1);
    if (trackerClient_ != nullptr && tapsWanted_ != 0) {
        if (f & GUIEVENT_PRESS) {
            lastPressPoint_[0] = static_cast<float>(e->x);
            lastPressPoint_[1] = static_cast<float>(e->y);
        } else if (f & GUIEVENT_RELEASE) {
            const float dx = static_cast<float>(e->x) - lastPressPoint_[0];
            const float dy = static_cast<float>(e->y) - lastPressPoint_[1];
            if (dx * dx + dy * dy > 225.0f) {
                ResetTracker();
            } else {
                const uint64_t dt = e->time - lastTapTime_;
                if (dt < 251)
                    ++tapCount_;
                else if (tapCount_ != 0)
                    ResetTracker();
                else
                    tapCount_ = 1;
                lastTapTime_ = e->time;
                if (tapCount_ >= tapsWanted_) {
                    trackerClient_->OnNTimesPress(tapCount_);
                    ResetTracker();
                    if (e->pointer != nullptr) e->pointer->DropId(id);
                    return handled;
                }
            }
        }
    }
    if (f & GUIEVENT_PRESS) {
        if (e->pointer != nullptr)
            for (uint32_t k = 1; k <= 3; ++k) e->pointer->SetCapture(k, id);
        pressPoint_[0] = e->x, pressPoint_[1] = e->y;
        dragPending_ = true;
        return handled;
    }
    if (f & GUIEVENT_RELEASE) {
        if (e->pointer != nullptr) e->pointer->DropId(id);
        return handled;
    }
    if ((f & GUIEVENT_HELD) && (f & GUIEVENT_MOVE) && e->target != id) return {0, 0};
    const int32_t step = horizontal_ ? e->dx : e->dy;
    if (step == 0) return handled;
    if (dragPending_) {
        const int64_t across = horizontal_ ? e->y - pressPoint_[1] : e->x - pressPoint_[0];
        if (across * across > 225) {
            ChangeState(state_ & ~GUISTATE_PRESSED, 1);
            if (e->pointer != nullptr) e->pointer->DropId(id);
            return {0, 0};
        }
        dragPending_ = false;
    }
    const int a = horizontal_ ? 0 : 1;
    const int32_t travel = Travel();
    const float offset = eventBox[a] - boundingBox[a];
    float pos = offset + static_cast<float>(step);
    // A move that would carry the thumb past an end takes it to that end: a
    // finger's whole stroke must reach the end of the range, whatever size
    // its last move had. A thumb already at the end stays there.
    const float end = pos < 0 ? 0.0f : static_cast<float>(travel);
    if (pos < 0 || pos > static_cast<float>(travel)) {
        if (NearlyEqual(offset, end) || (pos < 0 ? offset < 0 : offset > end)) {
            RefreshExtras();
            return handled;
        }
        pos = end;
    }
    int64_t raw = min_;
    if (max_ > min_ && travel > 0)
        raw = min_ + static_cast<int64_t>(std::round((static_cast<double>(max_) - min_) * pos /
                                                     static_cast<double>(travel)));
    if (raw < lowLimit_ || raw > highLimit_) return handled;
    const float moved = pos - offset;
    const vec3 by = horizontal_ ? vec3{moved, 0, 0} : vec3{0, moved, 0};
    for (IRenderable* face : faces_) {
        if (face == nullptr) continue;
        vec3 p = *face->GetPosition();
        p.x += by.x, p.y += by.y;
        face->SetPosition(&p);
        face->UpdateTransform();
    }
    eventBox[a] += moved;
    eventBox[a + 2] += moved;
    AddFlags(DIRTY_EVENT_BOX | DIRTY_ABS_EVENT_BOX);
    if (eventBoxMarker_ != nullptr) {
        const vec3 at = {eventBox[0], eventBox[1], 0};
        eventBoxMarker_->SetPosition(&at);
    }
    value_ = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(raw, min_), max_));
    if (valueCallback_ != nullptr) valueCallback_(value_, this);
    RefreshExtras();
    return handled;
}

}  // namespace ovix::gfx
