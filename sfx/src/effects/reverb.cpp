#include "effects/reverb.h"

#include <cmath>

#include "effects/effect_mix.h"

namespace ovix::OVIX_SFX_NS {
namespace {

using ovix::sfx::SEffectParams;
using T = effect::sample_t;

constexpr double kPi = 3.141592653589793;
constexpr double kEps = ByBuild(1e-8, 1e-6);

constexpr double kEarlyLengths[4] = {0.0015, 0.0045, 0.0135, 0.0405};
constexpr double kCombLengths[4] = {0.040294784580498864, 0.04188208616780045, 0.04519274376417234,
                                    0.048458049886621314};
constexpr double kAllPassLengths[3] = {0.008820861678004535, 0.0028798185941043084,
                                       0.0009750566893424037};
constexpr double kTapLengths[2] = {0.004784580498866213, 0.004058956916099773};

double Mb(double level) { return std::pow(10.0, level * 0.0005); }

int64_t PowerOfTwoAtLeast(double v) {
    double r = std::round(v);
    if (!(r >= 1.0)) r = 1.0;
    if (r > 1073741824.0) r = 1073741824.0;
    int64_t p = 1;
    while (static_cast<double>(p) < r) p <<= 1;
    return p;
}

}  // namespace

int32_t PrimeLength(double x) {
    if (!(x >= 0.0)) x = 0.0;
    if (x > 2147483000.0) x = 2147483000.0;
    int64_t c = static_cast<int64_t>(std::floor(x)) | 1;
    for (;;) {
        if (c < 9) break;
        const auto root = static_cast<int64_t>(std::sqrt(static_cast<double>(c)));
        bool divisible = false;
        for (int64_t j = 3; j <= root; j += 2) {
            if (c % j == 0) {
                divisible = true;
                break;
            }
        }
        if (!divisible) break;
        c += 2;
    }
    return static_cast<int32_t>(c);
}

void EarlyReflectionsNew::Configure(double rate, double reverbDelay, double diffusion,
                                    double reflectionsGain) {
    gain = reflectionsGain;
    feedback = diffusion * diffusion * diffusion;
    for (int i = 0; i < 4; ++i) {
        SetRingLength(lines[i], PowerOfTwoAtLeast(rate * kEarlyLengths[i] + 1.0));
        decay[i] = std::pow(10.0, (-3.0 * kEarlyLengths[i]) / reverbDelay);
    }
}

void EarlyReflectionsNew::Step(T r, T e[4]) {
    T x[4];
    for (int i = 0; i < 4; ++i) x[i] = static_cast<T>(decay[i]) * lines[i].lastRead;
    const T t = r + T(0.5) * ((x[1] + x[0]) + (x[2] + x[3]));
    const T f = static_cast<T>(feedback), g = static_cast<T>(gain);
    for (int i = 0; i < 4; ++i) {
        const T u = t - x[i];
        TickRing(lines[i], f * u);
        e[i] = g * u;
        outputs[i] = e[i];
    }
    lastLeft = e[0];
    lastRight = e[3];
}

void LateReverberatorNew::Configure(double fs, double decayTime, double diffusion, double density,
                                    double lateGain) {
    rate = fs;
    gain = lateGain;
    for (int k = 0; k < 4; ++k) combLength[k] = PrimeLength(density * fs * kCombLengths[k]);
    for (int j = 0; j < 3; ++j) allPassLength[j] = PrimeLength(fs * kAllPassLengths[j]);
    for (int j = 0; j < 2; ++j) tapLength[j] = PrimeLength(fs * kTapLengths[j]);
    for (int k = 0; k < 4; ++k) {
        SetRingLength(combs[k], combLength[k]);
        combLength[k] = combs[k].delay;
        combDecay[k] = std::pow(10.0, (-3.0 * combLength[k]) / (fs * decayTime));
    }
    for (int j = 0; j < 3; ++j) {
        SetRingLength(allPasses[j], allPassLength[j]);
        allPassLength[j] = allPasses[j].delay;
    }
    for (int j = 0; j < 2; ++j) {
        SetRingLength(taps[j], tapLength[j]);
        tapLength[j] = taps[j].delay;
    }
    allPassGain = 0.7 * (diffusion * diffusion * diffusion);
}

void LateReverberatorNew::Step(const T e[4], T& left, T& right) {
    T x[4];
    const T k = static_cast<T>(coupling);
    for (int c = 0; c < 4; ++c) {
        const T a = static_cast<T>(combDecay[c]) * combs[c].lastRead;
        const T b = static_cast<T>(dampFeed[c]), p = static_cast<T>(dampPole[c]);
        damp1[c] = b * a + p * damp1[c];
        damp2[c] = b * damp1[c] + p * damp2[c];
        x[c] = damp2[c] + k * e[c];
        TickRing(combs[c], x[c]);
    }
    T y = (x[0] + x[1]) + (x[2] + x[3]);
    const T g = static_cast<T>(allPassGain);
    for (int j = 0; j < 3; ++j) {
        const T s = allPasses[j].lastRead;
        const T v = y + g * s;
        TickRing(allPasses[j], v);
        y = s - g * v;
    }
    left = static_cast<T>(gain) * TickRing(taps[0], y);
    right = static_cast<T>(gain) * TickRing(taps[1], y);
    lastLeft = left;
    lastRight = right;
}

namespace effect {

double OnePoleCoefficient(double g, double w) {
    const double c = std::cos(w);
    const double a =
        (1.0 - g * c - std::sqrt(2.0 * g * (1.0 - c) - g * g * (1.0 - c * c))) / (1.0 - g);
    const float rounded = static_cast<float>(a);
    return static_cast<double>(static_cast<float>(std::fmin(static_cast<double>(rounded), 1.0)));
}

CSoftwareEffect_Reverb::CSoftwareEffect_Reverb(const SEffectParams& block, uint32_t channelCount,
                                               double rate)
    : ISoftwareEffect(block, ovix::sfx::kEffectReverb, rate, true, channelCount),
      m_state(new (std::nothrow) SReverbState) {
    if (!m_state) throw std::bad_alloc();
    Update(block);
}

CSoftwareEffect_Reverb::~CSoftwareEffect_Reverb() {}

void CSoftwareEffect_Reverb::Update(const SEffectParams& block) {
    if (&block != &params) params = block;
    SReverbState& s = *m_state;
    const double fs = std::trunc(sampleRate);
    const double decayTime = block.SlotF(4);
    const double hfReference = block.SlotF(12);

    const bool limit = block.SlotI(14) != 0;
    const double airMb = block.SlotF(13);
    const double air = Mb(airMb);
    double ratio = block.SlotF(5);
    if (limit && air < 1.0)
        ratio = std::fmin(ratio, std::fmax(-60.0 / (airMb * 3.435 * decayTime), 0.1));

    s.roomGain = Mb(block.SlotF(1));

    const double roomHf = Mb(block.SlotF(2));
    const double g = std::fmax(roomHf, 0.01);
    const double tolerance = g < 1.0 ? kEps : kEps * std::fmax(roomHf, 1.0);
    s.inputPole =
        std::fabs(g - 1.0) > tolerance ? OnePoleCoefficient(g, 2.0 * kPi * hfReference / fs) : 0.0;
    s.inputFeed = 1.0 - s.inputPole;

    const float pre = block.SlotF(7) * static_cast<float>(fs);
    SetRingLength(s.preDelay, pre > 0.0f ? static_cast<int64_t>(pre) : 0);

    const double diffusion = block.SlotF(10) * 0.01;
    const double density = 0.5 + 0.005 * static_cast<double>(block.SlotF(11));

    s.early.Configure(fs, block.SlotF(9), diffusion, Mb(block.SlotF(6)));
    s.late.Configure(fs, decayTime, diffusion, density, Mb(block.SlotF(8)));

    for (int k = 0; k < 4; ++k) {
        const double gk = std::pow(10.0, (-3.0 * kCombLengths[k] * density) / decayTime);
        const double hk = std::pow(10.0, (-3.0 * kCombLengths[k] * density) / (ratio * decayTime));
        double r = ratio < 1.0 ? hk / gk : gk / hk;
        r = std::fmin(std::fmax(r, 0.01), 0.98);
        double w = 2.0 * kPi * hfReference / fs;
        if (ratio > 1.0) w = kPi - w;
        const double a = OnePoleCoefficient(r, w);
        s.late.dampFeed[k] = 1.0 - a;
        s.late.dampPole[k] = ratio > 1.0 ? -a : a;
    }

    const double k = std::sqrt(
        3.8185993142392873 *
        (1.0 - std::pow(10.0, (-0.13187074829931975 * density - 0.527482993197279) / decayTime)));
    s.late.coupling = std::fmin(k, 1.0) * 0.7071067690849304;

    wet = block.SlotF(0);
    dry = 1.0 - wet;
}

template <int O>
void CSoftwareEffect_Reverb::Run(const Block* in, uint32_t frames) {
    SReverbState& s = *m_state;
    const uint32_t channelsIn = in->channels < 8 ? in->channels : 8;
    const T scale = MonoScale<T>(in->channels);
    const T w = static_cast<T>(wet), d = static_cast<T>(dry);
    const T b = static_cast<T>(s.inputFeed), a = static_cast<T>(s.inputPole);
    const T room = static_cast<T>(s.roomGain);
    T s1 = s.input1, s2 = s.input2;
    SMonoFrame<T> f;
    T e[4];
    for (uint32_t n = 0; n < frames; ++n) {
        ReadFrame(in->data, channelsIn, n, scale, f);
        const T x = TickRing(s.preDelay, f.mono);
        s1 = b * x + a * s1;
        s2 = b * s1 + a * s2;
        s.early.Step(room * s2, e);
        T lateL, lateR;
        s.late.Step(e, lateL, lateR);
        const T l = s.early.lastLeft + lateL;
        const T r = s.early.lastRight + lateR;
        const T c = (l + r) * T(0.5);
        for (int k = 0; k < O; ++k) {
            const uint8_t side = kReverbSides[O][k];
            const T v = side == kSideL ? l : (side == kSideR ? r : c);
            outputTable[k][n] = w * v + d * f.dry[k];
        }
        state0 = static_cast<double>(l);
        state1 = static_cast<double>(r);
    }
    FlushSubnormal(s1);
    FlushSubnormal(s2);
    s.input1 = s1;
    s.input2 = s2;
    for (int k = 0; k < 4; ++k) {
        FlushSubnormal(s.late.damp1[k]);
        FlushSubnormal(s.late.damp2[k]);
    }
}

void CSoftwareEffect_Reverb::Process(Block* in, Block* out) {
    ProcessForEachWidth(in, out, [&](auto width) { Run<decltype(width)::value>(in, in->frames); });
}

}  // namespace effect
}  // namespace ovix::OVIX_SFX_NS
