// A test program run by test_main_test.cpp, never by CTest: one case that
// skips because something it needs is missing, one left out by design, one
// that passes.
#include <gtest/gtest.h>

#include "kestrov/testing.h"

TEST(SkipProbe, Missing) { GTEST_SKIP() << "the probe's tool is missing"; }

TEST(SkipProbe, OtherBuild) {
    KESTROV_SKIP_NOT_IN_THIS_BUILD() << "the probe checks the other build";
}

TEST(SkipProbe, Passes) { EXPECT_TRUE(true); }

class SkipProbeSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { GTEST_SKIP() << "the probe's peers cannot be made"; }
};

TEST_F(SkipProbeSuite, NoPeers) {}

class SkipProbeFailedSetUp : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ADD_FAILURE() << "the probe's network cannot be made"; }
};

TEST_F(SkipProbeFailedSetUp, NeverRuns) {}
