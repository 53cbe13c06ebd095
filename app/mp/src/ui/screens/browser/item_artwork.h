// The artwork of browser rows that stand for a group (album, artist, genre,
// composer, folder, external play list). A row asks once; the request runs
// as a job on the task processor's thread, which resolves the item's
// picture (a picture embedded in a track's tags, an image file the library
// knows, an image of a disc folder's parent) and hands the answer back to
// the row on the main thread. Answers that name a file are cached per item.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oxalib/interfaces.h"
#include "player/tasks/task_types.h"
#include "playlists/list_kinds.h"

namespace ovix::mp {

// One resolution's answer.
struct SItemArt {
    std::string source;  // an image file's path or a picture's URL
    std::string mime;    // its MIME type when one was resolved
    uint8_t embedded = 0;
    // The bytes of a picture embedded in a track's tags (empty for a file or
    // URL) and the image class that decodes them.
    std::vector<uint8_t> picture;
    ovix::SIdRecord decoder = {0, 0, 0};
    float tint[4] = {1.0f, 1.0f, 1.0f, 0.8f};
};

namespace item_art {

// Item kinds of the browser rows.
inline constexpr int32_t kKindExtPlaylist = kListPlaylistFile;
inline constexpr int32_t kKindGenre = kListGenre;
inline constexpr int32_t kKindArtist = kListArtist;
inline constexpr int32_t kKindAlbum = kListAlbum;
inline constexpr int32_t kKindFolder = kListFolderTree;
inline constexpr int32_t kKindComposer = kListComposer;
inline constexpr int32_t kKindCount = 15;

// The per-kind cache of resolved sources, one lock for all kinds. Any
// thread; each call holds the lock for one operation. Kinds outside 0-14
// are never cached.
bool FindCached(int32_t kind, uint64_t id, std::string& source, std::string& mime);
void Cache(int32_t kind, uint64_t id, const std::string& source, const std::string& mime);
void ClearCache();

// The bytes of an embedded picture, handed with an art request's result to
// the row or the search entry that asked.
class CPictureAttachment final : public ITaskResultAttachment {
public:
    std::vector<uint8_t> bytes;
    ovix::SIdRecord decoder = {0, 0, 0};
    void ReleaseWithTask(oxautil::EventObject*) override { delete this; }
};

// The best cover of several image paths: put in natural order, then the
// first of the highest cover score. Empty when every path is empty.
std::string BestArtPath(std::vector<std::string> paths);

// Whether a folder location names one disc of an album ("cd…" of 3
// characters or more, "disc…" of 5 or more, as its last component), and
// not the device library; the parent folder in `parent`.
bool DiscFolderParent(const std::string& folder, std::string& parent);

}  // namespace item_art
}  // namespace ovix::mp
