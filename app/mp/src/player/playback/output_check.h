// The output-format check's marks: the device's opens count the output's
// changes, and the check looks again only at a change it has not seen (or
// once it was forgotten); it keeps the format it asked of the device. The
// playback part holds one (playback_part_data.h); the query the output
// routes answer stays with the player.
//
// Threads: the main thread under the global player lock.
#pragma once

#include <cstdint>

namespace ovix::mp::playback {

class COutputCheck {
public:
    void CountOutputChange() { ++changes_; }
    bool Due() const { return seen_ != changes_; }
    void NoteChecked() { seen_ = changes_; }
    void Forget() { seen_ = kNone; }
    // The format asked of the device (0: none).
    uint32_t AskedDeviceFormat() const { return askedDeviceFormat_; }
    void SetAskedDeviceFormat(uint32_t format) { askedDeviceFormat_ = format; }

private:
    static constexpr uint32_t kNone = UINT32_MAX;

    uint32_t changes_ = 0;
    uint32_t seen_ = kNone;
    uint32_t askedDeviceFormat_ = 0;
};

}  // namespace ovix::mp::playback
