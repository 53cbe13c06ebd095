/*
 * Turns packed DSD into mono PCM in three stages: table look-ups stand in for the 96-tap filter, a
 * second-order low-pass follows, and linear interpolation thins the result for the analyser.
 * Configure must come before any input, because the buffers start empty and a block longer than
 * they are is refused. After that one block at a time passes through: Input stores it and clears
 * ready_, RunOnce converts and pushes it, then sets ready_ again while a consumer wants data. The
 * FIFO and low-pass state carry over from one converted block to the next until Configure resets
 * them.
 */
#include "services/dop_converter.h"

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>

#include "oxalib/thread.h"
#include "services/dsp_analyser.h"
#include "services/global_services.h"
#include "services/waveform_capture.h"

namespace ovix::mp {

namespace {

constexpr int32_t kConverterWaitMs = 10;
constexpr int32_t kConverterPriority = 5;

// Half of a symmetric 96-tap low-pass FIR (the halves sum to 0.5, so the
// whole filter passes DC at unit gain); row i holds taps 8i to 8i + 7 from
// the centre outwards.
constexpr double kTaps[6][8] = {
    {0.09950731974056658, 0.09562845727714668, 0.08819647126516944, 0.07782552527068175,
     0.06534876523171299, 0.05172629311427257, 0.0379429484910187, 0.02490921351762261},
    {0.0133774746265897, 0.003883043418804416, -0.003284703416210726, -0.008080250212687497,
     -0.01067241812471033, -0.01139427235000863, -0.0106813877974587, -0.00900790507876605},
    {-0.006828859761015335, -0.004535184322001496, -0.002425035959059578, -0.0006922187080790708,
     0.0005700762133516592, 0.001353838005269448, 0.001713709169690937, 0.001742046839472948},
    {0.001545601648013235, 0.001226696225277855, 0.0008704322683580222, 0.000538163620053565,
     0.000266446345425276, 7.002968738383528e-05, -5.279407053811266e-05, -0.0001140625650874684},
    {-0.0001304796361231895, -0.0001189970287491285, -9.396247155265073e-05, -6.577634378272832e-05,
     -4.07492895872535e-05, -2.17407957554587e-05, -9.163058931391722e-06, -2.017460145032201e-06},
    {1.249721855219005e-06, 2.166655190537392e-06, 1.930520892991082e-06, 1.319400334374195e-06,
     7.410039764949091e-07, 3.423230509967409e-07, 1.244182214744588e-07, 3.130441005359396e-08},
};

// Swaps nibbles, then pairs, then neighbouring bits: 0x01 becomes 0x10, then 0x40, then 0x80.
uint8_t ReverseBits(uint8_t v) {
    v = static_cast<uint8_t>(((v & 0xf0) >> 4) | ((v & 0x0f) << 4));
    v = static_cast<uint8_t>(((v & 0xcc) >> 2) | ((v & 0x33) << 2));
    return static_cast<uint8_t>(((v & 0xaa) >> 1) | ((v & 0x55) << 1));
}

// The sample as the fixed-point word a DoP carrier holds, truncated and
// saturated, and its two DSD bytes under the marker.
template <class T>
struct SDopBytes;

template <>
struct SDopBytes<float> {
    static void Get(float x, uint8_t& first, uint8_t& second) {
        // Scaling by 2^31 puts the marker in bits 31 to 24 and the DSD bytes in bits 23 to 8: the
        // word 0x05693200 yields 0x69 and 0x32. A float's 24-bit significand is enough for these
        // three bytes. The range tests must come before the cast, since converting NaN or an
        // out-of-range value to an integer is undefined.
        const double scaled = static_cast<double>(x) * 2147483648.0;
        int32_t v = 0;
        if (std::isnan(scaled)) {
            v = 0;
        } else if (scaled >= 2147483647.0) {
            v = std::numeric_limits<int32_t>::max();
        } else if (scaled <= -2147483648.0) {
            v = std::numeric_limits<int32_t>::min();
        } else {
            v = static_cast<int32_t>(scaled);
        }
        const auto u = static_cast<uint32_t>(v);
        first = static_cast<uint8_t>(u >> 16);
        second = static_cast<uint8_t>(u >> 8);
    }
};

template <>
struct SDopBytes<double> {
    static void Get(double x, uint8_t& first, uint8_t& second) {
        // The same layout at the top of a 64-bit word, so the DSD bytes are bits 55 to 48 and 47
        // to 40.
        const long double scaled = static_cast<long double>(x) * 9223372036854775808.0L;
        int64_t v = 0;
        if (std::isnan(scaled)) {
            v = 0;
        } else if (scaled >= 9223372036854775807.0L) {
            v = std::numeric_limits<int64_t>::max();
        } else if (scaled <= -9223372036854775808.0L) {
            v = std::numeric_limits<int64_t>::min();
        } else {
            v = static_cast<int64_t>(scaled);
        }
        const auto u = static_cast<uint64_t>(v);
        first = static_cast<uint8_t>(u >> 48);
        second = static_cast<uint8_t>(u >> 40);
    }
};

// The 12 look-ups of one filtered sample around FIFO position p.
inline float Accumulate(const float (&t)[6][256], const uint8_t* f, uint32_t p) {
    // Slot p holds the newest byte and p + 5, which is p - 11 in the ring of 16, the oldest one
    // used. The filter's centre lies between p + 11 and p + 10, and the two bytes of a pair are
    // equally far from it, so they share a table. The six older bytes must already be
    // bit-reversed, so that bit 7 faces the centre in both halves.
    auto F = [f](uint32_t k) { return f[k & 15]; };
    return t[0][F(p)] + t[0][F(p + 5)] + t[1][F(p + 15)] + t[1][F(p + 6)] + t[2][F(p + 14)] +
           t[2][F(p + 7)] + t[3][F(p + 13)] + t[3][F(p + 8)] + t[4][F(p + 12)] + t[4][F(p + 9)] +
           t[5][F(p + 11)] + t[5][F(p + 10)];
}

bool Usable(float v) { return std::isfinite(v); }
float Flush(float v) { return std::fpclassify(v) == FP_SUBNORMAL ? 0.0f : v; }

}  // namespace

CDopToPcmConverter::CDopToPcmConverter(CDSPAsync* analyser)
    : CThread(kConverterWaitMs, "mp:dsp_dop-pcm"), analyser_(analyser) {
    // Each entry is the finished sum of eight taps for one byte, where a 1 bit counts as +1 and a
    // 0 bit as -1. Bit 7 belongs to the tap nearest the centre: entry 0x80 is the row's first tap
    // minus the other seven. The rows are stored in reverse, so centre row 0 lands in table 5, the
    // order Accumulate expects.
    for (int32_t i = 0; i < 6; ++i) {
        for (int32_t e = 0; e < 256; ++e) {
            double sum = 0.0;
            for (int32_t m = 0; m < 8; ++m)
                sum += ((e >> (7 - m)) & 1) != 0 ? kTaps[i][m] : -kTaps[i][m];
            tables_[5 - i][e] = static_cast<float>(sum);
        }
    }
    std::memset(fifo_, kSilence, sizeof fifo_);
}

// The thread must stop here, before the members are destroyed, because RunOnce works on them.
CDopToPcmConverter::~CDopToPcmConverter() { Stop(); }

void CDopToPcmConverter::OnStart() {
    if (thread_worker* worker = GetWorker(); worker != nullptr && worker->owner() != nullptr)
        worker->owner()->set_priority(kConverterPriority, 0);
}

void CDopToPcmConverter::LowPass(float out[5]) const {
    out[0] = b0_;
    out[1] = b1_;
    out[2] = b2_;
    out[3] = f1_;
    out[4] = f2_;
}

void CDopToPcmConverter::DesignLowPass() {
    const double f = 2.0 * rate_;
    // The cutoff is 32 kHz where that fits, else 4 Hz below half the filtered rate: a carrier of
    // 176400 gives f = 352800 and fc = 32000, while a carrier of 32000 gives fc = 31996.
    const double fc = f / 2.0 >= 32004.0 ? 32000.0 : f / 2.0 - 4.0;
    const double w0 = 2.0 * M_PI * fc / f;
    const double q = static_cast<double>(0.70710677f);
    const double alpha = std::sin(w0) / (2.0 * q);
    const double cosw = std::cos(w0);
    const double a0 = 1.0 + alpha;
    const float c[5] = {
        Flush(static_cast<float>((1.0 - cosw) / 2.0 / a0)),
        Flush(static_cast<float>((1.0 - cosw) / a0)),
        Flush(static_cast<float>((1.0 - cosw) / 2.0 / a0)),
        Flush(static_cast<float>(2.0 * cosw / a0)),
        Flush(static_cast<float>(-(1.0 - alpha) / a0)),
    };
    bool ok = true;
    for (float v : c) ok = ok && Usable(v);
    // A rate of 0 divides by zero above and yields NaN coefficients; the filter then becomes a
    // plain pass-through instead of spoiling every sample after it.
    if (!ok || f <= 0.0) {
        b0_ = 1.0f;
        b1_ = b2_ = f1_ = f2_ = 0.0f;
    } else {
        b0_ = c[0];
        b1_ = c[1];
        b2_ = c[2];
        f1_ = c[3];
        f2_ = c[4];
    }
    z1_ = z2_ = 0.0f;
}

bool CDopToPcmConverter::Configure(int32_t rate, int32_t channels, int32_t bits,
                                   uint32_t maxFrames) {
    if (bits != 32 && bits != 64) return false;
    // Set means no block is waiting, so RunOnce leaves the buffers alone while they are remade.
    ready_.store(1, std::memory_order_release);
    pendingFrames_ = 0;
    rate_ = rate;
    channels_ = channels >= 2 ? 2 : 1;
    bits_ = bits;
    // The render thread copies a block into these and allocates nothing: they
    // are made here for the largest block, with the converter's own output.
    const size_t bytes = static_cast<size_t>(maxFrames) * static_cast<size_t>(bits / 8);
    for (int32_t ch = 0; ch < 2; ++ch) input_[ch].assign(ch < channels_ ? bytes : 0, 0);
    work_.assign(static_cast<size_t>(maxFrames) * 2, 0.0f);
    // Filtered values per output value: a carrier of 176400 gives 352800 / 44100 = 8. A carrier
    // below 22050 gives 0, and then no output is produced.
    const uint32_t ratio = static_cast<uint32_t>(rate > 0 ? rate : 0) * 2 / kOutputRate;
    output_.assign(ratio == 0 ? 0 : work_.size() / ratio, 0.0f);
    outputCount_ = 0;
    std::memset(fifo_, kSilence, sizeof fifo_);
    fifoPos_ = 0;
    DesignLowPass();
    return true;
}

void CDopToPcmConverter::Shutdown() {
    Stop();
    // Swapping with an empty vector releases the memory, which clear() would keep. Input then
    // refuses every non-empty block until Configure runs again.
    for (auto& v : input_) std::vector<uint8_t>().swap(v);
    std::vector<float>().swap(work_);
    std::vector<float>().swap(output_);
    outputCount_ = 0;
    pendingFrames_ = 0;
    ready_.store(1, std::memory_order_release);
}

void CDopToPcmConverter::InputFloat(const float* const* channels, uint32_t frames) {
    Input(channels, frames);
}

void CDopToPcmConverter::InputDouble(const double* const* channels, uint32_t frames) {
    Input(channels, frames);
}

template <class T>
void CDopToPcmConverter::Input(const T* const* channels, uint32_t frames) {
    if (ready_.load(std::memory_order_acquire) == 0) return;
    if (channels == nullptr || (sizeof(T) * 8 != static_cast<size_t>(bits_))) return;
    for (int32_t ch = 0; ch < channels_; ++ch)
        if (channels[ch] == nullptr) return;
    const size_t bytes = static_cast<size_t>(frames) * sizeof(T);
    // Checking the first channel is enough, because Configure gives each channel in use the same
    // size.
    if (input_[0].size() < bytes) return;
    for (int32_t ch = 0; ch < channels_; ++ch) std::memcpy(input_[ch].data(), channels[ch], bytes);
    pendingFrames_ = frames;
    // This store must stay last: its release order makes the copied samples and the frame count
    // visible to the converter thread.
    ready_.store(0, std::memory_order_release);
}

template <class T, bool kStereo>
void CDopToPcmConverter::Kernel(uint32_t frames) {
    const int saved = std::fegetround();
    // The rounding mode belongs to the whole thread, so it is put back at the end, but only if
    // this change succeeded.
    const bool restore = std::fesetround(FE_TOWARDZERO) == 0;
    const T* left = reinterpret_cast<const T*>(input_[0].data());
    const T* right = kStereo ? reinterpret_cast<const T*>(input_[1].data()) : nullptr;
    uint8_t* fl = fifo_[0];
    uint8_t* fr = fifo_[1];
    uint32_t p = fifoPos_;
    float z1 = z1_, z2 = z2_;
    float* out = work_.data();
    auto filter = [&](float x) {
        // Transposed direct form II: two state values suffice, and the feedback terms are added
        // because their coefficients are stored negated.
        const float y = b0_ * x + z1;
        z1 = f1_ * y + b1_ * x + z2;
        z2 = f2_ * y + b2_ * x;
        return y;
    };
    for (uint32_t i = 0; i < frames; ++i) {
        uint8_t l1 = 0, l2 = 0, r1 = 0, r2 = 0;
        SDopBytes<T>::Get(left[i], l1, l2);
        if constexpr (kStereo) SDopBytes<T>::Get(right[i], r1, r2);
        for (int half = 0; half < 2; ++half) {
            const uint32_t q = p + static_cast<uint32_t>(half);
            fl[q & 15] = half == 0 ? l1 : l2;
            // Slot q + 10 is the byte written six steps earlier, which now crosses from the newer
            // half of the filter to the older one. It is reversed exactly once on the way: a byte
            // put in slot 0 is turned when q is 6, read in that form until q is 11, and
            // overwritten when the ring comes round.
            fl[(q + 10) & 15] = ReverseBits(fl[(q + 10) & 15]);
            float acc = Accumulate(tables_, fl, q);
            if constexpr (kStereo) {
                fr[q & 15] = half == 0 ? r1 : r2;
                fr[(q + 10) & 15] = ReverseBits(fr[(q + 10) & 15]);
                // The channels are averaged before the low-pass, so one pair of state values
                // serves both mono and stereo.
                acc = (acc + Accumulate(tables_, fr, q)) * 0.5f;
            }
            *out++ = filter(acc);
        }
        p = (p + 2) & 15;
    }
    fifoPos_ = p;
    z1_ = z1;
    z2_ = z2;
    if (restore) std::fesetround(saved);
}

bool CDopToPcmConverter::Convert() {
    const uint32_t n = pendingFrames_;
    // RunOnce can come back here with ready_ still clear when nobody wanted data; the zero count
    // keeps the old block from being converted and pushed twice.
    if (n == 0) return false;
    const size_t filtered = static_cast<size_t>(n) * 2;
    if (work_.size() < filtered) work_.resize(filtered);
    const bool stereo = channels_ == 2;
    if (bits_ == 64) {
        stereo ? Kernel<double, true>(n) : Kernel<double, false>(n);
    } else {
        stereo ? Kernel<float, true>(n) : Kernel<float, false>(n);
    }
    const uint32_t ratio = static_cast<uint32_t>(rate_ > 0 ? rate_ : 0) * 2 / kOutputRate;
    const uint32_t m = ratio == 0 ? 0 : static_cast<uint32_t>(filtered / ratio);
    if (output_.size() < m) output_.resize(m);
    if (m >= 1) {
        // With 1024 frames at 176400 there are 2048 filtered values, m is 256 and the step is 8.
        // When the ratio does not divide the count, the step grows slightly to spread m outputs
        // over the whole block.
        const float step = static_cast<float>(filtered) / static_cast<float>(m);
        float s = 0.0f;
        uint32_t j = 0;
        const uint32_t last = static_cast<uint32_t>(filtered - 1);
        for (uint32_t k = 0; k < m; ++k) {
            const float x0 = work_[j];
            s += step;
            // On the last turn s reaches about the full count, 2048 in that example, so the index
            // is held at 2047 to stay inside the filtered data.
            j = std::min(static_cast<uint32_t>(s), last);
            const float v = x0 + (s - static_cast<float>(j)) * (work_[j] - x0);
            // The limits also catch NaN: fmax returns its other operand, so the output becomes -1.
            output_[k] = std::fmin(1.0f, std::fmax(-1.0f, v));
        }
    }
    // The vector may be longer than this block's result; only the first m values are current.
    outputCount_ = m;
    pendingFrames_ = 0;
    return true;
}

bool CDopToPcmConverter::RunOnce() {
    if (ready_.load(std::memory_order_acquire) != 0) return true;
    if (Convert() && outputCount_ > 0 && analyser_ != nullptr) {
        // The mono signal is given as both channels, since the analyser drops a push in which a
        // channel it takes is null. Its average of two equal channels is the same signal again.
        const float* planes[2] = {output_.data(), output_.data()};
        analyser_->PushSamplesFloat(planes, outputCount_);
    }
    // Take the next block only while someone reads what comes out. The level
    // (meters, automatic gain) counts too: without it a DoP level would stop
    // at its first block whenever no spectrum is shown.
    util::CWaveformCapture* wave = util::GetWaveformCapture();
    const bool wanted =
        (wave != nullptr && wave->IsEnabled()) ||
        (analyser_ != nullptr && (analyser_->IsSpectrumWanted() || analyser_->IsLevelWanted()));
    // While nobody wants data the flag stays clear and Input drops blocks; a later pass sets it
    // once interest returns.
    if (wanted) ready_.store(1, std::memory_order_release);
    return true;
}

}  // namespace ovix::mp
