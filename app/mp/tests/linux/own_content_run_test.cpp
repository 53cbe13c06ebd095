// The player's own media server as a control point meets it: kestrovpx with
// the server switched on and a small tagged library, in the private network.
// A GUPnP control point on the peers' side walks the tree from "0", seven
// children a request, paging by TotalMatches, and reads each Result with
// GUPnP-AV's DIDL-Lite parser: the albums, artists and genres categories
// list what sqlite3 reads from the library, and below the albums every
// track (title, artist, album, track and disc numbers, duration) is found;
// each item's resource, fetched by curl, is its file (cmp) with ffprobe's
// duration; a range of one is those bytes (206) and its HEAD names its
// length. Every object met, asked for its own metadata, is one object of its
// id, kind and title that xmllint reads (titles with quotes and letters
// beyond ASCII among them); a count of 0 is a whole container, a start past
// its end nothing. Net::UPnP lists the same top categories. A FLAC copied into the
// folder and a rescan raise SystemUpdateID once, by one. SOAP by curl with a
// 0xFFFFFFFF starting index, a 64 KiB object id, a garbage or control
// character browse flag and a starting index that is not a number each get
// a clear answer, and the server goes on. A title with "&", "<" and a
// control character reads back without the control character. A second run's library of FTP,
// WebDAV and SMB folders: each of its tracks, fetched from the server, is
// the served file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "db/db.h"
#include "kestrov/testing.h"
#include "peer_network.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace own_content_run {

namespace kt = kestrov::testing;
using kestrov::testing::PeerNetwork;

std::string Script(const std::string& name) {
    return std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/" + name;
}

class OwnContentRun : public ::testing::Test {
protected:
    void SetUp() override {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) GTEST_SKIP() << why_;
    }
    PeerNetwork* net_ = nullptr;
    std::string why_;
};

struct STagged {
    const char* file;
    const char* title;
    const char* artist;
    const char* album;
    const char* genre;
    int track;
    int disc;
    const char* seconds;
};

// The lines of `text` that begin with `key` and a blank, without it.
std::vector<std::string> Lines(const std::string& text, const std::string& key) {
    std::vector<std::string> out;
    for (const std::string& line : kt::SplitLines(text))
        if (line.compare(0, key.size() + 1, key + " ") == 0)
            out.push_back(line.substr(key.size() + 1));
    return out;
}

std::set<std::string> SqliteSet(const std::string& db, const std::string& query) {
    const std::vector<std::string> rows = kt::SplitLines(Sqlite(db, query));
    return {rows.begin(), rows.end()};
}

// The children the walk listed below the top category holding `names`.
bool SomeTopLists(const std::vector<std::string>& children, const std::set<std::string>& names) {
    std::map<std::string, std::set<std::string>> by_top;
    for (const std::string& line : children) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos) by_top[line.substr(0, tab)].insert(line.substr(tab + 1));
    }
    for (const auto& [top, listed] : by_top)
        if (listed == names) return true;
    return false;
}

// The answer from its NumberReturned on: "" when it has none.
std::string Returned(const std::string& answer) {
    const std::size_t at = answer.find("<NumberReturned>");
    return at == std::string::npos ? std::string() : answer.substr(at);
}

std::string Soap(const std::string& body_args) {
    return "<?xml version=\"1.0\"?><s:Envelope "
           "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
           "<u:Browse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">" +
           body_args + "</u:Browse></s:Body></s:Envelope>";
}

std::string BrowseArgs(const std::string& id, const std::string& flag, const std::string& start,
                       const std::string& count) {
    return "<ObjectID>" + id + "</ObjectID><BrowseFlag>" + flag +
           "</BrowseFlag><Filter>*</Filter><StartingIndex>" + start +
           "</StartingIndex><RequestedCount>" + count +
           "</RequestedCount><SortCriteria></SortCriteria>";
}

// curl's POST of a Browse from the peers' side: the status and the body.
std::string PostBrowse(const std::string& folder, const std::string& name,
                       const std::string& args) {
    const std::string file = folder + "/" + name + ".xml";
    WriteText(file, Soap(args));
    std::string out;
    kt::RunCapture(
        {"ip", "netns", "exec", "kpeers", "curl", "-s", "--max-time", "15", "-w",
         "\nstatus %{http_code}", "-H", "Content-Type: text/xml; charset=\"utf-8\"", "-H",
         "SOAPACTION: \"urn:schemas-upnp-org:service:ContentDirectory:1#Browse\"", "--data-binary",
         "@" + file, "http://10.99.0.1:49559/dms/ContentDirectory/control"},
        out);
    return out;
}

// kestrovpx with its media server on, running `script` with `more`
// arguments: its pid, or -1.
pid_t StartWithServer(const ProgramSandbox& box, const std::string& script,
                      const std::vector<std::string>& more) {
    std::vector<std::string> args = box.Arguments(90000);
    args.insert(args.end(), {"--audio", "null", "--net-if", "kx0", "--setting", "UPnPDMS=1",
                             "--script", script});
    args.insert(args.end(), more.begin(), more.end());
    return StartProgram(args, DrawingEnvironment(box), box.cwd, box.root.File("out.txt"),
                        box.root.File("err.txt"));
}

// Whether the log says within 40 s that the own devices are up and has
// `line` at least `count` times (bounded polling).
bool AwaitServerAnd(const ProgramSandbox& box, const std::string& line, size_t count) {
    for (int i = 0; i < 400; ++i) {
        const std::string log = ReadWholeFile(box.Log());
        if (log.find("own devices: http://") != std::string::npos && CountOf(log, line) >= count)
            return true;
        ::usleep(100000);
    }
    return false;
}

TEST_F(OwnContentRun, WalkedPagedByTotalMatchesAndRaisedOnARescan) {
    ProgramSandbox box("own-content-run");
    const std::string s = net_->state();
    const std::string music = box.root.File("music");
    std::filesystem::create_directories(music + "/Blue");
    std::filesystem::create_directories(music + "/Red");
    const STagged tagged[] = {
        {"Blue/01 Morning.flac", "Morning", "Ann Ray", "Blue Hours", "Jazz", 1, 0, "1.25"},
        {"Blue/02 Noon.flac", "Noon", "Ann Ray", "Blue Hours", "Jazz", 2, 0, "0.75"},
        {"Red/03 Dusk.flac", "Dusk", "Bo Lee", "Red Sky", "Rock", 3, 2, "1.5"},
        // Quotes and letters beyond ASCII read back as they were tagged.
        {"Red/04 Night.flac", "Night \"Gr\u00fc\u00dfe\" '\u03a9'", "Bo Lee", "Red Sky", "Rock", 4,
         2, "0.5"},
        // XML's own special characters and a control character, which no
        // XML holds: the page leaves it out and stays readable.
        {"Blue/05 Tea.flac", "Tea & <Cake>\x01", "Cy Dow", "Blue Hours", "Soul", 5, 1, "0.3"},
        {"new.flac", "Late", "Bo Lee", "Red Sky", "Rock", 9, 2, "0.4"},
    };
    for (const STagged& t : tagged) {
        const std::string wav = s + "/content.wav";
        ASSERT_TRUE(kt::Run({"sox", "-R", "-n", "-r", "44100", "-b", "16", "-c", "2", wav, "synth",
                             t.seconds, "pinknoise", "vol", "0.3"}));
        const bool late = std::string(t.file) == "new.flac";
        const std::string flac = late ? s + "/new.flac" : music + "/" + t.file;
        // (the tags are UTF-8 already: flac would read them in the locale's
        // character set, which in the C locale makes each byte beyond ASCII a '#')
        ASSERT_TRUE(
            kt::Run({"flac", "-s", "-f", "--no-utf8-convert", "-o", flac,
                     std::string("--tag=TITLE=") + t.title, std::string("--tag=ARTIST=") + t.artist,
                     std::string("--tag=ALBUM=") + t.album, std::string("--tag=GENRE=") + t.genre,
                     "--tag=TRACKNUMBER=" + std::to_string(t.track),
                     t.disc != 0 ? "--tag=DISCNUMBER=" + std::to_string(t.disc)
                                 : std::string("--tag=COMMENT=x"),
                     wav}));
    }
    const std::string steps =
        "await \"own devices: http://10.99.0.1:49559/dmr/description.xml\"\n"
        "await \"own devices: unknown action CopiedIn\"\n"
        "cmd 32 1 1 0 0\n"
        "await \"own devices: unknown action Done\"\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const pid_t program = StartWithServer(box, script, {"--music", music});
    ASSERT_GT(program, 0);
    ASSERT_TRUE(AwaitServerAnd(box, "ui message DB_UPDATED", 1)) << ReadWholeFile(box.Log());
    const std::string db = CDb::DatabasePath(box.LibraryFolder());

    // Bad input first, while the library holds its first five tracks.
    const std::string top = PostBrowse(s, "top", BrowseArgs("0", "BrowseDirectChildren", "0", "0"));
    EXPECT_NE(top.find("status 200"), std::string::npos) << top;
    const std::string far =
        PostBrowse(s, "far", BrowseArgs("0", "BrowseDirectChildren", "0xFFFFFFFF", "0"));
    EXPECT_NE(far.find("status 200"), std::string::npos) << far;
    EXPECT_NE(far.find("<NumberReturned>0</NumberReturned>"), std::string::npos) << far;
    const std::string huge = PostBrowse(
        s, "huge", BrowseArgs(std::string(65536, 'A'), "BrowseDirectChildren", "0", "0"));
    EXPECT_NE(huge.find("<NumberReturned>0</NumberReturned>"), std::string::npos)
        << huge.substr(0, 400);
    // A control character is no XML: refused before any service sees it.
    const std::string control = PostBrowse(s, "control", BrowseArgs("0", "\x01zz", "0", "0"));
    EXPECT_NE(control.find("status 400"), std::string::npos) << control;
    const std::string garbage =
        PostBrowse(s, "garbage", BrowseArgs("0", "Frobnicate&amp;&lt;x&gt;", "0", "0"));
    // Any flag but BrowseMetadata lists the children: the same as "0"'s.
    EXPECT_EQ(Returned(garbage), Returned(top)) << garbage;
    const std::string lower = PostBrowse(s, "lower", BrowseArgs("0", "browsemetadata", "0", "0"));
    EXPECT_EQ(Returned(lower), Returned(top)) << lower;
    const std::string word =
        PostBrowse(s, "word", BrowseArgs("0", "BrowseDirectChildren", "ab", "0"));
    EXPECT_NE(word.find("status 500"), std::string::npos) << word;
    EXPECT_NE(word.find("<errorCode>402</errorCode>"), std::string::npos) << word;

    std::string listed;
    EXPECT_TRUE(kt::RunCapture(
        {"ip", "netns", "exec", "kpeers", "perl", Script("upnp/srv/own_content.pl")}, listed));
    std::string walked;
    ASSERT_TRUE(
        kt::RunCapture({"ip", "netns", "exec", "kpeers", "/usr/bin/python3",
                        Script("upnp/srv/own_content.py"), s + "/new.flac", music + "/Red/new.flac",
                        "LBL__PLL_ARTISTS,LBL__PLL_GENRES,LBL__PLL_ALBUMS"},
                       walked));
    const bool ran = WaitBounded(program, 60000) == 0;
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_TRUE(ran) << log << ReadWholeFile(box.root.File("err.txt"));
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;
    EXPECT_TRUE(Lines(walked, "error").empty()) << walked;

    // The root and its categories, the play queue not among them.
    EXPECT_EQ(Lines(walked, "root"), std::vector<std::string>{"root"}) << walked;
    const std::vector<std::string> tops = Lines(walked, "top");
    EXPECT_GE(tops.size(), 5u) << walked;
    // Net::UPnP lists the same categories.
    std::vector<std::string> perl_tops = Lines(listed, "top");
    std::vector<std::string> sorted_tops = tops;
    std::sort(perl_tops.begin(), perl_tops.end());
    std::sort(sorted_tops.begin(), sorted_tops.end());
    EXPECT_EQ(perl_tops, sorted_tops) << listed << walked;

    // Pages of at most seven, each answering the container's whole size.
    bool paged = false;
    for (const std::string& page : Lines(walked, "page")) {
        std::istringstream fields(page);
        std::string id;
        unsigned start = 0, returned = 0, total = 0;
        fields >> id >> start >> returned >> total;
        EXPECT_LE(returned, 7u) << page;
        EXPECT_LE(start + returned, total) << page;
        paged = paged || start > 0;
    }
    EXPECT_TRUE(paged) << "no container needed a second page\n" << walked;

    const std::vector<std::string> children = Lines(walked, "child");
    EXPECT_TRUE(SomeTopLists(children, SqliteSet(db, "SELECT name FROM plist_album;"))) << walked;
    EXPECT_TRUE(SomeTopLists(children, SqliteSet(db, "SELECT name FROM plist_artist;"))) << walked;
    EXPECT_TRUE(SomeTopLists(children, SqliteSet(db, "SELECT name FROM plist_genre;"))) << walked;
    // Every track of the first scan, with the fields as the library holds
    // them (the tags' own track numbers).
    const std::string tracks = Sqlite(
        db,
        "SELECT replace(d.title, char(1), '') || char(9) || ar.name || char(9) || al.name || "
        "char(9) || d.track_nr"
        " || char(9) || d.disc_nr || char(9) || d.duration FROM plist_music_details d"
        " JOIN plist_artist ar ON ar.guid = d.artist JOIN plist_album al ON al.guid = d.album"
        " WHERE d.title <> 'Late';");
    const std::vector<std::string> expected = kt::SplitLines(tracks);
    ASSERT_EQ(expected.size(), 5u) << tracks;
    const std::vector<std::string> found = Lines(walked, "track");
    for (const std::string& line : expected)
        EXPECT_NE(std::find(found.begin(), found.end(), line), found.end()) << line << "\n"
                                                                            << walked;
    for (const STagged& t : tagged) {
        if (std::string(t.title) == "Late") continue;
        // The album as the library names it (with a disc's suffix) is
        // sqlite3's above; here the tags' own numbers.
        std::string title = t.title;
        title.erase(std::remove(title.begin(), title.end(), '\x01'), title.end());
        const std::string start = title + "\t" + t.artist + "\t";
        const std::string numbers =
            "\t" + std::to_string(t.track) + "\t" + std::to_string(t.disc) + "\t";
        EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                                [&](const std::string& l) {
                                    return l.rfind(start, 0) == 0 &&
                                           l.find(numbers) != std::string::npos;
                                }))
            << start << "\n"
            << walked;
    }
    // The resource names: the server's address, "/dms/lib/" and the path's
    // Base64 with its extension.
    for (const std::string& uri : Lines(walked, "uri")) {
        EXPECT_EQ(uri.rfind("http://10.99.0.1:49559/dms/lib/", 0), 0u) << uri;
        EXPECT_EQ(uri.substr(uri.size() - 5), ".flac") << uri;
    }

    // Each resource, fetched through "/dms/lib/", is its file byte for byte,
    // and ffprobe reads the duration the item gives.
    const std::vector<std::string> fetched = Lines(walked, "fetched");
    EXPECT_EQ(fetched.size(), expected.size()) << walked;
    for (const std::string& line : fetched) {
        std::istringstream fields(line);
        std::string n, ms, status, type, uri;
        fields >> n >> ms >> status >> type >> uri;
        EXPECT_EQ(status, "200") << line;
        EXPECT_EQ(type, "audio/flac") << line;
        const std::size_t name = uri.find("/dms/lib/") + 9;
        const std::string text = uri.substr(name, uri.rfind('.') - name);
        std::string path;
        ASSERT_TRUE(
            kt::RunCapture({"sh", "-c", "printf '%s' \"$1\" | base64 -d", "sh", text}, path));
        const std::string copy = s + "/fetched-" + n;
        EXPECT_TRUE(kt::Run({"cmp", "-s", copy, path})) << line << " " << path;
        std::string seconds;
        ASSERT_TRUE(kt::RunCapture(
            {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", copy},
            seconds));
        EXPECT_NEAR(std::stod(seconds) * 1000.0, std::stod(ms), 1.0) << line;
    }

    // Every object the walk met (each category, the listed ones' children
    // and the tracks) asked for its own metadata: one object of its id,
    // kind and title, in a document xmllint reads.
    const std::vector<std::string> metas = Lines(walked, "meta");
    EXPECT_GE(metas.size(), 15u) << walked;
    for (const std::string& meta : metas) EXPECT_EQ(meta.rfind("ok ", 0), 0u) << meta;
    EXPECT_GE(std::count_if(metas.begin(), metas.end(),
                            [](const std::string& m) { return m.rfind("ok item ", 0) == 0; }),
              5)
        << walked;
    // A count of 0 is the whole container; a start at or past its end
    // gives nothing, of the same total.
    const std::vector<std::string> wholes = Lines(walked, "whole");
    EXPECT_EQ(wholes.size(), 4u) << walked;
    for (const std::string& whole : wholes) {
        std::istringstream fields(whole);
        std::string id, total, returned, matches, at_end, past_end;
        fields >> id >> total >> returned >> matches >> at_end >> past_end;
        EXPECT_EQ(returned, total) << whole;
        EXPECT_EQ(matches, total) << whole;
        EXPECT_EQ(at_end, "0/" + total) << whole;
        EXPECT_EQ(past_end, "0/" + total) << whole;
    }
    // A range of the first resource is those bytes of it; its header alone
    // names its whole length.
    const std::string whole_file = ReadWholeFile(s + "/fetched-0");
    ASSERT_GT(whole_file.size(), 1100u);
    EXPECT_EQ(Lines(walked, "ranged"), std::vector<std::string>{"206"}) << walked;
    EXPECT_TRUE(ReadWholeFile(s + "/ranged") == whole_file.substr(100, 1000));
    EXPECT_EQ(Lines(walked, "head"),
              std::vector<std::string>{"200 " + std::to_string(whole_file.size())})
        << walked;

    // One event after the rescan, one higher than the subscription's.
    const std::vector<std::string> events = Lines(walked, "event");
    ASSERT_EQ(events.size(), 2u) << walked << log;
    const unsigned first = std::stoul(events[0]);
    const unsigned second = std::stoul(events[1]);
    EXPECT_EQ(second, first + 1) << walked;
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM plist_music_details WHERE title = 'Late';"), "1")
        << log;
    EXPECT_EQ(Sqlite(db, "PRAGMA integrity_check;"), "ok");
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text)
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return out;
}

// xmllint's values of `path` (an XPath to attributes or elements, each read
// with string()) in `document`, in document order.
std::vector<std::string> Values(const std::string& document, const std::string& path) {
    std::vector<std::string> out;
    const int count = std::atoi(kt::XmllintXPath(document, "count(" + path + ")").c_str());
    for (int i = 1; i <= count; ++i)
        out.push_back(
            kt::XmllintXPath(document, "string((" + path + ")[" + std::to_string(i) + "])"));
    return out;
}

// The resources of the items the server lists, walked breadth first from
// "0" (at most 120 requests) until `wanted` different ones are found.
std::set<std::string> ListedResources(const std::string& folder, std::size_t wanted) {
    std::vector<std::string> queue = {"0"};
    std::set<std::string> seen = {"0"}, resources;
    for (std::size_t i = 0; i < queue.size() && i < 120 && resources.size() < wanted; ++i) {
        const std::string answer = PostBrowse(
            folder, "walk", BrowseArgs(Escaped(queue[i]), "BrowseDirectChildren", "0", "0"));
        // The SOAP answer without curl's status line; its Result, a DIDL-Lite
        // document as text.
        const std::string didl = kt::XmllintXPath(answer.substr(0, answer.rfind("\nstatus ")),
                                                  "string(//*[local-name()='Result'])");
        for (const std::string& id : Values(didl, "//*[local-name()='container']/@id"))
            if (seen.insert(id).second) queue.push_back(id);
        for (const std::string& uri : Values(didl, "//*[local-name()='res']"))
            resources.insert(uri);
    }
    return resources;
}

// A library of network folders (vsftpd's, lighttpd's WebDAV and smbd's over
// SMB2, each with its login in the URL as --music takes it): the server
// lists their tracks, and each resource, fetched by curl from the peers'
// side, is the served file byte for byte; the log keeps no password.
TEST_F(OwnContentRun, TracksOfNetworkFoldersAreServedAsTheirFiles) {
    ProgramSandbox box("own-content-net");
    const std::string s = net_->state();
    const std::string folder = net_->served() + "/music/Net";
    std::filesystem::create_directories(folder);
    const std::string wav = s + "/net.wav";
    ASSERT_TRUE(kt::Run({"sox", "-R", "-n", "-r", "44100", "-b", "16", "-c", "2", wav, "synth", "1",
                         "pinknoise", "vol", "0.3"}) &&
                kt::Run({"flac", "-s", "-f", "-o", folder + "/net.flac", "--tag=TITLE=Net",
                         "--tag=ALBUM=Far", wav}));
    const pid_t web = net_->StartWebServer();
    const pid_t ftp = net_->StartTlsFtpServer();
    const std::vector<pid_t> smbd = net_->StartSmbServers();
    ASSERT_EQ(smbd.size(), 3u) << net_->ReadLog("smbd-smb2");
    ASSERT_GT(web, 0) << net_->ReadLog("lighttpd");
    ASSERT_GT(ftp, 0) << net_->ReadLog("vsftpd");
    const std::string login = std::string(PeerNetwork::kUser) + ":Kestrov%2DPeer-7@";
    const std::string script = box.root.File("steps.txt");
    WriteText(script,
              "await \"library reload\"\nawait \"library reload\"\nawait \"library reload\"\n"
              "await \"own devices: unknown action Done\"\n");
    const pid_t program = StartWithServer(
        box, script,
        {"--ca-file", net_->ca_file(), "--music", "ftp://" + login + "10.99.0.2:2121/music/Net",
         "http://" + login + "10.99.0.2:8080/dav/music/Net",
         "smb://" + login + "10.99.0.3/music/Net"});
    ASSERT_GT(program, 0);
    // The three folders scanned.
    const bool up = AwaitServerAnd(box, "library reload", 3);
    std::set<std::string> resources;
    if (up) resources = ListedResources(s, 3);
    std::vector<std::string> statuses;
    std::size_t n = 0;
    for (const std::string& uri : resources) {
        const std::string copy = s + "/net-fetched-" + std::to_string(n++);
        std::string status;
        kt::RunCapture({"ip", "netns", "exec", "kpeers", "curl", "-s", "--max-time", "15", "-o",
                        copy, "-w", "%{http_code}", uri},
                       status);
        statuses.push_back(status);
        EXPECT_EQ(status, "200") << uri;
        EXPECT_TRUE(kt::Run({"cmp", "-s", copy, folder + "/net.flac"})) << uri;
    }
    TerminateBounded(program);
    net_->Stop(web);
    net_->Stop(ftp);
    for (const pid_t pid : smbd) net_->Stop(pid);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(up) << log;
    EXPECT_EQ(resources.size(), 3u) << log;
    EXPECT_EQ(log.find(PeerNetwork::kPassword), std::string::npos);
    EXPECT_EQ(log.find("Kestrov%2DPeer-7"), std::string::npos);
}

}  // namespace own_content_run
}  // namespace ovix::mp::host::testing
