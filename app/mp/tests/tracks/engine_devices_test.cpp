// The engine's devices of a direction, through the bound engine's cached list.
#include "tracks/engine_devices.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_engine.h"

namespace ovix::mp::util {
namespace {

TEST(EngineDevices, OfADirection) {
    testing::BindEngine();
    std::vector<ovix::sfx::SAudioDeviceInfo> devices(3);
    const bool any = ListEngineDevices(devices, true, false);
    EXPECT_EQ(any, !devices.empty());
    EXPECT_LE(devices.size(), 64u);
    for (const auto& d : devices) EXPECT_NE(d.capabilities & 2u, 0u);
}

}  // namespace
}  // namespace ovix::mp::util
