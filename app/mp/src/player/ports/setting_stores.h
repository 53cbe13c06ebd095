// The one-field writes of the settings block that the core's, the playback's
// and the DSP's ports each carry: a port that stores settings takes these four
// from here and no other member with them, so it stays as narrow as it is.
//
// Threads: the main thread under the global player lock.
#pragma once

#include <cstdint>

namespace ovix::mp {

struct SSettingsBlock;

class ISettingStores {
public:
    virtual ~ISettingStores() = default;

    // One field stored, answering whether it changed.
    virtual bool StoreSetting(bool SSettingsBlock::*field, bool value) = 0;
    virtual bool StoreSetting(int32_t SSettingsBlock::*field, int32_t value) = 0;
    virtual bool StoreSetting(uint32_t SSettingsBlock::*field, uint32_t value) = 0;
    virtual bool StoreSetting(float SSettingsBlock::*field, float value) = 0;
};

}  // namespace ovix::mp
