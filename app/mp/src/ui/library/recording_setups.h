// The recording set-up store: an ordered map from a recording format's key
// to its stored parameters. One instance lives with the global services; it
// starts empty.
//
// Threads: the main thread only.
#pragma once

#include <map>
#include <string>

#include "services/global_services.h"

namespace ovix::mp {

class CRecordingSetups final : public util::IGlobalService {
public:
    std::map<std::string, std::string> setups;
};

}  // namespace ovix::mp
