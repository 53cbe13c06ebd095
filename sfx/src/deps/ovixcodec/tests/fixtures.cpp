#include "fixtures.h"

#include <mutex>
#include <set>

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
        // Made by mpcenc (no ffmpeg options).
        {"mpc8", "mpc", {}, false, "mpc8", "s16le"},
    };
    return recipes;
}

class Store {
public:
    std::mutex mutex;  // guards the whole store

    const Recipe* RecipeOf(const std::string& name) const {
        for (const Recipe& r : Recipes()) {
            if (name == r.name) return &r;
        }
        return nullptr;
    }

    bool MakeSources() {
        if (sources_tried_) return sources_ok_;
        sources_tried_ = true;
        // Two sweeps, so that every codec has content across the band. No dither (-D): sox
        // dithers 16-bit output with random noise by default, and a file that differs from run
        // to run once carried an ADTS sync pattern that let the AAC demuxer open a WAV file.
        sources_ok_ =
            !dir_.path().empty() &&
            RunAll({{{"/usr/bin/sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", Stereo(),
                      "synth", "0.6", "sine", "200-9000", "sine", "300-5000", "vol", "0.6"},
                     "",
                     "",
                     {}},
                    {{"/usr/bin/sox", "-D", "-n", "-r", "8000", "-c", "1", "-b", "16", Mono(),
                      "synth", "0.6", "sine", "200-3000", "vol", "0.6"},
                     "",
                     "",
                     {}}});
        return sources_ok_;
    }

    // Encodes the named fixtures not made yet: one ffmpeg run per source writes them all.
    void Encode(const std::vector<std::string>& names) {
        std::vector<const Recipe*> recipes;
        for (const std::string& name : names) {
            const Recipe* r = RecipeOf(name);
            if (r && !encoded_.count(name) && !failed_.count(name)) recipes.push_back(r);
        }
        if (recipes.empty()) return;
        if (!MakeSources()) {
            for (const Recipe* r : recipes) failed_.insert(r->name);
            return;
        }
        std::vector<Command> commands;
        Command stereo{
            {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-i", Stereo()}, "", "", {}};
        Command mono{
            {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-i", Mono()}, "", "", {}};
        const size_t bare = stereo.argv.size();
        for (const Recipe* r : recipes) {
            const std::string path = dir_.File(std::string(r->name) + "." + r->extension);
            if (r->encode.empty()) {  // mpcenc
                commands.push_back(
                    {{"/usr/bin/mpcenc", "--silent", "--overwrite", Stereo(), path}, "", "", {}});
                continue;
            }
            Command& c = r->mono_8k ? mono : stereo;
            c.argv.insert(c.argv.end(), r->encode.begin(), r->encode.end());
            c.argv.push_back(path);
        }
        if (stereo.argv.size() > bare) commands.push_back(stereo);
        if (mono.argv.size() > bare) commands.push_back(mono);
        const bool ok = RunAll(commands);
        for (const Recipe* r : recipes) {
            Fixture f;
            f.name = r->name;
            f.decoder = r->decoder;
            f.raw = r->raw;
            f.mime = r->mime;
            if (ok) f.path = dir_.File(std::string(r->name) + "." + r->extension);
            encoded_.emplace(f.name, f);
            if (!ok) failed_.insert(f.name);
        }
    }

    // ffmpeg's decoding of the named fixtures not decoded yet: one run with all of them.
    void Decode(const std::vector<std::string>& names) {
        Encode(names);
        Command c{{"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y"}, "", "", {}};
        std::vector<std::string> maps;
        std::vector<std::string> decoded;
        for (const std::string& name : names) {
            auto it = encoded_.find(name);
            if (it == encoded_.end() || it->second.path.empty() || references_.count(name)) {
                continue;
            }
            const Fixture& f = it->second;
            c.argv.insert(c.argv.end(),
                          {"-request_sample_fmt", "flt", "-c:a", f.decoder, "-i", f.path});
            maps.insert(maps.end(), {"-map", std::to_string(decoded.size()) + ":a:0", "-f", f.raw,
                                     dir_.File(name + ".ref")});
            decoded.push_back(name);
        }
        if (decoded.empty()) return;
        c.argv.insert(c.argv.end(), maps.begin(), maps.end());
        const bool ok = RunAll({c});
        for (const std::string& name : decoded) {
            Bytes data;
            if (ok) ReadFile(dir_.File(name + ".ref"), data);
            references_.emplace(name, std::move(data));
        }
    }

    const Fixture& Encoded(const std::string& name) {
        static const Fixture kMissing{};
        auto it = encoded_.find(name);
        return it == encoded_.end() ? kMissing : it->second;
    }

    const Bytes& Reference(const std::string& name) {
        static const Bytes kMissing;
        auto it = references_.find(name);
        return it == references_.end() ? kMissing : it->second;
    }

    bool Failed() const { return !failed_.empty(); }
    const TempDir& dir() const { return dir_; }
    std::string Stereo() const { return dir_.File("source.wav"); }
    std::string Mono() const { return dir_.File("source8k.wav"); }

    std::vector<Fixture> all;
    bool all_tried = false;

private:
    TempDir dir_;
    bool sources_tried_ = false;
    bool sources_ok_ = false;
    std::map<std::string, Fixture> encoded_;  // by name; nodes stay put
    std::map<std::string, Bytes> references_;
    std::set<std::string> failed_;
};

// The folder goes when the program ends.
Store& Instance() {
    static Store store;
    return store;
}

}  // namespace

void Prepare(const std::vector<std::string>& names, bool references) {
    Store& store = Instance();
    std::lock_guard<std::mutex> lock(store.mutex);
    if (references) {
        store.Decode(names);
    } else {
        store.Encode(names);
    }
}

const Fixture& FixtureNamed(const std::string& name) {
    Store& store = Instance();
    std::lock_guard<std::mutex> lock(store.mutex);
    store.Encode({name});
    return store.Encoded(name);
}

const Bytes& ReferenceOf(const std::string& name) {
    Store& store = Instance();
    std::lock_guard<std::mutex> lock(store.mutex);
    store.Decode({name});
    return store.Reference(name);
}

const std::vector<Fixture>& Fixtures() {
    Store& store = Instance();
    std::lock_guard<std::mutex> lock(store.mutex);
    if (!store.all_tried) {
        store.all_tried = true;
        std::vector<std::string> names;
        for (const Recipe& r : Recipes()) names.push_back(r.name);
        store.Decode(names);
        if (!store.Failed()) {
            for (const std::string& name : names) store.all.push_back(store.Encoded(name));
        }
    }
    return store.all;
}

std::map<std::string, std::map<std::string, std::string>> Probes(
    const std::vector<std::string>& names) {
    Prepare(names, false);
    std::vector<Command> probes;
    for (const std::string& name : names) {
        probes.push_back(ProbeCommand(
            FixtureNamed(name).path,
            "stream=codec_name,sample_rate,channels,duration_ts,time_base:format=duration",
            FixtureDir().File(name + ".probe")));
    }
    std::map<std::string, std::map<std::string, std::string>> result;
    if (!RunAll(probes)) return result;
    for (const std::string& name : names) {
        result[name] = ReadProbe(FixtureDir().File(name + ".probe"));
    }
    return result;
}

const TempDir& FixtureDir() { return Instance().dir(); }

std::string SourceWav() {
    Store& store = Instance();
    std::lock_guard<std::mutex> lock(store.mutex);
    store.MakeSources();
    return store.Stereo();
}

}  // namespace codec_test
