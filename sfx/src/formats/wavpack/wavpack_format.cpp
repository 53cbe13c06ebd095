// The WavPack stream format over libwavpack.
#include "formats/wavpack/wavpack_format.h"

#include <wavpack/wavpack.h>

#include <cstring>
#include <memory>
#include <string>

#include "formats/base/file_adapter.h"
#include "formats/base/format_plugin.h"
#include "formats/pcm/pcm_content.h"
#include "formats/wav/pcm_reader.h"
#include "formats/wav/sample_converter.h"
#include "oxalib/memory.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS::plugin {
namespace {

// Decodes WavPack through libwavpack: the library reads the engine's file objects through the
// callbacks in g_reader, and Read returns bus samples or DoP frames. OpenBody creates the library
// context, settles between PCM and DoP, and fills the stream's format description. That choice
// stays in the state as dopMode, by which Read selects ReadDop or ReadPcm and Seek scales its
// position. The context keeps using the main and the correction file between calls, so it has to
// be closed before either is rewound for a second open or released.
constexpr int kOpenPcm = OPEN_WVC | OPEN_DSD_AS_PCM | OPEN_NO_CHECKSUM;  // 0xA01
constexpr int kOpenDop = OPEN_WVC | OPEN_DSD_NATIVE | OPEN_NO_CHECKSUM;  // 0x901
// Both read loops stop once the room left is worth fewer library samples than this, so OpenBody
// scales the delivered block size by it. A DoP frame takes two samples, which makes the limit 2048
// frames there.
constexpr uint32_t kMinFrames = 4096;  // frames per library call at least

CFormatPlugin g_plugin;

using file_adapter::FileOf;

int32_t ReadBytes(void* id, void* data, int32_t count) {
    // A negative count would turn into a huge unsigned size in the cast below.
    if (count <= 0) return 0;
    return static_cast<int32_t>(file_adapter::Read(FileOf(id), data, static_cast<uint32_t>(count)));
}
int32_t WriteBytes(void* id, void* data, int32_t count) {
    if (count <= 0) return 0;
    return static_cast<int32_t>(FileOf(id)->Write(data, static_cast<uint32_t>(count)));
}
int64_t GetPos(void* id) { return file_adapter::Tell(FileOf(id)); }
int SetPosAbs(void* id, int64_t position) {
    // The adapter reports success as true, while the library expects 0 for success and nonzero for
    // failure.
    return file_adapter::Seek(FileOf(id), position, SEEK_SET) ? 0 : -1;
}
int SetPosRel(void* id, int64_t delta, int mode) {
    return file_adapter::Seek(FileOf(id), delta, mode) ? 0 : -1;
}
// The byte pushed back is the one just read: stepping back one byte gives it again.
int PushBackByte(void* id, int) { return file_adapter::Seek(FileOf(id), -1, SEEK_CUR) ? 0 : -1; }
int64_t GetLength(void* id) { return file_adapter::Size(FileOf(id)); }
int CanSeek(void* id) { return FileOf(id)->IsSeekable() ? 1 : 0; }

// The last two entries, truncate and close, are null: closing a context leaves both file objects
// open for their owners.
WavpackStreamReader64 g_reader = {&ReadBytes,    &WriteBytes, &GetPos,  &SetPosAbs, &SetPosRel,
                                  &PushBackByte, &GetLength,  &CanSeek, nullptr,    nullptr};

// True when the name's extension (after the last "." behind the last "/")
// begins with "wvc" in any case.
bool IsCorrectionName(const char* name) {
    if (name == nullptr) return false;
    const char* slash = std::strrchr(name, '/');
    const char* dot = std::strrchr(name, '.');
    // A dot in a directory name is no extension: in "a.wvc/track" the last dot lies before the
    // last slash.
    if (dot == nullptr || (slash != nullptr && dot < slash)) return false;
    const char* e = dot + 1;
    for (int i = 0; i < 3; ++i) {
        char c = e[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        // A shorter extension fails here at its terminating zero, so the loop never reads past the
        // end of the name.
        if (c != "wvc"[i]) return false;
    }
    return true;
}

// An open WavPack context, closed once with its holder.
struct WavpackCloser {
    void operator()(WavpackContext* context) const { WavpackCloseFile(context); }
};
using WavpackContextPtr = std::unique_ptr<WavpackContext, WavpackCloser>;

}  // namespace

// Per-stream decoder state, renewed by each OpenBody. The dop fields serve ReadDop alone and the
// converter serves ReadPcm alone.
struct SWavPackState {
    CStreamFormat_WV* owner = nullptr;
    WavpackContextPtr context;
    ovix::IFile* correction = nullptr;
    SSampleConverter converter;
    uint32_t dopCapacity = 0;
    uint32_t dopFill = 0;
    uint8_t* dop = nullptr;
    uint32_t dopChannels = 0;
    uint32_t dopChannelStep = 0;  // bytes to the next DSD byte of the same channel
    uint32_t dopFrameStep = 0;    // bytes to the next DoP frame
    // Marker of the next DoP frame. It lives in the state so that the alternation runs on from one
    // Read to the next.
    uint8_t marker = 0x05;
    bool dopMode = false;
    bool lossless = false;

    ~SWavPackState() {
        // The context reads the correction file: it closes first.
        context.reset();
        if (correction != nullptr) correction->Release();
        oxa::memory::aligned_free(dop);
    }
};

CStreamFormat_WV::CStreamFormat_WV(IFactory* registry)
    : CStreamFormat_WithState("FMT<wv>", registry) {}

CStreamFormat_WV::~CStreamFormat_WV() = default;

uint32_t CStreamFormat_WV::Open(const SStreamFormatRequest* request, uint32_t size) {
    return OpenFromSource(
        request, size, [&] { return OpenBody(request); }, [this] { Close(); });
}

uint32_t CStreamFormat_WV::OpenBody(const SStreamFormatRequest* request) {
    const char* name = file_->GetName();
    // A correction file holds only the part its main file lacks, so it is refused as a stream of
    // its own.
    if (IsCorrectionName(name)) return result::kFailed;
    if (!RenewState()) return result::kNoMemory;
    SWavPackState& s = *state_;
    s.owner = this;

    ovix::IFileFactory* source =
        registry_ != nullptr
            ? registry_->FindSource(request->source != nullptr ? request->source : kSourceFile)
            : nullptr;
    // Content without a name has no neighbour to look for and is opened without a correction file.
    if (name != nullptr && name[0] != '\0') {
        if (source == nullptr) return result::kFormatNotFound;
        std::string correction(name);
        const char last = correction.back();
        // The added letter follows the case of the last one, which matters where file names are
        // case-sensitive: "track.wv" gives "track.wvc", "TRACK.WV" gives "TRACK.WVC".
        correction += (last >= 'A' && last <= 'Z') ? 'C' : 'c';
        // An absent correction file simply fails to open: asking whether it
        // exists first would cost a second look-up and adds nothing. One that
        // is no regular file (a FIFO would hold the open for good) is absent.
        s.correction =
            source->Open(correction.c_str(), "rb", ovix::kFileSeekable | ovix::kFileRegularOnly);
    }

    char error[128] = {};
    // The first open is always for PCM, because the source's file format and native rate can be
    // asked only of an open context.
    s.context.reset(WavpackOpenFileInputEx64(&g_reader, file_, s.correction, error, kOpenPcm, 0));
    if (s.context == nullptr) {
        // A correction file the library refuses is dropped.
        if (s.correction != nullptr) s.correction->Release();
        s.correction = nullptr;
        // The failed attempt has moved the file position, so the second one has to start from the
        // beginning again.
        file_->Seek(0, ovix::kSeekBegin);
        s.context.reset(WavpackOpenFileInputEx64(&g_reader, file_, nullptr, error, kOpenPcm, 0));
        if (s.context == nullptr) return result::kReadFailed;
    }
    const unsigned char fileFormat = WavpackGetFileFormat(s.context.get());
    const bool dsd = fileFormat == WP_FORMAT_DFF || fileFormat == WP_FORMAT_DSF;
    uint32_t multiple = 0;
    if (dsd) {
        SetName("FMT<dsd>");
        // DSD rate as a multiple of 44100 Hz: 2822400 gives 64, 5644800 gives 128.
        multiple = WavpackGetNativeSampleRate(s.context.get()) / 44100;
        if (IsNativeDsdRate(openFlags_, multiple)) {
            s.dopMode = true;
            // Closed explicitly first: a reset with the new context would evaluate the second open
            // while the old context was still attached to the same files.
            s.context.reset();
            file_->Seek(0, ovix::kSeekBegin);
            if (s.correction != nullptr) s.correction->Seek(0, ovix::kSeekBegin);
            s.context.reset(
                WavpackOpenFileInputEx64(&g_reader, file_, s.correction, error, kOpenDop, 0));
            if (s.context == nullptr) return result::kReadFailed;
        }
    }
    WavpackContext* wpc = s.context.get();
    s.lossless = (WavpackGetMode(wpc) & MODE_LOSSLESS) != 0;

    SAudioFormat& delivered = info_.decoded;
    SAudioFormat& stored = info_.stored;
    delivered = kUnsetAudioFormat;
    delivered.sampleKind =
        (WavpackGetMode(wpc) & MODE_FLOAT) != 0 ? kSampleKindFloat : kSampleKindSigned;
    // The library unpacks every sample into a 32-bit word, whatever the file's depth; validBits
    // tells how much of it is used, so 3 bytes per sample give 24.
    delivered.bitsPerSample = 32;
    delivered.validBits = static_cast<uint16_t>(WavpackGetBytesPerSample(wpc) * 8);
    delivered.sampleRate = WavpackGetSampleRate(wpc);
    delivered.channels = static_cast<uint32_t>(WavpackGetNumChannels(wpc));
    delivered.channelMask =
        StoredChannelMask(static_cast<uint32_t>(WavpackGetChannelMask(wpc)), delivered.channels);
    delivered.totalFrames = WavpackGetNumSamples64(wpc);
    NormalizeAudioFormat(&delivered, nullptr);
    stored = delivered;
    // The stored format takes the exact depth where the delivered one counts whole bytes: a 20-bit
    // file is stored as 20 and delivered with 24 valid bits.
    stored.bitsPerSample = static_cast<uint16_t>(WavpackGetBitsPerSample(wpc));
    stored.validBits = 0;
    NormalizeAudioFormat(&stored, nullptr);
    if (delivered.channels == 0 || delivered.channels > kMaxStreamChannels)
        return result::kReadFailed;

    int64_t length = delivered.totalFrames;
    if (s.dopMode) {
        SetName("FMT<dop>");
        delivered.sampleKind = kSampleKindFloat;
        delivered.bitsPerSample = static_cast<uint16_t>(kBusSampleBits);
        delivered.validBits = 0;
        // A DoP frame carries 16 DSD bits per channel, so 2822400 / 16 = 176400 Hz for multiple
        // 64, and multiple 128 gives 352800 Hz.
        delivered.sampleRate = multiple / 64 * 176400;
        NormalizeAudioFormat(&delivered, nullptr);
        if ((openFlags_ & kOpenDescribeOnly) == 0) {
            s.dopChannels = delivered.channels;
            // Native DSD arrives as one byte in a 32-bit word per channel. With two channels the
            // next byte of a channel is 8 bytes on, and the next frame, two bytes per channel, 16
            // bytes on.
            s.dopChannelStep = delivered.channels * 4;
            s.dopFrameStep = delivered.channels * 8;
        }
        // Two library samples make one DoP frame. An unknown length is negative and stays so;
        // halving -1 would give 0, an empty stream.
        if (length > 0) length /= 2;
        stored.bitsPerSample = 1;
        stored.sampleRate = WavpackGetNativeSampleRate(wpc);
        NormalizeAudioFormat(&stored, nullptr);
        info_.bitRate = stored.sampleRate * stored.channels * stored.bitsPerSample;
    } else {
        info_.bitRate =
            static_cast<uint32_t>(WavpackGetAverageBitrate(wpc, s.correction != nullptr));
        // Lossless content reports its uncompressed rate, for example 44100 x 2 x 16 = 1411200, as
        // does a file whose average the library cannot give.
        if (info_.bitRate == 0 || s.lossless)
            info_.bitRate = stored.sampleRate * stored.channels *
                            (stored.validBits != 0 ? stored.validBits : stored.bitsPerSample);
        // Only after the bit rate is computed from the PCM figures does the stored format change
        // to one-bit DSD.
        if (dsd) {
            stored.bitsPerSample = 1;
            stored.validBits = 0;
            stored.sampleRate = WavpackGetNativeSampleRate(wpc);
            NormalizeAudioFormat(&stored, nullptr);
        }
        // The library leaves integer samples in the low bits of their words, hence the
        // right-justified alignment.
        if ((openFlags_ & kOpenDescribeOnly) == 0)
            SetupConverter(&s.converter, &delivered, ESampleAlignment::kRightJustified32);
    }
    delivered.totalFrames = length;
    // A block now spans 4096 frames, 32768 bytes for 8-byte frames, so a buffer of one block
    // always passes the minimum in the read loops.
    delivered.blockAlign *= kMinFrames;
    SetTotalFrames(this, length < 0 ? -1 : length);
    ResetStatus(this, 0);

    ReadTagsAfterOpen(g_plugin.ReadTags(), 0);
    info_.unitValue = kUnitValueCompressed;
    return result::kOk;
}

// Unpacks DSD bytes into the state's own buffer, then packs two bytes per channel under a marker
// into a 24-bit word and writes it as a bus sample. Returns the bytes written.
uint32_t CStreamFormat_WV::ReadDop(SStreamReadRequest* request) {
    SWavPackState& s = *state_;
    const uint32_t channels = s.dopChannels;
    if (channels == 0) return 0;
    const uint32_t frameBytes = channels * sizeof(bus_sample_t);
    auto* out = static_cast<uint8_t*>(request->buffer);
    uint32_t done = 0;
    for (;;) {
        const uint32_t needed = 2 * ((request->capacity - done) / frameBytes);
        if (needed < kMinFrames) break;
        // The product is taken in 64 bits so that a large request cannot wrap the buffer size.
        if (!GrowBuffer(&s.dop, &s.dopCapacity, uint64_t{needed} * s.dopChannelStep)) break;
        const uint32_t samples =
            WavpackUnpackSamples(s.context.get(), reinterpret_cast<int32_t*>(s.dop), needed);
        if (samples == 0) {
            request->flags |= kReadEnd;
            break;
        }
        // An odd last sample has no partner and yields no frame.
        const uint32_t frames = samples / 2;
        auto* dst = reinterpret_cast<bus_sample_t*>(out + done);
        const uint8_t* src = s.dop;
        for (uint32_t f = 0; f < frames; ++f, src += s.dopFrameStep) {
            for (uint32_t c = 0; c < channels; ++c) {
                // Marker on top, then the earlier DSD byte, then the later one: 0x05, 0x69 and
                // 0x96 give 0x056996.
                const uint32_t word = (uint32_t{s.marker} << 16) | (uint32_t{src[4 * c]} << 8) |
                                      src[4 * c + s.dopChannelStep];
                // Sign-extends the 24-bit word: 0xFA6996 becomes -366186.
                const int32_t value = static_cast<int32_t>(word << 8) >> 8;
                // Dividing by 2^23 is exact for a 24-bit integer even in single precision, so
                // marker and DSD bits can be recovered unchanged from the sample.
                dst[f * channels + c] = static_cast<bus_sample_t>(value * (1.0 / 8388608.0));
            }
            // The marker flips once per frame, after all channels have used the same one.
            s.marker = s.marker == 0x05 ? 0xFA : 0x05;
        }
        done += frames * frameBytes;
    }
    return done;
}

uint32_t CStreamFormat_WV::ReadPcm(SStreamReadRequest* request) {
    SWavPackState& s = *state_;
    const SAudioFormat& delivered = info_.decoded;
    const uint32_t frameBytes = delivered.channels * delivered.bitsPerSample / 8;
    auto* out = static_cast<uint8_t*>(request->buffer);
    uint32_t done = 0;
    for (;;) {
        const uint32_t frames = (request->capacity - done) / frameBytes;
        if (frames < kMinFrames) break;
        uint32_t got;
        // Without a conversion the library unpacks straight into the caller's buffer and no
        // intermediate buffer is needed.
        if (s.converter.needed) {
            if (!GrowConverterBuffer(&s.converter, frames)) break;
            got = WavpackUnpackSamples(s.context.get(), static_cast<int32_t*>(s.converter.buffer),
                                       frames);
            ConvertSamples(s.converter, reinterpret_cast<bus_sample_t*>(out + done),
                           s.converter.buffer, got);
        } else {
            got = WavpackUnpackSamples(s.context.get(), reinterpret_cast<int32_t*>(out + done),
                                       frames);
        }
        if (got == 0) {
            request->flags |= kReadEnd;
            break;
        }
        done += got * frameBytes;
    }
    if (!s.lossless) {
        const double rate = WavpackGetInstantBitrate(s.context.get());
        // Lossy content follows the momentary rate; a value below 1 means there is none, and the
        // last figure stays.
        if (rate >= 1.0) info_.bitRate = static_cast<uint32_t>(rate);
    }
    return done;
}

uint32_t CStreamFormat_WV::Read(SStreamReadRequest* request) {
    if (request == nullptr || request->capacity == 0) return 0;
    // A seek requested from another thread takes effect here, before any decoding; if it fails,
    // the request is left untouched.
    if (ApplyPendingSeek(this) == 0) return 0;
    request->delivered = 0;
    request->flags = 0;
    if (state_ == nullptr || state_->context == nullptr || request->buffer == nullptr) return 0;
    const uint32_t frameBytes = info_.decoded.channels * info_.decoded.bitsPerSample / 8;
    if (frameBytes == 0) return 0;
    const uint32_t done = state_->dopMode ? ReadDop(request) : ReadPcm(request);
    request->delivered = done;
    // Set whenever the buffer is not filled to the last byte, also when only the minimum frame
    // count stopped the loop; kReadEnd alone marks the end of the data.
    if (done < request->capacity) request->flags |= kReadShort;
    AdvancePosition(this, done / frameBytes, true, true);
    return 1;
}

uint32_t CStreamFormat_WV::Seek(int64_t frame, int64_t*) {
    if (state_ == nullptr || state_->context == nullptr) return 0;
    // Positions count delivered frames, so DoP frame 1000 lies at library sample 2000.
    const int64_t sample = state_->dopMode ? frame * 2 : frame;
    return WavpackSeekSample64(state_->context.get(), sample) ? 1 : 0;
}

uint32_t CStreamFormat_WV::CheckReadFormat(const SAudioFormat* wanted, SAudioFormat* nearest) {
    if (wanted == nullptr) return result::kBadArgument;
    if ((wanted->bitsPerSample == 32 || wanted->bitsPerSample == 64) &&
        wanted->sampleKind == kSampleKindFloat)
        return result::kOk;
    if (nearest != nullptr) {
        SAudioFormat suggestion = *wanted;
        suggestion.sampleKind = kSampleKindFloat;
        // Widths above 48 bits are steered to 64-bit float and the rest to 32-bit: 24-bit integer
        // gives 32, 64-bit integer gives 64.
        suggestion.bitsPerSample =
            wanted->bitsPerSample == 64 || wanted->bitsPerSample > 48 ? 64 : 32;
        suggestion.validBits = 0;
        NormalizeAudioFormat(nearest, &suggestion);
    }
    return result::kUnsupportedFormat;
}

// ---- plug-in entries ------------------------------------------------------------------------

uint32_t WavPackPluginInit(const SPluginInit* init, uint32_t size) {
    static const char* const kExtensions[] = {"WV", nullptr};
    // The first file byte sits in the lowest bits: "wvpk" becomes 0x6B707677.
    static const uint32_t kSignatures[] = {'w' | ('v' << 8) | ('p' << 16) | (uint32_t{'k'} << 24)};
    static const SFormatRegistration kRegistration = {
        "FMT<wv>", kExtensions,           kSignatures,
        1,         "WV (lossless/lossy)", "   !! audio format: WV (lossless/lossy) failed",
        true};
    return g_plugin.Start(init, size, kRegistration, &CreateFormatFactoryFor<CStreamFormat_WV>);
}

void WavPackPluginClose() { g_plugin.Close(); }

}  // namespace ovix::OVIX_SFX_NS::plugin
