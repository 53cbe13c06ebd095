/*
 * Turns a media server's container into playlist entries in two steps. Open checks the path and
 * keeps it in path_; Write cuts the suffix off again, resolves the rest to an object id and
 * browses it through the running control point. Write gives 0 unless an Open succeeded before it.
 */
#include "upnp/upls_file.h"

#include <cstring>

#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "tracks/playlist_record.h"
#include "upnp/browse.h"
#include "upnp/install.h"
#include "upnp/upnp.h"
#include "upnp/upnp_files.h"
#include "util/player_context.h"

namespace ovix::mp {

namespace {

// ".upls"
constexpr std::size_t kSuffixLength = 5;

}  // namespace

uint32_t CFileUPLS::Open(const void* source, const char*, uint32_t) {
    // Cleared first, so a failed reopen leaves the file closed: IsOpen goes by path_ alone.
    path_.clear();
    if (source == nullptr) return 3;
    std::string path(static_cast<const char*>(source));
    // The suffix is cut by length, its text not compared: "a/Mix.upls" (10 characters) leaves
    // "a/Mix".
    if (path.size() <= kSuffixLength) return 3;
    const std::string container = path.substr(0, path.size() - kSuffixLength);
    if (fs::UpnpPathKind(container, false) <= 15) return 8;
    path_ = std::move(path);
    return 0;
}

uint32_t CFileUPLS::Write(const void* buffer, uint32_t length) {
    // A nonzero length is refused before the cast below treats the buffer as a CPlaylistFile.
    if (buffer == nullptr || length != 0 || path_.empty()) return 0;
    // The reader hands in its state in place of bytes.
    auto* list = const_cast<CPlaylistFile*>(static_cast<const CPlaylistFile*>(buffer));
    CUPnP* upnp = fs::RunningControlPoint();
    if (upnp == nullptr) return 0;
    const std::string container = path_.substr(0, path_.size() - kSuffixLength);
    std::string udn, path;
    if (!upnp::ParseUpnpUrl(container, udn, path)) return 0;
    // The split works on a copy, so path stays whole for ResolveContainerPath.
    std::string name = path;
    if (upnp::SplitItemPath(name, name, false)) list->title = name;
    // Added before the lookup, so the list has it even when the server fails to answer.
    list->AddChecksum(container.data(), container.size());
    const uint64_t key = CUPnP::ParseDeviceKey(udn.c_str());
    std::string id;
    // A failed lookup or browse returns the count already in the list: 3 entries on entry give 3.
    if (!upnp->ResolveContainerPath(key, path, id))
        return static_cast<uint32_t>(list->entries.size());
    upnp::BrowseResultRef level;
    if (upnp->Browse(key, id, level) != 0) return static_cast<uint32_t>(list->entries.size());
    // With the library's "DbAArt" an entry's album artist stands for its
    // artist, as the library's own tracks do.
    const bool album_artist_first = util::Player().GetOption(util::EPlayerOption::DbAArt);
    if (!level->FillPlaylistFile(*list, album_artist_first)) {
        if (oxalcp::CLog* log = util::GetLogger()) {
            log->print(oxalcp::level_warning, "UPNP", "playlist container %s: no playable entry",
                       container.c_str());
        }
        return 0;
    }
    return static_cast<uint32_t>(list->entries.size());
}

}  // namespace ovix::mp
