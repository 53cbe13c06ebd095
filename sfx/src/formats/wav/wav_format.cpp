// The WAV stream format: RIFF chunk walk, sample delivery and writing.
#include "formats/wav/wav_format.h"

#include <algorithm>
#include <cstring>

#include "core/cfactory.h"
#include "core/services.h"
#include "formats/pcm/pcm_content.h"
#include "formats/wav/pcm_format_options.h"
#include "formats/wav/pcm_reader.h"
#include "oxalib/byte_order.h"
#include "oxalib/memory.h"
#include "oxalib/text.h"
#include "sfx/result.h"
#include "sfx/tag_keys.h"
#include "sfx/tag_reader.h"

namespace ovix::OVIX_SFX_NS {
namespace {

// Reads and writes PCM and codec-compressed samples in RIFF WAVE files. When opening, the chunk
// walk fills chunks_, from which the stored and delivered formats, the length and an optional
// codec are worked out; Read and Seek then rely on the data offset and on the frame or block size
// found there. When creating, a header with provisional sizes goes out first, Write appends
// samples and counts them in chunks_, and Finalize goes back to put the real sizes in. A stream is
// in one mode at a time: writing_ makes Read answer 0 when set and Write answer 0 when clear. Raw
// PCM output can also go on after the samples an earlier run left in the same file.
constexpr char kName[] = "FMT<wav>";

// Data sizes from here up name a stream whose length its writer did not know.
constexpr uint64_t kWavUnknownDataSize = 0xFFFFFF2Du;

// Format tags written as samples of their own; any other goes through a codec.
bool StoredAsPcm(uint32_t tag) {
    return tag == 0 || tag == 1 || tag == 3 || tag == kWaveFormatExtensible;
}

// Treats a partial write as failure, which suits header fields. Sample data goes through
// file_->Write directly, because there the count of a short write still matters.
bool WriteAll(ovix::IFile* file, const void* data, uint32_t bytes) {
    return file->Write(data, bytes) == bytes;
}

}  // namespace

// ---- construction ---------------------------------------------------------------------------

CStreamFormat_WAV::CStreamFormat_WAV(IFactory* registry) : CPcmContainerFormat(kName, registry) {}

// ---- reading --------------------------------------------------------------------------------

uint32_t CStreamFormat_WAV::Open(const SStreamFormatRequest* request, uint32_t size) {
    return OpenFromSource(
        request, size, [this] { return OpenBody(); }, &NothingToUndo);
}

// Fills info_ and leaves the file at the first sample byte for the probes. The order matters: the
// record is checked for damage before any field of it sets up a codec or serves as a divisor.
uint32_t CStreamFormat_WAV::OpenBody() {
    // Only the unsupported answer ends the open here. After a short read or a lack of memory the
    // open goes on with what the walk had found, and the next test decides whether a data chunk
    // and a known family are among it.
    if (ReadWavChunks(&chunks_, file_, tags_, openFlags_ & (kWavWalkNoTags | kWavWalkNoPictures),
                      &info_.gain) == result::kUnsupportedFormat)
        return result::kUnsupportedFormat;
    if (chunks_.dataSize == 0 || chunks_.dataOffset == 0 ||
        (chunks_.family != 1 && chunks_.family != 2))
        return result::kUnsupportedFormat;
    if (const std::string damage = WaveFormatDamage(chunks_); !damage.empty())
        return plugin::RefuseDamagedHeader("WAV", damage.c_str(), file_);
    // A file cut short (a writer killed before it set the sizes, a copy that
    // stopped) claims more than it holds: its length is what it holds. A
    // claim at the top of the range stays a stream of unknown length.
    if (file_->IsSeekable() && chunks_.dataSize < kWavUnknownDataSize) {
        const int64_t fileSize = file_->GetSize();
        if (fileSize >= 0) {
            const uint64_t size = static_cast<uint64_t>(fileSize);
            // The min keeps the subtraction from wrapping when the data offset lies past the end;
            // held is then 0. With 1000 bytes in the file and data at 44, held is 956, so a claim
            // of 2000 becomes 956 while a claim of 500 stands.
            const uint64_t held = size - std::min(size, chunks_.dataOffset);
            if (chunks_.dataSize > held) chunks_.dataSize = held;
        }
    }
    // The walk leaves the file wherever it stopped, which may be behind the samples, so the
    // position has to be set again.
    file_->Seek(static_cast<int64_t>(chunks_.dataOffset), ovix::kSeekBegin);

    const uint16_t tag = oxa::os::load_le16(chunks_.record);
    SAudioFormat f = kUnsetAudioFormat;
    f.sampleKind = kSampleKindSigned;
    f.channels = oxa::os::load_le16(chunks_.record + 2);
    f.bitsPerSample = oxa::os::load_le16(chunks_.record + 14);
    f.sampleRate = oxa::os::load_le32(chunks_.record + 4);
    f.channelMask = 0;
    // WAVE keeps 8-bit samples unsigned and wider integer samples signed.
    if (f.bitsPerSample == 8) f.sampleKind = kSampleKindUnsigned;
    if (tag == kWaveFormatFloat) f.sampleKind = kSampleKindFloat;
    const bool extensible = tag == kWaveFormatExtensible;
    if (extensible) {
        if (IsWaveStandardGuid(chunks_.record + 24, kWaveFormatFloat))
            f.sampleKind = kSampleKindFloat;
        // The container width stays in bitsPerSample, and validBits is set only when it differs:
        // 24-bit samples in 32-bit containers give 32 and 24.
        const uint16_t valid = oxa::os::load_le16(chunks_.record + 18);
        if (valid != f.bitsPerSample) f.validBits = valid;
        f.channelMask = StoredChannelMask(oxa::os::load_le32(chunks_.record + 20), f.channels);
    }

    uint32_t codecId = 0;
    // An extensible record names its coding by GUID, and MS ADPCM is the one GUID sent to a codec
    // here. For other records the tag itself is the codec id; 0, 1 and 3 leave codecId at 0 and
    // take the PCM path.
    if (extensible) {
        if (IsWaveAdpcmGuid(chunks_.record + 24)) codecId = kWaveCodecMsAdpcm;
    } else if (tag == 2 || tag > 3) {
        codecId = tag;
    }

    SAudioFormat& delivered = info_.decoded;
    SAudioFormat& stored = info_.stored;
    int64_t length = -1;
    if (codecId != 0) {
        SCodecSetup setup = {};
        setup.channels = oxa::os::load_le16(chunks_.record + 2);
        setup.blockAlign = oxa::os::load_le16(chunks_.record + 12);
        // The frames per block sit at bytes 18 and 19 of the body, so a body shorter than 20 bytes
        // passes 0 instead of reading past its end.
        setup.framesPerBlock =
            chunks_.rawLength >= 20 ? oxa::os::load_le16(chunks_.rawFormat + 18) : 0;
        setup.container = "WAV";
        setup.formatData = chunks_.rawFormat;
        setup.formatDataSize = chunks_.rawLength;
        setup.encode = 0;
        setup.quality = 0;
        const uint32_t opened = OpenContainerCodec("WAV", codecId, setup, 0, &codec_, &codecInfo_);
        if (opened != result::kOk) return opened;
        // Dividing first counts whole blocks only. With blocks of 1024 bytes and 1012 frames,
        // 10000 data bytes hold 9 blocks, so the length is 9108 frames and the 784 bytes left over
        // add none.
        length = static_cast<int64_t>(chunks_.dataSize / codecInfo_->decodeBlockBytes) *
                 codecInfo_->decodeFramesPerBlock;
        // The stored format keeps what the file declares, while the delivered one describes the
        // decoder's output: signed samples of the codec's own width, without separate valid bits.
        stored = f;
        delivered = f;
        delivered.sampleKind = kSampleKindSigned;
        delivered.bitsPerSample = static_cast<uint16_t>(codecInfo_->decodeOutBits);
        delivered.validBits = 0;
        NormalizeAudioFormat(&delivered, nullptr);
    } else {
        NormalizeAudioFormat(&f, nullptr);
        // Layouts without a whole-byte container or without channels cannot be framed.
        if (f.sampleKind == kSampleKindUnknown || f.bitsPerSample == 0 || f.sampleRate == 0 ||
            !IsConvertibleLayout(f))
            return result::kUnsupportedFormat;
        delivered = f;
        stored = f;
        pcmFrameBytes_ = plugin::BoundedFrameBytes(f.channels, f.bitsPerSample);
        // Zero must be refused here, as the frame size divides the data size below and places
        // every PCM seek.
        if (pcmFrameBytes_ == 0) return result::kUnsupportedFormat;
        // Otherwise the length stays -1: a data size in the unknown range, or a source that cannot
        // seek, gives no frame count to rely on.
        if (file_->IsSeekable() && chunks_.dataSize < kWavUnknownDataSize)
            length = chunks_.dataSize / pcmFrameBytes_;
        // DTS can travel disguised as 16-bit stereo PCM, so only that layout is probed. A hit sets
        // the name to the DTS one and still refuses the file, since playing it as PCM would give
        // noise. An open that only describes the file skips the probe.
        if ((openFlags_ & kOpenDescribeOnly) == 0 && f.bitsPerSample == 16 && f.channels == 2 &&
            f.sampleKind == kSampleKindSigned && ProbeDtsInPcm(file_)) {
            SetName("FMT<dts>");
            return result::kUnsupportedFormat;
        }
        // DoP carries DSD bits inside PCM samples wider than 16 bits, 16 DSD bits per channel in
        // each frame. A carrier rate of 176400 Hz therefore gives a stored rate of 2822400 Hz at 1
        // bit. Only the stored format changes; info_.decoded goes on describing the PCM carrier.
        if (f.bitsPerSample > 16 && f.sampleKind == kSampleKindSigned && ProbeDop(file_, &f)) {
            SetName("FMT<dop>");
            stored.bitsPerSample = 1;
            stored.validBits = 0;
            stored.sampleRate = f.sampleRate * 16;
            NormalizeAudioFormat(&stored, nullptr);
        }
    }
    return FinishOpen(length);
}

uint32_t CStreamFormat_WAV::Read(SStreamReadRequest* request) {
    // A stream being created has no samples to deliver, and a read would move the file position
    // that Write depends on.
    if (writing_) return 0;
    const SPcmReadSource source = {file_,       codec_,  codecInfo_,
                                   &converter_, nullptr, "WAV: failed to allocate read buffer"};
    return ReadPcmFrames(this, info_.decoded, source, &buffers_, request);
}

// Moves the file only and answers 1 on success, 0 on failure; the second parameter is not used.
uint32_t CStreamFormat_WAV::Seek(int64_t frame, int64_t*) {
    if (file_ == nullptr || frame < 0) return 0;
    uint64_t offset;
    if (codec_ != nullptr && codecInfo_ != nullptr) {
        // A codec stream can be entered only at a block start, so the division rounds down to the
        // block that holds the frame. With 1012 frames and 1024 bytes per block, frame 5000 lies
        // in block 4, and the file goes to 4096 bytes after the data offset, where frame 4048
        // begins.
        offset = chunks_.dataOffset + static_cast<uint64_t>(frame) /
                                          codecInfo_->decodeFramesPerBlock *
                                          codecInfo_->decodeBlockBytes;
    } else {
        // The stored PCM frame: a DoP stream's source format says 1 bit, its
        // frames in the file are the PCM carrier's.
        offset = chunks_.dataOffset + static_cast<uint64_t>(frame) * pcmFrameBytes_;
    }
    // The file takes a signed position; a larger offset would turn negative in the cast.
    if (offset > static_cast<uint64_t>(INT64_MAX)) return 0;
    return file_->Seek(static_cast<int64_t>(offset), ovix::kSeekBegin) ? 1 : 0;
}

// ---- writing --------------------------------------------------------------------------------

uint32_t CStreamFormat_WAV::Create(const SStreamFormatRequest* request, uint32_t size) {
    auto takeTarget = [&] {
        const uint32_t kept = KeepTarget(request);
        if (kept != result::kOk) return kept;
        // A frame must have bytes: Write counts positions in whole frames.
        if (target_.format.channels * target_.format.bitsPerSample / 8 == 0)
            return result::kBadArgument;
        return result::kOk;
    };
    return CreateToTarget(
        request, size, takeTarget, [this] { return CreateBody(); }, &NothingToUndo);
}

// Settles the whole "fmt " record first, codec included, and only then touches the file, so a
// refused option or codec leaves the file's content as it was. After that the chunks go out in
// file order, with "data" last.
uint32_t CStreamFormat_WAV::CreateBody() {
    ovix::IFile* file = file_;
    writing_ = true;
    info_.decoded = target_.format;
    NormalizeAudioFormat(&info_.decoded, nullptr);
    if (info_.decoded.bitsPerSample == 8) info_.decoded.sampleKind = kSampleKindUnsigned;

    SWaveFormatDescriptor d;
    MakeWaveFormat(&d, &target_.format);

    SStreamFormatOptions options = ReadFormatOptions(target_, kName);
    // Options that carry another format's name are refused rather than read as WAV options.
    if (!oxa::strings::equals_nocase(options.name, kName)) return result::kBadArgument;
    if (options.quality < 1) options.quality = 1;
    if (options.quality > 100) options.quality = 100;
    const uint32_t tag = options.coding;
    // For a tag stored as PCM the record keeps what MakeWaveFormat derived from the target format;
    // the requested tag is written into it only on the codec path.
    const bool useCodec = !StoredAsPcm(tag);
    if (useCodec) {
        SCodecSetup setup = {};
        setup.channels = d.channels;
        setup.blockAlign = d.blockAlign;
        setup.framesPerBlock = d.validBitsPerSample;
        setup.container = "WAV";
        setup.formatData = &d;
        setup.formatDataSize = 18;
        setup.encode = 1;
        setup.quality = options.quality;
        // setup points at d, so the tag has to be in place before the codec is opened with it.
        d.formatTag = static_cast<uint16_t>(tag);
        const uint32_t opened = OpenContainerCodec("WAV", tag, setup, target_.format.bitsPerSample,
                                                   &codec_, &codecInfo_);
        if (opened != result::kOk) return opened;
        d.blockAlign = static_cast<uint16_t>(codecInfo_->encodeBlockAlign);
        // In a codec's record the two bytes named for valid bits hold the frames per block, the
        // same place OpenBody reads them from.
        d.validBitsPerSample = static_cast<uint16_t>(codecInfo_->encodeFramesPerBlock);
        d.bitsPerSample = static_cast<uint16_t>(codecInfo_->encodeOutBits);
        // Bytes per second follow from the block size: 44100 Hz with 1024 bytes per 1012 frames
        // gives 44622, rounded down.
        d.averageBytesPerSecond = d.samplesPerSecond * d.blockAlign / d.validBitsPerSample;
        d.extensionSize = static_cast<uint16_t>(codecInfo_->extensionSize);
    }
    std::memcpy(chunks_.record, &d, sizeof(chunks_.record));
    // Codec output is never continued; ContinueBody handles raw samples only.
    if (!useCodec && file->IsSeekable() && file->GetSize() > 0) {
        // A file handed in that holds samples already: an output that stands
        // for one file across its closes and opens goes on after them.
        if (ContinueBody(d)) return result::kOk;
        // Anything else the file held goes where the file can be cut (a
        // fixed block cannot: it is written over), and the header stands at
        // its start, where Finalize writes the sizes.
        file->Seek(0, ovix::kSeekBegin);
        file->Truncate(0);
    }

    uint8_t head[12];
    std::memcpy(head, "RIFF", 4);
    // Stands in until Finalize. It equals the RIFF size Finalize writes for data too long for 32
    // bits, so a file that was never finished looks like one of unknown length.
    oxa::os::store_le32(head + 4, 0xFFFFFFF7u);
    std::memcpy(head + 8, "WAVE", 4);
    if (!WriteAll(file, head, 12)) return result::kInvalidFile;

    uint8_t chunk[8];
    std::memcpy(chunk, "fmt ", 4);
    oxa::os::store_le32(chunk + 4, 18u + d.extensionSize);
    if (!WriteAll(file, chunk, 8)) return result::kInvalidFile;
    if (useCodec) {
        if (!WriteAll(file, &d, 18)) return result::kInvalidFile;
        // The 18 fixed bytes are followed by the codec's extension. A codec that gives a size but
        // no bytes gets zeros, so the chunk still has the length its header announced.
        if (d.extensionSize != 0) {
            if (codecInfo_->extension != nullptr) {
                if (!WriteAll(file, codecInfo_->extension, d.extensionSize))
                    return result::kInvalidFile;
            } else {
                const uint8_t zeros[64] = {};
                for (uint32_t left = d.extensionSize; left != 0;) {
                    const uint32_t n = left < sizeof(zeros) ? left : sizeof(zeros);
                    if (!WriteAll(file, zeros, n)) return result::kInvalidFile;
                    left -= n;
                }
            }
        }
    } else {
        // Any extension of a PCM record is part of d itself, so one write covers both.
        if (!WriteAll(file, &d, 18u + d.extensionSize)) return result::kInvalidFile;
    }
    if (useCodec) {
        std::memcpy(chunk, "fact", 4);
        oxa::os::store_le32(chunk + 4, 4);
        uint8_t value[4];
        oxa::os::store_le32(value, chunks_.factFrames);
        if (!WriteAll(file, chunk, 8) || !WriteAll(file, value, 4)) return result::kInvalidFile;
        // Finalize steps back 4 bytes from here to overwrite the frame count, which is not known
        // yet.
        factEnd_ = file->Tell();
    }
    // The texts must come before the "data" chunk: samples grow to the end of the file, and
    // ContinueBody accepts only a file whose samples are last.
    if (tags_ != nullptr && tags_->GetCount() != 0) {
        const uint32_t answer = WriteInfoList();
        if (answer != result::kOk) return answer;
    }
    const int64_t here = file->Tell();
    if (here < 0) return result::kInvalidFile;
    // The 8 bytes added are the "data" header written next. With a plain 18-byte record and no
    // tags, the offset is 12 + 8 + 18 + 8 = 46 and the provisional size 0xFFFFFFD1, which lies in
    // the range OpenBody takes for an unknown length.
    chunks_.dataOffset = static_cast<uint64_t>(here) + 8;
    std::memcpy(chunk, "data", 4);
    oxa::os::store_le32(chunk + 4, 0xFFFFFFFFu - static_cast<uint32_t>(chunks_.dataOffset));
    if (!WriteAll(file, chunk, 8)) return result::kInvalidFile;
    chunks_.dataSize = 0;
    plugin::ResetStatus(this, 1);
    return result::kOk;
}

// Tries to resume an earlier output and leaves the file just after its last whole frame. The walk
// fills a local state, so a false answer leaves chunks_ unchanged; the file position may have
// moved, which is why the caller seeks to the start before writing a new header.
bool CStreamFormat_WAV::ContinueBody(const SWaveFormatDescriptor& d) {
    ovix::IFile* file = file_;
    const int64_t size = file->GetSize();
    SWavChunkState found;
    if (size <= 0 || !file->Seek(0, ovix::kSeekBegin) ||
        ReadWavChunks(&found, file, nullptr, kWavWalkNoTags | kWavWalkNoPictures, nullptr) !=
            result::kOk)
        return false;
    // Only this writer's own layout goes on: the same samples' record, no
    // codec, and the samples last in the file (a chunk after them would be
    // written over). A data size beyond the file's end is a writer that
    // stopped before it set the sizes: the file holds what it holds.
    const uint32_t align = d.blockAlign;
    const uint64_t end = static_cast<uint64_t>(size);
    if (found.dataOffset == 0 || found.dataOffset > end || found.factFrames != 0 || align == 0 ||
        std::memcmp(found.record, &d, 18u + d.extensionSize) != 0)
        return false;
    const uint64_t held = end - found.dataOffset;
    // A size smaller than what follows the offset means other bytes lie behind the samples. With
    // data at 46 in a file of 1046 bytes, a size of 900 is refused, while 1000 or a provisional
    // size near the 32-bit limit is accepted.
    if (found.dataSize < held) return false;
    // New samples must begin on a frame boundary: 1003 bytes held with 4-byte frames keep 1000,
    // and the 3 stray bytes are cut off.
    const uint64_t kept = held - held % align;
    if (kept != held && !file->Truncate(static_cast<int64_t>(found.dataOffset + kept)))
        return false;
    if (!file->Seek(static_cast<int64_t>(found.dataOffset + kept), ovix::kSeekBegin)) return false;
    chunks_.dataOffset = found.dataOffset;
    // The old header stays in place. Counting the kept bytes here makes the sizes written by
    // Finalize cover old and new samples together.
    chunks_.dataSize = kept;
    plugin::ResetStatus(this, 1);
    return true;
}

// Writes the list with size 0, then goes back to fill the size in, so the file must be able to
// seek. Walking the tags moves the collection's current item.
uint32_t CStreamFormat_WAV::WriteInfoList() {
    ovix::IFile* file = file_;
    const int64_t start = file->Tell();
    if (start < 0) return result::kInvalidFile;
    uint8_t head[12];
    std::memcpy(head, "LIST", 4);
    oxa::os::store_le32(head + 4, 0);
    std::memcpy(head + 8, "INFO", 4);
    if (!WriteAll(file, head, 12)) return result::kInvalidFile;
    for (bool more = tags_->First(); more; more = tags_->Next()) {
        const STagItem* item = tags_->Current();
        // Only text items whose key has an INFO id are written; the others are passed over without
        // an error.
        if (item == nullptr || item->kind != kTagKindText || item->data == nullptr) continue;
        const char* id = WavInfoIdOf(item->name);
        if (id == nullptr) continue;
        const auto* text = static_cast<const char*>(item->data);
        // The text ends at its first zero byte or at the item's size, so data without a terminator
        // is not read past its end.
        const uint32_t length = static_cast<uint32_t>(strnlen(text, item->size));
        uint8_t itemHead[8];
        std::memcpy(itemHead, id, 4);
        // The size counts the terminating zero but not the byte that pads the item to an even
        // length. "Song" gets size 5 and is followed by two zeros; a text of 5 characters gets
        // size 6 and one zero.
        oxa::os::store_le32(itemHead + 4, length + 1);
        const uint8_t zeros[2] = {0, 0};
        if (!WriteAll(file, itemHead, 8) || !WriteAll(file, text, length) ||
            !WriteAll(file, zeros, ((length + 1) & 1) != 0 ? 2 : 1))
            return result::kInvalidFile;
    }
    const int64_t end = file->Tell();
    if (end < 0 || !file->Seek(start, ovix::kSeekBegin)) return result::kInvalidFile;
    // The size leaves out the list's own id and size field but includes "INFO". A list holding
    // just "Song" takes 12 + 8 + 6 = 26 bytes and records 18. Only the first 8 bytes are
    // rewritten, and the file then returns to the end for the next chunk.
    oxa::os::store_le32(head + 4, static_cast<uint32_t>(end - start - 8));
    if (!WriteAll(file, head, 8)) return result::kInvalidFile;
    if (!file->Seek(end, ovix::kSeekBegin)) return result::kInvalidFile;
    return result::kOk;
}

uint32_t CStreamFormat_WAV::Write(const void* data, uint32_t bytes) {
    if (!writing_ || file_ == nullptr || data == nullptr) return 0;
    const auto* in = static_cast<const uint8_t*>(data);
    if (codec_ == nullptr || codecInfo_ == nullptr) {
        // A short write (a full disk, a size limit) fails the call: the sizes
        // Finalize writes then count only what the file holds.
        const uint32_t written = file_->Write(in, bytes);
        chunks_.dataSize += written;
        if (written != bytes) return 0;
    } else {
        // The encoder adds the bytes it put out to chunks_.dataSize itself. The frames are summed
        // separately for the "fact" chunk, because compressed bytes do not tell their number.
        uint64_t frames = 0;
        if (!EncodePcmBlocks(&encoder_, &buffers_, codec_, *codecInfo_, target_.format, file_, in,
                             bytes, &chunks_.dataSize, &frames))
            return 0;
        chunks_.factFrames += static_cast<uint32_t>(frames);
    }
    return CountWritten(bytes);
}

uint32_t CStreamFormat_WAV::Finalize() {
    if (file_ == nullptr) return result::kInvalidFile;
    // A stream opened for reading is turned away here, before anything in its file is changed.
    if (!writing_) return result::kAlreadyRegistered;
    // A file that could not take everything (a full disk: a buffered write
    // fails only when it reaches the disk) keeps the whole frames it holds,
    // and its sizes say so.
    // A last frame the file took only in part goes too where the file can
    // be cut; where it cannot (a fixed block), the sizes name what it holds.
    if (!file_->Seek(0, ovix::kSeekBegin)) return result::kInvalidFile;
    const int64_t size = file_->GetSize();
    const uint32_t align = target_.format.blockAlign;
    // Trimming works on PCM frames, so codec output is left alone; a block align of 0 would break
    // the remainders below, and a negative size means the file's length is not known.
    if (codec_ == nullptr && align != 0 && size >= 0) {
        const uint64_t end = chunks_.dataOffset + chunks_.dataSize;
        if (static_cast<uint64_t>(size) < end) {
            const uint64_t held =
                static_cast<uint64_t>(size) -
                std::min<uint64_t>(static_cast<uint64_t>(size), chunks_.dataOffset);
            // With data at 46, 4-byte frames and 1000 bytes taken, a file that ends at 549 holds
            // 503. The size becomes 500, the file is cut at 546 and the position is set from 125
            // frames.
            chunks_.dataSize = held - held % align;
            file_->Truncate(static_cast<int64_t>(chunks_.dataOffset + chunks_.dataSize));
            // The position counts what the file holds, not what it took.
            AdvancePosition(this, static_cast<int64_t>(chunks_.dataSize / align), false, false);
        } else if (chunks_.dataSize % align != 0) {
            // Here the file holds everything it was given, but the last write ended inside a
            // frame: 1002 bytes with 4-byte frames become 1000, provided the cut succeeds.
            const uint64_t whole = chunks_.dataSize - chunks_.dataSize % align;
            if (file_->Truncate(static_cast<int64_t>(chunks_.dataOffset + whole)))
                chunks_.dataSize = whole;
        }
    }
    // Data too long for 32 bits gets the provisional value CreateBody used, which again makes the
    // RIFF size 0xFFFFFFF7.
    const uint32_t sizeField = chunks_.dataSize <= 0xFFFFFFFFu
                                   ? static_cast<uint32_t>(chunks_.dataSize)
                                   : 0xFFFFFFFFu - static_cast<uint32_t>(chunks_.dataOffset);
    // The RIFF size leaves out its own 8-byte header: 1000 data bytes at offset 46 make a file of
    // 1046 bytes and a field of 1038.
    const uint32_t riffSize = sizeField + static_cast<uint32_t>(chunks_.dataOffset) - 8;
    uint8_t head[12];
    std::memcpy(head, "RIFF", 4);
    oxa::os::store_le32(head + 4, riffSize);
    std::memcpy(head + 8, "WAVE", 4);
    if (!file_->Seek(0, ovix::kSeekBegin)) return result::kInvalidFile;
    if (!WriteAll(file_, head, 12)) return result::kInvalidFile;
    uint8_t value[4];
    // PCM files have no "fact" chunk and leave both values unset, so nothing is written for them.
    if (chunks_.factFrames != 0 && factEnd_ >= 4) {
        oxa::os::store_le32(value, chunks_.factFrames);
        if (!file_->Seek(factEnd_ - 4, ovix::kSeekBegin) || !WriteAll(file_, value, 4))
            return result::kInvalidFile;
    }
    oxa::os::store_le32(value, sizeField);
    // The size field is the 4 bytes just before the samples, which holds for a new header and for
    // one ContinueBody took over.
    if (!file_->Seek(static_cast<int64_t>(chunks_.dataOffset) - 4, ovix::kSeekBegin) ||
        !WriteAll(file_, value, 4))
        return result::kInvalidFile;
    return result::kOk;
}

// Passes the same tag test CreateBody uses, so both agree on which codings need a codec.
uint32_t CStreamFormat_WAV::CheckWriteFormat(const SAudioFormat* wanted, SAudioFormat* nearest) {
    return CheckContainerWriteFormat(registry_, target_, kName, true, "WAV", &StoredAsPcm, wanted,
                                     nearest);
}

// ---- factory --------------------------------------------------------------------------------

IStreamFormatFactory* CreateWavFormatFactoryFor(IFactory* registry) {
    // Answers null both without a registry and when memory runs out; nothing has been registered
    // in either case.
    if (registry == nullptr) return nullptr;
    auto* factory = new (std::nothrow) CStreamFormatFactory_WAV(registry);
    if (factory == nullptr) return nullptr;
    const uint32_t riff = FourCC("RIFF");
    registry->RegisterFormatId(&riff, factory);
    // The wave codecs are registered for each extension separately, so both spellings offer the
    // same codings.
    for (const char* extension : {"WAV", "WAVE"}) {
        registry->RegisterExtension(extension, factory);
        RegisterWaveCodecs(registry, extension);
    }
    return factory;
}

IStreamFormatFactory* CreateWavFormatFactory() {
    return CreateWavFormatFactoryFor(LibraryFactory());
}

}  // namespace ovix::OVIX_SFX_NS
