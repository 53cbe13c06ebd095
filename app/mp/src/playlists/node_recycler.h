// Memory for the nodes of one container whose nodes are all of one size: a
// freed node is kept for the next one, every other request is cut from a
// growing buffer, and release() hands it all back to the heap at once. A
// node costs neither a heap block nor a search through size classes.
//
// Threads: as its container.
#pragma once

#include <cstddef>
#include <memory_resource>

namespace ovix::mp {

class CNodeRecycler final : public std::pmr::memory_resource {
public:
    CNodeRecycler() = default;
    CNodeRecycler(const CNodeRecycler&) = delete;
    CNodeRecycler& operator=(const CNodeRecycler&) = delete;

    // Only once nothing allocated from it is in use any more.
    void release() noexcept {
        free_ = nullptr;
        buffer_.release();
    }

private:
    struct SFree {
        SFree* next;
    };

    void* do_allocate(size_t bytes, size_t align) override {
        if (free_ != nullptr && bytes == nodeBytes_ && align == nodeAlign_) {
            SFree* node = free_;
            free_ = node->next;
            return node;
        }
        return buffer_.allocate(bytes, align);
    }
    void do_deallocate(void* p, size_t bytes, size_t align) override {
        if (nodeBytes_ == 0 && bytes >= sizeof(SFree) && align >= alignof(SFree)) {
            nodeBytes_ = bytes;
            nodeAlign_ = align;
        }
        // Anything of another size stays in the buffer until release().
        if (bytes != nodeBytes_ || align != nodeAlign_) return;
        auto* node = static_cast<SFree*>(p);
        node->next = free_;
        free_ = node;
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }

    std::pmr::monotonic_buffer_resource buffer_;
    SFree* free_ = nullptr;
    size_t nodeBytes_ = 0;
    size_t nodeAlign_ = 0;
};

}  // namespace ovix::mp
