/*
 * Makes the process ignore SIGPIPE, so writing to a closed connection fails with EPIPE, and
 * returns the previous handler.
 */
#include "ovixnet/platform_features.h"

namespace ovix::mp::util {

SignalHandler InitPlatformFeatures(uint32_t, uint32_t) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction previous {};
    sigaction(SIGPIPE, &ignore, &previous);
    return previous.sa_handler;
}

}  // namespace ovix::mp::util
