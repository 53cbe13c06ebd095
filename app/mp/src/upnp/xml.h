// The few ixml readings every UPnP reader shares: names compared ignoring
// ASCII case, an element's text (the value of its first child; absent when
// there is none), attributes and child elements by name; and the text an
// element may hold at all.
//
// Threads: stateless; any thread.
#pragma once

#include <string>
#include <string_view>

struct _IXML_Node;

namespace ovix::mp::upnp {

char FoldAscii(char c);
// False when either is null.
bool EqualsNoCase(const char* a, const char* b);
bool StartsWithNoCase(const char* text, const char* prefix);

bool IsElement(_IXML_Node* node);
// The value of the element's first child, or null when missing or empty.
const char* ElementText(_IXML_Node* element);
// The value of the attribute of that name, or null.
const char* ElementAttribute(_IXML_Node* element, const char* name);
// The first child element of that name, or null.
_IXML_Node* ChildElement(_IXML_Node* parent, const char* name);
// The next sibling element of that name after `element`, or null.
_IXML_Node* NextElement(_IXML_Node* element, const char* name);

// `text` without the characters XML 1.0 has no place for: the C0 controls
// but tab, line feed and carriage return, and U+FFFE and U+FFFF. A tag may
// hold them; written out (TinyXML's "&#x01;" included) they make the whole
// document one that no XML reader takes.
std::string XmlCharacters(std::string_view text);

}  // namespace ovix::mp::upnp
