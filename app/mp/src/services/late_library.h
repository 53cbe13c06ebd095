#pragma once
// Debian libraries the player opens the first time a feature needs them
// instead of linking them: a linked library and everything it brings is
// loaded, initialised and searched for symbols at every start, used or not.
// A user defines the library's calls it makes (KESTROV_LATE_CALL), each of
// which finds its function once; without the library each answers as the
// library does when it cannot work, and the log says why once.

namespace ovix::mp::util {

// `soname` (Debian's own name, as the package installs it) opened once per
// caller's handle; null when it cannot be, logged under `area` as
// "<soname> cannot be opened (<why>): <consequence>". Its symbols stay its
// own: nothing else in the process binds to them.
void* OpenLibraryAtFirstUse(const char* soname, const char* area, const char* consequence);

// The function `name` of an opened library (null: none), or null, logged
// under `area` as "<soname> has no <name>: that call fails".
void* LibraryFunction(void* library, const char* soname, const char* area, const char* name);

}  // namespace ovix::mp::util

// A definition of the library's call `name` that keeps the header's
// declaration (the compiler checks the two agree): `Resolve<Fn>(name)` finds
// the function once; without it the call does `missing`.
#define KESTROV_LATE_CALL(Resolve, Ret, name, params, args, missing) \
    Ret name params {                                                \
        static const auto real = Resolve<Ret(*) params>(#name);      \
        if (real == nullptr) missing;                                \
        return real args;                                            \
    }
