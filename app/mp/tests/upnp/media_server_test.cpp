// The control point against a real media server (minidlna) in the private
// network: discovery over SSDP, the device's fields against its description
// fetched by curl, and Browse levels against curl's own SOAP Browse of the
// same objects (titles and order), including a folder of 1,200 entries that
// takes three pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "fs/file_dispatch.h"
#include "kestrov/testing.h"
#include "kinds/file_kinds.h"
#include "peer_network.h"
#include "services/global_services.h"
#include "sfx/tag_collection.h"
#include "sfx/tag_keys.h"
#include "test_engine.h"
#include "tracks/playlist_record.h"
#include "upnp/install.h"
#include "upnp/server_events.h"
#include "upnp/upls_file.h"
#include "upnp/upnp.h"
#include "upnp/upnp_files.h"

namespace ovix::mp {
namespace {

using kestrov::testing::PeerNetwork;

constexpr const char* kUdn = "uuid:4d696e69-444c-164e-9d41-000000000042";
constexpr const char* kLocation = "http://10.99.0.2:8200/rootDesc.xml";

// curl's SOAP Browse of one object, every page, printed as one title a line
// (the reference the control point's listing is held against).
constexpr const char* kCurlBrowse = R"(
import subprocess, sys, xml.etree.ElementTree as ET
object_id = sys.argv[1]
index, titles = 0, []
while True:
    body = ('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
            's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>'
            '<u:Browse xmlns:u="urn:schemas-upnp-org:service:ContentDirectory:1">'
            '<ObjectID>%s</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag>'
            '<Filter>*</Filter><StartingIndex>%d</StartingIndex>'
            '<RequestedCount>512</RequestedCount><SortCriteria></SortCriteria>'
            '</u:Browse></s:Body></s:Envelope>') % (object_id, index)
    out = subprocess.run(['curl', '-s', '--max-time', '10', '-H', 'Content-Type: text/xml; charset="utf-8"',
                          '-H', 'SOAPACTION: "urn:schemas-upnp-org:service:ContentDirectory:1#Browse"',
                          '--data-binary', body, 'http://10.99.0.2:8200/ctl/ContentDir'],
                         capture_output=True, check=True).stdout
    root = ET.fromstring(out)
    result = root.find('.//Result').text or ''
    total = int(root.find('.//TotalMatches').text)
    didl = ET.fromstring(result) if result else None
    objects = list(didl) if didl is not None else []
    for o in objects:
        t = o.find('{http://purl.org/dc/elements/1.1/}title')
        titles.append(t.text if t is not None else '-/-')
    index += len(objects)
    if not objects or index >= total:
        break
for t in titles:
    print(t)
)";

std::vector<std::string> Lines(const std::string& text) {
    return kestrov::testing::SplitLines(text);
}

// Titles a listing must keep apart from escapes ("50%25" is no escaped "50%"),
// and a playlist the server offers as a container: the two tracks it names,
// by relative paths.
std::string OddTitlesAndList(const std::string& media) {
    // Already in single quotes, so the path can go into the shell script as one word wherever it
    // is needed.
    const std::string deep = "'" + media + "/Music/a/b/c/Deep.flac'";
    // Each copy is made before metaflac retitles it, so Deep.flac keeps its own tag. The percent
    // signs in the titles reach metaflac as written, since only the playlist line goes through
    // printf; its doubled backslashes arrive there as \n and become line ends. The two track paths
    // start from the Lists folder, hence the "../".
    return "mkdir -p '" + media + "/Odd' '" + media + "/Lists'\n" + "cp " + deep + " '" + media +
           "/Odd/Percent.flac'\n" + "metaflac --remove-tag=TITLE --set-tag='TITLE=50%25' '" +
           media + "/Odd/Percent.flac'\n" + "cp " + deep + " '" + media + "/Odd/Hits.flac'\n" +
           "metaflac --remove-tag=TITLE --set-tag='TITLE=100% Hits' '" + media +
           "/Odd/Hits.flac'\n" +
           "printf '#EXTM3U\\n../Music/Slash.flac\\n../Odd/Hits.flac\\n' > '" + media +
           "/Lists/Mix.m3u'\n";
}

// One network, one server process and one control point serve the whole suite, because making the
// folder and waiting for the scan is too slow to repeat per case. All state is therefore static
// and outlives each test: a case that changes the control point, such as its cache or its way of
// browsing, must leave it fit for the cases after it, and no case may count on being the first to
// find the server.
class MediaServerPeer : public ::testing::Test {
protected:
    // The order matters: the media folder and the configuration must exist before the server
    // starts, the scan must end before anything browses, and the hooks must be set before the
    // control point starts, or the first sighting of the server would go unrecorded. An early
    // return leaves net_ null, which SetUp turns into a skip with the reason in why_.
    static void SetUpTestSuite() {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) return;
        const std::string s = net_->state();
        // Run under set -e, so the first failing command fails the script. Making Many also makes
        // the media folder above it; Music does not exist yet, so the copy of "music/." becomes
        // that folder itself. The short t0000.wav is the model for the copies made below.
        media_ = s + "/dlna";
        // The served tree's music, one track titled with a slash, and a
        // folder of 1,200 copies of one short file.
        const std::string tree = "set -e\nmkdir -p '" + media_ + "/Many'\ncp -a '" +
                                 net_->served() + "/music/.' '" + media_ + "/Music'\nrm -f '" +
                                 media_ +
                                 "/Music/Outside'\n"
                                 "sox -n -r 8000 -c 1 '" +
                                 media_ + "/Many/t0000.wav' trim 0 0.05\n";
        // Runs last, since it works on the Music folder that the first script makes. Slash.flac
        // carries the title "A/B", so its title and its file name differ, and a lookup by file
        // name could not pass for one by title.
        const std::string titles = "set -e\ncp '" + net_->served() + "/music/a/b/c/Deep.flac' '" +
                                   media_ +
                                   "/Music/Slash.flac'\n"
                                   "metaflac --remove-tag=TITLE --set-tag='TITLE=A/B' '" +
                                   media_ + "/Music/Slash.flac'\n" + OddTitlesAndList(media_);
        // The copies made here: a cp started for each took 2.4 s of
        // processor time, more than the suite's cases.
        std::error_code copied;
        // The three steps are chained, so a failure in one skips the rest. The loop starts at 1
        // because t0000.wav is there already: 1 to 1199 adds 1,199 copies, which makes 1,200
        // files. An error in copied ends the loop and makes the whole chain false.
        const bool made = kestrov::testing::Run({"/bin/bash", "-c", tree}) && [&] {
            for (int i = 1; i < 1200 && !copied; ++i) {
                char name[16];
                std::snprintf(name, sizeof name, "/t%04d.wav", i);
                std::filesystem::copy_file(media_ + "/Many/t0000.wav", media_ + "/Many" + name,
                                           copied);
            }
            return !copied;
        }() && kestrov::testing::Run({"/bin/bash", "-c", titles});
        if (!made) {
            why_ = "the media folder could not be made";
            net_ = nullptr;
            return;
        }
        // The "A," before the folder limits the server to audio. The uuid is fixed here, so the
        // tests know the server's id before discovery and can build addresses from it.
        const std::string conf = "media_dir=A," + media_ +
                                 "\n"
                                 "network_interface=kx1\nport=8200\nfriendly_name=Fixture Server\n"
                                 "uuid=" +
                                 std::string(kUdn + 5) + "\ndb_dir=" + s +
                                 "/minidlna-db\nlog_dir=" + s +
                                 "/logs\ninotify=yes\nnotify_interval=60\n";
        kestrov::testing::WriteFile(s + "/minidlna.conf", conf);
        kestrov::testing::WriteFile(s + "/curl_browse.py", std::string(kCurlBrowse));
        server_ = net_->StartListening(
            "minidlna",
            {"/usr/sbin/minidlnad", "-S", "-f", s + "/minidlna.conf", "-P", s + "/minidlna.pid"},
            "10.99.0.2", 8200);
        // The scan runs after the listener is up; it is done when the
        // server's own log says so (bounded).
        for (int i = 0; i < 300 && server_ > 0; ++i) {
            // Both the log file and the process's captured output are searched, so it does not
            // matter which of them gets the lines. The second phrase is needed as well as the
            // first: playlists are parsed after the files are scanned, and the Mix container
            // exists only then. Pauses of 100 ms over 300 rounds give the server at least 30 s.
            std::string log;
            kestrov::testing::RunCapture({"cat", s + "/logs/minidlna.log"}, log);
            log += net_->ReadLog("minidlna");
            if (log.find("Scanning " + media_ + " finished") != std::string::npos &&
                log.find("Finished parsing playlists.") != std::string::npos) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // The front object as the network start makes it, so that the media
        // sources' file operations reach it.
        InitFileKindTables();
        // The player's handlers of server notes, as a recorder.
        upnp::SServerEventHooks hooks;
        // A note is stored as one string of id, kind and direction, for example the id followed by
        // " 2 came". The lock is the one the tests take when they read the list, so a note may
        // arrive on another thread.
        hooks.presence = [](const std::string& udn, int32_t kind, bool appeared) {
            std::lock_guard<std::mutex> lock(presence_mutex_);
            presence_.push_back(udn + " " + std::to_string(kind) + (appeared ? " came" : " went"));
        };
        upnp::SetServerEventHooks(hooks);
        upnp::InstallNetServiceHooks();
        // This makes the front object without starting it; the start comes further down. The gap
        // between the two is the only time in the suite when the state before a start can be
        // observed.
        util::GetNetServiceHooks().create_upnp();
        cp_ = upnp::GetUPnP();
        // A count of the entries of a server's list before anything started
        // the control point (ACountOfAPlaylistContainerStartsNoControlPoint).
        {
            // Lives to the end of this block, so it covers the open and is gone before the real
            // Start. The two results are kept in statics, because once the control point runs no
            // later test could find them out.
            const util::CNoNetServiceStart counting;
            const ovix::auto_deref_ptr<ovix::IFile> list(
                fs::OpenFile((std::string("upnp://") + kUdn + "/Music/Playlists/Mix.upls").c_str(),
                             0, "rb", nullptr));
            counted_before_start_ = static_cast<bool>(list);
            running_after_count_ = cp_ != nullptr && cp_->IsRunning();
        }
        started_ = cp_ != nullptr && cp_->Start(PeerNetwork::kPlayerAddress);
    }
    // Undoes the setup in an order that counts: the server process ends, then the control point is
    // deleted, then the hooks are cleared, so a note sent during the stop still finds its
    // recorder. It also runs after a setup that gave up early, where there is no server to stop.
    static void TearDownTestSuite() {
        // The server first: minidlna holds its event connection to the
        // control point open, and the client's end waits for it.
        if (net_ != nullptr && server_ > 0) net_->Stop(server_);
        util::RunUpnpStop();
        cp_ = nullptr;
        upnp::SetServerEventHooks({});
        FreeFileKindTables();
    }
    // A network that cannot be entered, or a folder that cannot be made, skips the test; a server
    // or control point that did not start fails it. Either way the test body does not run, so the
    // tests may use cp_ without checking it.
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
        ASSERT_GT(server_, 0) << net_->ReadLog("minidlna");
        ASSERT_TRUE(started_);
    }

    // Searches until the server is accepted (bounded); its key or 0.
    static uint64_t FindServer() {
        // At most 50 rounds of 200 ms, about 10 s. A search goes out in rounds 0, 10, 20, 30 and
        // 40, so roughly every 2 s, in case an answer was lost. The lookup comes before the
        // search, so once the server is known later tests return at once and send nothing.
        for (int i = 0; i < 50; ++i) {
            if (uint64_t key = cp_->FindDeviceKey(kUdn)) return key;
            if (i % 10 == 0) cp_->Search(false, CUPnP::kSearchServers, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return 0;
    }

    // The titles come back in the server's order, all pages joined. A failed run marks the test as
    // failed but does not stop it; the caller's comparison then works with whatever was printed.
    static std::vector<std::string> CurlTitles(const std::string& object_id) {
        std::string out;
        EXPECT_TRUE(kestrov::testing::RunPythonCapture(
            {net_->state() + "/curl_browse.py", object_id}, out));
        return Lines(out);
    }

    // The result must not be null, so callers first assert that Browse returned 0.
    static std::vector<std::string> Titles(const upnp::BrowseResultRef& result) {
        std::vector<std::string> titles;
        for (const upnp::SDidlObject& object : result->Entries()) titles.push_back(object.title);
        return titles;
    }

    // A title that is not found gives an empty string, not a string built from a null pointer, so
    // callers can assert on empty() before they browse with the id.
    static std::string ChildId(const upnp::BrowseResultRef& result, const char* title) {
        const char* id = result->FindChildIdByTitle(title);
        return id != nullptr ? id : "";
    }

    static PeerNetwork* net_;
    static std::string why_;
    static std::string media_;
    // Above zero only while a started server is there to stop; the initial -1 covers a setup that
    // returned before the start.
    static pid_t server_;
    static std::mutex presence_mutex_;
    static std::vector<std::string> presence_;  // the server notes, in order
    static CUPnP* cp_;
    static bool started_;
    // What the count before the start found: the list read, the control
    // point running after it.
    static bool counted_before_start_;
    static bool running_after_count_;
};

PeerNetwork* MediaServerPeer::net_ = nullptr;
std::string MediaServerPeer::why_;
std::string MediaServerPeer::media_;
pid_t MediaServerPeer::server_ = -1;
std::mutex MediaServerPeer::presence_mutex_;
std::vector<std::string> MediaServerPeer::presence_;
CUPnP* MediaServerPeer::cp_ = nullptr;
bool MediaServerPeer::started_ = false;
bool MediaServerPeer::counted_before_start_ = false;
bool MediaServerPeer::running_after_count_ = false;

TEST_F(MediaServerPeer, DiscoveredServerMatchesItsDescription) {
    const uint64_t key = FindServer();
    ASSERT_NE(key, 0u) << net_->ReadLog("minidlna");
    // The key follows from the id alone, which lets other tests compute it without asking the
    // control point.
    EXPECT_EQ(key, CUPnP::ParseDeviceKey(kUdn));

    // The description's elements are in an XML namespace, so a plain element name would match
    // nothing; local-name() compares the name without the namespace. The same form is used in the
    // properties test.
    std::string name;
    ASSERT_TRUE(kestrov::testing::RunCapture(
        {"/bin/sh", "-c",
         std::string("curl -s --max-time 10 ") + kLocation +
             " | xmllint --xpath \"string(//*[local-name()='device']/*[local-name()="
             "'friendlyName'])\" -"},
        name));
    std::string model;
    ASSERT_TRUE(kestrov::testing::RunCapture(
        {"/bin/sh", "-c",
         std::string("curl -s --max-time 10 ") + kLocation +
             " | xmllint --xpath \"string(//*[local-name()='device']/*[local-name()="
             "'modelName'])\" -"},
        model));
    while (!name.empty() && name.back() == '\n') name.pop_back();
    while (!model.empty() && model.back() == '\n') model.pop_back();
    ASSERT_FALSE(name.empty());
    std::string got;
    ASSERT_TRUE(cp_->GetDeviceName(key, got));
    EXPECT_EQ(got, name);
    std::string id;
    ASSERT_TRUE(cp_->GetDeviceId(key, id));
    EXPECT_EQ(id, kUdn);

    const std::vector<upnp::SDeviceRow> servers = cp_->GetDeviceRows(1);
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0].key, key);
    EXPECT_EQ(servers[0].title, name);
    // The text is the model name, a line end and the server's host and port. Without a model name
    // the line end goes too, so the host does not start on a second line.
    EXPECT_EQ(servers[0].description,
              (model.empty() ? std::string() : model + "\n") + "10.99.0.2:8200");
    EXPECT_TRUE(cp_->GetDeviceRows(0).empty());
    // The player heard of the server once, as a media server that came.
    {
        // An exact comparison with one entry: several searches and the server's own repeated
        // announcements must still give a single note.
        std::lock_guard<std::mutex> lock(presence_mutex_);
        EXPECT_EQ(presence_, std::vector<std::string>{std::string(kUdn) + " 2 came"});
    }
    EXPECT_TRUE(cp_->IsUrlServerPresent(std::string("upnp://") + kUdn + "/Music"));
    EXPECT_FALSE(cp_->IsUrlServerPresent("upnp://uuid:none/Music"));
}

// The properties list of the server: each row's value is what curl and
// xmllint read from the description, in the list's order.
TEST_F(MediaServerPeer, PropertiesRowsEqualTheDescription) {
    const uint64_t key = FindServer();
    ASSERT_NE(key, 0u) << net_->ReadLog("minidlna");
    const auto xpath = [](const std::string& expression) {
        std::string out;
        EXPECT_TRUE(
            kestrov::testing::RunCapture({"/bin/sh", "-c",
                                          std::string("curl -s --max-time 10 ") + kLocation +
                                              " | xmllint --xpath \"" + expression + "\" -"},
                                         out));
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    };
    const auto element = [&](const char* name) {
        return xpath(std::string("string(//*[local-name()='device']/*[local-name()='") + name +
                     "'])");
    };
    std::string title;
    std::vector<upnp::SPropertyRow> rows;
    ASSERT_TRUE(cp_->GetDeviceProperties(key, title, rows));
    EXPECT_EQ(title, element("friendlyName"));
    // Fatal, because the next lines index rows 0 to 3 directly.
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[0].name, "Friendly Name");
    EXPECT_EQ(rows[0].value, element("friendlyName"));
    EXPECT_EQ(rows[1].name, "UDN");
    EXPECT_EQ(rows[1].value, element("UDN"));
    EXPECT_EQ(rows[2].name, "Device Type");
    EXPECT_EQ(rows[2].value, element("deviceType"));
    EXPECT_EQ(rows[3].name, "URL Base");
    const struct {
        const char* words;
        const char* element;
    } fields[] = {{"Manufacturer", "manufacturer"},
                  {"Model Name", "modelName"},
                  {"Model Number", "modelNumber"},
                  {"Model URL", "modelURL"},
                  {"Model Description", "modelDescription"}};
    std::vector<std::string> services;
    for (const upnp::SPropertyRow& row : rows) {
        for (const auto& f : fields) {
            if (row.name == f.words) {
                EXPECT_EQ(row.value, element(f.element)) << row.name;
                EXPECT_EQ(row.link, row.value.rfind("http://", 0) == 0) << row.name;
            }
        }
        if (row.name == "Service") {
            // A service row holds several lines; only the first, the "type: " line, is compared.
            // If there is no line end, find gives npos and substr takes the whole value.
            services.push_back(row.value.substr(0, row.value.find('\n')));
            EXPECT_TRUE(row.link) << row.value;
        }
    }
    const std::string count = xpath("count(//*[local-name()='service'])");
    ASSERT_EQ(std::to_string(services.size()), count);
    for (std::size_t i = 0; i < services.size(); ++i) {
        // XPath counts from 1, hence i + 1. The parentheses around the path make the index pick
        // from all services of the document; without them it would pick within each parent
        // element.
        EXPECT_EQ(services[i],
                  "type: " + xpath("string((//*[local-name()='service'])[" + std::to_string(i + 1) +
                                   "]/*[local-name()='serviceType'])"));
    }
    rows.clear();
    // A key one above the real one belongs to no known device, so the call must return false.
    EXPECT_FALSE(cp_->GetDeviceProperties(key + 1, title, rows));
}

// Follows ids, not paths: each level's result gives the id for the next Browse, starting from "0",
// the root object of a content directory. Titles are compared raw here, so "A/B" still has its
// slash; the escaped form belongs to the folder listings.
TEST_F(MediaServerPeer, BrowseLevelsEqualCurlsBrowse) {
    const uint64_t key = FindServer();
    ASSERT_NE(key, 0u);
    upnp::BrowseResultRef root;
    ASSERT_EQ(cp_->Browse(key, "0", root), 0);
    EXPECT_EQ(Titles(root), CurlTitles("0"));

    // Down the folder view to the served music and one level below it.
    const std::string folders = ChildId(root, "Browse Folders");
    ASSERT_FALSE(folders.empty());
    upnp::BrowseResultRef level;
    ASSERT_EQ(cp_->Browse(key, folders, level), 0);
    EXPECT_EQ(Titles(level), CurlTitles(folders));
    const std::string music = ChildId(level, "Music");
    ASSERT_FALSE(music.empty());
    upnp::BrowseResultRef tracks;
    ASSERT_EQ(cp_->Browse(key, music, tracks), 0);
    const std::vector<std::string> titles = Titles(tracks);
    EXPECT_EQ(titles, CurlTitles(music));
    EXPECT_NE(std::find(titles.begin(), titles.end(), "A/B"), titles.end());
    for (const upnp::SDidlObject& object : tracks->Entries()) {
        if (object.kind != upnp::kDidlItem) continue;
        ASSERT_FALSE(object.resources.empty()) << object.title;
        EXPECT_EQ(object.resources[0].url.rfind("http://10.99.0.2:8200/", 0), 0u)
            << object.resources[0].url;
    }

    // A second Browse of the same object comes from the cache.
    upnp::BrowseResultRef again;
    ASSERT_EQ(cp_->Browse(key, music, again), 0);
    // Compares the references, not the contents: after the flush below the titles are still equal
    // while the references differ. That difference is what shows that the listing was read again.
    EXPECT_EQ(again, tracks);
    // The address says /Music at the server's root, yet the listing dropped is the one reached
    // through Browse Folders. The flush thus works on the whole server, whatever path follows its
    // id.
    cp_->FlushUrlServerCaches(std::string("upnp://") + kUdn + "/Music");
    ASSERT_EQ(cp_->Browse(key, music, again), 0);
    EXPECT_NE(again, tracks);
    EXPECT_EQ(Titles(again), titles);

    const std::string many = ChildId(level, "Many");
    ASSERT_FALSE(many.empty());
    upnp::BrowseResultRef big;
    ASSERT_EQ(cp_->Browse(key, many, big), 0);
    ASSERT_EQ(big->Entries().size(), 1200u);
    EXPECT_EQ(Titles(big), CurlTitles(many));

    upnp::BrowseResultRef none;
    // An unknown device is told apart by its return code, and the result reference stays null.
    EXPECT_EQ(cp_->Browse(CUPnP::ParseDeviceKey("uuid:none"), "0", none), upnp::kUpnpMissing);
    EXPECT_EQ(none, nullptr);
}

// Every field of every row, for holding two listings against each other.
std::vector<std::string> Rows(const upnp::BrowseResultRef& result) {
    // A null result gives no rows, since the caller goes on after a failed Browse and would
    // otherwise read through a null reference.
    std::vector<std::string> rows;
    if (result == nullptr) return rows;
    for (const upnp::SDidlObject& o : result->Entries()) {
        std::string row = std::to_string(o.kind) + "|" + o.id + "|" + o.parentID + "|" +
                          o.upnp_class + "|" + o.title;
        for (const upnp::SDidlResource& r : o.resources)
            row += "|" + r.url + " " + r.protocolInfo + " " + std::to_string(r.size) + " " +
                   std::to_string(r.duration);
        rows.push_back(row);
    }
    return rows;
}

// The pages read by the control point's own request and by libupnp alone
// give the same listing, row for row, down to the 1,200 entries of three
// pages; the own reading read every page of it.
TEST_F(MediaServerPeer, OwnBrowseRequestsListWhatLibupnpLists) {
    const uint64_t key = FindServer();
    ASSERT_NE(key, 0u);
    std::vector<std::string> ids = {"0"};
    upnp::BrowseResultRef root;
    ASSERT_EQ(cp_->Browse(key, "0", root), 0);
    const std::string folders = ChildId(root, "Browse Folders");
    ASSERT_FALSE(folders.empty());
    upnp::BrowseResultRef level;
    ASSERT_EQ(cp_->Browse(key, folders, level), 0);
    ids.push_back(folders);
    for (const char* title : {"Music", "Many"}) {
        ids.push_back(ChildId(level, title));
        ASSERT_FALSE(ids.back().empty()) << title;
    }
    for (const std::string& id : ids) {
        // Indexed by the flag itself: rows[1] holds the listing from the own requests, rows[0] the
        // one from libupnp.
        std::vector<std::string> rows[2];
        for (const bool own : {true, false}) {
            cp_->SetOwnBrowseRequests(own);
            // Without this flush the second round would get the first round's listing from the
            // cache and compare it with itself.
            cp_->FlushUrlServerCaches(std::string("upnp://") + kUdn + "/any");
            const uint64_t before = cp_->OwnBrowsePagesRead();
            upnp::BrowseResultRef result;
            EXPECT_EQ(cp_->Browse(key, id, result), 0) << id;
            rows[own] = Rows(result);
            const uint64_t pages = cp_->OwnBrowsePagesRead() - before;
            if (own) {
                // Pages hold 512 entries. 1,200 entries give 1711 / 512 = 3 and no extra, so 3
                // pages. An exact multiple is expected to cost one more read: 512 entries give 1 +
                // 1 = 2, and an empty listing gives 0 + 1 = 1.
                EXPECT_EQ(pages, (rows[own].size() + 511) / 512 + (rows[own].size() % 512 == 0))
                    << id;
            } else {
                EXPECT_EQ(pages, 0u) << id;
            }
        }
        // The control point is shared by the suite, so the setting is put back to own requests for
        // the cases that follow.
        cp_->SetOwnBrowseRequests(true);
        // Two empty listings would be equal too, so the comparison below means something only with
        // rows present.
        EXPECT_FALSE(rows[1].empty()) << id;
        EXPECT_EQ(rows[0], rows[1]) << id;
    }
}

oxa::strings::fstring<char> Url(const std::string& text) {
    oxa::strings::fstring<char> url;
    url.assign(text.data(), text.size());
    return url;
}

// Gives the entries as names, with "/" after directories, so one comparison covers name, kind and
// order. The "stale" entry put in first must be gone afterwards: the listing replaces what the
// list held. The returned count has to agree with the list, dot entries included.
std::vector<std::string> Listing(const std::string& url, uint32_t exclude, uint32_t include) {
    oxa::fs::dir_list list;
    list.add("stale");
    const uint32_t count = fs::UpnpListDirectory(list, Url(url), exclude, include);
    std::vector<std::string> names;
    for (const auto& entry : list) {
        names.push_back(entry.name + (entry.attributes == oxa::fs::kind_directory ? "/" : ""));
    }
    EXPECT_EQ(count, names.size()) << url;
    return names;
}

// The media sources' listing of a server folder: curl's titles, escaped so
// that a slash stays in its name, items with the extension of their address.
TEST_F(MediaServerPeer, FolderListingsAndExistence) {
    ASSERT_NE(FindServer(), 0u);
    const std::string base = std::string("upnp://") + kUdn + "/Browse Folders";
    upnp::BrowseResultRef root, level;
    const uint64_t key = CUPnP::ParseDeviceKey(kUdn);
    ASSERT_EQ(cp_->Browse(key, "0", root), 0);
    ASSERT_EQ(cp_->Browse(key, ChildId(root, "Browse Folders"), level), 0);
    const std::string music = ChildId(level, "Music");
    upnp::BrowseResultRef tracks;
    ASSERT_EQ(cp_->Browse(key, music, tracks), 0);

    std::vector<std::string> want = {"./", "../"};
    const std::vector<std::string> titles = CurlTitles(music);
    // Fatal, since the loop reads titles and entries by one shared index.
    ASSERT_EQ(titles.size(), tracks->Entries().size());
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const upnp::SDidlObject& object = tracks->Entries()[i];
        std::string name;
        // Only the slash needs escaping in this folder: "A/B" becomes "A%2FB", and with the
        // extension from its resource address "A%2FB.flac". Titles with percent signs are covered
        // by the Odd folder in another test.
        for (char c : titles[i]) name += c == '/' ? std::string("%2F") : std::string(1, c);
        if (object.kind == upnp::kDidlContainer) {
            want.push_back(name + "/");
        } else {
            const std::string& url = object.resources.at(0).url;
            want.push_back(name + url.substr(url.rfind('.')));
        }
    }
    EXPECT_EQ(Listing(base + "/Music", 0, 0), want);
    EXPECT_EQ(Listing(base + "/Music/*", 0, 0), want);
    const std::vector<std::string> files = Listing(base + "/Music", 0, oxa::fs::kind_file);
    // Starts at 2 to pass over "./" and "../", which carry a slash of their own.
    for (std::size_t i = 2; i < files.size(); ++i) EXPECT_NE(files[i].back(), '/') << files[i];
    // 1,200 files and the two dot entries, which stay even when directories are excluded. A folder
    // that does not exist gives no entries at all, not even those two.
    EXPECT_EQ(Listing(base + "/Many", oxa::fs::kind_directory, 0).size(), 1202u);
    EXPECT_TRUE(Listing(base + "/Nothing Here", 0, 0).empty());

    EXPECT_TRUE(fs::UpnpFileExists(Url(base + "/Music/A%2FB.flac")));
    EXPECT_FALSE(fs::UpnpDirectoryExists(Url(base + "/Music/A%2FB.flac")));
    EXPECT_TRUE(fs::UpnpDirectoryExists(Url(base + "/Many")));
    EXPECT_FALSE(fs::UpnpFileExists(Url(base + "/Many")));
    EXPECT_FALSE(fs::UpnpFileExists(Url(base + "/Music/Missing.flac")));
    EXPECT_FALSE(fs::UpnpDirectoryExists(Url("upnp://uuid:none/Music")));
}

// Every byte of a file opened through the media sources.
std::string ReadAll(const std::string& url) {
    // A file that does not open gives a marker text, so it cannot be mistaken for an empty file.
    // Reading goes on until Read returns 0; a short read only adds fewer bytes.
    ovix::auto_deref_ptr<ovix::IFile> file(fs::OpenFile(url.c_str(), 0, "rb", nullptr));
    if (!file) return "<not opened>";
    std::string bytes;
    char buffer[65536];
    for (uint32_t got; (got = file->Read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
    return bytes;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// A tag's text as the file's own reader (metaflac, ffprobe) prints it.
std::string FileTag(const std::string& path, const char* tag) {
    // The result of the run is not checked: if ffprobe fails or the tag is absent, the text is
    // empty and the caller's comparison shows it.
    std::string out;
    kestrov::testing::RunCapture(
        {"ffprobe", "-v", "error", "-show_entries", std::string("format_tags=") + tag, "-of",
         "default=nw=1:nk=1", path},
        out);
    return Trimmed(out);
}

int64_t FileMs(const std::string& path) {
    std::string out;
    kestrov::testing::RunCapture({"ffprobe", "-v", "error", "-show_entries", "format=duration",
                                  "-of", "default=nw=1:nk=1", path},
                                 out);
    // ffprobe prints seconds, so "0.050000" becomes 50. Rounding keeps a product just under a
    // whole millisecond from losing one. Empty output is read as "0", because stod throws on an
    // empty string.
    return static_cast<int64_t>(std::llround(std::stod(Trimmed(out).empty() ? "0" : out) * 1000));
}

TEST_F(MediaServerPeer, TracksOpenAndReadAsTheServedFiles) {
    ASSERT_NE(FindServer(), 0u);
    const std::string base = std::string("upnp://") + kUdn + "/Browse Folders";
    // The addresses use the listing's escaped names. "50%25" needs its percent sign escaped,
    // giving "50%2525", or it would decode to "50%"; in "100% Hits" the sign is followed by a
    // space, forms no escape and stays as it is.
    struct Case {
        const char* url;   // below base, as the listing names it
        const char* file;  // below the media folder
        bool tagged;       // the file has a title and an exact length
    } cases[] = {
        {"/Music/A%2FB.flac", "/Music/Slash.flac", true},
        {"/Odd/50%2525.flac", "/Odd/Percent.flac", true},
        {"/Odd/100% Hits.flac", "/Odd/Hits.flac", true},
        // Untagged, and its length an estimate each reader makes its own way.
        {"/Music/Song.mp3", "/Music/Song.mp3", false},
    };
    const std::vector<std::string> odd = Listing(base + "/Odd", 0, 0);
    EXPECT_NE(std::find(odd.begin(), odd.end(), "50%2525.flac"), odd.end());
    EXPECT_NE(std::find(odd.begin(), odd.end(), "100% Hits.flac"), odd.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const std::string url = base + c.url;
        const std::string path = media_ + c.file;
        std::string served;
        ASSERT_TRUE(kestrov::testing::RunCapture({"cat", path}, served));
        const std::string read = ReadAll(url);
        EXPECT_EQ(read.size(), served.size());
        // Compared as a bool, so a mismatch does not print two whole audio files; the size check
        // above gives the readable hint.
        EXPECT_TRUE(read == served);

        ovix::sfx::ITagCollection* tags = util::testing::NewTags();
        ASSERT_NE(tags, nullptr);
        int64_t ms = 0;
        uint32_t checksum = 0;
        uint64_t size = 0;
        ASSERT_TRUE(fs::UpnpReadItemMetadata(url, tags, &ms, &checksum, &size));
        const ovix::sfx::STagItem* title = tags->Find(ovix::sfx::tag_key::kTitle);
        // Required for the untagged file as well, so a title must be supplied even where the file
        // has none. Only the tagged files have their title and length compared with ffprobe's.
        ASSERT_NE(title, nullptr);
        if (c.tagged) {
            EXPECT_EQ(std::string(static_cast<const char*>(title->data)), FileTag(path, "title"));
            EXPECT_NEAR(static_cast<double>(ms), static_cast<double>(FileMs(path)), 1.0);
        }
        EXPECT_EQ(size, served.size());
        EXPECT_NE(checksum, 0u);
        // The checksum fetched alone must equal the one delivered with the metadata. Zero stands
        // for an item that was not found, as the end of this test shows, so a real item must not
        // have it.
        EXPECT_EQ(fs::UpnpItemChecksum(url), checksum);
        tags->Release();
    }
    EXPECT_EQ(ReadAll(base + "/Odd/Missing.flac"), "<not opened>");
    EXPECT_EQ(fs::UpnpItemChecksum(base + "/Odd/Missing.flac"), 0u);
}

TEST_F(MediaServerPeer, PlaylistContainerReadsAsAPlaylist) {
    ASSERT_NE(FindServer(), 0u);
    // The server shows playlists in a view of their own.
    const std::string base = std::string("upnp://") + kUdn + "/Music/Playlists";
    const std::vector<std::string> lists = Listing(base, 0, 0);
    ASSERT_NE(std::find(lists.begin(), lists.end(), "Mix.upls"), lists.end())
        << ::testing::PrintToString(lists);
    // On the server the playlist is a container, but the media sources present it as a file with
    // the extension .upls. It must therefore not count as a directory as well.
    EXPECT_TRUE(fs::UpnpFileExists(Url(base + "/Mix.upls")));
    EXPECT_FALSE(fs::UpnpDirectoryExists(Url(base + "/Mix.upls")));

    // The extension is in capitals on purpose: opening must not depend on its case.
    ovix::auto_deref_ptr<ovix::IFile> file(
        fs::OpenFile((base + "/Mix.UPLS").c_str(), 0, "rb", nullptr));
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->IsOpen());
    CPlaylistFile untouched;
    // Despite its name, Write on this file fills the playlist record it is given. With 0 as its
    // second argument it returns the number of entries, here 2; with 1 it returns 0 and leaves the
    // record alone.
    EXPECT_EQ(file->Write(&untouched, 1), 0u);
    EXPECT_TRUE(untouched.entries.empty());

    CPlaylistFile list;
    ASSERT_EQ(file->Write(&list, 0), 2u);
    EXPECT_EQ(list.title, "Mix");
    // In the order of the lines in Mix.m3u, so the numbers 1 and 2 are checked against the list's
    // own order.
    const char* files[] = {"/Music/Slash.flac", "/Odd/Hits.flac"};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(files[i]);
        const CPlaylistFile::SEntry& entry = *list.entries[i];
        EXPECT_EQ(entry.title, FileTag(media_ + files[i], "title"));
        EXPECT_EQ(entry.number, static_cast<int32_t>(i + 1));
        EXPECT_EQ(entry.path.rfind("http://10.99.0.2:8200/", 0), 0u) << entry.path;
        EXPECT_NEAR(static_cast<double>(entry.duration),
                    static_cast<double>(FileMs(media_ + files[i])), 1.0);
        std::string served, fetched;
        ASSERT_TRUE(kestrov::testing::RunCapture({"cat", media_ + files[i]}, served));
        ASSERT_TRUE(
            kestrov::testing::RunCapture({"curl", "-s", "--max-time", "10", entry.path}, fetched));
        EXPECT_TRUE(fetched == served);
    }

    EXPECT_FALSE(fs::OpenFile((base + "/Missing.upls").c_str(), 0, "rb", nullptr));
    CFileUPLS bare;
    // The codes separate an unusable name from a list that is not there: null and a bare ".upls"
    // give 3, a well-formed address without a list behind it gives 8. After these failures the
    // object must still report itself as not open.
    EXPECT_EQ(bare.Open(nullptr, "rb", 0), 3u);
    EXPECT_EQ(bare.Open(".upls", "rb", 0), 3u);
    EXPECT_EQ(bare.Open((base + "/Missing.upls").c_str(), "rb", 0), 8u);
    EXPECT_FALSE(bare.IsOpen());
}

// A count of a list's entries (the library's recount) starts no network
// service: before anything started the control point, the server's list
// could not be read (its stored count stays) and the control point stayed
// off; once it runs, the count reads the list. Before, the count's open
// started the control point.
TEST_F(MediaServerPeer, ACountOfAPlaylistContainerStartsNoControlPoint) {
    // Both values were recorded during the suite's setup, before the start, so this test gives the
    // same answer wherever it runs in the suite.
    EXPECT_FALSE(counted_before_start_);
    EXPECT_FALSE(running_after_count_);
    ASSERT_NE(FindServer(), 0u);
    // Made only after FindServer, and held for the open and the read. It forbids a start but not
    // the use of a control point that is already running, so the same open that failed in the
    // setup now succeeds with 2 entries.
    const util::CNoNetServiceStart counting;
    const ovix::auto_deref_ptr<ovix::IFile> file(fs::OpenFile(
        (std::string("upnp://") + kUdn + "/Music/Playlists/Mix.upls").c_str(), 0, "rb", nullptr));
    ASSERT_TRUE(file);
    CPlaylistFile list;
    EXPECT_EQ(file->Write(&list, 0), 2u);
}

}  // namespace
}  // namespace ovix::mp
