// XML lookups that fold ASCII case, on an ASX document as servers send them.
#include "util/xml.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

namespace ovix::mp::util {
namespace {

TEST(Xml, CaseFreeLookups) {
    TiXmlDocument doc;
    doc.Parse("<ASX Version=\"3.0\"><Entry><REF HREF=\"http://x/a.mp3\"/></Entry></ASX>");
    TiXmlElement* root = doc.RootElement();
    TiXmlElement* entry = FindXmlChildNoCase(root, "entry");
    ASSERT_NE(entry, nullptr);
    TiXmlElement* ref = FindXmlChildNoCase(entry, "ref");
    ASSERT_NE(ref, nullptr);
    EXPECT_STREQ(GetXmlAttributeNoCase(ref, "href"), "http://x/a.mp3");
    EXPECT_STREQ(GetXmlAttributeNoCase(root, "VERSION"), "3.0");
    EXPECT_EQ(GetXmlAttributeNoCase(root, nullptr), nullptr);
    EXPECT_EQ(FindXmlChildNoCase(root, "none"), nullptr);
    EXPECT_EQ(FindXmlChildNoCase(nullptr, "entry"), nullptr);
}

}  // namespace
}  // namespace ovix::mp::util
