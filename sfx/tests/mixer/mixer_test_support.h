// Test support of the mixer tests: mix objects made through their factory
// entries, as the engine makes them.
#pragma once

#include <gtest/gtest.h>

#include "mixer/master_mix.h"

namespace ovix::OVIX_SFX_NS::mixer_test {

inline CMasterMix* NewMaster() {
    void* out = nullptr;
    EXPECT_EQ(CreateMasterMix(nullptr, &out), 0u);
    return static_cast<CMasterMix*>(static_cast<IMasterMix*>(out));
}

}  // namespace ovix::OVIX_SFX_NS::mixer_test
