// DIDL-Lite, the XML in which a ContentDirectory describes its objects: the
// one place that fixes how the player reads it. A Browse result's document
// (ixml, libupnp's parser) becomes object records; the chosen item yields its
// album-art address; a stream's MIME type and rate yield its DLNA profile.
//
// Element and attribute names compare ignoring ASCII case in their prefixed
// form ("dc:title", "upnp:class", "res"); an element's text is the value of
// its first child, and an element without one counts as absent.
//
// Addresses a server hands out are outside input: a resource or an album-art
// address counts only when it is http or https, so a listing can never make
// the player open "file:", "smb:" or script addresses in its name.
//
// Threads: stateless functions, any thread; a record belongs to its caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct _IXML_Document;
struct _IXML_Node;

namespace ovix::sfx {
class ITagCollection;
}  // namespace ovix::sfx

namespace ovix::mp {
class CPlaylistFile;
}  // namespace ovix::mp

namespace ovix::mp::upnp {

// Object kinds.
enum EDidlKind : int32_t {
    kDidlOther = 0,
    kDidlContainer = 1,
    kDidlItem = 2,  // items and playlist containers (listed as playlist files)
};

// One "res" element.
struct SDidlResource {
    uint32_t checksum = 0;  // 0 until GetChecksum computed it
    int64_t duration = 0;   // ms; 0 when absent or unreadable
    uint64_t size = 0;      // bytes; 0 when absent or unreadable
    std::string protocolInfo;
    std::string url;

    // CRC-32 over url, protocolInfo, then size and duration (8 bytes each,
    // little-endian): a cheap identity of a remote track for change
    // detection, computed once.
    uint32_t GetChecksum();
};

// One DIDL-Lite object (a child element of the root).
struct SDidlObject {
    int32_t kind = kDidlOther;
    std::string id;
    std::string parentID;
    std::string upnp_class;
    std::string title;
    std::vector<SDidlResource> resources;

    // Copies "id" and "parentID"; false for a null element or an "id"
    // attribute without a value.
    bool ReadAttributes(_IXML_Node* object);
    // Copies "dc:title" ("-/-" without one) and "upnp:class", and the kind
    // from the class; false only for a null element.
    bool ReadTitleAndClass(_IXML_Node* object);
    // Appends one resource per "res" element with text whose address is
    // http(s); false only for a null element.
    bool ReadResources(_IXML_Node* object);
};

// 2 for classes beginning "object.item" or "object.container.playlistContainer",
// 1 for other "object.container" classes, else 0 (also for null).
int32_t ClassifyUpnpClass(const char* upnp_class);
// True for exactly "object.item.audioItem.musicTrack", "object.item.audioItem"
// or "object.item.audioItem.audioBroadcast" (ignoring case).
bool IsAudioClass(const char* upnp_class);
// True when the text begins with "http://" or "https://" (ignoring case) and
// names a host.
bool IsWebUrl(const char* url);
// The DLNA profile of a stream ("MP3", "MP3X", "OGG", "FLAC", "WAV", "LPCM",
// "LPCM_low"), or null when the type has none.
const char* DlnaProfileName(const char* mime_type, uint32_t rate);
// Duration text "h:m:s[.f]" in ms, or false (two fields such as "03:25" do
// not count).
bool ParseDidlDuration(const char* text, int64_t& ms);

// The root element of a DIDL-Lite document, or null when the root is
// another element or there is no document.
_IXML_Node* DidlRoot(_IXML_Document* document);
// The text of the object's first child element of that name, or null.
const char* DidlChildText(_IXML_Node* object, const char* name);
// The text of "upnp:class" among the object's children, or null.
const char* GetClassText(_IXML_Node* object);
// True when the object's class is an audio class.
bool IsAudioItem(_IXML_Node* object);
// The chosen audio item: the first audio item whose "dc:title" equals
// `wanted_title` ignoring case (any title when it is empty or null), or null.
_IXML_Node* ChooseAudioItem(_IXML_Document* document, const char* wanted_title);
// Reads every object of the document, in order; objects whose "id" has no
// value are dropped. False when the document is no DIDL-Lite.
bool ParseDidlObjects(_IXML_Document* document, bool with_resources, std::vector<SDidlObject>& out);
// The objects of a DIDL-Lite text read as ParseDidlObjects reads its
// document (with resources), by a streaming parser without building a tree:
// a listing's pages are read several times faster so. `elements` counts the
// root's child elements, objects without an id among them. False, `out`
// and `elements` unchanged, when this reading is not sure to equal that of
// the document: a text that is not well-formed XML (libupnp's parser may
// still take it), a root other than DIDL-Lite, or markup the tree would
// hold in a way this reading does not follow (a processing instruction or
// a document type); the caller then reads the document.
bool ReadDidlText(const std::string& text, std::vector<SDidlObject>& out, uint32_t& elements);

// The first "upnp:albumArtURI" of the chosen audio item (the first one whose
// title equals `wanted_title` ignoring case, or the first one for an empty
// title); false when that item has none or its address is not http(s).
bool FindAlbumArtUri(_IXML_Document* document, const char* wanted_title, std::string& out);

// Adds one text tag (the key's text item, replacing an earlier one of that
// key); false for a null collection, key or text, or when the collection
// refuses it.
bool AddTagText(ovix::sfx::ITagCollection* tags, const char* key, const char* text);

// The tags of the chosen audio item over the pages of one result (the first
// audio item whose title equals `wanted_title` ignoring case, any for an
// empty one): title, album, album artist, composer, date (its year), genre,
// track number (the item's place among the audio items when the server
// gives none), disc as "n/count", lyrics address, description, and the
// artist from the first of artist, creator, album artist, composer. False
// when no page is DIDL-Lite or no item was chosen; nothing is added then.
bool ReadTags(const std::vector<_IXML_Document*>& pages, const char* wanted_title,
              ovix::sfx::ITagCollection* tags);

// The audio items of a playlist container's pages as entries of the reader
// state: title, artist (the album artist when `album_artist_first` is on or
// there is no artist), album, track number, and the first resource's address
// and duration; items without a resource are left out. The list's performer
// takes the artist when every entry has the same one. True when the reader
// state holds an entry afterwards.
bool FillPlaylistFile(const std::vector<_IXML_Document*>& pages, CPlaylistFile& list,
                      bool album_artist_first);

}  // namespace ovix::mp::upnp
