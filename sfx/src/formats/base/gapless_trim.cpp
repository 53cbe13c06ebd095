// Gapless trimming of decoded frames.
#include "formats/base/gapless_trim.h"

#include <cmath>
#include <cstring>

namespace ovix::OVIX_SFX_NS::plugin {
namespace {

// A sample as an 8-bit level: scaled by 128, truncated toward zero, limited.
template <class T>
int32_t Level(T sample) {
    // Samples below 1/128 in magnitude become level 0: 0.005 scales to 0.64 and truncates to 0,
    // while 0.03 scales to 3.84 and gives 3.
    const double v = static_cast<double>(sample) * 128.0;
    // The negated test also catches NaN, which would otherwise reach the cast below, where
    // converting it to an integer is undefined.
    if (!(v > -128.0)) return v != v ? 0 : -128;  // NaN counts as silence
    if (v >= 127.0) return 127;
    return static_cast<int32_t>(v);
}

// Index of the first audible frame scanning `limit` frames from the front
// (forward) or from the back (backward, answering the frame's index counted
// from the back), or `limit` when none is. A frame is audible when some
// channel's levels over its last ten samples (in scanning order) have an RMS
// of at least 1: a sum of squares of at least 10.
template <class T>
uint32_t FirstAudible(const uint8_t* data, uint32_t frames, uint32_t channels, uint32_t limit,
                      bool backward) {
    const auto* samples = reinterpret_cast<const T*>(data);
    // Sliding sums per channel; the window's samples are read again when they leave it.
    int64_t sums[64] = {};
    // Only the first 64 channels are measured, as many as sums holds; the index below still steps
    // by the full channel count.
    const uint32_t tracked = channels < 64 ? channels : 64;
    for (uint32_t k = 0; k < limit; ++k) {
        const uint32_t frame = backward ? frames - 1 - k : k;
        for (uint32_t c = 0; c < tracked; ++c) {
            T s;
            std::memcpy(&s, samples + size_t{frame} * channels + c, sizeof(T));
            const int32_t l = Level(s);
            sums[c] += int64_t{l} * l;
            // At k = 10 frame 0 leaves as frame 10 enters, so the sum still covers ten samples.
            // Backward, the leaving frame lies ten higher in the buffer.
            if (k >= 10) {
                const uint32_t old = backward ? frame + 10 : frame - 10;
                std::memcpy(&s, samples + size_t{old} * channels + c, sizeof(T));
                const int32_t o = Level(s);
                sums[c] -= int64_t{o} * o;
            }
            // Tested before ten samples have been seen, too: a single level 4 adds 16 and is
            // audible at once, a lone level 3 adds 9 and is not.
            if (sums[c] >= 10) return k;
        }
    }
    return limit;
}

uint32_t SilentFrames(const SAudioFormat& f, const uint8_t* data, uint32_t frames, bool backward) {
    const uint32_t limit = frames < kMaxSilenceFrames ? frames : kMaxSilenceFrames;
    const uint32_t audible = f.bitsPerSample == 32
                                 ? FirstAudible<float>(data, frames, f.channels, limit, backward)
                                 : FirstAudible<double>(data, frames, f.channels, limit, backward);
    return audible;
}

}  // namespace

void SetGaplessTrim(CStreamFormat_Base* format, uint32_t startCut, uint32_t endCut, uint64_t total,
                    uint32_t mode) {
    if (format == nullptr || (startCut == 0 && endCut == 0) || total == 0) return;
    SGaplessInfo& g = format->info_.gapless;
    g.gapless = mode != 0 ? mode : 1;
    g.encoder_delay = startCut;
    g.encoder_padding = endCut;
    g.sample_count = total;
    // The decoded length must be set before this call: an unknown one (-1) gives ratio 0, which
    // turns trimming off. A total of 950 against 1000 gives 0.95 and is accepted; 700 is not.
    const int64_t length = format->info_.decoded.totalFrames;
    const double ratio = length > 0 ? static_cast<double>(total) / static_cast<double>(length) : 0;
    if (ratio >= 0.8 && ratio <= 1.2)
        format->info_.decoded.totalFrames = static_cast<int64_t>(total);
    else
        g.gapless = 0;
}

void InitTrimState(STrimState* state, CStreamFormat_Base* format, uint32_t blockBytes) {
    if (state == nullptr || format == nullptr) return;
    const SGaplessInfo& g = format->info_.gapless;
    // The state stays untouched here, so its fields are not set by this call when the mode is 0.
    if (g.gapless == 0) return;
    const SAudioFormat& f = format->info_.decoded;
    const uint64_t frameBytes = uint64_t{f.channels} * f.bitsPerSample / 8;
    uint64_t endCut = g.encoder_padding;
    const uint64_t blockFrames = frameBytes != 0 ? blockBytes / frameBytes : 0;
    // With 4-byte frames and 4608-byte blocks a block holds 1152 frames, so a padding of 1000
    // becomes 1152 and one of 1200 becomes 2304. A block smaller than a frame skips the rounding,
    // which would divide by zero.
    if (blockFrames >= 1) endCut = (endCut + blockFrames - 1) / blockFrames * blockFrames;
    const uint64_t size = endCut * frameBytes;
    state->lookAheadSize = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
    // A total of 441000 with an end cut of 1152 starts the look-ahead at 429480; a stream shorter
    // than ten end cuts starts it at 0.
    const int64_t start = static_cast<int64_t>(g.sample_count) - static_cast<int64_t>(10 * endCut);
    state->lookAheadStart = start > 0 ? start : 0;
    state->record = g;
    state->endReached = false;
    state->leftoverBytes = 0;
}

void ResetTrimState(STrimState* state, CStreamFormat_Base* format) {
    if (state == nullptr || format == nullptr) return;
    // A fresh copy is needed because ApplyGaplessTrim counts the delay down in the record it is
    // given. The look-ahead start and size do not depend on the position and stay.
    state->record = format->info_.gapless;
    state->endReached = false;
    state->leftoverBytes = 0;
}

void ApplyGaplessTrim(CStreamFormat_Base* format, SGaplessInfo* record, uint8_t* data,
                      uint32_t* bytes, uint32_t* flags, bool atEnd, bool cutAtEnd) {
    if (format == nullptr || record == nullptr || data == nullptr || bytes == nullptr ||
        flags == nullptr)
        return;
    const SAudioFormat& f = format->info_.decoded;
    const uint32_t frameBytes = static_cast<uint32_t>(uint64_t{f.channels} * f.bitsPerSample / 8);
    if (frameBytes == 0) return;
    const uint32_t given = *bytes / frameBytes;
    uint32_t frames = given;
    int64_t position = format->Status().currentFrame;
    if (position < 0) position = 0;
    uint32_t front = 0;  // frames dropped from the front

    if ((record->gapless & kGaplessCut) != 0 && frames >= 1) {
        if (position < static_cast<int64_t>(record->encoder_delay)) {
            // With a delay of 1105 and 576 frames at position 0, the whole block goes and 529
            // remain in the record; a second such block, still at position 0, loses 529 and keeps
            // 47.
            uint64_t cut = record->encoder_delay - static_cast<uint64_t>(position);
            if (cut > frames) cut = frames;
            front = static_cast<uint32_t>(cut);
            frames -= front;
            record->encoder_delay -= front;
            *flags |= kReadShort;
        }
        if (atEnd) {
            uint64_t drop = 0;
            if (cutAtEnd) {
                drop = record->encoder_padding;
            } else {
                // Measured after the front cut: 150 remaining frames at position 900 end at 1050,
                // so a total of 1000 drops 50.
                const uint64_t end = static_cast<uint64_t>(position) + frames;
                if (end > record->sample_count) drop = end - record->sample_count;
            }
            if (drop > frames) drop = frames;
            frames -= static_cast<uint32_t>(drop);
            *flags |= kReadShort | kReadEnd;
        }
    }

    // The silence bits come from the format's own record, whereas the cut bit above came from the
    // caller's copy.
    const uint32_t mode = format->info_.gapless.gapless;
    const bool floats =
        f.sampleKind == kSampleKindFloat && (f.bitsPerSample == 32 || f.bitsPerSample == 64);
    if (floats && frames != 0) {
        if (position == 0 && (mode & kGaplessLeadingSilence) != 0) {
            const uint32_t silent =
                SilentFrames(f, data + size_t{front} * frameBytes, frames, false);
            if (silent != 0) {
                front += silent;
                frames -= silent;
                *flags |= kReadShort;
            }
        }
        if (atEnd && frames != 0 && (mode & kGaplessTrailingSilence) != 0) {
            const uint32_t silent =
                SilentFrames(f, data + size_t{front} * frameBytes, frames, true);
            frames -= silent;
            *flags |= kReadShort | kReadEnd;
        }
    }

    if (frames == given) return;  // nothing dropped: the bytes stay as they are
    const uint32_t kept = frames * frameBytes;
    // The ranges can overlap, so this must be memmove. Frames dropped from the end need only the
    // smaller byte count.
    if (front != 0 && kept != 0) std::memmove(data, data + size_t{front} * frameBytes, kept);
    *bytes = kept;
}

}  // namespace ovix::OVIX_SFX_NS::plugin
