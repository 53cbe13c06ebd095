// A child process saves a test-only settings area in a loop, alternating the
// static transaction and a "settings" named transaction, and reports each
// commit on a pipe; it is killed with SIGKILL at a random moment. Afterwards
// the sqlite3 tool finds the file intact and the last reported commit (or the
// one after it, committed but not yet reported) in the row.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>

#include "settings/data_text.h"
#include "settings/setting_areas.h"
#include "settings/settings_store.h"
#include "settings_test_support.h"

namespace ovix::mp::settings {
namespace {

constexpr char kRow[] = "SETTING__KILL_TEST";
constexpr int kRuns = 50;
uint32_t g_counter = 0;

bool WriteCounter(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    SettingTextWriter w;
    w.AddUInt32("Counter", g_counter).AddText("Pad", std::string(512, ':'));
    return WriteSettingRow(connection, transaction, kRow, 1, w.Text());
}

[[noreturn]] void SaveForever(const std::string& path, int report) {
    testing::Connection db(path);
    if (db.get() == nullptr) _exit(2);
    InstallSettingArea(kAreaNone, {kRow, 1, ELoadPass::kFirst, &WriteCounter, nullptr});
    for (g_counter = 1;; ++g_counter) {
        bool saved;
        if (g_counter % 2 == 0) {
            saved = SaveSettingAreas(db.get(), 1u << kAreaNone, nullptr);
        } else {
            auto t = sql::BeginNamedTransaction(db.get(), "settings");
            saved = t && SaveSettingAreas(db.get(), 1u << kAreaNone, t.get()) &&
                    sql::CommitNamedTransaction(t.get()) == sql::result::ok;
        }
        if (!saved) _exit(3);
        if (write(report, &g_counter, sizeof g_counter) != sizeof g_counter) _exit(4);
    }
}

TEST(SettingsKilledWriter, EveryReportedCommitSurvives) {
    kestrov::testing::TempDir dir("settings-kill");
    std::mt19937 random(31);
    for (int run = 0; run < kRuns; ++run) {
        const std::string path = dir.File("run" + std::to_string(run) + ".db");
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            SaveForever(path, fds[1]);
        }
        close(fds[1]);
        // Wait for a random number of reports, then kill while it writes.
        const uint32_t wanted = 1 + random() % 20;
        uint32_t last = 0, value = 0;
        while (last < wanted && read(fds[0], &value, sizeof value) == sizeof value) last = value;
        usleep(random() % 1000);
        kill(child, SIGKILL);
        while (read(fds[0], &value, sizeof value) == sizeof value) last = value;
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "run " << run << " child ended by itself: " << status;
        ASSERT_GT(last, 0u) << "run " << run;

        // One run of the tool: the check's answer, then the row.
        const std::string out = testing::Cli(
            path, std::string("PRAGMA integrity_check; SELECT data FROM settings WHERE name = '") +
                      kRow + "';");
        ASSERT_EQ(out.substr(0, 3), "ok\n") << "run " << run << ": " << out;
        const std::string row = out.substr(3);
        std::string counter;
        ASSERT_TRUE(FindSettingValue(row, "Counter", counter)) << row;
        const uint32_t stored = ReadSettingUInt32(counter);
        EXPECT_TRUE(stored == last || stored == last + 1)
            << "run " << run << ": reported " << last << ", stored " << stored;
    }
}

}  // namespace
}  // namespace ovix::mp::settings
