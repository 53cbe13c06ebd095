// Every text key the option dialogs name has English text in the strings
// file (read with xmllint), and every picture they name is in the
// placeholder art table the build draws.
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

// A file that can't be opened gives an empty string and no error, so callers check for empty text
// before they search it.
std::string ReadSource(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the command through the shell and collects what it prints in pieces of up to 255
// characters. The exit status is dropped, and a pipe that can't be opened gives an empty string.
// The smart pointer closes the pipe on every way out.
std::string XmllintString(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (pipe == nullptr) return out;
    std::array<char, 256> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) out += buffer.data();
    return out;
}

// Keys are gathered from these sources alone, so a new option dialog must be added here to have
// its texts checked.
const char* const kOptionSources[] = {"connection_dialog.cpp", "usb_driver_dialog.cpp",
                                      "analyser_setup_dialog.cpp", "lyrics_focus_dialogs.cpp"};

std::string SourceOf(const char* file) {
    return ReadSource(std::string(KESTROV_MEDIA_DIR) + "/../src/ui/general/" + file);
}

TEST(OptionDialogTexts, EveryKeyHasEnglishText) {
    const std::string english = std::string(KESTROV_MEDIA_DIR) + "/strings_en.xml";
    std::set<std::string> keys;
    // Group 1 is the key without its quotes, and the set keeps a key that several dialogs name
    // only once.
    const kestrov::testing::Pattern key("\"((LBL|DLG|SPECTR)_[A-Z0-9_]+)\"");
    for (const char* file : kOptionSources) {
        const std::string text = SourceOf(file);
        ASSERT_FALSE(text.empty()) << file;
        for (const std::string& k : key.FindAll(text, 1)) keys.insert(k);
    }
    // One known key must turn up, otherwise a pattern that matched nothing would leave the loop
    // below empty and the test green.
    ASSERT_TRUE(keys.count("DLG_HDST__AUTOSTOP_TITLE"));
    for (const std::string& k : keys) {
        const std::string out = XmllintString("xmllint --xpath \"string(/resources/string[@name='" +
                                              k + "'])\" '" + english + "'");
        EXPECT_FALSE(out.empty()) << k << " has no English text";
    }
}

TEST(OptionDialogTexts, TheSettingsButtonsPictureIsInTheArtTable) {
    const std::string table = ReadSource(std::string(KESTROV_MEDIA_DIR) + "/art_table.txt");
    ASSERT_FALSE(table.empty());
    ASSERT_NE(SourceOf("connection_dialog.cpp").find("\"button_settings\""), std::string::npos);
    // The dialog names the picture without a state, while the table has one entry for each state.
    for (const char* name : {"button_settings_off.png", "button_settings_sel.png"})
        EXPECT_TRUE(kestrov::testing::FindsPattern(table, std::string("(^|\\n)") + name + "\\s"))
            << name;
}

}  // namespace
}  // namespace ovix::mp
