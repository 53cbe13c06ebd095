// The argument layouts of the tasks that the suspend, resume, network-output
// and USB services and the peak-overshoot watcher post, after the body in the
// payload (task_types.h holds the sizes and rules).
#pragma once

#include <cstdint>

namespace ovix::mp {

namespace upnp {
struct SDevice;
}

// Task 76: the renderer the output goes to; null clears the choice.
struct SNetOutputDeviceArgs {
    upnp::SDevice* device = nullptr;
};

// Task 82: which of the own UPnP devices are wanted.
struct SOwnUpnpDevicesArgs {
    uint8_t renderer = 0;
    uint8_t server = 0;
};

// Task 84: a function the own UPnP services have called on the main
// thread, with its user data and argument.
struct SUpnpCallArgs {
    void (*function)(void* user, void* argument) = nullptr;
    void* user = nullptr;
    void* argument = nullptr;
};

// Task 60: open the USB output device again; force goes past a busy open.
struct SUsbOpenArgs {
    uint8_t force = 0;
};

// Task 67 ("APP_TERMINATE_CHECK"): the delay it was posted with.
struct STerminateCheckArgs {
    int32_t delayMs = 0;
};

// Task 75: 1 restarts the network outputs before the check.
struct SNetOutputRestartArgs {
    uint8_t restart = 0;
};

// Task 79: what the device search looks for; merged posts OR their bits.
struct SNetOutputUpdateArgs {
    uint32_t bits = 0;
};
inline constexpr uint32_t kNetUpdateServers = 4;
inline constexpr uint32_t kNetUpdateRenderers = 8;

// Task 88: the FTP server's state and, with hasAddress, where it serves.
struct SFtpServerStateArgs {
    int32_t state = 0;
    uint8_t address[16] = {};
    uint16_t port = 0;
    uint8_t hasAddress = 0;
};

// Task 89: the FTP server's client count.
struct SFtpClientsArgs {
    int32_t clients = 0;
};

// Task 100: the peak overshoot in dB; merged posts keep the larger one.
struct SPeakOvershootArgs {
    float overshootDb = 0.0f;
};

}  // namespace ovix::mp
