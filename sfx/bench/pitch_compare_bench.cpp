// Pitch shifting beside Rubber Band: the engine's phase vocoder and
// librubberband's real-time stretcher (both engines) shift a sine and a
// two-tone signal at 48 kHz by +3 and -5 semitones. Each benchmark times one
// second of mono audio in blocks of 1024 frames (items = frames) and reports,
// measured once before timing, as counters:
//   spurious_dB   the largest peak of the output spectrum that is neither a
//                 shifted tone nor one of its harmonics, relative to the
//                 strongest shifted tone (Kaiser window, beta 16, 65536
//                 points, taken after the first second)
//   spurious_Hz   where that peak lies
//   latency_ms    input fed after the onset of a tone burst (in blocks of 64
//                 frames) until the first output sample at half the burst's
//                 steady level has come out
//   reported_ms   the delay the processor states (the engine: its frame
//                 size; Rubber Band: getStartDelay)
#include <benchmark/benchmark.h>
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "pitch/pitch_shift_processor.h"
#include "resample/processor_count.h"
#include "resample/real_fft.h"

namespace {

constexpr double kRate = 48000.0;
constexpr size_t kBlock = 1024;

// A streaming mono pitch shifter: appends the output of n input frames.
class Shifter {
public:
    virtual ~Shifter() = default;
    virtual void Process(const double* in, size_t n, std::vector<double>& out) = 0;
    virtual double ReportedDelay() const = 0;  // samples
};

class OurShifter : public Shifter {
public:
    OurShifter(uint32_t frame, uint32_t oversampling, double ratio) : frame_(frame) {
        p_ = ovix::sfx64::CreatePitchShiftProcessor(frame, oversampling, 1,
                                                    static_cast<uint32_t>(kRate));
        p_->pitchRatio = ratio;
    }
    ~OurShifter() override { p_->Destroy(); }
    void Process(const double* in, size_t n, std::vector<double>& out) override {
        buf_.assign(in, in + n);
        double* ptrs[1] = {buf_.data()};
        ovix::sfx64::SRenderBlock block{ptrs, static_cast<uint32_t>(n), 1, 0}, result{};
        p_->Process(&block, &result);
        out.insert(out.end(), buf_.begin(), buf_.end());
    }
    double ReportedDelay() const override { return frame_; }

private:
    ovix::sfx64::IPitchShiftProcessor* p_ = nullptr;
    uint32_t frame_;
    std::vector<double> buf_;
};

class RubberBandShifter : public Shifter {
public:
    RubberBandShifter(bool finer, double ratio)
        : rb_(static_cast<size_t>(kRate), 1,
              RubberBand::RubberBandStretcher::OptionProcessRealTime |
                  (finer ? RubberBand::RubberBandStretcher::OptionEngineFiner
                         : RubberBand::RubberBandStretcher::OptionEngineFaster) |
                  RubberBand::RubberBandStretcher::OptionPitchHighQuality,
              1.0, ratio) {}
    void Process(const double* in, size_t n, std::vector<double>& out) override {
        in_.assign(in, in + n);
        const float* ins[1] = {in_.data()};
        rb_.process(ins, n, false);
        for (int avail; (avail = rb_.available()) > 0;) {
            out_.resize(static_cast<size_t>(avail));
            float* outs[1] = {out_.data()};
            const size_t got = rb_.retrieve(outs, static_cast<size_t>(avail));
            out.insert(out.end(), out_.begin(), out_.begin() + static_cast<long>(got));
        }
    }
    double ReportedDelay() const override { return static_cast<double>(rb_.getStartDelay()); }

private:
    RubberBand::RubberBandStretcher rb_;
    std::vector<float> in_, out_;
};

enum Engine { kOurs2048x8, kOurs4096x16, kOurs8192x32, kRubberBandFaster, kRubberBandFiner };

std::unique_ptr<Shifter> Make(Engine e, double ratio) {
    switch (e) {
        case kOurs2048x8:
            return std::make_unique<OurShifter>(2048, 8, ratio);
        case kOurs4096x16:
            return std::make_unique<OurShifter>(4096, 16, ratio);
        case kOurs8192x32:
            return std::make_unique<OurShifter>(8192, 32, ratio);
        case kRubberBandFaster:
            return std::make_unique<RubberBandShifter>(false, ratio);
        default:
            return std::make_unique<RubberBandShifter>(true, ratio);
    }
}

// The test signals: one tone, or two of different level.
std::vector<double> Tones(const std::vector<double>& freqs, size_t n, size_t start = 0) {
    std::vector<double> x(n, 0.0);
    const double amp = 0.5 / static_cast<double>(freqs.size());
    for (size_t i = start; i < n; ++i) {
        for (double f : freqs)
            x[i] += amp * std::sin(2 * M_PI * f * static_cast<double>(i - start) / kRate);
    }
    return x;
}

std::vector<double> Run(Shifter& s, const std::vector<double>& in) {
    std::vector<double> out;
    for (size_t pos = 0; pos < in.size(); pos += kBlock)
        s.Process(in.data() + pos, std::min(kBlock, in.size() - pos), out);
    return out;
}

double BesselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 200; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

// Magnitude spectrum (bins 0 to n/2) of n samples from `from`, Kaiser window.
std::vector<double> Spectrum(const std::vector<double>& x, size_t from, int32_t bits) {
    const int32_t n = int32_t{1} << bits;
    const double beta = 16.0;
    std::vector<double> a(static_cast<size_t>(n));
    const double i0 = BesselI0(beta);
    for (int32_t i = 0; i < n; ++i) {
        const double r = 2.0 * i / (n - 1) - 1.0;
        a[i] = x[from + i] * BesselI0(beta * std::sqrt(1.0 - r * r)) / i0;
    }
    std::vector<int32_t> ip(static_cast<size_t>(ovix::sfx64::r8b::RealFFTWorkIndexCount(n)), 0);
    std::vector<double> w(static_cast<size_t>(n / 2));
    ovix::sfx64::r8b::RealDFT<double>(n, 1, a.data(), ip.data(), w.data());
    std::vector<double> mag(static_cast<size_t>(n / 2 + 1));
    mag[0] = std::fabs(a[0]);
    mag[n / 2] = std::fabs(a[1]);
    for (int32_t k = 1; k < n / 2; ++k) mag[k] = std::hypot(a[2 * k], a[2 * k + 1]);
    return mag;
}

// Largest local peak away from the shifted tones and their harmonics (and
// from DC), relative to the strongest shifted tone, in dB.
double SpuriousLevel(const std::vector<double>& out, const std::vector<double>& tones,
                     double& where) {
    constexpr int32_t kBits = 16;
    where = 0.0;
    const size_t from = static_cast<size_t>(kRate);
    if (out.size() < from + (size_t{1} << kBits)) return NAN;
    const auto mag = Spectrum(out, from, kBits);
    const double binHz = kRate / (1 << kBits);
    const int32_t guard = 12;  // the window's main lobe is about 5 bins wide each side
    std::vector<bool> excluded(mag.size(), false);
    double tone = 0.0;
    for (double f : tones) {
        for (int h = 1; f * h < kRate / 2; ++h) {
            const int32_t c = static_cast<int32_t>(std::lround(f * h / binHz));
            for (int32_t k = std::max(0, c - guard);
                 k <= std::min<int32_t>(static_cast<int32_t>(mag.size()) - 1, c + guard); ++k) {
                excluded[k] = true;
                if (h == 1) tone = std::max(tone, mag[k]);
            }
        }
    }
    for (int32_t k = 0; k * binHz < 20.0; ++k) excluded[k] = true;
    double spur = 1e-300;
    for (size_t k = 1; k + 1 < mag.size(); ++k) {
        if (!excluded[k] && mag[k] >= mag[k - 1] && mag[k] >= mag[k + 1] && mag[k] > spur) {
            spur = mag[k];
            where = static_cast<double>(k) * binHz;
        }
    }
    return 20.0 * std::log10(spur / tone);
}

// Onset of a burst that starts after 0.5 s of silence, streamed in blocks of
// 64 frames: the number of input frames fed after the onset when the first
// output sample at half the burst's steady level has come out.
double OnsetLatency(Engine e, double ratio, const std::vector<double>& freqs) {
    constexpr size_t kStep = 64;
    const size_t start = static_cast<size_t>(kRate / 2);
    const auto in = Tones(freqs, 3 * static_cast<size_t>(kRate), start);
    auto s = Make(e, ratio);
    std::vector<double> out;
    std::vector<size_t> fedAt;  // input frames fed when each output sample appeared
    for (size_t pos = 0; pos < in.size(); pos += kStep) {
        const size_t k = std::min(kStep, in.size() - pos);
        s->Process(in.data() + pos, k, out);
        fedAt.resize(out.size(), pos + k);
    }
    double steady = 0.0;
    for (size_t i = out.size() / 2; i < out.size(); ++i)
        steady = std::max(steady, std::fabs(out[i]));
    for (size_t i = 0; i < out.size(); ++i) {
        if (std::fabs(out[i]) >= 0.5 * steady)
            return 1000.0 * (static_cast<double>(fedAt[i]) - static_cast<double>(start)) / kRate;
    }
    return NAN;
}

void BM_PitchCompare(benchmark::State& state, Engine engine, std::vector<double> freqs,
                     double semitones) {
    ovix::sfx64::resample::SetProcessorCountForTesting(1);  // one channel: no pool anyway
    const double ratio = std::pow(2.0, semitones / 12.0);
    std::vector<double> shifted;
    for (double f : freqs) shifted.push_back(f * ratio);
    double spurious, where, reported;
    {
        auto s = Make(engine, ratio);
        spurious =
            SpuriousLevel(Run(*s, Tones(freqs, 3 * static_cast<size_t>(kRate))), shifted, where);
        reported = 1000.0 * s->ReportedDelay() / kRate;
    }
    const double latency = OnsetLatency(engine, ratio, freqs);

    const auto input = Tones(freqs, static_cast<size_t>(kRate));
    auto s = Make(engine, ratio);
    std::vector<double> out;
    out.reserve(2 * input.size());
    for (auto _ : state) {
        out.clear();
        for (size_t pos = 0; pos < input.size(); pos += kBlock)
            s->Process(input.data() + pos, std::min(kBlock, input.size() - pos), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(input.size()));
    state.counters["spurious_dB"] = spurious;
    state.counters["spurious_Hz"] = where;
    state.counters["latency_ms"] = latency;
    state.counters["reported_ms"] = reported;
    ovix::sfx64::resample::SetProcessorCountForTesting(0);
}

const bool kRegistered = [] {
    const std::pair<const char*, Engine> engines[] = {
        {"ours_N2048_M8", kOurs2048x8},         {"ours_N4096_M16", kOurs4096x16},
        {"ours_N8192_M32", kOurs8192x32},       {"rubberband_faster", kRubberBandFaster},
        {"rubberband_finer", kRubberBandFiner},
    };
    const std::pair<const char*, std::vector<double>> signals[] = {
        {"sine1000", {1000.0}},
        {"twotone1000+1618", {1000.0, 1618.0}},
    };
    for (const auto& [signalName, freqs] : signals) {
        for (double semitones : {3.0, -5.0}) {
            for (const auto& [engineName, engine] : engines) {
                const std::string name =
                    std::string("PitchCompare/") + signalName + "/" + (semitones > 0 ? "+" : "") +
                    std::to_string(static_cast<int>(semitones)) + "st/" + engineName;
                benchmark::RegisterBenchmark(name.c_str(), BM_PitchCompare, engine, freqs,
                                             semitones)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    return true;
}();

}  // namespace
