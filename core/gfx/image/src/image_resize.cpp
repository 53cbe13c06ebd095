// Resizing packed pixels: nearest neighbour, and the smooth resize (2 x 2 averaging, bilinear
// enlarging, area averaging) with 8-bit fractional weights on 8.8 fixed-point positions.

#include <oxalib/memory.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "gfx/image/image_load.h"

namespace ovix::gfx {

namespace {

uint8_t* allocate_image(int32_t w, int32_t h, uint32_t bpp) {
    uint32_t bytes = 0;
    if (CheckImageSize(w, h, bpp, &bytes) != kImageOk) return nullptr;
    return static_cast<uint8_t*>(oxa::memory::aligned_allocate(bytes, 16));
}

// Exactly half in both directions, 4 bytes per pixel: 2 x 2 averages, the two low bits of each
// channel's sum carried into the next pixel so rounding errors do not pile up.
void halve(const uint8_t* src, int32_t sw, uint8_t* dst, int32_t dw, int32_t dh) {
    uint32_t carry[4] = {0, 0, 0, 0};
    const uint64_t src_row = uint64_t(sw) * 4;
    for (int32_t y = 0; y < dh; ++y) {
        const uint8_t* r0 = src + uint64_t(2 * y) * src_row;
        const uint8_t* r1 = r0 + src_row;
        uint8_t* out = dst + uint64_t(y) * dw * 4;
        for (int32_t x = 0; x < dw; ++x) {
            for (int c = 0; c < 4; ++c) {
                const uint32_t sum = r0[8 * x + c] + r0[8 * x + 4 + c] + r1[8 * x + c] +
                                     r1[8 * x + 4 + c] + carry[c];
                out[4 * x + c] = static_cast<uint8_t>(sum >> 2);
                carry[c] = sum & 3;
            }
        }
    }
}

// The 8.8 fixed-point source position of destination pixel i: computed for each pixel rather
// than summed step by step, so the fraction lost to the fixed point never accumulates.
uint64_t position_of(int64_t i, int32_t source, int32_t destination) {
    return static_cast<uint64_t>(i) * static_cast<uint64_t>(source) * 256u /
           static_cast<uint64_t>(destination);
}

// Both directions enlarged: bilinear interpolation of the four neighbours.
void bilinear(const uint8_t* src, int32_t sw, int32_t sh, uint32_t bpp, uint8_t* dst, int32_t dw,
              int32_t dh) {
    struct Col {
        uint32_t x0, x1, fx;
    };
    Col stack[1024];
    std::vector<Col> heap;
    Col* cols = stack;
    if (dw > 1024) {
        heap.resize(dw);
        cols = heap.data();
    }
    for (int32_t x = 0; x < dw; ++x) {
        const uint64_t pos = position_of(x, sw, dw);
        const uint32_t x0 = static_cast<uint32_t>(std::min<uint64_t>(pos >> 8, uint64_t(sw) - 1));
        cols[x] = {x0, std::min<uint32_t>(x0 + 1, sw - 1), static_cast<uint32_t>(pos & 255)};
    }
    const uint64_t src_row = uint64_t(sw) * bpp;
    for (int32_t y = 0; y < dh; ++y) {
        const uint64_t pos = position_of(y, sh, dh);
        const uint32_t y0 = static_cast<uint32_t>(std::min<uint64_t>(pos >> 8, uint64_t(sh) - 1));
        const uint32_t y1 = std::min<uint32_t>(y0 + 1, sh - 1);
        const uint32_t fy = static_cast<uint32_t>(pos & 255);
        const uint8_t* r0 = src + y0 * src_row;
        const uint8_t* r1 = src + y1 * src_row;
        uint8_t* out = dst + uint64_t(y) * dw * bpp;
        for (int32_t x = 0; x < dw; ++x) {
            const Col& c = cols[x];
            for (uint32_t k = 0; k < bpp; ++k) {
                const uint32_t top = r0[c.x0 * bpp + k] * (256 - c.fx) + r0[c.x1 * bpp + k] * c.fx;
                const uint32_t bottom =
                    r1[c.x0 * bpp + k] * (256 - c.fx) + r1[c.x1 * bpp + k] * c.fx;
                out[x * bpp + k] =
                    static_cast<uint8_t>((top * (256 - fy) + bottom * fy + 32768) >> 16);
            }
        }
    }
}

// The source span a destination pixel covers, in 8.8 fixed point, clamped to the source; in a
// direction that is enlarged the span is one source pixel long.
struct Span {
    uint64_t start, end;
};

Span span_of(int32_t i, int32_t source, int32_t destination) {
    const uint64_t limit = uint64_t(source) << 8;
    uint64_t start = position_of(i, source, destination);
    uint64_t end =
        source >= destination ? position_of(int64_t{i} + 1, source, destination) : start + 256;
    start = std::min(start, limit - 1);
    end = std::min(std::max(end, start + 1), limit);
    return {start, end};
}

// The source pixels one destination pixel's span covers in one direction: from `first`,
// `count` of them, their weights (the 8-bit covered fraction of each) at `offset` in the
// direction's weight list, and the weights' sum.
struct Taps {
    uint32_t first, count, offset;
    uint64_t total;
};

std::vector<Taps> taps_of(int32_t source, int32_t destination, std::vector<uint32_t>* weights) {
    std::vector<Taps> taps(static_cast<size_t>(destination));
    weights->clear();
    for (int32_t i = 0; i < destination; ++i) {
        const Span s = span_of(i, source, destination);
        Taps& t = taps[static_cast<size_t>(i)];
        t.first = static_cast<uint32_t>(s.start >> 8);
        t.count = static_cast<uint32_t>(((s.end + 255) >> 8) - t.first);
        t.offset = static_cast<uint32_t>(weights->size());
        t.total = 0;
        for (uint64_t pixel = t.first; pixel < t.first + uint64_t{t.count}; ++pixel) {
            const uint64_t lo = std::max(pixel << 8, s.start);
            const uint64_t hi = std::min((pixel + 1) << 8, s.end);
            const uint32_t w = hi > lo ? static_cast<uint32_t>(hi - lo) : 0;
            weights->push_back(w);
            t.total += w;
        }
    }
    return taps;
}

// Each destination pixel is the weighted average of the source area it covers; partly covered
// edge pixels weigh by their 8-bit covered fraction. A source pixel's weight is its row's times
// its column's, so each covered row is first summed across the column's span and that sum then
// weighed by the row: the same integer sums as weighing every pixel by the product, with one
// multiplication a channel for each source pixel, and the same total (the row weights' sum times
// the column's). Sums are 64-bit, so no weight needs to be scaled down.
template <uint32_t kBpp>
void area_average(const uint8_t* src, int32_t sw, int32_t sh, uint8_t* dst, int32_t dw,
                  int32_t dh) {
    static_assert(kBpp == 3 || kBpp == 4);
    std::vector<uint32_t> column_weights, row_weights;
    const std::vector<Taps> columns = taps_of(sw, dw, &column_weights);
    const std::vector<Taps> rows = taps_of(sh, dh, &row_weights);
    std::vector<uint64_t> sums(static_cast<size_t>(dw) * kBpp);
    const uint64_t src_row = uint64_t(sw) * kBpp;
    for (int32_t y = 0; y < dh; ++y) {
        const Taps& ty = rows[static_cast<size_t>(y)];
        std::fill(sums.begin(), sums.end(), 0);
        for (uint32_t j = 0; j < ty.count; ++j) {
            const uint64_t wy = row_weights[ty.offset + j];
            const uint8_t* row = src + (uint64_t{ty.first} + j) * src_row;
            uint64_t* sum = sums.data();
            for (const Taps& tx : columns) {
                const uint8_t* p = row + uint64_t{tx.first} * kBpp;
                const uint32_t* w = column_weights.data() + tx.offset;
                const uint32_t count = tx.count;
                uint64_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
                for (uint32_t i = 0; i < count; ++i, p += kBpp) {
                    const uint64_t wx = w[i];
                    c0 += wx * p[0];
                    c1 += wx * p[1];
                    c2 += wx * p[2];
                    if constexpr (kBpp == 4) c3 += wx * p[3];
                }
                sum[0] += wy * c0;
                sum[1] += wy * c1;
                sum[2] += wy * c2;
                if constexpr (kBpp == 4) sum[3] += wy * c3;
                sum += kBpp;
            }
        }
        uint8_t* out = dst + uint64_t(y) * dw * kBpp;
        for (int32_t x = 0; x < dw; ++x) {
            const uint64_t total = ty.total * columns[static_cast<size_t>(x)].total;
            for (uint32_t k = 0; k < kBpp; ++k) {
                const uint64_t sum = sums[static_cast<size_t>(x) * kBpp + k];
                out[x * kBpp + k] = static_cast<uint8_t>(total ? (sum + total / 2) / total : 0);
            }
        }
    }
}

}  // namespace

uint8_t* ResizeNearest(const uint8_t* src, int32_t sw, int32_t sh, uint32_t bpp, int32_t dw,
                       int32_t dh) {
    if (src == nullptr || sw < 1 || sh < 1) return nullptr;
    uint8_t* dst = allocate_image(dw, dh, bpp);
    if (dst == nullptr) return nullptr;
    const float fy = static_cast<float>(sh) * (1.0f / static_cast<float>(dh));
    const float fx = static_cast<float>(sw) * (1.0f / static_cast<float>(dw));
    for (int32_t i = 0; i < dh; ++i) {
        const int64_t sy =
            std::min<int64_t>(static_cast<int64_t>(static_cast<float>(i) * fy), sh - 1);
        const uint8_t* row = src + uint64_t(sy) * sw * bpp;
        uint8_t* out = dst + uint64_t(i) * dw * bpp;
        for (int32_t j = 0; j < dw; ++j) {
            const int64_t sx =
                std::min<int64_t>(static_cast<int64_t>(static_cast<float>(j) * fx), sw - 1);
            std::memcpy(out + uint64_t(j) * bpp, row + uint64_t(sx) * bpp, bpp);
        }
    }
    return dst;
}

uint8_t* ResizeSmooth(const uint8_t* src, int32_t sw, int32_t sh, uint32_t bpp, int32_t dw,
                      int32_t dh) {
    if (bpp != 3 && bpp != 4) return ResizeNearest(src, sw, sh, bpp, dw, dh);
    if (src == nullptr || sw < 1 || sh < 1) return nullptr;
    uint8_t* dst = allocate_image(dw, dh, bpp);
    if (dst == nullptr) return nullptr;
    if (bpp == 4 && int64_t{sw} == 2 * int64_t{dw} && int64_t{sh} == 2 * int64_t{dh})
        halve(src, sw, dst, dw, dh);
    else if (dw > sw && dh > sh)
        bilinear(src, sw, sh, bpp, dst, dw, dh);
    else
        bpp == 4 ? area_average<4>(src, sw, sh, dst, dw, dh)
                 : area_average<3>(src, sw, sh, dst, dw, dh);
    return dst;
}

}  // namespace ovix::gfx
