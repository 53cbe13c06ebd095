// Linear animator, fader and rotator.

#include "ovixgfx/animator.h"

#include <cstring>

namespace ovix::gfx {

// Clearing the whole array and copying at most one byte less than its size keeps the name
// terminated; a longer text is cut, and null leaves an empty name.
void IAnimator::SetName(const char* text) {
    std::memset(name, 0, sizeof name);
    if (text != nullptr) std::strncpy(name, text, sizeof name - 1);
}

// onDetach runs before the target's reference is dropped, so the callback still gets a live
// target. The user data is owned here and destroyed along with the animator.
CBaseAnimator::~CBaseAnimator() {
    if (target != nullptr && onDetach != nullptr) onDetach(animator, target, nullptr);
    if (owner_list != nullptr) owner_list->remove(this);
    if (userData != nullptr) userData->Destroy();
    if (target != nullptr) target->Release();
    if (group != nullptr) group->Release();
}

void CBaseAnimator::AttachTarget(IRenderable* t, const SAnimatorCallbacks* callbacks) {
    // The new reference is taken before the old one is dropped, so attaching the same target again
    // cannot free it in between.
    if (t != nullptr) t->AddRef();
    if (target != nullptr) {
        // The outgoing target is reported through its own callbacks; the new ones are stored
        // further down.
        if (onDetach != nullptr) onDetach(animator, target, nullptr);
        target->Release();
    }
    target = t;
    // Null callbacks clear all three pointers, so none set for an earlier target stays behind.
    const SAnimatorCallbacks none = {};
    if (callbacks == nullptr) callbacks = &none;
    onStep = callbacks->onStep;
    onFinish = callbacks->onFinish;
    onDetach = callbacks->onDetach;
    if (target == nullptr && group == nullptr) animator->SetRunning(0);
}

template <class I>
void CAnimatorT<I>::SetUserData(IDestroyable* data) {
    IDestroyable* old = userData;
    userData = data;
    // Setting the same pointer again must not destroy it, as it is still in use.
    if (old != nullptr && old != data) old->Destroy();
}

template <class I>
void CAnimatorT<I>::SetGroup(CAnimatorGroup* g) {
    if (g != nullptr) g->AddRef();
    if (group != nullptr) group->Release();
    group = g;
    if (target == nullptr && group == nullptr) SetRunning(0);
}

// The member templates are defined in this source file, so these instantiations give other files
// something to link to.
template class CAnimatorT<IAnimatorLinear>;
template class CAnimatorT<IAnimatorFader>;
template class CAnimatorT<IAnimatorRotator>;

// ---- linear --------------------------------------------------------------------------------

void CLinearAnimator::SetTarget(IRenderable* t, const SAnimatorCallbacks* callbacks) {
    AttachTarget(t, callbacks);
}

namespace {
void MoveBy(IPositional* p, const vec3& step) {
    const vec3* at = p->GetPosition();
    const vec3 to = {at->x + step.x, at->y + step.y, at->z + step.z};
    p->SetPosition(&to);
}
}  // namespace

void CLinearAnimator::Update(int32_t tick) {
    const float t = static_cast<float>(tick);
    vec3 step = {direction_.x * t * speed_.x, direction_.y * t * speed_.y,
                 direction_.z * t * speed_.z};
    bool finished = false;
    if (direction_.x > 0)
        finished = travelled_.x + step.x >= distance_.x && travelled_.y + step.y >= distance_.y &&
                   travelled_.z + step.z >= distance_.z;
    else if (direction_.x < 0)
        finished = travelled_.x + step.x <= distance_.x && travelled_.y + step.y <= distance_.y &&
                   travelled_.z + step.z <= distance_.z;
    if (finished) {
        // The last step is cut to what is left: with 9 of 10 travelled and a step of 1.6, the
        // target moves by 1 and does not overshoot.
        step = {distance_.x - travelled_.x, distance_.y - travelled_.y, distance_.z - travelled_.z};
        SetRunning(0);
    }
    travelled_.x += step.x, travelled_.y += step.y, travelled_.z += step.z;
    if (target != nullptr) {
        MoveBy(target, step);
        // The record points at a local and at members, so a callback must copy what it wants to
        // keep.
        const SLinearStep record = {tick, &step, &travelled_, &distance_};
        AnimatorCallback cb = finished ? onFinish : onStep;
        if (cb != nullptr) cb(this, target, &record);
    }
    // Group members move by the same step from wherever each one stands, even when there is no
    // target.
    if (group != nullptr)
        for (IPositional* p : group->members) MoveBy(p, step);
}

// ---- fader and rotator -----------------------------------------------------------------

template <class Derived, class Interface>
void CScalarAnimatorT<Derived, Interface>::Advance(int32_t tick, float change) {
    // Overshoot is clamped: fading down from 0.05 by -0.1 to an end of 0 gives -0.05, and 0 is
    // written. A direction of 0 never finishes. On finish the record's second field holds the end
    // value, not the change.
    current_ += change;
    const bool finished =
        (direction_ > 0 && current_ >= end_) || (direction_ < 0 && current_ <= end_);
    if (finished) {
        this->SetRunning(0);
        current_ = end_;
        static_cast<Derived*>(this)->Write(current_);
        const SScalarStep record = {tick, current_, current_, end_};
        if (this->onFinish != nullptr) this->onFinish(this, this->target, &record);
    } else {
        static_cast<Derived*>(this)->Write(current_);
        const SScalarStep record = {tick, change, current_, end_};
        if (this->onStep != nullptr) this->onStep(this, this->target, &record);
    }
}

// Jumps a still running animation to its end value and reports it with a tick of 0. It is called
// from the derived destructors because Write needs the derived object, and the target is released
// only later, in the base destructor.
template <class Derived, class Interface>
void CScalarAnimatorT<Derived, Interface>::FinishOnRelease() {
    if (this->running && this->target != nullptr) {
        this->running = 0;
        current_ = end_;
        static_cast<Derived*>(this)->Write(current_);
        const SScalarStep record = {0, current_, current_, end_};
        if (this->onFinish != nullptr) this->onFinish(this, this->target, &record);
    }
}

void CLinearFader::SetTarget(IRenderable* t, const SAnimatorCallbacks* callbacks) {
    // The fade starts from the target's present alpha; without a material, current_ keeps its
    // value.
    if (t != nullptr)
        if (SMaterial* m = t->GetMaterial()) current_ = m->colour[3];
    AttachTarget(t, callbacks);
}

void CLinearFader::Write(float value) {
    // A target without a material has nothing to fade.
    SMaterial* m = target->GetMaterial();
    if (m == nullptr) return;
    SMaterial copy = *m;
    copy.colour[3] = value;
    target->SetMaterial(&copy);
}

void CLinearFader::Update(int32_t tick) {
    // Write dereferences the target, so this check has to come before Advance.
    if (target == nullptr) return;
    Advance(tick, speed_ * direction_ * static_cast<float>(tick));
}

CLinearFader::~CLinearFader() { FinishOnRelease(); }

void CLinearRotator::SetTarget(IRenderable* t, const SAnimatorCallbacks* callbacks) {
    if (t != nullptr) current_ = t->GetRotation()->z;
    AttachTarget(t, callbacks);
}

void CLinearRotator::Write(float value) {
    const vec3* r = target->GetRotation();
    const vec3 to = {r->x, r->y, value};
    target->SetRotation(&to);
}

void CLinearRotator::Update(int32_t tick) {
    if (target == nullptr) return;
    const float change = speed_ * direction_ * static_cast<float>(tick);
    // The speed decays per update, after this tick's change was computed. With speed 0.2, factor
    // 0.5 and minimum 0.15, this update uses 0.2 and the next 0.15.
    speed_ *= factor_;
    if (speed_ < minimumSpeed_) speed_ = minimumSpeed_;
    Advance(tick, change);
}

CLinearRotator::~CLinearRotator() { FinishOnRelease(); }

}  // namespace ovix::gfx
