// Shared helpers of the effect tests: blocks, signals and the Python
// references (numpy / scipy at /usr/bin/python3).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sfx/build.h"
#include "sfx/effect.h"
#include "sfx/effect_types.h"

namespace effect_test {

using ovix::sfx::SBandRecord;
using ovix::sfx::SEffectDescriptor;
using ovix::sfx::SEffectParams;
using Sample = ovix::OVIX_SFX_NS::bus_sample_t;

// The sample rate the effect tests run at.
inline constexpr double kRate = 48000.0;

// One reference computation: `json` holds the mode's fields (an object's
// members without braces), `data` its samples; `out` receives the result.
struct ReferenceJob {
    std::string mode;
    std::string json;
    std::vector<double> data;
    std::vector<double> out;
};

// Runs `effect_reference.py` once for all jobs in a private temporary folder;
// true with every job's `out` filled, or false with `error` set.
bool RunReferences(std::vector<ReferenceJob>& jobs, std::string& error);

// One job: `json` is a whole object ("{...}").
bool RunReference(const std::string& mode, const std::string& json, const std::vector<double>& data,
                  std::vector<double>& out, std::string& error);

// A JSON number that reads back as exactly this double.
std::string Num(double v);
std::string Nums(const std::vector<double>& v);

// A block of the given type with every slot zero.
SEffectParams MakeParams(uint32_t type);
// The host's default descriptor for a type.
SEffectDescriptor MakeDescriptor(uint32_t type);

// Deterministic white noise in [-amp, amp], exact in single precision.
std::vector<double> Noise(size_t n, double amp, uint32_t seed);

// Planar channels with a render block over them.
struct Planar {
    Planar(uint32_t channels, uint32_t frames);
    std::vector<std::vector<Sample>> ch;
    std::vector<Sample*> ptr;
    ovix::OVIX_SFX_NS::SRenderBlock block() {
        return {ptr.data(), static_cast<uint32_t>(ch.empty() ? 0 : ch[0].size()),
                static_cast<uint32_t>(ch.size()), 0};
    }
};

// The build's own rounding: ByBuild(wide, narrow) answers `wide` with 64-bit
// samples, `narrow` with 32-bit ones.
using ovix::OVIX_SFX_NS::ByBuild;

// Largest absolute difference.
double MaxDiff(const std::vector<double>& a, const std::vector<double>& b);
// Whether every value is finite.
bool AllFinite(const std::vector<double>& v);

}  // namespace effect_test
