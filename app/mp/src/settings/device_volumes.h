// The device volume per output kind (0 speaker, 1 line out, 2 Bluetooth
// A2DP, 3 digital, 4 USB, 5 network), so that a change of output restores
// the volume last used there; the table is the global services' volume
// table. Also the player's system-volume read and set.
//
// Threads: the main thread.
#pragma once

#include <cstdint>

#include "services/global_services.h"

namespace ovix::sql {
class IDevice;
}

namespace ovix::mp {

using DeviceVolumeTable = util::SOutputVolumes;

inline constexpr uint32_t kOutputKindCount = 6;
inline constexpr float kStartDeviceVolume = 0.5f;

// All six volumes back to 0.5.
void ResetDeviceVolumes(DeviceVolumeTable& table);
// The stored volume of a kind; the start value for a kind past the table.
float GetDeviceVolume(const DeviceVolumeTable& table, uint32_t kind);
// Stores the volume of one kind (others ignored) without marking the row:
// the row's parser calls it.
void SetDeviceVolume(DeviceVolumeTable& table, uint32_t kind, float volume);
// Stores the volume for every kind of bits 0 to 5 of the output-kind mask and
// marks the "SETTING__DEV_VOLUME" area once per set bit.
void SetDeviceVolumes(DeviceVolumeTable& table, uint32_t kind_mask, float volume);
// Hands the stored "SETTING__DEV_VOLUME" row to its area's parser again.
void ReloadDeviceVolumes(sql::IDevice* connection);
// The player core's system volume, 0 to 1.
float GetSystemVolume();
void SetSystemVolume(float volume);

}  // namespace ovix::mp
