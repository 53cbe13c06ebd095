// The audio-profiles store: the DSP profiles, which one is current, which is
// the default, and which profile each output kind is bound to. One instance
// lives with the global services; it starts empty until the profiles load.
//
// Threads: the main thread only.
#pragma once

#include <cstdint>

#include "services/global_services.h"

namespace ovix::mp {

class CAudioProfiles final : public util::IGlobalService {
public:
    // User profiles are numbered from 1001, so an empty store stands at 1000.
    static constexpr int64_t kFirstUserId = 1001;
    // Output kinds 0 speaker, 1 line out, 2 Bluetooth A2DP, 3 digital, 4 USB,
    // 5 network renderers.
    static constexpr uint32_t kOutputKinds = 6;

    int64_t currentId = 0;  // the profile applied now; 0 until one is chosen
    int64_t defaultId = 0;  // used when no binding chooses one; 0 none
    int64_t highestUserId = kFirstUserId - 1;
    int64_t outputBindings[kOutputKinds] = {};  // profile per output kind, 0 none
};

}  // namespace ovix::mp
