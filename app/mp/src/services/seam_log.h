// The one log line of a player operation that is not built yet.
//
// Each such operation keeps its defaults and calls MP_SEAM with its name; the
// first call of a name logs it through the application logger, later calls
// log nothing. Any thread.
#pragma once

#include <string>
#include <vector>

namespace ovix::mp {

// Logs `name` the first time it is seen; true when this call logged.
bool LogSeamOnce(const char* name);
// The names logged so far, in order.
std::vector<std::string> LoggedSeams();

}  // namespace ovix::mp

#define MP_SEAM(name) ::ovix::mp::LogSeamOnce(name)
