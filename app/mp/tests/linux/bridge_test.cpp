// The host against a core that records its calls: the order of registration,
// start and shut-down, the start's arguments, and the flags that stop the
// program before the core is touched.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "linux/host_app.h"

namespace ovix::mp::host::testing {
namespace {

using kestrov::testing::RunCapture;

using BridgeTest = HostFixture;

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

TEST_F(BridgeTest, StartsAndStopsTheCoreInOrder) {
    FakeCore().settings["DeviceId"] = "stored-device";
    ASSERT_EQ(Run(), kExitOk);
    const std::vector<std::string> expected = {
        "SetPlatformCallback 0", "SetPlatformCallback 5", "SetPlatformCallback 1",
        "SetPlatformCallback 10", "SetPlatformCallback 2", "SetPlatformCallback 3",
        "SetPlatformCallback 11", "SetPlatformCallback 16", "SetPlatformCallback 6",
        "SetPlatformCallback 12", "SetPlatformCallback 13", "SetPlatformCallback 14",
        "SetPlatformCallback 15", "SetPlatformCallback 19", "SetPlatformCallback 18",
        "SetPlatformCallback 17", "SetPlatformCallback 9", "SetPlatformCallback 22",
        "SetPlatformCallback 21", "SetPlatformCallback 20",
        // The stored id, read as at most 127 characters, before the start.
        "GetSetting DeviceId 127", "SetValueCipherKey 32",
        // The output choice's default: the device choice's own.
        "SetOutputDriver 0  0", "Start",
        // No proximity sensor (the FTP server stays, to share sources); play
        // what the player has (the host's own request, no press: flags 1 | 8);
        // the network's reachability (this machine's: 0 or 1, below); the
        // core runs its frames without a surface.
        "Command 26 5 11 0 0", "Command 1 9 0 0 0", "Command 36 1 R 0 0", "SetSurfaceState 0 1 0",
        // No surface was shown, so none is reported gone.
        "Shutdown null", "SetLogStream null"};
    std::vector<std::string> calls = FakeCore().calls;
    for (std::string& call : calls) {
        if (call == "Command 36 1 0 0 0" || call == "Command 36 1 1 0 0")
            call = "Command 36 1 R 0 0";
    }
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(FakeCore().start_args[10], "stored-device");
}

TEST_F(BridgeTest, StartArgumentsCarryFoldersIdentityAndLocale) {
    struct Case {
        std::optional<std::string> lc_all, lc_messages, lang;
        const char* locale;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "de_DE.UTF-8", "de_DE"},
        {std::nullopt, std::nullopt, "sr_RS.UTF-8@latin", "sr_RS"},
        {std::nullopt, std::nullopt, "C", "en_US"},
        {std::nullopt, std::nullopt, "C.UTF-8", "en_US"},
        {std::nullopt, std::nullopt, "POSIX", "en_US"},
        {std::nullopt, std::nullopt, std::nullopt, "en_US"},
        {std::nullopt, std::nullopt, "", "en_US"},
        {std::nullopt, "fr_FR.UTF-8", "de_DE.UTF-8", "fr_FR"},
        {"pt_BR.ISO-8859-1", "fr_FR.UTF-8", "de_DE.UTF-8", "pt_BR"},
        {"", "", "nl_NL.UTF-8", "nl_NL"},
    };
    std::string machine, sysname, release;
    ASSERT_TRUE(RunCapture({"uname", "-m"}, machine));
    ASSERT_TRUE(RunCapture({"uname", "-s"}, sysname));
    ASSERT_TRUE(RunCapture({"uname", "-r"}, release));
    const std::string description =
        Trimmed(machine) + "|Linux|" + Trimmed(sysname) + "|" + Trimmed(release);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        ResetFakeCore();
        SetEnv("LC_ALL", c.lc_all);
        SetEnv("LC_MESSAGES", c.lc_messages);
        SetEnv("LANG", c.lang);
        ASSERT_EQ(Run({"--route-mask", "6"}), kExitOk);
        const std::string documents = Base() + "/Documents";
        const std::vector<std::string> expected = {"11098",
                                                   "4294967295",
                                                   "6",
                                                   "3",
                                                   documents,
                                                   Resources(),
                                                   documents + "/KestrovPX",
                                                   CachesParent() + "/kestrovpx",
                                                   documents,
                                                   "",
                                                   "",
                                                   "NA",
                                                   description,
                                                   c.locale};
        EXPECT_EQ(FakeCore().start_args, expected);
    }
}

TEST_F(BridgeTest, AFailedStartShowsNothingAndStillStopsTheCore) {
    FakeCore().start_result = 0;
    EXPECT_EQ(Run(), kExitFailed);
    const std::vector<std::string>& calls = FakeCore().calls;
    const std::vector<std::string> tail(calls.end() - 3, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Start", "Shutdown null", "SetLogStream null"}));
}

TEST_F(BridgeTest, ProductFolderIsMadeBeforeTheStart) {
    ASSERT_EQ(Run(), kExitOk);
    struct stat info {};
    EXPECT_EQ(::stat((Base() + "/Documents/KestrovPX").c_str(), &info), 0);
    // The bookmark store of granted folders is configuration, not a document.
    EXPECT_EQ(::stat((Config() + "/kestrovpx/bookmark").c_str(), &info), 0);
    EXPECT_NE(::stat((Base() + "/Documents/KestrovPX/bookmark").c_str(), &info), 0);
    // The caches folder is the core's to make (and to delete); the cache
    // home it goes into is there.
    EXPECT_EQ(::stat(CachesParent().c_str(), &info), 0);
    EXPECT_NE(::stat((CachesParent() + "/kestrovpx").c_str(), &info), 0);
}

TEST_F(BridgeTest, ASignalStopsTheRun) {
    // Raised while SIGTERM is blocked: it waits on the host's signalfd. The
    // long run time is never reached.
    FakeCore().on_surface = [] { ::raise(SIGTERM); };
    ASSERT_EQ(Run({"--run-ms", "600000"}), kExitOk);
    EXPECT_NE(Log().find("stopping"), std::string::npos) << Log();
    EXPECT_EQ(FakeCore().calls.back(), "SetLogStream null");
    // The mask is the caller's again: nothing stays blocked.
    sigset_t mask;
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &mask), 0);
    EXPECT_FALSE(sigismember(&mask, SIGTERM));
}

TEST_F(BridgeTest, FlagsNotServedYetAndBadOnesTouchNoCore) {
    const std::vector<std::vector<std::string>> refused = {
        {"--no-gui", "--size", "480x800"},
        {"--headless", "--size", "0x800"},
        {"--headless", "--size", "480"},
        {"--no-gui", "--shot", "screen.png"},
        {"--no-gui", "--script", "input.txt"},
        {"--no-gui", "--bogus"},
        {"--no-gui", "--run-ms", "-1"},
        {"--no-gui", "--run-ms", "12x"},
        {"--no-gui", "--run-ms"},
        {"--no-gui", "--base", ""},
        {"--no-gui", "--route-mask", "4294967296"},
        {"--no-gui", "--audio", "pulse"},
        {"--no-gui", "--audio", "file:"},
        {"--no-gui", "--audio", "file:/nonexistent-folder/out.wav"},
        {"--no-gui", "--loop", "maybe"},
        {"--no-gui", "--loop"},
        {"--no-gui", "--rate", "0"},
        {"--no-gui", "--rate", "3072001"},
        {"--no-gui", "--window"},
        {"--no-gui=1"},
    };
    for (const auto& words : refused) {
        std::string line;
        for (const auto& w : words) line += w + " ";
        SCOPED_TRACE(line);
        ResetFakeCore();
        EXPECT_EQ(RunWords(words), kExitFailed);
        EXPECT_TRUE(FakeCore().calls.empty());
    }
}

TEST_F(BridgeTest, KeyHandedToTheDatabaseIsTheInstallsFile) {
    ASSERT_EQ(Run(), kExitOk);
    const kestrov::testing::Bytes stored =
        kestrov::testing::ReadFile(Config() + "/kestrovpx/value-cipher.key");
    ASSERT_EQ(stored.size(), 32u);
    EXPECT_EQ(FakeCore().cipher_key, stored);
    EXPECT_EQ(Log().find("value-cipher key handed"), Log().rfind("value-cipher key handed"));
}

TEST_F(BridgeTest, ADamagedKeyStopsTheStartAndStaysAsItIs) {
    std::filesystem::create_directories(Config() + "/kestrovpx");
    ASSERT_TRUE(kestrov::testing::WriteFile(Config() + "/kestrovpx/value-cipher.key",
                                            std::string("short")));
    EXPECT_EQ(Run(), kExitFailed);
    for (const std::string& call : FakeCore().calls) EXPECT_NE(call, "Start");
    EXPECT_EQ(kestrov::testing::ReadFile(Config() + "/kestrovpx/value-cipher.key").size(), 5u);
}

}  // namespace
}  // namespace ovix::mp::host::testing
