// The Kestrov player on Linux.
#include "linux/host_app.h"

int main(int argc, char** argv) { return ovix::mp::host::RunHost(argc, argv); }
