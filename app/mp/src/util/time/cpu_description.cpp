#include "util/time/cpu_description.h"

#include <sys/utsname.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "oxalib/os.h"

namespace ovix::mp::util {

namespace {

std::string Trimmed(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// The best vector unit a flag set names, strongest first.
std::string BestVectorUnit(const std::string& flags) {
    std::set<std::string> have;
    std::istringstream words(flags);
    for (std::string w; words >> w;) have.insert(w);
    static const struct {
        const char* flag;
        const char* name;
    } kUnits[] = {
        {"avx512f", "AVX-512"}, {"avx2", "AVX2"},         {"avx", "AVX"},      {"sse4_2", "SSE4.2"},
        {"sse4_1", "SSE4.1"},   {"ssse3", "SSSE3"},       {"sse3", "SSE3"},    {"pni", "SSE3"},
        {"sse2", "SSE2"},       {"sve", "SVE"},           {"asimd", "NEON64"}, {"neon", "NEON"},
        {"vfpv3", "VFPv3"},     {"vfpv3d16", "VFPv3D16"},
    };
    for (const auto& unit : kUnits)
        if (have.count(unit.flag) != 0) return unit.name;
    return "-";
}

}  // namespace

SCpuDescription DescribeCpu(const std::string& cpuinfo, const std::string& machine,
                            int32_t word_bits, uint32_t processors) {
    std::string model, hardware, processor, flags;
    bool flagsSeen = false;
    std::istringstream lines(cpuinfo);
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = Trimmed(line.substr(0, colon));
        const std::string value = Trimmed(line.substr(colon + 1));
        if (key == "model name" && model.empty()) model = value;
        if (key == "Hardware" && hardware.empty()) hardware = value;
        // Old ARM kernels name the model under "Processor"; x86 numbers
        // the processors under "processor".
        if (key == "Processor" && processor.empty()) processor = value;
        if ((key == "flags" || key == "Features") && !flagsSeen) {
            flags = value;
            flagsSeen = true;
        }
    }
    SCpuDescription out;
    out.processor = !model.empty()       ? model
                    : !hardware.empty()  ? hardware
                    : !processor.empty() ? processor
                    : !machine.empty()   ? machine
                                         : "-";
    out.processor += " | (" + std::to_string(word_bits) + "-bit)";
    out.processor += " [#" + std::to_string(processors) + "]";
    out.vector = BestVectorUnit(flags);
    return out;
}

SCpuDescription GetCpuDescription() {
    std::ifstream in("/proc/cpuinfo");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    utsname names{};
    const std::string machine = uname(&names) == 0 ? names.machine : "";
    return DescribeCpu(text, machine, static_cast<int32_t>(sizeof(void*) * 8),
                       oxa::os::cpu_count());
}

}  // namespace ovix::mp::util
