// The device music library as this host serves it. The phone's library has
// no counterpart here, so its back end is a JSON manifest given with
// --music-library (for tests): what the library's queries would answer. Over
// it stand the library's connection, the index of persistent ids behind the
// existence test, and CFileIPLS, the stream file that renders one library
// playlist as text lines.
//
// The manifest:
//   {"items":      [{"id": 11, "type": 1}, ...],   every item (the unfiltered query)
//    "songs":      [...], "podcasts": [...], "audiobooks": [...],
//    "playlists":  [{"id": 7, "name": "Road", "items": [11, 42]}, ...]}
// An item or playlist whose "id" (or an item whose "type") is missing or not
// an unsigned number stands for one the library gives without that property;
// a playlist item that is not an unsigned number has no persistent id.
//
// Threads: the connection and its files may be used from any thread; the id
// index has its own mutex. The manifest is read before the core starts and
// is not changed afterwards.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "fs/forwarding_file.h"
#include "fs/media_connection.h"
#include "ovixnet/byte_buffer.h"
#include "oxalib/file.h"
#include "oxalib/memory.h"
#include "oxalib/reference_counted.h"

namespace ovix::mp::host {

// What the library's queries answer.
struct SMusicLibrary {
    struct SItem {
        std::optional<uint64_t> id;    // persistent id
        std::optional<uint64_t> type;  // media type
    };
    struct SPlaylist {
        std::optional<uint64_t> id;
        std::optional<std::string> name;             // UTF-8
        std::vector<std::optional<uint64_t>> items;  // persistent ids, in order
    };
    std::vector<SItem> items;  // every item
    std::vector<SItem> songs;
    std::vector<SItem> podcasts;
    std::vector<SItem> audiobooks;
    std::vector<SPlaylist> playlists;

    // The playlist with this persistent id, or null.
    const SPlaylist* FindPlaylist(uint64_t id) const;
};

// Reads the manifest at `path`; false with `error` set when it cannot be read
// or is not a manifest.
bool LoadMusicLibrary(const std::string& path, SMusicLibrary& out, std::string& error);

// The index of persistent ids behind the existence test.
struct SMediaLibraryIdCache {
    std::mutex mutex;  // guards the fields below
    std::unordered_set<uint64_t> tracks;
    std::unordered_set<uint64_t> playlists;
    uint32_t count = 0;  // entries accepted since the last emptying; 0: not filled
};

// Empties the index; the next existence test fills it again.
void ClearMediaLibraryIdCache(SMediaLibraryIdCache& cache);

// The kind of a library name by its last four characters, ASCII case
// ignored: 0 "itrk", 1 "ipls", -1 anything else or a name shorter than 6.
int32_t GetMediaEntryKind(const char* path);

// The music-library connection: names are "<persistent id>.itrk" for items
// and "<persistent id>.ipls" for playlists. Read-only.
class CMPMediaDBConnectionItunes final : public IMPMediaDBConnection,
                                         public oxa::pointers::reference_counted {
public:
    // Both must outlive the connection.
    CMPMediaDBConnectionItunes(const SMusicLibrary& library, SMediaLibraryIdCache& cache)
        : library_(library), cache_(cache) {}

    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }
    int32_t GetError() override { return 0; }
    // Mode 0 lists every name; mode 1 answers 1 when the name `path` ends
    // with is in the library (through the index). 0 for a null callback.
    int32_t Enumerate(EnumerateCallback callback, void* user, uint32_t mode,
                      const char* path) override;
    // A CFileIPLS for an ".ipls" name, or null.
    ovix::IFile* OpenFile(const char* path, const char* mode) override;
    // True for every name of more than 5 characters ending in "ipls".
    bool Exists(const char* path, uint32_t kind) override;
    bool CreateDirectory(const char*) override { return false; }
    bool Remove(const char*, uint32_t) override { return false; }
    bool Move(const char*, const char*, uint32_t) override { return false; }

private:
    const SMusicLibrary& library_;
    SMediaLibraryIdCache& cache_;
};

// One library playlist as text: its name (or "unnamed playlist") and one
// "<persistent id>.itrk" per item, each line ending in a line feed and a
// zero byte. The text is fixed at Open; the rest of IFile goes to the memory
// file over it (CForwardingFile).
class CFileIPLS final : public CForwardingFile {
public:
    explicit CFileIPLS(const SMusicLibrary& library) : library_(library) {}
    // The memory file reads text_'s bytes: it goes before them.
    ~CFileIPLS() override { Hold(nullptr); }

    // 0; 3 null path; 8 id 0 or no such playlist; 2 the memory file failed.
    uint32_t Open(const void* source, const char* mode, uint32_t flags) override;
    const char* GetName() override { return name_.c_str(); }
    uint32_t GetNameLength() override { return name_.length(); }
    void* GetHandle() override { return nullptr; }
    int64_t GetTime() override { return 0; }
    // Not open before the first Open.
    int32_t GetError() override;
    bool IsOpen() override { return true; }
    bool IsRemote() override { return false; }

private:
    const SMusicLibrary& library_;
    oxa::strings::fstring<char> name_;
    ovix::net::ByteBuffer text_{0, 0};
};

}  // namespace ovix::mp::host
