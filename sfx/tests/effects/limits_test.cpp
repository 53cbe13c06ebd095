// Every effect type, run by the host with parameter blocks at the limits of
// their clamps (and beyond: infinities and NaN are clamped first), gives
// finite output on full-scale input and always returns.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "effect_test_support.h"
#include "effects/effect_host.h"

namespace {

using namespace effect_test;
namespace sfxns = ovix::OVIX_SFX_NS;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Slot values that the clamp takes to each end of every range.
const float kExtremes[] = {-kInf, kInf, kNaN, 0.0f, -1e30f, 1e30f};

// Variants 0 to 5 write one extreme into all 64 slots; 6 and 7 draw an extreme for each slot, so
// only they advance `gen`. Types that also need integers or records get those written over the
// slots afterwards.
SEffectParams ExtremeBlock(uint32_t type, int variant, std::mt19937& gen) {
    SEffectParams p = MakeParams(type);
    std::uniform_int_distribution<int> pick(0, 5);
    for (uint32_t k = 0; k < 64; ++k)
        p.SetSlotF(k, variant < 6 ? kExtremes[variant] : kExtremes[pick(gen)]);
    // This must follow the slot loop, which would otherwise overwrite these fields with float
    // bits.
    switch (type) {
        case 9:  // the algorithm and the FFT sizes are not clamped
            p.SetSlotI(0, variant % 2);
            // Variant 3 gives algorithm 1 with index 3 and 32 in slot 4; variant 4 gives algorithm
            // 0 with index 4 and 4.
            p.SetSlotU(3, static_cast<uint32_t>(variant % 5));
            p.SetSlotU(4, variant % 3 ? 4u : 32u);
            break;
        case 13: {
            p.SetSlotU(8, 1);
            const uint32_t kinds[] = {1, 4, 7, 11, 12};
            p.Put(44, SBandRecord{kinds[variant % 5], variant % 2 ? 20.0f : 23000.0f, 0,
                                  variant % 3 ? 0.000002f : 40.0f, 30.0f});
            break;
        }
        case 14: {
            p.Put<uint32_t>(8, 60);
            for (uint32_t i = 0; i < 60; ++i) {
                // Sixty consecutive records run through all 13 kinds in every variant; the variant
                // only shifts which kind meets which extreme values.
                const auto kind = static_cast<uint32_t>(1 + (i + variant) % 13);
                p.Put(16 + 20 * i, SBandRecord{kind, i % 2 ? 1.0f : 1e9f, i % 3,
                                               i % 4 ? 0.000002f : 50.0f, i % 2 ? 24.0f : -24.0f});
            }
            break;
        }
        case 16: {
            // 0x7ff has eleven bits set, as many as the records written below at a stride of 40
            // bytes.
            p.Put<uint32_t>(8, 0x7ff);
            for (uint32_t i = 0; i < 11; ++i) {
                ovix::sfx::SCrossoverOutput o{
                    variant % 2 ? kInf : -kInf,
                    variant % 3 ? kNaN : kInf,
                    1,
                    i * 3,
                    SBandRecord{1 + (i + variant) % 13, i % 2 ? 1.0f : 1e9f, i % 3,
                                i % 4 ? 0.0f : 50.0f, 6.0f},
                    i % 3 ? 0.0f : kInf};
                p.Put(12 + 40 * i, o);
            }
            break;
        }
        // The other types keep raw float bits even in integer slots, such as the phaser's stage
        // count in slot 1.
        default:
            break;
    }
    return p;
}

TEST(EffectLimits, EveryTypeStaysFinite) {
    const uint32_t types[] = {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 16, 19};
    // One generator serves the whole test, so adding or removing a type or variant changes the
    // random blocks of later cases.
    std::mt19937 gen(2024);
    const auto noise = Noise(480, 1.0, 99);
    for (uint32_t type : types) {
        for (int variant = 0; variant < 8; ++variant) {
            for (uint32_t channels : {1u, 2u, 6u}) {
                // Odd variants run at 8000 Hz and even ones at 96000 Hz, so 25 blocks of 480
                // frames last 1.5 s or 0.125 s.
                const uint32_t rate = variant % 2 ? 8000 : 96000;
                void* obj = nullptr;
                ASSERT_EQ(sfxns::CreateEffectObject(nullptr, &obj), 0u);
                // A void pointer has to go back to the interface type first; only the second cast
                // can adjust it to the class.
                auto* host =
                    static_cast<sfxns::CEffectSoftware*>(static_cast<sfxns::IEffect*>(obj));
                const SEffectParams p = ExtremeBlock(type, variant, gen);
                const SEffectDescriptor d = MakeDescriptor(type);
                ASSERT_EQ(host->Initialize(&d, &p), 0u);
                const sfxns::SEffectFormat f{channels, rate, sfxns::kBusSampleBits};
                ASSERT_EQ(host->Prepare(&f), 0u) << type;
                Planar buf(channels, 480);
                for (int block = 0; block < 25; ++block) {
                    // The buffers are refilled for each block because output may have been written
                    // over them. Sample 7 is exactly full scale.
                    for (auto& c : buf.ch)
                        for (size_t i = 0; i < c.size(); ++i)
                            c[i] = static_cast<Sample>(i == 7 ? 1.0 : noise[i]);
                    // Adding 3 modulo 8 flips the variant's parity, so type 9 also switches
                    // algorithm mid-stream while the rate stays.
                    if (block == 12) {
                        // A parameter change in the middle of the run.
                        const SEffectParams q = ExtremeBlock(type, (variant + 3) % 8, gen);
                        ASSERT_EQ(host->SetParameters(&q), 0u);
                    }
                    auto in = buf.block();
                    sfxns::SRenderBlock out = in;
                    host->Process(&in, &out);
                    // Checked before the loop below uses the count to index the channel pointers.
                    ASSERT_LE(out.channels, 8u);
                    for (uint32_t c = 0; c < out.channels; ++c)
                        for (uint32_t i = 0; i < out.frames; ++i)
                            ASSERT_TRUE(std::isfinite(out.data[c][i]))
                                << "type " << type << " variant " << variant << " channels "
                                << channels << " block " << block;
                    host->EndProcess();
                }
                host->Release();
            }
        }
    }
}

}  // namespace
