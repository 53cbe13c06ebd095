// Which saved entry serves which URL: scheme, host and port equal (scheme and
// host without regard to case, a missing port read as the scheme's default),
// the entry's path a whole-segment prefix; and how URLs split. A login
// written in a URL leaves it percent-decoded and serves its server for the
// run before the saved entries, until a saved entry for that server comes.
// The failure reasons read as the log and the notice give them.
#include "util/places/net_url.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "util/places/open_failure.h"
#include "util/places/url_coding.h"

namespace ovix::mp::util {
namespace {

struct SServeCase {
    const char* entry;
    const char* url;
    bool serves;
};

const SServeCase kServeCases[] = {
    {"sftp://nas", "sftp://nas/music/a.flac", true},
    {"sftp://nas", "sftp://nas.evil.example/music", false},
    {"SFTP://NAS", "sftp://nas/music", true},
    {"sftp://nas", "sftp://nas:22/music", true},
    {"sftp://nas:2222", "sftp://nas/music", false},
    {"sftp://nas/music", "sftp://nas/music/a.flac", true},
    {"sftp://nas/music", "sftp://nas/musicals/a.flac", false},
    {"sftp://nas/music/", "sftp://nas/music", true},
    {"ftp://", "ftp://server/music", false},
    {"ftp://server", "ftps://server/music", false},
    {"ftp://server", "sftp://server/music", false},
    {"ftp://[::1]:2121", "ftp://[::1]:2121/x", true},
    {"ftp://[::1]", "ftp://[::2]/x", false},
    {"http://host", "https://host/x", false},
    {"smb://Server", "smb://server:445/Music/a.flac", true},
    {"smb://server/Music", "smb://server/Musicals/a.flac", false},
    {"smb://server:139", "smb://server/Music", false},
    {"smb://?", "smb://?/x", false},
    {"smb://0.0.0.0", "smb://0.0.0.0/x", false},
};

TEST(NetUrl, EntriesServeOnlyTheirOwnServerAndPath) {
    for (const SServeCase& c : kServeCases) {
        SCOPED_TRACE(std::string(c.entry) + " / " + c.url);
        EXPECT_EQ(NetEntryServesUrl(c.entry, c.url), c.serves);
    }
}

TEST(NetUrl, SplitsAndRefusesLineBreaks) {
    SNetUrl split;
    ASSERT_TRUE(SplitNetUrl("FTP://user:pw@Host:2121/a b/c", split));
    EXPECT_EQ(split.scheme, "ftp");
    EXPECT_EQ(split.credentials, "user:pw");
    EXPECT_EQ(split.host, "Host");
    EXPECT_EQ(split.port, 2121);
    EXPECT_EQ(split.path, "/a b/c");
    EXPECT_EQ(ServerKeyOf(split), "ftp://host:2121");
    ASSERT_TRUE(SplitNetUrl("sftp://[fe80::1]", split));
    EXPECT_EQ(split.host, "[fe80::1]");
    EXPECT_EQ(split.path, "/");
    for (const char* bad : {"ftp://host/a\r\nDELE b", "ftp://host/a\nb", "ftp://host:99999/",
                            "ftp://host:12x/", "://host/", "host/path"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(SplitNetUrl(bad, split));
    }
}

TEST(NetUrl, FindsTheEntryByIdThenByTheRule) {
    SNetInfo exact;
    SetNetEntryAddress(exact, "sftp://nas");
    exact.login = "exact";
    SNetInfo prefix;
    SetNetEntryAddress(prefix, "sftp://box/music");
    prefix.login = "prefix";
    PutKnownNetEntry(exact);
    PutKnownNetEntry(prefix);
    EXPECT_EQ(FindNetEntryForUrl("sftp://nas/music/a.flac")->login, "exact");
    EXPECT_EQ(FindNetEntryForUrl("sftp://box/music/a.flac")->login, "prefix");
    EXPECT_FALSE(FindNetEntryForUrl("sftp://box/other/a.flac").has_value());
    EXPECT_FALSE(FindNetEntryForUrl("sftp://nas.evil.example/a.flac").has_value());
    RemoveKnownNetEntry(exact.id);
    RemoveKnownNetEntry(prefix.id);
    EXPECT_FALSE(FindNetEntryForUrl("sftp://nas/music/a.flac").has_value());
}

TEST(NetUrl, ALoginLeavesTheUrlDecoded) {
    const struct {
        const char* url;
        bool taken;
        const char* rest;
        const char* login;
        const char* password;
        bool password_given;
    } cases[] = {
        {"smb://kuser:Pass-7@10.99.0.3/music/a b.flac", true, "smb://10.99.0.3/music/a b.flac",
         "kuser", "Pass-7", true},
        // RFC 3986: ":" and "@" of either part are written encoded.
        {"sftp://k%40corp:p%3A%40ss%25@nas:2222/srv", true, "sftp://nas:2222/srv", "k@corp",
         "p:@ss%", true},
        // As a user types it: the last "@" before the path ends the login.
        {"ftp://me@corp:pw@nas/music", true, "ftp://nas/music", "me@corp", "pw", true},
        {"http://user@host/a", true, "http://host/a", "user", "", false},
        {"https://u:@host", true, "https://host", "u", "", true},
        // An "@" after the host is the path's or the query's.
        {"http://host/a@b", false, "http://host/a@b", "", "", false},
        {"http://host?x=a@b", false, "http://host?x=a@b", "", "", false},
        {"/music/a@b.flac", false, "/music/a@b.flac", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::string url = c.url;
        std::string login = "before", password = "before";
        bool given = !c.password_given;
        EXPECT_EQ(TakeUrlLogin(url, login, password, &given), c.taken);
        EXPECT_EQ(url, c.rest);
        if (!c.taken) continue;
        EXPECT_EQ(login, c.login);
        EXPECT_EQ(password, c.password);
        EXPECT_EQ(given, c.password_given);
    }
}

TEST(NetUrl, AUrlLoginServesItsServerFirstUntilASavedEntryComes) {
    SNetInfo saved;
    SetNetEntryAddress(saved, "ftp://nas:2121");
    saved.login = "saved";
    PutKnownNetEntry(saved);
    // An SMB host the account form stored by its name alone.
    SNetInfo share;
    SetNetEntryAddress(share, "box");
    share.login = "share";
    PutKnownNetEntry(share);

    PutUrlLogin("ftp://nas:2121/music/a.flac", "typed", "secret");
    PutUrlLogin("smb://box/music/a.flac", "typed-smb", "secret");
    EXPECT_EQ(FindNetEntryForUrl("ftp://nas:2121/other/b.flac")->login, "typed");
    EXPECT_EQ(FindNetEntryForUrl("ftp://nas:2121/other/b.flac")->password, "secret");
    EXPECT_EQ(FindSavedNetEntryForUrl("ftp://nas:2121/x")->login, "saved");
    // Another port, another scheme, another host: not the login's server.
    EXPECT_FALSE(FindUrlLogin("ftp://nas/music/a.flac").has_value());
    EXPECT_FALSE(FindUrlLogin("ftps://nas:2121/music/a.flac").has_value());
    EXPECT_FALSE(FindUrlLogin("ftp://nas.evil.example:2121/music").has_value());
    EXPECT_EQ(FindUrlLogin("smb://BOX/other/c.flac")->login, "typed-smb");
    // The logins are no saved entries: nothing lists them.
    for (const SNetInfo& known : KnownNetEntries()) EXPECT_NE(known.login.rfind("typed", 0), 0u);

    // The account saved for the server later is what it uses from then on.
    saved.login = "saved-again";
    PutKnownNetEntry(saved);
    EXPECT_EQ(FindNetEntryForUrl("ftp://nas:2121/x")->login, "saved-again");
    PutKnownNetEntry(share);
    EXPECT_FALSE(FindUrlLogin("smb://box/music/a.flac").has_value());

    // As an opened URL gives them: a user without a password leaves a saved
    // account in place; with one it is the server's for the run.
    EXPECT_EQ(TakeUrlLoginForRun("ftp://me@nas:2121/a.flac"), "ftp://nas:2121/a.flac");
    EXPECT_EQ(FindNetEntryForUrl("ftp://nas:2121/a.flac")->login, "saved-again");
    EXPECT_EQ(TakeUrlLoginForRun("ftp://me:p%40ss@nas:2121/a.flac"), "ftp://nas:2121/a.flac");
    EXPECT_EQ(FindNetEntryForUrl("ftp://nas:2121/a.flac")->password, "p@ss");
    EXPECT_EQ(TakeUrlLoginForRun("sftp://me@box/a.flac"), "sftp://box/a.flac");
    EXPECT_EQ(FindUrlLogin("sftp://box/a.flac")->login, "me");
    // Other schemes and paths keep what they hold.
    EXPECT_EQ(TakeUrlLoginForRun("rtsp://me:pw@cam/live"), "rtsp://me:pw@cam/live");
    EXPECT_EQ(TakeUrlLoginForRun("/music/me:pw@home.flac"), "/music/me:pw@home.flac");

    PutUrlLogin("sftp://nas/srv", "typed", "secret");
    ForgetUrlLogins();
    EXPECT_FALSE(FindUrlLogin("sftp://nas/srv").has_value());
    RemoveKnownNetEntry(saved.id);
    RemoveKnownNetEntry(share.id);
}

// A URL as the user gives it, written anew: each path segment decoded and
// encoded on its own, so a "/" of a name stays "%2F" (and in a web or FTP
// URL, a "?" stays "%3F"); the query whole.
TEST(NetUrl, RecodingKeepsEachSegmentsSlashesInIt) {
    const struct {
        const char* given;
        const char* recoded;
    } cases[] = {
        {"upnp://uuid:1/Browse Folders/Alpha/A%2FB.flac",
         "upnp://uuid:1/Browse%20Folders/Alpha/A%2FB.flac"},
        {"upnp://uuid:1/Odd/50%2525.flac", "upnp://uuid:1/Odd/50%2525.flac"},
        {"upnp://uuid:1/Odd/100% Hits.flac", "upnp://uuid:1/Odd/100%25%20Hits.flac"},
        // A media server's title may hold "?" and "#": no query there.
        {"upnp://uuid:1/Odd/Why?#1.flac", "upnp://uuid:1/Odd/Why?%231.flac"},
        {"http://host:8080/a%20b/c d.flac?x=a b", "http://host:8080/a%20b/c%20d.flac?x=a%20b"},
        // A name's "?", typed "%3F", is no query's start.
        {"http://host/dav/Why%3F.flac", "http://host/dav/Why%3F.flac"},
        {"ftp://nas/m/a%3fb%3F/c.flac?x=%3F", "ftp://nas/m/a%3Fb%3F/c.flac?x=?"},
        {"https://host/a%3F/b.flac", "https://host/a%3F/b.flac"},
        // Where no query is read, the path's names stand to its end.
        {"sftp://nas/m/Why%3F%231.flac", "sftp://nas/m/Why?%231.flac"},
        {"upnp://uuid:1/Odd/Why%3F.flac", "upnp://uuid:1/Odd/Why?.flac"},
        {"smb://nas/music/A%2FB/c.flac", "smb://nas/music/A%2FB/c.flac"},
        {"ftp://nas:2121/", "ftp://nas:2121/"},
        {"http://host", "http://host"},
        {"/music/a b.flac", "/music/a b.flac"},
    };
    for (const auto& c : cases) EXPECT_EQ(RecodeUrl(c.given), c.recoded) << c.given;
}

// A library file's URL: its path's names as a listing gave them, nothing of
// them read as a query, a fragment or an escape: what Python's
// urllib.parse.quote makes of the path with "/$&+:=@!'()*" left as they are.
TEST(NetUrl, ANamePathEncodesEveryCharacterOfItsNames) {
    const struct {
        const char* given;
        const char* encoded;
    } cases[] = {
        {"http://h:8080/dav/Odd/a?b #1 50%.flac",
         "http://h:8080/dav/Odd/a%3Fb%20%231%2050%25.flac"},
        {"http://h/dav/x%20y.flac", "http://h/dav/x%2520y.flac"},
        {"ftp://h:2121/m/a;b=c&d+e@f.flac", "ftp://h:2121/m/a%3Bb=c&d+e@f.flac"},
        {"https://h/\xc3\xa9t\xc3\xa9/", "https://h/%C3%A9t%C3%A9/"},
        {"http://h", "http://h"},
    };
    for (const auto& c : cases) EXPECT_EQ(EncodeNamePath(c.given), c.encoded) << c.given;
}

TEST(OpenFailure, EachReasonHasItsWordsAndNotice) {
    for (int i = 1; i <= static_cast<int>(EOpenFailure::kAccessDenied); ++i) {
        const auto why = static_cast<EOpenFailure>(i);
        SCOPED_TRACE(i);
        ASSERT_NE(OpenFailureText(why), nullptr);
        ASSERT_NE(OpenFailureKey(why), nullptr);
        EXPECT_EQ(std::string(OpenFailureKey(why)).rfind("NOTIFY__WHY_", 0), 0u);
    }
    EXPECT_EQ(OpenFailureText(EOpenFailure::kUnknown), nullptr);
    EXPECT_STREQ(OpenFailureText(EOpenFailure::kLoginRefused), "login refused");
    EXPECT_EQ(OpenFailureOfConnectError(ECONNREFUSED), EOpenFailure::kUnreachable);
    EXPECT_EQ(OpenFailureOfConnectError(EHOSTUNREACH), EOpenFailure::kUnreachable);
    EXPECT_EQ(OpenFailureOfConnectError(ENOMEM), EOpenFailure::kUnknown);
}

}  // namespace
}  // namespace ovix::mp::util
