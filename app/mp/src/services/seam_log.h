// The one log line of an operation whose neighbour is not built yet (a seam).
//
// Each seam keeps its defaults and reports its name: the first report of a
// name is logged through the application logger under the area's category
// ("<name>: not available"), later reports log nothing. Any thread.
#pragma once

#include <string>
#include <vector>

namespace ovix::mp::util {

// Logs `name` under `category` the first time the name is reported; true when
// this call logged.
bool LogSeamOnce(const char* category, const std::string& name);
// The names logged so far, in order.
std::vector<std::string> LoggedSeams();

}  // namespace ovix::mp::util

// The player core's seams.
#define MP_SEAM(name) ::ovix::mp::util::LogSeamOnce("MP", name)
