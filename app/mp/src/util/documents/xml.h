// XML for the documents the player reads, from outside (ASX, XSPF and SMIL
// play-lists, server answers) and from its own folders (settings, presets,
// mounts, strings): the one way a text becomes a TinyXML document, with a
// limit on its nesting, and lookups that fold ASCII case, as those documents
// come in any letter case; and the one way the player's own are printed.
//
// Threads: stateless; any thread.
#pragma once

#include <tinyxml.h>

#include <string>

namespace ovix::mp::util {

// The deepest element nesting a document may have. TinyXML reads a document
// by recursion, a few C stack frames an element level, and frees it the same
// way: a play-list of 50,000 levels overran the stack of the scanning thread.
// Nothing the player reads nests past a dozen levels; a deeper document is
// taken for damaged before TinyXML sees it.
inline constexpr int kMaxXmlDepth = 256;

// How deep TinyXML would nest the elements of `text` (up to its first NUL)
// when it parsed it with `encoding`: the depth of the deepest element of the
// tree it makes (a root alone is 1), also of the part it keeps when it stops
// at an error. The count follows
// TinyXML's own reading of markup (what text, comments, CDATA, declarations,
// other "<!" and "<?" nodes, attribute values, character references and
// UTF-8 sequences step over), without recursion. It stops once it passes
// `stop_after`, answering stop_after + 1.
int XmlNestingDepth(const char* text, TiXmlEncoding encoding, int stop_after = kMaxXmlDepth);

// Parses `text` into `document` as TiXmlDocument::Parse does. False, the
// document then empty and in error, when `text` nests deeper than
// kMaxXmlDepth or does not parse.
bool ParseXmlDocument(TiXmlDocument& document, std::string text,
                      TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);

// Loads the file at `path` as TiXmlDocument::LoadFile does (the path becomes
// the document's name; CR LF and CR become LF; the text ends at a NUL), read
// through the media sources (a regular file only), with the same limit.
bool LoadXmlDocument(TiXmlDocument& document, const std::string& path);

// The document as the player writes its XML files: the UTF-8 declaration
// line, unless the document holds a declaration of its own (printed where it
// stands), then the document with tab indents and line-feed breaks. False,
// `text` untouched, when it does not print.
bool PrintXmlDocument(const TiXmlDocument& document, std::string& text);

// The first child element named `name` (ASCII case folded), or null.
TiXmlElement* FindXmlChildNoCase(TiXmlElement* element, const char* name);
// The value of the attribute named `name` (ASCII case folded), or null.
const char* GetXmlAttributeNoCase(TiXmlNode* node, const char* name);

}  // namespace ovix::mp::util
