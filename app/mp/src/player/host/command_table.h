// The command table, which runs a numbered command on the parts it names
// (the ids and the commands' arithmetic are the core's: core/player_commands.h).
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <cstdint>
#include <string>

namespace ovix::mp {
class CPlayer;
}

namespace ovix::mp::commands {

// Runs command `id` with its flags and arguments, as the table names it
// (ids it does not name do nothing).
void Dispatch(CPlayer& player, int32_t id, uint32_t flags, int32_t a, int64_t b);

// A "search-play://" link: resumes, or plays the library list whose name best
// matches the link's words.
void PlaySearchLink(CPlayer& player, const std::string& text);

}  // namespace ovix::mp::commands
