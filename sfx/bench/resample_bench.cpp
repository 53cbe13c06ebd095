// Sample-rate conversion: the engine's resampler qualities beside libsoxr and
// libsamplerate at the conversions a player meets most. Each benchmark times
// one second of mono audio in blocks of 1024 frames (items = input frames) and
// reports, measured once before timing, as counters:
//   passband_dB  largest gain deviation of sines up to 94.5 % of the lower
//                Nyquist frequency (passband90_dB: up to 90 %)
//   stopband_dB  down-sampling: highest output level of sines between the
//                output's Nyquist frequency and 98 % of the input's (aliases);
//                up-sampling: everything but the tone for a sine at 45 % of the
//                input rate (images), relative to the tone
//   snr_dB       a 997 Hz sine against the residual of a least-squares fit
//   latency_ms   time from an input impulse until the output sample holding it
//                has been produced, streaming in blocks of 16 frames
#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <soxr.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "resample/sound_resampler.h"

namespace {

using Core = ovix::sfx64::CResampleCoreR8BT;

// A streaming mono converter: appends the output of `n` input frames.
class Converter {
public:
    virtual ~Converter() = default;
    virtual void Process(const double* in, size_t n, std::vector<double>& out) = 0;
};

class OurConverter : public Converter {
public:
    OurConverter(uint32_t quality, uint32_t from, uint32_t to, int32_t block)
        : chain_(Core::CreateResampler(quality, from, to, block)), buf_(block) {}
    void Process(const double* in, size_t n, std::vector<double>& out) override {
        while (n > 0) {
            const size_t k = std::min(n, buf_.size());
            std::memcpy(buf_.data(), in, sizeof(double) * k);  // the chain works in its input
            double* op = nullptr;
            const int32_t got = chain_->Process(buf_.data(), static_cast<int32_t>(k), op);
            out.insert(out.end(), op, op + got);
            in += k;
            n -= k;
        }
    }

private:
    std::unique_ptr<Core::Chain> chain_;
    std::vector<double> buf_;
};

class SoxrConverter : public Converter {
public:
    SoxrConverter(unsigned long recipe, double from, double to) : ratio_(to / from) {
        soxr_error_t err = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
        const soxr_quality_spec_t q = soxr_quality_spec(recipe, 0);
        soxr_ = soxr_create(from, to, 1, &err, &io, &q, nullptr);
    }
    ~SoxrConverter() override { soxr_delete(soxr_); }
    void Process(const double* in, size_t n, std::vector<double>& out) override {
        tmp_.resize(static_cast<size_t>(n * ratio_) + 64);
        while (n > 0) {
            size_t done = 0, produced = 0;
            soxr_process(soxr_, in, n, &done, tmp_.data(), tmp_.size(), &produced);
            out.insert(out.end(), tmp_.begin(), tmp_.begin() + produced);
            in += done;
            n -= done;
            if (done == 0 && produced == 0) break;
        }
    }

private:
    soxr_t soxr_ = nullptr;
    double ratio_;
    std::vector<double> tmp_;
};

class SrcConverter : public Converter {
public:
    SrcConverter(int type, double from, double to) : ratio_(to / from) {
        int err = 0;
        src_ = src_new(type, 1, &err);
    }
    ~SrcConverter() override { src_delete(src_); }
    void Process(const double* in, size_t n, std::vector<double>& out) override {
        fin_.assign(in, in + n);
        fout_.resize(static_cast<size_t>(n * ratio_) + 64);
        size_t pos = 0;
        while (pos < n) {
            SRC_DATA d{};
            d.data_in = fin_.data() + pos;
            d.input_frames = static_cast<long>(n - pos);
            d.data_out = fout_.data();
            d.output_frames = static_cast<long>(fout_.size());
            d.src_ratio = ratio_;
            d.end_of_input = 0;
            if (src_process(src_, &d) != 0) break;
            out.insert(out.end(), fout_.begin(), fout_.begin() + d.output_frames_gen);
            pos += static_cast<size_t>(d.input_frames_used);
            if (d.input_frames_used == 0 && d.output_frames_gen == 0) break;
        }
    }

private:
    SRC_STATE* src_ = nullptr;
    double ratio_;
    std::vector<float> fin_, fout_;
};

enum Library { kOurs, kSoxr, kSrc };

struct Setting {
    Library library;
    int quality;  // ours: quality value; soxr: recipe; libsamplerate: converter type
};

std::unique_ptr<Converter> Make(const Setting& s, uint32_t from, uint32_t to) {
    switch (s.library) {
        case kOurs:
            return std::make_unique<OurConverter>(s.quality, from, to, 1024);
        case kSoxr:
            return std::make_unique<SoxrConverter>(s.quality, from, to);
        default:
            return std::make_unique<SrcConverter>(s.quality, from, to);
    }
}

std::vector<double> Convert(const Setting& s, uint32_t from, uint32_t to,
                            const std::vector<double>& in, size_t block = 1024) {
    auto c = Make(s, from, to);
    std::vector<double> out;
    for (size_t pos = 0; pos < in.size(); pos += block)
        c->Process(in.data() + pos, std::min(block, in.size() - pos), out);
    return out;
}

std::vector<double> Sine(size_t n, double f, double rate, double amp) {
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amp * std::sin(2 * M_PI * f * static_cast<double>(i) / rate);
    return x;
}

// Least-squares fit of a*sin + b*cos + c at frequency f over x[from..]; returns
// the amplitude and the residual power.
void Fit(const std::vector<double>& x, size_t from, double f, double rate, double& amp,
         double& residual) {
    double s[3][3] = {}, r[3] = {};
    for (size_t i = from; i < x.size(); ++i) {
        const double w = 2 * M_PI * f * static_cast<double>(i) / rate;
        const double v[3] = {std::sin(w), std::cos(w), 1.0};
        for (int a = 0; a < 3; ++a) {
            r[a] += v[a] * x[i];
            for (int b = 0; b < 3; ++b) s[a][b] += v[a] * v[b];
        }
    }
    // Solve the 3x3 normal equations (Cramer).
    auto det = [](double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d = det(s);
    double c[3];
    for (int k = 0; k < 3; ++k) {
        double m[3][3];
        std::memcpy(m, s, sizeof(m));
        for (int a = 0; a < 3; ++a) m[a][k] = r[a];
        c[k] = det(m) / d;
    }
    amp = std::hypot(c[0], c[1]);
    residual = 0;
    for (size_t i = from; i < x.size(); ++i) {
        const double w = 2 * M_PI * f * static_cast<double>(i) / rate;
        const double e = x[i] - (c[0] * std::sin(w) + c[1] * std::cos(w) + c[2]);
        residual += e * e;
    }
    residual /= static_cast<double>(x.size() - from);
}

struct Figures {
    double passband, passband90, stopband, snr, latency;
};

Figures Measure(const Setting& s, uint32_t from, uint32_t to) {
    Figures fig{};
    const size_t n = from;       // one second
    const size_t skip = to / 4;  // start-up of every converter
    const double lowNyquist = 0.5 * std::min(from, to);
    for (int i = 0; i < 14; ++i) {
        const double f = i < 12 ? 20.0 + (0.945 * lowNyquist - 20.0) * i / 11.0
                                : (i == 12 ? 0.9 : 0.92) * lowNyquist;
        const auto out = Convert(s, from, to, Sine(n, f, from, 0.5));
        double amp, res;
        Fit(out, skip, f, to, amp, res);
        const double dev = std::fabs(20 * std::log10(amp / 0.5));
        fig.passband = std::max(fig.passband, dev);
        if (f <= 0.9 * lowNyquist + 1e-9) fig.passband90 = std::max(fig.passband90, dev);
    }
    if (to < from) {
        fig.stopband = -400;
        for (int i = 0; i < 6; ++i) {
            const double f = 0.5 * to + (0.49 * from - 0.5 * to) * (i + 0.5) / 6.0;
            const auto out = Convert(s, from, to, Sine(n, f, from, 0.5));
            double power = 0;
            for (size_t k = skip; k < out.size(); ++k) power += out[k] * out[k];
            power /= static_cast<double>(out.size() - skip);
            fig.stopband = std::max(fig.stopband, 10 * std::log10(std::max(power / 0.125, 1e-40)));
        }
    } else {
        const double f = 0.45 * from;
        const auto out = Convert(s, from, to, Sine(n, f, from, 0.5));
        double amp, res;
        Fit(out, skip, f, to, amp, res);
        fig.stopband = 10 * std::log10(std::max(res, 1e-40) / (amp * amp / 2));
    }
    {
        const auto out = Convert(s, from, to, Sine(n, 997, from, 0.5));
        double amp, res;
        Fit(out, skip, 997, to, amp, res);
        fig.snr = 10 * std::log10((amp * amp / 2) / std::max(res, 1e-40));
    }
    {
        // An impulse at input frame 4000; the output sample nearest its peak.
        std::vector<double> in(from / 2, 0.0);
        in[4000] = 1.0;
        const auto whole = Convert(s, from, to, in, 16);
        size_t peak = 0;
        for (size_t k = 0; k < whole.size(); ++k)
            if (std::fabs(whole[k]) > std::fabs(whole[peak])) peak = k;
        // Stream again and note the input count when that sample appears.
        auto c = Make(s, from, to);
        std::vector<double> out;
        size_t fed = 0;
        while (out.size() <= peak && fed < in.size()) {
            const size_t k = std::min<size_t>(16, in.size() - fed);
            c->Process(in.data() + fed, k, out);
            fed += k;
        }
        fig.latency = 1000.0 * (static_cast<double>(fed) - 4000.0) / from;
    }
    return fig;
}

void BM_Resample(benchmark::State& state, Setting s, uint32_t from, uint32_t to) {
    const Figures fig = Measure(s, from, to);
    const auto input = Sine(from, 997, from, 0.5);
    auto c = Make(s, from, to);
    std::vector<double> out;
    out.reserve(to + 4096);
    for (auto _ : state) {
        out.clear();
        for (size_t pos = 0; pos < input.size(); pos += 1024)
            c->Process(input.data() + pos, std::min<size_t>(1024, input.size() - pos), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * from);
    state.counters["passband_dB"] = fig.passband;
    state.counters["passband90_dB"] = fig.passband90;
    state.counters["stopband_dB"] = fig.stopband;
    state.counters["snr_dB"] = fig.snr;
    state.counters["latency_ms"] = fig.latency;
}

// Our two-channel path: one chain over channel pairs.
void BM_OursStereoPairs(benchmark::State& state, uint32_t quality, uint32_t from, uint32_t to) {
    std::unique_ptr<Core::PairChain> chain(Core::CreatePairedResampler(quality, from, to, 1024));
    std::vector<oxa::math::vfloat64_x2_t> buf(1024);
    for (auto _ : state) {
        for (uint32_t pos = 0; pos < from; pos += 1024) {
            for (int i = 0; i < 1024; ++i)
                buf[i] = oxa::math::vfloat64_x2_t(0.5 * std::sin(0.01 * (pos + i)));
            oxa::math::vfloat64_x2_t* op = nullptr;
            benchmark::DoNotOptimize(chain->Process(buf.data(), 1024, op));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * from);
}

struct Named {
    const char* name;
    Setting setting;
};

const Named kSettings[] = {
    {"ours_q6_linear_8tap", {kOurs, 6}},
    {"ours_q7_linear_14tap", {kOurs, 7}},
    {"ours_q9_minphase_8tap", {kOurs, 9}},
    {"ours_q10_minphase_14tap", {kOurs, 10}},
    {"soxr_MQ", {kSoxr, static_cast<int>(SOXR_MQ)}},
    {"soxr_HQ", {kSoxr, static_cast<int>(SOXR_HQ)}},
    {"soxr_VHQ", {kSoxr, static_cast<int>(SOXR_VHQ)}},
    {"src_sinc_fastest", {kSrc, SRC_SINC_FASTEST}},
    {"src_sinc_medium", {kSrc, SRC_SINC_MEDIUM_QUALITY}},
    {"src_sinc_best", {kSrc, SRC_SINC_BEST_QUALITY}},
};

const uint32_t kConversions[][2] = {{44100, 48000}, {44100, 96000}, {96000, 44100}, {48000, 44100}};

const bool kRegistered = [] {
    for (const auto& conv : kConversions) {
        for (const Named& n : kSettings) {
            const std::string name = std::string("Resample/") + std::to_string(conv[0]) + "->" +
                                     std::to_string(conv[1]) + "/" + n.name;
            benchmark::RegisterBenchmark(name.c_str(), BM_Resample, n.setting, conv[0], conv[1])
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        for (uint32_t q : {6u, 10u}) {
            const std::string name = std::string("ResampleStereoPairs/") + std::to_string(conv[0]) +
                                     "->" + std::to_string(conv[1]) + "/ours_q" + std::to_string(q);
            benchmark::RegisterBenchmark(name.c_str(), BM_OursStereoPairs, q, conv[0], conv[1])
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    return true;
}();

}  // namespace
