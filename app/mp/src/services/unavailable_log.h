// The one log line of an operation that cannot be done here (a host call
// nobody installed, a service this platform lacks): the caller keeps its
// defaults and reports its name; the first report of a name is logged
// through the application logger under the area's category ("<name>: not
// available"), later reports log nothing. Any thread.
#pragma once

#include <string>
#include <vector>

namespace ovix::mp::util {

// Logs `name` under `category` the first time the name is reported; true when
// this call logged.
bool LogUnavailableOnce(const char* category, const std::string& name);
// The names logged so far, in order.
std::vector<std::string> LoggedUnavailable();

}  // namespace ovix::mp::util
