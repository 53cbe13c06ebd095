// Every resampling kernel of the five sample families against an independent
// model (resampled_reference.py, exact to the last bit): bus samples, frame
// accounting, resampler counters, filter state and resampler input, over
// sequences of calls and passes that carry held output and pending input.
// Each family streams samples of its own range (full-scale integers, floats
// and doubles with signed zeros). The model computes in the build's
// arithmetic: binary64, or binary32 with every rounding made from exact
// rationals.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "resampled_test_support.h"

extern char** environ;

namespace rsk_test {
namespace {

struct Config {
    int32_t s, b;
};

struct Scenario {
    MixSampleFamily family;
    uint32_t mode;
    MixKernelPath path;
    int32_t S, B, F, n, num, den;
    std::vector<double> gains;
    std::vector<double> matrixGains;             // the output matrix's table
    uint32_t index[8][8];                        // gainIndex rows and columns in use
    std::vector<std::array<double, 7>> filters;  // b0 b1 b2 f1 f2 s1 s2
    std::vector<double> inputs;                  // per-channel: B x n; paired: n x 2
    std::vector<int64_t> stream;                 // integer families: the samples
    std::vector<double> reals;                   // float families: the samples' values
    std::vector<int32_t> sizes;
    std::vector<int32_t> starts;
    std::vector<std::vector<double>> buses;  // per pass, B x F

    bool paired() const {
        return path == MixKernelPath::PairedWide || path == MixKernelPath::PairedNarrow;
    }
    bool wide() const {
        return path == MixKernelPath::PerChannelWide || path == MixKernelPath::PairedWide;
    }
};

// A value the build's records can hold (bus samples, gains, matrix weights
// and resampler buffers are all of the bus sample type).
double Real(double x) { return static_cast<bus_sample_t>(x); }

// One sample of the family from a random word: extremes now and then,
// anything in range otherwise (float samples as their widened value).
void DrawSample(Scenario& sc, uint64_t r) {
    switch (sc.family) {
        case MixSampleFamily::Int16:
            sc.stream.push_back(r % 17 == 0   ? -32768
                                : r % 19 == 0 ? 32767
                                              : static_cast<int16_t>(r >> 16));
            break;
        case MixSampleFamily::Int24:
            sc.stream.push_back(r % 17 == 0 ? -8388608
                                : r % 19 == 0
                                    ? 8388607
                                    : static_cast<int64_t>((r >> 16) % 16777216) - 8388608);
            break;
        case MixSampleFamily::Int32: {
            int64_t v = r % 17 == 0   ? INT32_MIN
                        : r % 19 == 0 ? INT32_MAX
                                      : static_cast<int32_t>(r >> 16);
            // Where the kernels compute in float, a 32-bit sample keeps its
            // top 24 bits (s >> 8); the family's load rule for the low byte
            // has tests of its own, so these samples carry none.
            if (!kWideBuild) v &= ~int64_t{0xFF};
            sc.stream.push_back(v);
            break;
        }
        case MixSampleFamily::Float: {
            const double v = r % 23 == 0 ? -0.0 : ((r >> 11) * 0x1p-53 - 0.5) * 3.0;
            sc.reals.push_back(static_cast<float>(v));
            break;
        }
        default:
            sc.reals.push_back(r % 23 == 0 ? -0.0 : ((r >> 11) * 0x1p-53 - 0.5) * 3.0);
            break;
    }
}

Scenario MakeScenario(std::mt19937_64& rng, MixSampleFamily family, uint32_t mode,
                      MixKernelPath path, Config cfg, int variant) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    Scenario sc{};
    sc.family = family;
    sc.mode = mode;
    sc.path = path;
    sc.S = cfg.s;
    sc.B = cfg.b;
    // Shorter passes where the model rounds every step through rationals
    // (binary32), which is slower.
    sc.F = 4 * static_cast<int32_t>(2 + rng() % (kWideBuild ? 9 : 5));
    // A block of the pass's length, as the set-up gives, or a short one that
    // makes many blocks and tails per call.
    sc.n = variant % 2 == 0 ? sc.F : static_cast<int32_t>(3 + rng() % 11);
    static const int32_t ratios[4][2] = {{3, 2}, {2, 3}, {1, 1}, {5, 4}};
    sc.num = ratios[variant % 4][0];
    sc.den = ratios[variant % 4][1];
    for (int s = 0; s < sc.S; ++s) sc.gains.push_back(Real(2.0 * unit(rng)));
    sc.matrixGains.resize(121);
    for (double& g : sc.matrixGains) g = Real(1.5 * unit(rng));
    std::vector<uint32_t> slots(121);
    for (uint32_t i = 0; i < 121; ++i) slots[i] = i;
    std::shuffle(slots.begin(), slots.end(), rng);
    for (int b = 0; b < sc.B; ++b) {
        for (int s = 0; s < sc.S; ++s) sc.index[b][s] = slots[b * 8 + s];
    }
    // Filter records hold doubles in both builds: a float kernel rounds them
    // when it loads them.
    for (int s = 0; s < sc.S; ++s) {
        sc.filters.push_back({unit(rng), unit(rng), unit(rng), 0.6 * unit(rng), 0.3 * unit(rng),
                              0.1 * unit(rng), 0.1 * unit(rng)});
    }
    const int32_t inputCount = sc.paired() ? 2 * sc.n : sc.B * sc.n;
    for (int32_t i = 0; i < inputCount; ++i) sc.inputs.push_back(Real(unit(rng)));
    const int32_t total = 12 * sc.F;
    for (int32_t i = 0; i < total * sc.S; ++i) DrawSample(sc, rng());
    // Silent frames of signed zeros, where a sum's sign of zero shows.
    for (size_t i = 0; i + sc.S <= sc.reals.size(); i += 5 * sc.S) {
        for (int s = 0; s < sc.S; ++s) sc.reals[i + s] = rng() % 2 ? -0.0 : 0.0;
    }
    for (int i = 0; i < 5; ++i) sc.sizes.push_back(static_cast<int32_t>(rng() % (3 * sc.n + 1)));
    for (int p = 0; p < 5; ++p) {
        // The first pass may start full (a sound linked in at the block's end).
        int32_t start = static_cast<int32_t>(rng() % sc.F);
        if (p == 0 && variant == 3) start = sc.F;
        if (p == 2) start = 0;
        sc.starts.push_back(start);
        std::vector<double> bus(static_cast<size_t>(sc.B * sc.F));
        for (double& x : bus) x = Real(unit(rng));
        sc.buses.push_back(bus);
    }
    return sc;
}

void Write(std::ostream& o, const Scenario& sc) {
    auto dbl = [&](double x) { o << Bits(x) << ' '; };
    o << "scenario " << FamilyName(sc.family) << ' ' << sc.mode << ' ' << (sc.paired() ? 1 : 0)
      << ' ' << (sc.wide() ? 1 : 0) << ' ' << sc.S << ' ' << sc.B << ' ' << sc.F << ' ' << sc.n
      << ' ' << sc.num << ' ' << sc.den << '\n';
    for (double g : sc.gains) dbl(g);
    for (int b = 0; b < sc.B; ++b) {
        for (int s = 0; s < sc.S; ++s) dbl(sc.matrixGains[sc.index[b][s]]);
    }
    for (const auto& f : sc.filters) {
        for (double x : f) dbl(x);
    }
    if (sc.paired()) {
        for (double x : sc.inputs) dbl(x);
    } else {
        for (double x : sc.inputs) dbl(x);  // channel-major already
    }
    o << '\n' << (sc.stream.size() + sc.reals.size()) / sc.S << ' ';
    for (int64_t v : sc.stream) o << v << ' ';
    for (double v : sc.reals) dbl(v);
    o << '\n' << sc.sizes.size() << ' ';
    for (int32_t v : sc.sizes) o << v << ' ';
    o << '\n' << sc.buses.size() << '\n';
    for (size_t p = 0; p < sc.buses.size(); ++p) {
        o << sc.starts[p] << ' ';
        for (double x : sc.buses[p]) dbl(x);
        o << '\n';
    }
}

// Runs the scenario through the kernel; the same driver as the model's.
std::vector<uint64_t> RunScenario(const Scenario& sc) {
    std::vector<uint64_t> res;
    MixJob job(sc.S, sc.B, sc.F, sc.family);
    for (int s = 0; s < sc.S; ++s) job.params.gain[s] = sc.gains[s];
    job.matrix->gains.assign(sc.matrixGains.begin(), sc.matrixGains.end());
    for (int b = 0; b < sc.B; ++b) {
        for (int s = 0; s < sc.S; ++s) job.render.gainIndex[b][s] = sc.index[b][s];
    }
    if (sc.mode & kMixModeFilter) {
        job.AddFilters();
        for (int s = 0; s < sc.S; ++s) {
            auto* f = job.filters[s].get();
            const auto& c = sc.filters[s];
            f->b0 = c[0], f->b1 = c[1], f->b2 = c[2], f->f1 = c[3], f->f2 = c[4];
            f->s1 = c[5], f->s2 = c[6];
        }
    }
    std::unique_ptr<TestResampler> rs(new TestResampler(sc.paired(), sc.B, sc.n, sc.num, sc.den));
    if (sc.paired()) {
        for (int32_t j = 0; j < sc.n; ++j) {
            rs->pairedHolder->input.data()[j] =
                Pair(static_cast<ResampleSample>(sc.inputs[2 * j]),
                     static_cast<ResampleSample>(sc.inputs[2 * j + 1]));
        }
    } else {
        for (int b = 0; b < sc.B; ++b) {
            std::copy_n(&sc.inputs[b * sc.n], sc.n, rs->perChannel->inputs[b].data());
        }
    }
    job.block.resampler = rs.get();
    const MixKernelFn kernel = KernelOf(sc.family, sc.path, sc.mode);
    std::vector<uint8_t> bytes;
    for (int64_t v : sc.stream) PutSample(bytes, sc.family, v, 0.0);
    for (double v : sc.reals) PutSample(bytes, sc.family, 0, v);
    const int32_t total = static_cast<int32_t>((sc.stream.size() + sc.reals.size()) / sc.S);
    const size_t frameBytes = bytes.size() / static_cast<size_t>(total);
    int32_t cursor = 0;
    size_t sizeAt = 0;
    for (size_t p = 0; p < sc.buses.size(); ++p) {
        for (int b = 0; b < sc.B; ++b) {
            std::copy_n(&sc.buses[p][b * sc.F], sc.F, job.bus[b].data());
        }
        int32_t pos = sc.starts[p];
        for (int call = 0; call < 64; ++call) {
            const int32_t a = std::min(sc.sizes[sizeAt++ % sc.sizes.size()], total - cursor);
            job.SetSourceBytes(bytes.data() + static_cast<size_t>(cursor) * frameBytes, a);
            const int32_t r = job.Call(kernel, pos);
            for (int32_t v :
                 {r, pos, job.block.framesConsumed, job.block.framesLeft, rs->pendingInput,
                  rs->outputFrames, rs->outputOffset, rs->processedChannels}) {
                res.push_back(static_cast<uint64_t>(static_cast<int64_t>(v)));
            }
            cursor += job.block.framesConsumed;
            if (r == 0 || a == 0) break;
        }
        for (int b = 0; b < sc.B; ++b) {
            for (double x : job.bus[b]) res.push_back(Bits(x));
        }
    }
    for (int s = 0; s < sc.S; ++s) {
        if (sc.mode & kMixModeFilter) {
            res.push_back(Bits(job.filters[s]->s1));
            res.push_back(Bits(job.filters[s]->s2));
        } else {
            res.push_back(Bits(sc.filters[s][5]));
            res.push_back(Bits(sc.filters[s][6]));
        }
    }
    if (sc.paired()) {
        for (int32_t j = 0; j < sc.n; ++j) {
            res.push_back(Bits(rs->pairedHolder->input.data()[j].v[0]));
            res.push_back(Bits(rs->pairedHolder->input.data()[j].v[1]));
        }
    } else {
        for (int b = 0; b < sc.B; ++b) {
            for (int32_t j = 0; j < sc.n; ++j)
                res.push_back(Bits(rs->perChannel->inputs[b].data()[j]));
        }
    }
    return res;
}

// Runs the model over the scenario file; one line of results per scenario.
bool RunModel(const std::string& scenarios, std::vector<std::string>& lines, std::string& error) {
    std::string base = KESTROV_TEST_TMP;
    ::mkdir(base.c_str(), 0700);
    std::string dir = base + "/rsk-XXXXXX";
    if (::mkdtemp(dir.data()) == nullptr) {
        error = "no temporary folder";
        return false;
    }
    const std::string in = dir + "/scenarios.txt";
    const std::string out = dir + "/results.txt";
    { std::ofstream(in) << scenarios; }
    std::string python = "/usr/bin/python3";
    std::string script = std::string(SFX_RESAMPLED_TEST_DIR) + "/resampled_reference.py";
    std::string binary32 = "--binary32";
    std::vector<char*> argv = {python.data(), script.data()};
    if (!kWideBuild) argv.push_back(binary32.data());
    argv.insert(argv.end(),
                {const_cast<char*>(in.c_str()), const_cast<char*>(out.c_str()), nullptr});
    pid_t pid = 0;
    bool ok = ::posix_spawn(&pid, python.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
    int status = 0;
    if (ok) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (ok) {
        std::ifstream f(out);
        for (std::string line; std::getline(f, line);) lines.push_back(line);
    } else {
        error = "the reference model failed";
    }
    ::unlink(in.c_str());
    ::unlink(out.c_str());
    ::rmdir(dir.c_str());
    return ok;
}

const char* PathName(MixKernelPath p) {
    switch (p) {
        case MixKernelPath::PerChannelWide:
            return "PerChannelWide";
        case MixKernelPath::PerChannelNarrow:
            return "PerChannelNarrow";
        case MixKernelPath::PairedWide:
            return "PairedWide";
        case MixKernelPath::PairedNarrow:
            return "PairedNarrow";
        default:
            return "Unit";
    }
}

TEST(ResampledKernels, EveryKernelMatchesTheReferenceModelBitForBit) {
    // Channel counts per path: the ones the resampler set-up produces first,
    // then others that the rules cover all the same.
    const std::vector<std::pair<MixKernelPath, std::vector<Config>>> paths = {
        {MixKernelPath::PerChannelWide, {{1, 1}, {8, 8}, {6, 1}, {5, 4}, {3, 3}, {2, 2}}},
        {MixKernelPath::PerChannelNarrow, {{1, 2}, {2, 6}, {3, 8}, {1, 3}, {7, 8}}},
        {MixKernelPath::PairedWide, {{2, 2}, {6, 2}, {3, 2}, {8, 2}, {5, 3}, {1, 1}}},
        {MixKernelPath::PairedNarrow, {{1, 2}, {2, 5}, {3, 6}, {2, 3}}},
    };
    std::mt19937_64 rng(20261217);
    std::vector<Scenario> all;
    std::ostringstream text;
    int pathIndex = 0;
    for (const auto& [path, configs] : paths) {
        for (uint32_t mode = 0; mode < 8; ++mode) {
            // Five variants: every family once per path and mode.
            for (int v = 0; v < 5; ++v) {
                const Config cfg = configs[(mode + 3 * v) % configs.size()];
                const MixSampleFamily family = kAllFamilies[(v + mode + pathIndex) % 5];
                all.push_back(MakeScenario(rng, family, mode, path, cfg, v));
                Write(text, all.back());
            }
        }
        ++pathIndex;
    }
    std::vector<std::string> lines;
    std::string error;
    ASSERT_TRUE(RunModel(text.str(), lines, error)) << error;
    ASSERT_EQ(lines.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        const Scenario& sc = all[i];
        std::istringstream want(lines[i]);
        const std::vector<uint64_t> got = RunScenario(sc);
        size_t at = 0;
        for (uint64_t w; want >> w; ++at) {
            ASSERT_LT(at, got.size());
            ASSERT_EQ(got[at], w) << FamilyName(sc.family) << ' ' << PathName(sc.path) << " mode "
                                  << sc.mode << " S " << sc.S << " B " << sc.B << " F " << sc.F
                                  << " n " << sc.n << " ratio " << sc.num << "/" << sc.den
                                  << ": value " << at;
        }
        EXPECT_EQ(at, got.size()) << "scenario " << i;
    }
}

}  // namespace
}  // namespace rsk_test
