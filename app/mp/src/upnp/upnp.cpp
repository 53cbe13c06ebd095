#include "upnp/upnp.h"

namespace ovix::mp {

CUPnP::CUPnP() { auto_connect_.max_load_factor(1.0f); }

// A running control point is stopped before its front object goes; the object
// is made stopped and only the control point's own start makes a context.
CUPnP::~CUPnP() = default;

bool CUPnP::IsRunning() {
    std::lock_guard<std::mutex> lock(mutex_);
    return context_ != nullptr;
}

}  // namespace ovix::mp
