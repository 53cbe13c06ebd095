#include "resample/sound_resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "kestrov/testing.h"
#include "resample/processor_count.h"
#include "test_support.h"

namespace engine = ovix::OVIX_SFX_NS;
using Core = engine::CResampleCoreR8BT;
// The build's buffer types: doubles in the 64-bit build, floats in the
// 32-bit one.
using Sample = Core::Sample;
using PairT = Core::Pair;

using resample_test::ProcessorCountOverride;

namespace {

engine::SAudioFormat Format(uint32_t channels, uint32_t rate) {
    engine::SAudioFormat f{};
    f.sampleKind = 3;
    f.channels = channels;
    f.bitsPerSample = 64;
    f.sampleRate = rate;
    return f;
}

struct CoreDeleter {
    void operator()(Core* c) const { c->Destroy(); }
};
using CorePtr = std::unique_ptr<Core, CoreDeleter>;

CorePtr MakeCore(uint32_t quality) {
    return CorePtr(static_cast<Core*>(engine::CreateSoundResampler(quality)));
}

// Streams `in` (one vector per channel) through a per-channel core in blocks.
std::vector<std::vector<double>> Stream(Core& core, const std::vector<std::vector<double>>& in,
                                        int32_t block) {
    const int32_t channels = static_cast<int32_t>(in.size());
    std::vector<std::vector<double>> out(channels);
    Sample* inputs[8];
    for (size_t pos = 0; pos + block <= in[0].size(); pos += block) {
        Core::Processor_MC::GetInputBuffers(core.perChannel, inputs, channels);
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t i = 0; i < block; ++i)
                inputs[c][i] = static_cast<Sample>(in[c][pos + static_cast<size_t>(i)]);
        void* outputs = nullptr;
        const int32_t n = core.Process(channels, inputs, block, &outputs);
        Sample* o[8];
        Core::Processor_MC::GetOutputBuffers(core.perChannel, o, 0);
        EXPECT_EQ(outputs, static_cast<void*>(core.perChannel->outputs));
        for (int32_t c = 0; c < channels; ++c) out[c].insert(out[c].end(), o[c], o[c] + n);
    }
    return out;
}

}  // namespace

TEST(SoundResampler, QualityFromFlagsAndCreation) {
    struct Case {
        uint32_t flags, quality;
    };
    for (const Case c : {Case{0, 1}, Case{0x200000, 5}, Case{0x400000, 6}, Case{0x800000, 7},
                         Case{0x1000000, 1}, Case{0x1200000, 8}, Case{0x1400000, 9},
                         Case{0x1800000, 10}, Case{0x1e00000, 10}, Case{0x600000, 6}}) {
        EXPECT_EQ(engine::ResamplingQualityFromFlags(c.flags), c.quality) << std::hex << c.flags;
    }
    for (uint32_t q = 0; q <= 12; ++q) {
        engine::IResampler* r = engine::CreateSoundResampler(q);
        EXPECT_EQ(r != nullptr, q == 1 || (q >= 5 && q <= 10)) << q;
        if (r != nullptr) {
            EXPECT_EQ(static_cast<Core*>(r)->quality, q);
            void* out = nullptr;
            EXPECT_EQ(r->Process(2, nullptr, 64, &out), 0);  // no Setup yet
            EXPECT_EQ(out, nullptr);
            r->Destroy();
        }
    }
}

TEST(SoundResampler, VariantsFollowTheQuality) {
    struct Case {
        uint32_t quality;
        int kind;  // 0 Resampler16, 1 MinPhase, 2 MinPhaseFast, 3 Fast
    };
    for (const Case c :
         {Case{7, 0}, Case{10, 1}, Case{8, 2}, Case{9, 2}, Case{1, 3}, Case{5, 3}, Case{6, 3}}) {
        std::unique_ptr<Core::Chain> d(Core::CreateResampler(c.quality, 44100, 48000, 512));
        std::unique_ptr<Core::PairChain> p(
            Core::CreatePairedResampler(c.quality, 44100, 48000, 512));
        ASSERT_NE(d, nullptr);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(dynamic_cast<Core::Resampler16<Sample>*>(d.get()) != nullptr, c.kind == 0)
            << c.quality;
        EXPECT_EQ(dynamic_cast<Core::Resampler16MinPhase<Sample>*>(d.get()) != nullptr, c.kind == 1)
            << c.quality;
        EXPECT_EQ(dynamic_cast<Core::Resampler16MinPhaseFast<Sample>*>(d.get()) != nullptr,
                  c.kind == 2)
            << c.quality;
        EXPECT_EQ(dynamic_cast<Core::Resampler16Fast<Sample>*>(d.get()) != nullptr, c.kind == 3)
            << c.quality;
        EXPECT_EQ(dynamic_cast<Core::Resampler16MinPhase<PairT>*>(p.get()) != nullptr, c.kind == 1);
        auto* chain = dynamic_cast<
            engine::r8b::CDSPResampler<Sample, engine::r8b::CDSPFracInterpolator<Sample, 8, 17>>*>(
            d.get());
        EXPECT_EQ(chain != nullptr, c.kind >= 2);
        if (chain != nullptr) {
            EXPECT_EQ(chain->Stage(0)->Kernel()->phase, c.kind == 2 ? 1 : 0);
        }
    }
    // Rates that give no usable chain.
    EXPECT_EQ(Core::CreateResampler(9, 0, 48000, 512), nullptr);
    EXPECT_EQ(Core::CreateResampler(9, 44100, 0, 512), nullptr);
    EXPECT_EQ(Core::CreateResampler(9, 1, 4000000000u, 512), nullptr);
}

TEST(SoundResampler, SetupChoosesHolderAndRebuildsOnlyOnChange) {
    ProcessorCountOverride cpus(4);
    auto core = MakeCore(9);
    const auto mix2 = Format(2, 48000), mix6 = Format(6, 48000), mono = Format(1, 44100),
               stereo = Format(2, 44100);
    const double ratio = 44100.0 / 48000.0;
    EXPECT_EQ(core->Setup(&mix2, &stereo, 480, ratio), 0u);
    ASSERT_NE(core->pairedHolder, nullptr);
    EXPECT_EQ(core->perChannel, nullptr);
    const auto* chain = core->pairedHolder->resampler;
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(core->pairedHolder->input.size(), 480);

    // Within 1e-8 relative nothing changes, counters included.
    core->outputFrames = 7;
    core->outputOffset = 3;
    core->pendingInput = 100;
    core->Setup(&mix2, &stereo, 480, ratio * (1 + 1e-9));
    EXPECT_EQ(core->pairedHolder->resampler, chain);
    EXPECT_EQ(core->outputFrames, 7);
    EXPECT_EQ(core->ratio, ratio);
    // 1e-6 rebuilds the chain and drops the kept output, keeps the pending input.
    core->Setup(&mix2, &stereo, 480, ratio * (1 + 1e-6));
    EXPECT_EQ(core->outputFrames, 0);
    EXPECT_EQ(core->outputOffset, 0);
    EXPECT_EQ(core->pendingInput, 100);
    // A shorter block than the pending input drops it.
    core->Setup(&mix2, &stereo, 64, ratio);
    EXPECT_EQ(core->pendingInput, 0);

    // Mono into a stereo mix: per channel, both mix channels in one
    // two-lane chain; a pool worker per chain where there are several.
    core->pendingInput = 10;
    core->Setup(&mix2, &mono, 480, ratio);
    EXPECT_EQ(core->pairedHolder, nullptr);
    ASSERT_NE(core->perChannel, nullptr);
    EXPECT_EQ(core->pendingInput, 0);  // the holder kind changed
    EXPECT_TRUE(core->perChannel->HasChain(0));
    EXPECT_TRUE(core->perChannel->HasChain(1));
    EXPECT_FALSE(core->perChannel->HasChain(2));
    EXPECT_EQ(core->perChannel->ChainCount(), 1);
    EXPECT_EQ(core->perChannel->pool, nullptr);
    // Six mix channels, then three: no chain of the wider set-up survives;
    // an odd last channel has a single chain.
    core->Setup(&mix6, &stereo, 480, ratio);
    EXPECT_TRUE(core->perChannel->HasChain(5));
    EXPECT_EQ(core->perChannel->pairCount, 3);
    ASSERT_NE(core->perChannel->pool, nullptr);
    EXPECT_EQ(core->perChannel->pool->size(), 3u);
    const auto mix3 = Format(3, 48000);
    core->Setup(&mix3, &stereo, 480, ratio);
    EXPECT_TRUE(core->perChannel->HasChain(2));
    EXPECT_FALSE(core->perChannel->HasChain(3));
    EXPECT_EQ(core->perChannel->pairs[1], nullptr);
    EXPECT_EQ(core->perChannel->resamplers[3], nullptr);
    EXPECT_EQ(core->perChannel->ChainCount(), 2);
    EXPECT_EQ(core->perChannel->pool->size(), 2u);

    // One mix channel, or one processor: no pool.
    auto single = MakeCore(9);
    const auto mix1 = Format(1, 48000);
    single->Setup(&mix1, &stereo, 480, ratio);
    EXPECT_EQ(single->perChannel->pool, nullptr);
    engine::resample::SetProcessorCountForTesting(1);
    auto onecpu = MakeCore(9);
    onecpu->Setup(&mix6, &mono, 480, ratio);
    EXPECT_EQ(onecpu->perChannel->pool, nullptr);

    // Reset keeps the processed channel count and the configuration.
    onecpu->processedChannels = 6;
    onecpu->pendingInput = 5;
    onecpu->outputFrames = 5;
    const auto* before = onecpu->perChannel->resamplers[0];
    const auto* pairBefore = onecpu->perChannel->pairs[0];
    onecpu->Reset();
    EXPECT_EQ(onecpu->processedChannels, 6);
    EXPECT_EQ(onecpu->pendingInput, 0);
    EXPECT_EQ(onecpu->outputFrames, 0);
    EXPECT_EQ(onecpu->perChannel->resamplers[0], before);
    EXPECT_EQ(onecpu->perChannel->pairs[0], pairBefore);
    EXPECT_TRUE(onecpu->perChannel->HasChain(5));
}

// A Setup whose input buffers cannot grow to the new block (here: a block
// beyond any buffer) leaves block length 0 and no pending input, so that the
// mix kernels fill nothing past the old buffers; a later Setup that fits
// builds again. Both holder kinds.
TEST(SoundResampler, InputThatCannotGrowDropsTheBlockLength) {
    const double ratio = 44100.0 / 48000.0;
    const auto stereo = Format(2, 44100);
    for (uint32_t mixChannels : {2u, 3u}) {
        SCOPED_TRACE(mixChannels);
        auto core = MakeCore(9);
        const auto mix = Format(mixChannels, 48000);
        core->Setup(&mix, &stereo, 480, ratio);
        core->pendingInput = 100;
        core->Setup(&mix, &stereo, engine::kMaxSampleBufferElements + 1, ratio * 1.01);
        EXPECT_EQ(core->blockFrames, 0);
        EXPECT_EQ(core->pendingInput, 0);
        EXPECT_EQ(core->outputFrames, 0);
        if (mixChannels == 2) {
            ASSERT_NE(core->pairedHolder, nullptr);
            EXPECT_EQ(core->pairedHolder->input.size(), 480);
            EXPECT_EQ(core->pairedHolder->resampler, nullptr);
        } else {
            ASSERT_NE(core->perChannel, nullptr);
            for (uint32_t c = 0; c < mixChannels; ++c) {
                EXPECT_EQ(core->perChannel->inputs[c].size(), 480);
                EXPECT_FALSE(core->perChannel->HasChain(static_cast<int32_t>(c)));
            }
        }
        // A block that fits builds again.
        core->Setup(&mix, &stereo, 512, ratio);
        EXPECT_EQ(core->blockFrames, 512);
        if (mixChannels == 2) {
            EXPECT_EQ(core->pairedHolder->input.size(), 512);
            EXPECT_NE(core->pairedHolder->resampler, nullptr);
        } else {
            for (uint32_t c = 0; c < mixChannels; ++c) {
                EXPECT_EQ(core->perChannel->inputs[c].size(), 512);
                EXPECT_TRUE(core->perChannel->HasChain(static_cast<int32_t>(c)));
            }
        }
    }
}

// Equal rates pass the input straight through; a ratio without a usable rate
// gives no output instead of a chain that never ends its stage loop.
TEST(SoundResampler, EqualRatesAndUnusableRatios) {
    auto core = MakeCore(10);
    const auto mix = Format(1, 44100), snd = Format(1, 44100);
    core->Setup(&mix, &snd, 256, 1.0 + 1e-7);  // rounds to the same rate
    Sample* in[1];
    Core::Processor_MC::GetInputBuffers(core->perChannel, in, 1);
    for (int i = 0; i < 256; ++i) in[0][i] = static_cast<Sample>(i * 0.001);
    void* out = nullptr;
    ASSERT_EQ(core->Process(1, in, 256, &out), 256);
    Sample* o[8];
    Core::Processor_MC::GetOutputBuffers(core->perChannel, o, 0);
    EXPECT_EQ(o[0], in[0]);
    for (double bad : {0.0, -1.0, std::nan(""), 1e-30, HUGE_VAL}) {
        auto c = MakeCore(9);
        c->Setup(&mix, &snd, 256, bad);
        Core::Processor_MC::GetInputBuffers(c->perChannel, in, 1);
        EXPECT_EQ(c->Process(1, in, 256, &out), 0) << bad;
    }
}

// The worker pool and the calling thread give the same bits, block after
// block (blocks long enough for the pool to take them).
TEST(SoundResampler, PoolAndSerialPathsAgreeBitForBit) {
    const int channels = 5, block = (engine::kLeastPooledSamples + channels - 1) / channels;
    std::vector<std::vector<double>> in(channels, std::vector<double>(block * 10));
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> dist(-1, 1);
    for (auto& ch : in)
        for (auto& v : ch) v = dist(gen);
    const auto mix = Format(channels, 48000), snd = Format(channels, 44100);
    std::vector<std::vector<double>> results[2];
    for (int pass = 0; pass < 2; ++pass) {
        ProcessorCountOverride cpus(pass == 0 ? 1 : 8);
        auto core = MakeCore(10);
        core->Setup(&mix, &snd, block, 44100.0 / 48000.0);
        EXPECT_EQ(core->perChannel->pool != nullptr, pass == 1);
        results[pass] = Stream(*core, in, block);
        EXPECT_EQ(core->processedChannels, channels);
        EXPECT_EQ(core->pooledRuns, pass == 1 ? 10 : 0);
    }
    ASSERT_GT(results[0][0].size(), 20000u);
    for (int c = 0; c < channels; ++c) EXPECT_EQ(results[0][c], results[1][c]) << c;
}

// A sine keeps its frequency and level through every quality; the pair chain
// carries two channels like two single chains.
TEST(SoundResampler, SineThroughEveryQuality) {
    struct Rates {
        uint32_t from, to;
    };
    const Rates rates[] = {{44100, 48000}, {48000, 44100}, {44100, 96000}, {96000, 44100}};
    const double f = 997.0;
    std::vector<uint8_t> req;
    int records = 0;
    for (uint32_t quality : {5u, 7u, 9u, 10u}) {
        for (const Rates r : rates) {
            auto core = MakeCore(quality);
            const auto mix = Format(2, r.to), snd = Format(2, r.from);
            const int32_t block = 1024;
            core->Setup(&mix, &snd, block, double(r.from) / r.to);
            ASSERT_NE(core->pairedHolder, nullptr);
            std::vector<double> left, right;
            for (int b = 0; b < 20; ++b) {
                PairT* in;
                Core::Processor_X2::GetInputBuffer(core->pairedHolder, &in);
                for (int i = 0; i < block; ++i) {
                    const double t = double(b * block + i) / r.from;
                    in[i] = PairT(static_cast<Sample>(0.5 * std::sin(2 * M_PI * f * t)),
                                  static_cast<Sample>(0.25 * std::cos(2 * M_PI * f * t)));
                }
                void* out = nullptr;
                const int32_t n = core->Process(2, in, block, &out);
                PairT* o;
                Core::Processor_X2::GetOutputBuffer(core->pairedHolder, &o, 0);
                ASSERT_EQ(static_cast<void*>(o), out);
                for (int i = 0; i < n; ++i) {
                    left.push_back(o[i][0]);
                    right.push_back(o[i][1]);
                }
            }
            // Skip the start-up, fit the rest.
            for (const auto* ch : {&left, &right}) {
                std::vector<double> tail(ch->begin() + 4000, ch->end());
                resample_test::Put(req, double(r.to));
                resample_test::Put(req, f);
                resample_test::Put(req, static_cast<int32_t>(tail.size()));
                resample_test::Put(req, tail.data(), tail.size());
                ++records;
            }
        }
    }
    std::vector<uint8_t> reply;
    ASSERT_TRUE(resample_test::RunReference("sinefixed", req, reply));
    const auto fit = resample_test::AsVector<double>(reply);
    ASSERT_EQ(fit.size(), 4u * records);
    int i = 0;
    for (uint32_t quality : {5u, 7u, 9u, 10u}) {
        for (const Rates r : rates) {
            for (double amp : {0.5, 0.25}) {
                SCOPED_TRACE(testing::Message()
                             << "quality " << quality << " " << r.from << " -> " << r.to);
                EXPECT_NEAR(20 * std::log10(fit[4 * i + 1] / amp), 0.0, 0.01);
                // The 14-tap interpolator reaches about 119 dB here, the 8-tap
                // one 77 dB, in both builds: the output position is exact in
                // both, so floats lose nothing to it.
                EXPECT_GT(fit[4 * i + 3],
                          quality == 7 || quality == 10 ? 115.0 : engine::ByBuild(75.0, 74.0));
                ++i;
            }
        }
    }
}

// The float chains of the 32-bit build stay close to the double chains of
// the 64-bit build (the same source built on doubles, which every build also
// instantiates), 44.1 to 48 kHz, RMS of the difference against full scale.
// Measured here: about -144 dB for every preset (float FFT convolution; the
// output position is exact in both, where a float one gave -97 to -109 dB);
// the 64-bit build compares its chains with themselves.
TEST(SoundResampler, FloatChainsStayCloseToTheDoubleChains) {
    const int32_t block = 1024, blocks = 40;
    std::vector<double> x(static_cast<size_t>(block) * blocks);
    std::mt19937 gen(3);
    std::normal_distribution<double> noise(0.0, 0.01);
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / 44100.0;
        x[i] = 0.3 * std::sin(2 * M_PI * 110.0 * t) + 0.2 * std::sin(2 * M_PI * 440.0 * t + 1.0) +
               0.1 * std::sin(2 * M_PI * 2500.0 * t + 2.0) + noise(gen);
    }
    for (uint32_t quality : {5u, 7u, 9u, 10u}) {
        SCOPED_TRACE(quality);
        std::unique_ptr<Core::Chain> narrow(Core::CreateResampler(quality, 44100, 48000, block));
        std::unique_ptr<engine::r8b::CDSPProcessor<double>> wide;
        switch (quality) {
            case 7:
                wide.reset(new Core::Resampler16<double>(44100, 48000, block));
                break;
            case 10:
                wide.reset(new Core::Resampler16MinPhase<double>(44100, 48000, block));
                break;
            case 9:
                wide.reset(new Core::Resampler16MinPhaseFast<double>(44100, 48000, block));
                break;
            default:
                wide.reset(new Core::Resampler16Fast<double>(44100, 48000, block));
        }
        ASSERT_NE(narrow, nullptr);
        std::vector<Sample> in(block);
        std::vector<double> inWide(block);
        double sum = 0.0;
        size_t count = 0;
        for (int32_t b = 0; b < blocks; ++b) {
            for (int32_t i = 0; i < block; ++i) {
                in[i] = static_cast<Sample>(x[static_cast<size_t>(b) * block + i]);
                inWide[i] = static_cast<double>(in[i]);
            }
            Sample* o = nullptr;
            double* ow = nullptr;
            const int32_t n = narrow->Process(in.data(), block, o);
            ASSERT_EQ(wide->Process(inWide.data(), block, ow), n);
            for (int32_t i = 0; i < n; ++i) {
                const double d = static_cast<double>(o[i]) - ow[i];
                sum += d * d;
            }
            count += static_cast<size_t>(n);
        }
        ASSERT_GT(count, 40000u);
        const double db = 10 * std::log10(sum / static_cast<double>(count) + 1e-300);
        EXPECT_LT(db, engine::ByBuild(-200.0, -135.0));
    }
}

namespace {

// Streams one signal (per channel) through a core in pieces of `piece`
// frames, channel by channel or as pairs, as the mix kernels feed it; the
// outputs per channel.
std::vector<std::vector<double>> StreamInPieces(Core& core, bool paired,
                                                const std::vector<std::vector<double>>& in,
                                                int32_t piece) {
    const int32_t channels = static_cast<int32_t>(in.size());
    const int32_t total = static_cast<int32_t>(in[0].size());
    std::vector<std::vector<double>> out(channels);
    for (int32_t pos = 0; pos < total; pos += piece) {
        const int32_t n = std::min(piece, total - pos);
        void* outputs = nullptr;
        if (paired) {
            PairT* pairs = nullptr;
            Core::Processor_X2::GetInputBuffer(core.pairedHolder, &pairs);
            for (int32_t i = 0; i < n; ++i)
                pairs[i] =
                    PairT(static_cast<Sample>(in[0][pos + i]), static_cast<Sample>(in[1][pos + i]));
            const int32_t made = core.Process(2, pairs, n, &outputs);
            const PairT* o = static_cast<const PairT*>(outputs);
            for (int32_t i = 0; i < made; ++i) {
                out[0].push_back(o[i][0]);
                out[1].push_back(o[i][1]);
            }
        } else {
            Sample* inputs[8];
            Core::Processor_MC::GetInputBuffers(core.perChannel, inputs, channels);
            for (int32_t c = 0; c < channels; ++c)
                for (int32_t i = 0; i < n; ++i) inputs[c][i] = static_cast<Sample>(in[c][pos + i]);
            const int32_t made = core.Process(channels, inputs, n, &outputs);
            Sample* o[8];
            Core::Processor_MC::GetOutputBuffers(core.perChannel, o, 0);
            for (int32_t c = 0; c < channels; ++c) out[c].insert(out[c].end(), o[c], o[c] + made);
        }
    }
    return out;
}

}  // namespace

// A render does not depend on how its input is split into calls: blocks of 1,
// 64, 777 and 1024 frames give the whole signal's output in one call, within
// one step of 24-bit output, at every quality, up and down, in pairs and
// channel by channel (on the calling thread: the pool gives the same bits).
// Full-band noise: where an output's position moves, the interpolator's rows
// differ most.
TEST(SoundResampler, RenderDoesNotDependOnTheBlockSize) {
    ProcessorCountOverride cpus(1);
    constexpr int32_t kFrames = 8192;
    std::mt19937 gen(29);
    std::uniform_real_distribution<double> dist(-0.5, 0.5);
    std::vector<std::vector<double>> in(3, std::vector<double>(kFrames));
    for (auto& ch : in)
        for (auto& v : ch) v = dist(gen);
    struct Rates {
        uint32_t from, to;
    };
    const Rates rates[] = {{44100, 48000}, {48000, 44100}, {96000, 44100}};
    int compared = 0;
    for (uint32_t quality : {1u, 5u, 6u, 7u, 8u, 9u, 10u}) {
        for (const Rates r : rates) {
            for (bool paired : {true, false}) {
                SCOPED_TRACE(testing::Message() << "quality " << quality << " " << r.from << " -> "
                                                << r.to << (paired ? " paired" : " per channel"));
                const uint32_t channels = paired ? 2 : 3;
                const std::vector<std::vector<double>> signal(in.begin(), in.begin() + channels);
                const auto mix = Format(channels, r.to), snd = Format(channels, r.from);
                std::vector<std::vector<double>> whole;
                for (int32_t piece : {kFrames, 1, 64, 777, 1024}) {
                    auto core = MakeCore(quality);
                    core->Setup(&mix, &snd, kFrames, double(r.from) / r.to);
                    ASSERT_EQ(core->pairedHolder != nullptr, paired);
                    auto out = StreamInPieces(*core, paired, signal, piece);
                    if (piece == kFrames) {
                        whole = std::move(out);
                        ASSERT_GT(whole[0].size(), 0.6 * kFrames * r.to / r.from);
                        continue;
                    }
                    for (uint32_t c = 0; c < channels; ++c) {
                        ASSERT_EQ(out[c].size(), whole[c].size()) << "blocks of " << piece;
                        double worst = 0.0;
                        for (size_t i = 0; i < out[c].size(); ++i)
                            worst =
                                std::max(worst, std::fabs(std::nearbyint(out[c][i] * 8388608.0) -
                                                          std::nearbyint(whole[c][i] * 8388608.0)));
                        EXPECT_LE(worst, 1.0) << "blocks of " << piece << ", channel " << c;
                    }
                    ++compared;
                }
            }
        }
    }
    EXPECT_EQ(compared, 7 * 3 * 2 * 4);
}

// At a low output rate a run takes the source frames of a whole mix block
// (up to a bound), not a mix block's count of source frames: at 100 Hz from
// 44.1 kHz a mix block of 4 frames is 1764 source frames. Up-sampling and
// ratios below 4 (a tempo of 1.25) keep the mix block, and so does a mix
// block already beyond the bound. The input buffers and the chains take
// such a run.
TEST(SoundResampler, LowOutputRatesStageAMixBlockOfSourcePerRun) {
    ProcessorCountOverride cpus(4);
    struct Case {
        uint32_t mixRate;
        int32_t mixFrames;
        uint32_t sourceRate;
        int32_t staged;
    };
    for (const Case c : {Case{100, 4, 44100, 1764}, Case{8000, 64, 44100, 353},
                         Case{48000, 384, 44100, 384}, Case{1, 4, 44100, engine::kMostStagedFrames},
                         Case{96000, 768, 48000, 768}, Case{24000, 16384, 96000, 16384},
                         Case{48000, 384, 60000, 384}, Case{12000, 96, 48000, 384}}) {
        SCOPED_TRACE(testing::Message() << c.sourceRate << " -> " << c.mixRate);
        const double ratio = double(c.sourceRate) / c.mixRate;
        EXPECT_EQ(engine::StagedFrames(c.mixFrames, ratio), c.staged);
        for (uint32_t channels : {2u, 6u}) {
            auto core = MakeCore(6);
            const auto mix = Format(channels, c.mixRate), snd = Format(channels, c.sourceRate);
            core->Setup(&mix, &snd, c.mixFrames, ratio);
            EXPECT_EQ(core->blockFrames, c.staged) << channels;
            EXPECT_EQ(core->mixFrames, c.mixFrames) << channels;
            std::vector<std::vector<double>> in(channels, std::vector<double>(c.staged, 0.25));
            const auto out = StreamInPieces(*core, channels == 2, in, c.staged);
            EXPECT_EQ(out.size(), channels);
            // The same Setup again changes nothing.
            core->Setup(&mix, &snd, c.mixFrames, ratio);
            EXPECT_EQ(core->blockFrames, c.staged) << channels;
        }
    }
    EXPECT_EQ(engine::StagedFrames(480, std::nan("")), 480);
    EXPECT_EQ(engine::StagedFrames(0, 2.0), 0);
}

// The pool takes the runs from the break-even on; shorter runs (a mix block,
// the short tails of source blocks) go on the calling thread. Either way,
// the bits of the calling thread alone.
TEST(SoundResampler, ShortRunsBesideThePoolAgreeBitForBit) {
    const int channels = 6;
    std::vector<std::vector<double>> in(channels, std::vector<double>(441 * 40));
    std::mt19937 gen(23);
    std::uniform_real_distribution<double> dist(-1, 1);
    for (auto& ch : in)
        for (auto& v : ch) v = dist(gen);
    const auto mix = Format(channels, 48000), snd = Format(channels, 44100);
    std::vector<std::vector<double>> results[2];
    for (int pass = 0; pass < 2; ++pass) {
        ProcessorCountOverride cpus(pass == 0 ? 1 : 8);
        auto core = MakeCore(7);
        const int32_t least = engine::kLeastPooledSamples / channels;
        core->Setup(&mix, &snd, least, 44100.0 / 48000.0);
        EXPECT_EQ(core->perChannel->pool != nullptr, pass == 1);
        for (int32_t piece : {least, least - 1, 441, 128, 3}) {
            auto out = StreamInPieces(*core, false, in, piece);
            for (int c = 0; c < channels; ++c) results[pass].push_back(std::move(out[c]));
            core->Reset();
        }
        // Runs of `least` frames: four whole ones of the signal's 17,640.
        EXPECT_EQ(core->pooledRuns, pass == 1 ? 17640 / least : 0);
    }
    ASSERT_EQ(results[0].size(), results[1].size());
    for (size_t i = 0; i < results[0].size(); ++i) {
        ASSERT_GT(results[0][i].size(), 10000u);
        EXPECT_EQ(results[0][i], results[1][i]) << i;
    }
}

// A run goes to the pool from kLeastPooledSamples (frames times channels) on
// and stays on the calling thread below it, a mix block of six channels at
// 48 kHz among those; on both sides of the threshold the bits are those of
// the calling thread alone.
TEST(SoundResampler, RunsReachThePoolFromTheBreakEvenOnWithTheSameBits) {
    constexpr int32_t kLeast = engine::kLeastPooledSamples;
    struct Case {
        int32_t channels;
        int32_t frames;
        bool pooled;
    };
    const Case cases[] = {{6, 384, false},
                          {6, 64, false},
                          {6, (kLeast + 5) / 6 - 1, false},
                          {6, (kLeast + 5) / 6, true},
                          {3, (kLeast + 2) / 3 - 1, false},
                          {3, (kLeast + 2) / 3, true},
                          {8, kLeast / 8 - 1, false},
                          {8, kLeast / 8, true}};
    std::mt19937 gen(31);
    std::uniform_real_distribution<double> dist(-1, 1);
    for (const Case c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, runs of " << c.frames);
        // Whole runs only, enough of them to get past the chain's start-up.
        const int32_t runs = std::max(3, 4096 / c.frames);
        std::vector<std::vector<double>> in(
            c.channels, std::vector<double>(static_cast<size_t>(runs) * c.frames));
        for (auto& ch : in)
            for (auto& v : ch) v = dist(gen);
        const auto channels = static_cast<uint32_t>(c.channels);
        const auto mix = Format(channels, 48000), snd = Format(channels, 44100);
        std::vector<std::vector<double>> results[2];
        for (int pass = 0; pass < 2; ++pass) {
            ProcessorCountOverride cpus(pass == 0 ? 1 : 8);
            auto core = MakeCore(7);
            core->Setup(&mix, &snd, c.frames, 44100.0 / 48000.0);
            ASSERT_EQ(core->perChannel->pool != nullptr, pass == 1);
            results[pass] = StreamInPieces(*core, false, in, c.frames);
            EXPECT_EQ(core->pooledRuns, pass == 1 && c.pooled ? runs : 0);
        }
        ASSERT_GT(results[0][0].size(), 0u);
        for (int32_t ch = 0; ch < c.channels; ++ch) EXPECT_EQ(results[0][ch], results[1][ch]) << ch;
    }
}

// What one single chain gives for `signal` fed in runs of `run` frames.
std::vector<double> SingleChainOutput(uint32_t quality, uint32_t from, uint32_t to, int32_t run,
                                      const std::vector<double>& signal) {
    std::unique_ptr<Core::Chain> single(Core::CreateResampler(quality, from, to, run));
    std::vector<double> out;
    if (single == nullptr) return out;
    std::vector<Sample> block(static_cast<size_t>(run));
    const auto total = static_cast<int32_t>(signal.size());
    for (int32_t pos = 0; pos < total; pos += run) {
        const int32_t n = std::min(run, total - pos);
        for (int32_t i = 0; i < n; ++i) block[i] = static_cast<Sample>(signal[pos + i]);
        Sample* made = nullptr;
        const int32_t k = single->Process(block.data(), n, made);
        out.insert(out.end(), made, made + k);
    }
    return out;
}

// Channels taken apart (six, and odd counts with a single last chain) give
// what one single chain per channel gives, fed the same runs, bit for bit:
// for each of the four chains (8 and 14 taps, linear and minimum phase), up and down,
// for runs of a mix block, of an uneven length and of the pool's length,
// on the calling thread and on the pool.
TEST(SoundResampler, ChannelsGiveTheirSingleChainsBitsAtEveryRunLength) {
    KESTROV_SKIP_UNDER_SANITIZERS(
        "the pool, block-size and break-even cases drive the same pair chains there");
    struct Rates {
        uint32_t from, to;
    };
    const Rates rates[] = {{44100, 48000}, {48000, 44100}, {44100, 96000}};
    std::mt19937 gen(37);
    std::uniform_real_distribution<double> dist(-1, 1);
    constexpr int32_t kFrames = 12000;
    std::vector<std::vector<double>> in(6, std::vector<double>(kFrames));
    for (auto& ch : in)
        for (auto& v : ch) v = dist(gen);
    int compared = 0;
    for (uint32_t quality : {6u, 7u, 9u, 10u}) {
        for (const Rates r : rates) {
            const double ratio = double(r.from) / r.to;
            for (int32_t channels : {6, 5, 3}) {
                const int32_t poolRun = (engine::kLeastPooledSamples + channels - 1) / channels;
                for (int32_t run : {384, 1001, poolRun}) {
                    for (bool pool : {false, true}) {
                        SCOPED_TRACE(testing::Message()
                                     << "quality " << quality << ", " << r.from << " -> " << r.to
                                     << ", " << channels << " channels, runs of " << run
                                     << (pool ? ", pool" : ", calling thread"));
                        const std::vector<std::vector<double>> signal(in.begin(),
                                                                      in.begin() + channels);
                        ProcessorCountOverride cpus(pool ? 8 : 1);
                        auto core = MakeCore(quality);
                        const auto mix = Format(static_cast<uint32_t>(channels), r.to);
                        const auto snd = Format(static_cast<uint32_t>(channels), r.from);
                        core->Setup(&mix, &snd, run, ratio);
                        ASSERT_EQ(core->blockFrames, run);
                        ASSERT_EQ(core->perChannel->pool != nullptr, pool);
                        const auto got = StreamInPieces(*core, false, signal, run);
                        EXPECT_EQ(core->pooledRuns > 0, pool && run == poolRun);
                        for (int32_t c = 0; c < channels; ++c) {
                            const auto want =
                                SingleChainOutput(quality, r.from, r.to, run, signal[c]);
                            ASSERT_GT(want.size(), 0.6 * kFrames * r.to / r.from);
                            EXPECT_EQ(got[c], want) << "channel " << c;
                        }
                        ++compared;
                    }
                }
            }
        }
    }
    EXPECT_EQ(compared, 4 * 3 * 3 * 3 * 2);

    // A call naming fewer channels than the set-up (a mono sound on a wider
    // bus names one): the named ones keep their single chains' bits.
    for (int32_t named : {1, 3}) {
        SCOPED_TRACE(testing::Message() << named << " of 6 channels named");
        ProcessorCountOverride cpus(1);
        auto core = MakeCore(7);
        const auto mix = Format(6, 44100), snd = Format(6, 48000);
        core->Setup(&mix, &snd, 384, 48000.0 / 44100.0);
        const std::vector<std::vector<double>> signal(in.begin(), in.begin() + named);
        const auto got = StreamInPieces(*core, false, signal, 384);
        for (int32_t c = 0; c < named; ++c) {
            const auto want = SingleChainOutput(7, 48000, 44100, 384, in[c]);
            ASSERT_GT(want.size(), 10000u);
            EXPECT_EQ(got[c], want) << "channel " << c;
        }
    }
}
