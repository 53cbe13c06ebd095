#include "upnp/upnp_files.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kinds/file_kinds.h"
#include "oxalib/reference_counted.h"
#include "services/app_log.h"
#include "services/global_services.h"
#include "services/lost_servers.h"
#include "upnp/install.h"
#include "upnp/upls_file.h"
#include "upnp/upnp.h"
#include "upnp/xml.h"

namespace ovix::mp::fs {

namespace {

// How long a check waits for a server it searched for: 30 times 100 ms.
constexpr int kServerWaitSteps = 30;

// A server's transcoding folder, shown only when it is a container's only
// child.
constexpr const char* kTranscodeFolder = "#--TRANSCODE--#";

std::string Text(const oxa::strings::fstring<char>& url) {
    const char* text = url.c_str();
    return text != nullptr ? std::string(text) : std::string();
}

// The extension of a resource address's last path part: at most 15
// characters, lower-cased, up to the first character a file name cannot end
// its extension with; a long one is cut at a '?'.
std::string UrlExtension(const std::string& url) {
    std::size_t end = url.find_first_of("?#");
    if (end == std::string::npos) end = url.size();
    const std::size_t slash = url.rfind('/', end == 0 ? 0 : end - 1);
    const std::size_t point = url.rfind('.', end == 0 ? 0 : end - 1);
    if (point == std::string::npos || (slash != std::string::npos && point < slash)) return {};
    std::string extension;
    for (std::size_t i = point + 1; i < url.size() && extension.size() < 15; ++i) {
        const char c = upnp::FoldAscii(url[i]);
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '?';
        if (!allowed) break;
        extension += c;
    }
    if (extension.size() >= 5) {
        const std::size_t question = extension.find('?');
        if (question != std::string::npos) extension.resize(question);
    }
    return extension;
}

// The extension a listing gives an item: from its first resource's MIME type
// when the table knows it, else from the resource's address.
std::string ItemExtension(const upnp::SDidlObject& object) {
    if (object.resources.empty()) return {};
    const upnp::SDidlResource& resource = object.resources.front();
    // protocolInfo is "protocol:network:MIME type:additional"; only that
    // form names a type.
    const std::string& info = resource.protocolInfo;
    const std::size_t first = info.find(':');
    const std::size_t second = first == std::string::npos ? first : info.find(':', first + 1);
    const std::size_t third = second == std::string::npos ? second : info.find(':', second + 1);
    if (third != std::string::npos && info.find(':', third + 1) == std::string::npos) {
        const std::string mime = info.substr(second + 1, third - second - 1);
        const char* extension =
            ExtensionOfMimeType(mime.c_str(), static_cast<uint32_t>(mime.size()));
        if (extension != nullptr && extension[0] != '\0') return extension;
    }
    return UrlExtension(resource.url);
}

// The object's container id test: its parentID begins with the container's
// id, or the container is "folder-" and the parent's id.
bool BelongsTo(const upnp::SDidlObject& object, const std::string& container) {
    if (object.parentID.size() >= container.size() &&
        upnp::EqualsNoCase(object.parentID.substr(0, container.size()).c_str(),
                           container.c_str())) {
        return true;
    }
    return container.compare(0, 7, "folder-") == 0 &&
           upnp::EqualsNoCase(object.parentID.c_str(), container.c_str() + 7);
}

// True for a path whose extension (after the last '.', past the last '/')
// begins with "upls", in any case.
bool IsPlaylistContainerPath(const std::string& url) {
    const std::size_t point = url.rfind('.');
    const std::size_t slash = url.find_last_of("/\\");
    if (point == std::string::npos || (slash != std::string::npos && point < slash)) return false;
    return upnp::StartsWithNoCase(url.c_str() + point + 1, "upls");
}

// The track of a path: its container's result (kept alive by the caller's
// reference) and its first resource; false when not found.
bool FindItemResource(const std::string& url, upnp::BrowseResultRef& level,
                      const upnp::SDidlResource*& resource, std::string* title = nullptr) {
    level.reset();
    resource = nullptr;
    CUPnP* upnp = RunningControlPoint();
    if (upnp == nullptr) return false;
    std::string udn, path;
    if (!upnp::ParseUpnpUrl(url, udn, path)) return false;
    std::string name;
    if (!upnp::SplitItemPath(name, path, true)) return false;
    const uint64_t key = CUPnP::ParseDeviceKey(udn.c_str());
    std::string id;
    if (path.empty()) {
        id = "0";
    } else if (!upnp->ResolveContainerPath(key, path, id)) {
        return false;
    }
    if (upnp->Browse(key, id, level) != 0) return false;
    resource = level->FindResource(name, nullptr);
    if (resource == nullptr) {
        level.reset();
        return false;
    }
    if (title != nullptr) *title = name;
    return true;
}

}  // namespace

CUPnP* RunningControlPoint() {
    CUPnP* upnp = upnp::GetUPnP();
    if (upnp == nullptr) return nullptr;
    if (!util::NetServiceStartsAllowed()) return upnp->IsRunning() ? upnp : nullptr;
    return upnp->Start() ? upnp : nullptr;
}

uint32_t UpnpPathKind(const std::string& url, bool as_file) {
    CUPnP* upnp = RunningControlPoint();
    if (upnp == nullptr) return 0;
    std::string udn, path;
    if (!upnp::ParseUpnpUrl(url, udn, path)) return 0;
    const uint64_t key = CUPnP::ParseDeviceKey(udn.c_str());
    std::string name;
    if (as_file && !upnp::SplitItemPath(name, path, true)) return 0;
    std::string id;
    bool cut_short = false;
    if (as_file && path.empty()) {
        id = "0";
    } else if (!upnp->ResolveContainerPath(key, path, id, &cut_short)) {
        // A folder missing from a listing cut short is not known to be gone:
        // a scan's check that took it for gone would take its songs out.
        // Taken as there, its own listing then fails, which keeps them.
        return !as_file && cut_short ? oxa::fs::kind_directory : 0;
    }
    if (!as_file) return oxa::fs::kind_directory;
    upnp::BrowseResultRef level;
    if (upnp->Browse(key, id, level) != 0) return 0;
    switch (upnp::ClassifyUpnpClass(level->FindClassByTitle(name))) {
        case upnp::kDidlItem:
            return oxa::fs::kind_file;
        case upnp::kDidlContainer:
            return oxa::fs::kind_directory;
        default:
            return 0;
    }
}

ovix::IFile* UpnpOpenFile(const oxa::strings::fstring<char>& url, const char* mode,
                          WebFileOpener open_web_file, util::EOpenFailure* why) {
    util::EOpenFailure unused = util::EOpenFailure::kUnknown;
    util::EOpenFailure& failure = why != nullptr ? *why : unused;
    failure = util::EOpenFailure::kUnknown;
    const std::string path = Text(url);
    CUPnP* upnp = RunningControlPoint();
    if (path.empty() || mode == nullptr || upnp == nullptr) return nullptr;
    if (!upnp->IsUrlServerPresent(path)) {
        failure = util::EOpenFailure::kUnreachable;
        return nullptr;
    }
    if (IsPlaylistContainerPath(path)) {
        ovix::auto_deref_ptr<ovix::IFile> list(new CFileUPLS());
        if (list->Open(path.c_str(), mode, 0) != 0) return nullptr;
        return list.detach();
    }
    if (open_web_file == nullptr) return nullptr;
    upnp::BrowseResultRef level;
    const upnp::SDidlResource* resource = nullptr;
    if (!FindItemResource(path, level, resource)) {
        failure = util::EOpenFailure::kNoSuchFile;
        return nullptr;
    }
    // Its reads go to the resource's host: a loss there is this server's,
    // told by the name the chooser lists it by.
    std::string udn, titles, name;
    std::vector<upnp::SPropertyRow> rows;
    if (upnp::ParseUpnpUrl(path, udn, titles)) {
        if (const uint64_t key = upnp->FindDeviceKey(udn.c_str()); key != 0)
            upnp->GetDeviceProperties(key, name, rows);
    }
    util::NoteServerOfUrl(path, resource->url, name);
    // The listing only ever keeps http(s) addresses, so the web file is
    // never asked for another scheme.
    return open_web_file(resource->url.c_str(), mode, resource->size, why);
}

bool UpnpAwaitServer(const std::string& url) {
    CUPnP* upnp = RunningControlPoint();
    if (upnp == nullptr) return false;
    if (upnp->IsUrlServerPresent(url)) return true;
    upnp->SearchUrlServer(url);
    for (int i = 0; i < kServerWaitSteps && !upnp->IsUrlServerPresent(url); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return upnp->IsUrlServerPresent(url);
}

bool UpnpSourceAnswers(const std::string& url) {
    if (!UpnpAwaitServer(url)) return false;
    CUPnP* upnp = RunningControlPoint();
    if (upnp == nullptr) return false;
    upnp->FlushUrlServerCaches(url);
    return UpnpPathKind(url, false) > 15;
}

uint32_t UpnpItemChecksum(const std::string& url) {
    if (IsPlaylistContainerPath(url)) return 0;
    upnp::BrowseResultRef level;
    const upnp::SDidlResource* resource = nullptr;
    if (!FindItemResource(url, level, resource)) return 0;
    upnp::SDidlResource copy = *resource;
    return copy.GetChecksum();
}

bool UpnpReadItemMetadata(const std::string& url, ovix::sfx::ITagCollection* tags,
                          int64_t* duration, uint32_t* checksum, uint64_t* size) {
    if (url.empty()) return false;
    upnp::BrowseResultRef level;
    const upnp::SDidlResource* resource = nullptr;
    std::string title;
    if (!FindItemResource(url, level, resource, &title)) return false;
    if (!level->ReadTags(title.c_str(), tags)) return false;
    if (duration != nullptr) *duration = resource->duration;
    if (size != nullptr) *size = resource->size;
    if (checksum != nullptr) {
        upnp::SDidlResource copy = *resource;
        *checksum = copy.GetChecksum();
    }
    return true;
}

bool UpnpAlbumArtUrl(const std::string& url, std::string& out) {
    upnp::BrowseResultRef level;
    const upnp::SDidlResource* resource = nullptr;
    std::string title;
    if (!FindItemResource(url, level, resource, &title)) return false;
    return level->FindAlbumArtUri(title.c_str(), out);
}

bool UpnpFileExists(const oxa::strings::fstring<char>& url) {
    return (UpnpPathKind(Text(url), true) & oxa::fs::kind_file) != 0;
}

bool UpnpDirectoryExists(const oxa::strings::fstring<char>& url) {
    return UpnpPathKind(Text(url), false) > 15;
}

uint32_t UpnpListDirectory(oxa::fs::dir_list& out, const oxa::strings::fstring<char>& url,
                           uint32_t exclude, uint32_t include) {
    out.clear();
    CUPnP* upnp = RunningControlPoint();
    if (upnp == nullptr) return 0;
    std::string udn, path;
    if (!upnp::ParseUpnpUrl(Text(url), udn, path)) return 0;
    const uint64_t key = CUPnP::ParseDeviceKey(udn.c_str());
    std::string container;
    if (!upnp->ResolveContainerPath(key, path, container)) return 0;
    upnp::BrowseResultRef level;
    if (upnp->Browse(key, container, level) != 0) return static_cast<uint32_t>(out.size());
    // A part of the folder is no listing of it: a scan's file check would
    // take what the part leaves out for gone, the browser would show it as
    // the whole folder.
    if (level->CutShort()) {
        util::LogWarning("UPNP", "%s: the server answered %zu entries and stopped; not listed",
                         Text(url).c_str(), level->Entries().size());
        return 0;
    }
    if (uint32_t* dot = out.add(".")) *dot = oxa::fs::kind_directory;
    if (uint32_t* dots = out.add("..")) *dots = oxa::fs::kind_directory;
    const std::vector<upnp::SDidlObject>& objects = level->Entries();
    for (const upnp::SDidlObject& object : objects) {
        const uint32_t attribute =
            object.kind == upnp::kDidlContainer ? oxa::fs::kind_directory : oxa::fs::kind_file;
        if (exclude != 0 && (exclude & attribute) != 0) continue;
        if (include != 0 && (include & attribute) == 0) continue;
        if (object.title.empty()) continue;
        if (objects.size() >= 2 && object.title == kTranscodeFolder) continue;
        if (!BelongsTo(object, container)) continue;
        std::string extension;
        if (object.kind != upnp::kDidlContainer) {
            if (!object.resources.empty()) {
                extension = ItemExtension(object);
            } else if (upnp::StartsWithNoCase(object.upnp_class.c_str(),
                                              "object.container.playlistContainer")) {
                extension = "upls";
            } else {
                continue;
            }
        }
        std::string name;
        if (!upnp::EscapeTitle(object.title, name)) continue;
        if (!extension.empty()) name += "." + extension;
        if (uint32_t* slot = out.add(name)) *slot = attribute;
    }
    return static_cast<uint32_t>(out.size());
}

}  // namespace ovix::mp::fs
