/*
 * A static table of recipes drives everything here: Steps turns it into batches of sox, ffmpeg and
 * mpcenc commands, and a single Store runs them through SharedFixtures and hands out paths and
 * reference bytes by name. Decode first calls Encode, because a reference is loaded only for a
 * fixture that has a path. The Store's methods take no lock themselves; the free functions that
 * change or read its maps lock its mutex first. Results are never removed from the maps, so the
 * references handed out stay valid after the lock is released.
 */
#include "fixtures.h"

#include <mutex>
#include <set>

namespace codec_test {
namespace {

struct Recipe {
    const char* name;
    const char* extension;
    // Empty means the file is made by mpcenc instead of ffmpeg, in a command of its own.
    std::vector<std::string> encode;  // ffmpeg output options
    bool mono_8k;                     // encoded from the 8 kHz mono source
    // Used twice: forced on ffmpeg with -c:a when the reference is decoded, and copied into the
    // Fixture as the decoder the library should pick.
    const char* decoder;
    // Also the -f format of the .ref file, so the reference holds the samples in just this layout.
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

// The set of every fixture with its reference, made once for all test
// processes of the build (kestrov::testing::SharedFixtures): the sources,
// then every encoding in few ffmpeg runs, then ffmpeg's decoding of each.
std::vector<std::vector<Command>> Steps(const std::string& folder) {
    // The steps depend on each other through files: the encodes read these two WAVs and the decode
    // reads the encodes. Store::Stereo() builds the same name for the stereo source, so the two
    // must change together.
    const std::string stereo_wav = folder + "/source.wav";
    const std::string mono_wav = folder + "/source8k.wav";
    // With -D sox adds no dither, which keeps the sources the same from run to run. The stereo one
    // lasts 0.6 s, thus 0.6 * 44100 = 26460 frames, with a different sweep in each channel so that
    // swapped channels would show.
    std::vector<Command> sources = {
        {{"/usr/bin/sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", stereo_wav, "synth",
          "0.6", "sine", "200-9000", "sine", "300-5000", "vol", "0.6"},
         "",
         "",
         {}},
        {{"/usr/bin/sox", "-D", "-n", "-r", "8000", "-c", "1", "-b", "16", mono_wav, "synth", "0.6",
          "sine", "200-3000", "vol", "0.6"},
         "",
         "",
         {}}};
    std::vector<Command> encodes;
    // These two commands collect outputs in the loop below: ffmpeg takes many output files in one
    // run, each preceded by its own options.
    Command stereo{
        {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-i", stereo_wav}, "", "", {}};
    Command mono{{"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-i", mono_wav}, "", "", {}};
    Command decode{{"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y"}, "", "", {}};
    std::vector<std::string> maps;
    int inputs = 0;
    for (const Recipe& r : Recipes()) {
        const std::string path = folder + "/" + r.name + "." + r.extension;
        if (r.encode.empty()) {  // mpcenc
            encodes.push_back(
                {{"/usr/bin/mpcenc", "--silent", "--overwrite", stereo_wav, path}, "", "", {}});
        } else {
            // A reference, since the options must land in the shared command. They go directly
            // before their path because ffmpeg applies output options to the next file only.
            Command& c = r.mono_8k ? mono : stereo;
            c.argv.insert(c.argv.end(), r.encode.begin(), r.encode.end());
            c.argv.push_back(path);
        }
        // Placed before -i these are input options: they choose the decoder and the sample format
        // asked of it for this one file.
        decode.argv.insert(decode.argv.end(),
                           {"-request_sample_fmt", "flt", "-c:a", r.decoder, "-i", path});
        // Kept apart until the loop ends, as the inputs have to come before the outputs. The
        // counter is ffmpeg's input index and must advance for each recipe, mpcenc's included:
        // flac gets "0:a:0", flac_ogg "1:a:0".
        maps.insert(maps.end(), {"-map", std::to_string(inputs++) + ":a:0", "-f", r.raw,
                                 folder + "/" + r.name + ".ref"});
    }
    // Copied only now that their argument lists are complete. Each needs at least one recipe in
    // the table, since ffmpeg fails when it is given an input but no output.
    encodes.push_back(stereo);
    encodes.push_back(mono);
    decode.argv.insert(decode.argv.end(), maps.begin(), maps.end());
    return {sources, encodes, {decode}};
}

// Callers hold the mutex around the other methods. It is not recursive, so code that holds it must
// not call the public functions below that lock it again.
class Store {
public:
    std::mutex mutex;  // guards the whole store

    // Gives a pointer into the static table, valid for the whole run, or null for an unknown name.
    const Recipe* RecipeOf(const std::string& name) const {
        for (const Recipe& r : Recipes()) {
            if (name == r.name) return &r;
        }
        return nullptr;
    }

    bool MakeShared() {
        // One attempt per process: a failure is remembered as an empty shared_ and not tried
        // again.
        if (shared_tried_) return !shared_.empty();
        shared_tried_ = true;
        std::string recipe;
        // The commands are written out for an empty folder name, so the text does not depend on
        // where the files end up, yet changes with any option in the table. The newline keeps
        // {"ab", "c"} apart from {"a", "bc"}.
        for (const auto& step : Steps("")) {
            for (const Command& c : step) {
                for (const std::string& a : c.argv) recipe += a + '\n';
            }
        }
        shared_ =
            kestrov::testing::SharedFixtures("codec", recipe, {}, [](const std::string& folder) {
                for (const auto& step : Steps(folder)) {
                    // Stops at the first failing step, as the later ones would read files that
                    // were not made.
                    if (!RunAll(step)) return false;
                }
                return true;
            });
        return !shared_.empty();
    }

    void Encode(const std::vector<std::string>& names) {
        const bool ok = MakeShared();
        for (const std::string& name : names) {
            const Recipe* r = RecipeOf(name);
            // Unknown names are skipped without an error; Encoded() then answers with an empty
            // Fixture. Known names are settled once.
            if (r == nullptr || encoded_.count(name)) continue;
            Fixture f;
            f.name = r->name;
            f.decoder = r->decoder;
            f.raw = r->raw;
            f.mime = r->mime;
            if (ok) f.path = shared_ + "/" + r->name + "." + r->extension;
            // Recorded even after a failure, with an empty path, so the caller still gets the name
            // and the decoder.
            encoded_.emplace(f.name, f);
            if (!ok) failed_.insert(f.name);
        }
    }

    void Decode(const std::vector<std::string>& names) {
        Encode(names);
        for (const std::string& name : names) {
            auto it = encoded_.find(name);
            if (it == encoded_.end() || it->second.path.empty() || references_.count(name)) {
                continue;
            }
            Bytes data;
            ReadFile(shared_ + "/" + name + ".ref", data);
            const Recipe* r = RecipeOf(name);
            if (r != nullptr && std::string(r->extension) == "m4a") CutToTrackLength(*r, data);
            references_.emplace(name, std::move(data));
        }
    }

    // ffmpeg decodes an MP4 track's last frame whole, the encoder's padding included; the
    // library ends the track at its length, which ffprobe gives in ticks of 1/rate.
    void CutToTrackLength(const Recipe& r, Bytes& data) {
        // The probe output goes to this process's own folder, because the shared one is only read
        // once it is made.
        const std::string probe = dir_.File(std::string(r.name) + ".length");
        if (!RunProbe(ProbeCommand(shared_ + "/" + r.name + "." + r.extension,
                                   "stream=duration_ts,time_base:format=duration", probe))) {
            // An empty reference makes a comparison fail visibly, where an uncut one would look
            // like a fault of the library.
            data.clear();
            return;
        }
        auto values = ReadProbe(probe);
        // Covers the two m4a recipes, f32le for AAC and s16le for ALAC; another raw format in an
        // m4a needs its own size here.
        const size_t sample = std::string(r.raw) == "f32le" ? 4 : 2;
        // One tick must equal one frame for the arithmetic below.
        if (values["time_base"] != "1/44100" || values["duration_ts"].empty()) {
            data.clear();
            return;
        }
        // Ticks times 2 channels times the sample size: 26460 ticks give 211680 bytes for f32le
        // and 105840 for s16le.
        const size_t bytes = std::stoull(values["duration_ts"]) * 2 * sample;
        if (bytes < data.size()) data.resize(bytes);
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
    std::string Stereo() const { return shared_ + "/source.wav"; }

    std::vector<Fixture> all;
    bool all_tried = false;

private:
    TempDir dir_;  // the tests' own files
    std::string shared_;
    bool shared_tried_ = false;
    std::map<std::string, Fixture> encoded_;  // by name; nodes stay put
    std::map<std::string, Bytes> references_;
    // A single entry is enough to make Fixtures() return an empty list.
    std::set<std::string> failed_;
};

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
    // Makes the entry when it is not there yet, so callers need no Prepare; that only saves doing
    // the work name by name.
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
        // Set before the work, so a failed run also counts as done and later calls return the same
        // empty list.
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
    // Called without the lock, since Prepare and FixtureNamed each take it themselves.
    Prepare(names, false);
    std::map<std::string, std::map<std::string, std::string>> result;
    for (const std::string& name : names) {
        const Command probe = ProbeCommand(
            FixtureNamed(name).path,
            "stream=codec_name,sample_rate,channels,duration_ts,time_base:format=duration",
            FixtureDir().File(name + ".probe"));
        // One failed probe discards the results of the others, so a caller sees either all names
        // or an empty map.
        if (!RunProbe(probe)) return {};
        result[name] = ReadProbe(probe.stdout_file);
    }
    return result;
}

// Needs no lock: the folder is set up with the store, whose static construction is thread-safe,
// and is handed out as const.
const TempDir& FixtureDir() { return Instance().dir(); }

std::string SourceWav() {
    Store& store = Instance();
    std::lock_guard<std::mutex> lock(store.mutex);
    store.MakeShared();
    return store.Stereo();
}

}  // namespace codec_test
