// The pages a user reads first, as they lie in the tree: the README stays a
// listener's page (what the player is, how to install and play it, what it
// does not do), its details on the pages under docs/ that it links to, and
// every link between those pages reaches a file that is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "kestrov/text_pattern.h"

namespace {

namespace fs = std::filesystem;

const fs::path kTree = KESTROV_SOURCE_DIR;

std::string Text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The README and every page of docs/.
std::vector<fs::path> Pages() {
    std::vector<fs::path> pages = {kTree / "README.md"};
    for (const auto& entry : fs::directory_iterator(kTree / "docs")) {
        if (entry.path().extension() == ".md") pages.push_back(entry.path());
    }
    return pages;
}

// The lines of one "## " section of a page, without its heading.
std::vector<std::string> Section(const std::string& text, const std::string& heading) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0) {
            inside = line == "## " + heading;
            continue;
        }
        if (inside) lines.push_back(line);
    }
    return lines;
}

// The anchors of a page's headings as the pages' viewer makes them: the text
// in lower case, blanks become "-", every other character but letters,
// digits, "-" and "_" dropped ("Options of `kestrovpx`" is
// "options-of-kestrovpx").
std::vector<std::string> Anchors(const std::string& text) {
    std::vector<std::string> anchors;
    std::istringstream in(text);
    bool fenced = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("```", 0) == 0) fenced = !fenced;
        if (fenced || line.empty() || line[0] != '#') continue;
        const size_t start = line.find_first_not_of('#');
        if (start == std::string::npos || line[start] != ' ') continue;
        std::string anchor;
        for (const char c : line.substr(start + 1)) {
            const auto u = static_cast<unsigned char>(c);
            if (std::isalnum(u) || c == '-' || c == '_')
                anchor += static_cast<char>(std::tolower(u));
            else if (c == ' ')
                anchor += '-';
            else if (u >= 0x80)
                anchor += c;  // letters beyond ASCII stay as they are
        }
        anchors.push_back(anchor);
    }
    return anchors;
}

// About 12,000 bytes: a page read through once. What grows past it (settings
// rows, script keys, SQL, one feature's rules) belongs on a page of docs/.
TEST(Docs, ReadmeStaysAListenersPage) {
    const fs::path readme = kTree / "README.md";
    ASSERT_TRUE(fs::is_regular_file(readme));
    EXPECT_LE(fs::file_size(readme), 12500u)
        << "README.md has grown past a listener's page: move the details to docs/";
}

// Each thing the player does not do is one line, with its reason after the
// colon; how to do what it does goes elsewhere.
TEST(Docs, ReadmeSaysWhatItDoesNotDoOneLineEach) {
    const auto lines = Section(Text(kTree / "README.md"), "What it does not do");
    int items = 0;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        EXPECT_EQ(line.rfind("- ", 0), 0u) << "not an item of its own: " << line;
        EXPECT_NE(line.find(": "), std::string::npos) << "no reason given: " << line;
        ++items;
    }
    EXPECT_GT(items, 0) << "README.md has no \"What it does not do\"";
}

// A page's relative link reaches a file beside or below it, and a link to a
// heading finds that heading there: a page or section moved or renamed leaves
// no link behind.
TEST(Docs, LinksBetweenPagesReachTheirFiles) {
    const kestrov::testing::Pattern link(R"(\]\(([^)\s]+)\))");
    int links = 0;
    for (const fs::path& page : Pages()) {
        const std::string text = Text(page);
        for (std::string target : link.FindAll(text, 1)) {
            if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0)
                continue;
            const size_t hash = target.find('#');
            const std::string anchor = hash == std::string::npos ? "" : target.substr(hash + 1);
            target = target.substr(0, hash);
            const fs::path file = target.empty() ? page : page.parent_path() / target;
            ++links;
            if (!fs::exists(file)) {
                ADD_FAILURE() << page.filename().string() << " links to " << target
                              << ", which is not there";
                continue;
            }
            if (anchor.empty() || fs::is_directory(file)) continue;
            const auto anchors = Anchors(Text(file));
            EXPECT_NE(std::find(anchors.begin(), anchors.end(), anchor), anchors.end())
                << page.filename().string() << " links to " << target << "#" << anchor
                << ", a heading that is not there";
        }
    }
    EXPECT_GT(links, 0);
}

}  // namespace
