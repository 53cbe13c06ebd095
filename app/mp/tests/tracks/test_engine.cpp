#include "test_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "sfxmini/sfx_mini.h"
#include "util/text.h"

namespace ovix::mp::util::testing {

namespace {

// Whether BindEngine bound the client since the last stop.
bool g_bound = false;

void StopWhatThisBound() {
    if (g_bound && ovix::sfx::mini::System::Instance().IsBound())
        ovix::sfx::mini::System::Instance().Shutdown();
    g_bound = false;
}

// The client stays bound for the rest of the test suite that bound it (a
// suite may bind it once for all its tests) and is stopped at the suite's
// end: the next suite finds it unbound, as a process starts, whatever order
// the suites run in.
class StopAtSuiteEnd : public ::testing::EmptyTestEventListener {
public:
    void OnTestSuiteEnd(const ::testing::TestSuite&) override { StopWhatThisBound(); }
};

class EngineEnvironment : public ::testing::Environment {
public:
    void TearDown() override { StopWhatThisBound(); }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);
const bool g_listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new StopAtSuiteEnd);
    return true;
}();

}  // namespace

void BindEngine() {
    // The client is the process's one: other tests of the same process bind
    // it and stop it again, so what counts is whether the 32-bit build is
    // bound now, not whether this helper bound it once. (The tests hold that
    // build's interfaces: a 64-bit one left bound is stopped first.)
    ovix::sfx::mini::System& client = ovix::sfx::mini::System::Instance();
    if (client.IsBound() && client.boundBits == 32) return;
    if (client.IsBound()) client.Shutdown();
    ASSERT_EQ(client.InitializeBegin("mp_util_tests", "_32", nullptr, nullptr, nullptr), 0u);
    g_bound = true;
}

EngineLeftAsFound::EngineLeftAsFound() : wasBound_(ovix::sfx::mini::System::Instance().IsBound()) {}

EngineLeftAsFound::~EngineLeftAsFound() {
    if (!wasBound_) StopWhatThisBound();
}

ovix::sfx::ITagCollection* NewTags() {
    BindEngine();
    const ovix::SIdRecord id{ovix::sfx::kIdTagCollection, 1, ovix::sfx::kEngineFamily};
    void* out = nullptr;
    EXPECT_EQ(ovix::sfx::mini::Entries().query_interface(&id, &out), 0u);
    return static_cast<ovix::sfx::ITagCollection*>(out);
}

void AddText(ovix::sfx::ITagCollection* tags, const char* key, const std::string& value) {
    tags->SetReplaceOnAdd(false);
    ovix::sfx::STagItem item{
        key, ovix::sfx::kTagKindText, 0, value.c_str(), static_cast<uint32_t>(value.size() + 1), 0};
    ASSERT_EQ(tags->Add(&item), 0u);
}

void AddText16(ovix::sfx::ITagCollection* tags, const char* key, const std::string& value) {
    const WString wide = WideFromUtf8(value.c_str());
    static const unsigned short kEmpty = 0;
    ovix::sfx::STagItem item{key,
                             ovix::sfx::kTagKindText16,
                             0,
                             wide.data != nullptr ? wide.data : &kEmpty,
                             static_cast<uint32_t>((wide.length() + 1) * 2),
                             0};
    ASSERT_EQ(tags->Add(&item), 0u);
}

const char kCueSheet[] =
    "REM GENRE Jazz\n"
    "REM DATE 2001\n"
    "PERFORMER \"Cue Artist\"\n"
    "TITLE \"Cue Album\"\n"
    "FILE \"other.wav\" WAVE\n"
    "  TRACK 01 AUDIO\n"
    "    TITLE \"One\"\n"
    "    INDEX 01 00:00:00\n"
    "  TRACK 02 AUDIO\n"
    "    TITLE \"Two\"\n"
    "    PERFORMER \"Guest\"\n"
    "    INDEX 01 00:01:15\n";

void MakeToneWithCueSheet(const std::string& folder) {
    Shell("cd " + folder + " && sox -n -r 44100 -c 2 -b 16 tone.wav synth 1.5 sine 440");
    Shell("cd " + folder + " && flac -s -o tagged.flac tone.wav");
    std::ofstream cue(folder + "/sheet.txt");
    cue << kCueSheet;
}

}  // namespace ovix::mp::util::testing
