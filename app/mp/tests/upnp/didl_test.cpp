// DIDL-Lite reading: object kinds, audio classes, titles, resources with
// their durations and sizes, the addresses a listing may hand on, album art,
// DLNA profile names, an item's tags and a playlist container's entries.
#include "upnp/didl.h"

#include <gtest/gtest.h>
#include <ixml.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sfx/tag_collection.h"
#include "tracks/playlist_record.h"
#include "util/ids.h"

namespace ovix::mp::upnp {
namespace {

// Owns a parsed document.
struct Doc {
    // Null means that the text did not parse. Objects read from the tree copy their strings, but
    // the pointers given to ReadTags and FillPlaylistFile stay owned here, so a Doc must live
    // until those calls return.
    IXML_Document* doc = nullptr;
    explicit Doc(const std::string& text) {
        // Resetting the pointer on failure keeps the destructor from freeing whatever the parser
        // may have left in it.
        if (ixmlParseBufferEx(text.c_str(), &doc) != IXML_SUCCESS) doc = nullptr;
    }
    ~Doc() {
        if (doc != nullptr) ixmlDocument_free(doc);
    }
};

// Declares the default, "dc" and "upnp" namespaces that the fragments use; ReadDidlText refuses a
// prefix without a declaration. The objects are inserted unescaped, so a test can pass broken
// markup on purpose, and has to write "&amp;" itself where it wants an ampersand.
std::string Didl(const std::string& objects) {
    return "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">" +
           objects + "</DIDL-Lite>";
}

TEST(DidlClass, KindsAndAudioItems) {
    struct Case {
        const char* upnp_class;
        int32_t kind;
        bool audio;
    } cases[] = {
        {"object.item.audioItem.musicTrack", kDidlItem, true},
        {"OBJECT.ITEM.AUDIOITEM.MUSICTRACK", kDidlItem, true},
        {"object.item.audioItem.musicTrack.x", kDidlItem, false},
        {"object.item.audioItem", kDidlItem, true},
        {"object.item.audioItem.audioBroadcast", kDidlItem, true},
        {"object.item.videoItem", kDidlItem, false},
        {"object.container.playlistContainer", kDidlItem, false},
        {"object.container.album.musicAlbum", kDidlContainer, false},
        {"object.container", kDidlContainer, false},
        {"object.other", kDidlOther, false},
        {"object.ite", kDidlOther, false},
        {"", kDidlOther, false},
        {nullptr, kDidlOther, false},
    };
    // Kind goes by the start of the class, audio by the whole name: "musicTrack.x" is still an
    // item but not audio. A playlistContainer is classed as an item although its name starts like
    // a container's, and "object.ite" is too short to be either. Both functions ignore case and
    // accept null.
    for (const Case& c : cases) {
        const char* name = c.upnp_class != nullptr ? c.upnp_class : "(null)";
        EXPECT_EQ(ClassifyUpnpClass(c.upnp_class), c.kind) << name;
        EXPECT_EQ(IsAudioClass(c.upnp_class), c.audio) << name;
    }
}

TEST(DidlDuration, ThreeFieldsWithFractions) {
    struct Case {
        const char* text;
        bool ok;
        int64_t ms;
    } cases[] = {
        {"1:02:03", true, 3723000},    {"1:02:03.07", true, 3723070}, {"0:03:25.5", true, 205500},
        {"0:03:25.250", true, 205250}, {"62:03", false, 0},           {"", false, 0},
        {"0:00:00.000", true, 0},
    };
    // The fraction is a decimal part of a second, not a count of milliseconds: ".07" is 70 ms,
    // ".5" is 500 and ".250" is 250. So "1:02:03.07" is 3600 + 120 + 3 seconds and 70 ms, 3723070.
    // Two fields, as in "62:03", are refused rather than read as minutes and seconds.
    for (const Case& c : cases) {
        int64_t ms = 0;
        EXPECT_EQ(ParseDidlDuration(c.text, ms), c.ok) << c.text;
        // The value is compared after a success only; on failure the return value is what counts.
        if (c.ok) {
            EXPECT_EQ(ms, c.ms) << c.text;
        }
    }
}

TEST(DidlProfile, NamesByTypeAndRate) {
    struct Case {
        const char* mime;
        uint32_t rate;
        const char* profile;
    } cases[] = {
        {"audio/mpeg", 44100, "MP3"},
        {"audio/mpeg", 22050, "MP3X"},
        {"AUDIO/X-MP3", 32000, "MP3"},
        {"audio/ogg", 8000, "OGG"},
        {"audio/x-flac", 96000, "FLAC"},
        {"audio/wav", 44100, "WAV"},
        {"audio/L16;rate=22050;channels=2", 22050, "LPCM_low"},
        {"audio/L24;rate=96000", 96000, "LPCM"},
        {"audio/aac", 44100, nullptr},
        {nullptr, 44100, nullptr},
    };
    // The rate matters for MP3 and LPCM: 22050 Hz gives the low-rate names "MP3X" and "LPCM_low",
    // while 32000 Hz is already plain "MP3". OGG keeps its name even at 8000 Hz. Parameters after
    // the type, such as ";rate=22050", do not stop the match; the rate is passed separately.
    for (const Case& c : cases) {
        const char* got = DlnaProfileName(c.mime, c.rate);
        const char* name = c.mime != nullptr ? c.mime : "(null)";
        // Null is the answer for a type without a profile, so a caller has to test for it before
        // using the name as a string.
        if (c.profile == nullptr) {
            EXPECT_EQ(got, nullptr) << name;
        } else {
            ASSERT_NE(got, nullptr) << name;
            EXPECT_STREQ(got, c.profile) << name;
        }
    }
}

TEST(DidlObjects, AttributesTitlesAndResources) {
    const std::string text = Didl(
        "<container id=\"1\" parentID=\"0\"><dc:title>Music</dc:title>"
        "<upnp:class>object.container.storageFolder</upnp:class></container>"
        "<item id=\"\" parentID=\"1\"><dc:title>no id</dc:title></item>"
        "<item parentID=\"1\"><dc:title>no id at all</dc:title></item>"
        "<item ID=\"2\" parentid=\"1\"><upnp:class>object.item.audioItem.musicTrack</upnp:class>"
        "<RES protocolInfo=\"http-get:*:audio/flac:*\" duration=\"0:03:25.5\" size=\"0x10\">"
        "http://10.99.0.2:8200/MediaItems/2.flac</RES>"
        "<res protocolInfo=\"http-get:*:audio/mpeg:*\" size=\"oops\" duration=\"03:25\">"
        "HTTPS://host/x.mp3</res>"
        "<res>file:///etc/passwd</res><res>smb://host/share/a.flac</res>"
        "<res>javascript:alert(1)</res><res>http://</res><res></res></item>"
        "<item id=\"3\"><dc:title>first</dc:title><dc:title>last</dc:title>"
        "<upnp:class>object.container.playlistContainer</upnp:class></item>"
        "text between objects"
        "<item id=\"4\"><dc:title></dc:title></item>");
    Doc doc(text);
    ASSERT_NE(doc.doc, nullptr);
    std::vector<SDidlObject> objects;
    ASSERT_TRUE(ParseDidlObjects(doc.doc, true, objects));
    // Six objects are written but four come back: the item with an empty id and the one without an
    // id are dropped, and the loose text between objects is ignored. The indexes below count the
    // objects that are kept.
    ASSERT_EQ(objects.size(), 4u);

    EXPECT_EQ(objects[0].id, "1");
    EXPECT_EQ(objects[0].parentID, "0");
    EXPECT_EQ(objects[0].title, "Music");
    EXPECT_EQ(objects[0].kind, kDidlContainer);
    EXPECT_TRUE(objects[0].resources.empty());

    // This item writes "ID", "parentid" and "RES", so these checks also show that attribute and
    // element names are matched ignoring case.
    EXPECT_EQ(objects[1].id, "2");
    EXPECT_EQ(objects[1].parentID, "1");
    // A missing title and an empty one, as in the last item, both read as the placeholder "-/-",
    // so a title is never blank here.
    EXPECT_EQ(objects[1].title, "-/-");
    EXPECT_EQ(objects[1].kind, kDidlItem);
    // Only the http(s) addresses count.
    ASSERT_EQ(objects[1].resources.size(), 2u);
    EXPECT_EQ(objects[1].resources[0].url, "http://10.99.0.2:8200/MediaItems/2.flac");
    EXPECT_EQ(objects[1].resources[0].protocolInfo, "http-get:*:audio/flac:*");
    // 3 minutes 25.5 seconds in milliseconds. The size beside it is written "0x10", which is read
    // as hexadecimal.
    EXPECT_EQ(objects[1].resources[0].duration, 205500);
    EXPECT_EQ(objects[1].resources[0].size, 16u);
    EXPECT_EQ(objects[1].resources[1].url, "HTTPS://host/x.mp3");
    // A duration of two fields and a size that is no number become 0; the resource itself is kept,
    // because its address is good.
    EXPECT_EQ(objects[1].resources[1].duration, 0);
    EXPECT_EQ(objects[1].resources[1].size, 0u);

    // When an element is repeated the last one wins.
    EXPECT_EQ(objects[2].title, "last");
    EXPECT_EQ(objects[2].kind, kDidlItem);
    EXPECT_EQ(objects[3].title, "-/-");

    // Without resources the objects are the same, their resources empty.
    std::vector<SDidlObject> bare;
    ASSERT_TRUE(ParseDidlObjects(doc.doc, false, bare));
    ASSERT_EQ(bare.size(), 4u);
    EXPECT_TRUE(bare[1].resources.empty());
}

TEST(DidlObjects, RootMustBeDidlLite) {
    Doc other("<DIDL><item id=\"1\"/></DIDL>");
    std::vector<SDidlObject> objects;
    EXPECT_FALSE(ParseDidlObjects(other.doc, true, objects));
    // A null document is refused like a wrong root, so the result of a failed parse can be passed
    // in directly.
    EXPECT_FALSE(ParseDidlObjects(nullptr, true, objects));
    Doc empty(Didl(""));
    // A listing without objects is a success: the return value speaks of the root element, not of
    // whether anything was found.
    EXPECT_TRUE(ParseDidlObjects(empty.doc, true, objects));
    EXPECT_TRUE(objects.empty());
    Doc upper("<didl-lite><item id=\"7\"/></didl-lite>");
    // The root's name is compared ignoring case and needs no namespace.
    EXPECT_TRUE(ParseDidlObjects(upper.doc, true, objects));
    EXPECT_EQ(objects.size(), 1u);
}

// The objects as libupnp's tree parser gives them through ParseDidlObjects,
// one line each (id, parent, kind, class, title, then every resource).
std::string Described(const std::vector<SDidlObject>& objects) {
    std::string text;
    for (const SDidlObject& o : objects) {
        // The comparison in ReadsAsTheTreeDoes sees just what is written here. A field added to
        // SDidlObject or SDidlResource has to be added as well, or a difference in it between the
        // two readers goes unnoticed.
        text += "[" + o.id + "|" + o.parentID + "|" + std::to_string(o.kind) + "|" + o.upnp_class +
                "|" + o.title + "]";
        for (const SDidlResource& r : o.resources)
            text += " <" + r.url + "|" + r.protocolInfo + "|" + std::to_string(r.duration) + "|" +
                    std::to_string(r.size) + ">";
        text += "\n";
    }
    return text;
}

// Gives the expected value for the element count of ReadDidlText. It counts the root's element
// children whatever their name and whether or not they have an id, so it can exceed the number of
// objects: the listing with a container, two items without a usable id and one good item has 4
// elements but 2 objects.
uint32_t RootElements(IXML_Document* doc) {
    uint32_t count = 0;
    IXML_Node* root = DidlRoot(doc);
    for (IXML_Node* n = root != nullptr ? ixmlNode_getFirstChild(root) : nullptr; n != nullptr;
         n = ixmlNode_getNextSibling(n))
        count += ixmlNode_getNodeType(n) == eELEMENT_NODE ? 1 : 0;
    return count;
}

// The streaming reading of a listing's text gives what the tree gives, down
// to the white space, references, CDATA and comments of an element's text,
// and says when it cannot be sure of that.
TEST(DidlText, ReadsAsTheTreeDoes) {
    const std::string track =
        "<upnp:class>object.item.audioItem.musicTrack</upnp:class>"
        "<res protocolInfo=\"http-get:*:audio/flac:*\" duration=\"0:01:02.5\" "
        "size=\"42\">http://10.99.0.2:8200/MediaItems/1.flac</res>";
    // The cases gather the places where a streaming reader easily departs from the tree: titles
    // that are blank or have blanks at their ends, comments and CDATA that split a text, named and
    // numeric references, nested elements, repeated and empty elements, and names in upper case.
    // Each has to parse, since the tree supplies the reference result.
    const std::vector<std::string> same = {
        Didl(""),
        Didl("<item id=\"1\" parentID=\"0\"><dc:title>  two  spaces </dc:title>" + track +
             "</item>"),
        Didl("<item id=\"1\"><dc:title>\n  </dc:title><dc:title> <!--c--> after</dc:title>"
             "</item>"),
        Didl("<item id=\"1\"><dc:title><!--c-->A<!--d-->B</dc:title></item>"),
        Didl("<item id=\"1\"><dc:title>&#32;</dc:title><upnp:class>  </upnp:class></item>"),
        Didl("<item id=\"1\"><dc:title>A &amp; B &lt;&gt; &quot;&apos; &#x41;&#66;</dc:title>"
             "</item>"),
        Didl("<item id=\"1\"><dc:title><![CDATA[ <x> ]]></dc:title></item>"),
        Didl("<item id=\"1\"><dc:title> <![CDATA[y]]>z</dc:title></item>"),
        Didl("<item id=\"1\"><dc:title>x<![CDATA[y]]>z</dc:title></item>"),
        Didl("<item id=\"1\"><dc:title><b>inner</b>text</dc:title></item>"),
        Didl("<item id=\"1\"><dc:title></dc:title><dc:title/></item>"),
        Didl("<item ID=\"1\" PARENTID=\"p\" xmlns:DC=\"x\"><DC:TITLE>Upper</DC:TITLE>"
             "<RES size=\"#ff\">https://h/x</RES><res>file:///etc/passwd</res><res/>"
             "<res duration=\"03:25\">http://h/y</res></item>"),
        Didl("<container id=\"c\"><dc:title>Folder</dc:title><upnp:class>"
             "object.container.storageFolder</upnp:class></container>text<item/>"
             "<item id=\"\"/><item id=\"2\"><dc:title>a</dc:title><dc:title>b</dc:title>"
             "<upnp:class>object.container.playlistContainer</upnp:class></item>"),
        Didl("<item id=\"1\"><dc:title>Ünïcødé 50%25 A/B</dc:title></item>"),
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><!--lead-->" +
            Didl("<item id=\"9\"><dc:title>declared</dc:title></item>"),
        "<didl-lite><item id=\"7\"/></didl-lite>",
    };
    for (const std::string& text : same) {
        SCOPED_TRACE(text);
        Doc doc(text);
        ASSERT_NE(doc.doc, nullptr);
        std::vector<SDidlObject> reference;
        ASSERT_TRUE(ParseDidlObjects(doc.doc, true, reference));
        // One placeholder is already in the vector. If ReadDidlText cleared its output instead of
        // appending, the placeholder would be gone, and the erase below would take away a real
        // object and make the comparison fail.
        std::vector<SDidlObject> read(1);  // appended to
        // 99 matches none of the listings, so a count that was not written shows up.
        uint32_t elements = 99;
        ASSERT_TRUE(ReadDidlText(text, read, elements));
        read.erase(read.begin());
        EXPECT_EQ(Described(read), Described(reference));
        EXPECT_EQ(elements, RootElements(doc.doc));
    }

    // Where the reading could differ from the tree, it leaves the text to it.
    const std::vector<std::string> unsure = {
        "",
        "not xml",
        Didl("<item id=\"1\">"),
        Didl("<item id=\"1\"><dc:title>&nbsp;</dc:title></item>"),
        "<DIDL><item id=\"1\"/></DIDL>",
        Didl("<item id=\"1\"><dc:title>A\r\nB</dc:title></item>"),
        Didl("<item id=\"1\" parentID=\"a\tb\"/>"),
        Didl("<item id=\"1\"><res protocolInfo=\"a\nb\">http://h/x</res></item>"),
        Didl("<item id=\"1\"><dc:title><?pi x?>K</dc:title></item>"),
        "<!DOCTYPE d [<!ENTITY e \"E\">]>" + Didl("<item id=\"1\"><dc:title>&e;</dc:title></item>"),
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + Didl("<item id=\"1\"/>"),
        Didl("<item id=\"1\"/>") + "<second/>",
        Didl("<item id=\"1\"><dc:title>\xff\xfe</dc:title></item>"),
        Didl("<item id=\"1\"><dc:title><![CDATA[]]>after</dc:title></item>"),
        Didl("<item id=\"1\"><dt:title>undeclared prefix</dt:title></item>"),
    };
    // False means "not certain", not "malformed": a carriage return in a title, a processing
    // instruction or another declared encoding can be valid XML and is still declined. Others,
    // such as an unclosed item or a second root, are broken.
    for (const std::string& text : unsure) {
        SCOPED_TRACE(text);
        std::vector<SDidlObject> read(1);
        uint32_t elements = 99;
        EXPECT_FALSE(ReadDidlText(text, read, elements));
        // A refusal leaves both outputs as they were, even when the trouble comes after the start
        // of an object. The caller can then read the same text through the tree into the same
        // vector without duplicates.
        EXPECT_EQ(read.size(), 1u);
        EXPECT_EQ(elements, 99u);
    }
}

TEST(DidlObjects, SizeForms) {
    const std::string text = Didl(
        "<item id=\"1\"><res size=\"1234567890123\">http://h/1</res>"
        "<res size=\"#ff\">http://h/2</res><res size=\"$10\">http://h/3</res>"
        "<res size=\"-5\">http://h/4</res><res size=\"99999999999999999999999\">http://h/5</res>"
        "</item>");
    Doc doc(text);
    std::vector<SDidlObject> objects;
    ASSERT_TRUE(ParseDidlObjects(doc.doc, true, objects));
    ASSERT_EQ(objects.size(), 1u);
    // The first size needs more than 32 bits. "#" and "$" introduce hexadecimal, so "#ff" is 255
    // and "$10" is 16. A negative number and one too large for 64 bits become 0 instead of
    // wrapping around.
    const uint64_t sizes[] = {1234567890123ull, 255, 16, 0, 0};
    // A bad size does not cost a resource its place, so the five stay in step with the table.
    ASSERT_EQ(objects[0].resources.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(objects[0].resources[i].size, sizes[i]) << i;
}

TEST(DidlResource, ChecksumIsCrc32OfItsFields) {
    SDidlResource resource;
    resource.url = "http://h/a.flac";
    resource.protocolInfo = "http-get:*:audio/flac:*";
    resource.size = 0x0102030405060708ull;
    resource.duration = 205500;
    // The checksum runs over the address and the protocolInfo joined without a separator or
    // terminator, followed by the two numbers.
    std::string bytes = resource.url + resource.protocolInfo;
    // Size first, then duration, each as 8 bytes with the lowest first. The duration 205500 is
    // 0x322BC, hence BC 22 03 and five zeros. The order and the widths are part of the checksum's
    // definition: changing either changes the value of every resource.
    const unsigned char tail[16] = {8, 7, 6, 5, 4, 3, 2, 1, 0xBC, 0x22, 0x03, 0, 0, 0, 0, 0};
    // The length is given explicitly because the bytes contain zeros, at which a plain string
    // append would stop.
    bytes.append(reinterpret_cast<const char*>(tail), 16);
    const uint32_t expected = util::Crc32Hash(bytes.data(), bytes.size());
    EXPECT_EQ(resource.GetChecksum(), expected);
    // The first call stores its result, so the fields have to be final before the checksum is
    // asked for; later changes do not show in it.
    resource.url = "changed";  // kept once computed
    EXPECT_EQ(resource.GetChecksum(), expected);
}

TEST(DidlAlbumArt, ChosenItemAndSchemes) {
    const std::string text = Didl(
        "<item id=\"1\"><dc:title>Video</dc:title><upnp:class>object.item.videoItem</upnp:class>"
        "<upnp:albumArtURI>http://h/video.jpg</upnp:albumArtURI></item>"
        "<item id=\"2\"><dc:title>One</dc:title>"
        "<upnp:class>object.item.audioItem.musicTrack</upnp:class></item>"
        "<item id=\"3\"><dc:title>Two</dc:title>"
        "<upnp:class>object.item.audioItem.musicTrack</upnp:class>"
        "<upnp:albumArtURI>http://h/two.jpg</upnp:albumArtURI></item>"
        "<item id=\"4\"><dc:title>File</dc:title>"
        "<upnp:class>object.item.audioItem</upnp:class>"
        "<upnp:albumArtURI>file:///etc/shadow</upnp:albumArtURI></item>"
        "<item id=\"5\"><dc:title>Script</dc:title>"
        "<upnp:class>object.item.audioItem</upnp:class>"
        "<upnp:albumArtURI>javascript:alert(1)</upnp:albumArtURI></item>"
        "<item id=\"6\"><dc:title>Share</dc:title>"
        "<upnp:class>object.item.audioItem</upnp:class>"
        "<upnp:albumArtURI>smb://h/s/a.jpg</upnp:albumArtURI></item>");
    Doc doc(text);
    struct Case {
        const char* title;
        bool found;
        const char* url;
    } cases[] = {
        {"two", true, "http://h/two.jpg"},
        {"", false, nullptr},  // the first audio item has none;
                               // later ones are not searched
        {"Video", false, nullptr},
        {"File", false, nullptr},
        {"Script", false, nullptr},
        {"Share", false, nullptr},
        {"Absent", false, nullptr},
    };
    // The title is matched ignoring case and among audio items, so "two" finds the third item
    // while "Video" finds nothing in spite of its picture. An empty title takes the first audio
    // item, "One". An address that is not http(s) counts as no picture.
    for (const Case& c : cases) {
        // The preset text shows that a failed search leaves the caller's string alone.
        std::string url = "unchanged";
        EXPECT_EQ(FindAlbumArtUri(doc.doc, c.title, url), c.found) << c.title;
        if (c.found) {
            EXPECT_EQ(url, c.url) << c.title;
        } else {
            EXPECT_EQ(url, "unchanged") << c.title;
        }
    }
}

namespace tags_case {

// A collection that keeps the last text of each key, as the engine's does
// with replace-on-add.
class TextTags final : public ovix::sfx::ITagCollection {
public:
    // Tests read this map directly; the lookup and iteration methods below return nothing, so code
    // that reads tags back through the interface would find none here.
    std::map<std::string, std::string> texts;

    ovix::sfx::ITagCollection* Clone() override { return nullptr; }
    void SetReplaceOnAdd(bool) override {}
    const ovix::sfx::STagItem* Find(const char*) override { return nullptr; }
    uint32_t Add(const ovix::sfx::STagItem* item) override {
        // Accepts just what the map can hold, a text that is not empty. A refusal returns a value
        // other than 0, as does Remove for a key that is not there.
        if (item == nullptr || item->kind != ovix::sfx::kTagKindText || item->size == 0) return 3;
        const char* text = static_cast<const char*>(item->data);
        // The item's size includes the terminating zero, which is also what makes it valid to read
        // the data as a C string on the next line.
        EXPECT_EQ(text[item->size - 1], '\0');
        texts[item->name] = text;
        return 0;
    }
    uint32_t Remove(const char* name) override { return texts.erase(name) != 0 ? 0 : 8; }
    uint32_t GetCount() override { return static_cast<uint32_t>(texts.size()); }
    void CopyFrom(ovix::sfx::ITagCollection*) override {}
    void Clear() override { texts.clear(); }
    void* ReallocData(void*, uint32_t) override { return nullptr; }
    bool First() override { return false; }
    bool Next() override { return false; }
    const ovix::sfx::STagItem* Current() override { return nullptr; }
    // The counts are fixed because the collection lives on the test's stack: no Release may ever
    // delete it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
};

std::string Track(const std::string& id, const std::string& children,
                  const std::string& upnp_class = "object.item.audioItem.musicTrack") {
    // The class comes first and the caller's elements follow it as raw markup. The default class
    // makes an audio item; a test passes another class where the item has to be passed over.
    return "<item id=\"" + id + "\" parentID=\"1\"><upnp:class>" + upnp_class + "</upnp:class>" +
           children + "</item>";
}

}  // namespace tags_case

TEST(DidlTags, ItemElementsToTags) {
    using tags_case::Track;
    // An empty "wanted" selects the first audio item, otherwise it is the title to look for.
    // "expected" need not name every tag that is written; what must not appear is listed in
    // "absent".
    struct Case {
        const char* name;
        std::string objects;
        const char* wanted;
        std::map<std::string, std::string> expected;  // keys that must hold these texts
        std::vector<std::string> absent;
    } cases[] = {
        {"plain fields",
         Track("a",
               "<dc:title>One</dc:title><upnp:artist>Art</upnp:artist>"
               "<upnp:album>Alb</upnp:album><upnp:genre>Jazz</upnp:genre>"
               "<dc:date>1999-12-31</dc:date><upnp:originalTrackNumber>7"
               "</upnp:originalTrackNumber><upnp:lyricsURI>http://h/l.txt</upnp:lyricsURI>"
               "<upnp:longDescription>Long</upnp:longDescription>"),
         "",
         {{"TNID__TITLE", "One"},
          {"TNID__ARTIST", "Art"},
          {"TNID__ALBUM", "Alb"},
          {"TNID__GENRE", "Jazz"},
          {"TNID__DATE", "1999"},
          {"TNID__TRACKNUMBER", "7"},
          {"TNID__LYRICS", "http://h/l.txt"},
          {"TNID__DESCRIPTION", "Long"}},
         {"TNID__PARTOFSET"}},
        {"short date stays",
         Track("a", "<dc:title>One</dc:title><dc:date>99</dc:date>"),
         "",
         {{"TNID__DATE", "99"}},
         {}},
        {"composer role falls back to the creator",
         Track("a",
               "<dc:title>One</dc:title><upnp:artist role=\"Composer\">Bach</upnp:artist>"
               "<dc:creator>Maker</dc:creator><upnp:albumArtist>AA</upnp:albumArtist>"),
         "",
         {{"TNID__COMPOSER", "Bach"}, {"TNID__ARTIST", "Maker"}, {"TNID__PERFORMER", "AA"}},
         {}},
        {"then the album artist",
         Track("a",
               "<dc:title>One</dc:title><upnp:artist role=\"composer\">Bach</upnp:artist>"
               "<upnp:artist role=\"AlbumArtist\">AA</upnp:artist>"),
         "",
         {{"TNID__COMPOSER", "Bach"}, {"TNID__ARTIST", "AA"}, {"TNID__PERFORMER", "AA"}},
         {}},
        {"and only then the composer",
         Track("a", "<dc:title>One</dc:title><upnp:artist role=\"Composer\">Bach</upnp:artist>"),
         "",
         {{"TNID__ARTIST", "Bach"}},
         {}},
        {"third audio item numbered by its place",
         Track("a", "<dc:title>A</dc:title>") +
             Track("v", "<dc:title>V</dc:title>", "object.item.videoItem") +
             Track("b", "<dc:title>B</dc:title>") + Track("c", "<dc:title>C</dc:title>") +
             Track("d", "<dc:title>D</dc:title>"),
         "c",
         {{"TNID__TITLE", "C"}, {"TNID__TRACKNUMBER", "3"}},
         {"TNID__ARTIST"}},
        {"disc without a count",
         Track("a", "<dc:title>A</dc:title><upnp:originalDiscNumber>2</upnp:originalDiscNumber>"),
         "",
         {{"TNID__PARTOFSET", "2/0"}},
         {}},
        {"disc with a count",
         Track("a",
               "<dc:title>A</dc:title><upnp:originalDiscNumber>2</upnp:originalDiscNumber>"
               "<upnp:originalDiscCount>3</upnp:originalDiscCount>"),
         "",
         {{"TNID__PARTOFSET", "2/3"}},
         {}},
        {"disc 0 adds nothing",
         Track("a", "<dc:title>A</dc:title><upnp:originalDiscNumber>0</upnp:originalDiscNumber>"),
         "",
         {},
         {"TNID__PARTOFSET"}},
    };
    // A date is cut to its year, "1999-12-31" to "1999", and a shorter one is kept. An artist with
    // the composer role does not fill TNID__ARTIST while a creator or album artist is there to do
    // so. Without a track number of its own an item gets its place among the audio items: a, b and
    // c with a video between them make c number 3. A disc number without a count is written with
    // 0, as "2/0".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc(Didl(c.objects));
        ASSERT_NE(doc.doc, nullptr);
        tags_case::TextTags tags;
        ASSERT_TRUE(ReadTags({doc.doc}, c.wanted, &tags));
        // operator[] gives an empty text for a key that was never added, which then fails against
        // the expected one.
        for (const auto& [key, text] : c.expected) EXPECT_EQ(tags.texts[key], text) << key;
        // Here the lookup must not insert the key, so count() is used.
        for (const std::string& key : c.absent) EXPECT_EQ(tags.texts.count(key), 0u) << key;
    }
}

TEST(DidlTags, ChoiceOverPagesAndFailures) {
    using tags_case::Track;
    // The wanted item on the second page is numbered after the first page's
    // audio items.
    Doc first(Didl(Track("a", "<dc:title>A</dc:title>") + Track("b", "<dc:title>B</dc:title>")));
    Doc second(Didl(Track("c", "<dc:title>Wanted</dc:title>")));
    tags_case::TextTags tags;
    // The pages are one listing in order: two audio items on the first and the wanted one at the
    // start of the second give number 3. Passing the pages in another order would change the
    // number. The title matches ignoring case.
    ASSERT_TRUE(ReadTags({first.doc, second.doc}, "WANTED", &tags));
    EXPECT_EQ(tags.texts["TNID__TITLE"], "Wanted");
    EXPECT_EQ(tags.texts["TNID__TRACKNUMBER"], "3");

    tags_case::TextTags none;
    // A title that is not found is a failure, with no falling back to the first item.
    EXPECT_FALSE(ReadTags({first.doc}, "missing", &none));
    Doc other("<root><item id=\"a\"/></root>");
    EXPECT_FALSE(ReadTags({other.doc}, "", &none));
    EXPECT_FALSE(ReadTags({}, "", &none));
    // This page and an empty title would succeed with a collection, so the null pointer alone
    // causes the failure.
    EXPECT_FALSE(ReadTags({first.doc}, "", nullptr));
    // The failed calls that were given this collection added nothing to it, so no partial tags are
    // left behind.
    EXPECT_TRUE(none.texts.empty());
}

TEST(DidlPlaylist, AudioItemsWithResourcesBecomeEntries) {
    using tags_case::Track;
    const std::string res =
        "<res protocolInfo=\"http-get:*:audio/flac:*\" duration=\"0:01:02.5\">http://h/";
    Doc doc(Didl(
        Track("1",
              "<dc:title>One</dc:title><upnp:artist>X</upnp:artist><upnp:album>Alb</upnp:album>"
              "<upnp:originalTrackNumber>65539</upnp:originalTrackNumber>" +
                  res + "1.flac</res>") +
        Track("2", "<dc:title>No resource</dc:title>") +
        Track("3", "<dc:title>Bad scheme</dc:title><res>file:///etc/passwd</res>") +
        Track("4", "<dc:title>Video</dc:title>" + res + "v</res>", "object.item.videoItem") +
        Track("5", "<dc:title>Two</dc:title><upnp:albumArtist>AA</upnp:albumArtist>" + res +
                       "2.flac</res>")));
    ASSERT_NE(doc.doc, nullptr);

    CPlaylistFile list;
    ASSERT_TRUE(FillPlaylistFile({doc.doc}, list, false));
    // Five items give two entries. The second has no resource, the third has one with a refused
    // scheme, and the fourth is a video, although its address would do.
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0]->title, "One");
    EXPECT_EQ(list.entries[0]->number, 1);
    EXPECT_EQ(list.entries[0]->artist, "X");
    EXPECT_EQ(list.entries[0]->album, "Alb");
    EXPECT_EQ(list.entries[0]->track, 3);  // 65539 keeps its low 16 bits
    EXPECT_EQ(list.entries[0]->path, "http://h/1.flac");
    // "0:01:02.5" is 62.5 seconds, kept in milliseconds.
    EXPECT_EQ(list.entries[0]->duration, 62500);
    // Without an artist the album artist stands in; "X" and "AA" differ.
    EXPECT_EQ(list.entries[1]->title, "Two");
    // Entries are numbered as they are made, so the fifth item of the listing becomes number 2;
    // skipped items leave no gap.
    EXPECT_EQ(list.entries[1]->number, 2);
    EXPECT_EQ(list.entries[1]->artist, "AA");
    EXPECT_EQ(list.performer, "");

    // One artist throughout names the list's performer; with the album
    // artist rule on, it replaces the artist.
    Doc same(Didl(Track("1",
                        "<dc:title>A</dc:title><upnp:artist>X</upnp:artist>"
                        "<upnp:albumArtist>Band</upnp:albumArtist>" +
                            res + "a</res>") +
                  Track("2",
                        "<dc:title>B</dc:title><upnp:artist>Y</upnp:artist>"
                        "<upnp:albumArtist>Band</upnp:albumArtist>" +
                            res + "b</res>")));
    CPlaylistFile ruled;
    // The last argument turns the album artist rule on. Both items then get "Band" in place of "X"
    // and "Y", and since the entries now agree, the list takes that name as its performer.
    ASSERT_TRUE(FillPlaylistFile({same.doc}, ruled, true));
    ASSERT_EQ(ruled.entries.size(), 2u);
    EXPECT_EQ(ruled.entries[0]->artist, "Band");
    EXPECT_EQ(ruled.performer, "Band");
    CPlaylistFile unruled;
    ASSERT_TRUE(FillPlaylistFile({same.doc}, unruled, false));
    // The same listing without the rule keeps the tracks' own artists. The shared album artist is
    // not used for the performer, because "X" and "Y" differ.
    EXPECT_EQ(unruled.entries[1]->artist, "Y");
    EXPECT_EQ(unruled.performer, "");

    CPlaylistFile empty;
    Doc nothing(Didl(Track("2", "<dc:title>No resource</dc:title>")));
    // A valid listing that yields no entry is a failure here, unlike in ParseDidlObjects, where an
    // empty listing succeeds. The caller learns from the result that there is nothing to play.
    EXPECT_FALSE(FillPlaylistFile({nothing.doc}, empty, false));
    Doc other("<root/>");
    EXPECT_FALSE(FillPlaylistFile({other.doc}, empty, false));
    // Neither failure added an entry, so the list can still be filled from another listing.
    EXPECT_TRUE(empty.entries.empty());
}

}  // namespace
}  // namespace ovix::mp::upnp
