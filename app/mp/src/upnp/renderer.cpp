/*
 * Turns a stream's description into the values and XML a renderer is given, and turns the
 * renderer's event texts back into values. On the way out, BuildTransportMetadata assembles the
 * tree through AddText and takes its bitrate from StreamBitrate. On the way in, ReadMasterVolume
 * only looks a value up, while ApplyLastChange walks the event and leaves each accept-or-ignore
 * decision to ApplyElement. Nothing is kept between calls: the SParam vectors belong to the caller
 * and are changed in place without a lock, so a vector shared between threads needs the caller's
 * own guard.
 */
#include "upnp/renderer.h"

#include <ixml.h>
#include <tinyxml.h>

#include <cmath>
#include <cstring>

#include "upnp/xml.h"

namespace ovix::mp::upnp {

int32_t DesiredVolume(float volume) {
    const float product = volume * 100.0f;
    // Written as a negated comparison because every comparison with NaN is false; a plain "product
    // <= 0" would let NaN through to lround. For example, 0.125 gives 12.5 and so 13, and 0.004
    // gives 0.
    if (!(product > 0.0f)) return 0;  // also NaN
    if (product >= 100.0f) return 100;
    return static_cast<int32_t>(std::lround(product));
}

uint64_t StreamBitrate(const sfx::SAudioFormat& format) {
    const uint64_t bits = format.validBits != 0 ? format.validBits : format.bitsPerSample;
    // The cast comes first so that the whole product is computed in 64 bits. 44100 Hz, 2 channels
    // and 16 bits give 176400; 24 valid bits in a 32-bit container count as 24.
    return static_cast<uint64_t>(format.sampleRate) * format.channels * bits / 8;
}

namespace {

// A track's tags may hold characters no XML takes: left out, or the
// renderer could not read the metadata at all.
void AddText(TiXmlElement* parent, const char* name, const std::string& text) {
    auto* element = new TiXmlElement(name);
    element->LinkEndChild(new TiXmlText(XmlCharacters(text).c_str()));
    // The parent owns the element from here on, and the document at the top frees the whole tree,
    // so nothing is deleted by hand.
    parent->LinkEndChild(element);
}

// The first element of that name anywhere below `node` (case ignored), in
// document order.
IXML_Node* FindElement(IXML_Node* node, const char* name, int depth) {
    // The depth limit bounds the recursion, however deeply the received text is nested.
    if (node == nullptr || depth > 16) return nullptr;
    for (IXML_Node* child = ixmlNode_getFirstChild(node); child != nullptr;
         child = ixmlNode_getNextSibling(child)) {
        if (!IsElement(child)) continue;
        if (EqualsNoCase(ixmlNode_getNodeName(child), name)) {
            const char* channel = ElementAttribute(child, "channel");
            // An element without a channel attribute counts as Master. One for another channel,
            // such as "LF", is passed over together with its children, and the search goes on with
            // its next sibling.
            if (channel == nullptr || EqualsNoCase(channel, "Master")) return child;
            continue;
        }
        if (IXML_Node* found = FindElement(child, name, depth + 1)) return found;
    }
    return nullptr;
}

}  // namespace

bool BuildTransportMetadata(const SStreamInfo& info, const std::string& url,
                            const std::string& album_fallback, std::string& out) {
    TiXmlDocument document;
    auto* root = new TiXmlElement("DIDL-Lite");
    root->SetAttribute("xmlns", "urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/");
    root->SetAttribute("xmlns:dc", "http://purl.org/dc/elements/1.1/");
    root->SetAttribute("xmlns:upnp", "urn:schemas-upnp-org:metadata-1-0/upnp/");
    root->SetAttribute("xmlns:dlna", "urn:schemas-dlna-org:metadata-1-0/");
    document.LinkEndChild(root);
    auto* item = new TiXmlElement("item");
    item->SetAttribute("id", "1");
    item->SetAttribute("parentID", "0");
    item->SetAttribute("restricted", "1");
    root->LinkEndChild(item);

    // Title "A", artist "B" and album "C" give "A - B - C". Without a title the stream name stands
    // alone, even when artist or album is known.
    std::string title = info.title;
    if (title.empty()) {
        title = info.stream_name;
    } else {
        if (!info.artist.empty()) title += " - " + info.artist;
        if (!info.album.empty()) title += " - " + info.album;
    }
    AddText(item, "dc:title", title);
    AddText(item, "dc:creator", "Kestrov Music Player");
    AddText(item, "upnp:album", info.album.empty() ? album_fallback : info.album);
    if (!info.artist.empty()) AddText(item, "upnp:artist", info.artist);
    AddText(item, "upnp:channelName", info.stream_name);
    AddText(item, "upnp:channelNr", "0");
    AddText(item, "upnp:class", "object.item.audioItem.audioBroadcast");
    auto* res = new TiXmlElement("res");
    res->SetAttribute("bitsPerSample", std::to_string(info.format.bitsPerSample).c_str());
    res->SetAttribute("nrAudioChannels", std::to_string(info.format.channels).c_str());
    res->SetAttribute("sampleFrequency", std::to_string(info.format.sampleRate).c_str());
    res->SetAttribute("bitrate", std::to_string(StreamBitrate(info.format)).c_str());
    res->SetAttribute("protocolInfo", info.protocol_info.c_str());
    // The URL goes in unescaped: the printer turns its "&" into an entity, so escaping it here
    // would do that twice.
    res->LinkEndChild(new TiXmlText(url.c_str()));
    item->LinkEndChild(res);

    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\n");
    if (!document.Accept(&printer)) return false;
    out = printer.CStr();
    return !out.empty();
}

// `value` is written only when kVolume is returned. The first matching element decides: if it has
// no "val", the result is kNoVolume and no later element is tried.
ELastChange ReadMasterVolume(const char* last_change, std::string& value) {
    if (last_change == nullptr || last_change[0] == '\0') return ELastChange::kNotXml;
    IXML_Document* document = nullptr;
    if (ixmlParseBufferEx(last_change, &document) != IXML_SUCCESS || document == nullptr) {
        return ELastChange::kNotXml;
    }
    ELastChange result = ELastChange::kNoVolume;
    IXML_Node* volume = FindElement(reinterpret_cast<IXML_Node*>(document), "Volume", 0);
    if (const char* text = volume != nullptr ? ElementAttribute(volume, "val") : nullptr) {
        // Copied before the document is freed, since its attribute strings go with it.
        value = text;
        result = ELastChange::kVolume;
    }
    ixmlDocument_free(document);
    return result;
}

namespace {

// The attribute's "name:value" (its name alone without a value).
std::string QualifierOf(IXML_Node* attribute) {
    const char* name = ixmlNode_getNodeName(attribute);
    const char* value = ixmlNode_getNodeValue(attribute);
    std::string text = name != nullptr ? name : "";
    if (value != nullptr && value[0] != '\0') text += std::string(":") + value;
    return text;
}

void ApplyElement(std::vector<SParam>& variables, IXML_Node* element, int64_t now_ms,
                  bool& applied) {
    const char* name = ixmlNode_getNodeName(element);
    if (name == nullptr) return;
    SParam* variable = nullptr;
    for (SParam& v : variables) {
        if (EqualsNoCase(v.name.c_str(), name)) {
            variable = &v;
            break;
        }
    }
    if (variable == nullptr) return;
    // For channel="Master" val="25" the value is "25" and the qualifier "channel:Master"; with the
    // two swapped the result is the same. If the first attribute is not "val", the second is taken
    // as the value whatever its name. An element with fewer than two attributes is ignored.
    IXML_Node* first = element->firstAttr;
    IXML_Node* second = first != nullptr ? first->nextSibling : nullptr;
    if (second == nullptr) return;
    const char* first_name = ixmlNode_getNodeName(first);
    const bool value_first = first_name != nullptr && EqualsNoCase(first_name, "val");
    IXML_Node* value_node = value_first ? first : second;
    const char* value_text = ixmlNode_getNodeValue(value_node);
    const std::string value = value_text != nullptr ? value_text : "";
    const std::string qualifier = QualifierOf(value_first ? second : first);
    if (value.empty() || qualifier.empty()) return;
    if (variable->qualifier.size() < qualifier.size() ||
        !StartsWithNoCase(variable->qualifier.c_str(), qualifier.c_str()) ||
        variable->outstanding != 0) {
        return;
    }
    // Zero means no local change is on record. With a change at 10000 ms, an event at 14999 is
    // dropped and one at 15000 is taken.
    if (variable->last_local_change != 0 &&
        now_ms - variable->last_local_change < kLocalChangeWinsMs) {
        return;
    }
    // Set before the values are compared, so an event repeating the known value also makes
    // ApplyLastChange return kVolume.
    applied = true;
    if (variable->value == value) {
        variable->changed = false;
    } else {
        variable->value = value;
        variable->changed = true;
        // The renderer's value has replaced the player's, so the hold-off ends and the next event
        // is taken at once.
        variable->last_local_change = 0;
    }
}

}  // namespace

ELastChange ApplyLastChange(std::vector<SParam>& variables, const char* last_change,
                            int64_t now_ms) {
    if (last_change == nullptr || last_change[0] == '\0') return ELastChange::kNotXml;
    IXML_Document* document = nullptr;
    if (ixmlParseBufferEx(last_change, &document) != IXML_SUCCESS || document == nullptr) {
        return ELastChange::kNotXml;
    }
    bool applied = false;
    // The document's first child may be a comment or another non-element node, so the loop moves
    // on to the first element.
    IXML_Node* root = ixmlNode_getFirstChild(reinterpret_cast<IXML_Node*>(document));
    while (root != nullptr && !IsElement(root)) root = ixmlNode_getNextSibling(root);
    const char* root_name = root != nullptr ? ixmlNode_getNodeName(root) : nullptr;
    if (root_name != nullptr && std::strcmp(root_name, "Event") == 0) {
        for (IXML_Node* instance = ixmlNode_getFirstChild(root); instance != nullptr;
             instance = ixmlNode_getNextSibling(instance)) {
            const char* instance_name = ixmlNode_getNodeName(instance);
            // "Event" and "InstanceID" must match in exact case, unlike the variable names below
            // them. The attribute must exist, but its value is not read.
            if (!IsElement(instance) || instance_name == nullptr ||
                std::strcmp(instance_name, "InstanceID") != 0 || instance->firstAttr == nullptr) {
                continue;
            }
            for (IXML_Node* element = ixmlNode_getFirstChild(instance); element != nullptr;
                 element = ixmlNode_getNextSibling(element)) {
                if (IsElement(element)) ApplyElement(variables, element, now_ms, applied);
            }
        }
    }
    ixmlDocument_free(document);
    return applied ? ELastChange::kVolume : ELastChange::kNoVolume;
}

int ApplyPropertyChange(std::vector<SParam>& variables, const char* name, const char* text) {
    if (name == nullptr || text == nullptr) return 0;
    int matched = 0;
    for (SParam& v : variables) {
        if (!EqualsNoCase(v.name.c_str(), name)) continue;
        // Worked out before the old text is overwritten. From empty to "20" is no change, "20" to
        // "25" is one, and "on" to "ON" is stored without being marked. Unlike ApplyElement, this
        // looks at neither outstanding requests nor recent local changes.
        v.changed = !v.value.empty() && !EqualsNoCase(v.value.c_str(), text);
        v.value = text;
        ++matched;
    }
    return matched;
}

std::string GetStreamSizeTypeText(int32_t mode) {
    switch (mode) {
        case 0:
            return "64-bit";
        case 1:
            return "32-bit";
        case 2:
            return "\u221E Close";
        case 3:
            return "\u221E Chunked";
        default:
            return "\u221E";
    }
}

void GetStreamSizeTypeTexts(std::vector<std::string>& texts) {
    // The bound must follow the cases of GetStreamSizeTypeText. If `texts` arrives empty, each
    // text's index equals its mode.
    for (int32_t mode = 0; mode < 4; ++mode) texts.push_back(GetStreamSizeTypeText(mode));
}

}  // namespace ovix::mp::upnp
