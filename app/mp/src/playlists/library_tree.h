// The library as a tree: a category (a list kind such as artists or folders)
// holds items, an item may hold further items, and at the bottom a play list
// holds tracks. The library browser asks for the item lists of the folder,
// source, rating and tempo categories and keeps its place as a browser
// position record; the media server browses the same tree by object ids made
// from that record's grammar, through a tree leaf that turns each item it is
// handed into an element of its reply.
//
// Threads: GetCategoryItems on the main thread (or inside Browse). Browse on
// the media server's thread: it parses the object id without a lock, then
// holds the global player lock for the whole walk, the leaf's calls included.
// The parser and the id makers are stateless.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "util/text.h"

namespace ovix::mp {

// The browser's songs category (its index among the top categories).
inline constexpr uint32_t kSongsCategory = 5;

struct PLEntry;
}  // namespace ovix::mp

namespace ovix::mp::mlib {

// The consumer of a walk of the tree. Its implementation also derives from
// the foundation's reference count.
class ITreeLeaf {
public:
    virtual ~ITreeLeaf() = default;
    // Whether a top category (its browser index) is listed.
    virtual bool AcceptCategory(uint32_t category) = 0;
    // The number of children about to follow; false stops the walk.
    virtual bool SetCount(uint32_t count) = 0;
    // One child: its position, icon path or null, object id, title, subtitle
    // or null, whether it is a container, and for a track its entry (valid
    // during the call). False stops the walk.
    virtual bool AddItem(uint32_t index, const char* icon, const char* object_id, const char* title,
                         const char* subtitle, bool container, PLEntry* entry) = 0;
    // Whether the leaf needs no more of this child than that it comes: it
    // then keeps its own count, and the walk goes on to the next child
    // without making this one's texts or handing it to AddItem. A leaf that
    // answers one page of a large list skips the children outside it.
    virtual bool SkipItem(bool container, const PLEntry* entry) { return false; }
};

}  // namespace ovix::mp::mlib

namespace ovix::mp::libtree {

// ---- tempo ranges -----------------------------------------------------------------------

// A row of the tempo table: bounds in beats per minute, both included.
struct STempoRange {
    const char* name;
    int32_t low;
    int32_t high;
};
// The eleven rows in table order.
const std::vector<STempoRange>& TempoRanges();
// The first row holding the tempo; null outside 0 to 1000.
const STempoRange* FindTempoRange(int32_t bpm);
// The row's range word (low bound in the low 32 bits, high in the high 32);
// 0 when no row holds the tempo.
uint64_t GetTempoRangeBounds(int32_t bpm);
// The row's name; null when no row holds the tempo.
const char* GetTempoRangeName(int32_t bpm);

// ---- item lists ---------------------------------------------------------------------------

// A child folder of a folder level.
struct FolderItem {
    int64_t id = 0;
    WString name;
    WString subtitle;
    // Statistics summed over the folder and all its descendants.
    int32_t trackCount = 0;
    int64_t total = 0;
    // Folders with tracks directly below, summed over the subtree.
    int32_t subfolderCount = 0;
};

// All songs, songs of this level, all folders.
struct FolderSpecialItem {
    int64_t id = 0;
    WString title;
    WString text;
    int32_t trackCount = 0;
    int64_t total = 0;
};

// Kind 9: a folder's level.
struct FolderLevel {
    CDb::SFolderProto* folder = nullptr;  // null for the root
    std::vector<FolderItem> items;
    WString displayName;
    std::unique_ptr<FolderSpecialItem> allSongs;
    std::unique_ptr<FolderSpecialItem> levelSongs;
    std::unique_ptr<FolderSpecialItem> allFolders;
};

// Kind 10: a library source.
struct SourceItem {
    int64_t id = 0;
    WString name;
};

// Kind 14: a tempo range.
struct TempoItem {
    WString name;
    uint64_t range = 0;
};

// The items of a category: the kind they were built for and the kind's data
// (FolderLevel for 9, a SourceItem vector for 10, the rating bytes for 11, a
// TempoItem vector for 14; none for other kinds). Made by GetCategoryItems,
// freed by ReleaseCategoryItems.
struct CategoryItems {
    uint32_t kind = 0;
    void* data = nullptr;
};

// The caller owns the set; null when the sources cannot be read.
CategoryItems* GetCategoryItems(uint32_t kind, uint64_t id);
void ReleaseCategoryItems(CategoryItems* items);
// Owns a set and releases it.
struct CategoryItemsRelease {
    void operator()(CategoryItems* items) const { ReleaseCategoryItems(items); }
};
using CategoryItemsPtr = std::unique_ptr<CategoryItems, CategoryItemsRelease>;

// Natural order of source names (blanks skipped, digit runs by value, letters
// without regard to case).
bool SourceNameLess(const SourceItem& a, const SourceItem& b);

// ---- ids, paths and names -------------------------------------------------------------------

// "TYPE:" kind ",GUID:" id, signed decimal.
std::string MakeObjectId(uint32_t kind, int64_t id);
// A track's resume reference: list id, list kind, entry id, no progress.
std::string MakeEntryRef(int64_t list_id, uint32_t list_kind, int64_t entry_id);
// Folder and name joined with one "/"; a null name gives the folder.
std::string JoinMediaPath(const std::string& folder, const char* name);
// The folder's display name: "/" and its last component, "-/-" when the
// library has no path for it.
void FolderDisplayName(uint64_t folder_id, WString& out);

// ---- the browser position record ----------------------------------------------------------

// One layer from the third on.
struct SBrowserLayer {
    int32_t type = 0;
    int64_t guid = 0;
    int32_t scroll = 0;
};
struct SBrowserPosition {
    static constexpr int32_t kNoCategory = 14;
    int32_t category = kNoCategory;
    int32_t layer = 0;     // the layer shown
    int32_t position = 0;  // scroll position of the first list layer
    std::vector<SBrowserLayer> layers;
};
// True when the record names a category; `out` is then filled.
bool ParseBrowserPosition(const std::string& text, SBrowserPosition& out);

// ---- the walk -----------------------------------------------------------------------------------

// Lists what the object id names to the leaf; false for an id that does not
// parse, a missing library or player, or a track list that cannot be opened.
bool Browse(const std::string& base, mlib::ITreeLeaf* leaf, const std::string& object_id,
            bool metadata);
// Lists one container's children (filter kind: whose albums kind 5 lists).
bool BrowseCategory(mlib::ITreeLeaf* leaf, uint32_t kind, uint64_t id, uint32_t filter_kind);

}  // namespace ovix::mp::libtree
