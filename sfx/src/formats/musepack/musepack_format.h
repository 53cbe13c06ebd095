// The Musepack stream format ("FMT<mpc>"): decodes stream versions 7 and 8
// through libmpcdec over the format's stream file, one 1152-frame Musepack
// frame per block, as the build's float samples. It loads the file's tags,
// takes the stream's ReplayGain values into the gain record, and turns the
// chapters of a version 8 file into a CUE sheet kept as "TNID__CUESHEET".
// Read-only.
//
// It is a built-in plug-in: MPCPlugin_Init registers the factory with the
// engine, MPCPlugin_Close releases what the init took.
//
// Threads: one thread at a time runs Open, Read, Seek and Close (the sound's
// decode lock); SetPosition and GetStatus may come from any thread. The
// plug-in globals are written only by init and close.
#pragma once

#include <mpc/mpcdec.h>

#include <cstdint>

#include "formats/base/stream_format_base.h"
#include "sfx/build.h"
#include "sfx/library.h"

namespace ovix::OVIX_SFX_NS::plugin {

inline constexpr char kMpcFormatKey[] = "FMT<mpc>";
// Sample frames of one Musepack frame: the format's block.
inline constexpr uint32_t kMpcFrameLength = MPC_FRAME_LENGTH;

class CStreamFormat_MPC;

// What an open format keeps: made by Open, freed by Close and the destructor
// (also after a failed Open).
struct MPCDecodeState {
    CStreamFormat_MPC* owner = nullptr;
    mpc_demux* demuxer = nullptr;  // owned: mpc_demux_exit
    // libmpcdec's reader; its data is this record, which reads the
    // format's stream file (borrowed).
    mpc_reader reader = {};
    ovix::IFile* file = nullptr;
    // Key bytes of packets libmpcdec must not take (a seek table that is
    // damaged or not there): read as another key, which it skips. -1: none.
    int64_t hiddenKeys[2] = {-1, -1};
    // One decoded frame as libmpcdec delivers it (32-bit float), widened
    // into the caller's buffer.
    float frame[MPC_DECODER_BUFFER_LENGTH] = {};

    MPCDecodeState() = default;
    MPCDecodeState(const MPCDecodeState&) = delete;
    MPCDecodeState& operator=(const MPCDecodeState&) = delete;
    ~MPCDecodeState();
};

class CStreamFormat_MPC final : public CStreamFormat_WithState<MPCDecodeState> {
public:
    explicit CStreamFormat_MPC(IFactory* registry);

    uint32_t Open(const SStreamFormatRequest* request, uint32_t size) override;
    uint32_t Read(SStreamReadRequest* request) override;
    uint32_t CheckReadFormat(const SAudioFormat* wanted, SAudioFormat* nearest) override;
    uint32_t Seek(int64_t frame, int64_t* reached) override;

private:
    uint32_t OpenBody();
    void AddCueSheet();
};

using CStreamFormatFactory_MPC = CStreamFormatFactory_For<CStreamFormat_MPC>;

// The plug-in's start and close entries (a built-in plug-in).
uint32_t MPCPlugin_Init(const SPluginInit* init, uint32_t size);
void MPCPlugin_Close();

}  // namespace ovix::OVIX_SFX_NS::plugin
