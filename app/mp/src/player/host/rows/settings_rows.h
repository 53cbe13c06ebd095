// The player's settings rows: each area whose row reads or applies the
// player's options installs its writer and parser into the settings store's
// registry here, before the first load. The store keeps the frame (rows,
// versions, the changed-areas mask); the rows themselves live with the
// options they carry, which are the player's.
//
// Threads: installed on the thread that starts the player, before the load.
#pragma once

#include <cstdint>
#include <vector>

namespace ovix::mp {

class CDb;
class CPlayer;

struct SFilterRecord;

// Puts every area's writer and parser the player owns into the registry.
// Called by the hosts' install; installing again is harmless.
void InstallPlayerSettingRows();

// "SETTING__MLIBRARY", "SETTING__OPT", "SETTING__AI" and
// "SETTING__OUTPUT_TO_AUTOCONNECT".
void InstallLibraryRows();

// The renderers the output switches to as soon as they are found: the
// UPnP control point's set, and the player's copy of it, which the row
// saves while no control point front exists (before the network services
// start, after they stop). Both change together; main thread.
void SetAutoConnectDevice(uint64_t key, bool on);
void ClearAutoConnectDevices();

// The DSP rows: effect order, equaliser, correction, crossfeed, surround,
// tempo, reverb, crossover, compressor and AGC.
void InstallDspRows();

// The user-ordered effect kinds in their default order: the available ones
// of the pitch shifter, equaliser, compressor, crossover and AGC.
std::vector<int64_t> DefaultEffectOrder();

// The equaliser preset file ("eq_presets.xml"), written from the player's
// preset list.
void InstallEqPresetFileRow();

// A band text "1|FILTER__...|frequency|form|value|gain" into a band; a text
// that is not one gives the empty band {FILTER__NULL, 0, 3 (none), 0, 0}.
// An empty kind name gives kind 15. Always writes the band.
void ParseBandText(const char* text, SFilterRecord& band);

// "SETTING__UI" and "SETTING__UI_DSP".
void InstallUiRows();
// "SETTING__GAIN", "SETTING__DEV_VOLUME", "SETTING__PROFILE_MGR",
// "SETTING__WAKE", "SETTING__PLISTBHVR", "SETTING__PLIST",
// "SETTING__PLIST_POS" and "SETTING__QUEUE".
void InstallPlaybackRows();
// "SETTING__MISC".
void InstallMiscRows();
// The host's miscellaneous items (APP_AddMiscSetting) over the loaded ones;
// the row is marked for saving when there are any.
void ApplyMiscSeeds(CPlayer& player);
// The host's items of keys the row's parser leaves to the engine start into
// the stored row, for that start to read them (before it runs).
void StoreEngineMiscSeeds(CDb& db);
// "SETTING__RECORDER" and "SETTING__RECORDER_FORMATS".
void InstallRecorderRows();

}  // namespace ovix::mp
