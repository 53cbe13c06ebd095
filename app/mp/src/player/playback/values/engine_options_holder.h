// The engine and output options (state/engine_options.h) as the playback
// part holds them: the playback starts the engine and opens the outputs by
// them, the settings load and the output's dialogs write many at once
// through the whole record, and the few writes of the parts below the
// playback (the DSP's hardware options, the core's network renderer) are
// the narrow ones here. The playback part holds one (playback_part_data.h);
// its end lets go of the option collection and the recorder's output.
//
// Threads: the main thread under the global player lock.
#pragma once

#include <cstdint>
#include <utility>

#include "player/state/engine_options.h"
#include "util/store_changed.h"

namespace ovix::mp::playback {

class CEngineOptionsHolder {
public:
    const SEngineOptions& Options() const { return options_; }
    SEngineOptions& Mutable() { return options_; }

    // The oversampling factor and the highest rate it oversamples to, and
    // the exclusive output with its event mode: each stored whole, false
    // when it holds that already (nothing changed, nothing to save).
    bool StoreOversample(uint8_t factor) {
        return util::StoreIfChanged(options_.SfxOversample, factor);
    }
    bool StoreOversampleFreqMax(uint32_t rate) {
        return util::StoreIfChanged(options_.SfxOversampleFreqMax, rate);
    }
    bool StoreExclusiveMode(bool exclusive, bool event) {
        if (options_.SfxExclusive == exclusive && options_.SfxExclusiveEvent == event) return false;
        options_.SfxExclusive = exclusive;
        options_.SfxExclusiveEvent = event;
        return true;
    }
    // The network renderer the output goes to (null: the local device); the
    // one it replaced is answered.
    void* SwitchNetworkOutput(void* renderer) {
        return std::exchange(options_.networkOutput, renderer);
    }

private:
    SEngineOptions options_;
};

}  // namespace ovix::mp::playback
