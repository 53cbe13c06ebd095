// The strings shipped with the player: the loader reads the shipped index and
// English file, and every text key the player's sources use has an English
// text (the sources are scanned here, so a new key without text fails).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "db/localization.h"
#include "kestrov/text_pattern.h"
#include "util/player_context.h"
#include "util/text.h"
#include "util/units/output_names.h"

namespace ovix::mp {
namespace {

class ShippedFolder : public ILocalizationHost {
public:
    SFolders GetFolders() override { return {KESTROV_MEDIA_DIR, {}, "en_US"}; }
    bool GetMiscSettingValue(const char*, std::string&) override { return false; }
    void MarkMiscSettingsChanged() override {}
    void SetLanguage(const char*, bool) override {}
};

// Every key of the text-key forms ("LBL__…", "DLG_…") written anywhere in
// the player's sources, patterns of composed texts included. A name ending in
// '_' is a prefix the code completes, not a key.
std::set<std::string> KeysInSources() {
    const kestrov::testing::Pattern key(R"(\b(LBL|DLG)_[A-Z0-9_]*[A-Z0-9]\b)");
    std::set<std::string> keys;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(KESTROV_PLAYER_SOURCES)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        for (const std::string& k : key.FindAll(text)) keys.insert(k);
    }
    return keys;
}

class ShippedStrings : public ::testing::Test {
protected:
    void SetUp() override {
        table.SetHost(&host);
        ASSERT_TRUE(table.LoadLocalization(true));
    }
    ShippedFolder host;
    CLocalization table;
};

TEST_F(ShippedStrings, IndexNamesTheEnglishDefault) {
    SStringIndex index;
    ASSERT_TRUE(table.ReadStringIndex(index, EStringFolder::Media));
    ASSERT_EQ(index.files.size(), 1u);
    const SLanguageFile& english = index.files[0];
    EXPECT_EQ(english.locale, "en_US");
    EXPECT_TRUE(english.is_default);
    EXPECT_EQ(util::ToUtf8(english.display_name), "English");
    EXPECT_EQ(table.GetSelectedLanguage().locale, "en_US");
}

TEST_F(ShippedStrings, EveryKeyTheSourcesUseHasAnEnglishText) {
    const std::set<std::string> keys = KeysInSources();
    // The scan found the sources (the unit keys alone are eighteen).
    ASSERT_GT(keys.size(), 50u);
    for (const std::string& key : keys) {
        std::string text;
        EXPECT_TRUE(table.FindLocalizedStdText(key.c_str(), text)) << key;
        EXPECT_FALSE(text.empty()) << key;
        EXPECT_EQ(text.find('{'), std::string::npos) << key << ": " << text;
    }
}

TEST_F(ShippedStrings, FilterNamesComposedInTheCodeHaveTexts) {
    // The filter types' keys are put together at run time; each must find
    // its text rather than show the key.
    for (uint32_t type = 1; type <= 14; ++type) {
        const std::string text = util::ToUtf8(util::GetFilterTypeText(type));
        EXPECT_EQ(text.rfind("LBL__", 0), std::string::npos) << type << ": " << text;
    }
}

}  // namespace
}  // namespace ovix::mp
