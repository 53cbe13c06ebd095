// The lost servers' table: hosts told apart without login or port, a loss
// counted from its time on, only the latest hosts kept, and a media
// server's tracks tied by its UDN to the host they are read from.
#include "services/lost_servers.h"

#include <gtest/gtest.h>

#include <string>

#include "oxalib/thread.h"

namespace ovix::mp::util {
namespace {

TEST(LostServers, HostsOfTheNetworkSourcesUrls) {
    const struct {
        const char* url;
        const char* host;
    } cases[] = {
        {"smb://10.99.0.4/music/Big.wav", "10.99.0.4"},
        {"smb://KGuest\\music\\Big.wav", "kguest"},
        {"http://kuser:p@ss@10.99.0.2:8080/music/Big.wav", "10.99.0.2"},
        {"sftp://kuser@nas.local:2222/home/x.flac", "nas.local"},
        {"ftp://[fe80::1]:2121/a.flac", "fe80::1"},
        {"https://Radio.Example/live?x=1", "radio.example"},
        {"/local/path.flac", ""},
        {"upnp://", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlHost(c.url), c.host) << c.url;
}

TEST(LostServers, ALossCountsFromItsTimeForItsHostOnly) {
    const auto now = static_cast<int64_t>(oxa::time::monotonic_ms());
    NoteLostServer("smb://10.99.0.4/music/Big.wav");
    EXPECT_TRUE(ServerLostSince("smb://user@10.99.0.4/other/Track.flac", now));
    EXPECT_FALSE(ServerLostSince("smb://10.99.0.4/music/Big.wav", now + 60000));
    EXPECT_FALSE(ServerLostSince("smb://10.99.0.3/music/Big.wav", now));
    EXPECT_FALSE(ServerLostSince("/music/Big.wav", 0));
    // Past the table's room the oldest loss goes.
    for (int i = 0; i < 40; ++i) NoteLostServer("http://host" + std::to_string(i) + "/x");
    EXPECT_FALSE(ServerLostSince("smb://10.99.0.4/music/Big.wav", now));
    EXPECT_TRUE(ServerLostSince("http://host39:80/y", now));
}

// A media server's track ("upnp://UDN/...") is read from its resource's
// host: a loss there is the server's, named as the server is known.
TEST(LostServers, AMediaServersTrackIsLostWithTheHostItIsReadFrom) {
    const std::string track = "upnp://uuid:4C6F-0001/Music/All Music/Big";
    const std::string other = "upnp://uuid:4c6f-0002/Music/All Music/Big";
    // Unknown until its open names where it is read from.
    EXPECT_EQ(ServerName(track), "");
    EXPECT_FALSE(ServerLostSince(track, 0));
    NoteServerOfUrl(track, "http://10.99.0.7:8201/MediaItems/22.wav", "Loss Server");
    NoteServerOfUrl(other, "http://10.99.0.6:8200/MediaItems/1.wav", "");
    EXPECT_EQ(ServerName("UPNP://UUID:4c6f-0001\\Music"), "Loss Server");
    EXPECT_EQ(ServerName(other), "10.99.0.6");
    const auto now = static_cast<int64_t>(oxa::time::monotonic_ms());
    EXPECT_FALSE(ServerLostSince(track, now));
    NoteLostServer("http://10.99.0.7:8201/MediaItems/22.wav");
    EXPECT_TRUE(ServerLostSince(track, now));
    EXPECT_FALSE(ServerLostSince(other, now));
    // Its server read from elsewhere now: the old host's loss is not its.
    NoteServerOfUrl(track, "http://10.99.0.5:8201/MediaItems/22.wav", "Loss Server");
    EXPECT_FALSE(ServerLostSince(track, now));
}

}  // namespace
}  // namespace ovix::mp::util
