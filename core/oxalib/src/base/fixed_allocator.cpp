// Page allocator with one size class per power of two.
//
// A page is one malloc block: an 80-byte header, then `capacity` slots of
// `stride` bytes. A slot is a 16-byte header {page, recorded size} followed by
// the element; a recorded size of 0 marks a free slot, whose first data word
// links it to the next free slot of its page. Pages with room are on their
// class's available list, full pages on its full list.

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/alloc_message.h"
#include "base/asan_poison.h"
#include "base/pfixed_access.h"
#include "base/pool_lock.h"
#include "oxalib/memory.h"

namespace {

constexpr unsigned kClassCount = 32;
constexpr unsigned kMinClass = 5;  // the smallest class ever selected (32-byte elements)
constexpr uint64_t kSlotHeader = 16;
constexpr uint64_t kPageHeader = 80;

}  // namespace

// The page records. Not in the unnamed namespace: the allocator's core, which has linkage,
// holds them.
namespace oxa_pfixed {

struct page_header {
    uint64_t capacity;
    uint64_t element_size;
    uint64_t stride;
    unsigned char* data;  // first slot
    uint64_t carved;      // slots handed out at least once
    uint64_t page_bytes;
    uint32_t free_count;
    unsigned char* free_head;  // first free slot (its header address)
    page_header* next;
    page_header* prev;
};
static_assert(sizeof(page_header) == kPageHeader);

struct slot_header {
    page_header* page;
    uint64_t size;  // recorded size; 0 while the slot is free
};
static_assert(sizeof(slot_header) == kSlotHeader);

struct page_list {
    uint32_t count = 0;
    page_header* head = nullptr;
    page_header* tail = nullptr;

    void push_front(page_header* p) {
        p->prev = nullptr;
        p->next = head;
        if (head != nullptr) head->prev = p;
        head = p;
        if (tail == nullptr) tail = p;
        ++count;
    }
    void remove(page_header* p) {
        if (p->prev != nullptr)
            p->prev->next = p->next;
        else
            head = p->next;
        if (p->next != nullptr)
            p->next->prev = p->prev;
        else
            tail = p->prev;
        p->next = p->prev = nullptr;
        --count;
    }
};

struct class_record {
    uint64_t capacity;
    uint64_t element_size;
    uint64_t page_bytes;
    page_list available;
    page_list full;
};

}  // namespace oxa_pfixed

namespace {

using oxa_pfixed::class_record;
using oxa_pfixed::page_header;
using oxa_pfixed::page_list;
using oxa_pfixed::slot_header;

slot_header* slot_of(const void* element) {
    return reinterpret_cast<slot_header*>(
        const_cast<unsigned char*>(static_cast<const unsigned char*>(element)) - kSlotHeader);
}

unsigned char* element_of(unsigned char* slot) { return slot + kSlotHeader; }

// Smallest power of two strictly above x.
uint64_t pow2_above(uint64_t x) {
    uint64_t p = 1;
    while (p <= x) p <<= 1;
    return p;
}

PFixedAllocator::class_geometry compute_geometry(unsigned i) {
    const uint64_t element = uint64_t{1} << i;
    const uint64_t b = element < 16 ? 16 : element;
    const uint64_t c = b + 16;
    uint64_t usable;
    if (b <= 3992) {
        const uint64_t p = pow2_above(15 * c + 87);
        usable = p > 4096 ? p - 88 : 4008;
    } else if (b <= 65432) {
        const uint64_t p = pow2_above(3 * c + 87);
        usable = p > 65536 ? p - 88 : 65448;
    } else {
        usable = pow2_above(c + 87) - 88;
    }
    const uint64_t capacity = usable / c;
    return {capacity, element, capacity * c + kPageHeader};
}

}  // namespace

struct PFixedAllocator::core {
    class_record classes[kClassCount];
    // Guards every class record, every page and every slot header of this allocator.
    oxa::memory::detail::pool_mutex mutex;

    core() {
        for (unsigned i = 0; i < kClassCount; ++i) {
            const class_geometry g = compute_geometry(i);
            classes[i].capacity = g.capacity;
            classes[i].element_size = g.element_size;
            classes[i].page_bytes = g.page_bytes;
        }
    }

    void* allocate(uint64_t n);
    void free(void* element);
    void* resize_in_place(void* element, uint64_t n);
    void release_page(class_record& cls, page_header* page);
};

PFixedAllocator::class_geometry PFixedAllocator::geometry(unsigned size_class) {
    if (size_class >= kClassCount) return {0, 0, 0};
    return compute_geometry(size_class);
}

PFixedAllocator::PFixedAllocator() {
    void* mem = std::malloc(sizeof(core));
    if (mem != nullptr) core_ = new (mem) core();
}

PFixedAllocator::~PFixedAllocator() {
    if (core_ == nullptr) return;
    for (class_record& cls : core_->classes) {
        for (page_list* list : {&cls.available, &cls.full}) {
            page_header* p = list->head;
            while (p != nullptr) {
                page_header* next = p->next;
                OXA_POOL_UNPOISON(p, p->page_bytes);
                std::free(p);
                p = next;
            }
        }
    }
    core_->~core();
    std::free(core_);
    core_ = nullptr;
}

void* PFixedAllocator::core::allocate(uint64_t n) {
    if (n == 0) return nullptr;  // a recorded size of 0 would read as a free slot
    const unsigned k = select_class(n);
    if (k >= kClassCount) return nullptr;  // beyond the largest class (2 GiB)
    class_record& cls = classes[k];
    if (cls.available.head == nullptr) {
        auto* page = static_cast<page_header*>(std::malloc(cls.page_bytes));
        if (page == nullptr) {
            oxa::memory::detail::message(2, "could not allocate memory page: err[%d]", errno);
            return nullptr;
        }
        page->capacity = cls.capacity;
        page->element_size = cls.element_size;
        page->stride = cls.element_size + kSlotHeader < 32 ? 32 : cls.element_size + kSlotHeader;
        page->data = reinterpret_cast<unsigned char*>(page) + kPageHeader;
        page->carved = 0;
        page->page_bytes = cls.page_bytes;
        page->free_count = 0;
        page->free_head = nullptr;
        OXA_POOL_POISON(page->data, cls.page_bytes - kPageHeader);
        cls.available.push_front(page);
    }
    page_header* page = cls.available.head;
    if (page->carved - page->free_count >= page->capacity) {
        oxa::memory::detail::message(2, "could not allocate memory block: err[%d]", errno);
        return nullptr;
    }
    unsigned char* slot;
    if (page->free_head != nullptr) {
        slot = page->free_head;
        unsigned char* element = element_of(slot);
        OXA_POOL_UNPOISON(element, page->element_size);
        std::memcpy(&page->free_head, element, sizeof(unsigned char*));
        --page->free_count;
    } else {
        slot = page->data + page->carved * page->stride;
        ++page->carved;
        OXA_POOL_UNPOISON(slot, kSlotHeader + page->element_size);
        reinterpret_cast<slot_header*>(slot)->page = page;
    }
    reinterpret_cast<slot_header*>(slot)->size = n;
    unsigned char* element = element_of(slot);
    OXA_POOL_POISON(element + n, page->element_size - n);
    if (page->carved - page->free_count == page->capacity) {
        cls.available.remove(page);
        cls.full.push_front(page);
    }
    return element;
}

void PFixedAllocator::core::free(void* element) {
    slot_header* slot = slot_of(element);
    page_header* page = slot->page;
    if (slot->size == 0) return;  // already free
    class_record& cls = classes[std::countr_zero(page->element_size)];
    unsigned char* s = reinterpret_cast<unsigned char*>(slot);
    const uint64_t offset = static_cast<uint64_t>(s - page->data);
    if (s < page->data || offset % page->stride != 0 || offset / page->stride >= page->carved) {
        return;  // not a slot of this page
    }
    const bool was_full = page->carved - page->free_count == page->capacity;
    slot->size = 0;
    OXA_POOL_UNPOISON(element, sizeof(unsigned char*));
    std::memcpy(element, &page->free_head, sizeof(unsigned char*));
    OXA_POOL_POISON(element, page->element_size);
    page->free_head = s;
    ++page->free_count;
    if (was_full) {
        cls.full.remove(page);
        cls.available.push_front(page);
    }
    if (page->carved == page->capacity && page->free_count == page->capacity) {
        release_page(cls, page);
    }
}

void PFixedAllocator::core::release_page(class_record& cls, page_header* page) {
    cls.available.remove(page);
    OXA_POOL_UNPOISON(page, page->page_bytes);
    std::free(page);
}

void* PFixedAllocator::core::resize_in_place(void* element, uint64_t n) {
    slot_header* slot = slot_of(element);
    if (slot->size == 0 || n == 0) return nullptr;
    const uint64_t element_size = slot->page->element_size;
    if (select_class(n) != static_cast<unsigned>(std::countr_zero(element_size))) return nullptr;
    OXA_POOL_UNPOISON(element, n);
    OXA_POOL_POISON(static_cast<unsigned char*>(element) + n, element_size - n);
    slot->size = n;
    return element;
}

void* PFixedAllocator::Allocate(uint64_t n) {
    if (core_ == nullptr) return nullptr;
    oxa::memory::detail::pool_guard guard(core_->mutex);
    return core_->allocate(n);
}

void PFixedAllocator::Free(void* element) {
    if (core_ == nullptr || element == nullptr) return;
    oxa::memory::detail::pool_guard guard(core_->mutex);
    core_->free(element);
}

void* PFixedAllocator::ResizeInPlace(void* element, uint64_t n) {
    if (core_ == nullptr || element == nullptr) return nullptr;
    oxa::memory::detail::pool_guard guard(core_->mutex);
    return core_->resize_in_place(element, n);
}

void* PFixedAllocator::Reallocate(void* element, uint64_t n) {
    if (core_ == nullptr) return nullptr;
    oxa::memory::detail::pool_guard guard(core_->mutex);
    if (element == nullptr) return core_->allocate(n);
    if (n == 0) {
        core_->free(element);
        return nullptr;
    }
    slot_header* slot = slot_of(element);
    const uint64_t old = slot->size;
    if (old == 0) return nullptr;  // a free element
    if (void* same = core_->resize_in_place(element, n)) return same;
    void* fresh = core_->allocate(n);
    if (fresh == nullptr) return nullptr;
    std::memcpy(fresh, element, old < n ? old : n);
    core_->free(element);
    return fresh;
}

uint64_t PFixedAllocator::BlockSize(const void* element) {
    if (core_ == nullptr || element == nullptr) return 0;
    oxa::memory::detail::pool_guard guard(core_->mutex);
    return slot_of(element)->size;
}

uint32_t PFixedAllocator::page_count(unsigned size_class) {
    if (core_ == nullptr || size_class >= kClassCount) return 0;
    oxa::memory::detail::pool_guard guard(core_->mutex);
    const class_record& cls = core_->classes[size_class];
    return cls.available.count + cls.full.count;
}

size_t pfixed_access::allocate_batch(PFixedAllocator& a, uint64_t n, void** out, size_t count) {
    if (a.core_ == nullptr) return 0;
    oxa::memory::detail::pool_guard guard(a.core_->mutex);
    size_t got = 0;
    while (got < count) {
        void* e = a.core_->allocate(n);
        if (e == nullptr) break;
        out[got++] = e;
    }
    return got;
}

void pfixed_access::free_batch(PFixedAllocator& a, void* const* elements, size_t count) {
    if (a.core_ == nullptr || count == 0) return;
    oxa::memory::detail::pool_guard guard(a.core_->mutex);
    for (size_t i = 0; i < count; ++i) a.core_->free(elements[i]);
}
