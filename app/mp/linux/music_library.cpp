/*
 * Turns a JSON manifest into a music library in memory and shows it to the player as file names,
 * "<id>.itrk" for a track and "<id>.ipls" for a playlist. LoadMusicLibrary reads the manifest, the
 * connection class lists names, checks single ones and opens playlists, and CFileIPLS writes a
 * playlist out as text behind a memory file. Checks of single names use an id cache under a mutex,
 * which the first check fills through the full listing. The cache stays as it is until
 * ClearMediaLibraryIdCache, so a changed library needs that call.
 */
#include "linux/music_library.h"

#include <json/json.h>
#include <strings.h>

#include <cstring>
#include <fstream>
#include <new>
#include <sstream>

#include "oxalib/memory_file.h"
#include "util/documents/json_text.h"

namespace ovix::mp::host {

namespace {

constexpr char kTrackSuffix[] = "itrk";
constexpr char kPlaylistSuffix[] = "ipls";
// Both suffixes must have this length, as EndsWithNoCase compares just so many characters. The dot
// is not part of them; the code that builds names adds it.
constexpr size_t kSuffixLength = 4;
// Names of at most this many characters name nothing.
constexpr size_t kShortestName = 5;
// Media types above the audio ones.
constexpr uint64_t kLastAudioType = 255;
constexpr char kUnnamedPlaylist[] = "unnamed playlist";

// CFileIPLS Open's answers, as ovix::IFile names them.
constexpr uint32_t kOpenOk = 0;
constexpr uint32_t kOpenNoMemory = 2;
constexpr uint32_t kOpenBadArgument = 3;
constexpr uint32_t kOpenNotFound = 8;

// The manifest's unsigned number, or nothing.
std::optional<uint64_t> Unsigned(const Json::Value& value) {
    // A missing member, a text, a negative number or a fraction gives nothing instead of an error.
    if (!value.isUInt64()) return std::nullopt;
    return value.asUInt64();
}

// A missing list counts as empty, while one of the wrong form fails the whole load. An item
// without a usable id or type is kept here and passed over by the listing.
bool ReadItems(const Json::Value& list, std::vector<SMusicLibrary::SItem>& out) {
    if (list.isNull()) return true;
    if (!list.isArray()) return false;
    for (const Json::Value& item : list) {
        if (!item.isObject()) return false;
        out.push_back({Unsigned(item["id"]), Unsigned(item["type"])});
    }
    return true;
}

bool ReadPlaylists(const Json::Value& list, std::vector<SMusicLibrary::SPlaylist>& out) {
    if (list.isNull()) return true;
    if (!list.isArray()) return false;
    for (const Json::Value& entry : list) {
        if (!entry.isObject()) return false;
        SMusicLibrary::SPlaylist playlist;
        playlist.id = Unsigned(entry["id"]);
        if (entry["name"].isString()) playlist.name = entry["name"].asString();
        const Json::Value& items = entry["items"];
        if (!items.isNull() && !items.isArray()) return false;
        // An unusable entry stays as an empty one, so the others keep their places in the
        // playlist.
        for (const Json::Value& item : items) playlist.items.push_back(Unsigned(item));
        out.push_back(std::move(playlist));
    }
    return true;
}

// The text after the last '/' or '\' (all of it without one).
const char* EntryName(const char* path) {
    // Each separator moves the start on, so the last one wins: "a/b\42.ipls" gives "42.ipls". The
    // result points into path and lives as long as it does.
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return name;
}

bool EndsWithNoCase(const char* path, const char* suffix) {
    const size_t length = std::strlen(path);
    // The length is tested first, or the pointer would start before a short text.
    return length >= kSuffixLength && ::strcasecmp(path + length - kSuffixLength, suffix) == 0;
}

// Reports each item with a usable persistent id as "<id>.itrk"; stops at a
// 0 answer. The count of reported names.
uint32_t ListMediaQueryItems(const std::vector<SMusicLibrary::SItem>& items,
                             IMPMediaDBConnection::EnumerateCallback callback, void* user,
                             bool& stopped) {
    uint32_t count = 0;
    for (const SMusicLibrary::SItem& item : items) {
        // Type 255 still passes and 256 does not; an item without a type is left out as well.
        if (!item.type || static_cast<uint32_t>(*item.type) > kLastAudioType) continue;
        if (!item.id) continue;
        const std::string name = std::to_string(*item.id) + "." + kTrackSuffix;
        // Counted before the callback answers, so a name that stops the listing is in the count.
        ++count;
        if (!callback(user, name.c_str())) {
            stopped = true;
            break;
        }
    }
    return count;
}

// The index's fill callback: every usable name counts, also a repeated id.
bool FillMediaLibraryIdCache(void* user, const void* item) {
    // Runs while Enumerate holds the cache's mutex, so it must not lock it. It returns true even
    // for names it skips, since false would end the listing and leave the index short.
    auto* cache = static_cast<SMediaLibraryIdCache*>(user);
    const auto* name = static_cast<const char*>(item);
    const int32_t kind = GetMediaEntryKind(name);
    if (kind < 0) return true;
    const uint64_t id = oxa::strings::to_uint64(name);
    if (id == 0) return true;
    (kind == 0 ? cache->tracks : cache->playlists).insert(id);
    // Two items with id 7 give one entry in the set but a count of 2. The count serves only to
    // tell a filled cache from an empty one.
    ++cache->count;
    return true;
}

}  // namespace

// With a repeated id the first playlist wins; one without an id never matches.
const SMusicLibrary::SPlaylist* SMusicLibrary::FindPlaylist(uint64_t id) const {
    for (const SPlaylist& playlist : playlists) {
        if (playlist.id == id) return &playlist;
    }
    return nullptr;
}

bool LoadMusicLibrary(const std::string& path, SMusicLibrary& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the music library manifest " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    Json::Value root;
    if (!util::ParseJsonText(text.str(), root) || !root.isObject()) {
        error = "the music library manifest " + path + " is not a JSON object";
        return false;
    }
    // Filled apart and moved to out at the end, so a failed load leaves the caller's library as it
    // was.
    SMusicLibrary library;
    if (!ReadItems(root["items"], library.items) || !ReadItems(root["songs"], library.songs) ||
        !ReadItems(root["podcasts"], library.podcasts) ||
        !ReadItems(root["audiobooks"], library.audiobooks) ||
        !ReadPlaylists(root["playlists"], library.playlists)) {
        error = "the music library manifest " + path + " has a list of the wrong form";
        return false;
    }
    out = std::move(library);
    return true;
}

// Answers 0 for a track, 1 for a playlist and -1 for anything else. "7.itrk" has six characters
// and passes; ".itrk" has five and does not.
int32_t GetMediaEntryKind(const char* path) {
    if (path == nullptr || std::strlen(path) <= kShortestName) return -1;
    if (EndsWithNoCase(path, kTrackSuffix)) return 0;
    if (EndsWithNoCase(path, kPlaylistSuffix)) return 1;
    return -1;
}

// Mode 0 reports every usable name and returns how many; mode 1 returns 1 or 0 for whether the one
// name in path exists. Other modes, and a null callback in any mode, give 0.
int32_t CMPMediaDBConnectionItunes::Enumerate(EnumerateCallback callback, void* user, uint32_t mode,
                                              const char* path) {
    if (callback == nullptr) return 0;
    if (mode == 0) {
        bool stopped = false;
        uint32_t n = ListMediaQueryItems(library_.items, callback, user, stopped);
        // The separate lists are read only when the main one gave no name. A stop at its first
        // name still makes n 1, so it does not lead in here.
        if (n == 0) {
            for (const auto* query : {&library_.songs, &library_.podcasts, &library_.audiobooks}) {
                if (stopped) break;
                n += ListMediaQueryItems(*query, callback, user, stopped);
            }
        }
        for (const SMusicLibrary::SPlaylist& playlist : library_.playlists) {
            if (stopped) break;
            if (!playlist.id) continue;
            const std::string name = std::to_string(*playlist.id) + "." + kPlaylistSuffix;
            ++n;
            stopped = !callback(user, name.c_str());
        }
        return static_cast<int32_t>(n);
    }
    if (mode != 1) return 0;
    const int32_t kind = GetMediaEntryKind(path);
    if (kind < 0) return 0;
    const uint64_t id = oxa::strings::to_uint64(EntryName(path));
    if (id == 0) return 0;
    std::lock_guard<std::mutex> lock(cache_.mutex);
    // The nested call uses mode 0, which returns before the lock is taken, so the mutex is not
    // locked twice. A library without usable names leaves the count at 0 and is listed again at
    // the next check.
    if (cache_.count == 0) {
        cache_.tracks.clear();
        cache_.playlists.clear();
        Enumerate(&FillMediaLibraryIdCache, &cache_, 0, nullptr);
    }
    // Tracks and playlists are kept apart: a track 42 does not make "42.ipls" exist.
    const auto& ids = kind == 0 ? cache_.tracks : cache_.playlists;
    return ids.count(id) != 0 ? 1 : 0;
}

// Opens playlists only; a track name fails the check and gives null, as does a playlist the
// library does not hold.
ovix::IFile* CMPMediaDBConnectionItunes::OpenFile(const char* path, const char* mode) {
    if (!Exists(path, kItemFile)) return nullptr;
    auto* file = new (std::nothrow) CFileIPLS(library_);
    if (file == nullptr) return nullptr;
    if (file->Open(path, mode, ovix::kFileSeekable) != 0) {
        file->Release();
        return nullptr;
    }
    return file;
}

// Looks only at the form of the name. An id that is not in the library passes here and fails later
// in CFileIPLS::Open.
bool CMPMediaDBConnectionItunes::Exists(const char* path, uint32_t) {
    return path != nullptr && std::strlen(path) > kShortestName &&
           EndsWithNoCase(path, kPlaylistSuffix);
}

void ClearMediaLibraryIdCache(SMediaLibraryIdCache& cache) {
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.tracks.clear();
    cache.playlists.clear();
    // The zero count is what makes the next check fill the cache again.
    cache.count = 0;
}

// Finds the playlist by the number in the name and builds its whole text before the memory file is
// opened over it.
uint32_t CFileIPLS::Open(const void* source, const char* mode, uint32_t) {
    const auto* path = static_cast<const char*>(source);
    if (path == nullptr) return kOpenBadArgument;
    name_.assign(path, std::strlen(path));
    const uint64_t id = oxa::strings::to_uint64(EntryName(path));
    if (id == 0) return kOpenNotFound;

    const SMusicLibrary::SPlaylist* playlist = library_.FindPlaylist(id);
    if (playlist == nullptr) return kOpenNotFound;
    try {
        text_.clear();
        const std::string title =
            playlist->name && !playlist->name->empty() ? *playlist->name : kUnnamedPlaylist;
        const std::string first = title + "\n";
        text_.write_string(first.c_str(), static_cast<uint32_t>(first.size()));
        for (const std::optional<uint64_t>& item : playlist->items) {
            // Playlist "Mix" with 12, an unusable entry and 30 becomes the lines "Mix", "12.itrk",
            // "0.itrk" and "30.itrk".
            const std::string line = std::to_string(item.value_or(0)) + "." + kTrackSuffix + "\n";
            text_.write_string(line.c_str(), static_cast<uint32_t>(line.size()));
        }
    } catch (const std::exception&) {
        return kOpenNoMemory;
    }
    ovix::IFile* inner = ovix::OpenMemoryFile(text_.data(), text_.size(), mode, false);
    if (inner == nullptr) return kOpenNoMemory;
    Hold(inner);
    return kOpenOk;
}

int32_t CFileIPLS::GetError() {
    // Without an inner file, as before a successful Open, there is none to ask, so the answer is
    // the fixed not-open error.
    return Inner() != nullptr ? Inner()->GetError() : ovix::kFileErrorNotOpen;
}

}  // namespace ovix::mp::host
