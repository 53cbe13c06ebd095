// The localisation table and its loader, on string indexes and language files
// written by the tests.
#include "db/localization.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tinyxml.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "util/player_context.h"

namespace ovix::mp {
namespace {

using U16 = std::basic_string<unsigned short>;

U16 Units(const char16_t* text) {
    U16 out;
    for (; *text != 0; ++text) out.push_back(static_cast<unsigned short>(*text));
    return out;
}

class FakeHost : public ILocalizationHost {
public:
    SFolders folders;
    std::map<std::string, std::string> misc;
    int marked = 0;
    std::vector<std::string> languages;

    SFolders GetFolders() override { return folders; }
    bool GetMiscSettingValue(const char* key, std::string& value) override {
        const auto found = misc.find(key);
        if (found == misc.end()) return false;
        value = found->second;
        return true;
    }
    void MarkMiscSettingsChanged() override { ++marked; }
    void SetLanguage(const char* locale, bool) override { languages.push_back(locale); }
};

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A language file of "name" = "text" pairs.
std::string Strings(const std::vector<std::pair<std::string, std::string>>& texts) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n";
    for (const auto& [name, text] : texts) {
        xml += "  <string name=\"" + name + "\">" + text + "</string>\n";
    }
    return xml + "</resources>\n";
}

std::string Index(const std::string& files) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<locale>\n" + files + "</locale>\n";
}

class LocalizationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        media_ = dir_.File("media");
        data_ = dir_.File("data");
        mkdir(media_.c_str(), 0700);
        mkdir(data_.c_str(), 0700);
        host_.folders = {media_, data_, "de_DE"};
        table_.SetHost(&host_);
        // The shipped languages.
        Write(media_ + "/en.xml", Strings({{"LBL__OK", "OK"},
                                           {"LBL__ONLY_EN", "English only"},
                                           {"LBL__PLL_QUEUE", "Queue"},
                                           {"LBL__PLAYLIST", "Playlist"}}));
        Write(media_ + "/de.xml", Strings({{"LBL__OK", "Gut"},
                                           {"LBL__PLL_QUEUE", "Warteschlange"},
                                           {"LBL__ENQUEUE", "Einreihen"},
                                           {"LBL__SI_DB", "Dezibel"},
                                           {"LBL__TWICE", "first"},
                                           {"LBL__TWICE", "second"},
                                           {"LBL__EMPTY", ""}}));
        Write(media_ + "/fr.xml", Strings({{"LBL__OK", "Bien"}}));
        Write(media_ + "/ja.xml", Strings({{"LBL__OK", "\xE3\x81\xAF\xE3\x81\x84"}}));
        Write(media_ + "/strings.xml",
              Index("<file locale=\"en_US\" name=\"en.xml\" version=\"70\">English</file>\n"
                    "<file locale=\"de_DE\" name=\"de.xml\" default=\"yes\">Deutsch</file>\n"
                    "<file locale=\"fr_FR, fr_CA\" name=\"fr.xml\" default=\"1\" "
                    "version=\"0x10\">Fran\xC3\xA7"
                    "ais</file>\n"
                    "<file locale=\"ja_JP\" name=\"ja.xml\">\xE6\x97\xA5\xE6\x9C\xAC</file>\n"
                    "<file locale=\"it_IT\" name=\"missing.xml\">Italiano</file>\n"
                    "<file name=\"de.xml\">No locale</file>\n"
                    "<file locale=\"pt_PT\">No name</file>\n"
                    "<file locale=\"pt_BR\" name=\"de.xml\"></file>\n"
                    "<other locale=\"nl_NL\" name=\"de.xml\">Other element</other>\n"));
    }

    std::string Text(const char* key) {
        std::string out;
        table_.GetLocalizedStdText(key, out);
        return out;
    }

    std::vector<std::string> Locales(const SStringIndex& index) {
        std::vector<std::string> out;
        for (const SLanguageFile& file : index.files) out.push_back(file.locale);
        return out;
    }

    kestrov::testing::TempDir dir_{"localization"};
    std::string media_;
    std::string data_;
    FakeHost host_;
    CLocalization table_;
};

TEST_F(LocalizationTest, IndexEntriesOnePerCodeWithTheirAttributes) {
    SStringIndex index;
    ASSERT_TRUE(table_.ReadStringIndex(index, EStringFolder::Media));
    EXPECT_EQ(index.folder, media_);
    // Missing file, missing attributes, empty text and other elements dropped.
    EXPECT_EQ(Locales(index),
              (std::vector<std::string>{"en_US", "de_DE", "fr_FR", "fr_CA", "ja_JP"}));
    const std::vector<bool> defaults = {false, true, true, false, false};
    const std::vector<int32_t> versions = {70, 0, 16, 16, 0};
    for (std::size_t i = 0; i < index.files.size(); ++i) {
        EXPECT_EQ(index.files[i].is_default, defaults[i]) << i;
        EXPECT_EQ(index.files[i].version, versions[i]) << i;
    }
    EXPECT_EQ(index.files[2].path, media_ + "/fr.xml");
    EXPECT_EQ(index.files[2].file_name, "fr.xml");
    const auto& name = index.files[2].display_name;
    EXPECT_EQ(U16(name.data, name.data + name.length()), Units(u"Français"));
    // No data index: it counts as absent.
    EXPECT_FALSE(table_.ReadStringIndex(index, EStringFolder::Data));
    EXPECT_TRUE(index.files.empty());
}

TEST_F(LocalizationTest, ChoosesTheWantedLanguageOverEnglish) {
    struct Case {
        const char* saved;  // null: no "Locale" in the row
        bool new_database;
        const char* chosen;
        const char* ok_text;
        std::vector<std::string> told;  // SetLanguage calls in order
        int marked;
        const char* stored;  // what the settings row saves
    };
    const Case cases[] = {
        {"de_DE", false, "de_DE", "Gut", {"en_US", "de_DE"}, 0, "de_DE"},
        {"EN_us", false, "en_US", "OK", {"en_US"}, 0, "en_US"},  // no separate English base
        {"fr_CA", false, "fr_CA", "Bien", {"en_US", "fr_CA"}, 0, "fr_CA"},
        {"FR_fr", false, "fr_FR", "Bien", {"en_US", "fr_FR"}, 0, "fr_FR"},
        // Nothing matches: the first shipped entry, whatever the defaults
        // say; the stored choice (its file gone, say) is saved again.
        {"xx_XX", false, "en_US", "OK", {"en_US"}, 0, "xx_XX"},
        {"it_IT", false, "en_US", "OK", {"en_US"}, 0, "it_IT"},
        // Empty: the last entry with a default mark.
        {"", false, "fr_FR", "Bien", {"en_US", "fr_FR"}, 0, "fr_FR"},
        {nullptr, false, "fr_FR", "Bien", {"en_US", "fr_FR"}, 0, "fr_FR"},
        // A new database tries the platform's locale and marks it for saving.
        {nullptr, true, "de_DE", "Gut", {"en_US", "de_DE"}, 1, "de_DE"},
        {"ja_JP", true, "ja_JP", "\xE3\x81\xAF\xE3\x81\x84", {"en_US", "ja_JP"}, 0, "ja_JP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved != nullptr ? c.saved : "(none)");
        host_.misc.clear();
        if (c.saved != nullptr) host_.misc["Locale"] = c.saved;
        host_.languages.clear();
        host_.marked = 0;
        table_.SetNewDatabase(c.new_database);
        ASSERT_TRUE(table_.LoadLocalization(true));
        EXPECT_EQ(table_.GetSelectedLanguage().locale, c.chosen);
        EXPECT_EQ(Text("LBL__OK"), c.ok_text);
        EXPECT_EQ(host_.languages, c.told);
        EXPECT_EQ(host_.marked, c.marked);
        EXPECT_EQ(table_.SelectedLocale(), c.chosen);
        EXPECT_EQ(table_.StoredLocale(), c.stored);
        // A key the language lacks keeps its English text; one missing
        // everywhere shows the key itself.
        EXPECT_EQ(Text("LBL__ONLY_EN"), "English only");
        EXPECT_EQ(Text("LBL__NOWHERE"), "LBL__NOWHERE");
    }
    // A kept choice gives way to one made in the language dialog; a
    // platform's locale nothing offers is not kept.
    host_.misc["Locale"] = "it_IT";
    ASSERT_TRUE(table_.LoadLocalization(true));
    table_.SetSelectedLanguage(table_.GetSelectedLanguage());
    EXPECT_EQ(table_.StoredLocale(), "en_US");
    host_.misc.clear();
    host_.folders.start_locale = "xx_XX";
    table_.SetNewDatabase(true);
    ASSERT_TRUE(table_.LoadLocalization(true));
    EXPECT_EQ(table_.StoredLocale(), "en_US");
}

// The entry a locale loads, as the language dialog asks it: the last match in
// any letter case, the data folder's over the shipped; null for none.
TEST_F(LocalizationTest, ChoiceForTakesTheLastEntryOfALocale) {
    Write(data_ + "/my_en.xml", Strings({{"LBL__OK", "Mine"}}));
    Write(data_ + "/strings.xml",
          Index("<file locale=\"EN_us\" name=\"my_en.xml\">My English</file>\n"));
    std::vector<SStringIndex> indexes;
    ASSERT_TRUE(table_.LoadStringIndexes(indexes));
    const struct {
        const char* locale;
        const char* path;  // null: none
    } cases[] = {
        {"en_US", "data/my_en.xml"}, {"de_de", "media/de.xml"}, {"fr_CA", "media/fr.xml"},
        {"", "media/fr.xml"},        {"it_IT", nullptr},        {"pt_BR", nullptr},
    };
    for (const auto& c : cases) {
        const SLanguageFile* file = CLocalization::ChoiceFor(indexes, c.locale);
        if (c.path == nullptr) {
            EXPECT_EQ(file, nullptr) << c.locale;
            continue;
        }
        ASSERT_NE(file, nullptr) << c.locale;
        EXPECT_EQ(file->path, dir_.File(c.path)) << c.locale;
    }
}

TEST_F(LocalizationTest, LaterTextWinsAndEmptyTextsAreSkipped) {
    host_.misc["Locale"] = "de_DE";
    ASSERT_TRUE(table_.LoadLocalization(true));
    EXPECT_EQ(Text("LBL__TWICE"), "second");
    std::string out;
    EXPECT_FALSE(table_.FindLocalizedStdText("LBL__EMPTY", out));
}

TEST_F(LocalizationTest, DataFolderWinsOverTheShippedStrings) {
    Write(data_ + "/mine.xml", Strings({{"LBL__OK", "Meins"}}));
    Write(data_ + "/en.xml", Strings({{"LBL__ONLY_EN", "My English"}}));
    Write(data_ + "/eo.xml", Strings({{"LBL__OK", "Bone"}}));
    Write(data_ + "/strings.xml",
          Index("<file locale=\"de_DE\" name=\"mine.xml\">Mein Deutsch</file>\n"
                "<file locale=\"en_US\" name=\"en.xml\">My English</file>\n"
                "<file locale=\"eo\" name=\"eo.xml\" default=\"true\">Esperanto</file>\n"));
    std::vector<SStringIndex> indexes;
    ASSERT_TRUE(table_.LoadStringIndexes(indexes));
    ASSERT_EQ(indexes.size(), 2u);
    for (const SLanguageFile& file : indexes[0].files) EXPECT_FALSE(file.is_default);

    host_.misc["Locale"] = "de_DE";
    ASSERT_TRUE(table_.LoadLocalization(true));
    EXPECT_EQ(Text("LBL__OK"), "Meins");
    EXPECT_EQ(Text("LBL__ONLY_EN"), "My English");
    EXPECT_EQ(host_.languages, (std::vector<std::string>{"en_US", "en_US", "de_DE"}));

    host_.misc["Locale"] = "";
    ASSERT_TRUE(table_.LoadLocalization(true));
    EXPECT_EQ(table_.GetSelectedLanguage().locale, "eo");

    // With only the data index, its default mark selects.
    host_.folders.media = dir_.File("nothing");
    ASSERT_TRUE(table_.LoadLocalization(true));
    EXPECT_EQ(Text("LBL__OK"), "Bone");
}

// A name that is absolute or climbs out of the index's folder is skipped like
// a missing one, even when a file lies there.
TEST_F(LocalizationTest, NamesLeavingTheIndexFolderAreSkipped) {
    Write(dir_.File("outside.xml"), Strings({{"LBL__OK", "Escaped"}}));
    mkdir((media_ + "/sub").c_str(), 0700);
    Write(media_ + "/sub/inside.xml", Strings({{"LBL__OK", "Inside"}}));
    const std::string outside = dir_.File("outside.xml");
    Write(media_ + "/strings.xml",
          Index("<file locale=\"aa_AA\" name=\"../outside.xml\">Up</file>\n"
                "<file locale=\"bb_BB\" name=\"" +
                outside +
                "\">Absolute</file>\n"
                "<file locale=\"cc_CC\" name=\"sub/../../outside.xml\">Down and up</file>\n"
                "<file locale=\"dd_DD\" name=\"sub/..\">Dots at the end</file>\n"
                "<file locale=\"ee_EE\" name=\"sub\\..\\..\\outside.xml\">Backslashes</file>\n"
                "<file locale=\"ff_FF\" name=\"sub/inside.xml\">Inside</file>\n"
                "<file locale=\"gg_GG\" name=\"..data.xml\">Dots in a name</file>\n"));
    Write(media_ + "/..data.xml", Strings({{"LBL__OK", "Dotted"}}));
    SStringIndex index;
    ASSERT_TRUE(table_.ReadStringIndex(index, EStringFolder::Media));
    EXPECT_EQ(Locales(index), (std::vector<std::string>{"ff_FF", "gg_GG"}));

    for (const char* wanted : {"aa_AA", "bb_BB", "cc_CC", "dd_DD", "ee_EE"}) {
        host_.misc["Locale"] = wanted;
        ASSERT_TRUE(table_.LoadLocalization(true));
        EXPECT_EQ(table_.GetSelectedLanguage().locale, "ff_FF") << wanted;
        EXPECT_EQ(Text("LBL__OK"), "Inside") << wanted;
    }

    // The media-folder fallback refuses such names too.
    for (const std::string& name : {std::string("../outside.xml"), outside}) {
        SLanguageFile entry;
        entry.file_name = name;
        entry.path = dir_.File("gone.xml");
        entry.locale = "aa_AA";
        EXPECT_FALSE(table_.LoadStringFile(entry)) << name;
    }
    EXPECT_EQ(Text("LBL__OK"), "Inside");
    // A good name falls back to the media folder.
    SLanguageFile entry;
    entry.file_name = "fr.xml";
    entry.path = dir_.File("gone.xml");
    EXPECT_TRUE(table_.LoadStringFile(entry));
    EXPECT_EQ(Text("LBL__OK"), "Bien");
}

// A language file the user cannot read (mode 000, asked as the user:
// root's override of the permission bits out of the thread's effective set)
// is left out of the index as a missing one is, so the language chooser
// never offers it, and the wanted language that names it gives the English
// texts.
TEST_F(LocalizationTest, ALanguageFileTheUserCannotReadIsLeftOutAsAMissingOne) {
    ASSERT_EQ(chmod((media_ + "/de.xml").c_str(), 0), 0);
    host_.misc["Locale"] = "de_DE";
    kestrov::testing::PermissionBitsEnforced asAUser;
    SStringIndex index;
    ASSERT_TRUE(table_.ReadStringIndex(index, EStringFolder::Media));
    EXPECT_EQ(Locales(index), (std::vector<std::string>{"en_US", "fr_FR", "fr_CA", "ja_JP"}));
    table_.LoadLocalization(true);
    EXPECT_NE(table_.GetSelectedLanguage().locale, "de_DE");
    EXPECT_EQ(Text("LBL__OK"), "OK");
}

TEST_F(LocalizationTest, FailuresKeepWhatTheyMay) {
    host_.misc["Locale"] = "de_DE";
    ASSERT_TRUE(table_.LoadLocalization(true));
    // No index anywhere: false, and the table stays.
    host_.folders = {dir_.File("none1"), dir_.File("none2"), "de_DE"};
    EXPECT_FALSE(table_.LoadLocalization(true));
    EXPECT_EQ(Text("LBL__OK"), "Gut");
    EXPECT_EQ(table_.GetSelectedLanguage().locale, "de_DE");
}

// A damaged chosen file: the English texts take its place, composed ones
// included, and the choice stays selected (and stored) for a file put right.
// A text that is not UTF-8 keeps the English one; a key given twice the later.
TEST_F(LocalizationTest, ADamagedChosenFileLeavesTheEnglishTexts) {
    struct Case {
        const char* name;
        std::string de;  // the German file's bytes
        const char* ok_text;
        const char* queue_text;
    };
    const Case cases[] = {
        {"cut in the middle", "<resources><string name=\"LBL__OK\">Gut</string><str", "OK",
         "Queue"},
        {"cut in a text", "<resources><string name=\"LBL__OK\">Gut", "OK", "Queue"},
        {"empty", "", "OK", "Queue"},
        {"other root", "<strings><string name=\"LBL__OK\">Gut</string></strings>", "OK", "Queue"},
        {"not UTF-8",
         Strings({{"LBL__OK", "G\x80t"}, {"LBL__PLL_QUEUE", "Warteschlange"}, {"LBL__X", "\xC3("}}),
         "OK", "Warteschlange"},
        {"a key twice",
         Strings({{"LBL__OK", "Gut"}, {"LBL__PLL_QUEUE", "Schlange"}, {"LBL__OK", "Sehr gut"}}),
         "Sehr gut", "Schlange"},
    };
    host_.misc["Locale"] = "de_DE";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(media_ + "/de.xml", c.de);
        host_.languages.clear();
        ASSERT_TRUE(table_.LoadLocalization(true));
        EXPECT_EQ(table_.GetSelectedLanguage().locale, "de_DE");
        EXPECT_EQ(Text("LBL__OK"), c.ok_text);
        EXPECT_EQ(Text("LBL__PLL_QUEUE"), c.queue_text);
        EXPECT_EQ(Text("LBL__ENQUEUE"), std::string("+ ") + c.queue_text);
        EXPECT_EQ(Text("LBL__ONLY_EN"), "English only");
        EXPECT_EQ(Text("LBL__SI_HZ"), "Hz");
        EXPECT_EQ(Text("LBL__X"), "LBL__X");
        EXPECT_EQ(host_.languages.front(), "en_US");
    }

    // The chosen file is the English one of the data folder: the shipped
    // English stands in.
    Write(data_ + "/my_en.xml", "<resources><string name=\"LBL__OK\">Mine");
    Write(data_ + "/strings.xml",
          Index("<file locale=\"en_US\" name=\"my_en.xml\">My English</file>\n"));
    host_.misc["Locale"] = "en_US";
    ASSERT_TRUE(table_.LoadLocalization(true));
    EXPECT_EQ(table_.GetSelectedLanguage().path, data_ + "/my_en.xml");
    EXPECT_EQ(Text("LBL__OK"), "OK");
    EXPECT_EQ(Text("LBL__ENQUEUE"), "+ Queue");

    // With no English file that loads, nothing stands in.
    Write(media_ + "/en.xml", "<resources>");
    EXPECT_FALSE(table_.LoadLocalization(true));
}

TEST_F(LocalizationTest, ComposedAndUnitTextsKeepTheLanguagesOwn) {
    Write(media_ + "/en.xml", Strings({{"LBL__PLL_QUEUE", "Queue"},
                                       {"LBL__PLAYLIST", "Playlist"},
                                       {"DLG_STGS__DSP_TITLE", "DSP"},
                                       {"LBL__DEVICE", "Device"},
                                       {"LBL__HIRES_AUDIO", "Hi-Res Audio"},
                                       {"LBL__TIMER", "Timer"},
                                       {"LBL__START", "Start"},
                                       {"LBL__SI_TIME_SEC", "s"}}));
    host_.misc["Locale"] = "de_DE";
    ASSERT_TRUE(table_.LoadLocalization(true));
    const std::pair<const char*, const char*> texts[] = {
        {"LBL__ENQUEUE", "Einreihen"},  // the language's own
        {"LBL__ENQUEUE_NEXT", "+] Warteschlange"},
        {"LBL__DEQUEUE", "- Warteschlange"},
        {"LBL__ADDPLIST", "+ Playlist"},
        {"LBL__UNIGNORE", "- LBL__IGNORE"},  // a part without text is its key
        {"DLG_STGS__DSP_HW_TITLE", "DSP (Device)"},
        {"DLG_HW__HIRES_CODEC_TITLE", "Hi-Res LBL__CODEC"},
        {"DLG_EXPL__HIRES_USB_TITLE", "Hi-Res Audio (USB)"},
        {"DLG_EXPL__HIRES_EXL_TITLE", "Hi-Res Audio (PC)"},
        {"LBL__START_TIMER", "Timer: Start"},
        {"LBL__STOP_TIMER", "Timer: LBL__STOP"},
        {"LBL__CROSSFADE", "DLG_FADE__CROSSFADE_TITLE"},
        {"LBL__SI_DB", "Dezibel"},
        {"LBL__SI_HZ", "Hz"},
        {"LBL__SI_TIME_USEC", "\xC2\xB5s"},
        {"LBL__SI_TIME_MSEC", "msec"},
    };
    for (auto [key, text] : texts) EXPECT_EQ(Text(key), text) << key;

    // The unit words reach the utilities through the installed provider.
    util::ITextProvider& provider = util::Texts();
    EXPECT_EQ(&provider, &table_);
    const std::pair<util::EUnitText, const char*> units[] = {
        {util::kUnitDb, "Dezibel"}, {util::kUnitKbps, "kbps"},
        {util::kUnitTimeSec, "s"},  {util::kUnitTimeUsec, "\xC2\xB5s"},
        {util::kUnitDistM, "m"},    {util::kUnitTimeHhMm, "hh:mm"},
    };
    for (auto [unit, text] : units) EXPECT_STREQ(provider.GetUnitText(unit), text) << unit;
    EXPECT_EQ(provider.GetLocalizedText("LBL__OK"), "Gut");

    // A word handed out stays valid across a reload to another language.
    const char* db = provider.GetUnitText(util::kUnitDb);
    host_.misc["Locale"] = "en_US";
    ASSERT_TRUE(table_.LoadLocalization(true));
    EXPECT_STREQ(db, "Dezibel");
    EXPECT_STREQ(provider.GetUnitText(util::kUnitDb), "dB");
}

TEST(LocalizationLookup, AnswersFromNothingBeforeALoad) {
    CLocalization table;
    std::string out = "stale";
    EXPECT_FALSE(table.FindLocalizedStdText("LBL__OK", out));
    EXPECT_TRUE(table.GetLocalizedStdText("LBL__OK", out));
    EXPECT_EQ(out, "LBL__OK");
    EXPECT_TRUE(table.GetLocalizedStdText(nullptr, out));
    EXPECT_EQ(out, "-");
    oxa::strings::fstring<char> narrow;
    table.GetLocalizedText(nullptr, narrow);
    EXPECT_STREQ(narrow.c_str(), "-");
    U16 wide;
    table.GetLocalizedStdTextW("Key\xC3\xA9", wide);
    EXPECT_EQ(wide, Units(u"Keyé"));
    // Before a load the unit words are the utilities' defaults.
    EXPECT_STREQ(table.GetUnitText(util::kUnitHz), "Hz");
}

// Texts reach every string type; 16-bit targets get the UTF-8 decoded.
TEST(LocalizationLookup, FourTargetsAndTheDocumentWalk) {
    CLocalization table;
    table.AddTextIfMissing("LBL__SMILE", "a\xF0\x9F\x98\x80\xC3\xA9");
    table.AddTextIfMissing("LBL__SMILE", "replaced?");
    auto document = std::make_unique<TiXmlDocument>();
    document->Parse(
        "<resources><string name=\"LBL__DOC\"></string><other name=\"LBL__DOC\">x</other>"
        "<string name=\"LBL__DOC\">From the document</string>"
        "<string name=\"lbl__doc\">case</string></resources>");
    table.SetLanguageDocument(std::move(document));

    std::string std_text;
    EXPECT_TRUE(table.FindLocalizedStdText("LBL__SMILE", std_text));
    EXPECT_EQ(std_text, "a\xF0\x9F\x98\x80\xC3\xA9");
    oxa::strings::fstring<char> narrow;
    EXPECT_TRUE(table.FindLocalizedText("LBL__SMILE", narrow));
    EXPECT_STREQ(narrow.c_str(), "a\xF0\x9F\x98\x80\xC3\xA9");
    const U16 expected = {0x61, 0xD83D, 0xDE00, 0xE9};
    U16 wide;
    EXPECT_TRUE(table.FindLocalizedStdTextW("LBL__SMILE", wide));
    EXPECT_EQ(wide, expected);
    oxa::strings::fstring<unsigned short> fwide;
    EXPECT_TRUE(table.FindLocalizedTextW("LBL__SMILE", fwide));
    EXPECT_EQ(U16(fwide.data, fwide.data + fwide.length()), expected);

    // The document: an empty text does not count; a later one does.
    EXPECT_TRUE(table.FindLocalizedStdText("LBL__DOC", std_text));
    EXPECT_EQ(std_text, "From the document");
    EXPECT_TRUE(table.GetLocalizedTextW("lbl__doc", fwide));
    EXPECT_EQ(U16(fwide.data, fwide.data + fwide.length()), Units(u"case"));
    EXPECT_FALSE(table.FindLocalizedStdText("LBL__NONE", std_text));
    // Not added to the table: without the document it is gone.
    table.SetLanguageDocument(nullptr);
    EXPECT_FALSE(table.FindLocalizedStdText("LBL__DOC", std_text));
    EXPECT_FALSE(table.FindLocalizedStdText(nullptr, std_text));
}

}  // namespace
}  // namespace ovix::mp
