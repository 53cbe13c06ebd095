// The Monkey's Audio decoder as the APE stream format sees it: an I/O
// interface the decoder reads through (CIO, with CFileWrapper over the
// engine's stream file) and a decompressor that delivers interleaved PCM
// blocks, answers a few stream values and seeks to a block.
//
// The decompressor is implemented over FFmpeg's APE demuxer and decoder, in
// the codec module the engine opens on first use (formats/codec_module); no
// other code sees FFmpeg. Nothing here depends on the engine build, so it is
// compiled once and serves both builds.
//
// Threads: an I/O object and a decompressor are used by one thread at a time
// (the stream's); separate decompressors are independent.
#pragma once

#include <cstdint>

#include "oxalib/file.h"

namespace APE {

// Values GetInfo answers (other fields answer -1).
enum EInfoField : int32_t {
    kInfoSampleRate = 1003,
    kInfoBitsPerSample = 1004,
    kInfoChannels = 1006,
    kInfoBlockAlign = 1007,        // bytes of one block (all channels of one sample time)
    kInfoBlocksPerFrame = 1008,    // blocks of every compressed frame but the last
    kInfoFinalFrameBlocks = 1009,  // blocks of the last compressed frame
    kInfoTotalFrames = 1010,       // compressed frames in the file
    kInfoAverageBitrate = 1018,    // kilobits per second over the whole file
};

// Error codes of the decompressor (0: success).
enum EError : int {
    kErrorNone = 0,
    kErrorNotApe = 1,       // not a Monkey's Audio stream, or one the decoder cannot take
    kErrorNoMemory = 2,     // an allocation failed
    kErrorBadArgument = 3,  // null I/O object or buffer, negative count or block
    kErrorDecoding = 4,     // the compressed data could not be decoded
    kErrorSeek = 5,         // the stream could not be positioned
    kErrorNoDecoder = 6,    // the codec module holding the decoder could not be opened
};

// Seek methods of CIO::Seek.
enum ESeekMethod : int32_t {
    kSeekFromBeginning = 0,
    kSeekFromCurrent = 1,
    kSeekFromEnd = 2,
};

// The byte source a decompressor reads. Operations answer 0 for success and
// -1 when not supported or failed.
class CIO {
public:
    virtual ~CIO() = default;

    virtual int Open(const char* name) = 0;
    virtual int Close() = 0;
    // Reads up to `bytes`; the count read goes to *bytesRead when given.
    virtual int Read(void* buffer, uint32_t bytes, uint32_t* bytesRead) = 0;
    virtual int Write(const void* buffer, uint32_t bytes, uint32_t* bytesWritten) = 0;
    // Moves to the position and method recorded by Seek.
    virtual int PerformSeek() = 0;
    virtual int Create(const char* name) = 0;
    virtual int Delete() = 0;
    virtual int SetEOF() = 0;
    virtual int64_t GetPosition() = 0;
    virtual int64_t GetSize() = 0;
    virtual int GetName(char* buffer) = 0;

    // Records the target (ESeekMethod) and performs the seek.
    int Seek(int64_t position, int32_t method) {
        seekPosition_ = position;
        seekMethod_ = method;
        return PerformSeek();
    }

protected:
    int64_t seekPosition_ = 0;
    int32_t seekMethod_ = kSeekFromBeginning;
};

// CIO over the engine's stream file. The file is borrowed (no reference is
// taken): it must outlive the wrapper.
class CFileWrapper final : public CIO {
public:
    explicit CFileWrapper(ovix::IFile* file) : file_(file) {}

    int Open(const char*) override { return -1; }
    int Close() override;
    int Read(void* buffer, uint32_t bytes, uint32_t* bytesRead) override;
    int Write(const void* buffer, uint32_t bytes, uint32_t* bytesWritten) override;
    int PerformSeek() override;
    int Create(const char*) override { return -1; }
    int Delete() override { return -1; }
    int SetEOF() override { return -1; }
    int64_t GetPosition() override;
    int64_t GetSize() override;
    int GetName(char*) override { return -1; }

private:
    ovix::IFile* file_;
};

// A decoder over one stream. Blocks are delivered interleaved and packed,
// little-endian: 8-bit samples unsigned, 16-, 24- and 32-bit samples signed.
class IAPEDecompress {
public:
    virtual ~IAPEDecompress() = default;

    // Decodes up to `blocks` blocks into `buffer` (room for blocks x block
    // alignment bytes); the count goes to *retrieved (0 at the end of the
    // stream). 0 on success, else an EError.
    virtual int GetData(void* buffer, int64_t blocks, int64_t* retrieved) = 0;
    // The next GetData starts at `block` (clamped to the end). 0 on success.
    virtual int Seek(int64_t block) = 0;
    // An EInfoField value; -1 for fields not known.
    virtual int64_t GetInfo(int32_t field) = 0;
};

// Opens the stream `io` reads, from its beginning. The decompressor borrows
// `io` (which must outlive it) and is deleted by its owner. Null on failure,
// with the EError in *error when given.
IAPEDecompress* CreateIAPEDecompressEx(CIO* io, int* error);

}  // namespace APE
