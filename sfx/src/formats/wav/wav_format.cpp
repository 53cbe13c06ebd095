// The WAV stream format: RIFF chunk walk, sample delivery and writing.
#include "formats/wav/wav_format.h"

#include <cstdio>
#include <cstring>

#include "core/cfactory.h"
#include "core/services.h"
#include "formats/pcm/pcm_content.h"
#include "formats/wav/pcm_format_options.h"
#include "formats/wav/pcm_reader.h"
#include "oxalib/memory.h"
#include "sfx/result.h"
#include "sfx/tag_keys.h"
#include "sfx/tag_reader.h"

namespace ovix::OVIX_SFX_NS {
namespace {

constexpr char kName[] = "FMT<wav>";

constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// {89896454-A38A-4B32-9516-D8D82515BA1C}: read as Microsoft ADPCM.
constexpr uint8_t kGuidMsAdpcmAlt[16] = {0x54, 0x64, 0x89, 0x89, 0x8A, 0xA3, 0x32, 0x4B,
                                         0x95, 0x16, 0xD8, 0xD8, 0x25, 0x15, 0xBA, 0x1C};

uint32_t Le32(const uint8_t* p) {
    return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void PutLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
constexpr uint32_t FourCC(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

bool IsStandardGuid(const uint8_t* guid, uint16_t tag) {
    return Le16(guid) == tag && guid[2] == 0 && guid[3] == 0 &&
           std::memcmp(guid + 2, kGuidTail, sizeof(kGuidTail)) == 0;
}
bool IsAdpcmGuid(const uint8_t* guid) {
    return IsStandardGuid(guid, 2) || std::memcmp(guid, kGuidMsAdpcmAlt, 16) == 0;
}

struct SInfoName {
    char id[5];
    const char* key;
};
constexpr SInfoName kInfoNames[] = {
    {"IART", "TNID__ARTIST"}, {"ICMT", "TNID__DESCRIPTION"}, {"ICOP", "TNID__COPYRIGHT"},
    {"ICRD", "TNID__DATE"},   {"IGNR", "TNID__GENRE"},       {"INAM", "TNID__TITLE"},
    {"IPRD", "TNID__ALBUM"},  {"ISBJ", "TNID__ALBUM"},       {"ITRK", "TNID__TRACKNUMBER"},
    {"IRTD", "TNID__RATING"},
};

const char* InfoKeyOf(const uint8_t* id) {
    for (const SInfoName& n : kInfoNames) {
        bool same = true;
        for (int i = 0; i < 4 && same; ++i) {
            unsigned char a = id[i], b = static_cast<unsigned char>(n.id[i]);
            if (a >= 'a' && a <= 'z') a = static_cast<unsigned char>(a - 32);
            same = a == b;
        }
        if (same) return n.key;
    }
    return nullptr;
}

const char* InfoIdOf(const char* key) {
    if (SameKey(key, "VENDOR") || SameKey(key, "ENCODER")) return "ISFT";
    for (const SInfoName& n : kInfoNames)
        if (SameKey(key, n.key)) return n.id;
    return nullptr;
}

// Bytes left in the stream from `position`; all when the size is unknown.
uint64_t BytesLeft(ovix::IFile* file, int64_t position) {
    const int64_t size = file->GetSize();
    if (size < 0 || position < 0) return UINT64_MAX;
    return size > position ? static_cast<uint64_t>(size - position) : 0;
}

bool WriteAll(ovix::IFile* file, const void* data, uint32_t bytes) {
    return file->Write(data, bytes) == bytes;
}

}  // namespace

// ---- construction ---------------------------------------------------------------------------

CStreamFormat_WAV::CStreamFormat_WAV(IFactory* registry)
    : CStreamFormat_Base(kName, registry), registry_(registry) {}

CStreamFormat_WAV::~CStreamFormat_WAV() {
    oxa::memory::aligned_free(rawFormat_);
    oxa::memory::aligned_free(pending_);
    oxa::memory::aligned_free(codecInfo_);
}

// ---- reading --------------------------------------------------------------------------------

uint32_t CStreamFormat_WAV::ReadList(uint32_t size, uint64_t streamLeft) {
    ovix::IFile* file = file_;
    uint8_t type[4];
    if (file->Read(type, 4) != 4) return result::kInvalidFile;
    const bool items = std::memcmp(type, "INFO", 4) == 0 || std::memcmp(type, "exif", 4) == 0;
    if (!items || size < 5) return result::kOk;
    // Every size below is checked against what is left of the list and of
    // the stream before anything is allocated or read.
    uint64_t consumed = 4;
    while (consumed < size) {
        uint8_t header[8];
        if (file->Read(header, 8) != 8) return result::kInvalidFile;
        const uint64_t itemSize = Le32(header + 4);
        const uint64_t even = (itemSize + 1) & ~uint64_t{1};
        if (itemSize < 1 || itemSize > size || even >= size || consumed + 8 + even > size) break;
        if (consumed + 8 + even > streamLeft) return result::kInvalidFile;  // a short read
        auto* block =
            static_cast<char*>(tags_->ReallocData(nullptr, static_cast<uint32_t>(even + 1)));
        if (block == nullptr) return result::kNoMemory;
        if (file->Read(block, static_cast<uint32_t>(even)) != even) {
            tags_->ReallocData(block, 0);
            return result::kInvalidFile;
        }
        block[even] = '\0';
        consumed += 8 + even;
        const char* key = InfoKeyOf(header);
        bool added;
        if (key != nullptr) {
            added = TagAddStringC(tags_, key, block, 0, kTagNameBorrowed | kTagDataHandedOver);
        } else {
            char id[5] = {};
            std::memcpy(id, header, 4);
            added = TagAddStringC(tags_, id, block, 0, kTagDataHandedOver);
        }
        // An empty text or key is not taken: the block is still ours.
        if (!added) tags_->ReallocData(block, 0);
    }
    return result::kOk;
}

uint32_t CStreamFormat_WAV::WalkChunks() {
    ovix::IFile* file = file_;
    if (file->Tell() == 0) {
        uint8_t riff[12];
        if (file->Read(riff, 12) != 12) return result::kInvalidFile;
        if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
            return result::kUnsupportedFormat;
    }
    uint32_t unknown = 0;
    for (;;) {
        uint8_t header[8];
        if (file->Read(header, 8) != 8) return result::kOk;
        const uint32_t id = Le32(header);
        const uint32_t size = Le32(header + 4);
        if (id == 0) return result::kOk;
        const int64_t body = file->Tell();
        const uint64_t left = BytesLeft(file, body);
        switch (id) {
            case FourCC("ID3 "):
            case FourCC("id3 "):
                if ((openFlags_ & kOpenNoTags) == 0 && tags_ != nullptr) {
                    tags_->SetReplaceOnAdd(true);
                    STagGaplessInfo gapless = {};
                    ReadTagsAt(tags_, file, body, 0, (openFlags_ & kOpenNoPictures) != 0,
                               &info_.gain, &gapless, nullptr);
                    tags_->SetReplaceOnAdd(false);
                }
                if (!file->Seek(size, ovix::kSeekCurrent)) return result::kInvalidFile;
                break;
            case FourCC("fmt "): {
                // A body larger than any format record, or than the stream
                // holds, counts as a short read: it is skipped.
                bool complete = size <= kMaxFormatBody && size <= left &&
                                GrowBuffer(&rawFormat_, &rawCapacity_, size);
                if (complete) complete = file->Read(rawFormat_, size) == size;
                if (!complete) {
                    file->Seek(body + int64_t{size}, ovix::kSeekBegin);
                    break;
                }
                rawLength_ = size;
                std::memcpy(record_, rawFormat_, size < sizeof(record_) ? size : sizeof(record_));
                const uint16_t tag = Le16(record_);
                if (tag == kWaveFormatExtensible)
                    family_ = IsAdpcmGuid(record_ + 24) ? 1 : 2;
                else if (tag != 0)
                    family_ = 1;
                break;
            }
            case FourCC("JUNK"):
                file->Seek(size, ovix::kSeekCurrent);
                break;
            case FourCC("LIST"): {
                if ((openFlags_ & kOpenNoTags) == 0 && tags_ != nullptr) {
                    const uint32_t answer = ReadList(size, left);
                    if (answer != result::kOk) return answer;
                }
                file->Seek(body + int64_t{size}, ovix::kSeekBegin);
                break;
            }
            case FourCC("data"):
                dataSize_ = size;
                dataOffset_ = static_cast<uint64_t>(body);
                if (!file->IsSeekable() || left == UINT64_MAX || size >= left) return result::kOk;
                if (!file->Seek(size, ovix::kSeekCurrent)) return result::kOk;
                break;
            case FourCC("fact"): {
                uint8_t value[4] = {};
                const uint32_t got = file->Read(value, 4);
                factFrames_ = Le32(value);
                if (got != size) return result::kInvalidFile;
                break;
            }
            default:
                if (++unknown > kMaxUnknownChunks) return result::kUnsupportedFormat;
                if (!file->Seek(size, ovix::kSeekCurrent)) return result::kInvalidFile;
                break;
        }
        if ((size & 1) != 0) {
            uint8_t pad;
            if (file->Read(&pad, 1) != 1) return result::kInvalidFile;
            if (pad != 0 && !file->Seek(-1, ovix::kSeekCurrent)) return result::kInvalidFile;
        }
    }
}

uint32_t CStreamFormat_WAV::Open(const SStreamFormatRequest* request, uint32_t size) {
    uint32_t answer = plugin::CheckRequest(this, request, size);
    if (answer != result::kOk) return answer;
    answer = plugin::OpenSource(this, registry_, request->source, request->fileOrPath);
    if (answer != result::kOk) return answer;
    answer = OpenBody();
    if (answer != result::kOk) plugin::GiveUpFile(this);
    return answer;
}

uint32_t CStreamFormat_WAV::OpenBody() {
    if (WalkChunks() == result::kUnsupportedFormat) return result::kUnsupportedFormat;
    if (dataSize_ == 0 || dataOffset_ == 0 || (family_ != 1 && family_ != 2))
        return result::kUnsupportedFormat;
    file_->Seek(static_cast<int64_t>(dataOffset_), ovix::kSeekBegin);

    const uint16_t tag = Le16(record_);
    SAudioFormat f = kUnsetAudioFormat;
    f.sampleKind = kSampleKindSigned;
    f.channels = Le16(record_ + 2);
    f.bitsPerSample = Le16(record_ + 14);
    f.sampleRate = Le32(record_ + 4);
    f.channelMask = 0;
    if (f.bitsPerSample == 8) f.sampleKind = kSampleKindUnsigned;
    if (tag == kWaveFormatFloat) f.sampleKind = kSampleKindFloat;
    const bool extensible = tag == kWaveFormatExtensible;
    if (extensible) {
        if (IsStandardGuid(record_ + 24, kWaveFormatFloat)) f.sampleKind = kSampleKindFloat;
        const uint16_t valid = Le16(record_ + 18);
        if (valid != f.bitsPerSample) f.validBits = valid;
        f.channelMask = Le32(record_ + 20);
    }

    uint32_t codecId = 0;
    if (extensible) {
        if (IsAdpcmGuid(record_ + 24)) codecId = kWaveCodecMsAdpcm;
    } else if (tag == 2 || tag > 3) {
        codecId = tag;
    }

    SAudioFormat& delivered = info_.decoded;
    SAudioFormat& stored = info_.stored;
    int64_t length = -1;
    if (codecId != 0) {
        SCodecSetup setup = {};
        setup.channels = Le16(record_ + 2);
        setup.blockAlign = Le16(record_ + 12);
        setup.framesPerBlock = rawLength_ >= 20 ? Le16(rawFormat_ + 18) : 0;
        setup.container = "WAV";
        setup.formatData = rawFormat_;
        setup.formatDataSize = rawLength_;
        setup.encode = 0;
        setup.quality = 0;
        codec_ = CreateCodec("WAV", codecId, &setup);
        if (codec_ == nullptr) return result::kCodecNotFound;
        codecInfo_ =
            static_cast<SCodecInfo*>(oxa::memory::aligned_allocate(sizeof(SCodecInfo), 16));
        if (codecInfo_ == nullptr) return result::kNoMemory;
        std::memset(codecInfo_, 0, sizeof(SCodecInfo));
        codec_->GetInfo(codecInfo_, sizeof(SCodecInfo));
        if (codecInfo_->decodeBlockBytes == 0 || codecInfo_->decodeFramesPerBlock == 0 ||
            codecInfo_->decodeOutBits != 16)
            return result::kUnsupportedFormat;
        length = static_cast<int64_t>(dataSize_ / codecInfo_->decodeBlockBytes) *
                 codecInfo_->decodeFramesPerBlock;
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
        pcmFrameBytes_ = f.channels * f.bitsPerSample / 8;
        if (file_->IsSeekable() && dataSize_ < 0xFFFFFF2Du) length = dataSize_ / pcmFrameBytes_;
        if ((openFlags_ & kOpenDescribeOnly) == 0 && f.bitsPerSample == 16 && f.channels == 2 &&
            f.sampleKind == kSampleKindSigned && ProbeDtsInPcm(file_)) {
            SetName("FMT<dts>");
            return result::kUnsupportedFormat;
        }
        if (f.bitsPerSample > 16 && f.sampleKind == kSampleKindSigned && ProbeDop(file_, &f)) {
            SetName("FMT<dop>");
            stored.bitsPerSample = 1;
            stored.validBits = 0;
            stored.sampleRate = f.sampleRate * 16;
            NormalizeAudioFormat(&stored, nullptr);
        }
    }
    delivered.totalFrames = length;
    if ((openFlags_ & kOpenDescribeOnly) == 0) SetupConverter(&converter_, &delivered);

    const uint32_t inBits = codecInfo_ != nullptr   ? codecInfo_->decodeInBits
                            : stored.validBits != 0 ? stored.validBits
                                                    : stored.bitsPerSample;
    info_.bitRate = stored.sampleRate * stored.channels * inBits;
    if (codecInfo_ != nullptr) delivered.blockAlign *= codecInfo_->decodeFramesPerBlock;
    plugin::SetTotalFrames(this, length);
    plugin::ResetStatus(this, 0);
    return result::kOk;
}

uint32_t CStreamFormat_WAV::Read(SStreamReadRequest* request) {
    if (writing_) return 0;
    const SPcmReadSource source = {file_,       codec_,  codecInfo_,
                                   &converter_, nullptr, "WAV: failed to allocate read buffer"};
    return ReadPcmFrames(this, info_.decoded, source, &buffers_, request);
}

uint32_t CStreamFormat_WAV::Seek(int64_t frame, int64_t*) {
    if (file_ == nullptr || frame < 0) return 0;
    uint64_t offset;
    if (codec_ != nullptr && codecInfo_ != nullptr) {
        offset = dataOffset_ + static_cast<uint64_t>(frame) / codecInfo_->decodeFramesPerBlock *
                                   codecInfo_->decodeBlockBytes;
    } else {
        // The stored PCM frame: a DoP stream's source format says 1 bit, its
        // frames in the file are the PCM carrier's.
        offset = dataOffset_ + static_cast<uint64_t>(frame) * pcmFrameBytes_;
    }
    if (offset > static_cast<uint64_t>(INT64_MAX)) return 0;
    return file_->Seek(static_cast<int64_t>(offset), ovix::kSeekBegin) ? 1 : 0;
}

// ---- writing --------------------------------------------------------------------------------

uint32_t CStreamFormat_WAV::Create(const SStreamFormatRequest* request, uint32_t size) {
    uint32_t answer = plugin::CheckRequest(this, request, size);
    if (answer != result::kOk) return answer;
    if (request->fileOrPath == nullptr || request->target == nullptr) return result::kBadArgument;
    target_ = *request->target;
    NormalizeAudioFormat(&target_.format, nullptr);
    // A frame must have bytes: Write counts positions in whole frames.
    if (target_.format.channels * target_.format.bitsPerSample / 8 == 0)
        return result::kBadArgument;
    answer = plugin::CreateTarget(this, registry_, request->source, request->fileOrPath);
    if (answer != result::kOk) return answer;
    answer = CreateBody();
    if (answer != result::kOk) plugin::GiveUpFile(this);
    return answer;
}

uint32_t CStreamFormat_WAV::CreateBody() {
    ovix::IFile* file = file_;
    writing_ = true;
    info_.decoded = target_.format;
    NormalizeAudioFormat(&info_.decoded, nullptr);
    if (info_.decoded.bitsPerSample == 8) info_.decoded.sampleKind = kSampleKindUnsigned;

    SWaveFormatDescriptor d;
    MakeWaveFormat(&d, &target_.format);

    SStreamFormatOptions options = ReadFormatOptions(target_, kName);
    if (!SameKey(options.name, kName)) return result::kBadArgument;
    if (options.quality < 1) options.quality = 1;
    if (options.quality > 100) options.quality = 100;
    const uint32_t tag = options.coding;
    const bool useCodec = tag != 0 && tag != 1 && tag != 3 && tag != kWaveFormatExtensible;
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
        d.formatTag = static_cast<uint16_t>(tag);
        codec_ = CreateCodec("WAV", tag, &setup);
        if (codec_ == nullptr) return result::kCodecNotFound;
        codecInfo_ =
            static_cast<SCodecInfo*>(oxa::memory::aligned_allocate(sizeof(SCodecInfo), 16));
        if (codecInfo_ == nullptr) return result::kNoMemory;
        std::memset(codecInfo_, 0, sizeof(SCodecInfo));
        codec_->GetInfo(codecInfo_, sizeof(SCodecInfo));
        if (codecInfo_->encodeInBits != target_.format.bitsPerSample) {
            char text[256];
            std::snprintf(text, sizeof(text),
                          "Codec: [%s] accepts %dbit input sample size only!\nUser specified: "
                          "%dbit sized samples instead.",
                          codecInfo_->name != nullptr ? codecInfo_->name : "",
                          static_cast<int>(codecInfo_->encodeInBits),
                          static_cast<int>(target_.format.bitsPerSample));
            return Fail(result::kBadSampleSize, text);
        }
        if (codecInfo_->encodeFramesPerBlock == 0 || codecInfo_->encodeBlockBytes == 0)
            return result::kUnsupportedFormat;
        d.blockAlign = static_cast<uint16_t>(codecInfo_->encodeBlockAlign);
        d.validBitsPerSample = static_cast<uint16_t>(codecInfo_->encodeFramesPerBlock);
        d.bitsPerSample = static_cast<uint16_t>(codecInfo_->encodeOutBits);
        d.averageBytesPerSecond = d.samplesPerSecond * d.blockAlign / d.validBitsPerSample;
        d.extensionSize = static_cast<uint16_t>(codecInfo_->extensionSize);
    }
    std::memcpy(record_, &d, sizeof(record_));

    uint8_t head[12];
    std::memcpy(head, "RIFF", 4);
    PutLe32(head + 4, 0xFFFFFFF7u);
    std::memcpy(head + 8, "WAVE", 4);
    if (!WriteAll(file, head, 12)) return result::kInvalidFile;

    uint8_t chunk[8];
    std::memcpy(chunk, "fmt ", 4);
    PutLe32(chunk + 4, 18u + d.extensionSize);
    if (!WriteAll(file, chunk, 8)) return result::kInvalidFile;
    if (useCodec) {
        if (!WriteAll(file, &d, 18)) return result::kInvalidFile;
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
        if (!WriteAll(file, &d, 18u + d.extensionSize)) return result::kInvalidFile;
    }
    if (useCodec) {
        std::memcpy(chunk, "fact", 4);
        PutLe32(chunk + 4, 4);
        uint8_t value[4];
        PutLe32(value, factFrames_);
        if (!WriteAll(file, chunk, 8) || !WriteAll(file, value, 4)) return result::kInvalidFile;
        factEnd_ = file->Tell();
    }
    if (tags_ != nullptr && tags_->GetCount() != 0) {
        const uint32_t answer = WriteInfoList();
        if (answer != result::kOk) return answer;
    }
    const int64_t here = file->Tell();
    if (here < 0) return result::kInvalidFile;
    dataOffset_ = static_cast<uint64_t>(here) + 8;
    std::memcpy(chunk, "data", 4);
    PutLe32(chunk + 4, 0xFFFFFFFFu - static_cast<uint32_t>(dataOffset_));
    if (!WriteAll(file, chunk, 8)) return result::kInvalidFile;
    dataSize_ = 0;
    plugin::ResetStatus(this, 1);
    return result::kOk;
}

uint32_t CStreamFormat_WAV::WriteInfoList() {
    ovix::IFile* file = file_;
    const int64_t start = file->Tell();
    if (start < 0) return result::kInvalidFile;
    uint8_t head[12];
    std::memcpy(head, "LIST", 4);
    PutLe32(head + 4, 0);
    std::memcpy(head + 8, "INFO", 4);
    if (!WriteAll(file, head, 12)) return result::kInvalidFile;
    for (bool more = tags_->First(); more; more = tags_->Next()) {
        const STagItem* item = tags_->Current();
        if (item == nullptr || item->kind != kTagKindText || item->data == nullptr) continue;
        const char* id = InfoIdOf(item->name);
        if (id == nullptr) continue;
        const auto* text = static_cast<const char*>(item->data);
        const uint32_t length = static_cast<uint32_t>(strnlen(text, item->size));
        uint8_t itemHead[8];
        std::memcpy(itemHead, id, 4);
        PutLe32(itemHead + 4, length + 1);
        const uint8_t zeros[2] = {0, 0};
        if (!WriteAll(file, itemHead, 8) || !WriteAll(file, text, length) ||
            !WriteAll(file, zeros, ((length + 1) & 1) != 0 ? 2 : 1))
            return result::kInvalidFile;
    }
    const int64_t end = file->Tell();
    if (end < 0 || !file->Seek(start, ovix::kSeekBegin)) return result::kInvalidFile;
    PutLe32(head + 4, static_cast<uint32_t>(end - start - 8));
    if (!WriteAll(file, head, 8)) return result::kInvalidFile;
    if (!file->Seek(end, ovix::kSeekBegin)) return result::kInvalidFile;
    return result::kOk;
}

bool CStreamFormat_WAV::EncodeBlocks(const uint8_t* pcm, uint32_t bytes) {
    const SCodecInfo& info = *codecInfo_;
    const uint32_t blockPcm =
        info.encodeFramesPerBlock * target_.format.channels * (info.encodeInBits / 8);
    if (blockPcm == 0) return false;
    const uint32_t blocks = bytes / blockPcm;
    if (blocks == 0) return true;
    const uint64_t coded = uint64_t{blocks} * info.encodeBlockBytes;
    if (!GrowBuffer(&buffers_.coded, &buffers_.codedCapacity, coded)) return false;
    const uint32_t n = codec_->Encode(buffers_.coded, pcm, static_cast<uint32_t>(coded));
    dataSize_ += file_->Write(buffers_.coded, n);
    factFrames_ += info.encodeFramesPerBlock * blocks;
    return true;
}

uint32_t CStreamFormat_WAV::Write(const void* data, uint32_t bytes) {
    if (!writing_ || file_ == nullptr || data == nullptr) return 0;
    const auto* in = static_cast<const uint8_t*>(data);
    if (codec_ == nullptr || codecInfo_ == nullptr) {
        dataSize_ += file_->Write(in, bytes);
    } else if (codecInfo_->wholeBlocks != 0) {
        const uint32_t blockBytes = target_.format.channels * target_.format.bitsPerSample / 8 *
                                    codecInfo_->encodeFramesPerBlock;
        if (blockBytes == 0 ||
            !GrowBuffer(&pending_, &pendingCapacity_, uint64_t{pendingFill_} + bytes))
            return 0;
        std::memcpy(pending_ + pendingFill_, in, bytes);
        pendingFill_ += bytes;
        if (pendingFill_ >= blockBytes) {
            const uint32_t whole = pendingFill_ / blockBytes * blockBytes;
            if (!EncodeBlocks(pending_, whole)) return 0;
            std::memmove(pending_, pending_ + whole, pendingFill_ - whole);
            pendingFill_ -= whole;
        }
    } else {
        if (!EncodeBlocks(in, bytes)) return 0;
    }
    const uint32_t frameBytes = info_.decoded.channels * info_.decoded.bitsPerSample / 8;
    if (frameBytes != 0) plugin::AdvancePosition(this, bytes / frameBytes, true, false);
    return bytes;
}

uint32_t CStreamFormat_WAV::Finalize() {
    if (file_ == nullptr) return result::kInvalidFile;
    if (!writing_) return result::kAlreadyRegistered;
    const uint32_t sizeField = dataSize_ <= 0xFFFFFFFFu
                                   ? static_cast<uint32_t>(dataSize_)
                                   : 0xFFFFFFFFu - static_cast<uint32_t>(dataOffset_);
    const uint32_t riffSize = sizeField + static_cast<uint32_t>(dataOffset_) - 8;
    uint8_t head[12];
    std::memcpy(head, "RIFF", 4);
    PutLe32(head + 4, riffSize);
    std::memcpy(head + 8, "WAVE", 4);
    if (!file_->Seek(0, ovix::kSeekBegin)) return result::kInvalidFile;
    if (!WriteAll(file_, head, 12)) return result::kInvalidFile;
    uint8_t value[4];
    if (factFrames_ != 0 && factEnd_ >= 4) {
        PutLe32(value, factFrames_);
        if (!file_->Seek(factEnd_ - 4, ovix::kSeekBegin) || !WriteAll(file_, value, 4))
            return result::kInvalidFile;
    }
    PutLe32(value, sizeField);
    if (!file_->Seek(static_cast<int64_t>(dataOffset_) - 4, ovix::kSeekBegin) ||
        !WriteAll(file_, value, 4))
        return result::kInvalidFile;
    return result::kOk;
}

uint32_t CStreamFormat_WAV::CheckWriteFormat(const SAudioFormat* wanted, SAudioFormat* nearest) {
    if (wanted == nullptr) return result::kBadArgument;
    const SStreamFormatOptions options = ReadFormatOptions(target_, kName);
    if (!SameKey(options.name, kName)) return result::kBadArgument;
    const uint32_t tag = options.coding;
    if (tag == 0 || tag == 1 || tag == 3 || tag == kWaveFormatExtensible) return result::kOk;
    return CheckCodecWriteFormat(registry_, "WAV", tag, wanted, nearest);
}

// ---- factory --------------------------------------------------------------------------------

IStreamFormat* CStreamFormatFactory_WAV::CreateFormat() {
    return new (std::nothrow) CStreamFormat_WAV(registry_);
}

IStreamFormatFactory* CreateWavFormatFactoryFor(IFactory* registry) {
    if (registry == nullptr) return nullptr;
    auto* factory = new (std::nothrow) CStreamFormatFactory_WAV(registry);
    if (factory == nullptr) return nullptr;
    const uint32_t riff = FourCC("RIFF");
    registry->RegisterFormatId(&riff, factory);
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
