// Checks of Vorbis header packets that libvorbis leaves out, made on the
// bytes of an Ogg file as they are read, before libvorbis sees them.
//
// libvorbis takes a setup header whose residue books have no dimensions or
// no value table, and divides by those dimensions (or reads the missing
// table) when it decodes the first audio packet: a damaged setup header
// ended the process with SIGFPE. The check reads the whole setup header as
// the Vorbis I bitstream layout has it and finds such a header unsound;
// the format then refuses the file.
//
// No sample type: one body for both engine builds. Threads: the caller's.
#pragma once

#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovix::vorbis_check {

// Null when `packet` (the third header packet of a Vorbis stream of
// `channels` channels) is a setup header libvorbis can decode by, else what
// is wrong with it.
const char* SetupFault(const uint8_t* packet, size_t bytes, uint32_t channels);

// Follows the Ogg pages of the bytes read from a file and checks the setup
// header of every Vorbis stream that begins in them.
class CHeaderWatch {
public:
    CHeaderWatch();
    ~CHeaderWatch();
    CHeaderWatch(const CHeaderWatch&) = delete;
    CHeaderWatch& operator=(const CHeaderWatch&) = delete;

    // Takes the next bytes read; false once a setup header was unsound
    // (from then on every call answers false).
    bool Feed(const uint8_t* data, size_t bytes);
    // The reader moved: the bytes that follow start anew (a fault is kept).
    void Restart();
    // What was wrong, or null.
    const char* Fault() const { return fault_; }

private:
    struct SStream {
        int serial = 0;
        ogg_stream_state state{};
        int packets = 0;  // header packets taken
        uint32_t channels = 0;
    };
    void TakePage(ogg_page* page);
    void DropStreams();

    ogg_sync_state sync_{};
    std::vector<SStream*> streams_;  // streams whose headers are not all checked
    const char* fault_ = nullptr;
};

}  // namespace ovix::vorbis_check
