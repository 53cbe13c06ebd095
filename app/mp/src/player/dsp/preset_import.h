// Preset file import: a file the user picked in the platform's file selector
// becomes equaliser or correction presets. The file is either the player's
// own XML preset file (its "eqp" and "eqp4" roots) or a text filter list:
//
//     Preamp: -6.5 dB
//     Filter 1: ON PK Fc 105 Hz Gain -3.2 dB Q 0.70
//     Filter 2: ON LSC Fc 1.5 kHz Gain 2.0 dB Q 0.71
//
// The picked file is only read, never changed, moved or deleted: it is the
// user's, wherever it lies.
//
// Threads: the main thread (task 125's body).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/eq_presets.h"

namespace ovix::mp {

// The text of the preset made from a text filter list.
inline constexpr char kImportedPresetDescription[] = "User Preset";
// A picked file above this size is no preset file and is not read.
inline constexpr size_t kPickedFileLimit = 16 * 1024 * 1024;
// Lines longer than this are no filter lines; they are skipped unread by the
// expressions, whose backtracking must not run over a picked binary file.
inline constexpr size_t kFilterListLineLimit = 1024;

// The name of a text import from its path: the file name without its last
// extension; with no point, empty; when the last point lies in a folder name
// (or right after the last '/'), everything before that point.
std::string ImportedPresetName(std::string_view path);

// Reads the lines of a text filter list into a new preset (caller owns it):
// the last "Preamp" line's value, one band per accepted "Filter" line at
// (number - 1), the band count the highest accepted number. Null when no
// filter line was accepted. `name` becomes the preset's name.
SEQPreset* ParseFilterListText(std::string_view text, const std::string& name);

// The presets of a picked file, appended to `list`: its XML presets when it
// is a preset file, else the one preset of its filter lines. False when it
// gave none. The file is opened for reading only.
bool ReadPickedPresetFile(const std::string& path, EQPresetList& list);

}  // namespace ovix::mp
