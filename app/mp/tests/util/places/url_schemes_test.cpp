// The source kind of a path or URL and the scheme tests behind it: tables of
// texts with the kind each must give, in small and capital letters.
#include "util/places/url_schemes.h"

#include <gtest/gtest.h>

#include <string>

#include "util/places/source_path.h"
#include "util/text.h"

namespace ovix::mp::fs {
namespace {

// Holds the classifier of paths and URLs, and the tests built on it, to tables of expected
// answers. One table of texts and kinds drives three tests: the classifier itself, the 16-bit
// scheme tests after each text is widened, and the path object that stores its kind. Further
// tables start from kinds to check the groups they fall into, or from texts to check mount slots,
// scheme roots, stream schemes and host names. The tests share constant data, so their order does
// not matter.
struct SKindCase {
    const char* path;
    int kind;
};

const SKindCase kKindCases[] = {
    {"", kSourceNone},
    {"/music/a.flac", kSourceLocal},
    {"relative/a.flac", kSourceLocal},
    {"smb://host/share", kSourceSmb},
    {"SMB://host/share", kSourceSmb},
    {"Smb://host/share", kSourceSmb},
    {"smb:/host/share", kSourceLocal},
    {"smb:", kSourceLocal},
    {"upnp://server/item", kSourceUpnp},
    {"UPNP://server/item", kSourceUpnp},
    {"ftp://host/a", kSourceFtp},
    {"FTPS://host/a", kSourceFtp},
    {"sftp://host/a", kSourceSftp},
    {"SFTP://host/a", kSourceSftp},
    {"http://host/a", kSourceHttp},
    {"HTTPS://host/a", kSourceHttp},
    {"rtsp://host/a", kSourceHttp},
    {"RTMP://host/a", kSourceHttp},
    {"mmsh://host/a", kSourceHttp},
    {"mmst://host/a", kSourceHttp},
    {"AppleHttp://host/a", kSourceHttp},
    // Streams the player core plays, but no media source of their own.
    {"mms://host/a", kSourceLocal},
    {"MMS://host/a", kSourceLocal},
    {"hls://host/a", kSourceLocal},
    {"rtp://host/a", kSourceLocal},
    {"udp://host:5000", kSourceLocal},
    {"tcp://host:5000", kSourceLocal},
    {"file:///music/a.flac", kSourceLocal},
    {"itunes://item", kSourceDeviceLibrary},
    {"ITUNES://ABC.ITRK", kSourceDeviceLibrary},
    {"idoc://KestrovPX/playlists", kSourceDocuments},
    {"IDOC://x", kSourceDocuments},
    {"uwpm://music", kSourcePlaces},
    {"UWPD://x", kSourcePlaces},
    {"uwps:///private/var/a.flac", kSourcePlaces},
    {"usd0://a", kSourceUsb},
    {"USD3://a", kSourceUsb},
    {"Usd3://a", kSourceUsb},
    {"usd7://a", kSourceUsb},
    {"usd8://a", kSourceLocal},
    {"usd3:/a", kSourceLocal},
    {"usd", kSourceLocal},
    {"imap://mail.host", kSourceMail},
    {"IMAPS://mail.host", kSourceMail},
    {"pop3://mail.host", kSourceMail},
    {"pop3s://mail.host", kSourceMail},
};

TEST(SourceKinds, EachSchemeGivesItsKindInAnyCase) {
    for (const auto& c : kKindCases) EXPECT_EQ(ClassifyUrl(c.path), c.kind) << c.path;
    // Null gives the same kind as the empty text, so the kind alone does not tell a caller which
    // of the two it had.
    EXPECT_EQ(ClassifyUrl(nullptr), kSourceNone);
}

// The 16-bit tests fold through the Unicode mapping; the scheme letters of the
// table's 8-bit texts give the same answer.
TEST(SourceKinds, WideTestsAgreeWithNarrowOnes) {
    for (const auto& c : kKindCases) {
        const util::WString wide = util::WideFromUtf8(c.path);
        const unsigned short* w = wide.c_str();
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsUsdUrlW(w), c.kind == kSourceUsb);
        EXPECT_EQ(IsUwpUrlW(w), c.kind == kSourcePlaces);
        EXPECT_EQ(IsIDocUrlW(w), c.kind == kSourceDocuments);
        EXPECT_EQ(IsITunesUrlW(w), c.kind == kSourceDeviceLibrary);
        // Backslash belongs to SMB alone among the kinds in the table. "smb:/host/share"
        // classifies as local, so it keeps the slash although it starts with the same letters.
        EXPECT_EQ(GetPathSeparatorW(w), c.kind == kSourceSmb ? '\\' : '/');
        EXPECT_EQ(GetPathSeparator(c.path), c.kind == kSourceSmb ? '\\' : '/');
    }
    EXPECT_FALSE(IsUsdUrlW(nullptr));
    EXPECT_FALSE(IsUwpUrlW(nullptr));
}

// A path carried with its kind answers every scheme test of its text the
// same way, so that a flow may classify once and read the kind after.
TEST(SourceKinds, CarriedKindAnswersAsTheTextTests) {
    for (const auto& c : kKindCases) {
        const SSourcePath p(c.path);
        SCOPED_TRACE(c.path);
        EXPECT_EQ(p.kind, c.kind);
        // From here the carried kind is compared with the text tests and not with c.kind, so a
        // scheme test that drifts from the classifier fails here even while the table still
        // agrees.
        EXPECT_EQ(p.Is(kSourceSmb), util::IsSmbUrl(c.path));
        EXPECT_EQ(p.Is(kSourceUpnp), util::IsUpnpUrl(c.path));
        EXPECT_EQ(p.Is(kSourceFtp), IsFtpUrl(c.path));
        EXPECT_EQ(p.Is(kSourceSftp), util::IsSftpUrl(c.path));
        EXPECT_EQ(p.Is(kSourceHttp), util::IsWebOrStreamUrl(c.path));
        EXPECT_EQ(p.Is(kSourceDeviceLibrary), IsITunesUrl(c.path));
        EXPECT_EQ(p.Is(kSourceDocuments), IsIDocUrl(c.path));
        EXPECT_EQ(p.Is(kSourcePlaces), IsUwpUrl(c.path));
        EXPECT_EQ(p.Is(kSourceUsb), IsUsdUrl(c.path));
        EXPECT_EQ(p.Is(kSourceMail), util::IsMailUrl(c.path));
        EXPECT_EQ(p.IsLocal(), IsLocalUrl(c.path));
        EXPECT_EQ(p.Separator(), GetPathSeparator(c.path));
    }
    // Assign must classify again: a kind left over from the constructor would still read
    // kSourceSmb after the text became a local path.
    SSourcePath moved("smb://host/share");
    moved.Assign("/music/a.flac");
    EXPECT_EQ(moved.kind, kSourceLocal);
    EXPECT_EQ(SSourcePath().kind, kSourceNone);
    // An empty path counts as local here, while IsLocalKind(kSourceNone) is false in the table of
    // groups below. Swapping one test for the other changes the answer for an empty path.
    EXPECT_TRUE(SSourcePath().IsLocal());
}

TEST(SourceKinds, GroupsOfKinds) {
    const struct {
        int kind;
        // Rows are filled by position, so the flags keep this order, and a flag left off the end
        // of a row silently reads false. The groups overlap without nesting: UPnP is in
        // share_or_upnp but not in share, FTP the reverse, and SFTP is rewritable where FTP is
        // not.
        bool network, local, scheme, share_or_upnp, documents_or_mount, share, rewritable;
    } cases[] = {
        {kSourceNone, false, false, false, false, false, false, false},
        {kSourceLocal, false, true, false, false, false, false, true},
        {kSourceSmb, true, false, true, true, false, true, true},
        {kSourceUpnp, true, false, true, true, false, false, false},
        {kSourceFtp, true, false, true, false, false, true, false},
        {kSourceSftp, true, false, true, false, false, true, true},
        {kSourceHttp, true, false, true, false, false, true, false},
        {kSourceDeviceLibrary, false, false, true, false, false, false, false},
        {kSourceDocuments, false, true, true, false, true, false, true},
        {kSourcePlaces, false, true, true, false, false, false, true},
        {kSourceUsb, false, true, true, false, true, false, false},
        {kSourceMail, false, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(IsNetworkKind(c.kind), c.network);
        EXPECT_EQ(IsLocalKind(c.kind), c.local);
        EXPECT_EQ(IsSchemeKind(c.kind), c.scheme);
        EXPECT_EQ(IsShareOrUpnpKind(c.kind), c.share_or_upnp);
        EXPECT_EQ(IsDocumentsOrMountKind(c.kind), c.documents_or_mount);
        EXPECT_EQ(IsShareKind(c.kind), c.share);
        EXPECT_EQ(IsRewritableKind(c.kind), c.rewritable);
    }
}

TEST(SourceKinds, MountSlotsAndRoots) {
    const struct {
        const char* text;
        int slot;
        bool root;
    } cases[] = {
        {"usd0://", 0, true},         {"USD5://", 5, true},  {"usd5://x", 5, false},
        {"Usd3://Music/a", 3, false}, {"usd3:/", -1, false}, {"usd8://", -1, false},
        {"usd", -1, false},           {"", -1, false},       {"xusd0://", -1, false},
    };
    // The index is the slot each function tests for, so the order of both arrays carries meaning.
    bool (*const per_slot[])(const char*) = {IsUsd0Url, IsUsd1Url, IsUsd2Url, IsUsd3Url,
                                             IsUsd4Url, IsUsd5Url, IsUsd6Url, IsUsd7Url};
    bool (*const per_slot_w[])(const unsigned short*) = {IsUsd0UrlW, IsUsd1UrlW, IsUsd2UrlW,
                                                         IsUsd3UrlW, IsUsd4UrlW, IsUsd5UrlW,
                                                         IsUsd6UrlW, IsUsd7UrlW};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const util::WString wide = util::WideFromUtf8(c.text);
        EXPECT_EQ(UsdSlotOf(c.text), c.slot);
        EXPECT_EQ(UsdSlotOfW(wide.c_str()), c.slot);
        EXPECT_EQ(IsUsdRoot(c.text), c.root);
        for (int slot = 0; slot < 8; ++slot) {
            EXPECT_EQ(per_slot[slot](c.text), slot == c.slot) << slot;
            EXPECT_EQ(per_slot_w[slot](wide.c_str()), slot == c.slot) << slot;
        }
    }
    EXPECT_EQ(UsdSlotOf(nullptr), -1);
    EXPECT_FALSE(IsUsdRoot(nullptr));
}

TEST(SourceKinds, SchemeRoots) {
    const struct {
        const char* text;
        bool itunes, idoc, uwp;
    } cases[] = {
        {"itunes://", true, false, false},   {"ITUNES://", true, false, false},
        {"itunes://x", false, false, false}, {"idoc://", false, true, false},
        {"IDOC://", false, true, false},     {"idoc://x", false, false, false},
        {"uwpm://", false, false, true},     {"UWPD://", false, false, true},
        {"uwps://", false, false, true},     {"uwps:///a", false, false, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsITunesRoot(c.text), c.itunes);
        EXPECT_EQ(IsIDocRoot(c.text), c.idoc);
        EXPECT_EQ(IsUwpRoot(c.text), c.uwp);
    }
    EXPECT_FALSE(IsITunesRoot(nullptr));
    EXPECT_FALSE(IsIDocRoot(nullptr));
    EXPECT_FALSE(IsUwpRoot(nullptr));
}

}  // namespace
}  // namespace ovix::mp::fs

namespace ovix::mp::util {
namespace {

// The web sources are a narrower set than the streams the player core plays.
TEST(Schemes, WebSourcesAndNetStreams) {
    // net_stream holds wherever web_or_stream does and adds mms, hls, rtp, udp and tcp. FTP is in
    // neither set, though its kind counts as a network kind, and "http:/h" fails for want of the
    // second slash.
    const struct {
        const char* text;
        bool web_or_stream, net_stream;
    } cases[] = {
        {"http://h", true, true},      {"HTTPS://h", true, true}, {"rtsp://h", true, true},
        {"RTMP://h", true, true},      {"mmsh://h", true, true},  {"mmst://h", true, true},
        {"applehttp://h", true, true}, {"mms://h", false, true},  {"hls://h", false, true},
        {"rtp://h", false, true},      {"udp://h", false, true},  {"tcp://h", false, true},
        {"ftp://h", false, false},     {"http:/h", false, false}, {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsWebOrStreamUrl(c.text), c.web_or_stream) << c.text;
        EXPECT_EQ(IsNetStreamUrl(c.text), c.net_stream) << c.text;
    }
    EXPECT_FALSE(IsWebOrStreamUrl(nullptr));
}

}  // namespace
}  // namespace ovix::mp::util

namespace ovix::mp::util {
namespace {

TEST(UrlHost, TheTextBetweenTheSchemeAndTheFirstSlash) {
    const struct {
        const char* url;
        const char* host;
    } cases[] = {
        {"ftp://nas:2121/music/a/b.flac", "nas:2121"},
        {"sftp://kuser@10.0.0.2/home", "kuser@10.0.0.2"},
        {"smb://server", "server"},
        {"http://host/", "host"},
        {"upnp://", ""},
        {"no scheme/at all", "no scheme/at all"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetUrlHost(c.url), c.host) << c.url;
}

}  // namespace
}  // namespace ovix::mp::util
