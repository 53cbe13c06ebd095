// The host against a core that marks itself as shutting down while it runs
// (as a declined privacy notice does): without a surface and with a headless
// one, the run loop stops long before its run time, says why in the log, and
// the program ends through the usual stop with exit code 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "linux/host_app.h"

namespace ovix::mp::host::testing {
namespace {

using ShutdownWatch = HostFixture;

constexpr char kWhy[] = "the core is shutting down (a declined notice): stopping";

TEST_F(ShutdownWatch, TheCoresShutdownEndsTheRunThroughTheUsualStop) {
    struct SCase {
        const char* name;
        bool surface;
    };
    for (const SCase& c : {SCase{"without a surface", false}, SCase{"headless", true}}) {
        SCOPED_TRACE(c.name);
        ResetFakeCore();
        std::filesystem::remove(Dir().File("host.log"));
        int frames = 0;
        // The flag comes up after the run began: a few frames for the
        // surface, at once for the background frames of a run without one.
        FakeCore().on_frame = [&frames] {
            if (++frames == 3) FakeCore().shutting_down = true;
        };
        FakeCore().on_surface = [surface = c.surface] {
            if (!surface) FakeCore().shutting_down = true;
        };
        const int code =
            c.surface ? RunWords({"--headless", "--size", "480x800", "--run-ms", "600000", "--base",
                                  Base(), "--caches", CachesParent(), "--resources", Resources(),
                                  "--log", Dir().File("host.log")})
                      : Run({"--run-ms", "600000"});
        EXPECT_EQ(code, kExitOk) << Log();
        const std::string log = Log();
        EXPECT_NE(log.find(kWhy), std::string::npos) << log;
        EXPECT_EQ(log.find("run time of"), std::string::npos) << log;
        const std::vector<std::string>& calls = FakeCore().calls;
        EXPECT_NE(std::find(calls.begin(), calls.end(), "Shutdown null"), calls.end());
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), "SetLogStream null");
        if (c.surface) {
            EXPECT_EQ(frames, 3) << "no frame after the flag";
        }
    }
}

// A core that never marks itself goes on to the run time.
TEST_F(ShutdownWatch, WithoutTheFlagTheRunGoesOnToItsTime) {
    ASSERT_EQ(Run({"--run-ms", "200"}), kExitOk);
    EXPECT_EQ(Log().find(kWhy), std::string::npos) << Log();
    EXPECT_NE(Log().find("run time of 200 ms over: stopping"), std::string::npos) << Log();
}

}  // namespace
}  // namespace ovix::mp::host::testing
