// The own media server's tree leaf: the library walk (playlists/
// library_tree.h) hands it each child, and it turns the track entries into
// the server's records, with the genre's name and the album's date from the
// library caches, for the Browse answer being filled.
//
// Threads: the main thread only (the walk holds the player's lock).
#include "player/core/own_content.h"

#include <string>

#include "db/cache/library_cache.h"
#include "playlists/library_tree.h"
#include "playlists/list_kinds.h"
#include "playlists/list_loaders.h"
#include "playlists/play_list.h"
#include "shares/web_files.h"
#include "upnp/srv/content_directory.h"
#include "upnp/srv/content_tree.h"
#include "util/tables/library_tables.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

class CUPnPTreeLeaf : public mlib::ITreeLeaf {
public:
    explicit CUPnPTreeLeaf(upnp::srv::CContentTree& tree) : tree_(tree) {}

    // The play queue is the player's own, not the library's.
    bool AcceptCategory(uint32_t category) override {
        return util::BrowseCategoryToListKind(category) != kListQueue;
    }
    bool SetCount(uint32_t) override { return true; }
    // Children outside the asked page are counted without their records:
    // the genre and album look-ups and the texts are most of a child's cost.
    bool SkipItem(bool container, const PLEntry* entry) override {
        // A track the walk gives without its entry is neither listed nor
        // counted (AddItem below skips it too).
        if (container) return tree_.CountOnly(true, {});
        if (entry == nullptr) return true;
        // Only the name's extension is read: a path that cannot hold a login
        // is taken as it is, without the copy FileName makes.
        if (entry->path.find('@') == std::string::npos) return tree_.CountOnly(false, entry->path);
        return tree_.CountOnly(false, FileName(*entry));
    }
    bool AddItem(uint32_t, const char*, const char* object_id, const char* title, const char*,
                 bool container, PLEntry* entry) override {
        // A source's name may be a URL with a login in it: what the server
        // publishes never carries one.
        const std::string shown = fs::UrlWithoutCredentials(title != nullptr ? title : "");
        // A track the walk gives without its entry is skipped by the tree.
        if (container || entry == nullptr)
            return tree_.AddEntry(object_id, shown.c_str(), container, nullptr);
        upnp::srv::SContentTrack track;
        Fill(*entry, track);
        return tree_.AddEntry(object_id, shown.c_str(), false, &track);
    }

private:
    static void Fill(const PLEntry& entry, upnp::srv::SContentTrack& track) {
        track.artist = util::ToUtf8(entry.artist);
        track.album = util::ToUtf8(entry.album);
        track.track_number = entry.trackNumber;
        track.disc = entry.discNumber;
        track.duration_ms = entry.duration;
        CDb* db = LibraryDatabase();
        if (db != nullptr) {
            util::WString genre;
            if (db->GetGenreName(entry.genre, genre) && !genre.empty())
                track.genre = util::ToUtf8(genre);
            if (const CDb::SAlbumProto* album = db->FindAlbum(entry.albumId)) {
                util::WString date;
                date.assign(album->date.c_str(), album->date.size());
                if (!date.empty()) track.date = util::ToUtf8(date);
            }
        }
        track.full_path = IsFullPath(entry);
        track.file_name = FileName(entry);
        if (InFolder(entry)) track.folder = fs::UrlWithoutCredentials(entry.group->name);
    }

    static bool InFolder(const PLEntry& entry) {
        return entry.group != nullptr && entry.group->id != 0;
    }
    static bool IsFullPath(const PLEntry& entry) {
        return !InFolder(entry) || entry.pathStandalone != 0 || entry.pathIsUrl != 0;
    }
    static std::string FileName(const PLEntry& entry) {
        return IsFullPath(entry) ? fs::UrlWithoutCredentials(entry.path) : entry.path;
    }

    upnp::srv::CContentTree& tree_;
};

void FillContentTree(upnp::srv::CContentTree& tree) {
    CUPnPTreeLeaf leaf(tree);
    libtree::Browse("0", &leaf, tree.object_id(), tree.metadata());
}

}  // namespace

void InstallOwnContentHooks() {
    upnp::srv::SContentHooks hooks;
    hooks.fill = &FillContentTree;
    upnp::srv::SetContentHooks(hooks);
}

}  // namespace ovix::mp
