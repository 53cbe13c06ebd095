// Shared by the analyser's tests: the numpy references of
// analysis_reference.py over float samples.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "kestrov/testing.h"

namespace analysis_test {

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
