// The real program's themes, headless: the first start writes the default
// theme (read back with xmllint) and copies the shipped themes into the data
// folder; a later start keeps a current theme file and the user's edited
// copies as they are, and brings an old theme file to the current format.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "program_sandbox.h"
#include "start_checks.h"

namespace ovix::mp::host::theme_start {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;
using ovix::mp::host::testing::FileText;
using ovix::mp::host::testing::ProgramSandbox;
using ovix::mp::host::testing::StartHeadless;
using ovix::mp::host::testing::WriteText;
using ovix::mp::host::testing::XpathText;

constexpr int kRunMs = 1500;

void Start(const ProgramSandbox& box) { StartHeadless(box, kRunMs); }

TEST(KestrovpxThemes, FirstStartWritesTheDefaultThemeAndLaterStartsKeepTheUsers) {
    ProgramSandbox box("kestrovpx-themes");
    ASSERT_TRUE(box.root.ok());
    // The shipped themes the build lays out beside the program.
    const std::string shipped = fs::path(KESTROVPX_PROGRAM).parent_path().string() + "/media";
    for (const char* name : {"theme_grey.xml", "theme_light.xml"}) {
        fs::copy_file(shipped + "/" + name, box.resources + "/media/" + name);
    }

    Start(box);
    const std::string data = box.LibraryFolder();
    const std::string theme = data + "/theme.xml";
    ASSERT_TRUE(kt::Run({"xmllint", "--noout", theme}));
    EXPECT_EQ(XpathText(theme, "string(/theme/@version)"), "5");
    EXPECT_EQ(XpathText(theme, "string(/theme/color[@id='common_d']/@rgb)"), "DADEF3");
    EXPECT_EQ(XpathText(theme, "string(/theme/color[@id='button_bg']/@rgb)"), "FFFFFF");
    EXPECT_EQ(XpathText(theme, "count(/theme/rating)"), "6");
    for (const char* name : {"theme_grey.xml", "theme_light.xml"}) {
        EXPECT_EQ(FileText(data + "/" + name), FileText(shipped + "/" + name)) << name;
    }

    // The user's own theme and an edited built-in copy.
    const std::string mine =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<theme name=\"Mine\" version=\"5\" timestamp=\"1\">\n"
        "\t<color id=\"common_d\" rgb=\"010203\" a=\"1.000\" />\n"
        "\t<rating id=\"0\" rgb=\"112233\" a=\"0.500\" />\n"
        "</theme>\n";
    WriteText(theme, mine);
    const std::string grey = FileText(data + "/theme_grey.xml") + "<!-- edited -->\n";
    WriteText(data + "/theme_grey.xml", grey);
    Start(box);
    EXPECT_EQ(FileText(theme), mine);
    EXPECT_EQ(FileText(data + "/theme_grey.xml"), grey);

    // An old format is written again as the current one, keeping its colours.
    WriteText(theme,
              "<theme name=\"Old\" version=\"1\">\n"
              "\t<color id=\"common_d\" rgb=\"040506\" />\n"
              "\t<rating id=\"0\" rgb=\"112233\" a=\"0.5\" />\n"
              "</theme>\n");
    Start(box);
    EXPECT_EQ(XpathText(theme, "string(/theme/@version)"), "5");
    EXPECT_EQ(XpathText(theme, "string(/theme/@name)"), "Old");
    EXPECT_EQ(XpathText(theme, "string(/theme/color[@id='common_d']/@rgb)"), "040506");
    EXPECT_EQ(XpathText(theme, "string(/theme/spectrum[@id='bar_main']/@rgb)"), "040506");
    EXPECT_EQ(XpathText(theme, "string(/theme/rating[@id='0']/@rgb)"), "112233");
}

}  // namespace
}  // namespace ovix::mp::host::theme_start
