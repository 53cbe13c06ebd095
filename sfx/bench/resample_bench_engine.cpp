// One engine build's pair chain and sound resampler behind
// resample_bench_engine.h (this file is compiled once per build).
#include "resample_bench_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/processor_features.h"
#include "oxalib/os.h"
#include "resample/real_fft.h"
#include "resample/sound_resampler.h"
#include "sfx/audio_format.h"

namespace resample_bench {

namespace {

using Core = ovix::OVIX_SFX_NS::CResampleCoreR8BT;
using Pair = Core::Pair;
using Lane = ovix::OVIX_SFX_NS::r8b::lane_of_t<Pair>;

// Both builds of this file define classes under these names over different Pair types, so the
// unnamed namespace must keep each set local to its object file. The chain is not reset between
// calls, so a conversion starts from the state the one before it left.
class EngineStereo : public StereoConverter {
public:
    // The block length is both the limit given to the chain and the size of buf_, so Process never
    // gets more frames than it was created for. It must be above zero, since both loops advance by
    // buf_.size().
    EngineStereo(uint32_t quality, uint32_t from, uint32_t to, int32_t block)
        : chain_(Core::CreatePairedResampler(quality, from, to, block)),
          buf_(static_cast<size_t>(block)) {}

    void Convert(const double* in, size_t frames, std::vector<double>& out) override {
        for (size_t pos = 0; pos < frames; pos += buf_.size()) {
            // The last block may be short: 1000 frames with a block of 512 go in as 512 and then
            // 488.
            const size_t n = std::min(buf_.size(), frames - pos);
            for (size_t i = 0; i < n; ++i) {
                const double* f = in + 2 * (pos + i);
                buf_[i] = Pair(static_cast<Lane>(f[0]), static_cast<Lane>(f[1]));
            }
            Pair* op = nullptr;
            const int32_t got = chain_->Process(buf_.data(), static_cast<int32_t>(n), op);
            // Process points op at its output and returns the number of frames there, which need
            // not equal n; with 0 nothing is appended.
            for (int32_t i = 0; i < got; ++i) {
                out.push_back(op[i].v[0]);
                out.push_back(op[i].v[1]);
            }
        }
    }
    void Load(const double* in, size_t frames) override {
        source_.resize(frames);
        for (size_t i = 0; i < frames; ++i)
            source_[i] = Pair(static_cast<Lane>(in[2 * i]), static_cast<Lane>(in[2 * i + 1]));
    }
    double RunLoaded() override {
        double last = 0.0;
        for (size_t pos = 0; pos < source_.size(); pos += buf_.size()) {
            const size_t n = std::min(buf_.size(), source_.size() - pos);
            // The chain works in its input buffer, as the mix kernels give it.
            std::memcpy(static_cast<void*>(buf_.data()), source_.data() + pos, sizeof(Pair) * n);
            Pair* op = nullptr;
            const int32_t got = chain_->Process(buf_.data(), static_cast<int32_t>(n), op);
            // Adding a sample of each block that gave output ties the result to all of them; the
            // test keeps the index from becoming -1.
            if (got > 0) last += op[got - 1].v[0];
        }
        return last;
    }

private:
    std::unique_ptr<Core::PairChain> chain_;
    std::vector<Pair> buf_;
    std::vector<Pair> source_;
};

struct CoreDeleter {
    void operator()(Core* c) const { c->Destroy(); }
};

ovix::OVIX_SFX_NS::SAudioFormat Format(uint32_t channels, uint32_t rate) {
    ovix::OVIX_SFX_NS::SAudioFormat f{};
    f.sampleKind = 3;
    f.channels = channels;
    // Follows the build: 64 with double samples, 32 with float ones.
    f.bitsPerSample = 8 * sizeof(Core::Sample);
    f.sampleRate = rate;
    return f;
}

class EngineMixDriven : public MixDrivenConverter {
public:
    EngineMixDriven(uint32_t quality, uint32_t channels, uint32_t from, uint32_t to,
                    int32_t mixFrames)
        : core_(static_cast<Core*>(ovix::OVIX_SFX_NS::CreateSoundResampler(quality))),
          channels_(static_cast<int32_t>(channels)) {
        const auto mix = Format(channels, to), snd = Format(channels, from);
        // The ratio is source frames per mix frame, 0.91875 for 44100 into 48000; without the cast
        // the integer division would give 0. RunLoaded relies on the state set up here.
        core_->Setup(&mix, &snd, mixFrames, double(from) / to);
    }

    void Load(const double* in, size_t frames) override {
        // The frames stay double here; RunLoaded turns them into the engine's sample type as it
        // fills the input buffers, so that step is part of its time.
        source_.assign(in, in + frames * static_cast<size_t>(channels_));
    }
    double RunLoaded() override {
        double last = 0.0;
        runs_ = 0;
        outputs_ = 0;
        const size_t frames = source_.size() / static_cast<size_t>(channels_);
        const auto block = static_cast<size_t>(core_->blockFrames);
        // Each pass is one run, the last possibly shorter, so Runs() ends as frames / block
        // rounded up.
        for (size_t pos = 0; pos < frames; pos += block) {
            const size_t n = std::min(block, frames - pos);
            const double* f = source_.data() + pos * static_cast<size_t>(channels_);
            void* out = nullptr;
            int32_t got = 0;
            // Process takes and gives untyped pointers: with a pairedHolder they are arrays of
            // Pair, otherwise arrays of channel pointers. The casts in each branch must match its
            // kind.
            if (core_->pairedHolder != nullptr) {
                Pair* in = nullptr;
                Core::Processor_X2::GetInputBuffer(core_->pairedHolder, &in);
                for (size_t i = 0; i < n; ++i)
                    in[i] = Pair(static_cast<Lane>(f[2 * i]), static_cast<Lane>(f[2 * i + 1]));
                got = core_->Process(2, in, static_cast<int32_t>(n), &out);
                if (got > 0) last += static_cast<const Pair*>(out)[got - 1].v[0];
            } else {
                Core::Sample* in[Core::kMaxChannels];
                Core::Processor_MC::GetInputBuffers(core_->perChannel, in, channels_);
                // Splits the interleaved frames by channel: with 6 channels, frame 1 of channel 2
                // comes from f[8].
                for (int32_t c = 0; c < channels_; ++c)
                    for (size_t i = 0; i < n; ++i)
                        in[c][i] = static_cast<Core::Sample>(f[i * channels_ + c]);
                got = core_->Process(channels_, in, static_cast<int32_t>(n), &out);
                if (got > 0) last += static_cast<Core::Sample* const*>(out)[0][got - 1];
            }
            ++runs_;
            outputs_ += got;
        }
        return last;
    }
    int64_t Runs() const override { return runs_; }
    int64_t Outputs() const override { return outputs_; }
    size_t BlockFrames() const override { return static_cast<size_t>(core_->blockFrames); }

private:
    std::unique_ptr<Core, CoreDeleter> core_;
    int32_t channels_;
    std::vector<double> source_;
    int64_t runs_ = 0;
    int64_t outputs_ = 0;
};

class EnginePairTransform : public PairTransform {
public:
    // The 64 / sizeof(Pair) spare elements make up for the at most 63 bytes lost when the base is
    // rounded up to a 64-byte line.
    EnginePairTransform(int32_t bits, KernelWidth width)
        : fft_(bits), width_(width), store_(2 * (size_t{1} << bits) + 64 / sizeof(Pair)) {
        const size_t n = size_t{1} << bits;
        // Both arrays on 64-byte lines, as the block convolver keeps them.
        auto* base = reinterpret_cast<Pair*>((reinterpret_cast<uintptr_t>(store_.data()) + 63) &
                                             ~uintptr_t{63});
        data_ = base;
        // Falls on a 64-byte line too when n pairs fill whole lines, as 256 pairs of 16 bytes do
        // with 4096 bytes. Both pointers lead into store_, which must not be resized after this.
        kernel_ = base + n;
        for (size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i);
            data_[i] = Pair(static_cast<Lane>(0.5 * std::sin(0.01 * t)),
                            static_cast<Lane>(0.5 * std::cos(0.013 * t)));
            // The scale cancels the gain of the two transforms, so repeated calls of Run neither
            // grow nor shrink the data beyond rounding.
            kernel_[i] = Pair(fft_->scale);
        }
    }
    double Run() override {
        // Has to be set before Forward, as it decides which kernels the transforms pick. The reset
        // to 0 after them also ends an earlier LeaveOutAvx512Kernels(true).
        ovix::sfx::LeaveOutKernelsFor(width_ == KernelWidth::k256 ? uint32_t{oxa::os::cpu_avx512}
                                                                  : 0u);
        fft_->Forward(data_);
        fft_->InverseProduct(data_, kernel_, true);
        ovix::sfx::LeaveOutKernelsFor(0);
        return data_[1].v[0];
    }

private:
    ovix::OVIX_SFX_NS::r8b::CRealFFTHolder<Pair> fft_;
    KernelWidth width_;
    std::vector<Pair> store_;
    Pair* data_;
    Pair* kernel_;
};

}  // namespace

#if OVIX_SFX_BITS == 64
std::unique_ptr<PairTransform> MakePairTransform64(int32_t bits, KernelWidth width) {
    return std::make_unique<EnginePairTransform>(bits, width);
}
std::unique_ptr<StereoConverter> MakeEngine64(uint32_t quality, uint32_t from, uint32_t to,
                                              int32_t block) {
    return std::make_unique<EngineStereo>(quality, from, to, block);
}
std::unique_ptr<MixDrivenConverter> MakeMixDriven64(uint32_t quality, uint32_t channels,
                                                    uint32_t from, uint32_t to, int32_t mixFrames) {
    return std::make_unique<EngineMixDriven>(quality, channels, from, to, mixFrames);
}
// Defined in this branch alone: the switch serves both builds, and a second definition in the
// other copy would clash at link time.
void LeaveOutAvx512Kernels(bool leaveOut) {
    ovix::sfx::LeaveOutKernelsFor(leaveOut ? uint32_t{oxa::os::cpu_avx512} : 0u);
}
#else
std::unique_ptr<PairTransform> MakePairTransform32(int32_t bits, KernelWidth width) {
    return std::make_unique<EnginePairTransform>(bits, width);
}
std::unique_ptr<StereoConverter> MakeEngine32(uint32_t quality, uint32_t from, uint32_t to,
                                              int32_t block) {
    return std::make_unique<EngineStereo>(quality, from, to, block);
}
std::unique_ptr<MixDrivenConverter> MakeMixDriven32(uint32_t quality, uint32_t channels,
                                                    uint32_t from, uint32_t to, int32_t mixFrames) {
    return std::make_unique<EngineMixDriven>(quality, channels, from, to, mixFrames);
}
#endif

}  // namespace resample_bench
