// The Speex-in-Ogg stream format. Reading pulls the stream file's pages
// through libogg itself, routes the Speex logical stream's packets through a
// header, a comment and an audio step, and decodes with libspeex into
// interleaved 32-bit float (the same integer decoder calls as the reference
// decoder, each 16-bit value scaled by 2^-15). Writing takes 16-bit PCM (1 or
// 2 channels), encodes whole Speex frames, and writes every packet on a page
// of its own, with the stream's 8-bit text tags in the comment packet.
//
// Threads: one thread at a time runs Open, Read, Seek, Create, Write and
// Finalize; SetPosition and GetStatus may come from any thread.
#pragma once

#include <ogg/ogg.h>
#include <speex/speex_bits.h>

#include <cstdint>

#include "formats/base/block_writer.h"
#include "formats/base/format_plugin.h"
#include "formats/base/held_frames.h"
#include "formats/base/stream_format_base.h"
#include "sfx/build.h"
#include "sfx/library.h"
#include "sfx/result.h"

struct SpeexStereoState;
struct SpeexPreprocessState_;

namespace ovix::OVIX_SFX_NS::plugin {

inline constexpr char kSpeexFormatKey[] = "FMT<speex>";

// Encoder parameters that SStreamFormatTarget::encoderParams points to (at
// most 48 bytes are copied over the defaults).
struct SpeexEncodeParams {
    const char* key;          // "FMT<speex>" in any letter case
    float quality;            // default 10
    uint32_t reserved0;       // default 2
    int32_t framesPerPacket;  // default 1; 0 gives 1, above 10 or negative gives 10
    int32_t denoise;          // on when above 0
    int32_t dereverb;         // passed on unchanged
    int32_t agc;              // on when above 0
    int32_t vad;              // on when above 0
    int32_t dtx;              // on when above 0
    int32_t highpass;         // on when above 0
    uint32_t reserved1;
};
static_assert(sizeof(SpeexEncodeParams) == 48);

// The encoder state that the format's Create and its encoder object set up
// the same way from a creation record.
struct SpeexEncoderSetup {
    void* encoder = nullptr;
    SpeexPreprocessState_* preprocess = nullptr;  // only with denoise, dereverberation or AGC
    int32_t frameSize = 0;                        // samples per channel in one frame
    int32_t framesPerPacket = 0;                  // 1 to 10
    int32_t lookahead = 0;                        // samples, one frame more with the preprocessor
    int modeId = 0;                               // narrowband, wideband or ultra-wideband
};
// Creates the encoder for `target` (its parameter record, rate and bit-rate
// fields; a nominal bit rate of 0 is replaced by the one derived from the
// minimum and maximum). On failure nothing is left to free.
uint32_t SetUpSpeexEncoder(SStreamFormatTarget* target, SpeexEncoderSetup* out);
// Frees what SetUpSpeexEncoder made and clears the record.
void FreeSpeexEncoder(SpeexEncoderSetup* setup);
// The Speex header packet (free with speex_header_free), or null.
char* MakeSpeexHeaderPacket(uint32_t rate, uint32_t channels, int modeId, bool vbr,
                            int32_t framesPerPacket, int* size);

// The decoder state that the format's header step and its decoder object set
// up the same way from a header packet.
struct SpeexDecoderSetup {
    void* decoder = nullptr;
    SpeexStereoState* stereo = nullptr;  // 2 channels: the in-band stereo request's state
    int32_t frameSize = 0;
    int32_t framesPerPacket = 0;  // at least 1
    uint32_t channels = 0;        // 1 or 2
    uint32_t rate = 0;
    int32_t bitRate = 0;
};
// Checks the header packet and creates its decoder; problems are reported
// with texts that begin with `who`. On failure nothing is left to free.
uint32_t SetUpSpeexDecoder(const void* packet, long bytes, const char* who, SpeexDecoderSetup* out);
// Frees what SetUpSpeexDecoder made and clears the record.
void FreeSpeexDecoder(SpeexDecoderSetup* setup);

class CStreamFormat_SPEEX_Encoder;
class CStreamFormat_SPEEX_Decoder;

class CStreamFormat_SPEEX final : public CStreamFormat_Base {
public:
    explicit CStreamFormat_SPEEX(IFactory* registry);
    ~CStreamFormat_SPEEX() override;

    uint32_t Open(const SStreamFormatRequest* request, uint32_t size) override;
    uint32_t Create(const SStreamFormatRequest* request, uint32_t size) override;
    uint32_t Finalize() override;
    uint32_t Read(SStreamReadRequest* request) override;
    uint32_t Write(const void* data, uint32_t bytes) override;
    uint32_t Seek(int64_t frame, int64_t* reached) override;
    uint32_t CheckReadFormat(const SAudioFormat* wanted, SAudioFormat* nearest) override;
    uint32_t CheckWriteFormat(const SAudioFormat* wanted, SAudioFormat* nearest) override;
    // Hands out a new decoder or encoder object of bare packets (Destroy
    // deletes it); each holds a reference to this format.
    uint32_t QueryInterface(const ovix::SIdRecord* id, void** out) override;

    // What a page step answers to the page pump.
    enum class Step { kGoOn, kStop };

private:
    friend class CStreamFormat_SPEEX_Encoder;
    friend class CStreamFormat_SPEEX_Decoder;

    // The Ogg records and the bit buffer that the codec objects share; 2 when
    // one could not be made.
    uint32_t PrepareCodecRecords(bool reading);

    using Handler = Step (CStreamFormat_SPEEX::*)(bool newPage);

    // Reading.
    uint32_t OpenBody();
    uint32_t Pump(Handler handler);
    bool TakePacket(ogg_packet* packet);
    Step HeaderStep(bool newPage);
    Step CommentStep(bool newPage);
    Step AudioStep(bool newPage);
    bool DecodeFrame();
    bool FillSync();
    // Walks the Speex pages from data start; see the definition.
    int64_t ScanPages(int64_t frame, int64_t* pageOffset, int64_t* pageFrame);
    void ResetReading();

    // Writing.
    uint32_t CreateBody();
    uint32_t SetUpEncoder();
    uint32_t WriteHeaders();
    bool FlushPages();
    static bool EncodeBlock(::ovix::sfx::BlockWriter* writer, const uint8_t* block, uint32_t bytes);
    bool EncodeFrame(const uint8_t* block);
    bool WritePacket(bool last);

    ogg_stream_state stream_ = {};
    ogg_sync_state sync_ = {};
    ogg_page page_ = {};
    SpeexBits bits_ = {};
    bool streamReady_ = false;
    bool syncReady_ = false;
    bool bitsReady_ = false;

    void* decoder_ = nullptr;
    void* encoder_ = nullptr;
    SpeexStereoState* stereo_ = nullptr;
    SpeexPreprocessState_* preprocess_ = nullptr;

    uint32_t channels_ = 0;
    int32_t frameSize_ = 0;        // samples per channel in one Speex frame
    int32_t framesPerPacket_ = 0;  // at least 1
    int32_t lookahead_ = 0;        // writing
    int modeId_ = 0;               // writing: narrowband, wideband or ultra-wideband
    int64_t speexSerial_ = -1;
    int64_t framesEncoded_ = 0;
    bool packetPending_ = false;
    bool endOfFile_ = false;
    uint32_t pumpResult_ = 0;

    ::ovix::sfx::BlockWriter feeder_;
    // Writing: where each page ends and the frames encoded up to it, for
    // what the file holds after a page it did not take (then every later
    // write is refused).
    ::ovix::sfx::HeldFrames held_;
    bool writeFailed_ = false;
    int16_t* samples_ = nullptr;  // decode frame, or the stereo frame being encoded
    uint8_t* packetBytes_ = nullptr;
    uint32_t packetCapacity_ = 0;

    int64_t dataStart_ = 0;  // file offset of the first audio page

    // During a Read.
    uint8_t* cursor_ = nullptr;
    uint32_t remaining_ = 0;
    // Frames of the current packet still in the bit buffer; frames to decode
    // without delivering them after a seek.
    int32_t packetFramesLeft_ = 0;
    bool packetEndsStream_ = false;
    int64_t skipFrames_ = 0;
};

// Interface ids of the codec objects that the format hands out (version 1,
// the engine's family).
inline constexpr uint32_t kIdSpeexDecoder = 0xc575cf7b;
inline constexpr uint32_t kIdSpeexEncoder = 0x63302933;

// What both codec objects hold: one reference to their format, whose bit
// buffer and Ogg records they use while open.
class CStreamFormat_SPEEX_EncDecBase : public oxa::memory::class_linker {
public:
    explicit CStreamFormat_SPEEX_EncDecBase(CStreamFormat_SPEEX* format);
    virtual ~CStreamFormat_SPEEX_EncDecBase();
    CStreamFormat_SPEEX_EncDecBase(const CStreamFormat_SPEEX_EncDecBase&) = delete;
    CStreamFormat_SPEEX_EncDecBase& operator=(const CStreamFormat_SPEEX_EncDecBase&) = delete;

protected:
    static uint32_t CopyFormat(const SAudioFormat& format, void* out, uint32_t size);

    CStreamFormat_SPEEX* format_;
    SpeexBits* bits_ = nullptr;  // the format's, once open
};

// Encodes 16-bit PCM (1 or 2 channels) into bare Speex packets of one frame.
class CStreamFormat_SPEEX_Encoder final : public CStreamFormat_SPEEX_EncDecBase,
                                          public IStreamFormat::IEncoder {
public:
    using CStreamFormat_SPEEX_EncDecBase::CStreamFormat_SPEEX_EncDecBase;
    ~CStreamFormat_SPEEX_Encoder() override;

    void Destroy() override { delete this; }
    uint32_t Open(const SStreamFormatRequest* request, uint32_t size) override;
    uint32_t GetHeader(IStreamFormat::PacketCallback callback, void* user) override;
    uint32_t GetFormat(void* out, uint32_t size) override;
    uint32_t Encode(const void* data, uint32_t bytes, IStreamFormat::PacketCallback callback,
                    void* user) override;
    uint32_t Flush() override { return result::kOk; }

private:
    static bool EncodeBlock(::ovix::sfx::BlockWriter* writer, const uint8_t* block, uint32_t bytes);
    bool EncodeFrame(const uint8_t* block);

    IStreamFormat::PacketCallback callback_ = nullptr;
    void* user_ = nullptr;
    SpeexEncoderSetup setup_;
    uint32_t channels_ = 0;
    ::ovix::sfx::BlockWriter feeder_;
    int16_t* samples_ = nullptr;  // the frame being encoded
    uint8_t* packetBytes_ = nullptr;
    uint32_t packetCapacity_ = 0;
    SStreamFormatTarget target_ = {};  // its format is the one coded
    uint32_t rate_ = 0;
};

// Decodes bare Speex packets (byte-aligned frames) into 16-bit PCM.
class CStreamFormat_SPEEX_Decoder final : public CStreamFormat_SPEEX_EncDecBase,
                                          public IStreamFormat::IDecoder {
public:
    using CStreamFormat_SPEEX_EncDecBase::CStreamFormat_SPEEX_EncDecBase;
    ~CStreamFormat_SPEEX_Decoder() override;

    void Destroy() override { delete this; }
    uint32_t Open(const SStreamFormatRequest* request, uint32_t size) override;
    uint32_t SetHeader(const void* packet, uint32_t size) override;
    uint32_t GetFormat(void* out, uint32_t size) override;
    uint32_t Decode(const void* data, uint32_t size, IStreamFormat::PacketCallback callback,
                    void* user) override;
    uint32_t Flush() override { return result::kOk; }

private:
    SpeexDecoderSetup setup_;
    int16_t* samples_ = nullptr;  // one packet of frames
    SAudioFormat decoded_ = kUnsetAudioFormat;
    SAudioFormat stored_ = kUnsetAudioFormat;
};

using CStreamFormatFactory_SPEEX = CStreamFormatFactory_For<CStreamFormat_SPEEX>;

// The plug-in's start and close entries (a built-in plug-in).
uint32_t SPEEXPlugin_Init(const SPluginInit* init, uint32_t size);
void SPEEXPlugin_Close();

}  // namespace ovix::OVIX_SFX_NS::plugin
