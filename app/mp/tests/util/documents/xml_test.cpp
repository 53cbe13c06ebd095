// XML lookups that fold ASCII case, on an ASX document as servers send them;
// the nesting limit of every document read (at it, past it, 50,000 levels),
// with TinyXML itself as the reference for the nesting count, on tricky
// markup and on random documents; and the file loading, against TinyXML's own.
#include "util/documents/xml.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tinyxml.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "test_shell.h"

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

// The player's own files as xmllint reads them: one declaration, first,
// whether or not the document carries its own, and the tab indents.
TEST(XmlPrint, OneDeclarationFirstAsXmllintReadsIt) {
    const std::string folder = testing::MakeTempFolder();
    const struct {
        const char* source;
        const char* declaration;
    } cases[] = {
        {"<profiles version=\"1\"><profile id=\"3\">a &amp; b</profile></profiles>",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><urls><url name=\"x\"/></urls>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"},
    };
    for (const auto& c : cases) {
        TiXmlDocument document;
        ASSERT_TRUE(ParseXmlDocument(document, c.source)) << c.source;
        std::string text = "kept";
        ASSERT_TRUE(PrintXmlDocument(document, text));
        EXPECT_EQ(text.substr(0, text.find('\n')), c.declaration) << text;
        EXPECT_EQ(text.find("<?xml", 1), std::string::npos) << text;
        EXPECT_NE(text.find("\n\t<"), std::string::npos) << text;
        const std::string file = folder + "/printed.xml";
        std::ofstream(file, std::ios::binary) << text;
        // xmllint refuses a second declaration ("XML declaration allowed only
        // at the start") and gives back the same elements and texts.
        const std::string source_file = folder + "/source.xml";
        std::ofstream(source_file, std::ios::binary) << c.source;
        EXPECT_EQ(testing::Shell("xmllint --noblanks --c14n '" + file + "'"),
                  testing::Shell("xmllint --noblanks --c14n '" + source_file + "'"))
            << text;
    }
    std::filesystem::remove_all(folder);
}

// The depth of the deepest element of a TinyXML tree (a root alone is 1),
// walked without recursion.
int ElementDepth(const TiXmlNode& top) {
    std::vector<std::pair<const TiXmlNode*, int>> stack = {{&top, 0}};
    int deepest = 0;
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        for (const TiXmlNode* child = node->FirstChild(); child != nullptr;
             child = child->NextSibling()) {
            if (child->ToElement() == nullptr) continue;
            deepest = std::max(deepest, depth + 1);
            stack.emplace_back(child, depth + 1);
        }
    }
    return deepest;
}

// TinyXML's parse of `text` as ParseXmlDocument hands it over: with NULs
// after the end, where TinyXML lands when it takes a UTF-8 sequence that the
// end cuts (without them it reads on past the text).
void ParsePadded(TiXmlDocument& document, const std::string& text, TiXmlEncoding encoding) {
    const std::string padded = text + std::string(4, '\0');
    document.Parse(padded.c_str(), nullptr, encoding);
}

// `levels` elements, each in the one before, around `inner`.
std::string Nested(int levels, const std::string& inner = "x") {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "<a>";
    text += inner;
    for (int i = 0; i < levels; ++i) text += "</a>";
    return text;
}

TEST(XmlDepth, DocumentsParseUpToTheLimitAndAreDamagedPastIt) {
    struct Case {
        std::string text;
        bool parses;
    } cases[] = {
        {Nested(kMaxXmlDepth), true},
        {Nested(kMaxXmlDepth - 1, "<b/>"), true},  // the empty element is the last level
        {Nested(kMaxXmlDepth + 1), false},
        {Nested(kMaxXmlDepth, "<b/>"), false},
        {Nested(50000), false},
        {Nested(50000).substr(0, 3 * 50000), false},  // no end tag at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40) + "... of " + std::to_string(c.text.size()));
        TiXmlDocument document;
        EXPECT_EQ(ParseXmlDocument(document, c.text), c.parses);
        EXPECT_EQ(document.Error(), !c.parses);
        if (c.parses) {
            EXPECT_EQ(ElementDepth(document), kMaxXmlDepth);
        } else {
            EXPECT_EQ(document.FirstChild(), nullptr) << "nothing of a damaged document stays";
        }
    }
}

// Markup in which TinyXML steps over a "<" (or does not), each read with the
// encoding given: the count equals the depth of the tree TinyXML makes of it,
// also where it stops at an error. An attribute named twice is the one error
// the count reads past, so it may count more, never less.
TEST(XmlDepth, TheCountIsTheDepthOfTinyXmlsOwnTree) {
    const TiXmlEncoding unknown = TIXML_ENCODING_UNKNOWN;
    struct Case {
        const char* text;
        TiXmlEncoding encoding;
        bool counts_more = false;
    } cases[] = {
        {"<a><!-- <b><c> --></a>", unknown},
        {"<a><![CDATA[<b><c>]]><b/></a>", unknown},
        {"<a x=\"<b>\" y='</a>'><b><c/></b></a>", unknown},
        {"<a x=<b><c/></b></a>", unknown},
        {"<a>&#<b><c>#12;<d/></a>", unknown},   // a reference to the last "#"
        {"<a>&#x<b><c>x1F;<d/></a>", unknown},  // and to the last "x"
        {"<a>&#<b>;<c></c></b></a>", unknown},  // not digits: an error
        {"<a>&amp;<b>&lt;</b></a>", unknown},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xE0<b><c>x</c></b></a>", unknown},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE0<b><c>x</c></b></a>", unknown},
        {"<?xml version=\"1.0\" encoding=\"&#85;TF-8\"?><a>\xE0<b><c>x</c></b></a>", unknown},
        {"<?xml version=\"1.0\"?><a>\xE0<b><c>x</c></b></a>", unknown},
        {"\xEF\xBB\xBF<a>\xE0<b><c>x</c></b></a>", unknown},
        {"<a>\xE0<b><c>x</c></b></a>", TIXML_ENCODING_UTF8},
        {"<a>\xE0<b><c>x</c></b></a>", TIXML_ENCODING_LEGACY},
        {"<a>\xF0<b><c/></b></a>\xE0", TIXML_ENCODING_UTF8},
        {"<?xml version=\"1.0><!--\" ?><a><b></b></a>-->", unknown},
        {"<?xml foo=\"><!--\" ?><a><b></b></a>-->", unknown},
        {"<a><?xml version='1.0'?><b/></a>", unknown},
        {"<a><!DOCTYPE x [<!ELEMENT b>]><b></b></a>", unknown},
        {"<a>< b><c/></a>", unknown},
        {"<a><?php echo '<b>'; ?><c/></a>", unknown},
        {"<a><b></a></b>", unknown},
        {"<a><b></b ></a  ><c><d/></c>", unknown},
        {"<a><b></bb></a>", unknown},
        {"<a><b/ ></a>", unknown},
        {"<a><b", unknown},
        {"text<a><b/></a>", unknown},
        {"  <_a><a.b-c:d><e/></a.b-c:d></_a>", unknown},
        {"<a x='1' x='2'><b></b></a>", unknown, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TiXmlDocument document;
        ParsePadded(document, c.text, c.encoding);
        const int tinyxml = ElementDepth(document);
        if (c.counts_more) {
            EXPECT_GT(XmlNestingDepth(c.text, c.encoding), tinyxml);
        } else {
            EXPECT_EQ(XmlNestingDepth(c.text, c.encoding), tinyxml);
        }
    }
}

// Random documents from pieces of markup: the count is never below the depth
// of TinyXML's tree, and equals it when TinyXML read the document whole.
TEST(XmlDepth, RandomDocumentsAgreeWithTinyXml) {
    static const char* const kPieces[] = {
        "<a>",
        "</a>",
        "<b>",
        "</b>",
        "<a/>",
        "<b x='1'>",
        "<a y=\">\">",
        "<!--",
        "-->",
        "<![CDATA[",
        "]]>",
        "<?xml version='1.0' encoding='UTF-8'?>",
        "<?xml encoding=\"latin1\"?>",
        "<!DOCTYPE",
        ">",
        "&#",
        "#12;",
        "&#x",
        "x1F;",
        "&amp;",
        "\xE0",
        "\xC3",
        "\xF1",
        "\xEF\xBB\xBF",
        " ",
        "\n",
        "'",
        "\"",
        "/",
        "<",
        "t",
        "=",
        "<?pi",
        "?>",
        "</",
        "<b/ >",
        "<a\n",
        " x=\"1\"",
        "x='",
        "/>",
        "</a >",
        "</b\n>",
        "\r",
        "\t",
        " encoding='latin1'",
        " version=",
        "&lt;",
        "&#1",
        "&#x4",
        "<!-- -->",
        "\xEF\xBF\xBE",
        "\x7F",
        "_",
        "<\x7F>",
        "</\x7F>",
        "<?XML encoding=\"utf8\"?>",
        "<?xml?>",
        "<a:b>",
        "</a:b>",
        "&#x;",
        "&#;",
    };
    const TiXmlEncoding encodings[] = {TIXML_ENCODING_UNKNOWN, TIXML_ENCODING_UTF8,
                                       TIXML_ENCODING_LEGACY};
    std::mt19937 rng(51);
    int whole = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int pieces = 1 + static_cast<int>(rng() % 80);
        for (int i = 0; i < pieces; ++i) text += kPieces[rng() % std::size(kPieces)];
        const TiXmlEncoding encoding = encodings[round % 3];
        TiXmlDocument document;
        ParsePadded(document, text, encoding);
        const int tinyxml = ElementDepth(document);
        const int counted = XmlNestingDepth(text.c_str(), encoding);
        if (document.Error()) {
            ASSERT_GE(counted, tinyxml) << text;
        } else {
            ++whole;
            ASSERT_EQ(counted, tinyxml) << text;
        }
    }
    EXPECT_GT(whole, 1000) << "enough documents read whole";
}

class XmlFile : public ::testing::Test {
protected:
    void SetUp() override { folder = testing::MakeTempFolder(); }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string Printed(const TiXmlDocument& document) {
        TiXmlPrinter printer;
        document.Accept(&printer);
        return printer.Str();
    }
    std::string folder;
};

// What TinyXML's LoadFile makes of a file, LoadXmlDocument makes too: its
// line ends, the end at a NUL, its name; an empty file and a missing one
// fail alike.
TEST_F(XmlFile, LoadingIsTinyXmlsOwn) {
    const std::string files[] = {
        Write("crlf.xml", "<?xml version=\"1.0\"?>\r\n<a t=\"1\r\n2\">one\r\ntwo\rthree</a>\r\n"),
        Write("nul.xml", std::string("<a>x</a>\0<b>y</b>", 17)),
        Write("latin.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>"),
        Write("empty.xml", ""),
        folder + "/missing.xml",
    };
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        TiXmlDocument reference;
        const bool loaded = reference.LoadFile(path.c_str());
        TiXmlDocument document;
        EXPECT_EQ(LoadXmlDocument(document, path), loaded);
        EXPECT_EQ(document.ErrorId(), reference.ErrorId());
        EXPECT_STREQ(document.Value(), reference.Value());
        EXPECT_EQ(Printed(document), Printed(reference));
    }
}

// A file nested past the limit is damaged; a FIFO is refused without waiting
// for a writer.
TEST_F(XmlFile, DeepFilesAreDamagedAndFifosAreNotRead) {
    TiXmlDocument deep;
    EXPECT_FALSE(LoadXmlDocument(deep, Write("deep.xml", Nested(50000))));
    EXPECT_TRUE(deep.Error());
    EXPECT_EQ(deep.FirstChild(), nullptr);
    const std::string fifo = folder + "/settings.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    TiXmlDocument none;
    EXPECT_FALSE(LoadXmlDocument(none, fifo));
    EXPECT_EQ(none.ErrorId(), TiXmlBase::TIXML_ERROR_OPENING_FILE);
}

}  // namespace
}  // namespace ovix::mp::util
