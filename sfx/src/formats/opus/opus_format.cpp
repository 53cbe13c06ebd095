// Ogg Opus reading through opusfile (over libopus and libogg).
#include "formats/opus/opus_format.h"

#include <opus/opusfile.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/channel_order.h"
#include "formats/base/file_adapter.h"
#include "formats/vorbis_comment/vorbis_comment.h"
#include "oxalib/fstring.h"
#include "sfx/result.h"
#include "sfx/tag_item.h"

namespace ovix::OVIX_SFX_NS::plugin {

namespace {

// Decodes Ogg Opus by letting opusfile pull bytes from the format's stream file through four
// callbacks. Open creates the handle, describes the output as 48000 Hz float, then loads tags and
// gains from the same handle. Read first carries out a pending seek, then decodes into the
// caller's buffer, reorders the channels in place and advances the position. The handle lives in
// state_, which Read, Seek and UpdateTags check before they use it. This plug-in object is shared
// by the init and close entries at the end.
CFormatPlugin g_plugin;

// One decoding unit: 20 ms at 48000 Hz.
constexpr uint32_t kFramesPerUnit = 960;

using file_adapter::FileOf;

// A read that gives nothing before the end is an error to opusfile.
int CbRead(void* source, unsigned char* buffer, int bytes) {
    ovix::IFile* file = FileOf(source);
    if (file == nullptr || bytes < 1) return 0;
    const uint32_t n = file_adapter::Read(file, buffer, static_cast<uint32_t>(bytes));
    if (n > 0) return static_cast<int>(n > static_cast<uint32_t>(bytes) ? bytes : n);
    // Returning 0 tells opusfile the stream has ended, so it is kept for a real end of file.
    return file->IsEof() ? 0 : OP_EREAD;
}

int CbSeek(void* source, opus_int64 offset, int whence) {
    ovix::IFile* file = FileOf(source);
    // opusfile tries a seek while opening; the failure makes it treat the source as a stream that
    // cannot seek.
    if (file == nullptr || !file->IsSeekable()) return -1;
    return file_adapter::Seek(file, offset, whence) ? 0 : -1;
}

opus_int64 CbTell(void* source) {
    ovix::IFile* file = FileOf(source);
    if (file == nullptr || !file->IsSeekable()) return -1;
    return file->Tell();
}

// The stream file's lifetime is the base's: it releases the file the format
// opened, and a file the caller handed in is never closed under the caller.
int CbClose(void*) { return 0; }

constexpr OpusFileCallbacks kCallbacks = {CbRead, CbSeek, CbTell, CbClose};

}  // namespace

CStreamFormat_OPUS::CStreamFormat_OPUS(IFactory* registry)
    : CStreamFormat_ReadOnly(kOpusFormatKey, registry) {}

void OpusFileFreer::operator()(OggOpusFile* handle) const { op_free(handle); }

CStreamFormat_OPUS::~CStreamFormat_OPUS() = default;

uint32_t CStreamFormat_OPUS::Open(const SStreamFormatRequest* request, uint32_t size) {
    auto refuse = [this] {
        // A second Open would lose the decoder of the first.
        return state_ != nullptr && state_->handle != nullptr ? result::kNameExists : result::kOk;
    };
    // Only the handle is dropped. The state record stays for the next Open, which the refusal test
    // lets in because the handle is null.
    auto undo = [this] {
        if (state_ != nullptr) state_->handle.reset();
    };
    return OpenFromSource(
        request, size, refuse, [this] { return OpenBody(); }, undo);
}

uint32_t CStreamFormat_OPUS::OpenBody() {
    if (state_ == nullptr) {
        state_.reset(new (std::nothrow) OpusDecodeState());
        if (state_ == nullptr) return result::kNoMemory;
        state_->owner = this;
    }
    int error = 0;
    // From here state_ owns the handle, so the failure returns below need no cleanup of their own.
    state_->handle.reset(op_open_callbacks(file_, &kCallbacks, nullptr, 0, &error));
    if (state_->handle == nullptr) {
        char text[96];
        std::snprintf(text, sizeof(text), "OPUS: ov_open_callbacks() failed: error[%d]", error);
        Fail(result::kThirdPartyFailed, text);
        return result::kThirdPartyFailed;
    }
    OggOpusFile* of = state_->handle.get();
    // For op_head and op_tags, link -1 means the current link; for op_pcm_total and op_bitrate it
    // means the whole stream.
    const OpusHead* head = op_head(of, -1);
    if (head == nullptr || head->channel_count < 1) return result::kUnsupportedFormat;

    const bool seekable = file_->IsSeekable();
    SAudioFormat& d = info_.decoded;
    d.sampleKind = kSampleKindFloat;
    d.bitsPerSample = 32;
    d.validBits = 0;
    // opusfile decodes at 48000 Hz whatever rate the encoder's input had.
    d.sampleRate = 48000;
    d.channels = static_cast<uint32_t>(head->channel_count);
    d.channelMask = 0;
    NormalizeAudioFormat(&d, nullptr);
    const ogg_int64_t total = seekable ? op_pcm_total(of, -1) : 0;
    // An unseekable source or an error from op_pcm_total (a negative value) is passed on as 0.
    SetTotalFrames(this, total > 0 ? total : 0);
    // Copied before blockAlign is multiplied below, so the stored format keeps the value from
    // before that step.
    info_.stored = d;

    const opus_int32 bitrate = op_bitrate(of, -1);
    // op_bitrate gives a negative error when the source cannot seek. The rate of the unpacked
    // samples then stands in: stereo at 32 bits gives 48000 x 2 x 32 = 3072000.
    if (bitrate >= 1) {
        info_.bitRate = static_cast<uint32_t>(bitrate);
    } else {
        const SAudioFormat& s = info_.stored;
        info_.bitRate =
            s.sampleRate * s.channels * (s.validBits != 0 ? s.validBits : s.bitsPerSample);
    }
    // One block holds channels x 960 frames.
    d.blockAlign *= d.channels * kFramesPerUnit;

    // The order matters: UpdateTags looks at the status that is reset here, and it hands the gain
    // record to AddVorbisComment. ReadGains comes last, so the R128 values replace what the record
    // held and the header gain is added on top.
    ResetStatus(this, 0);
    UpdateTags();
    ReadGains();
    op_set_dither_enabled(of, 0);
    info_.unitValue = kUnitValueCompressed;
    return result::kOk;
}

void CStreamFormat_OPUS::ReadGains() {
    OggOpusFile* of = state_->handle.get();
    SGainInfo& gain = info_.gain;
    if (const OpusTags* tags = op_tags(of, -1); tags != nullptr && tags->user_comments != nullptr) {
        int found = 0;
        for (int i = 0; i < tags->comments && found < 2; ++i) {
            const char* c = tags->user_comments[i];
            if (c == nullptr) continue;
            const size_t length = tags->comment_lengths != nullptr && tags->comment_lengths[i] > 0
                                      ? static_cast<size_t>(tags->comment_lengths[i])
                                      : 0;
            // Both names are 15 characters long; CommentValue then finds the value behind the
            // name, and a comment without one is passed over.
            const bool album = std::strncmp(c, "R128_ALBUM_GAIN", 15) == 0;
            const bool track = !album && std::strncmp(c, "R128_TRACK_GAIN", 15) == 0;
            if (!album && !track) continue;
            size_t valueLength = 0;
            const char* value = ::ovix::sfx::CommentValue(c, length, &valueLength);
            if (value == nullptr) continue;
            // R128 gains are whole numbers in steps of 1/256 dB, so "-1024" gives -4 dB.
            const float db = static_cast<float>(oxa::strings::to_int32(value)) / 256.0f;
            if (album) {
                gain.album_gain = db;
                gain.flags |= kGainAlbum;
            } else {
                gain.track_gain = db;
                gain.flags |= kGainTrack;
            }
            ++found;
        }
    }
    // The header's output gain is reported, not applied: the decoder runs
    // with an absolute gain of 0 (also for later links).
    const OpusHead* head = op_head(of, -1);
    if (head != nullptr && head->output_gain != 0) {
        // opusfile applies the header gain by default; an absolute gain of 0 turns that off, so
        // the gain is not both applied and reported.
        op_set_gain_offset(of, OP_ABSOLUTE_GAIN, 0);
        const float g = static_cast<float>(head->output_gain) / 256.0f;
        // R128 gains are relative to the output gain, so the two add up. A header value of 512 is
        // 2 dB, and with a track gain of -4 dB the record holds -2 dB. Both flags are set even if
        // no R128 comment was found, since the header gain alone is then worth reporting.
        gain.track_gain += g;
        gain.album_gain += g;
        gain.flags |= kGainTrack | kGainAlbum;
    }
}

uint32_t CStreamFormat_OPUS::UpdateTags() {
    if (state_ == nullptr || state_->handle == nullptr) return result::kNotPrepared;
    if (tags_ == nullptr) return result::kFailed;
    const SStreamFormatStatus status = Status();
    // Tags that are already loaded are replaced only while the total is -1 and the position is not
    // negative. An empty collection passes in any case, which is how the call from OpenBody gets
    // through.
    if (tags_->GetCount() != 0 && (status.totalFrames != -1 || status.currentFrame < 0))
        return result::kAlreadyRegistered;
    const OpusTags* ot = op_tags(state_->handle.get(), -1);
    if (ot == nullptr) return result::kFailed;
    if (ot->comments <= 0 || ot->user_comments == nullptr || (openFlags_ & kOpenNoTags) != 0)
        return result::kOk;
    auto length = [ot](int i) {
        return ot->comment_lengths != nullptr && ot->comment_lengths[i] > 0
                   ? static_cast<size_t>(ot->comment_lengths[i])
                   : 0;
    };
    // The same link's tags: nothing changes.
    if (IsSameLinkTags(tags_, ot->user_comments, ot->comment_lengths, ot->comments))
        return result::kNoRoom;
    // Cleared only once the new link's comments are known to differ; without this the old link's
    // tags would stay among the new ones.
    tags_->Clear();
    for (int i = 0; i < ot->comments; ++i) {
        if (ot->user_comments[i] == nullptr) continue;
        AddVorbisComment(tags_, &info_.gain, ot->user_comments[i], length(i),
                         (openFlags_ & kOpenNoPictures) != 0);
    }
    return result::kOk;
}

uint32_t CStreamFormat_OPUS::Read(SStreamReadRequest* request) {
    if (request == nullptr) return 0;
    request->delivered = 0;
    request->flags = 0;
    if (request->capacity == 0 || request->buffer == nullptr) return 0;
    if (state_ == nullptr || state_->handle == nullptr) return 0;
    // A waiting seek must be done before decoding, or the samples would come from the old
    // position.
    if (ApplyPendingSeek(this) == 0) return 0;
    OggOpusFile* of = state_->handle.get();

    const uint32_t channels = info_.decoded.channels;
    const uint32_t frameBytes = channels * 4;
    if (frameBytes == 0) return 0;
    const uint32_t wanted = request->capacity;
    const int32_t* map = GetChannelOrderMap(kChannelOrderVorbis, channels);
    auto* out = static_cast<float*>(request->buffer);
    // Three units run side by side here: `capacity` counts frames, `delivered` counts bytes and
    // `out` steps in floats. For stereo, 15360 bytes are 1920 frames of 8 bytes.
    uint32_t capacity = wanted / frameBytes;  // frames of room
    uint32_t delivered = 0;
    uint32_t flags = 0;
    // Stops once less than one block of room is left, so a read may return with part of the buffer
    // unfilled; kReadShort reports that.
    while (capacity >= channels * kFramesPerUnit) {
        int link = 0;
        // The room is given as a count of values, so that at most
        // capacity / channels frames come back per call.
        const int n = op_read_float(
            of, out, capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity), &link);
        if (n > 0) {
            // A link of another channel count cannot be laid out in the
            // announced frames.
            const OpusHead* head = op_head(of, link);
            // The rejected frames are not counted, but those from earlier rounds are still handed
            // over.
            if (head == nullptr || static_cast<uint32_t>(head->channel_count) != channels) {
                Fail(result::kReadFailed, "OPUS: unknown stream error");
                if (delivered == 0) return 0;
                break;
            }
            if (map != nullptr) {
                float frame[8];
                for (int i = 0; i < n; ++i) {
                    float* f = out + size_t(i) * channels;
                    // The reordering is done in place, so the frame is copied first; otherwise a
                    // channel could be overwritten before it is read. The map gives the decoded
                    // channel for each output channel: if map[1] is 2, output 1 takes decoded
                    // channel 2. Eight floats suffice, as opusfile handles at most eight channels.
                    std::memcpy(frame, f, frameBytes);
                    for (uint32_t c = 0; c < channels; ++c) f[c] = frame[map[c]];
                }
            }
            delivered += static_cast<uint32_t>(n) * frameBytes;
            if (delivered >= wanted) break;
            out += size_t(n) * channels;
            capacity -= static_cast<uint32_t>(n);
            continue;
        }
        // A hole is a gap in the pages, after which decoding can go on. It is recorded as a
        // failure, but the loop continues and nothing is added for the gap.
        if (n == OP_HOLE) {
            Fail(result::kReadFailed, "OPUS: interruption in the data");
            if (delivered >= wanted) break;
            continue;
        }
        if (n == 0) {
            flags |= kReadEnd;
            break;
        }
        if (n == OP_EBADLINK)
            Fail(result::kReadFailed,
                 "OPUS: invalid stream section was supplied to libvorbisfile, or the requested "
                 "link is corrupt");
        else if (n == OP_EINVAL)
            Fail(result::kReadFailed,
                 "OPUS: initial file headers couldn't be read or are corrupt, or that the initial "
                 "open call for vf failed");
        else
            Fail(result::kReadFailed, "OPUS: unknown stream error");
        // Frames decoded before the error are delivered first; the call fails only when there are
        // none.
        if (delivered == 0) return 0;
        break;
    }
    const opus_int32 instant = op_bitrate_instant(of);
    // op_bitrate_instant has no positive answer if nothing was decoded since it was last asked;
    // the earlier rate then stays.
    if (instant > 0) info_.bitRate = static_cast<uint32_t>(instant);
    if (delivered < wanted) flags |= kReadShort;
    // The position moves by what the caller receives, not by what was asked for.
    AdvancePosition(this, delivered / frameBytes, true, true);
    request->delivered = delivered;
    request->flags = flags;
    return 1;
}

uint32_t CStreamFormat_OPUS::Seek(int64_t frame, int64_t* reached) {
    if (state_ == nullptr || state_->handle == nullptr) return 0;
    // op_pcm_seek is exact to the sample, so the requested frame is reported as reached. On
    // failure `reached` is left untouched.
    if (op_pcm_seek(state_->handle.get(), frame) < 0) return 0;
    if (reached != nullptr) *reached = frame;
    return 1;
}

uint32_t CStreamFormat_OPUS::CheckReadFormat(const SAudioFormat* wanted, SAudioFormat* nearest) {
    return CheckInt16OrFloat32Read(wanted, nearest);
}

uint32_t OPUSPlugin_Init(const SPluginInit* init, uint32_t size) {
    // Static, so the list is still there after this function returns.
    static const char* const kExtensions[] = {"OPUS", nullptr};
    SFormatRegistration info = {};
    info.key = kOpusFormatKey;
    info.extensions = kExtensions;
    info.signatures = nullptr;
    info.signatureCount = 0;
    info.label = "OPUS (compressed)";
    info.failureLine = "   !! audio format: OPUS (compressed) failed";
    info.needsReadTags = false;
    return g_plugin.Start(init, size, info, &CreateFormatFactoryFor<CStreamFormat_OPUS>);
}

void OPUSPlugin_Close() { g_plugin.Close(); }

}  // namespace ovix::OVIX_SFX_NS::plugin
