#include "upnp/upnp_files.h"

#include <string>

#include "services/seam_log.h"
#include "upnp/install.h"
#include "upnp/upnp.h"
#include "upnp/xml.h"

namespace ovix::mp::fs {

namespace {

void NotAvailable(const char* name) { util::LogSeamOnce("UPNP", name); }

// A server's transcoding folder, shown only when it is a container's only
// child.
constexpr const char* kTranscodeFolder = "#--TRANSCODE--#";

std::string Text(const oxa::strings::fstring<char>& url) {
    const char* text = url.c_str();
    return text != nullptr ? std::string(text) : std::string();
}

// The running control point (started when it is not), or null.
CUPnP* RunningControlPoint() {
    CUPnP* upnp = upnp::GetUPnP();
    if (upnp == nullptr || !upnp->Start()) return nullptr;
    return upnp;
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
    // SEAM: the MIME type's extension comes with the playlists' type table;
    // until then the address gives it.
    NotAvailable("ExtensionFromMimeType");
    return UrlExtension(object.resources.front().url);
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

// 16 container, 8 item or playlist container, 0 not found.
uint32_t GetPathKind(const std::string& url, bool as_file) {
    CUPnP* upnp = RunningControlPoint();
    if (upnp == nullptr) return 0;
    std::string udn, path;
    if (!upnp::ParseUpnpUrl(url, udn, path)) return 0;
    const uint64_t key = CUPnP::ParseDeviceKey(udn.c_str());
    std::string name;
    if (as_file && !upnp::SplitItemPath(name, path, true)) return 0;
    std::string id;
    if (as_file && path.empty()) {
        id = "0";
    } else if (!upnp->ResolveContainerPath(key, path, id)) {
        return 0;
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

}  // namespace

// SEAM: UpnpOpenFile comes with the web file of the media sources; until then no file opens.
ovix::IFile* UpnpOpenFile(const oxa::strings::fstring<char>&, const char*) {
    NotAvailable("UpnpOpenFile");
    return nullptr;
}

bool UpnpFileExists(const oxa::strings::fstring<char>& url) {
    return (GetPathKind(Text(url), true) & oxa::fs::kind_file) != 0;
}

bool UpnpDirectoryExists(const oxa::strings::fstring<char>& url) {
    return GetPathKind(Text(url), false) > 15;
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
