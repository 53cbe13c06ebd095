/*
 * Turns DIDL-Lite text into object records, tags, an album art address and playlist entries.
 * Records come either from a parsed ixml tree (ParseDidlObjects) or straight from the text through
 * expat (ReadDidlText). The second path is written to yield what the tree would yield and answers
 * false when it cannot be sure of that, so a change to one path needs the same change in the
 * other. Both share the duration, size, address and class rules. Tags and playlists instead walk
 * the audio items of several pages, whose order decides the numbering.
 */
#include "upnp/didl.h"

#include <expat.h>
#include <ixml.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "sfx/tag_collection.h"
#include "sfx/tag_keys.h"
#include "tracks/playlist_record.h"
#include "upnp/xml.h"
#include "util/ids.h"
#include "util/time/time_text.h"

namespace ovix::mp::upnp {

namespace {

// Decimal, or hexadecimal after "0x", "#" or "$"; 0 when unreadable.
uint64_t ParseSize(const char* text) {
    // Examples: "1024" gives 1024, "0x1F" gives 31, "#FF" gives 255 and "$10" gives 16. Trailing
    // text is ignored, so "1024 bytes" is still 1024.
    if (text == nullptr) return 0;
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text += 2;
        base = 16;
    } else if (text[0] == '#' || text[0] == '$') {
        text += 1;
        base = 16;
    }
    // The sign is tested after the prefix is stripped because strtoull accepts one: "-1" would
    // otherwise come back as the largest 64-bit value. A bare "0x" or "#" also ends here.
    if (text[0] == '-' || text[0] == '+' || text[0] == '\0') return 0;
    // strtoull reports overflow through errno but does not clear it on success, so an old error
    // would make a good number read as 0.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, base);
    if (errno != 0 || end == text) return 0;
    return value;
}

// Each child element of `object` that has text, in order, handed to `visit`
// as (name, text, element).
template <class Visit>
void ForEachChildText(IXML_Node* object, Visit visit) {
    for (IXML_Node* child = ixmlNode_getFirstChild(object); child != nullptr;
         child = ixmlNode_getNextSibling(child)) {
        if (!IsElement(child)) continue;
        // The text pointer belongs to the tree; a visitor may keep it for as long as the document
        // lives, as ReadTitleAndClass and ReadTags do.
        const char* text = ElementText(child);
        if (text != nullptr) visit(ixmlNode_getNodeName(child), text, child);
    }
}

// True when one of the object's "dc:title" texts is the wanted title
// (ignoring case), or the object has a title and any is wanted.
bool TitleAccepted(IXML_Node* object, const char* wanted_title) {
    // A null or empty wanted title means any title will do. An object without title text is
    // refused even then, because the loop must meet a title before it can accept.
    const bool any = wanted_title == nullptr || wanted_title[0] == '\0';
    for (IXML_Node* child = ChildElement(object, "dc:title"); child != nullptr;
         child = NextElement(child, "dc:title")) {
        const char* title = ElementText(child);
        if (title != nullptr && (any || EqualsNoCase(title, wanted_title))) return true;
    }
    return false;
}

}  // namespace

bool IsWebUrl(const char* url) {
    const char* host = nullptr;
    if (StartsWithNoCase(url, "http://")) host = url + 7;
    if (StartsWithNoCase(url, "https://")) host = url + 8;
    return host != nullptr && host[0] != '\0' && host[0] != '/';
}

// Matches by prefix, so subclasses follow their parent: "object.item.videoItem" is an item and
// "object.container.album" a container. A playlist container counts as an item, and its test sits
// inside the container branch because it shares that prefix.
int32_t ClassifyUpnpClass(const char* upnp_class) {
    if (StartsWithNoCase(upnp_class, "object.item")) return kDidlItem;
    if (StartsWithNoCase(upnp_class, "object.container")) {
        return StartsWithNoCase(upnp_class, "object.container.playlistContainer") ? kDidlItem
                                                                                  : kDidlContainer;
    }
    return kDidlOther;
}

// Whole names are compared here, unlike in ClassifyUpnpClass: "object.item.audioItem.audioBook" is
// an item but not an audio item for the functions that choose or list tracks.
bool IsAudioClass(const char* upnp_class) {
    return EqualsNoCase(upnp_class, "object.item.audioItem.musicTrack") ||
           EqualsNoCase(upnp_class, "object.item.audioItem") ||
           EqualsNoCase(upnp_class, "object.item.audioItem.audioBroadcast");
}

// The rate, in Hz, matters for MPEG and linear PCM types alone: "audio/mpeg" at 44100 gives "MP3",
// at 24000 "MP3X". An unknown rate passed as 0 falls on the low side. Null means that no profile
// name is known for the type.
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
    // Compared by prefix because these types usually carry parameters, as in
    // "audio/L16;rate=44100;channels=2"; a whole comparison would miss them.
    if (StartsWithNoCase(mime_type, "audio/L16") || StartsWithNoCase(mime_type, "audio/L24")) {
        return rate >= 44100 ? "LPCM" : "LPCM_low";
    }
    return nullptr;
}

// Leaves `ms` untouched on failure, so callers can keep their default. For 0 hours, 3 minutes, 20
// seconds and 500 milliseconds the result is 180000 + 20000 + 500 = 200500.
bool ParseDidlDuration(const char* text, int64_t& ms) {
    util::STimeFormat t{};
    if (text == nullptr || !util::ParseDurationText(text, t)) return false;
    // Widened before multiplying, so that a large hour count is not multiplied in 32 bits.
    ms = static_cast<int64_t>(t.hours) * 3600000 + static_cast<int64_t>(t.minutes) * 60000 +
         static_cast<int64_t>(t.seconds) * 1000 + t.milliseconds;
    return true;
}

// Computed on first use and kept, so url, protocolInfo, size and duration must be final before the
// first call; later changes to them do not alter the result. 0 stands for "not computed yet", and
// a CRC that happens to be 0 is simply worked out again each time.
uint32_t SDidlResource::GetChecksum() {
    if (checksum != 0) return checksum;
    std::string bytes = url;
    bytes += protocolInfo;
    // Size and duration go in as eight bytes each, lowest first, which makes the checksum
    // independent of the machine's byte order.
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

// An object needs a non-empty id to be recorded; on false the record is left as it was. A missing
// parentID is no error and becomes an empty string.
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
    ForEachChildText(object, [&](const char* name, const char* text, IXML_Node*) {
        if (EqualsNoCase(name, "dc:title")) title_text = text;
        if (EqualsNoCase(name, "upnp:class")) class_text = text;
    });
    // The placeholder keeps an untitled object in the list with something to show.
    // CDidlReader::End uses the same text and must stay in step.
    title = title_text != nullptr ? title_text : "-/-";
    upnp_class = class_text != nullptr ? class_text : "";
    kind = ClassifyUpnpClass(class_text);
    return true;
}

// Appends the usable resources in document order and skips those without a web address. True means
// that the element could be read, not that a resource was found, so callers that need one must
// test the list.
bool SDidlObject::ReadResources(IXML_Node* object) {
    if (!IsElement(object)) return false;
    for (IXML_Node* child = ChildElement(object, "res"); child != nullptr;
         child = NextElement(child, "res")) {
        const char* url = ElementText(child);
        if (url == nullptr || !IsWebUrl(url)) continue;
        SDidlResource resource;
        resource.url = url;
        const char* protocol = ElementAttribute(child, "protocolInfo");
        if (protocol != nullptr) resource.protocolInfo = protocol;
        int64_t ms = 0;
        // An unreadable duration leaves the resource's default in place, whereas an unreadable
        // size becomes 0.
        if (ParseDidlDuration(ElementAttribute(child, "duration"), ms)) resource.duration = ms;
        resource.size = ParseSize(ElementAttribute(child, "size"));
        resources.push_back(std::move(resource));
    }
    return true;
}

IXML_Node* DidlRoot(IXML_Document* document) {
    if (document == nullptr) return nullptr;
    // Comments or processing instructions may stand before the root element, so the first child of
    // the document node is not necessarily the root.
    IXML_Node* root = ixmlNode_getFirstChild(&document->n);
    while (root != nullptr && !IsElement(root)) root = ixmlNode_getNextSibling(root);
    if (root == nullptr || !EqualsNoCase(ixmlNode_getNodeName(root), "DIDL-Lite")) return nullptr;
    return root;
}

const char* DidlChildText(IXML_Node* object, const char* name) {
    return ElementText(ChildElement(object, name));
}

const char* GetClassText(IXML_Node* object) { return DidlChildText(object, "upnp:class"); }

bool IsAudioItem(IXML_Node* object) { return IsAudioClass(GetClassText(object)); }

// Takes the first match in document order, or null when no audio item has the wanted title; it
// does not fall back to another item.
IXML_Node* ChooseAudioItem(IXML_Document* document, const char* wanted_title) {
    IXML_Node* root = DidlRoot(document);
    if (root == nullptr) return nullptr;
    for (IXML_Node* object = ixmlNode_getFirstChild(root); object != nullptr;
         object = ixmlNode_getNextSibling(object)) {
        if (IsElement(object) && IsAudioItem(object) && TitleAccepted(object, wanted_title))
            return object;
    }
    return nullptr;
}

// Adds to `out` without clearing it, so pages can be collected one after another. Objects without
// an id are skipped, and a valid root with no objects still gives true.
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

namespace {

// The streaming reading of one DIDL-Lite text (ReadDidlText). Depth 1 is the
// root, 2 an object, 3 an object's child element ("dc:title", "res"), whose
// text is what the document's tree holds as that element's first child: the
// first run of characters between markup that is not white space alone
// (written white space, a reference counts as text; comments only end a
// run), or a CDATA section, or nothing when a child element comes first.
class CDidlReader {
public:
    // Both arguments are held by reference and must outlive the reader. The text must also stay
    // unchanged, because RawEvent cuts pieces out of it by the parser's byte positions.
    CDidlReader(const std::string& text, std::vector<SDidlObject>& out) : text_(text), out_(out) {}

    // Makes one pass and is meant to be called once per reader, since the collected state is not
    // reset. On false neither `out_` nor `elements` has been touched.
    bool Read(uint32_t& elements) {
        // Line ends the tree keeps as written but XML reading changes.
        if (text_.find('\r') != std::string::npos) return false;
        // Namespaces read as the tree reads them: a prefix nobody declared
        // makes the text unreadable; names compare in their written form.
        XML_Parser parser = XML_ParserCreateNS(nullptr, kSeparator);
        if (parser == nullptr) return false;
        // Adds the prefix to each expanded name; without it Written could not tell "dc:title" from
        // a "title" under another prefix.
        XML_SetReturnNSTriplet(parser, 1);
        parser_ = parser;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &CDidlReader::Start, &CDidlReader::End);
        XML_SetCharacterDataHandler(parser, &CDidlReader::Characters);
        XML_SetCdataSectionHandler(parser, &CDidlReader::CdataStart, &CDidlReader::CdataEnd);
        XML_SetCommentHandler(parser, &CDidlReader::Comment);
        XML_SetProcessingInstructionHandler(parser, &CDidlReader::Unsure);
        XML_SetStartDoctypeDeclHandler(parser, &CDidlReader::Doctype);
        XML_SetXmlDeclHandler(parser, &CDidlReader::Declaration);
        const bool parsed =
            text_.size() <= static_cast<std::size_t>(INT32_MAX) &&
            XML_Parse(parser, text_.data(), static_cast<int>(text_.size()), 1) == XML_STATUS_OK;
        XML_ParserFree(parser);
        // A stopped parse, malformed XML and a missing root all end the same way, so a half-read
        // page never reaches the caller.
        if (!parsed || unsure_ || !root_seen_) return false;
        elements = elements_;
        for (SDidlObject& object : objects_) out_.push_back(std::move(object));
        return true;
    }

private:
    static CDidlReader& Self(void* user) { return *static_cast<CDidlReader*>(user); }

    // A control character that XML 1.0 forbids in documents, so it cannot be mistaken for part of
    // a namespace URI or a name.
    static constexpr XML_Char kSeparator = '\x01';
    // A name as written ("dc:title") from the parser's "URI, local name,
    // prefix" triplet.
    static const char* Written(const XML_Char* name, std::string& buffer) {
        // With | for the separator, "urn:x|title|dc" becomes "dc:title". A name in a default
        // namespace has two parts, "urn:x|res", and gives "res"; one in no namespace has no
        // separator and is returned as it is. The result may point into `buffer`, so it lasts
        // until the buffer is next changed.
        const char* first = std::strchr(name, kSeparator);
        if (first == nullptr) return name;
        const char* local = first + 1;
        const char* second = std::strchr(local, kSeparator);
        if (second == nullptr) return local;
        buffer.assign(second + 1);
        buffer += ':';
        buffer.append(local, second);
        return buffer.c_str();
    }

    void Stop() {
        unsure_ = true;
        XML_StopParser(parser_, XML_FALSE);
    }

    // The start tag's bytes as written (the handler's event).
    std::string_view RawEvent() const {
        const XML_Index at = XML_GetCurrentByteIndex(parser_);
        const int count = XML_GetCurrentByteCount(parser_);
        // An empty view means that the position is unknown or outside the text; callers then skip
        // their check of the raw bytes.
        if (at < 0 || count <= 0 || static_cast<std::size_t>(at) + count > text_.size()) return {};
        return std::string_view(text_).substr(static_cast<std::size_t>(at), count);
    }

    static const char* Attribute(const XML_Char** attributes, const char* name) {
        std::string buffer;
        for (const XML_Char** a = attributes; a != nullptr && a[0] != nullptr; a += 2)
            if (EqualsNoCase(Written(a[0], buffer), name)) return a[1];
        return nullptr;
    }

    // Ends the run of characters at markup: the first one that is not
    // written white space alone becomes the element's text.
    void EndRun() {
        // Character data can arrive in several calls, so the decision waits until markup closes
        // the run. In "<dc:title>  <!-- c -->Song</dc:title>" the comment ends a blank run, which
        // is dropped without deciding anything, and "Song" then becomes the text.
        if (depth_ != 3 || !in_run_) return;
        in_run_ = false;
        if (decided_) return;
        if (run_blank_) {
            run_.clear();
            return;
        }
        decided_ = true;
        text_of_child_ = std::move(run_);
        has_text_ = !text_of_child_.empty();
        run_.clear();
    }

    static void Start(void* user, const XML_Char* qualified, const XML_Char** attributes) {
        CDidlReader& r = Self(user);
        const char* name = Written(qualified, r.name_);
        // Must come before the depth changes: the run that ends here belongs to the enclosing
        // element, and EndRun acts at depth 3 alone.
        r.EndRun();
        ++r.depth_;
        if (r.depth_ <= 3) {
            // Attribute values XML reading changes (tabs and line ends become
            // spaces) the tree keeps as written.
            const std::string_view raw = r.RawEvent();
            // The whole start tag is searched, not just the values, so a line break between two
            // attributes also ends the reading. Deeper elements are exempt because their
            // attributes are not used.
            if (raw.find_first_of("\t\n") != std::string_view::npos) return r.Stop();
        }
        if (r.depth_ == 1) {
            r.root_seen_ = true;
            if (!EqualsNoCase(name, "DIDL-Lite")) r.Stop();
            return;
        }
        if (r.depth_ == 2) {
            // Counted before the id is looked at, so the total includes objects that are then left
            // out and can exceed the number of records delivered.
            ++r.elements_;
            r.object_ = SDidlObject{};
            r.title_.reset();
            r.class_.reset();
            const char* id = Attribute(attributes, "id");
            // Without an id the object's children are still parsed, since the XML must be followed
            // to its end, but End discards them.
            r.keep_ = id != nullptr && id[0] != '\0';
            if (!r.keep_) return;
            r.object_.id = id;
            const char* parent = Attribute(attributes, "parentID");
            r.object_.parentID = parent != nullptr ? parent : "";
            return;
        }
        if (r.depth_ == 3) {
            r.child_name_ = name;
            r.decided_ = false;
            r.has_text_ = false;
            r.in_run_ = false;
            r.in_cdata_ = false;
            r.text_of_child_.clear();
            r.resource_ = SDidlResource{};
            // Attributes are read now because expat lends them for the duration of this call,
            // while the address arrives later as text; the half-filled resource waits in
            // `resource_` until End.
            if (EqualsNoCase(name, "res")) {
                const char* protocol = Attribute(attributes, "protocolInfo");
                if (protocol != nullptr) r.resource_.protocolInfo = protocol;
                int64_t ms = 0;
                if (ParseDidlDuration(Attribute(attributes, "duration"), ms))
                    r.resource_.duration = ms;
                r.resource_.size = ParseSize(Attribute(attributes, "size"));
            }
            return;
        }
        // EndRun has already settled any text before this element, so an undecided child has none:
        // "<dc:title><b>x</b>Song</dc:title>" yields no title, and "Song" is ignored.
        if (r.depth_ == 4 && !r.decided_) r.decided_ = true;  // an element first: no text
    }

    static void End(void* user, const XML_Char*) {
        CDidlReader& r = Self(user);
        r.EndRun();
        if (r.depth_ == 3 && r.keep_) {
            // Null when the child had no text, so an empty later "dc:title" does not wipe out an
            // earlier one that had some.
            const char* text = r.has_text_ ? r.text_of_child_.c_str() : nullptr;
            if (text != nullptr) {
                // The last occurrence of an element wins.
                if (EqualsNoCase(r.child_name_.c_str(), "dc:title")) r.title_ = r.text_of_child_;
                if (EqualsNoCase(r.child_name_.c_str(), "upnp:class")) r.class_ = r.text_of_child_;
                if (EqualsNoCase(r.child_name_.c_str(), "res") && IsWebUrl(text)) {
                    r.resource_.url = r.text_of_child_;
                    r.object_.resources.push_back(std::move(r.resource_));
                }
            }
        } else if (r.depth_ == 2 && r.keep_) {
            r.object_.title = r.title_.has_value() ? *r.title_ : "-/-";
            r.object_.upnp_class = r.class_.has_value() ? *r.class_ : "";
            r.object_.kind = ClassifyUpnpClass(r.class_.has_value() ? r.class_->c_str() : nullptr);
            r.objects_.push_back(std::move(r.object_));
        }
        // Lowered last, because the tests above, EndRun included, need the depth of the element
        // being closed.
        --r.depth_;
    }

    static void Characters(void* user, const XML_Char* chars, int length) {
        CDidlReader& r = Self(user);
        // Counted at each depth, before the filter below, because an empty CDATA section stops the
        // reading wherever it stands.
        if (r.cdata_open_) r.cdata_chars_ += length;
        if (r.depth_ != 3 || (r.decided_ && !r.in_cdata_)) return;
        // CDATA is taken as it comes, with no test for blanks: a section holding just spaces is
        // text, while the same spaces written plainly are not.
        if (r.in_cdata_) {
            r.text_of_child_.append(chars, static_cast<std::size_t>(length));
            return;
        }
        if (!r.in_run_) {
            r.in_run_ = true;
            r.run_blank_ = true;
        }
        const std::string_view raw = r.RawEvent();
        // A reference reaches this handler as the character it stands for; the raw bytes are the
        // sole trace of it. A space written as "&#32;" therefore counts as text, while a typed one
        // does not.
        if (!raw.empty() && raw.front() == '&') r.run_blank_ = false;
        for (int i = 0; i < length && r.run_blank_; ++i) {
            const char c = chars[i];
            if (c != ' ' && c != '\t' && c != '\n') r.run_blank_ = false;
        }
        r.run_.append(chars, static_cast<std::size_t>(length));
    }

    static void CdataStart(void* user) {
        CDidlReader& r = Self(user);
        // Text before the section wins: in "<dc:title>A<![CDATA[B]]></dc:title>" this call settles
        // on "A", and the section is then passed over. A blank run before it is dropped and the
        // section becomes the text.
        r.EndRun();
        r.cdata_open_ = true;
        r.cdata_chars_ = 0;
        if (r.depth_ != 3 || r.decided_) return;
        r.decided_ = true;
        r.in_cdata_ = true;
        r.text_of_child_.clear();
    }

    static void CdataEnd(void* user) {
        CDidlReader& r = Self(user);
        r.cdata_open_ = false;
        // The tree's parser refuses an empty CDATA section, and the page
        // with it.
        if (r.cdata_chars_ == 0) return r.Stop();
        if (!r.in_cdata_) return;
        r.in_cdata_ = false;
        r.has_text_ = !r.text_of_child_.empty();
    }

    static void Comment(void* user, const XML_Char*) { Self(user).EndRun(); }
    static void Unsure(void* user, const XML_Char*, const XML_Char*) { Self(user).Stop(); }
    static void Doctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        Self(user).Stop();
    }
    // Only UTF-8 reads the same: the tree takes the bytes as they are.
    static void Declaration(void* user, const XML_Char*, const XML_Char* encoding, int) {
        // A declaration that names no encoding is accepted, as XML then defaults to UTF-8.
        if (encoding != nullptr && !EqualsNoCase(encoding, "UTF-8")) Self(user).Stop();
    }

    const std::string& text_;
    std::vector<SDidlObject>& out_;
    XML_Parser parser_ = nullptr;
    // Finished objects wait here and move to `out_` once the entire text has been accepted.
    std::vector<SDidlObject> objects_;
    uint32_t elements_ = 0;
    int depth_ = 0;
    bool root_seen_ = false;
    bool unsure_ = false;
    // The object being read: kept when it has an id.
    SDidlObject object_;
    bool keep_ = false;
    std::optional<std::string> title_, class_;
    // Its child element being read, and that child's text.
    std::string child_name_;
    std::string name_;  // the start tag's written name
    SDidlResource resource_;
    bool decided_ = false;  // the child's first node is known
    bool has_text_ = false;
    std::string text_of_child_;
    bool in_cdata_ = false;
    bool cdata_open_ = false;  // any CDATA section, and its length so far
    int64_t cdata_chars_ = 0;
    bool in_run_ = false;
    bool run_blank_ = true;
    std::string run_;
};

}  // namespace

// Resources are read in any case here, while ParseDidlObjects leaves that to its caller. True with
// no objects added is possible, for a root without children.
bool ReadDidlText(const std::string& text, std::vector<SDidlObject>& out, uint32_t& elements) {
    CDidlReader reader(text, out);
    return reader.Read(elements);
}

bool FindAlbumArtUri(IXML_Document* document, const char* wanted_title, std::string& out) {
    IXML_Node* item = ChooseAudioItem(document, wanted_title);
    if (item == nullptr) return false;
    // Looks at the chosen item's first art element alone; when that has no web address the search
    // ends, and `out` keeps its value.
    const char* art = DidlChildText(item, "upnp:albumArtURI");
    if (art == nullptr || !IsWebUrl(art)) return false;
    out = art;
    return true;
}

namespace {

namespace key = ovix::sfx::tag_key;

// Each audio item of the pages' DIDL documents in order, handed to `visit`
// until it answers false.
template <class Visit>
void ForEachAudioItem(const std::vector<IXML_Document*>& pages, Visit visit) {
    for (IXML_Document* page : pages) {
        // A null page or one with another root is passed over, so it adds nothing to the count of
        // items.
        IXML_Node* root = DidlRoot(page);
        if (root == nullptr) continue;
        for (IXML_Node* object = ixmlNode_getFirstChild(root); object != nullptr;
             object = ixmlNode_getNextSibling(object))
            if (IsElement(object) && IsAudioItem(object) && !visit(object)) return;
    }
}

// The chosen audio item over the pages and the number of audio items passed
// before it.
IXML_Node* ChooseAudioItemOfPages(const std::vector<IXML_Document*>& pages,
                                  const char* wanted_title, uint32_t& passed) {
    // Items of other classes are not counted. If the third audio item matches, `passed` is 2, from
    // which ReadTags derives track number 3; with no match it is the number of all audio items.
    passed = 0;
    IXML_Node* chosen = nullptr;
    ForEachAudioItem(pages, [&](IXML_Node* object) {
        if (TitleAccepted(object, wanted_title)) {
            chosen = object;
            return false;
        }
        ++passed;
        return true;
    });
    return chosen;
}

// What an artist element's "role" attributes make of it: 0 none or another
// role, 1 album artist, 2 composer; the last recognised role decides.
int ArtistRole(IXML_Node* element) {
    int role = 0;
    IXML_NamedNodeMap* attributes = ixmlNode_getAttributes(element);
    if (attributes == nullptr) return 0;
    const unsigned long count = ixmlNamedNodeMap_getLength(attributes);
    for (unsigned long i = 0; i < count; ++i) {
        IXML_Node* attribute = ixmlNamedNodeMap_item(attributes, i);
        if (attribute == nullptr || !EqualsNoCase(ixmlNode_getNodeName(attribute), "role")) {
            continue;
        }
        const char* value = ixmlNode_getNodeValue(attribute);
        if (EqualsNoCase(value, "AlbumArtist")) role = 1;
        if (EqualsNoCase(value, "Composer")) role = 2;
    }
    // The map is allocated by ixmlNode_getAttributes and must be released here; the attribute
    // nodes themselves stay with the element.
    ixmlNamedNodeMap_free(attributes);
    return role;
}

// Reads leading digits, so "3/12" gives 3. Callers cannot tell an unreadable text from a real 0,
// and ReadTags treats both as not given.
uint32_t ParseDidlNumber(const char* text) {
    if (text == nullptr) return 0;
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || end == text || text[0] == '-') return 0;
    return static_cast<uint32_t>(value);
}

}  // namespace

bool AddTagText(ovix::sfx::ITagCollection* tags, const char* tag_key, const char* text) {
    if (tags == nullptr || tag_key == nullptr || text == nullptr) return false;
    ovix::sfx::STagItem item{};
    item.name = tag_key;
    item.kind = ovix::sfx::kTagKindText;
    item.data = text;
    // The size includes the terminating zero: "Song" is passed as 5 bytes.
    item.size = static_cast<uint32_t>(std::strlen(text) + 1);
    item.flags = ovix::sfx::kTagNameBorrowed;
    // A later value of the same key replaces the earlier one.
    tags->Remove(tag_key);
    return tags->Add(&item) == 0;
}

bool ReadTags(const std::vector<IXML_Document*>& pages, const char* wanted_title,
              ovix::sfx::ITagCollection* tags) {
    // Elements are handled in document order and AddTagText replaces, so the last title, album or
    // genre wins. The artist, track number and disc tags depend on more than one element and are
    // settled after the walk.
    if (tags == nullptr) return false;
    uint32_t passed = 0;
    IXML_Node* object = ChooseAudioItemOfPages(pages, wanted_title, passed);
    if (object == nullptr) return false;
    const char* artist = nullptr;
    const char* creator = nullptr;
    const char* album_artist = nullptr;
    const char* composer = nullptr;
    bool track_given = false;
    uint32_t disc = 0, discs = 0;
    ForEachChildText(object, [&](const char* name, const char* text, IXML_Node* child) {
        if (EqualsNoCase(name, "dc:title")) {
            AddTagText(tags, key::kTitle, text);
        } else if (EqualsNoCase(name, "dc:creator")) {
            creator = text;
        } else if (EqualsNoCase(name, "upnp:artist") || EqualsNoCase(name, "upnp:author")) {
            // Only an artist without a recognised role becomes a candidate for the main artist;
            // the other two go to their own tags and are remembered as substitutes.
            switch (ArtistRole(child)) {
                case 1:
                    AddTagText(tags, key::kPerformer, text);
                    album_artist = text;
                    break;
                case 2:
                    AddTagText(tags, key::kComposer, text);
                    composer = text;
                    break;
                default:
                    artist = text;
                    break;
            }
        } else if (EqualsNoCase(name, "upnp:album")) {
            AddTagText(tags, key::kAlbum, text);
        } else if (EqualsNoCase(name, "upnp:albumArtist") ||
                   EqualsNoCase(name, "microsoft:artistAlbumArtist") ||
                   EqualsNoCase(name, "microsoft:artistPerformer")) {
            AddTagText(tags, key::kPerformer, text);
            album_artist = text;
        } else if (EqualsNoCase(name, "dc:date")) {
            // Keeps the year: "1997-05-01" becomes "1997", and a shorter text is taken whole.
            const std::string year(text, std::min<std::size_t>(std::strlen(text), 4));
            AddTagText(tags, key::kDate, year.c_str());
        } else if (EqualsNoCase(name, "upnp:genre")) {
            AddTagText(tags, key::kGenre, text);
        } else if (EqualsNoCase(name, "upnp:originalTrackNumber")) {
            AddTagText(tags, key::kTrackNumber, text);
            track_given = true;
        } else if (EqualsNoCase(name, "upnp:originalDiscNumber")) {
            disc = ParseDidlNumber(text);
        } else if (EqualsNoCase(name, "upnp:originalDiscCount")) {
            discs = ParseDidlNumber(text);
        } else if (EqualsNoCase(name, "upnp:lyricsURI")) {
            AddTagText(tags, key::kLyrics, text);
        } else if (EqualsNoCase(name, "upnp:longDescription")) {
            AddTagText(tags, key::kDescription, text);
        }
    });
    // The first name present wins, in this order. An item with just a dc:creator thus gets that as
    // its artist, and a composer is used when nothing else was given.
    for (const char* candidate : {artist, creator, album_artist, composer}) {
        if (candidate != nullptr) {
            AddTagText(tags, key::kArtist, candidate);
            break;
        }
    }
    // Falls back to the item's place among the audio items of all pages, which is right only if
    // the pages are passed from the first one on and in order.
    if (!track_given) AddTagText(tags, key::kTrackNumber, std::to_string(passed + 1).c_str());
    // Disc 1 of 2 gives "1/2". Without a disc number the tag is left out, even when a count was
    // given.
    if (disc != 0) {
        const std::string set = std::to_string(disc) + "/" + std::to_string(discs);
        AddTagText(tags, key::kPartOfSet, set.c_str());
    }
    return true;
}

bool FillPlaylistFile(const std::vector<IXML_Document*>& pages, CPlaylistFile& list,
                      bool album_artist_first) {
    bool several_artists = false;
    bool made = false;
    const CPlaylistFile::SEntry* previous = nullptr;
    bool failed = false;
    ForEachAudioItem(pages, [&](IXML_Node* object) {
        const char* title = DidlChildText(object, "dc:title");
        // Items without a title or a usable address are skipped and take no number, so the entries
        // stay numbered without gaps.
        if (title == nullptr) return true;
        SDidlObject record;
        record.ReadResources(object);
        if (record.resources.empty()) return true;
        // New entries go after those already in the list: with five present, the next has index 5
        // and number 6.
        const std::size_t index = list.entries.size();
        CPlaylistFile::SEntry* entry = CPlaylistFile::SetEntry(list.entries, index);
        if (entry == nullptr) {
            // Ends the walk and makes the function return false; entries added up to then stay in
            // the list.
            failed = true;
            return false;
        }
        entry->title = title;
        entry->number = static_cast<int32_t>(index + 1);
        // A server may offer several forms of one track; the first with a web address supplies
        // both path and duration, so the two belong together.
        entry->duration = record.resources.front().duration;
        entry->path = record.resources.front().url;
        std::string album_artist;
        ForEachChildText(object, [&](const char* name, const char* text, IXML_Node*) {
            if (EqualsNoCase(name, "upnp:artist")) entry->artist = text;
            if (EqualsNoCase(name, "upnp:album")) entry->album = text;
            if (EqualsNoCase(name, "upnp:albumArtist")) album_artist = text;
            if (EqualsNoCase(name, "upnp:originalTrackNumber")) {
                // The field holds 16 bits, so a larger number keeps its low part: 65537 becomes 1.
                entry->track = static_cast<uint16_t>(ParseDidlNumber(text) & 0xFFFF);
            }
        });
        // The album artist replaces the track's artist when the caller prefers it, and otherwise
        // just fills a gap. This must precede the comparison below, which works on the final
        // artist.
        if ((album_artist_first || entry->artist.empty()) && !album_artist.empty()) {
            entry->artist = album_artist;
        }
        if (previous != nullptr && !previous->artist.empty() && !entry->artist.empty() &&
            previous->artist != entry->artist) {
            several_artists = true;
        }
        previous = entry;
        made = true;
        return true;
    });
    if (failed) return false;
    // `made` is set together with `previous`, so the pointer is not null here. When no entry was
    // added, the list's performer is left alone.
    if (made && !several_artists) list.performer = previous->artist;
    // Entries that were in the list before the call count too, so true does not prove that these
    // pages added any.
    return !list.entries.empty();
}

}  // namespace ovix::mp::upnp
