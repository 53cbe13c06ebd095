// The answers several of the player's port forwarders give alike, written
// once: each forwarder is a port over the whole object (`TPortOnPlayer`), and
// takes the shared answers it needs by stacking them on that base. The
// narrow ports stay as they are; only their forwarders share the bodies.
//
// Threads: as the ports they answer.
#pragma once

#include "player/host/player_object.h"

namespace ovix::mp {

// A port answered over the whole object, which outlives it.
template <class Port>
class TPortOnPlayer : public Port {
protected:
    explicit TPortOnPlayer(CPlayer& player) : player_(player) {}

    CPlayer& player_;
};

// The setting stores of a part beside the tower, answered by the core's
// port: the parts store a field the way the core does.
template <class Base>
class TSettingStoresOnCore : public Base {
public:
    bool StoreSetting(bool SSettingsBlock::*field, bool value) override {
        return this->player_.CorePorts().StoreSetting(field, value);
    }
    bool StoreSetting(int32_t SSettingsBlock::*field, int32_t value) override {
        return this->player_.CorePorts().StoreSetting(field, value);
    }
    bool StoreSetting(uint32_t SSettingsBlock::*field, uint32_t value) override {
        return this->player_.CorePorts().StoreSetting(field, value);
    }
    bool StoreSetting(float SSettingsBlock::*field, float value) override {
        return this->player_.CorePorts().StoreSetting(field, value);
    }

protected:
    using Base::Base;
};

}  // namespace ovix::mp
