// XML helpers for the documents the player reads from outside (ASX and SMIL
// play-lists, server answers), which come in any letter case.
//
// Threads: stateless; any thread.
#pragma once

class TiXmlElement;
class TiXmlNode;

namespace ovix::mp::util {

// The first child element named `name` (ASCII case folded), or null.
TiXmlElement* FindXmlChildNoCase(TiXmlElement* element, const char* name);
// The value of the attribute named `name` (ASCII case folded), or null.
const char* GetXmlAttributeNoCase(TiXmlNode* node, const char* name);

}  // namespace ovix::mp::util
