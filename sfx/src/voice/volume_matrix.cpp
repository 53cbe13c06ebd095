/*
 * Builds the default up-mix and down-mix gains between two channel masks. Setup normalises both
 * masks, then either writes a unity diagonal or looks each mask up among the known speaker layouts
 * and writes the links of both. The input's links fill columns and the output's links fill rows of
 * one matrix, so where they meet the output's gain wins. Resize has to come first with a dimension
 * that covers both masks, because Setup does not size the gains and Set silently drops entries
 * outside them.
 */
#include "voice/volume_matrix.h"

#include <algorithm>
#include <bit>
#include <new>

#include "core/services.h"
#include "sfx/audio_format.h"

namespace ovix::OVIX_SFX_NS {

namespace {

// The values serve directly as row and column indices, so reordering them would move the gains.
enum : uint8_t { FL, FR, FC, LFE, BL, BR, FLC, FRC, BC, SL, SR };

constexpr float a = 0.70710677f;  // sqrt(0.5) as a 32-bit float
// b and c split one source between two outputs: 0.9 + 0.1 = 1 keeps the summed power, as a on both
// sides does (0.5 + 0.5).
constexpr float b = 0.94868326f;  // sqrt(0.9)
constexpr float c = 0.31622776f;  // sqrt(0.1)

struct Link {
    uint8_t own;    // a position of the layout
    uint8_t other;  // the position it is linked with
    float gain;
};

struct Layout {
    uint32_t mask;
    const Link* links;
    uint32_t count;
};

// Gains between each own position of a layout and the other positions. In
// the input pass an own position is an input that reaches the listed
// outputs; in the output pass an own position is an output that takes the
// listed inputs.
constexpr Link kMono[] = {{FL, FL, 1}, {FL, FR, 1}, {FL, FC, a},  {FL, LFE, 1},
                          {FL, BL, 1}, {FL, BR, 1}, {FL, FLC, b}, {FL, FRC, b},
                          {FL, BC, a}, {FL, SL, 1}, {FL, SR, 1}};
constexpr Link kStereo[] = {{FL, FL, 1},  {FL, FC, a},  {FL, LFE, a}, {FL, BL, 1},
                            {FL, FLC, b}, {FL, FRC, c}, {FL, BC, a},  {FL, SL, 1},
                            {FR, FR, 1},  {FR, FC, a},  {FR, LFE, a}, {FR, BR, 1},
                            {FR, FLC, c}, {FR, FRC, b}, {FR, BC, a},  {FR, SR, 1}};
constexpr Link k21[] = {{FL, FL, 1},  {FL, FC, a},  {FL, BL, 1}, {FL, FLC, b}, {FL, FRC, c},
                        {FL, BC, a},  {FL, SL, 1},  {FR, FR, 1}, {FR, FC, a},  {FR, BR, 1},
                        {FR, FLC, c}, {FR, FRC, b}, {FR, BC, a}, {FR, SR, 1},  {LFE, LFE, 1}};
// With no LFE of its own, the layout spreads it over four corners at 0.5: 4 x 0.25 = 1 keeps the
// power.
constexpr Link kQuad[] = {
    {FL, FL, 1}, {FL, FC, a},     {FL, LFE, 0.5f}, {FL, FLC, a}, {FL, SL, a},     {FR, FR, 1},
    {FR, FC, a}, {FR, LFE, 0.5f}, {FR, FRC, a},    {FR, SR, a},  {BL, LFE, 0.5f}, {BL, BL, 1},
    {BL, BC, a}, {BL, SL, a},     {BR, LFE, 0.5f}, {BR, BR, 1},  {BR, BC, a},     {BR, SR, a}};
// Same links as kQuad, except that LFE links only with itself, so the corners neither feed nor
// take it.
constexpr Link kQuadLfe[] = {{FL, FL, 1}, {FL, FC, a},  {FL, FLC, a}, {FL, SL, a},   {FR, FR, 1},
                             {FR, FC, a}, {FR, FRC, a}, {FR, SR, a},  {LFE, LFE, 1}, {BL, BL, 1},
                             {BL, BC, a}, {BL, SL, a},  {BR, BR, 1},  {BR, BC, a},   {BR, SR, a}};
constexpr Link k51[] = {{FL, FL, 1},  {FL, FLC, a},  {FL, SL, a}, {FR, FR, 1},
                        {FR, FRC, a}, {FR, SR, a},   {FC, FC, 1}, {FC, FLC, a},
                        {FC, FRC, a}, {LFE, LFE, 1}, {BL, BL, 1}, {BL, BC, a},
                        {BL, SL, a},  {BR, BR, 1},   {BR, BC, a}, {BR, SR, a}};
constexpr Link k71Wide[] = {{FL, FL, 1},   {FL, SL, a}, {FR, FR, 1},   {FR, SR, a},  {FC, FC, 1},
                            {LFE, LFE, 1}, {BL, BL, 1}, {BL, BC, a},   {BL, SL, a},  {BR, BR, 1},
                            {BR, BC, a},   {BR, SR, a}, {FLC, FLC, 1}, {FRC, FRC, 1}};
constexpr Link k107[] = {{FL, FL, 1}, {FL, LFE, 0.5f}, {FL, BL, c},  {FL, FLC, a}, {FL, SL, 1},
                         {FR, FR, 1}, {FR, LFE, 0.5f}, {FR, BR, c},  {FR, FRC, a}, {FR, SR, 1},
                         {FC, FC, 1}, {FC, LFE, 0.5f}, {FC, FLC, a}, {FC, FRC, a}, {BC, LFE, 0.5f},
                         {BC, BL, b}, {BC, BR, b},     {BC, BC, 1}};
constexpr Link k61Back[] = {{FL, FL, 1}, {FL, FLC, a}, {FL, SL, a},  {FR, FR, 1},  {FR, FRC, a},
                            {FR, SR, a}, {FC, FC, 1},  {FC, FLC, a}, {FC, FRC, a}, {LFE, LFE, 1},
                            {BL, BL, 1}, {BL, SL, a},  {BR, BR, 1},  {BR, SR, a},  {BC, BC, 1}};
constexpr Link k51Side[] = {{FL, FL, 1},  {FL, FLC, a}, {FR, FR, 1},   {FR, FRC, a}, {FC, FC, 1},
                            {FC, FLC, a}, {FC, FRC, a}, {LFE, LFE, 1}, {SL, BL, 1},  {SL, BC, a},
                            {SL, SL, 1},  {SR, BR, 1},  {SR, BC, a},   {SR, SR, 1}};
constexpr Link k71[] = {{FL, FL, 1},  {FL, FLC, a}, {FR, FR, 1},   {FR, FRC, a}, {FC, FC, 1},
                        {FC, FLC, a}, {FC, FRC, a}, {LFE, LFE, 1}, {BL, BL, 1},  {BL, BC, a},
                        {BR, BR, 1},  {BR, BC, a},  {SL, SL, 1},   {SR, SR, 1}};
// There are no back corners here, so BL divides equally between BC and SL, and BR between BC and
// SR.
constexpr Link k61Side[] = {{FL, FL, 1},  {FL, FLC, a}, {FR, FR, 1},   {FR, FRC, a}, {FC, FC, 1},
                            {FC, FLC, a}, {FC, FRC, a}, {LFE, LFE, 1}, {BC, BL, a},  {BC, BR, a},
                            {BC, BC, 1},  {SL, BL, a},  {SL, SL, 1},   {SR, BR, a},  {SR, SR, 1}};

// Takes the count from the array type, so it cannot fall out of step with the table.
template <size_t N>
constexpr Layout L(uint32_t mask, const Link (&links)[N]) {
    return Layout{mask, links, static_cast<uint32_t>(N)};
}

// Each mask must hold exactly the own positions of its table: 0x33 has bits 0, 1, 4 and 5, for FL,
// FR, BL and BR.
constexpr Layout kLayouts[] = {
    L(0x1, kMono),     L(0x3, kStereo),   L(0xB, k21),      L(0x33, kQuad),
    L(0x3B, kQuadLfe), L(0x3F, k51),      L(0xFF, k71Wide), L(0x107, k107),
    L(0x13F, k61Back), L(0x60F, k51Side), L(0x63F, k71),    L(0x70F, k61Side),
};

const Layout* FindLayout(uint32_t mask) {
    for (const Layout& layout : kLayouts)
        if (layout.mask == mask) return &layout;
    return nullptr;
}

}  // namespace

uint32_t MaskBitLength(uint32_t mask) {
    // countl_zero(0) is 32 and would give length 0, hence the separate case. For 0x63F it is 21,
    // so the length is 11.
    return mask == 0 ? 1u : static_cast<uint32_t>(32 - std::countl_zero(mask));
}

uint32_t NormalizeChannelMask(uint32_t mask, uint32_t channels) {
    if (mask == 0 || static_cast<uint32_t>(std::popcount(mask)) != channels)
        return DefaultChannelMask(channels);
    return mask;
}

uint32_t MatrixDimension(uint32_t input_mask, uint32_t output_mask) {
    // Stereo to stereo would need only 2, but layout links reach up to SR (10), so the floor keeps
    // them inside.
    return std::max({MaskBitLength(input_mask), MaskBitLength(output_mask), kMatrixMinPositions});
}

template <class T>
bool CVolumeMatrixT<T>::Resize(uint32_t dimension) {
    try {
        // The storage is flat, so a new dimension shifts old values: from 11 to 18, index 11 turns
        // from entry (1, 0) into (0, 11). Clear the gains in the next Setup.
        gains.resize(static_cast<size_t>(dimension) * dimension, T(0));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Set only after the allocation succeeded, so the stride still fits the old gains on failure.
    rowCount = dimension;
    rowLength = dimension;
    return true;
}

template <class T>
void CVolumeMatrixT<T>::Fill(T value) {
    for (T& g : gains) g = value;
}

template <class T>
bool CVolumeMatrixT<T>::Setup(uint32_t input_mask, uint32_t input_channels, uint32_t output_mask,
                              uint32_t output_channels, uint32_t flags) {
    changeStamp = NextChangeStamp();
    if (flags & kMatrixClear) Fill(T(0));
    input_mask = NormalizeChannelMask(input_mask, input_channels);
    output_mask = NormalizeChannelMask(output_mask, output_channels);
    outputMask = output_mask;
    inputMask = input_mask;

    if (flags & kMatrixDirect) {
        // Writes only the shared diagonal; without kMatrixClear, earlier gains elsewhere remain.
        for (uint32_t p = 0; p < 18; ++p)
            if ((input_mask >> p & 1u) && (output_mask >> p & 1u)) Set(p, p, T(1));
        return true;
    }

    const Layout* in = FindLayout(input_mask);
    const Layout* out = FindLayout(output_mask);
    if (in != nullptr) {
        for (uint32_t k = 0; k < in->count; ++k) {
            const Link& l = in->links[k];
            Set(l.other, l.own, static_cast<T>(l.gain));
        }
    }
    // This pass must stay second. From 0x3F into 0x107, BL to BC first gets 0.707 from k51, then
    // 0.949 from k107.
    if (out != nullptr) {
        const bool mono = out->mask == 0x1;
        for (uint32_t k = 0; k < out->count; ++k) {
            const Link& l = out->links[k];
            // A mono bus takes each front input at half, not at full gain.
            const float g = mono && (l.other == FL || l.other == FR) ? 0.5f : l.gain;
            Set(l.own, l.other, static_cast<T>(g));
        }
    }
    // False can still leave usable gains: a one-channel input with mask 0x4 has no layout, yet a
    // stereo output's links bring FC to FL and FR at 0.707.
    return in != nullptr && out != nullptr;
}

// The header declares these two extern, so another sample type needs a line in both places.
template class CVolumeMatrixT<float>;
template class CVolumeMatrixT<double>;

}  // namespace ovix::OVIX_SFX_NS
