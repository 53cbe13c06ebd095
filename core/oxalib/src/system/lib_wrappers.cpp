// Plain entry points for linked C libraries, over the foundation's allocator and files.

#include "oxalib/fs.h"
#include "oxalib/memory.h"
#include "oxalib/os.h"

namespace oxa::memory {

void* lib_alloc16(std::size_t size) { return aligned_allocate(size, 16); }

void lib_free(void* block) { aligned_free(block); }

}  // namespace oxa::memory

namespace oxa::fs {

std::FILE* lib_fopen(const char* path, const char* mode) { return open_stream(path, mode); }

std::FILE* lib_temp_file(char* path, std::size_t path_size) {
    return create_temp_file(nullptr, path, path_size);
}

int lib_unlink(const char* path) { return remove_file(path); }

}  // namespace oxa::fs
