/*
 * Keeps one volume per output kind in a table the caller passes in, and reads the stored row back
 * into use through the settings area's parser. SetDeviceVolumes is the setter that marks the area
 * for saving; the single setter and the reset leave the mark alone.
 */
#include "settings/device_volumes.h"

#include "ovixsql/sql.h"
#include "settings/setting_areas.h"
#include "settings/settings_host.h"
#include "settings/settings_log.h"

namespace ovix::mp {

namespace {}

void ResetDeviceVolumes(DeviceVolumeTable& table) {
    for (float& v : table.volume) v = kStartDeviceVolume;
}

float GetDeviceVolume(const DeviceVolumeTable& table, uint32_t kind) {
    return kind < kOutputKindCount ? table.volume[kind] : kStartDeviceVolume;
}

void SetDeviceVolume(DeviceVolumeTable& table, uint32_t kind, float volume) {
    if (kind < kOutputKindCount) table.volume[kind] = volume;
}

void SetDeviceVolumes(DeviceVolumeTable& table, uint32_t kind_mask, float volume) {
    for (uint32_t kind = 0; kind < kOutputKindCount; ++kind) {
        // Mask 0b000101 stores the volume for kinds 0 and 2. Bits from 6 up are never tested, and
        // a mask without a bit in range marks nothing.
        if ((kind_mask & (1u << kind)) == 0) continue;
        table.volume[kind] = volume;
        settings::Host().SetDirtyFlag(settings::kAreaDevVolume);
    }
}

void ReloadDeviceVolumes(sql::IDevice* connection) {
    const settings::SSettingArea& area = settings::GetSettingArea(settings::kAreaDevVolume);
    // The player installs the row's parser; a process without one has none.
    if (area.parser == nullptr) return;
    sql::Query query;
    query.Set("SELECT version, data FROM settings WHERE name = ?").Bind(area.row);
    const auto rows = sql::SelectQuery(connection, query);
    // A failed query or a missing row leaves the volumes as they are.
    if (!rows || rows->IsEmpty()) return;
    const sql::Row& row = rows->GetRow(0);
    // Empty data is handed over as null, so the parser must accept a null text.
    area.parser(row[0].AsUInt32(), row[1].GetLength() != 0 ? row[1].GetText() : nullptr);
}

float GetSystemVolume() { return settings::Host().GetSystemVolume(); }
void SetSystemVolume(float volume) { settings::Host().SetSystemVolume(volume); }

}  // namespace ovix::mp
