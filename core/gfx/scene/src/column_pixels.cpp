// The rasteriser's rule for a one-pixel vertical line, and the margins that
// make an answer sure.

#include "ovixgfx/column_pixels.h"

#include <cmath>

namespace ovix::gfx {

namespace {

// Planes are snapped to 1/256 of a pixel, rounded half away from zero.
constexpr int64_t kFixedOne = 256;
// How far each coordinate is moved either way: well above the rounding of
// the rasteriser's single-precision transform on surfaces of a few thousand
// pixels, and below half a snapping step.
constexpr double kMargin = 1.0 / 2048;

int64_t Snap(double v) {
    const double s = v * kFixedOne;
    return s >= 0 ? static_cast<int64_t>(s + 0.5) : -static_cast<int64_t>(-s + 0.5);
}

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

bool Sign(double v) { return v >= 0; }
double Frac(double v) { return v - std::floor(v); }

// One line in the rasteriser's own coordinates (y as it stores the surface).
// False when a plane falls on a row of pixel centres (the fill convention
// would decide) or the line lights nothing.
bool Rasterise(double x, double y1, double y2, int64_t* column, int64_t* first, int64_t* last) {
    const double dy = y1 - y2;
    if (dy == 0) return false;
    const double xd = x - std::floor(x) - 0.5;
    double y1d = y1 - std::floor(y1) - 0.5;
    double y2d = y2 - std::floor(y2) - 0.5;
    // The line's direction across is zero: -dx reads as not negative.
    bool drawStart;
    if (std::fabs(xd) + std::fabs(y1d) < 0.5)
        drawStart = true;
    else if (Sign(-y1d) == Sign(dy))
        drawStart = false;
    else if (xd < 0)
        drawStart = true;
    else
        drawStart = Frac(x) > 0 && Frac(x) < 1;
    bool drawEnd;
    if (std::fabs(xd) + std::fabs(y2d) < 0.5)
        drawEnd = false;
    else if (Sign(-y2d) != Sign(dy))
        drawEnd = false;
    else
        drawEnd = true;
    double low = y1, high = y2, lowOffset = 0, highOffset = 0;
    if (dy > 0) {
        // Drawn from the other end: the first end is now the second.
        low = y2, high = y1;
        if ((y1d > 0) != drawStart) highOffset = -y1d + 0.5;
        if ((y2d <= 0) != drawEnd) lowOffset = -y2d + 0.5;
    } else {
        if ((y1d <= 0) != drawStart) lowOffset = -y1d - 0.5;
        if ((y2d > 0) != drawEnd) highOffset = -y2d - 0.5;
    }
    const int64_t a = Snap(low + lowOffset - 0.5);
    const int64_t b = Snap(high + highOffset - 0.5);
    if (a % kFixedOne == 0 || b % kFixedOne == 0) return false;
    const int64_t left = Snap(x - 0.5) - kFixedOne / 2;
    *column = CeilDiv(left, kFixedOne);
    *first = CeilDiv(a, kFixedOne);
    *last = CeilDiv(b, kFixedOne) - 1;
    return true;
}

}  // namespace

bool VerticalLinePixels(double x, double y0, double y1, SColumnPixels* out) {
    if (out == nullptr || !std::isfinite(x) || !std::isfinite(y0) || !std::isfinite(y1))
        return false;
    if (std::fabs(x) > 1e6 || std::fabs(y0) > 1e6 || std::fabs(y1) > 1e6) return false;
    bool have = false;
    int64_t column = 0, first = 0, last = 0;
    for (int flipped = 0; flipped < 2; ++flipped) {
        for (int k = 0; k < 27; ++k) {
            const double mx = x + kMargin * (k % 3 - 1);
            const double m0 = y0 + kMargin * (k / 3 % 3 - 1);
            const double m1 = y1 + kMargin * (k / 9 - 1);
            int64_t c = 0, f = 0, l = 0;
            if (!Rasterise(mx, flipped ? -m0 : m0, flipped ? -m1 : m1, &c, &f, &l)) return false;
            if (flipped) {
                // Row r of a surface stored top first is row -1 - r here.
                const int64_t rf = -1 - l;
                l = -1 - f;
                f = rf;
            }
            if (!have) {
                column = c, first = f, last = l, have = true;
            } else if (c != column || f != first || l != last) {
                return false;
            }
        }
    }
    out->column = static_cast<int32_t>(column);
    out->first = static_cast<int32_t>(first);
    out->last = static_cast<int32_t>(last);
    return true;
}

}  // namespace ovix::gfx
