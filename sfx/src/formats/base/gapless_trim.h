// Gapless trimming: cutting the encoder's delay from the start and its
// padding from the end of a decoded stream, and optionally near-silence at
// either end. The format keeps the gapless record (SStreamFormatInfo::gapless:
// mode word, total samples, start cut, end cut); a decoder keeps a trimming
// state whose record copy the helpers keep current while it reads.
//
// Mode bits: 0 cut by the record's numbers, 1 drop near-silence at the start,
// 2 drop near-silence at the end (32- and 64-bit float data only).
//
// Threads: the stream's reading thread.
#pragma once

#include <cstdint>

#include "formats/base/stream_format_base.h"
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS::plugin {

inline constexpr uint32_t kGaplessCut = 0x1;
inline constexpr uint32_t kGaplessLeadingSilence = 0x2;
inline constexpr uint32_t kGaplessTrailingSilence = 0x4;
// At most this many frames of near-silence are dropped at a time.
inline constexpr uint32_t kMaxSilenceFrames = 3071;

struct STrimState {
    SGaplessInfo record;     // copy of the format's record, kept current
    bool endReached;         // the decoder met the end during look-ahead
    int64_t lookAheadStart;  // the position (frames) from which look-ahead runs
    uint32_t lookAheadSize;  // bytes decoded ahead
    uint32_t leftoverBytes;  // decoded bytes waiting to be delivered (the format's buffer)
};

// Stores the cuts, total and mode (at least 1) in the format's gapless record;
// nothing when both cuts or the total are 0. The total becomes the decoded
// length when it lies within 0.8 to 1.2 times that length; otherwise the mode
// becomes 0 and nothing is trimmed.
void SetGaplessTrim(CStreamFormat_Base* format, uint32_t startCut, uint32_t endCut, uint64_t total,
                    uint32_t mode);

// Prepares the state for reading (nothing when the format's mode is 0): the
// look-ahead covers the end cut, rounded up to whole blocks of `blockBytes`,
// and starts ten such end cuts before the total.
void InitTrimState(STrimState* state, CStreamFormat_Base* format, uint32_t blockBytes);

// After a seek: the record copy again, end flag and leftover cleared.
void ResetTrimState(STrimState* state, CStreamFormat_Base* format);

// Trims `*bytes` of decoded interleaved frames in place (see the mode bits).
// `atEnd`: the data ends the stream; `cutAtEnd`: at the end drop the record's
// end cut (clear: drop the frames beyond its total). Read flags get
// kReadShort when frames were dropped, and kReadEnd with it at the end.
void ApplyGaplessTrim(CStreamFormat_Base* format, SGaplessInfo* record, uint8_t* data,
                      uint32_t* bytes, uint32_t* flags, bool atEnd, bool cutAtEnd);

}  // namespace ovix::OVIX_SFX_NS::plugin
