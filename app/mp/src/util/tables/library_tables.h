// The library browser's categories, the play lists' kinds, sort modes and the
// loop-mode button images, with the translations between them; and which
// effect types and which top-view items (browser categories) the player
// offers.
//
// Threads: constant tables; any thread (the localised texts: main thread).
#pragma once

#include <array>
#include <cstdint>
#include <string>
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
// The same for the signed kinds and categories the browser keeps.
int32_t BrowseCategoryOfKind(int32_t list_kind);
// A list kind's icon: its browser category's.
SIconDesc GetListKindIcon(uint32_t list_kind);
// The browser's category order as the stored "MediaLibraryOrder" text keeps
// it (the categories' tokens joined by '|'). Parsing is true only when the
// text names each category once; then `order` holds it.
using BrowseCategoryOrder = std::array<int32_t, kBrowseCategoryCount>;
bool ParseBrowseCategoryOrder(const char* text, BrowseCategoryOrder& order);
void FormatBrowseCategoryOrder(const BrowseCategoryOrder& order, std::string& text);
const char* GetListKindTitleKey(uint32_t list_kind);
const char* GetListKindDescKey(uint32_t list_kind);
WString GetListKindText(uint32_t list_kind);
WString GetBrowseCategoryText(uint32_t category);
uint32_t GetDefaultSortMode(uint32_t list_kind, uint64_t list_id);
const char* GetSortModeKey(uint32_t sort_mode);
uint32_t ParseSortMode(const char* key);
// (image, image while only the A-B start is set); both null outside 0 to 6.
std::pair<const char*, const char*> GetLoopModeImages(uint32_t loop_mode);

// Whether the player offers an effect type (the engine's effect type id):
// every type but the pitch shifter (9) and the speaker crossover (16). The
// DSP settings show rows only for offered types, and the user-ordered effect
// lists keep only them.
bool IsEffectTypeAvailable(uint32_t effect_type);
// Whether a top-view item starts shown on a fresh installation and after the
// chooser's Undo: playlists, all songs, the queue, folders and sources (0, 5,
// 6, 8, 12). The player's first start and the chooser's reset shipped this
// set; the other items below 13 (the bit set 3742) start hidden.
bool IsTopViewShownByDefault(uint32_t item);
// Whether the top-view chooser lists an item: every item but composers (2),
// streaming radio (7), ratings (10) and tempo (11).
bool IsTopViewOffered(uint32_t item);

}  // namespace ovix::mp::util
