// The news store against feed documents: which items a player lists, the
// texts it takes for a language, the limits on what a document can ask for,
// and the settings row read back by the sqlite3 tool.
#include "online/news_feed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "ovixsql/sql.h"

namespace ovix::mp {
namespace {

// The listed ids, read through the first item as the notice does; the list
// ends empty.
std::vector<std::string> TakeListedIds(CNewsFeed& feed) {
    std::vector<std::string> ids;
    while (NewsItemRef item = feed.First()) {
        ids.push_back(item->id);
        feed.Dismiss(item.get(), nullptr);
    }
    return ids;
}

const char* const kFeed = R"(<?xml version="1.0" encoding="UTF-8"?>
<feed>
  <note>ignored</note>
  <item id="a1" target="overall" platform="ios apple linux">
    <title>First</title>
    <text><lang id="de">Hallo</lang><lang id="en" default="1">Hello</lang></text>
  </item>
  <item id="phone" target="recorder" platform="android"><title>Other platform</title></item>
  <item id="player" target="player" platform="all"><title>Other product</title></item>
  <item id="ad" target="all" platform="all" type="advert"><title>Buy</title></item>
  <item id="notext" target="all" platform="all">
    <text><lang id="it">Ciao</lang></text><title>never read</title>
  </item>
  <item target="all" platform="all"><title>no id</title></item>
  <item id="titles" target="recorder" platform="linux">
    <title lang="de">Titel</title><title>Title</title>
    <action url="https://example.invalid/more"/>
  </item>
</feed>)";

struct SListCase {
    bool adverts;
    const char* language;
    std::vector<std::string> ids;
    const char* firstText;
};

TEST(NewsFeed, ListsTheItemsForThisPlayerInDocumentOrder) {
    const std::vector<SListCase> cases = {
        {false, "fr", {"a1", "titles"}, "Hello"},
        {false, "de", {"a1", "titles"}, "Hallo"},
        {true, "en", {"a1", "ad", "titles"}, "Hello"},
        // Italian gives the block without a default its text.
        {false, "it", {"a1", "notext", "titles"}, "Hello"},
    };
    for (const SListCase& c : cases) {
        CNewsFeed feed;
        EXPECT_EQ(feed.Parse(kFeed, c.adverts, c.language, 1000), c.ids.size()) << c.language;
        ASSERT_NE(feed.First(), nullptr);
        EXPECT_EQ(feed.First()->title.text, "First");
        ASSERT_EQ(feed.First()->blocks.size(), 1u);
        EXPECT_EQ(feed.First()->blocks[0].text, c.firstText) << c.language;
        EXPECT_EQ(feed.GetLastCheck(), 1000);
        EXPECT_EQ(TakeListedIds(feed), c.ids) << c.language;
    }
}

TEST(NewsFeed, ALaterTitleWithoutLanguageWins) {
    for (const char* language : {"de", "en"}) {
        CNewsFeed feed;
        feed.Parse(kFeed, false, language, 1);
        NewsItemRef item = feed.First();
        feed.Dismiss(item.get(), nullptr);
        item = feed.First();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->id, "titles");
        EXPECT_EQ(item->title.text, "Title") << language;
        EXPECT_EQ(item->action.kind, SNewsElement::kAction);
        EXPECT_EQ(item->action.text, "https://example.invalid/more");
    }
}

TEST(NewsFeed, SeenIdsAreSkippedAndForgottenWhenTheyLeaveTheFeed) {
    CNewsFeed feed;
    feed.Parse(kFeed, true, "en", 1);
    // The advert is seen while adverts are on ...
    while (NewsItemRef item = feed.First()) feed.Dismiss(item.get(), nullptr);
    EXPECT_EQ(feed.GetSeenIds(), (std::set<std::string>{"a1", "ad", "titles"}));
    EXPECT_EQ(feed.Parse(kFeed, true, "en", 2), 0u);
    // ... and forgotten once adverts are off, like an item that left the feed.
    EXPECT_EQ(feed.Parse(kFeed, false, "en", 3), 0u);
    EXPECT_EQ(feed.GetSeenIds(), (std::set<std::string>{"a1", "titles"}));
    EXPECT_EQ(feed.Parse("<feed><item id='a1' target='all' platform='all'><title>x</title></item>"
                         "</feed>",
                         false, "en", 4),
              0u);
    EXPECT_EQ(feed.GetSeenIds(), (std::set<std::string>{"a1"}));
}

struct SBadCase {
    const char* name;
    std::string document;
    size_t listed;
};

TEST(NewsFeed, BadDocumentsListNothingAndKeepTheSeenIds) {
    const std::vector<SBadCase> cases = {
        {"truncated", std::string(kFeed).substr(0, 300), 0},
        {"other root", "<news><item id='x' target='all' platform='all'/></news>", 0},
        {"empty", "", 0},
        {"deep", std::string(5000, '<'), 0},
    };
    for (const SBadCase& c : cases) {
        CNewsFeed feed;
        feed.Parse(kFeed, false, "en", 1);
        feed.Dismiss(feed.First().get(), nullptr);
        EXPECT_EQ(feed.Parse(c.document, false, "en", 77), c.listed) << c.name;
        EXPECT_EQ(feed.Count(), 0u) << c.name;
        EXPECT_EQ(feed.GetLastCheck(), 77) << c.name;
        EXPECT_EQ(feed.GetSeenIds(), (std::set<std::string>{"a1"})) << c.name;
    }
}

struct SSizeCase {
    const char* attribute;
    int32_t size;
    int32_t align;
};

TEST(NewsFeed, TextSizesAndLinksStayWithinWhatTheNoticeShows) {
    const std::vector<SSizeCase> cases = {
        {"", 14, 0},
        {"size='20' align='left'", 20, 1},
        {"size='0x10' align='right'", 16, 2},
        {"size='#1e' align='center'", 30, 4},
        {"size='$8'", 8, 0},
        {"size='100000' align='Center'", 48, 0},
        {"size='-5'", 8, 0},
        {"size='99999999999999999999999'", 48, 0},
        {"size='big'", 8, 0},
    };
    for (const SSizeCase& c : cases) {
        const std::string document =
            std::string(
                "<feed><item id='s' target='all' platform='all'>"
                "<action url='file:///etc/passwd'/>"
                "<image url='smb://host/share/x.png'/><image url='HTTP://h/a.png'/>"
                "<text ") +
            c.attribute + "><lang id='en'>t</lang></text></item></feed>";
        CNewsFeed feed;
        ASSERT_EQ(feed.Parse(document, false, "en", 1), 1u) << c.attribute;
        const NewsItemRef item = feed.First();
        EXPECT_EQ(item->action.kind, SNewsElement::kNone) << "a local file never opens";
        ASSERT_EQ(item->blocks.size(), 2u) << c.attribute;
        EXPECT_EQ(item->blocks[0].kind, SNewsElement::kImage);
        EXPECT_EQ(item->blocks[0].text, "HTTP://h/a.png");
        EXPECT_EQ(item->blocks[1].size, c.size) << c.attribute;
        EXPECT_EQ(item->blocks[1].align, c.align) << c.attribute;
    }
}

// A library database with the settings table, read back by sqlite3.
class NewsFeedRow : public ::testing::Test {
protected:
    void SetUp() override {
        const ovix::SIdRecord id{sql::kClassDevice, 1, sql::kModuleId};
        void* out = nullptr;
        ASSERT_EQ(sql::CreateInstance(&id, &out), 0u);
        device_ = static_cast<sql::IDevice*>(out);
        ASSERT_EQ(device_->Open("sqlite", 0), 0u);
        sql::SConnectParams p{};
        p.database = path_.c_str();
        p.text1_or_flags = sql::kConnectWritable | sql::kConnectCreate;
        ASSERT_EQ(device_->Connect(&p, sizeof p), 0u);
        ASSERT_TRUE(sql::Execute(device_,
                                 "CREATE TABLE settings(name TEXT PRIMARY KEY, version INT, "
                                 "data BLOB)"));
    }
    void TearDown() override {
        if (device_ != nullptr) device_->Release();
    }
    std::string Sqlite(const std::string& statement) {
        const std::string script = path_ + ".sql", output = path_ + ".out";
        kestrov::testing::WriteFile(script, statement + "\n");
        EXPECT_TRUE(
            kestrov::testing::Run({"sqlite3", "-batch", "-noheader", path_}, output, script));
        const kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(output);
        return std::string(bytes.begin(), bytes.end());
    }

    kestrov::testing::TempDir dir_;
    std::string path_ = dir_.File("library.db");
    sql::IDevice* device_ = nullptr;
};

TEST_F(NewsFeedRow, SavesTheSeenIdsAsBoundTextAndLoadsThemBack) {
    CNewsFeed feed;
    const std::string quoted = "q'\"); DROP TABLE settings; --";
    const std::string document = "<feed><item id=\"" + std::string("q'&quot;); DROP TABLE ") +
                                 "settings; --\" target='all' platform='all'><title>x</title>"
                                 "</item><item id='two' target='all' platform='all'/></feed>";
    ASSERT_EQ(feed.Parse(document, false, "en", 1700000000), 2u);
    // While an item waits the row asks for the next start to fetch again.
    ASSERT_TRUE(feed.Dismiss(feed.First().get(), device_));
    EXPECT_EQ(Sqlite("SELECT version, json_extract(data, '$.last_check'), "
                     "json_extract(data, '$.ids[0]') FROM settings WHERE "
                     "name = 'SETTING__NEWS_FEED';"),
              "1|0|" + quoted + "\n");
    ASSERT_FALSE(feed.Dismiss(feed.First().get(), device_));
    EXPECT_EQ(Sqlite("SELECT data FROM settings WHERE name = 'SETTING__NEWS_FEED';"),
              "{\"ids\":[\"q'\\\"); DROP TABLE settings; --\",\"two\"],"
              "\"last_check\":1700000000}\n");

    CNewsFeed loaded;
    loaded.Load(device_);
    EXPECT_EQ(loaded.GetSeenIds(), (std::set<std::string>{quoted, "two"}));
    EXPECT_EQ(loaded.GetLastCheck(), 1700000000);
}

TEST_F(NewsFeedRow, AnUnreadableRowLeavesTheStoreAsItWas) {
    for (const char* row : {"(2, '{\"last_check\":5,\"ids\":[\"x\"]}')", "(1, '[\"x\"]')",
                            "(1, '{\"ids\":')", "(1, NULL)"}) {
        ASSERT_TRUE(sql::Execute(device_, (std::string("REPLACE INTO settings VALUES "
                                                       "('SETTING__NEWS_FEED', ") +
                                           (row + 1))
                                              .c_str()));
        CNewsFeed feed;
        feed.Load(device_);
        EXPECT_TRUE(feed.GetSeenIds().empty()) << row;
        EXPECT_EQ(feed.GetLastCheck(), 0) << row;
    }
}

}  // namespace
}  // namespace ovix::mp
