// The wake timer in the real program, headless, in the Europe/Berlin zone
// under faketime (the clock starting at the moment given and running on):
// a stored armed row with the time -5 and the play time -9 arms nothing;
// the dialog opened on the Saturday evening before the clocks go forward,
// a bad time typed into its clock (it shows a time of the day), then 6:00
// typed and moved to 07:00 by the hour's arrow, Monday switched off (Sundays
// stay), Done:
// the host is asked for the system alarm at 07:00, the alarm's moment is
// what GNU date makes of the Sunday at seven, and the "SETTING__WAKE" row
// reads back (sqlite3) with the time, the weekdays and the alarm armed, the
// list reference and use-type switch as they were stored. Started on that
// Sunday ten seconds before seven, side by side: with Sundays chosen the
// alarm rings at seven (to the second), the interface shows, playback
// resumes without an input opened and the alarm is armed for the Monday at
// seven; with Monday to Saturday it only arms for the Monday. A player muted
// before the Sunday's alarm is unmuted by its ringing: the 440 Hz tone it
// resumes sounds in OUT.wav after the ring (numpy's level), silent from the
// mute to the ring.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"
#include "x_display.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace wake_timer_run {

namespace kt = kestrov::testing;

constexpr char kZone[] = "Europe/Berlin";
// The wake action's line: playback resumes, or there is nothing to play.
constexpr char kWakePlays[] = "wake alarm: playback resumes";
constexpr char kWakeNothing[] = "wake alarm: nothing to play";
constexpr int kWakeRunMs = 60000;

int64_t BerlinSays(const std::string& local) {
    std::string out;
    EXPECT_TRUE(
        kt::RunCapture({"env", std::string("TZ=") + kZone, "date", "-d", local, "+%s"}, out))
        << local;
    return out.empty() ? 0 : std::stoll(out);
}

std::string FaketimeProgram() {
    std::string out;
    if (!kt::RunCapture({"sh", "-c", "command -v faketime"}, out)) return {};
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// The headless command line of `script` in the sandbox, the program started
// under faketime from `start` (local time in the zone) and in the zone.
std::vector<std::string> WakeCommand(const ProgramSandbox& box, const std::string& faketime,
                                     const std::string& start, const std::string& script,
                                     const std::string& audio = "null") {
    std::vector<std::string> argv =
        HeadlessCommand(box, {"--size", "480x800", "--audio", audio, "--script", script, "--run-ms",
                              std::to_string(kWakeRunMs), "--log", box.Log()});
    size_t program = 0;
    while (program < argv.size() && argv[program] != KESTROVPX_PROGRAM) ++program;
    // Only the wall clock is moved: the frame clock and the run's bound
    // keep the system's monotonic time.
    const std::vector<std::string> before = {std::string("TZ=") + kZone,
                                             "FAKETIME_DONT_FAKE_MONOTONIC=1",
                                             "FAKETIME_FORCE_MONOTONIC_FIX=0",
                                             faketime,
                                             "-f",
                                             "@" + start};
    argv.insert(argv.begin() + static_cast<std::ptrdiff_t>(program), before.begin(), before.end());
    return argv;
}

// libfaketime itself, for a program that must be the process its driver
// stops: the faketime program forks it and waits, so a signal to it would
// leave the program running. Empty when not installed.
std::string FaketimeLibrary() {
    std::string out;
    if (!kt::RunCapture({"sh", "-c", "ls /usr/lib/*/faketime/libfaketime.so.1 | head -n 1"}, out))
        return {};
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// The Sunday's run in a window under an X server of its own, the program's
// clock starting at `start` as WakeCommand's does: the window is unmapped
// (what minimising comes to without a window manager) before the alarm, and
// the driver says whether the ringing mapped it again ("viewable: 1"), then
// stops the program once the alarm is armed for `next` ("exit N").
std::vector<std::string> WindowedWakeCommand(const ProgramSandbox& box, const std::string& library,
                                             const std::string& start, int64_t next) {
    const std::string driver = box.root.File("driver.sh");
    WriteText(driver, kXStart + kAwaitSurface + kLogWaits +
                          "xdotool windowunmap --sync \"$id\"\n"
                          "await 'onAppVisible: NO' 0\n"
                          "shown=$(seen 'onAppVisible: YES')\n"
                          "await 'wake alarm rang at' 0\n"
                          "await 'the window is restored and raised' 0\n"
                          "await 'onAppVisible: YES' $shown\n"
                          "echo \"viewable: $(xdotool search --onlyvisible --name '^KestrovPX$' |"
                          " grep -c -x \"$id\")\"\n"
                          "await 'wake alarm armed for " +
                          std::to_string(next) + "' 0\n" + kXStop);
    return UnderOwnXServer(
        box.root.path(), "1024x1024x24",
        {"sh", driver, box.Log(), "env", std::string("TZ=") + kZone,
         "FAKETIME_DONT_FAKE_MONOTONIC=1", "FAKETIME_FORCE_MONOTONIC_FIX=0", "FAKETIME=@" + start,
         "LD_PRELOAD=" + library, KESTROVPX_PROGRAM, "--window", "--audio", "null", "--run-ms",
         std::to_string(kWakeRunMs), "--log", box.Log()});
}

// The number after `prefix` on the first log line holding it after `from`;
// -1 when none does.
int64_t LoggedNumber(const std::string& log, const std::string& prefix, size_t from = 0) {
    const size_t at = log.find(prefix, from);
    if (at == std::string::npos) return -1;
    return std::strtoll(log.c_str() + at + prefix.size(), nullptr, 10);
}

// The stamp (seconds) of the first log line holding `text`; -1 when none does.
double LoggedStamp(const std::string& log, const std::string& text) {
    const size_t at = log.find(text);
    if (at == std::string::npos) return -1;
    const size_t line = log.rfind('\n', at);
    const size_t open = line == std::string::npos ? 0 : line + 1;
    if (open >= log.size() || log[open] != '[') return -1;
    return std::strtod(log.c_str() + open + 1, nullptr);
}

constexpr char kStoredWake[] =
    "INSERT OR REPLACE INTO settings (name, version, data) VALUES ('SETTING__WAKE', 2, "
    "'Active:%d;Time:%d;Type:1;UseType:1;Weekdays:%d;Duration:%d;VolumeCtrl:0;Volume:-6;"
    "GroupType:5;GroupGUID:77;')";

void StoreWake(const std::string& db, int active, int time, int weekdays, int duration) {
    char sql[512];
    std::snprintf(sql, sizeof sql, kStoredWake, active, time, weekdays, duration);
    Sqlite(db, sql);
}

TEST(WakeTimerRun, DoneArmsSevenOnSundayAndTheAlarmRingsOnlyOnAChosenDay) {
    KESTROV_SKIP_UNDER_SANITIZERS("the in-process wake timer tests drive this code");
    const std::string faketime = FaketimeProgram();
    if (faketime.empty()) GTEST_SKIP() << "faketime is not installed (scripts/install-deps.sh)";
    ProgramSandbox done("wake-done"), sunday("wake-sunday"), weekday("wake-weekday"),
        muted("wake-muted");
    for (const ProgramSandbox* box : {&done, &sunday, &weekday, &muted})
        ASSERT_TRUE(box->root.ok());
    const std::string tone = ToneMusic(muted, "60");
    ASSERT_FALSE(tone.empty());
    const std::vector<bool> first = RunSideBySide(
        {FirstStartRun(done, {"--audio", "null"}), FirstStartRun(sunday, {"--audio", "null"}),
         FirstStartRun(weekday, {"--audio", "null"}),
         FirstStartRun(muted, {"--audio", "null", "--music", tone})});
    for (bool ok : first) ASSERT_TRUE(ok);
    // An armed row with a time below zero arms nothing; the dialog wraps it
    // and clamps the negative play time to no automatic stop.
    StoreWake(LibraryDatabase(done), 1, -5, 65, -9);
    StoreWake(LibraryDatabase(sunday), 1, 25200, 64, -1);
    StoreWake(LibraryDatabase(weekday), 1, 25200, 63, -1);
    StoreWake(LibraryDatabase(muted), 1, 25200, 64, -1);

    const int64_t sundaySeven = BerlinSays("2027-03-28 07:00");
    const int64_t mondaySeven = BerlinSays("2027-03-29 07:00");
    // The clock's editor (a tap on the clock, the entry's clear and done at
    // the top): a bad time first, then 6:00; the hour's up arrow; the Monday
    // switch; Done.
    const std::string doneSteps = done.root.File("steps.txt");
    const std::string bad = done.root.File("bad.txt");
    const auto typed = [](const std::string& text) {
        return "tap 240 458\nframes 30\ntap 300 92\nframes 10\ntext \"" + text +
               "\"\nframes 10\ntap 420 92\nframes 30\n";
    };
    WriteText(doneSteps, "frames 30\ndialog WAKE-TIMER\nframes 10\n" + typed("-2147483648:00") +
                             "dump " + ScriptWord(bad) + "\n" + typed("6:00") +
                             "tap 180 385\nframes 5\ntap 57 282\nframes 5\ntap 373 768\n"
                             "await \"wake alarm armed for\"\nframes 5\n");
    const std::string rings = "await \"wake alarm rang at\"\nawait \"wake alarm armed for " +
                              std::to_string(mondaySeven) + "\"\n";
    const std::string passes = "await \"wake alarm passed at\"\nawait \"wake alarm armed for " +
                               std::to_string(mondaySeven) + "\"\n";
    const std::string sundaySteps = sunday.root.File("steps.txt");
    const std::string weekdaySteps = weekday.root.File("steps.txt");
    WriteText(sundaySteps, rings);
    // Then, in the settings, the alarm switched off on its row and the row's
    // dialog opened: its Done arms the alarm again, and the row's switch,
    // under the dialog, shows it.
    const std::string settingsTree = weekday.root.File("settings.txt");
    WriteText(weekdaySteps, passes +
                                "dialog SETTINGS\nframes 30\ntap 437 339\nframes 10\n"
                                "tap 150 339\nframes 30\ntap 373 768\n"
                                "await \"wake alarm armed for\"\nframes 10\ndump " +
                                ScriptWord(settingsTree) + "\n");
    // Muted at once; the ringing ten seconds on, and a second and a half of
    // what it brings.
    const std::string mutedSteps = muted.root.File("steps.txt");
    const std::string mutedWav = muted.root.File("out.wav");
    WriteText(mutedSteps, "frames 5\ncmd 5 0 1 0 0\nawait \"wake alarm rang at\"\nframes 90\n");
    for (const ProgramSandbox* box : {&done, &sunday, &weekday, &muted})
        std::filesystem::remove(box->Log());
    // Side by side, each bounded: a program that never ends fails the test.
    const struct {
        const ProgramSandbox* box;
        const char* start;
        std::string steps;
    } runs[] = {{&done, "2027-03-27 22:00:00", doneSteps},
                {&sunday, "2027-03-28 06:59:50", sundaySteps},
                {&weekday, "2027-03-28 06:59:50", weekdaySteps},
                {&muted, "2027-03-28 06:59:50", mutedSteps}};
    // The Sunday's in a window when it can.
    const std::string library = FaketimeLibrary();
    const bool windowed = MissingXTools(false) == nullptr && !library.empty();
    std::vector<pid_t> pids;
    for (const auto& r : runs) {
        const bool window = windowed && r.box == &sunday;
        pids.push_back(
            StartProgram(window ? WindowedWakeCommand(*r.box, library, r.start, mondaySeven)
                                : WakeCommand(*r.box, faketime, r.start, r.steps,
                                              r.box == &muted ? "file:" + mutedWav : "null"),
                         window ? DrawingEnvironment(*r.box, true) : r.box->Environment(),
                         r.box->cwd, r.box->root.File("o.txt"), r.box->root.File("e.txt")));
    }
    std::vector<bool> ran;
    for (pid_t pid : pids) {
        const int status = WaitBounded(pid, kWakeRunMs + 30000);
        ran.push_back(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // Done: the alarm at seven on the Sunday, by the calendar.
    const std::string doneLog = ReadWholeFile(done.Log());
    EXPECT_TRUE(ran[0]) << doneLog;
    EXPECT_NE(doneLog.find("callback 20 wake alarm at 07:00"), std::string::npos) << doneLog;
    EXPECT_EQ(LoggedNumber(doneLog, "wake alarm armed for "), sundaySeven) << doneLog;
    // The bad time wrapped into the day: the clock shows a time of day.
    std::string shown;
    for (const SDumpedObject& o : ReadObjectTree(bad))
        if (o.name == "Lbl[TIME]" && o.has_text && !o.text.empty()) shown = o.text;
    ASSERT_EQ(shown.size(), 5u) << shown;
    EXPECT_EQ(shown[2], ':') << shown;
    const int hours = std::atoi(shown.substr(0, 2).c_str());
    const int minutes = std::atoi(shown.substr(3).c_str());
    EXPECT_TRUE(hours >= 0 && hours <= 24 && minutes >= 0 && minutes < 60) << shown;
    const std::string row =
        Sqlite(LibraryDatabase(done), "SELECT data FROM settings WHERE name = 'SETTING__WAKE'");
    for (const char* part : {"Active:1;", "Time:25200;", "Weekdays:64;", "UseType:1;",
                             "GroupType:5;", "GroupGUID:77;", "Duration:-1;"})
        EXPECT_NE(row.find(part), std::string::npos) << part << " in " << row;

    // Sundays chosen: rings at seven to the second, then armed for Monday.
    const std::string sundayLog = ReadWholeFile(sunday.Log());
    EXPECT_TRUE(ran[1]) << sundayLog;
    EXPECT_EQ(LoggedNumber(sundayLog, "wake alarm armed for "), sundaySeven) << sundayLog;
    const int64_t rang = LoggedNumber(sundayLog, "wake alarm rang at ");
    EXPECT_GE(rang, sundaySeven) << sundayLog;
    EXPECT_LE(rang, sundaySeven + 1) << sundayLog;
    const size_t rangAt = sundayLog.find("wake alarm rang at ");
    EXPECT_NE(sundayLog.find("wake alarm: the interface shows", rangAt), std::string::npos)
        << sundayLog;
    EXPECT_TRUE(sundayLog.find(kWakePlays, rangAt) != std::string::npos ||
                sundayLog.find(kWakeNothing, rangAt) != std::string::npos)
        << sundayLog;
    // The alarm never records: no input is opened.
    EXPECT_EQ(sundayLog.find("recorder: recording"), std::string::npos) << sundayLog;
    EXPECT_EQ(LoggedNumber(sundayLog, "wake alarm armed for ", rangAt), mondaySeven) << sundayLog;
    // In a window hidden before seven, the ringing brings the window back.
    if (windowed) {
        const std::string driven = ReadWholeFile(sunday.root.File("o.txt"));
        EXPECT_NE(driven.find("viewable: 1\n"), std::string::npos) << driven << sundayLog;
        EXPECT_NE(driven.find("exit 0\n"), std::string::npos) << driven << sundayLog;
    }

    // Monday to Saturday: it passes and only arms again.
    const std::string weekdayLog = ReadWholeFile(weekday.Log());
    EXPECT_TRUE(ran[2]) << weekdayLog;
    const size_t passedAt = weekdayLog.find("wake alarm passed at ");
    ASSERT_NE(passedAt, std::string::npos) << weekdayLog;
    EXPECT_EQ(LoggedNumber(weekdayLog, "wake alarm armed for ", passedAt), mondaySeven)
        << weekdayLog;
    EXPECT_EQ(weekdayLog.find(kWakePlays), std::string::npos) << weekdayLog;
    EXPECT_EQ(weekdayLog.find(kWakeNothing), std::string::npos) << weekdayLog;
    EXPECT_EQ(weekdayLog.find("wake alarm rang at"), std::string::npos) << weekdayLog;
    // The settings' wake row: its switch (the button right of its name) on.
    const std::vector<SDumpedObject> tree = ReadObjectTree(settingsTree);
    int wakeSwitch = -1;
    bool inRow = false;
    for (const SDumpedObject& o : tree) {
        if (o.has_text && o.text == "Timer: Start") inRow = true;
        if (inRow && o.kind == "button" && o.box[0] > 240) {
            wakeSwitch = o.state;
            break;
        }
    }
    EXPECT_EQ(wakeSwitch, 2) << ReadWholeFile(settingsTree);

    // Muted before the alarm: the ringing unmutes, and the tone it resumes
    // is heard; from the mute's fade to the ring the output stays silent.
    const std::string mutedLog = ReadWholeFile(muted.Log());
    EXPECT_TRUE(ran[3]) << mutedLog;
    EXPECT_NE(mutedLog.find("wake alarm: the output is unmuted"), std::string::npos) << mutedLog;
    EXPECT_NE(mutedLog.find(kWakePlays), std::string::npos) << mutedLog;
    const double opened = LoggedStamp(mutedLog, "APP_SetOutputDriver(file");
    const double mutedAt = LoggedStamp(mutedLog, "script line 2: cmd 5");
    const double rangStamp = LoggedStamp(mutedLog, "wake alarm rang at ");
    ASSERT_TRUE(opened >= 0 && mutedAt > opened && rangStamp > mutedAt + 3) << mutedLog;
    const std::vector<double> levels = TenthLevels(mutedWav);
    const auto tenth = [&](double stamp) { return static_cast<size_t>((stamp - opened) * 10); };
    // A second of slack each side of the two moments the log gives.
    ASSERT_GT(levels.size(), tenth(rangStamp) + 10) << mutedLog;
    for (size_t i = tenth(mutedAt) + 10; i < tenth(rangStamp) - 10; ++i)
        EXPECT_LT(levels[i], -80.0) << "tenth " << i << " sounds while muted";
    size_t loud = 0;
    for (size_t i = tenth(rangStamp) + 5; i < levels.size(); ++i) loud += levels[i] > -20.0;
    EXPECT_GE(loud, 5u) << "the tone after the ring is silent\n" << mutedLog;
}

}  // namespace wake_timer_run
}  // namespace ovix::mp::host::testing
