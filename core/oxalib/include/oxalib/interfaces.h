#pragma once
// The small base interfaces every module interface derives from.
//
// Other modules call through these virtual tables, so the order of the virtual
// operations is part of the contract: never reorder, insert or remove one. Each
// interface starts with its virtual destructor (which occupies the first two
// slots of the table), then its operations in the order written here.
//
// An interface that needs several bases inherits them in a fixed order, and an
// implementation inherits its interface first and the foundation bases
// (reference_counted, class_linker, noncopyable) after it.

#include <cstdint>

namespace ovix {

// Names a class or interface to create or query: passed by address to a
// module's create entry and to IService::QueryInterface.
struct SIdRecord {
    uint32_t class_id;   // the class or interface
    uint32_t version;    // interface version; the framework's modules accept 1
    uint32_t module_id;  // the implementing module
};

// Reference-counted object. Starts with a count of 1 owned by its creator;
// every further holder calls AddRef, every holder calls Release exactly once,
// and the release that brings the count to 0 deletes the object. Any thread may
// add and release references.
class IRefCounted {
public:
    virtual ~IRefCounted() = default;
    // Returns the new count.
    virtual uint32_t AddRef() = 0;
    // Returns the new count (the count before minus one); 0 means the object is gone.
    virtual uint32_t Release() = 0;
};

// Single-owner object: its owner ends it with Destroy.
class IDestroyable {
public:
    virtual ~IDestroyable() = default;
    // Deletes the object; the caller must not use it afterwards.
    virtual void Destroy() = 0;
};

// Caller data attached to an object; the object owns it and ends it with
// Destroy.
struct SUserData : public IDestroyable {};

// An object that keeps one piece of caller data. The object owns the data from
// SetUserData on and destroys it when it is replaced by another object or when
// the object ends.
class IUserData {
public:
    virtual ~IUserData() = default;
    // Takes ownership of `data` (null clears); a previous, different object is
    // destroyed.
    virtual void SetUserData(IDestroyable* data) = 0;
    // The attached data (still owned by this object), or null.
    virtual IDestroyable* GetUserData() = 0;
};

// Object that hands out sub-interfaces by id.
class IService {
public:
    virtual ~IService() = default;
    // Answers 0 and sets *out on success, 4 when out is null, the module's code
    // for an unknown id. The shared default supports nothing: it answers 7 and
    // leaves *out untouched.
    virtual uint32_t QueryInterface(const SIdRecord* id, void** out);
};

// A lock behind an interface, so that objects of other modules can be locked
// by their users. Lock and Unlock pair on the same thread.
class ISyncLock {
public:
    virtual ~ISyncLock() = default;
    virtual void Lock() = 0;
    // Takes the lock only when it is free; answers whether it was taken.
    virtual bool TryLock() = 0;
    virtual void Unlock() = 0;
};

// Object that carries a lock of its own.
class ISyncLockable {
public:
    virtual ~ISyncLockable() = default;
    // The object keeps ownership of the lock; it lives as long as the object.
    virtual ISyncLock* GetSyncLock() = 0;
};

// Object that can make a copy of itself.
template <class T>
class ICloneable {
public:
    virtual ~ICloneable() = default;
    // Returns a new copy owned by the caller, or null when it could not be made.
    virtual T* Clone() = 0;
};

// Owning holder of one interface reference: releases it when the holder dies.
// Modules derive named holders from it. Not copyable: a copy would release the
// same reference twice; a move hands the one reference on.
template <class T>
class auto_deref_ptr {
public:
    auto_deref_ptr() = default;
    // Takes over the caller's reference.
    explicit auto_deref_ptr(T* p) : ptr_(p) {}
    auto_deref_ptr(const auto_deref_ptr&) = delete;
    auto_deref_ptr& operator=(const auto_deref_ptr&) = delete;
    auto_deref_ptr(auto_deref_ptr&& other) noexcept : ptr_(other.detach()) {}
    auto_deref_ptr& operator=(auto_deref_ptr&& other) noexcept {
        if (this != &other) reset(other.detach());
        return *this;
    }
    virtual ~auto_deref_ptr() { reset(); }

    // A holder of a reference of its own to p, which stays its lender's.
    static auto_deref_ptr shared(T* p) {
        if (p != nullptr) p->AddRef();
        return auto_deref_ptr(p);
    }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

    // Releases the held reference (if any) and takes over p's.
    void reset(T* p = nullptr) {
        T* old = ptr_;
        ptr_ = p;
        if (old != nullptr) old->Release();
    }
    // Gives the held reference back to the caller without releasing it.
    T* detach() {
        T* p = ptr_;
        ptr_ = nullptr;
        return p;
    }
    // Releases the held reference and answers where a creating call writes the
    // new one it hands over.
    T** put() {
        reset();
        return &ptr_;
    }

protected:
    T* ptr_ = nullptr;
};

}  // namespace ovix
