#pragma once
// Small shared types of the graphics toolkit: vectors, the event
// answer and the intrusive lists that hold graphics objects and animators.
//
// Threads: everything here is used on the frame thread (the thread that owns
// the OpenGL context and runs the frames) unless a comment says otherwise.

#include <cstdint>

#include "oxalib/interfaces.h"

namespace ovix::gfx {

// Module id of the graphics toolkit in id records.
inline constexpr uint32_t kModuleId = 0x7656273e;

// Result codes of the toolkit beyond the shared ones (0 ok, 2 no memory,
// 3 bad argument, 4 missing out pointer / anchor in no list, 7 not supported,
// 8 failed or not found, 9 not prepared).
namespace result {
inline constexpr uint32_t ok = 0;
inline constexpr uint32_t out_of_memory = 2;
inline constexpr uint32_t bad_argument = 3;
inline constexpr uint32_t not_listed = 4;
inline constexpr uint32_t not_supported = 7;
inline constexpr uint32_t failed = 8;
inline constexpr uint32_t already_listed = 10;
}  // namespace result

struct vec3 {
    float x, y, z;
};

// What an event handler answers: code 1 handled, 0 not handled; with code 1
// the value is by convention the registry id of the object that handled it.
struct SEventAnswer {
    uint32_t code;
    uint64_t value;
};

// Float tolerances of the object model: relative 1e-6 with a floor of 1.
bool IsZero(float v);
bool IsOne(float v);
bool NearlyEqual(float a, float b);

// Case-insensitive equality of two texts: A to Z fold directly, bytes from
// 0x7f up through the foundation's lower-case mapping.
bool NamesEqual(const char* a, const char* b);

template <class T>
struct dlist;

// Intrusive list link: the list that holds the entry (null when in none) and
// its neighbours. An entry is in at most one list.
template <class T>
struct dlist_entry {
    dlist<T>* owner_list = nullptr;
    T* prev_entry = nullptr;
    T* next_entry = nullptr;
};

// Intrusive double-linked list header owned by the holder. Links and unlinks
// only; it never owns or frees its entries.
template <class T>
struct dlist {
    uint32_t count = 0;
    T* first = nullptr;
    T* last = nullptr;

    static dlist_entry<T>* link(T* e) { return static_cast<dlist_entry<T>*>(e); }

    void push_back(T* e) { insert_after(last, e); }
    void push_front(T* e) { insert_before(first, e); }
    // anchor null: at the front.
    void insert_before(T* anchor, T* e) {
        if (anchor == nullptr) {
            link(e)->prev_entry = nullptr;
            link(e)->next_entry = first;
            if (first != nullptr) link(first)->prev_entry = e;
            first = e;
            if (last == nullptr) last = e;
        } else {
            T* before = link(anchor)->prev_entry;
            link(e)->prev_entry = before;
            link(e)->next_entry = anchor;
            link(anchor)->prev_entry = e;
            if (before != nullptr)
                link(before)->next_entry = e;
            else
                first = e;
        }
        link(e)->owner_list = this;
        ++count;
    }
    // anchor null: at the back.
    void insert_after(T* anchor, T* e) {
        if (anchor == nullptr) {
            link(e)->next_entry = nullptr;
            link(e)->prev_entry = last;
            if (last != nullptr) link(last)->next_entry = e;
            last = e;
            if (first == nullptr) first = e;
        } else {
            T* after = link(anchor)->next_entry;
            link(e)->prev_entry = anchor;
            link(e)->next_entry = after;
            link(anchor)->next_entry = e;
            if (after != nullptr)
                link(after)->prev_entry = e;
            else
                last = e;
        }
        link(e)->owner_list = this;
        ++count;
    }
    // The entry must be in this list.
    void remove(T* e) {
        dlist_entry<T>* l = link(e);
        if (l->prev_entry != nullptr)
            link(l->prev_entry)->next_entry = l->next_entry;
        else
            first = l->next_entry;
        if (l->next_entry != nullptr)
            link(l->next_entry)->prev_entry = l->prev_entry;
        else
            last = l->prev_entry;
        l->owner_list = nullptr;
        l->prev_entry = l->next_entry = nullptr;
        --count;
    }
    static T* next(T* e) { return link(e)->next_entry; }
    static T* prev(T* e) { return link(e)->prev_entry; }
};

}  // namespace ovix::gfx
