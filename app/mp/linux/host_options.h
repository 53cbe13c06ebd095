// The player program's command line: one set of flags for every mode of the
// program, checked together before anything starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ovix::mp::host {

// Where the player's output goes (--audio).
enum class EAudioOutput : int32_t {
    kAlsa = 0,  // the device choice's own: the ALSA default device
    kNull = 1,  // ALSA's "null" device: the real driver path, no sound
    kFile = 2,  // a 32-bit float WAV written at real-time pace
};

struct SHostOptions {
    bool no_gui = false;
    bool window = false;
    bool headless = false;
    // The surface: --window [WxH] or --headless --size WxH.
    int32_t surface_width = 480;
    int32_t surface_height = 800;
    std::optional<std::string> shot;    // --shot FILE
    std::optional<int32_t> frames;      // --frames N: the shot after N frames
    std::optional<std::string> script;  // --script FILE
    std::optional<std::string> audio;   // --audio alsa|null|file:OUT.wav, as given
    EAudioOutput audio_output = EAudioOutput::kAlsa;
    std::string audio_file;                 // kFile: OUT.wav
    uint32_t audio_rate = 0;                // --rate HZ: the output rate, 0 the device's own
    std::optional<bool> loop;               // --loop on|off: looping through the play list
    std::vector<std::string> music;         // --music DIR... (the flag may repeat)
    std::vector<std::string> grants;        // --grant DIR (the flag may repeat)
    std::optional<std::string> base;        // --base DIR: parent of "Documents"
    std::optional<std::string> caches;      // --caches DIR: "kestrovpx" below it
    std::optional<std::string> resources;   // --resources DIR
    std::optional<std::string> log_file;    // --log FILE
    std::optional<std::string> ca_file;     // --ca-file PEM: the CAs HTTPS trusts
    std::optional<std::string> cast_roots;  // --cast-roots FILE: trusted Cast roots (PEM)
    std::optional<std::string> net_if;      // --net-if NAME: the UPnP interface
    std::optional<std::string> open_text;   // --open TEXT: opened once the player runs
    // --setting KEY=VALUE (repeated): miscellaneous settings over the stored ones
    std::vector<std::pair<std::string, std::string>> settings;
    uint32_t route_mask = 0;        // --route-mask N
    bool route_mask_given = false;  // --route-mask came: it is the route
    std::optional<int64_t> run_ms;  // --run-ms N
    bool help = false;

    // --music-library FILE: the device music library as a manifest (tests).
    std::optional<std::string> music_library;
    // --power-supplies DIR: the power supplies' folder instead of the
    // kernel's class folder (tests).
    std::optional<std::string> power_supplies;
};

enum class EParseResult {
    kRun,           // options complete: start the player
    kHelp,          // --help: print the usage and stop
    kBadArguments,  // unknown flag, missing or malformed value, modes together
};

// Reads argv[1..]; on any result but kRun and kHelp, `error` says what is wrong.
EParseResult ParseHostOptions(int argc, const char* const* argv, SHostOptions& options,
                              std::string& error);

// The usage text, one flag a line.
const char* HostUsage();

}  // namespace ovix::mp::host
