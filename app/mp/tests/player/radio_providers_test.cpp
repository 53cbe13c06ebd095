// The internet-radio directories' rules, in process: station titles, genre
// groups and descriptions as the directories write them, the stations a directory may list,
// and the documents the providers read from a fake of both directories
// (radio_directory_fake.py on 127.0.0.1): a cut document, one whose transfer
// ended short of its length or with a reset, one of 40 MiB, an endless
// chunked body and one sent a byte a second fail; names that are not UTF-8
// arrive as Latin-1; a directory past the bounds is kept within them.
#include "player/lists/radio_providers.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <tinyxml.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/testing.h"
#include "logged_lines.h"
#include "online/radio_directory.h"
#include "player/core/process_services.h"
#include "playlists/play_list.h"
#include "util/text.h"

namespace ovix::mp::radio {
// Named, not anonymous: the unity build joins the tests.
namespace radio_providers_test {

namespace kt = kestrov::testing;

TEST(RadioRules, TitlesLoseTheirLeadingMarks) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"#Live", "Live"}, {"//Live", "Live"},     {"###Live", "Live"}, {"#", ""},
                 {"//", ""},        {"Live #1", "Live #1"}, {"/#Live", "#Live"}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(TrimStationTitle(c.in), c.out) << c.in;
}

TEST(RadioRules, TheLastGenreWordNamingAGroupChoosesIt) {
    const struct {
        const char* genre;
        const char* group;
    } cases[] = {{"Classic Rock", "Rock"}, {"Jazz, Blues", "Various"}, {"Pop Rock", "Rock"},
                 {"ROCK", "Rock"},         {"rock pop", "Pop"},        {"", "Various"},
                 {"Polka", "Various"},     {"top 40", "Top"},          {"60s", "60s"},
                 {"  jazz  ", "Jazz"}};
    for (const auto& c : cases)
        EXPECT_STREQ(IcecastGroupName(ChooseIcecastGroup(c.genre)), c.group) << c.genre;
    EXPECT_EQ(CapitaliseGenre("classic ROCK"), "Classic Rock");
}

TEST(RadioRules, DescriptionsSplitAtSlashes) {
    std::string first, second;
    SplitStationDescription(" MP3 / 128 kbps ", first, second);
    EXPECT_EQ(first, "MP3");
    EXPECT_EQ(second, "128 kbps");
    SplitStationDescription("aacp", first, second);
    EXPECT_EQ(first, "aacp");
    EXPECT_EQ(second, "");
}

TEST(RadioRules, OnlyWebAndStreamAddressesAreListed) {
    const struct {
        const char* url;
        bool listed;
    } cases[] = {{"http://h/s", true},
                 {"https://h/s", true},
                 {"HTTP://h/s", true},
                 {"rtsp://h/s", true},
                 {"mms://h/s", true},
                 {"file:///etc/passwd", false},
                 {"smb://host/share", false},
                 {"ftp://h/x", false},
                 {"javascript:x", false},
                 {"/etc/passwd", false},
                 {"http://h/a b", false},
                 {"http://h/a\nb", false},
                 {"", false}};
    for (const auto& c : cases) EXPECT_EQ(IsPlayableStationUrl(c.url), c.listed) << c.url;
}

TEST(RadioRules, TheDisabledMaskSwitchesBothDirectories) {
    CRadioDirectory table("http://127.0.0.1:1", "http://127.0.0.1:2");
    EXPECT_EQ(GetDisabledMask(table), 0u);
    ApplyDisabledMask(table, 3);
    EXPECT_EQ(GetDisabledMask(table), 3u);
    // A disabled directory answers none and starts nothing.
    EXPECT_EQ(GetProviderPlayList(table, table.GetProvider(0).id, 0), nullptr);
    EXPECT_FALSE(table.GetProvider(0).busy);
    SetProviderEnabled(table, 0, true);
    EXPECT_EQ(GetDisabledMask(table), 2u);
    SetProviderEnabled(table, 7, false);  // ignored
    EXPECT_EQ(GetDisabledMask(table), 2u);
    // Without an address a directory is not offered, and no id names it.
    CRadioDirectory empty;
    EXPECT_FALSE(empty.IsOffered(0));
    EXPECT_EQ(FindProviderIndex(empty, empty.GetProvider(0).id), -1);
}

class RadioDocuments : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new kt::TempDir("radio-documents");
        const std::string fake = folder_->File("fake");
        std::filesystem::create_directories(fake);
        std::filesystem::copy_file(
            std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/radio_yp.xml", fake + "/yp.xml");
        std::ofstream(fake + "/stream.ogg") << "x";
        server_ = ::fork();
        if (server_ == 0) {
            const std::string script =
                std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/radio_directory_fake.py";
            ::execl("/usr/bin/python3", "python3", script.c_str(), fake.c_str(), "KEY", nullptr);
            ::_exit(127);
        }
        for (int i = 0; i < 200 && !std::filesystem::exists(fake + "/port"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::ifstream in(fake + "/port");
        in >> port_;
    }
    static void TearDownTestSuite() {
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
        }
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override { ASSERT_FALSE(port_.empty()) << "the fake did not start"; }
    static std::string Url(const std::string& path) { return "http://127.0.0.1:" + port_ + path; }

    static inline kt::TempDir* folder_ = nullptr;
    static inline pid_t server_ = -1;
    static inline std::string port_;
};

TEST_F(RadioDocuments, BadDocumentsFailAndAGoodOneParses) {
    const struct {
        const char* path;
        bool read;
    } cases[] = {{"/yp.xml", true},
                 {"/cut/yp.xml", false},
                 {"/big/yp.xml", false},
                 {"/endless/yp.xml", false},
                 {"/fail500/yp.xml", false},
                 {"/missing.xml", false},
                 // Whole documents, but their transfers were cut off.
                 {"/short/yp.xml", false},
                 {"/reset/yp.xml", false},
                 {"/unended/yp.xml", false}};
    for (const auto& c : cases) {
        TiXmlDocument document;
        EXPECT_EQ(FetchXmlDocument(Url(c.path), document), c.read) << c.path;
    }
    // Not a web address: nothing is opened.
    TiXmlDocument document;
    EXPECT_FALSE(FetchXmlDocument("file:///etc/passwd", document));
}

using test_support::LoggedDuring;

// The Shoutcast addresses carry the API key in their query: a failed
// download's log line names the address without it.
TEST_F(RadioDocuments, AFailedDownloadLogsNoKey) {
    const std::vector<std::string> lines = LoggedDuring([&] {
        for (const char* path : {"/big/yp.xml", "/missing.xml", "/slow/yp.xml"}) {
            std::string text;
            EXPECT_FALSE(FetchDocumentText(Url(path) + "?k=S3cretKey&f=xml", text, 65536, 1000))
                << path;
        }
    });
    int named = 0;
    for (const std::string& line : lines) {
        if (line.find(Url("/")) != std::string::npos) ++named;
        EXPECT_EQ(line.find("S3cretKey"), std::string::npos) << line;
    }
    EXPECT_EQ(named, 3);
}

// A directory that sends its document a byte a second holds the task
// processor's thread no longer than the time limit; the program's
// shutting-down mark ends such a download at once, and one begun after it.
TEST_F(RadioDocuments, ASlowDocumentFailsAtItsTimeLimitOrAtTheStop) {
    std::string text;
    EXPECT_FALSE(FetchDocumentText(Url("/slow/yp.xml"), text, 4096, 2000));
    EXPECT_TRUE(text.empty());

    std::atomic<int> fetched{-1};
    std::thread reader([&] {
        std::string slow;
        fetched = FetchDocumentText(Url("/slow/yp.xml"), slow, 4096) ? 1 : 0;
    });
    // The fake logs the request once the download has begun.
    const std::string log = folder_->File("fake") + "/requests.log";
    auto slowRequests = [&] {
        std::ifstream in(log);
        const std::string all{std::istreambuf_iterator<char>(in), {}};
        size_t count = 0;
        for (size_t at = all.find("/slow/"); at != std::string::npos;
             at = all.find("/slow/", at + 1))
            ++count;
        return count;
    };
    for (int i = 0; i < 200 && slowRequests() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    util::MarkShuttingDown();
    reader.join();
    EXPECT_EQ(fetched.load(), 0);
    TiXmlDocument document;
    EXPECT_FALSE(FetchXmlDocument(Url("/yp.xml"), document));
    util::ClearShuttingDown();
    EXPECT_TRUE(FetchXmlDocument(Url("/yp.xml"), document));
    // Both slow downloads ended before their document was sent whole.
    std::ifstream in(log);
    const std::string all{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(all.find("whole:/slow/"), std::string::npos) << all;
}

TEST_F(RadioDocuments, TheIcecastListDropsWhatItMayNotPlayAndReadsLatin1Names) {
    CRadioDirectory table(Url("").c_str(), "");
    InstallProviderFactories(table);
    SRadioProviderInfo& entry = table.Provider(CRadioDirectory::kIcecast);
    IRadioProvider* provider = entry.factory(entry, table.Settings());
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->BuildPlayList(0), nullptr);  // nothing downloaded yet
    provider->Refresh();
    ASSERT_FALSE(provider->HasFailed());
    CPlayList* list = provider->BuildPlayList(0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->type, 8u);
    EXPECT_EQ(list->groups.size(), 32u);
    std::set<std::string> titles, urls;
    for (PLGroup* group : list->groups) {
        EXPECT_EQ(static_cast<uint32_t>(group->id), entry.id);
        for (PLEntry* station : group->entries) {
            titles.insert(util::ToUtf8(station->titleText));
            urls.insert(station->path);
            EXPECT_TRUE(IsPlayableStationUrl(station->path)) << station->path;
        }
    }
    EXPECT_EQ(urls.size(), 40u);
    EXPECT_TRUE(titles.count("Caf\xc3\xa9 M\xc3\xbcnchen")) << "the Latin-1 name";
    EXPECT_TRUE(titles.count("Live"));
    EXPECT_TRUE(titles.count("Live Too"));
    EXPECT_TRUE(titles.count(""));  // "#": kept, its title empty
    EXPECT_FALSE(titles.count("Local File"));
    EXPECT_FALSE(titles.count("Share Station"));
    list->Clear();
    delete list;
    provider->Release();
}

TEST_F(RadioDocuments, ShoutcastStationsLinkThroughTheTuneInHostAndKeepTheirLogos) {
    CRadioDirectory table("", (Url("") + "/sc").c_str());
    table.Settings().tuneInHost = Url("");
    table.Settings().apiKey = "KEY";
    InstallProviderFactories(table);
    SRadioProviderInfo& entry = table.Provider(CRadioDirectory::kShoutcast);
    IRadioProvider* provider = entry.factory(entry, table.Settings());
    ASSERT_NE(provider, nullptr);
    // The fake fails the first three genre lists.
    for (int i = 0; i < 4; ++i) {
        provider->Refresh();
        if (!provider->HasFailed()) break;
    }
    ASSERT_FALSE(provider->HasFailed());
    CPlayList* list = provider->BuildPlayList(0);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->groups.size(), 2u);
    EXPECT_EQ(list->groups.front()->name, "Jazz & Blues");
    std::map<std::string, PLEntry*> stations;
    for (PLGroup* group : list->groups)
        for (PLEntry* station : group->entries)
            stations[util::ToUtf8(station->titleText)] = station;
    ASSERT_EQ(stations.size(), 4u);
    EXPECT_FALSE(stations.count("No Id Here"));
    ASSERT_TRUE(stations.count("Before Base") && stations.count("Smooth Night") &&
                stations.count("Blue Hour") && stations.count("Talk One"));
    // Before any "tunein" element the default link; after it the base's.
    EXPECT_EQ(stations["Before Base"]->path, Url("/sbin/tunein-station.pls?id=100"));
    EXPECT_EQ(stations["Smooth Night"]->path, Url("/sbin/tunein-station.pls?id=101"));
    std::string first, second, logo;
    SplitStationDescription(util::ToUtf8(stations["Smooth Night"]->album), first, second);
    EXPECT_EQ(first, "aacp");
    EXPECT_EQ(second.rfind("64 ", 0), 0u) << second;
    SplitStationDescription(util::ToUtf8(stations["Blue Hour"]->album), first, second);
    EXPECT_EQ(first, "ogg");
    EXPECT_EQ(second, "");
    EXPECT_TRUE(provider->GetLogoUrl(stations["Smooth Night"]->id, logo));
    EXPECT_EQ(logo, "http://127.0.0.1/logo.png");
    EXPECT_FALSE(provider->GetLogoUrl(stations["Blue Hour"]->id, logo));
    list->Clear();
    delete list;
    provider->Release();
}

// A Shoutcast directory naming thousands of genres, or sending more stations
// or bytes than any real one, is asked and kept only within the bounds; what
// is past them is left out, said once in the log.
TEST_F(RadioDocuments, AShoutcastDirectoryIsAskedAndKeptWithinItsBounds) {
    const struct {
        const char* site;
        size_t searches;  // genre documents asked for
        size_t stations;  // stations listed
    } cases[] = {{"/many", kMaxDirectoryGenres, kMaxDirectoryGenres},
                 {"/dense", 4, kMaxDirectoryStations},
                 {"/wide", 8, 8 * 16}};
    const std::string log = folder_->File("fake") + "/requests.log";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.site);
        CRadioDirectory table("", (Url(c.site) + "/sc").c_str());
        table.Settings().tuneInHost = Url("");
        table.Settings().apiKey = "KEY";
        InstallProviderFactories(table);
        SRadioProviderInfo& entry = table.Provider(CRadioDirectory::kShoutcast);
        IRadioProvider* provider = entry.factory(entry, table.Settings());
        ASSERT_NE(provider, nullptr);
        const std::vector<std::string> lines = LoggedDuring([&] { provider->Refresh(); });
        EXPECT_FALSE(provider->HasFailed());
        int leftOut = 0;
        for (const std::string& line : lines)
            if (line.find("left out") != std::string::npos) ++leftOut;
        EXPECT_EQ(leftOut, 1);
        std::ifstream in(log);
        const std::string all{std::istreambuf_iterator<char>(in), {}};
        const std::string search = std::string(" ") + c.site + "/sc/legacy/genresearch";
        size_t searches = 0;
        for (size_t at = all.find(search); at != std::string::npos; at = all.find(search, at + 1))
            ++searches;
        EXPECT_EQ(searches, c.searches);
        CPlayList* list = provider->BuildPlayList(0);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->groups.size(), c.searches);
        size_t stations = 0;
        for (PLGroup* group : list->groups) stations += group->entries.size();
        EXPECT_EQ(stations, c.stations);
        list->Clear();
        delete list;
        provider->Release();
    }
}

}  // namespace radio_providers_test
}  // namespace ovix::mp::radio
