// The AU stream format.
#include "formats/au/au_format.h"

#include <cstdio>
#include <cstring>

#include "core/cfactory.h"
#include "core/services.h"
#include "formats/pcm/pcm_content.h"
#include "formats/wav/pcm_format_options.h"
#include "oxalib/byte_order.h"
#include "oxalib/memory.h"
#include "oxalib/text.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {
namespace {

// Reads and writes AU streams by turning the 24-byte header into six host-order fields that the
// rest of the code works from. Opening checks the signature and data offset, then either derives a
// PCM frame size from the encoding or opens a container codec; reading and seeking branch on which
// of the two was set up. Creating picks the encoding from the target format and writes a
// provisional header. Writing adds to the data size field, and Finalize stores the real offset and
// size, so it has to follow the last write.
constexpr char kName[] = "FMT<au>";
constexpr uint32_t kHeaderBytes = kAuHeaderBytes;

// Ignores letter case by lowering the file's bytes but not `signature`, which must therefore be
// given in lower case: ".SND" in a file matches ".snd".
bool SameSignature(const uint8_t* bytes, const char* signature) {
    for (int i = 0; i < 4; ++i) {
        unsigned char a = bytes[i], b = static_cast<unsigned char>(signature[i]);
        if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a + 32);
        if (a != b) return false;
    }
    return true;
}

bool IsLinearEncoding(uint32_t encoding) { return encoding >= 2 && encoding <= 7; }

}  // namespace

// Works on the raw bytes and finds the byte order itself, so it can run before any field is
// decoded. An unknown signature gives an empty text, which is why OpenBody tests the signature on
// its own first.
std::string AuHeaderDamage(const uint8_t* header) {
    bool big;
    if (SameSignature(header, ".snd"))
        big = true;
    else if (SameSignature(header, "dns."))
        big = false;
    else
        return {};
    const uint32_t dataOffset =
        big ? oxa::os::load_be32(header + 4) : oxa::os::load_le32(header + 4);
    if (dataOffset <= kAuMaxDataOffset) return {};
    char text[96];
    std::snprintf(text, sizeof(text), "data offset of %u bytes, past the end of any AU file",
                  dataOffset);
    return text;
}

CStreamFormat_AU::CStreamFormat_AU(IFactory* registry) : CPcmContainerFormat(kName, registry) {}

// ---- reading --------------------------------------------------------------------------------

uint32_t CStreamFormat_AU::Open(const SStreamFormatRequest* request, uint32_t size) {
    return OpenFromSource(
        request, size, [this] { return OpenBody(); }, &NothingToUndo);
}

uint32_t CStreamFormat_AU::OpenBody() {
    uint8_t raw[kHeaderBytes];
    if (file_->Read(raw, kHeaderBytes) != kHeaderBytes) return result::kInvalidFile;
    if (SameSignature(raw, ".snd"))
        bigEndian_ = true;
    else if (SameSignature(raw, "dns."))
        bigEndian_ = false;
    else
        return result::kUnsupportedFormat;
    if (const std::string damage = AuHeaderDamage(raw); !damage.empty())
        return plugin::RefuseDamagedHeader("AU", damage.c_str(), file_);
    // The signature stays in file order, while the loop below converts the other five fields to
    // host order. Everything after this point can use header_ without regard to bigEndian_.
    std::memcpy(&header_[0], raw, 4);
    for (int i = 1; i < 6; ++i)
        header_[i] = bigEndian_ ? oxa::os::load_be32(raw + 4 * i) : oxa::os::load_le32(raw + 4 * i);
    const uint32_t dataOffset = header_[1];
    const uint32_t encoding = header_[3];
    file_->Seek(dataOffset, ovix::kSeekBegin);

    SAudioFormat f = kUnsetAudioFormat;
    f.sampleKind = kSampleKindSigned;
    f.sampleRate = header_[4];
    f.channels = header_[5];
    f.channelMask = f.channels == 1 ? 1 : DefaultChannelMask(f.channels);

    const int64_t fileSize = file_->GetSize();
    dataSize_ = header_[2];
    // The file's length replaces the header's size when the file is too long for a 32-bit field or
    // the field is all ones. A file of 5,000,000,000 bytes with offset 24 gives 4,999,999,976
    // bytes of data; an offset at or past the end gives 0. With an unknown length (negative) the
    // header's value stands.
    if (fileSize >= 0 && (fileSize > 0xFFFFFFFELL || header_[2] == 0xFFFFFFFFu))
        dataSize_ = fileSize > dataOffset ? static_cast<uint64_t>(fileSize - dataOffset) : 0;

    SAudioFormat& delivered = info_.decoded;
    SAudioFormat& stored = info_.stored;
    int64_t length = -1;
    if (IsLinearEncoding(encoding)) {
        // Indexed by the encoding: 3 gives 16 bits, 4 gives 24. Entries 0 and 1 are fillers, since
        // IsLinearEncoding admits 2 to 7.
        static constexpr uint16_t kBits[8] = {0, 0, 8, 16, 24, 32, 32, 64};
        f.bitsPerSample = kBits[encoding];
        if (encoding >= 6) f.sampleKind = kSampleKindFloat;
        NormalizeAudioFormat(&f, nullptr);
        if (f.sampleRate == 0 || !IsConvertibleLayout(f)) return result::kUnsupportedFormat;
        delivered = f;
        stored = f;
        pcmFrameBytes_ = plugin::BoundedFrameBytes(f.channels, f.bitsPerSample);
        // A zero frame size must be refused here, because the length below divides by it.
        if (pcmFrameBytes_ == 0) return result::kUnsupportedFormat;
        // Incomplete trailing frames are dropped: 1002 bytes at 4 bytes a frame give 250 frames. A
        // source that cannot seek keeps the length at -1.
        if (file_->IsSeekable()) length = static_cast<int64_t>(dataSize_ / pcmFrameBytes_);
    } else {
        SCodecSetup setup = {};
        setup.channels = f.channels;
        setup.container = "AU";
        // The codec's format data is the last three header fields (encoding, rate, channels), 12
        // bytes in host order whatever the file's byte order.
        setup.formatData = &header_[3];
        setup.formatDataSize = 12;
        const uint32_t opened = OpenContainerCodec("AU", encoding, setup, 0, &codec_, &codecInfo_);
        if (opened != result::kOk) return opened;
        if (f.channels == 0) return result::kUnsupportedFormat;
        // Counts whole coded blocks, so a cut last block adds no frames.
        length = static_cast<int64_t>(dataSize_ / codecInfo_->decodeBlockBytes) *
                 codecInfo_->decodeFramesPerBlock;
        // The stored format keeps the unset sample size, while the delivered one takes the size
        // the codec decodes to.
        stored = f;
        delivered = f;
        delivered.bitsPerSample = static_cast<uint16_t>(codecInfo_->decodeOutBits);
        NormalizeAudioFormat(&delivered, nullptr);
    }
    return FinishOpen(length);
}

uint32_t CStreamFormat_AU::Read(SStreamReadRequest* request) {
    if (writing_) return 0;
    // The stored format is passed for byte swapping just when big-endian PCM is read without a
    // codec. A codec takes its coded bytes as they lie in the file.
    const SPcmReadSource source = {file_,
                                   codec_,
                                   codecInfo_,
                                   &converter_,
                                   bigEndian_ && codec_ == nullptr ? &info_.stored : nullptr,
                                   "AU: failed to allocate read buffer"};
    return ReadPcmFrames(this, info_.decoded, source, &buffers_, request);
}

uint32_t CStreamFormat_AU::Seek(int64_t frame, int64_t* reached) {
    if (file_ == nullptr || frame < 0) return 0;
    uint64_t offset = header_[1];
    int64_t at = frame;
    if (codec_ != nullptr && codecInfo_ != nullptr) {
        // Coded data can be entered at block starts only, so the target is rounded down and
        // `reached` reports where it landed. With 4 frames and 8 bytes a block, frame 10 falls in
        // block 2: 16 bytes past the data offset, at frame 8.
        const uint64_t block = static_cast<uint64_t>(frame) / codecInfo_->decodeFramesPerBlock;
        offset += block * codecInfo_->decodeBlockBytes;
        at = static_cast<int64_t>(block * codecInfo_->decodeFramesPerBlock);
    } else {
        offset += static_cast<uint64_t>(frame) * pcmFrameBytes_;
    }
    // The file takes a signed offset, and a larger sum would turn negative in the cast below.
    if (offset > static_cast<uint64_t>(INT64_MAX)) return 0;
    if (!file_->Seek(static_cast<int64_t>(offset), ovix::kSeekBegin)) return 0;
    if (reached != nullptr) *reached = at;
    return 1;
}

// ---- writing --------------------------------------------------------------------------------

uint32_t CStreamFormat_AU::Create(const SStreamFormatRequest* request, uint32_t size) {
    return CreateToTarget(
        request, size, [&] { return KeepTarget(request); }, [this] { return CreateBody(); },
        &NothingToUndo);
}

uint32_t CStreamFormat_AU::CreateBody() {
    writing_ = true;
    // Offset and size stay zero in the header written first; Finalize fills them in.
    std::memcpy(&header_[0], ".snd", 4);
    for (int i = 1; i < 6; ++i) header_[i] = 0;

    const SStreamFormatOptions options = ReadFormatOptions(target_, kName);
    if (!oxa::strings::equals_nocase(options.name, kName)) return result::kBadArgument;
    uint32_t encoding = options.coding;
    // A linear coding in the options is a request for PCM, not for that exact size: coding 3 with
    // a 24-bit target ends up as encoding 4, chosen from the sample size below.
    if (encoding == 0 || IsLinearEncoding(encoding)) encoding = 0;
    // Copied before the switch below, because `format` refers to target_ itself and its sample
    // kind may change there without changing info_.decoded.
    info_.decoded = target_.format;
    NormalizeAudioFormat(&info_.decoded, nullptr);
    SAudioFormat& format = target_.format;
    if (encoding == 0) {
        switch (format.bitsPerSample) {
            case 8:
                encoding = 2;
                break;
            case 16:
                encoding = 3;
                break;
            case 24:
                encoding = 4;
                break;
            case 32:
                // 32 bits is the one size with two encodings, so the sample kind decides: float
                // gives 6, integer gives 5.
                encoding = format.sampleKind >= kSampleKindFloat ? 6 : 5;
                break;
            case 64:
                encoding = 7;
                break;
            default:
                return Fail(result::kUnsupportedFormat, "AU: usupported bit size of sample");
        }
        // Makes the kind agree with the encoding chosen: 8, 16 and 24 bits become signed, and 64
        // bits becomes float whatever kind was asked for.
        format.sampleKind = encoding >= 6 ? kSampleKindFloat : kSampleKindSigned;
    }
    if (format.channels == 0) return result::kBadArgument;
    // These three fields must be set before the codec is opened, since its format data points at
    // them.
    header_[3] = encoding;
    header_[4] = format.sampleRate;
    header_[5] = format.channels;
    if (!IsLinearEncoding(encoding)) {
        SCodecSetup setup = {};
        setup.channels = format.channels;
        setup.container = "AU";
        setup.formatData = &header_[3];
        setup.formatDataSize = 12;
        setup.encode = 1;
        const uint32_t opened =
            OpenContainerCodec("AU", encoding, setup, format.bitsPerSample, &codec_, &codecInfo_);
        if (opened != result::kOk) return opened;
    }
    uint8_t raw[kHeaderBytes];
    std::memcpy(raw, &header_[0], 4);
    // Files are written big-endian, and header_ itself stays in host order for the codec and for
    // Finalize.
    for (int i = 1; i < 6; ++i) oxa::os::store_be32(raw + 4 * i, header_[i]);
    if (file_->Write(raw, 12) != 12 || file_->Write(raw + 12, 12) != 12)
        return result::kInvalidFile;
    header_[1] = kHeaderBytes;
    plugin::ResetStatus(this, 1);
    return result::kOk;
}

uint32_t CStreamFormat_AU::Write(const void* data, uint32_t bytes) {
    if (!writing_ || file_ == nullptr || data == nullptr) return 0;
    const auto* in = static_cast<const uint8_t*>(data);
    if (codec_ == nullptr || codecInfo_ == nullptr) {
        // The caller's samples are swapped in a copy: its buffer is read-only.
        if (!GrowBuffer(&buffers_.coded, &buffers_.codedCapacity, bytes)) return 0;
        std::memcpy(buffers_.coded, in, bytes);
        SwapSampleBytes(&target_.format, buffers_.coded, bytes, 1);
        const uint32_t written = file_->Write(buffers_.coded, bytes);
        // Counted before the short-write test, so that the size stored by Finalize covers the
        // bytes that did reach the file.
        header_[2] += written;
        if (written != bytes) return 0;  // a full disk or a size limit
    } else {
        uint64_t written = 0, frames = 0;
        const bool encoded = EncodePcmBlocks(&encoder_, &buffers_, codec_, *codecInfo_,
                                             target_.format, file_, in, bytes, &written, &frames);
        // As with plain PCM, what was written before a failure still counts.
        header_[2] += static_cast<uint32_t>(written);
        if (!encoded) return 0;
    }
    // Counts the caller's PCM bytes, not the coded bytes that went to the file.
    return CountWritten(bytes);
}

// Rewrites the first 12 bytes (signature, offset, size) and leaves the encoding, rate and channels
// from CreateBody alone. The file position ends up at byte 12, inside the header, so no Write may
// follow.
uint32_t CStreamFormat_AU::Finalize() {
    if (file_ == nullptr) return result::kInvalidFile;
    if (!writing_) return result::kFailed;
    uint8_t raw[12];
    std::memcpy(raw, &header_[0], 4);
    oxa::os::store_be32(raw + 4, header_[1]);
    oxa::os::store_be32(raw + 8, header_[2]);
    if (!file_->Seek(0, ovix::kSeekBegin)) return result::kInvalidFile;
    return file_->Write(raw, 12) == 12 ? result::kOk : result::kInvalidFile;
}

uint32_t CStreamFormat_AU::CheckWriteFormat(const SAudioFormat* wanted, SAudioFormat* nearest) {
    // Coding 0 means none was chosen, and CreateBody resolves it to a linear encoding, so it
    // counts as plain PCM here too.
    auto stored = [](uint32_t encoding) { return encoding == 0 || IsLinearEncoding(encoding); };
    return CheckContainerWriteFormat(registry_, target_, kName, false, "AU", stored, wanted,
                                     nearest);
}

// ---- factory --------------------------------------------------------------------------------

IStreamFormatFactory* CreateAuFormatFactoryFor(IFactory* registry) {
    if (registry == nullptr) return nullptr;
    auto* factory = new (std::nothrow) CStreamFormatFactory_AU(registry);
    if (factory == nullptr) return nullptr;
    // The first character sits in the lowest byte, giving 0x646E732E, which is ".snd" when read as
    // a little-endian 32-bit value.
    const uint32_t signature = '.' | ('s' << 8) | ('n' << 16) | (uint32_t{'d'} << 24);
    registry->RegisterFormatId(&signature, factory);
    registry->RegisterExtension("AU", factory);
    RegisterAuCodecs(registry);
    return factory;
}

IStreamFormatFactory* CreateAuFormatFactory() { return CreateAuFormatFactoryFor(LibraryFactory()); }

}  // namespace ovix::OVIX_SFX_NS
