// The one report of a library-database operation whose subsystem is not
// built yet: logged once per operation name, however often it is called.
//
// Threads: any thread.
#pragma once

namespace ovix::mp::db {

// Logs "<name>: not available" the first time a name is reported. `name`
// must be a text that lives as long as the program (a literal).
void LogSeamOnce(const char* name);

}  // namespace ovix::mp::db
