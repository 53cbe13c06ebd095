// The XML playlists: ASX and WMX, XSPF, and WPL (a SMIL document), parsed by
// TinyXML. Element and attribute names are matched without regard to ASCII
// case, except the fixed paths XSPF and SMIL are found by ("playlist" with
// "trackList", "smil" with "head", "body" and "seq").
#include <tinyxml.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "kinds/file_kinds.h"
#include "oxalib/file.h"
#include "oxalib/fstring.h"
#include "oxalib/text.h"
#include "playlists/playlist_reader.h"
#include "util/documents/xml.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

// Playlists are small; a document past this is not one, and its size would
// only be memory taken from the player.
constexpr std::size_t kMaxDocument = 64u << 20;
// The size of one read, and also the bound below which ReadAsx tries a document that does not
// parse as a plain list.
constexpr uint32_t kBlock = 4096;

// The type is tested first because Value() of a text or comment node is its content, so a text
// "title" would otherwise pass for an element of that name.
bool NameIs(const TiXmlNode* node, const char* name) {
    return node != nullptr && node->Type() == TiXmlNode::TINYXML_ELEMENT &&
           oxa::strings::equals_nocase(node->Value(), name);
}

// The value of the element's first child node; false (field unchanged) for
// an element without children.
bool TextOf(const TiXmlElement* element, std::string& out) {
    // Only the first child counts: of a text followed by a nested element, just the text before
    // that element is taken.
    const TiXmlNode* child = element->FirstChild();
    if (child == nullptr) return false;
    out = child->Value();
    return true;
}

// The answer may be null. ClockTime and InfoLink accept that; the other callers test for it before
// they use the value.
const char* Attribute(TiXmlElement* element, const char* name) {
    return util::GetXmlAttributeNoCase(element, name);
}

// A "moreinfo" link without its trailing "/".
std::string InfoLink(const char* href) {
    // A missing link becomes an empty string, which lets a later "moreinfo" of an entry still fill
    // infoUrl.
    std::string link = href != nullptr ? href : "";
    while (!link.empty() && link.back() == '/') link.pop_back();
    return link;
}

// "h:m:s" with an optional fraction of the seconds; anything else is 0.
int64_t ClockTime(const char* text) {
    if (text == nullptr) return 0;
    std::vector<std::string> fields;
    util::SplitString(text, ':', fields);
    if (fields.size() != 3) return 0;
    int64_t ms = 0;
    const std::size_t point = fields[2].find('.');
    // The digits after the point are scaled to milliseconds by their count: "0:03:25.5" passes on
    // 500, "0:03:25.25" passes on 250, and three digits are taken as they are.
    if (point != std::string::npos) {
        const std::string fraction = fields[2].substr(point + 1);
        ms = oxa::strings::to_int64(fraction.c_str());
        if (fraction.size() == 1) {
            ms *= 100;
        } else if (fraction.size() == 2) {
            ms *= 10;
        }
    }
    return reading::ClockToMs(oxa::strings::to_int64(fields[0].c_str()),
                              oxa::strings::to_int64(fields[1].c_str()),
                              oxa::strings::to_int64(fields[2].c_str()), ms);
}

// The stream's bytes, folded into the record's checksum block by block.
struct SDocument {
    std::string bytes;
    // ReadAsx uses this to tell a document that came in one read from a longer one.
    int reads = 0;  // reads that gave bytes
};

// Gathers the whole stream, since the parser needs the document in one piece. An empty stream also
// answers true, with no bytes and no reads; whether that is a playlist is left to the parser.
bool ReadDocument(ovix::IFile* file, CPlaylistFile& list, bool checksum, SDocument& out) {
    char block[kBlock];
    for (;;) {
        const uint32_t got = file->Read(block, kBlock);
        if (got == 0) break;
        ++out.reads;
        // Checked before the block is appended, so the kept bytes never pass kMaxDocument. The
        // callers take false as a failed read of the whole list.
        if (out.bytes.size() + got > kMaxDocument) return false;
        // The checksum covers the bytes as they come from the stream, before PrepareText changes
        // the encoding or the line ends.
        if (checksum) list.UpdateChecksum(block, got);
        out.bytes.append(block, got);
        if (file->IsEof()) break;
    }
    return true;
}

// TinyXML reads UTF-8 and 8-bit text; a UTF-16 document with its mark is
// handed over as UTF-8 with a UTF-8 mark. Line ends become LF, as TinyXML's
// own file loading does.
std::string PrepareText(const std::string& bytes) {
    std::string text;
    if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                              (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
        const bool little = bytes[0] == '\xFF';
        std::basic_string<unsigned short> units;
        // Starts behind the two bytes of the mark and takes whole pairs only; an odd last byte is
        // left out.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const auto a = static_cast<unsigned char>(bytes[i]);
            const auto b = static_cast<unsigned char>(bytes[i + 1]);
            units.push_back(static_cast<unsigned short>(little ? (a | b << 8) : (a << 8 | b)));
        }
        // With this mark TinyXML settles on UTF-8 before it meets the encoding named in the XML
        // declaration, which would still speak of UTF-16.
        text = "\xEF\xBB\xBF";
        std::string utf8;
        util::AssignUtf16AsUtf8(utf8, units.data(), static_cast<int>(units.size()));
        text += utf8;
    } else {
        text = bytes;
    }
    std::string out;
    // The result is never longer than the text: CR LF shrinks to one LF and a lone CR is replaced
    // one for one.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// False for a document that does not parse or nests too deep (util/documents/xml.h):
// the list is damaged.
bool LoadDocument(TiXmlDocument& document, const std::string& bytes) {
    return util::ParseXmlDocument(document, PrepareText(bytes), TIXML_DEFAULT_ENCODING);
}

}  // namespace

// Builds one entry from an "entry" element and appends it to the caller's list, not to entries, so
// that ReadAsx can still reorder them. An entry without a usable "ref" is appended too, with its
// path and number left at their defaults.
bool CPlaylistFile::ReadAsxEntry(TiXmlElement* element, EntryList& added) {
    std::unique_ptr<SEntry> entry(new (std::nothrow) SEntry());
    if (!entry) return false;
    // The 1-based place in the document. It is fixed here, so the number keeps the document's
    // order even after ReadAsx has moved the "mms" links forward.
    const int32_t position = static_cast<int32_t>(added.size()) + 1;
    for (TiXmlElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (NameIs(child, "title")) {
            TextOf(child, entry->title);
        } else if (NameIs(child, "author")) {
            TextOf(child, entry->artist);
        } else if (NameIs(child, "ref")) {
            const char* href = Attribute(child, "href");
            if (href != nullptr) {
                // Each further "ref" with an "href" overwrites the path, so the last one of the
                // entry is the one that plays.
                entry->path = reading::EntryPath(href);
                entry->number = position;
            }
        } else if (NameIs(child, "moreinfo")) {
            // An entry's link only fills a gap, while a "moreinfo" directly under the root always
            // replaces what is there.
            if (infoUrl.empty()) infoUrl = InfoLink(Attribute(child, "href"));
        } else if (NameIs(child, "duration")) {
            entry->duration = ClockTime(Attribute(child, "value"));
        } else if (NameIs(child, "starttime")) {
            entry->start = ClockTime(Attribute(child, "value"));
            entry->pregapStart = 0;
            // Set even when the time reads as 0, so a start at zero can be told from an entry
            // without a "starttime".
            entry->hasPosition = 1;
        }
    }
    try {
        added.push_back(std::move(entry));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Parses the document, collects the entries in a list of its own and moves them into entries at
// the end. A failure among the entries therefore adds none of them, though title, performer or
// infoUrl may already be set.
bool CPlaylistFile::ReadAsx(ovix::IFile* file, const std::string& path) {
    SDocument source;
    if (!ReadDocument(file, *this, KeepsChecksum(), source)) return false;
    TiXmlDocument document;
    // A text of 3000 bytes that came in a single read is tried again as M3U from the start of the
    // stream; one of 4096 bytes or more, or one that came in several reads, is reported as
    // damaged.
    if (!LoadDocument(document, source.bytes)) {
        // A short file that is no XML is often a plain list saved as ASX.
        if (source.reads <= 1 && source.bytes.size() < kBlock && file->Seek(0, ovix::kSeekBegin))
            return ReadM3U(file, path);
        return false;
    }
    TiXmlElement* root = nullptr;
    for (TiXmlNode* node = document.FirstChild(); node != nullptr; node = node->NextSibling()) {
        if (NameIs(node, "asx")) {
            root = node->ToElement();
            break;
        }
    }
    // A document that parses but has no "asx" element at its top level counts as an empty list,
    // not as a failure.
    if (root == nullptr) return true;
    EntryList added;
    for (TiXmlElement* child = root->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (NameIs(child, "title")) {
            TextOf(child, title);
        } else if (NameIs(child, "author")) {
            TextOf(child, performer);
        } else if (NameIs(child, "moreinfo")) {
            infoUrl = InfoLink(Attribute(child, "href"));
        } else if (NameIs(child, "entry")) {
            if (!ReadAsxEntry(child, added)) return false;
        }
    }
    // Stream servers list their "mms" links first.
    try {
        // The first pass moves the "mms" entries, the second the rest, each in document order:
        // http A, mms B, http C becomes B, A, C. Moved entries leave null pointers behind, which
        // the second pass skips.
        for (int pass = 0; pass < 2; ++pass) {
            for (auto& entry : added) {
                if (!entry) continue;
                const bool mms = oxa::strings::starts_with_nocase(entry->path, "mms");
                if (mms == (pass == 0)) entries.push_back(std::move(entry));
            }
        }
    } catch (const std::exception&) {
        return false;
    }
    // The answer is not needed: when nothing is expanded, the single entry stays as it was. It has
    // to run before entryCount is taken, because it may replace that entry with several.
    if (entries.size() == 1 && entries[0]->title.empty()) ExpandGeneratedAsx(entries[0]->path);
    entryCount = static_cast<int32_t>(entries.size());
    return true;
}

// Opens the link of a lone untitled entry as a further ASX list and takes over its entries. Every
// check that can refuse comes before entries is cleared, so a false answer leaves this list
// untouched.
bool CPlaylistFile::ExpandGeneratedAsx(const std::string& url) {
    if (url.find("generate") == std::string::npos) return false;
    const reading::SListSource* own = reading::CurrentList();
    if (own == nullptr || !reading::MayOpenNested(*own, url)) return false;
    CPlaylistFile generated;
    generated.kind = kFileKindAsx;
    // Of this list's flags only kLibraryImport is handed down to the nested one.
    generated.flags = flags & kLibraryImport;
    if (!generated.Open(url, url, nullptr) || generated.entries.empty()) return false;
    // ReadAsx passes the path of entries[0] by reference, so url is gone after this line and must
    // not be used below it.
    entries.clear();
    for (auto& entry : generated.entries) {
        if (entry) entries.push_back(std::move(entry));
    }
    generated.entries.clear();
    // Values of the outer list win; the nested list only fills those that are still empty.
    if (title.empty()) title = generated.title;
    if (performer.empty()) performer = generated.performer;
    if (infoUrl.empty()) infoUrl = generated.infoUrl;
    return true;
}

// Needs "playlist" with a "trackList" in it, else the list fails. The list's own fields are read
// from the children of "playlist" first, then each "track" becomes an entry, even one without a
// location.
bool CPlaylistFile::ReadXspf(ovix::IFile* file) {
    SDocument source;
    if (!ReadDocument(file, *this, KeepsChecksum(), source)) return false;
    TiXmlDocument document;
    if (!LoadDocument(document, source.bytes)) return false;
    TiXmlElement* playlist = document.FirstChildElement("playlist");
    TiXmlElement* tracks = playlist != nullptr ? playlist->FirstChildElement("trackList") : nullptr;
    if (tracks == nullptr) return false;
    for (TiXmlElement* child = playlist->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (NameIs(child, "title")) {
            TextOf(child, title);
        } else if (NameIs(child, "creator")) {
            TextOf(child, performer);
        } else if (NameIs(child, "date")) {
            TextOf(child, date);
        }
    }
    for (TiXmlElement* track = tracks->FirstChildElement(); track != nullptr;
         track = track->NextSiblingElement()) {
        if (!NameIs(track, "track")) continue;
        // The index is one past the last entry, so this asks for a new one; afterwards
        // entries.size() is the track's 1-based position.
        SEntry* entry = GetOrCreateEntry(entries, entries.size());
        if (entry == nullptr) return false;
        // The position is only the default: a "tracknum" with a value replaces it, and one without
        // any child leaves it standing.
        entry->number = static_cast<int32_t>(entries.size());
        std::string text;
        for (TiXmlElement* field = track->FirstChildElement(); field != nullptr;
             field = field->NextSiblingElement()) {
            if (NameIs(field, "title")) {
                TextOf(field, entry->title);
            } else if (NameIs(field, "location")) {
                // A URI reference: "sub%20dir/a.flac" names "sub dir/a.flac".
                if (TextOf(field, text)) entry->path = reading::UriReferencePath(text);
            } else if (NameIs(field, "duration")) {
                // XSPF gives the duration in milliseconds, so the number is stored without
                // conversion, unlike the clock times of ASX.
                if (TextOf(field, text)) entry->duration = oxa::strings::to_int64(text.c_str());
            } else if (NameIs(field, "tracknum")) {
                if (TextOf(field, text))
                    entry->number = text.empty() ? 1 : oxa::strings::to_int32(text.c_str());
            }
        }
    }
    entryCount = static_cast<int32_t>(entries.size());
    return true;
}

// Both "head" and a "seq" inside "body" must be there. Only "media" elements directly under the
// first "seq" are read; those in nested elements are passed over.
bool CPlaylistFile::ReadSmil(ovix::IFile* file) {
    SDocument source;
    if (!ReadDocument(file, *this, KeepsChecksum(), source)) return false;
    TiXmlDocument document;
    if (!LoadDocument(document, source.bytes)) return false;
    TiXmlElement* smil = document.FirstChildElement("smil");
    TiXmlElement* head = smil != nullptr ? smil->FirstChildElement("head") : nullptr;
    TiXmlElement* body = smil != nullptr ? smil->FirstChildElement("body") : nullptr;
    TiXmlElement* seq = body != nullptr ? body->FirstChildElement("seq") : nullptr;
    if (head == nullptr || seq == nullptr) return false;
    // The element values wait here until the whole head is read, so an author from a "meta" wins
    // over an "author" element whichever comes first.
    std::string held_title;
    std::string held_author;
    for (TiXmlElement* child = head->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (NameIs(child, "title")) {
            TextOf(child, held_title);
        } else if (NameIs(child, "author")) {
            TextOf(child, held_author);
        } else if (NameIs(child, "meta")) {
            const char* meta = Attribute(child, "name");
            const char* content = Attribute(child, "content");
            if (meta == nullptr || content == nullptr) continue;
            if (oxa::strings::equals_nocase(meta, "author")) performer = content;
            if (oxa::strings::equals_nocase(meta, "genre")) genre = content;
        }
    }
    if (title.empty()) title = held_title;
    if (performer.empty()) performer = held_author;
    for (TiXmlElement* media = seq->FirstChildElement(); media != nullptr;
         media = media->NextSiblingElement()) {
        if (!NameIs(media, "media")) continue;
        const char* src = Attribute(media, "src");
        // Skipped before an entry is made, so the numbers have no gaps: when the second of three
        // media lacks "src", the others become 1 and 2.
        if (src == nullptr) continue;
        SEntry* entry = GetOrCreateEntry(entries, entries.size());
        if (entry == nullptr) return false;
        entry->number = static_cast<int32_t>(entries.size());
        entry->path = reading::EntryPath(src);
    }
    entryCount = static_cast<int32_t>(entries.size());
    return true;
}

}  // namespace ovix::mp
