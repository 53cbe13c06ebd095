// Whether this process may reach a local file or folder, asked as its own
// open, listing or unlink will be asked: with the effective ids and
// capabilities. access() asks with the real ones, which differ in a set-id
// program, and for a real root it grants what the effective set may have
// dropped; a check made that way passes what the call itself then refuses.
//
// Threads: stateless; any thread.
#pragma once

#include <string>

namespace ovix::mp::util {

// 0 when the effective credentials may reach `path` with `mode` (R_OK,
// W_OK, X_OK or F_OK, as access() takes them), else the errno the system
// gives (EACCES, EPERM, ENOENT and the others).
int EffectiveAccessRefusal(const std::string& path, int mode);

}  // namespace ovix::mp::util
