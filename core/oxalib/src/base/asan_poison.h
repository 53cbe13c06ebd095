#pragma once
// Lets AddressSanitizer see pool blocks: free slots and the unused tail of a
// slot are poisoned, so overflows past the asked size and use after free are
// reported even though the memory stays inside one of our pages.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define OXA_POOL_POISON(addr, size) ASAN_POISON_MEMORY_REGION((addr), (size))
#define OXA_POOL_UNPOISON(addr, size) ASAN_UNPOISON_MEMORY_REGION((addr), (size))
#else
#define OXA_POOL_POISON(addr, size) ((void)(addr), (void)(size))
#define OXA_POOL_UNPOISON(addr, size) ((void)(addr), (void)(size))
#endif
