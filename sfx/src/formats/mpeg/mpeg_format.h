// The MPEG audio stream format: reads layers II and III (layer I is refused)
// through the MPEG codec module's method table, delivering interleaved
// 32-bit float in both engine builds, with gapless trimming from the LAME
// header, the tags or fixed values; writes MP3 with ID3v2, the LAME header
// frame and ID3v1.
//
// Threads: one thread at a time runs Open, Read, Seek, Create, Write and
// Finalize; SetPosition and GetStatus may come from any thread. The module's
// decoder and encoder handles are used only by the slot-running thread.
#pragma once

#include <cstdint>

#include "formats/base/block_writer.h"
#include "formats/base/format_plugin.h"
#include "formats/base/gapless_trim.h"
#include "formats/base/held_frames.h"
#include "formats/base/stream_format_base.h"
#include "libovixmpeg/ovixmpeg.h"
#include "sfx/build.h"
#include "sfx/encoder_params.h"
#include "sfx/library.h"

namespace ovix::OVIX_SFX_NS::plugin {

// The key, the encoder record and its defaults belong to the engine's interface.
using ::ovix::OVIX_SFX_NS::kMpegFormatKey;
using ::ovix::OVIX_SFX_NS::MpegDefaultSettings;
using ::ovix::OVIX_SFX_NS::SMpegEncoderSettings;

class CStreamFormat_MPEG final : public CStreamFormat_Base {
public:
    // `methods`: the module's table (null: Open answers 24); `readTags`: the
    // engine's tag reader (null: no tags are read). Both outlive the format.
    CStreamFormat_MPEG(IFactory* registry, const xMpegLibMethodTable* methods, ReadTagsFn readTags);
    ~CStreamFormat_MPEG() override;

    uint32_t Open(const SStreamFormatRequest* request, uint32_t size) override;
    uint32_t Create(const SStreamFormatRequest* request, uint32_t size) override;
    uint32_t Finalize() override;
    uint32_t Read(SStreamReadRequest* request) override;
    uint32_t Write(const void* data, uint32_t bytes) override;
    uint32_t Seek(int64_t frame, int64_t* reached) override;
    uint32_t CheckReadFormat(const SAudioFormat* wanted, SAudioFormat* nearest) override;
    uint32_t CheckWriteFormat(const SAudioFormat* wanted, SAudioFormat* nearest) override;

private:
    struct Decoder {
        uint8_t* leftover = nullptr;  // foundation allocator
        uint32_t leftoverCapacity = 0;
        uint32_t leftoverBytes = 0;
        STrimState trim = {};
        xMpegDec* handle = nullptr;
    };
    struct Encoder {
        ovix::sfx::BlockWriter writer;
        xMpegEnc* handle = nullptr;
        xMpegEncFrameInfo frame = {};
        bool tagWritten = false;
        bool writeTags = false;
        bool writeLameHeader = false;
        int64_t firstFramePosition = -1;
        uint8_t* output = nullptr;  // foundation allocator
        uint32_t outputCapacity = 0;
        uint32_t outputSize = 0;
        // The last block's worth of written bytes: the partial block that
        // waits in the writer at the end is encoded from here.
        uint8_t* tail = nullptr;
        uint32_t tailBytes = 0;
        // A write the file did not take whole (a full disk): every later
        // write is refused.
        bool writeFailed = false;
        // The MPEG frames written, walked by their headers: where each ends
        // in the file and how many there are up to it, for what the file
        // holds after a write it did not take. The next header's offset
        // (-1 before the encoder's first byte) and the bytes of one that
        // began in the write before; a header the walk cannot size stops it.
        ::ovix::sfx::HeldFrames held;
        int64_t nextFrame = -1;
        uint8_t header[4] = {};
        uint32_t headerBytes = 0;
        // The first frame's header and size: the frame LAME leaves blank
        // for the stream's own description when it is asked for one.
        uint8_t firstHeader[4] = {};
        uint32_t firstFrameBytes = 0;
        int64_t frames = 0;
        uint32_t fileRate = 0;
        bool walkLost = false;
    };

    static bool EncodeBlock(ovix::sfx::BlockWriter* writer, const uint8_t* block, uint32_t bytes);
    bool EncodePcm(const uint8_t* block, uint32_t bytes);
    bool WriteFile(const uint8_t* data, uint32_t bytes);
    // Writes encoder output, walking the frames it holds.
    bool WriteFrames(const uint8_t* data, uint32_t bytes);
    // After a write the file did not take: the file keeps its whole frames
    // (a frame it took in part is cut off) and the position counts them.
    void KeepWholeFrames();
    // Writes into the blank header frame a Xing description of the stream
    // the file keeps: `frames` audio frames after it, `bytes` from its start.
    bool WriteKeptDescription(int64_t frames, int64_t bytes);
    uint32_t ReadOnce(SStreamReadRequest* request);
    bool DecodeAhead(bool* ended, bool* failed);
    uint32_t OpenBody();
    uint32_t CreateBody();
    void DestroyDecoder();
    void DestroyEncoder();

    const xMpegLibMethodTable* methods_;
    ReadTagsFn readTags_;
    Decoder* decoder_ = nullptr;
    Encoder* encoder_ = nullptr;
    uint32_t blockBytes_ = 0;  // one 1152-sample block of decoded frames
};

class CStreamFormatFactory_MPEG final : public CStreamFormatFactory_Base {
public:
    // `readTags` may be null (no tags are read then).
    CStreamFormatFactory_MPEG(IFactory* registry, ReadTagsFn readTags);
    ~CStreamFormatFactory_MPEG() override;

    // Initialises the codec module and takes its method table; the factory
    // is available when that succeeded.
    bool InitModule();
    IStreamFormat* CreateFormat() override;
    const xMpegLibMethodTable* Methods() const { return methods_; }

private:
    ReadTagsFn readTags_;
    const xMpegLibMethodTable* methods_ = nullptr;
};

uint32_t MPEGPlugin_Init(const SPluginInit* init, uint32_t size);
void MPEGPlugin_Close();

}  // namespace ovix::OVIX_SFX_NS::plugin
