// Runs the host program's entry in this process against the fake core, with
// HOME, the XDG folders and the locale variables pointing into a scratch
// folder, and gives back what the host logged.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_core.h"
#include "kestrov/testing.h"

namespace ovix::mp::host::testing {

class HostFixture : public ::testing::Test {
protected:
    // The variables a test may change; restored after it.
    static constexpr const char* kVariables[] = {
        "HOME",   "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME",
        "LC_ALL", "LC_MESSAGES",   "LANG",           "PATH"};

    void SetUp() override;
    void TearDown() override;

    void SetEnv(const char* name, const std::optional<std::string>& value);

    // RunHost with --no-gui --run-ms 0, the three folders and the log in the
    // scratch folder, then `extra`.
    int Run(const std::vector<std::string>& extra = {});
    // The program's words as given, nothing added.
    int RunWords(const std::vector<std::string>& words);

    std::string Log() const;
    std::string Base() const { return dir_.File("base"); }
    std::string CachesParent() const { return dir_.File("caches"); }
    std::string Resources() const { return dir_.File("res"); }
    std::string Config() const { return dir_.File("config"); }
    const kestrov::testing::TempDir& Dir() const { return dir_; }

private:
    kestrov::testing::TempDir dir_{"linux_host"};
    std::vector<std::optional<std::string>> saved_;
};

}  // namespace ovix::mp::host::testing
