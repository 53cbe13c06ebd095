// The output-format check's marks: the device's opens count the output's
// changes, and the check looks again only at a change it has not seen (or
// once it was forgotten); it keeps the format it asked of the device, and
// the query of the format a sound wants of its output. The playback part
// holds one (playback_part_data.h).
//
// Threads: the main thread under the global player lock.
#pragma once

#include <cstdint>

namespace ovix::mp {
class CPlayer;
}

namespace ovix::mp::playback {

class IPlaybackPorts;

class COutputCheck {
public:
    void CountOutputChange() { ++changes_; }
    bool Due() const { return seen_ != changes_; }
    void NoteChecked() { seen_ = changes_; }
    void Forget() { seen_ = kNone; }
    // The format asked of the device (0: none).
    uint32_t AskedDeviceFormat() const { return askedDeviceFormat_; }
    void SetAskedDeviceFormat(uint32_t format) { askedDeviceFormat_ = format; }
    // The query of the format a sound wants of its output, which the output
    // routes answer for the whole player (through the playback's port).
    // Without one no output asks a format of its own: the device's format
    // serves every sound, and the port is not asked. Tests set their own.
    using FormatQuery = uint32_t (*)(CPlayer&);
    FormatQuery FormatQueryOf() const { return formatQuery_; }
    void SetFormatQuery(FormatQuery query) { formatQuery_ = query; }
    bool AsksFormat() const { return formatQuery_ != nullptr; }
    // The format a sound wants of its output: the port's answer while a
    // query is set, else 0 without asking it.
    uint32_t WantedFormat(IPlaybackPorts& ports) const;

private:
    static constexpr uint32_t kNone = UINT32_MAX;

    uint32_t changes_ = 0;
    uint32_t seen_ = kNone;
    uint32_t askedDeviceFormat_ = 0;
    FormatQuery formatQuery_ = nullptr;
};

}  // namespace ovix::mp::playback
