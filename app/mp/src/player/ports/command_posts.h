// The command posts that the interface's and the playback's ports both carry:
// a call or a command run on the main thread later, and the queued commands
// dropped. A port that posts commands takes these five from here and no other
// member with them, so it stays as narrow as it is.
//
// Threads: as the port that carries them says; the task queue itself takes
// posts from any thread.
#pragma once

#include <cstdint>

#include "util/player_context.h"
#include "util/user_data.h"

namespace ovix::mp {

class ICommandPosts {
public:
    virtual ~ICommandPosts() = default;

    virtual bool PostCall(util::IPlayerContext::MainCall fn, const void* key, UserDataList args,
                          bool replace, uint32_t delayMs) = 0;
    virtual void PostCommand(int32_t commandId, uint32_t flags, int32_t firstArgument,
                             int64_t secondArgument, int32_t delayMs) = 0;
    virtual void PostNamedCommand(const char* name, const uint8_t* buffer, int32_t size,
                                  int32_t delayMs) = 0;
    virtual void QueueCommand(int32_t command, int32_t firstArgument, int32_t secondArgument) = 0;
    virtual void RemoveQueuedCommands(int32_t command) = 0;
};

}  // namespace ovix::mp
