// The library browser's categories, the play lists' kinds, sort modes and the
// loop-mode button images, with the translations between them.
//
// Threads: constant tables; any thread (the localised texts: main thread).
#pragma once

#include <cstdint>
#include <utility>

#include "util/text.h"

namespace ovix::mp::util {

inline constexpr uint32_t kBrowseCategoryCount = 13;

// The icon description of a category: the icon file name, the rest zero.
struct SIconDesc {
    const char* file;
    uint32_t reserved[6];
};
static_assert(sizeof(SIconDesc) == 32);

const char* GetBrowseCategoryToken(uint32_t category);
SIconDesc GetBrowseCategoryIcon(uint32_t category);
uint32_t BrowseCategoryToListKind(uint32_t category);
uint32_t ListKindToBrowseCategory(uint32_t list_kind);
const char* GetListKindTitleKey(uint32_t list_kind);
const char* GetListKindDescKey(uint32_t list_kind);
WString GetListKindText(uint32_t list_kind);
WString GetBrowseCategoryText(uint32_t category);
uint32_t GetDefaultSortMode(uint32_t list_kind, uint64_t list_id);
const char* GetSortModeKey(uint32_t sort_mode);
uint32_t ParseSortMode(const char* key);
// (image, image while only the A-B start is set); both null outside 0 to 6.
std::pair<const char*, const char*> GetLoopModeImages(uint32_t loop_mode);

}  // namespace ovix::mp::util
