#pragma once
// Where owned-string buffers come from: 8-bit buffers from the foundation allocator, 16-bit
// buffers from its aligned form with 16-byte alignment. Both answer null on failure and leave
// the old block untouched then.

#include <cstddef>

namespace oxa::strings::detail {

void* buffer_reallocate8(void* block, std::size_t bytes) noexcept;
void buffer_free8(void* block) noexcept;
void* buffer_reallocate16(void* block, std::size_t bytes) noexcept;
void buffer_free16(void* block) noexcept;
// Scratch blocks of the formatting front ends (aligned allocator).
void* scratch_allocate(std::size_t bytes) noexcept;
void scratch_free(void* block) noexcept;

}  // namespace oxa::strings::detail
