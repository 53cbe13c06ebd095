// The ids and bits every part of the player names of the output: the
// driver APIs the device choice names, the audio-route mask's bits, the
// platform features more than one part reads or switches, and the mono
// output's channel mode. Kept apart from the engine options
// (engine_options.h) so that the many readers of these names are not
// rebuilt when the options change.
#pragma once

#include <cstdint>

namespace ovix::mp {

// Driver API ids the device choice names.
inline constexpr int32_t kOutputDefaultDevice = 0;
inline constexpr int32_t kOutputAudioTrack = 12;
inline constexpr int32_t kOutputUsb = 17;
inline constexpr int32_t kOutputNetwork = 18;
inline constexpr int32_t kOutputFile = 19;

// Bits of the audio-route mask.
inline constexpr uint32_t kRouteLineOut = 1;
inline constexpr uint32_t kRouteSpeaker = 4;
inline constexpr uint32_t kRouteBluetooth = 8;
inline constexpr uint32_t kRouteDigital = 16;
inline constexpr uint32_t kRouteUsb = 32;
inline constexpr uint32_t kRouteNetwork = 64;

// Platform features (GetPlatformFeature's indexes) that more than one part
// of the player reads or switches.
inline constexpr uint32_t kFeaturePowerLock = 3;
inline constexpr uint32_t kFeatureFullScreen = 4;
inline constexpr uint32_t kFeatureOffload = 15;
inline constexpr uint32_t kFeatureA2dp = 16;
inline constexpr uint32_t kFeatureHighResFormat = 18;  // the 32-bit output
inline constexpr uint32_t kFeatureUsbOutput = 19;      // the direct USB output
inline constexpr uint32_t kFeatureNetwork = 20;
// The device volume is the hardware's own (the hardware gain slider).
inline constexpr uint32_t kFeatureHardwareVolume = 21;
inline constexpr uint32_t kFeatureLowLatency = 22;
inline constexpr uint32_t kFeatureExclusive = 26;
// The built-in FTP server may share a folder.
inline constexpr uint32_t kFeatureFtpServer = 27;
inline constexpr uint32_t kFeatureAutoRotate = 28;
inline constexpr uint32_t kFeatureConfiguredDevice = 29;  // the playback device choice

// The output channel mode a mono output uses.
inline constexpr uint32_t kChannelModeMono = 3;

}  // namespace ovix::mp
