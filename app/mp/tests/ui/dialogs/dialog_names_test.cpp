// Every image and text key the list dialogs and choosers name exists: the
// images in the placeholder art table the build draws, the keys with English
// text in the strings file (read with xmllint).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "kestrov/text_pattern.h"

namespace ovix::mp {
namespace {

// A file that cannot be opened gives an empty string and no error, so a wrong directory shows only
// where a caller checks for empty text.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Media() { return std::string(KESTROV_MEDIA_DIR); }
std::string Sources() { return std::string(KESTROV_MEDIA_DIR) + "/../src/ui/dialogs/"; }

// Returns what the command writes to standard output. The exit status is dropped: a command that
// fails and one that prints nothing look alike to the caller.
std::string Capture(const std::string& command) {
    std::string out;
    // pclose is the deleter, so the pipe is closed on every return. A unique_ptr does not call its
    // deleter on null, which covers a failed popen.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (pipe == nullptr) return out;
    std::array<char, 256> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) out += buffer.data();
    return out;
}

const char* const kFiles[] = {"list_chooser.cpp", "list_dialog_rows.cpp", "list_view_dialog.cpp",
                              "value_labels.cpp"};

TEST(DialogNames, EveryImageIsInTheArtTable) {
    const std::string table = ReadText(Media() + "/art_table.txt");
    ASSERT_FALSE(table.empty());
    // These four are checked whether or not the sources name them; the scan below adds the rest,
    // and the set drops repeats.
    std::set<std::string> images = {"button_settings_off.png", "button_settings_sel.png",
                                    "button_done_off.png", "button_done_sel.png"};
    const kestrov::testing::Pattern image("\"([a-z][a-z0-9_]*\\.png)\"");
    for (const char* file : kFiles) {
        const std::string text = ReadText(Sources() + file);
        ASSERT_FALSE(text.empty()) << file;
        for (const std::string& name : image.FindAll(text, 1)) images.insert(name);
    }
    // The name must start a line and be followed by white space, so an entry that merely ends in
    // the same letters does not count.
    for (const std::string& name : images)
        EXPECT_TRUE(kestrov::testing::FindsPattern(table, "(^|\\n)" + name + "\\s"))
            << name << " is not in the art table";
}

TEST(DialogNames, EveryTextKeyHasEnglishText) {
    const std::string english = Media() + "/strings_en.xml";
    std::set<std::string> keys;
    const kestrov::testing::Pattern key("\"((LBL|TXT)__[A-Z0-9_]+)\"");
    for (const char* file : kFiles) {
        const std::string text = ReadText(Sources() + file);
        for (const std::string& k : key.FindAll(text, 1)) keys.insert(k);
    }
    // Without one key known to be there, an empty scan would let the loop below pass with nothing
    // checked.
    ASSERT_TRUE(keys.count("TXT__LIST_EMPTY"));
    for (const std::string& k : keys) {
        const std::string out = Capture("xmllint --xpath \"string(/resources/string[@name='" + k +
                                        "'])\" '" + english + "'");
        EXPECT_FALSE(out.empty()) << k << " has no English text";
    }
}

}  // namespace
}  // namespace ovix::mp
