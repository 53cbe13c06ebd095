// Design arithmetic shared by both engine builds (compiled once): windowed
// sinc band generation, group-delay measurement, fractional-delay tap rows and
// the fitted low-pass design formulas. Everything here is double arithmetic
// on caller-owned arrays; pure, any thread.
#pragma once

#include <cstdint>

namespace ovix::sfx::r8b {

// A window callback: returns the window value of the next tap and advances
// its own state. `selector` picks the window kind; 0 is the only kind used.
using WindowCallback = double (*)(void* state, int32_t selector);

// One windowed-sinc band: the taps of an ideal band-pass between the angular
// frequencies f1 and f2 (radians per sample), shaped by a window raised to
// `exponent` (a negative exponent uses the window as it is).
struct SWindowedSincRecord {
    double halfLength;  // the window's half length (informational for the callback)
    int32_t tapCount;   // 2 * half + 1
    int32_t half;
    double f1;
    double f2;
    double exponent;
    // Sine recurrences y(k+1) = 2cos(F) y(k) - y(k-1) for f1 and f2:
    // {current, previous, 2cos(F)}, seeded with sin 0 and sin(-F).
    double rec1[3];
    double rec2[3];

    // Fills the fields from the band and seeds the recurrences.
    void Init(double windowHalfLength, int32_t halfTaps, double lowEdge, double highEdge,
              double windowExponent);
};

// Writes 2*half + 1 taps centred at out[half]: out[half] = (f2 - f1)/pi * w0^e,
// out[half +- k] = (sin(f2 k) - sin(f1 k))/(pi k) * wk^e. The callback is called
// once for k = 0, then once for each k = 1..half, in that order.
void GenerateWindowedSinc(SWindowedSincRecord& rec, double* out, WindowCallback window,
                          void* windowState, int32_t selector);

// Sets the sums of taps[n] sin(f n) and taps[n] cos(f n) and the group delay at
// the angular frequency f (radians per sample), measured as the phase slope
// over 1e-9 rad; returns the delay in samples.
double MeasureGroupDelay(const double* taps, int32_t count, double* sinSum, double* cosSum,
                         double* delay, double f);

// One row of fractional-delay taps: L taps k = -h..h-1 at t = offset + k.
struct SFractionalTapDesign {
    double halfLength;  // h as a double
    int32_t tapCount;   // L
    int32_t half;       // h
    double offset;      // f
    double exponent;    // window exponent e
};

// The window of the fractional-delay rows: r1 r2^2 r3^4 r4^8 with
// ri = (1 + cos(pi pi_i t / h)) / 2, evaluated by four cosine recurrences that
// advance by one tap per call.
struct SFractionalWindowState {
    double rec[4][3];  // {current, previous, 2cos(step)} per factor

    // Seeds the recurrences for the taps t = offset - h, offset - h + 1, ...
    void Init(const double params[4], double offset, int32_t half);
};

// The window callback for SFractionalWindowState (selector 0).
double FractionalWindow(void* state, int32_t selector);

// Writes the L taps of one row, one every `stride` values: tap k at
// t = f + k is (-1)^k sin(pi f)/(pi t) * wnd^e (wnd^e alone where t is within
// 1e-13 of 0), the first tap 0 when t < -h and the last 0 when t > h.
void GenerateFractionalTapsDouble(const SFractionalTapDesign& design, double* out,
                                  WindowCallback window, void* windowState, int32_t selector,
                                  int32_t stride);
// The float bank form: designed in double, stored as float.
void GenerateFractionalTaps(const SFractionalTapDesign& design, float* out, WindowCallback window,
                            void* windowState, int32_t selector, int32_t stride);

// The fitted low-pass design: from transition band (percent) and attenuation
// (dB), the window power p, the length factor g and the relative cut-off
// shift h.
struct SLowPassDesign {
    double correction;    // attenuation correction c
    int32_t tableIndex;   // index into the residual tables
    double a;             // corrected attenuation (negative dB)
    double power;         // p
    double lengthFactor;  // g
    double cutoffShift;   // h
};
SLowPassDesign DesignLowPass(double transitionBand, double attenuation);

// Residual correction table entry (signed 8-bit, before scaling) of the table
// chosen by t = transition band / 100.
int32_t LowPassResidualEntry(double t, int32_t index);

// Modified Bessel function I0 by the polynomial approximations 9.8.1 and
// 9.8.2 of Abramowitz and Stegun.
double BesselI0(double x);

}  // namespace ovix::sfx::r8b
