// The Monkey's Audio stream format over the APE decompressor.
#include "formats/ape/ape_format.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>
#include <string>

#include "formats/ape/ape_decompress.h"
#include "formats/ape/ape_header.h"
#include "formats/base/format_plugin.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS::plugin {

namespace {

// Shared by all formats of this plug-in: Init starts it, Close closes it, and each open asks it
// whether tags are to be read.
CFormatPlugin g_plugin;

}  // namespace

// Both pointers may be null after an open that failed midway; delete accepts that.
APEDecodeState::~APEDecodeState() {
    // The decompressor reads through the wrapper: it goes first.
    delete decoder;
    delete io;
}

CStreamFormat_APE::CStreamFormat_APE(IFactory* registry)
    : CStreamFormat_WithState(kApeFormatKey, registry) {}

uint32_t CStreamFormat_APE::Open(const SStreamFormatRequest* request, uint32_t size) {
    // The decoder borrows the file: a failed open closes it before the file
    // may go back to the caller.
    return OpenFromSource(
        request, size, [this] { return OpenBody(); }, [this] { Close(); });
}

// Checks the header, creates the decompressor, then fills info_ from its answers. Failures simply
// return: whatever was created already sits in state_, and Open's cleanup callback closes it.
uint32_t CStreamFormat_APE::OpenBody() {
    if (!RenewState()) return result::kNoMemory;
    APEDecodeState& s = *state_;
    s.owner = this;
    // Runs before the wrapper and decoder exist, so a damaged header is refused with its own
    // reason instead of a general decoder failure.
    if (const std::string damage = ApeHeaderDamage(file_); !damage.empty())
        return RefuseDamagedHeader("APE", damage.c_str(), file_);
    s.io = new (std::nothrow) APE::CFileWrapper(file_);
    if (s.io == nullptr) return result::kNoMemory;
    int error = APE::kErrorNone;
    s.decoder = APE::CreateIAPEDecompressEx(s.io, &error);
    if (s.decoder == nullptr || error != APE::kErrorNone) return result::kThirdPartyFailed;
    APE::IAPEDecompress& d = *s.decoder;

    const auto channels = static_cast<uint32_t>(d.GetInfo(APE::kInfoChannels));
    const auto bits = static_cast<uint16_t>(d.GetInfo(APE::kInfoBitsPerSample));
    // Channel count and width come from the file, so a combination for which no frame size is
    // given is refused before the output format is filled in.
    if (BoundedFrameBytes(channels, bits) == 0) return result::kUnsupportedFormat;
    SAudioFormat& out = info_.decoded;
    out = kUnsetAudioFormat;
    out.sampleKind = bits == 8 ? kSampleKindUnsigned : kSampleKindSigned;
    out.channels = channels;
    out.bitsPerSample = bits;
    out.validBits = 0;
    out.sampleRate = static_cast<uint32_t>(d.GetInfo(APE::kInfoSampleRate));
    out.channelMask = DefaultChannelMask(channels);
    out.blockAlign = static_cast<uint32_t>(d.GetInfo(APE::kInfoBlockAlign));

    const int64_t frames = d.GetInfo(APE::kInfoTotalFrames);
    // All frames but the last are full: 3 frames of 73728 with a final one of 52544 make 200000.
    // With no frame count the total is 0.
    const int64_t total = frames < 1 ? 0
                                     : d.GetInfo(APE::kInfoBlocksPerFrame) * (frames - 1) +
                                           d.GetInfo(APE::kInfoFinalFrameBlocks);
    SetTotalFrames(this, total > 0 ? total : 0);
    // Copied before SetupConverter receives out by pointer, so stored keeps the file's own format
    // whatever that call does to the decoded one.
    info_.stored = out;

    if ((openFlags_ & kOpenDescribeOnly) == 0) SetupConverter(&s.converter, &out);

    const int64_t kbps = d.GetInfo(APE::kInfoAverageBitrate);
    // Kilobits become bits per second, 1333 giving 1333000. Without an average, the PCM rate
    // stands in: 44100 Hz, 2 channels and 16 bits give 1411200.
    info_.bitRate = kbps > 0 ? static_cast<uint32_t>(kbps * 1000)
                             : out.sampleRate * out.channels *
                                   (out.validBits != 0 ? out.validBits : out.bitsPerSample);
    ResetStatus(this, 0);

    ReadTagsAfterOpen(g_plugin.ReadTags(), 0);
    info_.unitValue = kUnitValueCompressed;
    return result::kOk;
}

// Returns 0 for a failure and 1 otherwise; the end of the stream is a success marked by kReadEnd.
// Data is decoded straight into the caller's buffer, or into the converter's scratch buffer first
// when conversion is needed.
uint32_t CStreamFormat_APE::Read(SStreamReadRequest* request) {
    if (request == nullptr || request->capacity == 0) return 0;
    // A position set since the last read has to take effect before anything is decoded.
    if (ApplyPendingSeek(this) == 0) return 0;
    request->delivered = 0;
    request->flags = 0;
    if (state_ == nullptr || state_->decoder == nullptr || request->buffer == nullptr) return 0;
    SSampleConverter& c = state_->converter;
    // The size of a delivered frame, not of a decoded one; the two can differ when converting. A
    // capacity of 4098 bytes with 4-byte frames asks for 1024 blocks.
    const uint32_t frameBytes = info_.decoded.blockAlign;
    if (frameBytes == 0) return 0;
    int64_t blocks = request->capacity / frameBytes;
    if (blocks == 0) {
        // Less room than one frame: nothing to deliver, but not the end.
        request->flags |= kReadShort;
        return 1;
    }
    void* target = request->buffer;
    if (c.needed) {
        // A scratch buffer that cannot grow is used at the size it has; with
        // none at all the read fails (it is not the end of the stream).
        if (!GrowConverterBuffer(&c, static_cast<uint32_t>(blocks))) {
            if (c.buffer == nullptr || c.capacityFrames == 0) return 0;
            // GetData must not be asked for more blocks than the scratch buffer holds. The caller
            // then gets a short read and can continue with the next call.
            blocks = std::min<int64_t>(blocks, c.capacityFrames);
        }
        target = c.buffer;
    }
    int64_t got = 0;
    if (state_->decoder->GetData(target, blocks, &got) != APE::kErrorNone) {
        Fail(result::kReadFailed, "APE: Read() error in stream");
        return 0;
    }
    // Zero blocks without an error is the decompressor's sign for the end.
    if (got <= 0) {
        request->flags |= kReadEnd;
        return 1;
    }
    uint32_t bytes = static_cast<uint32_t>(got) * frameBytes;
    if (c.needed) {
        // Conversion goes only to float samples of the bus width. For another target the byte
        // count becomes 0, so nothing is reported as delivered.
        if (c.targetKind == kSampleKindFloat && c.targetBits == kBusSampleBits)
            ConvertSamples(c, static_cast<bus_sample_t*>(request->buffer), c.buffer,
                           static_cast<uint32_t>(got));
        else
            bytes = 0;
    }
    request->delivered = bytes;
    // Set whenever the buffer is not completely filled, also when the capacity is no multiple of
    // the frame size: 4096 of 4098 bytes counts as short.
    if (bytes < request->capacity) request->flags |= kReadShort;
    // Counts the frames delivered, so the position stays in step with what the caller received.
    AdvancePosition(this, bytes / frameBytes, true, true);
    return 1;
}

// Frames here and blocks in the decompressor are the same unit, so the number passes unchanged.
// The second parameter is not written.
uint32_t CStreamFormat_APE::Seek(int64_t frame, int64_t*) {
    if (state_ == nullptr || state_->decoder == nullptr || frame < 0) return 0;
    // The decompressor starts at the compressed frame that holds the block
    // and decodes up to it, so the position the base records is the one
    // delivered next.
    return state_->decoder->Seek(frame) == APE::kErrorNone ? 1 : 0;
}

// Judges only width and sample kind. The suggestion starts as a copy of the wanted format, so its
// other fields carry over.
uint32_t CStreamFormat_APE::CheckReadFormat(const SAudioFormat* wanted, SAudioFormat* nearest) {
    if (wanted == nullptr) return result::kBadArgument;
    SAudioFormat suggestion = *wanted;
    const uint32_t w = wanted->bitsPerSample;
    // The width is acceptable and only the kind can be wrong: unsigned 16-bit is refused with
    // signed 16-bit as the suggestion.
    if (w == 16 || w == 24) {
        if (wanted->sampleKind == kSampleKindSigned) return result::kOk;
        suggestion.sampleKind = kSampleKindSigned;
    } else if (w == 8) {
        if (wanted->sampleKind == kSampleKindUnsigned) return result::kOk;
        suggestion.sampleKind = kSampleKindUnsigned;
    } else {
        // The width itself is not offered, so the nearest of these three is suggested, with the
        // kind that belongs to it.
        static constexpr uint16_t kWidths[] = {8, 16, 24};
        const uint16_t best = NearestSampleWidth(w, kWidths, std::size(kWidths));
        suggestion.bitsPerSample = best;
        suggestion.sampleKind = best == 8 ? kSampleKindUnsigned : kSampleKindSigned;
    }
    // The suggestion is optional; the refusal is returned either way.
    if (nearest != nullptr) NormalizeAudioFormat(nearest, &suggestion);
    return result::kUnsupportedFormat;
}

// ---- plug-in entries ------------------------------------------------------------------------

uint32_t APEPlugin_Init(const SPluginInit* init, uint32_t size) {
    // The null entry ends the list. Static storage keeps the list and the registration valid after
    // this function returns.
    static const char* const kExtensions[] = {"APE", nullptr};
    static const SFormatRegistration kRegistration = {kApeFormatKey,
                                                      kExtensions,
                                                      nullptr,
                                                      0,
                                                      "APE (lossless)",
                                                      "   !! audio format: APE (lossless) failed",
                                                      true};
    return g_plugin.Start(init, size, kRegistration, &CreateFormatFactoryFor<CStreamFormat_APE>);
}

void APEPlugin_Close() { g_plugin.Close(); }

}  // namespace ovix::OVIX_SFX_NS::plugin
