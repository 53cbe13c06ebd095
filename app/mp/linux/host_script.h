// The steps of a --script file: input, surface sizes, grants and pictures
// that the window host plays into the running player, one line a step, so
// that a run can be driven and checked without a person at the window.
//
//   frames N [MS]       run N frames, 16 ms apart (also while the core idles),
//                       lasting at least MS milliseconds when given
//   tap X Y             a finger's tap: touch down, five frames (at least 80 ms),
//                       touch up
//   down X Y / move X Y / up X Y
//   wheel N             N wheel notches; positive towards later rows
//   key NAME            Left Right Up Down PageUp PageDown BackSpace Return
//   text "..."          typed text (\" \\ \n \t escapes); needs the keyboard shown
//   size WxH            resize the surface and wait for its rebuild
//   grant DIR           grant a folder, as --grant does while the player runs
//   withdraw DIR        withdraw a granted folder
//   shot FILE [now]     RGBA PNG of the next steady frame (now: of the next
//                       frame, steady or not)
//   expect X Y RRGGBB [TOL]  the next steady frame's pixel, each channel
//                       within TOL (default 0)
//   dump FILE [now]     the GUI's object tree at the next steady frame (or
//                       the next frame), one object a line (window_host.h
//                       says how a line reads)
//   cmd ID FLAGS A B DELAY  posts player command ID with its flags, its
//                       arguments and a delay in ms, as the host's own do
//   backup DIR          a backup of the user's data, taken on a thread of its
//                       own as a remote console does; the archive is moved
//                       into DIR under its own name
//   restore FILE        a backup archive received on such a thread; the
//                       player applies it once it is idle
//   import eq|frc FILE [ID]  a preset file picked as the preset dialogs ask
//                       for one: equaliser or correction presets, added as
//                       new presets, or poured into the preset ID of that kind
//   import eq|frc       the same without a file: the desktop's chooser opens
//                       and the file chosen there is delivered
//   sysvol V            the system volume (0 to 1) changed from outside
//   route MASK          the audio route changed to MASK (0 to 127)
//   interrupt begin|end [resume]  an audio interruption begins, or ends
//                       (with "resume": the system wishes playback resumed)
//   net 0|1             the network becomes unreachable (0) or reachable (1)
//   uimsg NAME [TEXT]   the player's UI message NAME with its text (none
//                       without TEXT), as the player posts it
//   dialog WINDOW-ID    opens the dialog of that window id as its opener
//                       would, without walking the screens to it
//   await "TEXT"        run frames (or, without a surface, wait) until a line
//                       of the host's log holds TEXT: a line after the one the
//                       script's last await took, from the start for the first
//
// Positions are surface pixels with the origin at the top-left corner. Blank
// lines and lines starting with '#' are skipped.
//
// Threads: parsing is plain logic; the host runs the steps on its main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ovix::mp::host {

enum class EScriptOp {
    kFrames,
    kTap,
    kDown,
    kMove,
    kUp,
    kWheel,
    kKey,
    kText,
    kSize,
    kGrant,
    kWithdraw,
    kShot,
    kExpect,
    kDump,
    kCommand,
    kBackup,
    kRestore,
    kImport,
    kSystemVolume,
    kRoute,
    kInterrupt,
    kNetwork,
    kPower,
    kFtpShare,
    kUiMessage,
    kOpenUrl,
    kDialog,
    kAwait,
};

// The presets an imported file gives, as the core numbers the kinds.
enum class EPresetFileKind : int32_t { kEqualiser = 1, kCorrection = 2 };
// An import's target when the file's presets are added as new ones.
inline constexpr int32_t kNewPresets = -1;

// The keys a script or the window's keyboard may press.
enum class EHostKey {
    kLeft,
    kRight,
    kUp,
    kDown,
    kPageUp,
    kPageDown,
    kBackspace,
    kReturn,
    kEscape,
};

// The key a name stands for (case ignored; X's names Page_Up, Prior, Next
// and Enter too); false for any other name.
bool HostKeyFromName(std::string_view name, EHostKey& key);

struct SScriptStep {
    EScriptOp op = EScriptOp::kFrames;
    int32_t line = 0;  // 1-based line in the file
    int32_t x = 0;     // positions, frame and notch counts, sizes
    int32_t y = 0;
    int32_t count = 0;  // frames, wheel notches
    // frames: the least time the step lasts, however fast the frames run
    // (a tap's hold).
    int32_t least_ms = 0;
    int32_t width = 0;  // size
    int32_t height = 0;
    EHostKey key = EHostKey::kDown;
    // text, awaited log text, dialog window id, grant/withdraw folder, shot and dump file, backup
    // folder, restore archive, picked preset file
    std::string text;
    // shot and dump: taken at the next frame, steady or not ("now"), so
    // that a picture shows the screen while something moves on it.
    bool now = false;
    uint32_t rgb = 0;  // expect: 0xRRGGBB
    int32_t tolerance = 0;
    // cmd: the command, its flags, its two arguments and its delay.
    int32_t command = 0;
    int32_t flags = 0;
    int32_t a = 0;
    int64_t b = 0;
    int32_t delay_ms = 0;
    // sysvol: the volume.
    double volume = 0.0;
    // uimsg: the message's text (the name is in `text`).
    std::string message_text;
    // import: the kind of presets the file gives and the preset they go into.
    EPresetFileKind preset_kind = EPresetFileKind::kEqualiser;
    int32_t preset_id = kNewPresets;
};

// Reads a whole script; on the first bad line answers false with `error`
// naming the file's line ("line 3: tap takes X Y, not \"1\"").
bool ParseScript(std::string_view text, std::vector<SScriptStep>& steps, std::string& error);

// Reads the file and parses it; `error` starts with the file's name.
bool LoadScript(const std::string& path, std::vector<SScriptStep>& steps, std::string& error);

}  // namespace ovix::mp::host
