// The readers' owned block: memory from the collection's ReallocData (the
// foundation allocator when there is no collection), so that a block can be
// handed to the collection with kTagDataHandedOver.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "oxalib/file.h"
#include "oxalib/memory.h"
#include "sfx/build.h"
#include "sfx/tag_collection.h"
#include "tags/tag_helpers.h"

namespace ovix::OVIX_SFX_NS::tag_detail {

class TagBuffer {
public:
    explicit TagBuffer(ITagCollection* collection) : collection_(collection) {}
    TagBuffer(const TagBuffer&) = delete;
    TagBuffer& operator=(const TagBuffer&) = delete;
    ~TagBuffer() { Reset(); }

    uint8_t* data() const { return data_; }
    uint32_t size() const { return size_; }

    // Resizes keeping the contents; 0 frees. False when memory runs out (the
    // block is then unchanged).
    bool Resize(uint64_t size) {
        if (size == 0) {
            Reset();
            return true;
        }
        if (size > UINT32_MAX) return false;
        const auto n = static_cast<uint32_t>(size);
        void* p = collection_ != nullptr ? collection_->ReallocData(data_, n)
                                         : oxa::memory::aligned_reallocate(data_, n, 16);
        if (p == nullptr) return false;
        data_ = static_cast<uint8_t*>(p);
        size_ = n;
        return true;
    }

    void Reset() {
        if (data_ == nullptr) return;
        if (collection_ != nullptr)
            collection_->ReallocData(data_, 0);
        else
            oxa::memory::aligned_free(data_);
        data_ = nullptr;
        size_ = 0;
    }

    // Gives the block up (after the collection took it over).
    void Release() {
        data_ = nullptr;
        size_ = 0;
    }

    // Reads n bytes from the stream into a new block of n + extra bytes whose
    // extra bytes are zero. False, with no block, when the bytes are not all
    // there or memory runs out. The block never outgrows what the stream holds:
    // a size beyond the stream's end fails before anything is allocated, and a
    // stream that cannot tell its size is read in growing steps.
    bool ReadFrom(ovix::IFile* file, uint64_t n, uint32_t extra) {
        Reset();
        if (n + extra > UINT32_MAX) return false;
        const int64_t left = ::ovix::sfx::tags::BytesLeft(file);
        if (left >= 0) {
            if (n > static_cast<uint64_t>(left) || !Resize(n + extra)) return false;
            if (!::ovix::sfx::tags::ReadExact(file, data_, n)) {
                Reset();
                return false;
            }
        } else {
            uint64_t have = 0;
            while (have < n) {
                const uint64_t step =
                    std::min<uint64_t>(n - have, std::max<uint64_t>(have, kFirstStep));
                if (!Resize(have + step) ||
                    !::ovix::sfx::tags::ReadExact(file, data_ + have, step)) {
                    Reset();
                    return false;
                }
                have += step;
            }
            if (!Resize(n + extra)) {
                Reset();
                return false;
            }
        }
        if (extra != 0 && data_ != nullptr) std::memset(data_ + n, 0, extra);
        return true;
    }

private:
    // First step of a read from a stream that cannot tell its size; later
    // steps double, so a block is at most twice what arrived plus this.
    static constexpr uint64_t kFirstStep = 4096;

    ITagCollection* collection_;
    uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
};

}  // namespace ovix::OVIX_SFX_NS::tag_detail
