#pragma once
// Animators move, fade or turn graphics objects over time. The device creates
// them by class id, keeps them in its animator list and advances each running
// one by the elapsed time of its animator timer. Times are milliseconds,
// speeds units (alpha, degrees) per millisecond. Frame thread only.

#include <cstdint>
#include <vector>

#include "ovixgfx/object.h"
#include "oxalib/memory.h"
#include "oxalib/reference_counted.h"

namespace ovix::gfx {

class IAnimator;
class CBaseAnimator;

struct SLinearStep {
    int32_t tick;
    const vec3* step;
    const vec3* travelled;
    const vec3* distance;
};

struct SScalarStep {
    int32_t tick;
    float a, b, c;
};

// step is an SLinearStep or an SScalarStep; null for onDetach.
using AnimatorCallback = void (*)(IAnimator* animator, IRenderable* target, const void* step);

struct SAnimatorCallbacks {
    AnimatorCallback onStep;
    AnimatorCallback onFinish;
    AnimatorCallback onDetach;
};

// The group a linear animator moves together with its target: an ordered list
// of positionals. Holds no references to its members.
class CAnimatorGroup : public IRefCounted,
                       public oxa::pointers::reference_counted,
                       public oxa::memory::class_linker {
public:
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }
    std::vector<IPositional*> members;
};

class IAnimator : public IUserData, public IRefCounted {
public:
    CBaseAnimator* base = nullptr;
    char name[32] = {};
    uint8_t autoRemove = 0;

    virtual const char* GetName() { return name; }
    virtual void SetName(const char* text);
    virtual void SetTarget(IRenderable* target, const SAnimatorCallbacks* callbacks) = 0;
    virtual IRenderable* GetTarget() = 0;
    virtual void SetGroup(CAnimatorGroup* group) = 0;
    virtual CAnimatorGroup* GetGroup() = 0;
    virtual void Update(int32_t tick) = 0;
    virtual void SetRunning(uint8_t running) = 0;
    virtual uint8_t IsRunning() = 0;
    virtual void Reset() = 0;
    virtual void SetAutoRemove(uint8_t value) { autoRemove = value; }

protected:
    ~IAnimator() override = default;
};

class IAnimatorLinear : public IAnimator {
public:
    virtual void SetDistance(const vec3* v) = 0;
    virtual void SetDirection(const vec3* v) = 0;
    virtual void SetSpeed(const vec3* v) = 0;
};

class IAnimatorFader : public IAnimator {
public:
    virtual void SetEnd(float v) = 0;
    virtual void SetDirection(float v) = 0;
    virtual void SetSpeed(float v) = 0;
};

class IAnimatorRotator : public IAnimator {
public:
    virtual void SetEnd(float v) = 0;
    virtual void SetDirection(float v) = 0;
    virtual void SetSpeed(float speed, float factor, float minimumSpeed) = 0;
};

// Shared base part of the animators: reference count, device-list link,
// target, group, user data, running flag and callbacks.
class CBaseAnimator : public dlist_entry<CBaseAnimator>,
                      public oxa::pointers::reference_counted,
                      public oxa::memory::class_linker {
public:
    IAnimator* animator = nullptr;
    IRenderable* target = nullptr;
    CAnimatorGroup* group = nullptr;
    IDestroyable* userData = nullptr;
    uint8_t running = 0;
    AnimatorCallback onStep = nullptr;
    AnimatorCallback onFinish = nullptr;
    AnimatorCallback onDetach = nullptr;

protected:
    CBaseAnimator() = default;
    ~CBaseAnimator() override;
    // The shared part of SetTarget after the class's own step 1.
    void AttachTarget(IRenderable* t, const SAnimatorCallbacks* callbacks);
};

using AnimatorList = dlist<CBaseAnimator>;

template <class Interface>
class CAnimatorT : public Interface, public CBaseAnimator {
public:
    CAnimatorT() { this->base = this, animator = this; }
    void SetUserData(IDestroyable* data) override;
    IDestroyable* GetUserData() override { return userData; }
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }
    IRenderable* GetTarget() override { return target; }
    void SetGroup(CAnimatorGroup* g) override;
    CAnimatorGroup* GetGroup() override { return group; }
    void SetRunning(uint8_t r) override { running = r; }
    uint8_t IsRunning() override { return running; }
    using oxa::memory::class_linker::operator new;
    using oxa::memory::class_linker::operator delete;
};

class CLinearAnimator final : public CAnimatorT<IAnimatorLinear> {
public:
    void SetTarget(IRenderable* t, const SAnimatorCallbacks* callbacks) override;
    void Update(int32_t tick) override;
    void Reset() override { travelled_ = {0, 0, 0}; }
    void SetDistance(const vec3* v) override { distance_ = *v; }
    void SetDirection(const vec3* v) override { direction_ = *v; }
    void SetSpeed(const vec3* v) override { speed_ = *v; }
    const vec3& Travelled() const { return travelled_; }

private:
    vec3 distance_ = {0, 0, 0};
    vec3 direction_ = {0, 0, 0};
    vec3 speed_ = {1, 1, 1};
    vec3 travelled_ = {0, 0, 0};
};

// The animators that move one value linearly to an end (fader, rotator):
// they step, finish and finish on release alike; Derived::Write puts the
// value on the target.
template <class Derived, class Interface>
class CScalarAnimatorT : public CAnimatorT<Interface> {
public:
    void Reset() override {}
    void SetEnd(float v) override { end_ = v; }
    void SetDirection(float v) override { direction_ = v; }
    float Current() const { return current_; }

protected:
    // Moves the value by `change`; at or past the end it stops there and
    // reports the finish, else it reports the step.
    void Advance(int32_t tick, float change);
    // A running animator released early ends at its end value, reported as
    // a finish.
    void FinishOnRelease();

    float direction_ = 0, speed_ = 0, end_ = 0, current_ = 0;
};

class CLinearFader final : public CScalarAnimatorT<CLinearFader, IAnimatorFader> {
public:
    ~CLinearFader() override;
    void SetTarget(IRenderable* t, const SAnimatorCallbacks* callbacks) override;
    void Update(int32_t tick) override;
    void SetSpeed(float v) override { speed_ = v; }

private:
    friend class CScalarAnimatorT<CLinearFader, IAnimatorFader>;
    void Write(float value);
};

class CLinearRotator final : public CScalarAnimatorT<CLinearRotator, IAnimatorRotator> {
public:
    ~CLinearRotator() override;
    void SetTarget(IRenderable* t, const SAnimatorCallbacks* callbacks) override;
    void Update(int32_t tick) override;
    void SetSpeed(float speed, float factor, float minimumSpeed) override {
        speed_ = speed, factor_ = factor, minimumSpeed_ = minimumSpeed;
    }
    float Speed() const { return speed_; }

private:
    friend class CScalarAnimatorT<CLinearRotator, IAnimatorRotator>;
    void Write(float value);
    float factor_ = 0, minimumSpeed_ = 0;
};

}  // namespace ovix::gfx
