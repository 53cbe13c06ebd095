// Test rig of the mix kernels: a bus render block, mix parameters, a source
// block, an output matrix with scattered gain indices and per-channel
// filters, built in the test; plus a private temporary folder and the
// Python runner.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "kernels/mix_job.h"

namespace kernels_test {

using namespace ovix::OVIX_SFX_NS;

// An unsigned integer of a bus sample's size, for bit comparisons.
using bus_bits_t = std::conditional_t<sizeof(bus_sample_t) == 8, uint64_t, uint32_t>;

// Appends the low `bytes` bytes of v, least significant first.
inline void PutLE(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sfx_kernels_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Runs `script in out [argument]` with the system's Python.
inline bool RunPython(const std::string& script, const std::string& in, const std::string& out,
                      const std::string& argument = {}) {
    std::string command = "/usr/bin/python3 '" + script + "' '" + in + "' '" + out + "'";
    if (!argument.empty()) command += " '" + argument + "'";
    return std::system(command.c_str()) == 0;
}

struct MixRig {
    SAudioFormat source{};
    SMixBusBlock render{};
    SMixParams params{};
    SSourceBlock block{};
    CVolumeMatrixT<bus_sample_t> matrix;
    std::vector<bus_sample_t> buses[8];
    std::vector<std::unique_ptr<mix_filter_t>> filters;
    std::vector<mix_filter_t*> filterTable;

    // A unit-step rig: S source channels of the given kind and bits, a bus
    // of B channels and F frames (max(S, B) buffers, so direct modes have
    // room for every source channel).
    MixRig(int32_t kind, uint16_t bits, uint32_t S, uint32_t B, int32_t F) {
        source.sampleKind = kind;
        source.channels = S;
        source.bitsPerSample = bits;
        source.sampleRate = 48000;
        render.format.channels = B;
        render.format.sampleRate = 48000;
        render.frames = F;
        const uint32_t channels = S > B ? S : B;
        for (uint32_t b = 0; b < channels && b < 8; ++b) {
            buses[b].assign(static_cast<size_t>(F), 0.0);
            render.channelBuffers[b] = buses[b].data();
        }
        params.stepInteger = 1;
        params.stepFraction = 0;
        params.unity = 1;
        matrix.passThrough = 1;
        block.format = &source;
        block.matrix = &matrix;
        block.rate = 1.0;
        block.volume = 1.0;
    }
    bus_sample_t* Bus(uint32_t b) { return buses[b].data(); }

    // Sets the mode's records: gains (unity 0 with the gain bit), the
    // matrix M(b, s) = matrixGains[b * S + s] behind scattered indices (every
    // other table entry NaN, so a wrong index shows), and one filter per
    // source channel from 7 values each (b0 b1 b2 c1 c2 s1 s2).
    void SetMode(uint32_t mode, const std::vector<double>& gains,
                 const std::vector<double>& matrixGains, const std::vector<double>& filterValues) {
        const uint32_t S = source.channels, B = render.format.channels;
        for (uint32_t s = 0; s < S && s < 8; ++s)
            params.gain[s] = s < gains.size() ? gains[s] : 1.0;
        params.unity = (mode & kMixModeGain) ? 0 : 1;
        matrix.passThrough = (mode & kMixModeMatrix) ? 0 : 1;
        matrix.gains.assign(3 * 64 + 8, std::numeric_limits<bus_sample_t>::quiet_NaN());
        for (uint32_t b = 0; b < B && b < 8; ++b) {
            for (uint32_t s = 0; s < S && s < 8; ++s) {
                const uint32_t index = 3 * (7 - b) * 8 + 3 * s + 2;
                render.gainIndex[b][s] = index;
                if (b * S + s < matrixGains.size()) matrix.gains[index] = matrixGains[b * S + s];
            }
        }
        filters.clear();
        filterTable.clear();
        block.filters = nullptr;
        if (mode & kMixModeFilter) {
            for (uint32_t s = 0; s < S; ++s) {
                auto f = std::make_unique<
                    ovix::OVIX_SFX_NS::filter::CSoftwareFilter_PassT<bus_sample_t>>();
                const double* v =
                    filterValues.size() >= 7 * (s + 1) ? &filterValues[7 * s] : nullptr;
                if (v != nullptr) {
                    f->b0 = v[0];
                    f->b1 = v[1];
                    f->b2 = v[2];
                    f->f1 = v[3];
                    f->f2 = v[4];
                    f->s1 = v[5];
                    f->s2 = v[6];
                }
                filterTable.push_back(f.get());
                filters.push_back(std::move(f));
            }
            block.filters = filterTable.data();
        }
    }
};

}  // namespace kernels_test
