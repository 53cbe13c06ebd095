// The own media server's Browse answers in process: object ids joined from
// the walk's parts, paging by the starting index and the requested count
// with TotalMatches the container's listed size, the asked object alone in
// metadata mode, and the track items' fields read back by xmllint, with the
// resource names against coreutils' base64.
#include "upnp/srv/content_tree.h"

#include <gtest/gtest.h>
#include <ixml.h>

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/testing.h"
#include "kinds/file_kinds.h"
#include "upnp/srv/content_directory.h"
#include "upnp/srv/device_host.h"
#include "upnp/srv/services.h"

// After the engine's headers: libupnp's redefine offsetof.
#include <upnp.h>

namespace ovix::mp::upnp::srv {
// Named, not anonymous: the unity build joins the test files. The
// service's cases run the main thread's call at once, on the caller's.
namespace content_tree_cases {

namespace kt = kestrov::testing;

// The base that the tree puts before each resource address; the expected "res" texts are built
// from it.
constexpr const char* kServer = "http://10.99.0.1:49559";
// Matches by local name and namespace URI, because a bare name in XPath 1.0 finds only elements
// without a namespace and no prefix is bound here. The single leading slash accepts DIDL-Lite as
// the root element alone.
constexpr const char* kDidl =
    "/*[local-name()='DIDL-Lite' and namespace-uri()="
    "'urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/']";

// A string() over a node that is not there gives an empty text; the loops below that number their
// nodes end on it.
std::string XPath(const std::string& text, const std::string& expression) {
    return kt::XmllintXPath(text, expression);
}

// The id attributes of every child, in order, joined by spaces.
std::string Ids(const std::string& didl) {
    std::string out;
    // XPath counts from 1. The walk ends at the first child without an id, so such a child would
    // also hide the ones after it; the paging cases therefore count the elements as well.
    for (int i = 1;; ++i) {
        const std::string id =
            XPath(didl, "string(" + std::string(kDidl) + "/*[" + std::to_string(i) + "]/@id)");
        if (id.empty()) break;
        if (!out.empty()) out += ' ';
        out += id;
    }
    return out;
}

// The other fields keep their defaults. The extension in the name matters: it decides whether the
// tree lists the track at all.
SContentTrack Track(const std::string& name) {
    SContentTrack track;
    track.file_name = name;
    track.folder = "/music/Album";
    return track;
}

// Seven children of a category: containers "TYPE:3,GUID:1".."7".
void AddSeven(CContentTree& tree) {
    // Heeds a false from AddEntry as a real walk must: in metadata mode it means that the asked
    // object has been found.
    for (int i = 1; i <= 7; ++i) {
        const std::string part = "TYPE:3,GUID:" + std::to_string(i);
        if (!tree.AddEntry(part.c_str(), ("artist " + std::to_string(i)).c_str(), true, nullptr))
            break;
    }
}

TEST(ContentTree, ChildrenPagesCountTheWholeContainer) {
    // This id ends in "|", so the children's parts follow it without a ";".
    const std::string top = "0;TOP:2,ITR:0,POS:0|";
    struct SCase {
        uint32_t start;
        uint32_t count;
        const char* ids;  // the GUIDs listed
        uint32_t returned;
    };
    // A count of 0 asks for the rest: start 5 with count 0 gives children 6 and 7. A start at or
    // past the end gives an empty page, and the largest start must not wrap round to the first
    // child.
    const SCase cases[] = {
        {0, 0, "1 2 3 4 5 6 7", 7},
        {0, 7, "1 2 3 4 5 6 7", 7},
        {0, 3, "1 2 3", 3},
        {3, 3, "4 5 6", 3},
        {6, 3, "7", 1},
        {5, 0, "6 7", 2},
        {7, 3, "", 0},
        {0xFFFFFFFFu, 0, "", 0},
    };
    for (const SCase& c : cases) {
        CContentTree tree(top, c.start, c.count, false, kServer);
        AddSeven(tree);
        const std::string didl = tree.Print();
        std::string expected;
        // Spells out the short list: "6 7" becomes the two full ids joined by a blank. This takes
        // single-digit GUIDs, which seven children stay within.
        for (const char* p = c.ids; *p != '\0'; ++p) {
            if (*p == ' ') {
                expected += ' ';
                continue;
            }
            expected += top + "TYPE:3,GUID:" + *p;
        }
        EXPECT_EQ(Ids(didl), expected) << c.start << "/" << c.count;
        EXPECT_EQ(tree.added(), c.returned) << c.start << "/" << c.count;
        // The container holds seven whatever the page: a control point
        // paging by TotalMatches reaches the last one.
        EXPECT_EQ(tree.total_matches(), 7u) << c.start << "/" << c.count;
        // Counts the elements in the document itself, since Ids would stop short at one without an
        // id.
        EXPECT_EQ(XPath(didl, "count(" + std::string(kDidl) + "/*)"), std::to_string(c.returned));
    }
}

TEST(ContentTree, IdsJoinTheWalksParts) {
    // Below the root, a ";" joins; after a record ending in "|" nothing
    // does; an item's id is its part, "!" and the container's id.
    CContentTree root("0", 0, 0, false, kServer);
    // "0" does not end in "|", so the child's id is "0", ";" and the part. The part brings its own
    // closing "|", which spares the next level the ";".
    root.AddEntry("TOP:2,ITR:0,POS:0|", "Artists", true, nullptr);
    EXPECT_EQ(Ids(root.Print()), "0;TOP:2,ITR:0,POS:0|");
    EXPECT_EQ(XPath(root.Print(), "string(" + std::string(kDidl) + "/*[1]/@parentID)"), "0");

    // An id without a closing "|": the next part needs the ";" again.
    const std::string album = "0;TOP:2,ITR:0,POS:0|TYPE:3,GUID:5";
    CContentTree nested(album, 0, 0, false, kServer);
    nested.AddEntry("TYPE:4,GUID:9", "Album", true, nullptr);
    EXPECT_EQ(Ids(nested.Print()), album + ";TYPE:4,GUID:9");

    CContentTree tracks(album, 0, 0, false, kServer);
    const SContentTrack track = Track("a.flac");
    // The same container takes an item instead: false for the container flag, and a track record
    // in place of the null.
    tracks.AddEntry("PGUID:9;PTYPE:4;EGUID:11;EPRGR:0", "One", false, &track);
    const std::string didl = tracks.Print();
    EXPECT_EQ(Ids(didl), "PGUID:9;PTYPE:4;EGUID:11;EPRGR:0!" + album);
    // The parent is the asked id whole, with nothing cut from it.
    EXPECT_EQ(XPath(didl, "string(" + std::string(kDidl) + "/*[1]/@parentID)"), album);
    EXPECT_EQ(XPath(didl, "local-name(" + std::string(kDidl) + "/*[1])"), "item");
}

TEST(ContentTree, MetadataNamesTheAskedObjectAlone) {
    CContentTree root("0", 0, 0, true, kServer);
    // The root has no parent to be walked from, so its record is added by a call of its own. Its
    // parentID is "-1" and it counts as one of one.
    root.AddRoot();
    const std::string didl = root.Print();
    const std::string first = std::string(kDidl) + "/*[1]";
    EXPECT_EQ(XPath(didl, "string(" + first + "/@id)"), "0");
    EXPECT_EQ(XPath(didl, "string(" + first + "/@parentID)"), "-1");
    EXPECT_EQ(XPath(didl, "string(" + first + "/*[local-name()='title'])"), "root");
    EXPECT_EQ(XPath(didl, "string(" + first + "/*[local-name()='class'])"), "object.container");
    EXPECT_EQ(root.added(), 1u);
    EXPECT_EQ(root.total_matches(), 1u);

    // A container among its siblings: found by its own last part, with its
    // container as parent; the walk stops there.
    const std::string asked = "0;TOP:2,ITR:0,POS:0|TYPE:3,GUID:5";
    CContentTree container(asked, 0, 0, true, kServer);
    // The tree passes over GUID 1 to 4 and takes 5, where AddEntry returns false and the loop
    // ends; 6 and 7 are not offered.
    AddSeven(container);
    EXPECT_EQ(Ids(container.Print()), asked);
    // The parent is the asked id without its last part, and it keeps the "|" that closes the
    // record before.
    EXPECT_EQ(XPath(container.Print(), "string(" + first + "/@parentID)"), "0;TOP:2,ITR:0,POS:0|");
    EXPECT_EQ(container.added(), 1u);
    EXPECT_EQ(container.total_matches(), 1u);

    // "GUID:15" is not "GUID:5"; an item by its own part before "!".
    CContentTree none("0;TOP:2,ITR:0,POS:0|TYPE:3,GUID:15", 0, 0, true, kServer);
    // Both GUID:1 and GUID:5 are among the seven, so a match on the beginning or on the end of
    // "GUID:15" would show as an added record.
    AddSeven(none);
    EXPECT_EQ(none.added(), 0u);
    const std::string item_id = "PGUID:9;PTYPE:4;EGUID:1;EPRGR:0!" + asked;
    CContentTree item(item_id, 0, 0, true, kServer);
    const SContentTrack track = Track("a.flac");
    // True means go on: EGUID:11 only begins like the asked EGUID:1. The exact part on the next
    // line gives false, which ends the walk.
    EXPECT_TRUE(item.AddEntry("PGUID:9;PTYPE:4;EGUID:11;EPRGR:0", "Eleven", false, &track));
    EXPECT_FALSE(item.AddEntry("PGUID:9;PTYPE:4;EGUID:1;EPRGR:0", "One", false, &track));
    EXPECT_EQ(Ids(item.Print()), item_id);
    // For an item the parent is what follows the "!", here the container's own full id.
    EXPECT_EQ(XPath(item.Print(), "string(" + first + "/@parentID)"), asked);
}

TEST(ContentTree, DeviceLibraryTracksAreNeitherListedNorCounted) {
    const std::string asked = "0;TOP:5,ITR:0,POS:0|";
    // A start of 1 shows which numbering the page uses: if phone.itrk took up a position, the page
    // would begin elsewhere.
    CContentTree tree(asked, 1, 0, false, kServer);
    const char* names[] = {"a.flac", "phone.itrk", "b.flac", "list.ipls", "c.flac"};
    int n = 0;
    for (const char* name : names) {
        const SContentTrack track = Track(name);
        const std::string part = "PGUID:1;PTYPE:5;EGUID:" + std::to_string(++n) + ";EPRGR:0";
        // A track that is left out still returns true, as the walk has to go on to the ones behind
        // it.
        EXPECT_TRUE(tree.AddEntry(part.c_str(), name, false, &track));
    }
    // Starting at 1 of the three listed: b and c.
    EXPECT_EQ(Ids(tree.Print()), "PGUID:1;PTYPE:5;EGUID:3;EPRGR:0!" + asked +
                                     " PGUID:1;PTYPE:5;EGUID:5;EPRGR:0!" + asked);
    // The total leaves the two out as well. Were they counted, a control point paging by
    // TotalMatches would wait for two items that never come.
    EXPECT_EQ(tree.total_matches(), 3u);
    EXPECT_EQ(tree.added(), 2u);
}

// A walk as the player's leaf makes it: each child first offered to
// CountOnly and handed to AddEntry only when that declines it. Gives how
// many were handed over.
struct SChild {
    // Serves as the title too: the walks below pass it for both.
    const char* part;
    bool container;
    const char* name;  // a track's file name
};
// Returns the number of AddEntry calls, which stands for the records a player would have had to
// make.
int WalkAsTheLeaf(CContentTree& tree, const std::vector<SChild>& children) {
    int handed = 0;
    for (const SChild& child : children) {
        const SContentTrack track = Track(child.name != nullptr ? child.name : "");
        // True means the tree has already dealt with this child. Handing it to AddEntry as well
        // would count it twice.
        if (tree.CountOnly(child.container, track.file_name)) continue;
        ++handed;
        if (!tree.AddEntry(child.part, child.part, child.container,
                           child.container ? nullptr : &track))
            break;
    }
    return handed;
}

TEST(ContentTree, ChildrenOutsideThePageAreCountedWithoutTheirRecords) {
    const std::string asked = "0;TOP:5,ITR:0,POS:0|TYPE:4,GUID:2";
    // Six of the eight are listed, at positions 0 to 5: container 7, a, b, c, container 8 and d.
    // The two device-library tracks stand between them, so that a position in the walk and a
    // position in the listing drift apart.
    const std::vector<SChild> children = {
        {"TYPE:4,GUID:7", true, nullptr},
        {"PGUID:2;PTYPE:4;EGUID:1;EPRGR:0", false, "a.flac"},
        {"PGUID:2;PTYPE:4;EGUID:2;EPRGR:0", false, "phone.itrk"},
        {"PGUID:2;PTYPE:4;EGUID:3;EPRGR:0", false, "b.flac"},
        {"PGUID:2;PTYPE:4;EGUID:4;EPRGR:0", false, "list.ipls"},
        {"PGUID:2;PTYPE:4;EGUID:5;EPRGR:0", false, "c.mp3"},
        {"TYPE:4,GUID:8", true, nullptr},
        {"PGUID:2;PTYPE:4;EGUID:6;EPRGR:0", false, "d.ogg"},
    };
    struct SCase {
        const char* id;
        uint32_t start;
        uint32_t count;
        bool metadata;
    };
    // The metadata cases ask for c.mp3 and for container 8, both well inside the walk, so that
    // several others have to be passed over first.
    const std::string item = "PGUID:2;PTYPE:4;EGUID:5;EPRGR:0!" + asked;
    const std::string folder = asked + ";TYPE:4,GUID:8";
    // Start 2 with count 3 takes b, c and container 8, start 5 takes d alone, and start 6 takes
    // nothing. With both numbers at their largest, start plus count would overflow 32 bits. The
    // ids are borrowed from strings that live to the end of the test.
    const SCase cases[] = {
        {asked.c_str(), 0, 0, false},
        {asked.c_str(), 0, 1, false},
        {asked.c_str(), 0, 2, false},
        {asked.c_str(), 1, 2, false},
        {asked.c_str(), 2, 3, false},
        {asked.c_str(), 5, 0, false},
        {asked.c_str(), 5, 9, false},
        {asked.c_str(), 6, 1, false},
        {asked.c_str(), 9, 1, false},
        {asked.c_str(), 0xFFFFFFFFu, 0xFFFFFFFFu, false},
        {item.c_str(), 0, 0, true},
        {folder.c_str(), 0, 0, true},
        {"", 0, 0, false},
    };
    for (const SCase& c : cases) {
        // The answer and its numbers are those of the walk that hands every
        // child to AddEntry.
        CContentTree whole(c.id, c.start, c.count, c.metadata, kServer);
        for (const SChild& child : children) {
            const SContentTrack track = Track(child.name != nullptr ? child.name : "");
            if (!whole.AddEntry(child.part, child.part, child.container,
                                child.container ? nullptr : &track))
                break;
        }
        // A second tree with the same arguments, since the counts and the records build up inside
        // the tree during a walk.
        CContentTree paged(c.id, c.start, c.count, c.metadata, kServer);
        const int handed = WalkAsTheLeaf(paged, children);
        const std::string where =
            std::string(c.id) + " " + std::to_string(c.start) + "/" + std::to_string(c.count);
        // The whole printed document is compared, so the order, the ids and the fields have to
        // agree and not just the numbers.
        EXPECT_EQ(paged.Print(), whole.Print()) << where;
        EXPECT_EQ(paged.added(), whole.added()) << where;
        EXPECT_EQ(paged.total_matches(), whole.total_matches()) << where;
        // Children mode makes records for the page alone (and the two
        // device-library tracks, which AddEntry itself leaves out).
        if (!c.metadata && c.id[0] != '\0') {
            // For start 1 and count 2 the page is a and b, so at most four children may be handed
            // over. Metadata mode is left out, because the tree may need the record of a child
            // that turns out not to be the asked one.
            EXPECT_LE(handed, static_cast<int>(paged.added()) + 2) << where;
        }
    }
}

TEST(ContentTree, AnEmptyObjectIdStopsTheWalk) {
    CContentTree tree("", 0, 0, false, kServer);
    // The first child already gets false, so a walk over a large library ends at once and the
    // answer stays empty.
    EXPECT_FALSE(tree.AddEntry("TYPE:3,GUID:1", "x", true, nullptr));
    EXPECT_EQ(tree.added(), 0u);
}

// The text goes in as the shell's "$1" and is not pasted into the command, so blanks and quotes in
// a path need no escaping; the second "sh" fills "$0". printf adds no newline, which would change
// the code, and -w0 keeps a long result on one line.
std::string Base64Of(const std::string& text) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture({"sh", "-c", "printf '%s' \"$1\" | base64 -w0", "sh", text}, out));
    return out;
}

TEST(ContentTree, TrackItemsCarryTheirFieldsAndResource) {
    // Comes before the cases, which expect MIME types found by a file's extension.
    InitFileKindTables();
    struct SCase {
        const char* folder;
        const char* name;
        bool full;
        const char* path;  // the full path the name encodes
        const char* ext;   // as written
        const char* mime;
    };
    const SCase cases[] = {
        {"/music/Album", "01 One.flac", false, "/music/Album/01 One.flac", "flac", "audio/flac"},
        {"/music/Album/", "02.FLAC", false, "/music/Album/02.FLAC", "FLAC", "audio/flac"},
        {"/music", "noext", false, "/music/noext", "", "audio/*"},
        {"/music", "tune.xyz", false, "/music/tune.xyz", "xyz", "audio/x-xyz"},
        {"", "/other/x.mp3", false, "/other/x.mp3", "mp3", "audio/mpeg"},
        {"/ignored", "/whole/ü ß.ogg", true, "/whole/ü ß.ogg", "ogg", "audio/ogg"},
    };
    for (const SCase& c : cases) {
        SContentTrack track;
        track.folder = c.folder;
        track.file_name = c.name;
        track.full_path = c.full;
        track.artist = "Ärtist & Co";
        track.album = "Album <1>";
        // The rows swap which fields are set: a track number without disc, genre and date, or
        // those three without a track number. Zero or an empty text means that the field is not
        // known.
        track.track_number = c.full ? 0 : 5;
        track.disc = c.full ? 2 : 0;
        track.genre = c.full ? "Jazz" : "";
        track.date = c.full ? "1999" : "";
        // One hour (3600000), two minutes (120000), three seconds (3000) and 4 ms: "01:02:03.004".
        track.duration_ms = 3723004;
        EXPECT_EQ(ContentFilePath(track), c.path);
        EXPECT_EQ(ContentExtension(c.name), c.ext);
        CContentTree tree("0;TOP:5,ITR:0,POS:0|", 0, 0, false, kServer);
        tree.AddEntry("PGUID:1;PTYPE:5;EGUID:1;EPRGR:0", "Tïtle", false, &track);
        const std::string didl = tree.Print();
        // The page is printed without line breaks.
        EXPECT_EQ(didl.find('\n'), std::string::npos);
        const std::string item = std::string(kDidl) + "/*[1]";
        // Gives an empty text both for an element that is missing and for one that is empty. The
        // count() checks tell these apart: an unknown number must leave no element at all.
        auto child = [&](const char* name) {
            return XPath(didl, "string(" + item + "/*[local-name()='" + name + "'])");
        };
        EXPECT_EQ(child("title"), "Tïtle");
        EXPECT_EQ(child("artist"), "Ärtist & Co");
        EXPECT_EQ(child("album"), "Album <1>");
        EXPECT_EQ(child("originalTrackNumber"), c.full ? "" : "5");
        EXPECT_EQ(XPath(didl, "count(" + item + "/*[local-name()='originalTrackNumber'])"),
                  c.full ? "0" : "1");
        EXPECT_EQ(child("originalDiscNumber"), c.full ? "2" : "");
        EXPECT_EQ(child("genre"), c.full ? "Jazz" : "");
        EXPECT_EQ(child("date"), c.full ? "1999" : "");
        EXPECT_EQ(child("class"), "object.item.audioItem.musicTrack");
        EXPECT_EQ(XPath(didl, "count(" + item + "/*[local-name()='originalDiscNumber'])"),
                  c.full ? "1" : "0");
        EXPECT_EQ(XPath(didl, "string(" + item + "/*[local-name()='res']/@protocolInfo)"),
                  std::string("http-get:*:") + c.mime + ":*");
        EXPECT_EQ(XPath(didl, "string(" + item + "/*[local-name()='res']/@duration)"),
                  "01:02:03.004");
        // The name in the address is the base64 of the full path, then a dot and the extension as
        // written. The file without an extension therefore ends in the bare dot.
        EXPECT_EQ(child("res"),
                  std::string(kServer) + "/dms/lib/" + Base64Of(c.path) + "." + c.ext);
    }
}

// Tags may hold characters XML has no place for (a control character, a
// noncharacter): the page leaves them out and stays a document xmllint reads,
// the rest of each text, XML's own special characters too, as it was.
TEST(ContentTree, TextsKeepOnlyWhatXmlTakes) {
    struct SCase {
        const char* text;
        const char* shown;
    };
    // Control characters go, but the tab stays, and so does DEL, which XML 1.0 allows. U+FFFE and
    // U+FFFF go, while their neighbour U+FFFD and the two-byte U+0085 stay. The escapes are octal
    // because they end after three digits; a hex escape would take the "De" of "Del" with it.
    const SCase cases[] = {
        {"Ctl\001\013Title", "CtlTitle"},
        {"Tab\tand\037 & <b> \"q\" 'a'", "Tab\tand & <b> \"q\" 'a'"},
        {"\177Del \357\277\276end\357\277\277", "\177Del end"},
        {"\357\277\275Ünï\302\205", "\357\277\275Ünï\302\205"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.shown);
        SContentTrack track = Track("one.flac");
        track.artist = c.text;
        track.album = c.text;
        CContentTree tree("0;TOP:3,ITR:0,POS:0|", 0, 0, false, kServer);
        // The same text goes through a container's title and a track's title, artist and album, so
        // no path into the document is left unfiltered by the check.
        ASSERT_TRUE(tree.AddEntry("TYPE:5,GUID:1", c.text, true, nullptr));
        ASSERT_TRUE(tree.AddEntry("PGUID:1;PTYPE:5;EGUID:1;EPRGR:0", c.text, false, &track));
        const std::string didl = tree.Print();
        // First that the page can be read at all: one forbidden character left in would make
        // xmllint refuse the whole document, not just one field.
        EXPECT_EQ(XPath(didl, "count(" + std::string(kDidl) + "/*)"), "2") << didl;
        for (const char* field : {"*[1]/*[local-name()='title']", "*[2]/*[local-name()='title']",
                                  "*[2]/*[local-name()='artist']", "*[2]/*[local-name()='album']"})
            EXPECT_EQ(XPath(didl, "string(" + std::string(kDidl) + "/" + field + ")"), c.shown)
                << field << "\n"
                << didl;
    }
}

TEST(ContentTree, SmbFoldersJoinWithABackslash) {
    SContentTrack track;
    track.folder = "smb://nas/share\\Music";
    track.file_name = "a.flac";
    EXPECT_EQ(ContentFilePath(track), "smb://nas/share\\Music\\a.flac");
    track.folder = "smb://nas/share\\";
    // A backslash that is already there is not doubled.
    EXPECT_EQ(ContentFilePath(track), "smb://nas/share\\a.flac");
}

TEST(ContentTree, BrowseNumbers) {
    struct SCase {
        const char* text;
        bool ok;
        uint32_t value;
    };
    // An empty text counts as 0. "0x", "#" and "$" each introduce hex digits, so "#ff" is 255 and
    // "$A" is 10, but a bare "0x" has none and is refused. Signs, blanks and exponents are refused
    // too, and 4294967296 is one past the range and must fail, not wrap to 0.
    const SCase cases[] = {
        {"", true, 0},
        {"0", true, 0},
        {"7", true, 7},
        {"0x10", true, 16},
        {"#ff", true, 255},
        {"$A", true, 10},
        {"0xFFFFFFFF", true, 0xFFFFFFFFu},
        {"4294967295", true, 0xFFFFFFFFu},
        {"4294967296", false, 0},
        {"-1", false, 0},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"abc", false, 0},
        {"0x", false, 0},
        {"1e3", false, 0},
        {"+4", false, 0},
    };
    for (const SCase& c : cases) {
        // Starts at a value no row expects, so a parse that reports success without storing
        // anything fails on the zero rows too.
        uint32_t value = 99;
        EXPECT_EQ(ParseBrowseNumber(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(ContentTree, Durations) {
    EXPECT_EQ(ContentDuration(0), "00:00:00.000");
    // A negative length prints as zero, not with a sign.
    EXPECT_EQ(ContentDuration(-5), "00:00:00.000");
    EXPECT_EQ(ContentDuration(59999), "00:00:59.999");
    // 360000 seconds are 100 hours: the hours are padded to two digits but not cut to them.
    EXPECT_EQ(ContentDuration(360000000), "100:00:00.000");
}

constexpr std::array<uint8_t, 16> kServerUuid = {1, 2,  3,  4,  5,  6,  7,  8,
                                                 9, 10, 11, 12, 13, 14, 15, 16};
constexpr const char* kContentId = "urn:upnp-org:serviceId:ContentDirectory";

TEST(ContentDirectory, TheServiceDescription) {
    SHostConfig config;
    config.uuid = kServerUuid;
    CDeviceHost host(config);
    host.AddIcons();
    // The first device made with this number carries the ContentDirectory; the fixture below forms
    // its UDN with the same 2.
    ASSERT_TRUE(host.CreateDevices(2));
    CRenderService* service = host.devices()[0]->FindService(kContentId);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->SCPDURL, "/dms/ContentDirectory/scpd.xml");
    EXPECT_EQ(service->controlURL, "/dms/ContentDirectory/control");
    EXPECT_EQ(service->eventSubURL, "/dms/ContentDirectory/event");
    const std::string scpd = service->BuildScpd();
    // Lists the texts a path matches, in document order. The parentheses make the index count over
    // the whole result; without them "[2]" would mean the second match under each parent, and the
    // names of single-named actions would be lost.
    auto names = [&](const std::string& path) {
        std::string out;
        for (int i = 1;; ++i) {
            const std::string name =
                XPath(scpd, "string((" + path + ")[" + std::to_string(i) + "])");
            if (name.empty()) return out;
            out += (out.empty() ? "" : " ") + name;
        }
    };
    EXPECT_EQ(names("//*[local-name()='action']/*[local-name()='name']"),
              "Browse GetSearchCapabilities GetSortCapabilities GetSystemUpdateID");
    EXPECT_EQ(names("//*[local-name()='stateVariable']/*[local-name()='name']"),
              "A_ARG_TYPE_BrowseFlag A_ARG_TYPE_Count A_ARG_TYPE_Filter A_ARG_TYPE_Index "
              "A_ARG_TYPE_ObjectID A_ARG_TYPE_Result A_ARG_TYPE_SortCriteria A_ARG_TYPE_UpdateID "
              "ContainerUpdateIDs SearchCapabilities SortCapabilities SystemUpdateID");
    // ContainerUpdateIDs is declared but not marked as evented, so the list is one shorter than
    // the variables without the A_ARG_TYPE prefix.
    EXPECT_EQ(names("//*[local-name()='stateVariable'][@sendEvents='yes']/*[local-name()='name']"),
              "SearchCapabilities SortCapabilities SystemUpdateID");
    EXPECT_EQ(names("//*[local-name()='allowedValue']"), "BrowseMetadata BrowseDirectChildren");
    EXPECT_EQ(XPath(scpd, "count(//*[local-name()='defaultValue'])"), "0");
    // Browse is the first action. Its argument order is part of the contract: the six going in,
    // then the four coming out.
    EXPECT_EQ(names("//*[local-name()='action'][1]//*[local-name()='argument']/"
                    "*[local-name()='name']"),
              "ObjectID BrowseFlag Filter StartingIndex RequestedCount SortCriteria Result "
              "NumberReturned TotalMatches UpdateID");
    // Pairs with the names above by position: RequestedCount, NumberReturned and TotalMatches
    // share A_ARG_TYPE_Count, while StartingIndex has A_ARG_TYPE_Index. Moving an argument means
    // moving its entry in both lists.
    EXPECT_EQ(names("//*[local-name()='action'][1]//*[local-name()='relatedStateVariable']"),
              "A_ARG_TYPE_ObjectID A_ARG_TYPE_BrowseFlag A_ARG_TYPE_Filter A_ARG_TYPE_Index "
              "A_ARG_TYPE_Count A_ARG_TYPE_SortCriteria A_ARG_TYPE_Result A_ARG_TYPE_Count "
              "A_ARG_TYPE_Count A_ARG_TYPE_UpdateID");
}

// Raised by the fixture's post_event_pass hook and set back to zero in SetUp, so a case sees its
// own passes alone.
int g_event_passes = 0;

// The player's side as the cases need it: calls run at once; the walk lists
// seven containers below any container it is asked for.
class ContentDirectoryCalls : public ::testing::Test {
protected:
    void SetUp() override {
        // The hooks are shared by the whole process; TearDown puts these back for the tests that
        // follow.
        saved_ = GetPlayerHooks();
        SPlayerHooks hooks;
        // Running the function in place means DispatchAction has its answer on return, with no
        // main loop that would have to turn.
        hooks.post_call = [](void (*function)(void*, void*), void* user, void* argument) {
            function(user, argument);
        };
        hooks.post_event_pass = [] { ++g_event_passes; };
        SetPlayerHooks(hooks);
        SContentHooks content;
        // Stands in for the player's library walk: whatever container is asked for, the tree is
        // offered the same seven children.
        content.fill = [](CContentTree& tree) { AddSeven(tree); };
        SetContentHooks(content);
        g_event_passes = 0;
        config_.uuid = kServerUuid;
        host_ = std::make_unique<CDeviceHost>(config_);
        host_->AddIcons();
        ASSERT_TRUE(host_->CreateDevices(2));
        // Has to name the device as CreateDevices made it, since the host finds the target of an
        // action by this text.
        udn_ = FormatDeviceUdn(kServerUuid, 2);
    }
    void TearDown() override {
        SetPlayerHooks(saved_);
        // The content hooks are emptied, not restored, so no later test walks through AddSeven by
        // accident.
        SetContentHooks({});
    }

    // Dispatches an action with the given argument elements; the answer's
    // text, or "error N" for a failure.
    std::string Call(const char* action, const std::string& arguments) {
        UpnpActionRequest* r = UpnpActionRequest_new();
        UpnpActionRequest_strcpy_DevUDN(r, udn_.c_str());
        UpnpActionRequest_strcpy_ServiceID(r, kContentId);
        UpnpActionRequest_strcpy_ActionName(r, action);
        const std::string body = std::string("<u:") + action +
                                 " xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">" +
                                 arguments + "</u:" + action + ">";
        IXML_Document* request = nullptr;
        // The parse is checked on its own, so that a mistake in a case's argument text shows here
        // and not as a puzzling error from the service.
        EXPECT_EQ(ixmlParseBufferEx(body.c_str(), &request), IXML_SUCCESS) << body;
        UpnpActionRequest_set_ActionRequest(r, request);
        std::string out;
        // A nonzero return means failure, and the code is then read from the request. A success
        // that leaves no document gives an empty text.
        if (host_->DispatchAction(r) != 0) {
            out = "error " + std::to_string(UpnpActionRequest_get_ErrCode(r));
        } else if (IXML_Document* result = UpnpActionRequest_get_ActionResult(r)) {
            DOMString text = ixmlDocumenttoString(result);
            out = text;
            ixmlFreeDOMString(text);
            ixmlDocument_free(result);
            // The answer was freed just above; clearing the pointer keeps the request from holding
            // a freed document. The request document gets the same treatment below.
            UpnpActionRequest_set_ActionResult(r, nullptr);
        }
        ixmlDocument_free(request);
        UpnpActionRequest_set_ActionRequest(r, nullptr);
        UpnpActionRequest_delete(r);
        return out;
    }

    static std::string Out(const std::string& answer, const char* name) {
        // Reads a direct child of the answer's root element. string() also undoes one level of
        // escaping, so the Result text comes back as a DIDL-Lite document that XPath can read in
        // turn.
        return XPath(answer, std::string("string(/*/*[local-name()='") + name + "'])");
    }

    SHostConfig config_;
    std::unique_ptr<CDeviceHost> host_;
    std::string udn_;
    SPlayerHooks saved_;
};

// The id goes in as it is, without escaping, so a case must not use one with "<" or "&". The
// numbers are texts, which lets the cases send malformed ones.
std::string Browse(const std::string& id, const char* flag, const char* start, const char* count) {
    return "<ObjectID>" + id + "</ObjectID><BrowseFlag>" + flag +
           "</BrowseFlag><Filter>*</Filter><StartingIndex>" + start +
           "</StartingIndex><RequestedCount>" + count + "</RequestedCount><SortCriteria/>";
}

TEST_F(ContentDirectoryCalls, APageAnswersTheWholeCount) {
    const std::string top = "0;TOP:2,ITR:0,POS:0|";
    struct SCase {
        const char* flag;
        const char* start;
        const char* count;
        const char* returned;
        const char* total;
    };
    // Start "0x2" is read as hex and leaves 5 of the 7. An empty count is 0 and so asks for the
    // rest. The flag is compared with its case, and whatever is not the exact metadata flag, the
    // empty one included, lists children.
    const SCase cases[] = {
        {"BrowseDirectChildren", "0", "3", "3", "7"},
        {"BrowseDirectChildren", "6", "3", "1", "7"},
        {"BrowseDirectChildren", "0x2", "0", "5", "7"},
        {"BrowseDirectChildren", "4294967295", "0", "0", "7"},
        {"browsemetadata", "0", "7", "7", "7"},  // not the metadata flag: children
        {"", "0", "", "7", "7"},
    };
    for (const SCase& c : cases) {
        const std::string answer = Call("Browse", Browse(top, c.flag, c.start, c.count));
        EXPECT_EQ(Out(answer, "NumberReturned"), c.returned) << c.start << answer;
        EXPECT_EQ(Out(answer, "TotalMatches"), c.total) << c.start << answer;
        EXPECT_EQ(Out(answer, "UpdateID"), "0") << answer;
        // NumberReturned must agree with the elements that are really in the page.
        EXPECT_EQ(XPath(Out(answer, "Result"), "count(" + std::string(kDidl) + "/*)"), c.returned);
    }
    // The root's own record, with no walk at all.
    const std::string root = Call("Browse", Browse("0", "BrowseMetadata", "0", "0"));
    EXPECT_EQ(Out(root, "NumberReturned"), "1") << root;
    EXPECT_EQ(Out(root, "TotalMatches"), "1") << root;
    EXPECT_EQ(XPath(Out(root, "Result"), "string(" + std::string(kDidl) + "/*[1]/@parentID)"),
              "-1");
}

TEST_F(ContentDirectoryCalls, NumbersThatAreNoNumbersAreInvalidArguments) {
    // Each text is tried as the start and as the count, with a valid "0" for the other, so neither
    // check can cover for a missing one.
    for (const char* start : {"abc", "-1", "4294967296", " 1"}) {
        EXPECT_EQ(Call("Browse", Browse("0", "BrowseDirectChildren", start, "0")), "error 402")
            << start;
        EXPECT_EQ(Call("Browse", Browse("0", "BrowseDirectChildren", "0", start)), "error 402")
            << start;
    }
}

TEST_F(ContentDirectoryCalls, EachChangeRaisesTheUpdateIdByOne) {
    EXPECT_EQ(Out(Call("GetSystemUpdateID", ""), "Id"), "0");
    // Both capabilities are answered as empty texts: no searching and no sorting is offered.
    EXPECT_TRUE(Out(Call("GetSearchCapabilities", ""), "SearchCaps").empty());
    EXPECT_TRUE(Out(Call("GetSortCapabilities", ""), "SortCaps").empty());
    // FindService gives the base type; the bump belongs to the content directory alone.
    auto* service =
        dynamic_cast<CContentDirectoryService*>(host_->devices()[0]->FindService(kContentId));
    ASSERT_NE(service, nullptr);
    service->BumpSystemUpdateID();
    service->BumpSystemUpdateID();
    EXPECT_EQ(Out(Call("GetSystemUpdateID", ""), "Id"), "2");
    // Each bump asks for an event pass of its own; what merges them is the collecting below.
    EXPECT_EQ(g_event_passes, 2);
    // A Browse answers the id it was made against.
    EXPECT_EQ(Out(Call("Browse", Browse("0", "BrowseDirectChildren", "0", "1")), "UpdateID"), "2");
    // The changed variable goes out once, then is marked sent.
    std::vector<std::string> names, values;
    {
        // The caller holds the service's state lock around the collecting.
        std::unique_lock<std::shared_mutex> lock(service->state_lock());
        // Two bumps, yet one entry: what is collected is the variable with its present value, 2,
        // and not a list of changes. The second call finds nothing, since the first marked it as
        // sent.
        EXPECT_EQ(service->CollectEvented(names, values, false), 1);
        EXPECT_EQ(service->CollectEvented(names, values, false), 0);
    }
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "SystemUpdateID");
    EXPECT_EQ(values[0], "2");
}

// Calls held back as a busy main thread holds them, run in the order the
// case asks.
std::mutex g_held_mutex;
// Function and user pointer of each held call, in order of arrival. The argument is not kept; the
// test passes null for it later.
std::vector<std::pair<void (*)(void*, void*), void*>> g_held;

TEST_F(ContentDirectoryCalls, EachBrowseWaitsForItsOwnWalk) {
    SPlayerHooks hooks;
    // Replaces the fixture's hook, which ran calls at once: now DispatchAction stays blocked in
    // its thread until the test runs the held function.
    hooks.post_call = [](void (*function)(void*, void*), void* user, void*) {
        std::lock_guard<std::mutex> lock(g_held_mutex);
        g_held.emplace_back(function, user);
    };
    SetPlayerHooks(hooks);
    SContentHooks content;
    // Two containers below "…A", five below anything else.
    content.fill = [](CContentTree& tree) {
        // The two walks differ in size, so the totals show whether an answer was filled by its own
        // walk or by the other one.
        const int count = tree.object_id().back() == 'A' ? 2 : 5;
        for (int i = 1; i <= count; ++i)
            tree.AddEntry(("TYPE:3,GUID:" + std::to_string(i)).c_str(), "x", true, nullptr);
    };
    SetContentHooks(content);
    std::string first, second;
    // An empty flag lists children and a count of 0 asks for them all, so TotalMatches is simply
    // the number the walk offers.
    std::thread a([&] { first = Call("Browse", Browse("0;TOP:1,ITR:0,POS:0|A", "", "0", "0")); });
    auto held = [] {
        std::lock_guard<std::mutex> lock(g_held_mutex);
        return g_held.size();
    };
    // The second request starts only once the first is held, which makes entry 0 the first one's.
    // The wait gives up after 500 turns of 2 ms, about a second, so a lost call fails the test and
    // does not hang it.
    for (int i = 0; i < 500 && held() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::thread b([&] { second = Call("Browse", Browse("0;TOP:1,ITR:0,POS:0|B", "", "0", "0")); });
    for (int i = 0; i < 500 && held() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(held(), 2u);
    // The later request's walk first: the earlier one still waits for its own.
    std::vector<std::pair<void (*)(void*, void*), void*>> calls;
    {
        // The calls are taken out under the lock but run after it is released, and the shared list
        // is left empty.
        std::lock_guard<std::mutex> lock(g_held_mutex);
        calls.swap(g_held);
    }
    calls[1].first(calls[1].second, nullptr);
    // The join has to come before the answer is read, as the thread writes it.
    b.join();
    EXPECT_EQ(Out(second, "TotalMatches"), "5") << second;
    // The first request is still blocked. Had the other walk's end woken it, it would have
    // answered without a walk of its own.
    EXPECT_TRUE(first.empty());
    // Now the earlier one gets its walk, and its total of 2 shows that the other's five children
    // did not leak into it.
    calls[0].first(calls[0].second, nullptr);
    a.join();
    EXPECT_EQ(Out(first, "TotalMatches"), "2") << first;
}

}  // namespace content_tree_cases
}  // namespace ovix::mp::upnp::srv
