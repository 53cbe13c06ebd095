// How the DSP menu and the chain-order chooser name and show effect types:
// the titles (with and without a translation, "-/-" for the types without
// a row), the icons, and the plain icon past the table.
#include "util/tables/effect_menu_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "util/player_context.h"

namespace ovix::mp::util {
namespace {

// Looks up the title key, title and icon for effect types with a row, between the rows and past
// them. A text provider installed for the length of the test answers with a text, an empty text or
// the key itself, which shows both the translated title and its fallback.
class EffectMenuTexts : public ITextProvider {
public:
    // A key without a text comes back unchanged, and the titles take that as no translation: type
    // 1 has a key but shows "-/-".
    std::string GetLocalizedText(const char* key) override {
        const std::string k = key;
        if (k == "DLG_STGS__COMPRESSOR_TITLE") return "Compressor";
        if (k == "DLG_STGS__EQ_TITLE") return "Equaliser";
        if (k == "DLG_STGS__AGC_TITLE") return "";
        return k;
    }
};

TEST(EffectMenuTable, TitlesAndIconsByEffectType) {
    EffectMenuTexts texts;
    SetTextProvider(&texts);
    // Title and icon are separate lookups: types 17 to 19 have an icon of their own but no title
    // key. Types 5, 11 and 15 lie between known types and still get the plain icon, as does the
    // largest 32-bit value, so a lookup must check its range before it indexes anything.
    const struct {
        uint32_t type;
        const char* key;
        const char* title;
        const char* icon;
    } cases[] = {
        {0, nullptr, "-/-", "button_settings_off.png"},
        {1, "DLG_STGS__REVERB_TITLE", "-/-", "button_sq_reverb_sel.png"},
        {5, nullptr, "-/-", "button_settings_off.png"},
        {9, "DLG_STGS__PITCH_TITLE", "-/-", "button_sq_tempo_sel.png"},
        {11, nullptr, "-/-", "button_settings_off.png"},
        {12, "DLG_STGS__AGC_TITLE", "-/-", "button_sq_agc_sel.png"},  // an empty translation
        {13, "DLG_STGS__COMPRESSOR_TITLE", "Compressor", "button_sq_compressor_sel.png"},
        {14, "DLG_STGS__EQ_TITLE", "Equaliser", "button_sq_eq_sel.png"},
        {15, nullptr, "-/-", "button_settings_off.png"},
        {16, "DLG_STGS__MCDELAY_TITLE", "-/-", "button_sq_mcd_sel.png"},
        {17, nullptr, "-/-", "button_sq_surround_sel.png"},
        {18, nullptr, "-/-", "button_sq_crossfeed_sel.png"},
        {19, nullptr, "-/-", "button_sq_pseudostereo_sel.png"},
        {20, nullptr, "-/-", "button_settings_off.png"},
        {21, nullptr, "-/-", "button_settings_off.png"},
        {0xFFFFFFFFu, nullptr, "-/-", "button_settings_off.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        if (c.key == nullptr)
            EXPECT_EQ(GetEffectMenuTitleKey(c.type), nullptr);
        else
            EXPECT_STREQ(GetEffectMenuTitleKey(c.type), c.key);
        EXPECT_EQ(GetEffectMenuTitle(c.type), c.title);
        EXPECT_STREQ(GetEffectMenuIcon(c.type), c.icon);
    }
    // Takes the provider out while texts still exists, so no later label lookup reaches a dead
    // object.
    SetTextProvider(nullptr);
}

}  // namespace
}  // namespace ovix::mp::util
