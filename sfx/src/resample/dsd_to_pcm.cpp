/*
 * Turns one-bit DSD into interleaved float PCM in two steps. The Unpack methods decimate 8:1 by
 * table look-up, one float per DSD byte, into buffers the object owns or into the caller's; the
 * Resample methods then bring the owned buffers to the target rate, low-pass them where Setup made
 * a filter, and write the frames. Setup has to succeed first, and a block must be unpacked before
 * it is resampled. Ring, resampler and filter states run on from block to block until Reset. Two
 * channels can go through woven, as lanes of one Pair, and the 32-bit build has its own arithmetic
 * for several steps.
 */
#include "resample/dsd_to_pcm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "resample/processor_count.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {

namespace {

// The single-precision value of sqrt(1/2).
constexpr float kButterworthQ = 0.7071067690849304f;

// Swaps the nibbles, then the bit pairs, then single bits: 0x01 becomes 0x10, 0x40 and finally
// 0x80.
constexpr uint8_t ReverseBits(uint8_t b) {
    b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    b = static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
    return b;
}

// All 256 reversals, worked out at compile time, so that the inner loops need one look-up per
// byte.
struct ReverseTable {
    uint8_t v[256];
    constexpr ReverseTable() : v() {
        for (int i = 0; i < 256; ++i) v[i] = ReverseBits(static_cast<uint8_t>(i));
    }
};
constexpr ReverseTable kReverse;

// One 8:1 step: the newest byte goes into the ring, the byte six places back
// is held bit-reversed from now on, and the 96-tap FIR is the sum of six
// table pairs (each pair summed in single precision, the pairs in double).
//
// The 32-bit build sums in single precision throughout: the six table values
// of the older half (outermost taps first) and those of the newer half, each
// from left to right, then the two halves.
inline float DecimateStep(const float (*tables)[256], uint8_t* ring, uint32_t& pos, uint8_t byte) {
    // The mask wraps the unsigned difference around the 16-byte ring: with pos 2, the byte six
    // back is in slot 12. Since pos moves on by one per call, a byte is reversed just once on its
    // way from the newer to the older half. The filter is symmetric, so reversed bytes can use the
    // same six tables.
    ring[pos] = byte;
    uint8_t& mirrored = ring[(pos - filter::kDsdDecimatorTables) & 15];
    mirrored = kReverse.v[mirrored];
    if constexpr (!kWideBuild) {
        auto h = [&](uint32_t back) { return ring[(pos - back) & 15]; };
        // Byte 11 is summed with bytes 1 to 5, and byte 0 with bytes 10 to 6. These are the same
        // twelve terms as in the double sum below; the grouping and order decide only the
        // rounding, so a rearrangement would alter output bits.
        const float a = tables[0][h(11)] + tables[1][h(1)] + tables[2][h(2)] + tables[3][h(3)] +
                        tables[4][h(4)] + tables[5][h(5)];
        const float b = tables[0][h(0)] + tables[1][h(10)] + tables[2][h(9)] + tables[3][h(8)] +
                        tables[4][h(7)] + tables[5][mirrored];
        pos = (pos + 1) & 15;
        return a + b;
    }
    double sum = 0.0;
    for (int k = 0; k < filter::kDsdDecimatorTables; ++k) {
        const uint8_t a = ring[(pos - k) & 15];
        // Pairs the bytes at equal distance from the centre: k = 0 takes bytes 0 and 11 back, k =
        // 5 takes bytes 5 and 6.
        const uint8_t b = ring[(pos - (2 * filter::kDsdDecimatorTables - 1) + k) & 15];
        sum += static_cast<double>(tables[k][a] + tables[k][b]);
    }
    pos = (pos + 1) & 15;
    return static_cast<float>(sum);
}

// Builds a low-pass ready for use, or returns null without memory. The settings must be in place
// and changed set before Update, which turns them into coefficients.
template <class Filter>
std::unique_ptr<Filter> MakeLowPass(double rate, float cutoff) {
    std::unique_ptr<Filter> f(new (std::nothrow) Filter());
    if (!f) return f;
    f->sampleRate = rate;
    f->setup.frequency = cutoff;
    f->setup.widthForm = 0;
    f->setup.width = kButterworthQ;
    f->setup.gain = 0.0f;
    f->changed = 1;
    f->Update();
    return f;
}

// The 32-bit build's channel low-pass: the single-precision section, designed
// with alpha = sin w0 x 1/(2 Q) as a constant (the reciprocal of twice the
// single-precision Q) rather than the quotient the section's own design forms.
// The section rounds the double design to float, a subnormal coefficient to 0
// and a set with a non-finite one to the identity.
std::unique_ptr<CProcessorDSDToPCM::ChannelLowPass> MakeChannelLowPass(double rate, float cutoff) {
    using Section = CProcessorDSDToPCM::ChannelLowPass;
    if constexpr (kWideBuild) {
        return MakeLowPass<Section>(rate, cutoff);
    } else {
        std::unique_ptr<Section> f(new (std::nothrow) Section());
        if (!f) return f;
        f->sampleRate = rate;
        f->setup.frequency = cutoff;
        f->setup.widthForm = ovix::sfx::filter::kWidthQ;
        f->setup.width = kButterworthQ;
        f->setup.gain = 0.0f;
        ovix::sfx::filter::SBiQuadDesign d =
            ovix::sfx::filter::MakeBiQuadDesign(cutoff, ovix::sfx::filter::kWidthQ, kButterworthQ,
                                                0.0f, rate, ovix::sfx::filter::kFilterLowPass);
        // Has to come before ComputeCoefficients, which works from the design passed to it.
        d.alpha = d.sinW0 * 0.7071067932881648;
        f->ComputeCoefficients(d);
        f->changed = 0;  // designed: an Update must not redo it with the quotient
        return f;
    }
}

}  // namespace

CProcessorDSDToPCM::State::~State() {
    if (pool) pool->stop();  // before the channel data the workers use goes
}

CProcessorDSDToPCM::CProcessorDSDToPCM() : state(new State()) {}

CProcessorDSDToPCM::~CProcessorDSDToPCM() = default;

// Builds the whole chain for one target format and block size. Once setUp is true a further call
// returns kOk at once, whatever its arguments, and changes nothing. Memory failures are reported
// as kNoMemory, as are a block of less than one byte and, outside the paired path, zero channels.
uint32_t CProcessorDSDToPCM::Setup(const SAudioFormat& target, uint32_t blockBits,
                                   uint32_t multiple) {
    if (setUp) return result::kOk;
    const uint32_t dsdRate = DsdRateOfMultiple(multiple);
    if (dsdRate == 0) return result::kBadArgument;  // no rate to resample from
    // The decimator yields one float per eight bits, so the resampler's input rate is the DSD rate
    // divided by 8: 2822400 bits a second become 352800 floats.
    const double sourceRate = static_cast<double>(dsdRate >> 3);
    const double targetRate = static_cast<double>(target.sampleRate);
    State& s = *state;
    s.mode = 8;
    s.format = target;
    const uint32_t channels = target.channels;
    bool usePool = false;
    // A channelLayout of 2 selects the paired path, where single objects work on both channels at
    // once; with other layouts the channels have objects of their own. The pool is wanted only for
    // more than two channels, and not when ProcessorCount gives 1.
    if (channels <= 2 || resample::ProcessorCount() == 1) {
        channelLayout = static_cast<uint8_t>(channels);
    } else {
        usePool = true;
    }
    if (channelLayout == 255) return result::kBadArgument;
    const int32_t blockSamples = static_cast<int32_t>(blockBits / 8);
    // For multiple 128 the threshold is 176400 Hz and the cutoff 88200 Hz: a target of 192000 Hz
    // gets the low-pass, one of 176400 Hz does not. The cutoff is held 4 Hz below half the target
    // rate, which matters only for targets less than 8 Hz above the threshold, as otherwise either
    // the cutoff already fits or no filter is made.
    const double threshold = static_cast<double>(multiple / 64) * 88200.0;
    double cutoff = static_cast<double>(multiple / 64) * 44100.0;
    if (cutoff + 4.0 > targetRate / 2.0) cutoff = targetRate / 2.0 - 4.0;
    const bool lowPass = targetRate > threshold;

    if (channelLayout == 2) {
        if (s.pairedResampler) return result::kOk;
        // The buffer takes one Pair per DSD byte of a channel, the same blockSamples the resampler
        // is built for.
        if (blockSamples <= 0 || !s.pairedBuffer.resize(blockSamples)) return result::kNoMemory;
        s.pairedResampler.reset(new (std::nothrow) resample::DSDResampler16FastT<Pair>(
            sourceRate, targetRate, blockSamples));
        if (!s.pairedResampler || !s.pairedResampler->IsValid()) {
            s.pairedResampler.reset();
            return result::kNoMemory;
        }
        if (lowPass) {
            auto f = MakeLowPass<filter::CSoftwareFilter_LowPassT<Pair>>(
                targetRate, static_cast<float>(cutoff));
            if (!f) return result::kNoMemory;
            s.pairedFilters.push_back(std::move(f));
        }
        s.stereoDecimators.clear();
        s.stereoDecimators.emplace_back(new (std::nothrow) StereoDecimator());
        if (!s.stereoDecimators.back()) return result::kNoMemory;
    } else {
        if (!s.channelResamplers.empty()) return result::kOk;
        if (channels == 0 || blockSamples <= 0) return result::kNoMemory;
        for (uint32_t c = 0; c < channels; ++c) {
            std::unique_ptr<CSampleBuffer<float>> b(new (std::nothrow) CSampleBuffer<float>());
            if (!b || !b->resize(blockSamples)) return result::kNoMemory;
            s.channelBuffers.push_back(std::move(b));
        }
        for (uint32_t c = 0; c < channels; ++c) {
            std::unique_ptr<resample::DSDResampler16FastT<float>> r(
                new (std::nothrow)
                    resample::DSDResampler16FastT<float>(sourceRate, targetRate, blockSamples));
            if (!r || !r->IsValid()) return result::kNoMemory;
            s.channelResamplers.push_back(std::move(r));
        }
        if (usePool) {
            s.pool.reset(new (std::nothrow) oxa::threads::asyncproc_pool());
            if (!s.pool || !s.pool->start(channels)) {
                // A pool that failed to start is stopped before it is destroyed, as State's
                // destructor does with a running one.
                if (s.pool) s.pool->stop();
                s.pool.reset();
                return result::kNoMemory;
            }
        }
        if (lowPass) {
            for (uint32_t c = 0; c < channels; ++c) {
                auto f = MakeChannelLowPass(targetRate, static_cast<float>(cutoff));
                if (!f) return result::kNoMemory;
                s.channelFilters.push_back(std::move(f));
            }
        }
        s.channelDecimators.clear();
        for (uint32_t c = 0; c < channels; ++c) {
            s.channelDecimators.emplace_back(new (std::nothrow) ChannelDecimator());
            if (!s.channelDecimators.back()) return result::kNoMemory;
        }
    }
    setUp = true;
    return result::kOk;
}

// Decodes count bytes of one channel, step bytes apart, and returns the position after the last
// float written, or null if the channel has no decimator or there is nowhere to write. With a null
// out the floats go to the channel's own buffer, where ResampleChannel looks for them. The
// caller's buffer needs count floats, or 8 * count while the mode is 1.
float* CProcessorDSDToPCM::UnpackChannel(float* out, uint32_t channel, const uint8_t* bytes,
                                         uint32_t count, int32_t step, bool msbFirst) {
    State& s = *state;
    if (s.mode == 1) {
        // One float per DSD bit (only before any set-up).
        if (out == nullptr) return nullptr;
        for (uint32_t i = 0; i < count; ++i, bytes += step) {
            const uint8_t b = *bytes;
            for (int k = 0; k < 8; ++k) {
                // k runs in order of time: the byte 0x80 with msbFirst gives 1.0 first and then
                // seven times -1.0.
                const int bit = msbFirst ? 7 - k : k;
                *out++ = (b >> bit) & 1 ? 1.0f : -1.0f;
            }
        }
        return out;
    }
    if (channel >= s.channelDecimators.size()) return nullptr;
    if (out == nullptr) {
        if (channel >= s.channelBuffers.size()) return nullptr;
        CSampleBuffer<float>& buf = *s.channelBuffers[channel];
        out = buf.data();
        // Bytes beyond the buffer's size are not decoded and do not enter the ring either.
        count = std::min<uint32_t>(count, static_cast<uint32_t>(buf.size()));
    }
    ChannelDecimator& d = *s.channelDecimators[channel];
    for (uint32_t i = 0; i < count; ++i, bytes += step) {
        // The tables are indexed by bytes with the earliest bit on top, so bytes that come lowest
        // bit first are reversed on entry.
        const uint8_t b = msbFirst ? *bytes : kReverse.v[*bytes];
        *out++ = DecimateStep(d.tables, d.history, d.position, b);
    }
    return out;
}

// The two-channel form of UnpackChannel: one Pair per byte of each side, left in lane 0 and right
// in lane 1. With a null out it fills the paired buffer that ResampleStereo reads, as far as that
// reaches.
CProcessorDSDToPCM::Pair* CProcessorDSDToPCM::UnpackStereo(Pair* out, const uint8_t* left,
                                                           const uint8_t* right, uint32_t count,
                                                           int32_t step, bool msbFirst) {
    State& s = *state;
    if (s.mode == 1) {
        if (out == nullptr) return nullptr;
        for (uint32_t i = 0; i < count; ++i, left += step, right += step) {
            for (int k = 0; k < 8; ++k) {
                const int bit = msbFirst ? 7 - k : k;
                *out++ =
                    Pair((*left >> bit) & 1 ? 1.0f : -1.0f, (*right >> bit) & 1 ? 1.0f : -1.0f);
            }
        }
        return out;
    }
    if (s.stereoDecimators.empty()) return nullptr;
    if (out == nullptr) {
        out = s.pairedBuffer.data();
        count = std::min<uint32_t>(count, static_cast<uint32_t>(s.pairedBuffer.size()));
        if (out == nullptr) return nullptr;
    }
    StereoDecimator& d = *s.stereoDecimators[0];
    // Two rings of 16 bytes lie one behind the other and share a single position, so both sides
    // must advance together.
    uint8_t* ringL = d.history;
    uint8_t* ringR = d.history + 16;
    constexpr int kTables = filter::kDsdDecimatorTables;
    for (uint32_t i = 0; i < count; ++i, left += step, right += step) {
        const uint32_t pos = d.position;
        ringL[pos] = msbFirst ? *left : kReverse.v[*left];
        ringR[pos] = msbFirst ? *right : kReverse.v[*right];
        const uint32_t back = (pos - kTables) & 15;
        ringL[back] = kReverse.v[ringL[back]];
        ringR[back] = kReverse.v[ringR[back]];
        if constexpr (!kWideBuild) {
            // Two-lane single precision: each half from the central taps
            // outwards, then the two halves.
            auto term = [&](int k, uint32_t back) {
                // Inside the lambda, back is a distance from the newest byte and i a ring slot;
                // both hide outer variables of the same name.
                const uint32_t i = (pos - back) & 15;
                return d.lane0[k][ringL[i]] + d.lane1[k][ringR[i]];
            };
            // Table k serves the bytes k and 11 - k back. The additions run from left to right,
            // and their order is part of the rounded result.
            const Pair a =
                term(5, 5) + term(4, 4) + term(3, 3) + term(2, 2) + term(1, 1) + term(0, 11);
            const Pair b =
                term(5, 6) + term(4, 7) + term(3, 8) + term(2, 9) + term(1, 10) + term(0, 0);
            d.position = (pos + 1) & 15;
            *out++ = a + b;
            continue;
        }
        double sumL = 0.0, sumR = 0.0;
        for (int k = 0; k < kTables; ++k) {
            const uint32_t ia = (pos - k) & 15;
            const uint32_t ib = (pos - (2 * kTables - 1) + k) & 15;
            // The left byte's entry and the right byte's add up to one Pair. As in DecimateStep, a
            // symmetric pair of bytes is summed in single precision and only the running sums are
            // double.
            const Pair a = d.lane0[k][ringL[ia]] + d.lane1[k][ringR[ia]];
            const Pair b = d.lane0[k][ringL[ib]] + d.lane1[k][ringR[ib]];
            const Pair ab = a + b;
            sumL += static_cast<double>(ab.v[0]);
            sumR += static_cast<double>(ab.v[1]);
        }
        d.position = (pos + 1) & 15;
        *out++ = Pair(static_cast<float>(sumL), static_cast<float>(sumR));
    }
    return out;
}

// Resamples what UnpackChannel left in the channel's buffer and writes it to every channels-th
// float of output, starting at channel, so calls for different channels fill different places. It
// returns the frames written, or 0 for a channel that was not set up. blockBits should match the
// block unpacked: with more, floats of an earlier block would be read again. In mode 8, 4096 bits
// are 512 floats.
uint32_t CProcessorDSDToPCM::ResampleChannel(float* output, uint32_t capacityFrames,
                                             uint32_t channel, uint32_t blockBits) {
    State& s = *state;
    if (channel >= s.channelResamplers.size() || channel >= s.channelBuffers.size()) return 0;
    CSampleBuffer<float>& buf = *s.channelBuffers[channel];
    const int32_t in = std::min<int32_t>(
        static_cast<int32_t>(blockBits / static_cast<uint32_t>(s.mode)), buf.size());
    float* res = nullptr;
    const int32_t n = s.channelResamplers[channel]->Process(buf.data(), in, res);
    // Frames beyond the capacity are lost: the resampler has already produced them, and the filter
    // below never sees them.
    const uint32_t frames = std::min<uint32_t>(static_cast<uint32_t>(n), capacityFrames);
    const uint32_t channels = s.format.channels;
    // No filter was made for this target rate, so the resampled values go out as they are.
    if (channel >= s.channelFilters.size()) {
        for (uint32_t i = 0; i < frames; ++i) output[i * channels + channel] = res[i];
        return frames;
    }
    ChannelLowPass& f = *s.channelFilters[channel];
    if constexpr (kWideBuild) {
        // A second-order section with two state values, kept in locals for the loop and stored
        // afterwards for the next block. The feedback terms are added, so f1 and f2 carry their
        // own sign. s1 must be renewed before s2, whose old value it needs. From zero states with
        // b0 0.25, b1 0.5 and f1 0.5, an input of 1 gives y = 0.25 and s1 = 0.5 + 0.125 = 0.625,
        // which a following input of 0 puts out.
        double s1 = f.s1, s2 = f.s2;
        for (uint32_t i = 0; i < frames; ++i) {
            const double x = res[i];
            const double y = f.b0 * x + s1;
            s1 = f.b1 * x + f.f1 * y + s2;
            s2 = f.b2 * x + f.f2 * y;
            output[i * channels + channel] = static_cast<float>(y);
        }
        f.s1 = s1;
        f.s2 = s2;
    } else {
        // The single-precision section's recursion with every multiply-and-add
        // fused.
        float z1 = f.s1, z2 = f.s2;
        for (uint32_t i = 0; i < frames; ++i) {
            const float x = res[i];
            const float o = std::fma(f.b0, x, z1);
            z1 = std::fma(f.f1, o, std::fma(f.b1, x, z2));
            z2 = std::fma(f.f2, o, f.b2 * x);
            output[i * channels + channel] = o;
        }
        f.s1 = z1;
        f.s2 = z2;
    }
    return frames;
}

// ResampleChannel for the woven path: it reads the paired buffer and writes two floats per frame,
// so output needs room for 2 * capacityFrames floats. It returns 0 if there is no paired
// resampler.
uint32_t CProcessorDSDToPCM::ResampleStereo(float* output, uint32_t capacityFrames,
                                            uint32_t blockBits) {
    State& s = *state;
    if (!s.pairedResampler) return 0;
    const int32_t in = std::min<int32_t>(
        static_cast<int32_t>(blockBits / static_cast<uint32_t>(s.mode)), s.pairedBuffer.size());
    Pair* res = nullptr;
    const int32_t n = s.pairedResampler->Process(s.pairedBuffer.data(), in, res);
    const uint32_t frames = std::min<uint32_t>(static_cast<uint32_t>(n), capacityFrames);
    if (!s.pairedFilters.empty()) {
        filter::CSoftwareFilter_LowPassT<Pair>& f = *s.pairedFilters[0];
        Pair s1 = f.s1, s2 = f.s2;
        if constexpr (!kWideBuild) {
            // As the channel low-pass of this build, lane by lane.
            for (uint32_t i = 0; i < frames; ++i) {
                const Pair x = res[i];
                for (int l = 0; l < 2; ++l) {
                    // The lanes do not mix: each has its own coefficients and states, and o is
                    // formed from the old s1 before that is replaced.
                    const float o = std::fma(f.b0.v[l], x.v[l], s1.v[l]);
                    s1.v[l] = std::fma(f.f1.v[l], o, std::fma(f.b1.v[l], x.v[l], s2.v[l]));
                    s2.v[l] = std::fma(f.f2.v[l], o, f.b2.v[l] * x.v[l]);
                    output[2 * i + static_cast<uint32_t>(l)] = o;
                }
            }
            f.s1 = s1;
            f.s2 = s2;
            return frames;
        }
        for (uint32_t i = 0; i < frames; ++i) {
            const Pair x = res[i];
            const Pair y = f.b0 * x + s1;
            s1 = f.b1 * x + f.f1 * y + s2;
            s2 = f.b2 * x + f.f2 * y;
            output[2 * i] = y.v[0];
            output[2 * i + 1] = y.v[1];
        }
        f.s1 = s1;
        f.s2 = s2;
    } else {
        // Without a filter the lanes are only laid out side by side.
        for (uint32_t i = 0; i < frames; ++i) {
            output[2 * i] = res[i].v[0];
            output[2 * i + 1] = res[i].v[1];
        }
    }
    return frames;
}

// Forgets the signal but keeps the set-up: coefficients, buffers, rates and the pool stay, so a
// new stream can start without another Setup. Floats already unpacked remain in their buffers, so
// a block should be unpacked afresh before the next resampling.
void CProcessorDSDToPCM::Reset() {
    State& s = *state;
    if (s.pairedResampler) s.pairedResampler->Clear();
    for (auto& r : s.channelResamplers) r->Clear();
    for (auto& f : s.channelFilters) {
        f->s1 = 0;
        f->s2 = 0;
    }
    for (auto& f : s.pairedFilters) {
        f->s1 = Pair(0.0f);
        f->s2 = Pair(0.0f);
    }
    for (auto& d : s.channelDecimators) {
        // The ring is filled with the idle pattern, not with zeros, because a 0 bit means -1: a
        // byte of zeros would be eight samples at the negative extreme rather than silence.
        std::memset(d->history, filter::kDsdIdleByte, sizeof(d->history));
        d->position = 0;
    }
    for (auto& d : s.stereoDecimators) {
        std::memset(d->history, filter::kDsdIdleByte, sizeof(d->history));
        d->position = 0;
    }
}

}  // namespace ovix::OVIX_SFX_NS
