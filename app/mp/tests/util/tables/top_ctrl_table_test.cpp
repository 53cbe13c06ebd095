// The top strip's action vocabulary and the optional features: every stored
// name reads back to its id, the icons the library categories share, the
// labels with and without a translation, and which features the chooser
// offers.
#include "util/tables/top_ctrl_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "util/player_context.h"
#include "util/tables/library_tables.h"

namespace ovix::mp::util {
namespace {

// Walks the strip's actions by id, then checks samples of their names, icons and label keys, the
// icons shared with the library categories, and the optional features. Name and id must lead back
// to each other, as the name is the stored form. Labels go through a text provider that returns
// the key itself when it has no text, and it is installed in the last test alone.
class TopCtrlTexts : public ITextProvider {
public:
    std::string GetLocalizedText(const char* key) override {
        const std::string k = key;
        if (k == "LBL__SEARCH") return "Search";
        if (k == "LBL__PLL_QUEUE") return "Queue";
        if (k == "LBL__NETWORK") return "Network";
        return k;
    }
};

TEST(TopCtrlTable, NamesReadBackAndStayUnique) {
    std::set<std::string> names;
    for (int32_t id = kTopCtrlFirst; id <= kTopCtrlLast; ++id) {
        const char* name = GetTopCtrlName(id);
        ASSERT_NE(name, nullptr) << id;
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(FindTopCtrlByName(name), id) << name;
        ASSERT_NE(GetTopCtrlIcon(id), nullptr) << id;
    }
    struct Case {
        int32_t id;
        const char* name;
        const char* icon;
        const char* key;
    } const cases[] = {
        {1, "TIMER_SLEEP", "icon_timer.png", "LBL__STOP_TIMER"},
        {5, "OUTPUT_TO", "icon_output_to.png", "LBL__OUTPUT_TO"},
        {8, "REMOVE", "icon_cancel.png", "LBL__REMOVE"},
        {11, "EQ_PRST", "icon_eq_preset.png", "DLG_EQ_PRST__TITLE"},
        {21, "LIST_FOLDERS_1L", "icon_folder.png", "PLS__ALL_FOLDERS"},
        {28, "LIST_TEMPO", "icon_cat_tempo.png", "LBL__PLL_TEMPO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_STREQ(GetTopCtrlName(c.id), c.name);
        EXPECT_STREQ(GetTopCtrlIcon(c.id), c.icon);
        EXPECT_STREQ(GetTopCtrlLabelKey(c.id), c.key);
    }
    // Ids run from 1 to 28, so 0 is free to mean no action; it is also what the name lookups below
    // return for a miss.
    for (const int32_t outside : {0, -1, 29, 1000}) {
        EXPECT_EQ(GetTopCtrlName(outside), nullptr) << outside;
        EXPECT_EQ(GetTopCtrlIcon(outside), nullptr) << outside;
        EXPECT_EQ(GetTopCtrlLabel(outside), "-/-") << outside;
    }
    // The match is exact, so a trailing blank makes "SEARCH " unknown. Null is accepted and counts
    // as a miss.
    EXPECT_EQ(FindTopCtrlByName("SEARCH "), 0);
    EXPECT_EQ(FindTopCtrlByName(""), 0);
    EXPECT_EQ(FindTopCtrlByName(nullptr), 0);
}

TEST(TopCtrlTable, ShortcutsWearTheirCategoryIcon) {
    // Kinds 15 to 28 and the browser categories they open.
    const uint32_t category[] = {0, 1, 2, 3, 4, 8, 8, 9, 10, 7, 5, 6, 12, 11};
    // id - 15 indexes the list, so its fourteen entries must stay in id order. Ids 20 and 21 both
    // map to category 8 and share its icon, which for 21 is icon_folder.png.
    for (int32_t id = 15; id <= 28; ++id)
        EXPECT_STREQ(GetTopCtrlIcon(id), GetBrowseCategoryIcon(category[id - 15]).file) << id;
}

TEST(TopCtrlTable, LabelsAndFeatures) {
    TopCtrlTexts texts;
    SetTextProvider(&texts);
    EXPECT_EQ(GetTopCtrlLabel(9), "Search");
    EXPECT_EQ(GetTopCtrlLabel(26), "Queue");
    // A key the language has no text for shows as "-/-".
    EXPECT_EQ(GetTopCtrlLabel(3), "-/-");
    EXPECT_EQ(GetOptFeatureLabel(5), "Network");
    // Features have a fallback of their own: an id outside them gives "UNK", not the "-/-" of the
    // actions.
    EXPECT_EQ(GetOptFeatureLabel(9), "UNK");
    EXPECT_EQ(GetOptFeatureLabel(-1), "UNK");
    // The provider is a local object and has to be taken out before the test returns.
    SetTextProvider(nullptr);

    // Feature 5 is the one shown both ways: it is offered just when the network flag is set. 0, 7
    // and 8 are refused even with the flag, while 1, 4 and 6 are offered without it.
    struct Case {
        int32_t id;
        bool network;
        bool offered;
    } const cases[] = {{0, true, false}, {1, false, true}, {4, false, true}, {5, false, false},
                       {5, true, true},  {6, false, true}, {7, true, false}, {8, true, false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsOptFeatureOffered(c.id, c.network), c.offered) << c.id << " " << c.network;
}

}  // namespace
}  // namespace ovix::mp::util
