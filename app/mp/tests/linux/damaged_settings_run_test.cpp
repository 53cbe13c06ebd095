// The real program over damaged settings files of its own. Each stored file
// it reads at start (presets, themes, the station list, profiles, effect
// states), damaged with garbage bytes or cut XML, is kept beside as
// "<name>.bad" with its bytes, the default takes its place (or no file,
// where the default is none) and the log has one line naming it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "program_sandbox.h"
#include "run_support.h"
#include "start_checks.h"

namespace ovix::mp::host::damaged_settings {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;
using testing::CountOf;
using testing::FileText;
using testing::ProgramSandbox;
using testing::ReadWholeFile;
using testing::RunSideBySide;
using testing::SSideRun;
using testing::WriteText;

constexpr int kRunMs = 1500;

// Bytes no XML reader takes: a picture's signature, control bytes, bytes
// that are no UTF-8.
const std::string kGarbage = std::string("\x89PNG\r\n\x1a\n\x00\x01 not xml \xff\xfe\x80", 21);

struct SStoredFile {
    const char* name;
    // The damaged contents: garbage, or a file cut in the middle of a tag.
    const char* cut;  // null: kGarbage
    // The root element of the default that takes its place; null when the
    // default is no file at all.
    const char* root;
};

// Every stored file the player reads at start, in its data folder. (The
// correction presets and the mounts are read later, on their first use.)
const SStoredFile kStoredFiles[] = {
    {"eq_presets.xml", nullptr, "eqp"},
    {"theme.xml",
     "<?xml version=\"1.0\"?>\n<theme name=\"Mine\" version=\"5\"><color id=", "theme"},
    {"theme_light.xml", nullptr, "theme"},
    {"theme_grey.xml", "<theme name=\"Grey\" version=\"5\"><color id=\"common_d\"", "theme"},
    {"streaming.xml", "<urls><url name=\"Radio\">http://example.invalid/", "urls"},
    {"profles.xml", nullptr, nullptr},
    {"effects.xml", "<effects><effect name=\"cut", nullptr},
};

std::string Damaged(const SStoredFile& file) {
    return file.cut != nullptr ? std::string(file.cut) : kGarbage;
}

// The shipped themes the build lays out beside the program, which the
// player copies into its data folder.
std::string ShippedMedia() { return fs::path(KESTROVPX_PROGRAM).parent_path().string() + "/media"; }

TEST(DamagedStoredFiles, EachIsKeptAsBadTheDefaultIsUsedAndOneLineSaysSo) {
    std::vector<std::unique_ptr<ProgramSandbox>> boxes;
    std::vector<SSideRun> runs;
    for (const SStoredFile& file : kStoredFiles) {
        auto box = std::make_unique<ProgramSandbox>("damaged-stored");
        ASSERT_TRUE(box->root.ok());
        for (const char* name : {"theme_grey.xml", "theme_light.xml"})
            fs::copy_file(ShippedMedia() + "/" + name, box->resources + "/media/" + name);
        WriteText(box->LibraryFolder() + "/" + file.name, Damaged(file));
        std::vector<std::string> argv = {"env", "-i", "--chdir=" + box->cwd};
        for (const std::string& e : box->Environment()) argv.push_back(e);
        for (const std::string& a : box->Arguments(kRunMs)) argv.push_back(a);
        for (const char* word : {"--audio", "null"}) argv.push_back(word);
        runs.push_back({argv, box->root.File("output.txt")});
        boxes.push_back(std::move(box));
    }
    const std::vector<bool> exited_ok = RunSideBySide(runs);

    for (size_t i = 0; i < std::size(kStoredFiles); ++i) {
        const SStoredFile& file = kStoredFiles[i];
        const ProgramSandbox& box = *boxes[i];
        SCOPED_TRACE(file.name);
        const std::string log = ReadWholeFile(box.Log());
        EXPECT_TRUE(exited_ok[i]) << ReadWholeFile(runs[i].output) << log;
        const std::string path = box.LibraryFolder() + "/" + file.name;
        EXPECT_EQ(FileText(path + ".bad"), Damaged(file)) << log;
        if (file.root != nullptr) {
            EXPECT_TRUE(kt::Run({"xmllint", "--noout", path})) << FileText(path);
            EXPECT_EQ(testing::XpathText(path, "name(/*)"), file.root);
        } else {
            EXPECT_FALSE(fs::exists(path)) << FileText(path);
        }
        if (std::string(file.name) == "theme_light.xml") {
            EXPECT_EQ(FileText(path), FileText(ShippedMedia() + "/" + file.name));
        }
        EXPECT_EQ(CountOf(log, "stored file " + path + " is damaged"), 1u) << log;
        EXPECT_EQ(CountOf(log, "kept as " + path + ".bad, the default is used"), 1u) << log;
        EXPECT_EQ(CountOf(log, " is damaged ("), 1u) << "one damaged file, one line\n" << log;
    }
}

}  // namespace
}  // namespace ovix::mp::host::damaged_settings
