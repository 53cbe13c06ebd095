// The real program, headless: its first start gives the library folder a
// station file "streaming.xml" that xmllint reads as an empty "urls" list,
// and a later start leaves a user's station file byte for byte as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "program_sandbox.h"

namespace ovix::mp::host::radio_stations {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;
using ovix::mp::host::testing::ProgramSandbox;
using ovix::mp::host::testing::WriteText;

constexpr int kRunMs = 1500;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool RunProgram(const ProgramSandbox& box) {
    std::vector<std::string> command = {"env", "-i", "--chdir=" + box.cwd};
    for (const std::string& e : box.Environment()) command.push_back(e);
    for (const std::string& a : box.Arguments(kRunMs)) command.push_back(a);
    return kt::Run(command);
}

TEST(KestrovpxRadioStations, TheFirstStartMakesAnEmptyListAndLaterStartsKeepTheUsersFile) {
    ProgramSandbox box("kestrovpx-stations");
    ASSERT_TRUE(box.root.ok());
    ASSERT_TRUE(RunProgram(box)) << "see " << box.Log();
    const std::string file = box.LibraryFolder() + "/streaming.xml";
    ASSERT_TRUE(fs::exists(file));
    const std::string count = box.root.File("count.txt");
    ASSERT_TRUE(kt::Run({"xmllint", "--xpath", "count(/urls/url)", file}, count));
    EXPECT_EQ("0", ReadAll(count).substr(0, 1));
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<urls />\n", ReadAll(file));

    const std::string stations =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<urls>\n"
        "\t<url name=\"Late Jazz\" genre=\"Jazz\" br=\"128\">http://radio.example/jazz</url>\n"
        "</urls>\n";
    WriteText(file, stations);
    ASSERT_TRUE(RunProgram(box)) << "see " << box.Log();
    EXPECT_EQ(stations, ReadAll(file));
}

}  // namespace
}  // namespace ovix::mp::host::radio_stations
