#include "fixtures.h"

#include <cstdlib>
#include <memory>

namespace codec_test {
namespace {

struct Recipe {
    const char* name;
    const char* extension;
    std::vector<std::string> encode;  // ffmpeg output options
    bool mono_8k;                     // encoded from the 8 kHz mono source
    const char* decoder;
    const char* raw;
    const char* mime = "";  // hint needed where FFmpeg's probing goes by the file name
};

const std::vector<Recipe>& Recipes() {
    static const std::vector<Recipe> recipes = {
        {"flac", "flac", {"-c:a", "flac"}, false, "flac", "s32le"},
        {"flac_ogg", "oga", {"-c:a", "flac", "-f", "ogg"}, false, "flac", "s32le"},
        {"alac_m4a", "m4a", {"-c:a", "alac"}, false, "alac", "s16le"},
        {"alac_caf", "caf", {"-c:a", "alac"}, false, "alac", "s16le"},
        {"aac_m4a", "m4a", {"-c:a", "aac", "-b:a", "96k"}, false, "aac", "f32le"},
        {"aac_adts", "aac", {"-c:a", "aac", "-b:a", "96k", "-f", "adts"}, false, "aac", "f32le"},
        {"mp3", "mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}, false, "mp3float", "f32le"},
        {"mp2", "mp2", {"-c:a", "mp2"}, false, "mp2float", "f32le"},
        {"mp2_ts", "ts", {"-c:a", "mp2"}, false, "mp2float", "f32le"},
        {"ac3", "ac3", {"-c:a", "ac3"}, false, "ac3", "f32le"},
        {"eac3_mka", "mka", {"-c:a", "eac3"}, false, "eac3", "f32le"},
        {"vorbis", "ogg", {"-c:a", "libvorbis"}, false, "vorbis", "f32le"},
        {"opus", "opus", {"-c:a", "libopus", "-b:a", "64k"}, false, "libopus", "f32le"},
        {"opus_webm", "webm", {"-c:a", "libopus", "-b:a", "64k"}, false, "libopus", "f32le"},
        {"wmav1", "wma", {"-c:a", "wmav1"}, false, "wmav1", "f32le"},
        {"wmav2", "wma", {"-c:a", "wmav2"}, false, "wmav2", "f32le"},
        {"tta", "tta", {"-c:a", "tta"}, false, "tta", "s16le"},
        {"wavpack", "wv", {"-c:a", "wavpack"}, false, "wavpack", "s16le"},
        {"dts", "dts", {"-strict", "-2", "-c:a", "dca"}, false, "dca", "f32le"},
        {"wav_s16", "wav", {"-c:a", "pcm_s16le"}, false, "pcm_s16le", "s16le"},
        {"wav_s24", "wav", {"-c:a", "pcm_s24le"}, false, "pcm_s24le", "s32le"},
        {"wav_f32", "wav", {"-c:a", "pcm_f32le"}, false, "pcm_f32le", "f32le"},
        {"wav_f64", "wav", {"-c:a", "pcm_f64le"}, false, "pcm_f64le", "f64le"},
        {"wav_u8", "wav", {"-c:a", "pcm_u8"}, false, "pcm_u8", "u8"},
        {"wav_alaw", "wav", {"-c:a", "pcm_alaw"}, false, "pcm_alaw", "s16le"},
        {"wav_mulaw", "wav", {"-c:a", "pcm_mulaw"}, false, "pcm_mulaw", "s16le"},
        {"wav_ima", "wav", {"-c:a", "adpcm_ima_wav"}, false, "adpcm_ima_wav", "s16le"},
        {"wav_msadpcm", "wav", {"-c:a", "adpcm_ms"}, false, "adpcm_ms", "s16le"},
        {"aiff", "aiff", {"-c:a", "pcm_s16be"}, false, "pcm_s16be", "s16le"},
        {"au", "au", {"-c:a", "pcm_s16be"}, false, "pcm_s16be", "s16le"},
        {"avi_pcm", "avi", {"-c:a", "pcm_s16le"}, false, "pcm_s16le", "s16le"},
        {"mka_pcm", "mka", {"-c:a", "pcm_s16le"}, false, "pcm_s16le", "s16le"},
        {"gsm", "gsm", {"-c:a", "libgsm"}, true, "gsm", "s16le", "audio/gsm"},
        {"real144", "rm", {"-c:a", "real_144"}, true, "real_144", "s16le"},
        {"g726", "wav", {"-c:a", "g726"}, true, "g726", "s16le"},
        // Made by mpcenc below.
        {"mpc8", "mpc", {}, false, "mpc8", "s16le"},
    };
    return recipes;
}

struct Built {
    TempDir dir;
    std::vector<Fixture> fixtures;
};

Built* Build() {
    auto* built = new Built();
    const TempDir& dir = built->dir;
    const std::string stereo = dir.File("source.wav");
    const std::string mono = dir.File("source8k.wav");
    // Two sweeps, so that every codec has content across the band; sox's synth is deterministic.
    if (!Run({"/usr/bin/sox", "-n", "-r", "44100", "-c", "2", "-b", "16", stereo, "synth", "0.6",
              "sine", "200-9000", "sine", "300-5000", "vol", "0.6"}) ||
        !Run({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", mono, "synth", "0.6",
              "sine", "200-3000", "vol", "0.6"})) {
        return built;
    }
    // Few processes: ffmpeg starts slowly, so one run writes many outputs.
    Command stereo_encode{{"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-i", stereo}, ""};
    Command mono_encode{{"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-i", mono}, ""};
    std::vector<Command> encodes;
    for (const Recipe& r : Recipes()) {
        Fixture f;
        f.name = r.name;
        f.path = dir.File(std::string(r.name) + "." + r.extension);
        f.decoder = r.decoder;
        f.raw = r.raw;
        f.mime = r.mime;
        f.reference = dir.File(std::string(r.name) + ".ref");
        if (f.name == "mpc8") {
            encodes.push_back({{"/usr/bin/mpcenc", "--silent", "--overwrite", stereo, f.path}, ""});
        } else {
            std::vector<std::string>& argv = r.mono_8k ? mono_encode.argv : stereo_encode.argv;
            argv.insert(argv.end(), r.encode.begin(), r.encode.end());
            argv.push_back(f.path);
        }
        built->fixtures.push_back(f);
    }
    encodes.push_back(stereo_encode);
    encodes.push_back(mono_encode);
    if (!RunAll(encodes)) {
        built->fixtures.clear();
        return built;
    }
    // References: a few ffmpeg runs with several inputs each, beside one ffprobe per fixture.
    constexpr size_t kGroups = 4;
    std::vector<Command> decodes(kGroups);
    std::vector<std::vector<std::string>> maps(kGroups);
    std::vector<int> inputs(kGroups, 0);
    for (size_t i = 0; i < built->fixtures.size(); ++i) {
        const Fixture& f = built->fixtures[i];
        const size_t g = i % kGroups;
        if (decodes[g].argv.empty()) {
            decodes[g].argv = {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y"};
        }
        decodes[g].argv.insert(decodes[g].argv.end(), {"-request_sample_fmt", "flt", "-c:a",
                                                       f.decoder, "-i", f.path});
        maps[g].insert(maps[g].end(), {"-map", std::to_string(inputs[g]++) + ":a:0", "-f", f.raw,
                                       f.reference});
    }
    std::vector<Command> jobs;
    for (size_t g = 0; g < kGroups; ++g) {
        if (decodes[g].argv.empty()) continue;
        decodes[g].argv.insert(decodes[g].argv.end(), maps[g].begin(), maps[g].end());
        jobs.push_back(decodes[g]);
    }
    for (const Fixture& f : built->fixtures) {
        jobs.push_back(ProbeCommand(
            f.path, "stream=codec_name,sample_rate,channels,duration_ts,time_base:format=duration",
            f.reference + ".probe"));
    }
    if (!RunAll(jobs)) {
        built->fixtures.clear();
        return built;
    }
    for (Fixture& f : built->fixtures) f.probe = ReadProbe(f.reference + ".probe");
    return built;
}

// Built once; the folder goes when the program ends.
Built& Instance() {
    static std::unique_ptr<Built> built(Build());
    return *built;
}

}  // namespace

const std::vector<Fixture>& Fixtures() {
    return Instance().fixtures;
}

const Fixture& FixtureNamed(const std::string& name) {
    for (const Fixture& f : Fixtures()) {
        if (f.name == name) return f;
    }
    std::abort();
}

const TempDir& FixtureDir() {
    Fixtures();
    return Instance().dir;
}

std::string SourceWav() { return FixtureDir().File("source.wav"); }

}  // namespace codec_test
