// The DSP profile's values no stage setter keeps, which the playback applies
// itself: the silence detector's (the output stage applies them when it
// opens) and the per-sound pseudo-stereo effect's switch. The playback part
// holds one (playback_part_data.h).
//
// Threads: the main thread under the global player lock.
#pragma once

#include <cstdint>

#include "player/ports/playback_ports.h"

namespace ovix::mp::playback {

class CProfileValues {
public:
    const SProfileSilence& Silence() const { return silence_; }
    void SetSilenceActive(bool on) { silence_.active = on; }
    void SetSilenceParams(float thresholdDb, uint32_t silenceMs, uint32_t soundMs) {
        silence_.threshold = thresholdDb;
        silence_.silenceMs = silenceMs;
        silence_.soundMs = soundMs;
    }
    bool PseudoStereo() const { return pseudoStereo_; }
    void SetPseudoStereo(bool on) { pseudoStereo_ = on; }

private:
    SProfileSilence silence_;
    bool pseudoStereo_ = false;
};

}  // namespace ovix::mp::playback
