// The Kestrov player on Linux.
#include <csignal>

#include "linux/host_app.h"

int main(int argc, char** argv) {
    // Past a file-size limit a write fails with EFBIG, which the player
    // handles as any failed write, instead of the signal ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    return ovix::mp::host::RunHost(argc, argv);
}
