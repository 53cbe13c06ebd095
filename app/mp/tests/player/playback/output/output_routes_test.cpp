// Output routes: the decisions of every change kind over a table of masks
// (the mask after, the output kind, reopen, play and pause with
// `JackAutoStop` on and off), and the player in process with the file
// driver: plugging headphones opens the output again with the sound going on
// from the source frame it had reached and the wired kind's equaliser preset
// current; pulling them pauses with `JackAutoStop` on, not with it off, nor
// within 5000 ms of a resume. The names devices are shown by (the user's
// name of a USB device, the driver's product name, the display form), the
// driver's interface state posted after an open, and the full close that
// stops the background work with the engine, outside the player lock.
#include "player/playback/output/output_routes.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "db/db.h"
#include "kestrov/testing.h"
#include "online/install.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "playback_fixtures.h"
#include "playback_harness.h"
#include "player/core/core_part_data.h"
#include "player/dsp/eq_preset_list.h"
#include "player/playback/engine_option_writes.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "player/tasks/player_lock.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_types.h"
#include "settings/audio_devices.h"
#include "settings/eq_presets.h"
#include "sfx/driver.h"
#include "sfx/result.h"
#include "util/ids.h"

namespace ovix::mp::testing {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;
using namespace ovix::mp::routes;

constexpr int32_t kRouteCommand = 21;
constexpr int32_t kPlayCommand = 1;

TEST(OutputRouteDecisions, EachChangeKindOverItsMasks) {
    struct SCase {
        const char* what;
        SRouteState state;
        uint32_t reported;
        int32_t kind;
        bool known;
        uint32_t maskAfter;
        bool kindChosen;
        uint32_t outputKind;
        bool proceeds;
        bool reopens;
        bool play;
        bool pause;
    };
    // State: mask, output kind, network output, USB open, JackAutoStop,
    // DevAutoPlay, interruption.
    const SCase cases[] = {
        {"headphones plugged",
         {kSpeaker, kSpeaker, false, false, true, kAutoPlayWired, false},
         kWired | kSpeaker,
         kChangeReported,
         true,
         kWired | kSpeaker,
         true,
         kWired,
         true,
         true,
         true,
         false},
        {"headphones plugged without auto-play",
         {kSpeaker, kSpeaker, false, false, true, 0, false},
         kWired | kSpeaker,
         kChangeReported,
         true,
         kWired | kSpeaker,
         true,
         kWired,
         true,
         true,
         false,
         false},
        {"headphones plugged in an interruption",
         {kSpeaker, kSpeaker, false, false, true, kAutoPlayWired, true},
         kWired | kSpeaker,
         kChangeReported,
         true,
         kWired | kSpeaker,
         true,
         kWired,
         true,
         true,
         false,
         false},
        {"headphones pulled, JackAutoStop on",
         {kWired | kSpeaker, kWired, false, false, true, 0, false},
         kSpeaker,
         kChangeReported,
         true,
         kSpeaker,
         true,
         kSpeaker,
         true,
         true,
         false,
         true},
        {"headphones pulled, JackAutoStop off",
         {kWired | kSpeaker, kWired, false, false, false, 0, false},
         kSpeaker,
         kChangeReported,
         true,
         kSpeaker,
         true,
         kSpeaker,
         true,
         true,
         false,
         false},
        {"headphones plugged beside Bluetooth",
         {kBluetooth | kSpeaker, kBluetooth, false, false, true, kAutoPlayWired, false},
         kBluetooth | kWired | kSpeaker,
         kChangeReported,
         true,
         kBluetooth | kWired | kSpeaker,
         false,
         kBluetooth,
         false,
         false,
         false,
         false},
        {"Bluetooth goes, headphones stay",
         {kBluetooth | kWired, kBluetooth, false, false, true, 0, false},
         kWired,
         kChangeReported,
         true,
         kWired,
         true,
         kWired,
         true,
         true,
         false,
         true},
        {"the same routes again",
         {kWired | kSpeaker, kWired, false, false, true, 0, false},
         kWired | kSpeaker,
         kChangeReported,
         true,
         kWired | kSpeaker,
         false,
         kWired,
         false,
         false,
         false,
         false},
        {"the platform's mask keeps the open USB device",
         {kUsb | kSpeaker, kUsb, false, true, true, 0, false},
         kSpeaker | kWired,
         kChangeReported,
         true,
         kUsb | kSpeaker | kWired,
         false,
         kUsb,
         false,
         false,
         false,
         false},
        {"the network output set",
         {kSpeaker, kSpeaker, false, false, true, kAutoPlayNetwork, false},
         kNetwork,
         kChangeNetworkSet,
         true,
         kNetwork | kSpeaker,
         true,
         kNetwork,
         true,
         true,
         true,
         false},
        {"the network output cleared",
         {kNetwork | kSpeaker, kNetwork, true, false, true, 0, false},
         kNetwork,
         kChangeNetworkCleared,
         true,
         kSpeaker,
         true,
         kSpeaker,
         true,
         true,
         false,
         true},
        {"an open found a USB device",
         {kSpeaker, kSpeaker, false, true, true, kAutoPlayUsb, false},
         kUsb,
         kChangeOpenedAdd,
         true,
         kUsb | kSpeaker,
         true,
         kUsb,
         true,
         false,
         true,
         false},
        {"an open lost the USB device",
         {kUsb | kSpeaker, kUsb, false, false, true, 0, false},
         kUsb,
         kChangeOpenedRemove,
         true,
         kSpeaker,
         true,
         kSpeaker,
         true,
         false,
         false,
         true},
        {"headphones added without auto-play or auto-stop",
         {kSpeaker, kSpeaker, false, false, true, kAutoPlayWired, false},
         kWired,
         kChangeAdd,
         true,
         kWired | kSpeaker,
         true,
         kWired,
         true,
         false,
         false,
         false},
        {"the force bit plays all the same",
         {kSpeaker, kSpeaker, false, false, true, kAutoPlayWired, false},
         kWired | kForceBit,
         kChangeAdd,
         true,
         kWired | kSpeaker,
         true,
         kWired,
         true,
         false,
         true,
         false},
        {"replaced from an empty mask",
         {kWired | kSpeaker, kWired, false, false, true, 0, false},
         kSpeaker,
         kChangeReplace,
         true,
         kSpeaker,
         true,
         kSpeaker,
         true,
         false,
         false,
         false},
        {"the engine start sets the kind only",
         {0, 0, false, false, true, kAutoPlayWired, false},
         kWired | kSpeaker,
         kChangeEngineStart,
         true,
         kWired | kSpeaker,
         true,
         kWired,
         false,
         false,
         false,
         false},
        {"the engine start on the speaker",
         {0, 0, false, false, true, 0, false},
         kSpeaker,
         kChangeEngineStart,
         true,
         kSpeaker,
         true,
         kSpeaker,
         false,
         false,
         false,
         false},
        {"a headset's microphone joins the headphones",
         {kWired | kSpeaker, kWired, false, false, true, kAutoPlayWired, false},
         kWired | kHeadset | kSpeaker,
         kChangeReported,
         true,
         kWired | kHeadset | kSpeaker,
         true,
         kWired,
         true,
         false,
         false,
         false},
        {"an unknown kind",
         {kSpeaker, kSpeaker, false, false, true, 0, false},
         kWired,
         7,
         false,
         0,
         false,
         kSpeaker,
         false,
         false,
         false,
         false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const SRouteChange change = DecideRouteChange(c.state, c.reported, c.kind);
        EXPECT_EQ(change.known, c.known);
        if (!c.known) continue;
        EXPECT_EQ(change.mask, c.maskAfter);
        EXPECT_EQ(change.kindChosen, c.kindChosen);
        EXPECT_EQ(change.outputKind, c.outputKind);
        EXPECT_EQ(change.proceeds, c.proceeds);
        if (change.proceeds) {
            EXPECT_EQ(RouteChangeReopens(change, c.state, true, false), c.reopens);
        }
        EXPECT_EQ(change.play, c.play);
        EXPECT_EQ(change.pause, c.pause);
    }
}

TEST(OutputRouteDecisions, DsdOverUsbAndTheStereoStage) {
    // A USB DAC added by a special change opens the output again for DSD,
    // unless a PCM-to-DSD rate is in force or DoP-to-DSD is off.
    const SRouteState speaker{kSpeaker, kSpeaker, false, false, true, 0, false};
    const SRouteChange usb = DecideRouteChange(speaker, kUsb, kChangeAdd);
    ASSERT_TRUE(usb.proceeds);
    EXPECT_TRUE(RouteChangeReopens(usb, speaker, true, false));
    EXPECT_FALSE(RouteChangeReopens(usb, speaker, true, true));
    EXPECT_FALSE(RouteChangeReopens(usb, speaker, false, false));

    // Headphones with a microphone get crossfeed, a line-out and the speaker
    // surround, Bluetooth crossfeed.
    const struct {
        uint32_t before;
        uint32_t reported;
        int32_t type;
    } stages[] = {{kSpeaker, kSpeaker | kWired | kHeadset, 0},
                  {kSpeaker, kSpeaker | kWired, 1},
                  {kSpeaker | kWired, kSpeaker, 1},
                  {kSpeaker, kSpeaker | kBluetooth, 0}};
    for (const auto& s : stages) {
        const SRouteChange change =
            DecideRouteChange({s.before, 0, false, false, false, 0, false}, s.reported, 0);
        ASSERT_TRUE(change.proceeds) << s.reported;
        EXPECT_EQ(StereoDspTypeFor(change), s.type) << s.reported;
    }
    // The per-output settings' index of each kind.
    const uint32_t kinds[] = {kSpeaker, kWired, kBluetooth, kDigital, kUsb, kNetwork, 0};
    for (uint32_t i = 0; i < std::size(kinds); ++i) EXPECT_EQ(OutputKindIndex(kinds[i]), i);
}

// ---- the player with the file driver --------------------------------------------------

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

size_t DeviceChanges(const CPlaybackHarness& h) {
    size_t n = 0;
    for (const std::string& m : h.UiMessages()) n += m == "HW_DEVICE_CHANGED" ? 1 : 0;
    return n;
}

// The source frame whose 64 frames the WAV holds from frame `at` on, or -1.
int64_t SourceFrameAt(const host::testing::SWaveSamples& wave, size_t at,
                      const std::vector<float>& ref) {
    constexpr size_t kWindow = 64;
    const size_t ch = wave.channels;
    if (ch == 0 || (at + kWindow) * ch > wave.samples.size()) return -1;
    for (size_t s = 0; (s + kWindow) * ch <= ref.size(); ++s) {
        bool same = true;
        for (size_t i = 0; i < kWindow * ch && same; ++i)
            same = wave.samples[at * ch + i] == ref[s * ch + i];
        if (same) return static_cast<int64_t>(s);
    }
    return -1;
}

class OutputRoutesPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures_ = host::testing::PlaybackFixtures();
        ASSERT_FALSE(fixtures_.empty());
        ASSERT_TRUE(dir_.ok());
    }
    // A folder holding a private copy of a fixture track.
    std::string Music(const std::string& name, const std::string& track) {
        const std::string folder = dir_.File(name);
        fs::create_directories(folder);
        EXPECT_TRUE(kt::Run({"cp", "-a", track, folder}));
        return folder;
    }
    // Posts a route report and waits until the player keeps its mask.
    static bool Route(CPlaybackHarness& h, uint32_t mask, uint32_t expected) {
        h.Command(kRouteCommand, static_cast<int32_t>(mask), 0);
        return h.WaitFor([expected](CPlayer& p) { return p.EngineOptions().routeMask == expected; },
                         5000);
    }

    std::string fixtures_;
    kt::TempDir dir_{"output-routes"};
};

TEST_F(OutputRoutesPlayer, PluggingHeadphonesReopensTheOutputWhereTheSoundWas) {
    const std::string track = fixtures_ + "/gapless/flac/c_first.flac";
    const std::vector<float> ref =
        host::testing::ReferenceSamples(fixtures_ + "/gapless/flac/c_first.ref", 16);
    const std::string wav = dir_.File("plugged.wav");
    CPlaybackHarness h(wav);
    ASSERT_TRUE(h.Started());
    ASSERT_TRUE(h.PlayFolder(Music("plug", track))) << CPlaybackHarness::UnavailableMet();
    // The start's route: the speaker alone.
    int32_t wiredPreset = -1;
    h.WithPlayer([&](CPlayer& p) {
        EXPECT_EQ(p.EngineOptions().routeMask, kSpeaker);
        EXPECT_EQ(p.PlaybackPart().OutputDevice().routeKind, kSpeaker);
        // A preset other than the current one bound to the wired kind.
        for (const SEQPresetRef* box : p.GetEqPresetList())
            if (box->object != nullptr &&
                static_cast<int32_t>(box->object->id) != p.DspOptions().currentEqPresetId)
                wiredPreset = static_cast<int32_t>(box->object->id);
        p.MutableSettings().PresetBindJack = wiredPreset;
        MutableEngineOptions(p).DevAutoPlay = 0;
    });
    ASSERT_NE(wiredPreset, -1);
    // Played for a while: the reopen must not take the sound back to its start.
    const auto reached = [&h]() {
        const auto positions = h.Positions();
        return positions.empty() ? int64_t{0} : positions.back().elapsed;
    };
    for (int i = 0; i < 300 && reached() < 500; ++i) Sleep(10);
    const int64_t before = reached();
    ASSERT_GE(before, 500);
    const size_t opened = DeviceChanges(h);
    ASSERT_TRUE(Route(h, kWired | kSpeaker, kWired | kSpeaker));
    // Closed and opened again: "0" then "1".
    EXPECT_EQ(DeviceChanges(h), opened + 2);
    h.WithPlayer([&](CPlayer& p) {
        EXPECT_EQ(p.PlaybackPart().OutputDevice().routeKind, kWired);
        EXPECT_TRUE(p.IsPlaying());
        EXPECT_EQ(p.DspOptions().currentEqPresetId, wiredPreset);
    });
    Sleep(300);
    h.Stop();

    // The WAV begins at the reopen: its first sound is the source frame the
    // sound had reached, and from there on the source follows unchanged.
    const host::testing::SWaveSamples wave = host::testing::PlayerWave(wav);
    ASSERT_EQ(wave.channels, 2u);
    const size_t first = host::testing::FirstSoundingFrame(wave);
    const int64_t at = SourceFrameAt(wave, first, ref);
    ASSERT_GE(at, 0) << "the WAV's first sound is not in the source";
    EXPECT_GE(at, before * 44100 / 1000 - 44100 / 2) << "the sound went back";
    const size_t held = wave.samples.size() / 2 - first;
    const size_t left = ref.size() / 2 - static_cast<size_t>(at);
    ASSERT_GT(held, 0u);
    const std::vector<float> rest(
        ref.begin() + at * 2, ref.begin() + (at + static_cast<int64_t>(std::min(held, left))) * 2);
    EXPECT_EQ(host::testing::CompareFrames(wave, first, rest, 2, 0.0f, false), "");
}

TEST_F(OutputRoutesPlayer, PullingHeadphonesPausesOnlyWithJackAutoStop) {
    const std::string wav = dir_.File("pulled.wav");
    CPlaybackHarness h(wav);
    ASSERT_TRUE(h.Started());
    // Long enough to play through every change.
    const std::string music = dir_.File("pull");
    fs::create_directories(music);
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", music + "/tone.flac",
                         "synth", "8", "sine", "440", "vol", "0.3"}));
    ASSERT_TRUE(h.PlayFolder(music)) << CPlaybackHarness::UnavailableMet();
    const auto plugAndPull = [&h]() {
        EXPECT_TRUE(Route(h, kWired | kSpeaker, kWired | kSpeaker));
        EXPECT_TRUE(Route(h, kSpeaker, kSpeaker));
        bool kind = false;
        h.WithPlayer(
            [&kind](CPlayer& p) { kind = p.PlaybackPart().OutputDevice().routeKind == kSpeaker; });
        EXPECT_TRUE(kind);
    };
    h.WithPlayer([](CPlayer& p) {
        p.MutableSettings().JackAutoStop = false;
        p.MutableSettings().StopFadeOut = 0;
    });
    plugAndPull();
    EXPECT_TRUE(h.Playing()) << "paused with JackAutoStop off";
    // Just back from suspension: the pull leaves playback alone.
    h.WithPlayer([](CPlayer& p) {
        p.MutableSettings().JackAutoStop = true;
        p.CorePart().Suspension().NoteResumed(p.ServicesNow());
    });
    plugAndPull();
    EXPECT_TRUE(h.Playing()) << "paused within 5000 ms of a resume";
    h.WithPlayer([](CPlayer& p) { p.CorePart().Suspension().NoteResumed(0); });
    plugAndPull();
    EXPECT_TRUE(h.WaitFor([](CPlayer& p) { return !p.IsPlaying(); }, 5000)) << "still playing";
    // The paused sound plays again on the speaker.
    h.Command(kPlayCommand);
    EXPECT_TRUE(h.WaitFor([](CPlayer& p) { return p.IsPlaying(); }, 5000));
}

// A driver that answers only the product-name control: with its text (cut
// to the caller's buffer, as a driver copies it) or, without one, not at all.
class CProductDriver final : public sfx::IDriver {
public:
    explicit CProductDriver(const char* product) : product_(product) {}
    void Destroy() override {}
    uint32_t Close() override { return sfx::result::kOk; }
    uint32_t Open(const sfx::SDriverOpenParams*, uint32_t) override {
        return sfx::result::kNotSupported;
    }
    uint32_t Start(uint32_t) override { return sfx::result::kNotSupported; }
    uint32_t Stop() override { return sfx::result::kOk; }
    uint32_t Poll() override { return sfx::result::kOk; }
    uint32_t GetInfo(void*, uint32_t) override { return sfx::result::kNotSupported; }
    uint32_t EnumerateDevices(sfx::DeviceInfoFn, void*) override { return 0; }
    uint32_t Control(uint32_t code, void* buffer, uint32_t* length) override {
        constexpr uint32_t kProductName = 5;
        if (code != kProductName || product_ == nullptr) return sfx::result::kNotSupported;
        const uint32_t n =
            std::min<uint32_t>(*length, static_cast<uint32_t>(std::strlen(product_) + 1));
        std::memcpy(buffer, product_, n);
        *length = n;
        return sfx::result::kOk;
    }

private:
    const char* product_;
};

sfx::SAudioDeviceInfo Device(const std::string& name, uint32_t driver) {
    sfx::SAudioDeviceInfo device = sfx::MakeEmptyDeviceInfo();
    std::snprintf(device.name, sizeof device.name, "%s", name.c_str());
    device.driverKind = driver;
    device.capabilities = sfx::kDeviceCapOutput;
    return device;
}

std::atomic<int> g_fetchesRun{0};
void CountFetch(CTaskProcessor&, oxautil::EventObject&) { ++g_fetchesRun; }

TEST_F(OutputRoutesPlayer, DeviceNamesDriverStateAndTheFullClose) {
    constexpr uint32_t kAudioTrack = 12;
    constexpr uint32_t kUsbApi = 17;
    CPlaybackHarness h(dir_.File("names.wav"));
    ASSERT_TRUE(h.Started());
    const std::string longName(300, 'x');

    // The user's name counts for a USB device only; a driver's product name
    // wins over it; every name is shown in its display form.
    std::string dbPath;
    h.WithPlayer([&](CPlayer& p) {
        dbPath = p.StartValues().libraryFolder + "/kestrovpx.db";
        CDb* db = GetPlayerDatabase();
        ASSERT_NE(db, nullptr);
        for (const auto& [name, driver, pretty] :
             {std::tuple<const char*, uint32_t, const char*>{"USB DAC", kUsbApi, "Living room"},
              {"Phone {S}", kAudioTrack, "Kitchen"}}) {
            SAudioDeviceEntry entry;
            entry.SetIdentity(Device(name, driver));
            entry.prettyName = pretty;
            ASSERT_TRUE(db->SaveAudioDevice(entry));
        }
        struct SCase {
            const char* name;
            uint32_t driver;
            bool withDriver;
            const char* product;  // null: the driver refuses the control
            std::string user;
            std::string shown;
        };
        const SCase cases[] = {
            {"USB DAC", kUsbApi, false, nullptr, "Living room", "Living room"},
            {"Other DAC {S}", kUsbApi, false, nullptr, "Other DAC {S}", "Other DAC (Speaker)"},
            {"Phone {S}", kAudioTrack, false, nullptr, "Phone {S}", "Phone (Speaker)"},
            {"", kAudioTrack, false, nullptr, "", "-/-"},
            {"USB DAC", kUsbApi, true, "Hi-Fi DAC {H}", "Living room", "Hi-Fi DAC (HDMI)"},
            {"USB DAC", kUsbApi, true, nullptr, "Living room", "Living room"},
            {"USB DAC", kUsbApi, true, "", "Living room", "Living room"},
            {"", kUsbApi, true, longName.c_str(), "", std::string(257, 'x')},
        };
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " / " + (c.product ? c.product : "-"));
            CProductDriver driver(c.product);
            const sfx::SAudioDeviceInfo device = Device(c.name, c.driver);
            EXPECT_EQ(p.GetUserDeviceName(device), c.user);
            EXPECT_EQ(p.GetOutputDeviceDisplayName(device, c.withDriver ? &driver : nullptr),
                      c.shown);
        }
        // The device table names a device it has no entry for as the player
        // shows it, and keeps a driver's product name as the pretty name.
        EXPECT_EQ(db->GetAudioDeviceLabel(Device("Fresh {S}", kAudioTrack)), "Fresh (Speaker)");
        CProductDriver brand("Brand DAC {H}");
        db->RememberAudioDevice(Device("Newcomer", kAudioTrack), &brand);
    });
    std::string stored;
    ASSERT_TRUE(kt::RunCapture({"sqlite3", "-batch", "-noheader", dbPath,
                                "SELECT json_extract(data, '$.pretty_name') FROM audio_devices "
                                "WHERE name = 'Newcomer'"},
                               stored));
    EXPECT_EQ(stored, "Brand DAC (HDMI)\n");

    // The driver hears of the interface's state once, 3000 ms after the
    // latest post: a newer post replaces the queued one.
    const auto queuedState = [](CPlayer& p, uint8_t& hidden, uint32_t& delay) {
        oxautil::EventQueue& queue = p.TaskQueue().GetTaskQueue();
        oxautil::EventQueue::event_list found;
        {
            oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
            queue.collect(kTaskOutputUiState, found);
            if (found.size() == 1) {
                const auto* payload = TaskPayload<STaskPayload<kTaskOutputUiState>>(found.front());
                if (payload != nullptr) std::memcpy(&hidden, payload->args, sizeof hidden);
                delay = found.front()->delay;
            }
        }
        return found.size();
    };
    h.WithPlayer([&](CPlayer& p) {
        const bool background = p.InBackground();
        for (const bool away : {true, false, true}) {
            SCOPED_TRACE(away);
            p.SetInBackground(away);
            p.PostOutputUiState();
            uint8_t hidden = 255;
            uint32_t delay = 0;
            EXPECT_EQ(queuedState(p, hidden, delay), 1u);
            EXPECT_EQ(hidden, away ? 1 : 0);
            EXPECT_EQ(delay, 3000u);
        }
        p.SetInBackground(background);
        p.PostOutputUiState();
    });

    // A full close takes the sound off and stops the background processor;
    // what was queued for it is let go unrun.
    ASSERT_TRUE(h.PlayFolder(Music("close", fixtures_ + "/gapless/flac/c_first.flac")))
        << CPlaybackHarness::UnavailableMet();
    for (int i = 0; i < 300 && (h.Positions().empty() || h.Positions().back().elapsed < 300); ++i)
        Sleep(10);
    const size_t changes = DeviceChanges(h);
    h.WithPlayer([&](CPlayer& p) {
        CTaskProcessor* processor = online::GetTaskProcessor();
        ASSERT_NE(processor, nullptr);
        ASSERT_TRUE(processor->IsStarted());
        SEmptyTask fetch;
        fetch.head.handler = &CountFetch;
        for (int i = 0; i < 2; ++i) processor->Post(NewTask(kBgFetchStreamInfo, fetch, 600000));
        const uint64_t closed = p.CloseOutputForReopen(true);
        EXPECT_EQ(closed & 1, 1u) << "was playing";
        float position = -1.0f;
        const auto bits = static_cast<uint32_t>(closed >> 32);
        std::memcpy(&position, &bits, sizeof position);
        EXPECT_GT(position, 0.0f);
        EXPECT_LT(position, 1.0f);
        EXPECT_EQ(p.CurrentSound(), 0u);
        EXPECT_FALSE(p.IsPlaying());
        EXPECT_FALSE(processor->IsStarted());
        oxautil::EventQueue& queue = processor->Queue();
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
        EXPECT_EQ(queue.find(kBgFetchStreamInfo), nullptr);
    });
    EXPECT_EQ(g_fetchesRun.load(), 0);
    EXPECT_EQ(DeviceChanges(h), changes + 1);
    // The engine's restart starts the processor again.
    EXPECT_TRUE(online::StartTaskProcessor());
}

// A processor task that waits for the player lock, as a task body that
// reaches the player does: it says it has begun, then takes the lock.
std::atomic<int> g_lockTaskBegun{0};
std::atomic<int> g_lockTaskEnded{0};
void TakePlayerLock(CTaskProcessor&, oxautil::EventObject&) {
    ++g_lockTaskBegun;
    const PlayerLockScope lock;
    ++g_lockTaskEnded;
}

// Polls `done` every 10 ms for at most `seconds`.
bool WithinSeconds(const std::function<bool()>& done, int seconds) {
    for (int i = 0; i < seconds * 100; ++i) {
        if (done()) return true;
        Sleep(10);
    }
    return done();
}

// The full close, run where the main thread runs it (under the global
// lock, held twice as a frame and a task body inside it hold it), while a
// processor task waits for that lock: the processor's stop lets the task
// end, the close returns with the lock held as before, and the processor
// is stopped.
TEST_F(OutputRoutesPlayer, AFullCloseLetsATaskWaitingForThePlayerLockEnd) {
    CPlaybackHarness h(dir_.File("lock.wav"));
    ASSERT_TRUE(h.Started());
    std::atomic<bool> closed{false};
    std::atomic<bool> begun{false};
    std::atomic<bool> stopped{false};
    std::atomic<int32_t> depthAfter{0};
    std::thread main([&] {
        const PlayerLockScope frame;
        h.WithPlayer([&](CPlayer& p) {
            CTaskProcessor* processor = online::GetTaskProcessor();
            if (processor == nullptr || !processor->IsStarted()) return;
            SEmptyTask task;
            task.head.handler = &TakePlayerLock;
            processor->Post(NewTask(kBgSetRating, task, 0));
            begun = WithinSeconds([] { return g_lockTaskBegun.load() == 1; }, 30);
            if (!begun) return;
            p.CloseOutputForReopen(true);
            stopped = !processor->IsStarted();
            depthAfter = g_PlayerLock.held_by_current_thread() ? g_PlayerLock.depth() : 0;
        });
        closed = true;
    });
    if (!WithinSeconds([&] { return closed.load(); }, 60)) {
        // The close hangs on the task it waits for: nothing can end it.
        std::fprintf(stderr, "the full close did not return within 60 s\n");
        std::abort();
    }
    main.join();
    ASSERT_TRUE(begun) << "the task never ran";
    EXPECT_EQ(g_lockTaskEnded.load(), 1);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(depthAfter.load(), 2);
    EXPECT_FALSE(g_PlayerLock.held_by_current_thread());
    // The engine's restart starts the processor again.
    EXPECT_TRUE(online::StartTaskProcessor());
}

// The output device choice: a listed device becomes "OutDeviceType" and
// "OutDeviceName"; the default (id 0) and an id no longer listed both store
// the default device; the stored choice reads back as the dialog's
// preselected id. The USB descriptor goes each time, closed for real: it is
// the USB output's only, and the output opens again on another.
TEST_F(OutputRoutesPlayer, ChoosingAnOutputDeviceStoresItAndReadsBack) {
    CPlaybackHarness h(dir_.File("choice.wav"));
    ASSERT_TRUE(h.Started());
    h.WithPlayer([&](CPlayer& p) {
        std::vector<sfx::SAudioDeviceInfo> listed;
        ASSERT_NE(GetPlayerDatabase(), nullptr);
        GetPlayerDatabase()->GetAudioDevices(listed, true, false);
        const auto usable =
            std::find_if(listed.begin(), listed.end(), [](const sfx::SAudioDeviceInfo& d) {
                return d.driverKind != 0 && d.driverKind != static_cast<uint32_t>(kOutputUsb);
            });
        ASSERT_NE(usable, listed.end()) << listed.size() << " devices listed";
        const std::string name(usable->name, strnlen(usable->name, sizeof usable->name));
        const auto id = static_cast<int64_t>(util::HashName(name.c_str(), usable->driverKind));
        struct SCase {
            const char* what;
            int64_t id;
            int32_t type;
            std::string name;
            int64_t readBack;
        };
        const SCase cases[] = {
            {"a listed device", id, static_cast<int32_t>(usable->driverKind), name, id},
            {"the default device", 0, 0, "", 0},
            {"a device no longer listed", id ^ 0x5a5a5a5a, 0, "", 0},
        };
        for (const SCase& c : cases) {
            SCOPED_TRACE(c.what);
            // A stale choice and a held descriptor before each.
            MutableEngineOptions(p).OutDeviceType = 99;
            MutableEngineOptions(p).OutDeviceName = "stale";
            // The held one is a socket's end: its peer reads the end of the
            // stream once it is closed, whatever another thread opens under
            // its number meanwhile.
            int fds[2];
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
            p.CloseDeviceDescriptor();
            p.CorePart().DeviceDescriptor().Keep(fds[0]);
            ::close(fds[0]);
            p.SelectOutputDevice(c.id);
            EXPECT_EQ(p.EngineOptions().OutDeviceType, c.type);
            EXPECT_EQ(p.EngineOptions().OutDeviceName, c.name);
            EXPECT_EQ(p.CorePart().DeviceDescriptor().Get(), -1);
            char byte = 0;
            EXPECT_EQ(::recv(fds[1], &byte, 1, MSG_DONTWAIT), 0) << "the held descriptor is open";
            ::close(fds[1]);
            EXPECT_EQ(p.ConfiguredOutputDeviceId(), c.readBack);
        }
        p.CloseDeviceDescriptor();
    });
}

}  // namespace
}  // namespace ovix::mp::testing
