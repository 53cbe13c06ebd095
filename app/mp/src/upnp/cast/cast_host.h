// What the Chromecast sender needs of the player: its clock, its volume of
// network outputs and the options that map it, the commands it queues, the
// output switch, the device notices, the network check, the trusted roots and
// the log. The network-output facade installs the player's implementation;
// until then the defaults answer as a player without one would (volume 1, no
// limit, nothing queued, no roots) and each logs once that it is not there.
//
// Threads: any operation may be called from the session's thread, the mDNS
// thread and the output driver's thread; an implementation only queues work
// for the player's main thread. Install before the first session exists and
// keep the object alive until the Chromecast front is gone.
#pragma once

#include <cstdint>
#include <string>

namespace ovix::mp::cast {

// Receiver player states, as the media status names them.
enum EPlayerState : int32_t {
    kStateUnknown = -1,
    kStateIdle = 0,
    kStatePlaying = 1,
    kStateBuffering = 2,
    kStatePaused = 3,
};

class ICastHost {
public:
    virtual ~ICastHost() = default;

    // The player clock, in milliseconds.
    virtual int64_t NowMs();
    // The player's stored volume of network outputs, 0..1.
    virtual float NetworkOutputVolume();
    // "OutVolumeLimit" in percent (1..100); 100 leaves the scales equal.
    virtual int32_t OutputVolumeLimit();
    // "OutReplaceDevVolume".
    virtual bool ReplaceDeviceVolume();
    // Queues the player's set-volume command with these arguments.
    virtual void QueueSetVolume(int32_t value, int32_t flag);
    // Queues the player's output-device switch (key 0: the local output).
    virtual void SwitchOutputDevice(uint64_t key);
    // Hands a receiver's PLAYING or PAUSED to the main thread, which plays or
    // pauses the player when its output is a network device.
    virtual void PostReceiverPlayState(int32_t state);
    // Has the main thread show the player's "failed" notice.
    virtual void ShowFailedNotice();
    // Queues the player's device notice (kind 3: an output device).
    virtual void PostDeviceNotice(const std::string& device_id, int32_t kind, bool found);
    // The setting allows network use and a network is up.
    virtual bool NetworkUsable();
    // The PEM file of trusted Cast roots ("CastRootsFile"); empty when none.
    virtual std::string TrustedRootsFile();
    // The application's bundle identifier, sent as the user agent.
    virtual std::string UserAgent();
    // One line of the application log.
    virtual void Log(const std::string& line);
};

// The installed host, or the default one.
ICastHost& CastHost();
// Installs `host` (null: the default again).
void SetCastHost(ICastHost* host);

// A level between the player's scale and the output device's with
// "OutVolumeLimit" L in percent: direction 1 (player to device) multiplies by
// L/100, direction 0 (device to player) divides by it; L 0 gives 0, L 100 the
// level itself. The result is clamped to 0..1 and rounded to hundredths, so
// a level and its way back agree; a non-finite level gives 0.
float ScaleOutputLevel(int32_t direction, float level, int32_t limit_percent);
// The two directions by name.
float PlayerToDeviceVolume(float level, int32_t limit_percent);
float DeviceToPlayerVolume(float level, int32_t limit_percent);

}  // namespace ovix::mp::cast
