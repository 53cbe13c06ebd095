/*
 * Asks faccessat with AT_EACCESS and reads errno only on failure, so success gives zero.
 */
#include "util/files/file_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ovix::mp::util {

int EffectiveAccessRefusal(const std::string& path, int mode) {
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
}

}  // namespace ovix::mp::util
