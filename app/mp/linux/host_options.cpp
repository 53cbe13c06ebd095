/*
 * Turns the program's arguments into an SHostOptions, or into one message saying what is wrong.
 * ParseHostOptions first walks the words from left to right, checking each value on its own with
 * the small parsers above it, and stops at the first error. Rules between flags are checked only
 * after the walk, so the order in which the user gives the flags does not matter to them. On
 * kBadArguments the options may be partly filled and should not be used.
 */
#include "linux/host_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace ovix::mp::host {
namespace {

// Accepts a whole number only when the entire text is used and it lies in low..high, both
// included; `value` is left alone otherwise. Base 0 lets strtoll read the prefix: "0x10" is 16 and
// "010" is 8.
bool ParseInteger(const std::string& text, int base, long long low, long long high,
                  long long& value) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    // strtoll reports overflow only through errno and does not clear it on success, so an older
    // error would otherwise be taken for this one.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

// "WxH", each side 1 to 16384 pixels.
constexpr long long kLargestSide = 16384;
// Splits at the first 'x': "640x480" gives 640 and 480, while "640x480x2" fails because "480x2" is
// not a number. Width and height are written only when both sides are valid, which lets --window
// try a word that may not be a size without losing the defaults.
bool ParseSize(const std::string& text, int32_t& width, int32_t& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    long long w = 0, h = 0;
    if (!ParseInteger(text.substr(0, x), 10, 1, kLargestSide, w) ||
        !ParseInteger(text.substr(x + 1), 10, 1, kLargestSide, h))
        return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

// The output rates the engine's device formats know, 1 Hz to 3072 kHz.
constexpr long long kHighestRate = 3072000;
// Must equal the length of the literal compared in ParseAudioChoice.
constexpr size_t kFilePrefix = 5;  // "file:"

// Sets the output kind from the text after --audio; false for an unknown kind. audio_file is
// written only for kFile, so read audio_output first.
bool ParseAudioChoice(const std::string& value, SHostOptions& options) {
    if (value == "alsa") {
        options.audio_output = EAudioOutput::kAlsa;
    } else if (value == "null") {
        // The size must exceed the prefix, so "file:" without a name is refused; "file:out.wav"
        // stores "out.wav".
        options.audio_output = EAudioOutput::kNull;
    } else if (value.size() > kFilePrefix && value.compare(0, kFilePrefix, "file:") == 0) {
        options.audio_output = EAudioOutput::kFile;
        options.audio_file = value.substr(kFilePrefix);
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Returns a string literal, which the caller must not free. The defaults and limits in it are
// typed by hand: a change to SHostOptions or to a branch of ParseHostOptions has to be repeated
// here.
const char* HostUsage() {
    return "usage: kestrovpx [options]\n"
           "  --no-gui            run the player without a surface; frames run in the background\n"
           "  --window [WxH]      show the player in a window (the default; 480x800)\n"
           "  --headless          draw without a window\n"
           "  --size WxH          the headless surface's size (480x800)\n"
           "  --shot FILE         write the first steady frame as an RGBA PNG, then stop\n"
           "  --frames N          with --shot: the picture after N frames instead\n"
           "  --script FILE       play the steps of FILE into the player (input, sizes,\n"
           "                      grants, shot and expect), then stop; with --no-gui\n"
           "                      only frames, cmd, grant, withdraw, backup, restore\n"
           "                      and import\n"
           "  --audio KIND        alsa (the default device), null (ALSA's null device) or\n"
           "                      file:OUT.wav (32-bit float WAV, written in real time)\n"
           "  --rate HZ           the output rate (default: the device's own, 44100 for a file)\n"
           "  --loop on|off       loop through the play list (off: play it once and stop)\n"
           "  --music DIR...      music folders: each becomes a library source named after\n"
           "                      it at the first start; later starts refresh it (network\n"
           "                      folders as URLs: smb://, ftp://, sftp://, http://)\n"
           "  --grant DIR         grant the player the folder DIR (kept for later starts)\n"
           "  --music-library FILE  the device music library as a JSON manifest (tests)\n"
           "  --power-supplies DIR  the power supplies' folder instead of\n"
           "                      /sys/class/power_supply (tests)\n"
           "  --base DIR          parent of the Documents folder ($XDG_DATA_HOME/kestrovpx)\n"
           "  --caches DIR        caches go to DIR/kestrovpx ($XDG_CACHE_HOME/kestrovpx)\n"
           "  --resources DIR     the shipped media (strings, presets, art) from DIR/media\n"
           "  --log FILE          append the log to FILE instead of standard error\n"
           "  --ca-file PEM       HTTPS trusts the CAs in PEM instead of the system's\n"
           "  --cast-roots FILE   Cast receivers must chain to the roots in FILE (PEM);\n"
           "                      stored as the \"CastRootsFile\" setting\n"
           "  --net-if NAME       UPnP and DLNA use the IPv4 address of interface NAME\n"
           "                      (default: the first up one that is not loopback)\n"
           "  --open TEXT         opens TEXT once the player runs, as \"open with\" does\n"
           "                      (a URL, a path or a search-play:// link)\n"
           "  --setting KEY=VALUE a miscellaneous setting (\"UPnPDMR=1\") over the stored\n"
           "                      one, stored with it; repeated for several\n"
           "  --route-mask N      the audio route's mask (the output card's from udev for\n"
           "                      alsa, else 0)\n"
           "  --run-ms N          stop after N milliseconds\n"
           "  --help              this text\n";
}

// Each flag has one branch in the chain, which sets `ok` and, on failure, `error`; the single test
// at the end of the loop body then leaves. A new flag needs a branch, a field in SHostOptions and
// a line in HostUsage.
EParseResult ParseHostOptions(int argc, const char* const* argv, SHostOptions& options,
                              std::string& error) {
    // Starts from the defaults, so nothing the caller had in `options` survives.
    options = SHostOptions{};
    // Kept apart because the surface fields cannot tell: they have defaults, and --window writes
    // them too.
    bool size_given = false;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        std::optional<std::string> inline_value;
        // Splits "--flag=value" at the first '=', so the value may hold more of them:
        // "--setting=UPnPDMR=1" becomes "--setting" and "UPnPDMR=1". Words not starting with "--"
        // are left whole.
        if (const size_t eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
            inline_value = flag.substr(eq + 1);
            flag.resize(eq);
        }
        // The value of a flag that takes one: after '=' or the next word.
        auto value = [&](std::string& out) {
            if (inline_value) {
                out = *inline_value;
            } else if (i + 1 < argc) {
                // Moves `i` past the word so the loop does not read it again as a flag. The word
                // is taken whatever it looks like, even when it starts with "--".
                out = argv[++i];
            } else {
                error = flag + " needs a value";
                return false;
            }
            // Refuses "--log=" as well as an empty next word, so a text option that is set is
            // never empty.
            if (out.empty()) {
                error = flag + " needs a value";
                return false;
            }
            return true;
        };
        // For flags that store their value unchanged. A repeated flag replaces the earlier value.
        auto text = [&](std::optional<std::string>& out) {
            std::string v;
            if (!value(v)) return false;
            out = v;
            return true;
        };
        bool ok = true;
        if (flag == "--no-gui" || flag == "--window" || flag == "--headless" || flag == "--help") {
            // Without this, "--window=800x600" would open at the default size and drop the value
            // unnoticed; the size has to be a separate word.
            if (inline_value) {
                error = flag + " takes no value";
                return EParseResult::kBadArguments;
            }
            if (flag == "--no-gui") options.no_gui = true;
            if (flag == "--window") {
                // A next word that is no size is not consumed: in "--window --loop on" the loop
                // goes on with "--loop".
                options.window = true;
                // An optional size: the next word when it reads WxH.
                if (i + 1 < argc &&
                    ParseSize(argv[i + 1], options.surface_width, options.surface_height))
                    ++i;
            }
            if (flag == "--headless") options.headless = true;
            if (flag == "--help") options.help = true;
        } else if (flag == "--size") {
            std::string v;
            ok = value(v);
            if (ok && !ParseSize(v, options.surface_width, options.surface_height)) {
                error = "--size takes WIDTHxHEIGHT (1 to 16384 pixels each), not \"" + v + "\"";
                ok = false;
            }
            size_given = true;
        } else if (flag == "--shot") {
            ok = text(options.shot);
        } else if (flag == "--frames") {
            std::string v;
            long long frames = 0;
            ok = value(v);
            // Starting at 1 and ending at INT32_MAX keeps the cast below exact.
            if (ok && !ParseInteger(v, 10, 1, INT32_MAX, frames)) {
                error = "--frames takes a frame count from 1, not \"" + v + "\"";
                ok = false;
            }
            options.frames = static_cast<int32_t>(frames);
        } else if (flag == "--script") {
            ok = text(options.script);
        } else if (flag == "--music") {
            // One folder after the flag, then every further word up to the
            // next flag.
            std::string folder;
            ok = value(folder);
            if (ok) options.music.push_back(folder);
            // More folders follow only the separate-word form: after "--music=/a /b", the word
            // "/b" is reported as an unknown option. Only "--" or an empty word ends the list, so
            // a folder name may begin with a single '-'.
            while (ok && !inline_value && i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0 &&
                   argv[i + 1][0] != '\0')
                options.music.emplace_back(argv[++i]);
        } else if (flag == "--grant") {
            std::string folder;
            ok = value(folder);
            if (ok) options.grants.push_back(folder);
        } else if (flag == "--music-library") {
            ok = text(options.music_library);
        } else if (flag == "--power-supplies") {
            ok = text(options.power_supplies);
        } else if (flag == "--base") {
            ok = text(options.base);
        } else if (flag == "--caches") {
            ok = text(options.caches);
        } else if (flag == "--resources") {
            ok = text(options.resources);
        } else if (flag == "--log") {
            ok = text(options.log_file);
        } else if (flag == "--ca-file") {
            ok = text(options.ca_file);
        } else if (flag == "--cast-roots") {
            ok = text(options.cast_roots);
        } else if (flag == "--open") {
            ok = text(options.open_text);
        } else if (flag == "--net-if") {
            ok = text(options.net_if);
        } else if (flag == "--setting") {
            std::string v;
            ok = value(v);
            // The first '=' ends the key: "UPnPDMR=1" splits at 7 into "UPnPDMR" and "1". An empty
            // key is refused but an empty value is allowed, so "KEY=" passes. Repeated keys are
            // all kept, in the order given.
            const size_t equals = ok ? v.find('=') : std::string::npos;
            if (ok && (equals == std::string::npos || equals == 0)) {
                error = "--setting takes KEY=VALUE, not \"" + v + "\"";
                ok = false;
            }
            if (ok) options.settings.emplace_back(v.substr(0, equals), v.substr(equals + 1));
        } else if (flag == "--audio") {
            ok = text(options.audio);
            // options.audio keeps the text as given, while ParseAudioChoice fills the decoded
            // fields from it.
            if (ok && !ParseAudioChoice(*options.audio, options)) {
                error = "--audio takes alsa, null or file:OUT.wav, not \"" + *options.audio + "\"";
                ok = false;
            }
        } else if (flag == "--rate") {
            std::string v;
            long long rate = 0;
            ok = value(v);
            if (ok && !ParseInteger(v, 10, 1, kHighestRate, rate)) {
                error = "--rate takes a rate from 1 to 3072000 Hz, not \"" + v + "\"";
                ok = false;
            }
            options.audio_rate = static_cast<uint32_t>(rate);
        } else if (flag == "--loop") {
            std::string v;
            ok = value(v);
            if (ok && v != "on" && v != "off") {
                error = "--loop takes on or off, not \"" + v + "\"";
                ok = false;
            }
            // Left unset without the flag, so a reader can tell "off" from not given.
            if (ok) options.loop = v == "on";
        } else if (flag == "--route-mask") {
            std::string v;
            long long mask = 0;
            ok = value(v);
            // Base 0 allows hexadecimal, as in "0xFF" for 255; the upper bound is the largest
            // value the 32-bit field holds.
            if (ok && !ParseInteger(v, 0, 0, UINT32_MAX, mask)) {
                error = "--route-mask takes a number from 0 to 4294967295, not \"" + v + "\"";
                ok = false;
            }
            options.route_mask = static_cast<uint32_t>(mask);
            // 0 is both the default and a valid mask, so the number alone cannot show that the
            // flag came.
            options.route_mask_given = true;
        } else if (flag == "--run-ms") {
            std::string v;
            long long ms = 0;
            ok = value(v);
            // The bound is 9223372036854, so the value multiplied by 1000000 still fits in a
            // signed 64-bit integer. 0 is accepted.
            if (ok && !ParseInteger(v, 10, 0, INT64_MAX / 1000000, ms)) {
                error = "--run-ms takes a number of milliseconds, not \"" + v + "\"";
                ok = false;
            }
            options.run_ms = ms;
        } else {
            // Quotes argv[i] rather than `flag`, which has lost its "=value" part by now.
            error = "unknown option " + std::string(argv[i]);
            ok = false;
        }
        if (!ok) return EParseResult::kBadArguments;
    }
    // Comes before the checks between flags, so --help together with clashing modes still shows
    // the usage. A malformed flag anywhere on the line has already returned an error.
    if (options.help) return EParseResult::kHelp;
    // The bools add up as 0 or 1, so a sum above 1 means at least two modes. Repeating one mode is
    // fine.
    if (options.no_gui + options.window + options.headless > 1) {
        error = "--no-gui, --window and --headless exclude each other";
        return EParseResult::kBadArguments;
    }
    // Runs before the default mode is chosen, but --size alone is refused all the same, because it
    // needs --headless to be given.
    if (size_given && !options.headless) {
        error = "--size belongs to --headless (a window takes --window WxH)";
        return EParseResult::kBadArguments;
    }
    // No mode given: a window.
    if (!options.no_gui && !options.headless) options.window = true;
    // Pictures need a surface to draw on; so do a script's input and picture
    // steps (the host refuses those once it has read the script).
    if (options.no_gui && options.shot) {
        error = "--shot needs a surface (--window or --headless), not --no-gui";
        return EParseResult::kBadArguments;
    }
    // Both end the run by themselves, one after its picture and the other after its last step.
    if (options.shot && options.script) {
        error = "--shot and --script exclude each other (a script takes its pictures with shot)";
        return EParseResult::kBadArguments;
    }
    // frames is optional, so this tests whether the flag came, not its number.
    if (options.frames && !options.shot) {
        error = "--frames belongs to --shot";
        return EParseResult::kBadArguments;
    }
    // From here exactly one of no_gui, window and headless is true, and callers may branch on them
    // without a fallback.
    return EParseResult::kRun;
}

}  // namespace ovix::mp::host
