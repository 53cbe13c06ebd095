// The GUI's font provider on a headless OpenGL ES context: the size table
// (names in any letter case, the theme's font scale, the digits-only range of
// the "DigitalExpUpright" faces), the candidate pick over real font files and
// a CJK collection that fontTools makes from DroidSansFallbackFull, the
// fallback chains as the language preferences choose them, and Han text
// drawn from the face the language prefers (pixels read back).
#include "player/host/gui_fonts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "ovixgfx/font.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "player/player.h"
#include "scene_fixture.h"
#include "services/global_services.h"
#include "text_fixture.h"
#include "uikit/theme_store.h"

namespace ovix::mp::ui {
namespace {

namespace kt = kestrov::testing;
namespace gfxt = ovix::gfx::testing;

const std::string kDroid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
const std::string kFree = "/usr/share/fonts/truetype/freefont/";
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";
const std::string kScript =
    std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/player/cjk_collection.py";

// "NotoSansCJK-Regular.ttc" with the faces "Noto Sans CJK SC" and "Noto Sans
// CJK TC"; the SC face draws U+4E2D as a flat bar, the TC face as the tall
// character. Empty when it could not be made.
const std::string& CjkCollection() {
    static const std::string path = [] {
        const std::string folder = kt::SharedFixtures(
            "gui-fonts-cjk", "python3 cjk_collection.py DroidSansFallbackFull.ttf cjk.ttc",
            {kScript, kDroid}, [](const std::string& out) {
                return kt::RunPython({kScript, kDroid, out + "/cjk.ttc"});
            });
        return folder.empty() ? std::string() : folder + "/cjk.ttc";
    }();
    return path;
}

void Link(const std::string& from, const std::string& to) {
    ASSERT_EQ(0, ::symlink(from.c_str(), to.c_str())) << to;
}

// A face as "file|family" with the folder cut off ("" for none).
std::string Describe(const util::SFontFace& face, const std::string& folder) {
    if (face.empty()) return "";
    std::string file = face.path;
    if (file.compare(0, folder.size() + 1, folder + "/") == 0) file.erase(0, folder.size() + 1);
    return face.family.empty() ? file : file + "|" + face.family;
}

class GuiFontsTest : public gfxt::GfxSceneTest {
protected:
    void SetUp() override {
        GfxSceneTest::SetUp();
        if (CjkCollection().empty()) GTEST_SKIP() << "fontTools could not make the collection";
        ASSERT_TRUE(dir.ok());
        folder = dir.path();
        // The image folder as the player's media folder holds it.
        Link(kFree + "FreeSans.ttf", folder + "/FreeSans.ttf");
        Link(kFree + "FreeSansBold.ttf", folder + "/FreeSansBold.ttf");
        Link(kDejaVu + "DejaVuSansMono.ttf", folder + "/DejaVuSansMono.ttf");
        Link(kDejaVu + "DejaVuSansMono-Bold.ttf", folder + "/DejaVuSansMono-Bold.ttf");
        Link(kDroid, folder + "/DroidSansFallbackFull.ttf");
        Link("/usr/share/fonts/truetype/dseg/DSEG14Classic-Regular.ttf",
             folder + "/DSEG14Classic-Regular.ttf");
        Link(CjkCollection(), folder + "/NotoSansCJK-Regular.ttc");
        device->SetResourceFolder(folder.c_str());
        gui = new ovix::gfx::CGUIManager();
        device->SetGUIManager(gui);
        player = std::make_unique<CPlayer>();
        theme = new CUITheme;
        util::SetGlobalService(util::kServiceThemes, theme);
        ForgetGuiFontChains();
    }
    void TearDown() override {
        ForgetGuiFontChains();
        util::SetGlobalService(util::kServiceThemes, nullptr);
        player.reset();
        if (gui != nullptr) {
            device->SetGUIManager(nullptr);
            gui->Release();
        }
        GfxSceneTest::TearDown();
    }

    // A font through the provider, owned by the test.
    struct SFontRelease {
        void operator()(ovix::gfx::IGUIFont* f) const { f->Release(); }
    };
    using FontPtr = std::unique_ptr<ovix::gfx::IGUIFont, SFontRelease>;
    FontPtr Load(const char* name) { return FontPtr(LoadGuiFont(device, name)); }

    std::vector<std::string> Faces(bool bold, std::size_t slot) {
        const util::SFontSlot& s = GuiFontChain(bold)[slot];
        return {Describe(s.faces[0], folder), Describe(s.faces[1], folder)};
    }

    // Draws `text` in `font` at (40, 60) and gives the box of the lit pixels
    // (x0, y0, x1, y1; all 0 when nothing was lit). The frame is kept as
    // "GuiFonts.<tag>.png" in the test scratch folder.
    std::array<int, 4> DrawnBox(ovix::gfx::IGUIFont* font, const std::u16string& text,
                                const std::string& tag) {
        auto* label = new ovix::gfx::CGUITextLabel();
        label->SetFont(font);
        const ovix::gfx::SMaterial white = Flat(1, 1, 1);
        label->SetMaterial(&white);
        label->SetTextRefW(gfxt::W(text), 0, 1);
        const ovix::gfx::vec3 at = {40, 60, 0};
        label->SetPosition(&at);
        renderer->Add(label, 0);
        const gfxt::Pixels p = Draw();
        renderer->Remove(label);
        label->Release();
        std::array<int, 4> box = {gfxt::kSurface, gfxt::kSurface, -1, -1};
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (p.at(x, y)[0] > 128) {
                    box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
                    box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
                }
        lastFrame = ::testing::TempDir() + "GuiFonts." + tag + ".png";
        gfxt::WritePng(lastFrame, p);
        if (box[2] < 0) return {0, 0, 0, 0};
        return box;
    }

    kt::TempDir dir{"gui_fonts"};
    std::string folder;
    ovix::gfx::CGUIManager* gui = nullptr;
    std::unique_ptr<CPlayer> player;
    CUITheme* theme = nullptr;
    std::string lastFrame;
};

TEST_F(GuiFontsTest, NamesInAnyCaseAtTheThemesScale) {
    const struct {
        const char* name;
        float scale;
        int px;  // 0: no font
    } cases[] = {
        {"FreeSans13", 1.0f, 13},          {"FreeSans13", 1.5f, 20},  // 19.5 rounds up
        {"freesans13", 1.5f, 20},          {"FREESANSBOLD8", 1.0f, 8},
        {"FreeSansBold64", 1.25f, 80},     {"FreeSans9", 0.75f, 7},  // 6.75
        {"FreeSans10", 0.01f, 1},                                    // never below one pixel
        {"DigitalExpUpright23", 1.0f, 23}, {"digitalexpupright56", 0.5f, 28},
        {"FreeSans15", 1.0f, 0},           {"FreeSans", 1.0f, 0},
        {"FreeSans13 ", 1.0f, 0},          {"", 1.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.scale));
        theme->fontScale = c.scale;
        FontPtr font = Load(c.name);
        if (c.px == 0) {
            EXPECT_EQ(nullptr, font);
            continue;
        }
        ASSERT_NE(nullptr, font);
        EXPECT_EQ(c.px, font->GetPixelSize()[0]);
        EXPECT_EQ(c.px, font->GetPixelSize()[1]);
    }
    EXPECT_EQ(nullptr, LoadGuiFont(device, nullptr));
    EXPECT_EQ(nullptr, LoadGuiFont(nullptr, "FreeSans12"));
}

TEST_F(GuiFontsTest, WithoutTheFontFileOrTheManagerThereIsNoFont) {
    ASSERT_EQ(0, ::unlink((folder + "/FreeSansBold.ttf").c_str()));
    EXPECT_EQ(nullptr, Load("FreeSansBold12"));
    EXPECT_NE(nullptr, Load("FreeSans12"));
    device->SetGUIManager(nullptr);
    gui->Release();
    gui = nullptr;
    EXPECT_EQ(nullptr, Load("FreeSans12"));
}

TEST_F(GuiFontsTest, DigitalFacesServeOnlyTheirRangeWithoutFallbacks) {
    FontPtr digital = Load("DigitalExpUpright23");
    FontPtr sans = Load("FreeSans13");
    ASSERT_NE(nullptr, digital);
    ASSERT_NE(nullptr, sans);
    const struct {
        uint32_t c;
        bool digital, sans;
    } cases[] = {
        {'0', true, true},     {'~', true, true},
        {0xE9, false, true},   {0x4E2D, false, true},  // Han: FreeSans has none, its chain has
        {0x0627, false, true},                         // Arabic alef from DejaVuSansMono
        {0xAC00, false, true},                         // Hangul from DroidSansFallbackFull
        {0x306E, false, true},                         // hiragana from DroidSansFallbackFull
        {0x30AB, false, true},                         // katakana, the same
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.c);
        EXPECT_EQ(c.digital, digital->GetAdvance(c.c) > 0);
        EXPECT_EQ(c.sans, sans->GetAdvance(c.c) > 0);
    }
    // Without the fallback files Han has no glyph at all.
    ForgetGuiFontChains();
    for (const char* f : {"DroidSansFallbackFull.ttf", "NotoSansCJK-Regular.ttc"})
        ASSERT_EQ(0, ::unlink((folder + "/" + f).c_str()));
    FontPtr bare = Load("FreeSans14");
    ASSERT_NE(nullptr, bare);
    EXPECT_EQ(0, bare->GetAdvance(0x4E2D));
    EXPECT_GT(bare->GetAdvance('A'), 0);
}

TEST_F(GuiFontsTest, ChainsFollowTheLanguageAndTheFilesPresent) {
    const std::string ttc = "NotoSansCJK-Regular.ttc";
    // Without a Japanese face the kana come from the shipped Droid fallback.
    const std::string kDroidFile = "DroidSansFallbackFull.ttf";
    const struct {
        const char* language;
        bool japaneseFiles;  // DroidSansJapanese.ttf and DroidSansFallback.ttf present
        std::vector<std::string> cjk, kana;
    } cases[] = {
        {"en_US", false, {ttc + "|Noto Sans CJK SC", ""}, {kDroidFile, ""}},
        {"zh_CN", false, {ttc + "|Noto Sans CJK SC", ""}, {kDroidFile, ""}},
        {"zh_TW", false, {ttc + "|Noto Sans CJK TC", ttc + "|Noto Sans CJK SC"}, {kDroidFile, ""}},
        {"zh_HK",
         true,
         {ttc + "|Noto Sans CJK TC", ttc + "|Noto Sans CJK SC"},
         {"DroidSansJapanese.ttf", "DroidSansFallback.ttf"}},
        {"ja_JP", false, {ttc + "|Noto Sans CJK SC", ""}, {kDroidFile, ""}},
        {"ja_JP",
         true,
         {"DroidSansJapanese.ttf", ttc + "|Noto Sans CJK SC"},
         {"DroidSansJapanese.ttf", "DroidSansFallback.ttf"}},
        {"en_US",
         true,
         {ttc + "|Noto Sans CJK SC", ""},
         {"DroidSansJapanese.ttf", "DroidSansFallback.ttf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.japaneseFiles ? " with" : " without") +
                     " the Japanese files");
        for (const char* f : {"DroidSansJapanese.ttf", "DroidSansFallback.ttf"}) {
            const std::string path = folder + "/" + f;
            ::unlink(path.c_str());
            if (c.japaneseFiles) Link(kDroid, path);
        }
        ForgetGuiFontChains();
        player->SetLanguageFlags(c.language);
        ASSERT_NE(nullptr, Load("FreeSans12"));
        for (bool bold : {false, true}) {
            SCOPED_TRACE(bold ? "bold" : "regular");
            EXPECT_EQ(c.cjk, Faces(bold, kFontSlotCjk));
            EXPECT_EQ(c.kana, Faces(bold, kFontSlotJapanese));
        }
    }
    // The other slots: Korean from the Droid fallback, Indic from FreeSans
    // (emboldened in the bold chain), Arabic from DejaVu Sans Mono; Thai,
    // Myanmar and Sinhala have no file here and stay empty.
    const struct {
        std::size_t slot;
        std::vector<std::string> regular, bold;
        uint32_t boldStyle;
    } slots[] = {
        {kFontSlotKorean, {"DroidSansFallbackFull.ttf", ""}, {"DroidSansFallbackFull.ttf", ""}, 0},
        {kFontSlotThai, {"", ""}, {"", ""}, 0},
        {kFontSlotIndic, {"FreeSans.ttf", ""}, {"FreeSans.ttf", ""}, 1},
        {kFontSlotArabic, {"DejaVuSansMono.ttf", ""}, {"DejaVuSansMono-Bold.ttf", ""}, 0},
        {kFontSlotMyanmar, {"", ""}, {"", ""}, 0},
        {kFontSlotSinhala, {"", ""}, {"", ""}, 0},
    };
    for (const auto& s : slots) {
        SCOPED_TRACE(s.slot);
        EXPECT_EQ(s.regular, Faces(false, s.slot));
        EXPECT_EQ(s.bold, Faces(true, s.slot));
        EXPECT_EQ(0u, GuiFontChain(false)[s.slot].style);
        EXPECT_EQ(s.boldStyle, GuiFontChain(true)[s.slot].style);
    }
    // Each slot serves its script: the Chinese slot's first range is the
    // miscellaneous symbols, the Korean slot's the Hangul syllables.
    EXPECT_EQ(0x2600u, GuiFontChain(false)[kFontSlotCjk].ranges[0]);
    EXPECT_EQ(0xD7A3u, GuiFontChain(true)[kFontSlotKorean].ranges[1]);
}

TEST_F(GuiFontsTest, ALanguageSwitchRebuildsTheChainsAtTheNextRequest) {
    Link(kDroid, folder + "/DroidSansJapanese.ttf");
    player->SetLanguage("ja_JP", false);
    ASSERT_NE(nullptr, Load("FreeSans12"));
    EXPECT_EQ("DroidSansJapanese.ttf", Faces(false, kFontSlotCjk)[0]);
    player->SetLanguage("en_GB", false);
    // Nothing is picked until a font is asked for.
    EXPECT_EQ("DroidSansJapanese.ttf", Faces(false, kFontSlotCjk)[0]);
    ASSERT_NE(nullptr, Load("FreeSansBold12"));
    EXPECT_EQ("NotoSansCJK-Regular.ttc|Noto Sans CJK SC", Faces(false, kFontSlotCjk)[0]);
    EXPECT_EQ("", Faces(false, kFontSlotCjk)[1]);
    // Without a player neither preference holds.
    player->SetLanguage("zh_TW", false);
    player.reset();
    ASSERT_NE(nullptr, Load("FreeSans12"));
    EXPECT_EQ("NotoSansCJK-Regular.ttc|Noto Sans CJK SC", Faces(false, kFontSlotCjk)[0]);
}

TEST_F(GuiFontsTest, HanTextDrawsFromTheFaceTheLanguagePrefers) {
    // The TC face draws the tall character, the SC face a flat bar; a face
    // without a chain draws nothing at all.
    const struct {
        const char* language;
        const char* font;
        std::u16string text;
        bool lit, tall;
    } cases[] = {
        {"zh_TW", "FreeSans20", u"\u4e2d", true, true},
        {"en_US", "FreeSans20", u"\u4e2d", true, false},
        {"zh_TW", "FreeSansBold20", u"\u4e2d", true, true},
        {"zh_TW", "DigitalExpUpright23", u"\u4e2d", false, false},
        {"zh_TW", "DigitalExpUpright23", u"1", true, true},  // the frame itself draws
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.font);
        ForgetGuiFontChains();
        player->SetLanguageFlags(c.language);
        FontPtr font = Load(c.font);
        ASSERT_NE(nullptr, font);
        const std::array<int, 4> box =
            DrawnBox(font.get(), c.text,
                     std::string(c.language) + "." + c.font + "." + std::to_string(c.text[0]));
        const int w = box[2] - box[0] + 1, h = box[3] - box[1] + 1;
        if (!c.lit) {
            EXPECT_EQ(0, box[2]) << lastFrame;
            continue;
        }
        ASSERT_GT(box[2], 0) << lastFrame;
        if (c.text != u"1") {
            EXPECT_GT(w, 10) << lastFrame;
        }
        if (c.tall) {
            EXPECT_GT(h, w * 3 / 4) << lastFrame;
        } else {
            EXPECT_LT(h, w / 3) << lastFrame;
        }
    }
}

// The candidate pick over files that are, or only look like, collections.
class FontCandidateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ovix::gfx::StartFontLibrary());
        if (CjkCollection().empty()) GTEST_SKIP() << "fontTools could not make the collection";
        ASSERT_TRUE(dir.ok());
        folder = dir.path();
        Link(kFree + "FreeSans.ttf", folder + "/FreeSans.ttf");
        Link(CjkCollection(), folder + "/real.ttc");
        Link(CjkCollection(), folder + "/UPPER.TTC");
        Link(kFree + "FreeSans.ttf", folder + "/fake.ttc");  // a single font named as a collection
        ASSERT_TRUE(
            kt::WriteFile(folder + "/broken.ttc", std::string("ttcf") + std::string(60, 'x')));
        ASSERT_TRUE(kt::WriteFile(folder + "/short.ttc", std::string("tt")));
    }
    void TearDown() override { ovix::gfx::StopFontLibrary(); }

    kt::TempDir dir{"font_candidates"};
    std::string folder;
};

TEST_F(FontCandidateTest, TheFirstUsableCandidateIsTaken) {
    using C = util::SFontCandidate;
    const struct {
        const char* name;
        std::vector<C> list;
        std::string taken;  // "file|family", "" for none
    } cases[] = {
        {"missing", {{"missing.ttf", nullptr}}, ""},
        {"empty list", {}, ""},
        {"after a missing one",
         {{"missing.ttf", nullptr}, {"FreeSans.ttf", nullptr}},
         "FreeSans.ttf"},
        {"a null file is passed over",
         {{nullptr, "SC"}, {"FreeSans.ttf", nullptr}},
         "FreeSans.ttf"},
        {"leading slashes", {{"/FreeSans.ttf", nullptr}}, "FreeSans.ttf"},
        {"leading backslashes", {{"\\/\\FreeSans.ttf", nullptr}}, "FreeSans.ttf"},
        {"only slashes", {{"//", nullptr}}, ""},
        {"family found", {{"real.ttc", "Noto Sans CJK TC"}}, "real.ttc|Noto Sans CJK TC"},
        {"family's end, any case", {{"real.ttc", "cjk tc"}}, "real.ttc|cjk tc"},
        {"short family", {{"real.ttc", "SC"}}, "real.ttc|SC"},
        {"family absent",
         {{"real.ttc", "Noto Sans CJK KR"}, {"FreeSans.ttf", nullptr}},
         "FreeSans.ttf"},
        {"a collection without a family", {{"real.ttc", nullptr}}, "real.ttc"},
        {"extension in capitals", {{"UPPER.TTC", "Noto Sans CJK JP"}}, ""},
        {"extension in capitals, family found", {{"UPPER.TTC", "SC"}}, "UPPER.TTC|SC"},
        {"not a collection", {{"fake.ttc", "SC"}, {"FreeSans.ttf", nullptr}}, "FreeSans.ttf"},
        {"not a collection, no family", {{"fake.ttc", nullptr}}, ""},
        {"unreadable collection", {{"broken.ttc", "SC"}}, ""},
        {"collection tag, no family asked", {{"broken.ttc", nullptr}}, "broken.ttc"},
        {"too short to tell", {{"short.ttc", nullptr}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& base : {folder, folder + "/"}) {
            util::SFontSlot slot;
            slot.faces[0] = {"stale", "stale", 3};
            const bool took = util::PickFontCandidate(base, slot, 0, c.list.data(), c.list.size());
            EXPECT_EQ(!c.taken.empty(), took);
            EXPECT_EQ(c.taken, Describe(slot.faces[0], folder));
            if (took) {
                EXPECT_EQ(0, slot.faces[0].index);
                EXPECT_EQ(std::string::npos, slot.faces[0].path.find("//"));
            }
            EXPECT_TRUE(slot.faces[1].empty());
        }
    }
}

TEST_F(FontCandidateTest, EachPositionHoldsItsOwnFace) {
    const util::SFontCandidate sans[] = {{"FreeSans.ttf", nullptr}};
    const util::SFontCandidate tc[] = {{"real.ttc", "TC"}};
    util::SFontSlot slot;
    EXPECT_TRUE(util::PickFontCandidate(folder, slot, 1, tc, 1));
    EXPECT_TRUE(slot.faces[0].empty());
    EXPECT_TRUE(util::PickFontCandidate(folder, slot, 0, sans, 1));
    EXPECT_EQ("FreeSans.ttf", Describe(slot.faces[0], folder));
    EXPECT_EQ("real.ttc|TC", Describe(slot.faces[1], folder));
    EXPECT_FALSE(util::PickFontCandidate(folder, slot, 2, sans, 1));
    EXPECT_FALSE(util::PickFontCandidate(folder, slot, 0, nullptr, 3));
    EXPECT_FALSE(util::PickFontCandidate("", slot, 0, sans, 1)) << "no folder: not the root";
    EXPECT_TRUE(slot.faces[0].empty());
    EXPECT_EQ("real.ttc|TC", Describe(slot.faces[1], folder));
}

}  // namespace
}  // namespace ovix::mp::ui
