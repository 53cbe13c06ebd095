#include "strings/string_buffer.h"

#include "oxalib/memory.h"

namespace oxa::strings::detail {

namespace {
constexpr std::size_t kWideAlignment = 16;
}

void* buffer_reallocate8(void* block, std::size_t bytes) noexcept {
    return oxa::memory::reallocate(block, bytes);
}
void buffer_free8(void* block) noexcept { oxa::memory::free(block); }
void* buffer_reallocate16(void* block, std::size_t bytes) noexcept {
    return oxa::memory::aligned_reallocate(block, bytes, kWideAlignment);
}
void buffer_free16(void* block) noexcept { oxa::memory::aligned_free(block); }
void* scratch_allocate(std::size_t bytes) noexcept {
    return oxa::memory::aligned_allocate(bytes, kWideAlignment);
}
void scratch_free(void* block) noexcept { oxa::memory::aligned_free(block); }

}  // namespace oxa::strings::detail
