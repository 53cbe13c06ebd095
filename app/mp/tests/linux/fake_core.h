// A core that records what the host asks of it: every APP_* call as a line of
// text, the callbacks in their cells, the start's arguments and the key. The
// answers it gives are set by the test.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "player/ports/app_entry.h"

namespace ovix::mp::host::testing {

struct SFakeCore {
    // "SetPlatformCallback 0", "GetSetting DeviceId 127", "SetValueCipherKey 32", "Start",
    // "Command 26 5 11 0 0", "SetSurfaceState 0 1 0", "Shutdown null", "SetLogStream null".
    std::vector<std::string> calls;
    std::array<PlatformCallback, kPlatformCallbackCount> cells{};
    std::vector<std::string> start_args;  // the 14 start arguments as text
    std::vector<uint8_t> cipher_key;

    int32_t start_result = 1;
    std::map<std::string, std::string> settings;  // what APP_GetSetting finds
    // Runs inside APP_SetSurfaceState, while the host is up.
    std::function<void()> on_surface;
    // Runs inside APP_Command with the command's id and first argument.
    std::function<void(int32_t id, int32_t a)> on_command;
    // What APP_Frame answers (true: something was drawn), and a hook it runs.
    bool frame_result = true;
    std::function<void()> on_frame;
    // What APP_BeginPresetFileImport answers.
    bool import_begins = true;
    // What APP_IsSteady answers after a frame.
    bool steady = true;
    // What APP_IsShuttingDown answers.
    bool shutting_down = false;
    // What the next APP_TakeShowRequest answers (then false), and how often
    // it was asked: the host's loop asks once a round.
    bool show_requested = false;
    int64_t show_request_reads = 0;
    // The objects APP_VisitObjectTree reports (texts kept here), and whether
    // a GUI is there to walk.
    struct SObject {
        int32_t depth = 0;
        std::string kind, role, name, debug_name;
        int32_t visible = 1, shown = 1, enabled = 1;
        float box[4] = {}, hit[4] = {};
        bool has_text = false;
        std::string text;
        int32_t state = -1;
    };
    std::vector<SObject> objects;
    bool gui_built = true;
};

// Cleared for each test.
SFakeCore& FakeCore();
void ResetFakeCore();

// The function in a cell, as its slot's type.
template <class Fn>
Fn Cell(int32_t slot) {
    return reinterpret_cast<Fn>(FakeCore().cells[slot]);
}

}  // namespace ovix::mp::host::testing
