// A device's description document read into its record: names, URLs, icons,
// services with their control and event addresses, and the media devices a
// root device embeds; and the row a chooser shows for an accepted device.
//
// Relative URLs are resolved against the device's URL base (the location
// when the description names none). Icons count only when their address is
// http(s): the chooser loads them over the network, and nothing a device
// says may make it read a local file or another scheme.
//
// Threads: a record is filled by one thread before it is shared; its caches
// guard themselves. The functions are stateless.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "upnp/browse.h"
#include "upnp/protocol_info.h"

struct _IXML_Document;
struct _IXML_Node;

namespace ovix::mp::upnp {

enum EDeviceType : int32_t {
    kDeviceOther = 0,
    kDeviceBasic = 1,
    kDeviceServer = 2,
    kDeviceRenderer = 3,
};

enum EServiceKind : int32_t {
    kServiceUnknown = 0,
    kServiceAVTransport = 1,
    kServiceConnectionManager = 2,
    kServiceRenderingControl = 3,
    kServiceContentDirectory = 4,
};

struct SIcon {
    std::string mimetype;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    std::string url;  // absolute
};

// An action argument, or a state variable a service tracks.
struct SParam {
    std::string name;
    std::string qualifier;
    std::string value;
    std::string pending;
    bool changed = false;           // changed and not yet passed on
    int64_t last_local_change = 0;  // player clock ms of the player's own last change
    uint32_t outstanding = 0;       // sent, unanswered set requests
    uint32_t instance_id = 0;
};

struct SService {
    int32_t kind = kServiceUnknown;
    std::string serviceType;
    std::string serviceId;
    std::string SCPDURL;  // the three URLs absolute
    std::string controlURL;
    std::string eventSubURL;
    std::string subscription_id;  // empty while not subscribed
    std::vector<SParam> tracked;
};

// One accepted device.
struct SDevice {
    uint64_t key = 0;  // CRC-64 of the UDN
    int32_t type = kDeviceOther;
    std::string udn;
    std::string friendly_name;
    std::string url_base;
    std::string presentation_url;
    std::string location;  // the description's URL
    std::string base_url;  // "http://host:port" of the location
    std::vector<SIcon> icons;
    std::vector<std::unique_ptr<SService>> services;  // description order
    // "manufacturer", "modelName", "modelNumber", "modelURL",
    // "modelDescription", "presentationURL".
    std::map<std::string, std::string> properties;
    // UDNs of the media devices this one embeds that were registered apart.
    std::vector<std::string> embedded;
    CBrowseCaches caches;
    // A renderer's five stream formats, made by its probe and not changed
    // after it is accepted.
    FormatMap formats;
    // Guards the tracked variables' fields, which the caller's SetVolume and
    // libupnp's completion and event threads all change.
    mutable std::mutex state_mutex;

    // The first service of that kind, or null.
    SService* FindService(int32_t kind) const;
    // A renderer that can be streamed to: an AVTransport and a format.
    bool HasUsableFormat() const;
};

// Device type of a type text: 2 MediaServer:1, 3 MediaRenderer:1, 1 Basic:1,
// else 0 (ignoring case).
int32_t DeviceTypeOf(const char* device_type);
// Service kind decided from the serviceId alone.
int32_t ServiceKindOf(const char* service_id);
// "http://host:port" of a location (port 80 when it names none); empty for a
// location of 7 characters or fewer.
std::string BaseUrlOf(const std::string& location);
// `url` resolved against `base` (one slash of a leading "//" dropped first);
// unchanged when it cannot be resolved.
std::string ResolveUrl(const std::string& base, const std::string& url);

// The device element of `udn` under a "root" or "deviceList" element, or
// null.
_IXML_Node* FindDeviceElement(_IXML_Node* holder, const char* udn);
// The root element of a description when it is "root", else null.
_IXML_Node* DescriptionRoot(_IXML_Document* description);

// Fills a record whose udn and location are set, from the element that holds
// its device ("root" or "deviceList"); `description` gives the root device's
// icons to an embedded device without its own. False when the device is to
// be discarded: no device element, no URL base nor location, no service
// list.
bool FillDevice(SDevice& device, _IXML_Node* holder, _IXML_Document* description);

// A media device a root device embeds, one level down.
struct SEmbeddedDevice {
    int32_t type = kDeviceOther;  // 2 or 3
    std::string udn;
    _IXML_Node* holder = nullptr;  // its "deviceList" element
};
std::vector<SEmbeddedDevice> ListEmbeddedMediaDevices(_IXML_Document* description);

// The icon a chooser shows: highest score (diagonal rounded down, plus depth,
// plus 1 for JPEG or 2 for PNG and BMP types), the first of equal scores;
// -1 without icons.
int BestIcon(const std::vector<SIcon>& icons);
int32_t IconScore(const SIcon& icon);

// One chooser row of an accepted device.
struct SDeviceRow {
    uint64_t key = 0;
    std::string title;        // the friendly name (UTF-8)
    std::string description;  // model name and a line feed, then host:port
    std::string icon_url;     // empty: the built-in image
    std::string icon_mimetype;
    bool selected = false;  // the active session's renderer
};
SDeviceRow MakeDeviceRow(const SDevice& device, uint64_t session_key);

// One row of a device's properties list; `link` marks a value the user may
// open, which only an http(s) address is.
struct SPropertyRow {
    std::string name;
    std::string value;
    bool link = false;
    // `name` is a text key the dialog localises ("LBL__DESC_FORMAT").
    bool name_is_key = false;
};
// One line of a renderer's formats row: the MIME type, then " | ch: min/max"
// when a channel count is known and " | fr: min/max" when a rate is
// ("audio/L16 | ch: 2/2 | fr: 44100/44100").
std::string FormatSinkFormat(const SProtocolInfo& format);
// The description element name as words: a blank between a lower-case
// letter and a capital, a run of capitals before a lower-case letter split
// before its last capital ("URLBase" reads "URL Base"), the first letter made
// upper case ("modelName" reads "Model Name", "UPC" stays "UPC").
std::string FieldNameWords(const std::string& name);
// True when `text` begins with "http://" or "https://", ignoring case.
bool IsHttpUrl(const std::string& text);
// The type text of a device kind; empty for other kinds.
const char* DeviceTypeText(int32_t type);
// The properties rows of a device: name, identity, type, URL base, the
// description's fields in key order, then one row per service.
std::vector<SPropertyRow> MakePropertyRows(const SDevice& device);

}  // namespace ovix::mp::upnp
