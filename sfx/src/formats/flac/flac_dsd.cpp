// Content carried inside FLAC's PCM: the DTS and DoP probes that run while
// opening, and the conversion of DoP to PCM when the output cannot take DSD.
#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "formats/flac/flac_format.h"
#include "formats/pcm/pcm_content.h"
#include "oxalib/text.h"
#include "resample/dsd_to_pcm.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS::plugin {

namespace {

// DoP marker bytes; they alternate from sample to sample.
constexpr uint8_t kDopMarkerA = 0x05;
// The two markers are bitwise complements (0x05 inverted is 0xFA), which is what lets
// ProbeDopBlock derive the expected second marker from the first.
constexpr uint8_t kDopMarkerB = 0xFA;

// A DoP frame carries 16 DSD bits per channel, so the PCM rate is the DSD rate divided by 16:
// 176400 stands for 2822400 (64 times 44100) and 2822400 for 1024 times 44100.
bool IsDopRate(uint32_t rate) {
    return rate == 176400 || rate == 352800 || rate == 705600 || rate == 1411200 || rate == 2822400;
}

}  // namespace

// One conversion of one block, channel by channel.
class CStreamFormat_FLAC::DsdDecoderThreadProcessor final
    : public oxa::threads::asyncproc_pool::func {
public:
    // The job borrows every pointer and lives on ConvertDsd's stack, so the block's samples and
    // the destination must stay valid until all channels have been processed.
    DsdDecoderThreadProcessor(CStreamFormat_FLAC* format, const int32_t* const* samples,
                              float* destination, uint32_t room, uint32_t dsdBytes,
                              uint32_t dsdBits, uint32_t frames)
        : format_(format),
          samples_(samples),
          destination_(destination),
          room_(room),
          dsdBytes_(dsdBytes),
          dsdBits_(dsdBits),
          frames_(frames) {}

    // Runs concurrently for different channels. Each run fills its own dsdWords_ entry, while all
    // of them share the destination and the converter, told apart by the channel index.
    void process(std::uint32_t channel) override {
        CProcessorDSDToPCM& dsd = *format_->dsd_;
        if (!format_->FillDsdWords(channel, samples_[channel], frames_)) {
            // A job has no return value, so a failed allocation is carried out through this flag;
            // ConvertDsd checks it before it uses the produced count.
            failed_.store(true);
            return;
        }
        dsd.UnpackChannel(nullptr, channel,
                          reinterpret_cast<const uint8_t*>(format_->dsdWords_[channel].data()),
                          dsdBytes_, 1, true);
        produced_.store(dsd.ResampleChannel(destination_, room_, channel, dsdBits_));
    }

    uint32_t Produced() const { return produced_.load(); }
    bool Failed() const { return failed_.load(); }

private:
    CStreamFormat_FLAC* format_;
    const int32_t* const* samples_;
    float* destination_;
    uint32_t room_;
    uint32_t dsdBytes_;
    uint32_t dsdBits_;
    uint32_t frames_;
    // Every run writes the same count; atomics keep the concurrent stores defined.
    std::atomic<uint32_t> produced_{0};
    std::atomic<bool> failed_{false};
};

// Decodes one block with the handler swapped, so that it travels through OnWrite and Deliver to
// the probe. The probe answers by setting the format name, which is compared with the key here; a
// block that never reaches the probe leaves the name as it was.
bool CStreamFormat_FLAC::RunProbe(Handler probe, const char* key) {
    if (decoder_ == nullptr) return false;
    const Handler previous = handler_;
    handler_ = probe;
    // On a source that cannot seek, the block taken here could not be read again, so OnWrite keeps
    // a copy for ReplayKept.
    keepingProbes_ = atKeptStart_;
    FLAC__stream_decoder_process_single(decoder_.get());
    keepingProbes_ = false;
    handler_ = previous;
    // The probe has moved the decoder past a block, so a seek to frame 0 is left pending for the
    // next Read.
    pendingSeek_.store(0);
    return oxa::strings::equals_nocase(GetName(), key);
}

// Rebuilds the interleaved 16-bit words (left 0, right 0, left 1, right 1) that the scan expects
// from libFLAC's separate channel arrays. Every path returns CONTINUE, even without memory: an
// abort would stop the decoder that later reads still need.
int CStreamFormat_FLAC::ProbeDtsBlock(const FLAC__Frame* frame, const int32_t* const buffer[]) {
    if (info_.stored.bitsPerSample != 16 || info_.stored.channels != 2 ||
        frame->header.channels < 2)
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    const uint32_t frames = frame->header.blocksize;
    std::vector<uint16_t> words;
    try {
        words.resize(size_t{frames} * 2);
    } catch (const std::bad_alloc&) {
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    for (uint32_t i = 0; i < frames; ++i) {
        words[2 * i] = static_cast<uint16_t>(buffer[0][i]);
        words[2 * i + 1] = static_cast<uint16_t>(buffer[1][i]);
    }
    if (!words.empty() && DtsWordScan(words.data(), words.data() + words.size()))
        SetName("FMT<dts>");
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Cheap test on the stream information alone, which spares most streams the probe's decode. More
// than 16 bits are needed because the marker sits above 16 DSD bits, so a stream that passes here
// is never one the DTS probe accepts.
bool CStreamFormat_FLAC::MayCarryDop() const {
    const uint32_t bits = info_.stored.bitsPerSample;
    return bits > 16 && bits <= 32 && IsDopRate(info_.stored.sampleRate);
}

// Looks for four alternating markers at the start of the first channel, such as 05 FA 05 FA. On a
// match it rewrites the stored format from PCM to the DSD inside it; otherwise nothing changes.
int CStreamFormat_FLAC::ProbeDopBlock(const FLAC__Frame* frame, const int32_t* const buffer[]) {
    const uint32_t bits = info_.stored.bitsPerSample;
    if (!MayCarryDop() || frame->header.blocksize < 4 || frame->header.channels == 0)
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    // Moves the marker into the low byte: with 24 bits the shift is 16, and 0x05AABB gives 0x05.
    // The sample is made unsigned before the shift, and the narrowing to a byte drops the sign
    // extension of an 0xFA sample.
    const uint32_t shift = (bits / 8 - 1) * 8;
    uint8_t m[4];
    for (int i = 0; i < 4; ++i)
        m[i] = static_cast<uint8_t>(static_cast<uint32_t>(buffer[0][i]) >> shift);
    if (m[0] != kDopMarkerA && m[0] != kDopMarkerB)
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    const uint8_t other = static_cast<uint8_t>(~m[0]);
    if (m[1] != other || m[2] != m[0] || m[3] != other)
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;

    SetName("FMT<dop>");
    // Must be computed before the stored rate is multiplied below: 176400 * 16 / 44100 gives 64.
    dsdMultiple_ = static_cast<uint32_t>(uint64_t{info_.stored.sampleRate} * 16 / 44100);
    const uint32_t blockFrames =
        frame->header.blocksize > maxBlockFrames_ ? frame->header.blocksize : maxBlockFrames_;
    // The largest input the converter gets in one call; a block of 4096 frames holds 65536 DSD
    // bits per channel.
    maxDsdBits_ = 16 * blockFrames;
    info_.stored.bitsPerSample = 1;
    info_.stored.validBits = 0;
    info_.stored.sampleRate *= 16;
    NormalizeAudioFormat(&info_.stored, nullptr);
    // With one bit per sample the bit rate is rate times channels: 2822400 in stereo gives
    // 5644800.
    info_.bitRate = info_.stored.sampleRate * info_.stored.channels;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void CStreamFormat_FLAC::EnsureDsdConverter() {
    // A failed allocation leaves the pointer null, which SetUpDsd turns into an error.
    if (!dsd_) dsd_.reset(new (std::nothrow) CProcessorDSDToPCM());
}

// Switches the decoded format to 32-bit float PCM and rescales the length: 1764000 FLAC frames at
// 176400 become 882000 at 88200. The product is formed in 128 bits so that long streams cannot
// overflow it. The handler is changed last, so a failed setup leaves the previous one in place.
uint32_t CStreamFormat_FLAC::SetUpDsd(const SStreamFormatRequest* request) {
    SetName("FMT<dsd>");
    SAudioFormat& d = info_.decoded;
    d.sampleKind = kSampleKindFloat;
    d.bitsPerSample = 32;
    d.validBits = 0;
    d.sampleRate = ChooseDsdPcmRate(dsdMultiple_, request->output, openFlags_);
    NormalizeAudioFormat(&d, nullptr);
    // The converted stream counts PCM frames at the new rate.
    if (flacRate_ != 0 && d.sampleRate != 0)
        SetTotalFrames(this, static_cast<int64_t>(static_cast<unsigned __int128>(flacTotal_) *
                                                  d.sampleRate / flacRate_));
    converting_ = true;
    // A describing open needs just the format and length, so no converter or buffers are made for
    // it.
    if ((openFlags_ & kOpenDescribeOnly) != 0) return result::kOk;

    EnsureDsdConverter();
    if (!dsd_ || !dsd_->state) return result::kDecoderFailed;
    if (dsd_->Setup(d, maxDsdBits_, dsdMultiple_) != result::kOk) return result::kDecoderFailed;
    const uint32_t dsdRate = DsdRateOfMultiple(dsdMultiple_);
    if (dsdRate == 0) return result::kDecoderFailed;
    // PCM frames per DSD bit: 88200 / 2822400 is 0.03125.
    dsd_->ratio = static_cast<double>(d.sampleRate) / static_cast<double>(dsdRate);
    try {
        dsdWords_.resize(d.channels);
        for (auto& w : dsdWords_) w.resize(maxBlockFrames_);
    } catch (const std::bad_alloc&) {
        return result::kDecoderFailed;
    }
    // Leaves a tenth more room than the ratio calls for, as a block's output may vary. 65536 bits
    // at 0.03125 make 2048 frames, while 2252 are reserved, or 18016 bytes in stereo. Read divides
    // its buffer by this size.
    const double perChannel = std::floor(static_cast<double>(maxDsdBits_) * 1.1 * dsd_->ratio);
    maxBlockBytes_ = d.channels * 4 * static_cast<uint32_t>(perChannel);
    d.blockAlign = maxBlockBytes_;
    handler_ = Handler::kDsd;
    return result::kOk;
}

// Called from pool jobs and from libFLAC's callback, so a failed allocation becomes false instead
// of an exception. The buffer grows when a block is larger than any before it and never shrinks.
bool CStreamFormat_FLAC::FillDsdWords(uint32_t channel, const int32_t* samples, uint32_t frames) {
    if (channel >= dsdWords_.size()) return false;
    std::vector<uint16_t>& words = dsdWords_[channel];
    if (words.size() < frames) {
        try {
            words.resize(frames);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    // The earlier DSD byte (bits 15..8 of the sample) goes first in memory.
    uint16_t* out = words.data();
    for (uint32_t i = 0; i < frames; ++i) {
        // The cast keeps the low 16 bits and so drops the marker: 0x05AABB becomes 0xAABB, stored
        // as 0xBBAA, which a little-endian machine lays out as AA BB.
        const uint16_t v = static_cast<uint16_t>(samples[i]);
        out[i] = static_cast<uint16_t>((v >> 8) | (v << 8));
    }
    return true;
}

// Appends one block's PCM to the buffer Read has set up. A different channel count aborts, because
// the interleaving and the word buffers follow the announced one.
int CStreamFormat_FLAC::ConvertDsd(const FLAC__Frame* frame, const int32_t* const buffer[]) {
    if (!dsd_ || frame->header.channels != info_.decoded.channels)
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    if (destination_ == nullptr) return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    const uint32_t frames = frame->header.blocksize;
    const uint32_t channels = frame->header.channels;
    const uint32_t dsdBits = frames * 16;
    const uint32_t dsdBytes = frames * 2;
    const uint32_t frameBytes = channels * 4;
    const double expected = std::floor(dsd_->ratio * static_cast<double>(dsdBits));
    // Compared in double, so the sum cannot wrap. Passing it also proves that filled_ does not
    // exceed capacity_, which the unsigned subtraction below relies on.
    if (static_cast<double>(filled_) + static_cast<double>(frameBytes) * expected >
        static_cast<double>(capacity_))
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    const uint32_t room = (capacity_ - filled_) / frameBytes;
    // samplesWritten_ counts floats over all channels and filled_ counts bytes; the two must
    // advance together.
    float* out = reinterpret_cast<float*>(destination_) + samplesWritten_;

    uint32_t produced = 0;
    if (dsd_->channelLayout == 2) {
        if (!FillDsdWords(0, buffer[0], frames) || !FillDsdWords(1, buffer[1], frames))
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        dsd_->UnpackStereo(nullptr, reinterpret_cast<const uint8_t*>(dsdWords_[0].data()),
                           reinterpret_cast<const uint8_t*>(dsdWords_[1].data()), dsdBytes, 1,
                           true);
        produced = dsd_->ResampleStereo(out, room, dsdBits);
    } else {
        DsdDecoderThreadProcessor job(this, buffer, out, room, dsdBytes, dsdBits, frames);
        if (oxa::threads::asyncproc_pool* pool = dsd_->Pool(); pool != nullptr) {
            pool->run_n(&job, channels);
        } else {
            for (uint32_t c = 0; c < channels; ++c) job.process(c);
        }
        if (job.Failed()) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        produced = job.Produced();
    }
    samplesWritten_ += channels * produced;
    filled_ += frameBytes * produced;
    // Remembers where the decoded audio ends, in FLAC samples, for FlushDsd to derive a length
    // when the stream announces none.
    if (frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER)
        dsdEndSample_ = frame->header.number.sample_number + frames;
    // Real audio renews the allowance of silence that FlushDsd may feed.
    dsdFlushedBits_ = 0;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Feeds a block of silence to push out the PCM the converter still holds at the stream's end. The
// position counts PCM frames, including those already in the buffer; a result of 0 tells Read that
// nothing more will come.
uint32_t CStreamFormat_FLAC::FlushDsd(int64_t position) {
    if (!converting_ || !dsd_ || destination_ == nullptr || position < 0) return 0;
    const uint32_t channels = info_.decoded.channels;
    const uint32_t pcmRate = info_.decoded.sampleRate;
    const uint32_t dsdRate = DsdRateOfMultiple(dsdMultiple_);
    const uint32_t frames = maxBlockFrames_;
    if (channels == 0 || pcmRate == 0 || flacRate_ == 0 || dsdRate == 0 || frames == 0) return 0;
    // The announced length; without one, the PCM length of what was decoded.
    int64_t total = Status().totalFrames;
    if (total <= 0)
        total = static_cast<int64_t>(static_cast<unsigned __int128>(dsdEndSample_) * pcmRate /
                                     flacRate_);
    if (position >= total) return 0;
    // The delay is far below a second; a converter that never catches up
    // must not keep the stream from ending.
    const uint32_t dsdBits = frames * 16;
    // At most about one second of silence is fed: at 2822400 bits per second and 65536 bits a
    // call, the 45th call in a row returns 0.
    if (dsdFlushedBits_ >= dsdRate) return 0;
    const uint32_t frameBytes = channels * 4;
    if (filled_ > capacity_) return 0;
    const int64_t left = total - position;
    uint32_t room = (capacity_ - filled_) / frameBytes;
    // Cuts the tail at the stream's length: at position 881900 of 882000, 100 frames may still be
    // written.
    if (left < room) room = static_cast<uint32_t>(left);
    if (room == 0) return 0;
    // DSD silence: the pattern 0x69 in every byte.
    for (uint32_t c = 0; c < channels && c < dsdWords_.size(); ++c) {
        std::vector<uint16_t>& words = dsdWords_[c];
        if (words.size() < frames) {
            try {
                words.resize(frames);
            } catch (const std::bad_alloc&) {
                return 0;
            }
        }
        // Both bytes are equal, so the swap FillDsdWords makes is not needed here.
        std::fill(words.begin(), words.begin() + frames, uint16_t{0x6969});
    }
    // Fewer word buffers than channels would be indexed out of range below.
    if (dsdWords_.size() < channels) return 0;
    float* out = reinterpret_cast<float*>(destination_) + samplesWritten_;
    const uint32_t dsdBytes = frames * 2;
    uint32_t produced = 0;
    if (dsd_->channelLayout == 2) {
        dsd_->UnpackStereo(nullptr, reinterpret_cast<const uint8_t*>(dsdWords_[0].data()),
                           reinterpret_cast<const uint8_t*>(dsdWords_[1].data()), dsdBytes, 1,
                           true);
        produced = dsd_->ResampleStereo(out, room, dsdBits);
    } else {
        // Every channel gives the same count; the tail is short, so the
        // channels run one after another on this thread.
        for (uint32_t c = 0; c < channels; ++c) {
            dsd_->UnpackChannel(nullptr, c, reinterpret_cast<const uint8_t*>(dsdWords_[c].data()),
                                dsdBytes, 1, true);
            produced = dsd_->ResampleChannel(out, room, c, dsdBits);
        }
    }
    // Counts the silence fed, not the PCM gained, so the limit is reached even if the converter
    // gives little back.
    dsdFlushedBits_ += dsdBits;
    samplesWritten_ += channels * produced;
    filled_ += frameBytes * produced;
    return produced;
}

}  // namespace ovix::OVIX_SFX_NS::plugin
