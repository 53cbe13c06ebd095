// The two network compressors behind ICompress.

#include "ovixnet/compress.h"

#include <oxalib/compress.h>

#include <cstring>

#include "ovixnet/addresses_creators.h"
#include "ovixnet/module_services.h"
#include "ovixnet/result.h"

namespace ovix::net {

namespace {
// The foundation's per-thread compressor states, given back when the module stops or a
// thread ends.
const SModuleCleanup kStateCleanup{oxa::compress::release_all_states,
                                   oxa::compress::release_thread_state};
}  // namespace

CCompressZlib::~CCompressZlib() {
    // Only a state made with new belongs to this object; the per-thread one is released by the
    // registered cleanup, so it must not be deleted here.
    if (!per_thread_) delete state_;
}

uint32_t CCompressZlib::Init(int32_t level, bool per_thread) {
    // The old state has to be judged by the old per_thread_ value, so this test comes before that
    // field is overwritten.
    if (state_ != nullptr && !per_thread_) delete state_;
    state_ = nullptr;
    per_thread_ = per_thread;
    if (per_thread) {
        // The static makes the first per-thread Init do the registration once for all instances.
        static const bool registered = RegisterCleanup(&kStateCleanup);
        (void)registered;
    }
    state_ = per_thread ? oxa::compress::thread_state() : new (std::nothrow) oxa::compress::state;
    if (state_ == nullptr) return result::out_of_memory;
    // Levels outside -1 to 9 fall back to 1: 12 becomes 1, while -1 and 0 pass unchanged.
    state_->set_level(level >= -1 && level <= 9 ? level : 1);
    return 0;
}

uint32_t CCompressZlib::Compress(const void* data, uint32_t length) {
    return state_ != nullptr ? state_->compress(data, length) : 0;
}
uint32_t CCompressZlib::Decompress(const void* data, uint32_t length) {
    return state_ != nullptr ? state_->decompress(data, length) : 0;
}
// Returns the pending size whether or not it copied anything, so a caller can pass null to learn
// the size and then call again with a large enough buffer. There is no partial copy.
uint32_t CCompressZlib::PeekOutput(void* destination, uint32_t capacity) {
    if (state_ == nullptr) return 0;
    const void* p = nullptr;
    const uint32_t size = state_->output(&p);
    if (size != 0 && destination != nullptr && capacity >= size) std::memcpy(destination, p, size);
    return size;
}
uint32_t CCompressZlib::TakeOutput(void* destination, uint32_t capacity) {
    const uint32_t size = PeekOutput(destination, capacity);
    // This is the same test PeekOutput uses for copying, so output is dropped only once the caller
    // has received it; a size query or a short buffer leaves it pending.
    if (size != 0 && destination != nullptr && capacity >= size) state_->reset();
    return size;
}
void CCompressZlib::Reset() {
    if (state_ != nullptr) state_->reset();
}
int32_t CCompressZlib::level() const { return state_ != nullptr ? state_->level() : 0; }

CCompressHuffVit::~CCompressHuffVit() {
    if (!per_thread_) delete coder_;
}

uint32_t CCompressHuffVit::Init(int32_t, bool per_thread) {
    if (coder_ != nullptr && !per_thread_) delete coder_;
    coder_ = nullptr;
    per_thread_ = per_thread;
    // Per-thread instances initialised on one thread all get the same coder, and so share its
    // pending output.
    coder_ = per_thread ? HuffVitThreadCoder() : new (std::nothrow) HuffVitCoder;
    return coder_ != nullptr ? 0 : 2;
}
uint32_t CCompressHuffVit::Compress(const void* data, uint32_t length) {
    if (coder_ == nullptr) return 0;
    return HuffVitCompressBlock(*coder_, static_cast<const uint8_t*>(data), length);
}
uint32_t CCompressHuffVit::Decompress(const void* data, uint32_t length) {
    if (coder_ == nullptr) return 0;
    return HuffVitDecompress(*coder_, static_cast<const uint8_t*>(data), length);
}
uint32_t CCompressHuffVit::PeekOutput(void* destination, uint32_t capacity) {
    if (coder_ == nullptr) return 0;
    const uint32_t size = coder_->output_length;
    if (size != 0 && destination != nullptr && capacity >= size)
        std::memcpy(destination, coder_->output, size);
    return size;
}
uint32_t CCompressHuffVit::TakeOutput(void* destination, uint32_t capacity) {
    const uint32_t size = PeekOutput(destination, capacity);
    // Setting the length to zero is enough to empty the output; the buffer stays allocated for the
    // next block.
    if (size != 0 && destination != nullptr && capacity >= size) coder_->output_length = 0;
    return size;
}
void CCompressHuffVit::Reset() {
    if (coder_ != nullptr) {
        coder_->output_length = 0;
        coder_->operation = -1;
    }
}

namespace detail {
uint32_t CreateCompressZlib(void** out) { return CreateAs<ICompress, CCompressZlib>(out); }
uint32_t CreateCompressHuffVit(void** out) { return CreateAs<ICompress, CCompressHuffVit>(out); }
}  // namespace detail

}  // namespace ovix::net
