/*
 * Packs a batch of test cases into one byte stream for a Python process and cuts its answer back
 * into one result per case, so a whole suite pays for a single interpreter start. Jobs are matched
 * to results by order alone, so both directions walk the same list. The rest prepares what the
 * tests feed in, namely zeroed blocks, descriptors, repeatable noise and sample buffers, and
 * compares what comes out.
 */
#include "effect_test_support.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "kestrov/testing.h"

namespace effect_test {

bool RunReferences(std::vector<ReferenceJob>& jobs, std::string& error) {
    // Every job goes to the script in one input: a JSON line, then its samples.
    kestrov::testing::Bytes input;
    for (const ReferenceJob& j : jobs) {
        std::string line =
            "{\"mode\":\"" + j.mode + "\",\"count\":" + std::to_string(j.data.size());
        if (!j.json.empty()) line += "," + j.json;
        line += "}\n";
        input.insert(input.end(), line.begin(), line.end());
        const auto* p = reinterpret_cast<const uint8_t*>(j.data.data());
        // The samples follow as raw doubles with no separator; the count in the JSON line says how
        // many belong to this job.
        input.insert(input.end(), p, p + j.data.size() * sizeof(double));
    }
    kestrov::testing::Bytes bytes;
    if (!kestrov::testing::RunPythonReference("sfx/tests/effects/effect_reference.py", "jobs",
                                              input, {}, bytes)) {
        error = "the python reference failed (numpy and scipy are needed)";
        return false;
    }
    size_t pos = 0;
    for (ReferenceJob& j : jobs) {
        // Each result is a 64-bit count followed by that many doubles. Both parts are checked
        // against the remaining bytes before they are copied, and a failure leaves the results of
        // earlier jobs filled in.
        uint64_t n = 0;
        if (pos + sizeof(n) > bytes.size()) {
            error = "short reference output";
            return false;
        }
        std::memcpy(&n, bytes.data() + pos, sizeof(n));
        pos += sizeof(n);
        if (pos + n * sizeof(double) > bytes.size()) {
            error = "short reference output";
            return false;
        }
        j.out.resize(n);
        std::memcpy(j.out.data(), bytes.data() + pos, n * sizeof(double));
        pos += n * sizeof(double);
    }
    return true;
}

bool RunReference(const std::string& mode, const std::string& json, const std::vector<double>& data,
                  std::vector<double>& out, std::string& error) {
    std::vector<ReferenceJob> jobs(1);
    // The outer braces come off because RunReferences writes its own. An empty object turns into
    // an empty string, for which no comma is added.
    jobs[0].mode = mode;
    // The job line carries the mode's fields beside the mode and the count.
    jobs[0].json = json.size() >= 2 ? json.substr(1, json.size() - 2) : std::string();
    jobs[0].data = data;
    if (!RunReferences(jobs, error)) return false;
    out = std::move(jobs[0].out);
    return true;
}

std::string Num(double v) {
    char buf[40];
    // Seventeen significant digits are enough to restore any finite double exactly.
    std::snprintf(buf, sizeof(buf), "%.17g", v);
    return buf;
}

std::string Nums(const std::vector<double>& v) {
    std::string s = "[";
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) s += ",";
        s += Num(v[i]);
    }
    return s + "]";
}

SEffectParams MakeParams(uint32_t type) {
    SEffectParams p;
    // Clearing the whole block also zeroes the band count and the table address, so a fresh
    // equaliser block has no bands and no per-channel sets.
    std::memset(&p, 0, sizeof(p));
    p.EffectType = type;
    return p;
}

SEffectDescriptor MakeDescriptor(uint32_t type) {
    SEffectDescriptor d;
    std::memset(&d, 0, sizeof(d));
    d.InterfaceId = ovix::sfx::kEffectInterfaceId;
    d.Version = 1;
    d.FamilyId = ovix::sfx::kEffectFamilyId;
    d.EffectType = type;
    for (int i = 0; i < 3; ++i) {
        d.InputChannels[i] = i == 0 ? -1 : (i == 1 ? 1 : 8);
        d.OutputChannels[i] = d.InputChannels[i];
    }
    return d;
}

std::vector<double> Noise(size_t n, double amp, uint32_t seed) {
    // The generator's sequence is fixed by the seed, but the distribution may differ between
    // standard libraries. That does no harm, as the reference filters the same samples.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-amp, amp);
    std::vector<double> v(n);
    // Values a float holds exactly, so both builds see the same signal.
    for (double& x : v) x = static_cast<float>(dist(gen));
    return v;
}

// The pointers refer to storage inside ch, so its vectors must not be resized after construction.
Planar::Planar(uint32_t channels, uint32_t frames) : ch(channels, std::vector<Sample>(frames)) {
    for (auto& c : ch) ptr.push_back(c.data());
}

double MaxDiff(const std::vector<double>& a, const std::vector<double>& b) {
    // Lists of different length count as infinitely far apart, so a result with missing frames
    // fails every tolerance.
    if (a.size() != b.size()) return INFINITY;
    double m = 0.0;
    for (size_t i = 0; i < a.size(); ++i) m = std::fmax(m, std::fabs(a[i] - b[i]));
    return m;
}

bool AllFinite(const std::vector<double>& v) {
    for (double x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

}  // namespace effect_test
