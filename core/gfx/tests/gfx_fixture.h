#pragma once
// Fixtures of the toolkit's tests: the module started for each test, and a
// headless OpenGL ES 1.1 context for the tests that draw.

#include <gtest/gtest.h>

#include <string>

#include "gl_test_context.h"
#include "ovixgfx/module.h"

namespace ovix::gfx::testing {

inline constexpr int kSurface = 256;

class GfxModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = DisplayMetrics();
        const SInitParams params = {};
        ASSERT_EQ(0u, Initialize(&params, sizeof params));
    }
    void TearDown() override {
        EXPECT_EQ(0u, Shutdown());
        DisplayMetrics() = saved_;
    }

private:
    SDisplayMetrics saved_ = {};
};

class GfxGLTest : public GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        std::string why;
        ASSERT_TRUE(MakeCurrentContext(kSurface, kSurface, &why)) << why;
    }
};

// Saves the frame as a PNG named after the running test, for inspection.
inline std::string SaveFrame(const Pixels& p) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name() + ".png";
    for (char& c : name)
        if (c == '/') c = '_';
    const std::string path = ::testing::TempDir() + name;
    WritePng(path, p);
    return path;
}

}  // namespace ovix::gfx::testing
