// The test programs' main (testing/src/test_main.cpp) on a probe program:
// under CI a case skipped for a missing need fails the program with its
// reason, a case left out by design does not, and every case's outcome is
// listed in KESTROV_CASE_LOG.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrov/testing.h"

namespace kt = kestrov::testing;

namespace {

struct Outcome {
    bool ok = false;
    std::string output, log;
};

Outcome RunProbe(bool ci, const std::string& filter) {
    kt::TempDir dir;
    const std::string log = dir.File("cases.txt");
    // The probe's cases in their own order, as the expected logs list them,
    // whatever order the pass around it runs in.
    std::vector<std::string> argv = {"/usr/bin/env", "-u", "CI", "-u", "GTEST_SHUFFLE"};
    if (ci) argv.push_back("CI=true");
    argv.insert(argv.end(),
                {"KESTROV_CASE_LOG=" + log, KESTROV_SKIP_PROBE, "--gtest_filter=" + filter});
    Outcome o;
    o.ok = kt::RunCapture(argv, o.output);
    const kt::Bytes text = kt::ReadFile(log);
    o.log.assign(text.begin(), text.end());
    return o;
}

TEST(TestProgramMain, UnderCiAMissingNeedFailsTheProgramWithItsReason) {
    struct Case {
        const char* filter;
        bool ci, ok;
        const char* printed;  // after GoogleTest's summary, or empty
        const char* logged;
    } cases[] = {
        {"SkipProbe.Missing", true, false,
         "[  FAILED  ] SkipProbe.Missing: the probe's tool is missing",
         "skipped\tskip_probe\tSkipProbe.Missing\tthe probe's tool is missing\n"},
        {"SkipProbe.Missing", false, true, "",
         "skipped\tskip_probe\tSkipProbe.Missing\tthe probe's tool is missing\n"},
        {"SkipProbeSuite.*", true, false,
         "[  FAILED  ] SkipProbeSuite.NoPeers: the probe's peers cannot be made",
         "skipped\tskip_probe\tSkipProbeSuite.NoPeers\tthe probe's peers cannot be made\n"},
        {"SkipProbeFailedSetUp.*", false, false,
         "[  FAILED  ] SkipProbeFailedSetUp: SetUpTestSuite or TearDownTestSuite",
         "skipped\tskip_probe\tSkipProbeFailedSetUp.NeverRuns\tthe suite's set-up failed: the "
         "probe's network cannot be made\n"},
        {"SkipProbe.OtherBuild:SkipProbe.Passes", true, true, "",
         "left-out\tskip_probe\tSkipProbe.OtherBuild\tnot in this build: the probe checks the "
         "other build\npassed\tskip_probe\tSkipProbe.Passes\t\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + (c.ci ? " under CI" : ""));
        const Outcome o = RunProbe(c.ci, c.filter);
        EXPECT_EQ(o.ok, c.ok) << o.output;
        if (*c.printed != '\0') {
            EXPECT_NE(o.output.find(c.printed), std::string::npos) << o.output;
        } else {
            EXPECT_EQ(o.output.find("[  FAILED  ]"), std::string::npos) << o.output;
        }
        EXPECT_EQ(o.log, c.logged);
    }
}

}  // namespace
