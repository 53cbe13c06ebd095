// The callbacks as the core meets them while the host runs: the answers of
// the slots served now, the commands the keyboard and setting changes send,
// what the log keeps of typed text, and addresses opened through xdg-open.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "linux/host_app.h"
#include "linux/platform_actions.h"
#include "linux/platform_callbacks.h"
#include "linux/platform_state.h"

namespace ovix::mp::host::testing {
namespace {

using CallbacksTest = HostFixture;

// The commands recorded from `from` on.
std::vector<std::string> CommandsSince(size_t from) {
    std::vector<std::string> commands;
    const auto& calls = FakeCore().calls;
    for (size_t i = from; i < calls.size(); ++i) {
        if (calls[i].rfind("Command ", 0) == 0) commands.push_back(calls[i]);
    }
    return commands;
}

TEST_F(CallbacksTest, SlotsAnswerAsThisHostServesThem) {
    struct Answers {
        int32_t music = -1, granted = -1, other = -1, no_out = -1;
        IMPMediaDBConnection* out = nullptr;
        bool record = false;
        intptr_t rating = 0;
        int32_t pasteboard = -1;
        float volume = -1.0f, volume_after = -1.0f;
        SPlatformPointerPair message{&message, &message};
    } got;
    FakeCore().on_surface = [&got] {
        auto media = Cell<GetMediaDbConnectionFn>(kCallbackGetMediaDbConnection);
        SMediaDbConnectionId id{kMediaDbMusicLibraryId, kMediaDbConnectionVersion,
                                kMediaDbConnectionFamily};
        got.music = media(&id, &got.out);
        id.id = kMediaDbGrantedFoldersId;
        got.granted = media(&id, &got.out);
        // The granted folders are always served (none granted here).
        if (got.out != nullptr) got.out->Release();
        got.out = nullptr;
        id.id = 0x12345678;
        got.other = media(&id, &got.out);
        id.id = kMediaDbMusicLibraryId;
        got.no_out = media(&id, nullptr);
        got.record = Cell<HasRecordPermissionFn>(kCallbackHasRecordPermission)();
        got.rating = Cell<RatingChangedFn>(kCallbackRatingChanged)(77, "/music/a.flac", 4);
        const char* text = nullptr;
        got.pasteboard = Cell<GetPasteboardTextFn>(kCallbackGetPasteboardText)(&text);
        got.volume = Cell<GetSystemVolumeFn>(kCallbackGetSystemVolume)();
        Cell<SetSystemVolumeFn>(kCallbackSetSystemVolume)(0.25f);
        got.volume_after = Cell<GetSystemVolumeFn>(kCallbackGetSystemVolume)();
        got.message = Cell<PostUiMessageFn>(kCallbackPostUiMessage)("UI_CLEAR_SCREEN", "");
    };
    ASSERT_EQ(Run(), kExitOk);
    EXPECT_EQ(got.music, kMediaDbNotFound);
    EXPECT_EQ(got.granted, kMediaDbFound);
    EXPECT_EQ(got.other, kMediaDbNotFound);
    EXPECT_EQ(got.no_out, kMediaDbNoSlot);
    EXPECT_EQ(got.out, nullptr);
    EXPECT_TRUE(got.record);
    EXPECT_EQ(got.rating, 77);
    EXPECT_EQ(got.pasteboard, 0);
    EXPECT_EQ(got.message.first, nullptr);
    EXPECT_EQ(got.message.second, nullptr);
    // The system volume is the host's: full at the start, then what the core set.
    EXPECT_EQ(got.volume, 1.0f);
    EXPECT_EQ(got.volume_after, 0.25f);
    // The empty slots are not this host's.
    for (int32_t slot : {4, 7, 8}) EXPECT_EQ(FakeCore().cells[slot], nullptr) << slot;
}

TEST_F(CallbacksTest, SlotsWithoutAServiceHereLogWhatTheyWereGiven) {
    struct Case {
        const char* name;
        int32_t slot;
        std::function<void()> call;
        const char* line;  // the line the call writes
    };
    const std::vector<Case> cases = {
        {"setting", kCallbackSettingChanged,
         [] { Cell<SettingChangedFn>(kCallbackSettingChanged)("NoMusicBackup"); },
         "callback 5 setting changed: NoMusicBackup\n"},
        {"artwork with bytes", kCallbackLockScreenArtwork,
         [] {
             const char png[] = "\x89PNG";
             Cell<LockScreenArtworkFn>(kCallbackLockScreenArtwork)("/art/cover.png", png, 4);
         },
         "callback 15 artwork: /art/cover.png, 4 bytes"},
        {"artwork without a path", kCallbackLockScreenArtwork,
         [] { Cell<LockScreenArtworkFn>(kCallbackLockScreenArtwork)(nullptr, nullptr, 9); },
         "callback 15 artwork: no path, 0 bytes"},
        {"wake alarm on", kCallbackScheduleWakeAlarm,
         [] { Cell<ScheduleWakeAlarmFn>(kCallbackScheduleWakeAlarm)(1, 7, 5); },
         "callback 20 wake alarm at 07:05: no system alarm on this host\n"},
        {"wake alarm on again", kCallbackScheduleWakeAlarm,
         [] { Cell<ScheduleWakeAlarmFn>(kCallbackScheduleWakeAlarm)(1, 6, 30); },
         "callback 20 wake alarm at 06:30: no system alarm on this host\n"},
        {"wake alarm off", kCallbackScheduleWakeAlarm,
         [] { Cell<ScheduleWakeAlarmFn>(kCallbackScheduleWakeAlarm)(0, 0, 0); },
         "callback 20 wake alarm cancelled: no system alarm on this host\n"},
    };
    std::vector<std::string> missing;
    FakeCore().on_surface = [&] {
        for (const Case& c : cases) {
            if (FakeCore().cells[c.slot] == nullptr) {
                missing.push_back(c.name);
                continue;
            }
            c.call();
        }
    };
    ASSERT_EQ(Run(), kExitOk);
    EXPECT_EQ(missing, std::vector<std::string>{});
    const std::string log = Log();
    for (const Case& c : cases)
        EXPECT_NE(log.find(c.line), std::string::npos) << c.name << "\n" << log;
    // That no system alarm backs the wake alarm is said once, however often
    // it is armed.
    const std::string said = "not on Linux: a system wake alarm (";
    const size_t first = log.find(said);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(said, first + 1), std::string::npos) << log;
}

TEST_F(CallbacksTest, AKeyboardWithoutAViewClosesAndTypedTextStaysOutOfTheLog) {
    size_t from = 0;
    std::vector<std::string> commands;
    FakeCore().on_surface = [&] {
        from = FakeCore().calls.size();
        auto keyboard = Cell<ShowKeyboardFn>(kCallbackShowKeyboard);
        keyboard(1, 0, "hunter2");
        keyboard(0, 0, nullptr);
        commands = CommandsSince(from);
    };
    ASSERT_EQ(Run(), kExitOk);
    EXPECT_EQ(commands, (std::vector<std::string>{"Command 13 1 0 0 0"}));
    const std::string log = Log();
    EXPECT_EQ(log.find("hunter2"), std::string::npos);
    EXPECT_NE(log.find("text of 7 bytes"), std::string::npos) << log;
}

TEST_F(CallbacksTest, AKeyboardModelSendsTypedUnitsAndLogsThemByLength) {
    size_t from = 0;
    std::vector<std::string> commands;
    int hides = 0;
    FakeCore().on_surface = [&] {
        from = FakeCore().calls.size();
        {
            CKeyboardTextModel model(0, nullptr, MM_KeyboardHooks([&] { ++hides; }));
            model.OnTextInput("x");
            model.OnTextInput(" ");
            model.OnTextInput("y");
            model.OnBackspace();
            model.OnReturn();
            model.OnTextEditing("zq", 2, 0);
        }
        commands = CommandsSince(from);
        // Command 15's second argument is the address of the text's copy.
        for (std::string& command : commands) {
            if (command.rfind("Command 15 ", 0) == 0) command.resize(command.find(' ', 13));
        }
    };
    ASSERT_EQ(Run(), kExitOk);
    EXPECT_EQ(commands, (std::vector<std::string>{"Command 14 1 120 0 0", "Command 14 1 32 0 0",
                                                  "Command 14 1 121 0 0", "Command 16 1 -1 0 0",
                                                  "Command 14 1 10 0 0", "Command 15 5 5",
                                                  "Command 13 1 0 0 0"}));
    EXPECT_EQ(hides, 1);
    const std::string log = Log();
    EXPECT_EQ(log.find("a 120"), std::string::npos) << log;
    EXPECT_EQ(log.find("zq"), std::string::npos) << log;
    EXPECT_NE(log.find("command 14 flags 1: text of 1 unit"), std::string::npos) << log;
    EXPECT_NE(log.find("command 15 flags 5: text of 5 bytes"), std::string::npos) << log;
}

TEST_F(CallbacksTest, SettingChangesSendTheirCommands) {
    struct Case {
        const char* key;
        const char* value;  // the setting's stored text, or null for none
        std::vector<std::string> commands;
    };
    const std::vector<Case> cases = {
        {"LockScreenAArt", "TRUE", {"Command 28 1 0 0 0"}},
        {"LockScreenAArt", "1 and more", {"Command 28 1 0 0 0"}},
        {"LockScreenAArt", "yes", {}},
        {"LockScreenAArt", nullptr, {}},
        {"AudioFocus",
         "0",
         {"Command 0 5 0 0 0", "Command 0 65 0 0 0", "Command 21 1 6 0 0",
          "Command 11 1 0 0 1000"}},
        {"ProximityCtrl", "true", {}},
        {"FullScreen", "1", {}},
        {"Wallpaper", "1", {}},
        {"NoMusicBackup", "1", {}},
        {"SomethingElse", "1", {}},
    };
    std::vector<std::vector<std::string>> got;
    int32_t display_mode = -1;
    FakeCore().on_surface = [&] {
        auto changed = Cell<SettingChangedFn>(kCallbackSettingChanged);
        for (const Case& c : cases) {
            FakeCore().settings.erase(c.key);
            if (c.value != nullptr) FakeCore().settings[c.key] = c.value;
            const size_t from = FakeCore().calls.size();
            changed(c.key);
            got.push_back(CommandsSince(from));
        }
        FakeCore().settings["ForceDisplayMode"] = "3";
        changed("AutoRotate");
        display_mode = g_platform_state->forced_display_mode;
    };
    ASSERT_EQ(Run({"--route-mask", "6"}), kExitOk);
    ASSERT_EQ(got.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(got[i], cases[i].commands)
            << cases[i].key << " = " << (cases[i].value != nullptr ? cases[i].value : "none");
    EXPECT_EQ(display_mode, 3);
    // Booleans are read as at most 7 characters, the display mode as at most 31.
    const auto& calls = FakeCore().calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "GetSetting LockScreenAArt 8"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "GetSetting ForceDisplayMode 32"), calls.end());
}

TEST_F(CallbacksTest, ThePictureLeavingTheNowPlayingRecordIsPublishedAsItsComing) {
    // A picture's bytes, then the application logo (no file here) for a song
    // without one: both change the record's art address, and each change
    // posts the publish that tells the desktop's clients.
    struct Step {
        const char* path;
        bool bytes;
        bool url;  // a file address after it, else none
    };
    const Step steps[] = {{nullptr, true, true}, {"LOGO", false, false}, {"LOGO", false, false}};
    std::vector<std::pair<bool, size_t>> got;
    FakeCore().settings["LockScreenAArt"] = "1";
    FakeCore().on_surface = [&] {
        auto artwork = Cell<LockScreenArtworkFn>(kCallbackLockScreenArtwork);
        static const unsigned char kPicture[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0};
        for (const Step& step : steps) {
            g_platform_state->ui_events.Clear();
            artwork(step.path, step.bytes ? kPicture : nullptr, step.bytes ? sizeof kPicture : 0);
            got.emplace_back(
                !g_platform_state->now_playing.Snapshot().art_url.empty(),
                g_platform_state->ui_events.Queued() + g_platform_state->ui_events.ArmedDrains());
        }
    };
    ASSERT_EQ(Run({}), kExitOk);
    ASSERT_EQ(got.size(), std::size(steps));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, steps[i].url) << "step " << i;
        // The third step changes nothing and posts nothing.
        if (i < 2)
            EXPECT_GT(got[i].second, 0u) << "step " << i;
        else
            EXPECT_EQ(got[i].second, 0u) << "step " << i;
    }
}

TEST_F(CallbacksTest, OnlyWebAndMailAddressesReachXdgOpenAsItsOneArgument) {
    // A stand-in xdg-open on PATH that writes its argument count and arguments.
    const std::string bin = Dir().File("bin");
    const std::string record = Dir().File("xdg-open.record");
    std::filesystem::create_directories(bin);
    ASSERT_TRUE(kestrov::testing::WriteFile(
        bin + "/xdg-open",
        "#!/bin/sh\n{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } "
        ">> '" +
            record + "'\n"));
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    SetEnv("PATH", bin + ":/usr/bin:/bin");

    struct Case {
        const char* url;
        size_t started;
    };
    const Case cases[] = {
        {"javascript:x", 0},
        {"file:///etc/passwd", 0},
        {"-x", 0},
        {"--help", 0},
        {"", 0},
        {"https", 0},
        {"ftp://example.org/", 0},
        {"https://example.org/a\nb", 0},
        {"https://user:secret@example.org/a b?q=1&r=$(id);`id`", 1},
        {"HTTP://example.org/", 1},
        {"mailto:someone@example.org", 1},
    };
    std::vector<size_t> started;
    FakeCore().on_surface = [&] {
        auto open = Cell<OpenUrlFn>(kCallbackOpenUrl);
        for (const Case& c : cases) {
            open(c.url);
            started.push_back(g_platform_state->url_opener.WaitAll());
        }
    };
    ASSERT_EQ(Run(), kExitOk);
    std::string expected;
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(started[i], cases[i].started) << cases[i].url;
        if (cases[i].started != 0) expected += std::string("1\n") + cases[i].url + "\n";
    }
    const kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(record);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
    EXPECT_EQ(Log().find("secret"), std::string::npos);
}

}  // namespace
}  // namespace ovix::mp::host::testing
