// Test-only stand-in for the open's language step, which the localisation
// loader builds. It is weak, so the real one wins wherever it is linked.
#include "db/db.h"

namespace ovix::mp {

__attribute__((weak)) bool CDb::LoadLocalization(bool) { return true; }

}  // namespace ovix::mp
