// The one library database object as the player reaches it: the start entry
// hands it over once it is open and takes it back before it is closed for
// good; null outside that time.
//
// Threads: set by the start and stop entries; read from any thread, which
// uses the object only under the database object's own rules.
#pragma once

namespace ovix::mp {

class CDb;

CDb* GetLibraryDb();
void SetLibraryDb(CDb* db);

}  // namespace ovix::mp
