// The LAN view's row texts by level, the share names a server may send that
// become folder-browser roots, and the entries it refuses to look at.
#include "ui/screens/browser/lan_view.h"

#include <gtest/gtest.h>

#include <string>

namespace ovix::mp {
namespace {

SNetInfo Entry(const std::string& address, const std::string& desc = {}) {
    SNetInfo entry;
    util::SetNetEntryAddress(entry, address);
    entry.kind = 1;
    entry.desc = desc;
    return entry;
}

TEST(LanView, RowTextsFollowTheLevel) {
    SNetInfo shares = Entry("nas", "Living room");
    shares.connTexts = {"music", "video"};
    shares.attached = 1;
    SNetInfo secret = Entry("smb://kuser:pw@nas");
    const struct {
        SNetInfo entry;
        int32_t level;
        const char* name;
        const char* description;
    } cases[] = {
        // Networks: the interface, then the address and the prefix.
        {Entry("10.99.0.1/29", "kx0"), 1, "kx0", "10.99.0.1:29"},
        {Entry("10.99.0.1", "kx0"), 1, "kx0", "10.99.0.1"},
        // Hosts found: the address, the description below.
        {Entry("10.99.0.3"), 2, "10.99.0.3", ""},
        {Entry("10.99.0.3", "Office"), 2, "10.99.0.3", "Office"},
        // Saved entries: the given shares below the description.
        {shares, 0, "nas", "Living room\nnas\\music\\video"},
        {Entry("192.168.1.0/24"), 0, "192.168.1.0", ""},
        {Entry("nas", "NAS"), 0, "nas", "NAS"},
        // An old row's scheme and login go; its password never shows.
        {secret, 0, "kuser@nas", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.address);
        const lanview::SRowTexts texts = lanview::RowTexts(c.entry, c.level);
        EXPECT_EQ(texts.name, c.name);
        EXPECT_EQ(texts.description, c.description);
        EXPECT_EQ(texts.description.find("pw"), std::string::npos);
    }
}

TEST(LanView, OnlyPlainShareNamesBecomeBrowserRoots) {
    const struct {
        std::string name;
        bool usable;
    } cases[] = {
        {"music", true},
        {"Søng 100%", true},
        {std::string(80, 'a'), true},
        {std::string(81, 'a'), false},
        {"", false},
        {".", false},
        {"..", false},
        {"a;b", false},
        {"a\\b", false},
        {"a/b", false},
        {"a\nb", false},
        {std::string("a\0b", 3), false},
        {"a\x7f", false},
    };
    SNetInfo entry = Entry("nas");
    std::string expected;
    for (const auto& c : cases) {
        EXPECT_EQ(lanview::IsUsableShareName(c.name), c.usable) << c.name;
        entry.connTexts.push_back(c.name);
        if (c.usable) expected += c.name + ";";
    }
    EXPECT_EQ(lanview::ShareRoots(entry), expected);
}

TEST(LanView, EntriesWithoutAHostAreNotLookedAt) {
    EXPECT_TRUE(lanview::NamesHost(Entry("nas")));
    EXPECT_TRUE(lanview::NamesHost(Entry("10.99.0.3")));
    EXPECT_FALSE(lanview::NamesHost(Entry("0.0.0.0")));
    EXPECT_FALSE(lanview::NamesHost(Entry("?")));
    EXPECT_FALSE(lanview::NamesHost(Entry("")));
    SNetInfo network = Entry("Local network");
    network.id = lanview::kNetworkRowId;
    EXPECT_FALSE(lanview::NamesHost(network));
}

}  // namespace
}  // namespace ovix::mp
