// A test that runs in one zone gives the process's zone back: the zone it
// had, or none where TZ was unset, with the local time read again each way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "kestrov/testing.h"

namespace kt = kestrov::testing;

namespace {

constexpr std::time_t kWhen = 1711846800;  // 2024-03-31 01:00 UTC, Berlin's change to summer time

// The local hour at kWhen as this process reads it.
int LocalHour() {
    std::tm local{};
    ::localtime_r(&kWhen, &local);
    return local.tm_hour;
}

// The hour date gives at kWhen with TZ as `zone` sets it (no zone: unset).
int DateHour(const std::optional<std::string>& zone) {
    std::string out;
    const std::vector<std::string> env = zone ? std::vector<std::string>{"env", "TZ=" + *zone}
                                              : std::vector<std::string>{"env", "-u", "TZ"};
    std::vector<std::string> argv = env;
    argv.insert(argv.end(), {"date", "-d", "@" + std::to_string(kWhen), "+%H"});
    EXPECT_TRUE(kt::RunCapture(argv, out));
    return std::stoi(out);
}

TEST(TimeZoneScope, TheZoneHoldsWhileTheScopeLivesAndTheOneBeforeComesBack) {
    std::optional<std::string> own;
    if (const char* tz = std::getenv("TZ")) own = tz;
    for (const std::optional<std::string>& before :
         {std::optional<std::string>("Asia/Tokyo"), std::optional<std::string>()}) {
        SCOPED_TRACE(before.value_or("(unset)"));
        if (before)
            ::setenv("TZ", before->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        {
            const kt::TimeZoneScope zone("Europe/Berlin");
            ASSERT_NE(std::getenv("TZ"), nullptr);
            EXPECT_EQ(std::string(std::getenv("TZ")), "Europe/Berlin");
            EXPECT_EQ(LocalHour(), DateHour("Europe/Berlin"));
        }
        const char* after = std::getenv("TZ");
        EXPECT_EQ(after != nullptr, before.has_value());
        if (after != nullptr && before) {
            EXPECT_EQ(std::string(after), *before);
        }
        EXPECT_EQ(LocalHour(), DateHour(before));
    }
    if (own)
        ::setenv("TZ", own->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
