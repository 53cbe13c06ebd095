// Every format the engine plays, end to end as the player meets it: a file
// made by the format's usual encoder is opened through the engine client,
// played through the mix into the file driver, and what comes out must be
// what the format's reference decoder gives: the same frame count and the
// same samples, in both engine builds, at the file's own rate and resampled.
//
// The resampled reference is the engine's own resampler run on the reference
// decoder's PCM: that PCM, written as a 64-bit float WAV, is played through
// the same path at the same output rate. (The WAV path itself is checked
// against sox at the file's rate in the same table.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "file_render.h"
#include "kestrov/testing.h"
#include "oxalib/file.h"
#include "sfx/result.h"
#include "sfxmini/sfx_mini.h"
#include "tracker_test_support.h"

namespace {

using kestrov::testing::Bytes;
using kestrov::testing::Command;
using kestrov::testing::TempDir;
using namespace ovix::sfx;
using ovix::sfx::mini::System;
using sfx_mini_testing::SamplesOf;

constexpr double kLsb16 = 1.0 / 32768.0;

// How a fixture is made from one of the sox sources and how its reference is
// decoded. In the commands "IN" is the input and "OUT" the output file.
struct Case {
    const char* name;  // fixture file name; its extension picks the format
    const char* source;
    std::vector<std::string> make;  // empty: the fixture is written by the test
    // The reference decode, into a WAV file (or, for ffmpeg, raw f64le).
    std::vector<std::string> reference;
    // Largest difference of one sample from the reference: 0 where the
    // reference delivers what the engine's decoder delivers, one 16-bit step
    // where the reference tool rounds a float decoder's output to 16 bits.
    double tolerance;
    uint32_t resampleTo;         // the other output rate
    uint32_t referenceSkip = 0;  // leading frames of the reference the format drops by design
    // Speex in Ogg: the format delivers every frame the decoder gives and
    // counts the length from the pages (frames per packet x frame size for
    // each packet), where speexdec leaves out the decoder's delay at the
    // start and the padding of the last packet.
    bool speexFraming = false;
    // MP4: ffmpeg decodes the track's last frame whole, the encoder's
    // padding included; the format ends at the track's length (ffprobe's).
    bool trackLength = false;
};

std::vector<Case> Cases() {
    const std::vector<std::string> ffmpeg = {"ffmpeg", "-v", "error", "-nostdin", "-i",
                                             "IN",     "-f", "f64le", "OUT"};
    const std::vector<std::string> sox = {"sox", "IN", "-e", "floating-point", "-b", "64", "OUT"};
    return {
        {"pcm16.wav", "s44", {"sox", "IN", "OUT"}, sox, 0, 48000},
        // A very low output rate: the resampler's delay spans many blocks.
        {"low.wav", "s44", {"sox", "IN", "OUT"}, sox, 0, 100},
        {"pcm24.wav", "s24", {"sox", "IN", "OUT"}, sox, 0, 32000},
        {"f32.wav",
         "s24",
         {"sox", "IN", "-e", "floating-point", "-b", "32", "OUT"},
         ffmpeg,
         0,
         48000},
        {"pcm.aiff", "s44", {"sox", "IN", "OUT"}, sox, 0, 48000},
        {"pcm.au", "s44", {"sox", "IN", "OUT"}, sox, 0, 22050},
        {"ima.wav", "s44", {"sox", "IN", "-e", "ima-adpcm", "OUT"}, sox, 0, 48000},
        {"ms.wav", "s44", {"sox", "IN", "-e", "ms-adpcm", "OUT"}, sox, 0, 48000},
        {"ima_mono.wav",
         "s16m",
         {"ffmpeg", "-v", "error", "-i", "IN", "-c:a", "adpcm_ima_wav", "OUT"},
         sox,
         0,
         44100},
        {"flac.flac",
         "s24",
         {"flac", "-s", "-o", "OUT", "IN"},
         {"flac", "-s", "-d", "-o", "OUT", "IN"},
         0,
         48000},
        {"mp3.mp3",
         "s44",
         {"lame", "--quiet", "IN", "OUT"},
         {"mpg123", "-q", "--gapless", "-w", "OUT", "IN"},
         kLsb16,
         48000},
        {"vorbis.ogg",
         "s44",
         {"oggenc", "-Q", "-o", "OUT", "IN"},
         {"oggdec", "-Q", "-o", "OUT", "IN"},
         kLsb16,
         48000},
        {"opus.opus",
         "s48",
         {"opusenc", "--quiet", "IN", "OUT"},
         {"opusdec", "--quiet", "--float", "--rate", "48000", "IN", "OUT"},
         0,
         44100},
        {"opus_mono.opus",
         "s16m",
         {"opusenc", "--quiet", "IN", "OUT"},
         {"opusdec", "--quiet", "--float", "--rate", "48000", "IN", "OUT"},
         0,
         44100},
        {"speex.spx",
         "s16m",
         {"speexenc", "-w", "IN", "OUT"},
         {"speexdec", "IN", "OUT"},
         0,
         44100,
         0,
         true},
        {"mp2.mp2",
         "s44",
         {"ffmpeg", "-v", "error", "-i", "IN", "-c:a", "mp2", "OUT"},
         {"mpg123", "-q", "--gapless", "-w", "OUT", "IN"},
         kLsb16,
         48000},
        {"mpc.mpc",
         "s44",
         {"mpcenc", "--silent", "IN", "OUT"},
         {"mpcdec", "IN", "OUT"},
         kLsb16,
         48000},
        {"wavpack.wv",
         "s24",
         {"wavpack", "-q", "IN", "-o", "OUT"},
         {"wvunpack", "-q", "-y", "IN", "-o", "OUT"},
         0,
         48000},
        {"aac.m4a",
         "s44",
         {"ffmpeg", "-v", "error", "-i", "IN", "-c:a", "aac", "OUT"},
         ffmpeg,
         0,
         48000,
         0,
         false,
         true},
        // Raw AAC says nothing of its priming: the format delivers it as
        // ffmpeg decodes it, whole.
        {"aac.aac",
         "s44",
         {"ffmpeg", "-v", "error", "-i", "IN", "-c:a", "aac", "OUT"},
         ffmpeg,
         0,
         48000},
        {"alac.m4a",
         "s24",
         {"ffmpeg", "-v", "error", "-i", "IN", "-c:a", "alac", "OUT"},
         ffmpeg,
         0,
         48000},
        {"ape.ape",
         "s44",
         {"java", "-jar", "/usr/share/java/jmac.jar", "c2", "IN", "OUT"},
         ffmpeg,
         0,
         48000},
        {"song.mod", "", {}, {}, 0, 48000},
    };
}

std::vector<std::string> Substitute(std::vector<std::string> args, const std::string& in,
                                    const std::string& out) {
    for (std::string& a : args) {
        if (a == "IN") a = in;
        if (a == "OUT") a = out;
    }
    return args;
}

// A 64-bit float WAV of interleaved samples.
bool WriteFloatWave(const std::string& path, const std::vector<double>& samples, uint32_t channels,
                    uint32_t rate) {
    Bytes b;
    auto put = [&b](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const uint32_t data = static_cast<uint32_t>(samples.size() * 8);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put(36 + data, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(3, 2);
    put(channels, 2);
    put(rate, 4);
    put(rate * channels * 8, 4);
    put(channels * 8, 2);
    put(64, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(data, 4);
    const size_t at = b.size();
    b.resize(at + data);
    std::memcpy(b.data() + at, samples.data(), data);
    return kestrov::testing::WriteFile(path, b);
}

// The frames a Speex-in-Ogg file holds by its pages: every packet after the
// header and comment packets holds frames per packet x frame size frames
// (both from the Speex header). 0 when the file is not one.
uint64_t SpeexPageFrames(const Bytes& file) {
    uint64_t packets = 0;
    uint32_t frameSize = 0, framesPerPacket = 0;
    size_t at = 0;
    bool first = true;
    while (at + 27 <= file.size() && std::memcmp(&file[at], "OggS", 4) == 0) {
        const size_t segments = file[at + 26];
        size_t body = at + 27 + segments;
        if (body > file.size()) return 0;
        size_t length = 0;
        for (size_t i = 0; i < segments; ++i) {
            const uint8_t lacing = file[at + 27 + i];
            length += lacing;
            if (lacing < 255) ++packets;
        }
        if (first) {
            if (body + 68 > file.size() || std::memcmp(&file[body], "Speex   ", 8) != 0) return 0;
            auto le32 = [&](size_t o) {
                return uint32_t{file[o]} | uint32_t{file[o + 1]} << 8 |
                       uint32_t{file[o + 2]} << 16 | uint32_t{file[o + 3]} << 24;
            };
            frameSize = le32(body + 56);
            framesPerPacket = std::max<uint32_t>(le32(body + 64), 1);
            first = false;
        }
        at = body + length;
    }
    return packets >= 2 ? (packets - 2) * frameSize * framesPerPacket : 0;
}

// The runs that make the fixtures in `folder` and decode their references, in
// four stages (the sources, their encodings, the reference decodes, and
// ffmpeg's raw doubles of the decodes that came as WAV files), each of whose
// runs may go at once.
std::vector<std::vector<Command>> FixtureRuns(const std::string& folder) {
    // 2-second sources: tones in both channels, stereo noise for the
    // 24-bit one (no dither: the same file every time).
    struct Source {
        const char *name, *rate, *channels, *bits;
        std::vector<std::string> synth;
    };
    const Source sources[] = {
        {"s44", "44100", "2", "16", {"sine", "440", "sine", "554"}},
        {"s48", "48000", "2", "16", {"sine", "440", "sine", "554"}},
        {"s16m", "16000", "1", "16", {"sine", "440"}},
        {"s24", "44100", "2", "24", {"sine", "440", "pinknoise"}},
    };
    std::vector<std::vector<Command>> stages(4);
    for (const Source& s : sources) {
        std::vector<std::string> a = {"sox",
                                      "-R",
                                      "-D",
                                      "-n",
                                      "-r",
                                      s.rate,
                                      "-c",
                                      s.channels,
                                      "-b",
                                      s.bits,
                                      "-t",
                                      "wavpcm",
                                      folder + "/" + s.name + ".wav",
                                      "synth",
                                      "2"};
        a.insert(a.end(), s.synth.begin(), s.synth.end());
        a.insert(a.end(), {"gain", "-6"});
        stages[0].push_back({a, {}, {}, {}});
    }
    for (const Case& c : Cases()) {
        if (c.make.empty()) continue;
        const std::string path = folder + "/" + c.name;
        stages[1].push_back(
            {Substitute(c.make, folder + "/" + c.source + ".wav", path), {}, {}, {}});
        stages[2].push_back({Substitute(c.reference, path, path + ".dec.wav"), {}, {}, {}});
        if (c.reference[0] != "ffmpeg")
            stages[3].push_back({{"ffmpeg", "-v", "error", "-nostdin", "-i", path + ".dec.wav",
                                  "-f", "f64le", path + ".dec.f64"},
                                 {},
                                 {},
                                 {}});
    }
    return stages;
}

// The fixtures and their reference decodes.
struct Fixture {
    std::string path;
    uint32_t channels = 0;
    uint32_t rate = 0;
    std::vector<double> reference;  // interleaved
    std::string referenceWave;      // the reference as a 64-bit float WAV
    uint64_t pageFrames = 0;        // Speex: the length its pages give
};

class Fixtures {
public:
    static Fixtures& Get() {
        static Fixtures f;
        return f;
    }
    const Fixture* Find(const std::string& name) const {
        auto it = made_.find(name);
        return it == made_.end() ? nullptr : &it->second;
    }
    // Empty when the fixtures could not be made.
    const std::string& Folder() const { return made_.empty() ? kNone : dir_.path(); }

private:
    // The encodings and reference decodes are made once for every test
    // process of the checkout (kestrov::testing::SharedFixtures: both test
    // passes run this case, and the encoders were a third of its time); the
    // files this process writes go to its own folder.
    Fixtures() {
        std::string recipe;
        for (const auto& stage : FixtureRuns(""))
            for (const Command& run : stage)
                for (const std::string& a : run.argv) recipe += a + '\n';
        const std::string made =
            kestrov::testing::SharedFixtures("playback", recipe, {}, [](const std::string& folder) {
                for (const auto& stage : FixtureRuns(folder))
                    if (!kestrov::testing::RunAll(stage, 3)) return false;
                return true;
            });
        if (made.empty()) return;
        for (const Case& c : Cases()) {
            Fixture f;
            if (c.make.empty()) {
                f.path = dir_.File(c.name);
                if (!kestrov::testing::WriteFile(f.path, format_test::MakeMod("Table Song", "")))
                    continue;
            } else {
                f.path = made + "/" + c.name;
            }
            made_[c.name] = f;
        }
        for (const Case& c : Cases()) {
            Fixture& f = made_[c.name];
            if (c.make.empty()) {
                f.channels = 2;
                f.rate = 44100;
                {
                    const std::vector<float> render =
                        format_test::Reference(kestrov::testing::ReadFile(f.path), 44100);
                    f.reference.assign(render.begin(), render.end());
                }
            } else {
                f.channels = std::string(c.source) == "s16m" ? 1 : 2;
                f.rate = std::string(c.source) == "s48"    ? 48000
                         : std::string(c.source) == "s16m" ? 16000
                                                           : 44100;
                if (std::string(c.name).find(".opus") != std::string::npos) f.rate = 48000;
                f.reference = SamplesOf(
                    f.path + (c.reference[0] == "ffmpeg" ? ".dec.wav" : ".dec.f64"), true);
            }
            const size_t skip = size_t{c.referenceSkip} * f.channels;
            f.reference.erase(f.reference.begin(),
                              f.reference.begin() + std::min(skip, f.reference.size()));
            if (c.speexFraming) f.pageFrames = SpeexPageFrames(kestrov::testing::ReadFile(f.path));
            if (c.trackLength) {
                std::string text;
                const bool probed = kestrov::testing::RunCapture(
                    {"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                     "stream=duration_ts", "-of", "default=nw=1:nk=1", f.path},
                    text);
                const size_t frames = probed ? std::strtoull(text.c_str(), nullptr, 10) : 0;
                if (frames == 0 || frames * f.channels > f.reference.size())
                    f.reference.clear();
                else
                    f.reference.resize(frames * f.channels);
            }
            f.referenceWave = dir_.File(std::string(c.name) + ".ref.wav");
            if (!WriteFloatWave(f.referenceWave, f.reference, f.channels, f.rate))
                f.reference.clear();
        }
    }
    inline static const std::string kNone;
    TempDir dir_{"playback"};
    std::map<std::string, Fixture> made_;
};

struct Rendered {
    uint32_t rate = 0;
    uint64_t frames = 0;          // the frames that belong to the sound
    std::vector<double> samples;  // everything the file driver wrote
    std::string error;
};

void Ignore(uint32_t, const char*, void*) {}

// Plays `path` through the engine client of one build into a 64-bit float
// WAV at `rate` (0: the file's own), as the player's file output does: the
// master mix is pumped block by block until the sound has ended.
Rendered Render(const char* build, const std::string& path, uint32_t rate,
                const std::string& target) {
    Rendered r;
    System client;
    if (client.InitializeBegin("playback", build, &Ignore, nullptr, nullptr) != 0) {
        r.error = "the engine did not start";
        client.Shutdown();
        return r;
    }
    client.system->SetBasePath(nullptr);
    ISound* sound = client.CreateSound2D(path.c_str(), kSoundOpenShared | kSoundOpenSyncFill, 0,
                                         "SRC<file>", 0, nullptr);
    if (sound == nullptr) {
        r.error = "the sound did not open";
        client.Shutdown();
        return r;
    }
    SAudioFormat format{};
    sound->GetFormat(&format);
    r.rate = rate != 0 ? rate : format.sampleRate;
    bool ok = sfx_mini_testing::OpenWavOutput(client, format, r.rate, 21, target);
    if (ok) {
        ok = sfx_mini_testing::PlayToEnd(client, sound, 1000000);
        SSoundPlaybackInfo info{};
        ok = ok && sound->GetPlaybackInfo(&info, sizeof info, false) == result::kOk &&
             info.positionFrames >= 0;
        if (ok) {
            // The source frames played last as long at the output rate.
            const auto played = static_cast<uint64_t>(info.positionFrames);
            r.frames = (played * r.rate * 2 + format.sampleRate) / (2u * format.sampleRate);
        }
        client.CloseBackend(0);  // the driver finalises the file
        if (!ok) r.error = "playback failed";
    } else {
        r.error = "no file output";
    }
    sound->Release();
    client.Shutdown();
    if (ok) r.samples = sfx_mini_testing::FloatWaveSamples<double>(target);
    return r;
}

// The first `frames` frames of `got` against `want` (interleaved, `channels`
// wide): the rendered file must hold them all, and nothing of the sound may
// be missing or added.
void ExpectSamples(const Rendered& got, const std::vector<double>& want, uint32_t channels,
                   double tolerance, const std::string& what) {
    ASSERT_TRUE(got.error.empty()) << what << ": " << got.error;
    ASSERT_FALSE(want.empty()) << what << ": no reference";
    EXPECT_EQ(got.frames * channels, want.size()) << what << ": frames";
    ASSERT_GE(got.samples.size(), got.frames * channels) << what << ": the file ends early";
    const size_t n = std::min<size_t>(got.frames * channels, want.size());
    size_t bad = 0;
    double worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = std::fabs(got.samples[i] - want[i]);
        if (d > tolerance) {
            ++bad;
            if (d > worst) {
                worst = d;
                worstAt = i;
            }
        }
    }
    EXPECT_EQ(bad, 0u) << what << ": worst difference " << worst << " at frame "
                       << worstAt / channels;
}

TEST(Playback, EveryFormatPlaysWholeAndAsItsReferenceDecoderDecodes) {
    const Fixtures& fixtures = Fixtures::Get();
    ASSERT_FALSE(fixtures.Folder().empty());
    TempDir out("playback-out");
    for (const Case& c : Cases()) {
        const Fixture* f = fixtures.Find(c.name);
        ASSERT_NE(f, nullptr) << c.name;
        ASSERT_FALSE(f->reference.empty()) << c.name << ": no reference decode";
        for (const char* build : {"_64", "_32"}) {
            const std::string what = std::string(c.name) + " (" + build + ")";
            SCOPED_TRACE(what);
            // At the file's own rate: the reference decoder's samples.
            std::string expectedWave = f->referenceWave;
            if (c.speexFraming) {
                // speexdec's samples lie whole within ours, less than two
                // frames from the start; ours, so checked, are then the
                // reference of the resampled run.
                const Rendered own = Render(build, f->path, 0, out.File("own.wav"));
                ASSERT_TRUE(own.error.empty()) << own.error;
                ASSERT_NE(f->pageFrames, 0u);
                EXPECT_EQ(own.frames, f->pageFrames) << what << ": frames";
                ASSERT_GE(own.samples.size(), own.frames * f->channels);
                ASSERT_LE(f->reference.size(), own.frames * f->channels);
                const size_t room = own.frames * f->channels - f->reference.size();
                bool found = false;
                for (size_t offset = 0; offset <= room && offset < 640 && !found; ++offset)
                    found = std::equal(f->reference.begin(), f->reference.end(),
                                       own.samples.begin() + offset);
                EXPECT_TRUE(found) << what << ": speexdec's samples are not within ours";
                expectedWave = out.File("speex-own.wav");
                ASSERT_TRUE(WriteFloatWave(
                    expectedWave,
                    std::vector<double>(own.samples.begin(),
                                        own.samples.begin() + own.frames * f->channels),
                    f->channels, f->rate));
            } else {
                ExpectSamples(Render(build, f->path, 0, out.File("own.wav")), f->reference,
                              f->channels, c.tolerance, what + " at its own rate");
            }
            // Resampled: the engine's resampler over the reference's PCM.
            const Rendered want = Render(build, expectedWave, c.resampleTo, out.File("ref.wav"));
            ASSERT_TRUE(want.error.empty()) << want.error;
            std::vector<double> expected(
                want.samples.begin(),
                want.samples.begin() + std::min(want.samples.size(), want.frames * f->channels));
            ExpectSamples(Render(build, f->path, c.resampleTo, out.File("other.wav")), expected,
                          f->channels, 4 * c.tolerance + 1e-6,
                          what + " at " + std::to_string(c.resampleTo) + " Hz");
        }
    }
}

}  // namespace
