// The stand-ins the recording dialogs' tests hand a real recorder and the
// settings: a recorder host that lists the capture devices a test gives it
// and answers nothing else, and a settings host that keeps the areas marked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/recorder/recorder.h"
#include "settings/settings_host.h"

namespace ovix::mp {

class CTestRecorderHost final : public IRecorderHost {
public:
    std::vector<sfx::SAudioDeviceInfo> InputDevices() override { return devices; }
    std::vector<SRecorderSource> LibrarySources() override { return {}; }
    uint32_t CreateLibrarySource(const std::string&, const char*) override { return 0; }
    void RefreshSource(uint32_t) override {}
    void RecordStateChanged() override {}
    void RecordFailed() override {}
    void RecorderSettingsChanged() override {}
    void Log(const std::string&) override {}
    std::vector<sfx::SAudioDeviceInfo> devices;
};

class CTestSettingsHost final : public settings::ISettingsHost {
public:
    bool HasPlayer() override { return true; }
    void SetDirtyFlag(uint32_t bit) override { dirtyMask |= 1u << bit; }
    // Bit n set: settings area n was marked for its save.
    uint32_t dirtyMask = 0;
};

}  // namespace ovix::mp
