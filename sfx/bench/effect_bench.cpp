// Every effect type per frame, run by the effect host on a 48 kHz stereo bus
// in blocks of 512 frames, with its player defaults. Beside the filter-based
// effects runs the loop one writes by default: the same biquad sections, one
// channel at a time, through plain transposed-direct-form loops.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "effects/effect_host.h"
#include "filter/biquad.h"

namespace {

namespace sfxns = ovix::OVIX_SFX_NS;
using ovix::sfx::SBandRecord;
using ovix::sfx::SEffectDescriptor;
using ovix::sfx::SEffectParams;
using Sample = sfxns::bus_sample_t;

// Measures the cost of one block in each effect. A parameter block is filled for the effect type,
// an effect object is created, initialised and prepared, and the timed loop then processes the
// same two channel buffers again and again. The plain counterpart lets the filter library compute
// peaking coefficients but runs the recurrence in its own loop. Both count frames rather than
// samples as items, so a reported rate covers the two channels together.
constexpr uint32_t kFrames = 512;
constexpr uint32_t kRate = 48000;

// Slots that no case writes stay zero from the memset. A type without a case, such as 19,
// therefore carries nothing but its type number.
SEffectParams Defaults(uint32_t type) {
    SEffectParams p;
    std::memset(&p, 0, sizeof(p));
    p.EffectType = type;
    // Writes floats to consecutive slots from 0 up, so integer parameters have to be stored
    // afterwards. Type 1 fills slots 0 to 13 and puts its integer in 14; type 6 first stores 0.0f
    // in slot 1 and then replaces it with the integer 6.
    auto set = [&](std::initializer_list<float> v) {
        uint32_t k = 0;
        for (float f : v) p.SetSlotF(k++, f);
    };
    switch (type) {
        case 1:
            set({1.0f, -1000, -100, 0.0f, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100, 100, 5000,
                 -5.23f});
            p.SetSlotI(14, 1);
            break;
        case 2:
            set({0.5f, 1, 90, 1.1f, 0.1f, 0.25f, 0.016f});
            break;
        case 3:
            set({0.2f, -26, 8000, 3600, 3600});
            break;
        case 4:
            set({0.5f, 0.1f, 0.1f, 0.5f, 0.5f, -1.0f});
            break;
        case 5:
            set({0.5f, 1, 0, 0.27f, 1.0f, -0.5f, 0.002f});
            break;
        case 6:
            set({1.0f, 0, 0, 0.0f, 0.5f, 0.1f, 0.7f, 440, 1600});
            p.SetSlotI(1, 6);
            break;
        case 9:
            set({0, 12, 0});
            p.SetSlotI(0, 0);
            break;
        case 10:
            set({0, 440, 800});
            break;
        case 11:
            set({0.06f, 0.06f, 1000, 18});
            break;
        case 12:
            set({0, 0.08f, -90, 90});
            break;
        case 13:
            set({2, -12, 100, 10, 250, 10, 5, 2});
            p.Put(44, SBandRecord{4, 100.0f, 0, 0.70710701f, 0.0f});
            break;
        case 14: {
            // Ten peaking bands an octave apart.
            p.Put<uint32_t>(8, 10);
            // Records lie 20 apart, so band 0 is at 16 and band 9 at 16 + 180 = 196. The frequency
            // doubles from 31.25 up to 31.25 * 512 = 16000, with -3 on even bands and 4 on odd
            // ones.
            for (uint32_t i = 0; i < 10; ++i)
                p.Put(16 + 20 * i, SBandRecord{11, 31.25f * static_cast<float>(1u << i), 0, 1.4f,
                                               i % 2 ? 4.0f : -3.0f});
            break;
        }
        case 16: {
            p.Put<uint32_t>(8, 0x3);
            ovix::sfx::SCrossoverOutput o{1.0f, -1.0f, 1, 8, {1, 2000, 0, 0.70710677f, 0}, 0};
            // The second record goes 40 further on, at 12 + 40 = 52, and differs from this one
            // only in its band kind.
            p.Put(12, o);
            o.band.kind = 4;
            p.Put(52, o);
            break;
        }
        default:
            break;
    }
    return p;
}

void EffectPerFrame(benchmark::State& state) {
    const auto type = static_cast<uint32_t>(state.range(0));
    void* obj = nullptr;
    sfxns::CreateEffectObject(nullptr, &obj);
    // The void pointer is read back as IEffect before the downcast, so that the compiler can apply
    // any offset between that base and the concrete class.
    auto* host = static_cast<sfxns::CEffectSoftware*>(static_cast<sfxns::IEffect*>(obj));
    SEffectDescriptor d;
    std::memset(&d, 0, sizeof(d));
    for (int i = 0; i < 3; ++i)
        d.InputChannels[i] = d.OutputChannels[i] = i == 0 ? -1 : (i == 1 ? 1 : 8);
    const SEffectParams p = Defaults(type);
    host->Initialize(&d, &p);
    const sfxns::SEffectFormat f{2, kRate, sfxns::kBusSampleBits};
    // A failed Prepare leaves through its own Release, since the early return skips the one at the
    // end.
    if (host->Prepare(&f) != 0) {
        state.SkipWithError("could not prepare");
        host->Release();
        return;
    }
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> dist(-0.5, 0.5);
    std::vector<std::vector<Sample>> ch(2, std::vector<Sample>(kFrames));
    for (auto& c : ch)
        for (Sample& v : c) v = static_cast<Sample>(dist(rng));
    Sample* ptrs[2] = {ch[0].data(), ch[1].data()};
    for (auto _ : state) {
        // Both blocks are rebuilt for each pass and point at the same buffers, so the effect works
        // in place and a pass reads what the previous one left there.
        sfxns::SRenderBlock in{ptrs, kFrames, 2, 0}, out = in;
        host->Process(&in, &out);
        host->EndProcess();
        benchmark::DoNotOptimize(out.data[0][0]);
        // Keep the signal bounded for effects that add to it.
        for (auto& c : ch) c[0] = static_cast<Sample>(0.25);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
    state.SetLabel(ovix::sfx::EffectTypeName(type));
    host->Release();
}
BENCHMARK(EffectPerFrame)
    ->DenseRange(1, 6)
    ->Arg(9)
    ->Arg(10)
    ->Arg(11)
    ->Arg(12)
    ->Arg(13)
    ->Arg(14)
    ->Arg(16)
    ->Arg(19);

// The loop one writes by default for the equaliser's ten bands and the
// crossover's four-section cascades: each channel through each section in
// turn, with the sections' own double coefficients.
void PlainBiquadLoops(benchmark::State& state) {
    const int sections = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<sfxns::filter::ISoftwareFilter_BiQuadT<double>>> bands;
    for (int k = 0; k < sections; ++k) {
        bands.emplace_back(sfxns::filter::CreateBiQuadFilter(11));
        auto& s = *bands.back();
        s.setup = {11, 31.25f * static_cast<float>(1u << (k % 10)), 0, 1.4f, k % 2 ? 4.0f : -3.0f};
        // Update comes last because the coefficients depend on both the setup and the sample rate.
        s.sampleRate = kRate;
        s.Update();
    }
    std::vector<std::vector<Sample>> ch(2, std::vector<Sample>(kFrames, 0.1));
    for (auto _ : state) {
        for (auto& c : ch) {
            for (auto& b : bands) {
                // The section's state is kept in locals during the buffer and stored back
                // afterwards, which spares the inner loop a memory round trip per sample.
                double s1 = b->s1, s2 = b->s2;
                for (Sample& v : c) {
                    const double x = v;
                    const double y = b->b0 * x + s1;
                    // The feedback terms f1 and f2 are added, not subtracted. This line needs the
                    // old s2, so it has to run before s2 is overwritten.
                    s1 = b->f1 * y + b->b1 * x + s2;
                    s2 = b->f2 * y + b->b2 * x;
                    v = static_cast<Sample>(y);
                }
                b->s1 = s1;
                b->s2 = s2;
            }
        }
        benchmark::DoNotOptimize(ch[0][0]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
}
BENCHMARK(PlainBiquadLoops)->Arg(4)->Arg(10);

}  // namespace
