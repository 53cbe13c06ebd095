// Ogg Vorbis reading (vorbisfile) and writing (libvorbis, vorbisenc, libogg).
#include "formats/vorbis/vorbis_format.h"

#include <strings.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/channel_order.h"
#include "formats/base/file_adapter.h"
#include "formats/vorbis/vorbis_setup_check.h"
#include "formats/vorbis_comment/vorbis_comment.h"
#include "oxalib/byte_order.h"
#include "oxalib/random.h"
#include "oxalib/text.h"
#include "sfx/result.h"
#include "sfx/tag_item.h"

namespace ovix::OVIX_SFX_NS::plugin {

// What vorbisfile reads through: the format's file, and the watch that
// checks the header packets of the bytes it reads.
struct SOggSource {
    // Borrowed: OpenBody points it at the format's own file, and CbClose leaves that file open.
    ovix::IFile* file = nullptr;
    // CbRead feeds it the bytes as they arrive and CbSeek restarts it. After a failed open,
    // OpenBody asks it for the fault to put in the error text.
    vorbis_check::CHeaderWatch watch;
};

namespace {

// Interleaves one block of two channels (`Out` float or double: a float
// widened is exact), four frames at a time with SSE2 where the target has it:
// one pass writes each output line once, where a loop per channel writes it
// twice.
template <typename Out>
void InterleaveStereo(Out* out, const float* left, const float* right, uint32_t frames) {
    // Shared by both loops: the vector loop stops at the last multiple of four and the scalar loop
    // takes over there. With 10 frames, SSE2 does frames 0 to 7 and the scalar loop does 8 and 9;
    // without SSE2 the scalar loop does them all.
    uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= frames; i += 4) {
        // Unaligned loads and stores throughout, because neither the decoder's channel pointers
        // nor the caller's buffer promise 16-byte alignment.
        const __m128 l = _mm_loadu_ps(left + i);
        const __m128 r = _mm_loadu_ps(right + i);
        const __m128 low = _mm_unpacklo_ps(l, r);   // L0 R0 L1 R1
        const __m128 high = _mm_unpackhi_ps(l, r);  // L2 R2 L3 R3
        Out* o = out + size_t{i} * 2;
        if constexpr (sizeof(Out) == 8) {
            // The conversion widens just the two low floats of a register, so movehl brings the
            // upper pair down for a second conversion. Four frames fill eight doubles, hence the
            // offsets 0, 2, 4 and 6.
            _mm_storeu_pd(o, _mm_cvtps_pd(low));
            _mm_storeu_pd(o + 2, _mm_cvtps_pd(_mm_movehl_ps(low, low)));
            _mm_storeu_pd(o + 4, _mm_cvtps_pd(high));
            _mm_storeu_pd(o + 6, _mm_cvtps_pd(_mm_movehl_ps(high, high)));
        } else {
            _mm_storeu_ps(o, low);
            _mm_storeu_ps(o + 4, high);
        }
    }
#endif
    for (; i < frames; ++i) {
        out[size_t{i} * 2] = left[i];
        out[size_t{i} * 2 + 1] = right[i];
    }
}

// Shared by the whole plug-in: OGGPlugin_Init starts it, OGGPlugin_Close closes it, and
// CreateFormat asks it for the float width when the factory has none of its own.
CFormatPlugin g_plugin;

// Reading and writing accept just these rates, by exact match; NearestRate picks its proposal from
// the same table.
constexpr uint32_t kRates[] = {8000,  11025, 16000, 22050, 24000,  32000,
                               44100, 48000, 88200, 96000, 176400, 192000};

ovix::IFile* FileOf(void* source) {
    return source != nullptr ? static_cast<SOggSource*>(source)->file : nullptr;
}

// Bytes that complete an unsound setup header never reach libvorbis: the
// data ends there, and its open (or the link) fails.
size_t CbRead(void* buffer, size_t size, size_t count, void* source) {
    // The zero test on size also protects the division in the return below.
    if (count == 0 || size == 0 || source == nullptr) return 0;
    auto* s = static_cast<SOggSource*>(source);
    const uint32_t got = file_adapter::Read(s->file, buffer, uint64_t{size} * count);
    if (!s->watch.Feed(static_cast<const uint8_t*>(buffer), got)) return 0;
    // Counts items as fread does, so a partial item at the end is not reported: 10 bytes read with
    // a size of 4 answer 2.
    return size == 1 ? got : got / size;
}

// The watch restarts only after the file has really moved: the next bytes do not continue the ones
// it has seen. A failed seek leaves its state alone.
int CbSeek(void* source, ogg_int64_t offset, int whence) {
    if (source == nullptr || !file_adapter::Seek(FileOf(source), offset, whence)) return -1;
    static_cast<SOggSource*>(source)->watch.Restart();
    return 0;
}

// The file stays open: the base releases the format's own file, and a file
// the caller handed in stays the caller's, also after a failed Open.
int CbClose(void*) { return 0; }

// Answers -1 for a missing or unseekable file, the error value of ftell, whose contract this
// callback follows.
long CbTell(void* source) {
    ovix::IFile* file = FileOf(source);
    if (file == nullptr || !file->IsSeekable()) return -1;
    return static_cast<long>(file->Tell());
}

// The relative error |1 - candidate / wanted|, with the fused multiply-add rounding once. A wanted
// value of 0 makes the reciprocal infinite, and the result too.
double Distance(double candidate, double wanted) {
    return std::fabs(std::fma(-candidate, 1.0 / wanted, 1.0));
}

// Picks the table rate with the smallest relative error. For 30000, 24000 is off by 0.2 and 32000
// by about 0.067, so the answer is 32000.
uint32_t NearestRate(uint32_t rate) {
    uint32_t best = kRates[0];
    double bestDiff = 2.0;
    for (uint32_t r : kRates) {
        double d = Distance(r, rate);
        // Below 4000 Hz each candidate is off by more than 1, and for a rate of 0 by infinity.
        // Capping the lowest rate at 1.0 keeps it under the starting 2.0 and ahead of the others,
        // so such requests get 8000.
        if (r == 8000 && !(d <= 1.0)) d = 1.0;
        if (d < bestDiff) {
            bestDiff = d;
            best = r;
        }
    }
    return best;
}

bool RateAccepted(uint32_t rate) {
    for (uint32_t r : kRates)
        if (r == rate) return true;
    return false;
}

// The proposal starts as a copy of the wanted format, and a field is replaced only when it is not
// accepted, so one answer can correct width, channels and rate together. The channel count is
// checked for writing only; the rate is checked both ways.
uint32_t CheckOggFormat(const SAudioFormat* wanted, SAudioFormat* nearest, bool writing) {
    if (wanted == nullptr) return result::kBadArgument;
    SAudioFormat n = *wanted;
    // Reading delivers what vorbisfile decodes to, as every 16-bit or float decoder does.
    bool ok = writing || NearestInt16OrFloat32(*wanted, n);
    if (writing) {
        const uint32_t w = wanted->bitsPerSample;
        const bool supported = w == 8 || w == 16 || w == 24 || w == 32;
        // For writing, 32 bits means float and the narrower widths mean signed integers, 8 bits
        // included. Write decodes its input by these same rules, so the two must change together.
        const int32_t kind = w == 32 ? kSampleKindFloat : kSampleKindSigned;
        if (!supported) {
            static constexpr uint16_t kWidths[] = {8, 16, 24, 32};
            n.bitsPerSample = NearestSampleWidth(w, kWidths, std::size(kWidths));
            // The kind follows the width just chosen, not the one asked for.
            n.sampleKind = n.bitsPerSample == 32 ? kSampleKindFloat : kSampleKindSigned;
            ok = false;
        } else if (wanted->sampleKind != kind) {
            // The width is fine but the kind is not: unsigned 8-bit is answered with signed 8-bit,
            // and 32-bit integer with 32-bit float.
            n.sampleKind = kind;
            ok = false;
        }
        // Clamped to the nearer end of 1 to 8: 0 channels become 1, and 12 become 8.
        if (wanted->channels < 1 || wanted->channels > 8) {
            n.channels = wanted->channels < 1 ? 1 : 8;
            ok = false;
        }
    }
    if (!RateAccepted(wanted->sampleRate)) {
        n.sampleRate = NearestRate(wanted->sampleRate);
        ok = false;
    }
    return AnswerFormatCheck(ok, n, nearest);
}

}  // namespace

CStreamFormat_OGG::CStreamFormat_OGG(IFactory* registry, uint32_t floatWidth)
    : CStreamFormat_Base(kVorbisFormatKey, registry), floatWidth_(floatWidth) {}

CStreamFormat_OGG::~CStreamFormat_OGG() = default;

// Undoes CreateBody in reverse order. Each flag is set only after its own set-up call, so a
// creation that stopped half way clears just what exists. The block goes before the analysis state
// it belongs to, and that state before the info it was built from.
CStreamFormat_OGG::OggEncodeState::~OggEncodeState() {
    if (streamReady) ogg_stream_clear(&stream);
    if (blockReady) vorbis_block_clear(&block);
    if (dspReady) vorbis_dsp_clear(&dsp);
    if (commentReady) vorbis_comment_clear(&comment);
    if (infoReady) vorbis_info_clear(&info);
}

// ---- reading ----------------------------------------------------------------------------------

uint32_t CStreamFormat_OGG::Open(const SStreamFormatRequest* request, uint32_t size) {
    // One object serves one session: an open decoder or a running encoder both make a further Open
    // answer kNameExists.
    auto refuse = [this] {
        return vf_ != nullptr || encoder_ != nullptr ? result::kNameExists : result::kOk;
    };
    auto undo = [this] { vf_.reset(); };
    return OpenFromSource(
        request, size, refuse, [&] { return OpenBody(request); }, undo);
}

uint32_t CStreamFormat_OGG::OpenBody(const SStreamFormatRequest* request) {
    const bool seekable = file_->IsSeekable();
    // Held without clearing until the open succeeds: a failed open leaves nothing to clear.
    std::unique_ptr<OggVorbis_File> opening(new (std::nothrow) OggVorbis_File());
    if (opening == nullptr) return result::kNoMemory;
    std::memset(opening.get(), 0, sizeof(OggVorbis_File));
    // A null seek callback makes vorbisfile treat the source as a plain stream. It then reads
    // forward only and cannot tell the total length.
    ov_callbacks callbacks = {CbRead, seekable ? CbSeek : nullptr, CbClose,
                              seekable ? CbTell : nullptr};
    // vorbisfile keeps this pointer and hands it to the callbacks on later reads and seeks, so the
    // object has to stay alive for as long as vf_ is used.
    source_.reset(new (std::nothrow) SOggSource());
    if (source_ == nullptr) return result::kNoMemory;
    source_->file = file_;
    if (ov_open_callbacks(source_.get(), opening.get(), nullptr, 0, callbacks) < 0) {
        char text[512];
        const char* name = file_->GetName();
        // Asked first, because the watch ends the data early on a bad setup header and vorbisfile
        // then reports only a general failure. The watch can name the cause.
        if (const char* fault = source_->watch.Fault()) {
            std::snprintf(text, sizeof(text), "OGG: damaged Vorbis setup header (%s), file: %s",
                          fault, name != nullptr ? name : "");
            return Fail(result::kUnsupportedFormat, text);
        }
        std::snprintf(text, sizeof(text), "OGG: ov_open_callbacks() failed, file: %s",
                      name != nullptr ? name : "");
        Fail(result::kThirdPartyFailed, text);
        return result::kThirdPartyFailed;
    }
    vf_.reset(opening.release());
    // Link -1 is the current one, which just after opening is the first. Its channel count and
    // rate become the announced format for the whole file.
    const vorbis_info* vi = ov_info(vf_.get(), -1);
    if (vi == nullptr || vi->channels <= 0 || vi->rate <= 0) return result::kUnsupportedFormat;

    SAudioFormat& d = info_.decoded;
    d.sampleKind = kSampleKindFloat;
    d.bitsPerSample = 32;
    d.validBits = 0;
    d.sampleRate = static_cast<uint32_t>(vi->rate);
    d.channels = static_cast<uint32_t>(vi->channels);
    d.channelMask = 0;
    NormalizeAudioFormat(&d, nullptr);
    // -1 stands for an unknown length. An unseekable stream gets it without asking, so it cannot
    // fall into the test for an empty file below.
    const ogg_int64_t total = seekable ? ov_pcm_total(vf_.get(), -1) : -1;
    if (total == 0) {
        // Headers and no audio page (a cut copy): opened, it would enter the
        // library as a track of no length and play as a moment of silence.
        // An Opus file of headers only is refused by opusfile itself.
        char text[512];
        const char* name = file_->GetName();
        std::snprintf(text, sizeof(text), "OGG: the file holds no audio, file: %s",
                      name != nullptr ? name : "");
        return Fail(result::kUnsupportedFormat, text);
    }
    // A packet costs a byte at least and decodes to less than its largest
    // block (8192 frames).
    SetTotalFrames(this, HoldableTotal(total, file_->GetSize(), 8192));
    // Copied before the width may change: the stored format stays 32-bit float even when the
    // decoded one becomes 64-bit.
    info_.stored = d;
    if (request->selector == 0) {
        d.bitsPerSample = static_cast<uint16_t>(floatWidth_ == 64 ? 64 : 32);
        NormalizeAudioFormat(&d, nullptr);
    }
    const long bitrate = ov_bitrate(vf_.get(), -1);
    if (bitrate > 0) {
        info_.bitRate = static_cast<uint32_t>(bitrate);
    } else {
        // Without a bit rate from the library, the rate of the unpacked samples stands in. For
        // 44100 Hz stereo at 32 bits with validBits 0 that is 44100 x 2 x 32 = 2822400 bits per
        // second.
        const SAudioFormat& s = info_.stored;
        info_.bitRate =
            s.sampleRate * s.channels * (s.validBits != 0 ? s.validBits : s.bitsPerSample);
    }
    SetName(kVorbisFormatKey);
    ResetStatus(this, 0);
    // Comes after the total and the status are set, because UpdateTags reads both through
    // Status(). Its result is dropped, so a file without usable comments still opens.
    UpdateTags();
    info_.unitValue = kUnitValueCompressed;
    return result::kOk;
}

// Fills the tag list from the comments of the current link. The result tells the caller what
// happened: kOk also covers a link without comments, kNoRoom means the list already holds this
// link's tags, and kAlreadyRegistered means the present list was kept or the link had nothing but
// an encoder note.
uint32_t CStreamFormat_OGG::UpdateTags() {
    if (vf_ == nullptr) return result::kNotPrepared;
    if (tags_ == nullptr) return result::kFailed;
    const SStreamFormatStatus status = Status();
    // A filled list is open to replacement only while the total is unknown (-1) and the position
    // is not negative, as in a running stream whose links bring new titles. With a known length
    // the first tags stay.
    if (tags_->GetCount() != 0 && (status.totalFrames != -1 || status.currentFrame < 0))
        return result::kAlreadyRegistered;
    vorbis_comment* vc = ov_comment(vf_.get(), -1);
    if (vc == nullptr) return result::kFailed;
    if (vc->comments <= 0 || vc->user_comments == nullptr || (openFlags_ & kOpenNoTags) != 0)
        return result::kOk;
    // A missing length table or a negative entry counts as length 0.
    auto length = [vc](int i) {
        return vc->comment_lengths != nullptr && vc->comment_lengths[i] > 0
                   ? static_cast<size_t>(vc->comment_lengths[i])
                   : 0;
    };
    // The same link's tags: nothing changes.
    if (IsSameLinkTags(tags_, vc->user_comments, vc->comment_lengths, vc->comments))
        return result::kNoRoom;
    // Cleared only after the comparison above, so a repeated call for the same link leaves the
    // list untouched.
    tags_->Clear();
    // A lone comment starting with "ENCODER", in any letter case, names no title or artist. It is
    // not added, and the list stays empty.
    if (vc->comments == 1 && vc->user_comments[0] != nullptr && length(0) >= 7 &&
        ::strncasecmp(vc->user_comments[0], "ENCODER", 7) == 0)
        return result::kAlreadyRegistered;
    for (int i = 0; i < vc->comments; ++i) {
        if (vc->user_comments[i] == nullptr) continue;
        AddVorbisComment(tags_, &info_.gain, vc->user_comments[i], length(i),
                         (openFlags_ & kOpenNoPictures) != 0);
    }
    return result::kOk;
}

uint32_t CStreamFormat_OGG::Read(SStreamReadRequest* request) {
    if (request == nullptr) return 0;
    request->delivered = 0;
    request->flags = 0;
    if (request->capacity == 0 || request->buffer == nullptr || vf_ == nullptr) return 0;
    // Before any decoding, so that the frames delivered below start at the position last asked
    // for.
    if (ApplyPendingSeek(this) == 0) return 0;

    const SAudioFormat& d = info_.decoded;
    const uint32_t channels = d.channels;
    const uint32_t width = d.bitsPerSample / 8;
    const uint32_t frameBytes = channels * width;
    if (frameBytes == 0) return 0;
    // map[c] is the decoder's channel for output channel c; a null map means both orders agree.
    // Write uses the same table for the opposite direction.
    const int32_t* map = GetChannelOrderMap(kChannelOrderVorbis, channels);
    // Whole frames only. With six float channels a frame is 24 bytes, so a capacity of 1000 gives
    // 41 frames, or 984 bytes.
    const uint32_t wanted = request->capacity / frameBytes * frameBytes;
    uint8_t* out = static_cast<uint8_t*>(request->buffer);
    uint32_t delivered = 0;
    uint32_t flags = 0;
    // One call to ov_read_float often returns fewer frames than asked, since it hands out what is
    // already decoded. The loop goes on until the buffer is full, the data ends or an error stops
    // it.
    while (delivered < wanted) {
        float** pcm = nullptr;
        int section = 0;
        const uint32_t framesWanted = (wanted - delivered) / frameBytes;
        // The library takes the frame count as an int, hence the cap. The pcm pointers lead into
        // its own buffers and hold only until the next call, so each block is copied out at once.
        const long n = ov_read_float(
            vf_.get(), &pcm,
            static_cast<int>(framesWanted > 0x7FFFFFFF ? 0x7FFFFFFF : framesWanted), &section);
        if (n > 0) {
            // A link may change the channel count; such a link cannot be laid
            // out in the announced frames.
            const vorbis_info* vi = ov_info(vf_.get(), -1);
            if (vi == nullptr || static_cast<uint32_t>(vi->channels) != channels) {
                Fail(result::kReadFailed, "OGG: unknown stream error");
                break;
            }
            const uint32_t frames = std::min<uint32_t>(static_cast<uint32_t>(n), framesWanted);
            if (channels == 2) {
                const float* left = pcm[map != nullptr ? map[0] : 0];
                const float* right = pcm[map != nullptr ? map[1] : 1];
                if (width == 8)
                    InterleaveStereo(reinterpret_cast<double*>(out + delivered), left, right,
                                     frames);
                else
                    InterleaveStereo(reinterpret_cast<float*>(out + delivered), left, right,
                                     frames);
                delivered += frames * frameBytes;
                continue;
            }
            // One pass per channel: dst starts at the channel's slot in the first frame and steps
            // a whole frame at a time.
            for (uint32_t c = 0; c < channels; ++c) {
                const float* src = pcm[map != nullptr ? map[c] : c];
                if (width == 8) {
                    double* dst = reinterpret_cast<double*>(out + delivered) + c;
                    for (uint32_t i = 0; i < frames; ++i) dst[size_t{i} * channels] = src[i];
                } else {
                    float* dst = reinterpret_cast<float*>(out + delivered) + c;
                    for (uint32_t i = 0; i < frames; ++i) dst[size_t{i} * channels] = src[i];
                }
            }
            delivered += frames * frameBytes;
            continue;
        }
        // A gap in the data is reported but not fatal: the decoder has already found its place
        // again, so the next turn reads on.
        if (n == OV_HOLE) {
            Fail(result::kReadFailed, "OGG: interruption in the data");
            continue;
        }
        // The end can come in the same call as the last frames; the flag then travels with them.
        if (n == 0) {
            flags |= kReadEnd;
            break;
        }
        if (n == OV_EINVAL)
            Fail(result::kReadFailed,
                 "OGG: invalid stream section was supplied to libvorbisfile, or the requested "
                 "link is corrupt");
        else if (n == OV_EBADLINK)
            Fail(result::kReadFailed,
                 "OGG: initial file headers couldn't be read or are corrupt, or that the initial "
                 "open call for vf failed");
        else
            Fail(result::kReadFailed, "OGG: unknown stream error");
        // An error fails the call only when it has nothing to give. Frames decoded before it are
        // still delivered, with a result of 1.
        if (delivered == 0) return 0;
        break;
    }
    // Zero or a negative value means no new measurement since the last call, so the previous rate
    // stands.
    const long instant = ov_bitrate_instant(vf_.get());
    if (instant > 0) info_.bitRate = static_cast<uint32_t>(instant);
    // Compared with the full capacity, not with the rounded `wanted`: a buffer that is no multiple
    // of the frame size is reported as short even when each whole frame in it was filled.
    if (delivered < request->capacity) flags |= kReadShort;
    AdvancePosition(this, delivered / frameBytes, true, true);
    request->delivered = delivered;
    request->flags = flags;
    return 1;
}

// Exact to the frame. An unseekable stream or a frame outside the file makes the library answer
// with a negative code, which becomes 0 here. The second parameter is not written.
uint32_t CStreamFormat_OGG::Seek(int64_t frame, int64_t*) {
    if (vf_ == nullptr) return 0;
    return ov_pcm_seek(vf_.get(), frame) >= 0 ? 1 : 0;
}

uint32_t CStreamFormat_OGG::CheckReadFormat(const SAudioFormat* wanted, SAudioFormat* nearest) {
    return CheckOggFormat(wanted, nearest, false);
}

uint32_t CStreamFormat_OGG::CheckWriteFormat(const SAudioFormat* wanted, SAudioFormat* nearest) {
    return CheckOggFormat(wanted, nearest, true);
}

// ---- writing ----------------------------------------------------------------------------------

bool CStreamFormat_OGG::WritePage(const ogg_page& page) {
    if (file_ == nullptr) return false;
    // The body is written only after the header went out completely.
    const bool written = file_->Write(page.header, static_cast<uint32_t>(page.header_len)) ==
                             static_cast<uint32_t>(page.header_len) &&
                         file_->Write(page.body, static_cast<uint32_t>(page.body_len)) ==
                             static_cast<uint32_t>(page.body_len);
    // A page where no packet ends names no position (-1).
    const int64_t granule = ogg_page_granulepos(&page);
    // Notes where the file stands after a whole page and how many frames the stream holds up to
    // there. Finalize needs these pairs to tell the true length after a failed write.
    if (written && encoder_ != nullptr && granule >= 0) encoder_->held.Note(file_->Tell(), granule);
    return written;
}

uint32_t CStreamFormat_OGG::Create(const SStreamFormatRequest* request, uint32_t size) {
    auto refuse = [&] { return TakeWriteTarget(request, vf_ != nullptr || encoder_ != nullptr); };
    auto undo = [this] { encoder_.reset(); };
    return CreateToTarget(
        request, size, refuse, [this] { return CreateBody(); }, undo);
}

uint32_t CStreamFormat_OGG::CreateBody() {
    info_.decoded = target_.format;
    encoder_.reset(new (std::nothrow) OggEncodeState());
    if (encoder_ == nullptr) return result::kNoMemory;
    OggEncodeState& e = *encoder_;
    std::memset(&e.stream, 0, sizeof(e.stream));
    std::memset(&e.comment, 0, sizeof(e.comment));
    std::memset(&e.info, 0, sizeof(e.info));
    std::memset(&e.dsp, 0, sizeof(e.dsp));
    std::memset(&e.block, 0, sizeof(e.block));
    vorbis_info_init(&e.info);
    e.infoReady = true;

    SOggEncodeParams params = {kVorbisFormatKey, 0.7f, 0.0f};
    if (target_.encoderParams != nullptr && target_.encoderParamsSize != 0) {
        // Copies no more than the caller supplied, so the fields a shorter block does not reach
        // keep the defaults set above.
        const uint32_t take = std::min<uint32_t>(target_.encoderParamsSize, sizeof(params));
        std::memcpy(&params, target_.encoderParams, take);
        // The size test must come first: with fewer bytes than a pointer, params.key would be a
        // mix of two addresses and could not be read.
        if (take < sizeof(const char*) ||
            !oxa::strings::equals_nocase(params.key, kVorbisFormatKey))
            return result::kBadArgument;
    }
    double lowpass = 0;
    if (params.lowpass != 0.0f) {
        lowpass = std::trunc(static_cast<double>(params.lowpass));
        lowpass = lowpass < 2 ? 2 : (lowpass > 99 ? 99 : lowpass);
    }
    float quality = params.quality;
    // Written as a negation so that NaN, for which each comparison is false, also ends at -0.1.
    // The encoder's quality scale runs from -0.1 to 1.0.
    if (!(quality >= -0.1f)) quality = -0.1f;
    if (quality > 1.0f) quality = 1.0f;

    SStreamFormatTarget& t = target_;
    // Derives a missing nominal rate from the limits. 128000 and 192000 give their middle, 160000;
    // a maximum of 128000 alone gives seven eighths, 112000; a minimum alone is taken as it is.
    if (t.nominalBitRate == 0) {
        if (t.minBitRate != 0 && t.maxBitRate != 0)
            t.nominalBitRate = (t.minBitRate + t.maxBitRate) / 2;
        else if (t.maxBitRate != 0)
            t.nominalBitRate = static_cast<uint32_t>(t.maxBitRate * 0.875);
        else
            t.nominalBitRate = t.minBitRate;
    }
    const long channels = static_cast<long>(t.format.channels);
    const long rate = static_cast<long>(t.format.sampleRate);
    // Mode 1 is steered by quality alone and uses none of the three bit rates.
    if (t.bitRateMode == 1) {
        if (vorbis_encode_init_vbr(&e.info, channels, rate, quality) < 0)
            return result::kEncoderFailed;
    } else {
        // At low sample rates the encoder has no set-up for high bit rates. A 22050 Hz target with
        // a nominal 128000 is brought down to 64000, and limits above that come down with it.
        if (t.format.sampleRate < 32000 && t.nominalBitRate > 64000) {
            t.nominalBitRate = 64000;
            if (t.minBitRate > 64000) t.minBitRate = 64000;
            if (t.maxBitRate > 64000) t.maxBitRate = 64000;
        }
        if (t.bitRateMode == 0) {
            const long nominal = static_cast<long>(t.nominalBitRate);
            // The null argument to OV_ECTL_RATEMANAGE2_SET switches bit rate management off, so
            // the nominal rate only selects the matching encoder mode. This has to happen between
            // the managed set-up and vorbis_encode_setup_init, which fixes the settings.
            if (vorbis_encode_setup_managed(&e.info, channels, rate, nominal, nominal, nominal) <
                    0 ||
                vorbis_encode_ctl(&e.info, OV_ECTL_RATEMANAGE2_SET, nullptr) < 0 ||
                vorbis_encode_setup_init(&e.info) < 0)
                return result::kEncoderFailed;
        } else if (t.bitRateMode == 2) {
            // The library's order is maximum, nominal, minimum. Management stays on here, so the
            // limits are enforced.
            if (vorbis_encode_init(&e.info, channels, rate, static_cast<long>(t.maxBitRate),
                                   static_cast<long>(t.nominalBitRate),
                                   static_cast<long>(t.minBitRate)) < 0)
                return result::kEncoderFailed;
        } else {
            // No encoder set-up for another mode: nothing could be encoded.
            return result::kEncoderFailed;
        }
    }
    if (lowpass != 0) vorbis_encode_ctl(&e.info, OV_ECTL_LOWPASS_SET, &lowpass);

    vorbis_comment_init(&e.comment);
    e.commentReady = true;
    // The tags must be complete before vorbis_analysis_headerout below, which packs them into the
    // comment header; later additions would not reach the file.
    ForEachVorbisComment(tags_, [&e](const char* name, const char* value) {
        vorbis_comment_add_tag(&e.comment, name, value);
    });
    if (vorbis_analysis_init(&e.dsp, &e.info) != 0) return result::kEncoderFailed;
    e.dspReady = true;
    if (vorbis_block_init(&e.dsp, &e.block) != 0) return result::kEncoderFailed;
    e.blockReady = true;
    // The serial number tells one logical Ogg stream from another. A random one keeps files
    // distinct when they are chained together.
    if (ogg_stream_init(&e.stream, static_cast<int>(oxa::random::next_u32())) != 0)
        return result::kNoMemory;
    e.streamReady = true;
    ogg_packet header, comments, codebooks;
    if (vorbis_analysis_headerout(&e.dsp, &e.comment, &header, &comments, &codebooks) != 0)
        return result::kEncoderFailed;
    // Vorbis fixes this order: identification, comments, codebooks. A decoder cannot start without
    // all three.
    ogg_stream_packetin(&e.stream, &header);
    ogg_stream_packetin(&e.stream, &comments);
    ogg_stream_packetin(&e.stream, &codebooks);
    ogg_page page;
    // Flush, not pageout, forces the headers out even though they do not fill a page. The audio
    // then begins on a fresh page, as the format demands.
    while (ogg_stream_flush(&e.stream, &page) != 0)
        if (!WritePage(page)) return result::kWriteFailed;
    ResetStatus(this, 0);
    return result::kOk;
}

// Tells the encoder how many frames Write has put into its buffer, then moves each finished block
// through analysis, bit rate control and page building to the file. A count of 0 marks the end of
// the stream, which Finalize uses to drain the rest.
void CStreamFormat_OGG::Encode(int frames) {
    OggEncodeState& e = *encoder_;
    vorbis_analysis_wrote(&e.dsp, frames);
    // The encoder gives out a block only once it has enough audio, so a small Write may produce no
    // packet at all and its frames appear with a later one.
    while (vorbis_analysis_blockout(&e.dsp, &e.block) == 1) {
        vorbis_analysis(&e.block, nullptr);
        vorbis_bitrate_addblock(&e.block);
        ogg_packet packet;
        while (vorbis_bitrate_flushpacket(&e.dsp, &packet) == 1) {
            ogg_stream_packetin(&e.stream, &packet);
            ogg_page page;
            // Gives out a page only when enough data has gathered, or when the last packet of the
            // stream is in.
            while (ogg_stream_pageout(&e.stream, &page) != 0) {
                if (!WritePage(page)) {
                    // Stays set for the life of the encoder: later Writes answer 0, and Finalize
                    // counts the frames that were kept instead of encoding more.
                    e.writeFailed = true;
                    return;
                }
                if (ogg_page_eos(&page)) break;
            }
        }
    }
}

uint32_t CStreamFormat_OGG::Write(const void* data, uint32_t bytes) {
    // After a short write the caller learns of it (a recording ends as
    // failed) instead of its audio going on into nothing.
    if (encoder_ == nullptr || data == nullptr || encoder_->writeFailed) return 0;
    const SAudioFormat& f = target_.format;
    if (f.blockAlign == 0) return 0;
    const uint32_t frames = bytes / f.blockAlign;
    // Returning here matters beyond saving work: Encode(0) would end the stream.
    if (frames == 0) return bytes;
    // One float array per channel, owned by the encoder. They have to be filled before Encode
    // reports the same number of frames.
    float** buffer = vorbis_analysis_buffer(&encoder_->dsp, static_cast<int>(frames));
    if (buffer == nullptr) return 0xFFFFFFFFu;
    const uint32_t channels = f.channels;
    const int32_t* map = GetChannelOrderMap(kChannelOrderVorbis, channels);
    const auto* in = static_cast<const uint8_t*>(data);
    const uint32_t width = f.bitsPerSample / 8;
    for (uint32_t c = 0; c < channels; ++c) {
        float* dst = buffer[map != nullptr ? map[c] : c];
        const uint8_t* p = in + size_t{c} * width;
        for (uint32_t i = 0; i < frames; ++i, p += f.blockAlign) {
            switch (f.bitsPerSample) {
                case 8:
                    // Scales by the full negative range: -128 becomes -1.0 and 64 becomes 0.5. The
                    // wider integers below follow the same rule.
                    dst[i] = static_cast<float>(static_cast<int8_t>(p[0])) * (1.0f / 128.0f);
                    break;
                case 16: {
                    const int16_t s = static_cast<int16_t>(oxa::os::load_le16(p));
                    dst[i] = static_cast<float>(s) * (1.0f / 32768.0f);
                    break;
                }
                case 24: {
                    // Moving the value up by 8 puts its sign bit on top, and the signed shift back
                    // spreads it: 0xFFFFFF becomes -1 and 0x800000 becomes -8388608, which scales
                    // to -1.0.
                    const int32_t s = static_cast<int32_t>(oxa::os::load_le24(p) << 8) >> 8;
                    dst[i] = static_cast<float>(s) * (1.0f / 8388608.0f);
                    break;
                }
                default:
                    // 32-bit input is already float. memcpy is used because p need not be aligned.
                    std::memcpy(&dst[i], p, 4);
                    break;
            }
        }
    }
    Encode(static_cast<int>(frames));
    if (encoder_->writeFailed) return 0;
    AdvancePosition(this, frames, true, false);
    return bytes;
}

uint32_t CStreamFormat_OGG::Finalize() {
    if (encoder_ == nullptr) return result::kNotPrepared;
    if (encoder_->writeFailed) {
        // The file keeps the whole pages that reached it: its position says
        // how many frames they hold (unknown size: what was taken stands).
        const int64_t held = encoder_->held.Within(file_adapter::Size(file_));
        // A negative count means unknown, and the position then keeps what Write had counted.
        if (held >= 0) AdvancePosition(this, held, false, false);
        return result::kOk;
    }
    // Ends the stream: the encoder releases the blocks it still holds, and the last page carries
    // the end mark.
    Encode(0);
    return result::kOk;
}

// ---- factory and plug-in ----------------------------------------------------------------------

IStreamFormat* CStreamFormatFactory_OGG::CreateFormat() {
    // The factory's own width wins, then the plug-in's setting, then the size of bus_sample_t. The
    // format therefore receives a width that is not 0.
    uint32_t width = floatWidth_ != 0 ? floatWidth_ : g_plugin.FloatWidth();
    if (width == 0) width = sizeof(bus_sample_t) * 8;
    return new (std::nothrow) CStreamFormat_OGG(registry_, width);
}

uint32_t OGGPlugin_Init(const SPluginInit* init, uint32_t size) {
    static const char* const kExtensions[] = {"OGG", "OGA", nullptr};
    // Read as a little-endian word: the bytes 4F 67 67 53 at the start of each Ogg page.
    static const uint32_t kSignatures[] = {0x5367674Fu};  // "OggS"
    SFormatRegistration info = {};
    info.key = kVorbisFormatKey;
    info.extensions = kExtensions;
    info.signatures = kSignatures;
    info.signatureCount = 1;
    info.label = "OGG (compressed)";
    info.failureLine = "   !! audio format: OGG (compressed) failed";
    info.needsReadTags = false;
    // The factory gets width 0, so the choice is left to CreateFormat and made anew for each
    // format, from the plug-in's setting at that time.
    return g_plugin.Start(init, size, info, [](IFactory* registry) -> IStreamFormatFactory* {
        return new (std::nothrow) CStreamFormatFactory_OGG(registry, 0);
    });
}

void OGGPlugin_Close() { g_plugin.Close(); }

}  // namespace ovix::OVIX_SFX_NS::plugin
