// The preset files: the user's equaliser presets ("eq_presets.xml") and
// correction presets ("fc_presets.xml") in the product-data folder, and the
// read-only correction presets shipped in the media folder
// ("fc_presets_autoeq.xml"). One XML format serves all three: an "eqp" root
// (version 5) with one "preset" per list entry, its bands as "band"
// children or, for a preset with channel sets, one "channel" per set. Older
// equaliser files are upgraded by their version (after a backup copy), and a
// missing one is created from the built-in catalogue.
//
// Saving goes through fs::SaveXmlFile, which writes a new file beside the old
// one and renames it over; a failed save leaves the old file and the list as
// they were. An equaliser file that cannot be read, or holds no preset, is
// kept beside as "<name>.bad" (fs/damaged_files.h, logged) before the
// catalogue takes its place, and a user's correction file that does not
// parse likewise (the list then starts empty), so nothing the user had is
// overwritten or deleted. A shipped file that does not parse stays as it is,
// offers no preset, and the log says so at each read.
//
// Threads: the player's main thread (and the analysis worker, which only
// reads); no lock of its own.
#pragma once

#include <cstdint>
#include <string>

#include "settings/eq_presets.h"

class TiXmlElement;

namespace ovix::mp {

inline constexpr char kEqPresetFileName[] = "eq_presets.xml";
inline constexpr char kFcPresetFileName[] = "fc_presets.xml";
inline constexpr char kAutoEqPresetFileName[] = "fc_presets_autoeq.xml";
// The version the writer stores in the "eqp" root.
inline constexpr int32_t kPresetFileVersion = 5;
// The build number in the backup copy's name ("eq_presets.xml.7224.bak").
inline constexpr int32_t kPresetBackupBuild = 7224;

// Which correction file LoadFcPresets reads.
enum EFcPresetFile : int32_t {
    kFcPresetsUser = 0,     // "fc_presets.xml" in the product-data folder
    kFcPresetsShipped = 1,  // "fc_presets_autoeq.xml" in the media folder
};

// The folder, its separator when it does not end with one, and the name
// (fs::JoinPath); an empty folder gives the bare name.
std::string PresetFilePath(const std::string& folder, const char* name);

// Loads "eq_presets.xml" of the product-data folder into `list`
// (LoadEqPresetFile); `createdDefaults` (or null) is set when the catalogue
// had to be written. True when the list ends up not empty.
bool LoadEqPresets(EQPresetList& list, bool* createdDefaults);
// Write the list to "eq_presets.xml" or "fc_presets.xml" of the
// product-data folder; true when the file was saved.
bool SaveEqPresets(const EQPresetList& list);
bool SaveFcPresets(const EQPresetList& list);
bool SavePresetFile(const char* name, const EQPresetList& list);
// Appends the presets of the "eqp" root of that correction file; no
// defaults, no upgrade, nothing created. True when the list is not empty
// afterwards; false at once for an unknown kind.
bool LoadFcPresets(EQPresetList& list, int32_t kind);

// The document of the list, saved to the path (write beside, then rename).
bool WritePresetFile(const std::string& path, const EQPresetList& list);
// Reads every usable "preset" child of `root` (null: none) into a new preset
// appended to `list`. `freeCount` (or null) counts presets with bind 0,
// `highestId` (or null) is raised to the highest id seen, `version` (or
// null) receives the root's "version" (0 when absent). Answers the number
// of presets read.
uint32_t ReadPresetElements(const TiXmlElement* root, EQPresetList& list, int32_t* freeCount,
                            uint32_t* highestId, int32_t* version);
// Reads the presets of a file the user picked: the "eqp" and "eqp4" roots,
// nothing else. The file is only read: no catalogue, no upgrade, no backup,
// no rewrite. True when the file parsed and gave at least one preset.
bool ReadPresetFile(const std::string& path, EQPresetList& list);
// Copies the file to "<path>.7224.bak" (permissions 0666) unless that copy
// exists already; true when the copy exists afterwards.
bool BackupPresetFile(const std::string& path);

// The equaliser file's load: reads the file, upgrades an older version
// (backing it up first) or creates the catalogue when the file is missing,
// unreadable or empty (setting `createdDefaults`, or null, when the
// catalogue was written). True when the list ends up not empty. A new
// catalogue is read from the text the file receives: the file itself goes
// to the background writer (util/file_replace.h), which its readers wait for.
bool LoadEqPresetFile(const std::string& path, EQPresetList& list, bool* createdDefaults);

}  // namespace ovix::mp
