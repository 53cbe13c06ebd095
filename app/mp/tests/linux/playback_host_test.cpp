// The host's part of playback against a core that records its calls: the
// output choice handed over before the start, the play command after it, the
// loop button pressed by --loop only while the mode read by name differs, the
// second play at the library's first update while nothing plays and no track
// was taken up, and one log line per track change.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "linux/host_app.h"

namespace ovix::mp::host::testing {
namespace {

using PlaybackHostTest = HostFixture;

// The calls from "SetOutputDriver" on that name the output or a command.
std::vector<std::string> PlaybackCalls() {
    std::vector<std::string> out;
    for (const std::string& call : FakeCore().calls) {
        if (call.rfind("SetOutputDriver", 0) == 0 || call == "Start" ||
            (call.rfind("Command ", 0) == 0 && call.rfind("Command 26 ", 0) != 0 &&
             call.rfind("Command 36 ", 0) != 0))
            out.push_back(call);
    }
    return out;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(PlaybackHostTest, OutputChoiceGoesToTheCoreBeforeTheStart) {
    const std::string wav = Dir().File("out.wav");
    struct Case {
        std::vector<std::string> words;
        std::string call;
    } cases[] = {
        {{}, "SetOutputDriver 0  0"},
        {{"--audio", "alsa"}, "SetOutputDriver 0  0"},
        {{"--audio=null", "--rate", "48000"}, "SetOutputDriver 1  48000"},
        {{"--audio", "file:" + wav, "--rate", "96000"}, "SetOutputDriver 2 " + wav + " 96000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ResetFakeCore();
        ASSERT_EQ(Run(c.words), kExitOk);
        const std::vector<std::string> calls = PlaybackCalls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[0], c.call);
        EXPECT_EQ(calls[1], "Start");
    }
    // The file is made before the start: a path that cannot be written stops
    // the program before the core is touched (see BridgeTest).
    EXPECT_TRUE(std::filesystem::exists(wav));
}

TEST_F(PlaybackHostTest, ARelativeOutputFileIsMadeAbsolute) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(Dir().path());
    const int code = Run({"--audio", "file:rel.wav"});
    std::filesystem::current_path(before);
    ASSERT_EQ(code, kExitOk);
    EXPECT_EQ(PlaybackCalls().front(), "SetOutputDriver 2 " + Dir().File("rel.wav") + " 0");
}

// The player's loop button as the core steps it: looping off turns on with
// the type kept; List, ListOnce, Track, Single, SingleNext, then looping off
// at List; Sequential stays; A-B sets looping by the argument.
void PressLoopButton(std::map<std::string, std::string>& settings, int32_t a) {
    static const std::map<std::string, std::pair<std::string, bool>> kNext = {
        {"List", {"ListOnce", true}},    {"ListOnce", {"Track", true}},
        {"Track", {"Single", true}},     {"Single", {"SingleNext", true}},
        {"SingleNext", {"List", false}}, {"Sequential", {"Sequential", true}},
    };
    std::string& loop = settings["Loop"];
    std::string& type = settings["Type"];
    if (type == "LoopAB") {
        loop = a != 0 ? "1" : "0";
    } else if (loop == "0") {
        loop = "1";
    } else {
        const auto& [next, on] = kNext.at(type);
        type = next;
        loop = on ? "1" : "0";
    }
    settings["LoopMode"] = loop == "1" ? type : "None";
}

TEST_F(PlaybackHostTest, PlayFollowsTheStartAndLoopPressesOnlyWhileTheModeDiffers) {
    ASSERT_EQ(Run(), kExitOk);
    EXPECT_EQ(PlaybackCalls(),
              (std::vector<std::string>{"SetOutputDriver 0  0", "Start", "Command 1 9 0 0 0"}));

    struct Case {
        const char* loop;
        const char* type;  // the kept loop type
        const char* asked;
        int presses;
        const char* loop_after;
        const char* mode_after;
    } cases[] = {
        // A new library's mode: one track plays and stops.
        {"1", "Single", "off", 2, "0", "None"},
        {"1", "Single", "on", 3, "1", "List"},
        // What a later run finds kept.
        {"1", "Track", "off", 3, "0", "None"},
        {"0", "List", "off", 0, "0", "None"},
        {"0", "List", "on", 1, "1", "List"},
        {"1", "List", "on", 0, "1", "List"},
        {"1", "ListOnce", "on", 5, "1", "List"},
        {"0", "Track", "on", 5, "1", "List"},
        // The button does not step these: seven tries, then the host says so.
        {"1", "Sequential", "off", 7, "1", "Sequential"},
        {"1", "LoopAB", "off", 1, "0", "None"},
        {"1", "LoopAB", "on", 7, "1", "LoopAB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.loop) + " " + c.type + " --loop " + c.asked);
        ResetFakeCore();
        std::map<std::string, std::string>& settings = FakeCore().settings;
        settings = {{"Loop", c.loop},
                    {"Type", c.type},
                    {"LoopMode", std::string(c.loop) == "1" ? c.type : "None"}};
        FakeCore().on_command = [](int32_t id, int32_t a) {
            if (id == 38) PressLoopButton(FakeCore().settings, a);
        };
        std::filesystem::remove(Dir().File("host.log"));
        ASSERT_EQ(Run({"--loop", c.asked}), kExitOk);
        const std::vector<std::string> calls = PlaybackCalls();
        // Each press runs at once (flags 5) so that the next read sees it;
        // its argument asks for looping where the button does not step.
        const std::string press =
            std::string("Command 38 5 ") + (std::string(c.asked) == "on" ? "1" : "0") + " 0 0";
        std::vector<std::string> expected = {"SetOutputDriver 0  0", "Start"};
        for (int i = 0; i < c.presses; ++i) expected.push_back(press);
        expected.push_back("Command 1 9 0 0 0");
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(settings["Loop"], c.loop_after);
        EXPECT_EQ(settings["LoopMode"], c.mode_after);
        const bool stuck =
            std::string(c.mode_after) != (std::string(c.asked) == "on" ? "List" : "None");
        EXPECT_EQ(Count(Log(), "the loop mode stays"), stuck ? 1u : 0u) << Log();
    }
}

TEST_F(PlaybackHostTest, TheLibrarysFirstUpdatePlaysOnlyWhileNothingPlays) {
    // A record before the update: none, one that plays, or one that does
    // not play with a track (opened, then stopped before it played) or with
    // none (identity 0, as a window's start tells; -1, the recorder's entry);
    // or one without a track that tells of an open on its way (a row's tap
    // on a track whose server has not answered, stopped then).
    enum class ERecord { kNone, kPlaying, kTrackStopped, kNoTrack, kRecorder, kOpening };
    struct Case {
        ERecord record;
        int messages;
        size_t plays;
    } cases[] = {{ERecord::kNone, 1, 2},    {ERecord::kNone, 3, 2},
                 {ERecord::kPlaying, 1, 1}, {ERecord::kTrackStopped, 1, 1},
                 {ERecord::kNoTrack, 1, 2}, {ERecord::kRecorder, 1, 2},
                 {ERecord::kOpening, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.record)) + " " + std::to_string(c.messages));
        ResetFakeCore();
        FakeCore().on_surface = [&c] {
            if (c.record != ERecord::kNone) {
                SNowPlayingInfo info{1, 7, 1, 1, "A", "", "", "", "", 0, 1000};
                if (c.record != ERecord::kPlaying) info.state = 0;
                if (c.record == ERecord::kNoTrack || c.record == ERecord::kOpening)
                    info.identity = 0;
                if (c.record == ERecord::kOpening) info.state = 2;
                if (c.record == ERecord::kRecorder) info.identity = -1;
                Cell<SetNowPlayingInfoFn>(kCallbackSetNowPlayingInfo)(&info);
            }
            auto post = Cell<PostUiMessageFn>(kCallbackPostUiMessage);
            post("UI_CLEAR_SCREEN", "");
            for (int i = 0; i < c.messages; ++i) post("DB_UPDATED", "");
        };
        // Long enough for the main loop to wake once.
        ASSERT_EQ(Run({"--run-ms", "300"}), kExitOk);
        size_t plays = 0;
        for (const std::string& call : PlaybackCalls()) plays += call == "Command 1 9 0 0 0";
        EXPECT_EQ(plays, c.plays);
    }
}

TEST_F(PlaybackHostTest, EachTrackChangeIsOneLogLine) {
    FakeCore().on_surface = [] {
        auto now = Cell<SetNowPlayingInfoFn>(kCallbackSetNowPlayingInfo);
        SNowPlayingInfo one{1, 11, 1, 3, "One", "Album", "Artist", "", "", 0, 2000};
        SNowPlayingInfo two{1, 12, 2, 3, "", "Album", "", "", "", 0, 1500};
        SNowPlayingInfo unplaced{1, 13, 0, 0, "Loose", "", "", "", "", 0, 900};
        now(&one);
        one.state = 0;  // paused: the same track
        now(&one);
        now(&two);
        now(&two);
        now(&one);
        now(&unplaced);  // no place in a list: none is logged
    };
    ASSERT_EQ(Run(), kExitOk);
    const std::string log = Log();
    EXPECT_EQ(Count(log, "track change: "), 4u) << log;
    EXPECT_NE(log.find("track change: \"One\" by Artist, track 1 of 3, 2000 ms"), std::string::npos)
        << log;
    EXPECT_NE(log.find("track change: \"untitled\", track 2 of 3, 1500 ms"), std::string::npos)
        << log;
    EXPECT_NE(log.find("track change: \"Loose\", 900 ms"), std::string::npos) << log;
}

}  // namespace
}  // namespace ovix::mp::host::testing
