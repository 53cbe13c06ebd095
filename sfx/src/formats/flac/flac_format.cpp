// FLAC reading and writing over libFLAC's stream decoder and encoder.
#include "formats/flac/flac_format.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "formats/base/file_adapter.h"
#include "formats/flac/flac_unpack.h"
#include "formats/pcm/pcm_content.h"
#include "formats/vorbis_comment/vorbis_comment.h"
#include "oxalib/byte_order.h"
#include "oxalib/memory.h"
#include "oxalib/text.h"
#include "resample/dsd_to_pcm.h"
#include "sfx/result.h"
#include "sfx/tag_item.h"

namespace ovix::OVIX_SFX_NS::plugin {

namespace {

CFormatPlugin g_plugin;

constexpr uint32_t kMaxRate = 1048575;
// Rates from which libFLAC's streamable-subset rule has to be switched off.
constexpr uint32_t kSubsetRateLimit = 384001;
constexpr uint32_t kPaddingBytes = 1234;
// How far past a leading ID3v2 tag the stream's start ("fLaC" or a frame
// sync) is searched for: libFLAC would otherwise scan a file of zeros to its end.
constexpr int64_t kSearchBytes = 1 << 20;

// The bytes of the ID3v2 tag at the file's position (header, body and
// footer), 0 without one; the position is kept.
int64_t LeadingId3v2Bytes(ovix::IFile* file) {
    const int64_t at = file->Tell();
    uint8_t h[10];
    const bool read = file->Read(h, sizeof h) == sizeof h;
    file->Seek(at, ovix::kSeekBegin);
    if (!read || std::memcmp(h, "ID3", 3) != 0 || ((h[6] | h[7] | h[8] | h[9]) & 0x80) != 0)
        return 0;
    const int64_t body = int64_t{h[6]} << 21 | int64_t{h[7]} << 14 | int64_t{h[8]} << 7 | h[9];
    return 10 + body + ((h[5] & 0x10) != 0 ? 10 : 0);
}

// ---- the length of a stream whose encoder never finished ------------------------------------

// How far back from the end a frame header is looked for when the stream
// information's maximum frame size is unknown.
constexpr int64_t kTailBytes = 64 << 10;
// The most it looks back at: two of the largest frames the format allows
// (65,535 samples of eight 32-bit channels), whatever a damaged stream
// information names.
constexpr int64_t kTailLimitBytes = 2 * (int64_t{65535} * 8 * 4 + 64);

uint8_t FrameHeaderCrc8(const uint8_t* p, size_t n) {
    uint8_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b)
            crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

uint16_t FrameCrc16Step(uint16_t crc, uint8_t byte) {
    crc ^= static_cast<uint16_t>(byte << 8);
    for (int b = 0; b < 8; ++b)
        crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
    return crc;
}

struct STailFrame {
    uint64_t firstSample = 0;
    uint32_t blockSize = 0;
};

// The frame header at p (n bytes to the buffer's end) if it is one: its
// sync, reserved bits and CRC-8 hold and its fields agree with the stream
// information. A chance match inside coded audio passes all of that rarely.
bool ParseFrameHeader(const uint8_t* p, size_t n, const FLAC__StreamMetadata_StreamInfo& si,
                      STailFrame* out) {
    if (n < 6 || p[0] != 0xFF || (p[1] & 0xFE) != 0xF8 || (p[3] & 0x01) != 0) return false;
    const bool variable = (p[1] & 0x01) != 0;
    const uint32_t sizeCode = p[2] >> 4, rateCode = p[2] & 0x0F;
    const uint32_t channelCode = p[3] >> 4, bitsCode = (p[3] >> 1) & 0x07;
    if (sizeCode == 0 || rateCode == 15 || channelCode > 10 || bitsCode == 3) return false;
    const uint32_t channels = channelCode < 8 ? channelCode + 1 : 2;
    if (channels != si.channels) return false;
    static constexpr uint32_t kBits[8] = {0, 8, 12, 0, 16, 20, 24, 32};
    if (bitsCode != 0 && kBits[bitsCode] != si.bits_per_sample) return false;
    // The coded number: one to seven bytes, UTF-8 style.
    size_t at = 4;
    uint64_t number = p[at];
    int more = 0;
    if ((number & 0x80) == 0) {
        more = 0;
    } else if ((number & 0xE0) == 0xC0) {
        number &= 0x1F, more = 1;
    } else if ((number & 0xF0) == 0xE0) {
        number &= 0x0F, more = 2;
    } else if ((number & 0xF8) == 0xF0) {
        number &= 0x07, more = 3;
    } else if ((number & 0xFC) == 0xF8) {
        number &= 0x03, more = 4;
    } else if ((number & 0xFE) == 0xFC) {
        number &= 0x01, more = 5;
    } else if (number == 0xFE && variable) {
        number = 0, more = 6;
    } else {
        return false;
    }
    if (!variable && more > 5) return false;
    ++at;
    for (int i = 0; i < more; ++i, ++at) {
        if (at >= n || (p[at] & 0xC0) != 0x80) return false;
        number = number << 6 | (p[at] & 0x3F);
    }
    uint32_t blockSize = 0;
    if (sizeCode == 1) {
        blockSize = 192;
    } else if (sizeCode <= 5) {
        blockSize = 576u << (sizeCode - 2);
    } else if (sizeCode == 6) {
        if (at + 1 > n) return false;
        blockSize = p[at] + 1u, at += 1;
    } else if (sizeCode == 7) {
        if (at + 2 > n) return false;
        blockSize = (uint32_t{p[at]} << 8 | p[at + 1]) + 1u, at += 2;
    } else {
        blockSize = 256u << (sizeCode - 8);
    }
    uint32_t rate = 0;
    static constexpr uint32_t kRates[12] = {0,     88200, 176400, 192000, 8000,  16000,
                                            22050, 24000, 32000,  44100,  48000, 96000};
    if (rateCode < 12) {
        rate = kRates[rateCode];
    } else {
        const size_t extra = rateCode == 12 ? 1 : 2;
        if (at + extra > n) return false;
        const uint32_t v = extra == 1 ? p[at] : uint32_t{p[at]} << 8 | p[at + 1];
        rate = rateCode == 12 ? v * 1000 : rateCode == 13 ? v : v * 10;
        at += extra;
    }
    if (rate != 0 && rate != si.sample_rate) return false;
    if (blockSize > si.max_blocksize) return false;
    if (at + 1 > n || FrameHeaderCrc8(p, at) != p[at]) return false;
    if (variable) {
        out->firstSample = number;
    } else {
        // A fixed-size stream numbers its frames; every frame but the last
        // holds the stream's block size.
        const uint32_t nominal =
            si.min_blocksize == si.max_blocksize ? si.max_blocksize : blockSize;
        out->firstSample = number * nominal;
    }
    out->blockSize = blockSize;
    return true;
}

// The stream's length from its last whole frame, 0 when none is found:
// for a file whose encoder was stopped before it wrote the total. Frames
// are searched backwards from the end, from `audioStart` on; a frame counts
// when its CRC-16 holds up to the end, the next header found or an ID3v1
// tag, so a frame cut in half is passed over as the decoder passes it. The
// file's position is kept.
int64_t TotalFromLastFrame(ovix::IFile* file, int64_t audioStart,
                           const FLAC__StreamMetadata_StreamInfo& si) {
    const int64_t size = file_adapter::Size(file);
    const int64_t kept = file->Tell();
    if (size <= audioStart || audioStart < 0 || kept < 0) return 0;
    const int64_t window = si.max_framesize != 0
                               ? std::min(2 * int64_t{si.max_framesize} + 32, kTailLimitBytes)
                               : kTailBytes;
    const int64_t from = std::max(audioStart, size - window);
    std::vector<uint8_t> tail(static_cast<size_t>(size - from));
    const bool read = file->Seek(from, ovix::kSeekBegin) &&
                      file_adapter::Read(file, tail.data(), tail.size()) == tail.size();
    file->Seek(kept, ovix::kSeekBegin);
    if (!read) return 0;
    const size_t n = tail.size();
    // Where a frame may end: the file's end, an ID3v1 tag, the headers found
    // after it. A frame is checked against the nearest few, so that a chance
    // match inside a later frame does not hide its end.
    std::vector<size_t> ends = {n};
    if (n >= 128 && std::memcmp(&tail[n - 128], "TAG", 3) == 0) ends.push_back(n - 128);
    constexpr size_t kEndsChecked = 4;
    constexpr int kMaxCandidates = 64;
    int candidates = 0;
    for (size_t i = n; i-- > 0 && candidates < kMaxCandidates;) {
        STailFrame frame;
        if (tail[i] != 0xFF || !ParseFrameHeader(&tail[i], n - i, si, &frame)) continue;
        ++candidates;
        std::vector<size_t> nearest = ends;
        std::sort(nearest.begin(), nearest.end());
        if (nearest.size() > kEndsChecked) nearest.resize(kEndsChecked);
        uint16_t crc = 0;
        size_t at = i;
        for (const size_t end : nearest) {
            if (end < i + 8) continue;
            for (; at < end - 2; ++at) crc = FrameCrc16Step(crc, tail[at]);
            if (crc == (uint16_t{tail[end - 2]} << 8 | tail[end - 1]))
                return static_cast<int64_t>(frame.firstSample + frame.blockSize);
        }
        ends.push_back(i);
    }
    return 0;
}

CStreamFormat_FLAC* Self(void* client) { return static_cast<CStreamFormat_FLAC*>(client); }

// ---- decoder callbacks ----------------------------------------------------------------------

FLAC__StreamDecoderReadStatus DecoderRead(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                          size_t* bytes, void* client) {
    CStreamFormat_FLAC* self = Self(client);
    if (self == nullptr || bytes == nullptr || *bytes == 0 || self->GetFile() == nullptr)
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    const uint32_t want =
        *bytes > file_adapter::kMaxRead ? file_adapter::kMaxRead : static_cast<uint32_t>(*bytes);
    const uint32_t got = file_adapter::Read(self->GetFile(), buffer, want);
    *bytes = got;
    if (!self->TakeSearchBytes(got)) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    return got < want ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                      : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus DecoderSeek(const FLAC__StreamDecoder*, FLAC__uint64 offset,
                                          void* client) {
    CStreamFormat_FLAC* self = Self(client);
    if (self == nullptr || self->GetFile() == nullptr)
        return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    ovix::IFile* file = self->GetFile();
    if (!file->IsSeekable()) return FLAC__STREAM_DECODER_SEEK_STATUS_UNSUPPORTED;
    return file_adapter::Seek(file, static_cast<int64_t>(offset), SEEK_SET)
               ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
               : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus DecoderTell(const FLAC__StreamDecoder*, FLAC__uint64* offset,
                                          void* client) {
    CStreamFormat_FLAC* self = Self(client);
    if (self == nullptr || self->GetFile() == nullptr)
        return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
    const int64_t at = file_adapter::Tell(self->GetFile());
    if (at < 0) return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
    *offset = static_cast<FLAC__uint64>(at);
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus DecoderLength(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                              void* client) {
    CStreamFormat_FLAC* self = Self(client);
    if (self == nullptr || self->GetFile() == nullptr)
        return FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
    const int64_t size = file_adapter::Size(self->GetFile());
    // An unknown size would otherwise reach libFLAC's seek search as 2^64 - 1.
    if (size < 0) return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;
    *length = static_cast<FLAC__uint64>(size);
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool DecoderEof(const FLAC__StreamDecoder*, void* client) {
    CStreamFormat_FLAC* self = Self(client);
    if (self == nullptr || self->GetFile() == nullptr) return true;
    return self->GetFile()->IsEof();
}

FLAC__StreamDecoderWriteStatus DecoderWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                            const FLAC__int32* const buffer[], void* client) {
    CStreamFormat_FLAC* self = Self(client);
    if (self == nullptr) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    return static_cast<FLAC__StreamDecoderWriteStatus>(self->OnWrite(frame, buffer));
}

void DecoderMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata,
                     void* client) {
    CStreamFormat_FLAC* self = Self(client);
    if (self != nullptr && metadata != nullptr) self->OnMetadata(metadata);
}

void DecoderError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client) {
    if (CStreamFormat_FLAC* self = Self(client)) self->OnDecodeError();
}

// ---- encoder callbacks ----------------------------------------------------------------------

FLAC__StreamEncoderWriteStatus EncoderWrite(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                            size_t bytes, uint32_t, uint32_t, void* client) {
    CStreamFormat_FLAC* self = Self(client);
    if (self == nullptr || self->GetFile() == nullptr)
        return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    size_t done = 0;
    while (done < bytes) {
        const size_t chunk = bytes - done > 0x40000000u ? 0x40000000u : bytes - done;
        const uint32_t wrote = self->GetFile()->Write(buffer + done, static_cast<uint32_t>(chunk));
        if (wrote != chunk) return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
        done += chunk;
    }
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus EncoderSeek(const FLAC__StreamEncoder*, FLAC__uint64 offset,
                                          void* client) {
    CStreamFormat_FLAC* self = Self(client);
    if (self == nullptr || self->GetFile() == nullptr)
        return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    ovix::IFile* file = self->GetFile();
    if (!file->IsSeekable()) return FLAC__STREAM_ENCODER_SEEK_STATUS_UNSUPPORTED;
    return file_adapter::Seek(file, static_cast<int64_t>(offset), SEEK_SET)
               ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
               : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
}

FLAC__StreamEncoderTellStatus EncoderTell(const FLAC__StreamEncoder*, FLAC__uint64* offset,
                                          void* client) {
    CStreamFormat_FLAC* self = Self(client);
    const int64_t at = self != nullptr ? file_adapter::Tell(self->GetFile()) : 0;
    *offset = at < 0 ? 0 : static_cast<FLAC__uint64>(at);
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

// The nearest acceptable width: 8, 16, 24 or 32.
uint16_t NearestBits(uint32_t bits) {
    if (bits > 32) return 32;
    static constexpr uint16_t kCandidates[] = {8, 16, 24, 32};
    return NearestSampleWidth(bits, kCandidates, std::size(kCandidates));
}

uint32_t CheckFlacFormat(const SAudioFormat* wanted, SAudioFormat* nearest) {
    if (wanted == nullptr) return result::kBadArgument;
    const uint32_t bits = wanted->bitsPerSample;
    if (wanted->sampleKind == kSampleKindSigned &&
        (bits == 8 || bits == 16 || bits == 24 || bits == 32) && wanted->channels >= 1 &&
        wanted->channels <= 8 && wanted->sampleRate >= 1 && wanted->sampleRate <= kMaxRate)
        return result::kOk;
    if (nearest != nullptr) {
        SAudioFormat n = *wanted;
        n.sampleKind = kSampleKindSigned;
        n.bitsPerSample = NearestBits(bits);
        n.validBits = 0;
        n.channels = n.channels < 1 ? 1 : (n.channels > 8 ? 8 : n.channels);
        n.sampleRate = n.sampleRate < 1 ? 1 : (n.sampleRate > kMaxRate ? kMaxRate : n.sampleRate);
        NormalizeAudioFormat(nearest, &n);
    }
    return result::kUnsupportedFormat;
}

}  // namespace

// ---- construction ---------------------------------------------------------------------------

CStreamFormat_FLAC::CStreamFormat_FLAC(IFactory* registry)
    : CStreamFormat_Base(kFlacFormatKey, registry) {}

CStreamFormat_FLAC::~CStreamFormat_FLAC() {
    // Freed in the order the format has always used (the metadata the encoder borrows, then the
    // decoder and the encoder), not in the members' reverse order.
    DeleteMetadata();
    decoder_.reset();
    encoder_.reset();
    FreeWriteBuffers();
    dsd_.reset();
}

void CStreamFormat_FLAC::DeleteMetadata() {
    comments_.reset();
    padding_.reset();
}

void CStreamFormat_FLAC::FreeWriteBuffers() {
    if (channelBuffers_ != nullptr) {
        for (uint32_t c = 0; c < channelCount_; ++c)
            if (channelBuffers_[c] != nullptr) oxa::memory::aligned_free(channelBuffers_[c]);
        oxa::memory::aligned_free(channelBuffers_);
    }
    channelBuffers_ = nullptr;
    channelCount_ = 0;
    channelCapacity_ = 0;
}

// ---- reading --------------------------------------------------------------------------------

uint32_t CStreamFormat_FLAC::Open(const SStreamFormatRequest* request, uint32_t size) {
    auto refuse = [this] {
        // One decoder per format: a second Open would lose the first one's state.
        return decoder_ != nullptr || encoder_ != nullptr ? result::kNameExists : result::kOk;
    };
    // The decoder of a failed open stays (the destructor frees it).
    return OpenFromSource(
        request, size, refuse, [&] { return OpenBody(request); }, &NothingToUndo);
}

uint32_t CStreamFormat_FLAC::OpenBody(const SStreamFormatRequest* request) {
    selector_ = request->selector;
    decoder_.reset(FLAC__stream_decoder_new());
    if (decoder_ == nullptr)
        return Fail(result::kNoMemory, "FLAC: failed FLAC__stream_decoder_new() no memory?");
    FLAC__stream_decoder_set_md5_checking(decoder_.get(), false);
    if ((openFlags_ & kOpenNoTags) == 0) {
        FLAC__stream_decoder_set_metadata_respond(decoder_.get(),
                                                  FLAC__METADATA_TYPE_VORBIS_COMMENT);
        if ((openFlags_ & kOpenNoPictures) == 0)
            FLAC__stream_decoder_set_metadata_respond(decoder_.get(), FLAC__METADATA_TYPE_PICTURE);
    }
    handler_ = Handler::kPcm;
    if (FLAC__stream_decoder_init_stream(decoder_.get(), DecoderRead, DecoderSeek, DecoderTell,
                                         DecoderLength, DecoderEof, DecoderWrite, DecoderMetadata,
                                         DecoderError, this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return Fail(result::kNoMemory,
                    "FLAC: failed FLAC__stream_decoder_init_stream() no memory?");

    info_.decoded.channels = 0;
    info_.decoded.bitsPerSample = 0;
    info_.decoded.channelMask = 0;
    info_.decoded.totalFrames = 0;
    maxBlockBytes_ = 0;
    kept_.clear();
    keptNext_ = 0;
    replayKept_ = false;
    atKeptStart_ = !file_->IsSeekable();
    searchBudget_ = file_->IsSeekable() ? kSearchBytes + LeadingId3v2Bytes(file_) : -1;
    FLAC__stream_decoder_process_until_end_of_metadata(decoder_.get());
    searchBudget_ = -1;
    // A recording cut off before its encoder finished announces no total;
    // its last whole frame tells how long it is.
    FLAC__uint64 audioStart = 0;
    const bool placed = FLAC__stream_decoder_get_decode_position(decoder_.get(), &audioStart);
    audioStart_ = placed ? audioStart : 0;
    if (flacTotal_ == 0 && maxBlockBytes_ != 0 && file_->IsSeekable() && placed) {
        flacTotal_ = TotalFromLastFrame(file_, static_cast<int64_t>(audioStart), streamInfo_);
        if (flacTotal_ != 0) {
            SetTotalFrames(this, flacTotal_);
            info_.stored.totalFrames = flacTotal_;
        }
    }
    // A stream without a usable maximum block size could not be read in
    // blocks: it is refused like one of an unsupported layout.
    if (info_.decoded.channels == 0 || info_.decoded.bitsPerSample == 0 || maxBlockBytes_ == 0)
        return Fail(result::kUnsupportedFormat,
                    "FLAC: FLAC__stream_decoder_process_until_end_of_metadata() channels count or "
                    "sample bitsize of the stream not yet supported");

    if ((openFlags_ & kOpenDescribeOnly) == 0) RunProbe(Handler::kProbeDts, "FMT<dts>");
    // The DoP probe decodes a block; a stream that cannot carry DoP is not
    // decoded for it: in a describing open (the library's scan, a large play
    // list's entries) that decode would be most of the open's time.
    if (MayCarryDop() && RunProbe(Handler::kProbeDop, "FMT<dop>") &&
        !IsNativeDsdRate(openFlags_, dsdMultiple_)) {
        const uint32_t answer = SetUpDsd(request);
        if (answer != result::kOk) return answer;
        if (maxBlockBytes_ == 0)
            return Fail(result::kUnsupportedFormat, "FLAC: DSD blocks of no size");
    }

    ResetStatus(this, 0);
    pendingSeek_.store(0);
    info_.unitValue = kUnitValueCompressed;
    return result::kOk;
}

void CStreamFormat_FLAC::OnMetadata(const FLAC__StreamMetadata* metadata) {
    switch (metadata->type) {
        case FLAC__METADATA_TYPE_STREAMINFO: {
            const FLAC__StreamMetadata_StreamInfo& si = metadata->data.stream_info;
            searchBudget_ = -1;  // found: the metadata that follows may be large
            // Blocks of no frames cannot be: damaged stream information is
            // refused at open (no channels).
            if (si.min_blocksize == 0 || si.max_blocksize == 0) break;
            SAudioFormat& d = info_.decoded;
            d.sampleKind = kSampleKindSigned;
            d.sampleRate = si.sample_rate;
            d.channels = si.channels;
            uint32_t bits = si.bits_per_sample;
            if (bits == 12) bits = 16;
            if (bits == 20) bits = 32;
            d.bitsPerSample = static_cast<uint16_t>(bits);
            d.validBits = 0;
            NormalizeAudioFormat(&d, nullptr);
            flacRate_ = si.sample_rate;
            streamInfo_ = si;
            flacTotal_ = static_cast<int64_t>(si.total_samples);
            SetTotalFrames(this, flacTotal_);

            info_.stored = d;
            info_.stored.bitsPerSample = static_cast<uint16_t>(si.bits_per_sample);
            info_.stored.totalFrames = flacTotal_;
            NormalizeAudioFormat(&info_.stored, nullptr);
            const uint32_t storedBits =
                info_.stored.validBits != 0 ? info_.stored.validBits : info_.stored.bitsPerSample;
            info_.bitRate = si.sample_rate * si.channels * storedBits;

            if (selector_ == 0) {
                // Floats of the engine's sample width, as the plug-in block
                // announced it; a format made without the plug-in's start
                // takes the build's bus width.
                const uint32_t width = g_plugin.FloatWidth();
                d.sampleKind = kSampleKindFloat;
                d.bitsPerSample = static_cast<uint16_t>(
                    width == 32 || width == 64 ? width : sizeof(bus_sample_t) * 8);
                NormalizeAudioFormat(&d, nullptr);
            }
            maxBlockFrames_ = si.max_blocksize;
            maxBlockBytes_ = maxBlockFrames_ * d.channels * d.bitsPerSample / 8;
            d.blockAlign = maxBlockBytes_;
            break;
        }
        case FLAC__METADATA_TYPE_VORBIS_COMMENT: {
            const FLAC__StreamMetadata_VorbisComment& vc = metadata->data.vorbis_comment;
            if (vc.comments == nullptr) break;
            for (uint32_t i = 0; i < vc.num_comments; ++i) {
                const FLAC__StreamMetadata_VorbisComment_Entry& e = vc.comments[i];
                if (e.entry == nullptr) continue;
                AddVorbisComment(tags_, &info_.gain, reinterpret_cast<const char*>(e.entry),
                                 e.length, true);
            }
            break;
        }
        case FLAC__METADATA_TYPE_PICTURE: {
            const FLAC__StreamMetadata_Picture& p = metadata->data.picture;
            // File icons and the fish are not cover art.
            if (p.type == FLAC__STREAM_METADATA_PICTURE_TYPE_FILE_ICON_STANDARD ||
                p.type == FLAC__STREAM_METADATA_PICTURE_TYPE_FILE_ICON ||
                p.type == FLAC__STREAM_METADATA_PICTURE_TYPE_FISH)
                break;
            if (tags_ == nullptr || p.data == nullptr || p.data_length == 0) break;
            STagPicture picture = {};
            picture.type = static_cast<uint32_t>(p.type);
            picture.mime = p.mime_type;
            picture.description = nullptr;
            picture.width = p.width;
            picture.height = p.height;
            picture.depth = p.depth;
            picture.byte_count = p.data_length;
            picture.bytes = p.data;
            STagItem item = {};
            item.name = "TNID__PICTURE";
            item.kind = ::ovix::sfx::kTagKindPicture;
            item.data = &picture;
            item.size = sizeof(STagPicture);
            item.flags = ::ovix::sfx::kTagNameBorrowed;
            tags_->Add(&item);
            break;
        }
        default:
            break;
    }
}

void CStreamFormat_FLAC::OnDecodeError() {
    if (probing_) probeDamaged_ = true;
}

int CStreamFormat_FLAC::OnWrite(const FLAC__Frame* frame, const int32_t* const buffer[]) {
    if (frame == nullptr || buffer == nullptr) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    // libFLAC has turned frame numbers into sample numbers by now.
    const uint64_t first = frame->header.number.sample_number;
    const uint32_t frames = frame->header.blocksize;
    if (probing_) {
        probedSample_ = first + frames;
        probed_ = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    if (dropping_) {
        if (first + frames <= dropBefore_) return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        dropping_ = false;
        if (first > dropBefore_) {
            // A frame that holds the target was not there (damage): nothing
            // of the wrong place is delivered.
            dropMissed_ = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }
        const uint32_t skip = static_cast<uint32_t>(dropBefore_ - first);
        if (skip != 0) {
            const uint32_t channels = frame->header.channels;
            if (channels > FLAC__MAX_CHANNELS) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
            FLAC__Frame rest = *frame;
            rest.header.blocksize = frames - skip;
            rest.header.number.sample_number = dropBefore_;
            const int32_t* shifted[FLAC__MAX_CHANNELS] = {};
            for (uint32_t c = 0; c < channels; ++c) shifted[c] = buffer[c] + skip;
            return Deliver(&rest, shifted);
        }
    }
    if (keepingProbes_) {
        const uint32_t channels = frame->header.channels;
        if (channels > FLAC__MAX_CHANNELS) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        try {
            SKeptFrame& kept = kept_.emplace_back();
            kept.header = frame->header;
            kept.samples.resize(size_t{frames} * channels);
            for (uint32_t c = 0; c < channels; ++c)
                std::memcpy(kept.samples.data() + size_t{c} * frames, buffer[c],
                            size_t{frames} * sizeof(int32_t));
        } catch (const std::bad_alloc&) {
            // Without room the stream starts after the block, as it would
            // have without the keeping; nothing else of it is lost.
            kept_.clear();
            keepingProbes_ = false;
            atKeptStart_ = false;
        }
    }
    return Deliver(frame, buffer);
}

uint32_t CStreamFormat_FLAC::ReplayKept(uint32_t blockCount) {
    uint32_t given = 0;
    while (replayKept_ && keptNext_ < kept_.size() && given < blockCount &&
           filled_ + maxBlockBytes_ <= capacity_) {
        const SKeptFrame& kept = kept_[keptNext_++];
        FLAC__Frame frame{};
        frame.header = kept.header;
        const int32_t* channels[FLAC__MAX_CHANNELS] = {};
        for (uint32_t c = 0; c < kept.header.channels; ++c)
            channels[c] = kept.samples.data() + size_t{c} * kept.header.blocksize;
        Deliver(&frame, channels);
        ++given;
    }
    // Handed out, or no longer wanted (the first read came without a seek
    // to the start).
    if (!replayKept_ || keptNext_ == kept_.size()) {
        if (!kept_.empty()) std::vector<SKeptFrame>().swap(kept_);
        keptNext_ = 0;
        replayKept_ = false;
    }
    return given;
}

int CStreamFormat_FLAC::Deliver(const FLAC__Frame* frame, const int32_t* const buffer[]) {
    switch (handler_) {
        case Handler::kPcm:
            return UnpackPcm(frame, buffer);
        case Handler::kDsd:
            return ConvertDsd(frame, buffer);
        case Handler::kProbeDts:
            return ProbeDtsBlock(frame, buffer);
        case Handler::kProbeDop:
            return ProbeDopBlock(frame, buffer);
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
}

bool CStreamFormat_FLAC::TakeSearchBytes(uint32_t bytes) {
    if (searchBudget_ < 0) return true;
    searchBudget_ -= bytes;
    return searchBudget_ >= 0;
}

int CStreamFormat_FLAC::UnpackPcm(const FLAC__Frame* frame, const int32_t* const buffer[]) {
    if (destination_ == nullptr) return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    const uint32_t frames = frame->header.blocksize;
    const uint32_t channels = frame->header.channels;
    const uint32_t outBits = info_.decoded.bitsPerSample;
    const uint64_t bytes = uint64_t{frames} * channels * outBits / 8;
    if (filled_ + bytes > capacity_) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    // A block whose layout differs from the announced one would be read with
    // the wrong frame size.
    if (channels != info_.decoded.channels) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    uint8_t* out = destination_ + filled_;
    const uint32_t bits = frame->header.bits_per_sample;
    bool written = false;
    if (info_.decoded.sampleKind == kSampleKindFloat) {
        if (outBits == 32)
            written =
                UnpackFlacBlock(reinterpret_cast<float*>(out), buffer, bits, channels, frames);
        else if (outBits == 64)
            written =
                UnpackFlacBlock(reinterpret_cast<double*>(out), buffer, bits, channels, frames);
    } else {
        // Integers in place of floats hold the same values only while a
        // block is no wider than they are: a wider one ends the stream.
        if (source16_ && bits > 16) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        written = PackFlacBlockInt(out, buffer, bits, outBits, channels, frames);
    }
    // Never hand out bytes nobody wrote.
    if (!written) std::memset(out, 0, static_cast<size_t>(bytes));
    samplesWritten_ += frames * channels;
    filled_ += static_cast<uint32_t>(bytes);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

uint32_t CStreamFormat_FLAC::Read(SStreamReadRequest* request) {
    if (request == nullptr) return 0;
    request->delivered = 0;
    request->flags = 0;
    if (request->capacity == 0) return 0;
    if (decoder_ == nullptr || maxBlockBytes_ == 0 || request->buffer == nullptr) return 0;

    uint32_t blockCount = request->capacity / maxBlockBytes_;
    // Without room for one block nothing can be decoded; the pending seek
    // waits for a Read that can take what it decodes.
    if (blockCount == 0) {
        Fail(result::kSeekFailed, "FLAC:Read failed - buffer too small, blocks = 0");
        return 0;
    }
    destination_ = static_cast<uint8_t*>(request->buffer);
    capacity_ = blockCount * maxBlockBytes_;
    filled_ = 0;
    samplesWritten_ = 0;
    auto clear = [this] {
        destination_ = nullptr;
        capacity_ = 0;
        filled_ = 0;
        samplesWritten_ = 0;
    };

    const uint32_t sought = ApplyPendingSeek(this);
    if (sought == 0) {
        clear();
        return 0;
    }
    if (sought == 1) blockCount = (request->capacity - filled_) / maxBlockBytes_;
    // What the open's probes took from a stream that cannot seek comes first.
    atKeptStart_ = false;
    const uint32_t replayed = ReplayKept(blockCount);

    auto atEnd = [this] {
        const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder_.get());
        return state == FLAC__STREAM_DECODER_END_OF_STREAM ||
               state == FLAC__STREAM_DECODER_ABORTED ||
               state == FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR;
    };
    bool ended = false;
    // A block is decoded whenever one maximum block still fits.
    for (uint32_t done = replayed;
         !replayKept_ && done < blockCount && filled_ + maxBlockBytes_ <= capacity_;) {
        const uint32_t before = filled_;
        if (!FLAC__stream_decoder_process_single(decoder_.get())) {
            if (filled_ == 0) {
                clear();
                return 0;
            }
            ended = atEnd();
            break;
        }
        if (filled_ == before) {
            // A converted stream's end still holds the converter's delay.
            if (converting_ &&
                FLAC__stream_decoder_get_state(decoder_.get()) ==
                    FLAC__STREAM_DECODER_END_OF_STREAM &&
                FlushDsd(Status().currentFrame + filled_ / (info_.decoded.channels * 4u)) != 0) {
                ++done;
                continue;
            }
            if (atEnd())
                ended = true;
            else if (FLAC__stream_decoder_get_state(decoder_.get()) ==
                     FLAC__STREAM_DECODER_SEEK_ERROR)
                FLAC__stream_decoder_flush(decoder_.get());
            break;
        }
        ++done;
    }

    const uint32_t frameBytes = info_.decoded.channels * info_.decoded.bitsPerSample / 8;
    request->delivered = filled_;
    if (frameBytes != 0) AdvancePosition(this, filled_ / frameBytes, true, true);
    uint32_t flags = ended ? kReadEnd : 0;
    if (filled_ < request->capacity) {
        flags |= kReadShort;
        const SStreamFormatStatus s = Status();
        if (s.currentFrame == s.totalFrames) flags |= kReadEnd;
    }
    request->flags = flags;
    clear();
    return 1;
}

uint32_t CStreamFormat_FLAC::Seek(int64_t frame, int64_t* reached) {
    (void)reached;  // the reached frame is left as requested
    if (decoder_ == nullptr || frame < 0) return 0;
    // The start of a stream that cannot seek, where the decoder stands but
    // for the frames the probes took: those are handed out again.
    if (atKeptStart_ && frame == 0) {
        replayKept_ = true;
        keptNext_ = 0;
        return 1;
    }
    atKeptStart_ = false;
    replayKept_ = false;
    std::vector<SKeptFrame>().swap(kept_);
    keptNext_ = 0;
    uint64_t target = static_cast<uint64_t>(frame);
    if (converting_) {
        if (dsd_) dsd_->Reset();
        dsdFlushedBits_ = 0;
        // Positions of a converted stream count PCM frames; libFLAC counts
        // the FLAC stream's own samples.
        const uint32_t pcmRate = info_.decoded.sampleRate;
        if (pcmRate != 0)
            target =
                static_cast<uint64_t>(static_cast<unsigned __int128>(target) * flacRate_ / pcmRate);
    }
    if (FLAC__stream_decoder_seek_absolute(decoder_.get(), target)) return 1;
    if (FLAC__stream_decoder_get_state(decoder_.get()) != FLAC__STREAM_DECODER_SEEK_ERROR) return 0;
    // Reading on from wherever libFLAC's search left the decoder would hand
    // out another place's samples as the target's.
    filled_ = 0;
    samplesWritten_ = 0;
    if (SeekBySearch(target)) return 1;
    filled_ = 0;
    samplesWritten_ = 0;
    FLAC__stream_decoder_flush(decoder_.get());
    return 0;
}

bool CStreamFormat_FLAC::ProbeFrameAfter(uint64_t at, uint64_t* nextByte, uint64_t* nextSample) {
    if (!file_adapter::Seek(file_, static_cast<int64_t>(at), SEEK_SET) ||
        !FLAC__stream_decoder_flush(decoder_.get()))
        return false;
    probing_ = true;
    probed_ = false;
    // libFLAC passes a damaged frame with an error first; the next whole
    // one follows it. A few tries, then the probe counts as finding none.
    bool found = false;
    for (int tries = 0; tries < 4 && !found; ++tries) {
        probeDamaged_ = false;
        probed_ = false;
        if (!FLAC__stream_decoder_process_single(decoder_.get())) break;
        if (!probed_) break;  // the stream's end
        found = !probeDamaged_;
    }
    probing_ = false;
    FLAC__uint64 after = 0;
    if (!found || !FLAC__stream_decoder_get_decode_position(decoder_.get(), &after)) return false;
    *nextByte = after;
    *nextSample = probedSample_;
    return true;
}

bool CStreamFormat_FLAC::SeekBySearch(uint64_t target) {
    const int64_t size = file_adapter::Size(file_);
    if (!file_->IsSeekable() || size <= 0 || static_cast<uint64_t>(size) <= audioStart_)
        return false;
    if (flacTotal_ > 0 && target >= static_cast<uint64_t>(flacTotal_)) return false;
    // Bisection over the bytes: `low` is a frame's start at or before the
    // target (the first frame's at first), every frame found from `high` on
    // lies past it. It stops within a few frames of the target, from where
    // the frames are decoded and what precedes the target dropped.
    uint64_t low = audioStart_;
    uint64_t high = static_cast<uint64_t>(size);
    const uint64_t largest = streamInfo_.max_framesize != 0 ? uint64_t{streamInfo_.max_framesize}
                                                            : static_cast<uint64_t>(kTailBytes);
    const uint64_t near = 2 * largest;
    for (int step = 0; step < 64 && high - low > near; ++step) {
        const uint64_t middle = low + (high - low) / 2;
        uint64_t nextByte = 0, nextSample = 0;
        if (ProbeFrameAfter(middle, &nextByte, &nextSample) && nextSample <= target &&
            nextByte > low && nextByte < high) {
            low = nextByte;
        } else {
            high = middle;
        }
    }
    if (!file_adapter::Seek(file_, static_cast<int64_t>(low), SEEK_SET) ||
        !FLAC__stream_decoder_flush(decoder_.get()))
        return false;
    dropBefore_ = target;
    dropping_ = true;
    dropMissed_ = false;
    // Each call decodes one frame of a finite file: the loop ends at the
    // target's frame, a miss or the stream's end.
    while (dropping_) {
        if (!FLAC__stream_decoder_process_single(decoder_.get())) break;
        const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder_.get());
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED)
            break;
    }
    const bool landed = !dropping_ && !dropMissed_;
    dropping_ = false;
    dropMissed_ = false;
    return landed;
}

// ---- writing --------------------------------------------------------------------------------

uint32_t CStreamFormat_FLAC::Create(const SStreamFormatRequest* request, uint32_t size) {
    auto refuse = [&] {
        return TakeWriteTarget(request, decoder_ != nullptr || encoder_ != nullptr);
    };
    // A failed Create leaves no encoder behind, so that Finalize cannot
    // report success for a stream that was never started.
    auto abandon = [this] {
        if (encoder_ == nullptr) return;
        encoder_.reset();
        DeleteMetadata();
    };
    return CreateToTarget(
        request, size, refuse, [this] { return CreateBody(); }, abandon);
}

uint32_t CStreamFormat_FLAC::CreateBody() {
    encoder_.reset(FLAC__stream_encoder_new());
    if (encoder_ == nullptr)
        return Fail(result::kNoMemory,
                    "FLAC(encoder): failed FLAC__stream_encoder_new() no memory?");
    info_.decoded = target_.format;

    SFlacEncoderParams params = {kFlacFormatKey, 2, 0, 0};
    if (target_.encoderParams != nullptr && target_.encoderParamsSize != 0) {
        const uint32_t take = target_.encoderParamsSize < sizeof(params)
                                  ? target_.encoderParamsSize
                                  : static_cast<uint32_t>(sizeof(params));
        std::memcpy(&params, target_.encoderParams, take);
        if (take < sizeof(const char*) ||
            !oxa::strings::equals_nocase(params.key, kFlacFormatKey)) {
            return result::kBadArgument;
        }
    }
    if (params.compressionLevel > 8) params.compressionLevel = 8;

    const SAudioFormat& f = target_.format;
    bool ok = FLAC__stream_encoder_set_verify(encoder_.get(), params.verify != 0);
    ok = ok && FLAC__stream_encoder_set_compression_level(encoder_.get(), params.compressionLevel);
    ok = ok && FLAC__stream_encoder_set_channels(encoder_.get(), f.channels);
    ok = ok && FLAC__stream_encoder_set_bits_per_sample(encoder_.get(), f.bitsPerSample);
    ok = ok && FLAC__stream_encoder_set_sample_rate(encoder_.get(), f.sampleRate);
    ok = ok && FLAC__stream_encoder_set_blocksize(encoder_.get(), params.blockSize);
    if (ok && f.sampleRate >= kSubsetRateLimit)
        ok = FLAC__stream_encoder_set_streamable_subset(encoder_.get(), false);
    if (!ok) {
        return Fail(result::kUnsupportedFormat,
                    "FLAC(encoder): setting format failed (check "
                    "compression_lvl/channels/bitsize/samplerate values)");
    }

    comments_.reset(FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT));
    padding_.reset(FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING));
    if (comments_ != nullptr && padding_ != nullptr) {
        padding_->length = kPaddingBytes;
        ForEachVorbisComment(tags_, [this](const char* name, const char* value) {
            FLAC__StreamMetadata_VorbisComment_Entry entry = {0, nullptr};
            if (FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name,
                                                                               value) &&
                !FLAC__metadata_object_vorbiscomment_append_comment(comments_.get(), entry, false))
                std::free(entry.entry);
        });
        FLAC__StreamMetadata* blocks[2] = {comments_.get(), padding_.get()};
        if (!FLAC__stream_encoder_set_metadata(encoder_.get(), blocks, 2)) {
            return Fail(result::kEncoderFailed, "FLAC: FLAC__stream_encoder_set_metadata() failed");
        }
    }

    if (FLAC__stream_encoder_init_stream(encoder_.get(), EncoderWrite, EncoderSeek, EncoderTell,
                                         nullptr, this) != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        return Fail(result::kEncoderFailed,
                    "FLAC(encoder): failed FLAC__stream_encoder_init_stream(...)");
    }

    channelBuffers_ =
        static_cast<int32_t**>(oxa::memory::aligned_allocate(sizeof(int32_t*) * f.channels, 16));
    if (channelBuffers_ == nullptr) {
        return Fail(result::kNoMemory, "CStreamFormat_FLAC::Write: no memory");
    }
    channelCount_ = f.channels;
    for (uint32_t c = 0; c < channelCount_; ++c) channelBuffers_[c] = nullptr;
    channelCapacity_ = 0;
    ResetStatus(this, 0);
    return result::kOk;
}

uint32_t CStreamFormat_FLAC::Write(const void* data, uint32_t bytes) {
    if (encoder_ == nullptr || channelBuffers_ == nullptr || data == nullptr) return 0;
    const SAudioFormat& f = target_.format;
    if (f.blockAlign == 0) return 0;
    const uint32_t frames = bytes / f.blockAlign;
    if (frames == 0) return bytes;
    const uint64_t need = uint64_t{frames} * 4;
    if (need > 0xFFFFFFFFu) return 0;
    if (channelCapacity_ < need) {
        for (uint32_t c = 0; c < channelCount_; ++c) {
            if (channelBuffers_[c] != nullptr) oxa::memory::aligned_free(channelBuffers_[c]);
            channelBuffers_[c] =
                static_cast<int32_t*>(oxa::memory::aligned_allocate(static_cast<size_t>(need), 16));
            if (channelBuffers_[c] == nullptr) {
                channelCapacity_ = 0;
                Fail(result::kNoMemory, "CStreamFormat_FLAC::Write: no memory");
                return 0;
            }
        }
        channelCapacity_ = static_cast<uint32_t>(need);
    }
    const uint8_t* in = static_cast<const uint8_t*>(data);
    const uint32_t channels = f.channels;
    switch (f.bitsPerSample) {
        case 8:
            for (uint32_t i = 0; i < frames; ++i)
                for (uint32_t c = 0; c < channels; ++c)
                    channelBuffers_[c][i] = static_cast<int8_t>(*in++);
            break;
        case 16:
            for (uint32_t i = 0; i < frames; ++i)
                for (uint32_t c = 0; c < channels; ++c, in += 2)
                    channelBuffers_[c][i] = static_cast<int16_t>(oxa::os::load_le16(in));
            break;
        case 24:
            for (uint32_t i = 0; i < frames; ++i)
                for (uint32_t c = 0; c < channels; ++c, in += 3) {
                    channelBuffers_[c][i] = static_cast<int32_t>(oxa::os::load_le24(in) << 8) >> 8;
                }
            break;
        case 32:
            for (uint32_t i = 0; i < frames; ++i)
                for (uint32_t c = 0; c < channels; ++c, in += 4)
                    std::memcpy(&channelBuffers_[c][i], in, 4);
            break;
        default:
            return 0;
    }
    if (!FLAC__stream_encoder_process(encoder_.get(), channelBuffers_, frames)) return 0;
    AdvancePosition(this, frames, true, false);
    return bytes;
}

uint32_t CStreamFormat_FLAC::Finalize() {
    if (encoder_ == nullptr) return result::kNotPrepared;
    const bool ok = FLAC__stream_encoder_finish(encoder_.get());
    DeleteMetadata();
    return ok ? result::kOk : result::kThirdPartyFailed;
}

uint32_t CStreamFormat_FLAC::QueryInterface(const ovix::SIdRecord* id, void** out) {
    if (out == nullptr) return result::kInvalidHandle;
    if (id == nullptr) return result::kBadArgument;
    if (id->class_id != kIdSource16Samples || id->version != 1 || id->module_id != kEngineFamily)
        return result::kNotSupported;
    // Only PCM of 16 bits read as floats and not read yet: DSD and DoP
    // converted to PCM, other widths and a stream already under way keep
    // their floats. DTS carried in the samples is 16-bit words like any
    // other: its integers are the same values.
    SAudioFormat& d = info_.decoded;
    const SStreamFormatStatus status = Status();
    if (decoder_ == nullptr || handler_ != Handler::kPcm || dsdMultiple_ != 0 || converting_ ||
        info_.stored.bitsPerSample != 16 || d.sampleKind != kSampleKindFloat ||
        status.currentFrame > 0 || filled_ != 0)
        return result::kNotSupported;
    d.sampleKind = kSampleKindSigned;
    d.bitsPerSample = 16;
    d.validBits = 0;
    NormalizeAudioFormat(&d, nullptr);
    maxBlockBytes_ = maxBlockFrames_ * d.channels * 2;
    d.blockAlign = maxBlockBytes_;
    source16_ = true;
    *out = static_cast<IStreamFormat*>(this);
    return result::kOk;
}

uint32_t CStreamFormat_FLAC::CheckReadFormat(const SAudioFormat* wanted, SAudioFormat* nearest) {
    return CheckFlacFormat(wanted, nearest);
}

uint32_t CStreamFormat_FLAC::CheckWriteFormat(const SAudioFormat* wanted, SAudioFormat* nearest) {
    return CheckFlacFormat(wanted, nearest);
}

// ---- factory and plug-in --------------------------------------------------------------------

uint32_t FLACPlugin_Init(const SPluginInit* init, uint32_t size) {
    static const char* const kExtensions[] = {"FLAC", nullptr};
    static const uint32_t kSignatures[] = {0x43614C66u};  // "fLaC"
    SFormatRegistration info = {};
    info.key = kFlacFormatKey;
    info.extensions = kExtensions;
    info.signatures = kSignatures;
    info.signatureCount = 1;
    info.label = "FLAC (lossless)";
    info.failureLine = nullptr;
    info.needsReadTags = false;
    return g_plugin.Start(init, size, info, &CreateFormatFactoryFor<CStreamFormat_FLAC>);
}

void FLACPlugin_Close() { g_plugin.Close(); }

}  // namespace ovix::OVIX_SFX_NS::plugin
