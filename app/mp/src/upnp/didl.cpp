#include "upnp/didl.h"

#include <ixml.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "upnp/xml.h"
#include "util/ids.h"
#include "util/time_text.h"

namespace ovix::mp::upnp {

namespace {

// Decimal, or hexadecimal after "0x", "#" or "$"; 0 when unreadable.
uint64_t ParseSize(const char* text) {
    if (text == nullptr) return 0;
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text += 2;
        base = 16;
    } else if (text[0] == '#' || text[0] == '$') {
        text += 1;
        base = 16;
    }
    if (text[0] == '-' || text[0] == '+' || text[0] == '\0') return 0;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, base);
    if (errno != 0 || end == text) return 0;
    return value;
}

}  // namespace

bool IsWebUrl(const char* url) {
    const char* host = nullptr;
    if (StartsWithNoCase(url, "http://")) host = url + 7;
    if (StartsWithNoCase(url, "https://")) host = url + 8;
    return host != nullptr && host[0] != '\0' && host[0] != '/';
}

int32_t ClassifyUpnpClass(const char* upnp_class) {
    if (StartsWithNoCase(upnp_class, "object.item")) return kDidlItem;
    if (StartsWithNoCase(upnp_class, "object.container")) {
        return StartsWithNoCase(upnp_class, "object.container.playlistContainer") ? kDidlItem
                                                                                  : kDidlContainer;
    }
    return kDidlOther;
}

bool IsAudioClass(const char* upnp_class) {
    return EqualsNoCase(upnp_class, "object.item.audioItem.musicTrack") ||
           EqualsNoCase(upnp_class, "object.item.audioItem") ||
           EqualsNoCase(upnp_class, "object.item.audioItem.audioBroadcast");
}

const char* DlnaProfileName(const char* mime_type, uint32_t rate) {
    if (mime_type == nullptr) return nullptr;
    static const char* const kMpeg[] = {"audio/mpeg", "audio/mp3", "audio/x-mp3", "audio/mpeg3",
                                        "audio/x-mpeg3"};
    for (const char* type : kMpeg) {
        if (EqualsNoCase(mime_type, type)) return rate >= 32000 ? "MP3" : "MP3X";
    }
    if (EqualsNoCase(mime_type, "audio/ogg") || EqualsNoCase(mime_type, "audio/x-ogg")) {
        return "OGG";
    }
    if (EqualsNoCase(mime_type, "audio/flac") || EqualsNoCase(mime_type, "audio/x-flac")) {
        return "FLAC";
    }
    if (EqualsNoCase(mime_type, "audio/wav") || EqualsNoCase(mime_type, "audio/x-wav")) {
        return "WAV";
    }
    if (StartsWithNoCase(mime_type, "audio/L16") || StartsWithNoCase(mime_type, "audio/L24")) {
        return rate >= 44100 ? "LPCM" : "LPCM_low";
    }
    return nullptr;
}

bool ParseDidlDuration(const char* text, int64_t& ms) {
    util::STimeFormat t{};
    if (text == nullptr || !util::ParseDurationText(text, t)) return false;
    ms = static_cast<int64_t>(t.hours) * 3600000 + static_cast<int64_t>(t.minutes) * 60000 +
         static_cast<int64_t>(t.seconds) * 1000 + t.milliseconds;
    return true;
}

uint32_t SDidlResource::GetChecksum() {
    if (checksum != 0) return checksum;
    std::string bytes = url;
    bytes += protocolInfo;
    for (int shift = 0; shift < 64; shift += 8) {
        bytes.push_back(static_cast<char>((size >> shift) & 0xFF));
    }
    const uint64_t ms = static_cast<uint64_t>(duration);
    for (int shift = 0; shift < 64; shift += 8) {
        bytes.push_back(static_cast<char>((ms >> shift) & 0xFF));
    }
    checksum = util::Crc32Hash(bytes.data(), bytes.size());
    return checksum;
}

bool SDidlObject::ReadAttributes(IXML_Node* object) {
    if (!IsElement(object)) return false;
    const char* object_id = ElementAttribute(object, "id");
    if (object_id == nullptr || object_id[0] == '\0') return false;
    id = object_id;
    const char* parent = ElementAttribute(object, "parentID");
    parentID = parent != nullptr ? parent : "";
    return true;
}

bool SDidlObject::ReadTitleAndClass(IXML_Node* object) {
    if (!IsElement(object)) return false;
    const char* title_text = nullptr;
    const char* class_text = nullptr;
    // The last occurrence of an element wins.
    for (IXML_Node* child = ixmlNode_getFirstChild(object); child != nullptr;
         child = ixmlNode_getNextSibling(child)) {
        if (!IsElement(child)) continue;
        const char* name = ixmlNode_getNodeName(child);
        const char* text = ElementText(child);
        if (text == nullptr) continue;
        if (EqualsNoCase(name, "dc:title")) title_text = text;
        if (EqualsNoCase(name, "upnp:class")) class_text = text;
    }
    title = title_text != nullptr ? title_text : "-/-";
    upnp_class = class_text != nullptr ? class_text : "";
    kind = ClassifyUpnpClass(class_text);
    return true;
}

bool SDidlObject::ReadResources(IXML_Node* object) {
    if (!IsElement(object)) return false;
    for (IXML_Node* child = ixmlNode_getFirstChild(object); child != nullptr;
         child = ixmlNode_getNextSibling(child)) {
        if (!IsElement(child) || !EqualsNoCase(ixmlNode_getNodeName(child), "res")) continue;
        const char* url = ElementText(child);
        if (url == nullptr || !IsWebUrl(url)) continue;
        SDidlResource resource;
        resource.url = url;
        const char* protocol = ElementAttribute(child, "protocolInfo");
        if (protocol != nullptr) resource.protocolInfo = protocol;
        int64_t ms = 0;
        if (ParseDidlDuration(ElementAttribute(child, "duration"), ms)) resource.duration = ms;
        resource.size = ParseSize(ElementAttribute(child, "size"));
        resources.push_back(std::move(resource));
    }
    return true;
}

IXML_Node* DidlRoot(IXML_Document* document) {
    if (document == nullptr) return nullptr;
    IXML_Node* root = ixmlNode_getFirstChild(&document->n);
    while (root != nullptr && !IsElement(root)) root = ixmlNode_getNextSibling(root);
    if (root == nullptr || !EqualsNoCase(ixmlNode_getNodeName(root), "DIDL-Lite")) return nullptr;
    return root;
}

const char* DidlChildText(IXML_Node* object, const char* name) {
    for (IXML_Node* child = ixmlNode_getFirstChild(object); child != nullptr;
         child = ixmlNode_getNextSibling(child)) {
        if (IsElement(child) && EqualsNoCase(ixmlNode_getNodeName(child), name)) {
            return ElementText(child);
        }
    }
    return nullptr;
}

const char* GetClassText(IXML_Node* object) { return DidlChildText(object, "upnp:class"); }

bool IsAudioItem(IXML_Node* object) { return IsAudioClass(GetClassText(object)); }

IXML_Node* ChooseAudioItem(IXML_Document* document, const char* wanted_title) {
    IXML_Node* root = DidlRoot(document);
    if (root == nullptr) return nullptr;
    const bool any = wanted_title == nullptr || wanted_title[0] == '\0';
    for (IXML_Node* object = ixmlNode_getFirstChild(root); object != nullptr;
         object = ixmlNode_getNextSibling(object)) {
        if (!IsElement(object) || !IsAudioItem(object)) continue;
        for (IXML_Node* child = ixmlNode_getFirstChild(object); child != nullptr;
             child = ixmlNode_getNextSibling(child)) {
            if (!IsElement(child) || !EqualsNoCase(ixmlNode_getNodeName(child), "dc:title")) {
                continue;
            }
            const char* title = ElementText(child);
            if (title == nullptr) continue;
            if (any || EqualsNoCase(title, wanted_title)) return object;
        }
    }
    return nullptr;
}

bool ParseDidlObjects(IXML_Document* document, bool with_resources, std::vector<SDidlObject>& out) {
    IXML_Node* root = DidlRoot(document);
    if (root == nullptr) return false;
    for (IXML_Node* node = ixmlNode_getFirstChild(root); node != nullptr;
         node = ixmlNode_getNextSibling(node)) {
        if (!IsElement(node)) continue;
        SDidlObject object;
        if (!object.ReadAttributes(node)) continue;
        object.ReadTitleAndClass(node);
        if (with_resources) object.ReadResources(node);
        out.push_back(std::move(object));
    }
    return true;
}

bool FindAlbumArtUri(IXML_Document* document, const char* wanted_title, std::string& out) {
    IXML_Node* item = ChooseAudioItem(document, wanted_title);
    if (item == nullptr) return false;
    const char* art = DidlChildText(item, "upnp:albumArtURI");
    if (art == nullptr || !IsWebUrl(art)) return false;
    out = art;
    return true;
}

}  // namespace ovix::mp::upnp
