// The real program playing music folders as the README starts it
// (`kestrovpx --no-gui --loop off --music DIR`): through ALSA's null device
// to the folder's end with one log line per track change, and through the
// file driver into a 32-bit float WAV that, from its first sounding frame,
// holds the references' samples exactly: flac -d for 16 and 24 bits, mono
// and stereo, at 44.1 and 96 kHz; across track boundaries that are no block
// size's multiple, for FLAC and for MP3 (mpg123 --gapless). The folder plays
// in file-time order, which here is the reverse of the names' order. At
// tempo 1.25, with the pitch kept or not, the gapless tracks come out as the
// same stages make of the tracks joined into one file, to the list's end. A
// cue track that starts past its image's end is left out; the tracks of a
// sheet whose numbers skip, and of a second image after it, play just their
// ranges, joined as flac -d decodes the images; a sheet over two files
// whose second file opens with a pre-gap plays it as its track's start, the
// files joined as sox joins them; mono WavPack and
// extensible mono WAV files sound at full level on both sides. A 5.1 track
// folds into the stereo output by the down-mix's table, and the stereo track
// after it, once the automatic gain lowered the loud one, plays at its own
// level.
// The mute fades out to silence and back without a stepped level.
// `--audio alsa` on a machine whose ALSA lists "null" first plays to the
// system's "default", which here writes flac -d's samples to a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "playback_fixtures.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// A run plays until the folder's play has started and stopped again (the
// list's end with the loop off): the file driver and the null device go at
// the pace of real time, and the run ends as soon as the last sample is out.
constexpr char kPlayToTheEnd[] = "await \"now playing: state 1\"\nawait \"now playing: state 0\"\n";
// A file output goes on after that until its stages have given out the
// list's end; the file is complete when the output stops.
constexpr char kFileComplete[] = "await \"the file output stops at the list's end\"\n";

struct SRun {
    std::string log;
    std::string wav;  // empty without the file driver
};

// Copies a fixture folder into the sandbox (the times stay: they order the
// play) and plays it to its end with the README's words plus `extra`.
SRun Play(ProgramSandbox& box, const std::string& fixture, const std::vector<std::string>& extra) {
    const std::string music = box.root.File("music/" + fs::path(fixture).filename().string());
    fs::create_directories(fs::path(music).parent_path());
    EXPECT_TRUE(kt::Run({"cp", "-a", fixture, music}));
    std::vector<std::string> command = {"env", "-i", "--chdir=" + box.cwd};
    for (const std::string& e : box.Environment()) command.push_back(e);
    const std::string steps = box.root.File("play-steps.txt");
    const bool toFile = std::any_of(extra.begin(), extra.end(),
                                    [](const std::string& a) { return a.rfind("file:", 0) == 0; });
    WriteText(steps, std::string(kPlayToTheEnd) + (toFile ? kFileComplete : ""));
    for (const std::string& a : box.Arguments(kScriptRunBudgetMs)) command.push_back(a);
    for (const char* a : {"--script", steps.c_str(), "--loop", "off", "--music"})
        command.emplace_back(a);
    command.push_back(music);
    for (const std::string& a : extra) command.push_back(a);
    EXPECT_TRUE(kt::Run(command)) << "see " << box.Log();
    const kt::Bytes log = kt::ReadFile(box.Log());
    return {std::string(log.begin(), log.end()), {}};
}

// The track-change lines of the log, in order.
std::vector<std::string> TrackChanges(const std::string& log) {
    std::vector<std::string> lines;
    const std::string mark = "track change: ";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
        lines.push_back(log.substr(at + mark.size(), log.find('\n', at) - at - mark.size()));
    return lines;
}

TEST(PlaybackReadme, PlaysTheFolderToItsEndOnTheNullDevice) {
    const std::string fixtures = PlaybackFixtures();
    ASSERT_FALSE(fixtures.empty());
    ProgramSandbox box("playback-readme");
    ASSERT_TRUE(box.root.ok());
    // The sandbox's default ALSA device is the null one; no --audio given.
    const SRun run = Play(box, fixtures + "/list", {});
    const std::vector<std::string> changes = TrackChanges(run.log);
    ASSERT_EQ(changes.size(), 3u) << run.log;
    EXPECT_EQ(changes[0].rfind("\"Alpha\" by Kestrov, ", 0), 0u) << changes[0];
    EXPECT_EQ(changes[1].rfind("\"Beta\" by Kestrov, ", 0), 0u) << changes[1];
    EXPECT_EQ(changes[2].rfind("\"Gamma\" by Kestrov, ", 0), 0u) << changes[2];
    // The end of the list stops: the last now-playing record says so.
    const size_t last = run.log.rfind("callback 12 now playing: state ");
    ASSERT_NE(last, std::string::npos);
    const std::string stopped = "callback 12 now playing: state 0";
    EXPECT_EQ(run.log.compare(last, stopped.size(), stopped), 0) << run.log.substr(last, 80);
}

// A machine with a sound card: ALSA lists "null" first, then the devices of
// the card and its "default" (here one that writes the raw samples it takes
// to a file, 16-bit stereo at the track's rate). The README's `--audio alsa`
// plays to that default, not into "null": the file holds flac -d's samples.
TEST(PlaybackReadme, AlsaPlaysToTheSystemsDefaultNotToTheNullListedFirst) {
    ProgramSandbox box("playback-alsa-default");
    ASSERT_TRUE(box.root.ok());
    const std::string made = box.root.File("made/noise"), raw = box.root.File("card.raw");
    fs::create_directories(made);
    const std::string song = made + "/noise.flac";
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", song, "synth", "1.5",
                         "whitenoise", "vol", "0.3"}));
    const std::vector<float> reference = FlacSamples(song);
    ASSERT_FALSE(reference.empty());
    WriteText(box.home + "/.asoundrc",
              "pcm.!default { type plug; slave { pcm \"card\"; format S16_LE; rate 44100; "
              "channels 2 } hint { show on; description \"The card's output\" } }\n"
              "pcm.card { type file; slave.pcm \"null\"; file \"" +
                  raw + "\"; format \"raw\" }\n");
    std::string listed;
    ASSERT_TRUE(kt::RunCapture({"env", "HOME=" + box.home, "aplay", "-L"}, listed));
    ASSERT_EQ(listed.rfind("null\n", 0), 0u) << listed;
    ASSERT_NE(listed.find("\ndefault\n"), std::string::npos) << listed;

    const SRun run = Play(box, made, {"--audio", "alsa"});
    SWaveSamples wave;
    wave.channels = 2;
    wave.rate = 44100;
    wave.samples = ReferenceSamples(raw, 16);
    ASSERT_FALSE(wave.samples.empty()) << "nothing reached the default device\n" << run.log;
    EXPECT_EQ(CompareFrames(wave, FirstSoundingFrame(wave), reference, 2, 1.0f / 32768, true), "")
        << run.log;
}

// The file output's latency: the silence the README says the file holds
// after the played audio at the list's end.
constexpr size_t kFileOutputLatencyMs = 220;
// The file output's block at 44.1 kHz: the 20 ms period's 882 frames, rounded up
// to a whole number of four (884).
constexpr size_t kOutputBlockFrames = 884;

TEST(PlaybackReadme, TheFileHoldsThePlayedAudioAndTheLatencyOfSilence) {
    ProgramSandbox box("playback-file-length");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    const std::string song = music + "/tone.flac";
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", song, "synth", "2",
                         "sine", "440", "vol", "0.5"}));
    std::string counted;
    ASSERT_TRUE(kt::RunCapture({"soxi", "-s", song}, counted));
    const size_t source_frames = std::stoul(counted);
    const std::vector<float> reference = FlacSamples(song);
    // The program goes on for four seconds after the play's end, past the
    // idle wait after which any output stops.
    const std::string steps = box.root.File("steps.txt"), wav = box.root.File("out.wav");
    WriteText(steps, std::string(kPlayToTheEnd) + "frames 250 4000\n");
    std::vector<std::string> command = {"env", "-i", "--chdir=" + box.cwd};
    for (const std::string& e : box.Environment()) command.push_back(e);
    for (const std::string& a : box.Arguments(kScriptRunBudgetMs)) command.push_back(a);
    for (const std::string& a :
         {std::string("--script"), steps, std::string("--loop"), std::string("off"),
          std::string("--music"), music, std::string("--audio"), "file:" + wav})
        command.push_back(a);
    ASSERT_TRUE(kt::Run(command)) << "see " << box.Log();
    const SWaveSamples wave = PlayerWave(wav);
    ASSERT_EQ(wave.channels, 2u);
    ASSERT_EQ(wave.rate, 44100u);
    // The source whole from its first sounding frame, then silence only.
    const size_t first = FirstSoundingFrame(wave);
    EXPECT_EQ(CompareFrames(wave, first, reference, 2, 0.0f, true), "");
    const size_t frames = wave.samples.size() / wave.channels;
    ASSERT_GE(frames, first + source_frames);
    // After the source's end: the output's latency of silence, however late
    // the player's frames come, and less than a block more (the end of the
    // block the source ended in).
    const size_t after = frames - first - source_frames;
    const size_t latency = kFileOutputLatencyMs * wave.rate / 1000;
    EXPECT_GE(after, latency) << "soxi counts " << source_frames << " frames in the source";
    EXPECT_LT(after, latency + kOutputBlockFrames)
        << "soxi counts " << source_frames << " frames in the source";
}

struct SUnityCase {
    const char* name;
    uint32_t rate;
    uint32_t channels;
    int bits;
};

class PlaybackUnity : public ::testing::TestWithParam<SUnityCase> {};

TEST_P(PlaybackUnity, TheWaveHoldsTheSourcesSamples) {
    const SUnityCase& c = GetParam();
    const std::string fixtures = PlaybackFixtures();
    ASSERT_FALSE(fixtures.empty());
    ProgramSandbox box(std::string("playback-unity-") + c.name);
    ASSERT_TRUE(box.root.ok());
    const std::string folder = box.root.File(c.name);
    fs::create_directories(folder);
    ASSERT_TRUE(kt::Run({"cp", "-a", fixtures + "/unity/" + c.name + ".flac", folder}));
    const std::string wav = box.root.File("out.wav");
    const SRun run =
        Play(box, folder, {"--audio", "file:" + wav, "--rate", std::to_string(c.rate)});
    const SWaveSamples wave = PlayerWave(wav);
    ASSERT_FALSE(wave.samples.empty()) << run.log;
    EXPECT_EQ(wave.rate, c.rate);
    const std::vector<float> reference =
        ReferenceSamples(fixtures + "/unity/" + c.name + ".ref", c.bits);
    ASSERT_EQ(reference.size(), size_t{c.rate} * c.channels);
    const size_t first = FirstSoundingFrame(wave);
    EXPECT_EQ(CompareFrames(wave, first, reference, c.channels, 0.0f, true), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaybackUnity,
                         ::testing::Values(SUnityCase{"m16_44", 44100, 1, 16},
                                           SUnityCase{"s16_44", 44100, 2, 16},
                                           SUnityCase{"s24_44", 44100, 2, 24},
                                           SUnityCase{"m24_96", 96000, 1, 24},
                                           SUnityCase{"s16_96", 96000, 2, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SGaplessCase {
    const char* kind;  // the fixture folder below gapless/, and the extension
    int bits;          // of the references
    float tolerance;
};

class PlaybackGapless : public ::testing::TestWithParam<SGaplessCase> {};

TEST_P(PlaybackGapless, BoundariesJoinSampleForSample) {
    const SGaplessCase& c = GetParam();
    const std::string fixtures = PlaybackFixtures();
    ASSERT_FALSE(fixtures.empty());
    ProgramSandbox box(std::string("playback-gapless-") + c.kind);
    ASSERT_TRUE(box.root.ok());
    const std::string wav = box.root.File("out.wav");
    const std::string source = fixtures + "/gapless/" + c.kind;
    const SRun run = Play(box, source, {"--audio", "file:" + wav});
    // File-time order: the names run the other way.
    std::vector<float> reference;
    for (const char* name : {"c_first", "b_second", "a_third"}) {
        const std::vector<float> part = ReferenceSamples(source + "/" + name + ".ref", c.bits);
        ASSERT_FALSE(part.empty()) << name;
        reference.insert(reference.end(), part.begin(), part.end());
    }
    const SWaveSamples wave = PlayerWave(wav);
    ASSERT_FALSE(wave.samples.empty()) << run.log;
    EXPECT_EQ(TrackChanges(run.log).size(), 3u) << run.log;
    EXPECT_EQ(CompareFrames(wave, FirstSoundingFrame(wave), reference, 2, c.tolerance, true), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaybackGapless,
                         ::testing::Values(SGaplessCase{"flac", 16, 0.0f},
                                           SGaplessCase{"mp3", 32, 0.0f}),
                         [](const auto& info) { return std::string(info.param.kind); });

// An image with a cue sheet with a track that starts past the image's end
// (a sheet made for a longer file), one that starts before the track before
// it (a damaged sheet) and one with only INDEX 00: the three tracks in
// order play gapless, as flac -d decodes the image, each shown as long as it
// plays, and the other two are left out with a line in the log, never played
// as the image from its start again nor as a track change that plays nothing.
TEST(PlaybackCue, ATrackPastTheImagesEndIsLeftOut) {
    ProgramSandbox box("playback-cue-past-end");
    ASSERT_TRUE(box.root.ok());
    const std::string album = box.root.File("album");
    fs::create_directories(album);
    const std::string image = album + "/image.flac";
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", image, "synth", "2",
                         "sine", "300-900", "vol", "0.5"}));
    WriteText(album + "/image.cue",
              "FILE \"image.flac\" WAVE\n"
              "  TRACK 01 AUDIO\n    TITLE \"First\"\n    INDEX 01 00:00:00\n"
              "  TRACK 02 AUDIO\n    TITLE \"Second\"\n    INDEX 01 00:01:00\n"
              "  TRACK 03 AUDIO\n    TITLE \"Third\"\n    INDEX 00 00:01:30\n"
              "  TRACK 04 AUDIO\n    TITLE \"Early\"\n    INDEX 01 00:00:50\n"
              "  TRACK 05 AUDIO\n    TITLE \"Beyond\"\n    INDEX 01 09:00:00\n");
    const std::vector<float> reference = FlacSamples(image);
    const std::string wav = box.root.File("out.wav");
    const SRun run = Play(box, album, {"--audio", "file:" + wav});
    const std::vector<std::string> changes = TrackChanges(run.log);
    ASSERT_EQ(changes.size(), 3u) << run.log;
    EXPECT_EQ(changes[0].rfind("\"First\"", 0), 0u) << changes[0];
    EXPECT_EQ(changes[1].rfind("\"Second\"", 0), 0u) << changes[1];
    EXPECT_EQ(changes[2].rfind("\"Third\"", 0), 0u) << changes[2];
    // Each shown as long as it plays, never as the whole image: the one with
    // only INDEX 00 from there to the image's end.
    EXPECT_NE(changes[1].find(", 400 ms"), std::string::npos) << changes[1];
    EXPECT_NE(changes[2].find(", 600 ms"), std::string::npos) << changes[2];
    EXPECT_NE(run.log.find("cue track 4 of image.flac starts before the track before it"),
              std::string::npos)
        << run.log;
    EXPECT_NE(run.log.find("cue track 5 of image.flac starts past the end of its file"),
              std::string::npos)
        << run.log;
    const SWaveSamples wave = PlayerWave(wav);
    ASSERT_FALSE(wave.samples.empty()) << run.log;
    EXPECT_EQ(CompareFrames(wave, FirstSoundingFrame(wave), reference, 2, 0.0f, true), "");
}

// A sheet over two files whose second file opens with the second track's
// pre-gap (INDEX 00 at its start, INDEX 01 two seconds in): the pre-gap
// plays as the start of that track, which no track of the first file can
// play. The album plays gapless as sox joins its two files, nothing of the
// second file's start left out, each track shown as long as its file.
TEST(PlaybackCue, APregapAtTheSecondFilesStartPlaysAsItsTracksStart) {
    ProgramSandbox box("playback-cue-pregap");
    ASSERT_TRUE(box.root.ok());
    const std::string album = box.root.File("album");
    fs::create_directories(album);
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", album + "/a.flac",
                         "synth", "2", "sine", "300-900", "vol", "0.5"}));
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", album + "/b.flac",
                         "synth", "3", "sine", "800-200", "vol", "0.5"}));
    WriteText(album + "/album.cue",
              "FILE \"a.flac\" WAVE\n"
              "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
              "FILE \"b.flac\" WAVE\n"
              "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 00 00:00:00\n"
              "    INDEX 01 00:02:00\n");
    const std::string raw = box.root.File("joined.raw");
    ASSERT_TRUE(kt::Run({"sox", album + "/a.flac", album + "/b.flac", "-t", "raw", "-e",
                         "signed-integer", "-b", "16", "-L", raw}));
    const std::string wav = box.root.File("out.wav");
    const SRun run = Play(box, album, {"--audio", "file:" + wav});
    const std::vector<std::string> changes = TrackChanges(run.log);
    ASSERT_EQ(changes.size(), 2u) << run.log;
    EXPECT_NE(changes[0].find(", 2000 ms"), std::string::npos) << changes[0];
    EXPECT_NE(changes[1].find(", 3000 ms"), std::string::npos) << changes[1];
    const SWaveSamples wave = PlayerWave(wav);
    ASSERT_FALSE(wave.samples.empty()) << run.log;
    EXPECT_EQ(
        CompareFrames(wave, FirstSoundingFrame(wave), ReferenceSamples(raw, 16), 2, 0.0f, true),
        "");
}

// Two images one after the other, the first with a sheet whose numbers skip
// (1, 2, 4, in time order): the track after the gap plays on from where the
// one before it ends, not as the image from its start again, and the second
// image's tracks, each in a sound of its own prepared in advance, start and
// end where their sheet says. The WAV is the two images as flac -d decodes
// them, one after the other.
TEST(PlaybackCue, NumbersThatSkipAndASecondImagePlayTheirRanges) {
    ProgramSandbox box("playback-cue-skip");
    ASSERT_TRUE(box.root.ok());
    const std::string album = box.root.File("album");
    fs::create_directories(album);
    struct SImage {
        const char* name;
        const char* length;
        const char* sweep;
        const char* sheet;
        const char* time;
    };
    const SImage images[] = {{"a", "2", "300-900",
                              "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                              "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:01:00\n"
                              "  TRACK 04 AUDIO\n    TITLE \"Four\"\n    INDEX 01 00:01:30\n",
                              "2020-01-01 00:00:01"},
                             {"b", "1", "700-200",
                              "  TRACK 01 AUDIO\n    TITLE \"Other\"\n    INDEX 01 00:00:00\n"
                              "  TRACK 02 AUDIO\n    TITLE \"Last\"\n    INDEX 01 00:00:40\n",
                              "2020-01-01 00:00:02"}};
    std::vector<float> reference;
    for (const SImage& i : images) {
        const std::string image = album + "/" + i.name + ".flac";
        const std::string cue = album + "/" + i.name + ".cue";
        ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", image, "synth",
                             i.length, "sine", i.sweep, "vol", "0.5"}));
        WriteText(cue, std::string("FILE \"") + i.name + ".flac\" WAVE\n" + i.sheet);
        for (const std::string& f : {image, cue}) ASSERT_TRUE(kt::Run({"touch", "-d", i.time, f}));
        const std::vector<float> part = FlacSamples(image);
        ASSERT_FALSE(part.empty()) << i.name;
        reference.insert(reference.end(), part.begin(), part.end());
    }
    const std::string wav = box.root.File("out.wav");
    const SRun run = Play(box, album, {"--audio", "file:" + wav});
    const std::vector<std::string> changes = TrackChanges(run.log);
    ASSERT_EQ(changes.size(), 5u) << run.log;
    const char* titles[] = {"\"One\"", "\"Two\"", "\"Four\"", "\"Other\"", "\"Last\""};
    for (size_t n = 0; n < changes.size(); ++n)
        EXPECT_EQ(changes[n].rfind(titles[n], 0), 0u) << changes[n];
    const SWaveSamples wave = PlayerWave(wav);
    ASSERT_FALSE(wave.samples.empty()) << run.log;
    EXPECT_EQ(CompareFrames(wave, FirstSoundingFrame(wave), reference, 2, 0.0f, true), "");
}

// Mono files whose header names the front centre, as wavpack stores every
// mono file and ffmpeg writes a 24-bit mono WAV: both sides hold the
// source's samples at full level, as a plain mono file plays, not 3 dB lower
// as a centre speaker would. The two play gapless, the WAV first.
TEST(PlaybackMono, CentreChannelFilesPlayAsMono) {
    ProgramSandbox box("playback-mono-centre");
    ASSERT_TRUE(box.root.ok());
    const std::string album = box.root.File("album");
    fs::create_directories(album);
    const std::string source = box.root.File("mono.wav");
    ASSERT_TRUE(kt::Run({"sox", "-R", "-n", "-r", "44100", "-c", "1", "-b", "24", source, "synth",
                         "0.5", "sine", "300-900", "vol", "0.6"}));
    ASSERT_TRUE(kt::Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", source, "-c:a",
                         "pcm_s24le", album + "/a.wav"}));
    ASSERT_TRUE(kt::Run({"touch", "-d", "2020-01-01 00:00:01", album + "/a.wav"}));
    ASSERT_TRUE(kt::Run({"wavpack", "-q", "-y", source, "-o", album + "/b.wv"}));
    ASSERT_TRUE(kt::Run({"touch", "-d", "2020-01-01 00:00:02", album + "/b.wv"}));
    const std::string raw = box.root.File("mono.raw");
    ASSERT_TRUE(
        kt::Run({"sox", source, "-t", "raw", "-e", "signed-integer", "-b", "24", "-L", raw}));
    std::vector<float> reference = ReferenceSamples(raw, 24);
    ASSERT_FALSE(reference.empty());
    const std::vector<float> once = reference;
    reference.insert(reference.end(), once.begin(), once.end());
    const std::string wav = box.root.File("out.wav");
    const SRun run = Play(box, album, {"--audio", "file:" + wav});
    EXPECT_EQ(TrackChanges(run.log).size(), 2u) << run.log;
    const SWaveSamples wave = PlayerWave(wav);
    ASSERT_EQ(wave.channels, 2u) << run.log;
    EXPECT_EQ(CompareFrames(wave, FirstSoundingFrame(wave), reference, 1, 0.0f, true), "");
}

// sox's stats of `frames` frames of a file from frame `from`: the value of
// `key` ("Pk lev dB", "RMS lev dB") for each channel.
std::vector<double> SoxLevels(const std::string& file, size_t from, size_t frames,
                              const std::string& key) {
    std::string out, err;
    EXPECT_TRUE(kt::RunCapture({"sox", file, "-n", "trim", std::to_string(from) + "s",
                                std::to_string(frames) + "s", "stats"},
                               out, &err))
        << err;
    std::vector<double> levels;
    const size_t at = err.find("\n" + key);
    if (at == std::string::npos) return levels;
    // The overall column, then one a channel.
    std::istringstream line(err.substr(at + 1 + key.size(), err.find('\n', at + 1) - at));
    for (double v; line >> v;) levels.push_back(v);
    if (!levels.empty()) levels.erase(levels.begin());
    return levels;
}

// A 5.1 FLAC whose six tones fold past full scale into the stereo output,
// then a stereo track at 0.35. The fold is the down-mix's table (each front
// and back side at 1, the centre and the low frequencies at 0.70710677 into
// both sides): the WAV's start reads as sox's `remix` of the track with
// those gains, clipped where the sum passes full scale. The automatic gain
// lowers the loud track's level; the stereo track after it still comes out
// at its own level once the preamp's ramp back has run (a second).
TEST(PlaybackSurround, ASixChannelTrackFoldsByTheTableAndTheNextKeepsItsLevel) {
    ProgramSandbox box("playback-surround");
    ASSERT_TRUE(box.root.ok());
    const std::string album = box.root.File("album");
    fs::create_directories(album);
    const std::string six = album + "/six.flac", two = album + "/two.flac";
    ASSERT_TRUE(kt::Run({"sox",   "-n",   "-r",   "44100", "-c",   "6",   "-b",   "16",  six,
                         "synth", "3",    "sine", "440",   "sine", "554", "sine", "660", "sine",
                         "60",    "sine", "880",  "sine",  "990",  "vol", "0.9"}));
    ASSERT_TRUE(kt::Run({"touch", "-d", "2020-01-01 00:00:01", six}));
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", two, "synth", "4",
                         "sine", "440", "vol", "0.35"}));
    ASSERT_TRUE(kt::Run({"touch", "-d", "2020-01-01 00:00:02", two}));
    // 24-bit integers: sox clips the fold at full scale as the output does.
    const std::string folded = box.root.File("folded.wav");
    ASSERT_TRUE(kt::Run({"sox", "-V1", six, "-b", "24", folded, "remix",
                         "1,3v0.70710677,4v0.70710677,5", "2,3v0.70710677,4v0.70710677,6"}));
    const std::string wav = box.root.File("out.wav");
    const SRun run = Play(box, album, {"--audio", "file:" + wav});
    EXPECT_EQ(TrackChanges(run.log).size(), 2u) << run.log;
    const SWaveSamples wave = PlayerWave(wav);
    ASSERT_EQ(wave.channels, 2u) << run.log;
    ASSERT_EQ(wave.rate, 44100u);
    const size_t first = FirstSoundingFrame(wave);
    const size_t second = first + 3 * 44100;
    ASSERT_GT(wave.samples.size() / 2, second + 4 * 44100) << run.log;
    // The first tenth of a second, before the automatic gain can act (the
    // output holds more than that ahead).
    const std::vector<double> want = SoxLevels(folded, 0, 4410, "RMS lev dB");
    const std::vector<double> got = SoxLevels(wav, first, 4410, "RMS lev dB");
    ASSERT_EQ(want.size(), 2u);
    ASSERT_EQ(got.size(), 2u);
    for (size_t c = 0; c < 2; ++c) EXPECT_NEAR(got[c], want[c], 0.05) << "channel " << c;
    EXPECT_EQ(SoxLevels(wav, first, 4410, "Pk lev dB"), (std::vector<double>{0.0, 0.0}));
    // The stereo track from 2.5 s on, well after the ramp, against the
    // source's same stretch.
    const size_t settled = 44100 * 5 / 2, length = 44100 * 13 / 10;
    const std::vector<double> source = SoxLevels(two, settled, length, "Pk lev dB");
    const std::vector<double> played = SoxLevels(wav, second + settled, length, "Pk lev dB");
    ASSERT_EQ(source.size(), 2u);
    ASSERT_EQ(played.size(), 2u);
    for (size_t c = 0; c < 2; ++c) EXPECT_NEAR(played[c], source[c], 0.05) << "channel " << c;
}

// The share of a stretch's energy (channel 0) at `hz`: whole cycles of each
// tone fit the 10 ms stretches used here, so another tone adds nothing.
// 0 for a stretch quieter than -40 dB.
double ToneShare(const SWaveSamples& wave, size_t from, size_t frames, double hz) {
    double re = 0.0, im = 0.0, all = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double v = wave.samples[(from + i) * wave.channels];
        const double t = 2.0 * M_PI * hz * static_cast<double>(i) / wave.rate;
        re += v * std::cos(t);
        im += v * std::sin(t);
        all += v * v;
    }
    // A stretch of (near) silence holds no tone at all.
    if (all < 1e-4 * static_cast<double>(frames)) return 0.0;
    return 2.0 * (re * re + im * im) / (static_cast<double>(frames) * all);
}

// A 48 kHz track, a 44.1 kHz one and another at 48 kHz into a 44.1 kHz file:
// the first is resampled to its very end before the second starts, and
// nothing of it comes back later (its end once stayed in the resampler that
// the sounds handed on, to come out at the third track's start).
TEST(PlaybackRates, TracksAtOtherRatesKeepTheirEndsAndNothingComesBack) {
    const std::string fixtures = PlaybackFixtures();
    ASSERT_FALSE(fixtures.empty());
    ProgramSandbox box("playback-rates");
    ASSERT_TRUE(box.root.ok());
    const std::string wav = box.root.File("out.wav");
    const SRun run = Play(box, fixtures + "/rates", {"--audio", "file:" + wav});
    EXPECT_EQ(TrackChanges(run.log).size(), 3u) << run.log;
    const SWaveSamples wave = PlayerWave(wav);
    ASSERT_EQ(wave.rate, 44100u);
    const size_t first = FirstSoundingFrame(wave);
    constexpr size_t kSecond = 44100, kStretch = 441;
    ASSERT_GT(wave.samples.size(), (first + 3 * kSecond) * wave.channels) << run.log;
    // The first track's last 10 ms are its own tone.
    EXPECT_GT(ToneShare(wave, first + kSecond - kStretch - 20, kStretch, 700.0), 0.95);
    // After it, 700 Hz never again (a stretch across a track's edge leaks a
    // little of it; a stretch of the first track's end would be all of it);
    // the other two tracks sound.
    size_t sounding500 = 0, sounding300 = 0;
    for (size_t at = first + kSecond + 20; (at + kStretch) * wave.channels <= wave.samples.size();
         at += kStretch) {
        EXPECT_LT(ToneShare(wave, at, kStretch, 700.0), 0.5) << "at frame " << at - first;
        sounding500 += ToneShare(wave, at, kStretch, 500.0) > 0.95;
        sounding300 += ToneShare(wave, at, kStretch, 300.0) > 0.95;
    }
    EXPECT_GT(sounding500, 90u);
    EXPECT_GT(sounding300, 90u);
}

// Tempo 1.25, once with the pitch kept (the sounds' rate change, then the
// chain's phase vocoder) and once without (the rate change alone, the pitch
// stage at unity): the three gapless tracks must come out as the same stages
// make of the three joined into one file (sox), sample for sample, with no
// silent run at a join. The rows go in after a first start: the tempo row
// and the playback profile, which the first play applies, with tempo on.
struct STempoCase {
    const char* name;
    const char* keepPitch;
};

class PlaybackTempo : public ::testing::TestWithParam<STempoCase> {};

SRun PlayAtTempo(ProgramSandbox& box, const std::string& folder, const STempoCase& c) {
    EXPECT_EQ(RunFirstStart(box, {"--audio", "null"}), 0) << ReadWholeFile(box.Log());
    Sqlite(box.LibraryFolder() + "/kestrovpx.db",
           std::string("INSERT OR REPLACE INTO settings VALUES('SETTING__DSP_TEMPO',1,"
                       "'Enabled:1;SaveTone:") +
               c.keepPitch +
               ";Value:1.25;ValuePS:1;');"
               "INSERT OR REPLACE INTO profiles VALUES(-9223372036854775807,"
               "'recorder__playback','{\"settings\":{\"dsp\":{\"tempo\":{\"active\":true}}}}');");
    const std::string wav = box.root.File("out.wav");
    SRun run = Play(box, folder, {"--audio", "file:" + wav});
    run.wav = wav;
    return run;
}

// The longest run of frames whose samples are all below `floor`, from `from`
// to `to`.
size_t LongestQuietRun(const SWaveSamples& wave, size_t from, size_t to, float floor) {
    size_t longest = 0, run = 0;
    for (size_t f = from; f < to; ++f) {
        bool quiet = true;
        for (uint32_t c = 0; c < wave.channels; ++c)
            quiet = quiet && std::fabs(wave.samples[f * wave.channels + c]) < floor;
        run = quiet ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// One past the last frame with a sample above `floor` (not zero, by default).
size_t SoundingEnd(const SWaveSamples& wave, float floor = 0.0f) {
    size_t end = wave.channels != 0 ? wave.samples.size() / wave.channels : 0;
    while (end > 0) {
        bool silent = true;
        for (uint32_t c = 0; c < wave.channels; ++c)
            silent = silent && std::fabs(wave.samples[(end - 1) * wave.channels + c]) <= floor;
        if (!silent) break;
        --end;
    }
    return end;
}

TEST_P(PlaybackTempo, GaplessTracksJoinAsTheWholeDoes) {
    const STempoCase& c = GetParam();
    const std::string fixtures = PlaybackFixtures();
    ASSERT_FALSE(fixtures.empty());
    const std::string tracks = fixtures + "/gapless/flac";
    ProgramSandbox threeBox(std::string("playback-tempo-three-") + c.name);
    ProgramSandbox oneBox(std::string("playback-tempo-one-") + c.name);
    ASSERT_TRUE(threeBox.root.ok() && oneBox.root.ok());
    const std::string joined = oneBox.root.File("joined");
    fs::create_directories(joined);
    // File-time order: the names run the other way.
    ASSERT_TRUE(kt::Run({"sox", tracks + "/c_first.flac", tracks + "/b_second.flac",
                         tracks + "/a_third.flac", joined + "/whole.flac"}));
    std::string counted;
    ASSERT_TRUE(kt::RunCapture({"soxi", "-s", joined + "/whole.flac"}, counted));
    const double sourceFrames = std::stod(counted);
    const SRun three = PlayAtTempo(threeBox, tracks, c);
    const SRun one = PlayAtTempo(oneBox, joined, c);
    EXPECT_EQ(TrackChanges(three.log).size(), 3u) << three.log;
    const SWaveSamples got = PlayerWave(three.wav);
    const SWaveSamples want = PlayerWave(one.wav);
    ASSERT_FALSE(got.samples.empty()) << three.log;
    ASSERT_FALSE(want.samples.empty()) << one.log;
    // The end is where the sound falls below -80 dBFS: the vocoder's last
    // ring-out lies some 20 dB under that (each file holds it to silence,
    // checked below).
    constexpr float kEndFloor = 1e-4f;
    const size_t wantFrom = FirstSoundingFrame(want), wantEnd = SoundingEnd(want, kEndFloor);
    ASSERT_GT(wantEnd, wantFrom);
    // The whole played at the tempo: its length over 1.25, within the
    // stages' delay (the vocoder's frame and the resampler's filter).
    EXPECT_NEAR(static_cast<double>(wantEnd - wantFrom), sourceFrames / 1.25, 3072.0);
    // Sample for sample across both joins and to the list's end: the last
    // track's end comes out of the stages as the whole's does, and nothing
    // sounds after it.
    const std::vector<float> reference(
        want.samples.begin() + static_cast<long>(wantFrom * want.channels),
        want.samples.begin() + static_cast<long>(wantEnd * want.channels));
    const size_t gotFrom = FirstSoundingFrame(got);
    EXPECT_EQ(CompareFrames(got, gotFrom, reference, want.channels, 1e-6f, false), "");
    const size_t gotEnd = SoundingEnd(got, kEndFloor);
    EXPECT_EQ(gotEnd - gotFrom, wantEnd - wantFrom);
    // Each file holds its sound to the stages' last ring-out: silence
    // follows in the file (the output stopped no earlier).
    EXPECT_LT(SoundingEnd(got), got.samples.size() / got.channels) << three.log;
    EXPECT_LT(SoundingEnd(want), want.samples.size() / want.channels) << one.log;
    EXPECT_NEAR(static_cast<double>(gotEnd - gotFrom), sourceFrames / 1.25, 3072.0);
    // The sweep's own quiet spots are all the quiet there is.
    EXPECT_LE(LongestQuietRun(got, gotFrom, gotEnd, 1e-4f),
              LongestQuietRun(want, wantFrom, wantEnd, 1e-4f));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaybackTempo,
                         ::testing::Values(STempoCase{"pitch_kept", "1"},
                                           STempoCase{"pitch_raised", "0"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A skip held while paused (the seek key down: command 19 with a 1, until
// the key's release with a 0) moves the paused song on by the fast-seek
// step (1.5 s) every tenth of a second; each move is told as the position
// the desktop's now-playing record shows, while the song stays paused.
TEST(PlaybackSkip, ASkipHeldWhilePausedTellsEachNewPosition) {
    ProgramSandbox box("playback-paused-skip");
    ASSERT_TRUE(box.root.ok());
    const std::string music = ToneMusic(box, "30");
    ASSERT_FALSE(music.empty());
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps,
              "await \"now playing: state 1\"\nframes 30\ncmd 0 0 0 0 0\n"
              "await \"now playing: state 0\"\nframes 10\n"
              "cmd 19 0 1 0 0\nframes 40\ncmd 19 0 0 0 0\nframes 10\n");
    std::vector<std::string> command = {"env", "-i", "--chdir=" + box.cwd};
    for (const std::string& e : box.Environment()) command.push_back(e);
    for (const std::string& a : box.Arguments(kScriptRunBudgetMs)) command.push_back(a);
    for (const char* a : {"--script", steps.c_str(), "--loop", "off", "--audio", "null", "--music"})
        command.emplace_back(a);
    command.push_back(music);
    ASSERT_TRUE(kt::Run(command)) << "see " << box.Log();
    const kt::Bytes bytes = kt::ReadFile(box.Log());
    const std::string log(bytes.begin(), bytes.end());
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;
    // The positions told between the skip's start and its release.
    const size_t from = log.find("script line 6: cmd");
    const size_t to = log.find("script line 8: cmd");
    ASSERT_NE(from, std::string::npos) << log;
    ASSERT_NE(to, std::string::npos) << log;
    const std::string mark = "now playing position ";
    std::vector<long> told;
    for (size_t at = log.find(mark, from); at != std::string::npos && at < to;
         at = log.find(mark, at + 1))
        told.push_back(std::strtol(log.c_str() + at + mark.size(), nullptr, 10));
    std::string shown;
    for (long ms : told) shown += std::to_string(ms) + " ";
    ASSERT_GE(told.size(), 3u) << shown << "\n" << log.substr(from, to - from);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end())) << shown;
    EXPECT_GE(told.back() - told.front(), 3000) << shown;
    EXPECT_EQ(log.find("now playing: state 1", from), std::string::npos) << log.substr(from);
}

// The mute (command 5) fades the sound out and the unmute fades it back in
// without a step: the output's blocks go out in bursts, each with the level
// the fade had when the burst began, and a level stepped at a block's start
// was a click a listener heard at each step. Against flac -d's tone, the
// WAV's gain moves by less than a hundredth of full level from one loud
// sample to the next wherever both sound (the start out of the mute's
// silence is the fade's own end), and follows the fade's straight line of
// 500 ms: from one 5 ms stretch to the next its mean moves by at most half
// again the line's 0.01. The fade's level set once a frame moved by bursts
// of a tenth or more (a third of the way at once under load), each burst a
// step a listener heard; it moves with the frames the output renders, however
// late the frames come. In between the WAV holds silence, which the sound
// reaches from its last level without a cut, and after it the tone at its
// own level.
TEST(PlaybackMute, TheMuteFadesOutAndBackWithoutASteppedLevel) {
    ProgramSandbox box("playback-mute");
    ASSERT_TRUE(box.root.ok());
    const std::string music = ToneMusic(box, "30");
    ASSERT_FALSE(music.empty());
    const std::string steps = box.root.File("steps.txt"), wav = box.root.File("out.wav");
    WriteText(steps,
              "await \"now playing: state 1\"\nframes 40\ncmd 5 0 1 0 0\nframes 90\n"
              "cmd 5 0 0 0 0\nframes 90\n");
    std::vector<std::string> command = {"env", "-i", "--chdir=" + box.cwd};
    for (const std::string& e : box.Environment()) command.push_back(e);
    for (const std::string& a : box.Arguments(kScriptRunBudgetMs)) command.push_back(a);
    for (const std::string& a :
         {std::string("--script"), steps, std::string("--loop"), std::string("off"),
          std::string("--audio"), "file:" + wav, std::string("--music"), music})
        command.push_back(a);
    ASSERT_TRUE(kt::Run(command)) << "see " << box.Log();
    const SWaveSamples wave = PlayerWave(wav);
    ASSERT_EQ(wave.channels, 2u);
    const std::vector<float> reference = DecodedFromFirstSound(music + "/tone.flac", 2);
    const size_t first = FirstSoundingFrame(wave);
    const size_t frames = wave.samples.size() / 2;
    ASSERT_GT(frames, first + wave.rate * 3) << ReadWholeFile(box.Log());
    float peak = 0.0f;
    for (float v : reference) peak = std::max(peak, std::fabs(v));
    size_t silent = 0, longestSilence = 0, largestAt = 0;
    double largest = 0.0, previous = -1.0, last = -1.0, heard = 0.0, intoSilence = 0.0;
    // The mean gain of the loud samples of each 5 ms stretch that sounds
    // throughout (a stretch with a silent sample counts as none).
    const size_t stretch = wave.rate / 200;
    struct SStretch {
        double sum = 0.0;
        int count = 0;
        bool sounds = true;
    };
    std::vector<SStretch> stretches(frames / stretch + 1);
    for (size_t f = first; f < frames && (f - first) * 2 < reference.size(); ++f) {
        const float got = wave.samples[f * 2], want = reference[(f - first) * 2];
        SStretch& at = stretches[(f - first) / stretch];
        silent = got == 0.0f ? silent + 1 : 0;
        longestSilence = std::max(longestSilence, silent);
        // The gain of the last loud sample before a quarter second of silence.
        if (silent == wave.rate / 4) intoSilence = std::max(intoSilence, heard);
        if (got == 0.0f) {
            previous = -1.0;
            at.sounds = false;
        }
        if (std::fabs(want) < peak / 2) continue;
        const double gain = static_cast<double>(got) / static_cast<double>(want);
        if (previous >= 0.0 && std::fabs(gain - previous) > largest) {
            largest = std::fabs(gain - previous);
            largestAt = f - first;
        }
        previous = got == 0.0f ? -1.0 : gain;
        last = gain;
        if (got != 0.0f) {
            heard = std::fabs(gain);
            at.sum += gain;
            ++at.count;
        }
    }
    EXPECT_LT(largest, 0.01) << "at frame " << largestAt << " of the sound";
    double moved = 0.0;
    size_t movedAt = 0;
    for (size_t i = 1; i < stretches.size(); ++i) {
        const SStretch &a = stretches[i - 1], &b = stretches[i];
        if (!a.sounds || !b.sounds || a.count < 10 || b.count < 10) continue;
        const double move = std::fabs(b.sum / b.count - a.sum / a.count);
        if (move > moved) {
            moved = move;
            movedAt = i * stretch;
        }
    }
    EXPECT_LT(moved, 0.015) << "at frame " << movedAt << " of the sound";
    EXPECT_GT(longestSilence, wave.rate / 4);
    EXPECT_LT(intoSilence, 0.01);
    EXPECT_NEAR(last, 1.0, 1e-3);
}

}  // namespace
}  // namespace ovix::mp::host::testing
