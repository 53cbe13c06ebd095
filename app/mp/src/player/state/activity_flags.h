// What the player does in the background (scans, analysis, serving, a
// remote console, a track being opened) as a set of flags: the lists gather
// them, the network outputs and the now-playing text read them.
#pragma once

#include <cstdint>

namespace ovix::mp::activity {

// The activity flags.
inline constexpr uint32_t kAnalysis = 1;       // loudness or tempo analysis queued or running
inline constexpr uint32_t kSources = 2;        // a library scan or a source job
inline constexpr uint32_t kBusy = 4;           // a track change runs
inline constexpr uint32_t kFtp = 8;            // the built-in FTP server runs
inline constexpr uint32_t kMediaDevices = 16;  // the own UPnP renderer or server is registered
inline constexpr uint32_t kConsole = 32;       // the remote console is connected

}  // namespace ovix::mp::activity
