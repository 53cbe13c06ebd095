#include "upnp/description.h"

#include <ixml.h>
#include <upnp.h>
#include <upnptools.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "upnp/didl.h"
#include "upnp/xml.h"
#include "util/places/url_schemes.h"

namespace ovix::mp::upnp {

namespace {

int32_t ParseInt(const char* text) {
    if (text == nullptr) return 0;
    return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

std::string TextOr(const char* text) { return text != nullptr ? text : ""; }

// The serviceId forms of each kind, tested in this order.
struct SKindIds {
    int32_t kind;
    const char* id;
    const char* type_prefix;
};
constexpr SKindIds kKindIds[] = {
    {kServiceAVTransport, "urn:upnp-org:serviceId:AVTransport",
     "urn:schemas-upnp-org:service:AVTransport"},
    {kServiceConnectionManager, "urn:upnp-org:serviceId:ConnectionManager",
     "urn:schemas-upnp-org:service:ConnectionManager"},
    {kServiceRenderingControl, "urn:upnp-org:serviceId:RenderingControl",
     "urn:schemas-upnp-org:service:RenderingControl"},
    {kServiceContentDirectory, "urn:upnp-org:serviceId:ContentDirectory",
     "urn:schemas-upnp-org:service:ContentDirectory"},
};

// The icons of one device element's "iconList"; false without one.
bool ReadIcons(IXML_Node* device_element, const std::string& base, std::vector<SIcon>& out) {
    IXML_Node* list = ChildElement(device_element, "iconList");
    if (list == nullptr) return false;
    for (IXML_Node* icon = ChildElement(list, "icon"); icon != nullptr;
         icon = NextElement(icon, "icon")) {
        SIcon entry;
        entry.mimetype = TextOr(ElementText(ChildElement(icon, "mimetype")));
        entry.width = ParseInt(ElementText(ChildElement(icon, "width")));
        entry.height = ParseInt(ElementText(ChildElement(icon, "height")));
        entry.depth = ParseInt(ElementText(ChildElement(icon, "depth")));
        const char* url = ElementText(ChildElement(icon, "url"));
        if (url != nullptr) entry.url = ResolveUrl(base, url);
        out.push_back(std::move(entry));
    }
    return true;
}

}  // namespace

bool SDevice::HasUsableFormat() const {
    return FindService(kServiceAVTransport) != nullptr && HasSinkFormat(formats);
}

SService* SDevice::FindService(int32_t kind) const {
    for (const auto& service : services) {
        if (service->kind == kind) return service.get();
    }
    return nullptr;
}

int32_t DeviceTypeOf(const char* device_type) {
    if (EqualsNoCase(device_type, "urn:schemas-upnp-org:device:MediaServer:1")) {
        return kDeviceServer;
    }
    if (EqualsNoCase(device_type, "urn:schemas-upnp-org:device:MediaRenderer:1")) {
        return kDeviceRenderer;
    }
    if (EqualsNoCase(device_type, "urn:schemas-upnp-org:device:Basic:1")) return kDeviceBasic;
    return kDeviceOther;
}

int32_t ServiceKindOf(const char* service_id) {
    for (const SKindIds& ids : kKindIds) {
        if (EqualsNoCase(service_id, ids.id) || StartsWithNoCase(service_id, ids.type_prefix)) {
            return ids.kind;
        }
    }
    return kServiceUnknown;
}

std::string BaseUrlOf(const std::string& location) {
    if (location.size() <= 7) return {};
    const std::string rest = location.substr(7);
    std::string host;
    std::size_t after = 0;
    if (!rest.empty() && rest[0] == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string::npos) return {};
        host = rest.substr(0, close + 1);
        after = close + 1;
    } else {
        after = rest.find_first_of(":/?#");
        if (after == std::string::npos) after = rest.size();
        host = rest.substr(0, after);
    }
    if (host.empty()) return {};
    long port = 80;
    if (after < rest.size() && rest[after] == ':') {
        char* end = nullptr;
        port = std::strtol(rest.c_str() + after + 1, &end, 10);
        if (end == rest.c_str() + after + 1 || port <= 0 || port > 65535) port = 80;
    }
    return "http://" + host + ":" + std::to_string(port);
}

std::string ResolveUrl(const std::string& base, const std::string& url) {
    std::string relative = url;
    if (relative.size() >= 3 && relative[0] == '/' && relative[1] == '/') relative.erase(0, 1);
    char* absolute = nullptr;
    if (UpnpResolveURL2(base.c_str(), relative.c_str(), &absolute) == UPNP_E_SUCCESS &&
        absolute != nullptr) {
        std::string result = absolute;
        std::free(absolute);
        return result;
    }
    std::free(absolute);
    return relative;
}

IXML_Node* DescriptionRoot(IXML_Document* description) {
    if (description == nullptr) return nullptr;
    IXML_Node* root = ixmlNode_getFirstChild(&description->n);
    while (root != nullptr && !IsElement(root)) root = ixmlNode_getNextSibling(root);
    return (root != nullptr && EqualsNoCase(ixmlNode_getNodeName(root), "root")) ? root : nullptr;
}

IXML_Node* FindDeviceElement(IXML_Node* holder, const char* udn) {
    if (holder == nullptr || udn == nullptr) return nullptr;
    const char* name = ixmlNode_getNodeName(holder);
    if (!EqualsNoCase(name, "root") && !EqualsNoCase(name, "deviceList")) return nullptr;
    for (IXML_Node* device = ChildElement(holder, "device"); device != nullptr;
         device = NextElement(device, "device")) {
        if (EqualsNoCase(ElementText(ChildElement(device, "UDN")), udn)) return device;
    }
    return nullptr;
}

bool FillDevice(SDevice& device, IXML_Node* holder, IXML_Document* description) {
    device.base_url = BaseUrlOf(device.location);
    IXML_Node* element = FindDeviceElement(holder, device.udn.c_str());
    if (element == nullptr) return false;

    // Only the device element's own children.
    for (IXML_Node* child = ixmlNode_getFirstChild(element); child != nullptr;
         child = ixmlNode_getNextSibling(child)) {
        if (!IsElement(child)) continue;
        const char* name = ixmlNode_getNodeName(child);
        const std::string text = TextOr(ElementText(child));
        if (EqualsNoCase(name, "friendlyName")) {
            device.friendly_name = text;
        } else if (EqualsNoCase(name, "URLBase")) {
            device.url_base = text;
        } else if (EqualsNoCase(name, "presentationURL")) {
            device.presentation_url = text;
        } else {
            for (const char* property :
                 {"manufacturer", "modelName", "modelNumber", "modelURL", "modelDescription"}) {
                if (EqualsNoCase(name, property)) device.properties[property] = text;
            }
        }
    }
    if (device.url_base.empty()) device.url_base = device.location;
    if (device.url_base.empty()) return false;

    if (!device.presentation_url.empty()) {
        if (!StartsWithNoCase(device.presentation_url.c_str(), "http")) {
            char* absolute = nullptr;
            if (UpnpResolveURL2(device.url_base.c_str(), device.presentation_url.c_str(),
                                &absolute) == UPNP_E_SUCCESS &&
                absolute != nullptr) {
                device.presentation_url = absolute;
            }
            std::free(absolute);
        }
        device.properties["presentationURL"] = device.presentation_url;
    }

    const bool root_holder = EqualsNoCase(ixmlNode_getNodeName(holder), "root");
    IXML_Node* icon_element = root_holder ? ChildElement(holder, "device") : element;
    if (!ReadIcons(icon_element, device.url_base, device.icons) && !root_holder) {
        // An embedded device without icons shows its root device's.
        IXML_Node* root = DescriptionRoot(description);
        ReadIcons(ChildElement(root, "device"), device.url_base, device.icons);
    }

    IXML_Node* list = ChildElement(element, "serviceList");
    if (list == nullptr) return false;
    for (IXML_Node* node = ChildElement(list, "service"); node != nullptr;
         node = NextElement(node, "service")) {
        auto service = std::make_unique<SService>();
        service->serviceType = TextOr(ElementText(ChildElement(node, "serviceType")));
        service->serviceId = TextOr(ElementText(ChildElement(node, "serviceId")));
        service->SCPDURL = TextOr(ElementText(ChildElement(node, "SCPDURL")));
        service->controlURL = TextOr(ElementText(ChildElement(node, "controlURL")));
        service->eventSubURL = TextOr(ElementText(ChildElement(node, "eventSubURL")));
        for (std::string* url : {&service->SCPDURL, &service->controlURL, &service->eventSubURL}) {
            *url = ResolveUrl(device.url_base, *url);
        }
        service->kind = ServiceKindOf(service->serviceId.c_str());
        if (service->kind == kServiceRenderingControl) {
            SParam volume;
            volume.name = "Volume";
            volume.qualifier = "Channel:Master";
            service->tracked.push_back(std::move(volume));
        } else if (service->kind == kServiceContentDirectory) {
            SParam update;
            update.name = "SystemUpdateID";
            service->tracked.push_back(std::move(update));
        }
        device.services.push_back(std::move(service));
    }
    return true;
}

std::vector<SEmbeddedDevice> ListEmbeddedMediaDevices(IXML_Document* description) {
    std::vector<SEmbeddedDevice> found;
    IXML_Node* root = DescriptionRoot(description);
    for (IXML_Node* device = ChildElement(root, "device"); device != nullptr;
         device = NextElement(device, "device")) {
        for (IXML_Node* list = ChildElement(device, "deviceList"); list != nullptr;
             list = NextElement(list, "deviceList")) {
            for (IXML_Node* inner = ChildElement(list, "device"); inner != nullptr;
                 inner = NextElement(inner, "device")) {
                int32_t type = kDeviceOther;
                const char* udn = nullptr;
                for (IXML_Node* child = ixmlNode_getFirstChild(inner); child != nullptr;
                     child = ixmlNode_getNextSibling(child)) {
                    if (!IsElement(child)) continue;
                    const char* name = ixmlNode_getNodeName(child);
                    if (EqualsNoCase(name, "deviceType")) type = DeviceTypeOf(ElementText(child));
                    if (EqualsNoCase(name, "UDN")) udn = ElementText(child);
                    if ((type == kDeviceServer || type == kDeviceRenderer) && udn != nullptr) {
                        found.push_back({type, udn, list});
                        break;
                    }
                }
            }
        }
    }
    return found;
}

int32_t IconScore(const SIcon& icon) {
    const double diagonal = std::sqrt(static_cast<double>(icon.width) * icon.width +
                                      static_cast<double>(icon.height) * icon.height);
    int64_t root = static_cast<int64_t>(diagonal);
    const int64_t square = static_cast<int64_t>(icon.width) * icon.width +
                           static_cast<int64_t>(icon.height) * icon.height;
    while (root > 0 && root * root > square) --root;
    while ((root + 1) * (root + 1) <= square) ++root;
    int64_t score = root + icon.depth;
    const char* type = icon.mimetype.c_str();
    if (StartsWithNoCase(type, "image/jpe") || StartsWithNoCase(type, "image/jpg") ||
        StartsWithNoCase(type, "image/x-jpg") || StartsWithNoCase(type, "image/pjpeg")) {
        score += 1;
    } else if (StartsWithNoCase(type, "image/png") || StartsWithNoCase(type, "image/x-png") ||
               StartsWithNoCase(type, "image/bmp") || StartsWithNoCase(type, "image/x-bmp") ||
               StartsWithNoCase(type, "image/x-windows-bmp") ||
               StartsWithNoCase(type, "image/x-ms-bmp")) {
        score += 2;
    }
    return static_cast<int32_t>(score);
}

int BestIcon(const std::vector<SIcon>& icons) {
    int best = -1;
    int32_t best_score = 0;
    for (std::size_t i = 0; i < icons.size(); ++i) {
        if (!IsWebUrl(icons[i].url.c_str())) continue;  // loaded only over http(s)
        const int32_t score = IconScore(icons[i]);
        if (best < 0 || score > best_score) {
            best = static_cast<int>(i);
            best_score = score;
        }
    }
    return best;
}

SDeviceRow MakeDeviceRow(const SDevice& device, uint64_t session_key) {
    SDeviceRow row;
    row.key = device.key;
    row.title = device.friendly_name;
    const auto model = device.properties.find("modelName");
    if (model != device.properties.end() && !model->second.empty()) {
        row.description = model->second + "\n";
    }
    if (device.base_url.rfind("http://", 0) == 0) row.description += device.base_url.substr(7);
    row.selected = session_key != 0 && session_key == device.key;
    const int icon = BestIcon(device.icons);
    if (icon >= 0) {
        row.icon_url = device.icons[static_cast<std::size_t>(icon)].url;
        row.icon_mimetype = device.icons[static_cast<std::size_t>(icon)].mimetype;
    }
    return row;
}

std::string FieldNameWords(const std::string& name) {
    std::string out;
    out.reserve(name.size() + 4);
    const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (i > 0 && upper(c)) {
            const char before = name[i - 1];
            const bool after_lower = lower(before);
            const bool ends_run = upper(before) && i + 1 < name.size() && lower(name[i + 1]);
            if (after_lower || ends_run) out += ' ';
        }
        out += c;
    }
    if (!out.empty() && lower(out[0])) out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

bool IsHttpUrl(const std::string& text) { return util::IsHttpUrl(text.c_str()); }

const char* DeviceTypeText(int32_t type) {
    switch (type) {
        case kDeviceBasic:
            return "urn:schemas-upnp-org:device:Basic:1";
        case kDeviceServer:
            return "urn:schemas-upnp-org:device:MediaServer:1";
        case kDeviceRenderer:
            return "urn:schemas-upnp-org:device:MediaRenderer:1";
        default:
            return "";
    }
}

std::string FormatSinkFormat(const SProtocolInfo& format) {
    std::string line = format.content_format;
    if (format.min_channels != 0)
        line += " | ch: " + std::to_string(format.min_channels) + "/" +
                std::to_string(format.max_channels);
    if (format.min_rate != 0)
        line += " | fr: " + std::to_string(format.min_rate) + "/" + std::to_string(format.max_rate);
    return line;
}

std::vector<SPropertyRow> MakePropertyRows(const SDevice& device) {
    std::vector<SPropertyRow> rows;
    rows.push_back({"Friendly Name", device.friendly_name, false});
    rows.push_back({"UDN", device.udn, false});
    rows.push_back({"Device Type", DeviceTypeText(device.type), false});
    // A device names its own URLs: only http(s) ones become links, so a
    // description cannot make the player open a file or another scheme.
    rows.push_back({"URL Base", device.url_base, IsHttpUrl(device.url_base)});
    for (const auto& [name, text] : device.properties) {
        rows.push_back({FieldNameWords(name), text, IsHttpUrl(text)});
    }
    // A renderer lists the formats its probe kept, numbered from 1 over the
    // ones it plays; a renderer whose probe kept none shows the row empty.
    if (device.type == kDeviceRenderer) {
        std::string lines;
        int shown = 0;
        for (const auto& [key, format] : device.formats) {
            if (format.content_format.empty()) continue;
            if (shown > 0) lines += '\n';
            lines += std::to_string(++shown) + ") " + FormatSinkFormat(format);
        }
        SPropertyRow formats{"LBL__DESC_FORMAT", std::move(lines), false};
        formats.name_is_key = true;
        rows.push_back(std::move(formats));
    }
    for (const auto& service : device.services) {
        rows.push_back({"Service", "type: " + service->serviceType + "\nurl: " + service->SCPDURL,
                        IsHttpUrl(service->SCPDURL)});
    }
    return rows;
}

}  // namespace ovix::mp::upnp
