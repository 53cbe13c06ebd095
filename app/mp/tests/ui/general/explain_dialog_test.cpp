// The explanation dialog's texts: the policy's paragraphs, the damaged-library
// and hi-res texts with their colour tags, and the tags stripped for a theme
// they were not made for.
#include "ui/general/explain_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/player_context.h"
#include "util/text.h"
#include "util/units/unit_labels.h"

namespace ovix::mp::ui {
namespace {

TEST(ExplainTexts, PolicyParagraphsEndAtEmptyLines) {
    struct Case {
        const char* text;
        std::vector<std::string> rows;
    } cases[] = {
        {"A\nB\n\nC", {"A\nB\n", "C\n"}},
        // Two empty lines in a row give an empty row between paragraphs.
        {"A\n\n\nB", {"A\n", "", "B\n"}},
        // Lines are trimmed; a line of spaces is an empty line.
        {"  A \t\n   \nB  ", {"A\n", "B\n"}},
        {"", {}},
        {"\n", {""}},
        {"A\n", {"A\n"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rows, ExplainDialog::SplitParagraphs(c.text)) << '"' << c.text << '"';
}

// Keys stand for their texts here: the test's texts are the keys.
TEST(ExplainTexts, DamagedLibraryTextNamesTheFileAndTheCheck) {
    const std::string text =
        ExplainDialog::BuildBadDbText("/lib/kestrovpx.db.17.bak", "malformed image");
    EXPECT_EQ(text,
              "|c|FFFFCCFF|e|DLG_EXPL__BAD_DB_1\n|c|9B9AA0FF|e|\nDLG_EXPL__BAD_DB_2\nLBL__FILE:"
              "|c|DADEF3FF|e|/lib/kestrovpx.db.17.bak\n|c|9B9AA0FF|e|\nLBL__ERROR:|c|DADEF3FF|e|"
              "malformed image");
}

TEST(ExplainTexts, HiResChecklistsByKind) {
    const std::string usb = ExplainDialog::BuildHiResText("HIRES_USB");
    EXPECT_EQ(usb.rfind("|c|FFFFCCFF|e|DLG_AI__DEVICE_SUPPORT: LBL__HIRES_AUDIO (USB). "
                        "DLG_AI__OPT_ASK_ACTIVATE\n\n|c|9B9AA0FF|e|DLG_AI__OPT_ON:\n\n"
                        "|c|DADEF3FF|e|DLG_STGS__HARDWARE_TITLE \u2192 DLG_HW__DIRECT_USB_TITLE\n",
                        0),
              0u)
        << usb;
    // The player-only kind asks for nothing to switch on.
    const std::string dap = ExplainDialog::BuildHiResText("HIRES_DAP");
    EXPECT_EQ(dap.find("DLG_AI__OPT_ON"), std::string::npos) << dap;
    EXPECT_EQ(dap.find("DLG_AI__OPT_ASK_ACTIVATE"), std::string::npos) << dap;
    EXPECT_NE(dap.find(" (DAP). \n\n"), std::string::npos) << dap;
    // Every kind ends with the four useful settings.
    for (const char* kind : {"HIRES", "HIRES_USB", "HIRES_DAP", "HIRES_EXL"}) {
        const std::string t = ExplainDialog::BuildHiResText(kind);
        const std::string end = "DLG_STGS__HARDWARE_TITLE \u2192 DLG_HW__DSD_DOP_TITLE\n";
        EXPECT_EQ(t.compare(t.size() - end.size(), end.size(), end), 0) << kind << t;
    }
    const std::string plain = ExplainDialog::BuildHiResText("HIRES");
    EXPECT_NE(plain.find("DLG_STGS__HARDWARE_TITLE \u2192 DLG_HW__GENERICDRV_TITLE \u2192 "
                         "DLG_HW__HIRES_CODEC_TITLE\n"),
              std::string::npos)
        << plain;
    EXPECT_NE(plain.find("DLG_STGS__DSP_TITLE (LBL__DEVICE)\n"), std::string::npos) << plain;
}

// A theme whose text colour is not the dark theme's.
class LightTheme : public util::ITextProvider {
public:
    uint32_t GetThemeTextColour() override { return 0x202020; }
};

TEST(ExplainTexts, ALightThemeShowsNoColourTags) {
    LightTheme light;
    util::SetTextProvider(&light);
    WString out;
    const WString text = util::WideFromUtf8(ExplainDialog::BuildBadDbText("f.bak", "e").c_str());
    const std::string shown = util::ToUtf8(util::StripColourTagsForTheme(out, text));
    util::SetTextProvider(nullptr);
    EXPECT_EQ(shown.find("|c|"), std::string::npos) << shown;
    EXPECT_EQ(shown, "DLG_EXPL__BAD_DB_1\n\nDLG_EXPL__BAD_DB_2\nLBL__FILE:f.bak\n\nLBL__ERROR:e");
    // The dark theme keeps them.
    const WString kept = util::WideFromUtf8("|c|FFFFCCFF|e|x");
    EXPECT_EQ(util::ToUtf8(util::StripColourTagsForTheme(out, kept)), "|c|FFFFCCFF|e|x");
}

}  // namespace
}  // namespace ovix::mp::ui
