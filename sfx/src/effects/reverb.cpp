/*
 * Derives a reverb from a parameter block and renders it frame by frame. Update, or UpdateNarrow
 * in the 32-bit build, turns the slots into ring lengths, decays and gains: it configures both
 * networks, then fills in the late damping and coupling, which Configure leaves alone. Run pushes
 * each frame through the pre-delay, two one-pole sections, early.Step and late.Step, in that order
 * because the late combs are fed by the same frame's early outputs. Rings and filter memories live
 * in SReverbState and carry over from block to block.
 */
#include "effects/reverb.h"

#include <cmath>

#include "effects/effect_mix.h"

namespace ovix::OVIX_SFX_NS {
namespace {

using ovix::sfx::SEffectParams;
using T = effect::sample_t;

constexpr double kPi = 3.141592653589793;
constexpr double kEps = ByBuild(1e-8, 1e-6);

// Seconds, each three times the one before; times the rate they give frames, so 0.0015 at 48000 is
// 72.
constexpr double kEarlyLengths[4] = {0.0015, 0.0045, 0.0135, 0.0405};
constexpr double kCombLengths[4] = {0.040294784580498864, 0.04188208616780045, 0.04519274376417234,
                                    0.048458049886621314};
constexpr double kAllPassLengths[3] = {0.008820861678004535, 0.0028798185941043084,
                                       0.0009750566893424037};
// Both taps read the same signal, so only their lengths set the late left apart from the late
// right: at 48000 they become 229 and 197 frames.
constexpr double kTapLengths[2] = {0.004784580498866213, 0.004058956916099773};

// Amplitude from hundredths of a decibel: 0 gives 1, -2000 gives 0.1.
double Mb(double level) { return std::pow(10.0, level * 0.0005); }

// The 32-bit build derives its levels, lengths and decays in single
// precision; only the steps marked below run in double.
constexpr float kEarlyLengthsF[4] = {0.0015f, 0.0045f, 0.0135f, 0.0405f};
constexpr float kAllPassLengthsF[3] = {0.008820862f, 0.0028798187f, 0.00097505667f};
constexpr float kTapLengthsF[2] = {0.0047845803f, 0.004058957f};
constexpr float kDampLengthsF[4] = {0.040294785f, 0.041882087f, 0.045192745f, 0.048458051f};
constexpr float kTwoPiF = 6.2831855f;
constexpr float kPiF = 3.1415927f;

// A millibel level: the hundredths are taken in double, the power in float.
float MbF(float mb) {
    const auto db = static_cast<float>(static_cast<double>(mb) * 0.01);
    return std::pow(10.0f, 0.05f * db);
}

// The one-pole coefficient for gain g at angular frequency w, in float.
float OnePoleF(float g, float w) {
    // The smaller root of (1 - a)^2 = g * (1 - 2ac + a^2), which makes the squared gain of one
    // section g at w. The sections run in pairs, so the pair's amplitude gain is g. With g = 0.25
    // and c = 0 the pole is about 0.451. The division needs g away from 1, so callers test or
    // clamp it first.
    const float c = std::cos(w);
    const float root = std::sqrt(2.0f * g * (1.0f - c) - g * g * (1.0f - c * c));
    return std::fmin((1.0f - g * c - root) / (1.0f - g), 1.0f);
}

// The nearest odd prime-like length at or above floor(x) | 1.
int32_t PrimeLengthF(float x) { return PrimeLength(static_cast<double>(std::floor(x))); }

int64_t PowerOfTwoAtLeast(double v) {
    double r = std::round(v);
    // Written as a negation so that a NaN also ends up as 1.
    if (!(r >= 1.0)) r = 1.0;
    if (r > 1073741824.0) r = 1073741824.0;
    int64_t p = 1;
    while (static_cast<double>(p) < r) p <<= 1;
    return p;
}

}  // namespace

int32_t PrimeLength(double x) {
    if (!(x >= 0.0)) x = 0.0;
    // The cap leaves the search room: 2147483647 is itself prime, so the result still fits an
    // int32_t.
    if (x > 2147483000.0) x = 2147483000.0;
    // Setting the low bit makes the start odd, and steps of 2 keep it so; odd divisors are then
    // enough. From 90 the search tries 91, 93 and 95, and stops at 97.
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

// Each ring is rounded up to a power of two, while its decay follows the nominal time: a line of t
// seconds gets 10^(-3t / reverbDelay), a loss of 60 dB over reverbDelay. At 48000 the first line
// asks for 73 frames and gets 128.
void EarlyReflectionsNew::Configure(double rate, double reverbDelay, double diffusion,
                                    double reflectionsGain) {
    if constexpr (!kWideBuild) {
        gain = static_cast<float>(reflectionsGain);
        const auto d = static_cast<float>(diffusion);
        feedback = d * d * d;
        const auto r = static_cast<float>(rate), delay = static_cast<float>(reverbDelay);
        for (int i = 0; i < 4; ++i) {
            const float v = std::fmax(std::round(r * kEarlyLengthsF[i] + 1.0f), 1.0f) - 1.0f;
            SetRingLength(lines[i], PowerOfTwoAtLeast(static_cast<double>(v) + 1.0));
            // The quotient in float, the power in double.
            const float q = kEarlyLengthsF[i] / delay;
            // A zero delay makes q infinite, so the decay is set to 0 directly: the lines then
            // feed nothing back.
            decay[i] = delay == 0.0f
                           ? 0.0
                           : static_cast<float>(std::pow(10.0, -3.0 * static_cast<double>(q)));
        }
        return;
    }
    gain = reflectionsGain;
    feedback = diffusion * diffusion * diffusion;
    for (int i = 0; i < 4; ++i) {
        SetRingLength(lines[i], PowerOfTwoAtLeast(rate * kEarlyLengths[i] + 1.0));
        decay[i] = std::pow(10.0, (-3.0 * kEarlyLengths[i]) / reverbDelay);
    }
}

// Half the sum of the echoes minus each line's own echo is an orthogonal mix for four lines, so it
// keeps their energy: echoes (1, 0, 0, 0) become (-0.5, 0.5, 0.5, 0.5). The echoes are the
// previous frame's reads, which lets all four be mixed before any ring is ticked and makes each
// loop one frame longer than its ring.
void EarlyReflectionsNew::Step(T r, T e[4]) {
    T x[4];
    for (int i = 0; i < 4; ++i) x[i] = static_cast<T>(decay[i]) * lines[i].lastRead;
    // The 64-bit build pairs the four echoes, the 32-bit one sums them in
    // line order.
    const T echoes = kWideBuild ? (x[1] + x[0]) + (x[2] + x[3]) : ((x[0] + x[1]) + x[2]) + x[3];
    const T t = r + T(0.5) * echoes;
    const T f = static_cast<T>(feedback), g = static_cast<T>(gain);
    for (int i = 0; i < 4; ++i) {
        const T u = t - x[i];
        // Only the recirculated part is scaled by the feedback; the output takes u with the gain
        // alone, so a diffusion of 0 still passes the direct signal.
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
    // The 32-bit build derives lengths, decays and the all-pass gain in
    // single precision.
    const auto r = static_cast<float>(fs), dens = static_cast<float>(density);
    const auto t = static_cast<float>(decayTime), d = static_cast<float>(diffusion);
    if constexpr (kWideBuild) {
        for (int k = 0; k < 4; ++k) combLength[k] = PrimeLength(density * fs * kCombLengths[k]);
        for (int j = 0; j < 3; ++j) allPassLength[j] = PrimeLength(fs * kAllPassLengths[j]);
        for (int j = 0; j < 2; ++j) tapLength[j] = PrimeLength(fs * kTapLengths[j]);
    } else {
        // The order of rounding matters: a product that lands on the other side of an integer can
        // start the search elsewhere and give another prime.
        for (int k = 0; k < 4; ++k)
            combLength[k] =
                PrimeLengthF(static_cast<float>(static_cast<double>(dens) * kCombLengths[k]) * r);
        for (int j = 0; j < 3; ++j) allPassLength[j] = PrimeLengthF(r * kAllPassLengthsF[j]);
        for (int j = 0; j < 2; ++j) tapLength[j] = PrimeLengthF(r * kTapLengthsF[j]);
    }
    // Each line keeps the length its ring could be given.
    for (int k = 0; k < 4; ++k) {
        SetRingLength(combs[k], combLength[k]);
        combLength[k] = combs[k].delay;
        // Taken from the length the ring really has, so a ring that could not grow still falls by
        // 60 dB over the decay time. 1949 frames at 48000 and 1.5 seconds give about 0.829.
        if constexpr (kWideBuild)
            combDecay[k] = std::pow(10.0, (-3.0 * combLength[k]) / (fs * decayTime));
        else
            combDecay[k] = std::pow(10.0f, (-3.0f * static_cast<float>(combLength[k])) / (r * t));
    }
    for (int j = 0; j < 3; ++j) {
        SetRingLength(allPasses[j], allPassLength[j]);
        allPassLength[j] = allPasses[j].delay;
    }
    for (int j = 0; j < 2; ++j) {
        SetRingLength(taps[j], tapLength[j]);
        tapLength[j] = taps[j].delay;
    }
    // At most 0.7 for a diffusion up to 1, which keeps the all-pass loops stable; at 0 each
    // all-pass is a plain delay.
    if constexpr (kWideBuild)
        allPassGain = 0.7 * (diffusion * diffusion * diffusion);
    else
        allPassGain = 0.7f * (d * d * d);
}

void LateReverberatorNew::Step(const T e[4], T& left, T& right) {
    T x[4];
    const T k = static_cast<T>(coupling);
    for (int c = 0; c < 4; ++c) {
        // The comb's previous read is attenuated and damped twice before it goes back in, so the
        // damping acts once per trip round the loop.
        const T a = static_cast<T>(combDecay[c]) * combs[c].lastRead;
        const T b = static_cast<T>(dampFeed[c]), p = static_cast<T>(dampPole[c]);
        damp1[c] = b * a + p * damp1[c];
        damp2[c] = b * damp1[c] + p * damp2[c];
        x[c] = damp2[c] + k * e[c];
        TickRing(combs[c], x[c]);
    }
    // The all-passes take the four comb inputs: paired in the 64-bit build,
    // summed in comb order in the 32-bit one.
    T y = kWideBuild ? (x[0] + x[1]) + (x[2] + x[3]) : ((x[0] + x[1]) + x[2]) + x[3];
    const T g = static_cast<T>(allPassGain);
    for (int j = 0; j < 3; ++j) {
        // The old read must be fetched before TickRing replaces it. Feeding back g * s and
        // subtracting g * v with the same g is what keeps the gain flat across frequencies.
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
    // Update dereferences the state at once, so it has to exist by then.
    if (!m_state) throw std::bad_alloc();
    Update(block);
}

CSoftwareEffect_Reverb::~CSoftwareEffect_Reverb() {}

void CSoftwareEffect_Reverb::Update(const SEffectParams& block) {
    // Passing the object's own params derives everything again without copying the block onto
    // itself.
    if (&block != &params) params = block;
    if constexpr (!kWideBuild) {
        UpdateNarrow(block);
        return;
    }
    SReverbState& s = *m_state;
    const double fs = std::trunc(sampleRate);
    const double decayTime = block.SlotF(4);
    const double hfReference = block.SlotF(12);

    const bool limit = block.SlotI(14) != 0;
    const double airMb = block.SlotF(13);
    const double air = Mb(airMb);
    double ratio = block.SlotF(5);
    // air below 1 means airMb is negative, so the quotient is positive. With airMb = -5 and a
    // decay time of 10 the bound is about 0.349, and a ratio of 0.83 drops to that; the bound
    // itself is never under 0.1.
    if (limit && air < 1.0)
        ratio = std::fmin(ratio, std::fmax(-60.0 / (airMb * 3.435 * decayTime), 0.1));

    s.roomGain = Mb(block.SlotF(1));

    const double roomHf = Mb(block.SlotF(2));
    const double g = std::fmax(roomHf, 0.01);
    const double tolerance = g < 1.0 ? kEps : kEps * std::fmax(roomHf, 1.0);
    // Near a gain of 1 the formula would divide by almost zero; a pole of 0 with a feed of 1
    // passes the signal unchanged instead.
    s.inputPole =
        std::fabs(g - 1.0) > tolerance ? OnePoleCoefficient(g, 2.0 * kPi * hfReference / fs) : 0.0;
    s.inputFeed = 1.0 - s.inputPole;

    const float pre = block.SlotF(7) * static_cast<float>(fs);
    SetRingLength(s.preDelay, pre > 0.0f ? static_cast<int64_t>(pre) : 0);

    const double diffusion = block.SlotF(10) * 0.01;
    // Slot values from 0 to 100 map to 0.5 to 1, so the combs shrink to half their length at the
    // least.
    const double density = 0.5 + 0.005 * static_cast<double>(block.SlotF(11));

    s.early.Configure(fs, block.SlotF(9), diffusion, Mb(block.SlotF(6)));
    s.late.Configure(fs, decayTime, diffusion, density, Mb(block.SlotF(8)));

    for (int k = 0; k < 4; ++k) {
        const double gk = std::pow(10.0, (-3.0 * kCombLengths[k] * density) / decayTime);
        const double hk = std::pow(10.0, (-3.0 * kCombLengths[k] * density) / (ratio * decayTime));
        // The extra loss per trip at the reference frequency, always as smaller over larger. With
        // ratio 0.5, decay time 1.5 and density 1 the first comb gets about 0.831. The 0.98
        // ceiling keeps the pole formula off its division by zero when ratio is 1.
        double r = ratio < 1.0 ? hk / gk : gk / hk;
        r = std::fmin(std::fmax(r, 0.01), 0.98);
        double w = 2.0 * kPi * hfReference / fs;
        // Above 1 the high end must outlast the low end, so the filter is mirrored: designed at
        // the reflected frequency and given a negative pole, it has unity gain at half the rate
        // rather than at zero.
        if (ratio > 1.0) w = kPi - w;
        const double a = OnePoleCoefficient(r, w);
        s.late.dampFeed[k] = 1.0 - a;
        s.late.dampPole[k] = ratio > 1.0 ? -a : a;
    }

    // Long decays build up more energy in the combs, so their input is turned down: at density 1 a
    // decay time of 10 gives about 0.519, while 1.49 already reaches the cap of 0.707.
    const double k = std::sqrt(
        3.8185993142392873 *
        (1.0 - std::pow(10.0, (-0.13187074829931975 * density - 0.527482993197279) / decayTime)));
    s.late.coupling = std::fmin(k, 1.0) * 0.7071067690849304;

    wet = block.SlotF(0);
    dry = 1.0 - wet;
}

void CSoftwareEffect_Reverb::UpdateNarrow(const SEffectParams& block) {
    SReverbState& s = *m_state;
    // The rate as an unsigned integer, then used as a float.
    const auto r = static_cast<float>(static_cast<uint32_t>(std::fmax(sampleRate, 0.0)));
    const float decayTime = block.SlotF(4);
    const float hfReference = block.SlotF(12);

    const bool limit = block.SlotI(14) != 0;
    const auto airDb = static_cast<float>(static_cast<double>(block.SlotF(13)) * 0.01);
    const float air = std::pow(10.0f, 0.05f * airDb);
    float ratio = block.SlotF(5);
    // The same limit as in Update, with decibels and 343.5 in place of millibels and 3.435. An air
    // gain too small to matter sets the bound to 0, which the 0.1 floor then replaces.
    if (limit && air < 1.0f) {
        const float bound =
            std::fabs(air) < 0x1p-23f ? 0.0f : -60.0f / (decayTime * airDb * 343.5f);
        ratio = std::fmin(ratio, std::fmax(bound, 0.1f));
    }

    s.roomGain = MbF(block.SlotF(1));

    float h = MbF(block.SlotF(2));
    if (h <= 0.01f) h = 0.01f;
    const float inputPole =
        std::fabs(h - 1.0f) <= 1e-6f ? 0.0f : OnePoleF(h, kTwoPiF * hfReference / r);
    s.inputPole = inputPole;
    s.inputFeed = 1.0f - inputPole;

    const float pre = block.SlotF(7) * r;
    SetRingLength(s.preDelay, pre > 0.0f ? static_cast<int64_t>(pre) : 0);

    const float diffusion = block.SlotF(10) / 100.0f;
    const float density = 0.5f + 0.5f * block.SlotF(11) / 100.0f;

    s.early.Configure(r, block.SlotF(9), diffusion, MbF(block.SlotF(6)));
    s.late.Configure(r, decayTime, diffusion, density, MbF(block.SlotF(8)));

    for (int k = 0; k < 4; ++k) {
        // Both decays in double, kept as float.
        const auto lambda = static_cast<double>(kDampLengthsF[k] * density);
        const auto lf = static_cast<float>(std::pow(10.0, -3.0 * lambda / decayTime));
        const auto hf = static_cast<float>(
            std::pow(10.0, -3.0 * lambda / (static_cast<double>(decayTime) * ratio)));
        float g = ratio < 1.0f ? hf / lf : lf / hf;
        g = std::fmin(std::fmax(g, 0.01f), 0.98f);
        float w = kTwoPiF * hfReference / r;
        if (ratio > 1.0f) w = kPiF - w;
        const float a = std::fabs(g - 1.0f) <= 1e-6f ? 0.0f : OnePoleF(g, w);
        s.late.dampFeed[k] = 1.0f - a;
        s.late.dampPole[k] = ratio > 1.0f ? -a : a;
    }

    // The comb times' sum in double; the rest in float.
    const auto lateDecay = static_cast<float>(std::pow(
        10.0, -3.0 * 0.17582766711711884 * (1.0 + static_cast<double>(density) / 4.0) / decayTime));
    const float q = std::sqrt(3.8185997f * (1.0f - lateDecay));
    s.late.coupling = q >= 1.0f ? 0.70710677f : 0.70710677f * q;

    const float mix = block.SlotF(0);
    wet = mix;
    dry = 1.0f - mix;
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
            // Each output channel takes the left, the right or their average, by a table indexed
            // with the output width.
            const uint8_t side = kReverbSides[O][k];
            const T v = side == kSideL ? l : (side == kSideR ? r : c);
            outputTable[k][n] = w * v + d * f.dry[k];
        }
        // The running values hold the last frame's reverb before the dry mix.
        state0 = static_cast<double>(l);
        state1 = static_cast<double>(r);
    }
    // Decaying feedback memories drift into subnormal numbers, which are slow on many processors;
    // clearing them once per block is enough.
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
