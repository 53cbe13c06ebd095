// Browsing: "upnp://" addresses, listing names, the paging of a Browse
// against servers that answer well and servers that lie about their counts,
// and the per-server caches.
#include "upnp/browse.h"

#include <gtest/gtest.h>
#include <ixml.h>

#include <cstdint>
#include <string>
#include <vector>

#include "util/ids.h"
#include "util/places/url_coding.h"

namespace ovix::mp::upnp {
namespace {

TEST(UpnpUrl, Parts) {
    struct Case {
        const char* url;
        bool ok;
        const char* udn;
        const char* path;
    } cases[] = {
        {"upnp://uuid:1/Music/Albums/*", true, "uuid:1", "Music/Albums"},
        {"upnp://uuid:1/Music/Albums*", true, "uuid:1", "Music/Albums"},
        {"upnp://uuid:1/Music//", true, "uuid:1", "Music"},
        {"UPNP://uuid:1/Music", true, "uuid:1", "Music"},
        {"upnp://uuid:1\\Music\\Rock", true, "uuid:1", "Music/Rock"},
        {"upnp://uuid:1//Music", true, "uuid:1", "Music"},
        {"upnp://uuid:1", false, nullptr, nullptr},
        {"upnp://uuid:1/", false, nullptr, nullptr},
        {"upnp://uuid:1/*", false, nullptr, nullptr},
        {"upnp://uuid:123/*", false, nullptr, nullptr},
        {"upnp:///Music/Rock", false, nullptr, nullptr},
        {"http://uuid:1/Music", false, nullptr, nullptr},
        {"upnp://uuid:1234567", false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        std::string udn, path;
        EXPECT_EQ(ParseUpnpUrl(c.url, udn, path), c.ok) << c.url;
        // The outputs are compared only for accepted addresses; the refused rows hold null there,
        // and comparing a std::string with a null char pointer is undefined.
        if (c.ok) {
            EXPECT_EQ(udn, c.udn) << c.url;
            EXPECT_EQ(path, c.path) << c.url;
        }
    }
}

// A listing name decodes back to its title through the tree's own decoder.
TEST(UpnpNames, EscapedTitlesDecodeToThemselves) {
    // A percent sign is escaped only where two hex digits follow it, since only then would the
    // decoder take it for an escape. "50%25" becomes "50%2525", while "100% Hits", "%4" and "%4g"
    // stay as they are. Both kinds of slash are escaped too, because a bare one would split the
    // name into two path segments.
    struct Case {
        const char* title;
        const char* name;
    } cases[] = {
        {"A/B", "A%2FB"},
        {"A\\B", "A%5CB"},
        {"50%25", "50%2525"},
        {"100% Hits", "100% Hits"},
        {"a%2Fb", "a%252Fb"},
        {"%", "%"},
        {"%4", "%4"},
        {"%4g", "%4g"},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string name;
        ASSERT_TRUE(EscapeTitle(c.title, name)) << c.title;
        EXPECT_EQ(name, c.name) << c.title;
        std::string decoded;
        // Decoding the escaped name must give the title back byte for byte; this ties EscapeTitle
        // to the decoder, so changing the rule in one of them alone fails here.
        util::UrlDecode(decoded, name.data(), name.size(), false);
        EXPECT_EQ(decoded, c.title) << c.title;
    }
}

// The limit counts the bytes of the escaped name, not of the title, and a name of exactly
// kMaxEscapedTitle bytes still passes. The output is replaced rather than appended to, which the
// leading "x" shows, and a refusal leaves it empty instead of holding a shortened name.
TEST(UpnpNames, LongTitlesAreRefused) {
    std::string name = "x";
    EXPECT_TRUE(EscapeTitle(std::string(kMaxEscapedTitle, 'a'), name));
    EXPECT_EQ(name.size(), kMaxEscapedTitle);
    EXPECT_FALSE(EscapeTitle(std::string(9000, 'a'), name));
    EXPECT_TRUE(name.empty());
    // 3,000 slashes escape to 9,000 bytes.
    EXPECT_FALSE(EscapeTitle(std::string(3000, '/'), name));
}

// The last segment loses its final extension and is then decoded once: "50%252525.mp3" gives
// "50%2525", not "50%25". With `cut` set, the path is shortened to the folder, which must exist,
// so a bare "Track.flac" fails with it and passes without it. ".hidden" fails because taking its
// extension off leaves no name.
TEST(UpnpNames, SplitItemPath) {
    struct Case {
        const char* path;
        bool cut;
        bool ok;
        const char* name;
        const char* rest;
    } cases[] = {
        {"Music/Rock/A%2FB.flac", true, true, "A/B", "Music/Rock"},
        {"Music/Rock/50%252525.mp3", true, true, "50%2525", "Music/Rock"},
        {"Music/Rock/100% Hits.mp3", false, true, "100% Hits", "Music/Rock/100% Hits.mp3"},
        {"Music\\Live.m3u", true, true, "Live", "Music"},
        {"Music//Track.x.flac", true, true, "Track.x", "Music"},
        {"Music/.hidden", true, false, "", "Music"},
        {"Track.flac", true, false, "Track", "Track.flac"},
        {"Track.flac", false, true, "Track", "Track.flac"},
        {"", false, false, "", ""},
    };
    for (const Case& c : cases) {
        std::string name;
        // SplitItemPath reads and rewrites the path in place, so each row works on a copy.
        std::string path = c.path;
        EXPECT_EQ(SplitItemPath(name, path, c.cut), c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(name, c.name) << c.path;
            EXPECT_EQ(path, c.rest) << c.path;
        }
    }
}

// Bare objects: an id and a title.
std::string BareObjects(uint32_t first, uint32_t count) {
    // These objects carry no class, parentID or res, which keeps the text small for the case that
    // reads about 100,000 of them.
    std::string text;
    for (uint32_t i = first; i < first + count; ++i) {
        text += "<item id=\"" + std::to_string(i) + "\"><dc:title>" + std::to_string(i) +
                "</dc:title></item>";
    }
    return text;
}

// Ids ("t700") and titles ("Track 700") differ, so a lookup that returned the title in place of
// the id would show. Each number also appears in the address, which lets a test tell which object
// a row came from.
std::string Objects(uint32_t first, uint32_t count) {
    std::string text;
    for (uint32_t i = first; i < first + count; ++i) {
        text += "<item id=\"t" + std::to_string(i) + "\" parentID=\"64\"><dc:title>Track " +
                std::to_string(i) +
                "</dc:title><upnp:class>object.item.audioItem.musicTrack</upnp:class>"
                "<res protocolInfo=\"http-get:*:audio/flac:*\">http://10.99.0.2:8200/" +
                std::to_string(i) + ".flac</res></item>";
    }
    return text;
}

// The dc and upnp prefixes used by the objects must be declared here for the page to be
// namespace-correct XML. The objects are inserted unescaped, so they must be well formed already;
// an empty string gives a valid page without entries.
std::string DidlPage(const std::string& objects) {
    return "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">" +
           objects + "</DIDL-Lite>";
}

// A server of `total` objects that answers honestly.
struct HonestServer {
    uint32_t total;
    std::vector<uint32_t> starts;
    int operator()(uint32_t start, uint32_t count, SBrowsePage& page) {
        starts.push_back(start);
        // The test on `start` keeps the unsigned `total - start` from wrapping when a request
        // begins past the end. For 1200 objects a request at 1024 for 512 gets min(512, 176) =
        // 176.
        const uint32_t n = start < total ? std::min(count, total - start) : 0;
        page.result = DidlPage(Objects(start, n));
        page.number_returned = n;
        page.total_matches = total;
        return 0;
    }
};

TEST(UpnpBrowse, PagesInServerOrder) {
    HonestServer server{1200, {}};
    BrowseResultRef result;
    uint32_t pages = 0;
    // std::ref makes any copy of the callable still write to this server's `starts`, which the
    // next check reads.
    ASSERT_EQ(BrowseAllPages(std::ref(server), result, &pages), 0);
    EXPECT_EQ(server.starts, (std::vector<uint32_t>{0, 512, 1024}));
    EXPECT_EQ(pages, 3u);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->Entries().size(), 1200u);
    for (uint32_t i = 0; i < 1200; ++i) {
        ASSERT_EQ(result->Entries()[i].title, "Track " + std::to_string(i)) << i;
    }
    EXPECT_EQ(result->Entries()[1199].resources.at(0).url, "http://10.99.0.2:8200/1199.flac");
    // Titles are matched without regard to case: "track 700" finds "Track 700" and yields its id.
    ASSERT_NE(result->FindChildIdByTitle("track 700"), nullptr);
    EXPECT_STREQ(result->FindChildIdByTitle("track 700"), "t700");
    // The title alone is not enough for a resource: the class has to fit as well, so the same
    // track asked for as a container gives null.
    ASSERT_NE(result->FindResource("Track 3", "object.item.audioItem.musicTrack"), nullptr);
    EXPECT_EQ(result->FindResource("Track 3", "object.container"), nullptr);
}

TEST(UpnpBrowse, EmptyContainerIsOneRequest) {
    HonestServer server{0, {}};
    BrowseResultRef result;
    ASSERT_EQ(BrowseAllPages(std::ref(server), result), 0);
    EXPECT_EQ(server.starts.size(), 1u);
    // An empty folder is a result without entries, not a null one; null is what failures leave.
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->Entries().empty());
}

// Servers whose counts lie: paging follows the objects it really received.
TEST(UpnpBrowse, UntrustedCounts) {
    // Paging ends when a page brings no objects, when the claimed total is reached, or at
    // kMaxBrowseObjects. With 10 objects sent per page and 512 claimed, the starts are 0, 10 and
    // 20, and the total of 30 ends it. With a total of 2000 but only 1024 objects, the third,
    // empty page ends it. The endless server is stopped within page 196, as 195 pages hold 99,840
    // objects.
    struct Case {
        const char* what;
        uint32_t claimed_total;
        uint32_t claimed_returned;  // 0xFFFFFFFF: say what is sent
        uint32_t sent_per_page;
        uint32_t pages_with_objects;  // later pages are empty
        uint32_t want_requests;
        uint32_t want_entries;
    } cases[] = {
        {"huge total, nothing returned", 4000000000u, 0, 0, 0, 1, 0},
        {"endless pages", 4000000000u, 0xFFFFFFFFu, 512, 0xFFFFFFFFu, 196, kMaxBrowseObjects},
        {"returned above what is sent", 30, 512, 10, 3, 3, 30},
        {"total above what exists", 2000, 0xFFFFFFFFu, 512, 2, 3, 1024},
        {"returned zero while sending", 1200, 0, 400, 3, 3, 1200},
    };
    for (const Case& c : cases) {
        uint32_t requests = 0;
        uint32_t next = 0;
        auto fetch = [&](uint32_t start, uint32_t, SBrowsePage& page) {
            // Each request must start right after the objects sent so far; stepping by the claimed
            // count would skip objects or, with a claim of zero, ask for the same page again.
            EXPECT_EQ(start, next) << c.what;
            const uint32_t n = requests < c.pages_with_objects ? c.sent_per_page : 0;
            ++requests;
            next = start + n;
            page.result = DidlPage(BareObjects(start, n));
            page.number_returned = c.claimed_returned == 0xFFFFFFFFu ? n : c.claimed_returned;
            page.total_matches = c.claimed_total;
            return 0;
        };
        BrowseResultRef result;
        ASSERT_EQ(BrowseAllPages(fetch, result), 0) << c.what;
        EXPECT_EQ(requests, c.want_requests) << c.what;
        ASSERT_NE(result, nullptr) << c.what;
        EXPECT_EQ(result->Entries().size(), c.want_entries) << c.what;
        // Every page the server sent was read: all there is.
        EXPECT_FALSE(result->CutShort()) << c.what;
    }
}

// What a bad page does depends on its place. On the first page the browse fails with a code and a
// null result; on a later one it succeeds with the 512 objects already read and is marked as cut
// short. Text that is no XML gives kUpnpMissing, while well-formed XML with another root gives
// kUpnpUnreadable.
TEST(UpnpBrowse, UnreadablePages) {
    struct Case {
        const char* what;
        const char* first;
        const char* second;  // null: the second request fails
        int code;
        std::size_t entries;
    } cases[] = {
        {"first page not XML", "this is not <xml", "", kUpnpMissing, 0},
        {"first page empty text", "", "", kUpnpMissing, 0},
        {"first page not DIDL-Lite", "<html><item id=\"1\"/></html>", "", kUpnpUnreadable, 0},
        {"later page not XML", nullptr, "<<<", 0, 512},
        {"later page not DIDL-Lite", nullptr, "<html><item id=\"x\"/></html>", 0, 512},
        {"later request fails", nullptr, nullptr, 0, 512},
    };
    for (const Case& c : cases) {
        uint32_t requests = 0;
        auto fetch = [&](uint32_t start, uint32_t count, SBrowsePage& page) {
            ++requests;
            // A total of 1000 with 512 returned makes a second request due after a good first
            // page.
            page.total_matches = 1000;
            page.number_returned = 512;
            if (requests == 1) {
                page.result = c.first != nullptr ? c.first : DidlPage(Objects(start, count));
                return 0;
            }
            if (requests > 2) {
                // ADD_FAILURE does not leave the function, so the error code after it is what ends
                // the paging.
                ADD_FAILURE() << c.what << ": asked again";
                return -1;
            }
            if (c.second == nullptr) return -207;
            page.result = c.second;
            return 0;
        };
        BrowseResultRef result;
        EXPECT_EQ(BrowseAllPages(fetch, result), c.code) << c.what;
        if (c.code == 0) {
            ASSERT_NE(result, nullptr) << c.what;
            EXPECT_EQ(result->Entries().size(), c.entries) << c.what;
            // The first page alone is no listing of the folder.
            EXPECT_TRUE(result->CutShort()) << c.what;
        } else {
            EXPECT_EQ(result, nullptr) << c.what;
        }
    }
}

// With nothing read yet there is no part to hand out, so the fetch's own code comes back
// unchanged; the same -207 on a second page is turned into success with a partial result.
TEST(UpnpBrowse, FailedFirstRequestKeepsItsCode) {
    auto fetch = [](uint32_t, uint32_t, SBrowsePage&) { return -207; };
    BrowseResultRef result;
    EXPECT_EQ(BrowseAllPages(fetch, result), -207);
    EXPECT_EQ(result, nullptr);
}

// Only the Result element is required, and an empty one counts as present. Missing or negative
// counts read as 0, and one too large for 32 bits is held at 0xFFFFFFFF, as 99999999999 is. The
// parser removes one level of escaping, so "&lt;DIDL-Lite/&gt;" arrives as "<DIDL-Lite/>".
TEST(UpnpBrowse, ResponseFields) {
    struct Case {
        const char* body;
        bool ok;
        const char* result;
        uint32_t returned;
        uint32_t total;
    } cases[] = {
        {"<Result>&lt;DIDL-Lite/&gt;</Result><NumberReturned>3</NumberReturned>"
         "<TotalMatches>1200</TotalMatches><UpdateID>7</UpdateID>",
         true, "<DIDL-Lite/>", 3, 1200},
        {"<Result></Result>", true, "", 0, 0},
        {"<Result>x</Result><NumberReturned>-3</NumberReturned>"
         "<TotalMatches>99999999999</TotalMatches>",
         true, "x", 0, 0xFFFFFFFFu},
        {"<NumberReturned>3</NumberReturned>", false, "", 0, 0},
    };
    for (const Case& c : cases) {
        const std::string text =
            std::string(
                "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                "<u:BrowseResponse xmlns:u=\"urn:schemas-upnp-org:service:"
                "ContentDirectory:1\">") +
            c.body + "</u:BrowseResponse></s:Body></s:Envelope>";
        IXML_Document* doc = nullptr;
        ASSERT_EQ(ixmlParseBufferEx(text.c_str(), &doc), IXML_SUCCESS) << c.body;
        // A fresh page for each row, so that an expected 0 cannot be hidden by a count from the
        // row before.
        SBrowsePage page;
        EXPECT_EQ(ReadBrowseResponse(doc, page), c.ok) << c.body;
        EXPECT_EQ(page.result, c.result) << c.body;
        EXPECT_EQ(page.number_returned, c.returned) << c.body;
        EXPECT_EQ(page.total_matches, c.total) << c.body;
        // The document belongs to this test and is freed only after the fields were read from it.
        ixmlDocument_free(doc);
    }
}

TEST(UpnpCaches, FullKeysNeverShareAnEntry) {
    // Two object ids whose CRC-64 agree in the low 32 bits (found by a search
    // over "64$N"; the tree's own device-key hash confirms it here).
    const std::string a = "64$18488869";
    const std::string b = "64$56022206";
    // The premise of the whole test: if the two hashes did not agree here, the checks below would
    // pass even for a cache keyed by the low 32 bits.
    ASSERT_EQ(static_cast<uint32_t>(util::Crc64Hash(a.data(), a.size())),
              static_cast<uint32_t>(util::Crc64Hash(b.data(), b.size())));
    CBrowseCaches caches;
    auto first = std::make_shared<CD_Browse_Result>(nullptr);
    auto second = std::make_shared<CD_Browse_Result>(nullptr);
    // Looking up b while only a is stored shows a false hit; looking up a again after b is stored
    // shows an overwritten entry. Both orders are needed, and the path ids below go through the
    // same steps.
    caches.PutBrowseResult(a, first);
    EXPECT_EQ(caches.GetBrowseResult(b), nullptr);
    caches.PutBrowseResult(b, second);
    EXPECT_EQ(caches.GetBrowseResult(a), first);
    EXPECT_EQ(caches.GetBrowseResult(b), second);

    caches.PutPathId(a, "id-a");
    std::string id;
    EXPECT_FALSE(caches.GetPathId(b, id));
    caches.PutPathId(b, "id-b");
    ASSERT_TRUE(caches.GetPathId(a, id));
    EXPECT_EQ(id, "id-a");
    ASSERT_TRUE(caches.GetPathId(b, id));
    EXPECT_EQ(id, "id-b");

    // Flush empties both the results and the path ids. The cache must also give up its shared
    // reference, which leaves `first` as the sole owner.
    caches.Flush();
    EXPECT_EQ(caches.GetBrowseResult(a), nullptr);
    EXPECT_FALSE(caches.GetPathId(a, id));
    // A result a caller holds outlives the flush.
    EXPECT_EQ(first.use_count(), 1);
}

}  // namespace
}  // namespace ovix::mp::upnp
