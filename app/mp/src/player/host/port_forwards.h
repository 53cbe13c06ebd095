// The answers several of the player's port forwarders give alike, written
// once: each forwarder is a port over the whole object (`TPortOnPlayer`), and
// takes the shared answers it needs by stacking them on that base. The
// narrow ports stay as they are; only their forwarders share the bodies.
//
// Threads: as the ports they answer.
#pragma once

#include <utility>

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

// The command posts, answered by the player's own task queue.
template <class Base>
class TCommandPostsOnPlayer : public Base {
public:
    bool PostCall(util::IPlayerContext::MainCall fn, const void* key, UserDataList args,
                  bool replace, uint32_t delayMs) override {
        return this->player_.PostCall(fn, key, std::move(args), replace, delayMs);
    }
    void PostCommand(int32_t commandId, uint32_t flags, int32_t firstArgument,
                     int64_t secondArgument, int32_t delayMs) override {
        this->player_.PostCommand(commandId, flags, firstArgument, secondArgument, delayMs);
    }
    void PostNamedCommand(const char* name, const uint8_t* buffer, int32_t size,
                          int32_t delayMs) override {
        this->player_.PostNamedCommand(name, buffer, size, delayMs);
    }
    void QueueCommand(int32_t command, int32_t firstArgument, int32_t secondArgument) override {
        this->player_.QueueCommand(command, firstArgument, secondArgument);
    }
    void RemoveQueuedCommands(int32_t command) override {
        this->player_.RemoveQueuedCommands(command);
    }

protected:
    using Base::Base;
};

}  // namespace ovix::mp
