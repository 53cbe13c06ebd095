/*
 * Wraps dlopen and dlsym so that a failure comes back as null with a logged warning, and leaves
 * the caching of results to the caller.
 */
#include "services/late_library.h"

#include <dlfcn.h>

#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"

namespace ovix::mp::util {

void* OpenLibraryAtFirstUse(const char* soname, const char* area, const char* consequence) {
    void* opened = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (opened == nullptr)
        if (oxalcp::CLog* log = GetLogger()) {
            // Fetched once into a variable because dlerror clears its message when read.
            const char* why = ::dlerror();
            log->warning(area, "%s cannot be opened (%s): %s", soname,
                         why != nullptr ? why : "no reason given", consequence);
        }
    return opened;
}

void* LibraryFunction(void* library, const char* soname, const char* area, const char* name) {
    // dlsym takes a null handle as the default search scope and could find a same-named function
    // elsewhere in the process.
    if (library == nullptr) return nullptr;
    void* found = ::dlsym(library, name);
    if (found == nullptr)
        if (oxalcp::CLog* log = GetLogger())
            log->warning(area, "%s has no %s: that call fails", soname, name);
    return found;
}

}  // namespace ovix::mp::util
