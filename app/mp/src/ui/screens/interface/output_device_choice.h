// The script's opener of the output device selection, installed with the
// dialog host.
//
// Threads: the main thread.
#pragma once

namespace ovix::mp::ui {

void RegisterOutputDeviceOpener(bool on);

}  // namespace ovix::mp::ui
