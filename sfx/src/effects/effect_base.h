// Building blocks of the software effects: the effect instance interface with
// its common state, the delay lines, the table oscillator and its shared wave
// tables, and the rounding guard the host runs instances under.
//
// Every block here is used by one effect instance under its host's effect
// lock; none locks on its own. The wave tables are shared by every oscillator
// of the process and made on first use under one spin lock.
//
// Nothing here allocates while processing: buffers are sized in Update,
// SetDelay or Resize (and an instance's own output buffers when the channel or
// frame count changes). Growth never throws: a line that cannot grow keeps its
// old buffer and reports it.
#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "oxalib/memory.h"
#include "oxalib/os.h"
#include "oxalib/reference_counted.h"
#include "sfx/build.h"
#include "sfx/effect.h"
#include "sfx/effect_types.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS::effect {

// The designs' 2 pi, in double in both builds.
inline constexpr double kTwoPi = 6.283185307179586;

using sample_t = bus_sample_t;

// Rounding toward zero for the life of the guard; the saved mode comes back
// when it ends (nothing is restored when setting the mode failed).
class FPUMode {
public:
    FPUMode() noexcept : m_saved(std::fegetround()) {
        m_set = m_saved >= 0 && std::fesetround(FE_TOWARDZERO) == 0;
    }
    ~FPUMode() {
        if (m_set) std::fesetround(m_saved);
    }
    FPUMode(const FPUMode&) = delete;
    FPUMode& operator=(const FPUMode&) = delete;

private:
    int m_saved;
    bool m_set;
};

// A growable array of samples whose growth never throws.
template <class T>
class SampleArray {
public:
    T* data() { return m_v.empty() ? nullptr : m_v.data(); }
    const T* data() const { return m_v.empty() ? nullptr : m_v.data(); }
    size_t size() const { return m_v.size(); }
    T& operator[](size_t i) { return m_v[i]; }
    const T& operator[](size_t i) const { return m_v[i]; }
    // New entries are 0. False, with the array unchanged, without memory.
    bool resize(size_t n) {
        try {
            m_v.resize(n, T(0));
            return true;
        } catch (...) {
            return false;
        }
    }
    void fill_zero() {
        for (T& v : m_v) v = T(0);
    }

private:
    std::vector<T> m_v;
};

// Flushes a carried value that has become subnormal.
template <class T>
inline void FlushSubnormal(T& v) {
    if (std::fpclassify(v) == FP_SUBNORMAL) v = T(0);
}

// Base of every block.
template <class T>
class ISoftwareEffectBase : public oxa::memory::class_linker_a<16u> {
public:
    virtual ~ISoftwareEffectBase() {}
    virtual void Reset() {}
};

// One effect instance. The host owns it; every operation runs under the
// host's effect lock, Update in the caller's rounding mode before the block
// that follows a parameter change, the processing calls under FPUMode.
template <class T>
class ISoftwareEffect : public ISoftwareEffectBase<T> {
public:
    using Block = SRenderBlock;

    ~ISoftwareEffect() override {}
    // Both state values to 0.
    void Reset() override {
        state0 = 0.0;
        state1 = 0.0;
    }
    virtual void Update(const ovix::sfx::SEffectParams& params) = 0;
    // One channel in place (per-channel instances).
    virtual void ProcessInPlace(T* samples, uint32_t frames) {
        (void)samples;
        (void)frames;
    }
    // All channels (all-channels instances): fills `out`.
    virtual void Process(Block* in, Block* out) {
        (void)in;
        (void)out;
    }
    // 7: no response curve.
    virtual uint32_t GetResponse(uint32_t index, SEffectValues* x, SEffectValues* y) {
        (void)index;
        (void)x;
        (void)y;
        return result::kNotSupported;
    }

    double wet = 1.0;
    double dry = 0.0;
    double state0 = 0.0;  // the last output sample
    double state1 = 0.0;  // a further value of the effect's choice
    uint8_t pending = 0;
    ovix::sfx::SEffectParams params{};
    uint32_t effectType = 0;
    double sampleRate = 0.0;
    uint8_t allChannels = 0;
    uint32_t channels = 0;
    std::vector<SampleArray<T>> outputBuffers;
    uint32_t outputChannels = 0;
    T* outputTable[8] = {};

protected:
    ISoftwareEffect(const ovix::sfx::SEffectParams& block, uint32_t type, double rate, bool all,
                    uint32_t channelCount)
        : params(block),
          effectType(type),
          sampleRate(rate),
          allChannels(all ? 1 : 0),
          channels(channelCount) {}

    // Where an all-channels instance writes: the output record's own channels
    // when it carries some, else the instance's own buffers sized to the
    // input's frames. 1 when there is somewhere to write, 0 when not.
    int PrepareOutput(const Block* in, const Block* out);

    // The frame of the effects whose inner loop is compiled for each output
    // width: `run(std::integral_constant<int, O>{})` renders the block into
    // outputTable for O output channels (1 to 8). With nowhere to write, the
    // block passes through unchanged. The table holds 8 channels; a larger
    // count is never handed back.
    template <class RunForWidth>
    void ProcessForEachWidth(Block* in, Block* out, RunForWidth&& run) {
        if (!PrepareOutput(in, out)) {
            *out = *in;
            return;
        }
        const uint32_t frames = in->frames;
        if (in->data != nullptr || in->channels == 0) {
            [&]<int... W>(std::integer_sequence<int, W...>) {
                ((outputChannels == W + 1 ? (run(std::integral_constant<int, W + 1>{}), 0) : 0),
                 ...);
            }
            (std::make_integer_sequence<int, 8>{});
        }
        out->data = outputTable;
        out->channels = outputChannels < 8 ? outputChannels : 8;
        out->frames = frames;
    }
};

template <class T>
int ISoftwareEffect<T>::PrepareOutput(const Block* in, const Block* out) {
    if (out->data != nullptr) {
        const uint32_t n = out->channels < 8 ? out->channels : 8;
        for (uint32_t c = 0; c < n; ++c) outputTable[c] = out->data[c];
        outputChannels = out->channels;
        return 1;
    }
    const uint32_t want = out->channels < 8 ? out->channels : 8;
    try {
        if (outputBuffers.size() != want) outputBuffers.resize(want);
    } catch (...) {
        return 0;
    }
    if (outputBuffers.empty()) return 0;
    for (uint32_t c = 0; c < want; ++c) {
        SampleArray<T>& b = outputBuffers[c];
        if (b.size() != in->frames && !b.resize(in->frames)) return 0;
        outputTable[c] = b.data();
    }
    outputChannels = want;
    return 1;
}

// A ring buffer of samples.
template <class T>
class IDelayBase : public ISoftwareEffectBase<T> {
public:
    ~IDelayBase() override {}
    // Zeroes the buffer, both state values and the position.
    void Reset() override {
        buffer.fill_zero();
        lastRead = T(0);
        lastWritten = T(0);
        position = 0;
    }
    // A negative n is ignored; otherwise Resize(n).
    virtual void SetDelay(int32_t n) {
        if (n >= 0) Resize(n);
    }
    // The length becomes n + 1 (growth zero-filled, shrinking drops the tail);
    // the position is kept. False, with the line unchanged, without memory.
    virtual bool Resize(int32_t n) {
        if (n < 0) return false;
        const int64_t want = static_cast<int64_t>(n) + 1;
        if (want > INT32_MAX) return false;
        if (length == want) return true;
        if (!buffer.resize(static_cast<size_t>(want))) return false;
        length = static_cast<int32_t>(want);
        data = buffer.data();
        return true;
    }
    // Makes the buffer hold at least `entries` values without shrinking it;
    // answers whether it does.
    bool Reserve(int64_t entries) {
        if (entries <= length) return true;
        if (entries > INT32_MAX || !buffer.resize(static_cast<size_t>(entries))) return false;
        length = static_cast<int32_t>(entries);
        data = buffer.data();
        return true;
    }

    double unused0 = 1.0;
    double unused1 = 0.0;
    T lastRead = T(0);
    T lastWritten = T(0);
    int32_t delay = 0;
    int32_t position = 0;
    double feedback = 0.0;
    T* data = nullptr;
    SampleArray<T> buffer;
    int32_t length = 0;
};

// The plain delay line.
template <class T>
class Delay : public IDelayBase<T> {
public:
    ~Delay() override {}
};

// A fractional delay line read by linear interpolation.
template <class T>
class DelayLI : public IDelayBase<T> {
public:
    ~DelayLI() override {}
    void Reset() override {
        IDelayBase<T>::Reset();
        writePosition = 0;
        fraction = T(0);
        fractionComplement = T(0);
        extra = 0.0;
        flag = 1;
    }
    void SetDelay(int32_t n) override {
        if (n >= 0) this->Resize(n);
        if (writePosition >= this->length) writePosition = 0;
        if (this->position >= this->length) this->position = 0;
    }
    // Places the read position `tau` samples behind the write position, in
    // the sample type's precision.
    void SetFractionalDelay(T tau) {
        const int32_t s = this->length;
        T p;
        if (!(tau < static_cast<T>(s))) {
            p = T(0);  // also a NaN delay
        } else {
            p = tau >= T(0) ? static_cast<T>(writePosition) - tau : static_cast<T>(writePosition);
            while (p < T(0)) p += static_cast<T>(s);
        }
        int32_t r = static_cast<int32_t>(p);
        T f = p - static_cast<T>(r);
        if (r >= s) {
            r = 0;
            f = T(0);
        }
        this->position = r;
        fraction = f;
        fractionComplement = T(1) - f;
    }
    // Writes s, reads the delayed value, feeds it back into the written slot.
    T Tick(T s) {
        const int32_t n = this->length;
        T* b = this->data;
        const int32_t w0 = writePosition;
        b[w0] = s;
        writePosition = w0 + 1 == n ? 0 : w0 + 1;
        const int32_t r = this->position;
        const int32_t r1 = r + 1 == n ? 0 : r + 1;
        const T y = fractionComplement * b[r] + fraction * b[r1];
        b[w0] = std::fma(static_cast<T>(this->feedback), y, b[w0]);
        this->lastRead = y;
        return y;
    }

    int32_t writePosition = 0;
    T fraction = T(0);
    T fractionComplement = T(0);
    double extra = 0.0;
    uint8_t flag = 0;
};

// A feedback comb with damping (two one-pole low-passes in the loop).
template <class T>
class DelayFBComb : public IDelayBase<T> {
public:
    ~DelayFBComb() override {}
    // As the base; the low-pass states are kept.
    void Reset() override { IDelayBase<T>::Reset(); }
    // One step on x with the comb's delay; answers the tap.
    T Step(T x) {
        const int32_t d = this->delay;
        if (d == 0) return x;
        const int32_t k = this->position < d ? this->position : 0;
        const T tap = this->data[k];
        this->lastRead = tap;
        T w = static_cast<T>(this->feedback) * tap + x;
        if (dampFlag) {
            const T a = static_cast<T>(damp);
            const T oneMinusA = static_cast<T>(dampComplement);
            lowpass1 = a * lowpass1 + oneMinusA * w;
            lowpass2 = oneMinusA * lowpass1 + a * lowpass2;
            w = lowpass2;
        }
        this->lastWritten = w;
        this->data[k] = w;
        this->position = k + 1;
        return tap;
    }

    double dampComplement = 1.0;  // 1 - a
    double damp = 0.0;            // a
    T lowpass1 = T(0);
    T lowpass2 = T(0);
    double extra0 = 1.0;
    double extra1 = 0.0;
    uint8_t dampFlag = 0;
};

inline constexpr int32_t kWaveTableLength = 2048;

// The oscillator's number type: its tables, phase and value are doubles in
// the 64-bit build and floats in the 32-bit one.
using lfo_t = sample_t;

// The phase offset below which an oscillator reads at its own position.
inline constexpr lfo_t kOffsetEps = ByBuild(1e-8, 1e-6f);

// The shared table of a waveform (0 sine, 1 triangle, 2 rising ramp), made on
// first use; null for another kind or when it could not be made.
const lfo_t* GetWaveTable(int32_t kind);
// Library start: prepares the table lock and registers FreeWaveTables with
// the library's shut-down registry.
void InitWaveTables(oxa::os::callback_registry& cleanup);
// Frees the three tables. No oscillator may run afterwards until a table is
// asked for again.
void FreeWaveTables(void* = nullptr);

// A table-driven low-frequency oscillator.
class WaveForm : public ISoftwareEffectBase<lfo_t>, private oxa::noncopyable {
public:
    using T = lfo_t;

    ~WaveForm() override {}
    // Current value, position and phase offset to 0.
    void Reset() override {
        value = 0;
        position = 0;
        phaseOffset = 0;
    }
    // 0 sine, 1 triangle, 2 ramp; any other kind changes nothing.
    void SetWaveform(int32_t kind) {
        if (kind < 0 || kind > 2) return;
        const T* t = GetWaveTable(kind);
        if (t == nullptr) return;
        length = kWaveTableLength;
        table = t;
    }
    bool HasTable() const { return length >= 1 && table != nullptr; }
    // Wraps x into [0, N) by whole table lengths.
    T Wrap(T x) const {
        const auto n = static_cast<T>(length);
        // The loops are what the oscillator is defined by; a value far out of
        // range (or not finite) is brought back directly so no loop can run
        // away.
        if (!std::isfinite(x)) return 0;
        if (x < T(-4) * n || x >= T(4) * n) {
            x = std::fmod(x, n);
            if (x < T(0)) x += n;
            if (x >= n) x = 0;
            return x;
        }
        while (x < T(0)) x += n;
        while (x >= n) x -= n;
        return x;
    }
    // One oscillator step; answers the new value. Without a table the
    // oscillator stands still at 0. The 32-bit build interpolates with one
    // fused multiply-add.
    T Step(T eps = kOffsetEps) {
        if (!HasTable()) return value;
        const T p = Wrap(position);
        position = p;
        const T r = std::fabs(phaseOffset) > eps ? Wrap(p + phaseOffset) : p;
        const auto i = static_cast<int32_t>(r);
        const int32_t j = i + 1 < length ? i + 1 : 0;
        const T frac = r - static_cast<T>(i);
        T v;
        if constexpr (kWideBuild)
            v = table[i] + (table[j] - table[i]) * frac;
        else
            v = std::fma(table[j] - table[i], frac, table[i]);
        value = v;
        position = p + increment;
        return v;
    }

    T value = 0;
    T position = 0;
    T increment = 1;
    T phaseOffset = 0;
    int32_t length = 0;
    const T* table = nullptr;
    double unused0 = 1.0;
    double unused1 = 0.0;
    double unused2 = 0.0;
};

}  // namespace ovix::OVIX_SFX_NS::effect
