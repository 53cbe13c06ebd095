// The library category tree: the item lists of the browser's folder, source,
// rating and tempo categories, the browser position record, the media
// server's object ids and the walk that answers its Browse requests.
#include "playlists/library_tree.h"

#include <algorithm>
#include <cstring>

#include "db/cache/library_cache.h"
#include "db/library_reads.h"
#include "db/track_records.h"
#include "fs/source_paths.h"
#include "oxalib/fstring.h"
#include "playlists/list_loaders.h"
#include "playlists/lists_host.h"
#include "playlists/play_list.h"
#include "playlists/resume_refs.h"
#include "util/tables/library_tables.h"

namespace ovix::mp::libtree {

namespace {

// Browser category indexes the walk names.
constexpr uint32_t kFoldersCategory = 8;
// Kind 17 names the list of every library folder, inside object ids only.
constexpr uint32_t kAllFoldersKind = 17;
// The filter value of a walk that passed through no genre, artist, year or composer; ListAlbums
// then takes all albums.
constexpr uint32_t kNoLayerKind = 0;
// Shown for an unknown artist or folder. IsShownText compares against it, so track subtitles leave
// it out.
const char kNoName[] = "-/-";

WString Localized(CDb& db, const char* key) {
    WString out;
    db.GetLocalizedTextW(key, out);
    return out;
}

std::string CategoryIcon(uint32_t category) {
    return JoinMediaPath(ListsHost().MediaFolder(), util::GetBrowseCategoryIcon(category).file);
}

std::string TopRecord(uint32_t category) {
    // Writes the header that ParseBrowserPosition reads back: category 8 gives
    // "TOP:8,ITR:0,POS:0|". Layers would follow the bar.
    return "TOP:" + std::to_string(category) + ",ITR:0,POS:0|";
}

bool EndsWith(const WString& text, const WString& tail) {
    return text.length() >= tail.length() &&
           std::equal(tail.c_str(), tail.c_str() + tail.length(),
                      text.c_str() + text.length() - tail.length());
}

// The display form of a folder's path.
WString DisplayPath(const CacheText& path) {
    WString text;
    db::AssignStoredText(text, path.data(), path.size());
    fs::MakeDisplayPathW(text);
    return text;
}

// The part after the last "/", or "/" when that is empty or there is none.
WString LastComponent(const WString& path) {
    const unsigned short* text = path.c_str();
    const unsigned short* slash = nullptr;
    for (const unsigned short* p = text; *p != 0; ++p)
        if (*p == '/') slash = p;
    WString name;
    if (slash == nullptr || slash[1] == 0) return util::WideFromUtf8("/");
    // For "/music/rock" the last slash is at 6 and the length is 11, so 11 - 7 = 4 units are
    // copied: "rock".
    name.assign(slash + 1, path.length() - static_cast<std::size_t>(slash + 1 - text));
    return name;
}

// The child's statistics summed over its subtree, and the filled folders.
void FillFolderItem(CDb& db, CDb::SFolderProto* child, bool root, FolderItem& item) {
    RecordList<CDb::SFolderProto> subtree;
    db.CollectSubfolders(child->guid, subtree, true, child);
    // The child joins its own subtree so that songs lying directly in it are counted too.
    subtree.insert(subtree.begin(), child);
    item.id = static_cast<int64_t>(child->guid);
    for (CDb::SFolderProto* folder : subtree) {
        const SFolderStats stats = db.GetFolderStats(folder->guid, folder);
        item.trackCount += static_cast<int32_t>(stats.trackCount);
        item.total += stats.totalMs;
    }
    // An item without tracks gets no name, because MakeFolderLevel drops it.
    if (item.trackCount == 0) return;
    for (CDb::SFolderProto* folder : subtree)
        item.subfolderCount += static_cast<int32_t>(db.CountFilledSubfolders(folder->guid, folder));
    const WString display = DisplayPath(child->path);
    item.name = LastComponent(display);
    // Only top-level folders carry their own parent path as subtitle; deeper ones are shown with
    // the level's displayName instead.
    if (!root) return;
    if (display.length() <= item.name.length() || !EndsWith(display, item.name)) {
        item.subtitle = display;
        return;
    }
    // Cuts the name and the slashes before it: "/mnt/usb/music" keeps 14 - 5 = 9 units, then 8,
    // giving "/mnt/usb". For "/music" just the leading slash is left, so the subtitle is "/".
    std::size_t keep = display.length() - item.name.length();
    while (keep > 1 && display.c_str()[keep - 1] == '/') --keep;
    if (keep == 0 || (keep == 1 && display.c_str()[0] == '/')) {
        item.subtitle = util::WideFromUtf8("/");
    } else {
        item.subtitle.assign(display.c_str(), keep);
    }
}

std::unique_ptr<FolderSpecialItem> MakeSpecial(int64_t id, WString title, WString text,
                                               int32_t count, int64_t total) {
    auto item = std::make_unique<FolderSpecialItem>();
    item->id = id;
    item->title = std::move(title);
    item->text = std::move(text);
    item->trackCount = count;
    item->total = total;
    return item;
}

// Builds one level of the folder tree; id 0 is the top. The caller owns the result, which
// ReleaseCategoryItems deletes when it sits in a CategoryItems.
FolderLevel* MakeFolderLevel(CDb& db, uint64_t id) {
    auto level = std::make_unique<FolderLevel>();
    level->folder = id != 0 ? db.FindFolder(id) : nullptr;
    const RecordList<CDb::SFolderProto>& children = *db.GetSubfolders(id);
    level->items.resize(children.size());
    if (id != 0) {
        uint32_t filled = 0;
        SFolderStats own, totals;
        db.GetFolderTreeStats(id, children, filled, own, totals);
        WString display;
        FolderDisplayName(id, display);
        // With filled subfolders, 10 songs here and 40 in the whole tree, "all songs" shows 40 and
        // "level songs" 10. Without songs here only "all songs" is made. A folder with songs but
        // no filled subfolder gets neither, and its songs are listed directly by Browse.
        if (filled != 0 || own.trackCount == 0)
            level->allSongs =
                MakeSpecial(static_cast<int64_t>(id), Localized(db, "PLS__ALL_SONGS"), display,
                            static_cast<int32_t>(totals.trackCount), totals.totalMs);
        if (filled != 0 && own.trackCount != 0)
            level->levelSongs =
                MakeSpecial(static_cast<int64_t>(id), Localized(db, "PLS__LVL_SONGS"), display,
                            static_cast<int32_t>(own.trackCount), own.totalMs);
        level->displayName = display;
    } else {
        // This item counts library folders rather than tracks, and -1 takes the place of a total
        // that isn't summed.
        level->allFolders =
            MakeSpecial(0, Localized(db, "PLS__ALL_FOLDERS"), util::WideFromUtf8("/..."),
                        static_cast<int32_t>(db.GetFolders(true)->size()), -1);
    }
    std::size_t kept = 0;
    for (CDb::SFolderProto* child : children) {
        // A record that is its own child is left out, so a level doesn't list itself.
        if (child->guid == id) continue;
        FolderItem& item = level->items[kept];
        // The slot may hold leftovers of a child that was dropped for having no tracks.
        // FillFolderItem adds to the counters, so they must start from zero.
        item = FolderItem{};
        FillFolderItem(db, child, id == 0, item);
        if (item.trackCount != 0) ++kept;
    }
    level->items.resize(kept);
    return level.release();
}

std::vector<SourceItem>* MakeSourceList(CDb& db) {
    std::vector<SSourceName> rows;
    // Null tells a failed read apart from an empty list; otherwise the caller owns the vector.
    if (!db.GetPlaylists(rows)) return nullptr;
    auto sources = std::make_unique<std::vector<SourceItem>>();
    for (const SSourceName& row : rows) sources->push_back({row.id, row.name});
    const STreeOptions options = ListsHost().TreeOptions();
    if (options.sortSourcesByName) {
        std::stable_sort(sources->begin(), sources->end(), SourceNameLess);
    } else if (!options.sourceOrder.empty()) {
        const std::vector<uint32_t>& order = options.sourceOrder;
        auto rank = [&order](const SourceItem& s) {
            auto at = std::find(order.begin(), order.end(), static_cast<uint32_t>(s.id));
            // An id missing from the order ranks as order.size(), behind all the listed ones, and
            // the stable sort keeps such sources in database order. Order {7, 3} turns 3, 5, 7, 9
            // into 7, 3, 5, 9.
            return static_cast<std::size_t>(at - order.begin());
        };
        std::stable_sort(
            sources->begin(), sources->end(),
            [&rank](const SourceItem& a, const SourceItem& b) { return rank(a) < rank(b); });
    }
    return sources.release();
}

// ---- the walk ---------------------------------------------------------------------------

// Holds the global player lock for a walk.
class CWalkLock {
public:
    CWalkLock() { ListsHost().LockPlayer(); }
    ~CWalkLock() { ListsHost().UnlockPlayer(); }
    // A copy would unlock the player a second time.
    CWalkLock(const CWalkLock&) = delete;
    CWalkLock& operator=(const CWalkLock&) = delete;
};

bool ListTopCategories(mlib::ITreeLeaf& leaf) {
    const std::vector<uint32_t> categories = ListsHost().BrowserCategories();
    if (!leaf.SetCount(static_cast<uint32_t>(categories.size()))) return false;
    for (uint32_t position = 0; position < categories.size(); ++position) {
        const uint32_t category = categories[position];
        // A refused category leaves a gap: position stays the index in the full category list,
        // which is also what SetCount was told.
        if (!leaf.AcceptCategory(category)) continue;
        const std::string title = util::ToUtf8(util::GetBrowseCategoryText(category));
        if (!leaf.AddItem(position, CategoryIcon(category).c_str(), TopRecord(category).c_str(),
                          title.c_str(), nullptr, true, nullptr))
            break;
    }
    return true;
}

bool IsShownText(const WString& text) { return !text.empty() && util::ToUtf8(text) != kNoName; }

bool ListTracks(mlib::ITreeLeaf& leaf, uint32_t kind, uint64_t id) {
    IListsHost& host = ListsHost();
    CPlayList* list = host.FindOpenList(kind, id);
    // An open list is preferred, and loading is the fallback. A missing or empty list makes the
    // whole walk answer false.
    if (list == nullptr) list = host.LoadList(kind, id, true);
    if (list == nullptr || list->GetEntryCount() == 0) return false;
    std::vector<PLEntry*> entries;
    // Groups are flattened in order, so positions run on through the list instead of restarting in
    // each group.
    for (PLGroup* section : list->groups)
        entries.insert(entries.end(), section->entries.begin(), section->entries.end());
    if (!leaf.SetCount(static_cast<uint32_t>(entries.size()))) return false;
    const STreeOptions options = host.TreeOptions();
    for (uint32_t position = 0; position < entries.size(); ++position) {
        PLEntry* entry = entries[position];
        // Skipped tracks still use up their position, so those that are added keep their true
        // place in the list.
        if (leaf.SkipItem(false, entry)) continue;
        std::string subtitle;
        auto join = [&subtitle](const std::string& part) {
            if (!subtitle.empty()) subtitle += " - ";
            subtitle += part;
        };
        // The number is the place in this list, not the track number of a tag. With all parts on,
        // the subtitle reads "3 - Artist - Album".
        if (options.trackNumbers) join(std::to_string(position + 1));
        if (IsShownText(entry->artist)) join(util::ToUtf8(entry->artist));
        if (options.albumInAlbum && IsShownText(entry->album)) join(util::ToUtf8(entry->album));
        const std::string ref = MakeEntryRef(static_cast<int64_t>(list->id), list->type,
                                             static_cast<int64_t>(entry->id));
        if (!leaf.AddItem(position, nullptr, ref.c_str(), util::ToUtf8(entry->titleText).c_str(),
                          subtitle.empty() ? nullptr : subtitle.c_str(), false, entry))
            break;
    }
    return true;
}

// One child container of BrowseCategory.
bool AddContainer(mlib::ITreeLeaf& leaf, uint32_t& position, const std::string& icon, uint32_t kind,
                  int64_t id, const WString& title, const WString* subtitle) {
    // A skipped container advances position and returns true, so the caller goes on. False comes
    // only from AddItem and ends the caller's loop.
    if (leaf.SkipItem(true, nullptr)) {
        ++position;
        return true;
    }
    // Held in a local because AddItem receives a bare pointer into it.
    const std::string subtitle_text = subtitle != nullptr ? util::ToUtf8(*subtitle) : std::string();
    return leaf.AddItem(position++, icon.empty() ? nullptr : icon.c_str(),
                        MakeObjectId(kind, id).c_str(), util::ToUtf8(title).c_str(),
                        subtitle != nullptr ? subtitle_text.c_str() : nullptr, true, nullptr);
}

// Lists records {id, name} of a category cache as containers of `kind`.
template <class Record, class Id>
bool ListNamed(mlib::ITreeLeaf& leaf, uint32_t kind, const RecordList<Record>& records, Id id) {
    // A refused count still returns true. False would make Browse fall back to listing tracks,
    // which is not wanted for a category the leaf simply stopped.
    if (!leaf.SetCount(static_cast<uint32_t>(records.size()))) return true;
    uint32_t position = 0;
    for (const Record* record : records) {
        WString name;
        name.assign(record->name.c_str(), record->name.size());
        if (!AddContainer(leaf, position, {}, kind, id(*record), name, nullptr)) break;
    }
    return true;
}

bool ListPlaylists(CDb& db, mlib::ITreeLeaf& leaf) {
    const STreeOptions options = ListsHost().TreeOptions();
    struct SStat {
        bool on;
        uint32_t kind;
        uint32_t count;
    };
    std::vector<SStat> stats;
    // The playlists option switches all three statistics lists at once; below it each has its own
    // switch. They are gathered first because SetCount needs the full number before any row is
    // added.
    if (options.playlists) {
        if (options.recentlyAdded)
            stats.push_back({true, kListRecentlyAdded, db.GetRecentlyAddedCount()});
        if (options.recentlyPlayed)
            stats.push_back({true, kListRecentlyPlayed, db.GetRecentlyPlayedCount()});
        if (options.mostPlayed) stats.push_back({true, kListMostPlayed, db.GetMostPlayedCount()});
    }
    std::vector<SExtPlaylistEntry> files;
    db.ListExtPlaylists(files, CDb::kListNames | CDb::kListTrackCounts);
    if (!leaf.SetCount(static_cast<uint32_t>(stats.size() + files.size()))) return true;
    uint32_t position = 0;
    for (const SStat& stat : stats) {
        const WString count = util::WideFromUtf8(std::to_string(stat.count).c_str());
        if (!AddContainer(leaf, position, {}, stat.kind, GetFixedList(stat.kind).second,
                          util::GetListKindText(stat.kind), &count))
            return true;
    }
    for (const SExtPlaylistEntry& file : files) {
        const WString count = util::WideFromUtf8(std::to_string(file.trackCount).c_str());
        if (!AddContainer(leaf, position, {}, kListPlaylistFile, static_cast<int64_t>(file.id),
                          file.name, &count))
            break;
    }
    return true;
}

bool ListAlbums(CDb& db, mlib::ITreeLeaf& leaf, uint64_t id, uint32_t filter_kind) {
    const RecordList<CDb::SAlbumProto>* albums = nullptr;
    if (filter_kind == kNoLayerKind || filter_kind == kListAlbum) {
        albums = db.GetAlbums();
    } else if (!db.GetCategoryItem(static_cast<int32_t>(filter_kind), id, albums)) {
        return false;
    }
    if (albums == nullptr) return false;
    WString item_name;
    // The "all songs" row needs a filter item with a name. It repeats that item's own kind and id,
    // and when Browse meets them as a second layer it lists tracks instead of the albums again.
    const bool all_songs =
        id != 0 && db.GetCategoryItemName({static_cast<int32_t>(filter_kind), id}, item_name) &&
        !item_name.empty();
    if (!leaf.SetCount(static_cast<uint32_t>(albums->size() + (all_songs ? 1 : 0)))) return true;
    uint32_t position = 0;
    if (all_songs &&
        !AddContainer(leaf, position, CategoryIcon(kSongsCategory), filter_kind,
                      static_cast<int64_t>(id), Localized(db, "PLS__ALL_SONGS"), &item_name))
        return true;
    uint64_t artist_id = 0;
    WString artist;
    // Needed for a first album whose artist id is 0: it equals the initial artist_id, and without
    // the flag the name would never be looked up and stay empty.
    bool looked_up = false;
    for (const CDb::SAlbumProto* album : *albums) {
        // The name is looked up again only when the artist changes, so neighbouring albums by one
        // artist share a lookup.
        if (!looked_up || album->artist != artist_id) {
            artist_id = album->artist;
            looked_up = true;
            if (!db.GetArtistName(artist_id, artist) || artist.empty())
                artist = util::WideFromUtf8(kNoName);
        }
        WString name;
        name.assign(album->name.c_str(), album->name.size());
        if (!AddContainer(leaf, position, {}, kListAlbum, static_cast<int64_t>(album->guid), name,
                          &artist))
            break;
    }
    return true;
}

bool ListFolders(mlib::ITreeLeaf& leaf, uint64_t id) {
    // Must live to the end of the function, since level and the pointers in specials reach into
    // it.
    CategoryItemsPtr items(GetCategoryItems(kListFolderTree, id));
    if (!items || items->data == nullptr) return false;
    const FolderLevel& level = *static_cast<const FolderLevel*>(items->data);
    // A folder without filled subfolders returns false, which sends Browse on to list its tracks.
    if (level.items.empty()) return false;
    struct SSpecial {
        const FolderSpecialItem* item;
        uint32_t kind;
        uint32_t icon;
    };
    std::vector<SSpecial> specials;
    if (id != 0) {
        // The kinds decide what opening a row does. "All songs" repeats this folder's id as a tree
        // folder, and Browse reads a repeated id as a wish for tracks. "Level songs" uses the
        // plain folder kind, which lists tracks for any id other than 0.
        if (level.allSongs)
            specials.push_back({level.allSongs.get(), kListFolderTree, kSongsCategory});
        if (level.levelSongs)
            specials.push_back({level.levelSongs.get(), kListFolder, kSongsCategory});
    } else if (level.allFolders) {
        // This row has id 0, so Browse doesn't take it for a track list but passes kind 17 on to
        // BrowseCategory, which lists all the folders.
        specials.push_back({level.allFolders.get(), kAllFoldersKind, kFoldersCategory});
    }
    if (!leaf.SetCount(static_cast<uint32_t>(specials.size() + level.items.size()))) return true;
    uint32_t position = 0;
    for (const SSpecial& s : specials)
        if (!AddContainer(leaf, position, CategoryIcon(s.icon), s.kind, s.item->id, s.item->title,
                          &s.item->text))
            return true;
    for (const FolderItem& item : level.items) {
        // Below the top, all rows share the open folder's name as subtitle; at the top displayName
        // is empty and each folder shows its own parent path.
        const WString& subtitle = !level.displayName.empty() ? level.displayName : item.subtitle;
        if (!AddContainer(leaf, position, {}, kListFolderTree, item.id, item.name, &subtitle))
            break;
    }
    return true;
}

bool ListSources(CDb& db, mlib::ITreeLeaf& leaf) {
    CategoryItemsPtr items(GetCategoryItems(kListSource, 0));
    // A source list that can't be read is answered as an empty category, not with false, so no
    // track listing is tried.
    if (!items || items->data == nullptr) return true;
    const auto& sources = *static_cast<const std::vector<SourceItem>*>(items->data);
    if (!leaf.SetCount(static_cast<uint32_t>(sources.size()))) return true;
    uint32_t position = 0;
    for (const SourceItem& source : sources) {
        SSourceRecord options;
        if (!db.GetPlaylistOptions(static_cast<uint32_t>(source.id), options, false) ||
            options.Ignore)
            continue;
        if (!AddContainer(leaf, position, {}, kListSource, source.id, source.name, nullptr)) break;
    }
    return true;
}

bool ListAllFolders(CDb& db, mlib::ITreeLeaf& leaf) {
    const RecordList<CDb::SFolderEntry>& folders = *db.GetFolders(true);
    if (!leaf.SetCount(static_cast<uint32_t>(folders.size()))) return true;
    uint32_t position = 0;
    for (const CDb::SFolderEntry* folder : folders) {
        WString name, path = util::WideFromUtf8("/");
        name.assign(folder->name.c_str(), folder->name.size());
        WString stored;
        db::AssignStoredText(stored, folder->folder->path.data(), folder->folder->path.size());
        path.append(stored.c_str(), stored.length());
        // Rows use the tree kind, so opening one continues in the normal folder level of that
        // folder.
        if (!AddContainer(leaf, position, {}, kListFolderTree,
                          static_cast<int64_t>(folder->folder->guid), name, &path))
            break;
    }
    return true;
}

}  // namespace

// ---- tempo ranges --------------------------------------------------------------------------

const std::vector<STempoRange>& TempoRanges() {
    // Both bounds are inclusive and each range starts one above the end of the last, so whole
    // tempos from 0 to 1000 match exactly one. The vector is static, which keeps the pointers from
    // FindTempoRange valid.
    static const std::vector<STempoRange> kRanges = {
        {"Larghissimo", 0, 23}, {"Adagissimo", 24, 39},    {"Largo", 40, 59},
        {"Larghetto", 60, 65},  {"Adagio", 66, 75},        {"Andante", 76, 107},
        {"Moderato", 108, 119}, {"Allegro", 120, 155},     {"Vivace", 156, 175},
        {"Presto", 176, 199},   {"Prestissimo", 200, 1000}};
    return kRanges;
}

const STempoRange* FindTempoRange(int32_t bpm) {
    for (const STempoRange& range : TempoRanges())
        if (range.low <= bpm && range.high >= bpm) return &range;
    return nullptr;
}

// Packs a range into one id, high bound in the upper 32 bits and low bound in the lower. 130 bpm
// falls in 120 to 155 and gives (155 << 32) | 120. As no range ends at 0, a result of 0 can only
// mean that none matched.
uint64_t GetTempoRangeBounds(int32_t bpm) {
    const STempoRange* range = FindTempoRange(bpm);
    if (range == nullptr) return 0;
    return (static_cast<uint64_t>(static_cast<uint32_t>(range->high)) << 32) |
           static_cast<uint32_t>(range->low);
}

const char* GetTempoRangeName(int32_t bpm) {
    const STempoRange* range = FindTempoRange(bpm);
    return range != nullptr ? range->name : nullptr;
}

// ---- item lists ------------------------------------------------------------------------------

CategoryItems* GetCategoryItems(uint32_t kind, uint64_t id) {
    CDb* db = LibraryDatabase();
    auto items = std::make_unique<CategoryItems>();
    items->kind = kind;
    switch (kind) {
        case kListFolderTree:
            // Without a database the folder tree yields an object with null data, whereas sources
            // yield no object at all; callers have to check for both.
            if (db != nullptr) items->data = MakeFolderLevel(*db, id);
            break;
        case kListSource:
            if (db == nullptr) return nullptr;
            items->data = MakeSourceList(*db);
            if (items->data == nullptr) return nullptr;
            break;
        case kListRating:
            items->data = new std::vector<uint8_t>{5, 4, 3, 2, 1, 0};
            break;
        case kListTempo: {
            auto* ranges = new std::vector<TempoItem>();
            // The low bound is always inside its own range, so it serves to look up that range's
            // packed id.
            for (const STempoRange& range : TempoRanges())
                ranges->push_back({util::WideFromUtf8(range.name), GetTempoRangeBounds(range.low)});
            items->data = ranges;
            break;
        }
        default:
            break;
    }
    return items.release();
}

void ReleaseCategoryItems(CategoryItems* items) {
    if (items == nullptr) return;
    // kind must still be the one set at creation, since it picks the type that data is deleted as.
    // Null data is harmless in each case.
    switch (items->kind) {
        case kListFolderTree:
            delete static_cast<FolderLevel*>(items->data);
            break;
        case kListSource:
            delete static_cast<std::vector<SourceItem>*>(items->data);
            break;
        case kListRating:
            delete static_cast<std::vector<uint8_t>*>(items->data);
            break;
        case kListTempo:
            delete static_cast<std::vector<TempoItem>*>(items->data);
            break;
        default:
            break;
    }
    delete items;
}

bool SourceNameLess(const SourceItem& a, const SourceItem& b) {
    return util::CompareNaturalW(a.name.c_str(), b.name.c_str()) < 0;
}

// ---- ids, paths and names ---------------------------------------------------------------------

std::string MakeObjectId(uint32_t kind, int64_t id) {
    // Kind 17 with id 0 gives "TYPE:17,GUID:0", the same field names that ParseBrowserPosition
    // reads in a layer.
    return "TYPE:" + std::to_string(kind) + ",GUID:" + std::to_string(id);
}

std::string MakeEntryRef(int64_t list_id, uint32_t list_kind, int64_t entry_id) {
    return MakeResumeReference(list_id, static_cast<int32_t>(list_kind), entry_id, 0);
}

std::string JoinMediaPath(const std::string& folder, const char* name) {
    if (name == nullptr) return folder;
    if (folder.empty()) return name;
    std::string path = folder;
    // Separators at the front of the name are dropped when the folder already ends in one:
    // "/media/" and "/a.png" join to "/media/a.png".
    if (path.back() == '/') {
        while (*name == '/' || *name == '\\') ++name;
    } else {
        path += '/';
    }
    return path + name;
}

// Unlike LastComponent, this keeps the slash: "/music/rock" becomes "/rock". An empty path becomes
// "/", a path without a slash is used whole, and an unknown folder or missing database gives
// "-/-".
void FolderDisplayName(uint64_t folder_id, WString& out) {
    CDb* db = LibraryDatabase();
    std::string path;
    if (db == nullptr || !db->GetFolderPath(folder_id, path)) {
        out = util::WideFromUtf8(kNoName);
        return;
    }
    WString display;
    db::AssignStoredText(display, path.data(), path.size());
    fs::MakeDisplayPathW(display);
    const unsigned short* text = display.c_str();
    const unsigned short* slash = nullptr;
    for (const unsigned short* p = text; *p != 0; ++p)
        if (*p == '/') slash = p;
    if (display.empty()) {
        out = util::WideFromUtf8("/");
    } else if (slash == nullptr) {
        out = display;
    } else {
        out.assign(slash, display.length() - static_cast<std::size_t>(slash - text));
    }
}

// ---- the browser position record -------------------------------------------------------------

bool ParseBrowserPosition(const std::string& text, SBrowserPosition& out) {
    if (text.empty()) return false;
    std::vector<std::string> parts;
    util::SplitString(text, '|', parts);
    if (parts.empty()) return false;
    // Filled in a local and moved out only at the end, so a failed parse leaves out untouched. The
    // text looks like "TOP:8,ITR:1,POS:4|TYPE:17,GUID:0,LPOS:2", with further layers after a
    // semicolon.
    SBrowserPosition parsed;
    std::vector<std::string> fields;
    util::SplitString(parts[0], ',', fields);
    for (const std::string& field : fields) {
        const std::size_t colon = field.find(':');
        // Fields without a colon are skipped and unknown keys ignored, so extra fields do not make
        // a record fail.
        if (colon == std::string::npos) continue;
        const std::string key = field.substr(0, colon);
        const int32_t value = oxa::strings::to_int32(field.c_str() + colon + 1);
        if (key == "TOP") parsed.category = value;
        if (key == "ITR") parsed.layer = value;
        if (key == "POS") parsed.position = value;
    }
    // TOP is the one field that must be present; the others keep their defaults.
    if (parsed.category == SBrowserPosition::kNoCategory) return false;
    if (parts.size() > 1) {
        std::vector<std::string> layers;
        util::SplitString(parts[1], ';', layers);
        for (const std::string& layer_text : layers) {
            SBrowserLayer layer;
            util::SplitString(layer_text, ',', fields);
            for (const std::string& field : fields) {
                const std::size_t colon = field.find(':');
                if (colon == std::string::npos) continue;
                const std::string key = field.substr(0, colon);
                const char* value = field.c_str() + colon + 1;
                if (key == "TYPE") layer.type = oxa::strings::to_int32(value);
                if (key == "GUID") layer.guid = oxa::strings::to_int64(value);
                if (key == "LPOS") layer.scroll = oxa::strings::to_int32(value);
            }
            parsed.layers.push_back(layer);
        }
    }
    out = std::move(parsed);
    return true;
}

// ---- the walk
// -------------------------------------------------------------------------------------

bool Browse(const std::string& base, mlib::ITreeLeaf* leaf, const std::string& object_id,
            bool metadata) {
    if (leaf == nullptr || LibraryDatabase() == nullptr || !ListsHost().PlayerRunning())
        return false;
    SBrowserPosition record;
    bool top = object_id == base;
    if (!top) {
        // The record follows the base and the one character the leaf put
        // after it; an item's id names its container after the first "!".
        std::string text = object_id;
        // An id that starts with the base names a container; otherwise a "!" marks an item, and
        // what follows it names the item's container. An id with neither is parsed whole as a
        // record.
        bool container = true;
        const bool based = object_id.compare(0, base.size(), base) == 0;
        const std::size_t bang = object_id.find('!');
        if (!based && bang != std::string::npos) {
            text = object_id.substr(bang + 1);
            container = false;
        }
        if (based || !container) {
            if (text.size() <= base.size() + 2) return false;
            // With a base of one character, "0:TOP:8,ITR:0,POS:0|" loses its first two characters
            // and parsing starts at TOP.
            text.erase(0, base.size() + 1);
        }
        if (!ParseBrowserPosition(text, record)) return false;
        // A container's own entry is found in its parent's listing, so the last layer is dropped,
        // or the top level is listed if there is none. An item's id already names the parent.
        if (metadata && container) {
            if (record.layers.empty()) {
                top = true;
            } else {
                record.layers.pop_back();
            }
        }
    }
    // Taken after parsing, so a malformed id never locks the player, and held until the listing is
    // done.
    CWalkLock lock;
    if (top) return ListTopCategories(*leaf);
    uint32_t kind = util::BrowseCategoryToListKind(static_cast<uint32_t>(record.category));
    uint64_t id = 0;
    const std::size_t layers = record.layers.size();
    if (layers != 0) {
        // The innermost layer decides what is listed; the category counts only when no layer has
        // been opened.
        kind = static_cast<uint32_t>(record.layers.back().type);
        id = static_cast<uint64_t>(record.layers.back().guid);
    }
    uint32_t browse_kind = kind;
    uint64_t browse_id = 0;
    uint32_t filter = 0;
    bool tracks = false;
    switch (kind) {
        case kListGenre:
        case kListArtist:
        case kListYear:
        case kListComposer:
            // One layer, say genre 12, lists the albums of genre 12. No layer lists the genres
            // themselves, and a second layer of the same kind comes from the "all songs" row and
            // means tracks.
            if (layers == 1) {
                browse_kind = kListAlbum;
                browse_id = id;
                filter = kind;
            } else {
                tracks = layers > 1;
            }
            break;
        case kListAllSongs:
        case kListQueue:
            return ListTracks(*leaf, kind, GetFixedList(kind).second);
        case kListFolderTree:
            // Two equal ids at the end mean that "all songs" was opened inside a folder; otherwise
            // the folder's level is listed.
            tracks = layers > 1 && record.layers[layers - 2].guid == record.layers[layers - 1].guid;
            browse_id = id;
            break;
        case kListRating:
            // Rating 0 is a real choice, so the number of layers is tested here, not the id.
            tracks = layers != 0;
            break;
        default:
            tracks = id != 0;
            break;
    }
    if (tracks) return ListTracks(*leaf, kind, id);
    if (BrowseCategory(leaf, browse_kind, browse_id, filter)) return true;
    // Reached when the category has nothing to browse, such as a folder without filled subfolders.
    // It uses the original kind and id, not the album kind put in for a filter.
    return ListTracks(*leaf, kind, id);
}

// False tells Browse to try tracks instead; true means the request is answered, even if nothing
// was added. filter_kind matters for albums alone.
bool BrowseCategory(mlib::ITreeLeaf* leaf, uint32_t kind, uint64_t id, uint32_t filter_kind) {
    CDb* db = LibraryDatabase();
    if (leaf == nullptr || db == nullptr) return false;
    switch (kind) {
        case kListPlaylistFile:
            return ListPlaylists(*db, *leaf);
        case kListGenre:
            return ListNamed(*leaf, kListGenre, *db->GetGenres(),
                             [](const CDb::SCategoryProto& g) { return int64_t{g.id}; });
        case kListArtist:
            return ListNamed(*leaf, kListArtist, *db->GetArtists(), [](const CDb::SArtistProto& a) {
                return static_cast<int64_t>(a.guid);
            });
        case kListAlbum:
            return ListAlbums(*db, *leaf, id, filter_kind);
        case kListRadio:
            // The station list comes with the radio directory; none is listed.
            leaf->SetCount(0);
            return true;
        case kListFolderTree:
            return ListFolders(*leaf, id);
        case kListSource:
            return ListSources(*db, *leaf);
        case kListRating: {
            if (!leaf->SetCount(6)) return true;
            uint32_t position = 0;
            // The rating is itself the container id, so the row "* 0" has id 0.
            for (int32_t value = 5; value >= 0; --value) {
                const WString title = util::WideFromUtf8(("* " + std::to_string(value)).c_str());
                if (!AddContainer(*leaf, position, {}, kListRating, value, title, nullptr)) break;
            }
            return true;
        }
        case kListYear:
            return ListNamed(*leaf, kListYear, *db->GetYears(),
                             [](const CDb::SCategoryProto& y) { return int64_t{y.id}; });
        case kListComposer:
            return ListNamed(
                *leaf, kListComposer, *db->GetComposers(),
                [](const CDb::SArtistProto& c) { return static_cast<int64_t>(c.guid); });
        case kAllFoldersKind:
            return ListAllFolders(*db, *leaf);
        default:
            return true;
    }
}

}  // namespace ovix::mp::libtree
