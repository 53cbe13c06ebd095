// The build-neutral sound events through each engine build's bridge: the
// engine calls an object of its own build's callback type (which the
// sanitizer build's vptr check verifies on the engine's side), and the
// host's events object sees the very sound the client handed out.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "file_render.h"
#include "kestrov/testing.h"
#include "sfx/result.h"
#include "sfxmini/sfx_mini.h"
#include "sfxmini/sound_events.h"

namespace sfx_mini_events {
namespace {

namespace kt = kestrov::testing;
using namespace ovix::sfx;
using ovix::sfx::mini::ISoundEvents;
using ovix::sfx::mini::System;

void Ignore(uint32_t, const char*, void*) {}

// Records each event with the sound it came with.
class RecordingEvents final : public ISoundEvents {
public:
    void OnOpened(ISound* sound) override { Add("opened", sound); }
    void OnReleased(ISound* sound) override { Add("released", sound); }
    void OnStarted(ISound* sound) override { Add("started", sound); }
    void OnStopped(ISound* sound) override { Add("stopped", sound); }
    uint32_t OnRangeEnd(ISound* sound) override {
        Add("range end", sound);
        return 1;
    }
    void OnSuccessorStarting(ISound* sound, ISound*) override { Add("successor", sound); }
    void OnRewound(ISound* sound) override { Add("rewound", sound); }
    void OnFadeInComplete(ISound* sound) override { Add("fade in", sound); }
    void OnFadeOutComplete(ISound* sound) override { Add("fade out", sound); }

    bool Saw(const std::string& event, ISound* sound) const {
        for (const auto& e : seen)
            if (e.first == event && e.second == sound) return true;
        return false;
    }
    std::vector<std::pair<std::string, ISound*>> seen;

private:
    void Add(const char* event, ISound* sound) { seen.emplace_back(event, sound); }
};

// Events objects live for the run, as the client asks of them.
RecordingEvents g_events;

std::string ToneFolder() {
    static const std::string folder = kt::SharedFixtures(
        "sound-events", "sox -R -n -r 48000 -c 2 -b 16 tone.wav synth 0.2 sine 440 vol 0.5", {},
        [](const std::string& out) {
            return kt::Run({"sox", "-R", "-n", "-r", "48000", "-c", "2", "-b", "16",
                            out + "/tone.wav", "synth", "0.2", "sine", "440", "vol", "0.5"});
        });
    return folder;
}

TEST(SoundEvents, EachBuildCallsTheHostThroughItsBridge) {
    const std::string folder = ToneFolder();
    ASSERT_FALSE(folder.empty());
    kt::TempDir dir("sound-events");
    for (const char* build : {"_64", "_32"}) {
        SCOPED_TRACE(build);
        g_events.seen.clear();
        System client;
        ASSERT_EQ(client.InitializeBegin("events", build, &Ignore, nullptr, nullptr), 0u);
        client.system->SetBasePath(nullptr);  // the path is a full one
        ISound* sound =
            client.CreateSound2D((folder + "/tone.wav").c_str(),
                                 kSoundOpenShared | kSoundOpenSyncFill, 0, "SRC<file>", 0, nullptr);
        ASSERT_NE(sound, nullptr);
        SAudioFormat format{};
        sound->GetFormat(&format);
        ASSERT_TRUE(sfx_mini_testing::OpenWavOutput(client, format, format.sampleRate, 19,
                                                    dir.File("out.wav")));
        EXPECT_EQ(client.SetSoundEvents(sound, &g_events), result::kOk);
        // Installing the same events again keeps the sound's bridge.
        EXPECT_EQ(client.SetSoundEvents(sound, &g_events), result::kOk);
        EXPECT_TRUE(sfx_mini_testing::PlayToEnd(client, sound, 1000));
        client.CloseBackend(0);
        sound->Release();
        EXPECT_TRUE(g_events.Saw("started", sound));
        EXPECT_TRUE(g_events.Saw("stopped", sound));
        EXPECT_TRUE(g_events.Saw("released", sound));

        // Null events take the callback off: nothing is heard of that sound.
        g_events.seen.clear();
        ISound* quiet =
            client.CreateSound2D((folder + "/tone.wav").c_str(),
                                 kSoundOpenShared | kSoundOpenSyncFill, 0, "SRC<file>", 0, nullptr);
        ASSERT_NE(quiet, nullptr);
        EXPECT_EQ(client.SetSoundEvents(quiet, &g_events), result::kOk);
        EXPECT_EQ(client.SetSoundEvents(quiet, nullptr), result::kOk);
        quiet->Release();
        EXPECT_TRUE(g_events.seen.empty());
        client.Shutdown();
    }
}

TEST(SoundEvents, NoSoundIsABadArgument) {
    System client;
    EXPECT_EQ(client.SetSoundEvents(nullptr, &g_events), result::kBadArgument);
}

}  // namespace
}  // namespace sfx_mini_events
