// The radio station file "streaming.xml": made with an empty list by a new
// library folder; stations saved, updated and removed, read back by xmllint
// (the reference) and by a new database object; the reading rules (no text
// skips an element, no name shows the URL, sorted by name); and saves and
// removals cut short by a file-size limit, which answer false, leave the old
// file byte for byte and leave memory as the file says.
#include "db/radio_stations.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "db_test_support.h"
#include "util/ids.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

using test_support::DbFolderTest;
using test_support::ReadFile;
using test_support::ShellOutput;
using test_support::WriteFile;

// What xmllint answers for an XPath expression on the file.
std::string XPath(const std::string& file, const std::string& expression) {
    std::string out =
        ShellOutput("xmllint --xpath \"" + expression + "\" '" + file + "' 2>/dev/null");
    // xmllint ends its answer with a line break.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

bool WellFormed(const std::string& file) {
    return std::system(("xmllint --noout '" + file + "' 2>/dev/null").c_str()) == 0;
}

SRadioStation Station(const std::string& url, const char* name, const char* description,
                      int32_t bitrate) {
    SRadioStation s;
    s.url = url;
    s.id = util::Crc64Hash(url.data(), url.size());
    s.info.name = util::WideFromUtf8(name);
    s.info.genre = util::WideFromUtf8("Jazz");
    s.info.description = util::WideFromUtf8(description);
    s.info.webAddress = util::WideFromUtf8("https://radio.example/home");
    s.info.type = "audio/mpeg";
    s.info.bitrate = bitrate;
    return s;
}

uint64_t Id(const std::string& url) { return util::Crc64Hash(url.data(), url.size()); }

std::vector<std::string> StationNames(CDb& db) {
    std::vector<std::string> names;
    for (const SRadioStation* s : *db.LoadRadioStations())
        names.push_back(util::ToUtf8(s->info.name));
    return names;
}

class RadioStations : public DbFolderTest {
protected:
    std::unique_ptr<CDb> OpenDb() {
        auto db = std::make_unique<CDb>();
        EXPECT_TRUE(db->Open());
        return db;
    }
    std::string File() const { return host_.library + "/streaming.xml"; }
};

TEST_F(RadioStations, ANewFolderGetsTheDeclarationAndAnEmptyList) {
    auto db = OpenDb();
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<urls />\n", ReadFile(File()));
    EXPECT_TRUE(WellFormed(File()));
    EXPECT_EQ("0", XPath(File(), "count(/urls/url)"));
    EXPECT_EQ(0u, db->GetRadioStationCount());
    // An existing file is kept as it is.
    WriteFile(File(), "<urls><url>http://a.example/s</url></urls>");
    EXPECT_TRUE(db->CreateDefaultRadioList());
    EXPECT_EQ("<urls><url>http://a.example/s</url></urls>", ReadFile(File()));
}

TEST_F(RadioStations, SavedStationsReadBackThroughXmllintAndANewObject) {
    {
        auto db = OpenDb();
        EXPECT_TRUE(db->SaveRadioStation(Station("http://b.example/live", "Zebra FM", "", 128), 0));
        EXPECT_TRUE(db->SaveRadioStation(
            Station("http://a.example/jazz", "Äther Jazz", "Late | Night & Day", 320), 0));
        // Saving the same URL again changes the element, adds none.
        EXPECT_TRUE(
            db->SaveRadioStation(Station("http://b.example/live", "Alpha <FM>", "", 64), 0));
    }
    ASSERT_TRUE(WellFormed(File())) << ReadFile(File());
    const struct {
        const char* xpath;
        const char* expected;
    } cases[] = {
        {"count(/urls/url)", "2"},
        {"string(/urls/url[1])", "http://b.example/live"},
        {"string(/urls/url[1]/@name)", "Alpha <FM>"},
        {"string(/urls/url[1]/@br)", "64"},
        {"string(/urls/url[2]/@name)", "Äther Jazz"},
        {"string(/urls/url[2]/@desc)", "Late | Night & Day"},
        {"string(/urls/url[2]/@genre)", "Jazz"},
        {"string(/urls/url[2]/@type)", "audio/mpeg"},
        {"string(/urls/url[2]/@url)", "https://radio.example/home"},
        {"string(/urls/url[2]/@br)", "320"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, XPath(File(), c.xpath)) << c.xpath;

    auto db = OpenDb();
    // Sorted by 16-bit units: "A" (0x41) before "Ä" (0xC4).
    EXPECT_EQ((std::vector<std::string>{"Alpha <FM>", "Äther Jazz"}), StationNames(*db));
    SRadioStation read;
    ASSERT_TRUE(db->FindRadioStation(Id("http://a.example/jazz"), read));
    EXPECT_EQ("http://a.example/jazz", read.url);
    EXPECT_EQ(320, read.info.bitrate);
    EXPECT_EQ("Late | Night & Day", util::ToUtf8(read.info.description));
    EXPECT_TRUE(db->IsRadioStationUrl("http://b.example/live"));
    EXPECT_FALSE(db->IsRadioStationUrl("http://c.example/"));
    EXPECT_FALSE(db->IsRadioStationUrl(""));
}

TEST_F(RadioStations, ReadingSkipsElementsWithoutTextAndNamesStationsByTheirUrl) {
    auto db = OpenDb();
    WriteFile(File(),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<urls>\n"
              "<url name=\"Empty\"></url>\n"
              "<url name=\"Middle\" br=\"96\">http://m.example/</url>\n"
              "<url>http://no-name.example/</url>\n"
              "<other name=\"Not a station\">http://x.example/</other>\n"
              "<url name=\"Same\">http://m.example/</url>\n"
              "<url name=\"\">http://blank.example/</url>\n"
              "</urls>\n");
    db->ReloadRadioStations();
    // Without a name the URL is the name; an empty name sorts first.
    EXPECT_EQ((std::vector<std::string>{"", "Middle", "Same", "http://no-name.example/"}),
              StationNames(*db));
    // Two elements of one URL share one id; the first in list order answers.
    const SRadioStation* found = db->FindRadioStation(Id("http://m.example/"));
    ASSERT_NE(nullptr, found);
    EXPECT_EQ("Middle", util::ToUtf8(found->info.name));
    // The element without text can be neither updated nor removed by id.
    EXPECT_FALSE(db->DeleteRadioStation(Id("")));
}

TEST_F(RadioStations, AnUpdateWithAnIdRewritesTheUrlInPlaceAndARemovalDropsOneElement) {
    auto db = OpenDb();
    for (const char* url : {"http://1.example/", "http://2.example/", "http://3.example/"})
        ASSERT_TRUE(db->SaveRadioStation(Station(url, url, "", 0), 0));
    EXPECT_TRUE(db->UpdateRadioStation(Station("http://2b.example/", "Two", "", 0),
                                       Id("http://2.example/")));
    EXPECT_EQ("http://2b.example/", XPath(File(), "string(/urls/url[2])"));
    EXPECT_EQ("Two", XPath(File(), "string(/urls/url[2]/@name)"));
    EXPECT_EQ(nullptr, db->FindRadioStation(Id("http://2.example/")));
    ASSERT_NE(nullptr, db->FindRadioStation(Id("http://2b.example/")));

    EXPECT_TRUE(db->DeleteRadioStation(Id("http://1.example/")));
    EXPECT_FALSE(db->DeleteRadioStation(Id("http://1.example/")));
    EXPECT_EQ("2", XPath(File(), "count(/urls/url)"));
    EXPECT_EQ(2u, db->GetRadioStationCount());
    EXPECT_EQ(nullptr, db->FindRadioStation(Id("http://1.example/")));
    EXPECT_FALSE(db->SaveRadioStation(Station("", "No URL", "", 0), 0));
}

TEST_F(RadioStations, AWriteCutShortByAFileSizeLimitKeepsTheOldFile) {
    auto db = OpenDb();
    ASSERT_TRUE(db->SaveRadioStation(Station("http://keep.example/", "Kept", "", 128), 0));
    ASSERT_TRUE(db->SaveRadioStation(Station("http://other.example/", "Other", "", 64), 0));
    ASSERT_EQ(2u, db->GetRadioStationCount());
    const std::string before = ReadFile(File());

    const struct {
        const char* name;
        bool save;
    } cases[] = {{"save", true}, {"remove", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The limit lies below what either write needs.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{32, 32};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(100);
            const bool answered =
                c.save ? db->SaveRadioStation(Station("http://new.example/", "New", "", 1), 0)
                       : db->DeleteRadioStation(Id("http://keep.example/"));
            // Memory must say what the file says: both stations, no new one.
            int code = answered ? 1 : 0;
            if (db->GetRadioStationCount() != 2) code |= 2;
            if (db->FindRadioStation(Id("http://new.example/")) != nullptr) code |= 4;
            if (db->FindRadioStation(Id("http://keep.example/")) == nullptr) code |= 8;
            ::_exit(code);
        }
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status));
        EXPECT_EQ(before, ReadFile(File()));
        // No half-written file is left beside it.
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(host_.library))
            if (e.path().filename().string().rfind("streaming.xml", 0) == 0)
                names.push_back(e.path().filename().string());
        EXPECT_EQ(std::vector<std::string>{"streaming.xml"}, names);
    }
    // Read back, the list is the old file's.
    auto fresh = OpenDb();
    EXPECT_EQ((std::vector<std::string>{"Kept", "Other"}), StationNames(*fresh));
    EXPECT_TRUE(WellFormed(File()));
}

}  // namespace
}  // namespace ovix::mp
