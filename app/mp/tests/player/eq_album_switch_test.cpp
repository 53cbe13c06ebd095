// An equaliser preset bound to an album on a real play: the core started
// with the file driver as a host starts it, two tracks of two albums (sox
// and metaflac), the first track's album bound to a copy of the free preset
// whose preamp is 12 dB lower. The first track plays with the bound preset,
// the next album switches back to the free preset, and the WAV the player
// wrote is 12 dB quieter before the change than after it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "db/db_records.h"
#include "kestrov/testing.h"
#include "playback_fixtures.h"
#include "playback_harness.h"
#include "player/player.h"
#include "playlists/play_list.h"
#include "settings/eq_presets.h"

namespace ovix::mp::testing {
namespace {

namespace kt = kestrov::testing;
using host::testing::PlayerWave;
using host::testing::SWaveSamples;

constexpr uint32_t kRate = 44100;
constexpr double kTrackSeconds = 1.5;
constexpr float kBoundPreampDb = -12.0f;
constexpr int32_t kCommandLoopButton = 38;

// Two 1.5 s tracks of one tone, tagged as two albums.
std::string AlbumTracks() {
    const std::string recipe =
        "sox -n -r 44100 -c 2 -b 16 NAME.flac synth 1.5 sine 1000 vol 0.25; metaflac "
        "--set-tag ALBUM=First|Second ARTIST=Band TITLE=One|Two TRACKNUMBER=1";
    return kt::SharedFixtures("eq-albums", recipe, {}, [](const std::string& dir) {
        const struct {
            const char* file;
            const char* album;
            const char* title;
        } tracks[] = {{"one.flac", "First", "One"}, {"two.flac", "Second", "Two"}};
        for (const auto& t : tracks) {
            const std::string path = dir + "/" + t.file;
            if (!kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth", "1.5",
                          "sine", "1000", "vol", "0.25"}) ||
                !kt::Run({"metaflac", std::string("--set-tag=ALBUM=") + t.album,
                          "--set-tag=ARTIST=Band", std::string("--set-tag=TITLE=") + t.title,
                          "--set-tag=TRACKNUMBER=1", path}))
                return false;
        }
        return true;
    });
}

double RmsDb(const SWaveSamples& wave, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(wave.samples[i * 2]) * wave.samples[i * 2];
    return 10.0 * std::log10(sum / double(to - from));
}

TEST(EqAlbumSwitch, TheBoundPresetPlaysItsAlbumAndTheNextAlbumSwitchesBack) {
    const std::string tracks = AlbumTracks();
    ASSERT_FALSE(tracks.empty());
    kt::TempDir dir("eq-album-switch");
    const std::string music = dir.File("music");
    ASSERT_TRUE(kt::Run({"cp", "-r", tracks, music}));
    const std::string wav = dir.File("out.wav");

    CPlaybackHarness h(wav, kRate);
    ASSERT_TRUE(h.Started());
    // The loop type that plays the list on to its end.
    h.Command(kCommandLoopButton);
    h.Command(kCommandLoopButton);
    ASSERT_TRUE(h.PlayFolder(music)) << h.UnavailableMet();
    // Once the core plays: a flat free preset, current, with the equaliser on.
    int32_t freeId = 0;
    h.WithPlayer([&](CPlayer& p) {
        auto* flat = new SEQPreset();
        SEqBandBlock bands;
        GetParametricTemplate(10, bands);
        flat->WriteBandBlock(bands);
        flat->preamp = 0.0f;
        flat->name = "Flat";
        flat->id = static_cast<uint32_t>(p.GetMaxEqPresetId() + 1);
        freeId = static_cast<int32_t>(flat->id);
        SEQPresetRef* box = MakeEqPresetRef(flat);
        p.AddEqPreset(box, true, false);
        ReleaseEqPresetRef(box);
        p.SetEqEnabled(true);
    });

    // The playing track's album gets a copy of the free preset, 12 dB lower.
    uint64_t firstAlbum = 0;
    uint32_t boundId = 0;
    int64_t firstTrack = 0;
    h.WithPlayer([&](CPlayer& p) {
        ASSERT_NE(p.CurrentEntry(), nullptr);
        firstAlbum = p.CurrentEntry()->albumId;
        firstTrack = p.GetCurrentTrackId();
        SEqBinding binding;
        boundId = p.BindEqPreset({5, static_cast<int64_t>(firstAlbum)}, &binding);
        SEQPresetRef* bound = p.LockEqPreset(static_cast<int32_t>(boundId));
        ASSERT_NE(bound, nullptr);
        bound->object->preamp = kBoundPreampDb;
        p.SelectEqPreset(bound, true);
        ReleaseEqPresetRef(bound);
    });
    ASSERT_NE(firstAlbum, 0u);
    ASSERT_NE(boundId, 0u);
    const auto positions = h.Positions();
    ASSERT_FALSE(positions.empty());
    // Bound well before the track's last half second.
    EXPECT_LT(positions.back().elapsed, 900);
    bool boundWhileFirst = false;
    h.WithPlayer([&](CPlayer& p) {
        boundWhileFirst = p.DspOptions().currentEqPresetId == static_cast<int32_t>(boundId) &&
                          p.GetCurrentTrackId() == firstTrack;
    });
    EXPECT_TRUE(boundWhileFirst);

    // The next track is of the other album: the free preset comes back.
    ASSERT_TRUE(h.WaitFor(
        [&](CPlayer& p) { return p.IsPlaying() && p.GetCurrentTrackId() != firstTrack; }, 4000));
    int32_t currentAfter = 0;
    uint64_t secondAlbum = 0;
    h.WithPlayer([&](CPlayer& p) {
        currentAfter = p.DspOptions().currentEqPresetId;
        secondAlbum = p.CurrentEntry() != nullptr ? p.CurrentEntry()->albumId : 0;
    });
    EXPECT_NE(secondAlbum, firstAlbum);
    EXPECT_EQ(currentAfter, freeId);
    ASSERT_TRUE(h.WaitFor([](CPlayer& p) { return !p.IsPlaying(); }, 4000));
    h.Stop();

    const SWaveSamples wave = PlayerWave(wav);
    ASSERT_EQ(wave.channels, 2u);
    const size_t first = host::testing::FirstSoundingFrame(wave);
    const auto at = [&](double seconds) { return first + static_cast<size_t>(seconds * kRate); };
    ASSERT_GT(wave.samples.size() / 2, at(2.0 * kTrackSeconds - 0.1));
    // The end of the first track against the middle of the second.
    const double before = RmsDb(wave, at(1.0), at(1.4));
    const double after = RmsDb(wave, at(1.8), at(2.6));
    EXPECT_NEAR(before - after, kBoundPreampDb, 0.2) << before << " " << after;
}

}  // namespace
}  // namespace ovix::mp::testing
