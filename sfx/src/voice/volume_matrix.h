// The gain matrix from a voice's speaker positions to a bus's speaker
// positions, with its default up-mix and down-mix from two WAVE channel
// masks.
//
// Positions are WAVE mask bit numbers (0 FL, 1 FR, 2 FC, 3 LFE, 4 BL, 5 BR,
// 6 FLC, 7 FRC, 8 BC, 9 SL, 10 SR, 11.. top speakers). Entry (o, i), at
// o x rowLength + i, is the gain with which input position i reaches output
// position o.
//
// The matrix is square: row count and row length are one dimension, 1 + the
// highest position of either mask and at least 11 (MatrixDimension). The
// mixer's index tables (base + slot x rowLength) and every writer (the
// layout tables, caller matrices, pan, positional panning) use that one
// stride, so no position of either side reaches past the array or into the
// next row, whichever side has the top speakers.
//
// The matrix has no lock: its owner (the voice) serialises every access
// under the voice lock; the render thread reads it while holding that lock.
#pragma once

#include <cstdint>
#include <vector>

#include "oxalib/memory.h"
#include "oxalib/reference_counted.h"
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

// Set-up flags of CVolumeMatrixT::Setup.
inline constexpr uint32_t kMatrixClear = 1;   // every gain to 0 first
inline constexpr uint32_t kMatrixDirect = 4;  // channel p to channel p only

// The smallest row count and row length (positions FL to SR).
inline constexpr uint32_t kMatrixMinPositions = 11;

// Bit length of a mask: highest set bit + 1; 1 for 0.
uint32_t MaskBitLength(uint32_t mask);

// A mask of 0, or one whose bit count differs from `channels`, becomes the
// default WAVE mask of the channel count.
uint32_t NormalizeChannelMask(uint32_t mask, uint32_t channels);

// Row count and row length of a matrix between two (normalised) masks: the
// larger bit length of the two, at least kMatrixMinPositions.
uint32_t MatrixDimension(uint32_t input_mask, uint32_t output_mask);

template <class T>
class CVolumeMatrixT : public oxa::memory::class_linker, public oxa::noncopyable {
public:
    uint64_t changeStamp = 0;  // renewed by every set-up and every caller's matrix
    uint32_t outputMask = 0;
    uint32_t inputMask = 0;
    uint32_t rowLength = 0;   // entries per row, one per input position
    uint32_t rowCount = 0;    // one row per output position
    std::vector<T> gains;     // rowCount x rowLength
    uint8_t passThrough = 0;  // the mixer copies channel to channel and ignores the gains

    // Sizes the gains to dimension x dimension (new entries 0, existing kept
    // in place). False without memory, with the matrix as it was.
    bool Resize(uint32_t dimension);
    // Takes a new change stamp, normalises both masks and writes the default
    // gains (see the layout table). True when both layouts are known (or with
    // kMatrixDirect); the gains written stand either way.
    bool Setup(uint32_t input_mask, uint32_t input_channels, uint32_t output_mask,
               uint32_t output_channels, uint32_t flags);
    // Every gain to `value`.
    void Fill(T value);

    T At(uint32_t o, uint32_t i) const { return gains[static_cast<size_t>(o) * rowLength + i]; }
    void Set(uint32_t o, uint32_t i, T v) {
        if (o < rowCount && i < rowLength) gains[static_cast<size_t>(o) * rowLength + i] = v;
    }
};

extern template class CVolumeMatrixT<float>;
extern template class CVolumeMatrixT<double>;

}  // namespace ovix::OVIX_SFX_NS
