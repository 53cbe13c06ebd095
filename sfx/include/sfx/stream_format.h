// Stream formats: the objects that open one stream (a file, a memory block, a
// device-library item), report its audio format, tags and length, deliver
// sample frames and seek, and, where the format encodes, create a stream and
// write frames into it. Every container or codec of the engine speaks this
// interface; its records are shared by the sounds, the capture and the file
// output driver.
//
// Threads: Open, Create, Read, Write, Seek and Finalize of one stream are
// called by one thread at a time (the sound's streaming thread or the writer).
// SetPosition and GetStatus may be called from any thread. Reference counts
// are atomic.
#pragma once

#include <cstddef>
#include <cstdint>

#include "oxalib/file.h"
#include "oxalib/interfaces.h"
#include "sfx/audio_format.h"
#include "sfx/build.h"
#include "sfx/factory.h"
#include "sfx/tag_collection.h"
#include "sfx/tag_reader.h"

namespace ovix::OVIX_SFX_NS {

// The stream's gain record and the gapless record that the tag readers fill
// with it: the same records the tag readers write.
using SGainInfo = STagGainInfo;
using SGaplessInfo = STagGaplessInfo;

// What GetFormat copies (the `what` mask); kInfoAll copies the whole record.
inline constexpr uint32_t kInfoDecoded = 0x01;
inline constexpr uint32_t kInfoStored = 0x02;
inline constexpr uint32_t kInfoRequestValue = 0x04;
inline constexpr uint32_t kInfoUnitValue = 0x08;
inline constexpr uint32_t kInfoBitRate = 0x10;
inline constexpr uint32_t kInfoGain = 0x20;
inline constexpr uint32_t kInfoGapless = 0x40;
inline constexpr uint32_t kInfoAll = 0xFFFFFFFFu;

// The unit value a stream starts with, and the one formats of compressed data set.
inline constexpr uint32_t kUnitValueDefault = 1000;
inline constexpr uint32_t kUnitValueCompressed = 4000;

struct SStreamFormatInfo {
    SAudioFormat decoded;   // what Read delivers
    SAudioFormat stored;    // as stored in the stream (24-bit FLAC, 1-bit DSD at its rate)
    uint32_t requestValue;  // a value a format may take from the open request, else 0
    uint32_t unitValue;     // kUnitValueDefault unless the format sets another
    uint32_t bitRate;       // bits per second of the stored stream
    SGainInfo gain;
    SGaplessInfo gapless;  // filled with the gain by the tag readers; the gapless trim's record
};
static_assert(sizeof(SStreamFormatInfo) == 112);
static_assert(offsetof(SStreamFormatInfo, requestValue) == 64);
static_assert(offsetof(SStreamFormatInfo, bitRate) == 72);
static_assert(offsetof(SStreamFormatInfo, gain) == 76);
static_assert(offsetof(SStreamFormatInfo, gapless) == 88);

// Guarded by the format's spin lock.
struct SStreamFormatStatus {
    int64_t totalFrames;   // -1 unknown
    int64_t currentFrame;  // -1 until the first reset
    int64_t reserved[2];   // 0
};
static_assert(sizeof(SStreamFormatStatus) == 32);

// Open flags (SStreamFormatRequest::flags).
inline constexpr uint32_t kOpenNoTags = 0x1;
inline constexpr uint32_t kOpenNoPictures = 0x2;
inline constexpr uint32_t kOpenDescribeOnly = 0x8;  // no content probes, no converters
inline constexpr uint32_t kOpenNativeDsd64 = 0x40;  // the output takes DSD natively up to ...
inline constexpr uint32_t kOpenNativeDsd128 = 0x80;
inline constexpr uint32_t kOpenNativeDsd256 = 0x100;
inline constexpr uint32_t kOpenNativeDsd512 = 0x200;
inline constexpr uint32_t kOpenNativeDsd1024 = 0x400;
inline constexpr uint32_t kOpenNativeDsd2048 = 0x800;
inline constexpr uint32_t kOpenSupportedDsdPcmRate = 0x1000;  // converted DSD: a supported rate

// The source keys of a request.
inline constexpr char kSourceStreamFile[] = "SRC<IFile>";
inline constexpr char kSourceFile[] = "SRC<file>";

// What the output device takes; the open request may point to it (offset 48)
// to choose the PCM rate of converted DSD.
struct SOutputDeviceInfo {
    SAudioFormat format;  // the output's PCM format; its rate is the preferred rate
    uint32_t value;
    uint32_t rateMask;  // bit k: rate code k is supported
};
static_assert(sizeof(SOutputDeviceInfo) == 40);

// The creation record of Create.
struct SStreamFormatTarget {
    SAudioFormat format;  // the PCM that Write receives
    uint32_t bitRateMode;
    uint32_t minBitRate;
    uint32_t maxBitRate;
    uint32_t nominalBitRate;
    // Encoder parameters: the record begins with a pointer to a format key text
    // ("FMT<flac>") that the format compares with its own; the rest is the format's.
    const void* encoderParams;
    uint32_t encoderParamsSize;  // bytes
};
static_assert(sizeof(SStreamFormatTarget) == 64);
static_assert(offsetof(SStreamFormatTarget, encoderParams) == 48);

// The request of Open and Create, passed with its size (72).
struct SStreamFormatRequest {
    uint32_t selector;  // 0: samples in the build's float type; other: format's choice
    uint32_t reserved0;
    const char* source;          // kSourceStreamFile, kSourceFile or another key; null: SRC<file>
    const void* fileOrPath;      // the open ovix::IFile for SRC<IFile>, else the path text
    uint32_t value;              // a value for the format
    uint32_t flags;              // kOpen* bits
    void* object;                // format-specific object
    const SAudioFormat* format;  // for streams without a header of their own
    const SOutputDeviceInfo* output;  // chooses the PCM rate of converted DSD
    uint64_t reserved1;               // not read by the stream formats
    SStreamFormatTarget* target;      // Create only
};
static_assert(sizeof(SStreamFormatRequest) == 72);
static_assert(offsetof(SStreamFormatRequest, source) == 8);
static_assert(offsetof(SStreamFormatRequest, fileOrPath) == 16);
static_assert(offsetof(SStreamFormatRequest, value) == 24);
static_assert(offsetof(SStreamFormatRequest, flags) == 28);
static_assert(offsetof(SStreamFormatRequest, object) == 32);
static_assert(offsetof(SStreamFormatRequest, format) == 40);
static_assert(offsetof(SStreamFormatRequest, output) == 48);
static_assert(offsetof(SStreamFormatRequest, target) == 64);
inline constexpr uint32_t kStreamFormatRequestSize = sizeof(SStreamFormatRequest);

// Result flags of a read.
inline constexpr uint32_t kReadShort = 0x1;  // fewer bytes than the capacity
inline constexpr uint32_t kReadEnd = 0x2;    // the end of the stream was reached

// Asked of a stream through QueryInterface ({kIdSource16Samples, 1, the
// engine's family}) before its first Read: a stream whose floats are its
// source's 16-bit integers times 2^-15 delivers those integers from then on
// (signed, 16 bits; GetFormat's decoded record says so) and answers 0, `out`
// set to the stream itself (no reference added); any other answers 7 and
// delivers as before. A sound that keeps a whole stream in memory holds such
// a source in half the bytes and makes the same floats of it as it plays.
inline constexpr uint32_t kIdSource16Samples = 0x5a1e1616;

struct SStreamReadRequest {
    void* buffer;        // destination
    uint32_t capacity;   // bytes
    void* cursor;        // set to buffer by the reader; not used by the formats
    uint32_t delivered;  // bytes, written by the format
    uint32_t flags;      // kRead* bits, written by the format
};
static_assert(sizeof(SStreamReadRequest) == 32);

// One stream of one format. Reference counted (count 1 at creation, owned by
// the creator); deleted by the release that takes the count to 0. The
// IService base answers 7 to every query.
class IStreamFormat : public ovix::IRefCounted, public ovix::IService {
public:
    // Receives one coded packet (from an encoder, also the header packet) or one
    // decoded frame of 16-bit PCM (from a decoder): the bytes are the codec
    // object's and valid during the call only. Runs on the caller's thread.
    using PacketCallback = void (*)(const void* bytes, uint32_t count, void* user);

    // Codes bare packets without a container, for a caller that moves the
    // packets itself. Handed out by a format's QueryInterface; it holds a
    // reference to its format and shares the format's coding records, so the
    // format and its codec objects are used by one thread at a time. Destroy
    // deletes it.
    class IEncoder {
    public:
        virtual ~IEncoder() = default;
        virtual void Destroy() = 0;
        // A 72-byte request with a creation record -> result code.
        virtual uint32_t Open(const SStreamFormatRequest* request, uint32_t size) = 0;
        // Calls `callback` once with the stream's header packet.
        virtual uint32_t GetHeader(PacketCallback callback, void* user) = 0;
        // Copies up to `size` bytes (at most one SAudioFormat) of the format coded.
        virtual uint32_t GetFormat(void* out, uint32_t size) = 0;
        // Takes PCM; `callback` receives every packet completed by it.
        virtual uint32_t Encode(const void* data, uint32_t bytes, PacketCallback callback,
                                void* user) = 0;
        // Holds nothing back beyond an incomplete frame; answers 0.
        virtual uint32_t Flush() = 0;
    };

    // Decodes bare packets; ownership and threads as IEncoder.
    class IDecoder {
    public:
        virtual ~IDecoder() = default;
        virtual void Destroy() = 0;
        // A 72-byte request -> result code.
        virtual uint32_t Open(const SStreamFormatRequest* request, uint32_t size) = 0;
        // Takes the stream's header packet before the first Decode.
        virtual uint32_t SetHeader(const void* packet, uint32_t size) = 0;
        // Copies up to `size` bytes (at most one SAudioFormat) of the PCM delivered.
        virtual uint32_t GetFormat(void* out, uint32_t size) = 0;
        // Decodes one packet; `callback` receives each decoded frame.
        virtual uint32_t Decode(const void* data, uint32_t size, PacketCallback callback,
                                void* user) = 0;
        // Answers 0.
        virtual uint32_t Flush() = 0;
    };

    // The format key ("FMT<flac>"), or the key of the content found ("FMT<dts>").
    // Owned by the format; valid until it is renamed or released.
    virtual const char* GetName() = 0;
    // Copies the status under the format's spin lock; nothing for null.
    virtual void GetStatus(SStreamFormatStatus* status) = 0;
    // Copies the parts of the information that `what` selects (kInfo* bits).
    virtual void GetFormat(SStreamFormatInfo* info, uint32_t what) = 0;
    virtual void GetTargetFormat(SStreamFormatTarget* target) = 0;
    // Borrowed pointers: no reference is added.
    virtual ovix::IFile* GetFile() = 0;
    virtual ITagCollection* GetTags() = 0;
    // Reads the tags of a running stream again (chained streams); 7 when not supported.
    virtual uint32_t UpdateTags() = 0;
    virtual ICodec* GetCodec() = 0;
    // Reading: a 72-byte request -> result code.
    virtual uint32_t Open(const SStreamFormatRequest* request, uint32_t size) = 0;
    // Releases decoding state that outlives Read.
    virtual uint32_t Close() = 0;
    // Writing: a 72-byte request with a creation record -> result code.
    virtual uint32_t Create(const SStreamFormatRequest* request, uint32_t size) = 0;
    virtual uint32_t Finalize() = 0;
    // 1 done, 0 failed.
    virtual uint32_t Read(SStreamReadRequest* request) = 0;
    // Bytes taken, 0 on failure.
    virtual uint32_t Write(const void* data, uint32_t bytes) = 0;
    // Any thread: stores the frame as the pending seek target (the next Read
    // seeks there); answers 1.
    virtual uint32_t SetPosition(int64_t frame) = 0;
    // 0 accepted; 34 not (the nearest acceptable record, normalised, goes to
    // `nearest` when given); 3 without a record.
    virtual uint32_t CheckReadFormat(const SAudioFormat* wanted, SAudioFormat* nearest) = 0;
    virtual uint32_t CheckWriteFormat(const SAudioFormat* wanted, SAudioFormat* nearest) = 0;
    // Seeks to `frame`; `reached` in: the target, out: the frame reached.
    // Nonzero on success.
    virtual uint32_t Seek(int64_t frame, int64_t* reached) = 0;
};

}  // namespace ovix::OVIX_SFX_NS
