// The real program's equaliser preset file, headless: the first start writes
// the built-in catalogue (valid by the preset file's RelaxNG schema, read
// with xmllint); later starts leave a current file byte for byte as it was;
// an unreadable file is set aside with its bytes and replaced; an old
// version is backed up and brought to the current one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "program_sandbox.h"
#include "start_checks.h"

namespace ovix::mp::host::presets_start {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;
using ovix::mp::host::testing::FileText;
using ovix::mp::host::testing::ProgramSandbox;
using ovix::mp::host::testing::StartHeadless;
using ovix::mp::host::testing::WriteText;
using ovix::mp::host::testing::XpathText;

constexpr int kRunMs = 1500;

bool ValidBySchema(const std::string& path) {
    return kt::Run({"xmllint", "--noout", "--relaxng",
                    std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/settings/preset_file.rng",
                    path});
}

void Start(const ProgramSandbox& box) { StartHeadless(box, kRunMs); }

std::vector<std::string> SetAside(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("eq_presets.xml.", 0) == 0 && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".bad") == 0)
            out.push_back(entry.path().string());
    }
    return out;
}

TEST(KestrovpxPresets, FirstStartWritesTheCatalogueAndLaterStartsKeepTheFile) {
    ProgramSandbox box("kestrovpx-presets");
    ASSERT_TRUE(box.root.ok());
    Start(box);
    const std::string data = box.LibraryFolder();
    const std::string presets = data + "/eq_presets.xml";
    ASSERT_TRUE(fs::exists(presets)) << "see " << box.Log();
    EXPECT_TRUE(ValidBySchema(presets));
    EXPECT_EQ(XpathText(presets, "count(/eqp/preset)"), "53");
    EXPECT_EQ(XpathText(presets, "string(/eqp/preset[1]/@name)"), "4-Band Parametric (Default)");
    const std::string first = FileText(presets);

    // Started again: loaded and, when saved, written back the same.
    Start(box);
    EXPECT_EQ(FileText(presets), first);
    EXPECT_TRUE(SetAside(data).empty());

    // An unreadable file: its bytes are kept aside, the catalogue takes its place.
    const std::string broken = "<eqp version=\"5\"><preset id=\"1\" name=\"cut";
    WriteText(presets, broken);
    Start(box);
    const std::vector<std::string> aside = SetAside(data);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(FileText(aside[0]), broken);
    EXPECT_EQ(FileText(presets), first);

    // A version 4 file: backed up as it was, then version 5 with the three
    // 16 kHz presets after the user's own.
    const std::string old =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<eqp version=\"4\">\n"
        "\t<preset id=\"70\" name=\"Mine\" bind=\"0\" lock=\"0\" preamp=\"-1.500000\">\n"
        "\t\t<band type=\"PEAKEQ\" gain=\"3\" freq=\"1000\" Q=\"1\" />\n\t</preset>\n</eqp>\n";
    WriteText(presets, old);
    Start(box);
    EXPECT_EQ(FileText(presets + ".7224.bak"), old);
    EXPECT_TRUE(ValidBySchema(presets));
    EXPECT_EQ(XpathText(presets, "string(/eqp/@version)"), "5");
    EXPECT_EQ(XpathText(presets, "count(/eqp/preset)"), "4");
    EXPECT_EQ(XpathText(presets, "string(/eqp/preset[1]/@name)"), "Mine");
    EXPECT_EQ(XpathText(presets, "string(/eqp/preset[4]/@id)"), "73");
}

}  // namespace
}  // namespace ovix::mp::host::presets_start
