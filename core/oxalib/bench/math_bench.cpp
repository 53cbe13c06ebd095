// The fast approximations beside the C library's functions, over a block of arguments as the
// mixer and the effects call them.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "oxalib/fast_math.h"

namespace {

// Times each fast function and its C library counterpart over the same block of 1024 pseudo-random
// arguments. The arguments are drawn before timing starts, and each pair of rivals uses equal
// ranges and seeds, so both see identical inputs. run_unary and run_binary apply the function to
// the whole block once per iteration and store the results in an output block; the two integer
// root benchmarks carry their own loop of the same shape. Rates are reported per element, not per
// block.
constexpr std::size_t kBlock = 1024;

template <typename T>
std::vector<T> args(T lo, T hi, std::uint32_t seed) {
    // The same seed, range and type repeat the same sequence, so changing a seed in one benchmark
    // means changing it in its rival too.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<T> dist(lo, hi);
    std::vector<T> v(kBlock);
    for (auto& x : v) x = dist(gen);
    return v;
}

// T comes from the argument block, so float literals passed to args select the single-precision
// run. F is a template parameter, which lets a lambda or a plain function be passed.
template <typename T, typename F>
void run_unary(benchmark::State& state, const std::vector<T>& x, F f) {
    std::vector<T> out(kBlock);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kBlock; ++i) out[i] = f(x[i]);
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler assume the output block is read, so the stores of every pass have to
        // be carried out.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

template <typename T, typename F>
void run_binary(benchmark::State& state, const std::vector<T>& a, const std::vector<T>& b, F f) {
    std::vector<T> out(kBlock);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kBlock; ++i) out[i] = f(a[i], b[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_FastSinCosf(benchmark::State& s) {
    run_unary(s, args(-10.0f, 10.0f, 1), [](float x) {
        float sn, cs;
        oxa::math::fast_sincosf(&sn, &cs, x);
        // Adding the two results uses both, so neither the sine nor the cosine can be dropped as
        // unused.
        return sn + cs;
    });
}
void BM_LibmSinCosf(benchmark::State& s) {
    run_unary(s, args(-10.0f, 10.0f, 1), [](float x) { return std::sin(x) + std::cos(x); });
}
void BM_FastSinCos(benchmark::State& s) {
    run_unary(s, args(-10.0, 10.0, 1), [](double x) {
        double sn, cs;
        oxa::math::fast_sincos(&sn, &cs, x);
        return sn + cs;
    });
}
void BM_LibmSinCos(benchmark::State& s) {
    run_unary(s, args(-10.0, 10.0, 1), [](double x) { return std::sin(x) + std::cos(x); });
}

void BM_FastAtan2f(benchmark::State& s) {
    // Different seeds keep the operands independent; equal ones would give y == x and test a
    // single diagonal. The range spans both signs, so all four quadrants occur.
    run_binary(s, args(-5.0f, 5.0f, 2), args(-5.0f, 5.0f, 3), oxa::math::fast_atan2f);
}
void BM_LibmAtan2f(benchmark::State& s) {
    // std::atan2 is overloaded, so its bare name could not be deduced as F; the lambda picks the
    // float version.
    run_binary(s, args(-5.0f, 5.0f, 2), args(-5.0f, 5.0f, 3),
               [](float y, float x) { return std::atan2(y, x); });
}
void BM_FastAtan2(benchmark::State& s) {
    run_binary(s, args(-5.0, 5.0, 2), args(-5.0, 5.0, 3), oxa::math::fast_atan2);
}
void BM_LibmAtan2(benchmark::State& s) {
    run_binary(s, args(-5.0, 5.0, 2), args(-5.0, 5.0, 3),
               [](double y, double x) { return std::atan2(y, x); });
}

void BM_FastPowf(benchmark::State& s) {
    // Bases stay positive because a negative base with a fractional exponent has no real result.
    // The extremes, 0.1 and 10 raised to 3 or -3, keep results within about 0.001 to 1000.
    run_binary(s, args(0.1f, 10.0f, 4), args(-3.0f, 3.0f, 5), oxa::math::fast_powf);
}
void BM_LibmPowf(benchmark::State& s) {
    run_binary(s, args(0.1f, 10.0f, 4), args(-3.0f, 3.0f, 5),
               [](float a, float b) { return std::pow(a, b); });
}
void BM_FastPow(benchmark::State& s) {
    run_binary(s, args(0.1, 10.0, 4), args(-3.0, 3.0, 5), oxa::math::fast_pow);
}
void BM_LibmPow(benchmark::State& s) {
    run_binary(s, args(0.1, 10.0, 4), args(-3.0, 3.0, 5),
               [](double a, double b) { return std::pow(a, b); });
}

void BM_FastLog10f(benchmark::State& s) {
    // Logarithms fall between -3 and 3, but the draw is uniform in x, so only about one argument
    // in a thousand is below 1.
    run_unary(s, args(1e-3f, 1e3f, 6), oxa::math::fast_log10f);
}
void BM_LibmLog10f(benchmark::State& s) {
    run_unary(s, args(1e-3f, 1e3f, 6), [](float x) { return std::log10(x); });
}
void BM_FastLog10(benchmark::State& s) { run_unary(s, args(1e-3, 1e3, 6), oxa::math::fast_log10); }
void BM_LibmLog10(benchmark::State& s) {
    run_unary(s, args(1e-3, 1e3, 6), [](double x) { return std::log10(x); });
}

void BM_Isqrt(benchmark::State& state) {
    std::mt19937 gen(7);
    std::vector<std::uint32_t> x(kBlock), out(kBlock);
    // Raw generator output covers the full 32-bit range, so large values dominate.
    for (auto& v : x) v = gen();
    for (auto _ : state) {
        for (std::size_t i = 0; i < kBlock; ++i) out[i] = oxa::math::isqrt(x[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
void BM_LibmSqrtFloor(benchmark::State& state) {
    std::mt19937 gen(7);
    std::vector<std::uint32_t> x(kBlock), out(kBlock);
    for (auto& v : x) v = gen();
    for (auto _ : state) {
        // A double holds every 32-bit integer exactly, and the cast cuts off the fraction: 99
        // gives 9.949..., stored as 9.
        for (std::size_t i = 0; i < kBlock; ++i)
            out[i] = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(x[i])));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

}  // namespace

BENCHMARK(BM_FastSinCosf);
BENCHMARK(BM_LibmSinCosf);
BENCHMARK(BM_FastSinCos);
BENCHMARK(BM_LibmSinCos);
BENCHMARK(BM_FastAtan2f);
BENCHMARK(BM_LibmAtan2f);
BENCHMARK(BM_FastAtan2);
BENCHMARK(BM_LibmAtan2);
BENCHMARK(BM_FastPowf);
BENCHMARK(BM_LibmPowf);
BENCHMARK(BM_FastPow);
BENCHMARK(BM_LibmPow);
BENCHMARK(BM_FastLog10f);
BENCHMARK(BM_LibmLog10f);
BENCHMARK(BM_FastLog10);
BENCHMARK(BM_LibmLog10);
BENCHMARK(BM_Isqrt);
BENCHMARK(BM_LibmSqrtFloor);
