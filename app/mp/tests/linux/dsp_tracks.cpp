/*
 * Builds the audio fixtures the DSP tests play and turns the printed output of Python measuring
 * scripts into maps of numbers. Fixture paths come from a shared-fixture call whose callback makes
 * the files, and an empty path passes up unchanged as the sign of failure. Measuring goes through
 * a captured Python run, read as pairs of a word and a number; a failed run gives empty maps and
 * hands its output to the caller's error string.
 */
#include "dsp_tracks.h"

#include <filesystem>
#include <sstream>

#include "kestrov/testing.h"
#include "program_sandbox.h"

namespace ovix::mp::host::testing {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

std::string TestScript(const char* name) {
    return (fs::path(KESTROV_SOURCE_DIR) / "app/mp/tests/linux" / name).string();
}

}  // namespace

std::string DspTracksFolder() {
    const std::string script = TestScript("make_dsp_tracks.py");
    const std::string folder =
        kt::SharedFixtures("dsp-tracks", "dsp-tracks", {script}, [&](const std::string& out) {
            return kt::RunPython({script, out});
        });
    // Empty must stay empty: with the suffix added, a failure would look like a real path.
    return folder.empty() ? folder : folder + "/music";
}

std::string DspTrack(const char* name) {
    const std::string folder = DspTracksFolder();
    return folder.empty() ? folder : folder + "/" + name;
}

std::string LongToneTrack() {
    // Whole seconds, rounded down, plus a minute: a budget of 90500 ms would give 90 + 60 = 150.
    const std::string seconds = std::to_string(kScriptRunBudgetMs / 1000 + 60);
    const std::vector<std::string> effect = {"synth", seconds, "sine", "440", "vol", "0.25"};
    const std::vector<std::string> format = {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16"};
    // The recipe is the sox command with a bare file name, since the output folder is known only
    // inside the callback. A changed length or format changes this text too.
    std::string recipe;
    for (const std::string& word : format) recipe += word + ' ';
    recipe += "tone.flac";
    for (const std::string& word : effect) recipe += ' ' + word;
    const std::string folder =
        kt::SharedFixtures("long-tone", recipe, {}, [&](const std::string& out) {
            std::vector<std::string> argv = format;
            // sox takes the output file between the format options and the effect, hence the two
            // lists.
            argv.push_back(out + "/tone.flac");
            argv.insert(argv.end(), effect.begin(), effect.end());
            return kt::Run(argv);
        });
    return folder.empty() ? folder : folder + "/tone.flac";
}

std::map<std::string, double> PythonMeasure(const std::vector<std::string>& argv,
                                            std::string* error) {
    std::string out, err;
    std::map<std::string, double> values;
    if (!kt::RunPythonCapture(argv, out, &err)) {
        if (error != nullptr) *error = out + err;
        return values;
    }
    std::istringstream lines(out);
    std::string key;
    // Reading stops at the first pair whose second word is not a number, and later lines are lost.
    // A repeated key keeps its last value.
    double value = 0;
    while (lines >> key >> value) values[key] = value;
    return values;
}

std::map<std::string, double> DspMeasure(const std::vector<std::string>& arguments,
                                         std::string* error) {
    std::vector<std::string> command = {TestScript("dsp_measure.py")};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return PythonMeasure(command, error);
}

std::vector<std::map<std::string, double>> DspMeasureEach(
    const std::vector<std::vector<std::string>>& commands, std::string* error) {
    // Sized before the run, so callers can index by command even after a failure.
    std::vector<std::map<std::string, double>> values(commands.size());
    if (commands.empty()) return values;
    std::vector<std::string> command = {TestScript("dsp_measure.py"), "each"};
    for (size_t i = 0; i < commands.size(); ++i) {
        // {"level", "a"} and {"level", "b"} become: each level a --and level b.
        if (i > 0) command.push_back("--and");
        command.insert(command.end(), commands[i].begin(), commands[i].end());
    }
    std::string out, err;
    if (!kt::RunPythonCapture(command, out, &err)) {
        if (error != nullptr) *error = out + err;
        return values;
    }
    // "N.KEY VALUE": N the command's place.
    std::istringstream lines(out);
    std::string key;
    double value = 0;
    while (lines >> key >> value) {
        // Only the first dot splits, as measure names have dots themselves: "1.rms.0" goes to
        // values[1]["rms.0"].
        const size_t dot = key.find('.');
        if (dot == std::string::npos) continue;
        const size_t n = std::stoul(key.substr(0, dot));
        if (n < values.size()) values[n][key.substr(dot + 1)] = value;
    }
    return values;
}

bool SoxReference(const std::string& track, const std::vector<std::string>& effect,
                  const std::string& out) {
    // -D keeps sox from adding dither; the encoding options stand just before the output file
    // because they apply to it.
    std::vector<std::string> command = {"sox", "-V1", "-D", track, "-e", "floating-point",
                                        "-b",  "32",  out};
    command.insert(command.end(), effect.begin(), effect.end());
    return kt::Run(command);
}

}  // namespace ovix::mp::host::testing
