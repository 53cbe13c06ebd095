// The renderer's AVTransport in process, through the host's action dispatch,
// against a fake player: what a Seek, a Play, a Next and a Previous answer
// and send when there is a track and when there is none, and the faults a
// control point reads for a unit this renderer does not list, a target not
// of its unit's form or not on the track, a speed other than its own, and
// arguments missing.
#include "upnp/srv/transport.h"

#include <gtest/gtest.h>
#include <ixml.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "action_dispatch.h"
#include "kestrov/testing.h"
#include "upnp/srv/device_host.h"
#include "upnp/srv/services.h"

// After the engine's headers: libupnp's redefine offsetof.
#include <upnp.h>

namespace ovix::mp::upnp::srv {
// Named, not anonymous: the unity build joins the test files.
namespace transport_faults {

constexpr std::array<uint8_t, 16> kUuid = {0x21, 0x43, 0x65, 0x87, 0xa9, 0xcb, 0xed, 0x0f,
                                           0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0};
constexpr const char* kAvtId = "urn:upnp-org:serviceId:AVTransport";

// The fake player: the state it reports and the commands it was sent
// (command, first, second).
struct SFakePlayer {
    STransportSnapshot now;
    std::vector<std::array<int64_t, 3>> commands;
};
SFakePlayer* g_player = nullptr;

class SrvTransportFaults : public ::testing::Test {
protected:
    void SetUp() override {
        g_player = &player_;
        STransportHooks transport;
        transport.snapshot = [](STransportSnapshot& out) { out = g_player->now; };
        transport.command = [](int32_t c, int32_t a, int64_t b, int32_t) {
            g_player->commands.push_back({c, a, b});
        };
        SetTransportHooks(transport);
        SPlayerHooks hooks;
        // The main thread runs each call at once.
        hooks.post_call = [](void (*f)(void*, void*), void* user, void*) { f(user, nullptr); };
        SetPlayerHooks(hooks);
        // The moderation's clock moves only when a case moves it.
        CRenderService::SetClock([] { return clock_ms_; });
        SHostConfig config;
        config.uuid = kUuid;
        host_ = std::make_unique<CDeviceHost>(config);
        host_->AddIcons();
        ASSERT_TRUE(host_->CreateDevices(1));
    }
    void TearDown() override {
        host_.reset();
        CRenderService::SetClock(nullptr);
        SetTransportHooks({});
        SetPlayerHooks({});
        g_player = nullptr;
    }

    // Dispatches an AVTransport action with these arguments: its error code
    // (0 when it succeeded) and the fault's text.
    int Call(const char* action, const std::string& arguments, std::string* text = nullptr) {
        const testing::SDispatched d = testing::DispatchToHost(
            *host_, FormatDeviceUdn(kUuid, kDeviceRenderer), kAvtId, action, arguments);
        if (text != nullptr) *text = d.fault;
        return d.code;
    }
    static std::string Seek(const char* unit, const char* target) {
        return std::string("<InstanceID>0</InstanceID><Unit>") + unit + "</Unit><Target>" + target +
               "</Target>";
    }
    // A three-minute track, its sound open, the first of two in its list.
    void HoldTrack() {
        player_.now.has_active_list = true;
        player_.now.renderer_list_active = true;
        player_.now.has_current_entry = true;
        player_.now.has_current_sound = true;
        player_.now.entry_count = 2;
        player_.now.elapsed_ms = 60000;
        player_.now.remaining_ms = 120000;
    }

    // SetAVTransportURI of the one served track, no metadata: its answer.
    int SetTheTrack() {
        return Call("SetAVTransportURI",
                    "<InstanceID>0</InstanceID><CurrentURI>http://10.99.0.2/a.flac</CurrentURI>"
                    "<CurrentURIMetaData></CurrentURIMetaData>");
    }

    // GetPositionInfo's RelTime ("<failed>" when it did not answer).
    std::string RelTime() {
        const testing::SDispatched d =
            testing::DispatchToHost(*host_, FormatDeviceUdn(kUuid, kDeviceRenderer), kAvtId,
                                    "GetPositionInfo", "<InstanceID>0</InstanceID>");
        const size_t at = d.answer.find("<RelTime>");
        return d.code != 0 || at == std::string::npos
                   ? std::string("<failed>")
                   : d.answer.substr(at + 9, d.answer.find('<', at + 9) - at - 9);
    }

    CTransportService& Transport() {
        return *dynamic_cast<CTransportService*>(
            host_->FirstDevice(kDeviceRenderer)->FindService(kAvtId));
    }

    // An event pass past the moderation's wait (on a clock of the test's
    // own): the LastChange the subscribers were sent last.
    std::string Told() {
        clock_ms_ += CRenderService::kLastChangeModerationMs;
        CTransportService& transport = Transport();
        transport.SendEvents(0, "");
        return transport.Value(transport.FindVariable("LastChange"));
    }
    static inline int64_t clock_ms_ = 0;

    SFakePlayer player_;
    std::unique_ptr<CDeviceHost> host_;
};

constexpr int64_t kSeekCommand = 31;

TEST_F(SrvTransportFaults, ASeekGoesWhereItsTargetLiesOnTheTrack) {
    HoldTrack();
    struct SCase {
        const char* unit;
        const char* target;
        int64_t ms;
    };
    const SCase cases[] = {
        {"REL_TIME", "0:00:01.500", 1500},  {"REL_TIME", "00:02:00", 120000},
        {"REL_TIME", "0:03:00", 180000},    {"REL_TIME", "0:1:5", 65000},
        {"REL_TIME", " 0:00:07.25 ", 7250}, {"REL_TIME", "0:00:10.1/4", 10250},
        {"REL_TIME", "0:00:00.1234", 123},  {"TRACK_NR", "1", 0},
    };
    for (const SCase& c : cases) {
        player_.commands.clear();
        EXPECT_EQ(Call("Seek", Seek(c.unit, c.target)), 0) << c.unit << " " << c.target;
        ASSERT_EQ(player_.commands.size(), 1u) << c.target;
        EXPECT_EQ(player_.commands[0], (std::array<int64_t, 3>{kSeekCommand, 0, c.ms})) << c.target;
    }
}

// A next URI followed: the track that ended leaves the renderer's list, the
// current one moving up to its place. A TRACK_NR seek to the current
// track's start takes the number GetPositionInfo gave it, and the ended
// track's number is refused.
TEST_F(SrvTransportFaults, ATrackNumberSeekTakesTheNumberTheTrackWasGiven) {
    HoldTrack();
    STransportHooks transport;
    transport.snapshot = [](STransportSnapshot& out) { out = g_player->now; };
    transport.command = [](int32_t c, int32_t a, int64_t b, int32_t) {
        g_player->commands.push_back({c, a, b});
    };
    transport.remove_entry = [](uint64_t, uint64_t) {
        g_player->now.current_position = 0;
        g_player->now.entry_count = 1;
    };
    SetTransportHooks(transport);
    CTransportService& avt = Transport();
    const size_t track = static_cast<size_t>(avt.FindVariable("CurrentTrack"));
    player_.now.current_id = 11;
    avt.OnPlayerChanged(true);
    EXPECT_EQ(avt.Value(track), "1");
    player_.now.current_id = 12;
    player_.now.current_position = 1;
    avt.OnPlayerChanged(true);
    ASSERT_EQ(player_.now.entry_count, 1u);
    EXPECT_EQ(avt.Value(track), "2");
    player_.commands.clear();
    EXPECT_EQ(Call("Seek", Seek("TRACK_NR", "2")), 0);
    ASSERT_EQ(player_.commands.size(), 1u);
    EXPECT_EQ(player_.commands[0], (std::array<int64_t, 3>{kSeekCommand, 0, 0}));
    player_.commands.clear();
    EXPECT_EQ(Call("Seek", Seek("TRACK_NR", "1")), 711);
    EXPECT_TRUE(player_.commands.empty());
}

TEST_F(SrvTransportFaults, ABadSeekIsRefusedWithItsFaultAndSendsNothing) {
    HoldTrack();
    struct SCase {
        const char* arguments;
        int code;
        const char* text;
    };
    const SCase cases[] = {
        // Past the end of the three-minute track.
        {"<InstanceID>0</InstanceID><Unit>REL_TIME</Unit><Target>0:03:00.001</Target>", 711,
         "Illegal seek target"},
        {"<InstanceID>0</InstanceID><Unit>REL_TIME</Unit><Target>10:00:00</Target>", 711,
         "Illegal seek target"},
        // Not a time of the unit's form.
        {"<InstanceID>0</InstanceID><Unit>REL_TIME</Unit><Target>90</Target>", 711,
         "Illegal seek target"},
        {"<InstanceID>0</InstanceID><Unit>REL_TIME</Unit><Target>a:b:c</Target>", 711,
         "Illegal seek target"},
        {"<InstanceID>0</InstanceID><Unit>REL_TIME</Unit><Target>0:61:00</Target>", 711,
         "Illegal seek target"},
        {"<InstanceID>0</InstanceID><Unit>REL_TIME</Unit><Target>-0:00:05</Target>", 711,
         "Illegal seek target"},
        {"<InstanceID>0</InstanceID><Unit>REL_TIME</Unit><Target>0:00:05.3/2</Target>", 711,
         "Illegal seek target"},
        {"<InstanceID>0</InstanceID><Unit>REL_TIME</Unit><Target>0:00:05x</Target>", 711,
         "Illegal seek target"},
        // Another track, or none.
        {"<InstanceID>0</InstanceID><Unit>TRACK_NR</Unit><Target>2</Target>", 711,
         "Illegal seek target"},
        {"<InstanceID>0</InstanceID><Unit>TRACK_NR</Unit><Target>0</Target>", 711,
         "Illegal seek target"},
        // Units this renderer does not list.
        {"<InstanceID>0</InstanceID><Unit>ABS_COUNT</Unit><Target>100</Target>", 710,
         "Seek mode not supported"},
        {"<InstanceID>0</InstanceID><Unit>rel_time</Unit><Target>0:00:01</Target>", 710,
         "Seek mode not supported"},
        // Arguments missing.
        {"<InstanceID>0</InstanceID><Unit>REL_TIME</Unit>", 402, "Invalid Args"},
        {"<InstanceID>0</InstanceID><Target>0:00:01</Target>", 402, "Invalid Args"},
        {"<InstanceID>0</InstanceID><Unit>REL_TIME</Unit><Target></Target>", 402, "Invalid Args"},
    };
    for (const SCase& c : cases) {
        std::string text;
        EXPECT_EQ(Call("Seek", c.arguments, &text), c.code) << c.arguments;
        EXPECT_EQ(text, c.text) << c.arguments;
    }
    EXPECT_TRUE(player_.commands.empty());
    // A stream, whose length is not known, takes any time.
    player_.now.remaining_ms = -1;
    EXPECT_EQ(Call("Seek", Seek("REL_TIME", "5:00:00")), 0);
    EXPECT_EQ(player_.commands.size(), 1u);
}

// Without a track nothing plays, pauses, moves or seeks: the transition is
// not available. With one, each goes to the player as before.
TEST_F(SrvTransportFaults, PlayPauseNextPreviousAndSeekWithoutATrackAre701) {
    struct SCase {
        const char* action;
        std::string arguments;
    };
    const SCase cases[] = {
        {"Play", "<InstanceID>0</InstanceID><Speed>1</Speed>"},
        {"Pause", "<InstanceID>0</InstanceID>"},
        {"Next", "<InstanceID>0</InstanceID>"},
        {"Previous", "<InstanceID>0</InstanceID>"},
        {"Seek", Seek("REL_TIME", "0:00:01")},
    };
    for (const SCase& c : cases) {
        std::string text;
        EXPECT_EQ(Call(c.action, c.arguments, &text), 701) << c.action;
        EXPECT_EQ(text, "Transition not available") << c.action;
    }
    EXPECT_TRUE(player_.commands.empty());
    // A URI set, its sound not opened yet, is a track to act on.
    EXPECT_EQ(SetTheTrack(), 0);
    player_.now.has_active_list = true;
    player_.now.has_current_entry = true;
    for (const SCase& c : cases) EXPECT_EQ(Call(c.action, c.arguments), 0) << c.action;
    EXPECT_EQ(player_.commands.size(), std::size(cases));
}

// The player plays at its own speed only: a Play at another is refused as a
// speed not supported and sends nothing, with a track or without one; a
// Play at "1", or naming no speed, plays.
TEST_F(SrvTransportFaults, APlayAtAnotherSpeedIs717AndSendsNothing) {
    for (const bool track : {false, true}) {
        if (track) {
            HoldTrack();
            ASSERT_EQ(Call("SetAVTransportURI",
                           "<InstanceID>0</InstanceID><CurrentURI>http://10.99.0.2/a.flac"
                           "</CurrentURI><CurrentURIMetaData></CurrentURIMetaData>"),
                      0);
        }
        for (const char* speed : {"2", "1/2", "-1", "0", "1.0", "x"}) {
            std::string text;
            EXPECT_EQ(
                Call("Play", std::string("<InstanceID>0</InstanceID><Speed>") + speed + "</Speed>",
                     &text),
                717)
                << speed << " " << track;
            EXPECT_EQ(text, "Play speed not supported") << speed;
        }
        EXPECT_TRUE(player_.commands.empty());
    }
    EXPECT_EQ(Call("Play", "<InstanceID>0</InstanceID><Speed>1</Speed>"), 0);
    EXPECT_EQ(Call("Play", "<InstanceID>0</InstanceID>"), 0);
    EXPECT_EQ(player_.commands.size(), 2u);
}

// Only instance 0 exists: every action naming another, or an id that is no
// number, is refused as naming no instance, and nothing reaches the player,
// though a track is there to act on.
TEST_F(SrvTransportFaults, AnUnknownInstanceIs718) {
    HoldTrack();
    ASSERT_EQ(SetTheTrack(), 0);
    player_.commands.clear();
    const char* const actions[][2] = {
        {"Play", "<Speed>1</Speed>"},
        {"Pause", ""},
        {"Stop", ""},
        {"Next", ""},
        {"Previous", ""},
        {"Seek", "<Unit>REL_TIME</Unit><Target>0:00:01</Target>"},
        {"SetAVTransportURI",
         "<CurrentURI>http://10.99.0.2/a.flac</CurrentURI><CurrentURIMetaData></"
         "CurrentURIMetaData>"},
        {"SetNextAVTransportURI",
         "<NextURI>http://10.99.0.2/b.flac</NextURI><NextURIMetaData></NextURIMetaData>"},
        {"SetPlayMode", "<NewPlayMode>NORMAL</NewPlayMode>"},
        {"GetTransportInfo", ""},
        {"GetMediaInfo", ""},
        {"GetPositionInfo", ""},
        {"GetDeviceCapabilities", ""},
        {"GetTransportSettings", ""},
        {"GetCurrentTransportActions", ""},
    };
    for (const char* id : {"1", "4294967295", "x"}) {
        for (const auto& a : actions) {
            std::string text;
            EXPECT_EQ(Call(a[0], std::string("<InstanceID>") + id + "</InstanceID>" + a[1], &text),
                      718)
                << a[0] << " " << id;
            EXPECT_EQ(text, "Invalid InstanceID") << a[0] << " " << id;
        }
    }
    EXPECT_TRUE(player_.commands.empty());
    EXPECT_EQ(Call("Pause", "<InstanceID>0</InstanceID>"), 0);
}

// A seek that came before the track's sound was open is kept as the place
// its play starts from: until the sound is open there, the position's
// answer names that place, not the start.
TEST_F(SrvTransportFaults, APositionBeforeTheSoundOpensIsTheKeptSeeksPlace) {
    HoldTrack();
    ASSERT_EQ(SetTheTrack(), 0);
    player_.now.has_current_sound = false;
    player_.now.elapsed_ms = 0;
    player_.now.remaining_ms = 0;
    player_.now.kept_start_ms = 90500;
    EXPECT_EQ(RelTime(), "00:01:30");
    // The sound open and moved there: its own position.
    player_.now.kept_start_ms = -1;
    player_.now.has_current_sound = true;
    player_.now.playing = true;
    player_.now.elapsed_ms = 95000;
    player_.now.remaining_ms = 85000;
    EXPECT_EQ(RelTime(), "00:01:35");
}

// A stopped track whose sound is open answers the place it stands at (where
// a seek left it), not its length.
TEST_F(SrvTransportFaults, AStoppedTracksPositionIsWhereItStands) {
    HoldTrack();
    ASSERT_EQ(SetTheTrack(), 0);
    player_.now.playing = false;
    player_.now.elapsed_ms = 2000;
    player_.now.remaining_ms = 1000;
    EXPECT_EQ(RelTime(), "00:00:02");
    player_.now.elapsed_ms = 0;
    player_.now.remaining_ms = 3000;
    EXPECT_EQ(RelTime(), "00:00:00");
}

// A track's place is its played time; one past its known length is its end.
// A stream has no length (its remaining time is its played time below zero):
// its place is the time it has played.
TEST_F(SrvTransportFaults, AStreamsPlaceIsItsPlayedTime) {
    HoldTrack();
    ASSERT_EQ(SetTheTrack(), 0);
    player_.now.playing = true;
    const struct {
        int64_t elapsed, remaining;
        const char* place;
    } cases[] = {
        {95000, 85000, "00:01:35"},      {5000, -1000, "00:00:04"}, {4336, -4336, "00:00:04"},
        {3725000, -3725000, "01:02:05"}, {0, 0, "00:00:00"},
    };
    for (const auto& c : cases) {
        player_.now.elapsed_ms = c.elapsed;
        player_.now.remaining_ms = c.remaining;
        EXPECT_EQ(RelTime(), c.place) << c.elapsed << " " << c.remaining;
    }
}

// A stop a control point's poll found first (its answer writes the state
// without marking it) still reaches the subscribers: the player's event after
// it tells them the state they were last told differs.
TEST_F(SrvTransportFaults, AStateAnAnswerFoundFirstIsStillEvented) {
    static int64_t now_ms = 1000000;
    CRenderService::SetClock([] { return now_ms; });
    HoldTrack();
    player_.now.entry_sound = true;
    player_.now.playing = true;
    CTransportService& transport = Transport();
    transport.OnPlayerChanged(false);
    transport.SendEvents(0, "");
    const int last = transport.FindVariable("LastChange");
    ASSERT_GE(last, 0);
    EXPECT_NE(transport.Value(last).find("PLAYING"), std::string::npos);
    // The play stops at the track's start; a poll answers before the
    // player's event comes.
    player_.now.playing = false;
    player_.now.elapsed_ms = 0;
    player_.now.remaining_ms = 180000;
    EXPECT_EQ(Call("GetTransportInfo", "<InstanceID>0</InstanceID>"), 0);
    now_ms += CRenderService::kLastChangeModerationMs;
    transport.OnPlayerChanged(false);
    transport.SendEvents(0, "");
    EXPECT_NE(transport.Value(last).find("TransportState val=&quot;STOPPED&quot;"),
              std::string::npos)
        << transport.Value(last);
    // Told once: the next event pass names it no more.
    now_ms += CRenderService::kLastChangeModerationMs;
    const std::string told = transport.Value(last);
    transport.OnPlayerChanged(false);
    transport.SendEvents(0, "");
    EXPECT_EQ(transport.Value(last), told);
    CRenderService::SetClock(nullptr);
}

// What a control point's poll or action wrote first (an answer's write marks
// nothing) still reaches the subscribers with the player's next event: the
// actions a new state allows, a track's length an answer found when its
// sound opened, the track a GetMediaInfo found first, and the URI a
// SetAVTransportURI stored. Each is told once.
TEST_F(SrvTransportFaults, WhatAnAnswerWroteFirstIsStillEvented) {
    CTransportService& transport = Transport();
    // The LastChange of the player's event after `first`, and of one more.
    auto told_after = [&](const std::function<void()>& first, bool track_change) {
        first();
        transport.OnPlayerChanged(track_change);
        const std::string told = Told();
        transport.OnPlayerChanged(false);
        return std::make_pair(told, Told());
    };
    const auto has = [](const std::string& event, const std::string& name,
                        const std::string& value) {
        return event.find(name + " val=&quot;" + value + "&quot;") != std::string::npos;
    };
    HoldTrack();
    player_.now.current_id = 5;
    player_.now.source_name = "http://10.99.0.2/a.flac";
    transport.OnPlayerChanged(true);
    Told();

    // A poll finds the play first.
    player_.now.playing = true;
    auto [played, again] = told_after(
        [&] { EXPECT_EQ(Call("GetTransportInfo", "<InstanceID>0</InstanceID>"), 0); }, false);
    EXPECT_TRUE(has(played, "TransportState", "PLAYING")) << played;
    EXPECT_TRUE(has(played, "CurrentTransportActions", "Stop,Pause,Seek,Next,Previous")) << played;
    EXPECT_EQ(again, played);

    // A position's answer finds the length the sound learnt.
    player_.now.entry_sound = true;
    player_.now.remaining_ms = 200000;
    auto [length, length_again] = told_after([&] { EXPECT_EQ(RelTime(), "00:01:00"); }, true);
    EXPECT_TRUE(has(length, "CurrentTrackDuration", "00:04:20")) << length;
    EXPECT_TRUE(has(length, "CurrentMediaDuration", "00:04:20")) << length;
    EXPECT_EQ(length_again, length);

    // GetMediaInfo finds the next track before the player's track change.
    player_.now.current_id = 6;
    player_.now.current_position = 1;
    player_.now.source_name = "http://10.99.0.2/b.flac";
    auto [moved, moved_again] =
        told_after([&] { EXPECT_EQ(Call("GetMediaInfo", "<InstanceID>0</InstanceID>"), 0); }, true);
    EXPECT_TRUE(has(moved, "CurrentTrack", "2")) << moved;
    EXPECT_TRUE(has(moved, "CurrentTrackURI", "http://10.99.0.2/b.flac")) << moved;
    EXPECT_EQ(moved_again, moved);

    // A URI stored by its action.
    auto [set, set_again] = told_after([&] { EXPECT_EQ(SetTheTrack(), 0); }, false);
    EXPECT_TRUE(has(set, "AVTransportURI", "http://10.99.0.2/a.flac")) << set;
    EXPECT_EQ(set_again, set);
}

// A Stop ends in STOPPED for the subscribers: the player's event comes when
// its play stops, before its sound is back at the start (the fade-out's
// place), and a Stop of a paused track moves its sound with no event at
// all. A play after it is told as before, and so is a pause of that play.
TEST_F(SrvTransportFaults, AStopIsEventedAsStopped) {
    CTransportService& transport = Transport();
    // The state the subscribers were told last.
    auto told = [&] {
        const std::string text = Told();
        const size_t at = text.find("TransportState val=&quot;");
        return at == std::string::npos ? std::string("-")
                                       : text.substr(at + 25, text.find('&', at + 25) - at - 25);
    };
    HoldTrack();
    player_.now.entry_sound = true;
    player_.now.current_id = 5;
    ASSERT_EQ(SetTheTrack(), 0);
    for (const bool paused_first : {false, true}) {
        SCOPED_TRACE(paused_first ? "paused, then stopped" : "stopped while playing");
        player_.now.playing = true;
        player_.now.progress = 0.3;
        transport.OnPlayerChanged(false);
        EXPECT_EQ(told(), "PLAYING");
        if (paused_first) {
            player_.now.playing = false;
            transport.OnPlayerChanged(false);
            EXPECT_EQ(told(), "PAUSED_PLAYBACK");
            EXPECT_EQ(Call("Stop", "<InstanceID>0</InstanceID>"), 0);
        } else {
            EXPECT_EQ(Call("Stop", "<InstanceID>0</InstanceID>"), 0);
            // The play stopped, its sound still where the fade-out ends.
            player_.now.playing = false;
            transport.OnPlayerChanged(false);
        }
        EXPECT_EQ(told(), "STOPPED");
        // Back at the start, the poll and the events agree.
        player_.now.progress = 0;
        EXPECT_EQ(Call("GetTransportInfo", "<InstanceID>0</InstanceID>"), 0);
        transport.OnPlayerChanged(false);
        EXPECT_EQ(transport.Value(static_cast<size_t>(transport.FindVariable("TransportState"))),
                  "STOPPED");
    }
    // Played again and paused by the player's own keys: paused.
    player_.now.playing = true;
    transport.OnPlayerChanged(false);
    EXPECT_EQ(told(), "PLAYING");
    player_.now.playing = false;
    player_.now.progress = 0.4;
    transport.OnPlayerChanged(false);
    EXPECT_EQ(told(), "PAUSED_PLAYBACK");
}

// The player's own track, which no control point set, is one to act on too.
TEST_F(SrvTransportFaults, ThePlayersOwnTrackIsOneToPlay) {
    HoldTrack();
    player_.now.renderer_list_active = false;
    player_.now.current_id = 7;
    player_.now.source_name = "/music/a.flac";
    Transport().OnPlayerChanged(true);
    EXPECT_EQ(Call("Play", "<InstanceID>0</InstanceID><Speed>1</Speed>"), 0);
    EXPECT_EQ(Call("Next", "<InstanceID>0</InstanceID>"), 0);
    EXPECT_EQ(player_.commands.size(), 2u);
}

}  // namespace transport_faults
}  // namespace ovix::mp::upnp::srv
