// Helpers of the networking tests that are not templates: the pump.

#include "net_testing.h"

namespace nettest {

bool Pump(IDevice* d, const std::function<bool()>& done, int max_passes) {
    for (int i = 0; i < max_passes; ++i) {
        if (done()) return true;
        if (d->Update() != 0) return false;
    }
    return done();
}

}  // namespace nettest
