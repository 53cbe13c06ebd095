#include "upnp/srv/content_tree.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "kinds/file_kinds.h"
#include "upnp/srv/library_paths.h"
#include "upnp/xml.h"
#include "util/text.h"

namespace ovix::mp::upnp::srv {
namespace {

// Tags may hold characters no XML takes: left out, or the whole page of
// children would be unreadable to a control point.
void AddText(TiXmlElement& parent, const char* name, const std::string& text) {
    auto* element = new TiXmlElement(name);
    element->LinkEndChild(new TiXmlText(XmlCharacters(text).c_str()));
    parent.LinkEndChild(element);
}

void AddTextIfAny(TiXmlElement& parent, const char* name, const std::string& text) {
    if (!text.empty()) AddText(parent, name, text);
}

// One element as it prints inside its parent on one line.
void AppendPrinted(std::string& out, const TiXmlElement& element) {
    TiXmlPrinter printer;
    printer.SetIndent("");
    printer.SetLineBreak("");
    element.Accept(&printer);
    out.append(printer.CStr(), printer.Size());
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Device-library entries of the phone's own music store: never files the
// web server could serve.
bool IsUnlistedExtension(const std::string& extension) {
    return extension == "itrk" || extension == "ipls";
}

}  // namespace

std::string ContentFilePath(const SContentTrack& track) {
    if (track.folder.empty() || track.full_path) return track.file_name;
    const bool smb = track.folder.compare(0, 6, "smb://") == 0;
    const char separator = smb ? '\\' : '/';
    std::string path = track.folder;
    if (path.back() != separator) path += separator;
    return path + track.file_name;
}

std::string ContentExtension(const std::string& file_name) {
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    const std::size_t slash = file_name.rfind('/');
    if (slash != std::string::npos && dot < slash) return {};
    return file_name.substr(dot + 1);
}

std::string ContentMimeType(const std::string& extension) {
    if (extension.empty()) return "audio/*";
    const std::string lower = util::LowerAscii(extension);
    if (const char* mime = MimeTypeOfExtension(lower.c_str(), static_cast<uint32_t>(lower.size())))
        return mime;
    return "audio/x-" + lower;
}

std::string ContentDuration(int64_t ms) {
    if (ms < 0) ms = 0;
    const int64_t hours = ms / 3600000;
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02d:%02d.%03d", static_cast<long long>(hours),
                  static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60),
                  static_cast<int>(ms % 1000));
    return text;
}

CContentTree::CContentTree(std::string object_id, uint32_t starting_index, uint32_t requested_count,
                           bool metadata, std::string server)
    : object_id_(std::move(object_id)),
      starting_index_(starting_index),
      requested_count_(requested_count == 0 ? 0xFFFFFFFFu : requested_count),
      metadata_(metadata),
      server_(std::move(server)),
      root_(std::make_unique<TiXmlElement>("DIDL-Lite")) {
    root_->SetAttribute("xmlns", "urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/");
    root_->SetAttribute("xmlns:dc", "http://purl.org/dc/elements/1.1/");
    root_->SetAttribute("xmlns:upnp", "urn:schemas-upnp-org:metadata-1-0/upnp/");
    root_->SetAttribute("xmlns:dlna", "urn:schemas-dlna-org:metadata-1-0/");
}

CContentTree::~CContentTree() = default;

void CContentTree::AddRoot() {
    AddContainer("0", "-1", "root");
    ++added_;
}

void CContentTree::AddContainer(const std::string& id, const std::string& parent,
                                const char* title) {
    TiXmlElement element("container");
    element.SetAttribute("id", id.c_str());
    element.SetAttribute("parentID", parent.c_str());
    element.SetAttribute("restricted", "1");
    AddText(element, "dc:title", title != nullptr ? title : "");
    AddText(element, "upnp:class", "object.container");
    AppendPrinted(children_, element);
}

void CContentTree::AddItem(const std::string& id, const std::string& parent, const char* title,
                           const SContentTrack& track) {
    TiXmlElement item("item");
    TiXmlElement* element = &item;
    element->SetAttribute("id", id.c_str());
    element->SetAttribute("parentID", parent.c_str());
    element->SetAttribute("restricted", "1");
    AddTextIfAny(*element, "dc:title", title != nullptr ? title : "");
    AddTextIfAny(*element, "upnp:artist", track.artist);
    AddTextIfAny(*element, "upnp:album", track.album);
    // The library stores the tag's own number (from 1), so it is written as
    // it is; 0 is no number at all.
    if (track.track_number != 0)
        AddText(*element, "upnp:originalTrackNumber", std::to_string(track.track_number));
    if (track.disc != 0) AddText(*element, "upnp:originalDiscNumber", std::to_string(track.disc));
    AddTextIfAny(*element, "upnp:genre", track.genre);
    AddTextIfAny(*element, "dc:date", track.date);
    AddText(*element, "upnp:class", "object.item.audioItem.musicTrack");
    const std::string path = ContentFilePath(track);
    const std::string extension = ContentExtension(track.file_name);
    auto* res = new TiXmlElement("res");
    res->SetAttribute("protocolInfo", ("http-get:*:" + ContentMimeType(extension) + ":*").c_str());
    res->SetAttribute("duration", ContentDuration(track.duration_ms).c_str());
    res->LinkEndChild(new TiXmlText((server_ + LibraryResourcePath(path)).c_str()));
    element->LinkEndChild(res);
    AppendPrinted(children_, item);
}

bool CContentTree::AddEntry(const char* id_part, const char* title, bool container,
                            const SContentTrack* track) {
    if (!container && track == nullptr) return true;
    if (!container && IsUnlistedExtension(ContentExtension(track->file_name))) return true;
    const std::string part = id_part != nullptr ? id_part : "";
    // Counted before the index test: the starting index and TotalMatches
    // count the same children.
    const uint32_t index = listed_++;
    if (index < starting_index_) return true;
    if (object_id_.empty()) return false;
    if (!metadata_) {
        // Past the requested count the walk goes on only to be counted.
        if (added_ >= requested_count_) return true;
        const std::string& parent = object_id_;
        if (container) {
            const bool joined = !parent.empty() && parent.back() == '|';
            AddContainer(parent + (joined ? "" : ";") + part, parent, title);
        } else {
            AddItem(part + "!" + parent, parent, title, *track);
        }
        ++added_;
        return true;
    }
    if (added_ >= requested_count_) return false;
    // The asked object itself, among its container's children. Its
    // parentID is that container: an item's after its "!", a container's
    // id without its own last part.
    if (container) {
        if (!EndsWith(object_id_, part) || part.empty()) return true;
        const std::size_t cut = object_id_.size() - part.size();
        if (cut == 0) return true;
        const char before = object_id_[cut - 1];
        if (before != ';' && before != '|') return true;
        std::string parent = object_id_.substr(0, before == ';' ? cut - 1 : cut);
        AddContainer(object_id_, parent, title);
    } else {
        if (part.empty() || object_id_.compare(0, part.size(), part) != 0 ||
            object_id_.size() <= part.size() || object_id_[part.size()] != '!')
            return true;
        AddItem(object_id_, object_id_.substr(part.size() + 1), title, *track);
    }
    ++added_;
    return false;
}

bool CContentTree::CountOnly(bool container, const std::string& file_name) {
    // Metadata mode looks for one child and stops there; an empty id stops
    // at the first listed child.
    if (metadata_ || object_id_.empty()) return false;
    if (listed_ >= starting_index_ && added_ < requested_count_) return false;
    if (!container && IsUnlistedExtension(ContentExtension(file_name))) return true;
    ++listed_;
    return true;
}

std::string CContentTree::Print() const {
    std::string printed;
    AppendPrinted(printed, *root_);
    // A childless element prints as "<DIDL-Lite ... />"; with children its
    // opening tag ends in ">" and its closing tag follows them.
    constexpr std::string_view kEmptyEnd = " />";
    if (children_.empty() || printed.size() < kEmptyEnd.size()) return printed;
    printed.resize(printed.size() - kEmptyEnd.size());
    printed.reserve(printed.size() + 1 + children_.size() + 13);
    printed += '>';
    printed += children_;
    printed += "</DIDL-Lite>";
    return printed;
}

}  // namespace ovix::mp::upnp::srv
