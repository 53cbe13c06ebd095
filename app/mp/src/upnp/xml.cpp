/*
 * Walks ixml trees one level at a time and hands back pointers into them, so a result lives only
 * as long as its document and is not the caller's to free. ChildElement finds the first match
 * under a parent and NextElement goes on from it, which lets a caller loop over repeated elements.
 * Both match names through EqualsNoCase, where a null name matches nothing. XmlCharacters works
 * apart from the trees, on plain UTF-8 bytes.
 */
#include "upnp/xml.h"

#include <ixml.h>

namespace ovix::mp::upnp {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return false;
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (FoldAscii(*a) != FoldAscii(*b)) return false;
    }
    // At least one string has ended here, so "item" against "items" compares NUL with 's' and
    // fails.
    return *a == *b;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
    if (text == nullptr || prefix == nullptr) return false;
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (*text == '\0' || FoldAscii(*text) != FoldAscii(*prefix)) return false;
    }
    return true;
}

bool IsElement(IXML_Node* node) {
    return node != nullptr && ixmlNode_getNodeType(node) == eELEMENT_NODE;
}

const char* ElementText(IXML_Node* element) {
    // Only the first child counts: in "<a><b/>text</a>" that is an element, which has no value, so
    // the answer is null.
    IXML_Node* first = element != nullptr ? ixmlNode_getFirstChild(element) : nullptr;
    if (first == nullptr) return nullptr;
    const char* value = ixmlNode_getNodeValue(first);
    return (value != nullptr && value[0] != '\0') ? value : nullptr;
}

const char* ElementAttribute(IXML_Node* element, const char* name) {
    if (!IsElement(element)) return nullptr;
    IXML_NamedNodeMap* attributes = ixmlNode_getAttributes(element);
    if (attributes == nullptr) return nullptr;
    const char* value = nullptr;
    const unsigned long count = ixmlNamedNodeMap_getLength(attributes);
    for (unsigned long i = 0; i < count; ++i) {
        IXML_Node* attribute = ixmlNamedNodeMap_item(attributes, i);
        if (attribute != nullptr && EqualsNoCase(ixmlNode_getNodeName(attribute), name)) {
            value = ixmlNode_getNodeValue(attribute);
            break;
        }
    }
    // Frees the map alone; the attribute nodes, and so the value, stay with the document.
    ixmlNamedNodeMap_free(attributes);
    return value;
}

IXML_Node* ChildElement(IXML_Node* parent, const char* name) {
    for (IXML_Node* child = parent != nullptr ? ixmlNode_getFirstChild(parent) : nullptr;
         child != nullptr; child = ixmlNode_getNextSibling(child)) {
        if (IsElement(child) && EqualsNoCase(ixmlNode_getNodeName(child), name)) return child;
    }
    return nullptr;
}

IXML_Node* NextElement(IXML_Node* element, const char* name) {
    for (IXML_Node* next = element != nullptr ? ixmlNode_getNextSibling(element) : nullptr;
         next != nullptr; next = ixmlNode_getNextSibling(next)) {
        if (IsElement(next) && EqualsNoCase(ixmlNode_getNodeName(next), name)) return next;
    }
    return nullptr;
}

std::string XmlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, since a signed char would make UTF-8 bytes negative and the control test would
        // drop them.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
        // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

}  // namespace ovix::mp::upnp
