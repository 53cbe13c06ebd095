#pragma once
// Foundation bases of implementation classes: no copying, the reference count,
// pointers that their target clears when it dies, and shared references to a
// polymorphic object.

#include <atomic>
#include <cstdint>
#include <utility>

#include "oxalib/interfaces.h"

namespace oxa {

// Forbids copy construction and copy assignment. No data, no virtual operations.
class noncopyable {
protected:
    noncopyable() = default;
    ~noncopyable() = default;

public:
    noncopyable(const noncopyable&) = delete;
    noncopyable& operator=(const noncopyable&) = delete;
};

namespace pointers {

// Carries the reference count of an object behind ovix::IRefCounted. The
// object starts with a count of 1. The implementation's AddRef and Release
// forward to add_ref and release:
//
//   uint32_t AddRef() override { return add_ref(); }
//   uint32_t Release() override { return release(); }
//
// A class whose instances must never be deleted by a release (a static
// callback object) instead implements AddRef and Release as answering 1.
class reference_counted : public noncopyable {
public:
    reference_counted() = default;
    virtual ~reference_counted() = default;
    // Asked before the object is deleted by the release that took its count to 0.
    virtual bool can_destroy() { return true; }

    // Increments the count; answers the new value.
    uint32_t add_ref() { return static_cast<uint32_t>(count_.fetch_add(1) + 1); }
    // Decrements the count; answers the new value. The release that took it
    // from 1 to 0 deletes the whole object through its virtual destructor (the
    // memory goes back through the class's own deallocation operator).
    uint32_t release() {
        const int32_t before = count_.fetch_sub(1);
        if (before == 1 && can_destroy()) delete this;
        return static_cast<uint32_t>(before - 1);
    }
    // The current count (a snapshot).
    int32_t ref_count() const { return count_.load(); }

private:
    std::atomic<int32_t> count_{1};
};

class reference_ptr_base;

// The non-template part of reference_ptr_host_linker: the list of pointers
// that track this object. The fields are touched only under `lock`.
class reference_ptr_host_base {
public:
    reference_ptr_host_base() = default;
    reference_ptr_host_base(const reference_ptr_host_base&) = delete;
    reference_ptr_host_base& operator=(const reference_ptr_host_base&) = delete;
    virtual ~reference_ptr_host_base();  // clears every registered pointer

    // Number of registered pointers (a snapshot).
    uint32_t tracked_count() const;

private:
    friend class reference_ptr_base;
    uint32_t count_ = 0;
    reference_ptr_base* first_ = nullptr;
    reference_ptr_base* last_ = nullptr;
    std::atomic<uint32_t> lock_{0};  // spin-lock word: 0 free, 1 taken
};

// Base of objects that reference_ptr<T> may track: when it dies, every pointer
// to it becomes null.
template <class T>
class reference_ptr_host_linker : public reference_ptr_host_base {};

// The non-template part of reference_ptr: one node of its target's list.
// Setting, resetting and destroying happen under the target's spin lock; the
// caller must keep the target alive while it changes a pointer to it.
class reference_ptr_base {
public:
    reference_ptr_base() = default;
    reference_ptr_base(const reference_ptr_base&) = delete;
    reference_ptr_base& operator=(const reference_ptr_base&) = delete;
    ~reference_ptr_base() { unlink(); }

protected:
    // host is the target's tracking part (null for no target); raw is the
    // target's address as the derived pointer wants it back.
    void reset_raw(reference_ptr_host_base* host, void* raw);
    void* raw_target() const { return target_.load(std::memory_order_acquire); }

private:
    friend class reference_ptr_host_base;
    void unlink();

    std::atomic<reference_ptr_host_base*> host_{nullptr};
    reference_ptr_base* next_ = nullptr;
    reference_ptr_base* prev_ = nullptr;
    std::atomic<void*> target_{nullptr};
};

// Pointer that registers itself with its target so that it becomes null when
// the target dies. T derives from reference_ptr_host_linker<T>. Not copyable
// (each pointer is one node of its target's list); use reset to share a target.
template <class T>
class reference_ptr : public reference_ptr_base {
public:
    reference_ptr() = default;
    explicit reference_ptr(T* target) { reset(target); }

    // Nothing happens when the pointer already points at target.
    void reset(T* target = nullptr) {
        reset_raw(target != nullptr ? static_cast<reference_ptr_host_base*>(target) : nullptr,
                  target);
    }
    T* get() const { return static_cast<T*>(raw_target()); }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
};

// Control record of counted_ref: uses and the spin-lock word that guards them.
struct counted_ref_control {
    void* object;                   // the shared object
    void (*dispose)(void*);         // deletes the object through its deleting destructor
    uint32_t uses;                  // guarded by lock
    std::atomic<uint32_t> lock{0};  // spin-lock word: 0 free, 1 taken

    // Both return false when the record could not be made / is still used.
    static counted_ref_control* create(void* object, void (*dispose)(void*));
    void acquire();
    // Drops one use; the holder that took uses from 1 to 0 deletes the object
    // and frees the record.
    void drop();
};

// Shared reference to a polymorphic object (T has a virtual destructor or is
// the most derived type). Copies share the control record; the last reference
// to go deletes the object once, whichever thread drops it.
template <class T>
class counted_ref {
public:
    counted_ref() = default;
    // Takes ownership of object. When the control record cannot be made the
    // object is deleted and the reference stays empty.
    explicit counted_ref(T* object) {
        if (object == nullptr) return;
        control_ = counted_ref_control::create(object, [](void* p) { delete static_cast<T*>(p); });
        if (control_ == nullptr) delete object;
    }
    counted_ref(const counted_ref& other) : control_(other.control_) {
        if (control_ != nullptr) control_->acquire();
    }
    counted_ref(counted_ref&& other) noexcept : control_(std::exchange(other.control_, nullptr)) {}
    counted_ref& operator=(const counted_ref& other) {
        if (this != &other) {
            if (other.control_ != nullptr) other.control_->acquire();
            reset();
            control_ = other.control_;
        }
        return *this;
    }
    counted_ref& operator=(counted_ref&& other) noexcept {
        if (this != &other) {
            reset();
            control_ = std::exchange(other.control_, nullptr);
        }
        return *this;
    }
    ~counted_ref() { reset(); }

    void reset() {
        if (counted_ref_control* c = std::exchange(control_, nullptr)) c->drop();
    }
    T* get() const { return control_ != nullptr ? static_cast<T*>(control_->object) : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return control_ != nullptr; }

private:
    counted_ref_control* control_ = nullptr;
};

}  // namespace pointers
}  // namespace oxa
