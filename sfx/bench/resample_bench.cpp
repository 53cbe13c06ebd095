// Sample-rate conversion: each quality level of the engine's resampler beside
// the libsoxr settings, in both engine builds, on the stereo path a player
// takes (the pair chain: double pairs in the 64-bit build, float pairs in the
// 32-bit one; libsoxr with 64-bit or 32-bit float samples to match), from
// 44.1 to 48 kHz and from 48 to 44.1 kHz.
//
// Run: build with -DKESTROV_BENCH=ON, then
//   taskset -c 6 build/bench/sfx/src/resample/resample_bench
// (one core, nothing else on it). Each benchmark times one second of stereo
// audio in blocks of 1024 frames: its CPU time is the cost per second of
// audio. Without --benchmark_repetitions the program repeats each benchmark
// five times, interleaved with the others, and the table takes the least
// time of each. Before timing, each setting's quality is measured once on the same
// signals and reported as counters:
//   spur1k_dB   the largest spectral component of the output other than the
//               tone, relative to the tone, for a 1 kHz sine (left channel)
//   spur19k_dB  the same for a 19 kHz sine (right channel); images and
//               aliases of the tone count as spurs
//   ripple_dB   highest minus lowest gain of sines from 20 Hz to 20 kHz
// (Kaiser-windowed 32768-point spectra after the converter has settled.)
// At the end a table puts each level beside libsoxr's MQ, HQ and VHQ and
// marks the counterpart it is held against: MQ for the 8-tap levels, VHQ for
// the 14-tap ones. Both have lower spurs than the levels they answer (HQ's
// are below the 14-tap levels' too); the levels' ripple is the smaller.
//
// Then channels as the mix kernels drive them: a sound's resampler set up
// for the mix block of an 8 ms period at the output rate (4 frames at
// 100 Hz, 64 at 8 kHz, 352 at 44.1 kHz, 384 at 48 kHz, 768 at 96 kHz) and
// fed its own block of source frames per run, two channels (the pair chain)
// and six (one chain each; the pool takes the runs long enough to pay for
// its wake-up), from 44.1 kHz to 100 Hz, 8 kHz, 48 kHz and 96 kHz and from
// 48 to 44.1 kHz, at the 8-tap level q6 beside libsoxr's MQ and, at the
// usual rates, at the 14-tap level q7 beside HQ, with as many channels on
// one thread. One second of source audio per iteration: wall time, and the
// CPU time of every thread of the process; counters: runs (the resampler's
// Process calls) and the output frames. A second table sums them up.
#include <benchmark/benchmark.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "resample_bench_engine.h"

namespace {

using resample_bench::StereoConverter;

constexpr int32_t kBlock = 1024;

// libsoxr, stereo, with 64-bit or 32-bit float samples.
template <class S>
class SoxrStereo : public StereoConverter {
public:
    SoxrStereo(unsigned long recipe, double from, double to) : ratio_(to / from) {
        soxr_error_t err = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(kType, kType);
        const soxr_quality_spec_t q = soxr_quality_spec(recipe, 0);
        soxr_ = soxr_create(from, to, 2, &err, &io, &q, nullptr);
        out_.resize(2 * (static_cast<size_t>(kBlock * ratio_) + 64));
    }
    ~SoxrStereo() override { soxr_delete(soxr_); }

    void Convert(const double* in, size_t frames, std::vector<double>& out) override {
        std::vector<S> block(2 * kBlock);
        for (size_t pos = 0; pos < frames; pos += kBlock) {
            const size_t n = std::min<size_t>(kBlock, frames - pos);
            for (size_t i = 0; i < 2 * n; ++i) block[i] = static_cast<S>(in[2 * pos + i]);
            const size_t got = Step(block.data(), n);
            out.insert(out.end(), out_.begin(), out_.begin() + 2 * got);
        }
    }
    void Load(const double* in, size_t frames) override {
        loaded_.resize(2 * frames);
        for (size_t i = 0; i < 2 * frames; ++i) loaded_[i] = static_cast<S>(in[i]);
    }
    double RunLoaded() override {
        double last = 0.0;
        const size_t frames = loaded_.size() / 2;
        for (size_t pos = 0; pos < frames; pos += kBlock) {
            const size_t got =
                Step(loaded_.data() + 2 * pos, std::min<size_t>(kBlock, frames - pos));
            if (got > 0) last += out_[2 * got - 2];
        }
        return last;
    }

private:
    static constexpr soxr_datatype_t kType = sizeof(S) == 8 ? SOXR_FLOAT64_I : SOXR_FLOAT32_I;
    // Feeds n frames; returns the frames written to out_.
    size_t Step(const S* in, size_t n) {
        size_t total = 0;
        while (true) {
            size_t done = 0, produced = 0;
            soxr_process(soxr_, in, n, &done, out_.data() + 2 * total, out_.size() / 2 - total,
                         &produced);
            total += produced;
            in += 2 * done;
            n -= done;
            if (n == 0 || (done == 0 && produced == 0) || total == out_.size() / 2) break;
        }
        return total;
    }

    soxr_t soxr_ = nullptr;
    double ratio_;
    std::vector<S> out_;
    std::vector<S> loaded_;
};

// libsoxr with `channels` interleaved channels on one thread, for the
// low-rate comparison. It is driven as the engine's resampler is: each run
// fed the same block of source frames, which it first takes into its own
// input buffer from the source, as a mix kernel would write them.
template <class S>
class SoxrChannels : public resample_bench::MixDrivenConverter {
public:
    SoxrChannels(unsigned long recipe, uint32_t channels, double from, double to, size_t block)
        : channels_(channels), block_(block) {
        soxr_error_t err = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(kType, kType);
        const soxr_quality_spec_t q = soxr_quality_spec(recipe, 0);
        const soxr_runtime_spec_t rt = soxr_runtime_spec(1);
        soxr_ = soxr_create(from, to, channels, &err, &io, &q, &rt);
        in_.resize(channels * block_);
        out_.resize(channels * (static_cast<size_t>(static_cast<double>(block_) * to / from) + 64));
    }
    ~SoxrChannels() override { soxr_delete(soxr_); }

    void Load(const double* in, size_t frames) override {
        source_.assign(in, in + channels_ * frames);
    }
    double RunLoaded() override {
        double last = 0.0;
        runs_ = 0;
        outputs_ = 0;
        const size_t frames = source_.size() / channels_;
        for (size_t pos = 0; pos < frames; pos += block_) {
            size_t n = std::min(block_, frames - pos);
            const double* f = source_.data() + channels_ * pos;
            for (size_t i = 0; i < channels_ * n; ++i) in_[i] = static_cast<S>(f[i]);
            const S* in = in_.data();
            while (true) {
                size_t done = 0, produced = 0;
                soxr_process(soxr_, in, n, &done, out_.data(), out_.size() / channels_, &produced);
                ++runs_;
                outputs_ += static_cast<int64_t>(produced);
                if (produced > 0) last += out_[channels_ * (produced - 1)];
                in += channels_ * done;
                n -= done;
                if (n == 0 || (done == 0 && produced == 0)) break;
            }
        }
        return last;
    }
    int64_t Runs() const override { return runs_; }
    int64_t Outputs() const override { return outputs_; }
    size_t BlockFrames() const override { return block_; }

private:
    static constexpr soxr_datatype_t kType = sizeof(S) == 8 ? SOXR_FLOAT64_I : SOXR_FLOAT32_I;
    soxr_t soxr_ = nullptr;
    size_t channels_;
    size_t block_;
    std::vector<S> in_;
    std::vector<S> out_;
    std::vector<double> source_;
    int64_t runs_ = 0;
    int64_t outputs_ = 0;
};

enum class Kind { kOurs64, kOurs32, kSoxr64, kSoxr32 };

struct Setting {
    Kind kind;
    unsigned long quality;  // ours: quality value; libsoxr: recipe
    uint32_t from, to;
    std::string name;
};

std::unique_ptr<StereoConverter> Make(const Setting& s) {
    switch (s.kind) {
        case Kind::kOurs64:
            return resample_bench::MakeEngine64(static_cast<uint32_t>(s.quality), s.from, s.to,
                                                kBlock);
        case Kind::kOurs32:
            return resample_bench::MakeEngine32(static_cast<uint32_t>(s.quality), s.from, s.to,
                                                kBlock);
        case Kind::kSoxr64:
            return std::make_unique<SoxrStereo<double>>(s.quality, s.from, s.to);
        default:
            return std::make_unique<SoxrStereo<float>>(s.quality, s.from, s.to);
    }
}

// Interleaved stereo: a sine of fl Hz left and of fr Hz right, amplitude 0.5.
std::vector<double> Tones(size_t frames, double fl, double fr, double rate) {
    std::vector<double> x(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        x[2 * i] = 0.5 * std::sin(2 * M_PI * fl * t);
        x[2 * i + 1] = 0.5 * std::sin(2 * M_PI * fr * t);
    }
    return x;
}

std::vector<double> Channel(const std::vector<double>& interleaved, int c, size_t from,
                            size_t count) {
    std::vector<double> x(count);
    for (size_t i = 0; i < count; ++i) x[i] = interleaved[2 * (from + i) + c];
    return x;
}

// In-place radix-2 complex FFT (the measurement's own, independent of the
// engine's transforms).
void Fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double ang = -2 * M_PI / static_cast<double>(len);
        for (size_t i = 0; i < n; i += len) {
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> w(std::cos(ang * k), std::sin(ang * k));
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

double BesselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 500 && term > 1e-30 * sum; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// The largest component outside the tone's main lobe, in dB relative to the
// tone. A Kaiser window of beta 24 keeps its own side lobes some 220 dB
// down, below anything measured here.
double WorstSpur(const std::vector<double>& x, double tone, double rate) {
    const size_t n = x.size();
    constexpr double kBeta = 24.0;
    const double i0 = BesselI0(kBeta);
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i) {
        const double r = 2.0 * static_cast<double>(i) / static_cast<double>(n - 1) - 1.0;
        a[i] = x[i] * BesselI0(kBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0;
    }
    Fft(a);
    const long toneBin = std::lround(tone * static_cast<double>(n) / rate);
    constexpr long kLobe = 16;
    double peak = 0.0, spur = 0.0;
    for (long k = 0; k <= static_cast<long>(n / 2); ++k) {
        const double p = std::norm(a[static_cast<size_t>(k)]);
        if (std::labs(k - toneBin) <= kLobe) {
            peak = std::max(peak, p);
        } else {
            spur = std::max(spur, p);
        }
    }
    return 10 * std::log10(std::max(spur, 1e-300) / peak);
}

// Amplitude of a sine of frequency f in x (least squares with an offset).
double Amplitude(const std::vector<double>& x, double f, double rate) {
    double s[3][3] = {}, r[3] = {};
    for (size_t i = 0; i < x.size(); ++i) {
        const double w = 2 * M_PI * f * static_cast<double>(i) / rate;
        const double v[3] = {std::sin(w), std::cos(w), 1.0};
        for (int p = 0; p < 3; ++p) {
            r[p] += v[p] * x[i];
            for (int q = 0; q < 3; ++q) s[p][q] += v[p] * v[q];
        }
    }
    auto det = [](double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d = det(s);
    double c[2];
    for (int k = 0; k < 2; ++k) {
        double m[3][3];
        std::memcpy(m, s, sizeof(m));
        for (int p = 0; p < 3; ++p) m[p][k] = r[p];
        c[k] = det(m) / d;
    }
    return std::hypot(c[0], c[1]);
}

struct Quality {
    double spur1k, spur19k, ripple;
};

Quality Measure(const Setting& s) {
    Quality q{};
    const double from = s.from, to = s.to;
    {
        constexpr size_t kSkip = 16384, kSpan = 32768;
        const auto in = Tones(2 * s.from, 1000.0, 19000.0, from);
        std::vector<double> out;
        Make(s)->Convert(in.data(), in.size() / 2, out);
        q.spur1k = WorstSpur(Channel(out, 0, kSkip, kSpan), 1000.0, to);
        q.spur19k = WorstSpur(Channel(out, 1, kSkip, kSpan), 19000.0, to);
    }
    std::vector<double> freqs = {20, 50, 100, 200, 500};
    for (double f = 1000; f <= 20000; f += 1000) freqs.push_back(f);
    double lo = 1e9, hi = -1e9;
    for (size_t i = 0; i < freqs.size(); i += 2) {
        const double fl = freqs[i], fr = freqs[std::min(i + 1, freqs.size() - 1)];
        const auto in = Tones(s.from / 2, fl, fr, from);
        std::vector<double> out;
        Make(s)->Convert(in.data(), in.size() / 2, out);
        constexpr size_t kSkip = 4096;
        const size_t span = out.size() / 2 - kSkip;
        for (int c = 0; c < 2; ++c) {
            const double g =
                20 * std::log10(Amplitude(Channel(out, c, kSkip, span), c ? fr : fl, to) / 0.5);
            lo = std::min(lo, g);
            hi = std::max(hi, g);
        }
    }
    q.ripple = hi - lo;
    return q;
}

struct Result {
    double ms = 0;
    Quality quality{};
    bool measured = false;
};
std::map<std::string, Result>& Results() {
    static std::map<std::string, Result> r;
    return r;
}

void BM_Stereo(benchmark::State& state, Setting s) {
    // The framework calls this more than once; the quality is measured once.
    Result& result = Results()[s.name];
    if (!result.measured) {
        result.quality = Measure(s);
        result.measured = true;
    }
    const Quality q = result.quality;
    auto c = Make(s);
    const auto in = Tones(s.from, 997.0, 5003.0, s.from);
    c->Load(in.data(), s.from);
    for (auto _ : state) benchmark::DoNotOptimize(c->RunLoaded());
    state.counters["spur1k_dB"] = q.spur1k;
    state.counters["spur19k_dB"] = q.spur19k;
    state.counters["ripple_dB"] = q.ripple;
}

struct LowRateSetting {
    Kind kind;
    unsigned long quality;  // ours: quality value; libsoxr: recipe
    uint32_t channels;
    uint32_t from, to;
    int32_t mixFrames;
    std::string name;
    // Ours with the AVX-512 kernels left out (the AVX2 ones beside them).
    bool leaveOutAvx512 = false;
};

std::unique_ptr<resample_bench::MixDrivenConverter> MakeLowRate(const LowRateSetting& s) {
    const auto q = static_cast<uint32_t>(s.quality);
    switch (s.kind) {
        case Kind::kOurs64:
            return resample_bench::MakeMixDriven64(q, s.channels, s.from, s.to, s.mixFrames);
        case Kind::kOurs32:
            return resample_bench::MakeMixDriven32(q, s.channels, s.from, s.to, s.mixFrames);
        default:
            break;
    }
    // libsoxr's runs take the engine's block for the same mix block (its
    // level does not change the block).
    const size_t block =
        resample_bench::MakeMixDriven64(7, s.channels, s.from, s.to, s.mixFrames)->BlockFrames();
    if (s.kind == Kind::kSoxr64)
        return std::make_unique<SoxrChannels<double>>(s.quality, s.channels, s.from, s.to, block);
    return std::make_unique<SoxrChannels<float>>(s.quality, s.channels, s.from, s.to, block);
}

struct LowRateResult {
    double realMs = 0, cpuMs = 0;
    int64_t runs = 0, outputs = 0;
};
std::map<std::string, LowRateResult>& LowRateResults() {
    static std::map<std::string, LowRateResult> r;
    return r;
}

void BM_LowRate(benchmark::State& state, LowRateSetting s) {
    auto c = MakeLowRate(s);
    // A tone per channel, 0.5 amplitude, 100 Hz to 125 Hz apart.
    std::vector<double> in(static_cast<size_t>(s.channels) * s.from);
    for (size_t i = 0; i < s.from; ++i)
        for (uint32_t ch = 0; ch < s.channels; ++ch)
            in[i * s.channels + ch] =
                0.5 * std::sin(2 * M_PI * (20.0 + 125.0 * ch) * double(i) / s.from);
    c->Load(in.data(), s.from);
    resample_bench::LeaveOutAvx512Kernels(s.leaveOutAvx512);
    for (auto _ : state) benchmark::DoNotOptimize(c->RunLoaded());
    resample_bench::LeaveOutAvx512Kernels(false);
    state.counters["runs"] = static_cast<double>(c->Runs());
    state.counters["outputs"] = static_cast<double>(c->Outputs());
    LowRateResult& r = LowRateResults()[s.name];
    r.runs = c->Runs();
    r.outputs = c->Outputs();
}

const uint32_t kLowRateChannels[] = {2, 6};
// Source rate, output rate and the mix block of an 8 ms period at the output
// rate.
struct LowRate {
    uint32_t from, to;
    int32_t mixFrames;
};
const LowRate kLowRates[] = {{44100, 100, 4},
                             {44100, 8000, 64},
                             {44100, 48000, 384},
                             {48000, 44100, 352},
                             {44100, 96000, 768}};
// Each level beside its libsoxr counterpart: the 8-tap q6 beside MQ (the
// nearest; no setting is as coarse), the 14-tap q7 beside HQ (the matched
// quality). Only the usual conversions take the second pair.
struct LowRatePair {
    uint32_t ours;
    unsigned long recipe;
    const char* oursLabel;
    const char* soxrLabel;
};
const LowRatePair kLowRatePairs[] = {{6, SOXR_MQ, "ours_q6", "soxr_MQ"},
                                     {7, SOXR_HQ, "ours_q7", "soxr_HQ"}};

bool PairTakesRate(const LowRatePair& p, const LowRate& r) { return p.ours == 6 || r.to >= 44100; }

std::string LowRateName(int bits, uint32_t channels, const LowRate& r, const char* who) {
    return "Channels" + std::to_string(bits) + "/" + std::to_string(channels) + "ch/" +
           std::to_string(r.from) + "->" + std::to_string(r.to) + "/" + who;
}

void RegisterLowRates() {
    for (int bits : {64, 32}) {
        for (uint32_t channels : kLowRateChannels) {
            for (const LowRate& r : kLowRates) {
                for (const LowRatePair& p : kLowRatePairs) {
                    if (!PairTakesRate(p, r)) continue;
                    const LowRateSetting settings[] = {
                        {bits == 64 ? Kind::kOurs64 : Kind::kOurs32, p.ours, channels, r.from, r.to,
                         r.mixFrames, LowRateName(bits, channels, r, p.oursLabel)},
                        {bits == 64 ? Kind::kSoxr64 : Kind::kSoxr32, p.recipe, channels, r.from,
                         r.to, r.mixFrames, LowRateName(bits, channels, r, p.soxrLabel)}};
                    std::vector<LowRateSetting> all(std::begin(settings), std::end(settings));
                    // The 14-tap level once more on the AVX2 kernels, where
                    // the AVX-512 ones would run.
                    if (p.ours == 7) {
                        all.push_back(settings[0]);
                        all.back().name += "_avx2";
                        all.back().leaveOutAvx512 = true;
                    }
                    for (const LowRateSetting& s : all)
                        benchmark::RegisterBenchmark(s.name.c_str(), BM_LowRate, s)
                            ->Unit(benchmark::kMillisecond)
                            ->UseRealTime()
                            ->MeasureProcessCPUTime();
                }
            }
        }
    }
}

// The pair transforms alone at the chains' sizes, on the 512-bit and the
// 256-bit kernels in turn (the 512-bit ones where the processor has them):
// Transform<bits>/<points>/<width>, one forward transform and one product
// inverse per iteration.
void BM_Transform(benchmark::State& state, int bits, int32_t log2n,
                  resample_bench::KernelWidth width) {
    auto t = bits == 64 ? resample_bench::MakePairTransform64(log2n, width)
                        : resample_bench::MakePairTransform32(log2n, width);
    for (auto _ : state) benchmark::DoNotOptimize(t->Run());
}

void RegisterTransforms() {
    for (int bits : {64, 32}) {
        for (int32_t log2n : {10, 11, 12, 13}) {
            for (auto width :
                 {resample_bench::KernelWidth::k512, resample_bench::KernelWidth::k256}) {
                const std::string name =
                    "Transform" + std::to_string(bits) + "/" + std::to_string(1 << log2n) + "/" +
                    (width == resample_bench::KernelWidth::k512 ? "512" : "256");
                benchmark::RegisterBenchmark(name.c_str(), BM_Transform, bits, log2n, width)
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
}

void PrintLowRateTable() {
    std::printf(
        "\nChannels as the mix kernels drive them, per second of source audio (ms, least of the "
        "repetitions): wall time, CPU time of all threads, runs of the resampler.\n");
    std::printf("%-6s %-8s %-12s %-15s | %9s %9s %7s %8s | %9s %9s | %6s %6s\n", "build",
                "channels", "conversion", "levels", "ours wall", "ours CPU", "runs", "outputs",
                "soxr wall", "soxr CPU", "wall", "CPU");
    for (int bits : {64, 32}) {
        for (uint32_t channels : kLowRateChannels) {
            for (const LowRate& r : kLowRates) {
                for (const LowRatePair& p : kLowRatePairs) {
                    if (!PairTakesRate(p, r)) continue;
                    const auto o =
                        LowRateResults().find(LowRateName(bits, channels, r, p.oursLabel));
                    const auto x =
                        LowRateResults().find(LowRateName(bits, channels, r, p.soxrLabel));
                    if (o == LowRateResults().end() || x == LowRateResults().end() ||
                        o->second.realMs == 0 || x->second.realMs == 0)
                        continue;
                    const LowRateResult& a = o->second;
                    const LowRateResult& b = x->second;
                    const std::string conversion =
                        std::to_string(r.from) + "->" + std::to_string(r.to);
                    const std::string levels =
                        std::string(p.oursLabel + 5) + " / " + (p.soxrLabel + 5);
                    std::printf(
                        "%-6d %-8u %-12s %-15s | %9.3f %9.3f %7lld %8lld | %9.3f %9.3f | %6.2f "
                        "%6.2f\n",
                        bits, channels, conversion.c_str(), levels.c_str(), a.realMs, a.cpuMs,
                        static_cast<long long>(a.runs), static_cast<long long>(a.outputs), b.realMs,
                        b.cpuMs, a.realMs / b.realMs, a.cpuMs / b.cpuMs);
                }
            }
        }
    }
    std::printf("ratios: ours / libsoxr (below 1: ours is faster).\n");
}

// Notes each benchmark's CPU time per second of audio for the table: the
// least of its repetitions, the one least disturbed by whatever else runs.
class TableReporter : public benchmark::ConsoleReporter {
public:
    explicit TableReporter(OutputOptions options) : ConsoleReporter(options) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            // In the benchmarks' unit, milliseconds.
            auto low = LowRateResults().find(r.run_name.function_name);
            if (low != LowRateResults().end()) {
                LowRateResult& l = low->second;
                const double wall = r.GetAdjustedRealTime(), cpu = r.GetAdjustedCPUTime();
                l.realMs = l.realMs == 0 ? wall : std::min(l.realMs, wall);
                l.cpuMs = l.cpuMs == 0 ? cpu : std::min(l.cpuMs, cpu);
                continue;
            }
            double& ms = Results()[r.run_name.function_name].ms;
            const double t = r.GetAdjustedCPUTime();
            ms = ms == 0 ? t : std::min(ms, t);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

struct Level {
    unsigned long quality;
    const char* label;
    bool fourteenTaps;
};
const Level kLevels[] = {{6, "q6 linear 8-tap", false},
                         {9, "q9 min-phase 8-tap", false},
                         {7, "q7 linear 14-tap", true},
                         {10, "q10 min-phase 14-tap", true}};
const std::pair<unsigned long, const char*> kSoxr[] = {
    {SOXR_MQ, "MQ"}, {SOXR_HQ, "HQ"}, {SOXR_VHQ, "VHQ"}};
const uint32_t kConversions[][2] = {{44100, 48000}, {48000, 44100}};

std::string Name(int bits, uint32_t from, uint32_t to, const std::string& who) {
    return "Stereo" + std::to_string(bits) + "/" + std::to_string(from) + "->" +
           std::to_string(to) + "/" + who;
}

void Register() {
    for (int bits : {64, 32}) {
        for (const auto& conv : kConversions) {
            std::vector<Setting> settings;
            for (const Level& l : kLevels)
                settings.push_back(
                    {bits == 64 ? Kind::kOurs64 : Kind::kOurs32, l.quality, conv[0], conv[1],
                     Name(bits, conv[0], conv[1], "ours_q" + std::to_string(l.quality))});
            for (const auto& [recipe, label] : kSoxr)
                settings.push_back({bits == 64 ? Kind::kSoxr64 : Kind::kSoxr32, recipe, conv[0],
                                    conv[1],
                                    Name(bits, conv[0], conv[1], std::string("soxr_") + label)});
            for (const Setting& s : settings)
                benchmark::RegisterBenchmark(s.name.c_str(), BM_Stereo, s)
                    ->Unit(benchmark::kMillisecond);
        }
    }
}

void PrintTable() {
    std::printf(
        "\nPer second of stereo audio (CPU ms); quality: worst spur of a 1 kHz and a 19 kHz tone "
        "(dB), ripple 20 Hz-20 kHz (dB).\n");
    std::printf("%-6s %-13s %-21s %8s %9s %9s %9s | %-8s %8s %6s %9s %9s %9s\n", "build",
                "conversion", "level", "ours ms", "spur 1k", "spur 19k", "ripple", "libsoxr", "ms",
                "ratio", "spur 1k", "spur 19k", "ripple");
    for (int bits : {64, 32}) {
        for (const auto& conv : kConversions) {
            for (const Level& l : kLevels) {
                const std::string ours =
                    Name(bits, conv[0], conv[1], "ours_q" + std::to_string(l.quality));
                auto it = Results().find(ours);
                if (it == Results().end() || it->second.ms == 0) continue;
                const Result& o = it->second;
                const std::string conversion =
                    std::to_string(conv[0]) + "->" + std::to_string(conv[1]);
                bool first = true;
                for (const auto& [recipe, label] : kSoxr) {
                    const bool counterpart = std::string(label) == (l.fourteenTaps ? "VHQ" : "MQ");
                    auto sit =
                        Results().find(Name(bits, conv[0], conv[1], std::string("soxr_") + label));
                    if (sit == Results().end() || sit->second.ms == 0) continue;
                    const Result& x = sit->second;
                    char left[160];
                    if (first) {
                        std::snprintf(left, sizeof left, "%-6d %-13s %-21s %8.3f %9.1f %9.1f %9.5f",
                                      bits, conversion.c_str(), l.label, o.ms, o.quality.spur1k,
                                      o.quality.spur19k, o.quality.ripple);
                    } else {
                        std::snprintf(left, sizeof left, "%-6s %-13s %-21s %8s %9s %9s %9s", "", "",
                                      "", "", "", "", "");
                    }
                    first = false;
                    std::printf("%s | %-8s %8.3f %6.2f %9.1f %9.1f %9.5f\n", left,
                                (std::string(label) + (counterpart ? " *" : "")).c_str(), x.ms,
                                o.ms / x.ms, x.quality.spur1k, x.quality.spur19k, x.quality.ripple);
                }
            }
        }
    }
    std::printf("* the counterpart; ratio = ours / libsoxr (below 1: ours is faster).\n");
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    RegisterLowRates();
    RegisterTransforms();
    // Unless told otherwise: five repetitions of each benchmark, shuffled
    // among the others, so that a busy spell of the machine does not fall on
    // one side of a comparison.
    std::vector<char*> args(argv, argv + argc);
    bool repetitions = false;
    for (int i = 1; i < argc; ++i)
        repetitions |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    static char kRepetitions[] = "--benchmark_repetitions=5";
    static char kInterleave[] = "--benchmark_enable_random_interleaving=true";
    static char kMinTime[] = "--benchmark_min_time=0.2";
    if (!repetitions) args.insert(args.begin() + 1, {kRepetitions, kInterleave, kMinTime});
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintTable();
    PrintLowRateTable();
    return 0;
}
