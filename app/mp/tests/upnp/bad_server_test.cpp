// The control point against a media server that lies: a Python SSDP and HTTP
// server in the private network answers Browse with impossible counts,
// endless pages, text that is no XML, a Result over the client's 20 MiB
// limit, addresses of other schemes, odd and oversized titles, two object
// ids whose CRC-64 agree in their low 32 bits, SOAP faults, an answer
// without end and one that never comes. Each case ends with a
// result or a code, in bounded time, and later browses still work.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "fs/file_dispatch.h"
#include "kestrov/testing.h"
#include "peer_network.h"
#include "services/global_services.h"
#include "tracks/playlist_record.h"
#include "upnp/install.h"
#include "upnp/server_events.h"
#include "upnp/upls_file.h"
#include "upnp/upnp.h"
#include "upnp/upnp_files.h"
#include "util/player_context.h"

namespace ovix::mp {
namespace {

using kestrov::testing::PeerNetwork;

constexpr const char* kLiarUdn = "uuid:bad-server-0001";

// The test's media server in its lying mode (no folder).
const std::string kLiarServer =
    std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/upnp/fake_media_server.py";

// Starts the player's control point on the private network and searches for
// the server `udn` names for at most ten seconds: its key, 0 when it never
// answered.
uint64_t StartControlPointAndFind(const char* udn, CUPnP*& cp, bool& started) {
    upnp::InstallNetServiceHooks();
    util::GetNetServiceHooks().create_upnp();
    cp = upnp::GetUPnP();
    started = cp != nullptr && cp->Start(PeerNetwork::kPlayerAddress);
    if (!started) return 0;
    uint64_t key = 0;
    for (int i = 0; i < 50 && key == 0; ++i) {
        if (i % 10 == 0) cp->Search(false, CUPnP::kSearchServers, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        key = cp->FindDeviceKey(udn);
    }
    return key;
}

class BadMediaServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) return;
        server_ = net_->StartListening(
            "liar",
            {"/usr/bin/python3", kLiarServer, PeerNetwork::kPeerAddresses[1], "8300", kLiarUdn},
            PeerNetwork::kPeerAddresses[1], 8300);
        key_ = StartControlPointAndFind(kLiarUdn, cp_, started_);
    }
    static void TearDownTestSuite() {
        if (net_ != nullptr && server_ > 0) net_->Stop(server_);
        util::RunUpnpStop();
        cp_ = nullptr;
    }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
        ASSERT_GT(server_, 0) << net_->ReadLog("liar");
        ASSERT_TRUE(started_);
        ASSERT_NE(key_, 0u) << net_->ReadLog("liar");
    }
    static std::string Id(const char* title) {
        upnp::BrowseResultRef root;
        if (cp_->Browse(key_, "0", root) != 0) return {};
        const char* id = root->FindChildIdByTitle(title);
        return id != nullptr ? id : "";
    }
    // Browse requests the server received so far.
    static uint32_t Requests() {
        const std::string log = net_->ReadLog("liar");
        uint32_t count = 0;
        for (std::size_t at = log.find("POST /ctl"); at != std::string::npos;
             at = log.find("POST /ctl", at + 1)) {
            ++count;
        }
        return count;
    }

    static PeerNetwork* net_;
    static std::string why_;
    static pid_t server_;
    static CUPnP* cp_;
    static bool started_;
    static uint64_t key_;
};

PeerNetwork* BadMediaServer::net_ = nullptr;
std::string BadMediaServer::why_;
pid_t BadMediaServer::server_ = -1;
CUPnP* BadMediaServer::cp_ = nullptr;
bool BadMediaServer::started_ = false;
uint64_t BadMediaServer::key_ = 0;

oxa::strings::fstring<char> UrlText(const std::string& text) {
    oxa::strings::fstring<char> url;
    url.assign(text.data(), text.size());
    return url;
}

std::vector<std::string> Titles(const upnp::BrowseResultRef& result) {
    std::vector<std::string> titles;
    if (result != nullptr)
        for (const upnp::SDidlObject& object : result->Entries()) titles.push_back(object.title);
    return titles;
}

// Browses an object afresh (the server's caches flushed first, whatever ran
// before) and checks how many entries and requests it took.
void ExpectFreshBrowse(CUPnP* cp, uint64_t key, const char* object, std::size_t entries,
                       uint32_t requests, uint32_t (*count)()) {
    cp->FlushUrlServerCaches(std::string("upnp://") + kLiarUdn + "/any");
    const uint32_t before = count();
    upnp::BrowseResultRef result;
    ASSERT_EQ(cp->Browse(key, object, result), 0) << object;
    ASSERT_NE(result, nullptr) << object;
    EXPECT_EQ(result->Entries().size(), entries) << object;
    EXPECT_EQ(count() - before, requests) << object;
}

TEST_F(BadMediaServer, LyingCountsEndWithWhatWasSent) {
    ExpectFreshBrowse(cp_, key_, "huge", 0, 1, &Requests);
    ExpectFreshBrowse(cp_, key_, "over", 30, 3, &Requests);
}

TEST_F(BadMediaServer, EndlessPagesStopAtTheCap) {
    KESTROV_SKIP_UNDER_SANITIZERS("UpnpBrowse.UntrustedCounts drives the same paging in process");
    ExpectFreshBrowse(cp_, key_, "endless", upnp::kMaxBrowseObjects, 196, &Requests);
}

TEST_F(BadMediaServer, UnreadableResultsFailAndLaterBrowsesWork) {
    upnp::BrowseResultRef result;
    EXPECT_EQ(cp_->Browse(key_, "notxml", result), upnp::kUpnpMissing);
    EXPECT_EQ(result, nullptr);
    ASSERT_EQ(cp_->Browse(key_, "over", result), 0);
    EXPECT_EQ(result->Entries().size(), 30u);
}

TEST_F(BadMediaServer, ResultOverTheClientLimitFails) {
    KESTROV_SKIP_UNDER_SANITIZERS("libupnp's read of 21 MiB costs minutes there; no code of ours");
    upnp::BrowseResultRef result;
    // Over the client's 20 MiB limit: libupnp's own failure code.
    EXPECT_LT(cp_->Browse(key_, "big", result), 0);
    EXPECT_EQ(result, nullptr);
    ASSERT_EQ(cp_->Browse(key_, "over", result), 0);
    EXPECT_EQ(result->Entries().size(), 30u);
}

// The control point's own request and libupnp's alone give the same codes
// and the same rows; the answers the own reading leaves go to libupnp (one
// request more).
TEST_F(BadMediaServer, FaultsAndOddAnswersGiveLibupnpsCodesAndRows) {
    struct SCase {
        const char* object;
        int code;
        uint32_t own_requests;  // the own POST and libupnp's
    };
    const SCase cases[] = {
        {"fault", 701, 2},      // the fault's own errorCode
        {"plainfault", -1, 2},  // libupnp's code for an answer that is no SOAP
        {"commented", 0, 2},   {"notxml", upnp::kUpnpMissing, 1}, {"over", 0, 3},
    };
    for (const SCase& c : cases) {
        std::vector<std::string> rows[2];
        int codes[2] = {0, 0};
        for (const bool own : {true, false}) {
            cp_->SetOwnBrowseRequests(own);
            cp_->FlushUrlServerCaches(std::string("upnp://") + kLiarUdn + "/any");
            const uint32_t before = Requests();
            upnp::BrowseResultRef result;
            const int code = cp_->Browse(key_, c.object, result);
            if (c.code == -1) {
                EXPECT_LT(code, 0) << c.object << " own " << own;
                codes[own] = code;
            } else {
                EXPECT_EQ(code, c.code) << c.object << " own " << own;
            }
            if (own) {
                EXPECT_EQ(Requests() - before, c.own_requests) << c.object;
            }
            if (result == nullptr) continue;
            for (const upnp::SDidlObject& o : result->Entries())
                rows[own].push_back(o.id + "|" + o.parentID + "|" + o.title + "|" + o.upnp_class);
        }
        cp_->SetOwnBrowseRequests(true);
        EXPECT_EQ(codes[0], codes[1]) << c.object;
        EXPECT_EQ(rows[0], rows[1]) << c.object;
        if (c.code == 0) {
            EXPECT_FALSE(rows[1].empty()) << c.object;
        }
    }
}

TEST_F(BadMediaServer, AnEndlessAnswerIsCutAtTheBoundAndLaterBrowsesWork) {
    cp_->FlushUrlServerCaches(std::string("upnp://") + kLiarUdn + "/any");
    upnp::BrowseResultRef result;
    // Cut at the answer's bound, a failure (20 MiB of the 128 the server
    // would send).
    EXPECT_LT(cp_->Browse(key_, "endlessbody", result), 0);
    EXPECT_EQ(result, nullptr);
    ASSERT_EQ(cp_->Browse(key_, "over", result), 0);
    EXPECT_EQ(result->Entries().size(), 30u);
}

TEST_F(BadMediaServer, OnlyWebAddressesCount) {
    upnp::BrowseResultRef result;
    ASSERT_EQ(cp_->Browse(key_, "schemes", result), 0);
    ASSERT_EQ(result->Entries().size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(result->Entries()[i].resources.empty()) << result->Entries()[i].title;
    }
    ASSERT_EQ(result->Entries()[3].resources.size(), 1u);
    EXPECT_EQ(result->Entries()[3].resources[0].url, "http://10.99.0.3:8300/ok.mp3");
    for (const char* title : {"file", "smb", "script", ""}) {
        std::string art = "unchanged";
        EXPECT_FALSE(result->FindAlbumArtUri(title, art)) << title;
        EXPECT_EQ(art, "unchanged");
    }
    // The items without a usable address are not listed.
    oxa::fs::dir_list list;
    oxa::strings::fstring<char> url;
    const std::string text = std::string("upnp://") + kLiarUdn + "/schemes";
    url.assign(text.data(), text.size());
    EXPECT_EQ(fs::UpnpListDirectory(list, url, 0, 0), 3u);
    EXPECT_NE(list.find("web.mp3"), nullptr);
}

TEST_F(BadMediaServer, OddTitlesKeepTheirNames) {
    oxa::fs::dir_list list;
    oxa::strings::fstring<char> url;
    const std::string text = std::string("upnp://") + kLiarUdn + "/titles";
    url.assign(text.data(), text.size());
    // ".", "..", and two of the three titles: the 9,000-byte one is left out.
    EXPECT_EQ(fs::UpnpListDirectory(list, url, 0, 0), 4u);
    EXPECT_NE(list.find("a%252Fb.mp3"), nullptr);
    EXPECT_NE(list.find("50%2525.mp3"), nullptr);
    for (const char* name : {"a%252Fb.mp3", "50%2525.mp3"}) {
        const std::string file = text + "/" + name;
        oxa::strings::fstring<char> path;
        path.assign(file.data(), file.size());
        EXPECT_TRUE(fs::UpnpFileExists(path)) << name;
    }
}

TEST_F(BadMediaServer, PlaylistContainersKeepOnlyPlayableEntries) {
    const std::string base = std::string("upnp://") + kLiarUdn + "/lists";
    struct Case {
        const char* name;
        std::vector<std::string> paths;  // the entries' addresses
    } cases[] = {
        {"/Damaged.upls", {}},
        {"/Mixed.upls", {"http://10.99.0.3:8300/ok.mp3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFileUPLS file;
        ASSERT_EQ(file.Open((base + c.name).c_str(), "rb", 0), 0u);
        CPlaylistFile list;
        EXPECT_EQ(file.Write(&list, 0), c.paths.size());
        std::vector<std::string> paths;
        for (const auto& entry : list.entries) paths.push_back(entry->path);
        EXPECT_EQ(paths, c.paths);
    }
    // The server is still browsed as before.
    upnp::BrowseResultRef root;
    EXPECT_EQ(cp_->Browse(key_, "0", root), 0);
}

// With the library's "DbAArt" on, a playlist container's entries take their
// album artist as their artist, as the library's own tracks do; off, they
// keep their own, and the list has no single performer.
TEST_F(BadMediaServer, PlaylistEntriesFollowTheAlbumArtistSwitch) {
    struct CLibrary : util::IPlayerContext {
        bool GetOption(util::EPlayerOption option) override {
            return option == util::EPlayerOption::DbAArt && albumArtist;
        }
        bool albumArtist = false;
    } library;
    util::SetPlayerContext(&library);
    const std::string path = std::string("upnp://") + kLiarUdn + "/lists/Band.upls";
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        library.albumArtist = on;
        CFileUPLS file;
        ASSERT_EQ(file.Open(path.c_str(), "rb", 0), 0u);
        CPlaylistFile list;
        ASSERT_EQ(file.Write(&list, 0), 2u);
        std::vector<std::string> artists;
        for (const auto& entry : list.entries) artists.push_back(entry->artist);
        const std::vector<std::string> expected =
            on ? std::vector<std::string>{"the band", "the band"}
               : std::vector<std::string>{"player 1", "player 2"};
        EXPECT_EQ(artists, expected);
        EXPECT_EQ(list.performer, on ? "the band" : "");
    }
    util::SetPlayerContext(nullptr);
}

// A folder whose later page never comes (the server killed while its pages
// are asked for): the pages before it are no listing of the folder. A scan's
// file check would take the tracks of the missing pages for gone, so the
// folder is not listed; the part is not kept, and the next Browse asks the
// server again.
TEST_F(BadMediaServer, AFolderCutShortIsNotListedAndAskedAgain) {
    cp_->FlushUrlServerCaches(std::string("upnp://") + kLiarUdn + "/any");
    ASSERT_FALSE(Id("cut").empty());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const uint32_t before = Requests();
        upnp::BrowseResultRef result;
        ASSERT_EQ(cp_->Browse(key_, "cut", result), 0);
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(result->CutShort());
        EXPECT_EQ(result->Entries().size(), 512u);
        // Asked of the server each time (the first page; the second ends
        // unanswered, which the server's log leaves out).
        EXPECT_GE(Requests() - before, 1u);
    }
    oxa::fs::dir_list list;
    oxa::strings::fstring<char> url;
    const std::string text = std::string("upnp://") + kLiarUdn + "/cut";
    url.assign(text.data(), text.size());
    EXPECT_EQ(fs::UpnpListDirectory(list, url, 0, 0), 0u);
    EXPECT_TRUE(list.empty());
    // A folder of the first page is there; one the part leaves out cannot
    // be told gone (a check that took it for gone would take its songs out):
    // it is taken as there, and its own listing fails.
    EXPECT_TRUE(fs::UpnpDirectoryExists(UrlText(text + "/c0")));
    EXPECT_EQ(fs::UpnpListDirectory(list, UrlText(text + "/c0"), 0, 0), 2u);
    EXPECT_TRUE(fs::UpnpDirectoryExists(UrlText(text + "/c1100")));
    EXPECT_EQ(fs::UpnpListDirectory(list, UrlText(text + "/c1100"), 0, 0), 0u);
    // What a whole listing does not hold is gone.
    EXPECT_FALSE(
        fs::UpnpDirectoryExists(UrlText(std::string("upnp://") + kLiarUdn + "/over/c1100")));
    // A whole folder is kept as before.
    upnp::BrowseResultRef whole, again;
    ASSERT_EQ(cp_->Browse(key_, "over", whole), 0);
    EXPECT_FALSE(whole->CutShort());
    const uint32_t before = Requests();
    ASSERT_EQ(cp_->Browse(key_, "over", again), 0);
    EXPECT_EQ(again, whole);
    EXPECT_EQ(Requests(), before);
}

// A server killed without a goodbye and started again with its UDN on
// another port: its answer to the next search moves the device there, and
// it browses from there. Another address of a device that still answers
// where it was leaves the device where it is.
TEST_F(BadMediaServer, AServerBackOnAnotherPortIsFoundThere) {
    constexpr const char* kUdn = "uuid:moving-server-0002";
    const char* host = PeerNetwork::kPeerAddresses[2];
    const auto start = [&](int port) {
        return net_->StartListening(
            "mover-" + std::to_string(port),
            {"/usr/bin/python3", kLiarServer, host, std::to_string(port), kUdn}, host, port);
    };
    const auto row_of = [&]() {
        for (const upnp::SDeviceRow& row : cp_->GetDeviceRows(1))
            if (row.key == CUPnP::ParseDeviceKey(kUdn)) return row.description;
        return std::string();
    };
    // Searches until the server's row names `port`, `rounds` times 200 ms
    // at most.
    const auto listed_at = [&](int port, int rounds = 50) {
        const std::string place = std::string(host) + ":" + std::to_string(port);
        for (int i = 0; i < rounds; ++i) {
            if (row_of().find(place) != std::string::npos) return true;
            if (i % 10 == 0) cp_->Search(false, CUPnP::kSearchServers, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    };
    pid_t first = start(8310);
    ASSERT_GT(first, 0) << net_->ReadLog("mover-8310");
    ASSERT_TRUE(listed_at(8310)) << row_of();
    const uint64_t key = CUPnP::ParseDeviceKey(kUdn);
    upnp::BrowseResultRef root;
    ASSERT_EQ(cp_->Browse(key, "0", root), 0);

    // A second server of the same UDN while the first still answers: the
    // device stays where it was.
    pid_t second = start(8311);
    ASSERT_GT(second, 0) << net_->ReadLog("mover-8311");
    EXPECT_FALSE(listed_at(8311, 10)) << row_of();
    net_->Stop(second);

    ::kill(first, SIGKILL);
    net_->Stop(first);
    second = start(8312);
    ASSERT_GT(second, 0) << net_->ReadLog("mover-8312");
    EXPECT_TRUE(listed_at(8312)) << row_of();
    cp_->FlushUrlServerCaches(std::string("upnp://") + kUdn + "/any");
    upnp::BrowseResultRef moved;
    EXPECT_EQ(cp_->Browse(key, "0", moved), 0);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(Titles(moved), Titles(root));
    net_->Stop(second);
}

TEST_F(BadMediaServer, IdsSharingLowHashBitsListTheirOwnChildren) {
    const std::string a = Id("A");
    const std::string b = Id("B");
    ASSERT_EQ(a, "64$18488869");
    ASSERT_EQ(b, "64$56022206");
    ASSERT_EQ(static_cast<uint32_t>(CUPnP::ParseDeviceKey(a.c_str())),
              static_cast<uint32_t>(CUPnP::ParseDeviceKey(b.c_str())));
    upnp::BrowseResultRef first, second;
    ASSERT_EQ(cp_->Browse(key_, a, first), 0);
    ASSERT_EQ(cp_->Browse(key_, b, second), 0);
    ASSERT_EQ(first->Entries().size(), 1u);
    ASSERT_EQ(second->Entries().size(), 1u);
    EXPECT_EQ(first->Entries()[0].title, "child of " + a);
    EXPECT_EQ(second->Entries()[0].title, "child of " + b);
}

}  // namespace
}  // namespace ovix::mp

namespace ovix::mp {
namespace {

std::atomic<uint32_t> g_content_changes{0};
std::atomic<uint64_t> g_changed_key{0};

void CountContentChange(uint64_t key) {
    g_changed_key = key;
    ++g_content_changes;
}

// Has the server send one event to the control point; curl's answer is the
// HTTP status the control point gave the event.
std::string SendEvent(const char* seq, const char* id) {
    const std::string url = std::string("http://") + PeerNetwork::kPeerAddresses[1] +
                            ":8300/notify?seq=" + seq + "&id=" + id;
    std::string out;
    if (!kestrov::testing::RunCapture({"curl", "-s", "--max-time", "10", url}, out)) return "";
    return out;
}

// The server's content directory events as GENA carries them: a new
// SystemUpdateID tells the player once, the same one again tells nothing.
// The subscription's first event never comes (as when it arrives while the
// server is still being probed), so the first id seen with a later event
// key is already a change.
TEST_F(BadMediaServer, ANewSystemUpdateIdTellsThePlayerOnceAndTheSameIdNothing) {
    upnp::SServerEventHooks hooks;
    hooks.content_changed = &CountContentChange;
    upnp::SetServerEventHooks(hooks);
    g_content_changes = 0;
    const auto wait_for = [](uint32_t count) {
        for (int i = 0; i < 100 && g_content_changes.load() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    EXPECT_EQ(SendEvent("1", "2"), "200") << net_->ReadLog("liar");
    wait_for(1);
    EXPECT_EQ(g_content_changes.load(), 1u);
    EXPECT_EQ(g_changed_key.load(), key_);
    EXPECT_EQ(SendEvent("2", "2"), "200");
    // A later change is the barrier: had the repeated id counted, its count
    // would be past this one's.
    EXPECT_EQ(SendEvent("3", "3"), "200");
    wait_for(2);
    EXPECT_EQ(SendEvent("4", "4"), "200");
    wait_for(3);
    EXPECT_EQ(g_content_changes.load(), 3u);
    upnp::SetServerEventHooks({});
}

// A server whose answer for a track names no length, while its listing's
// res gives the size: the track opens through the media sources with that
// size, seeks, and reads as the served file (its bytes are the reference),
// here at its middle and near its end. Its own suite: the server stays
// known to the control point until it stops.
class UnsizedMediaServer : public ::testing::Test {
protected:
    static constexpr const char* kUdn = "uuid:unsized-server-0001";
    static void SetUpTestSuite() {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) return;
        const std::string folder = net_->state() + "/unsized-folder";
        std::filesystem::create_directories(folder);
        const std::string wav = folder + "/Unsized.wav";
        track_ = folder + "/Unsized.flac";
        made_ = kestrov::testing::Run({"sox", "-R", "-n", "-r", "44100", "-b", "16", "-c", "2", wav,
                                       "synth", "20", "whitenoise", "vol", "0.5"}) &&
                kestrov::testing::Run({"flac", "-s", "-f", "-o", track_, wav});
        std::filesystem::remove(wav);
        kestrov::testing::WriteFile(track_ + ".nolength", "");
        const std::string address = PeerNetwork::kPeerAddresses[2];
        server_ = net_->StartListening(
            "unsized", {"/usr/bin/python3", kLiarServer, address, "8301", kUdn, folder}, address,
            8301);
        bool started = false;
        key_ = StartControlPointAndFind(kUdn, cp_, started);
    }
    static void TearDownTestSuite() {
        if (net_ != nullptr && server_ > 0) net_->Stop(server_);
        util::RunUpnpStop();
        cp_ = nullptr;
    }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
        ASSERT_TRUE(made_);
        ASSERT_GT(server_, 0) << net_->ReadLog("unsized");
        ASSERT_NE(key_, 0u) << net_->ReadLog("unsized");
    }

    static PeerNetwork* net_;
    static std::string why_;
    static std::string track_;
    static bool made_;
    static pid_t server_;
    static CUPnP* cp_;
    static uint64_t key_;
};

PeerNetwork* UnsizedMediaServer::net_ = nullptr;
std::string UnsizedMediaServer::why_;
std::string UnsizedMediaServer::track_;
bool UnsizedMediaServer::made_ = false;
pid_t UnsizedMediaServer::server_ = -1;
CUPnP* UnsizedMediaServer::cp_ = nullptr;
uint64_t UnsizedMediaServer::key_ = 0;

TEST_F(UnsizedMediaServer, AResourceSizeServesATrackWhoseAnswerNamesNoLength) {
    std::ifstream in(track_, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Longer than what the open reads ahead, so the transfer's end tells no size.
    ASSERT_GT(bytes.size(), 1000000u);
    const std::string url = std::string("upnp://") + kUdn + "/Music/Unsized.flac";
    ovix::IFile* file = fs::OpenFile(url.c_str(), 0, "rb", nullptr);
    ASSERT_NE(file, nullptr) << net_->ReadLog("unsized");
    const auto size = static_cast<int64_t>(bytes.size());
    EXPECT_EQ(file->GetSize(), size);
    for (const int64_t at : {size / 2, size - 100}) {
        ASSERT_TRUE(file->Seek(at, ovix::kSeekBegin)) << at;
        std::string got(200, '\0');
        const uint32_t n = file->Read(got.data(), 200);
        got.resize(n);
        EXPECT_EQ(got, bytes.substr(static_cast<size_t>(at), 200)) << at;
    }
    file->Release();
    // The answers named no length: the size came from the listing.
    const std::string log = net_->ReadLog("unsized");
    EXPECT_NE(log.find("GET /files/Unsized.flac"), std::string::npos) << log;
}

}  // namespace
}  // namespace ovix::mp
