// The global switch of the web-file layer (HTTP, HTTPS, FTP, FTPS and WebDAV
// files): the network start turns it on, the network stop turns it off unless
// the web files are to keep running.
//
// Threads: SetWebFilesRunning comes from the core's start and stop path only;
// AreWebFilesRunning may be asked from any thread.
#pragma once

namespace ovix::mp::fs {

// Non-zero starts the layer, zero stops it; starting or stopping twice
// changes nothing.
void SetWebFilesRunning(int running);
bool AreWebFilesRunning();

}  // namespace ovix::mp::fs
