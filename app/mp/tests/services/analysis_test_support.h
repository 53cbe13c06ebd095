// Shared by the analyser's tests: the numpy references of
// analysis_reference.py over float samples.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kestrov/testing.h"

namespace analysis_test {

// Uniform noise in [-scale, scale] from a fixed seed.
inline std::vector<float> Noise(size_t count, uint32_t seed, float scale) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-scale, scale);
    std::vector<float> v(count);
    for (float& x : v) x = dist(gen);
    return v;
}

inline std::vector<double> Reference(const std::string& mode, const std::vector<float>& samples,
                                     const std::vector<std::string>& args = {}) {
    kestrov::testing::Bytes in(samples.size() * sizeof(float));
    if (!samples.empty()) std::memcpy(in.data(), samples.data(), in.size());
    kestrov::testing::Bytes out;
    if (!kestrov::testing::RunPythonReference("app/mp/tests/services/analysis_reference.py", mode,
                                              in, args, out))
        return {};
    std::vector<double> values(out.size() / sizeof(double));
    if (!values.empty()) std::memcpy(values.data(), out.data(), values.size() * sizeof(double));
    return values;
}

}  // namespace analysis_test
