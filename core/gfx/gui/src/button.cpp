// Buttons: clicks on press or release, the hold timer and repeats.

#include "ovixgfx/button.h"

#include <algorithm>

#include "gui_item_impl.h"
#include "ovixgfx/texture.h"

namespace ovix::gfx {

// Turns press and release events and a host-driven hold timer into clicks that flip a value
// between the two ends of its range. OnEvent offers each event to the child group first, then
// either clicks at the press or records the press and leaves the decision to Evaluate, which the
// release or Tick calls. Both ways end in Click, where SetValue updates the value, state bits and
// bound flag before the value callback runs. A press has to be recorded before it is evaluated,
// because the movement and duration tests compare against it.
template class CBaseGUIItem<IGUIButton>;

CGUIButton::CGUIButton() : CBaseGUIItem<IGUIButton>(KIND_BUTTON) {}

CGUIButton::~CGUIButton() {
    // Called whether or not a timer is registered. The host is a plain pointer with no reference
    // taken, so it must still be alive here.
    if (host_ != nullptr) host_->RemoveTask(this);
}

void CGUIButton::SetMaterial(const SMaterial* material) {
    for (IRenderable* f : faces_)
        if (f != nullptr) f->SetMaterial(material);
}

SMaterial* CGUIButton::GetMaterial() {
    for (IRenderable* f : faces_)
        if (f != nullptr) return f->GetMaterial();
    return nullptr;
}

// Takes over the caller's reference. Null removes the caption, after which RefitGroups lets the
// overlay follow the item's own boxes.
uint32_t CGUIButton::SetCaption(IRenderable* caption) {
    if (caption == caption_) return result::ok;
    if (caption_ != nullptr) caption_->Release();
    caption_ = caption;
    if (caption != nullptr) caption->SetParent(this);
    RefitGroups();
    return result::ok;
}

uint32_t CGUIButton::Render(IRenderer* renderer, uint32_t flags) {
    // A button's overlay holds its name labels, which must read over the
    // faces: drawing is in painter's order with no depth test, so an opaque
    // face drawn after the overlay would hide them. (A slider keeps the
    // shared order: its progress line runs under the thumb.)
    IRenderable* parts[4] = {caption_, faceArray_, overlayGroup_, childGroup_};
    for (IRenderable* p : parts) {
        if (p == nullptr || !p->IsVisible()) continue;
        if (p != faceArray_) p->UpdateTransform();
        if (uint32_t r = p->Render(renderer, flags)) return r;
    }
    return 0;
}

void CGUIButton::SetRange(int32_t min, int32_t max) {
    // Both limits are stored before SetValue, which clamps against them: value 5 with a new range
    // of 0 to 3 becomes 3 and switches on. A value still inside the range causes no state change.
    min_ = min, max_ = max;
    if (value_ < min)
        SetValue(min, 0);
    else if (value_ > max)
        SetValue(max, 0);
}

void CGUIButton::SetValue(int32_t v, uint32_t cause) {
    if (v == value_) return;
    const int32_t clamped = std::min(std::max(v, min_), max_);
    value_ = clamped;
    // On means the requested value reaches the upper limit: in a range of 0 to 3, a request for 3
    // or 7 is on and 2 is off.
    on_ = max_ <= std::max(v, min_);
    const uint32_t keep = state_ & GUISTATE_PRESSED;
    // Only the off and on bits are exchanged; the pressed bit and the bits above the lowest three
    // survive. State 13 (8, 4 and 1) becomes 14 when switched on.
    ChangeState((on_ ? GUISTATE_ON : GUISTATE_OFF) | keep | (state_ & ~7u), cause);
    if (boundFlag_ != nullptr) *boundFlag_ = clamped != 0;
}

void CGUIButton::SetHoldTime(uint32_t ms, IGUIManager* host) {
    holdTime_ = ms;
    host_ = host;
    // A minimum above the hold time would cancel the timer's own click, so it is lowered: hold 300
    // with minimum 500 gives 300.
    if (minHoldTime_ > ms) minHoldTime_ = ms;
}

void CGUIButton::BindFlag(bool* flag) {
    boundFlag_ = flag;
    SyncFromFlag(0);
}

void CGUIButton::SyncFromFlag(uint32_t cause) {
    if (boundFlag_ != nullptr) ChangeValue(*boundFlag_ ? 1 : 0, cause);
}

void CGUIButton::CentreFaces() {
    // A corner-anchored texture quad is re-anchored on its centre and moved
    // back by half its size, so it looks the same but scales and rotates about
    // its middle. Faces of other kinds keep their anchoring.
    for (IRenderable* face : faces_) {
        if (face == nullptr || face->GetKind() != KIND_TEXTURE) continue;
        auto* texture = dynamic_cast<ITexture*>(face);
        if (texture == nullptr) continue;
        int32_t w = 0, h = 0;
        texture->GetSize(&w, &h);
        IVertexBuffer* vb = texture->GetVertexBuffer();
        SVertex3D first = {}, second = {};
        // A first vertex at x 0 marks a corner-anchored quad, and vertex 1 is taken as the
        // opposite corner. For a quad from (0, 0) to (64, 32) the vertices shift by (-32, -16) and
        // the face moves by (32, 16); a second call finds x at -32 and skips it.
        if (vb != nullptr && vb->GetVertex3D(0, &first) && first.x == 0 &&
            vb->GetVertex3D(1, &second)) {
            const float dx = second.x * 0.5f, dy = second.y * 0.5f, dz = second.z * 0.5f;
            for (uint32_t i = 0; i < 4; ++i) {
                SVertex3D v = {};
                if (!vb->GetVertex3D(i, &v)) break;
                v.x -= dx, v.y -= dy, v.z -= dz;
                vb->SetVertex3D(i, &v);
            }
            vb->Commit();
            for (float* box : {face->boundingBox, face->eventBox}) {
                const float hx = (box[2] - box[0]) * 0.5f, hy = (box[3] - box[1]) * 0.5f;
                box[0] -= hx, box[2] -= hx;
                box[1] -= hy, box[3] -= hy;
            }
            face->AddFlags(DIRTY_BOX | DIRTY_EVENT_BOX);
            // Only a face that was re-anchored moves back, so a second call
            // leaves the faces where they are.
            const vec3 half = {static_cast<float>(w) * 0.5f, static_cast<float>(h) * 0.5f, 0};
            face->Move(&half);
        }
    }
}

void CGUIButton::Click() {
    // The callback receives the new value after the state has changed, and it runs even when both
    // limits are equal and SetValue does nothing.
    const int32_t v = on_ ? min_ : max_;
    SetValue(v, 1);
    if (valueCallback_ != nullptr) valueCallback_(v, this);
}

void CGUIButton::RecordPress(const SGUIEvent* e) {
    // The absolute position must be current, as Evaluate later measures the item's movement from
    // it.
    UpdateTransform();
    pressItemPos_[0] = static_cast<int32_t>(absPosition.x);
    pressItemPos_[1] = static_cast<int32_t>(absPosition.y);
    pressPoint_[0] = e->x, pressPoint_[1] = e->y;
    pressTime_ = static_cast<int64_t>(e->time);
    touchId_ = e->id;
}

// Decides whether a recorded press becomes a click. A null event means the hold timer fired; the
// time is then the press time plus the elapsed time, so a press at 1000 with 516 elapsed lasts
// 516.
void CGUIButton::Evaluate(const SGUIEvent* e, bool clearPressed) {
    int64_t t;
    uint32_t id;
    if (e != nullptr) {
        t = static_cast<int64_t>(e->time);
        id = e->id;
    } else {
        timerFired_ = true;
        t = pressTime_ + timerElapsed_;
        id = 0;
    }
    if (!(options_ & GUIBUTTON_REPEAT) && host_ != nullptr) host_->RemoveTask(this);
    if (!(options_ & GUIBUTTON_NO_MOVE_CHECK) && !cancelled_) {
        UpdateTransform();
        const float mx = absPosition.x - pressItemPos_[0], my = absPosition.y - pressItemPos_[1];
        const float mz = absPosition.z;
        // The limit is 15 units, squared: an item shifted by (9, 12) gives 225 and still clicks.
        if (mx * mx + my * my + mz * mz > 225) cancelled_ = true;
        if (e != nullptr) {
            const int64_t dx = e->x - pressPoint_[0], dy = e->y - pressPoint_[1];
            // The same limit as the pointer test below, in whole numbers: an offset of (15, 15)
            // gives 450 and passes, (15, 16) gives 481 and cancels.
            if (dx * dx + dy * dy >= 451) cancelled_ = true;
            if (!cancelled_) {
                UpdateEventBox();
                const float x = static_cast<float>(e->x), y = static_cast<float>(e->y);
                if (!(absEventBox[0] <= x && x <= absEventBox[2] && absEventBox[1] <= y &&
                      y <= absEventBox[3]))
                    cancelled_ = true;
            }
        } else if (host_ != nullptr && host_->GetPointer() != nullptr) {
            // The hold timer has no event: the finger is where the pointer
            // was last placed, and its absolute position follows only once
            // its transform is brought up to date (no frame may have drawn
            // it since the press).
            IGUIPointer* pointer = host_->GetPointer();
            pointer->UpdateTransform();
            const vec3* p = pointer->GetAbsolutePosition();
            const float dx = p->x - pressPoint_[0], dy = p->y - pressPoint_[1];
            if (dx * dx + dy * dy + p->z * p->z > 450.0f) cancelled_ = true;
        }
    }
    const int64_t duration = t - pressTime_;
    if (minHoldTime_ != 0 && duration < static_cast<int64_t>(minHoldTime_)) cancelled_ = true;
    if (cancelled_) {
        SetPressed(false);
    } else {
        // While the click runs, this field holds the duration instead of the press time.
        pressTime_ = duration;
        touchId_ = id;
        if (e == nullptr && mode_ == GUIBUTTON_MODE_PRESS && host_ != nullptr) {
            SetPressed(false);
            if (IGUIPointer* p = host_->GetPointer()) p->SetCapture(1, 0);
            host_->RemoveTask(this);
        }
        if (clearPressed) SetPressed(false);
        Click();
    }
    // A zero base lets the next repeat measure from this evaluation: 250 elapsed gives a duration
    // of 250.
    pressTime_ = 0;
    timerElapsed_ = 0;
    cancelled_ = false;
}

SEventAnswer CGUIButton::OnEvent(void* event) {
    auto* e = static_cast<SGUIEvent*>(event);
    if (e == nullptr) return {0, 0};
    if (childGroup_ != nullptr) {
        SEventAnswer a = childGroup_->OnPreEvent(event);
        if (a.code == 1) return a;
        a = childGroup_->OnEvent(event);
        if (a.code == 1) return a;
    }
    if (!(e->flags & (GUIEVENT_PRESS | GUIEVENT_RELEASE))) {
        if (!(options_ & GUIBUTTON_RAW_EVENTS)) return {0, 0};
        if (raw_ != nullptr) raw_(e, this);
        return Handled();
    }
    const uint64_t id = GetId();
    if (mode_ == GUIBUTTON_MODE_PRESS) {
        if (e->flags & GUIEVENT_RELEASE) {
            SetPressed(false);
            if (e->pointer != nullptr) e->pointer->SetCapture(1, 0);
            if (host_ != nullptr) host_->RemoveTask(this);
        } else {
            if (e->pointer != nullptr) e->pointer->SetCapture(1, id);
            // A pending cancellation swallows one press, then is cleared below.
            if (!cancelled_) {
                pressTime_ = 0;
                timerElapsed_ = 0;
                RecordPress(e);
                if (host_ != nullptr && holdTime_ != 0) {
                    host_->AddTask(this);
                    timerPeriod_ = static_cast<int32_t>(holdTime_);
                    timerElapsed_ = 0;
                }
                SetPressed(true);
                Click();
            }
            cancelled_ = false;
        }
        return Handled();
    }
    if (e->flags & GUIEVENT_RELEASE) {
        // Only the pointer captured at the press can complete the click.
        if (e->pointer == nullptr || e->pointer->GetCapture(1) != id) return {0, 0};
        SetPressed(false);
        e->pointer->SetCapture(1, 0);
        // When the timer has already evaluated this press, the release adds no second click.
        if (!timerFired_) {
            SetPressed(true);
            Evaluate(e, true);
        }
        timerFired_ = false;
        if ((options_ & GUIBUTTON_REPEAT) && host_ != nullptr) host_->RemoveTask(this);
        timerElapsed_ = 0;
        pressTime_ = 0;
        return Handled();
    }
    SetPressed(true);
    RecordPress(e);
    timerElapsed_ = 0;
    if (host_ != nullptr) {
        if (options_ & GUIBUTTON_REPEAT) {
            host_->AddTask(this);
            // This is the first wait only; Tick then shortens it to 250, so a hold time of 600
            // clicks at about 600, 850 and 1100.
            timerPeriod_ = holdTime_ != 0 ? static_cast<int32_t>(holdTime_) : 250;
        } else if (holdTime_ != 0) {
            host_->AddTask(this);
            timerPeriod_ = static_cast<int32_t>(holdTime_);
        }
    }
    if (e->pointer != nullptr) e->pointer->SetCapture(1, id);
    return Handled();
}

int32_t CGUIButton::Tick(uint32_t elapsedMs) {
    if (timerPeriod_ == 0) return 0;
    if (timerPeriod_ > 0) {
        timerElapsed_ += static_cast<int32_t>(elapsedMs);
        if (timerElapsed_ < timerPeriod_) return 0;
    }
    if (mode_ == GUIBUTTON_MODE_PRESS || mode_ == GUIBUTTON_MODE_RELEASE) Evaluate(nullptr, false);
    if (options_ & GUIBUTTON_REPEAT) timerPeriod_ = 250;
    // Surplus time is dropped: with 100 ms frames, a period of 250 fires at 300 and the next count
    // starts from 0.
    timerElapsed_ = 0;
    // Zero keeps the task registered; Evaluate and OnEvent remove it through the host.
    return 0;
}

}  // namespace ovix::gfx
