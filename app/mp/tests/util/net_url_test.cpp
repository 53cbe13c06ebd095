// Which saved entry serves which URL: scheme, host and port equal (scheme and
// host without regard to case, a missing port read as the scheme's default),
// the entry's path a whole-segment prefix; and how URLs split.
#include "util/net_url.h"

#include <gtest/gtest.h>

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
    // The scheme comes back in lower case while the host keeps its spelling. Only ServerKeyOf
    // lowers the host, and it leaves out credentials and path, so different spellings of one
    // server share a key.
    ASSERT_TRUE(SplitNetUrl("FTP://user:pw@Host:2121/a b/c", split));
    EXPECT_EQ(split.scheme, "ftp");
    EXPECT_EQ(split.credentials, "user:pw");
    EXPECT_EQ(split.host, "Host");
    EXPECT_EQ(split.port, 2121);
    EXPECT_EQ(split.path, "/a b/c");
    EXPECT_EQ(ServerKeyOf(split), "ftp://host:2121");
    // The brackets stay part of the host, so the colons inside are not taken for a port. A URL
    // without a path gets "/", which also replaces the path left in split by the call before.
    ASSERT_TRUE(SplitNetUrl("sftp://[fe80::1]", split));
    EXPECT_EQ(split.host, "[fe80::1]");
    EXPECT_EQ(split.path, "/");
    // FTP commands end at a line break, so a path containing one cannot be sent as a single
    // command. The others fail on a port above 65535, a port with a letter in it, an empty scheme
    // and no scheme at all.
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
    // The known entries outlive this test, so both are removed by id at the end, and the last
    // lookup confirms that the first one is gone.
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

}  // namespace
}  // namespace ovix::mp::util
