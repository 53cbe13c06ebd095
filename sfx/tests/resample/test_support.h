// Test support of the resampling and pitch tests: the shared scratch folders
// and tool runners, the Python reference script, and byte packing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "resample/processor_count.h"

namespace resample_test {

using kestrov::testing::AsVector;
using kestrov::testing::ReadFile;
using kestrov::testing::TempDir;
using kestrov::testing::WriteFile;

// Runs argv[0] with the arguments; true when it exited 0.
inline bool RunProgram(const std::vector<std::string>& argv) { return kestrov::testing::Run(argv); }

// Runs resample_reference.py in `mode` over `input`; true with its output.
inline bool RunReference(const std::string& mode, const std::vector<uint8_t>& input,
                         std::vector<uint8_t>& output) {
    return kestrov::testing::RunPythonReference("sfx/tests/resample/resample_reference.py", mode,
                                                input, {}, output);
}

// The stop-band attenuation (dB) the engine's low-pass designs use.
inline constexpr double kAttenuation = 136.45;

// Records, as the property "kernels" of the running test, the widths of the
// resampling kernels this processor runs, widest first: "avx512 avx2
// portable", "avx2 portable" or "portable". The tests that compare the widths
// run on any processor and compare those it has; the release check
// (scripts/release-check.sh) reads the property to see that a run as a given
// processor ran that processor's kernels.
inline void RecordKernelWidths() {
    namespace resample = ovix::OVIX_SFX_NS::resample;
    ::testing::Test::RecordProperty("kernels", resample::Avx512KernelsUsable()
                                                   ? "avx512 avx2 portable"
                                               : resample::Avx2KernelsUsable() ? "avx2 portable"
                                                                               : "portable");
}

// Sets the device's processor count for the life of a test.
struct ProcessorCountOverride {
    explicit ProcessorCountOverride(uint32_t n) {
        ovix::OVIX_SFX_NS::resample::SetProcessorCountForTesting(n);
    }
    ~ProcessorCountOverride() { ovix::OVIX_SFX_NS::resample::SetProcessorCountForTesting(0); }
};

template <class T>
void Put(std::vector<uint8_t>& out, const T* v, size_t count) {
    const auto* p = reinterpret_cast<const uint8_t*>(v);
    out.insert(out.end(), p, p + sizeof(T) * count);
}
template <class T>
void Put(std::vector<uint8_t>& out, const T& v) {
    Put(out, &v, 1);
}

}  // namespace resample_test
