// One engine build's pair chain behind resample_bench_engine.h (this file is
// compiled once per build).
#include "resample_bench_engine.h"

#include <cstring>

#include "resample/sound_resampler.h"

namespace resample_bench {

namespace {

using Core = ovix::OVIX_SFX_NS::CResampleCoreR8BT;
using Pair = Core::Pair;
using Lane = ovix::OVIX_SFX_NS::r8b::lane_of_t<Pair>;

class EngineStereo : public StereoConverter {
public:
    EngineStereo(uint32_t quality, uint32_t from, uint32_t to, int32_t block)
        : chain_(Core::CreatePairedResampler(quality, from, to, block)),
          buf_(static_cast<size_t>(block)) {}

    void Convert(const double* in, size_t frames, std::vector<double>& out) override {
        for (size_t pos = 0; pos < frames; pos += buf_.size()) {
            const size_t n = std::min(buf_.size(), frames - pos);
            for (size_t i = 0; i < n; ++i) {
                const double* f = in + 2 * (pos + i);
                buf_[i] = Pair(static_cast<Lane>(f[0]), static_cast<Lane>(f[1]));
            }
            Pair* op = nullptr;
            const int32_t got = chain_->Process(buf_.data(), static_cast<int32_t>(n), op);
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
            if (got > 0) last += op[got - 1].v[0];
        }
        return last;
    }

private:
    std::unique_ptr<Core::PairChain> chain_;
    std::vector<Pair> buf_;
    std::vector<Pair> source_;
};

}  // namespace

#if OVIX_SFX_BITS == 64
std::unique_ptr<StereoConverter> MakeEngine64(uint32_t quality, uint32_t from, uint32_t to,
                                              int32_t block) {
    return std::make_unique<EngineStereo>(quality, from, to, block);
}
#else
std::unique_ptr<StereoConverter> MakeEngine32(uint32_t quality, uint32_t from, uint32_t to,
                                              int32_t block) {
    return std::make_unique<EngineStereo>(quality, from, to, block);
}
#endif

}  // namespace resample_bench
