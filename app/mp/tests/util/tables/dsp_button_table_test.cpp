// The DSP buttons' vocabulary: every stored name reads back to its id and
// unknown names to the unknown id, the labels with and without a
// translation, the images, and the default row.
#include "util/tables/dsp_button_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "util/player_context.h"

namespace ovix::mp::util {
namespace {

// Checks the DSP button table by id and by name, with a small text provider behind the labels. The
// provider gives a text, an empty text or the key itself, and the last two must both show as
// "-/-". The first test needs no provider, as the labels it reads are for ids outside the table.
class DspButtonTexts : public ITextProvider {
public:
    std::string GetLocalizedText(const char* key) override {
        const std::string k = key;
        if (k == "LBL__EQ") return "Equaliser";
        if (k == "LBL__PREAMP") return "";
        return k;
    }
};

TEST(DspButtonTable, NamesReadBackAndUnknownNamesAreNone) {
    std::set<std::string> names;
    for (int32_t id = kDspButtonFirst; id <= kDspButtonLast; ++id) {
        const char* name = GetDspButtonRowName(id);
        // A null name has to stop the test here, since the next line builds a std::string from it.
        ASSERT_NE(name, nullptr) << id;
        // A name can read back to one id at most, so a name used twice is reported by its text.
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(FindDspButtonId(name), id) << name;
        ASSERT_NE(GetDspButtonLabelKey(id), nullptr) << id;
    }
    // Names match whole and by case: "eq" and "EQ " both miss "EQ", as nothing is folded or
    // trimmed.
    for (const char* other : {"", "eq", "EQ ", "BASS", "PREAMP\n"})
        EXPECT_EQ(FindDspButtonId(other), kUnknownDspButton) << other;
    for (int32_t outside : {-1, 9, 10, 1 << 30}) {
        EXPECT_EQ(GetDspButtonRowName(outside), nullptr) << outside;
        EXPECT_EQ(GetDspButtonImage(outside), nullptr) << outside;
        EXPECT_EQ(GetDspButtonLabel(outside), "-/-") << outside;
    }
}

TEST(DspButtonTable, LabelsImagesAndTheDefaultRow) {
    DspButtonTexts texts;
    SetTextProvider(&texts);
    const struct {
        int32_t id;
        const char* row;
        const char* image;
        const char* label;
    } cases[] = {
        {0, "TEMPO", "button_sq_tempo_on.png", "-/-"},
        {2, "EQ", "button_sq_eq_on.png", "Equaliser"},
        {5, "CROSSOVER", "button_sq_mcd_on.png", "-/-"},
        {8, "PREAMP", "button_sq_preamp_on.png", "-/-"},  // an empty translation
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(GetDspButtonRowName(c.id), c.row);
        EXPECT_STREQ(GetDspButtonImage(c.id), c.image);
        EXPECT_EQ(GetDspButtonLabel(c.id), c.label) << c.id;
    }
    // texts is a local object, so the pointer to it is cleared before it goes out of scope.
    SetTextProvider(nullptr);
    // Comparing vectors fixes the order and number of the records as well as their values.
    EXPECT_EQ(DefaultDspButtonRow(), (std::vector<SDspButtonRecord>{
                                         {2, 1, 0}, {4, 1, 1}, {6, 1, 0}, {7, 1, 0}, {8, 1, 0}}));
}

}  // namespace
}  // namespace ovix::mp::util
