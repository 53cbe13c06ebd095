// The pause before a wrong password is answered: the policy by itself
// (failures of an address to its pause, other addresses apart, a good login
// and a quiet spell forgetting, the table bounded), then the server with
// curl on loopback: a wrong password is counted against curl's address, and
// the right one afterwards logs in and clears the count.
#include "ftpd/login_delays.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "ftp_test_support.h"

namespace ftp_srv_impl::testing {
namespace {

constexpr uint16_t kDelaysPort = 22321;
constexpr uint32_t kDelaysPassiveFirst = 41100;

uint32_t Ipv4(const char* text) {
    in_addr address{};
    ::inet_pton(AF_INET, text, &address);
    return address.s_addr;
}

// The server's clock: the monotonic one, in ms.
int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TEST(FtpLoginDelays, FailuresOfAnAddressDoubleItsPauseUpToTheCeiling) {
    CLoginDelays delays(500, 8000);
    const struct {
        uint32_t failures;
        uint32_t pause_ms;
    } cases[] = {{0, 0},    {1, 500},  {2, 1000}, {3, 2000},
                 {4, 4000}, {5, 8000}, {6, 8000}, {4000000000u, 8000}};
    for (const auto& c : cases) EXPECT_EQ(delays.DelayAfter(c.failures), c.pause_ms) << c.failures;

    const uint32_t guesser = Ipv4("10.99.0.2"), other = Ipv4("10.99.0.3");
    int64_t now = 1000;
    for (uint32_t n = 1; n <= 6; ++n)
        EXPECT_EQ(delays.Failed(guesser, now += 10), cases[n].pause_ms);
    EXPECT_EQ(delays.Failures(guesser, now), 6u);
    // Another address has its own count: its first failure has the first pause.
    EXPECT_EQ(delays.Failures(other, now), 0u);
    EXPECT_EQ(delays.Failed(other, now), 500u);
    // A good login forgets the address's failures, and only its own.
    delays.Succeeded(guesser);
    EXPECT_EQ(delays.Failures(guesser, now), 0u);
    EXPECT_EQ(delays.Failed(guesser, now), 500u);
    EXPECT_EQ(delays.Failures(other, now), 1u);
    // A quiet spell forgets them too; a failure just before its end does not.
    EXPECT_EQ(delays.Failed(other, now + CLoginDelays::kForgetMs - 1), 1000u);
    now += CLoginDelays::kForgetMs - 1;
    EXPECT_EQ(delays.Failures(other, now + CLoginDelays::kForgetMs), 0u);
    EXPECT_EQ(delays.Failed(other, now + CLoginDelays::kForgetMs), 500u);
}

TEST(FtpLoginDelays, TheTableStaysBoundedAndNoPauseMeansNone) {
    CLoginDelays delays(500, 8000);
    // One address fails first, then more than the table holds: the first
    // (the one that failed longest ago) made room, the latest are kept.
    const uint32_t first = Ipv4("192.0.2.1");
    delays.Failed(first, 1);
    delays.Failed(first, 2);
    for (uint32_t i = 0; i < CLoginDelays::kAddresses; ++i)
        delays.Failed(htonl(0x0A000000 + i), 10 + i);
    EXPECT_EQ(delays.Remembered(), CLoginDelays::kAddresses);
    EXPECT_EQ(delays.Failures(first, 1000), 0u);
    EXPECT_EQ(delays.Failures(htonl(0x0A000000 + CLoginDelays::kAddresses - 1), 1000), 1u);

    // A first pause of 0 never pauses, however many failures.
    CLoginDelays none(0, 8000);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(none.Failed(first, i), 0u);
    EXPECT_EQ(none.Failures(first, 10), 10u);
}

TEST(FtpLoginDelays, CurlsWrongPasswordIsCountedAndTheRightOneLogsInAndClearsIt) {
    if (Shell("command -v curl") != 0) GTEST_SKIP() << "curl is missing";
    ScratchTree tree;
    std::unique_ptr<CFtpServer> server = StartServer(tree.home(), kDelaysPort, kDelaysPassiveFirst);
    ASSERT_NE(server, nullptr);
    server->LoginDelays().SetDelays(500, 8000);
    const std::string url = "ftp://127.0.0.1:" + std::to_string(kDelaysPort) + "/";
    const uint32_t loopback = Ipv4("127.0.0.1");
    std::string out;
    // curl's 67: the login was refused.
    EXPECT_EQ(Shell(std::string("curl -sS --max-time 30 --user ") + kUser + ":not-" + kPassword +
                        " " + url,
                    &out),
              67)
        << out;
    EXPECT_EQ(server->LoginDelays().Failures(loopback, SteadyMs()), 1u);
    // The right password logs in, lists the home and clears the address.
    EXPECT_EQ(
        Shell(std::string("curl -sS --max-time 30 --user ") + kUser + ":" + kPassword + " " + url,
              &out),
        0)
        << out;
    EXPECT_NE(out.find("small.txt"), std::string::npos) << out;
    EXPECT_EQ(server->LoginDelays().Failures(loopback, SteadyMs()), 0u);
    EXPECT_TRUE(WaitForSessions(*server, 0));
}

}  // namespace
}  // namespace ftp_srv_impl::testing
