// The task processor's log lines (category "TASKS"). Any thread; nothing is
// logged before the player's logger exists.
#pragma once

#include <cstdint>

namespace ovix::mp::tasklog {

// A task whose type has no body registered: released unrun; logged once per
// type.
void NoBodyOnce(uint32_t type);
// A handler or a payload release that threw; the task is released anyway.
void HandlerThrew(uint32_t type);
void ReleaseThrew(uint32_t type);
// A job body that threw; the job ends and is reaped as if it had returned.
void JobThrew(const char* name);
// A commit that failed; `areas` are the settings areas handed back.
void CommitFailed(const char* name, uint32_t areas);

}  // namespace ovix::mp::tasklog
