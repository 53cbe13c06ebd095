// The device volume table: its start values, the setters' kinds and masks,
// and the area marks of the mask setter.
#include "settings/device_volumes.h"

#include <gtest/gtest.h>

#include <vector>

#include "settings/setting_areas.h"
#include "settings/settings_host.h"

namespace ovix::mp {
namespace {

class MarkRecorder final : public settings::ISettingsHost {
public:
    void SetDirtyFlag(uint32_t bit) override { marks.push_back(bit); }
    std::vector<uint32_t> marks;
};

TEST(DeviceVolumes, KindsMasksAndMarks) {
    DeviceVolumeTable table;
    for (uint32_t kind = 0; kind < kOutputKindCount; ++kind)
        EXPECT_EQ(GetDeviceVolume(table, kind), 0.5f);
    MarkRecorder host;
    settings::SetSettingsHost(&host);

    SetDeviceVolume(table, 6, 0.9f);  // not a kind: nothing
    SetDeviceVolumes(table, 0, 0.9f);
    for (float v : table.volume) EXPECT_EQ(v, 0.5f);
    EXPECT_TRUE(host.marks.empty());

    SetDeviceVolumes(table, 0x21, 0.25f);  // speaker and network
    EXPECT_EQ(GetDeviceVolume(table, 0), 0.25f);
    EXPECT_EQ(GetDeviceVolume(table, 5), 0.25f);
    for (uint32_t kind = 1; kind < 5; ++kind) EXPECT_EQ(GetDeviceVolume(table, kind), 0.5f);
    EXPECT_EQ(host.marks,
              (std::vector<uint32_t>{settings::kAreaDevVolume, settings::kAreaDevVolume}));

    SetDeviceVolumes(table, 0xC0, 0.75f);  // bits past kind 5 are no kinds
    SetDeviceVolume(table, 3, 0.125f);     // the parser's setter marks nothing
    EXPECT_EQ(GetDeviceVolume(table, 3), 0.125f);
    EXPECT_EQ(host.marks.size(), 2u);

    ResetDeviceVolumes(table);
    for (float v : table.volume) EXPECT_EQ(v, 0.5f);
    settings::SetSettingsHost(nullptr);
}

}  // namespace
}  // namespace ovix::mp
